// The PNG reader's chunk walk: what it takes, what it refuses, and which checks depend on zlib
// being present (CRCs are tested only then). Images are built in the test with stored blocks.
#include "formats/png_parser.h"
#include "image/c32bpp_dib.h"
#include "platform/files.h"
#include "png_test_builder.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace pngtest;

namespace {

// Tests the PNG reader by building PNG bytes in memory, loading them through cPNGparser into an
// emptied image buffer, and checking what comes back. LoadWith is the common path: it turns GDI+
// off, empties the buffer, runs the stream reader with or without zlib, and copies the size, alpha
// flag, type and stored rows into a Loaded record. Table-driven cases state, for each input,
// whether the reader takes the data and whether an image results in each mode, since only the zlib
// mode tests chunk CRCs. A file fixture writes the same bytes to a temporary file and checks that
// file mode agrees with stream mode.
struct Loaded {
    bool taken = false;
    bool image = false;
    int32_t width = 0, height = 0;
    bool alpha = false;
    int32_t imageType = 0;
    Bytes bits; // as stored: bottom-up
};

// Reads from offset to the end of the array. Taking the data and producing an image are separate
// results: a reader can claim signed data yet leave the buffer empty.
Loaded LoadWith(const Bytes& png, bool useZlib, int32_t offset = 0) {
    Loaded r;
    c32bppDIB dib;
    dib.isGDIplusEnabled(false); // our own decoding: GDI+, where there is one, would go first
    dib.DestroyDIB();            // the dispatch empties the buffer before it asks a reader
    cPNGparser parser(useZlib);
    r.taken = parser.LoadStream(png, dib, offset, int32_t(png.size()) - offset, 0);
    // A nonzero handle is the only sign that an image was made; otherwise the size and type fields
    // keep their defaults.
    r.image = dib.Handle() != 0;
    if (r.image) {
        r.width = dib.Width();
        r.height = dib.Height();
        r.alpha = dib.Alpha();
        r.imageType = dib.ImageType();
        // Copies scanWidth times Height bytes, the whole stored buffer, so comparisons cover row
        // padding and bottom-up order as well as the pixels.
        r.bits.assign(dib.BitsPointer(), dib.BitsPointer() + size_t(dib.scanWidth()) * size_t(dib.Height()));
    }
    return r;
}

// A 2 x 2 grey image, unfiltered.
const Bytes kGreyRaw = {0, 10, 20, 0, 30, 40};
// Extra chunks let cases add PLTE, tRNS or other chunks while keeping the same 2 x 2 pixel data.
Bytes Grey(std::vector<Chunk> extra = {}) { return SimplePng(2, 2, 8, 0, kGreyRaw, std::move(extra)); }
Bytes WithChunks(std::vector<Chunk> chunks) { return MakePng(chunks); }

// A 2 x 1 palette image with indexes 0 and 1.
const Bytes kPaletteRaw = {0, 0, 1};
// The payload is RGB triples: 6 bytes give two entries, which covers indexes 0 and 1 of
// kPaletteRaw.
Chunk Plte(Bytes rgb, Chunk::CrcKind crc = Chunk::Good) { return {"PLTE", std::move(rgb), crc}; }

// Takes the chunk by value, so a case can mark its own copy Bad or Zero.
Chunk WithCrc(Chunk c, Chunk::CrcKind crc) {
    c.crc = crc;
    return c;
}

// The IDAT data of kGreyRaw cut into three chunks.
std::vector<Chunk> SplitIdat(const Bytes& raw, Chunk::CrcKind crc = Chunk::Good) {
    const Bytes z = ZlibStored(raw);
    // Cuts at a third and two thirds with integer division; for example, a 21-byte stream splits
    // into 7, 7 and 7 bytes. The reader must join the IDAT payloads before inflating.
    const size_t a = z.size() / 3, b = 2 * z.size() / 3;
    return {{"IDAT", Bytes(z.begin(), z.begin() + long(a)), crc},
            {"IDAT", Bytes(z.begin() + long(a), z.begin() + long(b)), crc},
            {"IDAT", Bytes(z.begin() + long(b), z.end()), crc}};
}

struct WalkCase {
    const char* name;
    Bytes png;
    bool imageWithZlib;    // CRCs tested
    bool imageWithoutZlib; // no CRC ever tested
};

// Built in a function because some cases alter bytes after the PNG is assembled. A Zero CRC is
// accepted in both modes, while a Bad one fails the image only with zlib.
std::vector<WalkCase> WalkCases() {
    std::vector<WalkCase> cases = {
        {"Valid", Grey(), true, true},
        {"IdatBadCrc", WithChunks({Ihdr(2, 2, 8, 0), WithCrc(Idat(kGreyRaw), Chunk::Bad), Iend()}), false, true},
        {"IdatCrcBytesZero", WithChunks({Ihdr(2, 2, 8, 0), WithCrc(Idat(kGreyRaw), Chunk::Zero), Iend()}), true, true},
        {"IhdrBadCrc", WithChunks({WithCrc(Ihdr(2, 2, 8, 0), Chunk::Bad), Idat(kGreyRaw), Iend()}), false, true},
        {"PlteBadCrc", SimplePng(2, 1, 8, 3, kPaletteRaw, {Plte({1, 2, 3, 4, 5, 6}, Chunk::Bad)}), false, true},
        {"NoIend", WithChunks({Ihdr(2, 2, 8, 0), Idat(kGreyRaw)}), false, false},
        {"NoIdat", WithChunks({Ihdr(2, 2, 8, 0), Iend()}), false, false},
        {"NoIhdr", WithChunks({Idat(kGreyRaw), Iend()}), false, false},
        {"IdatBeforeIhdr", WithChunks({Idat(kGreyRaw), Ihdr(2, 2, 8, 0), Iend()}), true, true},
        {"GarbageAfterSignature",
         [] {
             // The signature is followed by 72 bytes of 0xAB, so no chunk can be read.
             Bytes b = Signature();
             b.resize(80, 0xAB);
             return b;
         }(),
         false, false},
        {"CompressionMethod1", WithChunks({{"IHDR", IhdrData(2, 2, 8, 0, 0, 1)}, Idat(kGreyRaw), Iend()}), false,
         false},
        {"FilterMethod1", WithChunks({{"IHDR", IhdrData(2, 2, 8, 0, 0, 0, 1)}, Idat(kGreyRaw), Iend()}), false, false},
        {"Interlace2", WithChunks({Ihdr(2, 2, 8, 0, 2), Idat(kGreyRaw), Iend()}), false, false},
        {"BitDepth3", WithChunks({Ihdr(2, 2, 3, 0), Idat(kGreyRaw), Iend()}), false, false},
        {"ColourType5", WithChunks({Ihdr(2, 2, 8, 5), Idat(kGreyRaw), Iend()}), false, false},
        {"RgbAt4Bits", WithChunks({Ihdr(2, 2, 4, 2), Idat(kGreyRaw), Iend()}), false, false},
        {"PaletteAt16Bits", WithChunks({Ihdr(2, 2, 16, 3), Idat(kGreyRaw), Iend()}), false, false},
        {"WidthZero", WithChunks({Ihdr(0, 2, 8, 0), Idat(kGreyRaw), Iend()}), false, false},
        {"HeightNegative", WithChunks({Ihdr(2, 0x80000002u, 8, 0), Idat(kGreyRaw), Iend()}), false, false},
        {"ShortIhdr",
         WithChunks({{"IHDR",
                      [] {
                          // IHDR data is one byte short of the 13 bytes that the PNG format fixes.
                          Bytes d = IhdrData(2, 2, 8, 0);
                          d.pop_back();
                          return d;
                      }()},
                     Idat(kGreyRaw),
                     Iend()}),
         false, false},
        // A refused header ends the walk; an accepted one is replaced by the later, valid one.
        {"Pixels8192x8192ThenValid", WithChunks({Ihdr(8192, 8192, 8, 0), Ihdr(2, 2, 8, 0), Idat(kGreyRaw), Iend()}),
         false, false},
        {"Pixels8191x8192ThenValid", WithChunks({Ihdr(8191, 8192, 8, 0), Ihdr(2, 2, 8, 0), Idat(kGreyRaw), Iend()}),
         true, true},
        {"EmptyIhdrSkipped", WithChunks({{"IHDR", {}}, Ihdr(2, 2, 8, 0), Idat(kGreyRaw), Iend()}), true, true},
        {"Plte10Bytes", SimplePng(2, 1, 8, 3, kPaletteRaw, {Plte(Bytes(10, 7))}), false, false},
        {"Plte10BytesInGreyIgnored", Grey({Plte(Bytes(10, 7))}), true, true},
        {"PaletteIndexBeyondPalette", SimplePng(2, 1, 8, 3, kPaletteRaw, {Plte({1, 2, 3})}), false, false},
        {"LowerCaseIdatOnly", WithChunks({Ihdr(2, 2, 8, 0), {"idat", ZlibStored(kGreyRaw)}, Iend()}), false, false},
        {"LowerCaseIdatSkipped", Grey({{"idat", Bytes(20, 0xEE)}}), true, true},
        {"AncillaryWithBadCrcSkipped", Grey({{"gAMA", {0, 0, 0xB1, 0x8F}, Chunk::Bad}}), true, true},
        {"TooMuchData", SimplePng(2, 2, 8, 0, Bytes(kGreyRaw.size() + 1, 0)), false, false},
        {"TooLittleDataZeroFilled", SimplePng(2, 2, 8, 0, Bytes(kGreyRaw.begin(), kGreyRaw.end() - 2)), true, true},
        {"CorruptDeflate", WithChunks({Ihdr(2, 2, 8, 0), {"IDAT", {0x78, 0x01, 0x07, 0, 0, 0, 0}}, Iend()}), false,
         false},
        {"InterlacedFilter5", SimplePng(1, 1, 8, 0, {5, 9}, {}, 1), false, false},
        // No header at all: image data that inflates to nothing has neither size nor depth.
        {"NoIhdrEmptyData", WithChunks({{"IDAT", ZlibStored({})}, Iend()}), false, false},
    };
    // zlib refuses a wrong Adler-32; the built-in decoder, which does not read it, then succeeds.
    cases.push_back({"WrongAdlerDecodedByOwnDecoder",
                     WithChunks({Ihdr(2, 2, 8, 0),
                                 WithCrc({"IDAT",
                                          [] {
                                              // The last byte of the zlib stream belongs to the
                                              // Adler-32 trailer. The chunk is marked Zero so
                                              // that, as IdatCrcBytesZero shows, its CRC does not
                                              // decide the result.
                                              Bytes z = ZlibStored(kGreyRaw);
                                              z.back() ^= 0x55;
                                              return z;
                                          }()},
                                         Chunk::Zero),
                                 Iend()}),
                     true, true});
    // A length with its top bit set, and a chunk that runs past the data, end the walk.
    Bytes topBit = Grey();
    // Offset 8 skips the signature, and 25 skips IHDR (4 length, 4 type, 13 data, 4 CRC). Byte 33
    // is therefore the most significant byte of the IDAT length.
    topBit[8 + 25] |= 0x80; // length of the IDAT chunk
    cases.push_back({"LengthTopBitSet", topBit, false, false});
    Bytes pastEnd = Grey();
    // Byte 36 is the low byte of the IDAT length; raising it makes the chunk claim more bytes than
    // the file holds.
    pastEnd[8 + 25 + 3] += 40;
    cases.push_back({"ChunkPastEnd", pastEnd, false, false});
    return cases;
}

class PngWalk : public ::testing::TestWithParam<WalkCase> {};

// Every case starts with a valid signature, so it must be taken in both modes. The bits are
// compared only when both modes decode, so zlib and the built-in decoder must give identical rows.
TEST_P(PngWalk, TakesSignedDataAndDecidesImage) {
    const WalkCase& c = GetParam();
    const Loaded withZlib = LoadWith(c.png, true);
    const Loaded withoutZlib = LoadWith(c.png, false);
    EXPECT_TRUE(withZlib.taken);
    EXPECT_TRUE(withoutZlib.taken);
    EXPECT_EQ(withZlib.image, c.imageWithZlib);
    EXPECT_EQ(withoutZlib.image, c.imageWithoutZlib);
    if (withZlib.image && withoutZlib.image) {
        EXPECT_EQ(withZlib.bits, withoutZlib.bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PngWalk, ::testing::ValuesIn(WalkCases()),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(PngReader, RefusesDataWithoutSignature) {
    Bytes notPng = Grey();
    // Byte 1 is the 'P' of the standard signature; lowering its case is enough for the data to be
    // refused.
    notPng[1] = 'p';
    EXPECT_FALSE(LoadWith(notPng, true).taken);
    const Bytes sig = Signature();
    // Seven of the eight signature bytes are also refused.
    EXPECT_FALSE(LoadWith(Bytes(sig.begin(), sig.end() - 1), true).taken);
}

// Ten filler bytes come before the PNG; with offset 10 the reader must find the signature there
// and decode the same rows as the unpadded file.
TEST(PngReader, ReadsFromAnOffsetIntoTheArray) {
    Bytes padded(10, 0x55);
    const Bytes png = Grey();
    padded.insert(padded.end(), png.begin(), png.end());
    const Loaded r = LoadWith(padded, true, 10);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.bits, LoadWith(png, true).bits);
}

// Three IDAT chunks must decode exactly like the single-chunk image.
TEST(PngReader, SplitIdatDecodesLikeOneChunk) {
    std::vector<Chunk> chunks = {Ihdr(2, 2, 8, 0)};
    for (Chunk& c : SplitIdat(kGreyRaw))
        chunks.push_back(c);
    chunks.push_back(Iend());
    const Loaded split = LoadWith(MakePng(chunks), true);
    ASSERT_TRUE(split.image);
    EXPECT_EQ(split.bits, LoadWith(Grey(), true).bits);
}

struct AlphaCase {
    const char* name;
    Bytes png;
    bool alphaWithZlib;
    bool alphaWithoutZlib;
};

// Each case must decode in both modes; only the alpha flag differs between cases.
const AlphaCase kAlphaCases[] = {
    {"GreyWithoutTrns", Grey(), false, false},
    {"GreyWithTrns", Grey({{"tRNS", {0, 77}}}), true, true},
    {"GreyTrnsTooShort", Grey({{"tRNS", {0}}}), false, false},
    // The key need not match any pixel.
    {"RgbTrnsSixBytes", SimplePng(1, 1, 8, 2, {0, 1, 2, 3}, {{"tRNS", {0, 9, 0, 9, 0, 9}}}), true, true},
    {"RgbTrnsTooShort", SimplePng(1, 1, 8, 2, {0, 1, 2, 3}, {{"tRNS", {0, 9, 0, 9}}}), false, false},
    {"RgbaAllOpaque", SimplePng(1, 1, 8, 6, {0, 1, 2, 3, 255}), true, true},
    {"GreyAlphaAllOpaque", SimplePng(1, 1, 8, 4, {0, 1, 255}), true, true},
    {"PaletteWithTrns", SimplePng(2, 1, 8, 3, kPaletteRaw, {Plte({1, 2, 3, 4, 5, 6}), {"tRNS", {255}}}), true, true},
    // A damaged tRNS is dropped rather than failing the image, but only zlib can tell.
    {"TrnsBadCrc", Grey({{"tRNS", {0, 77}, Chunk::Bad}}), false, true},
    {"TrnsIgnoredForRgba", SimplePng(1, 1, 8, 6, {0, 1, 2, 3, 4}, {{"tRNS", {0, 1}}}), true, true},
};

class PngAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(PngAlpha, FlagFollowsColourTypeAndKey) {
    const AlphaCase& c = GetParam();
    const Loaded withZlib = LoadWith(c.png, true), withoutZlib = LoadWith(c.png, false);
    ASSERT_TRUE(withZlib.image);
    ASSERT_TRUE(withoutZlib.image);
    EXPECT_EQ(withZlib.alpha, c.alphaWithZlib);
    EXPECT_EQ(withoutZlib.alpha, c.alphaWithoutZlib);
    // The type is 10 whether or not alpha is set, so transparency shows only through Alpha().
    EXPECT_EQ(withZlib.imageType, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, PngAlpha, ::testing::ValuesIn(kAlphaCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// File mode reads chunk by chunk from the handle; it must agree with stream mode.
class PngFile : public ::testing::Test {
protected:
    // Deletes the file at m_path, which is the one the latest LoadFile wrote.
    void TearDown() override { std::remove(m_path.c_str()); }
    Loaded LoadFile(const Bytes& bytes, bool& taken) {
        m_path = TempPathForTest("velmora_png_", ".png");
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // If the file cannot be created, the failure is recorded and an empty Loaded is returned,
        // leaving taken as the caller set it.
        if (!f)
            return {};
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        Loaded r;
        c32bppDIB dib;
        dib.isGDIplusEnabled(false);
        dib.DestroyDIB();
        const plat::hFile h = plat::OpenFile(m_path, true, plat::IsWideSystem());
        EXPECT_NE(h, plat::kInvalidFile);
        cPNGparser parser;
        // The handle is closed whether or not the reader took the file.
        taken = parser.LoadFile(h, m_path, dib, 0);
        plat::CloseFile(h);
        r.image = dib.Handle() != 0;
        if (r.image)
            r.bits.assign(dib.BitsPointer(), dib.BitsPointer() + size_t(dib.scanWidth()) * size_t(dib.Height()));
        return r;
    }
    std::string m_path;
};

TEST_F(PngFile, AgreesWithStreamMode) {
    // The 300-byte tEXt chunk before the split IDAT chunks makes the file reader skip a longer
    // chunk and join IDAT data across separate reads.
    std::vector<Chunk> chunks = {Ihdr(2, 2, 8, 0), {"tEXt", Bytes(300, 'a')}};
    for (Chunk& c : SplitIdat(kGreyRaw))
        chunks.push_back(c);
    chunks.push_back(Iend());
    const Bytes png = MakePng(chunks);
    bool taken = false;
    const Loaded fromFile = LoadFile(png, taken);
    EXPECT_TRUE(taken);
    ASSERT_TRUE(fromFile.image);
    EXPECT_EQ(fromFile.bits, LoadWith(png, true).bits);
}

TEST_F(PngFile, ChecksCrcAndEndLikeStreamMode) {
    bool taken = false;
    EXPECT_FALSE(LoadFile(WithChunks({Ihdr(2, 2, 8, 0), WithCrc(Idat(kGreyRaw), Chunk::Bad), Iend()}), taken).image);
    EXPECT_TRUE(taken);
    // Dropping the last byte cuts into the IEND chunk's CRC, so no image results.
    Bytes truncated = Grey();
    truncated.resize(truncated.size() - 1);
    EXPECT_FALSE(LoadFile(truncated, taken).image);
}

TEST_F(PngFile, ShortOrForeignFilesAreNotTaken) {
    // Starts true, so a false afterwards shows that the reader itself reported not taking the
    // file.
    bool taken = true;
    // A valid signature padded with zeros to 56 bytes is still not taken in file mode.
    Bytes shortFile = Signature();
    shortFile.resize(56, 0);
    LoadFile(shortFile, taken);
    EXPECT_FALSE(taken);
    // Two hundred bytes with no PNG signature are not taken.
    Bytes foreign(200, 'B');
    LoadFile(foreign, taken);
    EXPECT_FALSE(taken);
}

} // namespace
