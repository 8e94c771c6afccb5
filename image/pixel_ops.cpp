// Pixel access of the image buffer: single pixels, blocks in several byte layouts, and regions of
// the visible pixels.
#include "image/c32bpp_dib.h"

#include "formats/alpha_channel.h"
#include "formats/byte_math.h"
#include "image/alpha_region.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Straight colour from a premultiplied one. Premultiplied data never exceeds its alpha, so the
// cap at 255 only tames pixels that break that rule.
inline uint8_t Unpremultiply(uint32_t v, uint32_t a) { return uint8_t(std::min<uint32_t>(v * 255u / a, 255u)); }

// Clips a block to the image: a size of 0 runs to the edge. False when nothing is left.
bool ClipBlock(int32_t x, int32_t y, int32_t& w, int32_t& h, int32_t imageW, int32_t imageH) {
    // A negative or out-of-image origin is refused rather than clipped, so a block must start
    // inside the image.
    if (x < 0 || y < 0 || x >= imageW || y >= imageH)
        return false;
    // A zero size runs to the edge: x = 10 in a 100-pixel-wide image gives w = 90 after the clip
    // below.
    if (w == 0)
        w = imageW;
    if (h == 0)
        h = imageH;
    // The limits are computed in 64 bits; a negative size stays negative and is refused by the
    // final test.
    w = int32_t(std::min<int64_t>(w, int64_t(imageW) - x));
    h = int32_t(std::min<int64_t>(h, int64_t(imageH) - y));
    return w > 0 && h > 0;
}

size_t BlockRowBytes(bool is32bpp, bool wordAligned, int32_t w) {
    if (is32bpp)
        return size_t(w) * 4;
    // Unaligned 3-byte rows are 3 bytes a pixel, 15 for 5 pixels; aligned rows take
    // ScanlineByteWidth's width for 24 bits instead.
    return wordAligned ? size_t(ScanlineByteWidth(24, w)) : size_t(w) * 3;
}

} // namespace

int32_t c32bppDIB::GetPixel(int32_t x, int32_t y, int32_t& AlphaValue, bool asPreMultiplied) const noexcept {
    // AlphaValue is cleared first, so a failed call leaves 0 there as well as returning -1.
    AlphaValue = 0;
    if (!m_dib.bits || x < 0 || x >= m_width || y < 0 || y >= m_height)
        return -1;
    // The buffer is bottom-up, 4 bytes a pixel with no row padding: in an image 10 rows high, y =
    // 0 reads stored row 9.
    const uint8_t* p = m_dib.bits + (size_t(x) + size_t(m_height - y - 1) * size_t(m_width)) * 4;
    const uint32_t a = p[3];
    AlphaValue = int32_t(a);
    uint32_t b = p[0], g = p[1], r = p[2];
    // Alpha 0 is skipped to avoid dividing by zero, and 255 because it changes nothing; blue 64 at
    // alpha 128 becomes 64 * 255 / 128 = 127.
    if (!asPreMultiplied && a != 0 && a != 255) {
        b = Unpremultiply(b, a);
        g = Unpremultiply(g, a);
        r = Unpremultiply(r, a);
    }
    // Blue goes to the high byte and red to the low: blue 1, green 2, red 3 gives 0x010203.
    return int32_t(b * 65536u + g * 256u + r);
}

bool c32bppDIB::GetDIBbits(std::vector<uint8_t>& outStream, bool /*as2dArray*/, bool asBGRformat, bool as32bpp,
                           bool asWordAligned, bool asBottomUp, int32_t x, int32_t y, int32_t Width, int32_t Height,
                           bool asPreMultiplied) const noexcept {
    sBlockLayout layout;
    layout.bgr = asBGRformat;
    layout.is32bpp = as32bpp;
    layout.wordAligned = asWordAligned;
    layout.bottomUp = asBottomUp;
    layout.premultiplied = asPreMultiplied;
    layout.x = x;
    layout.y = y;
    layout.width = Width;
    layout.height = Height;
    return GetDIBbits(outStream, layout);
}

bool c32bppDIB::GetDIBbits(std::vector<uint8_t>& outStream, const sBlockLayout& layout) const noexcept {
    const bool asBGRformat = layout.bgr, as32bpp = layout.is32bpp, asWordAligned = layout.wordAligned;
    const bool asBottomUp = layout.bottomUp, asPreMultiplied = layout.premultiplied;
    int32_t x = layout.x, y = layout.y, Width = layout.width, Height = layout.height;
    if (!m_dib.bits || !ClipBlock(x, y, Width, Height, m_width, m_height))
        return false;
    const size_t rowBytes = BlockRowBytes(as32bpp, asWordAligned, Width);
    try {
        // Zero filling keeps any alignment padding zero; allocation errors are caught because the
        // method is noexcept.
        outStream.assign(rowBytes * size_t(Height), 0);
    } catch (const std::bad_alloc&) {
        outStream.clear();
        return false;
    } catch (const std::length_error&) {
        outStream.clear();
        return false;
    }
    // When the requested layout is the buffer's own and the block is the whole image, one copy
    // replaces the per-pixel loop.
    if (as32bpp && asBGRformat && asBottomUp && asPreMultiplied && x == 0 && y == 0 && Width == m_width &&
        Height == m_height) {
        std::memcpy(outStream.data(), m_dib.bits, outStream.size());
        return true;
    }
    const size_t step = as32bpp ? 4 : 3;
    const int redAt = asBGRformat ? 2 : 0, blueAt = asBGRformat ? 0 : 2;
    for (int32_t k = 0; k < Height; ++k) {
        // Rows from the block's top line downwards.
        const uint8_t* in = m_dib.bits + (size_t(m_height - 1 - (y + k)) * size_t(m_width) + size_t(x)) * 4;
        // Bottom-up output writes the block's top line as its last row.
        uint8_t* out = outStream.data() + size_t(asBottomUp ? Height - 1 - k : k) * rowBytes;
        for (int32_t i = 0; i < Width; ++i, in += 4, out += step) {
            const uint32_t a = in[3];
            uint8_t b = in[0], g = in[1], r = in[2];
            if (!asPreMultiplied && a != 255) {
                // Fully transparent pixels come out black in straight form; in premultiplied form
                // they are copied as stored.
                if (a == 0) {
                    b = g = r = 0;
                } else {
                    b = Unpremultiply(b, a);
                    g = Unpremultiply(g, a);
                    r = Unpremultiply(r, a);
                }
            }
            out[blueAt] = b;
            out[1] = g;
            out[redAt] = r;
            if (as32bpp)
                out[3] = uint8_t(a);
        }
    }
    return true;
}

bool c32bppDIB::SetDIBbits(const std::vector<uint8_t>& inStream, bool isBGRformat, bool is32bpp, bool isWordAligned,
                           bool isBottomUp, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) noexcept {
    sBlockLayout layout;
    layout.bgr = isBGRformat;
    layout.is32bpp = is32bpp;
    layout.wordAligned = isWordAligned;
    layout.bottomUp = isBottomUp;
    layout.x = dstX;
    layout.y = dstY;
    layout.width = dstWidth;
    layout.height = dstHeight;
    return SetDIBbits(inStream, layout);
}

bool c32bppDIB::SetDIBbits(const std::vector<uint8_t>& inStream, const sBlockLayout& layout) noexcept {
    const bool isBGRformat = layout.bgr, is32bpp = layout.is32bpp, isWordAligned = layout.wordAligned;
    const bool isBottomUp = layout.bottomUp;
    int32_t dstX = layout.x, dstY = layout.y, dstWidth = layout.width, dstHeight = layout.height;
    if (!m_dib.bits || inStream.empty() || !ClipBlock(dstX, dstY, dstWidth, dstHeight, m_width, m_height))
        return false;
    const size_t rowBytes = BlockRowBytes(is32bpp, isWordAligned, dstWidth);
    // Dividing instead of multiplying avoids overflow, and rowBytes is above zero because the
    // clipped width is. Five pixels of unaligned 3-byte data over 3 rows need 45 bytes; 44 fails.
    if (inStream.size() / rowBytes < size_t(dstHeight))
        return false;
    const size_t step = is32bpp ? 4 : 3;
    const int redAt = isBGRformat ? 2 : 0, blueAt = isBGRformat ? 0 : 2;
    for (int32_t k = 0; k < dstHeight; ++k) {
        // For bottom-up data the stream's last row lands on the block's top line.
        const uint8_t* in = inStream.data() + size_t(isBottomUp ? dstHeight - 1 - k : k) * rowBytes;
        uint8_t* out = m_dib.bits + (size_t(m_height - 1 - (dstY + k)) * size_t(m_width) + size_t(dstX)) * 4;
        for (int32_t i = 0; i < dstWidth; ++i, in += step, out += 4) {
            out[0] = in[blueAt];
            out[1] = in[1];
            out[2] = in[redAt];
            if (is32bpp)
                out[3] = in[3]; // 3-byte input keeps the buffer's alpha
        }
    }
    // Opaque data is made fully opaque, straight alpha premultiplied; the image type stays.
    bool hasAlpha = false;
    int32_t code = 0;
    // The whole buffer is classified, not just the written block, so the alpha flag reflects every
    // pixel.
    ClassifyAlphaChannel(sPixelRows{m_dib.bits, m_width * 4, m_height}, true, hasAlpha, code);
    m_alpha = hasAlpha;
    return true;
}

plat::hGdi c32bppDIB::CreateRegion(int32_t Style, int32_t xOffset, int32_t yOffset) const noexcept {
    // The cast turns negative styles into large values, so only styles 0, 1 and 2 pass.
    if (!m_dib.handle || uint32_t(Style) > 2u)
        return 0;
    const plat::hGdi rgn = CreateAlphaRegion(*this, Style);
    // The offset is applied only to a region that was made, and skipped when both offsets are
    // zero.
    if (rgn && (xOffset != 0 || yOffset != 0))
        plat::OffsetRegion(rgn, xOffset, yOffset);
    return rgn;
}
