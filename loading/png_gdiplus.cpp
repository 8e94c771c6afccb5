// The GDI+ decision for PNG data: the safety scan, GDI+ first where it is allowed, our reader after.
#include "loading/png_gdiplus.h"

#include "formats/byte_reader.h"
#include "formats/crc32.h"
#include "image/c32bpp_dib.h"
#include "image/gdiplus_bridge.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A file no longer than this is not looked at by our reader: only GDI+ may make something of it.
constexpr int64_t kMinFileSize = 56;

bool pvIsPNGSignature(const uint8_t* p) { return std::memcmp(p, kSignature, sizeof kSignature) == 0; }

} // namespace

bool PngFileSafeForGdiplus(plat::hFile file, int64_t size, int64_t maxTested) noexcept {
    uint8_t head[8] = {};
    uint32_t got = 0;
    if (!plat::SeekFile(file, 0) || !plat::ReadFile(file, head, sizeof head, got) || got < sizeof head ||
        !pvIsPNGSignature(head))
        return plat::SeekFile(file, 0);
    // Every way out leaves the file at its start: our own reader reads it next.
    if (size > maxTested) {
        plat::SeekFile(file, 0);
        return false;
    }
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        const bool ok = plat::SeekFile(file, 0) && plat::ReadFile(file, bytes.data(), uint32_t(size), got) &&
                        got == uint32_t(size) && PngSafeForGdiplus(bytes.data(), bytes.size());
        return plat::SeekFile(file, 0) && ok;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    plat::SeekFile(file, 0);
    return false;
}

namespace {

// GDI+ reads a file by its name, bytes from a copy of the range (it reads a stream from its start).
bool pvLoadViaGdiplus(const std::string& fileName, const uint8_t* data, size_t size, c32bppDIB& dib,
                      uint32_t globalToken) noexcept {
    try {
        const std::vector<uint8_t> bytes(data, data + size);
        return cGDIPlus().LoadViaGDIplus(fileName, bytes, dib, globalToken);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

bool PngSafeForGdiplus(const uint8_t* p, size_t size) noexcept {
    if (size < 8 || !pvIsPNGSignature(p))
        return true;
    const cByteReader bytes(p, size);
    for (uint64_t pos = 8; size - pos >= 12;) {
        uint32_t len = 0, stored = 0;
        bytes.U32BEAt(pos, len);
        if (len > size - pos - 12)
            return false;
        // The CRC covers the type and the data.
        bytes.U32BEAt(pos + 8 + len, stored);
        if (Crc32(bytes.PtrAt(pos + 4, 4 + uint64_t(len)), 4 + size_t(len)) != stored)
            return false;
        if (std::memcmp(bytes.PtrAt(pos + 4, 4), "IEND", 4) == 0)
            return true;
        pos += 12 + uint64_t(len);
    }
    return false;
}

sPngStep LoadPngStream(const std::vector<uint8_t>& stream, int32_t offset, int32_t length, c32bppDIB& dib,
                       uint32_t globalToken) noexcept {
    sPngStep step;
    if (offset < 0 || length < 8 || size_t(offset) >= stream.size())
        return step;
    // A range that claims more than the array holds is read only as far as the array goes.
    const uint64_t avail = uint64_t(stream.size()) - uint64_t(offset);
    const size_t size = size_t(uint64_t(length) < avail ? uint64_t(length) : avail);
    const uint8_t* data = stream.data() + offset;
    if (size < 8 || !pvIsPNGSignature(data))
        return step;
    step.gdiplusAllowed = !dib.isGDIplusEnabled() || PngSafeForGdiplus(data, size);
    if (dib.isGDIplusEnabled() && step.gdiplusAllowed &&
        pvLoadViaGdiplus(std::string(), data, size, dib, globalToken)) {
        step.taken = true;
        return step;
    }
    cPNGparser png;
    step.taken = png.LoadStream(stream, dib, offset, length, globalToken);
    return step;
}

sPngStep LoadPngFile(plat::hFile file, const std::string& fileName, c32bppDIB& dib, uint32_t globalToken) noexcept {
    sPngStep step;
    // Failures here only mean "not taken": a read that fails leaves the signature unmatched.
    if (file == plat::kInvalidFile || !plat::SeekFile(file, 0))
        return step;
    const int64_t size = plat::FileSize(file);
    // The check holds the whole file: never more than the load may allocate.
    const uint64_t maxBytes = dib.LoadLimits().maxBytes;
    const int64_t maxTested = maxBytes < uint64_t(kPngFileMaxTested) ? int64_t(maxBytes) : kPngFileMaxTested;
    step.gdiplusAllowed = !dib.isGDIplusEnabled() || PngFileSafeForGdiplus(file, size, maxTested);
    const bool gdiplus = dib.isGDIplusEnabled() && !fileName.empty() && step.gdiplusAllowed;
    if (size <= kMinFileSize) {
        step.taken = gdiplus && pvLoadViaGdiplus(fileName, nullptr, 0, dib, globalToken);
        return step;
    }
    uint8_t head[8] = {};
    uint32_t got = 0;
    if (!plat::SeekFile(file, 0) || !plat::ReadFile(file, head, sizeof head, got) || !pvIsPNGSignature(head))
        return step;
    if (gdiplus && pvLoadViaGdiplus(fileName, nullptr, 0, dib, globalToken)) {
        step.taken = true;
        return step;
    }
    cPNGparser png;
    step.taken = png.LoadFile(file, fileName, dib, globalToken);
    return step;
}

bool cGdiplusFirstPng::LoadStream(const std::vector<uint8_t>& Stream, IImageBuffer& dibClass, int32_t streamOffset,
                                  int32_t streamLength, uint32_t GlobalToken) noexcept {
    if (&dibClass != &m_dib) {
        cPNGparser png;
        return png.LoadStream(Stream, dibClass, streamOffset, streamLength, GlobalToken);
    }
    return LoadPngStream(Stream, streamOffset, streamLength, m_dib, GlobalToken).taken;
}
