// Regions from the alpha channel of an image buffer.
#include "image/alpha_region.h"

#include "image/c32bpp_dib.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// The most rectangles placed in one region call when a single call for all of them fails.
constexpr int32_t kChunk = 2000;

} // namespace

plat::hGdi RegionFromRects(std::vector<sRectSlot>& slots, int32_t first, int32_t last, int32_t xOffset,
                           int32_t imageWidth) noexcept {
    // The two header slots must sit before first inside the vector, so first is at least 2.
    if (first < 2 || last < first || size_t(last) >= slots.size())
        return 0;
    const int32_t count = last - first + 1;
    // The header's fields are its own size 32, type 1, the count and the byte size of the
    // rectangles; slots 2 to 11 give count 10 and 160 bytes, passed on as 192. Its bounding box
    // runs from the first rectangle's top to the last one's bottom, so the rectangles must come in
    // row order.
    slots[size_t(first) - 2] = sRectSlot{32, 1, count, count * 16};
    slots[size_t(first) - 1] =
        sRectSlot{xOffset, slots[size_t(first)].top, xOffset + imageWidth, slots[size_t(last)].bottom};
    return plat::CreateRegionFromData(&slots[size_t(first) - 2], uint32_t(count) * 16u + 32u);
}

plat::hGdi CreateRegionInChunks(std::vector<sRectSlot>& slots, int32_t last, int32_t xOffset,
                                int32_t imageWidth) noexcept {
    if (last < 2)
        return 0;
    plat::cGdiObject result;
    // Consecutive pieces share one rectangle; a later piece's header overwrites two rectangles of
    // the piece before, which is a region by then.
    int32_t s = 2;
    do {
        // With last 4501, the pieces are slots 2 to 2002, 2002 to 4002 and 4002 to 4501; the
        // second header goes into slots 2000 and 2001.
        const int32_t end = int32_t(std::min<int64_t>(last, int64_t(s) + kChunk));
        plat::cGdiObject piece(RegionFromRects(slots, s, end, xOffset, imageWidth));
        if (!piece.Get())
            return 0;
        if (!result.Get())
            result.Reset(piece.Release());
        else if (plat::CombineRegionsOr(result.Get(), result.Get(), piece.Get()) == plat::kRegionError)
            return 0;
        s += kChunk;
    } while (s < last);
    return result.Release();
}

plat::hGdi CreateAlphaRegion(const c32bppDIB& dib, int32_t style) noexcept {
    const int32_t w = dib.Width(), h = dib.Height();
    if (!dib.Alpha())
        return plat::CreateRectRegion(0, 0, w, h);
    if (w <= 0 || h <= 0 || !dib.BitsPointer())
        return 0;
    const uint8_t* bits = dib.BitsPointer();
    // Image lines from the top: line y is memory row h - 1 - y.
    auto alphaRow = [&](int32_t y) { return bits + size_t(h - 1 - y) * size_t(w) * 4 + 3; };
    // The first and last pixel of a line that is not fully transparent; false when there is none.
    auto visibleSpan = [w](const uint8_t* a, int32_t& first, int32_t& last) {
        first = 0;
        while (first < w && a[size_t(first) * 4] == 0)
            ++first;
        if (first == w)
            return false;
        last = w - 1;
        // No bound is needed here, since pixel first is known to be visible.
        while (a[size_t(last) * 4] == 0)
            --last;
        return true;
    };

    if (style == 0) {
        int32_t minX = w, maxX = -1, minY = h, maxY = -1;
        for (int32_t y = 0; y < h; ++y) {
            int32_t first, lastX;
            if (!visibleSpan(alphaRow(y), first, lastX))
                continue;
            minX = std::min(minX, first);
            maxX = std::max(maxX, lastX);
            minY = std::min(minY, y);
            // Lines come in ascending order, so the last visible line seen is the lowest one.
            maxY = y;
        }
        return maxX < 0 ? 0 : plat::CreateRectRegion(minX, minY, maxX + 1, maxY + 1);
    }

    try {
        // The slots grow three image widths at a time, so a resize is rare even for busy lines.
        const size_t grow = size_t(w) * 3;
        std::vector<sRectSlot> slots(grow + 1);
        int32_t n = 0; // rectangles collected, in slots 2 .. n + 1
        auto add = [&](int32_t left, int32_t y, int32_t right) {
            // The check keeps slot n + 2 inside the vector before it is written.
            if (size_t(n) + 2 >= slots.size())
                slots.resize(slots.size() + grow);
            // Each rectangle is one pixel tall, added top to bottom and left to right, which is
            // the order the header's bounding box relies on.
            slots[size_t(n) + 2] = sRectSlot{left, y, right, y + 1};
            ++n;
        };
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* a = alphaRow(y);
            // Style 1 gives one span per line; any style other than 0 or 1 gives the exact runs.
            if (style == 1) {
                int32_t first, lastX;
                if (visibleSpan(a, first, lastX))
                    add(first, y, lastX + 1);
                continue;
            }
            for (int32_t x = 0; x < w;) {
                if (a[size_t(x) * 4] == 0) {
                    ++x;
                    continue;
                }
                const int32_t start = x;
                while (x < w && a[size_t(x) * 4] != 0)
                    ++x;
                add(start, y, x);
            }
        }
        if (n == 0)
            return 0;
        plat::hGdi rgn = RegionFromRects(slots, 2, n + 1, 0, w);
        // Pieces are tried only when a single call fails and there is more than one piece's worth
        // of rectangles.
        if (!rgn && n > kChunk)
            rgn = CreateRegionInChunks(slots, n + 1, 0, w);
        return rgn;
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}
