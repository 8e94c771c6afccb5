// The icon and cursor reader: which directories it accepts, which entry it chooses, and the
// pixels, image type and alpha flag each kind of entry decodes to.
#include "formats/ico_parser.h"
#include "image/c32bpp_dib.h"

#include "png_test_builder.h"
#include "reader_test_builders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace rdtest;

// Every pixel starts at index 0; the tests then fill in rows and masks.
IconBitmap Paletted(int32_t w, int32_t h, uint16_t bits, std::vector<uint32_t> palette) {
    IconBitmap ib;
    ib.width = w;
    ib.height = h;
    ib.bitCount = bits;
    ib.palette = std::move(palette);
    ib.rows.assign(size_t(h), std::vector<uint32_t>(size_t(w), 0));
    return ib;
}

using pngtest::SolidPng;

// The directory's width, height and bit count are set apart from the PNG's own header, so a test
// can make the two disagree.
IconEntry PngEntry(const Bytes& png, uint8_t dirW, uint8_t dirH, uint16_t dirBits = 0) {
    IconEntry e;
    e.width = dirW;
    e.height = dirH;
    e.bitCount = dirBits;
    e.data = png;
    return e;
}

// Passes no image buffer and asks for 32 x 32 at 32 bits from offset 0. The result and the entry
// properties read afterwards are what these tests check.
bool Parse(const Bytes& f, cICOparser& ico) {
    int32_t len = 0;
    return ico.LoadStream(f, 32, 32, nullptr, 0, len, 32, 0);
}

// --- the directory --------------------------------------------------------------------------------

struct DirCase {
    const char* name;
    Bytes file;
    bool accepted;
};

std::vector<DirCase> DirCases() {
    const IconEntry good = BitmapEntry(Solid32(2, 2, 0xFF112233));
    IconEntry noBits = BitmapEntry(Paletted(2, 2, 8, {0xFF0000}));
    noBits.data[14] = 0; // the image header's bit count
    IconEntry hugeSize = good;
    // The data size and offset overrides of 100000 point the entry's data far past the end of the
    // file.
    hugeSize.sizeOverride = 100000;
    IconEntry farOffset = good;
    farOffset.offsetOverride = 100000;
    IconEntry edgeOffset = good;
    Bytes badPng = SolidPng(2, 2, 1, 2, 3, 255);
    badPng[1] = 'X'; // "DR" is still at offset 14, but the signature is wrong
    // NoBitCountAnywhere has 0 bits both in the image header and in the directory;
    // BitCountFromDirectory puts 8 in the directory and is accepted. In the two mixed files the
    // verdict follows the later entry: a PNG after the zero-bit bitmap is accepted, while the
    // zero-bit bitmap after a PNG is refused.
    return {
        {"OneEntry", MakeIco(1, {good}), true},
        {"Cursor", MakeIco(2, {good}), true},
        {"Empty", {}, false},
        {"FiveBytes", {0, 0, 1, 0, 1}, false},
        {"ReservedOne", MakeIco(1, {good}, 1), false},
        {"TypeThree", MakeIco(3, {good}), false},
        {"TypeZero", MakeIco(0, {good}), false},
        {"CountZero", MakeIco(1, {good}, 0, 0), false},
        {"DirectoryPastEnd", MakeIco(1, {good}, 0, 2), false},
        {"DataSizesPastEnd", MakeIco(1, {hugeSize}), false},
        {"OffsetPastEnd", MakeIco(1, {farOffset}), false},
        {"NoBitCountAnywhere", MakeIco(1, {noBits}), false},
        {"BitCountFromDirectory", MakeIco(1, {[&] {
                                              IconEntry e = noBits;
                                              e.bitCount = 8;
                                              return e;
                                          }()}),
         true},
        {"LaterPngDecides", MakeIco(1, {noBits, PngEntry(SolidPng(2, 2, 1, 2, 3, 255), 2, 2)}), true},
        {"LaterBitmapUndoesPng", MakeIco(1, {PngEntry(SolidPng(2, 2, 1, 2, 3, 255), 2, 2), noBits}), false},
        {"PngWithBadSignature", MakeIco(1, {PngEntry(badPng, 2, 2)}), false},
    };
}

class IcoDirectory : public ::testing::TestWithParam<DirCase> {};

TEST_P(IcoDirectory, AcceptsOnlyValidDirectories) {
    cICOparser ico;
    EXPECT_EQ(Parse(GetParam().file, ico), GetParam().accepted);
}
INSTANTIATE_TEST_SUITE_P(Cases, IcoDirectory, ::testing::ValuesIn(DirCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IcoDirectory, PropertiesDescribeEveryEntry) {
    IconBitmap p8 = Paletted(16, 16, 8, {0x000000, 0xFFFFFF});
    // Entries count from 1. Entry 1 is the 16 x 16 8-bit bitmap, entry 2 a PNG whose directory
    // size 0 stands for 256, and entry 3 a 48 x 48 32-bit bitmap.
    const Bytes f = MakeIco(
        1, {BitmapEntry(p8), PngEntry(SolidPng(256, 256, 9, 9, 9, 9), 0, 0), BitmapEntry(Solid32(48, 48, 0xFF000000))});
    cICOparser ico;
    ASSERT_TRUE(Parse(f, ico));
    ASSERT_EQ(ico.IconCount(), 3);
    EXPECT_EQ(ico.FileType(), 1);
    EXPECT_EQ(ico.Width(1), 16);
    EXPECT_EQ(ico.bitDepth(1), 8);
    EXPECT_FALSE(ico.IsIconPNG(1));
    // The whole 256-entry palette lies between the header and the rows.
    EXPECT_EQ(ico.ColorCount(1), 256);
    // The expected offset is 6 for the file header, 16 for each of the three directory entries, 40
    // for the image header and 4 for each of 256 palette colours: 1118, where the rows begin.
    EXPECT_EQ(ico.ColorByteOffset(1), 6 + 3 * 16 + 40 + 1024);
    EXPECT_EQ(ico.Width(2), 256);
    EXPECT_EQ(ico.Height(2), 256);
    EXPECT_TRUE(ico.IsIconPNG(2));
    EXPECT_EQ(ico.bitDepth(2), 32);
    EXPECT_EQ(ico.ColorCount(3), 0);
    // Index 4 lies past the three entries and index 0 before the first; both report width 0.
    EXPECT_EQ(ico.Width(4), 0);
    EXPECT_EQ(ico.Width(0), 0);
}

// Each case holds the IHDR bit depth, colour type and width, the directory's bit count, and the
// bit count and width the reader must report.
struct PngBitsCase {
    const char* name;
    uint8_t depth, colorType;
    uint32_t ihdrWidth;
    uint16_t dirBits;
    int32_t wantBits, wantWidth;
};
const PngBitsCase kPngBits[] = {
    {"Rgba8", 8, 6, 16, 0, 32, 16},
    {"Rgb8", 8, 2, 16, 0, 24, 16},
    {"GreyAlpha8", 8, 4, 16, 0, 32, 16},
    {"Grey16", 16, 0, 16, 0, 32, 16},
    {"Palette4", 4, 3, 16, 0, 4, 16},
    {"DirectoryBitsKept", 8, 2, 16, 8, 8, 16},
    {"Width256", 8, 6, 256, 0, 32, 256},
    // A width the directory cannot hold clears the bit count, which is then derived again; the
    // directory's own width stays.
    {"Width300", 8, 6, 300, 8, 32, 20},
};

class IcoPngEntryBits : public ::testing::TestWithParam<PngBitsCase> {};

TEST_P(IcoPngEntryBits, ComeFromTheIHDR) {
    const PngBitsCase& c = GetParam();
    // The directory always claims 20 x 16, so a reported width other than 20 came from the IHDR.
    Bytes png = pngtest::MakePng({pngtest::Ihdr(c.ihdrWidth, 16, c.depth, c.colorType), pngtest::Iend()});
    cICOparser ico;
    ASSERT_TRUE(Parse(MakeIco(1, {PngEntry(png, 20, 16, c.dirBits)}), ico));
    EXPECT_EQ(ico.bitDepth(1), c.wantBits);
    EXPECT_EQ(ico.Width(1), c.wantWidth);
    EXPECT_TRUE(ico.IsIconPNG(1));
}
INSTANTIATE_TEST_SUITE_P(Cases, IcoPngEntryBits, ::testing::ValuesIn(kPngBits),
                         [](const auto& p) { return std::string(p.param.name); });

// --- choosing the entry ---------------------------------------------------------------------------

cICOparser::sEntry E(int w, int h, int bits) {
    cICOparser::sEntry e;
    // A side of 256 is stored as 0 because the directory holds each side in one byte.
    e.width = uint8_t(w == 256 ? 0 : w);
    e.height = uint8_t(h == 256 ? 0 : h);
    e.bitCount = uint16_t(bits);
    return e;
}

// w, h and bits are the request, and want is the position the choice must return, counted from 1.
struct ChoiceCase {
    const char* name;
    std::vector<cICOparser::sEntry> entries;
    int32_t w, h, bits;
    int32_t want;
};
// A request of 32 takes the 32 x 32 entry, and 40 takes the 48 x 48. At 64 no entry is large
// enough, so the second pass takes 48 x 48, entry 3. Entries with 0 bits or more than 32 are
// passed over.
const ChoiceCase kChoices[] = {
    {"ExactSize", {E(16, 16, 32), E(32, 32, 32), E(48, 48, 32)}, 32, 32, 32, 2},
    {"NextLarger", {E(16, 16, 32), E(32, 32, 32), E(48, 48, 32)}, 40, 40, 32, 3},
    {"AllSmallerSecondPass", {E(16, 16, 32), E(32, 32, 32), E(48, 48, 32)}, 64, 64, 32, 3},
    {"ExactDepthWinsAtOnce", {E(32, 32, 8), E(32, 32, 32)}, 32, 32, 32, 2},
    {"ClosestDepth", {E(32, 32, 4), E(32, 32, 24), E(32, 32, 8)}, 32, 32, 10, 3},
    // 24 and 8 bits are both 8 away from 16: the earlier of the two stays.
    {"DepthTieKeepsEarlier", {E(32, 32, 4), E(32, 32, 24), E(32, 32, 8)}, 32, 32, 16, 2},
    {"SizeZeroMeans32", {E(16, 16, 32), E(32, 32, 32)}, 0, -5, 32, 2},
    {"TieKeepsEarlierInFirstPass", {E(48, 48, 32), E(48, 48, 32)}, 32, 32, 32, 1},
    {"TieKeepsLaterInSecondPass", {E(16, 16, 32), E(16, 16, 32)}, 32, 32, 32, 2},
    {"SecondPassPrefersDeeperColour", {E(16, 16, 32), E(24, 24, 4)}, 32, 32, 4, 1},
    {"UnusableEntriesSkipped", {E(32, 32, 0), E(48, 48, 32)}, 32, 32, 32, 2},
    {"DepthAbove32NeverScores", {E(32, 32, 48), E(16, 16, 32)}, 32, 32, 32, 2},
    {"NothingUsableFallsBackToFirst", {E(32, 32, 0), E(32, 32, 0)}, 32, 32, 32, 1},
    {"OneEntry", {E(16, 16, 4)}, 64, 64, 32, 1},
    {"OneUnusableEntry", {E(16, 16, 0)}, 16, 16, 32, 0},
    {"Side256", {E(32, 32, 32), E(256, 256, 32)}, 256, 256, 32, 2},
};

class IcoChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(IcoChoice, PicksTheBestFit) {
    const ChoiceCase& c = GetParam();
    // For ClosestDepth, the request of 10 is 6 from 4, 14 from 24 and 2 from 8, so entry 3 wins.
    // In SecondPassPrefersDeeperColour, with every entry smaller than the request, the 32-bit 16 x
    // 16 beats the larger 4-bit entry even though 4 bits were asked. SizeZeroMeans32 asks 0 by -5
    // and gets the 32 x 32 entry.
    EXPECT_EQ(cICOparser::ChooseEntry(c.entries, c.w, c.h, c.bits), c.want);
}
INSTANTIATE_TEST_SUITE_P(Cases, IcoChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IcoChoice, DecodesTheChosenEntry) {
    const Bytes f = MakeIco(1, {BitmapEntry(Solid32(16, 16, 0xFF0000FF)), BitmapEntry(Solid32(32, 32, 0xFF00FF00)),
                                BitmapEntry(Solid32(48, 48, 0xFFFF0000))});
    // Each requested size picks its own solid-colour entry. len must come back as the whole file's
    // size, not the chosen entry's.
    for (int32_t want : {16, 32, 48}) {
        SCOPED_TRACE(want);
        c32bppDIB dib;
        int32_t len = 0;
        ASSERT_TRUE(cICOparser().LoadStream(f, want, want, &dib, 0, len, 32, 0));
        EXPECT_EQ(dib.Width(), want);
        EXPECT_EQ(dib.Height(), want);
        EXPECT_EQ(len, int32_t(f.size()));
    }
}

// --- decoding entries ------------------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    uint16_t type;
    IconBitmap image;
    std::vector<Px> want; // top row first
    int32_t wantType;
    bool wantAlpha;
};

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    // noMask is all zeros and keeps every pixel. someMask's ones clear the first pixel of the top
    // row and the last pixel of the second row.
    const std::vector<std::vector<uint32_t>> noMask = {{0, 0, 0}, {0, 0, 0}};
    const std::vector<std::vector<uint32_t>> someMask = {{1, 0, 0}, {0, 0, 1}};
    {
        IconBitmap ib = Paletted(3, 2, 1, {0x000000, 0xFFFFFF});
        ib.rows = {{1, 0, 1}, {0, 1, 0}};
        cases.push_back({"Bits1",
                         1,
                         ib,
                         {Opaque(0xFFFFFF), Opaque(0), Opaque(0xFFFFFF), Opaque(0), Opaque(0xFFFFFF), Opaque(0)},
                         ikIcon,
                         false});
    }
    {
        IconBitmap ib = Paletted(3, 2, 4, {0x102030, 0x405060, 0x708090});
        // Both index-0 pixels sit where someMask has ones, so 0x102030 never shows and the alpha
        // flag turns on.
        ib.rows = {{0, 1, 2}, {2, 1, 0}};
        ib.mask = someMask;
        cases.push_back({"Bits4Masked",
                         1,
                         ib,
                         {kClear, Opaque(0x405060), Opaque(0x708090), Opaque(0x708090), Opaque(0x405060), kClear},
                         ikIcon,
                         true});
    }
    {
        IconBitmap ib = Paletted(3, 2, 8, {0x000000, 0xABCDEF});
        ib.rows = {{1, 1, 0}, {0, 255, 1}}; // 255 is past the written entries: black
        ib.mask = noMask;
        cases.push_back({"Bits8",
                         1,
                         ib,
                         {Opaque(0xABCDEF), Opaque(0xABCDEF), Opaque(0), Opaque(0), Opaque(0), Opaque(0xABCDEF)},
                         ikIcon,
                         false});
        // The same bitmap under file type 2 decodes the same way but is typed as a cursor.
        cases.push_back({"Bits8Cursor",
                         2,
                         ib,
                         {Opaque(0xABCDEF), Opaque(0xABCDEF), Opaque(0), Opaque(0), Opaque(0), Opaque(0xABCDEF)},
                         ikCursor,
                         false});
    }
    {
        IconBitmap ib;
        ib.width = 3;
        ib.height = 2;
        ib.bitCount = 16;
        // 5-5-5: red, green, blue at full, and a mid grey of 16 in every field.
        ib.rows = {{0x7C00, 0x03E0, 0x001F}, {0x4210, 0x0000, 0x7FFF}};
        // A 5-bit field of 16 must come out as 0x84 in each channel. The mask clears the pure red
        // at the top left and the white at the bottom right, which sets the alpha flag.
        ib.mask = someMask;
        cases.push_back({"Bits16",
                         1,
                         ib,
                         {kClear, Opaque(0x00FF00), Opaque(0x0000FF), Opaque(0x848484), Opaque(0), kClear},
                         ikIcon,
                         true});
    }
    {
        IconBitmap ib;
        ib.width = 3;
        ib.height = 2;
        ib.bitCount = 24;
        ib.rows = {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x000001}};
        cases.push_back({"Bits24",
                         1,
                         ib,
                         {Opaque(0x112233), Opaque(0x445566), Opaque(0x778899), Opaque(0xAABBCC), Opaque(0xDDEEFF),
                          Opaque(0x000001)},
                         ikIcon,
                         false});
    }
    {
        IconBitmap ib;
        ib.width = 3;
        ib.height = 2;
        ib.bitCount = 32;
        // Straight alpha: 0 clears, 255 keeps, anything else premultiplies with the fraction dropped.
        ib.rows = {{0x00FFFFFF, 0xFF112233, 0x80FF8040}, {0x01FFFFFF, 0xFE000000, 0x80000000}};
        ib.mask = {{1, 1, 1}, {1, 1, 1}}; // not used at 32 bits
        // 0x80FF8040 is alpha 128 over red 0xFF, green 0x80 and blue 0x40. Scaled by 128/255 with
        // the fraction dropped, these give 128, 64 and 32, listed blue first as {32, 64, 128,
        // 128}. Alpha 1 over white gives 1 in every channel.
        const std::vector<Px> want = {kClear,         Opaque(0x112233), Px{32, 64, 128, 128},
                                      Px{1, 1, 1, 1}, Px{0, 0, 0, 254}, Px{0, 0, 0, 128}};
        // 32-bit entries are typed with alpha even when no pixel is see-through, as
        // Bits32AllOpaque shows.
        cases.push_back({"Bits32", 1, ib, want, ikIconAlpha, true});
        cases.push_back({"Bits32Cursor", 2, ib, want, ikCursorAlpha, true});
    }
    {
        IconBitmap ib = Solid32(3, 2, 0xFF405060);
        cases.push_back({"Bits32AllOpaque", 1, ib, std::vector<Px>(6, Opaque(0x405060)), ikIconAlpha, true});
    }
    return cases;
}

class IcoDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(IcoDecode, PixelsTypeAndAlpha) {
    const DecodeCase& c = GetParam();
    const Bytes f = MakeIco(c.type, {BitmapEntry(c.image)});
    c32bppDIB dib;
    int32_t len = 0;
    // The file has only one entry, so the 0 x 0 request still decodes it. Pixels are checked one
    // by one so that a failure names its position.
    ASSERT_TRUE(cICOparser().LoadStream(f, 0, 0, &dib, 0, len, 32, 0));
    ASSERT_NE(dib.Handle(), 0u);
    ASSERT_EQ(dib.Width(), c.image.width);
    ASSERT_EQ(dib.Height(), c.image.height);
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            EXPECT_EQ(PixelAt(dib, x, y), c.want[size_t(y * dib.Width() + x)]);
        }
    EXPECT_EQ(dib.ImageType(), c.wantType);
    EXPECT_EQ(dib.Alpha(), c.wantAlpha);
}
INSTANTIATE_TEST_SUITE_P(Cases, IcoDecode, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IcoDecode, BitCountFromDirectoryLeavesTheCallersBytesAlone) {
    IconBitmap ib = Paletted(2, 2, 8, {0x000000, 0x336699});
    ib.rows = {{1, 0}, {0, 1}};
    IconEntry e = BitmapEntry(ib, 8);
    e.data[14] = 0; // the header says 0 bits; the directory says 8
    const Bytes f = MakeIco(1, {e});
    const Bytes before = f;
    c32bppDIB dib;
    int32_t len = 0;
    ASSERT_TRUE(cICOparser().LoadStream(f, 0, 0, &dib, 0, len, 32, 0));
    EXPECT_EQ(PixelAt(dib, 0, 0), Opaque(0x336699));
    EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0));
    // Comparing with the copy shows the reader used the directory's 8 bits without writing them
    // into the caller's bytes.
    EXPECT_EQ(f, before);
}

TEST(IcoDecode, PngEntryGoesThroughThePngReader) {
    for (uint16_t type : {1, 2}) {
        SCOPED_TRACE(type);
        // The 16 x 16 bitmap comes first, so the 256 request must pass it over for the PNG. Icon
        // and cursor files alike give ikIconPNG, and the PNG's 200, 100, 50 read as 0xC86432.
        const Bytes f = MakeIco(
            type, {BitmapEntry(Solid32(16, 16, 0xFF000000)), PngEntry(SolidPng(256, 256, 200, 100, 50, 255), 0, 0)});
        c32bppDIB dib;
        int32_t len = 0;
        ASSERT_TRUE(cICOparser().LoadStream(f, 256, 256, &dib, 0, len, 32, 0));
        ASSERT_EQ(dib.Width(), 256);
        EXPECT_EQ(dib.ImageType(), ikIconPNG);
        EXPECT_EQ(PixelAt(dib, 255, 0), Opaque(0xC86432));
    }
}

TEST(IcoDecode, StreamInsideALargerArray) {
    const Bytes ico = MakeIco(1, {BitmapEntry(Solid32(4, 4, 0xFF123456))});
    Bytes arr(10, 0xEE);
    arr.insert(arr.end(), ico.begin(), ico.end());
    c32bppDIB dib;
    int32_t len = 0;
    // The icon starts after ten filler bytes, and len counts only the icon's bytes.
    ASSERT_TRUE(cICOparser().LoadStream(arr, 0, 0, &dib, 10, len, 32, 0));
    EXPECT_EQ(len, int32_t(ico.size()));
    EXPECT_EQ(PixelAt(dib, 3, 3), Opaque(0x123456));
}

TEST(IcoDecode, ValidDirectoryWithUndecodableEntryGivesTrueAndNoImage) {
    // The header size stored in the image points the colour rows past the end of the file.
    IconEntry e = BitmapEntry(Solid32(4, 4, 0xFF123456));
    Set32(e.data, 0, 0x10000);
    IconEntry rle = BitmapEntry(Solid32(4, 4, 0xFF123456));
    Set32(rle.data, 16, 1); // compressed rows are not an icon's
    for (const IconEntry& bad : {e, rle}) {
        c32bppDIB dib;
        // The buffer is filled first, so a zero handle afterwards shows it was cleared even though
        // LoadStream returns true.
        ASSERT_TRUE(dib.InitializeDIB(2, 2));
        int32_t len = 0;
        EXPECT_TRUE(cICOparser().LoadStream(MakeIco(1, {bad}), 0, 0, &dib, 0, len, 32, 0));
        EXPECT_EQ(dib.Handle(), 0u);
    }
}

// --- bad input ------------------------------------------------------------------------------------

Bytes SweepFile() {
    // Three entries of different kinds: a 4-bit masked 5 x 3, a 32-bit 6 x 4 at alpha 0x80, and a
    // 3 x 3 PNG. The prefixes and changed bytes below thus cut into each kind.
    IconBitmap p4 = Paletted(5, 3, 4, {0x112233, 0x445566});
    p4.rows = {{0, 1, 0, 1, 0}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 1}};
    p4.mask = {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}};
    return MakeIco(
        1, {BitmapEntry(p4), BitmapEntry(Solid32(6, 4, 0x80FF0000)), PngEntry(SolidPng(3, 3, 1, 2, 3, 4), 3, 3)});
}

TEST(IcoRobustness, EveryPrefixIsRefusedOrDecodes) {
    const Bytes f = SweepFile();
    for (size_t n = 0; n <= f.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes part(f.begin(), f.begin() + long(n));
        // Requests of 3, 5 and 6 match the widths of the three entries, so every prefix is tried
        // against each request.
        for (int32_t want : {3, 5, 6}) {
            c32bppDIB dib;
            int32_t len = 0;
            const bool ok = cICOparser().LoadStream(part, want, want, &dib, 0, len, 32, 0);
            // Every entry's data is needed for the sizes to add up.
            EXPECT_EQ(ok, n == f.size());
            EXPECT_EQ(dib.Handle() != 0, n == f.size());
        }
    }
}

TEST(IcoRobustness, ByteFlipsNeverBreakTheReader) {
    ForEachByteFlip(SweepFile(), [](const Bytes& g) {
        c32bppDIB dib;
        int32_t len = 0;
        // Asks for 6 x 4, the 32-bit entry's size. When a changed file still yields an image,
        // LoadStream must report success, and the image may not exceed 256 on a side.
        const bool ok = cICOparser().LoadStream(g, 6, 4, &dib, 0, len, 32, 0);
        if (dib.Handle()) {
            EXPECT_TRUE(ok);
            EXPECT_LE(dib.Width(), 256);
            EXPECT_LE(dib.Height(), 256);
        }
    });
}

} // namespace
