// The alpha-image control's loading interface: icon-size defaults, the control's mirror, mask and
// inversion applied to every new image, the bytes it hands out, ImageType, ClearImage and the
// property page's members.
#include "control_test_host.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace ctltest;

// An icon file of 32-bit images, each filled with one colour (0xAARRGGBB).
Bytes Ico32(const std::vector<std::pair<int32_t, int32_t>>& sizes, uint32_t argb) {
    // The output follows the icon file layout. It starts with a 6-byte header (reserved 0, type 1,
    // count) and one 16-byte entry per image, whose width and height are single bytes. Each image
    // then has a 40-byte header whose height counts both colour and mask rows, the 32-bit pixels,
    // and a zeroed mask.
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, uint32_t(sizes.size()));
    std::vector<Bytes> images;
    for (auto [w, h] : sizes) {
        Bytes img;
        Put32(img, 40);
        Put32(img, uint32_t(w));
        Put32(img, uint32_t(h * 2)); // colour and mask rows
        Put16(img, 1);
        Put16(img, 32);
        for (int i = 0; i < 6; ++i)
            Put32(img, 0);
        for (int32_t i = 0; i < w * h; ++i)
            Put32(img, argb);
        // Mask rows hold one bit per pixel, padded to 32 bits: a width of 48 gives (48 + 31) / 32
        // * 4 = 8 bytes per row.
        const uint32_t maskRow = ((uint32_t(w) + 31) / 32) * 4;
        img.resize(img.size() + maskRow * uint32_t(h), 0);
        images.push_back(std::move(img));
    }
    // The first image follows the header and all entries; with three images that is 6 + 48 = 54.
    uint32_t offset = 6 + 16 * uint32_t(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        out.push_back(uint8_t(sizes[i].first));
        out.push_back(uint8_t(sizes[i].second));
        out.push_back(0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, uint32_t(images[i].size()));
        Put32(out, offset);
        offset += uint32_t(images[i].size());
    }
    for (const Bytes& img : images)
        out.insert(out.end(), img.begin(), img.end());
    return out;
}

// The constructor writes the bytes to a fresh temporary path, and the destructor deletes the file.
struct sTempFile {
    std::string path;
    explicit sTempFile(const Bytes& bytes) {
        path = TempPathForTest("velmora_control_load_", ".bin");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~sTempFile() { std::remove(path.c_str()); }
};

// A run-mode control with its settings at the stored defaults and room to show the image as is.
void Prepare(sControl& c) {
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
}

// With width 0 and height -4, the icon size comes from the 48 x 32 control and is written back
// along with depth 32. So the 48 x 32 entry is loaded rather than the first one.
TEST(ControlIconArguments, DefaultsComeFromTheControlAndAreWrittenBack) {
    sControl c(48, 32);
    Prepare(c);
    const sTempFile file(Ico32({{16, 16}, {48, 32}, {32, 32}}, 0xFF112233));
    int32_t w = 0, h = -4, depth = 0;
    ASSERT_TRUE(c.ctl.LoadImage_FromFile(file.path, &w, &h, &depth));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(c.ctl.SourceImage().Width(), 48);
    EXPECT_EQ(c.ctl.SourceImage().Height(), 32);

    int32_t w2 = 16, h2 = 16;
    // Given 16 x 16, that entry is loaded and the width is left as passed.
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Ico32({{16, 16}, {48, 32}}, 0xFF112233), &w2, &h2));
    EXPECT_EQ(c.ctl.SourceImage().Width(), 16);
    EXPECT_EQ(w2, 16);
}

TEST(ControlMask, PixelSourceOnABitmapAndItsRemoval) {
    sControl c;
    Prepare(c);
    // Top-left colour appears in three places.
    const auto px = [](int32_t x, int32_t y) { return (x == y || (x == 3 && y == 0)) ? 0x00C08040u : 0x00102030u; };
    // The mask takes the top-left colour, 0x00C08040. Every pixel of that colour becomes 0 and
    // every other pixel becomes opaque.
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(4, 4, px)));
    c.host.ClearRecords();
    c.ctl.MaskUsed(mcTopLeft);
    EXPECT_TRUE(c.ctl.MaskApplied());
    EXPECT_EQ(c.host.changed, std::vector<std::string>{"MaskUsed"});
    EXPECT_GE(c.host.refreshes, 1);
    const c32bppDIB& img = c.ctl.SourceImage();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(x * 10 + y);
            EXPECT_EQ(PixelOf(img, x, y), px(x, y) == 0x00C08040u ? 0u : 0xFF102030u);
        }

    // Turning the mask off gives each pixel back its colour with full alpha, and the image stops
    // reporting alpha.
    c.ctl.MaskUsed(mcNone);
    EXPECT_FALSE(c.ctl.MaskApplied());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelOf(img, x, y), 0xFF000000u | px(x, y));
    EXPECT_FALSE(img.Alpha());
}

// An image with its own alpha refuses the mask: the setting reads back as none, and no property
// change is recorded.
TEST(ControlMask, ImageWithItsOwnAlphaTakesNoMask) {
    sControl c;
    Prepare(c);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(4, 4, Solid(0x80FFFFFF))));
    c.host.ClearRecords();
    c.ctl.MaskUsed(mcTopLeft);
    EXPECT_FALSE(c.ctl.MaskApplied());
    EXPECT_EQ(c.ctl.MaskUsed(), mcNone);
    EXPECT_TRUE(c.host.changed.empty());
}

// Red fills the left two pixels and blue the right two. MaskColor set while the mask is off
// changes no pixel. Once the mask is in use, each new colour re-masks: red turns opaque again and
// blue becomes 0.
TEST(ControlMask, MaskColorFollowsWhileInUse) {
    sControl c;
    Prepare(c);
    const auto px = [](int32_t x, int32_t) { return x < 2 ? 0x00FF0000u : 0x000000FFu; }; // red | blue
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(4, 1, px)));
    c.ctl.MaskColor(0x0000FF); // 0x00BBGGRR red, not applied yet
    EXPECT_FALSE(c.ctl.MaskApplied());
    c.ctl.MaskUsed(mcMaskColor);
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 0, 0), 0u);
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 3, 0), 0xFF0000FFu);
    c.host.ClearRecords();
    c.ctl.MaskColor(0xFF0000); // blue now
    EXPECT_EQ(c.ctl.MaskColorInUse(), 0xFF0000u);
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 3, 0), 0u);
    EXPECT_EQ(c.host.changed.back(), "MaskColor");
}

TEST(ControlMask, InvertedImageKeepsTheUninvertedColourInUse) {
    sControl c;
    Prepare(c);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(2, 2, [](int32_t x, int32_t) { return x ? 0x000000u : 0x336699u; })));
    // Inverting turns black into white. The masked pixel becomes 0 and the white one stays opaque,
    // yet the colour in use is the one as loaded.
    c.ctl.InversedImage(true);
    c.ctl.MaskUsed(mcTopLeft);
    EXPECT_EQ(c.ctl.MaskColorInUse(), 0x996633u); // 0x00BBGGRR of 0x336699
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 0, 0), 0u);
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 1, 0), 0xFFFFFFFFu);
}

// After each load, the top-left mask is taken again from the new image's own top-left pixel.
TEST(ControlAfterLoad, NewBitmapGetsItsOwnTopLeftColourMasked) {
    sControl c;
    Prepare(c);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(3, 3, Solid(0x00AAAAAA))));
    c.ctl.MaskUsed(mcTopLeft);
    const auto px = [](int32_t x, int32_t) { return x == 0 ? 0x00123456u : 0x00FEDCBAu; };
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(3, 1, px)));
    EXPECT_EQ(c.ctl.MaskColorInUse(), 0x563412u); // 0x00BBGGRR
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 0, 0), 0u);
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 1, 0), 0xFFFEDCBAu);

    // A PNG with alpha switches the mask off.
    c.host.ClearRecords();
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(2, 2, Solid(0x80FFFFFF))));
    EXPECT_FALSE(c.ctl.MaskApplied());
    EXPECT_EQ(c.ctl.MaskUsed(), mcNone);
    EXPECT_EQ(c.host.changed, std::vector<std::string>{"MaskUsed"});
}

// The mirror is applied to each new image. By default the bytes come as B, G, R, A with a scan
// width of 3 x 4 = 12. The right pixel holds the loaded left one, whose red byte is 0x12.
TEST(ControlAfterLoad, NewImagesShowMirrored) {
    sControl c;
    Prepare(c);
    c.ctl.Mirror(mkHorizontal);
    const auto px = [](int32_t x, int32_t) { return x == 0 ? 0x00123456u : 0x00FEDCBAu; };
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(3, 1, px)));
    Bytes bytes;
    int32_t scan = 0;
    ASSERT_TRUE(c.ctl.GetImageBytes(bytes, scan));
    EXPECT_EQ(scan, 12);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[0 + 2], 0xFE); // B, G, R, A: the left pixel is the loaded right one
    EXPECT_EQ(bytes[8 + 2], 0x12);
    EXPECT_EQ(bytes[8 + 3], 255);
    // Other layouts: RGB order, premultiplied or not, are the buffer's.
    ASSERT_TRUE(c.ctl.GetImageBytes(bytes, scan, false, false, true, false));
    // With these flags red comes first, so byte 8 becomes 0x12.
    EXPECT_EQ(bytes[8 + 0], 0x12);
}

// Twelve bytes of no known format and a missing file both fail, with no repaint and no layout
// change.
TEST(ControlLoad, FailedLoadDoesNothingMore) {
    sControl c;
    Prepare(c);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(50, 20, Solid(0xFF000000))));
    const aicAlphaImage::sLayout before = c.ctl.Layout();
    c.host.ClearRecords();
    EXPECT_FALSE(c.ctl.LoadImage_FromArray(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(c.ctl.LoadImage_FromFile(::testing::TempDir() + "no-such-file.png"));
    EXPECT_EQ(c.host.refreshes, 0);
    EXPECT_EQ(c.ctl.Layout().scaledWidth, before.scaledWidth);
    EXPECT_EQ(c.ctl.Layout().imageTop, before.imageTop);
}

// With KeepOriginalFormat on, the exact file bytes come back from both calls, and ImageType names
// the loaded format.
TEST(ControlImageBytes, KeptFileBytesComeBackExactly) {
    const Bytes png = PngRgba(5, 3, Solid(0xFF00FF00));
    const Bytes ico = Ico32({{16, 16}}, 0x80FF0000);
    for (const Bytes* file : {&png, &ico}) {
        sControl c;
        Prepare(c);
        c.ctl.KeepOriginalFormat(true);
        ASSERT_TRUE(c.ctl.LoadImage_FromArray(*file));
        Bytes out;
        int32_t scan = -1;
        ASSERT_TRUE(c.ctl.GetImageBytes(out, scan, false, true, true, true, true));
        EXPECT_EQ(out, *file);
        EXPECT_EQ(scan, -1); // not set for file bytes
        EXPECT_EQ(c.ctl.ImageType(), file == &png ? ikPNG : ikIconAlpha);
        Bytes source;
        EXPECT_TRUE(c.ctl.GetSourceBytes(source));
        EXPECT_EQ(source, *file);
    }
}

// Without kept bytes, the pixels are encoded as a PNG, which needs zlib. Loading it back gives the
// same opaque blue at (3, 4).
TEST(ControlImageBytes, WithoutKeptBytesThePixelsBecomeAPng) {
    sControl c;
    Prepare(c);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Ico32({{16, 16}}, 0xFF0000FF)));
    ASSERT_TRUE(c.ctl.SourceImage().isZlibEnabled()); // the native build finds the system's zlib
    EXPECT_EQ(c.ctl.ImageType(), ikPNG);
    Bytes out;
    int32_t scan = 0;
    ASSERT_TRUE(c.ctl.GetImageBytes(out, scan, false, true, true, true, true));
    c32bppDIB back;
    ASSERT_TRUE(back.LoadPicture_Stream(out));
    EXPECT_EQ(back.ImageType(), ikPNG);
    EXPECT_EQ(PixelOf(back, 3, 4), 0xFF0000FFu);
}

// Neither call touches out or scan when there is nothing to hand out. SetImageBytes with 30 x 30 x
// 4 bytes succeeds only in design mode, where the checkerboard fills the 30 x 30 control.
TEST(ControlImageBytes, EmptyControlsHandOutNothing) {
    for (bool userMode : {true, false}) {
        SCOPED_TRACE(userMode);
        sControl c(30, 30, userMode);
        c.ctl.ReadProperties(host::cPropertyBag{}); // design mode: the checkerboard
        EXPECT_EQ(c.ctl.ImageType(), 0);
        Bytes out = {9};
        int32_t scan = 77;
        EXPECT_FALSE(c.ctl.GetImageBytes(out, scan));
        EXPECT_FALSE(c.ctl.GetImageBytes(out, scan, false, true, true, true, true));
        EXPECT_EQ(out, Bytes{9});
        EXPECT_EQ(scan, 77);
        EXPECT_EQ(c.ctl.SetImageBytes(Bytes(30 * 30 * 4, 0xFF)), !userMode); // the checkerboard is an image
    }
}

// The two pixels arrive top-down as red, then 128 in all four channels. They are stored as given,
// with no second flip for the mirror, one repaint and the width unchanged.
TEST(ControlImageBytes, SetImageBytesReplacesThePixelsOnly) {
    sControl c;
    Prepare(c);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(2, 1, Solid(0x00000000))));
    c.ctl.Mirror(mkHorizontal);
    c.host.ClearRecords();
    // Top-down RGBA: red then half-transparent white.
    const Bytes rgba = {255, 0, 0, 255, 128, 128, 128, 128};
    ASSERT_TRUE(c.ctl.SetImageBytes(rgba, false, false));
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 0, 0), 0xFFFF0000u); // not flipped again
    EXPECT_EQ(PixelOf(c.ctl.SourceImage(), 1, 0), 0x80808080u);
    EXPECT_EQ(c.host.refreshes, 1);
    EXPECT_EQ(c.ctl.SourceImage().Width(), 2);
}

// ClearImage sets ImageType to 0, drops the shadow image and keeps settings such as MaskColor. In
// design mode the checkerboard then shows.
TEST(ControlClearImage, RunModeEmptiesAndDesignModeShowsTheCheckerboard) {
    for (bool userMode : {true, false}) {
        SCOPED_TRACE(userMode);
        sControl c(60, 40, userMode);
        Prepare(c);
        ASSERT_TRUE(c.ctl.LoadImage_FromArray(PngRgba(30, 20, Solid(0xFF102030))));
        c.ctl.MaskColor(0x00FF00);
        c.host.ClearRecords();
        c.ctl.ClearImage();
        EXPECT_EQ(c.ctl.ImageType(), 0);
        EXPECT_EQ(c.ctl.SourceImage().ImageType(), userMode ? ikNone : ikCheckerboard);
        EXPECT_EQ(c.ctl.ShadowImage(), nullptr);
        EXPECT_EQ(c.ctl.MaskColor(), 0x00FF00u); // settings stay
        EXPECT_GE(c.host.refreshes, 1);
    }
}

// Applying a page image sizes the host once, to the 64 x 48 image. It leaves AutoSize off and sets
// ScaleMethod to scale-to-fit as the last recorded change.
TEST(ControlPropertyPage, ApplyResizesOnceAndKeepsTheSettings) {
    sControl c(100, 100, false);
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.host.width = c.host.height = 100;
    c.host.ClearRecords();
    c.ctl.ApplyPageImage(PngRgba(64, 48, Solid(0xFFFFFFFF)), 0, 0, 32);
    ASSERT_EQ(c.host.sizeCalls.size(), 1u);
    EXPECT_EQ(c.host.width, 64);
    EXPECT_EQ(c.host.height, 48);
    EXPECT_FALSE(c.ctl.AutoSize());
    EXPECT_EQ(c.ctl.ScaleMethod(), smScaleToFit);
    EXPECT_EQ(c.host.changed.back(), "ScaleMethod");
    Bytes kept;
    EXPECT_TRUE(c.ctl.GetSourceBytes(kept)); // the page's bytes are always kept
    EXPECT_EQ(c.ctl.SourceImage().Width(), 64);
}

} // namespace
