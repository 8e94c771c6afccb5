// The alpha-image control's settings in and out of the property bag: defaults, what is never
// stored, the reset when no image comes back, and the image stored as it was loaded.
#include "control_test_host.h"
#include "platform/library.h"

#include <gtest/gtest.h>

namespace {

using namespace ctltest;

// Distinct opaque colours, so a flip or an inversion shows.
uint32_t Gradient(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 0x30; }

// Flattens a DIB into one vector of 32-bit pixels in reading order, top row first, so two images
// compare pixel by pixel; an image with no rows gives an empty vector.
std::vector<uint32_t> Pixels(const c32bppDIB& dib) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x)
            out.push_back(PixelOf(dib, x, y));
    return out;
}

// A bag holding only "Image" must leave every other setting at the default the reader falls back
// to, and a 128 x 128 image on a 128 x 128 control is laid out one-to-one from the corner.
TEST(ControlReadProperties, BagWithOnlyTheImageGivesEveryDefault) {
    sControl c(128, 128);
    host::cPropertyBag bag;
    bag.WriteBytes("Image", PngRgba(128, 128, Solid(0x80FF0000)));
    c.ctl.ReadProperties(bag);

    EXPECT_EQ(c.ctl.ScaleMethod(), smScaleToFit);
    EXPECT_EQ(c.ctl.Opacity(), 100);
    EXPECT_EQ(c.ctl.Mirror(), mkNone);
    EXPECT_EQ(c.ctl.Rotation(), 0);
    EXPECT_EQ(c.ctl.grayScale(), 0);
    EXPECT_EQ(c.ctl.HitTest(), htControl);
    EXPECT_TRUE(c.ctl.StretchQuality());
    EXPECT_TRUE(c.ctl.SourceImage().HighQualityInterpolation());
    EXPECT_FALSE(c.ctl.AutoSize());
    EXPECT_FALSE(c.ctl.AutoRedraw());
    EXPECT_TRUE(c.ctl.Enabled());
    EXPECT_EQ(c.ctl.ShadowColor(), 0x404040u);
    EXPECT_EQ(c.ctl.ShadowDepth(), 2);
    EXPECT_EQ(c.ctl.ShadowOffsetX(), 2);
    EXPECT_EQ(c.ctl.ShadowOffsetY(), 2);
    EXPECT_EQ(c.ctl.ShadowOpacity(), 50);
    EXPECT_EQ(c.ctl.IntensityOffset(), 0.f);
    EXPECT_EQ(c.ctl.MaskColor(), aicAlphaImage::kButtonFaceColor);
    EXPECT_EQ(c.ctl.MaskUsed(), mcNone);
    EXPECT_EQ(c.ctl.SourceImage().ImageType(), ikPNG);
    // AutoSize is off here, so reading the bag never asks the host to resize the control.
    EXPECT_TRUE(c.host.sizeCalls.empty());

    // The main window's logo: drawn at its own size from the corner.
    const aicAlphaImage::sLayout lay = c.ctl.Layout();
    EXPECT_EQ(lay.scaledWidth, 128);
    EXPECT_EQ(lay.scaledHeight, 128);
    EXPECT_EQ(lay.imageLeft, 0);
    EXPECT_EQ(lay.imageTop, 0);
    EXPECT_TRUE(lay.oneToOne);
}

// In design mode, and with a host whose scale mode can't be read, InitProperties turns AutoSize on
// and the container scale mode falls back to kScaleContainerNone.
TEST(ControlInitProperties, NewControlStartsWithAutoSizeAndStoresPropsFive) {
    sControl c(100, 100, false);
    c.host.scaleModeReadable = false;
    c.ctl.InitProperties();
    EXPECT_TRUE(c.ctl.AutoSize());
    EXPECT_TRUE(c.ctl.StretchQuality());
    EXPECT_EQ(c.ctl.ContainerScaleMode(), kScaleContainerNone);
    host::cPropertyBag bag;
    c.ctl.WriteProperties(bag);
    // With no image loaded, the bag gets just two entries, in this order: an empty "Image" and
    // then "Props"; no other entry is written for these settings.
    ASSERT_EQ(bag.Entries().size(), 2u);
    EXPECT_EQ(bag.Entries()[0].name, "Image");
    EXPECT_TRUE(bag.Entries()[0].value.bytes.empty());
    EXPECT_EQ(bag.Entries()[1].name, "Props");
    // The second argument of ReadInt32 is what it returns when the entry is absent.
    EXPECT_EQ(bag.ReadInt32("Props", 0), 5);
}

// The cache-active flag is runtime state: reading in user mode with AutoRedraw sets it and builds
// a render cache, yet WriteProperties leaves it out of "Props".
TEST(ControlWriteProperties, PropsNeverHoldsTheCacheBit) {
    sControl c;
    host::cPropertyBag in;
    in.WriteBytes("Image", PngRgba(20, 10, Solid(0xFF00FF00)));
    in.WriteInt32("Props", aicAlphaImage::propStretchQuality | aicAlphaImage::propAutoRedraw, 1);
    c.ctl.ReadProperties(in);
    ASSERT_NE(c.ctl.PropFlags() & aicAlphaImage::propCacheActive, 0u);
    ASSERT_NE(c.ctl.RenderCache(), nullptr);
    host::cPropertyBag out;
    c.ctl.WriteProperties(out);
    EXPECT_EQ(out.ReadInt32("Props", 0), int32_t(aicAlphaImage::propStretchQuality | aicAlphaImage::propAutoRedraw));

    // A bag that holds the bit anyway does not switch the cache on in the designer.
    sControl d(100, 100, false);
    in.WriteInt32("Props", 0x029, 1);
    d.ctl.ReadProperties(in);
    // In the designer the cache stays off and no render cache is built, whatever "Props" holds.
    EXPECT_EQ(d.ctl.PropFlags() & aicAlphaImage::propCacheActive, 0u);
    EXPECT_EQ(d.ctl.RenderCache(), nullptr);
}

TEST(ControlWriteProperties, MaskEntryOnlyWhileTheMaskIsApplied) {
    sControl c;
    c.ctl.InitProperties();
    // Left half green, right half blue, so a mask taken from the top-left corner picks green.
    const auto halves = [](int32_t x, int32_t) { return x < 4 ? 0x00FF00u : 0x0000FFu; };
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(Bmp24(8, 8, halves)));
    host::cPropertyBag bag;
    c.ctl.WriteProperties(bag);
    EXPECT_FALSE(bag.Contains("Mask"));
    EXPECT_FALSE(bag.Contains("MaskUsed"));

    // mcTopLeft takes the mask colour from the image's top-left pixel, which brings all three mask
    // entries into the bag.
    c.ctl.MaskUsed(mcTopLeft);
    bag.Clear();
    c.ctl.WriteProperties(bag);
    EXPECT_TRUE(bag.ReadBoolean("MaskUsed", false));
    EXPECT_EQ(bag.ReadInt32("MaskSource", 0), mcTopLeft);
    EXPECT_EQ(bag.ReadInt32("Mask", 0), 0x00FF00); // 0x00BBGGRR of pure green

    c.ctl.MaskUsed(mcNone);
    bag.Clear();
    c.ctl.WriteProperties(bag);
    EXPECT_FALSE(bag.Contains("Mask"));

    // A stray "Mask" without "MaskUsed" is not read.
    sControl d;
    // The bag was last written with the mask off, so it now holds "Mask" but no "MaskUsed".
    bag.Put("Mask", host::sBagValue{host::eBagKind::Int32, 0x123456, 0, {}});
    d.ctl.ReadProperties(bag);
    EXPECT_FALSE(d.ctl.MaskApplied());
    EXPECT_EQ(d.ctl.MaskColorInUse(), 0u);
}

// Run twice, once with an empty "Image" and once with bytes that don't decode; either way no image
// comes back, so every image setting reverts to its default despite the values in the bag.
TEST(ControlReadProperties, NoImageResetsTheImageSettings) {
    for (bool emptyImage : {true, false}) {
        SCOPED_TRACE(emptyImage);
        sControl c;
        host::cPropertyBag bag;
        const std::string junk = "not an image";
        bag.WriteBytes("Image", emptyImage ? Bytes{} : Bytes(junk.begin(), junk.end()));
        bag.WriteInt32("Scaler", smFixedSize, 0);
        bag.WriteInt32("ScaleCx", 40, 0);
        bag.WriteInt32("ScaleCy", 30, 0);
        bag.WriteInt32("Opacity", 40, 100);
        bag.WriteInt32("Mirror", mkBoth, 0);
        bag.WriteInt32("Angle", 30, 0);
        bag.WriteInt32("Props", 0x1DD, 1); // every stored bit
        bag.WriteInt32("ShadowDepth", 7, 2);
        c.ctl.ReadProperties(bag);
        EXPECT_EQ(c.ctl.ScaleMethod(), smScaleToFit);
        // Of all the stored bits, only stretch quality and keep-original-format remain after the
        // reset.
        EXPECT_EQ(c.ctl.PropFlags(), aicAlphaImage::propStretchQuality | aicAlphaImage::propKeepOriginalFormat);
        EXPECT_FALSE(c.ctl.AutoSize());
        EXPECT_FALSE(c.ctl.AutoRedraw());
        EXPECT_FALSE(c.ctl.InversedImage());
        EXPECT_FALSE(c.ctl.ShadowEnabled());
        EXPECT_FALSE(c.ctl.RotateEnabled());
        EXPECT_EQ(c.ctl.Rotation(), 0);
        EXPECT_EQ(c.ctl.Opacity(), 100);
        EXPECT_EQ(c.ctl.Mirror(), mkNone);
        // With no image there is nothing to lay out, so the scaled width is 0.
        EXPECT_EQ(c.ctl.Layout().scaledWidth, 0);
        // The reset touches image settings only, so the shadow depth read from the bag is kept.
        EXPECT_EQ(c.ctl.ShadowDepth(), 7); // the shadow's own settings stay
        EXPECT_EQ(c.ctl.ImageType(), 0);
    }
}

// An opacity of 250, above 100, is kept as read rather than clamped, while Enabled, MPointer,
// OLEdrop and MIcon are passed to the host's own properties rather than kept by the control.
TEST(ControlReadProperties, OpacityIsStoredAsReadAndHostPropertiesHandedOver) {
    sControl c;
    host::cPropertyBag bag;
    bag.WriteBytes("Image", PngRgba(4, 4, Solid(0xFFFFFFFF)));
    bag.WriteInt32("Opacity", 250, 100);
    bag.WriteBoolean("Enabled", false, true);
    bag.WriteInt16("MPointer", 99, 0);
    bag.WriteInt16("OLEdrop", 1, 0);
    bag.WritePicture("MIcon", {7, 7});
    c.ctl.ReadProperties(bag);
    EXPECT_EQ(c.ctl.Opacity(), 250);
    EXPECT_FALSE(c.host.enabled);
    EXPECT_EQ(c.host.mousePointer, 99);
    EXPECT_EQ(c.host.oleDropMode, 1);
    EXPECT_EQ(c.host.mouseIcon, (Bytes{7, 7}));
}

// Round trip: a design-mode control with settings away from their defaults writes a bag, and a
// second control reading it writes an equal bag and shows the same pixels.
TEST(ControlPersistence, EverySettingSurvivesWriteAndRead) {
    sControl a(100, 100, false);
    a.ctl.InitProperties();
    a.ctl.KeepOriginalFormat(true);
    ASSERT_TRUE(a.ctl.LoadImage_FromArray(PngRgba(30, 20, Gradient)));
    a.ctl.ScaleMethod(smFixedSize);
    a.ctl.Opacity(70);
    a.ctl.Mirror(mkVertical);
    a.ctl.RotateEnabled(true);
    a.ctl.Rotation(-45);
    a.ctl.grayScale(3);
    a.ctl.HitTest(htRowSpans);
    a.ctl.AutoRedraw(true);
    a.ctl.ShadowEnabled(true);
    a.ctl.ShadowColor(0x102030);
    a.ctl.ShadowDepth(5);
    a.ctl.ShadowOffsetX(-3);
    a.ctl.ShadowOffsetY(4);
    a.ctl.ShadowOpacity(80);
    a.ctl.IntensityOffset(-12.5f);
    a.ctl.MaskColor(0x00FF00FF);
    a.ctl.MousePointer(3);
    host::cPropertyBag first;
    a.ctl.WriteProperties(first);
    // The fixed-size scale method brings a "ScaleCx" entry into the bag.
    EXPECT_TRUE(first.Contains("ScaleCx"));

    sControl b(100, 100, false);
    b.ctl.ReadProperties(first);
    host::cPropertyBag second;
    b.ctl.WriteProperties(second);
    EXPECT_TRUE(second == first);
    EXPECT_EQ(Pixels(b.ctl.SourceImage()), Pixels(a.ctl.SourceImage()));
}

// The bag holds the image as it was loaded, not the mirrored, inverted and masked pixels on show;
// reading it back applies those settings again and gives the same picture.
TEST(ControlPersistence, MirroredInvertedMaskedBitmapIsStoredAsLoaded) {
    // Greys, and one green pixel in the top-left corner.
    const Bytes bmp =
        Bmp24(6, 4, [](int32_t x, int32_t y) { return x == 0 && y == 0 ? 0x00FF00u : 0x0F0F0Fu * uint32_t(x + y); });
    // A plain decode of the bitmap with none of the control's settings, as the reference for the
    // stored bytes.
    c32bppDIB loaded;
    ASSERT_TRUE(loaded.LoadPicture_Stream(bmp));

    sControl a;
    a.ctl.InitProperties();
    ASSERT_TRUE(a.ctl.LoadImage_FromArray(bmp));
    a.ctl.Mirror(mkBoth);
    a.ctl.InversedImage(true);
    a.ctl.MaskUsed(mcBottomRight); // after the flip, the original's top-left green pixel
    ASSERT_TRUE(a.ctl.MaskApplied());
    // With both axes mirrored, the bottom-right pixel is the original's green top-left one, so the
    // mask colour in use is pure green.
    EXPECT_EQ(a.ctl.MaskColorInUse(), 0x00FF00u);
    const std::vector<uint32_t> shown = Pixels(a.ctl.SourceImage());

    host::cPropertyBag bag;
    a.ctl.WriteProperties(bag);
    // Writing the bag must not change the pixels the control currently shows.
    EXPECT_EQ(Pixels(a.ctl.SourceImage()), shown); // saving leaves the picture alone

    const Bytes stored = bag.ReadBytes("Image");
    ASSERT_GT(stored.size(), 8u);
    // The second byte of a PNG signature is 'P': the 24-bit bitmap goes into the bag as a PNG, yet
    // it decodes to exactly the pixels of the plainly loaded bitmap.
    EXPECT_EQ(stored[1], 'P'); // a PNG
    c32bppDIB plain;
    ASSERT_TRUE(plain.LoadPicture_Stream(stored));
    EXPECT_EQ(Pixels(plain), Pixels(loaded));

    sControl b;
    b.ctl.ReadProperties(bag);
    EXPECT_EQ(b.ctl.Mirror(), mkBoth);
    EXPECT_TRUE(b.ctl.InversedImage());
    EXPECT_TRUE(b.ctl.MaskApplied());
    EXPECT_EQ(Pixels(b.ctl.SourceImage()), shown);
}

// A system with neither GDI+ nor zlib cannot make a PNG: the control then reports and hands out
// bitmap files, and a bitmap without a file behind it is stored as one instead of being lost.
class ControlWithoutPngEncoder : public ::testing::Test {
protected:
    // The zlib library is hidden in SetUp and restored in TearDown, so only this fixture's tests
    // run without it, even when one of them fails.
    void SetUp() override { plat::HideZlib(true); }
    void TearDown() override { plat::HideZlib(false); }
};

TEST_F(ControlWithoutPngEncoder, BitmapsAreReportedHandedOutAndStoredAsBitmapFiles) {
    // Half-covered and transparent pixels too, so the alpha must survive the bitmap file.
    const PixelFn px = [](int32_t x, int32_t y) -> uint32_t {
        // Column 0 fully transparent, the rest of row 0 half covered, every other pixel an opaque
        // gradient.
        return x == 0 ? 0u : y == 0 ? 0x80402010u : 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50);
    };
    sControl a;
    a.ctl.InitProperties();
    a.ctl.SourceImage().isGDIplusEnabled(false); // where the system has GDI+, this test has none
    ASSERT_FALSE(a.ctl.SourceImage().isZlibEnabled());
    ASSERT_TRUE(a.ctl.LoadImage_FromArray(PngRgba(5, 4, px))); // our own inflate decoder reads it
    // Marked as premultiplied pixels with no source file, so there are no original bytes to store
    // and the control has to encode the image itself.
    a.ctl.SourceImage().SetImageType(ikBitmapPremultiplied);   // pixels with no file behind them
    a.ctl.KeepOriginalFormat(false);
    a.ctl.Mirror(mkHorizontal);
    const std::vector<uint32_t> shown = Pixels(a.ctl.SourceImage());

    // With no PNG encoder available, the control reports the image as a bitmap.
    EXPECT_EQ(a.ctl.ImageType(), ikBitmapPremultiplied);
    Bytes file;
    int32_t scan = 0;
    // Asked for the image as a file, the control hands out a bitmap file, starting with "BM".
    ASSERT_TRUE(a.ctl.GetImageBytes(file, scan, false, true, true, true, true));
    ASSERT_GT(file.size(), 2u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');

    host::cPropertyBag bag;
    a.ctl.WriteProperties(bag);
    const Bytes stored = bag.ReadBytes("Image");
    ASSERT_GT(stored.size(), 2u);
    EXPECT_EQ(stored[0], 'B');
    EXPECT_EQ(stored[1], 'M');
    // The bag also stores a bitmap file, and saving leaves the mirrored pixels on show unchanged.
    EXPECT_EQ(Pixels(a.ctl.SourceImage()), shown);

    sControl b;
    b.ctl.ReadProperties(bag);
    EXPECT_EQ(b.ctl.Mirror(), mkHorizontal);
    // Reading that bitmap file back, with the mirror applied again, gives the same pixels, so the
    // half-covered and transparent pixels survive the bitmap file.
    EXPECT_EQ(Pixels(b.ctl.SourceImage()), shown);
}

} // namespace
