// The PNG writer's driver and output: zlib look-up, the chunk sequence, CRCs, one deflated IDAT,
// and the clean-up that leaves no partial file or array behind.
#include "formats/png_writer.h"

#include "formats/image_buffer.h"
#include "formats/system_helpers.h"
#include "formats/zlib_library.h"

#include <cstring>
#include <new>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

inline void pvPutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Room for the deflated rows: 1 % more than the input and a little, and never less than what zlib
// itself promises is enough for incompressible data.
size_t pvCompressedRoom(size_t n) {
    const size_t generous = n + (n + 50) / 100 + 12;
    const size_t bound = n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
    return generous > bound ? generous : bound;
}

} // namespace

cPNGwriter::cPNGwriter() noexcept : m_useZlib(true) {}
cPNGwriter::cPNGwriter(bool useZlib) noexcept : m_useZlib(useZlib) {}
cPNGwriter::~cPNGwriter() = default;

bool cPNGwriter::SavePNG(const IImageBuffer& dibClass, const std::string& FileName,
                         std::vector<uint8_t>& outStream) noexcept {
    if (!dibClass.Handle() || !dibClass.BitsPointer() || dibClass.Width() < 1 || dibClass.Height() < 1)
        return false;
    m_zlib = m_useZlib ? cZlibLibrary::Shared() : nullptr;
    if (!m_zlib)
        return false;

    const bool toFile = !FileName.empty();
    if (toFile) {
        m_file = OpenFileHandle(FileName, false, false);
        if (m_file == plat::kInvalidFile) {
            m_zlib = nullptr;
            return false;
        }
    } else {
        m_out = &outStream;
    }

    bool ok = false;
    try {
        m_width = dibClass.Width();
        m_height = dibClass.Height();
        m_transparentKey = -1;
        m_palette.clear();
        m_trns.clear();
        eStep step = pvPreparePalette(dibClass, dibClass.Alpha());
        if (step == eStep::NotApplicable)
            step = pvPrepareTrueColor(dibClass, dibClass.Alpha());
        m_colors.clear();
        if (step == eStep::Ok)
            ok = pvWriteIHDR() && pvWritePLTE() && pvWriteTRNS() && pvWriteImageData() && pvWriteIEND();
    } catch (...) { // std::bad_alloc from the row buffers
        ok = false;
    }

    if (toFile) {
        plat::CloseFile(m_file);
        m_file = plat::kInvalidFile;
        if (!ok)
            RemoveFile(FileName, false);
    } else if (!ok) {
        std::vector<uint8_t>().swap(outStream);
    }
    m_rows.reset();
    m_rowsSize = 0;
    std::vector<uint8_t>().swap(m_palette);
    std::vector<uint8_t>().swap(m_trns);
    std::vector<sColor>().swap(m_colors);
    m_out = nullptr;
    m_zlib = nullptr;
    return ok;
}

bool cPNGwriter::pvPut(const uint8_t* bytes, uint32_t count) {
    if (m_out) {
        m_out->insert(m_out->end(), bytes, bytes + count);
        return true;
    }
    return plat::WriteFile(m_file, bytes, count);
}

bool cPNGwriter::pvWriteChunkInPlace(uint8_t* typeAndData, uint32_t length) {
    // The CRC covers the type and the data, which is why they sit together in one block.
    uint8_t head[4], tail[4];
    pvPutBE32(head, length);
    pvPutBE32(tail, m_zlib->Crc32(typeAndData, length + 4));
    return pvPut(head, 4) && pvPut(typeAndData, length + 4) && pvPut(tail, 4);
}

bool cPNGwriter::pvWriteChunk(const char type[4], const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> block(size_t(length) + 4);
    std::memcpy(block.data(), type, 4);
    if (length)
        std::memcpy(block.data() + 4, data, length);
    return pvWriteChunkInPlace(block.data(), length);
}

bool cPNGwriter::pvWriteIHDR() {
    if (m_out) {
        m_out->clear();
        m_out->reserve(33);
    }
    if (!pvPut(kSignature, sizeof kSignature))
        return false;
    uint8_t data[13];
    pvPutBE32(data, uint32_t(m_width));
    pvPutBE32(data + 4, uint32_t(m_height));
    data[8] = 8; // bits per sample, whatever the colour type
    data[9] = uint8_t(m_colorType);
    data[10] = 0; // deflate
    data[11] = 0; // adaptive filtering with the five basic filters
    data[12] = 0; // not interlaced
    return pvWriteChunk("IHDR", data, sizeof data);
}

bool cPNGwriter::pvWritePLTE() {
    if (m_colorType != 3)
        return true;
    return pvWriteChunk("PLTE", m_palette.data(), uint32_t(m_palette.size()));
}

bool cPNGwriter::pvWriteTRNS() {
    if (m_transparentKey == -1 || m_colorType == 6)
        return true;
    if (m_colorType == 0) {
        const uint8_t data[2] = {0, uint8_t(m_transparentKey)};
        return pvWriteChunk("tRNS", data, 2);
    }
    if (m_colorType == 2) {
        const uint8_t v = uint8_t(m_transparentKey & 0xFF);
        const uint8_t data[6] = {0, v, 0, v, 0, v};
        return pvWriteChunk("tRNS", data, 6);
    }
    return pvWriteChunk("tRNS", m_trns.data(), uint32_t(m_trns.size()));
}

bool cPNGwriter::pvWriteImageData() {
    pvFilterRows();
    const size_t n = (size_t(m_rowBytes) + 1) * size_t(m_height);
    const size_t room = pvCompressedRoom(n);
    if (room > UINT32_MAX - 4)
        return false;
    // The type goes in front of the deflated data so that one CRC call covers both.
    std::unique_ptr<uint8_t[]> idat(new uint8_t[room + 4]);
    std::memcpy(idat.get(), "IDAT", 4);
    uint32_t length = uint32_t(room);
    const int rc = m_zlib->HasCompress2() ? m_zlib->Compress2(idat.get() + 4, length, m_rows.get(), uint32_t(n), 9)
                                          : m_zlib->Compress(idat.get() + 4, length, m_rows.get(), uint32_t(n));
    m_rows.reset();
    m_rowsSize = 0;
    if (rc != 0 || length > room)
        return false;
    return pvWriteChunkInPlace(idat.get(), length);
}

bool cPNGwriter::pvWriteIEND() { return pvWriteChunk("IEND", nullptr, 0); }
