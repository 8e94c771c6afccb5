// Pixel operations of the image buffer: single pixels and blocks in every layout, inversion,
// colour keys, mirroring, the checkerboard and copies at other sizes.
#include "render_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rtest::Word;

TEST(GetPixel, OutsideGivesMinusOneAndNoAlpha) {
    auto img = rtest::MakeImage(3, 2);
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
        int32_t alpha = 99;
        EXPECT_EQ(img->GetPixel(x, y, alpha), -1);
        EXPECT_EQ(alpha, 0);
    }
    c32bppDIB empty;
    int32_t alpha = 99;
    EXPECT_EQ(empty.GetPixel(0, 0, alpha), -1);
}

TEST(GetPixel, ColoursAsBGRWithOptionalUnpremultiply) {
    // Stored (B, G, R, A) = (10, 20, 40, 128) at the top-left; straight: 40 * 255 \ 128 = 79,
    // 39, 19.
    auto img = rtest::MakeImage(2, 2, {Word(128, 40, 20, 10), Word(0, 0, 0, 0), Word(255, 1, 2, 3)});
    int32_t alpha = 0;
    EXPECT_EQ(img->GetPixel(0, 0, alpha, false), 19 * 65536 + 39 * 256 + 79);
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(img->GetPixel(0, 0, alpha, true), 10 * 65536 + 20 * 256 + 40);
    EXPECT_EQ(img->GetPixel(0, 1, alpha, false), 3 * 65536 + 2 * 256 + 1);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(img->GetPixel(1, 0, alpha, false), 0);
    EXPECT_EQ(alpha, 0);
}

// A 3 x 2 image with a half-transparent pixel, read in every layout.
std::unique_ptr<c32bppDIB> LayoutImage() {
    return rtest::MakeImage(3, 2,
                            {Word(255, 1, 2, 3), Word(128, 64, 32, 16), Word(0, 0, 0, 0),     // top line
                             Word(255, 4, 5, 6), Word(255, 7, 8, 9), Word(255, 10, 11, 12)}); // bottom
}

using Layout = c32bppDIB::sBlockLayout;

// A rectangle of 32-bit bottom-up rows (of 3-byte pixels when not `is32`).
Layout Block(int32_t x, int32_t y, int32_t w, int32_t h, bool is32 = true) {
    Layout l;
    l.is32bpp = is32;
    l.x = x;
    l.y = y;
    l.width = w;
    l.height = h;
    return l;
}

struct LayoutCase {
    const char* name;
    bool bgr, is32, aligned, bottomUp, premultiplied;
    std::vector<uint8_t> want;
};
const LayoutCase kLayouts[] = {
    {"Stored", true, true, true, true, true, {6, 5, 4, 255, 9,  8,  7,  255, 12, 11, 10, 255,
                                              3, 2, 1, 255, 16, 32, 64, 128, 0,  0,  0,  0}},
    {"TopDown", true, true, true, false, true, {3, 2, 1, 255, 16, 32, 64, 128, 0,  0,  0,  0,
                                                6, 5, 4, 255, 9,  8,  7,  255, 12, 11, 10, 255}},
    // Straight colours: 16 * 255 \ 128 = 31, 63, 127; alpha 0 keeps colour bytes 0.
    {"StraightRGBA", false, true, true, false, false, {1, 2, 3, 255, 127, 63, 31, 128, 0,  0,  0,  0,
                                                       4, 5, 6, 255, 7,   8,  9,  255, 10, 11, 12, 255}},
    // 3 bytes packed: 9 per row; padded: 12, padding 0.
    {"PackedBGR", true, false, false, false, true, {3, 2, 1, 16, 32, 64, 0, 0, 0, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
    {"PaddedBGRBottomUp", true, false, true, true, true, {6, 5, 4, 9,  8,  7,  12, 11, 10, 0, 0, 0,
                                                          3, 2, 1, 16, 32, 64, 0,  0,  0,  0, 0, 0}},
    {"PackedRGBStraight",
     false,
     false,
     false,
     false,
     false,
     {1, 2, 3, 127, 63, 31, 0, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
};

class BlockLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlockLayout, GetDIBbits) {
    const LayoutCase& c = GetParam();
    auto img = LayoutImage();
    std::vector<uint8_t> out;
    c32bppDIB::sBlockLayout layout;
    layout.bgr = c.bgr;
    layout.is32bpp = c.is32;
    layout.wordAligned = c.aligned;
    layout.bottomUp = c.bottomUp;
    layout.premultiplied = c.premultiplied;
    ASSERT_TRUE(img->GetDIBbits(out, layout));
    EXPECT_EQ(out, c.want);
    // The positional form takes each setting where the layout has it.
    std::vector<uint8_t> positional;
    ASSERT_TRUE(img->GetDIBbits(positional, false, c.bgr, c.is32, c.aligned, c.bottomUp, 0, 0, 0, 0, c.premultiplied));
    EXPECT_EQ(positional, c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

// Premultiplied blocks written with SetDIBbits read back the same in the same layout.
TEST(SetDIBbits, ReadsEveryPremultipliedLayoutBack) {
    for (const LayoutCase& c : kLayouts) {
        if (!c.premultiplied)
            continue; // straight data is premultiplied again on the way in
        SCOPED_TRACE(c.name);
        auto fresh = rtest::MakeImage(3, 2);
        ASSERT_TRUE(fresh->SetDIBbits(c.want, c.bgr, c.is32, c.aligned, c.bottomUp));
        std::vector<uint8_t> back;
        ASSERT_TRUE(fresh->GetDIBbits(back, false, c.bgr, c.is32, c.aligned, c.bottomUp));
        EXPECT_EQ(back, c.want);
        // Three-byte input keeps the fresh buffer's alpha bytes (0); the classification then finds
        // no usable alpha and makes the image opaque.
        EXPECT_EQ(fresh->Alpha(), c.is32);
    }
}

TEST(GetDIBbits, RectanglesAndTheirClipping) {
    auto img = LayoutImage();
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(img->GetDIBbits(out, false, true, true, true, true, -1, 0));
    EXPECT_FALSE(img->GetDIBbits(out, false, true, true, true, true, 3, 0));
    EXPECT_FALSE(img->GetDIBbits(out, false, true, true, true, true, 0, 2));
    // (1, 0) with sizes 0: to the right and bottom edges, 2 x 2, top-down 32 bits.
    Layout topDown;
    topDown.bottomUp = false;
    topDown.x = 1;
    ASSERT_TRUE(img->GetDIBbits(out, topDown));
    EXPECT_EQ(out, (std::vector<uint8_t>{16, 32, 64, 128, 0, 0, 0, 0, 9, 8, 7, 255, 12, 11, 10, 255}));
    // A size past the edge is cut: one pixel of the bottom line, 3 bytes padded to 4.
    ASSERT_TRUE(img->GetDIBbits(out, Block(2, 1, 5, 5, false)));
    EXPECT_EQ(out, (std::vector<uint8_t>{12, 11, 10, 0}));
    // 3 x 1: 9 bytes packed, 12 padded.
    auto row = rtest::MakeImage(3, 1);
    ASSERT_TRUE(row->GetDIBbits(out, false, true, false, false));
    EXPECT_EQ(out.size(), 9u);
    ASSERT_TRUE(row->GetDIBbits(out, false, true, false, true));
    EXPECT_EQ(out.size(), 12u);
}

TEST(SetDIBbits, TwentyFourBitsMakeAnOpaqueImage) {
    auto img = rtest::MakeImage(2, 1);
    ASSERT_TRUE(img->SetDIBbits({1, 2, 3, 4, 5, 6, 0, 0}, true, false, true, true));
    EXPECT_FALSE(img->Alpha());
    EXPECT_EQ(rtest::AllPixels(*img), (std::vector<uint32_t>{Word(255, 3, 2, 1), Word(255, 6, 5, 4)}));
    EXPECT_EQ(img->ImageType(), ikBlank); // the type is not changed
}

TEST(SetDIBbits, StraightAlphaIsPremultiplied) {
    auto img = rtest::MakeImage(2, 1);
    // (200, 10, 10, 100) is not premultiplied data: (c * a) \ 255 gives (78, 3, 3).
    ASSERT_TRUE(img->SetDIBbits({200, 10, 10, 100, 9, 9, 9, 0}));
    EXPECT_TRUE(img->Alpha());
    EXPECT_EQ(rtest::AllPixels(*img), (std::vector<uint32_t>{Word(100, 3, 3, 78), 0u}));
}

TEST(SetDIBbits, RectangleRowsAndFailures) {
    auto img = rtest::MakeImage(3, 3);
    rtest::Fill(*img, Word(255, 0, 0, 0));
    // Top-down 2 x 2 block in red-green-blue order at (1, 1).
    const std::vector<uint8_t> block{10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255, 40, 41, 42, 255};
    Layout rgbTopDown = Block(1, 1, 2, 2);
    rgbTopDown.bgr = false;
    rgbTopDown.bottomUp = false;
    ASSERT_TRUE(img->SetDIBbits(block, rgbTopDown));
    EXPECT_EQ(rtest::PixelAt(*img, 1, 1), Word(255, 10, 11, 12));
    EXPECT_EQ(rtest::PixelAt(*img, 2, 2), Word(255, 40, 41, 42));
    EXPECT_EQ(rtest::PixelAt(*img, 0, 0), Word(255, 0, 0, 0));
    // Too few bytes for the clipped rectangle, an empty input, negative positions: refused.
    Layout topDownBlock = Block(1, 1, 2, 2);
    topDownBlock.bottomUp = false;
    EXPECT_FALSE(img->SetDIBbits(std::vector<uint8_t>(15), topDownBlock));
    EXPECT_FALSE(img->SetDIBbits({}, true, true));
    EXPECT_FALSE(img->SetDIBbits(block, Block(-1, 0, 2, 2)));
    // Extra bytes are fine; only the rows needed are read.
    EXPECT_TRUE(img->SetDIBbits(std::vector<uint8_t>(100, 255), Block(1, 1, 2, 2)));
}

TEST(MakeImageInverse, PremultipliedComplement) {
    auto img = rtest::MakeImage(3, 1, {Word(255, 255, 0, 10), Word(128, 100, 28, 0), Word(0, 0, 0, 0)});
    EXPECT_TRUE(img->MakeImageInverse());
    EXPECT_EQ(rtest::AllPixels(*img), (std::vector<uint32_t>{Word(255, 0, 255, 245), Word(128, 28, 100, 128), 0u}));
    c32bppDIB empty;
    EXPECT_FALSE(empty.MakeImageInverse());
}

TEST(MakeTransparent, KeyColourAndRevert) {
    // Key 0x00BBGGRR = red 0x10, green 0x20, blue 0x30: the pixel word (B, G, R, 255).
    const uint32_t key = 0x302010u;
    auto img = rtest::MakeImage(2, 1, {Word(255, 0x10, 0x20, 0x30), Word(255, 1, 2, 3)});
    img->SetAlpha(false);
    img->SetImageType(ikBitmap);
    // No pixel of another key: nothing changes, not even the flags.
    EXPECT_TRUE(img->MakeTransparent(0x010203u));
    EXPECT_FALSE(img->Alpha());
    EXPECT_EQ(img->ImageType(), ikBitmap);
    EXPECT_TRUE(img->MakeTransparent(key));
    EXPECT_EQ(rtest::PixelAt(*img, 0, 0), 0u);
    EXPECT_TRUE(img->Alpha());
    EXPECT_EQ(img->ImageType(), ikBitmapPremultiplied);
    // Revert: transparent pixels become the key; no transparency left, so a bitmap again.
    EXPECT_TRUE(img->MakeTransparent(key, true));
    EXPECT_EQ(rtest::PixelAt(*img, 0, 0), Word(255, 0x10, 0x20, 0x30));
    EXPECT_FALSE(img->Alpha());
    EXPECT_EQ(img->ImageType(), ikBitmap);
}

TEST(MirrorImage, AxesAndRoundTrips) {
    auto img = rtest::MakeDistinct(3, 2);
    const auto original = rtest::AllPixels(*img);
    EXPECT_FALSE(img->MirrorImage(false, false));
    EXPECT_EQ(rtest::AllPixels(*img), original);
    ASSERT_TRUE(img->MirrorImage(true, false));
    EXPECT_EQ(rtest::AllPixels(*img)[0], original[2]);
    ASSERT_TRUE(img->MirrorImage(true, false));
    EXPECT_EQ(rtest::AllPixels(*img), original);
    ASSERT_TRUE(img->MirrorImage(false, true));
    EXPECT_EQ(rtest::AllPixels(*img)[0], original[3]);
    ASSERT_TRUE(img->MirrorImage(true, true));
    EXPECT_EQ(rtest::AllPixels(*img)[0], original[2]);
}

TEST(CreateCheckerBoard, BandsAlternateAndEdgesAreCut) {
    auto img = rtest::MakeImage(30, 14);
    ASSERT_TRUE(img->CreateCheckerBoard(12, 0xFFFFFFu, 0x0000FFu));
    const uint32_t first = 0xFFFFFFFFu, second = Word(255, 0xFF, 0, 0);
    // Band 0: first, second, first (cut at 30); band 1 starts with second.
    EXPECT_EQ(rtest::PixelAt(*img, 0, 0), first);
    EXPECT_EQ(rtest::PixelAt(*img, 11, 11), first);
    EXPECT_EQ(rtest::PixelAt(*img, 12, 0), second);
    EXPECT_EQ(rtest::PixelAt(*img, 29, 0), first);
    EXPECT_EQ(rtest::PixelAt(*img, 0, 12), second);
    EXPECT_EQ(rtest::PixelAt(*img, 12, 13), first);
    EXPECT_FALSE(img->Alpha());
    EXPECT_EQ(img->ImageType(), ikCheckerboard);
    EXPECT_EQ(img->OwnDC(), 0u);
    // A size below 1 paints nothing, but the image still becomes an opaque checkerboard.
    auto none = rtest::MakeImage(2, 2);
    ASSERT_TRUE(none->CreateCheckerBoard(0));
    EXPECT_EQ(rtest::PixelAt(*none, 1, 1), 0xFF000000u);
    EXPECT_EQ(none->ImageType(), ikCheckerboard);
}

TEST(CopyImageTo, SameSizeMirroredAndScaled) {
    auto img = rtest::MakeDistinct(4, 3);
    img->SetImageType(ikPNG);
    std::vector<uint8_t> original{1, 2, 3};
    ASSERT_TRUE(img->SetOriginalBytes(original));
    std::unique_ptr<c32bppDIB> copy;
    img->CopyImageTo(copy, 0, 0, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(rtest::AllPixels(*copy), rtest::AllPixels(*img));
    EXPECT_EQ(copy->ImageType(), ikPNG);
    EXPECT_EQ(copy->OriginalBytes(), original);
    // Negative sizes mirror into the present target, which keeps its size.
    const c32bppDIB* before = copy.get();
    img->CopyImageTo(copy, -4, 3);
    ASSERT_EQ(copy.get(), before);
    EXPECT_EQ(rtest::PixelAt(*copy, 0, 1), rtest::PixelAt(*img, 3, 1));
    EXPECT_EQ(rtest::PixelAt(*copy, 3, 2), rtest::PixelAt(*img, 0, 2));
    // Enlarged by 2 with nearest neighbour, through AlphaBlend or the resizer alike.
    for (bool alphaBlend : {false, true}) {
        SCOPED_TRACE(alphaBlend);
        img->isAlphaBlendFriendly(alphaBlend);
        std::unique_ptr<c32bppDIB> big;
        img->CopyImageTo(big, 8, 6);
        ASSERT_TRUE(big);
        EXPECT_EQ(rtest::PixelAt(*big, 5, 3), rtest::PixelAt(*img, 2, 1));
    }
    // Scaled and mirrored at once: scaled first, then mirrored.
    img->isAlphaBlendFriendly(false);
    std::unique_ptr<c32bppDIB> both;
    img->CopyImageTo(both, -8, -6);
    ASSERT_TRUE(both);
    EXPECT_EQ(rtest::PixelAt(*both, 0, 0), rtest::PixelAt(*img, 3, 2));
    EXPECT_EQ(rtest::PixelAt(*both, 7, 5), rtest::PixelAt(*img, 0, 0));
}

} // namespace
