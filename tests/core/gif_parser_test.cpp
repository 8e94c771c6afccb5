// The GIF reader: which streams it takes, the block walk to the first image, LZW decoding
// (interlaced rows, every code width, a full table) and the colour and transparency rules.
#include "formats/gif_lzw.h"
#include "formats/gif_parser.h"
#include "image/c32bpp_dib.h"

#include "reader_test_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace rdtest;

// The global table most cases use: index 0 red, 1 green, 2 blue and 3 white. The expected pixels
// below read the indexes this way.
const std::vector<uint32_t> kRGB = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

GifFrame Frame(uint16_t w, uint16_t h, Bytes indexes) {
    GifFrame f;
    f.width = w;
    f.height = h;
    f.indexes = std::move(indexes);
    return f;
}

// Passing an empty global table leaves the frame's local table, if it has one, as the only source
// of colours.
GifDesc OneFrame(const GifFrame& f, std::vector<uint32_t> global = kRGB) {
    GifDesc s;
    s.globalTable = std::move(global);
    s.frames.push_back(f);
    return s;
}

struct Result {
    bool taken = false;
    bool image = false;
};

// taken is what LoadStream returns, meaning the reader claimed the stream; image is whether the
// buffer ended up holding a bitmap. The two differ for streams that start as a GIF but break
// later.
Result Load(const Bytes& f, c32bppDIB& dib) {
    Result r;
    r.taken = cGIFparser().LoadStream(f, dib, 0, int32_t(f.size()));
    r.image = dib.Handle() != 0;
    return r;
}

// Pixels of the buffer, top row first.
std::vector<Px> Pixels(const c32bppDIB& dib) {
    std::vector<Px> out;
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x)
            out.push_back(PixelAt(dib, x, y));
    return out;
}

// --- which streams are GIFs ----------------------------------------------------------------------

struct TakeCase {
    const char* name;
    Bytes file;
    bool taken;
    bool image;
};

// plain is a 2 x 1 frame of red then green over kRGB. The with lambda changes one thing in a copy
// of it, so each refusal below has a single cause.
std::vector<TakeCase> TakeCases() {
    const GifDesc plain = OneFrame(Frame(2, 1, {0, 1}));
    auto with = [&](auto change) {
        GifDesc s = plain;
        change(s);
        return MakeGif(s);
    };
    Bytes cutInData = MakeGif(plain);
    cutInData.resize(cutInData.size() - 4); // inside the image's sub-blocks
    Bytes cutInHeader = MakeGif(plain);
    // Nine bytes keep the six-byte signature but only three of the seven bytes of the logical
    // screen descriptor.
    cutInHeader.resize(9);
    // The comment's sub-block announces five bytes but carries two. Cutting at 13 + 12 + 5
    // (signature and screen descriptor, the 12-byte four-colour table, then these five bytes) ends
    // the stream inside that sub-block.
    Bytes cutInExtension = with([](GifDesc& s) { s.before.push_back({0x21, 0xFE, 5, 'h', 'e'}); });
    cutInExtension.resize(13 + 12 + 5);
    return {
        {"Gif89a", MakeGif(plain), true, true},
        {"Gif87a", with([](GifDesc& s) { s.signature = "GIF87a"; }), true, true},
        {"Capitals", with([](GifDesc& s) { s.signature = "GIF89A"; }), true, true},
        {"LowerCase", with([](GifDesc& s) { s.signature = "gif87a"; }), true, true},
        {"OtherVersion", with([](GifDesc& s) { s.signature = "GIF88a"; }), false, false},
        {"NotAGif", Bytes(60, 'x'), false, false},
        {"FiveBytes", {'G', 'I', 'F', '8', '9'}, false, false},
        // After the signature, a broken structure is still a GIF: no other reader may try it.
        {"EndsInImageData", cutInData, true, false},
        {"EndsInScreenDescriptor", cutInHeader, true, false},
        {"EndsInExtension", cutInExtension, true, false},
        {"EndsBeforeAnyImage", with([](GifDesc& s) {
             // With neither an image nor a trailer the data simply runs out. That counts as a
             // broken GIF, unlike TrailerBeforeImage below, which ends properly without an image.
             s.frames.clear();
             s.trailer = false;
         }),
         true, false},
        // The walk stops on something that is no image: not a GIF we read.
        {"TrailerBeforeImage", with([](GifDesc& s) { s.frames.clear(); }), false, false},
        {"UnknownBlock", with([](GifDesc& s) { s.before.push_back({0x99}); }), false, false},
        {"NoColourTable", with([](GifDesc& s) { s.globalTable.clear(); }), false, false},
        {"ZeroWidth", with([](GifDesc& s) { s.frames[0].width = 0; }), false, false},
        {"CodeSizeTwelve", with([](GifDesc& s) { s.frames[0].minCodeSize = 12; }), false, false},
    };
}

class GifTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(GifTake, TakesOnlyGifs) {
    const TakeCase& c = GetParam();
    c32bppDIB dib;
    // A stream the reader takes replaces whatever the buffer held, even when it yields no image.
    if (c.taken) {
        // Filling the buffer first makes an image of false meaningful: it shows the reader cleared
        // the buffer, not that the buffer was empty from the start.
        ASSERT_TRUE(dib.InitializeDIB(3, 3));
    }
    const Result r = Load(c.file, dib);
    EXPECT_EQ(r.taken, c.taken);
    EXPECT_EQ(r.image, c.image);
    if (r.image) {
        EXPECT_EQ(dib.ImageType(), ikGIF);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, GifTake, ::testing::ValuesIn(TakeCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// --- what an image decodes to --------------------------------------------------------------------

struct ImageCase {
    const char* name;
    GifDesc layout;
    int32_t width, height;
    std::vector<Px> want; // top row first
    bool wantAlpha;
};

std::vector<ImageCase> ImageCases() {
    const Px R = Opaque(0xFF0000), G = Opaque(0x00FF00), B = Opaque(0x0000FF), W = Opaque(0xFFFFFF);
    std::vector<ImageCase> cases;
    // The indexes 0 1 2 / 3 2 1 map through kRGB row by row to red, green, blue / white, blue,
    // green.
    cases.push_back({"Opaque", OneFrame(Frame(3, 2, {0, 1, 2, 3, 2, 1})), 3, 2, {R, G, B, W, B, G}, false});
    {
        GifFrame f = Frame(3, 2, {0, 1, 2, 3, 2, 1});
        f.transparent = 2;
        cases.push_back({"TransparentIndex", OneFrame(f), 3, 2, {R, G, kClear, W, kClear, G}, true});
        // The graphic control extension stays but with its transparency flag off. The index 2 it
        // still names must then draw blue, and the alpha flag must stay false.
        f.gceFlagClear = true;
        cases.push_back({"ExtensionWithoutTransparency", OneFrame(f), 3, 2, {R, G, B, W, B, G}, false});
    }
    {
        // Entries 1 and 2 share a colour; only the transparent index clears.
        GifFrame f = Frame(4, 1, {0, 1, 2, 1});
        f.transparent = 1;
        cases.push_back(
            {"SameColourTwice", OneFrame(f, {0xFF0000, 0x0000FF, 0x0000FF, 0}), 4, 1, {R, kClear, B, kClear}, true});
    }
    {
        GifFrame f = Frame(2, 2, {0, 1, 1, 0});
        // Of the two local entries, index 0 (0x123456) is the transparent one, so only 0xABCDEF
        // ever shows.
        f.localTable = {0x123456, 0xABCDEF};
        f.transparent = 0;
        GifDesc s = OneFrame(f, {});
        cases.push_back({"LocalTableOnly", s, 2, 2, {kClear, Opaque(0xABCDEF), Opaque(0xABCDEF), kClear}, true});
        // The same frame over kRGB must give the same pixels, so a local table present in a frame
        // is used instead of the global one.
        cases.push_back({"LocalTableWinsOverGlobal",
                         OneFrame(f),
                         2,
                         2,
                         {kClear, Opaque(0xABCDEF), Opaque(0xABCDEF), kClear},
                         true});
    }
    {
        // Two frames: the first, placed at (5, 7) of a larger screen, is read at its own size.
        GifDesc s = OneFrame(Frame(2, 1, {3, 0}));
        s.frames[0].left = 5;
        s.frames[0].top = 7;
        s.screenWidth = 20;
        s.screenHeight = 20;
        s.frames.push_back(Frame(4, 4, Bytes(16, 1)));
        // A looping application extension before the frames must be passed over. The second frame,
        // all index 1, must not show.
        s.before.push_back({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
        cases.push_back({"AnimatedFirstFrameOnly", s, 2, 1, {W, R}, false});
    }
    {
        GifDesc s = OneFrame(Frame(2, 1, {2, 1}));
        s.before.push_back({0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0});          // comment, two sub-blocks
        s.before.push_back({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // plain text, no data
        s.before.push_back({0, 0});                                                  // stray zero bytes
        cases.push_back({"ExtensionsSkipped", s, 2, 1, {B, G}, false});
    }
    {
        // The last graphic control extension before the image decides.
        GifFrame f = Frame(2, 1, {0, 1});
        f.transparent = 1;
        GifDesc s = OneFrame(f);
        // This earlier extension sets the transparency flag and names index 0. The frame's own
        // extension follows it and names index 1, so index 0 stays red and only index 1 clears.
        s.before.push_back({0x21, 0xF9, 4, 1, 0, 0, 0, 0});
        cases.push_back({"LastControlExtensionWins", s, 2, 1, {R, kClear}, true});
    }
    {
        Bytes idx;
        // Row y holds index y % 4 in both columns, so a row placed by the wrong interlace pass
        // shows the wrong colour. Eleven rows give each of the four passes at least one row: rows
        // 0 and 8, row 4, rows 2, 6 and 10, then the odd rows.
        for (uint8_t y = 0; y < 11; ++y)
            for (uint8_t x = 0; x < 2; ++x)
                idx.push_back(uint8_t(y % 4));
        GifFrame f = Frame(2, 11, idx);
        f.interlaced = true;
        std::vector<Px> want;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 2; ++x)
                want.push_back((y % 4) == 0 ? R : (y % 4) == 1 ? G : (y % 4) == 2 ? B : W);
        cases.push_back({"Interlaced", OneFrame(f), 2, 11, want, false});
    }
    {
        // Indexes beyond the colour table show black.
        GifFrame f = Frame(2, 1, {1, 5});
        // A code size of 3 lets the data hold index 5, which the two-entry table cannot name.
        f.minCodeSize = 3;
        cases.push_back({"IndexBeyondTable", OneFrame(f, {0xFF0000, 0x00FF00}), 2, 1, {G, Opaque(0)}, false});
    }
    return cases;
}

class GifImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(GifImage, PixelsAndAlpha) {
    const ImageCase& c = GetParam();
    c32bppDIB dib;
    const Result r = Load(MakeGif(c.layout), dib);
    ASSERT_TRUE(r.taken);
    ASSERT_TRUE(r.image);
    ASSERT_EQ(dib.Width(), c.width);
    ASSERT_EQ(dib.Height(), c.height);
    EXPECT_EQ(Pixels(dib), c.want);
    EXPECT_EQ(dib.Alpha(), c.wantAlpha);
    EXPECT_EQ(dib.ImageType(), ikGIF);
}
INSTANTIATE_TEST_SUITE_P(Cases, GifImage, ::testing::ValuesIn(ImageCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(GifImage, ReadsTheStreamInsideALargerArray) {
    const Bytes gif = MakeGif(OneFrame(Frame(2, 1, {3, 2})));
    // Nine filler bytes, themselves 'G', sit before the stream. Reading from offset 9 with the
    // GIF's own length must find the stream there, and its indexes 3 and 2 give white then blue.
    Bytes arr(9, 'G');
    arr.insert(arr.end(), gif.begin(), gif.end());
    c32bppDIB dib;
    ASSERT_TRUE(cGIFparser().LoadStream(arr, dib, 9, int32_t(gif.size())));
    EXPECT_EQ(Pixels(dib), (std::vector<Px>{Opaque(0xFFFFFF), Opaque(0x0000FF)}));
}

// --- LZW -----------------------------------------------------------------------------------------

// Pseudo-random indexes below 2^bits with some runs, so the table both fills and repeats.
Bytes Noise(size_t n, uint32_t bits, uint32_t seed) {
    Bytes out;
    uint32_t s = seed;
    while (out.size() < n) {
        // A linear congruential step. Bits 16 and up give the value, masked to the requested
        // width. When the top four bits are below 3, the value repeats 1 to 9 times instead of
        // once.
        s = s * 1103515245u + 12345u;
        const uint8_t v = uint8_t((s >> 16) & ((1u << bits) - 1));
        const size_t run = (s >> 28) < 3 ? (s >> 24) % 9 + 1 : 1;
        for (size_t i = 0; i < run && out.size() < n; ++i)
            out.push_back(v);
    }
    return out;
}

// Each case sets the decoder's minimum code size, how many bits the random indexes use, and how
// many there are. It also sets whether the encoder sends a clear code when the table fills or goes
// on coding with it full.
struct LzwCase {
    const char* name;
    uint8_t minCodeSize;
    uint32_t valueBits;
    size_t count;
    bool clearWhenFull;
};
// ElevenBitCodes pairs 8-bit values with the largest code size Start accepts. Runs pairs 1-bit
// values with 3-bit codes, so long runs build long strings.
const LzwCase kLzw[] = {
    {"OneBitCodes", 1, 1, 500, true},
    {"TwoBitSmall", 2, 2, 50, true},
    {"FourBit", 4, 4, 3000, true},
    {"EightBitFillsTable", 8, 8, 40000, true},
    {"FullTableKeepsGoing", 8, 8, 40000, false},
    {"TwoBitFullTableNoClear", 2, 2, 60000, false},
    {"ElevenBitCodes", 11, 8, 5000, true},
    {"Runs", 3, 1, 20000, true},
};

class GifLzw : public ::testing::TestWithParam<LzwCase> {};

TEST_P(GifLzw, DecodesWhatWasEncoded) {
    const LzwCase& c = GetParam();
    // The seed is the count, so each case gets its own index stream and every rerun sees the same
    // one.
    const Bytes idx = Noise(c.count, c.valueBits, uint32_t(c.count));
    const Bytes chain = SubBlocks(LzwEncode(idx, c.minCodeSize, c.clearWhenFull));
    cGifLzw lzw;
    ASSERT_TRUE(lzw.Start(c.minCodeSize, chain.data(), chain.size()));
    // Ten spare bytes filled with 0xEE make the loop ask for more than was encoded. Only the end
    // code can then stop it at the right length.
    Bytes out(idx.size() + 10, 0xEE);
    // Uneven pieces: a string may straddle two calls.
    size_t got = 0;
    // Piece sizes cycle 1, 4, 13, 6, 2, 7 and so on, up to 17. A zero return ends the loop before
    // the buffer is full.
    for (size_t piece = 1; got < out.size(); piece = piece * 3 % 17 + 1) {
        const size_t n = lzw.Read(out.data() + got, std::min(piece, out.size() - got));
        got += n;
        if (n == 0)
            break;
    }
    ASSERT_EQ(got, idx.size()); // the end code stops it
    out.resize(got);
    EXPECT_EQ(out, idx);
}
INSTANTIATE_TEST_SUITE_P(Cases, GifLzw, ::testing::ValuesIn(kLzw),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(GifLzw, RefusesImpossibleCodeSizes) {
    // One sub-block of a single zero byte, then the terminator. Only the code size decides the
    // result; 1 is also accepted, in the OneBitCodes case.
    const Bytes chain = {1, 0, 0};
    cGifLzw lzw;
    EXPECT_FALSE(lzw.Start(0, chain.data(), chain.size()));
    EXPECT_FALSE(lzw.Start(12, chain.data(), chain.size()));
    EXPECT_TRUE(lzw.Start(11, chain.data(), chain.size()));
}

TEST(GifLzw, StopsAtBadCodes) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> codes; // value, width
        Bytes want;
    };
    // Minimum code size 2: clear 4, end 5, first free entry 6; codes start 3 bits wide.
    const Case cases[] = {
        {"FirstCodeNotALiteral", {{4, 3}, {6, 3}, {1, 3}}, {}},
        {"CodeBeyondTheTable", {{4, 3}, {1, 3}, {7, 3}, {1, 3}}, {1}},
        {"NextCodeIsTheStringBeingMade", {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}},
        {"EndCode", {{4, 3}, {2, 3}, {5, 3}, {1, 3}}, {2}},
        // Before the clear, 6 meant "2 3"; after it, 6 is the entry being made: "1 1".
        {"ClearRestartsTheTable", {{4, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 3}, {6, 3}, {5, 3}}, {2, 3, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In CodeBeyondTheTable, no entry has been made after the literal 1, so 6 is the next free
        // code and 7 lies beyond it; output stops at 1. In NextCodeIsTheStringBeingMade, 6 is
        // exactly the next free code and means the previous string plus its own first index: 1 1,
        // after the 1 already out.
        BitWriter w;
        for (auto [v, bits] : c.codes)
            w.Put(v, bits);
        const Bytes chain = SubBlocks(w.Finish());
        cGifLzw lzw;
        ASSERT_TRUE(lzw.Start(2, chain.data(), chain.size()));
        Bytes out(16, 0xEE);
        out.resize(lzw.Read(out.data(), out.size()));
        EXPECT_EQ(out, c.want);
        // A stopped decoder must keep returning 0 rather than resume with the codes after the
        // stop.
        EXPECT_EQ(lzw.Read(out.data(), 1), 0u); // stays stopped
    }
}

TEST(GifImage, DataEndingEarlyLeavesIndexZero) {
    // The data holds one row of four pixels and then ends; the second row shows entry 0.
    GifDesc s = OneFrame(Frame(4, 2, {}));
    Bytes f = MakeGif(s);
    // Four indexes at minimum code size 2 fill exactly one row of the 4 x 2 frame.
    const Bytes lzw = LzwEncode({1, 2, 3, 1}, 2);
    // Keeps the builder's file up to and including the minimum code size byte. That is 13 bytes of
    // signature and screen descriptor, the 12-byte table, the 10-byte image descriptor and 1 byte.
    // The short data and the 0x3B trailer then replace the builder's own image data.
    Bytes gif(f.begin(), f.begin() + 13 + 12 + 10 + 1);
    const Bytes blocks = SubBlocks(lzw);
    gif.insert(gif.end(), blocks.begin(), blocks.end());
    gif.push_back(0x3B);
    c32bppDIB dib;
    ASSERT_TRUE(Load(gif, dib).image);
    const Px R = Opaque(0xFF0000), G = Opaque(0x00FF00), B = Opaque(0x0000FF), W = Opaque(0xFFFFFF);
    // The first row reads 1 2 3 1 as green, blue, white, green. The second row, never coded, stays
    // at index 0, red.
    EXPECT_EQ(Pixels(dib), (std::vector<Px>{G, B, W, G, R, R, R, R}));
}

TEST(GifImage, SizeTheDataCannotDescribeIsRefused) {
    // A few bytes of codes cannot fill 5000 x 5000 pixels (a buffer the image buffer could hold);
    // the reader must not ask for them.
    GifDesc s = OneFrame(Frame(2, 1, {0, 1}));
    Bytes f = MakeGif(s);
    const size_t descriptor = 13 + 12;
    // The image descriptor starts at 25, after the 13 header bytes and the 12-byte table. Its
    // width sits 5 bytes in and its height 7, after the separator and the two position fields.
    ASSERT_EQ(f[descriptor], 0x2C);
    Set16(f, descriptor + 5, 5000);
    Set16(f, descriptor + 7, 5000);
    c32bppDIB dib;
    const Result r = Load(f, dib);
    // Unlike the broken streams in TakeCases, this one must be refused outright, not taken.
    EXPECT_FALSE(r.taken);
    EXPECT_FALSE(r.image);
}

// --- bad input ------------------------------------------------------------------------------------

GifDesc SweepDesc() {
    // Twenty 2-bit indexes fill an interlaced 5 x 4 first frame with a transparent index. A
    // comment comes before it and a second frame after it, so the prefixes and changed bytes below
    // reach each kind of block.
    GifFrame f = Frame(5, 4, Noise(20, 2, 7));
    f.transparent = 3;
    f.interlaced = true;
    GifDesc s = OneFrame(f);
    s.before.push_back({0x21, 0xFE, 2, 'h', 'i', 0});
    s.frames.push_back(Frame(2, 2, {0, 1, 2, 3}));
    return s;
}
Bytes SweepFile() { return MakeGif(SweepDesc()); }

TEST(GifRobustness, EveryPrefixEndsCleanly) {
    const Bytes f = SweepFile();
    GifDesc firstOnly = SweepDesc();
    firstOnly.frames.resize(1);
    firstOnly.trailer = false;
    // An image comes out once the first image's sub-block chain is complete.
    const size_t firstImageEnd = MakeGif(firstOnly).size();
    for (size_t n = 0; n <= f.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes part(f.begin(), f.begin() + long(n));
        c32bppDIB dib;
        const Result r = Load(part, dib);
        // The signature is six bytes, so from six on even the shortest prefix is claimed. An image
        // comes only once the first frame's data is complete.
        EXPECT_EQ(r.taken, n >= 6);
        EXPECT_EQ(r.image, n >= firstImageEnd);
    }
}

TEST(GifRobustness, ByteFlipsNeverBreakTheReader) {
    // The reader must return for every changed file. Any image it gives must come with the stream
    // taken and typed as a GIF.
    ForEachByteFlip(SweepFile(), [](const Bytes& g) {
        c32bppDIB dib;
        const Result r = Load(g, dib);
        if (r.image) {
            EXPECT_TRUE(r.taken);
            EXPECT_EQ(dib.ImageType(), ikGIF);
        }
    });
}

} // namespace
