// The loading pipeline end to end: every byte-source format through the reader chain (bytes and
// files), the minimum source size, retained source bytes, the icon size table and the icon
// arguments, and the sources that only Windows has. Also the parsing of dropped-file lists.
#include "formats/drop_files.h"
#include "image/c32bpp_dib.h"
#include "loading/png_gdiplus.h"
#include "platform/files.h"
#include "platform/picture.h"

#include "png_test_builder.h"
#include "reader_test_builders.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace rdtest;

using pngtest::SolidPng;

// Every pixel is palette index 1, the green entry, under a clear mask, except the top-left corner,
// where the mask bit is set; that is why each case built from it, including the 48-pixel icon
// entry, expects a clear top-left pixel.
IconBitmap Paletted4(int32_t w, int32_t h) {
    IconBitmap ib;
    ib.width = w;
    ib.height = h;
    ib.bitCount = 4;
    ib.palette = {0x000000, 0x00FF00};
    ib.rows.assign(size_t(h), std::vector<uint32_t>(size_t(w), 1));
    ib.mask.assign(size_t(h), std::vector<uint32_t>(size_t(w), 0));
    ib.mask[0][0] = 1;
    return ib;
}

// The 2x2 frame starts with index 0 (red), so the top-left pixel is red. Passing 0 makes that
// index the transparent one, as the GifTransparent case expects. The default of -1 leaves the
// frame opaque, and the plain Gif case expects no alpha.
Bytes SmallGif(int transparent = -1) {
    GifDesc s;
    s.globalTable = {0xFF0000, 0x0000FF};
    GifFrame f;
    f.width = 2;
    f.height = 2;
    f.indexes = {0, 1, 1, 0};
    f.transparent = transparent;
    s.frames.push_back(f);
    return MakeGif(s);
}

// If the file cannot be opened, nothing is written but the path is still returned, so the load
// that follows fails instead of this helper.
std::string WriteTemp(const std::string& name, const Bytes& bytes) {
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// --- every format through the chain --------------------------------------------------------------

struct FormatCase {
    // Each case pairs one encoded file with what a load of it must report: size, image kind, alpha
    // flag and the top-left pixel.
    const char* name;
    Bytes file;
    int32_t width, height;
    int32_t imageType;
    bool alpha;
    Px topLeft;
};

// Every file must be at least 57 bytes (LoadFromBytes asserts it), so the GIFs are padded to 57.
// For the half-transparent sources (alpha 0x80), the expected top-left pixel is Px{0, 0, 128, 128}
// rather than plain red.
std::vector<FormatCase> FormatCases() {
    const Px red = Opaque(0xFF0000);
    BmpDesc bmp24;
    bmp24.width = 3;
    bmp24.height = 2;
    bmp24.data = PackRows(3, {{0xFF0000, 0, 0}, {0, 0, 0}}, 24);
    IconEntry pngEntry;
    pngEntry.width = 32;
    pngEntry.height = 32;
    pngEntry.data = SolidPng(32, 32, 255, 0, 0, 255);
    return {
        // A PNG with an alpha channel reports alpha even when every sample is opaque.
        {"Png", SolidPng(3, 2, 255, 0, 0, 255), 3, 2, ikPNG, true, red},
        {"Gif", PadTo(SmallGif(), 57), 2, 2, ikGIF, false, red},
        {"GifTransparent", PadTo(SmallGif(0), 57), 2, 2, ikGIF, true, kClear},
        {"Icon4", MakeIco(1, {BitmapEntry(Paletted4(4, 4))}), 4, 4, ikIcon, true, kClear},
        {"Icon32", MakeIco(1, {BitmapEntry(Solid32(4, 4, 0xFFFF0000))}), 4, 4, ikIconAlpha, true, red},
        {"Cursor4", MakeIco(2, {BitmapEntry(Paletted4(4, 4))}), 4, 4, ikCursor, true, kClear},
        {"Cursor32", MakeIco(2, {BitmapEntry(Solid32(4, 4, 0x80FF0000))}), 4, 4, ikCursorAlpha, true,
         Px{0, 0, 128, 128}},
        {"IconPng", MakeIco(1, {pngEntry}), 32, 32, ikIconPNG, true, red},
        {"Bitmap32", Bmp32({{0x80FF0000, 0xFF000000}, {0xFF000000, 0xFF000000}}), 2, 2, ikBitmapAlpha, true,
         Px{0, 0, 128, 128}},
        {"Bitmap24", MakeBmp(bmp24), 3, 2, ikBitmap, false, red},
    };
}

// Our readers' own results: GDI+, where the system has it, would read the PNG data first.
class PipelineFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    // gtest builds a new fixture for every test, so each one starts from an empty image with GDI+
    // switched off by SetUp.
    c32bppDIB dib;
    void SetUp() override { dib.isGDIplusEnabled(false); }
};

// A failed ASSERT here returns only from this helper, so the calling test goes on to its own
// remaining checks.
void ExpectLoaded(const c32bppDIB& dib, const FormatCase& c) {
    ASSERT_NE(dib.Handle(), 0u);
    EXPECT_EQ(dib.Width(), c.width);
    EXPECT_EQ(dib.Height(), c.height);
    EXPECT_EQ(dib.ImageType(), c.imageType);
    EXPECT_EQ(dib.Alpha(), c.alpha);
    EXPECT_EQ(PixelAt(dib, 0, 0), c.topLeft);
}

// Each reader comes before the ones that could also read its format (the system picture loader
// behind the bitmap reader reads GIFs and icons too, without their transparency).
TEST_P(PipelineFormats, LoadFromBytes) {
    const FormatCase& c = GetParam();
    ASSERT_GE(c.file.size(), 57u);
    // Called with no save flag, so the next check expects nothing retained.
    EXPECT_TRUE(dib.LoadPicture_Stream(c.file));
    ExpectLoaded(dib, c);
    EXPECT_TRUE(dib.OriginalBytes().empty());
}

TEST_P(PipelineFormats, LoadFromFileAndRetainItsBytes) {
    const FormatCase& c = GetParam();
    const std::string path = WriteTemp(std::string("velmora_chain_") + c.name, c.file);
    // The last argument asks for the source bytes to be retained; the two zeros leave the size
    // choice to the defaults.
    EXPECT_TRUE(dib.LoadPicture_File(path, 0, 0, true));
    ExpectLoaded(dib, c);
    // A PNG decoded straight from the file retains the file as read, like every other format.
    EXPECT_EQ(dib.OriginalBytes(), c.file);
    std::remove(path.c_str());
}

TEST_P(PipelineFormats, LoadFromTheMiddleOfAnArray) {
    const FormatCase& c = GetParam();
    // The file sits between 10 bytes of 0xA5 and 3 bytes of 0x5A. Offset 10 and the file's length
    // select exactly the file, yet the retained bytes are the whole array.
    Bytes arr(10, 0xA5);
    arr.insert(arr.end(), c.file.begin(), c.file.end());
    arr.insert(arr.end(), 3, 0x5A);
    EXPECT_TRUE(dib.LoadPicture_Stream(arr, 0, 0, 10, int32_t(c.file.size()), true));
    ExpectLoaded(dib, c);
    EXPECT_EQ(dib.OriginalBytes(), arr); // all of it, the first 10 bytes included
}
// The case names become the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PipelineFormats, ::testing::ValuesIn(FormatCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pipeline, SourcesThatTheirReaderTakesButCannotDecodeGiveNoImage) {
    // The signature matched, then the image's sub-blocks run past the end of the data.
    Bytes gif = SmallGif();
    // 13 + 6 + 10 + 3 = 32 bytes are kept: the header, the two-colour table at 3 bytes per colour,
    // the 10-byte image descriptor and 3 bytes of image data. The rest, up to 60, is filled with
    // 0xFF.
    gif.resize(13 + 6 + 10 + 3);
    gif.resize(60, 0xFF);
    IconEntry bad = BitmapEntry(Solid32(4, 4, 0xFF00FF00));
    // Offset 16 of the bitmap header is its compression field; 1 names run-length coded rows.
    Set32(bad.data, 16, 1); // compressed rows are not an icon's
    for (const Bytes& f : {gif, MakeIco(1, {bad})}) {
        c32bppDIB dib;
        // An image is made first, so that the check after the failed load shows the failure
        // emptied it.
        ASSERT_TRUE(dib.InitializeDIB(2, 2));
        EXPECT_FALSE(dib.LoadPicture_Stream(f));
        EXPECT_EQ(dib.Handle(), 0u);
    }
}

// A PNG file too large for GDI+'s safety check (256 MB, here lowered for the test) is kept from
// GDI+, and the check leaves the file at its start for our own reader: every verdict does.
TEST(Pipeline, GdiplusFileCheckLeavesTheFileAtItsStart) {
    const Bytes png = SolidPng(3, 2, 10, 20, 30, 255);
    Bytes damaged = png;
    // Byte 20 lies inside the header chunk's data: after the 8-byte signature and the chunk's
    // length and type, the width starts at 16 and the height at 20. So only the stored checksum
    // disagrees.
    damaged[20] ^= 1; // the header's CRC no longer matches
    const std::string path = TempPathForTest("velmora_", ".png");
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t maxTested;
        bool safe;
    };
    // A limit one byte below the file's size turns an intact PNG away. Bytes that are not a PNG at
    // all count as safe.
    const Case cases[] = {
        {"over the size tested", png, int64_t(png.size()) - 1, false},
        {"intact", png, kPngFileMaxTested, true},
        {"damaged", damaged, kPngFileMaxTested, false},
        {"not a PNG", Bytes(80, 'x'), kPngFileMaxTested, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
        const plat::cFile file(plat::OpenFile(path, true, false));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(PngFileSafeForGdiplus(file.Get(), int64_t(c.bytes.size()), c.maxTested), c.safe);
        // Reading 8 bytes straight after the check must return the file's first 8 bytes, whatever
        // the verdict. Every case's file is at least 8 bytes long.
        uint8_t head[8] = {};
        uint32_t got = 0;
        ASSERT_TRUE(plat::ReadFile(file.Get(), head, sizeof head, got));
        EXPECT_EQ(Bytes(head, head + got), Bytes(c.bytes.begin(), c.bytes.begin() + 8));
    }
    std::remove(path.c_str());
}

TEST(Pipeline, FiftySevenBytesIsTheShortestSource) {
    const Bytes gif = SmallGif();
    ASSERT_LT(gif.size(), 56u);
    c32bppDIB dib;
    // 56 bytes fail and 57 succeed, whether the source is a whole array, a range of a longer
    // array, or a file.
    EXPECT_FALSE(dib.LoadPicture_Stream(PadTo(gif, 56)));
    EXPECT_TRUE(dib.LoadPicture_Stream(PadTo(gif, 57)));
    // A range inside a longer array counts by its own length.
    const Bytes longer = PadTo(gif, 200);
    EXPECT_FALSE(dib.LoadPicture_Stream(longer, 0, 0, 0, 56));
    EXPECT_TRUE(dib.LoadPicture_Stream(longer, 0, 0, 0, 57));

    // Files of the same two sizes must give the same verdicts as the arrays.
    for (size_t size : {size_t(56), size_t(57)}) {
        SCOPED_TRACE(size);
        const std::string path = WriteTemp("velmora_gif_min", PadTo(gif, size));
        c32bppDIB fromFile;
        EXPECT_EQ(fromFile.LoadPicture_File(path), size == 57);
        std::remove(path.c_str());
    }
}

TEST(Pipeline, WithoutSaveFormatNothingIsRetained) {
    c32bppDIB dib;
    // A load with the save flag retains bytes. A later load without it must clear them, not keep
    // the previous image's bytes.
    ASSERT_TRUE(dib.LoadPicture_Stream(PadTo(SmallGif(), 60), 0, 0, 0, 0, true));
    ASSERT_FALSE(dib.OriginalBytes().empty());
    ASSERT_TRUE(dib.LoadPicture_Stream(PadTo(SmallGif(), 60)));
    EXPECT_TRUE(dib.OriginalBytes().empty());
}

// --- icon arguments, the size table and reloading ------------------------------------------------

Bytes ThreeSizeIcon() {
    // A 32x32 8-bit entry whose pixels all use palette index 0, which is blue.
    IconBitmap p8;
    p8.width = 32;
    p8.height = 32;
    p8.bitCount = 8;
    p8.palette = {0x0000FF};
    p8.rows.assign(32, std::vector<uint32_t>(32, 0));
    // The entries in file order: 16x16 at 32 bits (red), 32x32 at 8 bits (blue), 32x32 at 32 bits
    // (green) and 48x48 at 4 bits (green, clear top-left).
    return MakeIco(1, {BitmapEntry(Solid32(16, 16, 0xFFFF0000)), BitmapEntry(p8),
                       BitmapEntry(Solid32(32, 32, 0xFF00FF00)), BitmapEntry(Paletted4(48, 48))});
}

struct IconArgCase {
    const char* name;
    int32_t cx, cy, bits;
    int32_t wantWidth;
    Px wantColour;
};
// Sizes of zero or below mean 32, and depths above 32 or below zero mean 32, so those cases pick
// the 32-bit green entry. A request for 40 pixels gets the 48-pixel entry, the only one that
// large.
const IconArgCase kIconArgs[] = {
    {"Defaults", 0, 0, 32, 32, Opaque(0x00FF00)},
    {"NegativeSizesMean32", -5, -16, 32, 32, Opaque(0x00FF00)},
    {"DepthAbove32Means32", 32, 32, 40, 32, Opaque(0x00FF00)},
    {"NegativeDepthMeans32", 32, 32, -1, 32, Opaque(0x00FF00)},
    {"EightBits", 32, 32, 8, 32, Opaque(0x0000FF)},
    {"Small", 16, 16, 32, 16, Opaque(0xFF0000)},
    {"Large", 40, 40, 4, 48, kClear},
};

class PipelineIconArgs : public ::testing::TestWithParam<IconArgCase> {};

TEST_P(PipelineIconArgs, ChooseTheEntry) {
    const IconArgCase& c = GetParam();
    c32bppDIB dib;
    // Offset and length of zero take the whole array, as the other loads here do. The save flag is
    // off, and the last argument is the wanted depth.
    ASSERT_TRUE(dib.LoadPicture_Stream(ThreeSizeIcon(), c.cx, c.cy, 0, 0, false, c.bits));
    EXPECT_EQ(dib.Width(), c.wantWidth);
    EXPECT_EQ(PixelAt(dib, 0, 0), c.wantColour);
}
INSTANTIATE_TEST_SUITE_P(Cases, PipelineIconArgs, ::testing::ValuesIn(kIconArgs),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SourceIconSizes, ListsEveryEntryOfARetainedIcon) {
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_Stream(ThreeSizeIcon(), 0, 0, 0, 0, true));
    std::vector<c32bppDIB::sIconSize> sizes;
    // The count returned and the vector both hold one item per directory entry, in file order, not
    // only the entry that was loaded.
    ASSERT_EQ(dib.SourceIconSizes(sizes), 4);
    ASSERT_EQ(sizes.size(), 4u);
    // Each row is width, height, depth and colour code. The codes follow IconColorCode: 32 bits
    // give -1, 8 give 256 and 4 give 16.
    const int32_t want[4][4] = {{16, 16, 32, -1}, {32, 32, 8, 256}, {32, 32, 32, -1}, {48, 48, 4, 16}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[size_t(i)].width, want[i][0]);
        EXPECT_EQ(sizes[size_t(i)].height, want[i][1]);
        EXPECT_EQ(sizes[size_t(i)].bitDepth, want[i][2]);
        EXPECT_EQ(sizes[size_t(i)].colors, want[i][3]);
    }
}

TEST(SourceIconSizes, IconWithoutRetainedBytesReportsItself) {
    c32bppDIB dib;
    // Without retained bytes, only the loaded 16x16 32-bit entry can be described.
    ASSERT_TRUE(dib.LoadPicture_Stream(ThreeSizeIcon(), 16, 16));
    std::vector<c32bppDIB::sIconSize> sizes;
    ASSERT_EQ(dib.SourceIconSizes(sizes), 1);
    EXPECT_EQ(sizes[0].width, 16);
    EXPECT_EQ(sizes[0].height, 16);
    EXPECT_EQ(sizes[0].bitDepth, 32);
    EXPECT_EQ(sizes[0].colors, -1);
}

TEST(SourceIconSizes, OtherImagesHaveNone) {
    std::vector<c32bppDIB::sIconSize> sizes;
    c32bppDIB empty;
    EXPECT_EQ(empty.SourceIconSizes(sizes), 0);
    for (const Bytes& f : {SolidPng(4, 4, 1, 2, 3, 255), PadTo(SmallGif(), 60),
                           Bmp32({{0xFF000000, 0xFF000000}, {0xFF000000, 0xFF000000}, {0xFF000000, 0xFF000000}})}) {
        c32bppDIB dib;
        ASSERT_TRUE(dib.LoadPicture_Stream(f, 0, 0, 0, 0, true));
        EXPECT_EQ(dib.SourceIconSizes(sizes), 0);
    }
    // Retained bytes that are no longer an icon list nothing either.
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_Stream(ThreeSizeIcon()));
    // Replacing the retained bytes with 100 bytes of 7 leaves nothing that parses as an icon.
    ASSERT_TRUE(dib.SetOriginalBytes(Bytes(100, 7)));
    EXPECT_EQ(dib.SourceIconSizes(sizes), 0);
}

TEST(SourceIconSizes, ColourCodes) {
    // Depths 1, 2, 4 and 8 map to 2 to that power. 24 maps to 0xFF000000, above 24 maps to -1, and
    // 0, 3, 16 and 23 all map to 0xFFFF00.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2},         {2, 4},         {4, 16},
                                                 {8, 256},       {0, 0xFFFF00},  {3, 0xFFFF00},
                                                 {16, 0xFFFF00}, {23, 0xFFFF00}, {24, int32_t(0xFF000000u)},
                                                 {25, -1},       {32, -1},       {48, -1}};
    for (auto [bits, code] : cases) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(c32bppDIB::IconColorCode(bits), code);
    }
}

TEST(Pipeline, ReloadFromRetainedBytesPicksAnotherIconSize) {
    c32bppDIB dib;
    // The save flag keeps the icon's bytes, so a later reload can choose another entry from them.
    ASSERT_TRUE(dib.LoadPicture_Stream(ThreeSizeIcon(), 16, 16, 0, 0, true));
    ASSERT_EQ(dib.Width(), 16);
    // 48 pixels at 4 bits select the paletted entry. The retained bytes stay as they were, as the
    // last check shows.
    ASSERT_TRUE(dib.LoadPicture_FromOrignalFormat(48, 48, 4));
    EXPECT_EQ(dib.Width(), 48);
    EXPECT_EQ(dib.ImageType(), ikIcon);
    EXPECT_EQ(dib.OriginalBytes(), ThreeSizeIcon());
}

// --- sources only Windows has: the checks that hold on every build -------------------------------

TEST(Pipeline, AbsentPicturesAndHandlesEmptyTheBuffer) {
    c32bppDIB dib;
    // Each failing call must empty an existing image, so one is made before each.
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    EXPECT_FALSE(dib.LoadPicture_StdPicture(plat::cPicture()));
    EXPECT_EQ(dib.Handle(), 0u);
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    EXPECT_FALSE(dib.LoadPicture_ByHandle(0));
    EXPECT_EQ(dib.Handle(), 0u);
}

TEST(Pipeline, MissingResourcesGiveFalse) {
    c32bppDIB dib;
    // One call passes a numeric id with a named type, the other a name with a numeric type;
    // neither exists.
    EXPECT_FALSE(dib.LoadPicture_Resource(4711, "NO_SUCH_TYPE"));
    EXPECT_FALSE(dib.LoadPicture_Resource("NO_SUCH_NAME", 1));
    EXPECT_EQ(dib.Handle(), 0u);
}

TEST(Pipeline, NoDataObjectNoFiles) {
    std::vector<std::string> files = {"kept"};
    // A zero handle fails and leaves the caller's list exactly as it was.
    EXPECT_FALSE(c32bppDIB::GetDroppedFileNames(0, files));
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
}

// --- dropped-file lists --------------------------------------------------------------------------

// A DROPFILES block: 20-byte header (list offset, point, non-client flag, wide flag), then names.
Bytes DropBlock(const std::vector<std::u16string>& names, bool wide, uint32_t listAt = 20) {
    // The five header words are the list offset, the point's x and y, the non-client flag and the
    // wide flag.
    Bytes b;
    Put32(b, listAt);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, wide ? 1 : 0);
    // Space up to the list offset is zero-filled. An offset below 20 still keeps the whole header,
    // and names then start at byte 20.
    b.resize(listAt < 20 ? 20 : listAt, 0);
    for (const std::u16string& n : names) {
        for (char16_t c : n) {
            if (wide)
                Put16(b, c);
            else
                b.push_back(uint8_t(c));
        }
        wide ? Put16(b, 0) : b.push_back(0);
    }
    // A second terminator after the last name's own ends the list; an empty list is this
    // terminator alone.
    wide ? Put16(b, 0) : b.push_back(0);
    return b;
}

TEST(DropFiles, ParsesWideAndAnsiLists) {
    struct Case {
        const char* name;
        Bytes block;
        bool ok, wide;
        std::vector<std::string> want;
    };
    Bytes cut = DropBlock({u"C:\\a.png", u"C:\\bb.gif"}, true);
    cut.resize(cut.size() - 6); // the second name loses its last letter and every terminator
    // Results come back as UTF-8. A lone surrogate becomes U+FFFD (EF BF BD), and an ANSI 0xE9
    // becomes C3 A9.
    const Case cases[] = {
        {"Wide",
         DropBlock({u"C:\\a.png", u"C:\\\u00E9t\u00E9\\\u65E5\u672C.ico"}, true),
         true,
         true,
         {"C:\\a.png", "C:\\\xC3\xA9t\xC3\xA9\\\xE6\x97\xA5\xE6\x9C\xAC.ico"}},
        {"WideBeyondTheBasicPlane", DropBlock({u"x\U0001F600.png"}, true), true, true, {"x\xF0\x9F\x98\x80.png"}},
        {"LoneSurrogate",
         DropBlock({std::u16string(u"a") + char16_t(0xD800) + u"b"}, true),
         true,
         true,
         {"a\xEF\xBF\xBD"
          "b"}},
        {"Ansi", DropBlock({u"C:\\one.bmp", u"D:\\two.bmp"}, false), true, false, {"C:\\one.bmp", "D:\\two.bmp"}},
        // 0xE9 is the same letter in Latin-1 and in the Western Windows code page.
        {"AnsiAccent", DropBlock({u"caf\u00E9.gif"}, false), true, false, {"caf\xC3\xA9.gif"}},
        {"ListFurtherOn", DropBlock({u"z.png"}, true, 28), true, true, {"z.png"}},
        {"Empty", DropBlock({}, true), true, true, {}},
        {"CutShort", cut, true, true, {"C:\\a.png", "C:\\bb.gi"}},
        {"ListBeyondTheBlock", DropBlock({u"z.png"}, true, 400), false, false, {}},
        {"HeaderCut", Bytes(12, 0), false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = c.block;
        // Cut to 40 bytes, the block ends well before the list offset of 400, so parsing fails.
        if (std::string(c.name) == "ListBeyondTheBlock")
            block.resize(40);
        // The list starts with an entry, so the Empty case shows that parsing replaces the list
        // rather than adding to it. The wide flag is checked only on success.
        std::vector<std::string> names = {"before"};
        bool wide = false;
        EXPECT_EQ(ParseDropFiles(block, names, wide), c.ok);
        if (c.ok) {
            EXPECT_EQ(wide, c.wide);
            EXPECT_EQ(names, c.want);
        }
    }
}

} // namespace
