// The image buffer's load limits: every reader holds the size its header declares against them
// before it allocates anything large, a refusal says so with that size, and the defaults are the
// buffer's own bounds. "Before it allocates anything large" is checked on this program's
// operator new, which records the largest request made during the load.
#include "alloc_hook.h"
#include "image/c32bpp_dib.h"
#include "tests/core/png_test_builder.h"
#include "tests/core/reader_test_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A GIF whose one frame declares w x h but holds only a few indexes.
Bytes DeclaredGif(uint16_t w, uint16_t h) {
    rdtest::GifDesc d;
    d.globalTable = {0xFF0000, 0x00FF00};
    rdtest::GifFrame f;
    f.width = w;
    f.height = h;
    f.indexes = Bytes(64, 1);
    d.frames = {f};
    return rdtest::PadTo(rdtest::MakeGif(d), 64);
}

// A PNG whose header declares w x h, with a little image data.
Bytes DeclaredPng(uint32_t w, uint32_t h) {
    return pngtest::MakePng({pngtest::Ihdr(w, h, 8, 6), pngtest::Idat(Bytes(64, 0)), pngtest::Iend()});
}

// A 32-bit bitmap whose header declares w x h over 64 bytes of rows.
Bytes DeclaredBmp32(int32_t w, int32_t h) {
    rdtest::BmpDesc d;
    d.width = w;
    d.height = h;
    d.bitCount = 32;
    d.data = Bytes(64, 0x80);
    return rdtest::MakeBmp(d);
}

// A run-length bitmap that holds only the end-of-bitmap mark.
Bytes DeclaredRle8(int32_t w, int32_t h) {
    rdtest::BmpDesc d;
    d.width = w;
    d.height = h;
    d.bitCount = 8;
    d.compression = 1;
    d.palette = {0x000000, 0xFFFFFF};
    d.data = {0, 1};
    return rdtest::PadTo(rdtest::MakeBmp(d), 64);
}

// An icon whose one entry is a PNG declaring w x h.
Bytes IconWithPng(uint32_t w, uint32_t h) {
    rdtest::IconEntry e;
    e.bitCount = 32;
    e.data = DeclaredPng(w, h);
    return rdtest::MakeIco(1, {e});
}

struct sHuge {
    const char* name;
    Bytes bytes;
    int64_t width, height;
};

// Each format's "huge declared size": far beyond the limit, in a file of a few hundred bytes.
TEST(LoadLimits, HugeDeclaredSizeIsRefusedBeforeAnyLargeAllocation) {
    const sHuge cases[] = {
        {"png", DeclaredPng(20000, 20000), 20000, 20000},
        {"gif", DeclaredGif(20000, 20000), 20000, 20000},
        {"bmp 32-bit", DeclaredBmp32(30000, 30000), 30000, 30000},
        {"bmp 32-bit top-down", DeclaredBmp32(30000, -30000), 30000, 30000},
        {"bmp run-length", DeclaredRle8(23000, 23000), 23000, 23000},
        {"icon with a png", IconWithPng(20000, 20000), 20000, 20000},
    };
    sLoadLimits limits;
    limits.maxPixels = uint64_t(1) << 20;
    for (const sHuge& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 56u);
        c32bppDIB dib;
        dib.SetLoadLimits(limits);
        bool loaded;
        size_t largest;
        {
            const cAllocWatch watch;
            loaded = dib.LoadPicture_Stream(c.bytes);
            largest = watch.Largest();
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(dib.Handle(), 0u);
        EXPECT_TRUE(dib.LoadRefusedBySize());
        EXPECT_EQ(dib.RefusedWidth(), c.width);
        EXPECT_EQ(dib.RefusedHeight(), c.height);
        EXPECT_LT(largest, size_t(64) << 10);
    }
}

// Real images at the limit load; one pixel fewer in the limit refuses them. The byte limit counts
// the image's own bytes and what the reader needs besides.
TEST(LoadLimits, ExactlyAtTheLimitLoadsOneBelowIsRefused) {
    rdtest::IconBitmap icon = rdtest::Solid32(24, 20, 0x80FF8000);
    const sHuge cases[] = {
        {"png", pngtest::SolidPng(30, 20, 10, 20, 30, 255), 30, 20},
        {"gif",
         [] {
             rdtest::GifDesc d;
             d.globalTable = {0xFF0000, 0x00FF00};
             rdtest::GifFrame f;
             f.width = 25;
             f.height = 8;
             f.indexes = Bytes(200, 1);
             d.frames = {f};
             return rdtest::PadTo(rdtest::MakeGif(d), 64);
         }(),
         25, 8},
        {"bmp", rdtest::Bmp32(std::vector<std::vector<uint32_t>>(7, std::vector<uint32_t>(9, 0xFF102030))), 9, 7},
        {"icon", rdtest::MakeIco(1, {rdtest::BitmapEntry(icon)}), 24, 20},
    };
    for (const sHuge& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t pixels = uint64_t(c.width * c.height);
        for (uint64_t limit : {pixels, pixels - 1}) {
            sLoadLimits limits;
            limits.maxPixels = limit;
            c32bppDIB dib;
            dib.SetLoadLimits(limits);
            const bool loaded = dib.LoadPicture_Stream(c.bytes);
            EXPECT_EQ(loaded, limit == pixels) << "limit " << limit;
            EXPECT_EQ(dib.LoadRefusedBySize(), limit != pixels);
            if (loaded) {
                EXPECT_EQ(dib.Width(), c.width);
                EXPECT_EQ(dib.Height(), c.height);
            }
        }
        sLoadLimits bytes;
        bytes.maxBytes = 4 * pixels - 1;
        c32bppDIB tight;
        tight.SetLoadLimits(bytes);
        EXPECT_FALSE(tight.LoadPicture_Stream(c.bytes));
        EXPECT_TRUE(tight.LoadRefusedBySize());
        bytes.maxBytes = 4 * pixels + (1 << 20);
        c32bppDIB roomy;
        roomy.SetLoadLimits(bytes);
        EXPECT_TRUE(roomy.LoadPicture_Stream(c.bytes));
    }
}

TEST(LoadLimits, DefaultsAreTheBuffersOwnBoundsAndARefusalIsForgottenByTheNextLoad) {
    c32bppDIB dib;
    EXPECT_EQ(dib.LoadLimits().maxPixels, uint64_t(0x7FFFFFFF / 4));
    EXPECT_EQ(dib.LoadLimits().maxBytes, UINT64_MAX);
    // 4 x Width x Height must fit a signed 32-bit number, as InitializeDIB requires.
    EXPECT_TRUE(dib.LoadLimits().Allows(23170, 23170));
    EXPECT_FALSE(dib.LoadLimits().Allows(23171, 23170));
    EXPECT_TRUE(dib.LoadLimits().Allows(0x7FFFFFFF / 4, 1));
    EXPECT_FALSE(dib.LoadLimits().Allows(0x7FFFFFFF / 4 + 1, 1));
    EXPECT_FALSE(dib.LoadLimits().Allows(0, 5));
    EXPECT_FALSE(dib.LoadLimits().Allows(5, 0));
    EXPECT_TRUE(dib.LoadLimits().Allows(5, -5));

    sLoadLimits small;
    small.maxPixels = 100;
    dib.SetLoadLimits(small);
    EXPECT_FALSE(dib.LoadPicture_Stream(pngtest::SolidPng(11, 10, 1, 2, 3, 255)));
    EXPECT_TRUE(dib.LoadRefusedBySize());
    EXPECT_TRUE(dib.LoadPicture_Stream(pngtest::SolidPng(10, 10, 1, 2, 3, 255)));
    EXPECT_FALSE(dib.LoadRefusedBySize());
    // A damaged header is not a refusal for size.
    EXPECT_FALSE(dib.LoadPicture_Stream(DeclaredBmp32(0, 5)));
    EXPECT_FALSE(dib.LoadRefusedBySize());
}

} // namespace
