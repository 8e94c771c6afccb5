// Saving the image buffer: the bitmap file's exact bytes at 24 and 32 bits, PNG saving and loading
// back through the loading pipeline, and the kept source bytes.
#include "image/c32bpp_dib.h"
#include "reader_test_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using rdtest::Bytes;

uint32_t LE32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A 3 x 2 buffer whose every byte differs: byte i of the stored pixels is 10 + i, alpha byte 255
// unless `alpha` (then alpha = 200 and the colours stay below it).
void Fill3x2(c32bppDIB& dib, bool alpha) {
    ASSERT_TRUE(dib.InitializeDIB(3, 2));
    uint8_t* p = dib.BitsPointer();
    for (int i = 0; i < 24; ++i)
        p[i] = uint8_t(i % 4 == 3 ? (alpha ? 200 : 255) : 10 + i);
    dib.SetAlpha(alpha);
}

TEST(SaveToStream, OpaqueImageIs24BitWithPaddedRows) {
    c32bppDIB dib;
    Fill3x2(dib, false);
    Bytes out = {1, 2};
    ASSERT_TRUE(dib.SaveToStream(out));
    ASSERT_EQ(out.size(), 78u);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    EXPECT_EQ(LE32(out, 2), 78u);
    EXPECT_EQ(LE32(out, 6), 0u);
    EXPECT_EQ(LE32(out, 10), 54u);
    EXPECT_EQ(LE32(out, 14), 40u);
    EXPECT_EQ(LE32(out, 18), 3u);
    EXPECT_EQ(LE32(out, 22), 2u);
    EXPECT_EQ(out[26] | out[27] << 8, 1);
    EXPECT_EQ(out[28] | out[29] << 8, 24);
    EXPECT_EQ(LE32(out, 30), 0u);
    EXPECT_EQ(LE32(out, 34), 24u);
    EXPECT_EQ(Bytes(out.begin() + 38, out.begin() + 54), Bytes(16, 0));
    // The file's first row is the buffer's first (bottom) row: blue, green, red, then 3 zero bytes.
    const Bytes rows = {10, 11, 12, 14, 15, 16, 18, 19, 20, 0, 0, 0, 22, 23, 24, 26, 27, 28, 30, 31, 32, 0, 0, 0};
    EXPECT_EQ(Bytes(out.begin() + 54, out.end()), rows);
}

TEST(SaveToStream, AlphaImageIs32BitAsStored) {
    c32bppDIB dib;
    Fill3x2(dib, true);
    Bytes out;
    ASSERT_TRUE(dib.SaveToStream(out));
    ASSERT_EQ(out.size(), 78u);
    EXPECT_EQ(out[28], 32);
    EXPECT_EQ(LE32(out, 34), 24u);
    EXPECT_EQ(std::memcmp(out.data() + 54, dib.BitsPointer(), 24), 0);
}

TEST(SaveToStream, BitmapLoadsBackToTheSamePixels) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(5, 3));
    for (int i = 0; i < 5 * 3 * 4; ++i)
        dib.BitsPointer()[i] = uint8_t(i % 4 == 3 ? 255 : i * 7);
    Bytes bmp;
    ASSERT_TRUE(dib.SaveToStream(bmp));
    c32bppDIB back;
    ASSERT_TRUE(back.LoadPicture_Stream(bmp));
    ASSERT_EQ(back.Width(), 5);
    ASSERT_EQ(back.Height(), 3);
    EXPECT_EQ(rdtest::BufferBytes(back), rdtest::BufferBytes(dib));
}

TEST(SaveToStream, NoImageLeavesTheArrayAlone) {
    c32bppDIB dib;
    Bytes out = {1, 2, 3};
    EXPECT_FALSE(dib.SaveToStream(out));
    EXPECT_FALSE(dib.SaveToStream_PNG(out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(SaveToStreamPNG, LoadsBackWithTheSameSizeRowsAndPixels) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(4, 3));
    // Distinct rows, half of them transparent, so an upside-down or alpha-losing round trip shows.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = dib.BitsPointer() + (y * 4 + x) * 4;
            const bool visible = (x + y) % 2 == 0;
            p[0] = visible ? uint8_t(40 * y) : 0;
            p[1] = visible ? uint8_t(50 * x) : 0;
            p[2] = visible ? 99 : 0;
            p[3] = visible ? 255 : 0;
        }
    dib.SetAlpha(true);
    Bytes png;
    if (!dib.SaveToStream_PNG(png))
        GTEST_SKIP() << "neither GDI+ nor zlib on this system";
    c32bppDIB back;
    ASSERT_TRUE(back.LoadPicture_Stream(png));
    EXPECT_EQ(back.Width(), 4);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_TRUE(back.Alpha());
    EXPECT_EQ(rdtest::BufferBytes(back), rdtest::BufferBytes(dib));
}

TEST(GetOrginalFormat, GivesTheKeptBytesOnlyWhenAsked) {
    const Bytes file = rdtest::Bmp32({{0xFF102030u, 0xFF405060u}, {0xFF708090u, 0xFFA0B0C0u}});
    c32bppDIB kept;
    ASSERT_TRUE(kept.LoadPicture_Stream(file, 0, 0, 0, 0, /*SaveFormat=*/true));
    Bytes out = {9};
    EXPECT_TRUE(kept.GetOrginalFormat(out));
    EXPECT_EQ(out, file);

    c32bppDIB notKept;
    ASSERT_TRUE(notKept.LoadPicture_Stream(file));
    EXPECT_FALSE(notKept.GetOrginalFormat(out));
    EXPECT_TRUE(out.empty());
}

} // namespace
