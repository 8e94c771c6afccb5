// IImageBuffer: the image buffer as the readers and the writer see it, a block of 32-bit
// premultiplied pixels, rows bottom-up, that they size, fill and describe, or read. The image
// buffer proper (c32bppDIB) lives a layer above; the readers know only this much of it.
#pragma once
#include "platform/gdi.h"

#include <cstdint>

// What one load may make of its source: an image of at most maxPixels pixels, and at most maxBytes
// bytes allocated on the way, the image's own pixels included. The defaults are the image buffer's
// own bounds: 4 x Width x Height must fit a signed 32-bit number, and nothing else is bounded.
struct sLoadLimits {
    static constexpr uint64_t kBufferPixels = 0x7FFFFFFF / 4;
    static constexpr uint64_t kUnbounded = UINT64_MAX;
    uint64_t maxPixels = kBufferPixels;
    uint64_t maxBytes = kUnbounded;

    // True for an image of width x |height| (both not 0) with workBytes allocated besides its pixels.
    bool Allows(int64_t width, int64_t height, uint64_t workBytes = 0) const noexcept {
        if (width <= 0 || height == 0 || height < -INT64_MAX)
            return false;
        const uint64_t w = uint64_t(width), h = uint64_t(height < 0 ? -height : height);
        const uint64_t pixelLimit = maxPixels < kBufferPixels ? maxPixels : kBufferPixels;
        if (w > pixelLimit || h > pixelLimit / w)
            return false;
        const uint64_t pixelBytes = 4 * w * h; // at most 2^31 - 1
        return workBytes <= maxBytes && pixelBytes <= maxBytes - workBytes;
    }
};

class IImageBuffer {
public:
    // Asked by every reader before it allocates for an image of width x height or hands the data on
    // to a system decoder, with the bytes it will need besides the pixels. False refuses the image.
    virtual bool AllowsImage(int64_t width, int64_t height, uint64_t workBytes = 0) noexcept {
        return sLoadLimits().Allows(width, height, workBytes);
    }

    // A new all-zero image of width x height (a negative height is taken as its size); false
    // leaves the buffer empty.
    virtual bool InitializeDIB(int32_t width, int32_t height) noexcept = 0;
    virtual void DestroyDIB() noexcept = 0;
    // The pixels' DIB section, 0 while the buffer is empty.
    virtual plat::hGdi Handle() const noexcept = 0;
    virtual uint8_t* BitsPointer() const noexcept = 0;
    virtual int32_t Width() const noexcept = 0;
    virtual int32_t Height() const noexcept = 0;
    virtual int32_t scanWidth() const noexcept = 0;
    virtual bool Alpha() const noexcept = 0;
    virtual void SetAlpha(bool value) noexcept = 0;
    virtual int32_t ImageType() const noexcept = 0;
    virtual void SetImageType(int32_t value) noexcept = 0;
    // With bLoad, the pixels selected into a memory DC for the system to draw on (0 on failure);
    // without, taken out of it again.
    virtual plat::hGdi LoadDIBinDC(bool bLoad) noexcept = 0;

protected:
    ~IImageBuffer() = default;
};
