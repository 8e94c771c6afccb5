// Regions of the native build: rectangle lists kept in the banded form GDI uses, so that hit tests,
// bounding boxes and the simple/complex answer match the system's.
#include "platform/soft/soft_gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace plat::soft {

// Rebuilds any rectangle list in banded form: the y-axis is cut at every rectangle edge, each
// slice's covered x-spans become rectangles, and a slice equal to the one just above it is folded
// into it. Example: {0,0,10,5} and {0,5,10,10} give edges 0, 5 and 10; both slices hold span
// 0..10, so the result is {0,0,10,10}.
std::vector<sRect> Canonical(std::vector<sRect> in) {
    // Empty and inverted rectangles are dropped before they can add edges.
    in.erase(
        std::remove_if(in.begin(), in.end(), [](const sRect& r) { return r.left >= r.right || r.top >= r.bottom; }),
        in.end());
    std::vector<sRect> out;
    if (in.empty())
        return out;
    std::sort(in.begin(), in.end(), [](const sRect& a, const sRect& b) { return a.top < b.top; });
    std::vector<int32_t> ys;
    ys.reserve(in.size() * 2);
    for (const sRect& r : in) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<const sRect*> active;
    std::vector<std::pair<int32_t, int32_t>> spans, prevSpans;
    size_t next = 0, prevBandStart = 0;
    int32_t prevBottom = 0;
    bool havePrev = false;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t top = ys[i], bottom = ys[i + 1];
        // Because the list is sorted by top, one forward index adds each rectangle once, and it
        // stays active across every band it spans.
        while (next < in.size() && in[next].top <= top)
            active.push_back(&in[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const sRect* r) { return r->bottom <= top; }),
                     active.end());
        spans.clear();
        for (const sRect* r : active)
            spans.emplace_back(r->left, r->right);
        std::sort(spans.begin(), spans.end());
        size_t n = 0;
        for (const auto& s : spans) {
            // Touching spans merge too: 0..5 and 5..8 become 0..8.
            if (n > 0 && s.first <= spans[n - 1].second)
                spans[n - 1].second = std::max(spans[n - 1].second, s.second);
            else
                spans[n++] = s;
        }
        spans.resize(n);
        // An uncovered slice is a gap; clearing havePrev stops the band below from folding across
        // it.
        if (spans.empty()) {
            havePrev = false;
            continue;
        }
        // A band equal to the one just above it, and touching it, only makes that one taller.
        if (havePrev && prevBottom == top && spans == prevSpans) {
            for (size_t k = prevBandStart; k < out.size(); ++k)
                out[k].bottom = bottom;
        } else {
            prevBandStart = out.size();
            for (const auto& s : spans)
                out.push_back(sRect{s.first, top, s.second, bottom});
            prevSpans = spans;
        }
        prevBottom = bottom;
        havePrev = true;
    }
    return out;
}

} // namespace plat::soft

namespace plat {
using namespace plat::soft;

namespace {

// Rectangle cap for CreateRegionFromData; 0 means none.
uint32_t& RectLimit() {
    static uint32_t limit = 0;
    return limit;
}

// Allocation failures give handle 0 rather than an exception.
hGdi NewRegion(std::vector<sRect> rects) noexcept {
    try {
        auto rgn = std::make_unique<cSoftRegion>();
        rgn->rects = Canonical(std::move(rects));
        return Register(std::move(rgn));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

// An L shape canonicalises to two rectangles and so is complex.
int32_t KindOf(const cSoftRegion& r) {
    return r.rects.empty() ? kNullRegion : r.rects.size() == 1 ? kSimpleRegion : kComplexRegion;
}

int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

void LimitRegionRectsForTest(uint32_t maxRects) noexcept { RectLimit() = maxRects; }

hGdi CreateRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept {
    // GDI orders the corners itself.
    return NewRegion(
        {sRect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)}});
}

// Reads a 32-byte header (size 32, type 1, count) followed by count 16-byte rectangles, each left,
// top, right, bottom. Trailing bytes are ignored, and inverted rectangles are dropped by Canonical
// rather than reordered.
hGdi CreateRegionFromData(const void* data, uint32_t byteCount) noexcept {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || byteCount < 32)
        return 0;
    const int32_t headerSize = ReadI32(p), type = ReadI32(p + 4), count = ReadI32(p + 8);
    // byteCount is at least 32 here, so byteCount - 32u cannot wrap, and the product is taken in
    // 64 bits; a 64-byte buffer admits at most two rectangles.
    if (headerSize != 32 || type != 1 || count < 0 || uint64_t(count) * 16 > byteCount - 32u)
        return 0;
    if (RectLimit() != 0 && uint32_t(count) > RectLimit())
        return 0;
    try {
        std::vector<sRect> rects(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = p + 32 + size_t(i) * 16;
            rects[size_t(i)] = sRect{ReadI32(r), ReadI32(r + 4), ReadI32(r + 8), ReadI32(r + 12)};
        }
        return NewRegion(std::move(rects));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

// dst may be a or b: the copy is complete before d->rects is replaced, and on failure d keeps its
// old rectangles.
int32_t CombineRegionsOr(hGdi dst, hGdi a, hGdi b) noexcept {
    cSoftRegion* d = AsRegion(dst);
    cSoftRegion* ra = AsRegion(a);
    cSoftRegion* rb = AsRegion(b);
    if (!d || !ra || !rb)
        return kRegionError;
    try {
        std::vector<sRect> all(ra->rects);
        all.insert(all.end(), rb->rects.begin(), rb->rects.end());
        d->rects = Canonical(std::move(all));
        return KindOf(*d);
    } catch (const std::bad_alloc&) {
        return kRegionError;
    } catch (const std::length_error&) {
        return kRegionError;
    }
}

int32_t OffsetRegion(hGdi rgn, int32_t dx, int32_t dy) noexcept {
    cSoftRegion* r = AsRegion(rgn);
    if (!r)
        return kRegionError;
    sRect box;
    RegionBox(rgn, box);
    // Checked on the bounding box in 64 bits, so no shifted coordinate leaves int32 range and an
    // error leaves the region untouched; right at INT32_MAX - 5 with dx 10 fails.
    if (!r->rects.empty() && (int64_t(box.left) + dx < INT32_MIN || int64_t(box.right) + dx > INT32_MAX ||
                              int64_t(box.top) + dy < INT32_MIN || int64_t(box.bottom) + dy > INT32_MAX))
        return kRegionError;
    for (sRect& rc : r->rects) {
        rc.left += dx;
        rc.right += dx;
        rc.top += dy;
        rc.bottom += dy;
    }
    return KindOf(*r);
}

// Edges are half-open: for {0,0,10,10}, (0,0) is inside but (10,5) is not. A bad handle reads as
// outside.
bool PointInRegion(hGdi rgn, int32_t x, int32_t y) noexcept {
    const cSoftRegion* r = AsRegion(rgn);
    if (!r)
        return false;
    for (const sRect& rc : r->rects) {
        if (rc.top > y)
            break; // bands are sorted from the top
        if (y < rc.bottom && x >= rc.left && x < rc.right)
            return true;
    }
    return false;
}

// Zeroed first, so a bad handle or empty region gives {0,0,0,0}. top needs no widening: in banded
// order the first rectangle has the smallest top.
int32_t RegionBox(hGdi rgn, sRect& box) noexcept {
    box = sRect{};
    const cSoftRegion* r = AsRegion(rgn);
    if (!r)
        return kRegionError;
    if (!r->rects.empty()) {
        box = r->rects.front();
        for (const sRect& rc : r->rects) {
            box.left = std::min(box.left, rc.left);
            box.right = std::max(box.right, rc.right);
            box.bottom = std::max(box.bottom, rc.bottom);
        }
    }
    return KindOf(*r);
}

} // namespace plat
