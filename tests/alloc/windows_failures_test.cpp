// Failures halfway through, on Windows: an icon handle whose mask cannot be read after its colour
// was, and a GDI+ encoding whose bytes cannot be copied out. This program's operator new refuses
// the one request each of them makes that is larger than the rest.
#ifdef _WIN32
#include "alloc_hook.h"
#include "formats/picture_helpers.h"
#include "image/c32bpp_dib.h"
#include "image/gdiplus_bridge.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

// A side x side icon of opaque colour without an alpha channel, so its mask is read: side / 8
// bytes by side rows. The caller destroys it.
HICON OpaqueIcon(int side) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = side;
    bi.bmiHeader.biHeight = side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color)
        return nullptr;
    uint32_t* p = static_cast<uint32_t*>(bits);
    for (int i = 0; i < side * side; ++i)
        p[i] = 0x00336699; // alpha 0 everywhere: the mask decides
    std::vector<uint8_t> maskBits(size_t(side / 8) * size_t(side), 0);
    HBITMAP mask = CreateBitmap(side, side, 1, 1, maskBits.data());
    ICONINFO ii = {};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// The 128 x 128 icon's mask takes 16 x 128 = 2048 bytes; nothing before it asks for 1 KB.
TEST(FailureHalfway, IconWhoseMaskCannotBeReadGivesNoImage) {
    HICON icon = OpaqueIcon(128);
    ASSERT_NE(icon, nullptr);
    {
        c32bppDIB dib;
        ASSERT_TRUE(dib.LoadPicture_ByHandle(reinterpret_cast<plat::hGdi>(icon)));
        ASSERT_EQ(dib.Width(), 128);
    }
    {
        c32bppDIB dib;
        bool loaded;
        {
            const cAllocWatch watch(1024);
            loaded = dib.LoadPicture_ByHandle(reinterpret_cast<plat::hGdi>(icon));
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(dib.Handle(), 0u);
    }
    // Through a picture object, which owns the icon from here.
    const plat::cPicture pic = PictureFromHandle(reinterpret_cast<plat::hGdi>(icon), plat::kPicIcon);
    ASSERT_FALSE(pic.Empty());
    c32bppDIB dib;
    bool loaded;
    {
        const cAllocWatch watch(1024);
        loaded = dib.LoadPicture_StdPicture(pic);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(dib.Handle(), 0u);
    EXPECT_TRUE(dib.LoadPicture_StdPicture(pic));
}

// GDI+ encodes, but its bytes cannot be copied out: the output holds nothing of what was there.
TEST(FailureHalfway, FailedGdiplusEncodingEmptiesTheOutput) {
    uint32_t token = 0;
    if (!cGDIPlus().isGDIplusOk(token))
        GTEST_SKIP() << "no GDI+ on this system";
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(64, 64));
    uint8_t* p = dib.BitsPointer();
    uint32_t seed = 12345;
    for (int i = 0; i < 64 * 64; ++i, p += 4) {
        seed = seed * 1103515245u + 12345u;
        p[0] = uint8_t(seed >> 24);
        p[1] = uint8_t(seed >> 16);
        p[2] = uint8_t(seed >> 8);
        p[3] = 255;
    }
    std::vector<uint8_t> out;
    ASSERT_TRUE(cGDIPlus().SaveToPNG("", out, dib, 0));
    ASSERT_GT(out.size(), size_t(8192)); // noise does not compress
    out.assign(100, 0xAB);
    bool saved;
    {
        const cAllocWatch watch(8192);
        saved = cGDIPlus().SaveToPNG("", out, dib, 0);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(out.empty());
}

} // namespace
#endif
