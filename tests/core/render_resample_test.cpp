// Resampling and rotation of the software engine: the worked enlargements, the asymmetric
// bilinear taps, the rotation canvas, the SSE2 kernels against their scalar twins, and a property
// sweep over random sizes, offsets and angles (run under ASan it shows that nothing outside the
// source is read).
#include "image/render_engine.h"
#include "render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

using Draw = c32bppDIB::sRenderParams;

using rtest::Word;

// Channel values of a grey opaque pixel: v in blue, green and red, so one number says it all.
uint32_t Grey(uint8_t v) { return Word(255, v, v, v); }
uint8_t Value(uint32_t px) { return uint8_t(px); }

std::unique_ptr<c32bppDIB> Resized(const c32bppDIB& src, int32_t w, int32_t h, bool bilinear) {
    auto host = rtest::MakeHost(w, h, 0);
    const_cast<c32bppDIB&>(src).HighQualityInterpolation(bilinear);
    EXPECT_TRUE(const_cast<c32bppDIB&>(src).Render(0, Draw().Dest(0, 0, w, h).Into(host.get())));
    return host;
}

TEST(Resize, NearestDoublesEachPixel) {
    auto img = rtest::MakeImage(2, 1, {Grey(10), Grey(200)});
    auto out = Resized(*img, 4, 2, false);
    EXPECT_EQ(rtest::AllPixels(*out), (std::vector<uint32_t>{Grey(10), Grey(10), Grey(200), Grey(200), Grey(10),
                                                             Grey(10), Grey(200), Grey(200)}));
}

TEST(Resize, BilinearRowOfThreeToSix) {
    // P, floor(P/2 + Q/2), Q, floor(Q/2 + R/2), R, R: the last column is taken alone.
    auto img = rtest::MakeImage(3, 1, {Grey(11), Grey(100), Grey(255)});
    auto out = rtest::AllPixels(*Resized(*img, 6, 1, true));
    const uint8_t want[] = {11, 55, 100, 177, 255, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Value(out[size_t(i)]), want[i]) << i;
}

TEST(Resize, BilinearColumnOfThreeToSix) {
    // From the bottom S, S, S, floor(S/2 + T/2), T, floor(T/2 + U/2): rows are taken downwards, a
    // position exactly on row iy >= 1 takes row iy - 1, and row 0 is taken alone.
    auto img = rtest::MakeImage(1, 3, {Grey(255) /*U, top*/, Grey(100) /*T*/, Grey(11) /*S, bottom*/});
    auto out = rtest::AllPixels(*Resized(*img, 1, 6, true));
    const uint8_t wantFromBottom[] = {11, 11, 11, 55, 100, 177};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Value(out[size_t(5 - i)]), wantFromBottom[i]) << i;
}

TEST(Resize, BilinearRowTapsMayReachTheRowBelowTheRectangle) {
    // A rectangle whose lowest memory row is 1 reads row 0 beneath it for positions on row 1:
    // the 1 x 1 source rectangle (0, 0) of a 1 x 2 image, enlarged to 1 x 2, takes the bottom line.
    auto img = rtest::MakeImage(1, 2, {Grey(200), Grey(40)});
    img->HighQualityInterpolation(true);
    auto host = rtest::MakeHost(1, 2, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(0, 0, 1, 2).Source(0, 0, 1, 1).Into(host.get())));
    // y = r * 0.5 + 1: r = 0 sits on row 1 and takes row 0 (40); r = 1 at 1.5 mixes 200 and 40.
    EXPECT_EQ(Value(rtest::PixelAt(*host, 0, 1)), 40);
    EXPECT_EQ(Value(rtest::PixelAt(*host, 0, 0)), 120);
}

TEST(Resize, ChannelsAreFlooredSeparately) {
    // Alpha is interpolated like the colours: (255, 0) -> 127 at the half-way column.
    auto img = rtest::MakeImage(3, 1, {Word(255, 255, 1, 0), Word(0, 0, 0, 0), Word(0, 0, 0, 0)});
    auto out = rtest::AllPixels(*Resized(*img, 6, 1, true));
    EXPECT_EQ(out[0], Word(255, 255, 1, 0));
    EXPECT_EQ(out[1], Word(127, 127, 0, 0));
}

TEST(Resize, CopyImageToUsesTheSameSampling) {
    auto img = rtest::MakeImage(3, 1, {Grey(11), Grey(100), Grey(255)});
    img->HighQualityInterpolation(true);
    std::unique_ptr<c32bppDIB> copy;
    img->CopyImageTo(copy, 6, 1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(rtest::AllPixels(*copy), rtest::AllPixels(*Resized(*img, 6, 1, true)));
}

// Strips read a column's second pixel as the one after its first, so they take columns mixing
// neighbours and columns alone (the second pixel weighing nothing) and refuse any other pair.
TEST(Resize, StripsTakeNeighbouringPairsAndColumnsAloneOnly) {
    std::vector<render::sColumnTap> taps{render::ColumnTap(0.25, 0, 9), render::ColumnTap(9.5, 0, 9),
                                         render::ColumnTap(4.0, 0, 9)};
    ASSERT_EQ(taps[1].ix1, taps[1].ix); // alone at the last column
    render::sStrips strips;
    EXPECT_TRUE(render::MakeStrips(taps.data(), 3, strips));
    taps[2].ix1 = taps[2].ix + 2;
    taps[2].w1 = 0.5;
    EXPECT_FALSE(render::MakeStrips(taps.data(), 3, strips));
    taps[2].w1 = 0;
    EXPECT_TRUE(render::MakeStrips(taps.data(), 3, strips));
}

TEST(Rotate, QuarterTurnOfFourByTwoUsesAFourPixelCanvas) {
    // nearest(sqrt(4 * 4 + 2 * 2)) = 4, drawn at (x + 4 \ 2 - 4 \ 2, y + 2 \ 2 - 4 \ 2).
    auto img = rtest::MakeDistinct(4, 2);
    for (bool bilinear : {false, true}) {
        SCOPED_TRACE(bilinear);
        img->HighQualityInterpolation(bilinear);
        auto host = rtest::MakeHost(10, 10, 0);
        ASSERT_TRUE(img->Render(0, Draw().Dest(3, 4, 0, 0).Into(host.get()).Angle(90.f)));
        int32_t minX = 10, maxX = -1, minY = 10, maxY = -1;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                if (rtest::PixelAt(*host, x, y) != 0) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        EXPECT_GE(minX, 3);
        EXPECT_LE(maxX, 6);
        EXPECT_GE(minY, 3);
        EXPECT_LE(maxY, 6);
        // A quarter turn stands the image up: two columns wide, three or more lines high.
        EXPECT_EQ(maxX - minX, 1);
        EXPECT_GE(maxY - minY, 2);
    }
}

TEST(Rotate, QuarterTurnIsClockwise) {
    // The image's top line ends up in the right-hand column of the turned picture.
    auto img =
        rtest::MakeImage(4, 2, {Grey(200), Grey(200), Grey(200), Grey(200), Grey(50), Grey(50), Grey(50), Grey(50)});
    auto host = rtest::MakeHost(10, 10, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(3, 4, 0, 0).Into(host.get()).Angle(90.f)));
    bool sawTop = false;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x + 1 < 10; ++x)
            if (rtest::PixelAt(*host, x, y) == Grey(50)) {
                EXPECT_EQ(rtest::PixelAt(*host, x + 1, y), Grey(200));
                sawTop = true;
            }
    EXPECT_TRUE(sawTop);
}

TEST(Rotate, BilinearAtAWholeTurnTakesTheRowBelow) {
    // 0.4 degrees rounds to 0: every position lies exactly on a pixel, and the bilinear rule reads
    // row iy - 1 for a position on row iy >= 1, so the top line repeats the bottom line.
    auto img = rtest::MakeImage(2, 2, {Grey(200), Grey(210), Grey(50), Grey(60)});
    img->HighQualityInterpolation(true);
    auto host = rtest::MakeHost(6, 6, 0);
    ASSERT_TRUE(img->Render(0, Draw().Dest(2, 2, 0, 0).Into(host.get()).Angle(0.4f)));
    // Canvas nearest(sqrt(8)) = 3 at (2 + 1 - 1, 2 + 1 - 1); offsets (3 - 2) \ 2 = 0 put the image
    // in the canvas's two lowest rows, host lines 3 and 4, one line lower than a plain draw.
    EXPECT_EQ(rtest::PixelAt(*host, 2, 4), Grey(50));
    EXPECT_EQ(rtest::PixelAt(*host, 3, 4), Grey(60));
    EXPECT_EQ(rtest::PixelAt(*host, 2, 3), Grey(50));
    EXPECT_EQ(rtest::PixelAt(*host, 3, 3), Grey(60));
    EXPECT_EQ(rtest::PixelAt(*host, 2, 2), 0u);
}

TEST(Rotate, OutsideTheSourceStaysTransparent) {
    // Drawn over a coloured host, the canvas corners outside the turned image leave it untouched.
    auto img = rtest::MakeDistinct(6, 6);
    auto host = rtest::MakeHost(12, 12, Word(255, 1, 2, 3));
    ASSERT_TRUE(img->Render(0, Draw().Dest(3, 3, 0, 0).Into(host.get()).Angle(45.f)));
    EXPECT_EQ(rtest::PixelAt(*host, 2, 2), Word(255, 1, 2, 3));
    EXPECT_EQ(rtest::PixelAt(*host, 9, 2), Word(255, 1, 2, 3));
    EXPECT_NE(rtest::PixelAt(*host, 6, 6), Word(255, 1, 2, 3));
}

// What a turned draw gave when the whole canvas was sampled first and then drawn in one piece,
// for an unmirrored draw without lightness of the whole image.
bool TurnedInOnePiece(const c32bppDIB& img, const Draw& d, plat::hGdi dc, c32bppDIB* host) {
    render::sDraw draw;
    draw.source = render::sView{img.BitsPointer(), img.Width(), img.Height()};
    draw.srcWidth = img.Width();
    draw.srcHeight = img.Height();
    draw.destX = d.destX;
    draw.destY = d.destY;
    draw.destWidth = d.destWidth ? d.destWidth : img.Width();
    draw.destHeight = d.destHeight ? d.destHeight : img.Height();
    render::sCanvas place;
    if (!render::PlaceRotationCanvas(draw, place))
        return false;
    c32bppDIB canvas;
    canvas.isGDIplusEnabled(false);
    if (!canvas.InitializeDIB(place.side, place.side))
        return false;
    render::Rotate(draw, d.angle, img.HighQualityInterpolation(),
                   render::sTarget{canvas.BitsPointer(), place.side, place.side});
    Draw turned;
    turned.destX = place.x;
    turned.destY = place.y;
    turned.opacity = d.opacity % 100 ? d.opacity % 100 : 100;
    turned.setHalfTone = host == nullptr;
    turned.destHostDIB = host;
    turned.grayScale = d.grayScale;
    return canvas.Render(dc, turned);
}

// A turned draw samples and draws its canvas a band of lines at a time, each across the columns
// the image covers: the target must get exactly the bytes of the canvas made whole and drawn in
// one piece. Large sides make several bands; targets are host buffers (AlphaBlend, or the
// software blend with grey scale) and DCs, the image partly outside them or not at all.
TEST(Rotate, BandsDrawWhatTheWholeCanvasDrew) {
    std::mt19937 rng(30);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    for (int round = 0; round < 40; ++round) {
        const bool large = round % 4 == 0;
        const int32_t w = large ? pick(260, 420) : pick(1, 40), h = large ? pick(5, 300) : pick(1, 40);
        auto img = rtest::MakeImage(w, h);
        std::vector<uint8_t> noise(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < noise.size(); i += 4) {
            const uint8_t a = uint8_t(rng() % 3 == 0 ? 255 : rng() & 0xFF);
            for (int ch = 0; ch < 3; ++ch)
                noise[i + size_t(ch)] = uint8_t(rng() % (a + 1u));
            noise[i + 3] = a;
        }
        std::memcpy(img->BitsPointer(), noise.data(), noise.size());
        img->HighQualityInterpolation(round % 3 != 0);
        Draw d;
        const int32_t hostW = large ? 500 : 60, hostH = large ? 400 : 50;
        d.Dest(pick(-w, hostW), pick(-h, hostH), round % 5 == 1 ? 0 : pick(1, large ? 500 : 70),
               round % 5 == 1 ? 0 : pick(1, large ? 500 : 70));
        d.angle = round % 7 == 2 ? float(pick(-720, 720)) : float(pick(-72000, 72000)) / 100.f;
        d.opacity = pick(1, 100);
        d.grayScale = round % 6 == 5 ? pick(0, 7) : gsNone;
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << w << " x " << h << " at " << d.angle);

        auto want = rtest::MakeHost(hostW, hostH, Word(200, 90, 150, 40));
        auto got = rtest::MakeHost(hostW, hostH, Word(200, 90, 150, 40));
        Draw into = d;
        into.destHostDIB = got.get();
        EXPECT_EQ(img->Render(0, into), TurnedInOnePiece(*img, d, 0, want.get()));
        ASSERT_EQ(rtest::AllPixels(*got), rtest::AllPixels(*want));

        if (d.grayScale != gsNone)
            continue;
        rtest::cDcTarget dcWant(hostW, hostH, 0x336699u), dcGot(hostW, hostH, 0x336699u);
        ASSERT_TRUE(dcWant.Ok() && dcGot.Ok());
        EXPECT_EQ(img->Render(dcGot.DC(), d), TurnedInOnePiece(*img, d, dcWant.DC(), nullptr));
        ASSERT_EQ(dcGot.All(), dcWant.All());
    }
}

// The rows of a turn, walked once per run of inside columns, against the plain test of every
// column: the same pixels, the same untouched ones, and the run that is reported is exactly the
// columns written.
TEST(Rotate, RowRunIsEveryColumnInside) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 3000; ++round) {
        const int32_t w = 1 + int32_t(rng() % 19), h = 1 + int32_t(rng() % 11);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        for (auto& b : pixels)
            b = uint8_t(rng());
        const render::sView src{pixels.data(), w, h};
        const int32_t left = int32_t(rng() % uint32_t(w)), low = int32_t(rng() % uint32_t(h));
        const render::sRotateBounds bounds{left, left + 1 + int32_t(rng() % uint32_t(w - left)), low,
                                           low + 1 + int32_t(rng() % uint32_t(h - low))};
        const double angle = unit(rng) * 6.3, scale = 0.05 + 3 * unit(rng);
        const render::sRowWalk walk{unit(rng) * (w + 8) - 4, unit(rng) * (h + 8) - 4, std::cos(angle) * scale,
                                    std::sin(angle) * scale};
        const bool bilinear = round % 2 == 0;
        const int32_t n = int32_t(rng() % 40);
        std::vector<uint8_t> want(size_t(n) * 4, 0x77);
        double x = walk.x, y = walk.y;
        int32_t first = -1, end = -1;
        for (int32_t c = 0; c < n; ++c, x += walk.cxStep, y -= walk.syStep) {
            if (!(y >= bounds.low && y < bounds.high && x >= bounds.left && x < bounds.right))
                continue;
            if (first < 0)
                first = c;
            end = c + 1;
            const int32_t ix = int32_t(x), iy = int32_t(y);
            uint32_t px = 0;
            if (!bilinear) {
                std::memcpy(&px, src.Row(iy) + size_t(ix) * 4, 4);
            } else {
                render::sColumnTap t;
                t.ix = t.ix1 = ix;
                if (ix < bounds.right - 1) {
                    t.ix1 = ix + 1;
                    t.w0 = 1 - (x - ix);
                    t.w1 = x - ix;
                }
                const bool alone = iy == 0;
                px = render::SampleBilinearScalar(src.Row(alone ? 0 : iy), src.Row(alone ? 0 : iy - 1), t,
                                                  alone ? 1 : y - iy, alone ? 0 : 1 - (y - iy));
            }
            std::memcpy(want.data() + size_t(c) * 4, &px, 4);
        }
        std::vector<uint8_t> got(want.size(), 0x77);
        auto check = [&](render::sRowSpan span) {
            ASSERT_EQ(got, want) << round;
            if (first < 0) {
                EXPECT_EQ(span.first, span.end) << round;
            } else {
                EXPECT_EQ(span.first, first) << round;
                EXPECT_EQ(span.end, end) << round;
            }
        };
        check(render::RotateRowScalar(got.data(), n, walk, src, bounds, bilinear));
#if VELMORA_SSE2
        std::fill(got.begin(), got.end(), 0x77);
        check(render::RotateRowSse2(got.data(), n, walk, src, bounds, bilinear));
#endif
#if VELMORA_AVX2
        if (render::HasAvx2()) {
            std::fill(got.begin(), got.end(), 0x77);
            check(render::RotateRowAvx2(got.data(), n, walk, src, bounds, bilinear));
        }
#endif
    }
}

TEST(Rotate, CosSinAgreeWithTheLibrary) {
    for (int deg = -359; deg <= 359; ++deg) {
        const double rad = deg * 3.141592653589793 / -180.0;
        double c = 0, s = 0;
        render::CosSin(rad, c, s);
        EXPECT_NEAR(c, std::cos(rad), 2e-16) << deg;
        EXPECT_NEAR(s, std::sin(rad), 2e-16) << deg;
    }
    // The quarter turns carry the tiny residue of pi/2 in double, as the library's do.
    double c = 0, s = 0;
    render::CosSin(-3.141592653589793 / 2, c, s);
    EXPECT_EQ(c, std::cos(-3.141592653589793 / 2));
    EXPECT_EQ(s, -1.0);
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n, bool premultiplied) {
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng() & 0xFF); // the bytes past the last whole pixel
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint8_t a = uint8_t(rng() % 4 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng() & 0xFF);
        for (int ch = 0; ch < 3; ++ch)
            v[i + ch] = uint8_t(premultiplied ? (a ? rng() % (a + 1u) : 0) : rng() & 0xFF);
        v[i + 3] = a;
    }
    return v;
}

#if VELMORA_SSE2
TEST(Sse2Kernels, BlendMatchesScalar) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const int32_t n = int32_t(rng() % 40);
        const uint32_t c = round % 5 == 0 ? 255u : rng() % 256;
        const auto src = RandomBytes(rng, size_t(n) * 4 + 4, true);
        auto dst32 = RandomBytes(rng, size_t(n) * 4 + 4, true);
        auto dst24 = RandomBytes(rng, size_t(n) * 3 + 4, false);
        auto want32 = dst32, want24 = dst24;
        render::BlendRow32Scalar(want32.data(), src.data(), n, c);
        render::BlendRow32Sse2(dst32.data(), src.data(), n, c);
        render::BlendRow24Scalar(want24.data(), src.data(), n, c);
        render::BlendRow24Sse2(dst24.data(), src.data(), n, c);
        ASSERT_EQ(dst32, want32) << round;
        ASSERT_EQ(dst24, want24) << round; // the bytes past the row are untouched too
    }
}

// Every opacity over rows of every length up to a few vector groups and some odd long ones, the
// target sized exactly to its row, so a vector access past the last pixel is an overrun the address
// sanitizer reports; rows with whole groups of four or eight pixels transparent or opaque take the
// skip and the full-blend paths. Each vector form of the 24-bit (3) or 32-bit (4) blend beside the
// scalar one.
void ExpectBlendLikeScalarOnExactRows(int32_t channels) {
    using tBlend = void (*)(uint8_t*, const uint8_t*, int32_t, uint32_t) noexcept;
    const bool wide = channels == 4;
    std::vector<std::pair<const char*, tBlend>> forms{{"SSE2", wide ? render::BlendRow32Sse2 : render::BlendRow24Sse2}};
#if VELMORA_AVX2
    if (render::HasAvx2())
        forms.emplace_back("AVX2", wide ? render::BlendRow32Avx2 : render::BlendRow24Avx2);
#endif
    std::mt19937 rng{uint32_t(channels)};
    const int32_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 24, 31, 63, 101, 1021};
    for (const auto& [name, blend] : forms)
        for (uint32_t c = 0; c < 256; ++c)
            for (const int32_t n : lengths) {
                auto src = RandomBytes(rng, size_t(n) * 4, true);
                if (c % 7 == 3 || c % 7 == 5)
                    for (size_t i = 0; i + 4 <= src.size(); i += 4)
                        src[i + 3] = (i / (c % 7 == 3 ? 16 : 32)) % 2 ? 0 : 255;
                auto dst = RandomBytes(rng, size_t(n) * size_t(channels), wide);
                auto want = dst;
                (wide ? render::BlendRow32Scalar : render::BlendRow24Scalar)(want.data(), src.data(), n, c);
                blend(dst.data(), src.data(), n, c);
                ASSERT_EQ(dst, want) << name << ": opacity " << c << ", " << n << " pixels";
            }
}

TEST(Sse2Kernels, Blend24MatchesScalarAtEveryOpacityOnExactRows) { ExpectBlendLikeScalarOnExactRows(3); }
TEST(Sse2Kernels, Blend32MatchesScalarAtEveryOpacityOnExactRows) { ExpectBlendLikeScalarOnExactRows(4); }

// The vector forms of the drop shadow, each beside the scalar one. AVX2 takes sixteen rows and
// sixteen columns at a time, the last group of rows cut off at the shadow's end, and SSE2 four rows
// and four columns, handing the rows left to the scalar form; so the sides leave every remainder of
// sixteen.
using tShadow = void (*)(const render::sView&, int32_t, uint32_t, const render::sTarget&);
std::vector<std::pair<const char*, tShadow>> VectorShadows() {
    std::vector<std::pair<const char*, tShadow>> forms{{"SSE2", render::DropShadowSse2}};
#if VELMORA_AVX2
    if (render::HasAvx2())
        forms.emplace_back("AVX2", render::DropShadowAvx2);
#endif
    return forms;
}

// The shadow of `pixels` (w x h) by `shadow`, byte for byte the scalar form's.
::testing::AssertionResult ShadowLikeScalar(const tShadow& shadow, const std::vector<uint8_t>& pixels, int32_t w,
                                            int32_t h, int32_t depth, uint32_t color) {
    const int32_t sw = w + 2 * depth, sh = h + 2 * depth;
    std::vector<uint8_t> want(size_t(sw) * size_t(sh) * 4, 0xA5), got(want.size(), 0x5A);
    render::DropShadowScalar(render::sView{pixels.data(), w, h}, depth, color, render::sTarget{want.data(), sw, sh});
    shadow(render::sView{pixels.data(), w, h}, depth, color, render::sTarget{got.data(), sw, sh});
    size_t first = 0;
    while (first < got.size() && got[first] == want[first])
        ++first;
    if (first == got.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "byte " << first << " of " << sw << " x " << sh << " is " << int(got[first])
                                         << ", not " << int(want[first]);
}

// Every depth over images from 1 x 1 to sizes that leave every remainder of sixteen rows and
// sixteen columns, with opaque, clear and random alphas, in colours with every channel in use.
TEST(Sse2Kernels, DropShadowMatchesScalarAtEveryDepth) {
    std::mt19937 rng(33);
    const int32_t sides[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 23, 28, 30, 37, 47};
    for (const auto& [name, shadow] : VectorShadows())
        for (int32_t depth = 0; depth <= 10; ++depth)
            for (const int32_t w : sides)
                for (const int32_t h : sides) {
                    if ((w + h + depth) % 3 == 1 && w > 5 && h > 5)
                        continue; // a third of the larger pairs is plenty
                    const auto pixels = RandomBytes(rng, size_t(w) * size_t(h) * 4, true);
                    const uint32_t color = rng() & 0xFFFFFF;
                    ASSERT_TRUE(ShadowLikeScalar(shadow, pixels, w, h, depth, color))
                        << name << ": " << w << " x " << h << " at depth " << depth;
                }
}

// The alphas of past rows are kept in a ring of groups of rows; tall images go round it many
// times, with each depth's own offset between the entering and leaving groups, and widths that
// leave columns outside the ring.
TEST(Sse2Kernels, DropShadowMatchesScalarOnTallImagesAtEveryDepth) {
    std::mt19937 rng(34);
    for (const auto& [name, shadow] : VectorShadows())
        for (int32_t depth = 0; depth <= 10; ++depth)
            for (const int32_t w : {8, 19, 40}) {
                const int32_t h = 131;
                const auto pixels = RandomBytes(rng, size_t(w) * size_t(h) * 4, true);
                const uint32_t color = rng() & 0xFFFFFF;
                ASSERT_TRUE(ShadowLikeScalar(shadow, pixels, w, h, depth, color))
                    << name << ": " << w << " x " << h << " at depth " << depth;
            }
}

// Shadow rows a whole 4 KiB apart, which the AVX2 form writes eight at a time rather than sixteen,
// at every depth.
TEST(Sse2Kernels, DropShadowMatchesScalarOnRowsFourKibibytesApart) {
    std::mt19937 rng(35);
    for (const auto& [name, shadow] : VectorShadows())
        for (int32_t depth = 0; depth <= 10; ++depth) {
            const int32_t w = 1024 - 2 * depth, h = 37;
            const auto pixels = RandomBytes(rng, size_t(w) * size_t(h) * 4, true);
            ASSERT_TRUE(ShadowLikeScalar(shadow, pixels, w, h, depth, rng() & 0xFFFFFF))
                << name << ": " << w << " x " << h << " at depth " << depth;
        }
}

// The largest sums there are (a fully opaque image), and sums that swing from none to nearly the
// largest and back within a few columns again and again (opaque and clear stripes), in the extreme
// colours, at every depth, on images wide and tall enough for whole groups of sixteen.
TEST(Sse2Kernels, DropShadowMatchesScalarOnOpaqueAndStripedImagesInEveryColour) {
    const std::vector<uint8_t> opaque(size_t(67) * 45 * 4, 0xFF);
    std::vector<uint8_t> striped(opaque.size(), 0);
    for (size_t i = 0; i < striped.size(); i += 4)
        if ((i / 4 % 67) / 13 % 2 == 0)
            std::fill_n(striped.begin() + ptrdiff_t(i), 4, uint8_t(0xFF));
    const std::vector<uint8_t>* const images[] = {&opaque, &striped};
    for (const auto& [name, shadow] : VectorShadows())
        for (const auto* image : images)
            for (const uint32_t color : {0xFFFFFFu, 0x000000u, 0x0180FFu, 0xFE7F00u})
                for (int32_t depth = 0; depth <= 10; ++depth)
                    ASSERT_TRUE(ShadowLikeScalar(shadow, *image, 67, 45, depth, color))
                        << name << (image == &opaque ? ", opaque" : ", striped") << ": colour " << std::hex << color
                        << " at depth " << std::dec << depth;
}

// Every channel value against every blurred alpha: at depth 0 the blurred alpha is the pixel's
// own, so a 16 x 16 image holding each alpha once, in colours that give each channel every value
// from 0 to 255, checks each product the shadow can take.
TEST(Sse2Kernels, DropShadowMatchesScalarForEveryChannelAndAlpha) {
    std::vector<uint8_t> ramp(size_t(16) * 16 * 4, 0x33);
    for (size_t i = 0; i < 256; ++i)
        ramp[i * 4 + 3] = uint8_t(i);
    for (const auto& [name, shadow] : VectorShadows())
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t color = v | (255 - v) << 8 | ((v + 85) & 0xFF) << 16;
            std::vector<uint8_t> want(ramp.size(), 0xA5), got(ramp.size(), 0x5A);
            render::DropShadowScalar(render::sView{ramp.data(), 16, 16}, 0, color,
                                     render::sTarget{want.data(), 16, 16});
            shadow(render::sView{ramp.data(), 16, 16}, 0, color, render::sTarget{got.data(), 16, 16});
            ASSERT_EQ(got, want) << name << ": colour " << std::hex << color;
        }
}

TEST(Sse2Kernels, BilinearAndRotationMatchScalar) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 100; ++round) {
        const int32_t w = 1 + int32_t(rng() % 17), h = 1 + int32_t(rng() % 9);
        const auto pixels = RandomBytes(rng, size_t(w) * size_t(h) * 4, true);
        const render::sView src{pixels.data(), w, h};
        const int32_t n = int32_t(rng() % 30);
        std::vector<render::sColumnTap> taps(size_t(n) + 1);
        for (auto& t : taps)
            t = render::ColumnTap(unit(rng) * w, 0, w - 1);
        const render::sRowTap rt = render::RowTap(unit(rng) * h, 0, h - 1);
        std::vector<uint8_t> a(size_t(n) * 4 + 4), b(a.size());
        render::BilinearRowScalar(a.data(), src.Row(rt.upper), src.Row(rt.lower), taps.data(), n, rt.wUpper, rt.wLower);
        render::BilinearRowSse2(b.data(), src.Row(rt.upper), src.Row(rt.lower), taps.data(), n, rt.wUpper, rt.wLower);
        ASSERT_EQ(a, b) << round;

        const render::sRotateBounds bounds{0, w, 0, h};
        const double angle = unit(rng) * 6.28;
        std::fill(a.begin(), a.end(), 0);
        std::fill(b.begin(), b.end(), 0);
        const double x = unit(rng) * (w + 4) - 2, y = unit(rng) * (h + 4) - 2;
        const render::sRowWalk walk{x, y, std::cos(angle), std::sin(angle)};
        render::RotateRowScalar(a.data(), n, walk, src, bounds, true);
        render::RotateRowSse2(b.data(), n, walk, src, bounds, true);
        ASSERT_EQ(a, b) << round;
    }
}
#endif

// The resizer's two passes (horizontal sums per source row, then the vertical mix) give exactly
// the bytes of the one-pass sum, on both paths.
TEST(BilinearKernels, TwoPassesEqualOnePass) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        const int32_t w = 1 + int32_t(rng() % 23);
        std::vector<uint8_t> upper(size_t(w) * 4), lower(size_t(w) * 4);
        for (auto* row : {&upper, &lower})
            for (auto& b : *row)
                b = uint8_t(rng() % 3 == 0 ? 255 : rng() & 0xFF);
        const int32_t n = 1 + int32_t(rng() % 30);
        std::vector<render::sColumnTap> taps(static_cast<size_t>(n));
        for (auto& t : taps)
            t = render::ColumnTap(rng() % 4 == 0 ? double(rng() % uint32_t(w)) : unit(rng) * w, 0, w - 1);
        const double fy = rng() % 4 == 0 ? 0.0 : unit(rng);
        std::vector<uint8_t> onePass(size_t(n) * 4), twoPass(size_t(n) * 4);
        render::BilinearRowScalar(onePass.data(), upper.data(), lower.data(), taps.data(), n, fy, 1 - fy);
        std::vector<double> hu(size_t(n) * 4), hl(size_t(n) * 4);
        render::HorizontalRowScalar(hu.data(), upper.data(), taps.data(), n);
        render::HorizontalRowScalar(hl.data(), lower.data(), taps.data(), n);
        if (fy == 0)
            render::SingleRowScalar(twoPass.data(), hl.data(), n);
        else
            render::VerticalRowScalar(twoPass.data(), hu.data(), hl.data(), n, fy, 1 - fy);
        ASSERT_EQ(twoPass, onePass) << round;
        // Both passes at once, the upper row's sums made and mixed in one go, on every path.
        if (fy != 0) {
            using tFused = void (*)(uint8_t*, double*, const uint8_t*, const render::sColumnTap*, const double*,
                                    int32_t, double, double);
            std::vector<std::pair<const char*, tFused>> fused{{"scalar", render::HorizontalVerticalRowScalar},
                                                              {"chosen", render::HorizontalVerticalRow}};
#if VELMORA_AVX2
            if (render::HasAvx2())
                fused.emplace_back("AVX2", render::HorizontalVerticalRowAvx2);
#endif
            for (const auto& [name, fn] : fused) {
                std::vector<uint8_t> got(onePass.size(), 0x5A);
                std::vector<double> sums(hu.size(), -1);
                fn(got.data(), sums.data(), upper.data(), taps.data(), hl.data(), n, fy, 1 - fy);
                ASSERT_EQ(got, onePass) << name << ", round " << round;
                ASSERT_EQ(sums, hu) << name << ", round " << round;
            }
#if VELMORA_AVX2
            // From pixels widened once per strip, where the strips read few enough of them.
            render::sStrips strips;
            if (render::HasAvx2() && render::MakeStrips(taps.data(), n, strips)) {
                std::vector<uint8_t> got(onePass.size(), 0x5A);
                std::vector<double> sums(hu.size(), -1);
                render::HorizontalVerticalStripsAvx2(got.data(), sums.data(), upper.data(), strips, hl.data(), n, fy,
                                                     1 - fy);
                ASSERT_EQ(got, onePass) << "strips, round " << round;
                ASSERT_EQ(sums, hu) << "strips, round " << round;
                // The upper row alone as well, in the same pass, as SingleRow writes it.
                std::vector<uint8_t> both(onePass.size(), 0x5A), alone(onePass.size(), 0xA5), aloneWant(alone.size());
                render::SingleRowScalar(aloneWant.data(), hu.data(), n);
                std::fill(sums.begin(), sums.end(), -1);
                render::HorizontalVerticalStripsAvx2(both.data(), sums.data(), upper.data(), strips, hl.data(), n, fy,
                                                     1 - fy, alone.data());
                ASSERT_EQ(both, onePass) << "strips with the row alone, round " << round;
                ASSERT_EQ(alone, aloneWant) << "strips with the row alone, round " << round;
                ASSERT_EQ(sums, hu) << "strips with the row alone, round " << round;
            }
#endif
        }
#if VELMORA_SSE2
        std::vector<double> su(hu.size()), sl(hl.size());
        render::HorizontalRowSse2(su.data(), upper.data(), taps.data(), n);
        render::HorizontalRowSse2(sl.data(), lower.data(), taps.data(), n);
        ASSERT_EQ(su, hu);
        ASSERT_EQ(sl, hl);
        std::vector<uint8_t> sse(size_t(n) * 4);
        if (fy == 0)
            render::SingleRowSse2(sse.data(), sl.data(), n);
        else
            render::VerticalRowSse2(sse.data(), su.data(), sl.data(), n, fy, 1 - fy);
        ASSERT_EQ(sse, onePass) << round;
#endif
#if VELMORA_AVX2
        if (render::HasAvx2()) {
            std::vector<double> au(hu.size()), al(hl.size());
            render::HorizontalRowAvx2(au.data(), upper.data(), taps.data(), n);
            render::HorizontalRowAvx2(al.data(), lower.data(), taps.data(), n);
            ASSERT_EQ(au, hu);
            ASSERT_EQ(al, hl);
            std::vector<uint8_t> avx(size_t(n) * 4), single(size_t(n) * 4), singleWant(size_t(n) * 4);
            if (fy == 0)
                render::SingleRowAvx2(avx.data(), al.data(), n);
            else
                render::VerticalRowAvx2(avx.data(), au.data(), al.data(), n, fy, 1 - fy);
            ASSERT_EQ(avx, onePass) << round;
            // One row alone, odd and even lengths, beside its scalar twin.
            render::SingleRowAvx2(single.data(), au.data(), n);
            render::SingleRowScalar(singleWant.data(), hu.data(), n);
            ASSERT_EQ(single, singleWant) << round;
        }
#endif
    }
}

// Whole resizes against the one-pass sum of every pixel: enlargements by a hair, by a half, by
// whole and large factors, mild and strong reductions, source rectangles inside larger images and parts cut off at the
// left and bottom, widths from 1 to past a few vector groups and past several strips of columns.
TEST(BilinearKernels, ResizeEqualsOnePassPerPixel) {
    std::mt19937 rng(15);
    struct Case {
        int32_t srcW, srcH, destW, destH;
    };
    const Case cases[] = {{1, 1, 5, 3},     {2, 3, 3, 4},     {7, 5, 8, 6},     {97, 13, 98, 14},  {40, 9, 41, 31},
                          {33, 7, 50, 11},  {64, 6, 96, 9},   {5, 4, 37, 29},   {3, 2, 250, 3},    {17, 11, 16, 10},
                          {30, 12, 20, 8},  {45, 9, 23, 5},   {250, 5, 7, 3},   {13, 13, 13, 13},  {6, 40, 11, 3},
                          {101, 3, 103, 1}, {1, 9, 4, 17},    {9, 1, 17, 4},    {31, 8, 93, 24},   {12, 12, 35, 35},
                          {97, 5, 600, 7},  {300, 3, 257, 4}, {700, 3, 530, 2}, {1100, 2, 300, 3}, {260, 4, 513, 9}};
    for (const Case& c : cases)
        for (int variant = 0; variant < 3; ++variant) {
            // 0: the whole image; 1: a rectangle inside a larger one; 2: that, with parts cut off.
            const int32_t padX = variant ? 3 : 0, padY = variant ? 2 : 0;
            const int32_t iw = c.srcW + 2 * padX, ih = c.srcH + 2 * padY;
            const auto pixels = RandomBytes(rng, size_t(iw) * size_t(ih) * 4, true);
            render::sDraw d;
            d.source = render::sView{pixels.data(), iw, ih};
            d.srcX = padX;
            d.srcY = padY;
            d.srcWidth = c.srcW;
            d.srcHeight = c.srcH;
            d.destWidth = c.destW;
            d.destHeight = c.destH;
            d.destX = variant == 2 ? -std::min(c.destW - 1, 1 + int32_t(rng() % 5)) : 0;
            d.destY = variant == 2 ? -std::min(c.destH - 1, 1 + int32_t(rng() % 3)) : 0;
            const int32_t skip = -d.destX, cols = c.destW + d.destX, rows = c.destH + d.destY;
            render::sPixelArray out;
            render::sDraw draw = d;
            ASSERT_TRUE(render::Resize(draw, true, out));
            ASSERT_EQ(out.width, cols);
            ASSERT_EQ(out.height, rows);
            const double xr = double(c.srcW) / c.destW, yr = double(c.srcH) / c.destH;
            const int32_t low = ih - c.srcH - padY, high = low + c.srcH - 1, last = padX + c.srcW - 1;
            std::vector<uint8_t> want(out.bytes.size());
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t col = 0; col < cols; ++col) {
                    const render::sColumnTap t = render::ColumnTap(double(skip + col) * xr + padX, padX, last);
                    const render::sRowTap rt = render::RowTap(double(r) * yr + low, low, high);
                    const uint32_t px = render::SampleBilinearScalar(d.source.Row(rt.upper), d.source.Row(rt.lower), t,
                                                                     rt.wUpper, rt.wLower);
                    std::memcpy(want.data() + (size_t(r) * size_t(cols) + size_t(col)) * 4, &px, 4);
                }
            ASSERT_EQ(out.bytes, want) << c.srcW << " x " << c.srcH << " -> " << c.destW << " x " << c.destH
                                       << ", variant " << variant;
        }
}

// Random sizes, offsets, source rectangles, mirrors and angles. Under ASan any read outside the
// source image or write outside the target fails the run; everywhere, a draw of an opaque image
// leaves its target's pixels either untouched or opaque (254 where a bilinear sum of weights
// lands a hair below 1 and is floored).
TEST(ResampleProperty, RandomDrawsStayInBounds) {
    std::mt19937 rng(2024);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const int32_t w = pick(1, 13), h = pick(1, 13);
        auto img = rtest::MakeDistinct(w, h);
        img->HighQualityInterpolation(rng() % 2 == 0);
        auto host = rtest::MakeHost(pick(1, 24), pick(1, 24), 0);
        const int32_t dw = pick(-30, 30), dh = pick(-30, 30);
        const int32_t sx = pick(-2, w + 1), sy = pick(-2, h + 1), sw = pick(-w - 1, w + 1), sh = pick(-h - 1, h + 1);
        const float angle = rng() % 3 == 0 ? 0.f : float(pick(-720, 720)) + float(rng() % 4) * 0.25f;
        const float light = rng() % 4 == 0 ? float(pick(-100, 100)) : 0.f;
        img->Render(0, Draw()
                           .Dest(pick(-20, 20), pick(-20, 20), dw, dh)
                           .Source(sx, sy, sw, sh)
                           .Into(host.get())
                           .Lightness(light)
                           .Angle(angle)
                           .Centered(rng() % 2 == 0));
        for (uint32_t px : rtest::AllPixels(*host))
            ASSERT_TRUE(px == 0 || (px >> 24) >= 254) << std::hex << px;
    }
}

TEST(ResampleProperty, LargeRatiosAndDegenerateSizes) {
    // Extreme ratios push positions against the rectangle's edges; the sampling must hold them.
    struct Case {
        int32_t w, h, dw, dh;
    };
    const Case cases[] = {{1, 1, 97, 3}, {97, 3, 1, 1}, {7, 1, 3001, 2}, {3001, 2, 7, 1}, {2, 1000, 1, 3}};
    for (const Case& c : cases) {
        for (bool bilinear : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.dw << "x" << c.dh << " " << bilinear);
            auto img = rtest::MakeDistinct(c.w, c.h);
            img->HighQualityInterpolation(bilinear);
            auto host = rtest::MakeHost(c.dw, c.dh, 0);
            ASSERT_TRUE(img->Render(0, Draw().Dest(0, 0, c.dw, c.dh).Into(host.get())));
            for (uint32_t px : rtest::AllPixels(*host))
                ASSERT_GE(px >> 24, 254u);
            auto turned = rtest::MakeHost(64, 64, 0);
            img->Render(0, Draw().Dest(0, 0, std::min(c.dw, 60), std::min(c.dh, 60)).Into(turned.get()).Angle(33.f));
        }
    }
}

} // namespace

#if !defined(_WIN32)
// The native stand-in of AlphaBlend takes unstretched 32-bit draws four pixels at a time; every
// pixel must still follow its per-pixel rule, at every constant alpha, on clipped blocks of odd
// widths, with empty, opaque and partly transparent source pixels.
TEST(SoftAlphaBlend, UnstretchedRowsFollowThePixelRule) {
    auto round255 = [](uint32_t v) { return std::min<uint32_t>(255u, (v + 127u) / 255u); };
    std::mt19937 rng(32);
    const int32_t kW = 37, kH = 9;
    for (int round = 0; round < 300; ++round) {
        const uint8_t ca = uint8_t(round < 256 ? round : rng());
        plat::sDibSection src, dst;
        ASSERT_TRUE(plat::CreateDib32(kW, kH, src) && plat::CreateDib32(kW, kH, dst));
        for (size_t i = 0; i < size_t(kW) * kH * 4; i += 4) {
            const uint32_t kind = rng() % 4;
            const uint8_t a = uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : rng());
            for (int ch = 0; ch < 3; ++ch)
                src.bits[i + size_t(ch)] = kind == 0 && rng() % 2 ? 0 : uint8_t(rng() % (a + 1u));
            src.bits[i + 3] = a;
            for (int ch = 0; ch < 4; ++ch)
                dst.bits[i + size_t(ch)] = uint8_t(rng());
        }
        std::vector<uint8_t> want(dst.bits, dst.bits + size_t(kW) * kH * 4);
        const int32_t x = int32_t(rng() % 20) - 5, y = int32_t(rng() % 8) - 3;
        const int32_t w = 1 + int32_t(rng() % 30), h = 1 + int32_t(rng() % 6);
        const int32_t sx = int32_t(rng() % uint32_t(kW - w + 1)), sy = int32_t(rng() % uint32_t(kH - h + 1));
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                if (x + c < 0 || x + c >= kW || y + r < 0 || y + r >= kH)
                    continue;
                const uint8_t* s = src.bits + (size_t(kH - 1 - (sy + r)) * kW + size_t(sx + c)) * 4;
                uint8_t* d = want.data() + (size_t(kH - 1 - (y + r)) * kW + size_t(x + c)) * 4;
                if ((s[0] | s[1] | s[2] | s[3]) == 0)
                    continue;
                const uint32_t sa = round255(s[3] * uint32_t(ca));
                for (int ch = 0; ch < 4; ++ch)
                    d[ch] = uint8_t(
                        std::min<uint32_t>(255u, round255(s[ch] * uint32_t(ca)) + round255(d[ch] * (255 - sa))));
            }
        const plat::hGdi sdc = plat::CreateMemoryDC(), ddc = plat::CreateMemoryDC();
        const plat::hGdi sprev = plat::SelectBitmap(sdc, src.handle), dprev = plat::SelectBitmap(ddc, dst.handle);
        EXPECT_TRUE(plat::AlphaBlendBlit(ddc, {x, y, w, h}, sdc, {sx, sy, w, h}, ca, true));
        ASSERT_EQ(std::vector<uint8_t>(dst.bits, dst.bits + want.size()), want) << "round " << round;
        plat::SelectBitmap(sdc, sprev);
        plat::SelectBitmap(ddc, dprev);
        plat::DeleteDC(sdc);
        plat::DeleteDC(ddc);
        plat::DeleteObject(src.handle);
        plat::DeleteObject(dst.handle);
    }
}
#endif
