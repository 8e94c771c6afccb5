// The native build's stand-ins for GDI objects: bitmaps in plain memory, DCs that remember which
// bitmap is selected and their stretching mode, solid brushes, and regions as rectangle lists.
// Handles are the addresses of these objects.
#pragma once
#include "platform/gdi.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::soft {

struct cSoftObject {
    enum class eKind { Bitmap, DC, Brush, Region } kind;
    explicit cSoftObject(eKind k) : kind(k) {}
    virtual ~cSoftObject() = default;
};

struct cSoftBitmap : cSoftObject {
    cSoftBitmap() : cSoftObject(eKind::Bitmap) {}
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 32;       // 32 (BGRA) or 24 (BGR)
    size_t stride = 0;           // bytes per row, a multiple of 4
    std::vector<uint8_t> pixels; // bottom-up rows
    uint8_t* Row(int32_t yTopDown) { return pixels.data() + size_t(height - 1 - yTopDown) * stride; }
};

struct cSoftDC : cSoftObject {
    cSoftDC() : cSoftObject(eKind::DC) {}
    hGdi selected = 0;
    int32_t stretchMode = 1; // BLACKONWHITE, as a new DC starts
};

struct cSoftBrush : cSoftObject {
    cSoftBrush() : cSoftObject(eKind::Brush) {}
    uint32_t colorRef = 0;
};

// Rectangles in y-x bands, as GDI keeps them: sorted by top then left, no overlaps, touching
// rectangles of a band merged and equal neighbouring bands joined. Empty list = empty region.
struct cSoftRegion : cSoftObject {
    cSoftRegion() : cSoftObject(eKind::Region) {}
    std::vector<sRect> rects;
};

cSoftBitmap* AsBitmap(hGdi h) noexcept;
cSoftDC* AsDC(hGdi h) noexcept;
cSoftBrush* AsBrush(hGdi h) noexcept;
cSoftRegion* AsRegion(hGdi h) noexcept;
// The bitmap selected into a DC, or null.
cSoftBitmap* SelectedBitmap(hGdi dc) noexcept;
// Takes ownership of a new object and returns its handle; 0 when memory runs out.
hGdi Register(std::unique_ptr<cSoftObject> obj) noexcept;
// Brings an arbitrary rectangle list into the banded form (may throw std::bad_alloc).
std::vector<sRect> Canonical(std::vector<sRect> rects);

// Whether the pixel memory of a large deleted bitmap is kept for the next one (the default). Off,
// the kept block is released and every bitmap gets fresh memory, whose pages fault in as they are
// first written: the regime in which a program that allocates per image runs.
void KeepSparePixels(bool keep) noexcept;

} // namespace plat::soft
