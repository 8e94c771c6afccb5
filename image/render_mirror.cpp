// The software engine's copies of the image: mirrored source rectangles and lightness-adjusted
// pixels, plus the intermediate arrays that hold them.
#include "image/render_engine.h"

#include <cstring>
#include <limits>
#include <new>

namespace {
// Absolute value without overflow: INT32_MIN, whose negation does not fit, gives INT32_MAX.
int32_t AbsSaturated(int32_t v) {
    return v >= 0 ? v : v == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -v;
}
} // namespace

// Releases first, so every failure leaves the array empty with sizes 0. The byte count must fit an
// int32_t: 32768 x 16384 x 4 is 2^31 and is refused.
bool c32bppDIB::sPixelArray::Allocate(int32_t w, int32_t h) noexcept {
    Release();
    if (w <= 0 || h <= 0 || int64_t(w) * int64_t(h) * 4 > std::numeric_limits<int32_t>::max())
        return false;
    try {
        bytes.assign(size_t(w) * size_t(h) * 4u, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

void c32bppDIB::sPixelArray::Release() noexcept {
    std::vector<uint8_t>().swap(bytes);
    width = height = 0;
}

// Acts only when a target size is negative. All checks come before any reference parameter is
// written, so on false they keep their values, though outArray may have been released.
bool c32bppDIB::pvMirrorCopy(int32_t& srcX, int32_t& srcY, int32_t& destWidth, int32_t& destHeight, int32_t srcWidth,
                             int32_t srcHeight, sPixelArray* outArray, c32bppDIB* outBuffer,
                             float& lightness) noexcept {
    if (destWidth >= 0 && destHeight >= 0)
        return false;
    if (!m_dib.bits || srcX < 0 || srcY < 0 || srcWidth < 1 || srcHeight < 1 || int64_t(srcX) + srcWidth > m_width ||
        int64_t(srcY) + srcHeight > m_height)
        return false;
    uint8_t* out = nullptr;
    if (outBuffer) {
        if (outBuffer == this || outBuffer->Width() != srcWidth || outBuffer->Height() != srcHeight)
            return false;
        out = outBuffer->BitsPointer();
    } else {
        if (!outArray || !outArray->Allocate(srcWidth, srcHeight))
            return false;
        out = outArray->bytes.data();
    }
    const bool flipX = destWidth < 0, flipY = destHeight < 0;
    const size_t rowBytes = size_t(srcWidth) * 4;
    for (int32_t b = 0; b < srcHeight; ++b) {
        // The whole image is mirrored first and the rectangle then read from the mirrored image.
        const int32_t srcRow = flipY ? srcY + (srcHeight - 1 - b) : m_height - srcY - srcHeight + b;
        // With m_height 10, srcY 2 and srcHeight 3, output rows 0 to 2 read memory rows 5, 6, 7
        // unflipped and 4, 3, 2 flipped.
        const uint8_t* in = m_dib.bits + size_t(srcRow) * size_t(m_width) * 4;
        uint8_t* o = out + size_t(b) * rowBytes;
        if (!flipX) {
            std::memcpy(o, in + size_t(srcX) * 4, rowBytes);
            continue;
        }
        // With m_width 10, srcX 2 and srcWidth 3 this reads columns 7, 6, 5.
        const uint8_t* from = in + size_t(m_width - srcX - 1) * 4;
        for (int32_t i = 0; i < srcWidth; ++i, o += 4, from -= 4)
            std::memcpy(o, from, 4);
    }
    // The copy holds just the rectangle, so it is drawn from its origin with positive sizes.
    srcX = 0;
    srcY = 0;
    destWidth = AbsSaturated(destWidth);
    destHeight = AbsSaturated(destHeight);
    // Zeroed after use so the caller does not adjust the copy twice.
    if (lightness != 0) {
        render::cLightTable(lightness).Apply(out, size_t(srcWidth) * size_t(srcHeight));
        lightness = 0;
    }
    return true;
}

// Without a source, pixels are adjusted in place; with one, they are reallocated to its size and
// filled with its adjusted pixels.
bool c32bppDIB::pvAdjustLightness(const c32bppDIB* source, float lightness, sPixelArray& pixels) const noexcept {
    const render::cLightTable table(lightness);
    if (!source) {
        table.Apply(pixels.bytes.data(), pixels.bytes.size() / 4);
        return true;
    }
    if (!source->m_dib.bits || !pixels.Allocate(source->m_width, source->m_height))
        return false;
    table.Copy(pixels.bytes.data(), source->m_dib.bits, size_t(source->m_width) * size_t(source->m_height));
    return true;
}
