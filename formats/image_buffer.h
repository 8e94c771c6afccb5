// IImageBuffer: the image buffer as the readers and the writer see it, a block of 32-bit
// premultiplied pixels, rows bottom-up, that they size, fill and describe, or read. The image
// buffer proper (c32bppDIB) lives a layer above; the readers know only this much of it.
#pragma once
#include "platform/gdi.h"

#include <cstdint>

class IImageBuffer {
public:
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
