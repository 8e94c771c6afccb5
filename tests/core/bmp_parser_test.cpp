// The bitmap reader: 32-bit uncompressed files read directly with their alpha, everything else
// through the system picture loader (our own decoder natively). The same expectations hold on both
// builds, so the Windows run also checks our decoder against the system's.
#include "formats/bmp_parser.h"
#include "image/c32bpp_dib.h"
#include "platform/picture.h"

#include "reader_test_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace rdtest;

bool Load(const Bytes& f, c32bppDIB& dib, int32_t offset = 0, int32_t length = -1) {
    return cBMPparser().LoadStream(f, dib, offset, length < 0 ? int32_t(f.size()) - offset : length);
}

void ExpectPixels(const c32bppDIB& dib, const std::vector<std::vector<Px>>& want) {
    ASSERT_EQ(dib.Height(), int32_t(want.size()));
    ASSERT_EQ(dib.Width(), int32_t(want[0].size()));
    for (size_t y = 0; y < want.size(); ++y)
        for (size_t x = 0; x < want[y].size(); ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            EXPECT_EQ(PixelAt(dib, int32_t(x), int32_t(y)), want[y][x]);
        }
}

// --- the direct 32-bit path ----------------------------------------------------------------------

struct Direct32Case {
    const char* name;
    std::vector<std::vector<uint32_t>> argb; // stored pixels, top row first
    std::vector<std::vector<Px>> want;
    int32_t wantType;
    bool wantAlpha;
};

const Direct32Case kDirect32[] = {
    // The fourth byte never used: the colours show, fully opaque.
    {"AlphaAllZero",
     {{0x00102030, 0x00405060}, {0x00FFFFFF, 0x00000000}},
     {{Opaque(0x102030), Opaque(0x405060)}, {Opaque(0xFFFFFF), Opaque(0)}},
     ikBitmap,
     false},
    {"AlphaAll255", {{0xFF102030, 0xFF405060}}, {{Opaque(0x102030), Opaque(0x405060)}}, ikBitmap, false},
    // (200, 10, 10) at alpha 100 cannot be premultiplied: straight alpha, premultiplied on load with
    // the fraction dropped; the colour under alpha 0 is cleared.
    {"StraightAlpha",
     {{0x640A0AC8, 0x00FFFFFF}, {0xFF010203, 0x80FF8040}},
     {{Px{78, 3, 3, 100}, kClear}, {Opaque(0x010203), Px{32, 64, 128, 128}}},
     ikBitmapAlpha,
     true},
    {"PremultipliedAlpha",
     {{0x80404040, 0x00000000}, {0xFF0000FF, 0x10101010}},
     {{Px{0x40, 0x40, 0x40, 0x80}, kClear}, {Opaque(0x0000FF), Px{16, 16, 16, 16}}},
     ikBitmapPremultiplied,
     true},
};

class BmpDirect32 : public ::testing::TestWithParam<Direct32Case> {};

TEST_P(BmpDirect32, BottomUpAndTopDownGiveTheSameImage) {
    const Direct32Case& c = GetParam();
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        c32bppDIB dib;
        ASSERT_TRUE(Load(Bmp32(c.argb, topDown), dib));
        ExpectPixels(dib, c.want);
        EXPECT_EQ(dib.ImageType(), c.wantType);
        EXPECT_EQ(dib.Alpha(), c.wantAlpha);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, BmpDirect32, ::testing::ValuesIn(kDirect32),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BmpDirect32, ReadsTheStreamInsideALargerArray) {
    const Bytes bmp = Bmp32({{0x80FF0000, 0xFF00FF00}});
    Bytes arr(7, 'B');
    arr.insert(arr.end(), bmp.begin(), bmp.end());
    arr.insert(arr.end(), 5, 0xEE);
    c32bppDIB dib;
    ASSERT_TRUE(Load(arr, dib, 7, int32_t(bmp.size())));
    ExpectPixels(dib, {{Px{0, 0, 128, 128}, Opaque(0x00FF00)}});
}

TEST(BmpDirect32, WidthOrHeightZeroIsRefusedAtOnce) {
    // Rows that every decoder could read are present: the refusal comes from the header alone.
    for (auto dims : {std::pair<int32_t, int32_t>{0, 2}, {-2, 2}, {2, 0}}) {
        SCOPED_TRACE(testing::Message() << dims.first << " x " << dims.second);
        Bytes f = Bmp32({{0xFF112233, 0xFF112233}, {0xFF112233, 0xFF112233}});
        Set32(f, 18, uint32_t(dims.first));
        Set32(f, 22, uint32_t(dims.second));
        c32bppDIB dib;
        EXPECT_FALSE(Load(f, dib));
        EXPECT_EQ(dib.Handle(), 0u);
    }
}

TEST(BmpDirect32, LengthCutShortOfTheRowsIsNotReadDirectly) {
    // The caller's length ends one byte before the last pixel: the direct path must not read past
    // it, and no other decoder can make an image of it either.
    const Bytes f = Bmp32({{0x80FF0000, 0x80FF0000}, {0x80FF0000, 0x80FF0000}});
    c32bppDIB dib;
    EXPECT_FALSE(Load(f, dib, 0, int32_t(f.size()) - 1));
    EXPECT_EQ(dib.Handle(), 0u);
}

// --- the other depths and compressions: opaque, type 1, no alpha ---------------------------------

struct OtherCase {
    const char* name;
    BmpDesc layout;
    std::vector<std::vector<Px>> want;
};

BmpDesc Desc(int32_t w, int32_t h, uint16_t bits, std::vector<uint32_t> palette, Bytes data, uint32_t compression = 0) {
    BmpDesc s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    s.palette = std::move(palette);
    s.data = std::move(data);
    s.compression = compression;
    return s;
}

std::vector<OtherCase> OtherCases() {
    std::vector<OtherCase> cases;
    const Px R = Opaque(0xFF0000), G = Opaque(0x00FF00), B = Opaque(0x0000FF), W = Opaque(0xFFFFFF), K = Opaque(0);
    const Px Y = Opaque(0xFFFF00);
    cases.push_back(
        {"Bits1", Desc(3, 2, 1, {0x000000, 0xFFFFFF}, PackRows(3, {{1, 0, 1}, {0, 0, 1}}, 1)), {{W, K, W}, {K, K, W}}});
    cases.push_back({"Bits4",
                     Desc(3, 2, 4, {0xFF0000, 0x00FF00, 0x0000FF}, PackRows(3, {{0, 1, 2}, {2, 2, 0}}, 4)),
                     {{R, G, B}, {B, B, R}}});
    cases.push_back(
        {"Bits8", Desc(2, 2, 8, {0x000000, 0xFFFF00, 0x0000FF}, PackRows(2, {{1, 2}, {0, 1}}, 8)), {{Y, B}, {K, Y}}});
    cases.push_back({"Bits16", Desc(3, 1, 16, {}, PackRows(3, {{0x7C00, 0x03E0, 0x7FFF}}, 16)), {{R, G, W}}});
    cases.push_back({"Bits24",
                     Desc(2, 2, 24, {}, PackRows(2, {{0xFF0000, 0x123456}, {0xFFFFFF, 0x000001}}, 24)),
                     {{R, Opaque(0x123456)}, {W, Opaque(0x000001)}}});
    {
        BmpDesc s = Desc(2, -2, 24, {}, PackRows(2, {{0xFF0000, 0x123456}, {0xFFFFFF, 0x000001}}, 24, true));
        cases.push_back({"Bits24TopDown", s, {{R, Opaque(0x123456)}, {W, Opaque(0x000001)}}});
    }
    {
        // Bit fields 5-6-5: red, green and blue at full intensity.
        BmpDesc s = Desc(3, 1, 16, {}, PackRows(3, {{0xF800, 0x07E0, 0x001F}}, 16), 3);
        s.masks = {0xF800, 0x07E0, 0x001F};
        cases.push_back({"Bits16Fields565", s, {{R, G, B}}});
    }
    {
        // A 32-bit file with bit fields goes to the loader even though its fourth byte carries alpha.
        BmpDesc s = Desc(2, 1, 32, {}, PackRows(2, {{0x80FF0000, 0x00FFFFFF}}, 32), 3);
        s.masks = {0xFF0000, 0x00FF00, 0x0000FF};
        cases.push_back({"Bits32Fields", s, {{R, W}}});
    }
    {
        BmpDesc s = Desc(2, 1, 24, {}, PackRows(2, {{0x00FF00, 0x0000FF}}, 24));
        s.headerSize = 124;
        cases.push_back({"Header124", s, {{G, B}}});
    }
    {
        // The oldest header: 16-bit sizes and three-byte palette entries, always 2^bits of them.
        BmpDesc s = Desc(2, 2, 8, {0x00FF00, 0xFF0000}, PackRows(2, {{1, 0}, {0, 0}}, 8));
        s.headerSize = 12;
        s.palette.resize(256, 0);
        cases.push_back({"CoreHeader", s, {{R, G}, {G, G}}});
    }
    {
        // Run-length 8 bits, rows bottom-up: a run of 3, end of line, a literal of 3 (padded to a
        // word), end of bitmap.
        const Bytes rle = {3, 1, 0, 0, 0, 3, 2, 0, 1, 0, 0, 1};
        cases.push_back({"Rle8", Desc(3, 2, 8, {0x000000, 0xFF0000, 0x0000FF}, rle, 1), {{B, K, R}, {R, R, R}}});
    }
    {
        // A delta moves (2, 1) from the start; pixels never reached stay black.
        const Bytes rle = {1, 1, 0, 2, 1, 1, 1, 2, 0, 1};
        cases.push_back(
            {"Rle8Delta", Desc(4, 2, 8, {0x000000, 0xFF0000, 0x0000FF}, rle, 1), {{K, K, B, K}, {R, K, K, K}}});
    }
    {
        // Run-length 4 bits: a run alternates its two nibbles; a literal of 3 nibbles.
        const Bytes rle = {4, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1};
        cases.push_back({"Rle4", Desc(4, 2, 4, {0x000000, 0xFF0000, 0x0000FF}, rle, 2), {{B, R, K, K}, {R, B, R, B}}});
    }
    return cases;
}

class BmpOther : public ::testing::TestWithParam<OtherCase> {};

TEST_P(BmpOther, LoadOpaqueWithoutAlpha) {
    const OtherCase& c = GetParam();
    c32bppDIB dib;
    ASSERT_TRUE(Load(MakeBmp(c.layout), dib));
    ExpectPixels(dib, c.want);
    EXPECT_EQ(dib.ImageType(), ikBitmap);
    EXPECT_FALSE(dib.Alpha());
}
INSTANTIATE_TEST_SUITE_P(Cases, BmpOther, ::testing::ValuesIn(OtherCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BmpOther, RunLengthDataMustReachNearTheTopRow) {
    if (plat::HasPictureLoader())
        GTEST_SKIP() << "the system picture loader decodes run-length data by its own rules";
    // One row of data, then the end of the bitmap: the rows above stay black, but a header that
    // claims far more rows than the data reaches is damaged.
    const Bytes rle = {2, 1, 0, 1};
    for (auto [rows, ok] : {std::pair<int32_t, bool>{2, true}, {256, true}, {257, false}, {1 << 20, false}}) {
        SCOPED_TRACE(rows);
        c32bppDIB dib;
        EXPECT_EQ(Load(MakeBmp(Desc(2, rows, 8, {0x000000, 0xFF0000}, rle, 1)), dib), ok);
        if (ok) {
            EXPECT_EQ(PixelAt(dib, 1, rows - 1), Opaque(0xFF0000));
            EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0));
        }
    }
    // The same holds for columns: the data reaches x = 2.
    for (auto [columns, ok] : {std::pair<int32_t, bool>{258, true}, {259, false}, {1 << 20, false}}) {
        SCOPED_TRACE(columns);
        c32bppDIB dib;
        EXPECT_EQ(Load(MakeBmp(Desc(columns, 1, 8, {0x000000, 0xFF0000}, rle, 1)), dib), ok);
    }
}

TEST(BmpOther, StreamsNoReaderUnderstandsGiveFalseAndNoImage) {
    const Bytes noise(200, 0x5A);
    Bytes notBm = Bmp32({{0xFF000000}});
    notBm[1] = 'N';
    BmpDesc jpegInside = Desc(2, 2, 0, {}, Bytes(40, 0xFF), 4); // compression 4: embedded JPEG data
    for (const Bytes& f : {noise, notBm, MakeBmp(jpegInside)}) {
        c32bppDIB dib;
        EXPECT_FALSE(Load(f, dib));
        EXPECT_EQ(dib.Handle(), 0u);
    }
}

TEST(BmpConvert, NothingToConvertGivesFalse) {
    c32bppDIB dib;
    const plat::cPicture none;
    EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(nullptr, 0, dib, 0));
    EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(&none, 0, dib, 0));
    EXPECT_EQ(dib.Handle(), 0u);
}

// --- bad input ------------------------------------------------------------------------------------

std::vector<Bytes> SweepFiles() {
    std::vector<Bytes> files;
    files.push_back(Bmp32({{0x80FF0000, 0xFF00FF00, 0x00000000}, {0x10101010, 0xFFFFFFFF, 0x80808080}}));
    files.push_back(MakeBmp(
        Desc(5, 3, 4, {0x112233, 0x445566}, PackRows(5, {{0, 1, 0, 1, 0}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 1}}, 4))));
    files.push_back(MakeBmp(Desc(5, 3, 8, {0x112233, 0x445566}, {5, 1, 0, 3, 0, 1, 1, 0, 0, 0, 2, 1, 1, 0, 1}, 1)));
    return files;
}

TEST(BmpRobustness, EveryPrefixEndsCleanly) {
    for (const Bytes& f : SweepFiles())
        for (size_t n = 0; n <= f.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "prefix " << n << " of " << f.size());
            const Bytes part(f.begin(), f.begin() + long(n));
            c32bppDIB dib;
            const bool ok = Load(part, dib);
            EXPECT_EQ(ok, dib.Handle() != 0);
            if (n < 54) { // cut inside the headers
                EXPECT_FALSE(ok);
            }
            if (n == f.size()) {
                EXPECT_TRUE(ok);
            }
        }
}

TEST(BmpRobustness, ByteFlipsNeverBreakTheReader) {
    for (const Bytes& f : SweepFiles())
        ForEachByteFlip(f, [](const Bytes& g) {
            c32bppDIB dib;
            const bool ok = Load(g, dib);
            EXPECT_EQ(ok, dib.Handle() != 0);
        });
}

} // namespace
