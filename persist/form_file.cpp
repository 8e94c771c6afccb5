/*
 * Reads and writes the form file. It has a 16-byte header, then a little-endian body with the
 * form's name, caption and size, then each control with its geometry and property bag, and finally
 * a CRC-32 over header and body. SerializeFormFile builds the bytes, and ParseFormFile checks and
 * decodes them into a fresh structure that replaces the output only on success. LoadFormFile and
 * SaveFormFile wrap these with file access. Saving writes a temporary file and moves it over the
 * target, so a failed save leaves the previous file.
 */
#include "persist/form_file.h"

#include "formats/byte_reader.h"
#include "formats/crc32.h"
#include "platform/files.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace host {

namespace {

constexpr uint8_t kMagic[8] = {'V', 'L', 'M', 'F', 'O', 'R', 'M', 0x1A};
constexpr size_t kHeaderSize = 16; // magic, version, flags, body length
// A text's length is stored in 16 bits, so Text refuses anything longer rather than write a wrong
// count.
constexpr size_t kMaxText = 0xFFFF;

// Caps how many bytes SaveFormFile writes, and SIZE_MAX means no cap. A cap below the file's size
// makes the save fail as CannotWrite.
size_t g_writeLimit = SIZE_MAX;

// The format is little-endian; integers are written byte by byte in that order.
class cWriter {
public:
    explicit cWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // The float's bit pattern is stored as is, so ReadFloat restores exactly the same bits.
    void F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    // Returns false without writing anything when the text is too long, so callers must check the
    // result.
    bool Text(const std::string& s) {
        if (s.size() > kMaxText)
            return false;
        U16(uint16_t(s.size()));
        Bytes(s.data(), s.size());
        return true;
    }

private:
    std::vector<uint8_t>& m_out;
};

// A text: a 16-bit byte count, then the bytes.
bool ReadText(cByteReader& r, std::string& s) {
    uint16_t n = 0;
    cByteReader text;
    if (!r.U16LE(n) || !r.Take(n, text))
        return false;
    s.assign(reinterpret_cast<const char*>(text.Data()), text.Size());
    return true;
}

bool ReadFloat(cByteReader& r, float& v) {
    uint32_t bits = 0;
    if (!r.U32LE(bits))
        return false;
    std::memcpy(&v, &bits, 4);
    return true;
}

// Fixed sizes of the numeric kinds; 0 for the kinds of any length.
uint32_t FixedSize(eBagKind k) {
    switch (k) {
    case eBagKind::Int32:
    case eBagKind::Float:
        return 4;
    case eBagKind::Int16:
        return 2;
    case eBagKind::Boolean:
        return 1;
    default:
        return 0;
    }
}

// Any value from Bytes to Picture inclusive is accepted; any other kind byte makes the value
// unreadable.
bool KnownKind(uint8_t k) { return k >= uint8_t(eBagKind::Bytes) && k <= uint8_t(eBagKind::Picture); }

// Each value is written as its kind byte, a 32-bit length and then the payload. The numeric kinds
// write their fixed sizes, which ReadValue insists on. Byte kinds larger than kMaxFormFileSize
// fail.
bool WriteValue(cWriter& w, const sBagValue& v) {
    w.U8(uint8_t(v.kind));
    switch (v.kind) {
    case eBagKind::Int32:
        w.U32(4);
        w.I32(v.number);
        return true;
    case eBagKind::Int16:
        w.U32(2);
        // The low 16 bits are stored and read back sign-extended, so only int16 values round-trip;
        // 40000 would read back as -25536.
        w.U16(uint16_t(v.number));
        return true;
    case eBagKind::Boolean:
        w.U32(1);
        w.U8(v.number ? 1 : 0);
        return true;
    case eBagKind::Float:
        w.U32(4);
        w.F32(v.real);
        return true;
    case eBagKind::Bytes:
    case eBagKind::Picture:
        if (v.bytes.size() > kMaxFormFileSize)
            return false;
        w.U32(uint32_t(v.bytes.size()));
        w.Bytes(v.bytes.data(), v.bytes.size());
        return true;
    }
    return false;
}

// The value is reset first, so nothing of an earlier value survives. A fixed-size kind with
// another stored length, or a Boolean byte above 1, is damage.
bool ReadValue(cByteReader& r, sBagValue& v) {
    uint8_t kind = 0;
    uint32_t len = 0;
    if (!r.U8(kind) || !KnownKind(kind) || !r.U32LE(len))
        return false;
    v = sBagValue();
    v.kind = eBagKind(kind);
    const uint32_t fixed = FixedSize(v.kind);
    if (fixed != 0 && len != fixed)
        return false;
    switch (v.kind) {
    case eBagKind::Int32:
        return r.I32LE(v.number);
    case eBagKind::Int16: {
        uint16_t n = 0;
        if (!r.U16LE(n))
            return false;
        v.number = int16_t(n);
        return true;
    }
    case eBagKind::Boolean: {
        uint8_t b = 0;
        if (!r.U8(b) || b > 1)
            return false;
        v.number = b;
        return true;
    }
    case eBagKind::Float:
        return ReadFloat(r, v.real);
    case eBagKind::Bytes:
    case eBagKind::Picture: {
        cByteReader bytes;
        if (!r.Take(len, bytes))
            return false;
        v.bytes.assign(bytes.Data(), bytes.Data() + bytes.Size());
        return true;
    }
    }
    return false;
}

// Every bag key must be non-empty and unique within its control. The body must be consumed
// exactly, so trailing bytes are damage.
bool ParseBody(cByteReader& r, sFormFile& f) {
    uint32_t controls = 0;
    if (!ReadText(r, f.name) || !ReadText(r, f.caption) || !r.I32LE(f.width) || !r.I32LE(f.height) ||
        !r.U32LE(controls))
        return false;
    // Each control takes at least 22 bytes, so a count beyond what is left is damage, not a
    // reason to reserve memory.
    if (controls > r.Left() / 22)
        return false;
    f.controls.resize(controls);
    for (sFormControl& c : f.controls) {
        uint32_t entries = 0;
        // A bag entry needs at least 8 bytes: 2 for the key count, 1 key byte, 1 kind byte and 4
        // length bytes. That bounds the entry count.
        if (!ReadText(r, c.typeName) || !ReadText(r, c.name) || !r.I32LE(c.left) || !r.I32LE(c.top) ||
            !r.I32LE(c.width) || !r.I32LE(c.height) || !r.U32LE(entries) || entries > r.Left() / 8)
            return false;
        for (uint32_t i = 0; i < entries; ++i) {
            std::string key;
            sBagValue v;
            if (!ReadText(r, key) || key.empty() || !ReadValue(r, v) || c.bag.Contains(key))
                return false;
            c.bag.Put(key, std::move(v));
        }
    }
    return r.Left() == 0;
}

// A file larger than the biggest body plus header and CRC is TooLarge before anything is
// allocated. A negative size or a short read is CannotOpen.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, eFormFileResult& why) {
    const plat::cFile f(plat::OpenFile(path, true, true));
    if (!f.IsOpen()) {
        why = eFormFileResult::CannotOpen;
        return false;
    }
    bool ok = false;
    const int64_t size = plat::FileSize(f.Get());
    if (size < 0) {
        why = eFormFileResult::CannotOpen;
    } else if (uint64_t(size) > kMaxFormFileSize + kHeaderSize + 4) {
        why = eFormFileResult::TooLarge;
    } else {
        out.resize(size_t(size));
        uint32_t got = 0;
        ok = size == 0 || (plat::ReadFile(f.Get(), out.data(), uint32_t(size), got) && got == uint32_t(size));
        if (!ok)
            why = eFormFileResult::CannotOpen;
    }
    return ok;
}

} // namespace

const char* FormFileResultText(eFormFileResult result) noexcept {
    switch (result) {
    case eFormFileResult::Ok:
        return "The form file was read or written.";
    case eFormFileResult::CannotOpen:
        return "The form file cannot be opened or read.";
    case eFormFileResult::NotAFormFile:
        return "This is not a form file.";
    case eFormFileResult::NewerVersion:
        return "The form file was made by a newer version of this program.";
    case eFormFileResult::Damaged:
        return "The form file is damaged or incomplete.";
    case eFormFileResult::TooLarge:
        return "The form file is too large.";
    case eFormFileResult::TooLong:
        return "A name or text of the form is too long to be saved.";
    case eFormFileResult::CannotWrite:
        return "The form file could not be written; the previous file is unchanged.";
    }
    return "Unknown form file error.";
}

// The checks run in order, so the result names the first problem found, and the CRC is checked
// last. A body of 100 bytes needs a file of exactly 16 + 100 + 4 = 120 bytes. out keeps its
// previous content on any failure.
eFormFileResult ParseFormFile(const uint8_t* data, size_t size, sFormFile& out) noexcept {
    if (!data || size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return eFormFileResult::NotAFormFile;
    if (size < kHeaderSize + 4)
        return eFormFileResult::Damaged;
    const cByteReader file(data, size);
    uint16_t version = 0, flags = 0;
    uint32_t bodyLength = 0;
    // The size check above guarantees that these 16 header bytes exist.
    file.U16LEAt(8, version);
    file.U16LEAt(10, flags);
    file.U32LEAt(12, bodyLength);
    if (version == 0)
        return eFormFileResult::Damaged;
    if (version > kFormFileVersion)
        return eFormFileResult::NewerVersion;
    if (bodyLength > kMaxFormFileSize)
        return eFormFileResult::TooLarge;
    // No flag is defined: a file that sets one would lose it when written back.
    if (flags != 0 || size != kHeaderSize + size_t(bodyLength) + 4)
        return eFormFileResult::Damaged;
    uint32_t stored = 0;
    file.U32LEAt(kHeaderSize + bodyLength, stored);
    if (Crc32(data, kHeaderSize + bodyLength) != stored)
        return eFormFileResult::Damaged;
    try {
        sFormFile f;
        cByteReader r(data + kHeaderSize, bodyLength);
        if (!ParseBody(r, f))
            return eFormFileResult::Damaged;
        out = std::move(f);
        return eFormFileResult::Ok;
    } catch (const std::bad_alloc&) {
        return eFormFileResult::TooLarge;
    } catch (const std::length_error&) {
        return eFormFileResult::TooLarge;
    }
}

// The body length is first written as zero and patched once the body is complete. The CRC is then
// taken over header and body, including that patched length, and appended. out is replaced only on
// Ok.
eFormFileResult SerializeFormFile(const sFormFile& form, std::vector<uint8_t>& out) noexcept {
    try {
        std::vector<uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
        cWriter w(bytes);
        w.U16(kFormFileVersion);
        w.U16(0);
        w.U32(0); // body length, filled in below
        // ok turns false at the first text or value that cannot be written. Later writes still
        // run, but their result is discarded.
        bool ok = w.Text(form.name) && w.Text(form.caption);
        w.I32(form.width);
        w.I32(form.height);
        w.U32(uint32_t(form.controls.size()));
        for (const sFormControl& c : form.controls) {
            ok = ok && w.Text(c.typeName) && w.Text(c.name);
            w.I32(c.left);
            w.I32(c.top);
            w.I32(c.width);
            w.I32(c.height);
            w.U32(uint32_t(c.bag.Entries().size()));
            for (const cPropertyBag::sEntry& e : c.bag.Entries())
                ok = ok && !e.name.empty() && w.Text(e.name) && WriteValue(w, e.value);
            if (!ok)
                return eFormFileResult::TooLong;
        }
        if (!ok)
            return eFormFileResult::TooLong;
        const size_t body = bytes.size() - kHeaderSize;
        if (body > kMaxFormFileSize)
            return eFormFileResult::TooLarge;
        for (int i = 0; i < 4; ++i)
            bytes[12 + size_t(i)] = uint8_t(uint32_t(body) >> (8 * i));
        w.U32(Crc32(bytes.data(), bytes.size()));
        out = std::move(bytes);
        return eFormFileResult::Ok;
    } catch (const std::bad_alloc&) {
        return eFormFileResult::TooLarge;
    } catch (const std::length_error&) {
        return eFormFileResult::TooLarge;
    }
}

eFormFileResult LoadFormFile(const std::string& path, sFormFile& out) noexcept {
    try {
        std::vector<uint8_t> bytes;
        eFormFileResult why = eFormFileResult::Ok;
        if (!ReadWholeFile(path, bytes, why))
            return why;
        return ParseFormFile(bytes.data(), bytes.size(), out);
    } catch (const std::bad_alloc&) {
        return eFormFileResult::TooLarge;
    } catch (const std::length_error&) {
        return eFormFileResult::TooLarge;
    }
}

// Encoding happens before any file is touched. The bytes go to path plus ".saving" and are flushed
// and closed, and only then is that file moved over path. On any failure the temporary file is
// deleted and the target stays as it was.
eFormFileResult SaveFormFile(const std::string& path, const sFormFile& form) noexcept {
    std::vector<uint8_t> bytes;
    const eFormFileResult made = SerializeFormFile(form, bytes);
    if (made != eFormFileResult::Ok)
        return made;
    std::string temp;
    try {
        temp = path + ".saving";
    } catch (const std::bad_alloc&) {
        return eFormFileResult::CannotWrite;
    } catch (const std::length_error&) {
        return eFormFileResult::CannotWrite;
    }
    const plat::hFile f = plat::OpenFile(temp, false, true);
    if (f == plat::kInvalidFile)
        return eFormFileResult::CannotWrite;
    const size_t allowed = bytes.size() < g_writeLimit ? bytes.size() : g_writeLimit;
    // A write limit smaller than the file fails the save even when the write call itself succeeds.
    bool ok = plat::WriteFile(f, bytes.data(), uint32_t(allowed)) && allowed == bytes.size();
    ok = ok && plat::FlushFile(f);
    plat::CloseFile(f);
    ok = ok && plat::ReplacePath(temp, path);
    if (!ok) {
        plat::DeletePath(temp, true);
        return eFormFileResult::CannotWrite;
    }
    return eFormFileResult::Ok;
}

void LimitFormFileWritesForTest(size_t bytes) noexcept { g_writeLimit = bytes; }

} // namespace host
