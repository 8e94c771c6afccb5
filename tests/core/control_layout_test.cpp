// The alpha-image control's layout (drawn size and place for every scale method, rotation and
// AutoSize), and its paint on a software device context.
#include "control_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace ctltest;

// Each case is one layout of a 100 x 100 control with AutoSize off. The inputs are the source
// size, scale method and rotation. The expectations are the drawn size, the top-left corner, the
// side of the rotated square (checked only when rotating) and whether pixels map one to one.
struct LayoutCase {
    const char* name;
    int32_t imageW, imageH;
    int32_t method;
    bool rotate;
    int32_t wantW, wantH, wantLeft, wantTop, wantExtent;
    bool wantOneToOne;
};

// A 200 x 100 image fitted halves to 100 x 50 and sits at top (100 - 50) / 2 = 25. Method 7 gives
// a 0 x 0 image at the centre, since nothing was laid out before. A rotated 30 x 40 image has a
// diagonal of 50 and is fitted at factor 2 to 60 x 80. A rotated 200 x 100 image at actual size
// has a diagonal of 223.6, rounded to 224, so its square starts at (100 - 224) / 2 = -62.
const LayoutCase kLayouts[] = {
    {"Wide_ScaleToFit", 200, 100, smScaleToFit, false, 100, 50, 0, 25, 0, false},
    {"Wide_Stretch", 200, 100, smStretch, false, 100, 100, 0, 0, 0, false},
    {"Wide_ScaleDownOnly", 200, 100, smScaleDownOnly, false, 100, 50, 0, 25, 0, false},
    {"Wide_ActualSizeClippedAtCorner", 200, 100, smActualSize, false, 200, 100, 0, 0, 0, true},
    {"Small_ScaleToFit", 50, 20, smScaleToFit, false, 100, 40, 0, 30, 0, false},
    {"Small_ScaleDownOnly", 50, 20, smScaleDownOnly, false, 50, 20, 25, 40, 0, true},
    {"Small_BeyondFourIsFixed", 50, 20, 7, false, 0, 0, 50, 50, 0, false},
    {"Logo", 128, 128, smScaleToFit, false, 100, 100, 0, 0, 0, false},
    {"Rotated_ScaleToFit", 30, 40, smScaleToFit, true, 60, 80, 0, 0, 100, false},
    {"Rotated_ScaleDownOnly", 30, 40, smScaleDownOnly, true, 30, 40, 25, 25, 50, false},
    {"Rotated_Stretch", 30, 40, smStretch, true, 60, 80, 0, 0, 100, false},
    {"Rotated_ActualSize", 200, 100, smActualSize, true, 200, 100, -62, -62, 224, false},
};

class ControlLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ControlLayout, SizeAndPlace) {
    const LayoutCase& lc = GetParam();
    sControl c;
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.ctl.RotateEnabled(lc.rotate);
    c.ctl.ScaleMethod(lc.method);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(lc.imageW, lc.imageH, Solid(0xFF336699))));
    const aicAlphaImage::sLayout lay = c.ctl.Layout();
    EXPECT_EQ(lay.scaledWidth, lc.wantW);
    EXPECT_EQ(lay.scaledHeight, lc.wantH);
    EXPECT_EQ(lay.imageLeft, lc.wantLeft);
    EXPECT_EQ(lay.imageTop, lc.wantTop);
    if (lc.rotate) {
        EXPECT_EQ(lay.rotatedExtent, lc.wantExtent);
    }
    EXPECT_EQ(lay.oneToOne, lc.wantOneToOne);
    // With AutoSize off, laying out never asks the host for a new size.
    EXPECT_TRUE(c.host.sizeCalls.empty());
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ControlLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The first load lays 200 x 100 out at 100 x 50. Switching to the fixed method and widening the
// host to 300 keeps that size and only recentres it, at (300 - 100) / 2 = 100.
TEST(ControlLayoutFixed, KeepsThePreviousScaledSize) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(200, 100, Solid(0xFF000000))));
    c.ctl.ScaleMethod(smFixedSize);
    c.host.width = 300;
    c.ctl.Resize();
    const aicAlphaImage::sLayout lay = c.ctl.Layout();
    EXPECT_EQ(lay.scaledWidth, 100);
    EXPECT_EQ(lay.scaledHeight, 50);
    EXPECT_EQ(lay.imageLeft, 100);
}

TEST(ControlGetImageScales, MethodArgumentRules) {
    sControl c;
    c.ctl.InitProperties();
    int32_t w = -5, h = -6;
    // With no image, GetImageScales returns without writing, so the sentinels -5 and -6 survive.
    c.ctl.GetImageScales(w, h, smActualSize, 0, 0);
    EXPECT_EQ(w, -5); // no image: outputs untouched
    EXPECT_EQ(h, -6);

    // The 200 x 100 image under stretch in a 100 x 100 control makes the control's scaled size 100
    // x 100. Scale-to-fit into the control's own size gives 100 x 50.
    c.ctl.AutoSize(false);
    c.ctl.ScaleMethod(smStretch);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(200, 100, Solid(0xFF000000))));
    c.ctl.GetImageScales(w, h, -1, 40, 30); // -1: the control's own method
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    c.ctl.GetImageScales(w, h, 7, 40, 30); // above 4: fixed, the control's scaled size
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    c.ctl.GetImageScales(w, h, smScaleToFit, 0, 0); // below 1: the control's size
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

struct AutoSizeCase {
    const char* name;
    int32_t method;
    bool rotate;
    int32_t wantW, wantH; // pixels
};

// The 64 x 32 image stays 64 x 32 at actual size and becomes 100 x 50 when fitted to the 100-pixel
// width.
const AutoSizeCase kAutoSizes[] = {
    {"ActualSize", smActualSize, false, 64, 32},
    {"ScaleToFit", smScaleToFit, false, 100, 50},
    // Diagonal 72: 100 x 0.888889 and 100 x 0.444444 give 89 x 44, whose diagonal rounds to 99.
    {"RotatedSquare", smScaleToFit, true, 99, 99},
};

class ControlAutoSize : public ::testing::TestWithParam<AutoSizeCase> {};

// Sizes reach the host in twips, 15 per pixel, so 64 pixels arrive as 960.
TEST_P(ControlAutoSize, ResizesThroughTheHostInTwips) {
    const AutoSizeCase& ac = GetParam();
    sControl c;
    c.ctl.InitProperties(); // AutoSize on
    c.ctl.RotateEnabled(ac.rotate);
    c.ctl.ScaleMethod(ac.method);
    EXPECT_TRUE(c.host.sizeCalls.empty()); // nothing to fit yet
    c.host.ClearRecords();
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(64, 32, Solid(0xFFFFFFFF))));
    ASSERT_FALSE(c.host.sizeCalls.empty());
    EXPECT_EQ(c.host.sizeCalls.back().width, ac.wantW * 15.0);
    EXPECT_EQ(c.host.sizeCalls.back().height, ac.wantH * 15.0);
    EXPECT_EQ(c.host.sizeCalls.size(), 1u); // the resize it raised returned at once
    EXPECT_EQ(c.ctl.Layout().imageLeft, 0);
    EXPECT_EQ(c.ctl.Layout().imageTop, 0);
    EXPECT_GT(c.ctl.Layout().scaledWidth, 0);
    EXPECT_EQ(c.host.refreshes, 0); // the size changed: the host repaints by itself
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlAutoSize, ::testing::ValuesIn(kAutoSizes),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A white target as big as the control, and the pixels the control leaves on it.
struct sCanvas {
    c32bppDIB dib;
    plat::hGdi dc = 0;
    sCanvas(int32_t w, int32_t h, uint32_t argb = 0xFFFFFFFF) {
        dib.InitializeDIB(w, h);
        uint8_t* p = dib.BitsPointer();
        for (int32_t i = 0; i < w * h; ++i, p += 4)
            std::memcpy(p, &argb, 4);
        dc = dib.LoadDIBinDC(true);
    }
    uint32_t At(int32_t x, int32_t y) const { return PixelOf(dib, x, y); }
};

// Colour channels only: what a drawing leaves in a screen DC's fourth byte is not defined.
bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The checkerboard uses 12-pixel cells, white at the corner. (12, 0) and (0, 12) fall in grey
// cells, and (24, 24) falls in white again. The run-mode control has no image and leaves the black
// canvas untouched.
TEST(ControlPaint, DesignModeEmptyControlShowsTheCheckerboard) {
    sControl c(40, 30, false);
    c.ctl.ReadProperties(host::cPropertyBag{});
    EXPECT_EQ(c.ctl.SourceImage().ImageType(), ikCheckerboard);
    EXPECT_EQ(c.ctl.ImageType(), 0);
    sCanvas canvas(40, 30, 0xFF000000);
    c.host.dc = canvas.dc;
    c.ctl.Paint();
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(11, 11), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(12, 0), 0xFFC0C0C0u);
    EXPECT_EQ(canvas.At(0, 12), 0xFFC0C0C0u);
    EXPECT_EQ(canvas.At(24, 24), 0xFFFFFFFFu); // the third band starts white again
    EXPECT_EQ(canvas.At(39, 29), 0xFFC0C0C0u);

    sControl r(40, 30, true);
    r.ctl.ReadProperties(host::cPropertyBag{});
    sCanvas blank(40, 30, 0xFF000000);
    r.host.dc = blank.dc;
    r.ctl.Paint();
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(blank.At(x, y), 0xFF000000u);
}

// The 50 x 20 image at actual size sits at (75, 40) in the 200 x 100 control. The 60-pixel canvas
// ends at x = 59, so neither the image nor its shadow reaches it.
TEST(ControlPaint, ClipBoxThatMissesTheImageDrawsNothing) {
    sControl c(200, 100);
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.ctl.ScaleMethod(smActualSize);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(50, 20, Solid(0xFF0000FF))));
    ASSERT_EQ(c.ctl.Layout().imageLeft, 75);
    sCanvas small(60, 60); // its clip box ends left of the image
    c.host.dc = small.dc;
    c.ctl.ShadowEnabled(true);
    c.ctl.Paint();
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x)
            ASSERT_EQ(small.At(x, y), 0xFFFFFFFFu) << x << "," << y;

    sCanvas full(200, 100);
    c.host.dc = full.dc;
    c.ctl.Paint();
    EXPECT_EQ(full.At(75, 40), 0xFF0000FFu);
    EXPECT_EQ(full.At(124, 59), 0xFF0000FFu);
    EXPECT_EQ(full.At(74, 40), 0xFFFFFFFFu);
}

// The 10 x 10 image sits at (45, 45) and its shadow, offset by 20, at (65, 65). So (70, 70) is
// shadow only, (50, 50) is image only and (60, 60) is neither. A quarter of black over white
// leaves 255 x 0.75 = 191 = 0xBF per channel.
TEST(ControlPaint, ShadowOpacityIsScaledByTheImageOpacity) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.ctl.ScaleMethod(smActualSize);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(10, 10, Solid(0xFF0000FF))));
    c.ctl.ShadowEnabled(true);
    c.ctl.ShadowDepth(0);
    c.ctl.ShadowColor(0x000000);
    c.ctl.OffsetShadow(20, 20);
    c.ctl.Opacity(50);
    EXPECT_EQ(c.ctl.ShadowImage(), nullptr); // small and unscaled: made at each paint
    sCanvas canvas(100, 100);
    c.host.dc = canvas.dc;
    c.ctl.Paint();
    EXPECT_TRUE(Near(canvas.At(70, 70), 0xFFBFBFBF)) << std::hex << canvas.At(70, 70);    // black at 25 %
    EXPECT_TRUE(Near(canvas.At(50, 50), 0xFF7F7FFF, 2)) << std::hex << canvas.At(50, 50); // blue at 50 %
    EXPECT_EQ(canvas.At(60, 60), 0xFFFFFFFFu);
}

// The pre-rendered copy changes when the work is done, never what is drawn inside the image's
// rectangle. (The cache is drawn clipped to that rectangle; a rotation centred on the control can
// reach one pixel past a rectangle whose side is odd, and only the direct path shows that pixel.)
TEST(ControlPaint, AutoRedrawDrawsWhatTheDirectPathDraws) {
    struct Setup {
        const char* name;
        bool rotate;
        int32_t method;
    };
    for (const Setup& s : {Setup{"Scaled", false, smScaleToFit}, Setup{"Rotated", true, smScaleToFit},
                           Setup{"OwnSize", false, smActualSize}}) {
        SCOPED_TRACE(s.name);
        // Both canvases start white. The first pass paints directly and the second through the
        // pre-rendered copy. area ends up as the image's rectangle, or the rotated square, clipped
        // to the control.
        sCanvas direct(100, 100), cached(100, 100);
        plat::sRect area;
        for (bool autoRedraw : {false, true}) {
            sControl c;
            c.ctl.InitProperties();
            c.ctl.AutoSize(false);
            c.ctl.RotateEnabled(s.rotate);
            c.ctl.Rotation(30);
            c.ctl.ScaleMethod(s.method);
            c.ctl.AutoRedraw(autoRedraw);
            ASSERT_TRUE(c.ctl.LoadImage_FromArray(
                PngRgba(40, 24, [](int32_t x, int32_t y) { return (x + y) % 2 ? 0xFF20C040u : 0x80FF0000u; })));
            EXPECT_EQ(c.ctl.RenderCache() != nullptr, autoRedraw);
            c.host.dc = autoRedraw ? cached.dc : direct.dc;
            c.ctl.Paint();
            const aicAlphaImage::sLayout lay = c.ctl.Layout();
            const int32_t w = s.rotate ? lay.rotatedExtent : lay.scaledWidth;
            const int32_t h = s.rotate ? lay.rotatedExtent : lay.scaledHeight;
            area = plat::sRect{std::max(lay.imageLeft, 0), std::max(lay.imageTop, 0), std::min(lay.imageLeft + w, 100),
                               std::min(lay.imageTop + h, 100)};
        }
        int differing = 0, drawn = 0;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                differing += !Near(direct.At(x, y), cached.At(x, y), 2);
                // drawn counts the non-white pixels of the direct paint, so two empty paints
                // cannot pass as a match.
                drawn += (direct.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(drawn, 500);
    }
}

TEST(ControlOffsetImage, MovesTheImageAndReportsTheOffsets) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.ctl.ScaleMethod(smActualSize);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(10, 10, Solid(0xFF0000FF))));
    int32_t x = 7, y = -3, sx = 0, sy = 9;
    c.host.ClearRecords();
    // The arguments are the image offset, then the shadow offset. Setting them records no property
    // change but asks for one repaint, and the hit rectangle moves by 7.
    c.ctl.OffsetImage(true, x, y, sx, sy);
    EXPECT_TRUE(c.host.changed.empty());
    EXPECT_EQ(c.host.refreshes, 1);
    EXPECT_EQ(c.ctl.ShadowOffsetX(), 2); // 0 leaves it
    EXPECT_EQ(c.ctl.ShadowOffsetY(), 9);
    EXPECT_EQ(c.ctl.HitRect().left, 7);
    EXPECT_EQ(c.ctl.HitRect().right, 107);

    int32_t gx = 0, gy = 0, gsx = 0, gsy = 0;
    c.ctl.OffsetImage(false, gx, gy, gsx, gsy);
    // Passing false reads back the offsets now in force, including the unchanged shadow x of 2.
    EXPECT_EQ(gx, 7);
    EXPECT_EQ(gy, -3);
    EXPECT_EQ(gsx, 2);
    EXPECT_EQ(gsy, 9);

    sCanvas canvas(100, 100);
    c.host.dc = canvas.dc;
    c.ctl.Paint();
    // The 10 x 10 image, centred at 45, now covers x 52 to 61 and y 42 to 51, so (45, 52) lies
    // below it and stays white.
    EXPECT_EQ(canvas.At(45 + 7, 45 - 3), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(45, 45 + 7), 0xFFFFFFFFu);
}

} // namespace
