// The image buffer's state machine: creation, erasing, destruction, the kept DC and the flags.
#include "image/c32bpp_dib.h"
#include "image/gdiplus_bridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checks every pixel byte, treating the buffer as Width × Height pixels of 4 bytes each with no
// row padding. The product is formed in size_t rather than in int.
bool AllZero(const c32bppDIB& dib) {
    const uint8_t* p = dib.BitsPointer();
    for (size_t i = 0, n = size_t(dib.Width()) * dib.Height() * 4; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// One InitializeDIB call: the requested size, whether the call must succeed, and the Width and
// Height expected afterwards, which are 0 and 0 whenever it fails.
struct InitCase {
    const char* name;
    int32_t width, height;
    bool ok;
    int32_t wantW, wantH;
};
// The failing sizes cover a zero or negative width, a zero height and byte counts too large to
// hold. For example, 32768 × 16384 × 4 bytes is 2^31, one more than INT32_MAX, and the magnitude
// of INT32_MIN does not fit in int32_t at all. A negative height succeeds, with its magnitude
// reported as Height.
const InitCase kInitCases[] = {
    {"Plain", 10, 5, true, 10, 5},
    {"NegativeHeightIsBottomUp", 10, -5, true, 10, 5},
    {"ZeroWidth", 0, 5, false, 0, 0},
    {"NegativeWidth", -1, 5, false, 0, 0},
    {"ZeroHeight", 5, 0, false, 0, 0},
    {"ByteCountOverflows", 32768, 16384, false, 0, 0},
    {"ByteCountOverflowsEven64Bits", INT32_MAX, INT32_MAX, false, 0, 0},
    {"ByteCountOverflowsNegativeHeight", INT32_MAX, -INT32_MAX, false, 0, 0},
    {"LargestHeightMagnitude", 1, INT32_MIN, false, 0, 0},
};

class InitializeDIB : public ::testing::TestWithParam<InitCase> {};

// Every case starts from a live 3 × 3 image. A failing call must therefore visibly reset width,
// height, handle, bits pointer, type and alpha, rather than keep the old image's values.
TEST_P(InitializeDIB, SizesAndFailures) {
    const InitCase& c = GetParam();
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(3, 3)); // a previous image is always destroyed first
    EXPECT_EQ(dib.InitializeDIB(c.width, c.height), c.ok);
    EXPECT_EQ(dib.Width(), c.wantW);
    EXPECT_EQ(dib.Height(), c.wantH);
    if (c.ok) {
        EXPECT_NE(dib.Handle(), 0u);
        EXPECT_TRUE(dib.Alpha());
        EXPECT_EQ(dib.ImageType(), ikBlank);
        // The stride has no padding, so a 10-pixel row takes 40 bytes, which is the layout AllZero
        // relies on.
        EXPECT_EQ(dib.scanWidth(), c.wantW * 4);
        EXPECT_TRUE(AllZero(dib));
    } else {
        EXPECT_EQ(dib.Handle(), 0u);
        EXPECT_EQ(dib.BitsPointer(), nullptr);
        // A failed initialisation reports ikNone, unlike a buffer that was never initialised,
        // which reports ikBlank.
        EXPECT_EQ(dib.ImageType(), ikNone);
        EXPECT_FALSE(dib.Alpha());
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, InitializeDIB, ::testing::ValuesIn(kInitCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A new buffer holds no section and no GDI+ token, yet it already reports ikBlank; only a failed
// or destroyed image reports ikNone.
TEST(ImageBuffer, NewBufferIsBlankWithoutImage) {
    c32bppDIB dib;
    EXPECT_EQ(dib.Handle(), 0u);
    EXPECT_EQ(dib.ImageType(), ikBlank);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(dib.gdiToken(), 0u);
    EXPECT_FALSE(dib.ManageOwnDC());
    // GDI+ is on exactly where it starts (never in the native build), and high-quality
    // interpolation comes with it.
    uint32_t token = 0;
    // A separate cGDIPlus probe tells whether GDI+ can start on this system; the token it fills is
    // not used afterwards.
    const bool gdiplus = cGDIPlus().isGDIplusOk(token);
    EXPECT_EQ(dib.isGDIplusEnabled(), gdiplus);
    EXPECT_EQ(dib.HighQualityInterpolation(), gdiplus);
    dib.isGDIplusEnabled(false);
    EXPECT_FALSE(dib.isGDIplusEnabled());
    // Re-enabling cannot turn GDI+ on where the probe found it unavailable, so the getter returns
    // the probe's answer again.
    dib.isGDIplusEnabled(true);
    EXPECT_EQ(dib.isGDIplusEnabled(), gdiplus);
}

TEST(ImageBuffer, TopLeftPixelIsInTheLastMemoryRow) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(4, 3));
    // Rows are bottom-up: image row 0 lives (Height - 1) rows into memory.
    uint8_t* topLeft = dib.BitsPointer() + size_t(dib.Height() - 1) * dib.Width() * 4;
    topLeft[0] = 0x11;
    EXPECT_EQ(dib.BitsPointer()[(3 - 1) * 4 * 4], 0x11);
}

TEST(ImageBuffer, EraseClearsPixelsAndResetsTypeAndAlpha) {
    c32bppDIB dib;
    dib.EraseDIB(); // nothing to erase: no effect, no crash
    EXPECT_EQ(dib.Handle(), 0u);
    ASSERT_TRUE(dib.InitializeDIB(3, 2));
    // Byte 5 lies in the second stored pixel. Together with the changed type and alpha, this gives
    // EraseDIB three separate things to reset.
    dib.BitsPointer()[5] = 200;
    dib.SetImageType(ikPNG);
    dib.SetAlpha(false);
    dib.EraseDIB();
    EXPECT_TRUE(AllZero(dib));
    EXPECT_EQ(dib.ImageType(), ikBlank);
    // Erasing sets alpha back to true even though it was false just before, matching a freshly
    // initialised image.
    EXPECT_TRUE(dib.Alpha());
}

// Original bytes can be kept with no image at all. DestroyDIB then leaves them in place and still
// sets ikNone, but once an image exists, destroying it clears the bytes too.
TEST(ImageBuffer, DestroyEmptiesOriginalBytesOnlyWhenThereWasAnImage) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.SetOriginalBytes({1, 2, 3}));
    dib.DestroyDIB();
    EXPECT_EQ(dib.OriginalBytes().size(), 3u);
    EXPECT_EQ(dib.ImageType(), ikNone);
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    ASSERT_TRUE(dib.SetOriginalBytes({1, 2, 3}));
    dib.DestroyDIB();
    EXPECT_TRUE(dib.OriginalBytes().empty());
}

// Runs once with an unmanaged DC and once with a managed one. A first LoadDIBinDC(true) selects
// the section and remembers the bitmap it replaced. Repeating the call returns the same DC and
// keeps that remembered bitmap, while LoadDIBinDC(false) returns 0 and forgets it.
TEST(ImageBuffer, LoadDIBinDCSelectsOnceAndReleasesByManageOwnDC) {
    for (bool manage : {false, true}) {
        SCOPED_TRACE(manage);
        c32bppDIB dib;
        EXPECT_EQ(dib.LoadDIBinDC(true), 0u); // no image
        dib.ManageOwnDC(manage);
        ASSERT_TRUE(dib.InitializeDIB(2, 2));
        EXPECT_EQ(dib.OwnDC() != 0, manage); // a managed DC is made with the image
        plat::hGdi dc = dib.LoadDIBinDC(true);
        ASSERT_NE(dc, 0u);
        EXPECT_EQ(plat::CurrentBitmap(dc), dib.Handle());
        const plat::hGdi prev = dib.PrevBitmap();
        EXPECT_NE(prev, 0u);
        EXPECT_EQ(dib.LoadDIBinDC(true), dc); // second call selects nothing more
        EXPECT_EQ(dib.PrevBitmap(), prev);
        EXPECT_EQ(dib.LoadDIBinDC(false), 0u);
        EXPECT_EQ(dib.PrevBitmap(), 0u);
        EXPECT_EQ(dib.OwnDC() != 0, manage);
        if (manage) {
            // Releasing puts the remembered bitmap back into the managed DC, and the DC itself
            // stays alive.
            EXPECT_EQ(plat::CurrentBitmap(dib.OwnDC()), prev);
        }
    }
}

// Switching management off while the section is selected deletes the kept DC and forgets the
// replaced bitmap. Switching it on again while an image is present creates a new DC at once.
TEST(ImageBuffer, ManageOwnDCOffReleasesASelectedSection) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    ASSERT_NE(dib.LoadDIBinDC(true), 0u);
    dib.ManageOwnDC(false);
    EXPECT_EQ(dib.OwnDC(), 0u);
    EXPECT_EQ(dib.PrevBitmap(), 0u);
    dib.ManageOwnDC(true);
    EXPECT_NE(dib.OwnDC(), 0u);
    // A new image keeps the managed DC in step: destruction deletes it, creation makes it anew.
    ASSERT_TRUE(dib.InitializeDIB(3, 3));
    EXPECT_NE(dib.OwnDC(), 0u);
}

// Counts live GDI objects around a scope that re-initialises the image while it is selected, then
// destroys the buffer while it is selected again. Any handle left behind by either path changes
// the count.
TEST(ImageBuffer, ReleasesEveryGdiObject) {
    const uint32_t before = plat::LiveGdiObjects();
    {
        c32bppDIB dib;
        dib.ManageOwnDC(true);
        ASSERT_TRUE(dib.InitializeDIB(8, 8));
        ASSERT_NE(dib.LoadDIBinDC(true), 0u);
        ASSERT_TRUE(dib.InitializeDIB(4, 4)); // replaces image and DC while selected
        ASSERT_NE(dib.LoadDIBinDC(true), 0u);
    } // destroyed while selected
    EXPECT_EQ(plat::LiveGdiObjects(), before);
}

// The inputs to StateFlagsFor in argument order (platform id, major version, minor version and
// service pack), followed by the flag set expected back.
struct FlagCase {
    const char* name;
    uint32_t platformId, major, minor, sp;
    uint32_t want;
};
// On platform 1, version 4.10 gets the AlphaBlend-usable and Win9x flags, while 4.0 gets only
// NoGDIplus. On platform 2, major version 5 gets AlphaBlend usable and on; major version 4 gets
// NoGDIplus below service pack 6 and no flags from service pack 6.
const FlagCase kFlagCases[] = {
    {"Win98", 1, 4, 10, 0, c32bppDIB::flagAlphaBlendUsable | c32bppDIB::flagWin9x},
    {"Win95", 1, 4, 0, 0, c32bppDIB::flagNoGDIplus},
    {"Win2000OrLater", 2, 5, 0, 0, c32bppDIB::flagAlphaBlendUsable | c32bppDIB::flagAlphaBlendOn},
    {"NT4BeforeSP6", 2, 4, 0, 5, c32bppDIB::flagNoGDIplus},
    {"NT4SP6", 2, 4, 0, 6, 0},
};
class StateFlags : public ::testing::TestWithParam<FlagCase> {};
TEST_P(StateFlags, FollowTheSystemVersion) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(c32bppDIB::StateFlagsFor(c.platformId, c.major, c.minor, c.sp), c.want);
}
INSTANTIATE_TEST_SUITE_P(Cases, StateFlags, ::testing::ValuesIn(kFlagCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The setter turns AlphaBlend on only when flagAlphaBlendUsable is already set. Turning it off
// leaves exactly that usable bit, as the final check on the whole flag word shows.
TEST(ImageBuffer, AlphaBlendSwitchHonoursUsability) {
    c32bppDIB dib;
    dib.SetStateFlagsForTest(0);
    dib.isAlphaBlendFriendly(true);
    EXPECT_FALSE(dib.isAlphaBlendFriendly());
    dib.SetStateFlagsForTest(c32bppDIB::flagAlphaBlendUsable);
    dib.isAlphaBlendFriendly(true);
    EXPECT_TRUE(dib.isAlphaBlendFriendly());
    dib.isAlphaBlendFriendly(false);
    EXPECT_FALSE(dib.isAlphaBlendFriendly());
    EXPECT_EQ(dib.StateFlags(), uint32_t(c32bppDIB::flagAlphaBlendUsable));
}

TEST(ImageBuffer, ZlibIsFoundOnBothBuilds) {
    // The native build has the system's libz, Wine and the release zip a zlib1.dll.
    c32bppDIB dib;
    EXPECT_TRUE(dib.isZlibEnabled());
}

// Sources shorter than 57 bytes are refused before any reader runs and leave the image alone;
// longer ones reach the dispatch, which empties the buffer first.
TEST(LoadingPipeline, MinimumSourceLength) {
    // Starts from a 2 × 2 image, so each refusal can be seen to keep it, and the one source that
    // passes the length check can be seen to empty it.
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    EXPECT_FALSE(dib.LoadPicture_Stream(std::vector<uint8_t>(56, 0x42)));
    EXPECT_NE(dib.Handle(), 0u);
    EXPECT_FALSE(dib.LoadPicture_Stream(std::vector<uint8_t>()));
    EXPECT_NE(dib.Handle(), 0u);
    // A start past the array, or a range left shorter than the minimum, is refused the same way.
    EXPECT_FALSE(dib.LoadPicture_Stream(std::vector<uint8_t>(100, 0x42), 0, 0, 50));
    EXPECT_NE(dib.Handle(), 0u);
    // At 57 bytes the length check passes but the load still fails, and the image emptied before
    // dispatch stays empty with ikNone.
    EXPECT_FALSE(dib.LoadPicture_Stream(std::vector<uint8_t>(57, 0x42)));
    EXPECT_EQ(dib.Handle(), 0u);
    EXPECT_EQ(dib.ImageType(), ikNone);
}

// Applies the same 57-byte threshold to file contents: a 56-byte file leaves the 2 × 2 image in
// place, while a 57-byte file reaches the dispatch and loses it.
TEST(LoadingPipeline, ShortOrMissingFilesAreRefusedUntouched) {
    const std::string path = ::testing::TempDir() + "velmora_short.bin";
    for (size_t size : {size_t(56), size_t(57)}) {
        SCOPED_TRACE(size);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(std::string(size, 'x').data(), 1, size, f);
        std::fclose(f);
        c32bppDIB dib;
        ASSERT_TRUE(dib.InitializeDIB(2, 2));
        EXPECT_FALSE(dib.LoadPicture_File(path));
        EXPECT_EQ(dib.Handle() != 0, size == 56);
    }
    // After removal the path names no file, and loading it is refused with the image kept.
    std::remove(path.c_str());
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    EXPECT_FALSE(dib.LoadPicture_File(path));
    EXPECT_NE(dib.Handle(), 0u);
}

// With no source bytes kept, reloading from the original format fails and leaves the current image
// in place.
TEST(LoadingPipeline, ReloadWithoutRetainedBytesKeepsTheImage) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    EXPECT_FALSE(dib.LoadPicture_FromOrignalFormat());
    EXPECT_NE(dib.Handle(), 0u);
}

} // namespace
