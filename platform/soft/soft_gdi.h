// The native build's stand-ins for GDI objects: bitmaps in plain memory and DCs that remember
// which bitmap is selected. Handles are the addresses of these objects.
#pragma once
#include "platform/gdi.h"
#include <cstdint>
#include <vector>

namespace plat::soft {

struct cSoftObject {
    enum class eKind { Bitmap, DC } kind;
    explicit cSoftObject(eKind k) : kind(k) {}
    virtual ~cSoftObject() = default;
};

struct cSoftBitmap : cSoftObject {
    cSoftBitmap() : cSoftObject(eKind::Bitmap) {}
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // bottom-up BGRA rows
};

struct cSoftDC : cSoftObject {
    cSoftDC() : cSoftObject(eKind::DC) {}
    hGdi selected = 0;
};

cSoftBitmap* AsBitmap(hGdi h) noexcept;
cSoftDC* AsDC(hGdi h) noexcept;

} // namespace plat::soft
