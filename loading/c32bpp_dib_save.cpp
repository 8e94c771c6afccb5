// The image buffer back to file bytes: a Windows bitmap file, a PNG file, or the source bytes kept
// from the load.
#include "image/c32bpp_dib.h"

#include "formats/png_writer.h"
#include "image/gdiplus_bridge.h"

#include <cstdint>
#include <cstring>

namespace {

inline void pvPutLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void pvPutLE32(uint8_t* p, uint32_t v) {
    pvPutLE16(p, v);
    pvPutLE16(p + 2, v >> 16);
}

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

} // namespace

bool c32bppDIB::SaveToStream(std::vector<uint8_t>& outStream) const noexcept {
    if (!Handle() || !BitsPointer())
        return false;
    const uint32_t bitCount = m_alpha ? 32 : 24;
    // Rows padded to whole 32-bit words; the sizes are 32-bit fields of the file, so an image
    // whose pixels do not fit them cannot be written.
    const uint64_t rowSize = (uint64_t(bitCount) * uint64_t(m_width) + 31) / 32 * 4;
    const uint64_t imageSize = rowSize * uint64_t(m_height);
    if (imageSize > 0xFFFFFFFFull - kPixelOffset || imageSize > SIZE_MAX - kPixelOffset) {
        std::vector<uint8_t>().swap(outStream);
        return false;
    }
    try {
        outStream.assign(size_t(imageSize) + kPixelOffset, 0);
    } catch (...) {
        std::vector<uint8_t>().swap(outStream);
        return false;
    }
    uint8_t* h = outStream.data();
    h[0] = 'B';
    h[1] = 'M';
    pvPutLE32(h + 2, uint32_t(imageSize) + kPixelOffset);
    pvPutLE32(h + 10, kPixelOffset);
    pvPutLE32(h + 14, kInfoHeaderSize);
    pvPutLE32(h + 18, uint32_t(m_width));
    pvPutLE32(h + 22, uint32_t(m_height)); // positive: rows bottom-up, as the buffer holds them
    pvPutLE16(h + 26, 1);
    pvPutLE16(h + 28, bitCount);
    pvPutLE32(h + 34, uint32_t(imageSize));

    uint8_t* out = h + kPixelOffset;
    if (bitCount == 32) {
        std::memcpy(out, BitsPointer(), size_t(imageSize));
        return true;
    }
    // Blue, green, red as stored; the buffer of an image without alpha holds opaque pixels.
    for (int32_t r = 0; r < m_height; ++r) {
        const uint8_t* src = BitsPointer() + size_t(r) * size_t(scanWidth());
        uint8_t* dst = out + size_t(r) * size_t(rowSize);
        for (int32_t x = 0; x < m_width; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return true;
}

bool c32bppDIB::SaveToStream_PNG(std::vector<uint8_t>& outStream) const noexcept {
    if (!Handle())
        return false;
    // GDI+'s encoder first, in the instance our token names or one started for the call, whether
    // or not drawing through GDI+ is enabled; our own writer when that fails.
    if (cGDIPlus().SaveToPNG("", outStream, *this, m_gdiToken))
        return true;
    cPNGwriter writer;
    return writer.SavePNG(*this, "", outStream);
}

bool c32bppDIB::GetOrginalFormat(std::vector<uint8_t>& outStream) const noexcept {
    try {
        outStream = m_originalBytes;
    } catch (...) {
        std::vector<uint8_t>().swap(outStream);
        return false;
    }
    return !outStream.empty();
}
