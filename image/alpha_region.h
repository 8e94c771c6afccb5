// Window regions from an image's transparency: a bounding box, one span per row, or the exact runs
// of visible pixels, handed to the system as one block of rectangles or, when it refuses a large
// block, in pieces.
#pragma once
#include "platform/gdi.h"

#include <cstdint>
#include <vector>

class c32bppDIB;

// One 16-byte slot: a rectangle (right and bottom exclusive), or half of the block header that
// the system's region call expects just before the rectangles.
struct sRectSlot {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(sRectSlot) == 16, "slots are laid out as the system's rectangles");

// Style 0 bounding box, 1 one span per row, 2 exact runs; an image without alpha gives its whole
// rectangle. 0 when no pixel is visible or the system refuses.
plat::hGdi CreateAlphaRegion(const c32bppDIB& dib, int32_t style) noexcept;
// A region from slots first..last; the two slots before `first` are overwritten with the header.
plat::hGdi RegionFromRects(std::vector<sRectSlot>& slots, int32_t first, int32_t last, int32_t xOffset,
                           int32_t imageWidth) noexcept;
// The union of slots 2..last, made 2000 rectangles further at a time.
plat::hGdi CreateRegionInChunks(std::vector<sRectSlot>& slots, int32_t last, int32_t xOffset,
                                int32_t imageWidth) noexcept;
