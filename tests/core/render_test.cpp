// Render and its software compositor: the choice of engine, opacity, the blend rules for DC and
// host targets, grey scale, lightness, clipping at negative origins, angles and centring. Every
// expected byte is worked out by hand from the rules, so the same numbers hold on every build.
#include "render_scene.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Draw = c32bppDIB::sRenderParams;

using rtest::Word;

constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

TEST(Render, NothingToDrawOrNowhereToDraw) {
    c32bppDIB empty;
    auto host = rtest::MakeHost(2, 2, 0);
    EXPECT_FALSE(empty.Render(0, Draw().Into(host.get())));
    // Below 1 % nothing is drawn, and the answer is whether there is an image.
    EXPECT_FALSE(empty.Render(0, Draw().Opacity(0).Into(host.get())));
    auto img = rtest::MakeImage(1, 1, {Word(255, 255, 0, 0)});
    EXPECT_TRUE(img->Render(0, Draw().Opacity(0).Into(host.get())));
    EXPECT_TRUE(img->Render(0, Draw().Opacity(-5)));
    EXPECT_EQ(rtest::PixelAt(*host, 0, 0), 0u);
    // No DC and no host.
    EXPECT_FALSE(img->Render(0));
    // A buffer cannot be drawn into itself.
    EXPECT_FALSE(img->Render(0, Draw().Into(img.get())));
}

// The public positional form takes each setting where the named form has it: a plain draw with
// every setting away from its default, and a turned one about its centre.
TEST(Render, PositionalFormDrawsAsTheNamedOne) {
    auto img = rtest::MakeDistinct(6, 5);
    img->HighQualityInterpolation(true);
    const Draw plain = Draw().Dest(1, 2, 9, -7).Source(1, 1, 4, 3).Opacity(70).GrayScale(gsBT709).Lightness(25.f);
    const Draw turned = Draw().Dest(8, 7, 7, 6).Source(0, 1, 5, 4).Opacity(40).Lightness(-10.f).Angle(33.f).Centered();
    for (const Draw& d : {plain, turned}) {
        auto named = rtest::MakeHost(16, 14, Word(255, 10, 20, 30));
        auto positional = rtest::MakeHost(16, 14, Word(255, 10, 20, 30));
        ASSERT_TRUE(img->Render(0, Draw(d).Into(named.get())));
        ASSERT_TRUE(img->Render(0, d.destX, d.destY, d.destWidth, d.destHeight, d.srcX, d.srcY, d.srcWidth, d.srcHeight,
                                d.opacity, d.blend, d.setHalfTone, positional.get(), d.grayScale, d.lightAdjustment,
                                d.angle, d.centerOnDestXY));
        EXPECT_NE(rtest::AllPixels(*named), rtest::AllPixels(*rtest::MakeHost(16, 14, Word(255, 10, 20, 30))));
        EXPECT_EQ(rtest::AllPixels(*positional), rtest::AllPixels(*named));
    }
}

// Opacity is taken modulo 100 with 0 meaning 100: 200 is opaque, 150 is 50 % (c = 127).
struct OpacityCase {
    const char* name;
    int32_t opacity;
    uint32_t want; // a red opaque pixel over a white DC
};
const OpacityCase kOpacityCases[] = {
    {"Full", 100, 0xFF0000u},
    {"TwoHundredIsFull", 200, 0xFF0000u},
    // c = 127, inv = 128: blue and green (128 * 255) \ 255 = 128, red (128 * 255 + 127 * 255) \ 255.
    {"Half", 50, 0xFF8080u},
    {"HundredFiftyIsHalf", 150, 0xFF8080u},
    // c = 2, inv = 253.
    {"One", 1, 0xFFFDFDu},
};

class RenderOpacity : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(RenderOpacity, RedOverWhiteDC) {
    auto img = rtest::MakeImage(1, 1, {Word(255, 255, 0, 0)});
    rtest::cDcTarget dc(3, 3, kWhite);
    ASSERT_TRUE(dc.Ok());
    EXPECT_TRUE(img->Render(dc.DC(), Draw().Dest(1, 1, 0, 0).Opacity(GetParam().opacity)));
    EXPECT_EQ(dc.At(1, 1), GetParam().want);
    EXPECT_EQ(dc.At(0, 0), kWhite);
    EXPECT_EQ(dc.At(2, 2), kWhite);
}
INSTANTIATE_TEST_SUITE_P(Cases, RenderOpacity, ::testing::ValuesIn(kOpacityCases),
                         [](const auto& p) { return std::string(p.param.name); });

// One row of each kind of source pixel (transparent, opaque, half transparent) drawn over a known
// target; every row of the blend table.
struct BlendCase {
    const char* name;
    bool host;
    int32_t grey;
    int32_t opacity;
    uint32_t target;               // fill of the target (host: BGRA word; DC: colour)
    uint32_t wantOpaque, wantHalf; // results under Word(255, 255, 0, 0) and Word(128, 128, 0, 0)
};
const BlendCase kBlendCases[] = {
    // DC, no grey, c < 255: (inv * dst + c * src) \ 255 with inv = 255 - (c * a) \ 255.
    // half pixel at c = 127: inv = 255 - 63 = 192; blue (192 * 255) \ 255 = 192, red 192 + (127 * 128) \ 255.
    {"DcPlainPartial", false, gsNone, 50, kWhite, 0xFF8080u, 0xFFC0C0u},
    // DC, no grey, c = 255: copy, or (255 - a) * dst \ 255 + src: the (127, 127, 255) of a = 128.
    {"DcPlainFull", false, gsNone, 100, kWhite, 0xFF0000u, 0xFF7F7Fu},
    // Grey of red under BT.601: nearest(255 * 0.299) = 76; of (0, 0, 128): nearest(38.27) = 38.
    // c = 127: (128 * 255 + 127 * 76) \ 255 = 165; half: (192 * 255 + 127 * 38) \ 255 = 210.
    {"DcGreyPartial", false, gsBT601, 50, kWhite, 0xA5A5A5u, 0xD2D2D2u},
    // c = 255: B = G = R = 76; half: 127 + 38.
    {"DcGreyFull", false, gsBT601, 100, kWhite, 0x4C4C4Cu, 0xA5A5A5u},
    // Host: all four bytes blended; the target's alpha follows the same rule.
    {"HostPlainPartial", true, gsNone, 50, kOpaqueWhite, 0xFFFF8080u, 0xFFFFC0C0u},
    {"HostPlainFull", true, gsNone, 100, kOpaqueWhite, 0xFFFF0000u, 0xFFFF7F7Fu},
    // Over a half-transparent host (10, 20, 30, 40): c = 255, a = 128: B 1270 \ 255 = 4, G 9,
    // R 14 + 128, A 19 + 128.
    {"HostPlainFullOverTranslucent", true, gsNone, 100, Word(40, 30, 20, 10), 0xFFFF0000u, Word(147, 142, 9, 4)},
    // Grey into a host: colours as on a DC, alpha (inv * dstA + c * a) \ 255.
    {"HostGreyPartial", true, gsBT601, 50, kOpaqueWhite, 0xFFA5A5A5u, 0xFFD2D2D2u},
    // c = 255 and a = 255: grey with alpha 255; a = 128: (127 * 40) \ 255 + 128 = 147.
    {"HostGreyFullOverTranslucent", true, gsBT601, 100, Word(40, 30, 20, 10), 0xFF4C4C4Cu,
     Word(147, 38 + 14, 38 + 9, 38 + 4)},
};

class RenderBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(RenderBlend, TableRow) {
    const BlendCase& c = GetParam();
    // A row: transparent-with-colour (never drawn), opaque red, half-transparent red.
    auto img = rtest::MakeImage(3, 1, {Word(0, 0, 0, 0), Word(255, 255, 0, 0), Word(128, 128, 0, 0)});
    std::vector<uint32_t> got;
    if (c.host) {
        auto host = rtest::MakeHost(3, 1, c.target);
        ASSERT_TRUE(img->Render(0, Draw().Opacity(c.opacity).Into(host.get()).GrayScale(c.grey)));
        got = rtest::AllPixels(*host);
    } else {
        rtest::cDcTarget dc(3, 1, c.target);
        ASSERT_TRUE(img->Render(dc.DC(), Draw().Opacity(c.opacity).GrayScale(c.grey)));
        got = dc.All();
    }
    EXPECT_EQ(got[0], c.host ? c.target : (c.target & 0xFFFFFFu)) << "alpha 0 leaves the target";
    EXPECT_EQ(got[1], c.wantOpaque);
    EXPECT_EQ(got[2], c.wantHalf);
}
INSTANTIATE_TEST_SUITE_P(Cases, RenderBlend, ::testing::ValuesIn(kBlendCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Render, GreyFormulasAndTheirFallback) {
    // (B, G, R) = (100, 50, 200) opaque; grey = nearest(B * wB + G * wG + R * wR) with the
    // single-precision weights, e.g. BT.709: 85.5499... -> 86, red-green: 122.4999... -> 122.
    struct Case {
        int32_t formula;
        uint8_t want;
    };
    const Case cases[] = {{0, 101}, {1, 86}, {2, 117}, {3, 175},  {4, 70},    {5, 105},
                          {6, 122}, {7, 87}, {8, 101}, {-2, 101}, {1000, 101}};
    auto img = rtest::MakeImage(1, 1, {Word(255, 200, 50, 100)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto host = rtest::MakeHost(1, 1, 0);
        ASSERT_TRUE(img->Render(0, Draw().Into(host.get()).GrayScale(c.formula)));
        EXPECT_EQ(rtest::PixelAt(*host, 0, 0), Word(255, c.want, c.want, c.want));
    }
}

TEST(Render, LightnessWorkedNumbers) {
    // +50: amount 127.5; at alpha 255, d = nearest(32512.5) = 32512, d \ 255 = 127: 200 -> 255
    // (capped at alpha), 100 -> 227. -50: d \ 255 = -127: 100 -> 0, 200 -> 73. At alpha 128,
    // d = 16320, d \ 255 = 64: 100 -> min(164, 128), 10 -> 74. Alpha 0 stays as it is.
    auto img = rtest::MakeImage(3, 1, {Word(255, 200, 100, 0), Word(128, 100, 10, 0), Word(0, 9, 9, 9)});
    struct Case {
        float light;
        uint32_t want0, want1;
    };
    const Case cases[] = {
        {50.f, Word(255, 255, 227, 127), Word(128, 128, 74, 64)},
        {-50.f, Word(255, 73, 0, 0), Word(128, 36, 0, 0)},
        {0.f, Word(255, 200, 100, 0), Word(128, 100, 10, 0)},
        {150.f, Word(255, 200, 100, 0), Word(128, 100, 10, 0)}, // out of range: treated as 0
        {-100.5f, Word(255, 200, 100, 0), Word(128, 100, 10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        auto host = rtest::MakeHost(3, 1, 0);
        ASSERT_TRUE(img->Render(0, Draw().Into(host.get()).Lightness(c.light)));
        EXPECT_EQ(rtest::PixelAt(*host, 0, 0), c.want0);
        EXPECT_EQ(rtest::PixelAt(*host, 1, 0), c.want1);
        EXPECT_EQ(rtest::PixelAt(*host, 2, 0), 0u);
    }
    // The image itself is never changed by a lightness draw.
    EXPECT_EQ(rtest::PixelAt(*img, 0, 0), Word(255, 200, 100, 0));
}

TEST(Render, LightnessAppliesOnEveryRoute) {
    // Unscaled, mirrored (applied to the mirrored copy) and scaled (applied after resizing) all
    // give the adjusted colours.
    auto img = rtest::MakeImage(2, 1, {Word(255, 100, 100, 100), Word(255, 200, 200, 200)});
    const uint32_t lit100 = Word(255, 227, 227, 227), lit200 = Word(255, 255, 255, 255);
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"Plain", 0, 0, {lit100, lit200, 0, 0}},
        {"Mirrored", -2, 1, {lit200, lit100, 0, 0}},
        {"Scaled", 4, 1, {lit100, lit100, lit200, lit200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = rtest::MakeHost(4, 1, 0);
        ASSERT_TRUE(img->Render(0, Draw().Dest(0, 0, c.w, c.h).Into(host.get()).Lightness(50.f)));
        EXPECT_EQ(rtest::AllPixels(*host), c.want);
    }
}

// destX = -10 cuts off the leftmost 10 columns on every engine, scaled or not.
TEST(Render, NegativeOriginClipsOnEveryEngine) {
    auto img = rtest::MakeDistinct(16, 4);
    struct Case {
        const char* name;
        bool alphaBlend, highQuality;
        int32_t w, h;
    };
    const Case cases[] = {
        {"AlphaBlend", true, false, 0, 0},
        {"Software", false, false, 0, 0},
        {"SoftwareMirrored", false, false, -16, 4},
        {"SoftwareNearestScaled", false, false, 32, 8},
        {"SoftwareBilinearScaled", false, true, 32, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img->isAlphaBlendFriendly(c.alphaBlend);
        img->HighQualityInterpolation(c.highQuality);
        // Reference: the same draw at the origin of a wide target.
        rtest::cDcTarget whole(40, 12, kWhite), cut(40, 12, kWhite);
        ASSERT_TRUE(img->Render(whole.DC(), 0, 0, c.w, c.h));
        ASSERT_TRUE(img->Render(cut.DC(), -10, -3, c.w, c.h));
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 30; ++x)
                ASSERT_EQ(cut.At(x, y), whole.At(x + 10, y + 3)) << x << "," << y;
        EXPECT_EQ(cut.At(c.w > 16 ? 22 : 6, 0), kWhite);
    }
}

TEST(Render, NegativeOriginIntoHost) {
    auto img = rtest::MakeDistinct(5, 3);
    auto host = rtest::MakeHost(4, 4, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(-2, -1, 0, 0).Into(host.get())));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(rtest::PixelAt(*host, x, y), rtest::PixelAt(*img, x + 2, y + 1));
    EXPECT_EQ(rtest::PixelAt(*host, 3, 0), 0u);
    EXPECT_EQ(rtest::PixelAt(*host, 0, 2), 0u);
    // Entirely left of the target: nothing to draw.
    EXPECT_FALSE(img->Render(0, Draw().Dest(-5, 0, 0, 0).Into(host.get())));
}

TEST(Render, PastTheHostEdgeIsSkipped) {
    auto img = rtest::MakeDistinct(3, 3);
    auto host = rtest::MakeHost(4, 4, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(2, 3, 0, 0).Into(host.get())));
    EXPECT_EQ(rtest::PixelAt(*host, 2, 3), rtest::PixelAt(*img, 0, 0));
    EXPECT_EQ(rtest::PixelAt(*host, 3, 3), rtest::PixelAt(*img, 1, 0));
    EXPECT_EQ(rtest::PixelAt(*host, 1, 3), 0u);
    EXPECT_EQ(rtest::PixelAt(*host, 2, 2), 0u);
}

// A host draw that lands wholly outside the host draws nothing and reports false, on every route:
// plain, scaled, mirrored, centred and rotated; one that touches the host's last column or row
// still reports true.
TEST(Render, WhollyOutsideTheHostIsAFailure) {
    auto img = rtest::MakeDistinct(3, 3);
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        float angle;
        bool centred, drawn;
    };
    const Case cases[] = {
        {"right", 4, 0, 0, 0, 0.f, false, false},           {"below", 0, 4, 0, 0, 0.f, false, false},
        {"far right", 1000, 1, 0, 0, 0.f, false, false},    {"scaled below", 0, 9, 6, 6, 0.f, false, false},
        {"mirrored right", 9, 0, -3, 3, 0.f, false, false}, {"centred right", 6, 1, 0, 0, 0.f, true, false},
        {"rotated below", 1, 20, 0, 0, 30.f, false, false}, {"rotated centred", 30, 30, 0, 0, 45.f, true, false},
        {"last column", 3, 0, 0, 0, 0.f, false, true},      {"last row", 0, 3, 0, 0, 0.f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = rtest::MakeHost(4, 4, 0);
        EXPECT_EQ(img->Render(0, Draw().Dest(c.x, c.y, c.w, c.h).Into(host.get()).Angle(c.angle).Centered(c.centred)),
                  c.drawn);
        bool touched = false;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                touched = touched || rtest::PixelAt(*host, x, y) != 0u;
        EXPECT_EQ(touched, c.drawn);
    }
}

TEST(Render, SourceRectangleAndItsDefaults) {
    auto img = rtest::MakeDistinct(5, 4);
    auto host = rtest::MakeHost(5, 4, 0);
    // Negative origins become 0; sizes run to the image's edge.
    ASSERT_TRUE(img->Render(0, Draw().Dest(0, 0, 2, 2).Source(3, -4, 9, 2).Into(host.get())));
    EXPECT_EQ(rtest::PixelAt(*host, 0, 0), rtest::PixelAt(*img, 3, 0));
    EXPECT_EQ(rtest::PixelAt(*host, 1, 1), rtest::PixelAt(*img, 4, 1));
    EXPECT_EQ(rtest::PixelAt(*host, 2, 0), 0u);
    // A negative source size mirrors along that axis.
    auto mirrored = rtest::MakeHost(5, 4, 0);
    ASSERT_TRUE(img->Render(0, Draw().Source(0, 0, -5, 0).Into(mirrored.get())));
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(rtest::PixelAt(*mirrored, x, 2), rtest::PixelAt(*img, 4 - x, 2));
}

TEST(Render, MirrorsReadTheRectangleFromTheMirroredImage) {
    auto img = rtest::MakeDistinct(4, 3);
    auto host = rtest::MakeHost(2, 2, 0);
    // Both axes: the mirrored image's (1, 0) is the image's (2, 2).
    ASSERT_TRUE(img->Render(0, Draw().Dest(0, 0, -2, -2).Source(1, 0, 2, 2).Into(host.get())));
    EXPECT_EQ(rtest::PixelAt(*host, 0, 0), rtest::PixelAt(*img, 2, 2));
    EXPECT_EQ(rtest::PixelAt(*host, 1, 0), rtest::PixelAt(*img, 1, 2));
    EXPECT_EQ(rtest::PixelAt(*host, 0, 1), rtest::PixelAt(*img, 2, 1));
    EXPECT_EQ(rtest::PixelAt(*host, 1, 1), rtest::PixelAt(*img, 1, 1));
}

TEST(Render, WholeTurnsDrawUnrotatedFractionsRotate) {
    auto img = rtest::MakeDistinct(4, 2);
    auto plain = rtest::MakeHost(8, 8, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(2, 3, 0, 0).Into(plain.get())));
    for (float angle : {360.f, -720.f, 0.f}) {
        SCOPED_TRACE(angle);
        auto host = rtest::MakeHost(8, 8, 0);
        ASSERT_TRUE(img->Render(0, Draw().Dest(2, 3, 0, 0).Into(host.get()).Angle(angle)));
        EXPECT_EQ(rtest::AllPixels(*host), rtest::AllPixels(*plain));
    }
    // 0.4 and 0.5 take the rotation path: a canvas of nearest(sqrt(20)) = 4 pixels square, centred
    // on the target rectangle, so at (2, 3 + 1 - 2). Sampled at angle 0 with nearest neighbour,
    // the canvas holds the image unchanged in its middle rows: the same pixels as a plain draw.
    for (float angle : {0.4f, 0.5f}) {
        SCOPED_TRACE(angle);
        auto host = rtest::MakeHost(8, 8, 0);
        ASSERT_TRUE(img->Render(0, Draw().Dest(2, 3, 0, 0).Into(host.get()).Angle(angle)));
        EXPECT_EQ(rtest::AllPixels(*host), rtest::AllPixels(*plain));
    }
}

TEST(Render, CentredOnThePosition) {
    auto img = rtest::MakeDistinct(4, 3);
    auto host = rtest::MakeHost(8, 8, 0);
    // |4 \ 2| and |3 \ 2| are taken off: the top-left lands at (3, 4).
    ASSERT_TRUE(img->Render(0, Draw().Dest(5, 5, 0, 0).Into(host.get()).Centered()));
    EXPECT_EQ(rtest::PixelAt(*host, 3, 4), rtest::PixelAt(*img, 0, 0));
    EXPECT_EQ(rtest::PixelAt(*host, 6, 6), rtest::PixelAt(*img, 3, 2));
    EXPECT_EQ(rtest::PixelAt(*host, 2, 4), 0u);
    // Mirrored sizes are centred by their magnitude.
    auto mirrored = rtest::MakeHost(8, 8, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(5, 5, -4, 3).Into(mirrored.get()).Centered()));
    EXPECT_EQ(rtest::PixelAt(*mirrored, 3, 4), rtest::PixelAt(*img, 3, 0));
}

TEST(Render, AlphaBlendEngineOnlyForPlainDraws) {
    // Premultiplied half-transparent pixel over white: the software engine gives (127, 127, 255)
    // exactly; AlphaBlend is the platform's and only needs to be close.
    auto img = rtest::MakeImage(1, 1, {Word(128, 128, 0, 0)});
    img->isAlphaBlendFriendly(true);
    rtest::cDcTarget dc(1, 1, kWhite);
    ASSERT_TRUE(img->Render(dc.DC()));
    const uint32_t got = dc.At(0, 0);
    EXPECT_EQ(got >> 16, 0xFFu);
    EXPECT_NEAR(double(got & 0xFF), 127.0, 1.0);
    // Grey scale is not AlphaBlend's: exact software bytes even with AlphaBlend on.
    rtest::cDcTarget grey(1, 1, kWhite);
    ASSERT_TRUE(img->Render(grey.DC(), Draw().GrayScale(gsBT601)));
    EXPECT_EQ(grey.At(0, 0), 0xA5A5A5u);
}

TEST(Render, LeavesTheBufferAndItsDCAsFound) {
    auto img = rtest::MakeDistinct(3, 3);
    auto host = rtest::MakeHost(6, 6, 0);
    const uint32_t before = plat::LiveGdiObjects();
    for (bool alphaBlend : {false, true}) {
        img->isAlphaBlendFriendly(alphaBlend);
        ASSERT_TRUE(img->Render(0, Draw().Dest(1, 1, 0, 0).Opacity(50).Into(host.get())));
        ASSERT_TRUE(img->Render(0, Draw().Dest(1, 1, 5, 5).Into(host.get())));
        ASSERT_TRUE(img->Render(0, Draw().Dest(1, 1, 0, 0).Into(host.get()).Angle(30.f)));
        EXPECT_EQ(img->OwnDC(), 0u);
        EXPECT_EQ(host->OwnDC(), 0u);
    }
    EXPECT_EQ(plat::LiveGdiObjects(), before);
    // A buffer that keeps its DC with the image selected keeps it so.
    img->ManageOwnDC(true);
    const plat::hGdi dc = img->LoadDIBinDC(true);
    ASSERT_NE(dc, 0u);
    ASSERT_TRUE(img->Render(0, Draw().Into(host.get())));
    EXPECT_EQ(img->OwnDC(), dc);
    EXPECT_EQ(plat::CurrentBitmap(dc), img->Handle());
}

} // namespace

namespace {

// The scene of every software route over a varied background: its hash is fixed, so the native
// build, the Windows builds and the Windows tests' real screen bitmap all draw the same bytes.
TEST(RenderScene, HashIsTheSameOnEveryBuild) {
    rtest::cDcTarget dc(rtest::kSceneW, rtest::kSceneH, 0);
    ASSERT_TRUE(dc.Ok());
    for (int32_t y = 0; y < rtest::kSceneH; ++y)
        for (int32_t x = 0; x < rtest::kSceneW; ++x)
            dc.Set(x, y, rtest::SceneBackground(x, y));
    ASSERT_TRUE(rtest::DrawScene(dc.DC()));
    EXPECT_EQ(rtest::Fnv1a(dc.All()), rtest::kSceneHash);
}

} // namespace
