// The PNG writer: the colour type, chunks, palette order and key it picks for each kind of image,
// the bytes of its fixed chunks, its refusals and clean-up, and round trips of every image it
// writes through our own reader and (natively) through libpng.
#include "formats/inflate.h"
#include "formats/png_parser.h"
#include "formats/png_writer.h"
#include "image/c32bpp_dib.h"
#include "png_test_builder.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef VELMORA_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels top row first, each 0xAARRGGBB premultiplied, the way the buffer holds them.
struct Image {
    // Sizes in pixels; px holds w * h values in rows of w.
    int32_t w = 0, h = 0;
    // Becomes the buffer's alpha flag; with it off, the writer and Straight treat the top byte as
    // meaningless.
    bool alpha = false;
    std::vector<uint32_t> px;
};

// Rows go bottom-up into the buffer, byte 0 being the value's low byte, so memory order is B, G,
// R, A; if InitializeDIB fails the result is null.
std::unique_ptr<c32bppDIB> MakeBuffer(const Image& im) {
    auto dib = std::make_unique<c32bppDIB>();
    if (!dib->InitializeDIB(im.w, im.h))
        return nullptr;
    for (int32_t y = 0; y < im.h; ++y) {
        uint8_t* row = dib->BitsPointer() + size_t(im.h - 1 - y) * size_t(dib->scanWidth());
        for (int32_t x = 0; x < im.w; ++x) {
            const uint32_t v = im.px[size_t(y) * size_t(im.w) + size_t(x)];
            row[x * 4 + 0] = uint8_t(v);
            row[x * 4 + 1] = uint8_t(v >> 8);
            row[x * 4 + 2] = uint8_t(v >> 16);
            row[x * 4 + 3] = uint8_t(v >> 24);
        }
    }
    dib->SetAlpha(im.alpha);
    return dib;
}

// The height is the pixel count divided by the width, so 6 values at width 3 make 2 rows.
Image FromList(int32_t w, bool alpha, std::vector<uint32_t> px) {
    Image im;
    im.w = w;
    im.h = int32_t(px.size()) / w;
    im.alpha = alpha;
    im.px = std::move(px);
    return im;
}

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }
uint32_t Grey(uint8_t v) { return Opaque(uint32_t(v) * 0x010101u); }

// n distinct opaque colours; the blue channel runs through every value but those in `skipBlue`.
std::vector<uint32_t> ManyColours(size_t n, std::vector<uint8_t> skipBlue = {}) {
    // Candidates combine i * 0x3B1, kept to its red and green bytes, with blue i * 7; since 7 is
    // odd, blue takes every byte value once per 256 steps of i. For i = 1 that is 0xFF000307. The
    // set drops repeats, and the loop runs until n distinct colours are found.
    std::vector<uint32_t> out;
    std::set<uint32_t> seen;
    for (uint32_t i = 0; out.size() < n; ++i) {
        const uint8_t blue = uint8_t(i * 7);
        bool skip = false;
        for (uint8_t s : skipBlue)
            skip |= s == blue;
        const uint32_t v = Opaque((i * 0x3B1u & 0xFFFF00u) | blue);
        if (!skip && seen.insert(v).second)
            out.push_back(v);
    }
    return out;
}

// ---- reading the written file back by hand ---------------------------------------------------

struct Parsed {
    // Set only once the chunks have been walked to the exact end of the data, the image data
    // inflated and every row unfiltered.
    bool ok = false;
    std::vector<std::string> chunks;
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colorType = 0, interlace = 0;
    Bytes plte, trns;
    std::vector<uint8_t> filters; // filter type of each row
    Bytes rows;                   // unfiltered samples, top row first
};

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reads back only what the writer produces: 8 bits per sample, no interlace, filters None and
// Paeth. Chunk CRCs are checked as non-fatal expectations, so a bad CRC fails the test while
// parsing goes on.
Parsed Parse(const Bytes& png) {
    Parsed r;
    const Bytes sig = pngtest::Signature();
    if (png.size() < 8 || !std::equal(sig.begin(), sig.end(), png.begin()))
        return r;
    Bytes idat;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const uint32_t len = BE32(&png[pos]);
        // Subtracting from the remaining size instead of adding len to pos keeps a huge length
        // from wrapping the sum.
        if (len > png.size() - pos - 12)
            return r;
        const std::string type(png.begin() + long(pos + 4), png.begin() + long(pos + 8));
        const uint8_t* data = &png[pos + 8];
        EXPECT_EQ(BE32(data + len), pngtest::Crc32(&png[pos + 4], len + 4)) << type;
        r.chunks.push_back(type);
        if (type == "IHDR" && len == 13) {
            r.width = BE32(data);
            r.height = BE32(data + 4);
            r.depth = data[8];
            r.colorType = data[9];
            r.interlace = data[12];
        } else if (type == "PLTE") {
            r.plte.assign(data, data + len);
        } else if (type == "tRNS") {
            r.trns.assign(data, data + len);
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + len);
        }
        pos += 12 + len;
    }
    // Leftover bytes that do not form a whole chunk make the parse fail.
    if (pos != png.size())
        return r;
    const size_t bpp = r.colorType == 6 ? 4 : r.colorType == 2 ? 3 : 1;
    const size_t rowBytes = bpp * r.width;
    // The inflated data is one filter byte plus rowBytes per row, and the buffer is sized for
    // exactly that.
    Bytes filtered((rowBytes + 1) * r.height);
    if (!InflateZlibStream(filtered.data(), filtered.size(), idat.data(), idat.size()))
        return r;
    r.rows.resize(rowBytes * r.height);
    for (size_t y = 0; y < r.height; ++y) {
        const uint8_t* in = &filtered[y * (rowBytes + 1)];
        uint8_t* out = &r.rows[y * rowBytes];
        // The row above is the one already unfiltered in r.rows, which Paeth needs.
        const uint8_t* up = y ? out - rowBytes : nullptr;
        r.filters.push_back(in[0]);
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? out[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
            int pred = 0;
            if (in[0] == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (in[0] != 0) {
                return r; // the writer only ever uses None and Paeth
            }
            // Paeth adds its prediction back modulo 256; None adds 0.
            out[i] = uint8_t(in[1 + i] + pred);
        }
    }
    r.ok = true;
    return r;
}

// An empty path makes SavePNG put the file's bytes in `out`; a caller may pass its own writer to
// reuse it, and `ok` receives SavePNG's result.
Bytes Save(const Image& im, bool* ok = nullptr, cPNGwriter* writer = nullptr) {
    auto dib = MakeBuffer(im);
    Bytes out;
    cPNGwriter local;
    const bool saved = (writer ? *writer : local).SavePNG(*dib, "", out);
    if (ok)
        *ok = saved;
    return out;
}

// ---- what each kind of image is written as -------------------------------------------------

using Chunks = std::vector<std::string>;
// Expected chunk orders: a tRNS follows PLTE, and both come before IDAT.
const Chunks kPlain = {"IHDR", "IDAT", "IEND"};
const Chunks kWithTrns = {"IHDR", "tRNS", "IDAT", "IEND"};
const Chunks kPalette = {"IHDR", "PLTE", "IDAT", "IEND"};
const Chunks kPaletteTrns = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};

// Colour type, chunk order and tRNS bytes are always compared; PLTE only when given, the extra
// check only when set.
struct WriterCase {
    WriterCase(const char* n, std::function<Image()> m, int type, Chunks c, Bytes t, Bytes p = {},
               std::function<void(const Parsed&)> check = nullptr, bool valid = true)
        : name(n), make(std::move(m)), colorType(type), chunks(std::move(c)), trns(std::move(t)), plte(std::move(p)),
          more(std::move(check)), roundTrips(valid) {}
    const char* name;
    std::function<Image()> make;
    int colorType;
    Chunks chunks;
    Bytes trns;
    Bytes plte;                              // checked when not empty
    std::function<void(const Parsed&)> more; // further checks on the samples
    bool roundTrips;                         // valid premultiplied data that every reader must give back
};

// In palette cases the rows hold indices into PLTE; in grey and RGB cases they hold the samples
// themselves.
const WriterCase kWriterCases[] = {
    {"ThreeOpaqueColoursArePalette",
     [] {
         return FromList(3, true,
                         {Opaque(0xFF0000), Opaque(0x00FF00), Opaque(0x0000FF), Opaque(0x0000FF), Opaque(0xFF0000),
                          Opaque(0x00FF00)});
     },
     3,
     kPalette,
     {},
     // ascending pixel values: blue 0xFF0000FF, green 0xFF00FF00, red 0xFFFF0000
     {0, 0, 255, 0, 255, 0, 255, 0, 0},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{2, 1, 0, 0, 2, 1}));
     }},
    {"GreyWithoutAlphaFlagIsGreyWithoutKey",
     [] {
         return FromList(2, false, {Grey(10), Grey(20), Grey(30), Grey(10)});
     },
     0,
     kPlain,
     {},
     {},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{10, 20, 30, 10}));
     }},
    {"OpaqueGreyWithAlphaFlagGetsUnusedLevelZero",
     [] {
         return FromList(3, true, {Grey(10), Grey(20), Grey(30)});
     },
     0,
     kWithTrns,
     {0, 0}},
    {"OpaqueGreyUsingBlackAndEveryLevelHasNoKey",
     [] {
         return FromList(3, true, {Grey(0), Grey(1), Grey(2)});
     },
     0,
     kPlain,
     {}},
    {"OpaqueGreyUsingBlackGetsLowestFreeLevel",
     [] {
         return FromList(3, true, {Grey(0), Grey(7), Grey(9)});
     },
     0,
     kWithTrns,
     {0, 1}},
    {"GreyWithTransparentPixelsWritesThemAsTheKey",
     [] {
         return FromList(5, true, {Grey(0), Grey(1), 0u, Grey(2), 0u});
     },
     0,
     kWithTrns,
     {0, 3},
     {},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{0, 1, 3, 2, 3}));
     }},
    {"ThreeHundredColoursWithoutAlphaFlagAreTrueColour",
     [] { return FromList(20, false, ManyColours(300)); },
     2,
     kPlain,
     {}},
    {"AllOrNothingAlphaGetsLowestFreeBlueAsKey",
     [] {
         std::vector<uint32_t> px = ManyColours(400, {5}); // blue takes every value but 5
         px[7] = px[50] = px[399] = 0;
         return FromList(40, true, px);
     },
     2,
     kWithTrns,
     {0, 5, 0, 5, 0, 5},
     {},
     [](const Parsed& p) {
         // Each transparent pixel is written as the key colour 5, 5, 5.
         for (size_t i : {7, 50, 399})
             EXPECT_EQ(Bytes(p.rows.begin() + long(3 * i), p.rows.begin() + long(3 * i + 3)), (Bytes{5, 5, 5}));
     }},
    {"FullBlueChannelFallsBackToGreen",
     [] {
         std::vector<uint32_t> px;
         // 513 pixels in one column: 512 opaque where blue and red take every value and green
         // every value but 3, then one transparent pixel. The key is 3 on all three channels, a
         // colour no opaque pixel has since green is never 3.
         for (uint32_t i = 0; i < 512; ++i) { // blue and red take every value, green all but 3
             const uint32_t green = (i & 255) == 3 ? 2 : (i & 255);
             px.push_back(Opaque((i >> 1) << 16 | green << 8 | (i & 255)));
         }
         px.push_back(0);
         return FromList(1, true, px);
     },
     2,
     kWithTrns,
     {0, 3, 0, 3, 0, 3}},
    {"AllChannelsFullKeepAlpha",
     [] {
         std::vector<uint32_t> px;
         // For i below 256 each pixel is the grey i, i, i; from 256 on, the blue byte is flipped
         // by 0x55. Every channel takes all 256 values, and the case expects RGBA with no tRNS.
         for (uint32_t i = 0; i < 512; ++i)
             px.push_back(Opaque((i & 255) * 0x010101u ^ (i >> 8) * 0x55));
         px.push_back(0);
         return FromList(19, true, px);
     },
     6,
     kPlain,
     {}},
    {"OnePartlyTransparentPixelAmongManyIsRGBA",
     [] {
         std::vector<uint32_t> px = ManyColours(300);
         px[123] = 0x80402010u;
         return FromList(15, true, px);
     },
     6,
     kPlain,
     {}},
    {"OneTransparentAndFourOpaqueOrderThePalette",
     [] {
         return FromList(5, true, {Opaque(0x102030), 0u, Opaque(0x0000FF), Opaque(0xFF0000), Opaque(0x00FF00)});
     },
     3,
     kPaletteTrns,
     {0},
     // index 0 transparent; opaque ascending 0xFF0000FF, 0xFF00FF00, 0xFF102030, 0xFFFF0000 at 4, 3, 2, 1
     {0, 0, 0, 255, 0, 0, 0x10, 0x20, 0x30, 0, 255, 0, 0, 0, 255},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{2, 0, 4, 1, 3}));
     }},
    {"PartlyTransparentEntriesSortAsSignedValues",
     [] {
         // alpha 200 makes a negative value and sorts before alpha 100
         return FromList(3, true, {0x64320014u, Opaque(0x0000FF), 0xC8643200u});
     },
     3,
     kPaletteTrns,
     {200, 100},
     {127, 63, 0, 127, 0, 51, 0, 0, 255},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{1, 2, 0}));
     }},
    {"AlphaBytesIgnoredWithoutAlphaFlag",
     [] {
         // Without the alpha flag only the colour bytes count: red, green and blue are three
         // colours, so a palette with no tRNS.
         return FromList(2, false, {0x00FF0000u, 0x4D00FF00u, Opaque(0x0000FF), 0x00FF0000u});
     },
     3,
     kPalette,
     {}},
    {"TransparentByteInGreyWithoutFlagIsWhiteTrueColour",
     [] {
         // The middle pixel has alpha 0 but the flag is off; the writer gives it white 255, 255,
         // 255, so this case is checked on samples only.
         return FromList(3, false, {Grey(10), 0x000A0A0Au, Grey(30)});
     },
     2,
     kPlain,
     {},
     {},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{10, 10, 10, 255, 255, 255, 30, 30, 30}));
     },
     false},
    {"PartlyTransparentGreyKeepsItsAlphaInThePalette",
     [] {
         return FromList(2, true, {Grey(40), 0x80303030u});
     },
     3,
     kPaletteTrns,
     {0x80},
     // the partly transparent entry first, un-premultiplied: 0x30 * 255 / 0x80 = 95
     {95, 95, 95, 40, 40, 40},
     [](const Parsed& p) {
         EXPECT_EQ(p.rows, (Bytes{1, 0}));
     }},
    {"OnePixel", [] { return FromList(1, true, {0x80402000u}); }, 3, kPaletteTrns, {128}, {127, 63, 0}},
};

// gtest prints a case through this overload, by name, instead of dumping its bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class PngWriterChoice : public ::testing::TestWithParam<WriterCase> {};

// Beyond the case's own expectations, every file must be 8-bit, not interlaced, and as large as
// the image.
TEST_P(PngWriterChoice, WritesTheChosenFormAndChunks) {
    const WriterCase& c = GetParam();
    const Image im = c.make();
    bool ok = false;
    const Bytes png = Save(im, &ok);
    ASSERT_TRUE(ok);
    const Parsed p = Parse(png);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.chunks, c.chunks);
    EXPECT_EQ(p.width, uint32_t(im.w));
    EXPECT_EQ(p.height, uint32_t(im.h));
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.interlace, 0);
    EXPECT_EQ(int(p.colorType), c.colorType);
    EXPECT_EQ(p.trns, c.trns);
    if (!c.plte.empty()) {
        EXPECT_EQ(p.plte, c.plte);
    }
    // Rows of true-colour types 2 and 6 are all expected with Paeth, grey and palette rows with
    // None.
    const uint8_t filter = c.colorType == 2 || c.colorType == 6 ? 4 : 0;
    EXPECT_EQ(p.filters, std::vector<uint8_t>(size_t(im.h), filter));
    if (c.more)
        c.more(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, PngWriterChoice, ::testing::ValuesIn(kWriterCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- round trips -----------------------------------------------------------------------------

// Straight RGBA a reader must produce for a premultiplied pixel of a valid image.
void Straight(uint32_t v, bool alpha, uint8_t out[4]) {
    // Without the alpha flag the pixel counts as opaque whatever its top byte. Colour is
    // un-premultiplied as floor(c * 255 / a): 0x80402000 has a = 128, red 0x40 * 255 / 128 = 127,
    // green 63.
    const uint32_t a = alpha ? v >> 24 : 255;
    const uint32_t c[3] = {v >> 16 & 255, v >> 8 & 255, v & 255};
    for (int i = 0; i < 3; ++i)
        out[i] = uint8_t(a == 0 ? 0 : a == 255 ? c[i] : c[i] * 255 / a);
    out[3] = uint8_t(a);
}

void ExpectOwnReaderAgrees(const Image& im, const Bytes& png) {
    c32bppDIB dib;
    dib.isGDIplusEnabled(false); // else GDI+, where there is one, would read it first
    cPNGparser parser;
    ASSERT_TRUE(parser.LoadStream(png, dib, 0, int32_t(png.size()), 0));
    ASSERT_NE(dib.Handle(), 0u);
    ASSERT_EQ(dib.Width(), im.w);
    ASSERT_EQ(dib.Height(), im.h);
    int bad = 0;
    // Reporting stops after five bad pixels, so one broken image does not flood the log.
    for (int32_t y = 0; y < im.h && bad < 5; ++y) {
        const uint8_t* row = dib.BitsPointer() + size_t(im.h - 1 - y) * size_t(dib.scanWidth());
        for (int32_t x = 0; x < im.w && bad < 5; ++x) {
            uint8_t s[4];
            Straight(im.px[size_t(y) * size_t(im.w) + size_t(x)], im.alpha, s);
            // The reader premultiplies the straight values again with floor division, so its bytes
            // can differ from the input: red 127 at alpha 128 gives 127 * 128 / 255 = 63, where
            // the image held 0x40 = 64. The order is B, G, R, A.
            const uint8_t want[4] = {uint8_t(s[2] * s[3] / 255), uint8_t(s[1] * s[3] / 255), uint8_t(s[0] * s[3] / 255),
                                     s[3]};
            if (std::memcmp(row + 4 * x, want, 4) != 0) {
                ++bad;
                ADD_FAILURE() << "own reader, pixel " << x << "," << y;
            }
        }
    }
}

#ifdef VELMORA_HAVE_LIBPNG
void ExpectLibpngAgrees(const Image& im, const Bytes& png) {
    // The simplified API needs the zeroed struct with its version before reading the header from
    // memory; PNG_FORMAT_RGBA asks for straight 8-bit RGBA, and a row stride of 0 means tightly
    // packed rows.
    png_image pi = {};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, png.data(), png.size())) << pi.message;
    pi.format = PNG_FORMAT_RGBA;
    Bytes rgba(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, rgba.data(), 0, nullptr)) << pi.message;
    ASSERT_EQ(pi.width, uint32_t(im.w));
    ASSERT_EQ(pi.height, uint32_t(im.h));
    int bad = 0;
    for (size_t i = 0; i < im.px.size() && bad < 5; ++i) {
        uint8_t want[4];
        Straight(im.px[i], im.alpha, want);
        const uint8_t* got = &rgba[4 * i];
        // Under alpha 0 the colour is whatever the key or palette says; only the alpha counts.
        const bool same = want[3] == 0 ? got[3] == 0 : std::memcmp(got, want, 4) == 0;
        if (!same) {
            ++bad;
            ADD_FAILURE() << "libpng, pixel " << i;
        }
    }
}
#endif

// The writer must succeed, then the own reader, and libpng where the build found it, must give the
// pixels back.
void ExpectRoundTrips(const Image& im) {
    bool ok = false;
    const Bytes png = Save(im, &ok);
    ASSERT_TRUE(ok);
    ExpectOwnReaderAgrees(im, png);
#ifdef VELMORA_HAVE_LIBPNG
    ExpectLibpngAgrees(im, png);
#endif
}

TEST_P(PngWriterChoice, DecodesToTheSamePixels) {
    if (!GetParam().roundTrips)
        GTEST_SKIP() << "written differently on purpose; the samples are checked above";
    ExpectRoundTrips(GetParam().make());
}

// Random images of every kind the writer tells apart, at awkward sizes.
TEST(PngWriterRoundTrip, RandomImagesOfEveryKind) {
    std::mt19937 rng(1234);
    // Sizes include single pixels, single rows and columns, and widths that are not multiples of
    // 8.
    const int32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {3, 5}, {17, 13}, {64, 33}};
    for (int kind = 0; kind < 7; ++kind) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << s[0] << "x" << s[1]);
            Image im;
            im.w = s[0];
            im.h = s[1];
            // Kind 0 leaves the alpha flag off, so its random colours count as opaque; kinds 1 to
            // 6 set it.
            im.alpha = kind != 0;
            // Five random opaque colours plus transparent black, drawn afresh for each image.
            std::vector<uint32_t> few;
            for (int i = 0; i < 5; ++i)
                few.push_back(Opaque(rng() & 0xFFFFFF));
            few.push_back(0);
            for (int32_t i = 0; i < im.w * im.h; ++i) {
                uint32_t v = Opaque(rng() & 0xFFFFFF);
                const uint32_t a = rng() & 255;
                switch (kind) {
                case 1: // binary alpha over many colours
                    if (rng() % 4 == 0)
                        v = 0;
                    break;
                case 2: // any alpha over many colours
                    // Each channel is drawn from 0 to a, so no colour exceeds its alpha and the
                    // data is valid premultiplied.
                    v = a << 24 | uint32_t(rng() % (a + 1)) << 16 | uint32_t(rng() % (a + 1)) << 8 |
                        uint32_t(rng() % (a + 1));
                    break;
                case 3: // a few colours, one of them transparent
                    v = few[rng() % few.size()];
                    break;
                case 4: // grey with holes
                    v = rng() % 5 == 0 ? 0 : Grey(uint8_t(rng() % 7 * 40));
                    break;
                case 5: // a few partly transparent colours, never grey
                    // Alpha is 0x40, 0x80 or 0xC0 and red 1 to 0x3F with green and blue 0: red
                    // stays below the smallest alpha, and a non-zero red beside zero green is
                    // never grey.
                    v = 0x40000000u * (1 + rng() % 3) | (1 + rng() % 0x3F) << 16;
                    break;
                case 6: // grey with one partly transparent level
                    // Colour 0x20 lies below alpha 0x60, so the partly transparent level is valid.
                    v = rng() % 4 == 0 ? 0x60202020u : Grey(uint8_t(rng() % 7 * 40));
                    break;
                }
                im.px.push_back(v);
            }
            ExpectRoundTrips(im);
        }
    }
}

// ---- fixed bytes, refusals and clean-up ------------------------------------------------------

TEST(PngWriter, EndsWithTheFixedIENDChunk) {
    const Bytes png = Save(FromList(1, false, {Grey(1)}));
    ASSERT_GE(png.size(), 12u);
    // IEND has fixed bytes: zero length, its type and the CRC of those four type bytes.
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Bytes(png.end() - 12, png.end()), iend);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), pngtest::Signature());
}

// A second save into the same array must leave exactly what a fresh save of the small image gives,
// nothing of the 300-colour image before it.
TEST(PngWriter, SavingTwiceIntoOneArrayReplacesIt) {
    const Image big = FromList(20, false, ManyColours(300));
    const Image small = FromList(1, false, {Grey(9)});
    const Bytes alone = Save(small);
    auto bigDib = MakeBuffer(big), smallDib = MakeBuffer(small);
    Bytes out;
    cPNGwriter writer;
    ASSERT_TRUE(writer.SavePNG(*bigDib, "", out));
    ASSERT_TRUE(writer.SavePNG(*smallDib, "", out));
    EXPECT_EQ(out, alone);
}

bool FileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

Bytes ReadAll(const std::string& path) {
    Bytes b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

class PngWriterFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The path starts absent so FileExists sees only what a test creates; TearDown removes it
        // again.
        m_path = TempPathForTest("velmora_png_writer_", ".png");
        std::remove(m_path.c_str());
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    std::string m_path;
};

TEST_F(PngWriterFile, FileHoldsWhatTheArrayWouldAndArrayIsUntouched) {
    const Image im = FromList(5, true, {Opaque(0x102030), 0u, Opaque(0x0000FF), Opaque(0xFF0000), 0x80402010u});
    // An older, longer file of the same name is replaced, not overwritten in place.
    std::FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 5000; ++i)
        std::fputc('x', f);
    std::fclose(f);
    auto dib = MakeBuffer(im);
    // With a file path, the array passed in keeps its contents.
    Bytes untouched = {1, 2, 3};
    cPNGwriter writer;
    ASSERT_TRUE(writer.SavePNG(*dib, m_path, untouched));
    EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadAll(m_path), Save(im));
}

// A colour above its alpha is not premultiplied data: un-premultiplied it would pass 255.
const Image kColourAboveAlpha[] = {
    FromList(2, true, {Opaque(0x123456), 0x64C80000u}), // palette path
    [] {
        Image im = FromList(20, true, ManyColours(300));
        // Alpha 0x64 = 100 under blue 0xC8 = 200.
        im.px[299] = 0x640000C8u; // true-colour path, last pixel
        return im;
    }(),
};

// A refused image empties the array when saving to it; saving to a path creates no file and leaves
// the given array alone.
TEST_F(PngWriterFile, ColourAboveAlphaFailsAndLeavesNothing) {
    for (const Image& im : kColourAboveAlpha) {
        SCOPED_TRACE(im.w);
        auto dib = MakeBuffer(im);
        Bytes out = {1, 2, 3};
        cPNGwriter writer;
        EXPECT_FALSE(writer.SavePNG(*dib, "", out));
        EXPECT_TRUE(out.empty());
        Bytes spare = {1};
        EXPECT_FALSE(writer.SavePNG(*dib, m_path, spare));
        EXPECT_FALSE(FileExists(m_path));
        EXPECT_EQ(spare, Bytes{1});
    }
}

TEST_F(PngWriterFile, WithoutZlibNothingIsCreated) {
    auto dib = MakeBuffer(FromList(1, false, {Grey(1)}));
    // With false passed to the constructor, saving fails to a file and to an array alike: no file
    // is made and `out` keeps its byte.
    cPNGwriter writer(false);
    Bytes out = {7};
    EXPECT_FALSE(writer.SavePNG(*dib, m_path, out));
    EXPECT_FALSE(FileExists(m_path));
    EXPECT_FALSE(writer.SavePNG(*dib, "", out));
    EXPECT_EQ(out, Bytes{7});
}

// A buffer with no image fails both ways without touching `out` or creating the file; so does a
// path in a directory that does not exist.
TEST_F(PngWriterFile, NoImageAndUncreatableFileFail) {
    c32bppDIB empty;
    Bytes out = {7};
    cPNGwriter writer;
    EXPECT_FALSE(writer.SavePNG(empty, "", out));
    EXPECT_EQ(out, Bytes{7});
    EXPECT_FALSE(writer.SavePNG(empty, m_path, out));
    EXPECT_FALSE(FileExists(m_path));

    auto dib = MakeBuffer(FromList(1, false, {Grey(1)}));
    EXPECT_FALSE(writer.SavePNG(*dib, ::testing::TempDir() + "velmora_no_such_dir/x.png", out));
    EXPECT_EQ(out, Bytes{7});
}

} // namespace
