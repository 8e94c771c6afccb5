// Regions from an image's alpha: the three styles, the slot block handed to the system, and the
// fallback that builds a large shape in pieces when the system refuses it in one call.
#include "image/alpha_region.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

namespace plat {
// Found by argument lookup, so gtest can compare and print rectangles.
bool operator==(const sRect& a, const sRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& os, const sRect& r) {
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace plat

namespace {

using rtest::Word;

class cRegion : public plat::cGdiObject {
public:
    using cGdiObject::cGdiObject;
    plat::sRect Box() const {
        plat::sRect r;
        plat::RegionBox(Get(), r);
        return r;
    }
};

// An image whose visible pixels are given per line as x ranges [from, to] inclusive.
std::unique_ptr<c32bppDIB> Shape(int32_t w, int32_t h, const std::vector<std::tuple<int32_t, int32_t, int32_t>>& runs) {
    auto img = rtest::MakeImage(w, h);
    for (auto [y, from, to] : runs)
        for (int32_t x = from; x <= to; ++x)
            rtest::SetPixel(*img, x, y, Word(uint8_t(1 + x), 0, 0, 0));
    img->SetAlpha(true);
    return img;
}

// The region must hold exactly the points the rule says; checked point by point.
void ExpectCovers(const cRegion& rgn, int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)>& inside) {
    for (int32_t y = -1; y <= h; ++y)
        for (int32_t x = -1; x <= w; ++x)
            ASSERT_EQ(plat::PointInRegion(rgn.Get(), x, y), inside(x, y)) << x << "," << y;
}

TEST(AlphaRegion, RunsSpansAndBoundingBox) {
    // One line with pixels 2-4 and 7-9, another with a single pixel at 5.
    auto img = Shape(12, 4, {{1, 2, 4}, {1, 7, 9}, {3, 5, 5}});
    cRegion runs(img->CreateRegion(2));
    ASSERT_NE(runs.Get(), 0u);
    ExpectCovers(runs, 12, 4, [](int32_t x, int32_t y) {
        return (y == 1 && ((x >= 2 && x < 5) || (x >= 7 && x < 10))) || (y == 3 && x == 5);
    });
    cRegion span(img->CreateRegion(1));
    ExpectCovers(span, 12, 4, [](int32_t x, int32_t y) { return (y == 1 && x >= 2 && x < 10) || (y == 3 && x == 5); });
    cRegion box(img->CreateRegion(0));
    EXPECT_EQ(box.Box(), (plat::sRect{2, 1, 10, 4}));
    ExpectCovers(box, 12, 4, [](int32_t x, int32_t y) { return x >= 2 && x < 10 && y >= 1 && y < 4; });
}

TEST(AlphaRegion, OneColumnAndRunsToTheEdge) {
    auto column = Shape(8, 3, {{0, 5, 5}, {2, 5, 5}});
    cRegion box(column->CreateRegion(0));
    EXPECT_EQ(box.Box(), (plat::sRect{5, 0, 6, 3}));
    auto edge = Shape(4, 1, {{0, 2, 3}});
    cRegion runs(edge->CreateRegion(2));
    EXPECT_EQ(runs.Box(), (plat::sRect{2, 0, 4, 1}));
}

TEST(AlphaRegion, NoAlphaOrNothingVisible) {
    auto opaque = Shape(5, 3, {});
    opaque->SetAlpha(false);
    for (int32_t style : {0, 1, 2}) {
        SCOPED_TRACE(style);
        cRegion whole(opaque->CreateRegion(style));
        EXPECT_EQ(whole.Box(), (plat::sRect{0, 0, 5, 3}));
    }
    auto clear = Shape(5, 3, {});
    for (int32_t style : {0, 1, 2})
        EXPECT_EQ(clear->CreateRegion(style), 0u) << style;
    EXPECT_EQ(opaque->CreateRegion(3), 0u);
    EXPECT_EQ(opaque->CreateRegion(-1), 0u);
    c32bppDIB empty;
    EXPECT_EQ(empty.CreateRegion(0), 0u);
}

TEST(AlphaRegion, OffsetMovesTheRegion) {
    auto img = Shape(4, 4, {{1, 1, 2}});
    cRegion rgn(img->CreateRegion(2, 10, -1));
    EXPECT_EQ(rgn.Box(), (plat::sRect{11, 0, 13, 1}));
}

TEST(RegionFromRects, HeaderPrecedesTheRectangles) {
    std::vector<sRectSlot> slots(6);
    slots[3] = sRectSlot{1, 2, 3, 3};
    slots[4] = sRectSlot{0, 3, 4, 4};
    slots[5] = sRectSlot{2, 5, 4, 6};
    cRegion rgn(RegionFromRects(slots, 3, 5, 0, 9));
    ASSERT_NE(rgn.Get(), 0u);
    // Slot first - 2: size 32, type 1, count, byte size; first - 1: the bounding box.
    EXPECT_EQ(slots[1].left, 32);
    EXPECT_EQ(slots[1].top, 1);
    EXPECT_EQ(slots[1].right, 3);
    EXPECT_EQ(slots[1].bottom, 48);
    EXPECT_EQ(slots[2].left, 0);
    EXPECT_EQ(slots[2].top, 2);
    EXPECT_EQ(slots[2].right, 9);
    EXPECT_EQ(slots[2].bottom, 6);
    EXPECT_TRUE(plat::PointInRegion(rgn.Get(), 3, 3));
    EXPECT_TRUE(plat::PointInRegion(rgn.Get(), 3, 5));
    EXPECT_FALSE(plat::PointInRegion(rgn.Get(), 3, 4));
    EXPECT_FALSE(plat::PointInRegion(rgn.Get(), 1, 5));
    EXPECT_EQ(RegionFromRects(slots, 1, 5, 0, 9), 0u);
    EXPECT_EQ(RegionFromRects(slots, 3, 6, 0, 9), 0u);
}

// A noisy shape of some 3000 runs: refused in one block when the system takes at most 2000
// rectangles, then built in pieces, with the same points either way.
TEST(AlphaRegion, LargeShapesAreBuiltInPieces) {
    std::mt19937 rng(3);
    auto img = rtest::MakeImage(64, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (rng() % 2)
                rtest::SetPixel(*img, x, y, Word(255, 0, 0, 0));
    img->SetAlpha(true);
    cRegion whole(img->CreateRegion(2));
    ASSERT_NE(whole.Get(), 0u);
    plat::LimitRegionRectsForTest(2000);
    cRegion pieces(img->CreateRegion(2));
    plat::LimitRegionRectsForTest(0);
    ASSERT_NE(pieces.Get(), 0u);
    ExpectCovers(pieces, 64, 100, [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < 64 && y < 100 && (rtest::PixelAt(*img, x, y) >> 24) != 0;
    });
    EXPECT_EQ(pieces.Box(), whole.Box());
    // A small shape over the limit's reach is never split: it fails only when refused outright.
    plat::LimitRegionRectsForTest(1);
    auto two = Shape(6, 2, {{0, 0, 1}, {0, 3, 4}});
    EXPECT_EQ(two->CreateRegion(2), 0u);
    plat::LimitRegionRectsForTest(0);
}

TEST(RegionSeam, CombineOffsetAndKinds) {
    cRegion a(plat::CreateRectRegion(0, 0, 2, 2)), b(plat::CreateRectRegion(1, 1, 4, 3));
    cRegion sum(plat::CreateRectRegion(0, 0, 0, 0));
    EXPECT_EQ(plat::CombineRegionsOr(sum.Get(), a.Get(), b.Get()), plat::kComplexRegion);
    EXPECT_EQ(sum.Box(), (plat::sRect{0, 0, 4, 3}));
    EXPECT_TRUE(plat::PointInRegion(sum.Get(), 3, 2));
    EXPECT_FALSE(plat::PointInRegion(sum.Get(), 3, 0));
    EXPECT_FALSE(plat::PointInRegion(sum.Get(), 0, 2));
    cRegion twice(plat::CreateRectRegion(0, 0, 0, 0));
    EXPECT_EQ(plat::CombineRegionsOr(twice.Get(), a.Get(), a.Get()), plat::kSimpleRegion);
    EXPECT_EQ(plat::OffsetRegion(sum.Get(), -5, 5), plat::kComplexRegion);
    EXPECT_EQ(sum.Box(), (plat::sRect{-5, 5, -1, 8}));
    cRegion empty(plat::CreateRectRegion(3, 3, 3, 9));
    plat::sRect box;
    EXPECT_EQ(plat::RegionBox(empty.Get(), box), plat::kNullRegion);
}

} // namespace
