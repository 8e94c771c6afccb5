// Drop shadows: size, colour, the box blur of the alpha by running sums (checked against a plain
// window sum), and drawing one straight onto a DC.
#include "render_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using rtest::Word;

TEST(CreateDropShadow, OnePixelAtDepthOne) {
    // A fully opaque 1 x 1 image: a 3 x 3 shadow, every alpha 255 \ 9 = 28.
    auto img = rtest::MakeImage(1, 1, {0xFFFFFFFFu});
    const auto shadow = img->CreateDropShadow(1, 0x000000u);
    ASSERT_TRUE(shadow);
    ASSERT_EQ(shadow->Width(), 3);
    ASSERT_EQ(shadow->Height(), 3);
    for (uint32_t px : rtest::AllPixels(*shadow))
        EXPECT_EQ(px, Word(28, 0, 0, 0));
    EXPECT_TRUE(shadow->Alpha());
    EXPECT_EQ(shadow->ImageType(), ikBitmapPremultiplied);
}

TEST(CreateDropShadow, DepthZeroCopiesTheAlphaDepthClampsAtTen) {
    auto img = rtest::MakeImage(2, 1, {Word(200, 10, 10, 10), Word(0, 0, 0, 0)});
    // Colour 0x00BBGGRR: red 0x40, green 0x80, blue 0xFF; premultiplied by the shadow alpha.
    const auto flat = img->CreateDropShadow(0, 0xFF8040u);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->Width(), 2);
    EXPECT_EQ(rtest::PixelAt(*flat, 0, 0), Word(200, 0x40 * 200 / 255, 0x80 * 200 / 255, 0xFF * 200 / 255));
    EXPECT_EQ(rtest::PixelAt(*flat, 1, 0), 0u);
    const auto deep = img->CreateDropShadow(15, 0);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->Width(), 22);
    EXPECT_EQ(deep->Height(), 21);
    EXPECT_TRUE(img->CreateDropShadow(-3, 0)->Width() == 2);
    c32bppDIB empty;
    EXPECT_FALSE(empty.CreateDropShadow(2, 0));
}

TEST(CreateDropShadow, EqualsThePlainWindowMean) {
    // Shadow pixel (x, memory row r) = sum of source alpha over columns x - K .. x and memory rows
    // r - K .. r, divided by N * N; source pixels outside the image count 0.
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        const int32_t w = 1 + int32_t(rng() % 19), h = 1 + int32_t(rng() % 11), depth = int32_t(rng() % 11);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " depth " << depth);
        auto img = rtest::MakeImage(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t a = uint8_t(rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : rng() & 0xFF);
                rtest::SetPixel(*img, x, y, Word(a, 0, 0, 0));
            }
        const auto shadow = img->CreateDropShadow(depth, 0xFFFFFFu);
        ASSERT_TRUE(shadow);
        const int32_t k = 2 * depth, n = k + 1;
        const uint8_t* src = img->BitsPointer();
        const uint8_t* out = shadow->BitsPointer();
        for (int32_t r = 0; r < h + k; ++r)
            for (int32_t x = 0; x < w + k; ++x) {
                uint32_t sum = 0;
                for (int32_t rr = r - k; rr <= r; ++rr)
                    for (int32_t xx = x - k; xx <= x; ++xx)
                        if (rr >= 0 && rr < h && xx >= 0 && xx < w)
                            sum += src[(size_t(rr) * size_t(w) + size_t(xx)) * 4 + 3];
                const uint32_t s = sum / uint32_t(n * n);
                const uint8_t* px = out + (size_t(r) * size_t(w + k) + size_t(x)) * 4;
                ASSERT_EQ(px[3], s) << x << "," << r;
                ASSERT_EQ(px[0], s) << "white premultiplied by s is s";
            }
    }
}

TEST(RenderDropShadow_JIT, DrawsTheShadowAtItsNaturalSize) {
    auto img = rtest::MakeImage(1, 1, {0xFFFFFFFFu});
    rtest::cDcTarget dc(5, 5, 0xFFFFFFu);
    ASSERT_TRUE(img->RenderDropShadow_JIT(dc.DC(), 1, 1, 1, 0x000000u, 100));
    // Black at alpha 28 over white: 255 - 28 = 227 under the software engine, the platform's
    // AlphaBlend within a step of it.
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 1; x <= 3; ++x)
            EXPECT_NEAR(double(dc.At(x, y) & 0xFF), 227.0, 1.0);
    EXPECT_EQ(dc.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(dc.At(4, 4), 0xFFFFFFu);
    c32bppDIB empty;
    EXPECT_FALSE(empty.RenderDropShadow_JIT(dc.DC(), 0, 0, 1, 0));
}

} // namespace
