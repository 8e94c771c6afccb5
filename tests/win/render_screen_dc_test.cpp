// The software engine on a real device context: the scene drawn onto a bitmap compatible with the
// screen (a device-dependent bitmap, not a DIB section) reads back the same bytes as in the native
// build, and AlphaBlend's own output on such a bitmap is plausible.
#include "../core/render_scene.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using Draw = c32bppDIB::sRenderParams;

// A screen-compatible bitmap in a memory DC, read back as 32-bit top-down pixels.
class cScreenBitmap {
public:
    cScreenBitmap(int32_t w, int32_t h) : m_w(w), m_h(h) {
        HDC screen = ::GetDC(nullptr);
        m_bmp = ::CreateCompatibleBitmap(screen, w, h);
        m_dc = ::CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        m_prev = ::SelectObject(m_dc, m_bmp);
    }
    ~cScreenBitmap() {
        ::SelectObject(m_dc, m_prev);
        ::DeleteDC(m_dc);
        ::DeleteObject(m_bmp);
    }
    cScreenBitmap(const cScreenBitmap&) = delete;
    cScreenBitmap& operator=(const cScreenBitmap&) = delete;
    bool Ok() const { return m_bmp && m_dc && m_prev; }
    int BitsPerPixel() const { return ::GetDeviceCaps(m_dc, BITSPIXEL); }
    plat::hGdi DC() const { return reinterpret_cast<plat::hGdi>(m_dc); }
    void Put(const std::vector<uint32_t>& topDown) {
        BITMAPINFO bi = Header();
        ::SetDIBitsToDevice(m_dc, 0, 0, DWORD(m_w), DWORD(m_h), 0, 0, 0, UINT(m_h), topDown.data(), &bi,
                            DIB_RGB_COLORS);
    }
    std::vector<uint32_t> Get() {
        ::GdiFlush();
        std::vector<uint32_t> v(size_t(m_w) * size_t(m_h));
        BITMAPINFO bi = Header();
        // The bitmap must not be selected while GetDIBits reads it.
        ::SelectObject(m_dc, m_prev);
        ::GetDIBits(m_dc, m_bmp, 0, UINT(m_h), v.data(), &bi, DIB_RGB_COLORS);
        ::SelectObject(m_dc, m_bmp);
        for (uint32_t& w : v)
            w &= 0xFFFFFFu;
        return v;
    }

private:
    BITMAPINFO Header() const {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = m_w;
        bi.bmiHeader.biHeight = -m_h; // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        return bi;
    }
    int32_t m_w, m_h;
    HBITMAP m_bmp = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_prev = nullptr;
};

std::vector<uint32_t> Background() {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < rtest::kSceneH; ++y)
        for (int32_t x = 0; x < rtest::kSceneW; ++x)
            v.push_back(rtest::SceneBackground(x, y));
    return v;
}

TEST(RenderOnScreenBitmap, SoftwareEngineGivesTheNativeBytes) {
    cScreenBitmap target(rtest::kSceneW, rtest::kSceneH);
    ASSERT_TRUE(target.Ok());
    if (target.BitsPerPixel() < 24)
        GTEST_SKIP() << "the screen has fewer than 24 bits per pixel: colours would be reduced";
    target.Put(Background());
    ASSERT_EQ(target.Get(), Background());
    ASSERT_TRUE(rtest::DrawScene(target.DC()));
    EXPECT_EQ(rtest::Fnv1a(target.Get()), rtest::kSceneHash);
}

TEST(RenderOnScreenBitmap, AlphaBlendIsPlausible) {
    // Premultiplied (0, 0, 128, 128) over white through the system's AlphaBlend: (127, 127, 255)
    // within a step, at full and at half opacity (c = 127: about 191 and 255).
    auto img = rtest::MakeImage(4, 4);
    rtest::Fill(*img, rtest::Word(128, 128, 0, 0));
    img->isAlphaBlendFriendly(true);
    ASSERT_TRUE(img->isAlphaBlendFriendly());
    cScreenBitmap target(8, 4);
    ASSERT_TRUE(target.Ok());
    target.Put(std::vector<uint32_t>(32, 0xFFFFFFu));
    ASSERT_TRUE(img->Render(target.DC(), 0, 0));
    ASSERT_TRUE(img->Render(target.DC(), Draw().Dest(4, 0, 0, 0).Opacity(50)));
    const std::vector<uint32_t> px = target.Get();
    EXPECT_NEAR(double(px[0] & 0xFF), 127.0, 1.0);
    EXPECT_NEAR(double(px[0] >> 16), 255.0, 1.0);
    EXPECT_NEAR(double(px[4] & 0xFF), 191.0, 2.0);
    EXPECT_NEAR(double(px[4] >> 16), 255.0, 1.0);
}

} // namespace
