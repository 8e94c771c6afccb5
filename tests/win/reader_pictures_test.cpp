// The Windows-only image sources of the loading pipeline: picture objects from bytes and handles,
// bitmap, metafile, icon and cursor handles, and the program's own resources. Each test builds its
// GDI objects itself and checks the buffer that comes out of them.
#include "formats/bmp_parser.h"
#include "formats/ico_parser.h"
#include "formats/picture_helpers.h"
#include "image/c32bpp_dib.h"
#include "platform/picture.h"

#include "../core/png_test_builder.h"
#include "../core/reader_test_builders.h"
#include "emf_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

using namespace rdtest;

plat::hGdi H(const void* h) { return reinterpret_cast<plat::hGdi>(h); }

// A 32-bpp DIB section of 0xAARRGGBB pixels given top row first; the caller deletes it.
HBITMAP Dib32(const std::vector<std::vector<uint32_t>>& argb, bool topDown = false) {
    const int w = int(argb[0].size()), h = int(argb.size());
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = topDown ? -h : h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp)
        return nullptr;
    uint32_t* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[(topDown ? y : h - 1 - y) * w + x] = argb[size_t(y)][size_t(x)];
    return bmp;
}

// A monochrome bitmap of w x h bits given top row first (1 = set); the caller deletes it.
HBITMAP Mono(const std::vector<std::vector<int>>& rows) {
    const int w = int(rows[0].size()), h = int(rows.size());
    const int stride = ((w + 15) / 16) * 2; // CreateBitmap rows are word-aligned
    std::vector<uint8_t> bits(size_t(stride * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[size_t(y)][size_t(x)])
                bits[size_t(y * stride + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return CreateBitmap(w, h, 1, 1, bits.data());
}

HICON MakeIcon(HBITMAP color, HBITMAP mask, bool isIcon) {
    ICONINFO ii = {};
    ii.fIcon = isIcon ? TRUE : FALSE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    if (color)
        DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

std::vector<std::vector<int>> Zeros(int w, int h) {
    return std::vector<std::vector<int>>(size_t(h), std::vector<int>(size_t(w), 0));
}

// --- picture objects from bytes ------------------------------------------------------------------

TEST(PictureFromBytes, LoadsWhatTheSystemReads) {
    BmpDesc s;
    s.width = 3;
    s.height = 2;
    s.bitCount = 24;
    s.data = PackRows(3, {{0xFF0000, 0, 0}, {0, 0, 0}}, 24);
    const Bytes ico = MakeIco(1, {BitmapEntry(Solid32(16, 16, 0xFF00FF00))});
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t type;
    };
    const Case cases[] = {
        {"Bitmap", MakeBmp(s), plat::kPicBitmap},
        {"Icon", ico, plat::kPicIcon},
        {"Noise", Bytes(100, 0x33), plat::kPicNone},
    };
    ASSERT_TRUE(plat::HasPictureLoader());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes arr(5, 0xEE);
        arr.insert(arr.end(), c.bytes.begin(), c.bytes.end());
        const plat::cPicture pic = PictureFromBytes(arr, 5, int32_t(c.bytes.size()));
        if (c.type == plat::kPicNone) {
            EXPECT_TRUE(pic.Empty());
            continue;
        }
        ASSERT_FALSE(pic.Empty());
        EXPECT_EQ(pic.Type(), c.type);
        EXPECT_NE(pic.Handle(), 0u);
        EXPECT_GT(pic.Width(), 0);
    }
}

TEST(PictureFromBytes, RangesOutsideTheArrayGiveNothing) {
    const Bytes bmp = Bmp32({{0xFF000000, 0xFF000000}});
    EXPECT_TRUE(PictureFromBytes(bmp, -1, 10).Empty());
    EXPECT_TRUE(PictureFromBytes(bmp, 0, 0).Empty());
    EXPECT_TRUE(PictureFromBytes(bmp, 0, int32_t(bmp.size()) + 1).Empty());
    EXPECT_TRUE(PictureFromBytes(bmp, int32_t(bmp.size()), 1).Empty());
    EXPECT_FALSE(PictureFromBytes(bmp, 0, int32_t(bmp.size())).Empty());
}

// Bitmaps the direct path does not read go to the system picture loader, but damaged ones never
// do: the loader trusts their headers' sizes (Wine's crashes on some of them). Each case here is
// refused without asking the loader, though the loader makes a picture of the same file with its
// missing bytes present as zeros; the whole file loads.
TEST(BitmapFallback, DamagedBitmapsNeverReachTheSystemLoader) {
    auto bitmap = [](int32_t w, int32_t h, uint16_t bits, uint32_t compression, Bytes data) {
        BmpDesc d;
        d.width = w;
        d.height = h;
        d.bitCount = bits;
        d.compression = compression;
        if (bits <= 8)
            d.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        d.data = std::move(data);
        return PadTo(MakeBmp(d), 60);
    };
    const Bytes rows24 = PackRows(3, {{0xFF0000, 0x00FF00, 0x0000FF}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 24);
    const Bytes cut = bitmap(3, 4, 24, 0, Bytes(rows24.begin(), rows24.begin() + 12));
    Bytes whole = cut;
    whole.resize(54 + 48, 0);
    Set32(whole, 2, uint32_t(whole.size()));
    ASSERT_FALSE(PictureFromBytes(whole, 0, int32_t(whole.size())).Empty());
    c32bppDIB dib;
    EXPECT_FALSE(cBMPparser().LoadStream(cut, dib, 0, int32_t(cut.size())));
    EXPECT_EQ(dib.Handle(), 0u);
    EXPECT_TRUE(cBMPparser().LoadStream(whole, dib, 0, int32_t(whole.size())));
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.Height(), 4);

    const Bytes rle = {4, 1, 0, 0, 4, 2, 0, 1};
    Bytes rleNoSize = bitmap(4, 2, 8, 1, rle);
    Set32(rleNoSize, 34, 0);
    Bytes rleLong = bitmap(4, 2, 8, 1, rle);
    Set32(rleLong, 34, 40);
    for (const Bytes& b : {rleNoSize, rleLong}) {
        c32bppDIB d;
        EXPECT_FALSE(cBMPparser().LoadStream(b, d, 0, int32_t(b.size())));
        EXPECT_EQ(d.Handle(), 0u);
    }
    for (const auto& size : {std::pair<int32_t, int32_t>{0, 4}, {-3, 4}, {3, 0}}) {
        SCOPED_TRACE(::testing::Message() << size.first << " x " << size.second);
        c32bppDIB d;
        EXPECT_FALSE(cBMPparser().LoadStream(bitmap(size.first, size.second, 24, 0, rows24), d, 0, 200));
        EXPECT_EQ(d.Handle(), 0u);
    }
}

TEST(LoadPictureStdPicture, BitmapAndIconPictures) {
    BmpDesc s;
    s.width = 2;
    s.height = 2;
    s.bitCount = 8;
    s.palette = {0x0000FF, 0xFFFF00};
    s.data = PackRows(2, {{0, 1}, {1, 0}}, 8);
    const Bytes bmp = MakeBmp(s);
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_StdPicture(PictureFromBytes(bmp, 0, int32_t(bmp.size()))));
    EXPECT_EQ(dib.ImageType(), ikBitmap);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(PixelAt(dib, 0, 0), Opaque(0x0000FF));
    EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0xFFFF00));

    IconBitmap ib;
    ib.width = 16;
    ib.height = 16;
    ib.bitCount = 4;
    ib.palette = {0x000000, 0x00FF00};
    ib.rows.assign(16, std::vector<uint32_t>(16, 1));
    ib.mask.assign(16, std::vector<uint32_t>(16, 0));
    ib.mask[0][0] = 1;
    const Bytes ico = MakeIco(1, {BitmapEntry(ib)});
    ASSERT_TRUE(dib.LoadPicture_StdPicture(PictureFromBytes(ico, 0, int32_t(ico.size()))));
    EXPECT_EQ(dib.ImageType(), ikIcon);
    EXPECT_TRUE(dib.Alpha());
    EXPECT_EQ(PixelAt(dib, 0, 0), kClear);
    EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0x00FF00));
}

// --- bitmap handles ------------------------------------------------------------------------------

TEST(LoadPictureByHandle, ThirtyTwoBitSectionsKeepTheirAlpha) {
    const std::vector<std::vector<uint32_t>> px = {{0x80FF0000, 0xFF00FF00}, {0x00FFFFFF, 0xFF000080}};
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        HBITMAP bmp = Dib32(px, topDown);
        ASSERT_NE(bmp, nullptr);
        c32bppDIB dib;
        ASSERT_TRUE(dib.LoadPicture_ByHandle(H(bmp)));
        EXPECT_EQ(dib.ImageType(), ikBitmapAlpha);
        EXPECT_TRUE(dib.Alpha());
        EXPECT_EQ(PixelAt(dib, 0, 0), (Px{0, 0, 128, 128}));
        EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0x00FF00));
        EXPECT_EQ(PixelAt(dib, 0, 1), kClear);
        EXPECT_EQ(PixelAt(dib, 1, 1), Opaque(0x000080));
        // The handle stays the caller's.
        EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));
        DeleteObject(bmp);
    }
}

TEST(LoadPictureByHandle, DeviceBitmapsReadThroughTheSystem) {
    // A 32-bit device bitmap has no bits pointer: its pixels come through GetDIBits.
    const uint32_t px[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}; // bottom row first
    HBITMAP ddb = CreateBitmap(2, 2, 1, 32, px);
    ASSERT_NE(ddb, nullptr);
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ByHandle(H(ddb)));
    EXPECT_EQ(dib.Width(), 2);
    EXPECT_EQ(dib.ImageType(), ikBitmap);
    EXPECT_FALSE(dib.Alpha());
    // CreateBitmap rows run top-down.
    EXPECT_EQ(PixelAt(dib, 0, 0), Opaque(0x0000FF));
    EXPECT_EQ(PixelAt(dib, 1, 1), Opaque(0xFFFFFF));
    DeleteObject(ddb);

    // A 24-bit section is copied with BitBlt and comes out opaque.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib24 = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib24, nullptr);
    const uint8_t row[8] = {0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0, 0, 0};
    std::memcpy(bits, row, sizeof row);
    ASSERT_TRUE(dib.LoadPicture_ByHandle(H(dib24)));
    EXPECT_EQ(dib.ImageType(), ikBitmap);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(PixelAt(dib, 0, 0), Opaque(0x302010));
    EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0xD0E0F0));
    DeleteObject(dib24);
}

TEST(LoadPictureByHandle, NotAnImageHandle) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_FALSE(dib.LoadPicture_ByHandle(H(brush)));
    EXPECT_EQ(dib.Handle(), 0u);
    DeleteObject(brush);
}

// --- metafiles -----------------------------------------------------------------------------------

// Left half red, right half untouched; 48 x 48 pixels at the screen's 96 dots per inch.
HENHMETAFILE HalfRedEmf() { return SquareEmfWithFill(48, {0, 0, 24, 48}, RGB(255, 0, 0)); }

void ExpectHalfRed(const c32bppDIB& dib, int32_t type) {
    ASSERT_EQ(dib.Width(), 48);
    ASSERT_EQ(dib.Height(), 48);
    EXPECT_EQ(dib.ImageType(), type);
    EXPECT_TRUE(dib.Alpha()); // the undrawn half shows through
    EXPECT_EQ(PixelAt(dib, 8, 24), Opaque(0xFF0000));
    EXPECT_EQ(PixelAt(dib, 40, 24), kClear);
}

TEST(Metafiles, EnhancedMetafilePictureIsTransparentWhereNothingWasDrawn) {
    HENHMETAFILE emf = HalfRedEmf();
    ASSERT_NE(emf, nullptr);
    const plat::cPicture pic = PictureFromHandle(H(emf), plat::kPicEnhMetafile);
    ASSERT_FALSE(pic.Empty());
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_StdPicture(pic));
    ExpectHalfRed(dib, ikEnhMetafile);
}

TEST(Metafiles, HandlesAreConsumed) {
    HENHMETAFILE emf = HalfRedEmf();
    ASSERT_NE(emf, nullptr);
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ByHandle(H(emf)));
    ExpectHalfRed(dib, ikEnhMetafile);
    EXPECT_EQ(GetObjectType(emf), 0u); // destroyed with the picture that wrapped it

    // A plain metafile carries its size only in its window extent.
    HDC dc = CreateMetaFileW(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 48, 48, nullptr);
    RECT left = {0, 0, 24, 48};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &left, red);
    DeleteObject(red);
    HMETAFILE wmf = CloseMetaFile(dc);
    ASSERT_NE(wmf, nullptr);
    ASSERT_TRUE(dib.LoadPicture_ByHandle(H(wmf)));
    ExpectHalfRed(dib, ikMetafile);
    EXPECT_EQ(GetObjectType(wmf), 0u);
}

// --- icon and cursor handles ---------------------------------------------------------------------

struct IconHandleCase {
    const char* name;
    bool isIcon;
    bool alphaColour; // a 32-bit colour bitmap whose fourth byte is used
    bool monochrome;  // no colour bitmap at all
    int32_t wantType;
    Px wantMasked, wantPlain;
};

const IconHandleCase kIconHandles[] = {
    {"AlphaIcon", true, true, false, ikIconAlpha, Px{0, 0, 128, 128}, Opaque(0x00FF00)},
    {"AlphaCursor", false, true, false, ikCursorAlpha, Px{0, 0, 128, 128}, Opaque(0x00FF00)},
    {"MaskedIcon", true, false, false, ikIcon, kClear, Opaque(0x00FF00)},
    {"MaskedCursor", false, false, false, ikCursor, kClear, Opaque(0x00FF00)},
    {"MonochromeIcon", true, false, true, ikIcon, kClear, Opaque(0xFFFFFF)},
};

class IconHandles : public ::testing::TestWithParam<IconHandleCase> {};

// Pixel (0, 0) is masked (or half transparent), pixel (1, 0) plain.
TEST_P(IconHandles, ConvertWithTheirMaskOrAlpha) {
    const IconHandleCase& c = GetParam();
    std::vector<std::vector<int>> mask = Zeros(16, 16);
    HBITMAP color = nullptr;
    if (c.monochrome) {
        // AND half on top, XOR half below: (0, 0) transparent, the rest white.
        std::vector<std::vector<int>> both = Zeros(16, 32);
        both[0][0] = 1;
        for (int y = 16; y < 32; ++y)
            for (int x = 0; x < 16; ++x)
                both[size_t(y)][size_t(x)] = (x == 0 && y == 16) ? 0 : 1;
        mask = both;
    } else {
        std::vector<std::vector<uint32_t>> px(16, std::vector<uint32_t>(16, c.alphaColour ? 0xFF00FF00 : 0x0000FF00));
        px[0][0] = c.alphaColour ? 0x80FF0000 : 0x00FF0000;
        if (!c.alphaColour)
            mask[0][0] = 1;
        color = Dib32(px);
    }
    HICON icon = MakeIcon(color, Mono(mask), c.isIcon);
    ASSERT_NE(icon, nullptr);
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ByHandle(H(icon)));
    EXPECT_EQ(dib.Width(), 16);
    EXPECT_EQ(dib.Height(), 16);
    EXPECT_EQ(dib.ImageType(), c.wantType);
    EXPECT_TRUE(dib.Alpha());
    EXPECT_EQ(PixelAt(dib, 0, 0), c.wantMasked);
    EXPECT_EQ(PixelAt(dib, 1, 0), c.wantPlain);
    EXPECT_EQ(PixelAt(dib, 15, 15), c.wantPlain);

    // The icon reader describes the one image it converted; the handle stays usable.
    cICOparser ico;
    c32bppDIB again;
    ASSERT_TRUE(ico.ConvertstdPicTo32bpp(H(icon), again));
    EXPECT_EQ(ico.IconCount(), 1);
    EXPECT_EQ(ico.Width(1), 16);
    EXPECT_EQ(ico.FileType(), c.isIcon ? 1 : 2);
    EXPECT_TRUE(DestroyIcon(icon));
}
INSTANTIATE_TEST_SUITE_P(Cases, IconHandles, ::testing::ValuesIn(kIconHandles),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IconHandles, MaskWithoutAnySetBitIsOpaque) {
    std::vector<std::vector<uint32_t>> px(8, std::vector<uint32_t>(8, 0x00123456));
    HICON icon = MakeIcon(Dib32(px), Mono(Zeros(8, 8)), true);
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ByHandle(H(icon)));
    EXPECT_EQ(dib.ImageType(), ikIcon);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(PixelAt(dib, 3, 3), Opaque(0x123456));
    DestroyIcon(icon);
}

// --- resources of the program --------------------------------------------------------------------

TEST(LoadPictureResource, CustomTypesAreReadAsBytes) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_Resource(101, "VLMPNG"));
    EXPECT_EQ(dib.ImageType(), ikPNG);
    EXPECT_EQ(dib.Width(), 128);
    EXPECT_TRUE(dib.OriginalBytes().empty()); // resources are never retained
    ASSERT_TRUE(dib.LoadPicture_Resource("LOGO_BY_NAME", "VLMPNG", plat::ProgramModule()));
    EXPECT_EQ(dib.ImageType(), ikPNG);
    // A start and length pick a part of the resource's bytes; a part too short is refused.
    EXPECT_FALSE(dib.LoadPicture_Resource(101, "VLMPNG", 0, 0, 0, 0, 40));
    EXPECT_FALSE(dib.LoadPicture_Resource(102, "VLMPNG"));
}

TEST(LoadPictureResource, PictureResources) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_Resource(201, 0)); // bitmap: a 32-bit file with straight alpha
    EXPECT_EQ(dib.Width(), 4);
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.ImageType(), ikBitmapAlpha);
    EXPECT_EQ(PixelAt(dib, 0, 0), (Px{0, 0, 128, 128}));
    EXPECT_EQ(PixelAt(dib, 2, 0), kClear);

    ASSERT_TRUE(dib.LoadPicture_Resource(301, 1)); // icon of 256 colours with masks
    EXPECT_EQ(dib.ImageType(), ikIcon);
    EXPECT_GT(dib.Width(), 0);
    ASSERT_TRUE(dib.LoadPicture_Resource("NAMED_ICON", 1));
    EXPECT_EQ(dib.ImageType(), ikIcon);

    ASSERT_TRUE(dib.LoadPicture_Resource(401, 2)); // cursor
    EXPECT_EQ(dib.ImageType(), ikCursor);

    EXPECT_FALSE(dib.LoadPicture_Resource(999, 1));
    EXPECT_FALSE(dib.LoadPicture_Resource(301, 7)); // no such picture kind
}

} // namespace
