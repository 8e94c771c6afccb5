// Windowless hosting of the alpha-image control on real GDI: the control paints onto the form's DC
// at its place and nowhere else, alpha-blended over what the form drew; a self-resize reaches the
// site in twips at the screen's DPI; the controls of a form share one set of services.
#include "host/windowless_site.h"

#include "../core/png_test_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// An RGBA PNG whose alpha runs across the image and whose colour changes down it.
Bytes GradientPng(int32_t w, int32_t h) {
    Bytes raw;
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < w; ++x)
            raw.insert(raw.end(), {uint8_t(255 - y * 2), uint8_t(40 + y), uint8_t(x * 2), uint8_t(x * 255 / (w - 1))});
    }
    return pngtest::SimplePng(uint32_t(w), uint32_t(h), 8, 6, raw);
}

// A top-down 32-bit DIB section selected into a memory DC, filled with one colour.
struct sSurface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int w, h;
    sSurface(int width, int height, COLORREF fill) : w(width), h(height) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        dc = ::CreateCompatibleDC(nullptr);
        bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = ::SelectObject(dc, bmp);
        for (int i = 0; i < w * h; ++i)
            bits[i] = uint32_t(GetBValue(fill)) | uint32_t(GetGValue(fill)) << 8 | uint32_t(GetRValue(fill)) << 16;
    }
    ~sSurface() {
        ::SelectObject(dc, old);
        ::DeleteObject(bmp);
        ::DeleteDC(dc);
    }
    uint32_t At(int x, int y) const {
        ::GdiFlush();
        return bits[y * w + x] & 0xFFFFFF;
    }
};

bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 1)
            return false;
    return true;
}

TEST(WindowlessSite, PaintsAtItsPlaceBlendedOverTheForm) {
    host::cWindowlessContainer form(nullptr, 96, 96);
    host::cPropertyBag bag;
    const Bytes png = GradientPng(128, 128);
    bag.WriteBytes("Image", png);
    host::cWindowlessSite* site = form.Add("aicAlphaImage1", {8, 6, 128, 128}, &bag);
    ASSERT_NE(site, nullptr);
    EXPECT_TRUE(site->Control().Layout().oneToOne);

    const COLORREF face = RGB(240, 240, 240);
    sSurface surface(150, 140, face);
    form.Paint(surface.dc);

    c32bppDIB reference;
    ASSERT_TRUE(reference.LoadPicture_Stream(png));
    int wrong = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 150; ++x) {
            uint32_t want = 0xF0F0F0;
            if (x >= 8 && x < 136 && y >= 6 && y < 134) {
                int32_t a = 0;
                const uint32_t c = uint32_t(reference.GetPixel(x - 8, y - 6, a, true)); // 0x00BBGGRR premultiplied
                const uint32_t r = (c & 0xFF) + 240 * (255 - a) / 255, g = ((c >> 8) & 0xFF) + 240 * (255 - a) / 255,
                               b = ((c >> 16) & 0xFF) + 240 * (255 - a) / 255;
                want = r << 16 | g << 8 | b;
            }
            if (!Near(surface.At(x, y), want) && ++wrong < 5)
                ADD_FAILURE() << x << "," << y << " " << std::hex << surface.At(x, y) << " want " << want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(WindowlessSite, ImageLargerThanTheControlIsClippedToIt) {
    host::cWindowlessContainer form(nullptr, 96, 96);
    host::cPropertyBag bag;
    bag.WriteBytes("Image", GradientPng(200, 200));
    bag.WriteInt32("Scaler", 3, 0); // its own size: larger than the control
    form.Add("aicAlphaImage1", {10, 10, 50, 40}, &bag);
    sSurface surface(300, 300, RGB(0, 0, 0));
    form.Paint(surface.dc);
    EXPECT_NE(surface.At(58, 30), 0u); // the image reaches the control's edge
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            if (x < 10 || x >= 60 || y < 10 || y >= 50) {
                ASSERT_EQ(surface.At(x, y), 0u) << x << "," << y;
            }
        }
}

TEST(WindowlessSite, AutoSizeResizesThePlaceInTwips) {
    host::cWindowlessContainer form(nullptr, 120, 120); // large fonts: 12 twips per pixel
    host::cWindowlessSite* site = form.Add("aicAlphaImage1", {0, 0, 100, 100}, nullptr);
    ASSERT_NE(site, nullptr);
    EXPECT_TRUE(site->Control().AutoSize()); // a new control
    site->Control().ScaleMethod(3);
    ASSERT_TRUE(site->Control().LoadImage_FromArray(GradientPng(64, 32)));
    EXPECT_EQ(site->Place().width, 64);
    EXPECT_EQ(site->Place().height, 32);
    EXPECT_EQ(site->ScaleX(64, 3, 1), 768.0);
}

TEST(WindowlessSite, ControlsOfOneFormShareTheirServices) {
    host::cWindowlessContainer form(nullptr, 96, 96);
    host::cPropertyBag bag;
    bag.WriteBytes("Image", GradientPng(8, 8));
    host::cWindowlessSite* a = form.Add("aicAlphaImage1", {0, 0, 10, 10}, &bag);
    host::cWindowlessSite* b = form.Add("aicAlphaImage2", {20, 0, 10, 10}, &bag);
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->Control().CrossTalkClass(), nullptr);
    EXPECT_EQ(a->Control().CrossTalkClass(), b->Control().CrossTalkClass());
    EXPECT_EQ(a->Control().CrossTalkClass()->RegisteredInstances().size(), 2u);
    form.Clear();
}

// A bitmap handle has no file behind it: with KeepOriginalFormat the control keeps a bitmap file
// of the pixels it loaded, and hands that out.
TEST(WindowlessSite, HandleLoadKeepsABitmapFile) {
    host::cWindowlessContainer form(nullptr, 96, 96);
    host::cWindowlessSite* site = form.Add("aicAlphaImage1", {0, 0, 40, 40}, nullptr);
    ASSERT_NE(site, nullptr);
    aicAlphaImage& ctl = site->Control();
    ctl.KeepOriginalFormat(true);
    sSurface source(6, 4, RGB(10, 200, 30));
    ::SelectObject(source.dc, source.old); // the handle may not stay selected while it is read
    ASSERT_TRUE(ctl.LoadImage_FromHandle(reinterpret_cast<plat::hGdi>(source.bmp)));
    source.old = ::SelectObject(source.dc, source.bmp);
    EXPECT_EQ(ctl.SourceImage().Width(), 6);
    Bytes file;
    int32_t scan = 0;
    ASSERT_TRUE(ctl.GetImageBytes(file, scan, false, true, true, true, true));
    ASSERT_GT(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[18], 6); // width
    EXPECT_EQ(ctl.ImageType(), ctl.SourceImage().ImageType());
}

} // namespace
