// Scanline decoding: pixel conversion of every colour type and depth, the transparency keys,
// premultiplication, Adam7 placement and the row filters (against their definitions).
#include "formats/png_parser.h"
#include "formats/png_unfilter.h"
#include "image/c32bpp_dib.h"
#include "png_test_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace pngtest;

namespace {

// Pixels top-down as 0xAARRGGBB, or empty when no image resulted.
std::vector<uint32_t> Decode(const Bytes& png, bool useZlib = true) {
    // The parser's return value is ignored: whether an image resulted is read from Handle() alone,
    // so a failed parse and an empty result both give an empty vector.
    c32bppDIB dib;
    dib.isGDIplusEnabled(false); // our own decoding: GDI+, where there is one, would go first
    cPNGparser parser(useZlib);
    parser.LoadStream(png, dib, 0, int32_t(png.size()), 0);
    std::vector<uint32_t> px;
    if (!dib.Handle())
        return px;
    for (int32_t y = 0; y < dib.Height(); ++y) {
        // The buffer holds rows bottom-up, so top-down row y is buffer row Height-1-y, and rows
        // lie scanWidth() bytes apart rather than 4 * Width.
        const uint8_t* row = dib.BitsPointer() + size_t(dib.Height() - 1 - y) * size_t(dib.scanWidth());
        for (int32_t x = 0; x < dib.Width(); ++x) {
            const uint8_t* p = row + 4 * x;
            // Each pixel sits in memory as B, G, R, A; putting byte 0 in the low bits gives
            // 0xAARRGGBB, so 0xFF010203 reads as opaque R=1, G=2, B=3.
            px.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
    }
    return px;
}

Chunk Trns(Bytes b) { return {"tRNS", std::move(b)}; }
Chunk Plte(Bytes b) { return {"PLTE", std::move(b)}; }

// Adam7 raw data (filter type 0 on every row) of a top-down image with whole-byte pixels.
Bytes Adam7Raw(const Bytes& pixels, uint32_t w, uint32_t h, uint32_t bytesPerPixel) {
    // Each entry is one Adam7 pass as {first row, first column, row step, column step}; pass 2,
    // {0, 4, 8, 8}, takes columns 4, 12, ... of rows 0, 8, ....
    static const uint32_t pass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                        {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    Bytes raw;
    for (const auto& p : pass) {
        // A pass whose first column lies outside the image puts no rows in the stream; one whose
        // first row is outside yields nothing through the empty y loop. At w = 1 only passes 1, 3,
        // 5 and 7 start at column 0, so passes 2, 4 and 6 are skipped.
        if (p[1] >= w)
            continue;
        for (uint32_t y = p[0]; y < h; y += p[2]) {
            raw.push_back(0);
            for (uint32_t x = p[1]; x < w; x += p[3])
                for (uint32_t k = 0; k < bytesPerPixel; ++k)
                    raw.push_back(pixels[(size_t(y) * w + x) * bytesPerPixel + k]);
        }
    }
    return raw;
}

struct PixelCase {
    const char* name;
    Bytes png;
    std::vector<uint32_t> want; // top-down, 0xAARRGGBB premultiplied
};

// Raw rows start with their filter byte. Traced: 2-bit 0x1B splits into levels 0, 1, 2, 3, each
// times 0x55; 4-bit 0x3C gives 3 and 12, times 17 that is 0x33 and 0xCC; grey 200 under alpha 100
// gives 200 * 100 / 255 = 78 = 0x4E; RGBA 200, 100, 50 at alpha 128 gives 0x64, 0x32, 0x19; in
// Palette8ShortTrns entry 1 (10, 20, 30) at alpha 128 gives 5, 10, 15, and entry 2, past the end
// of tRNS, stays opaque. 16-bit keys match on high bytes, 8-bit ones on the key's low byte.
const PixelCase kPixelCases[] = {
    {"Grey1RowA0Width3", SimplePng(3, 1, 1, 0, {0, 0xA0}), {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
    {"Grey2Ramp", SimplePng(4, 1, 2, 0, {0, 0x1B}), {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
    {"Grey4Times17", SimplePng(2, 1, 4, 0, {0, 0x3C}), {0xFF333333, 0xFFCCCCCC}},
    {"Grey8Identity", SimplePng(2, 1, 8, 0, {0, 0x00, 0xC8}), {0xFF000000, 0xFFC8C8C8}},
    {"Grey16HighByte", SimplePng(1, 1, 16, 0, {0, 0xAB, 0xCD}), {0xFFABABAB}},
    {"Grey8KeyIsLowByte", SimplePng(3, 1, 8, 0, {0, 5, 1, 6}, {Trns({0x01, 0x05})}), {0, 0xFF010101, 0xFF060606}},
    {"Grey2Key", SimplePng(2, 1, 2, 0, {0, 0x90}, {Trns({0, 2})}), {0, 0xFF555555}},
    {"Grey16KeyComparesHighByte",
     SimplePng(2, 1, 16, 0, {0, 0x40, 0x01, 0x41, 0x00}, {Trns({0x40, 0x99})}),
     {0, 0xFF414141}},
    {"GreyAlpha8", SimplePng(1, 1, 8, 4, {0, 200, 100}), {0x644E4E4E}},
    {"GreyAlpha16", SimplePng(1, 1, 16, 4, {0, 200, 7, 100, 9}), {0x644E4E4E}},
    {"Rgb8", SimplePng(1, 1, 8, 2, {0, 1, 2, 3}), {0xFF010203}},
    {"Rgb8Key", SimplePng(2, 1, 8, 2, {0, 1, 2, 3, 1, 2, 4}, {Trns({0, 1, 0, 2, 0, 3})}), {0, 0xFF010204}},
    {"Rgb16", SimplePng(1, 1, 16, 2, {0, 0x12, 0xFF, 0x34, 0xFF, 0x56, 0xFF}), {0xFF123456}},
    // The key's low bytes differ from the pixel's; the high bytes decide.
    {"Rgb16KeyComparesHighBytes",
     SimplePng(2, 1, 16, 2, {0, 0x12, 0xFF, 0x56, 0x00, 0x9A, 0x00, 0x13, 0, 0x56, 0, 0x9A, 0},
               {Trns({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})}),
     {0, 0xFF13569A}},
    {"Rgba8Premultiplied", SimplePng(1, 1, 8, 6, {0, 200, 100, 50, 128}), {0x80643219}},
    {"Rgba8AlphaZeroDropsColour", SimplePng(1, 1, 8, 6, {0, 255, 255, 255, 0}), {0}},
    {"Rgba16Premultiplied", SimplePng(1, 1, 16, 6, {0, 200, 1, 100, 2, 50, 3, 128, 4}), {0x80643219}},
    {"Palette4HighNibbleFirst",
     SimplePng(2, 1, 4, 3, {0, 0x10}, {Plte({10, 20, 30, 40, 50, 60})}),
     {0xFF28323C, 0xFF0A141E}},
    {"Palette8ShortTrns",
     SimplePng(3, 1, 8, 3, {0, 0, 1, 2}, {Plte({200, 100, 50, 10, 20, 30, 70, 80, 90}), Trns({0, 128})}),
     {0, 0x80050A0F, 0xFF46505A}},
    {"Palette1WithoutPlte", SimplePng(2, 1, 1, 3, {0, 0x40}), {0xFF000000, 0xFFFFFFFF}},
    {"Palette2WithoutPlteIsBlack", SimplePng(2, 1, 2, 3, {0, 0x60}), {0xFF000000, 0xFF000000}},
    {"UnknownFilterLeavesRow", SimplePng(2, 1, 8, 0, {7, 10, 20}), {0xFF0A0A0A, 0xFF141414}},
    {"Adam7OnePixel", SimplePng(1, 1, 8, 0, {0, 99}, {}, 1), {0xFF636363}},
    {"Adam7EightByOne",
     SimplePng(8, 1, 8, 0, Adam7Raw({0, 10, 20, 30, 40, 50, 60, 70}, 8, 1, 1), {}, 1),
     {0xFF000000, 0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828, 0xFF323232, 0xFF3C3C3C, 0xFF464646}},
    // Pass 6 (two rows of 2 bytes) is larger than pass 7 (one row of 3 bytes).
    {"Adam7TwoByThree",
     SimplePng(2, 3, 8, 0, Adam7Raw({1, 2, 3, 4, 5, 6}, 2, 3, 1), {}, 1),
     {0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF050505, 0xFF060606}},
    {"Adam7Palette1Bit", SimplePng(2, 1, 1, 3, {0, 0x80, 0, 0x00}, {}, 1), {0xFFFFFFFF, 0xFF000000}},
};

class PngPixels : public ::testing::TestWithParam<PixelCase> {};

// The same bytes go through the zlib decoder (true) and the built-in one (false), and each must
// give exactly the expected pixels, so a disagreement between the two inflaters fails one of the
// two lines.
TEST_P(PngPixels, ConvertsToPremultipliedBgra) {
    EXPECT_EQ(Decode(GetParam().png), GetParam().want);
    EXPECT_EQ(Decode(GetParam().png, false), GetParam().want);
}

// gtest names each instance after the case's name field, so names must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PngPixels, ::testing::ValuesIn(kPixelCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A tRNS colour key on interlaced 8-bit RGB: each Adam7 pass converts its rows into one scratch row,
// so a key-coloured pixel must clear its place there rather than keep the row before it. The key
// is put at every position of an 8 x 16 image (every pass, every row of each pass, both row
// parities), and in the 1 x 16 image with the key on rows 3, 7, 11 and 15; the interlaced file
// must decode like its twin that is not interlaced, both without zlib and with it.
TEST(PngPixels, InterlacedRgbKeyClearsEveryKeyPixel) {
    // The key is three 16-bit samples (0, 10), (0, 20), (0, 30), matching the 8-bit pixel 10, 20,
    // 30; every other pixel is opaque red 255, 0, 0 and must come out as 0xFFFF0000.
    const Bytes key = {0, 10, 0, 20, 0, 30};
    const uint32_t red = 0xFFFF0000;
    // `isKey(x, y)` picks the key pixels; the lambda builds the image, its expected pixels and
    // both files, then checks both decoders on both files.
    auto image = [&](uint32_t w, uint32_t h, auto isKey) {
        Bytes pixels;
        std::vector<uint32_t> want;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const bool k = isKey(x, y);
                pixels.insert(pixels.end(), {uint8_t(k ? 10 : 255), uint8_t(k ? 20 : 0), uint8_t(k ? 30 : 0)});
                want.push_back(k ? 0u : red);
            }
        // The plain twin's raw data: each row is filter byte 0 followed by its w * 3 bytes, row y
        // taken from bytes y * w * 3 up to (y + 1) * w * 3.
        Bytes flat;
        for (uint32_t y = 0; y < h; ++y) {
            flat.push_back(0);
            flat.insert(flat.end(), pixels.begin() + long(size_t(y) * w * 3),
                        pixels.begin() + long(size_t(y + 1) * w * 3));
        }
        // Same pixels and same tRNS; only the interlace byte and the raw layout differ, so a
        // difference in output can only come from the interlaced path.
        const Bytes interlaced = SimplePng(w, h, 8, 2, Adam7Raw(pixels, w, h, 3), {Trns(key)}, 1);
        const Bytes plain = SimplePng(w, h, 8, 2, flat, {Trns(key)}, 0);
        for (bool zlib : {false, true}) {
            EXPECT_EQ(Decode(plain, zlib), want);
            EXPECT_EQ(Decode(interlaced, zlib), want);
        }
    };
    {
        SCOPED_TRACE("1 x 16, key on rows 3, 7, 11, 15");
        // At width 1 the odd rows all belong to pass 7 (first row 1, step 2); rows 3, 7, 11, 15
        // are its reduced rows 1, 3, 5, 7, so each key row follows a red row of the same pass.
        image(1, 16, [](uint32_t, uint32_t y) { return y % 4 == 3; });
    }
    for (uint32_t ky = 0; ky < 16; ++ky)
        for (uint32_t kx = 0; kx < 8; ++kx) {
            SCOPED_TRACE(::testing::Message() << "8 x 16, key at " << kx << "," << ky);
            image(8, 16, [&](uint32_t x, uint32_t y) { return x == kx && y == ky; });
        }
}

TEST(PngPixels, PremultipliesEveryAlphaWithIntegerDivision) {
    // One row of 256 pixels per alpha value: colour c = x, alpha a = the row.
    const uint32_t n = 256;
    // Alpha runs 0, 17, ..., 255: sixteen values including both ends, where premultiplication must
    // give 0 and the colour unchanged.
    for (uint32_t a = 0; a < 256; a += 17) {
        SCOPED_TRACE(a);
        Bytes raw = {0};
        for (uint32_t c = 0; c < n; ++c)
            raw.insert(raw.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)});
        const std::vector<uint32_t> px = Decode(SimplePng(n, 1, 8, 6, raw));
        ASSERT_EQ(px.size(), n);
        for (uint32_t c = 0; c < n; ++c) {
            // The expected value is the floor of c * a / 255: with c = 200 and a = 34, 6800 / 255
            // = 26.7 gives 26, not the rounded 27.
            const uint32_t want = a << 24 | (c * a / 255) << 16 | ((255 - c) * a / 255) << 8 | ((c / 2) * a / 255);
            ASSERT_EQ(px[c], want) << "c=" << c;
        }
    }
}

// --- filters ---

uint8_t RefPaeth(int a, int b, int c) {
    // p = a + b - c, and ties go to a, then to b: for a = 10, b = 20, c = 15, p = 15, pa = 5, pb =
    // 5, pc = 0, so c wins.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters one row as an encoder would; `prior` is the unfiltered row above or null.
Bytes FilterRow(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t len, size_t stride) {
    Bytes out(len);
    for (size_t i = 0; i < len; ++i) {
        // a is the byte one pixel to the left (stride bytes back) in the unfiltered row, b the
        // byte above and c the byte above-left; each is 0 where it does not exist, at the row
        // start or with no row above.
        const int a = i >= stride ? row[i - stride] : 0, b = prior ? prior[i] : 0;
        const int c = prior && i >= stride ? prior[i - stride] : 0;
        // Average uses int arithmetic, so a + b up to 510 does not wrap before halving; any type
        // outside 1 to 4 predicts 0, as None does.
        const int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? RefPaeth(a, b, c) : 0;
        // The difference wraps modulo 256 through the uint8_t cast; unfiltering adds the
        // prediction back with the same wrap.
        out[i] = uint8_t(row[i] - pred);
    }
    return out;
}

TEST(PngFilters, PaethPredictorBreaksTiesTowardsLeftThenAbove) {
    struct Case {
        uint8_t a, b, c, want;
    };
    // Traced: {8, 14, 10} has p = 12, pa = 4, pb = 2, pc = 2, a tie between above and above-left
    // that goes to above, 14; {255, 0, 128} has p = 127, pa = 128, pb = 127, pc = 1, so 128; {5,
    // 5, 0} ties left and above at 5 and takes left.
    const Case cases[] = {{7, 7, 7, 7},     {5, 5, 0, 5},     {8, 14, 10, 14},    {10, 20, 15, 15},
                          {20, 10, 10, 20}, {10, 20, 10, 20}, {255, 0, 128, 128}, {0, 255, 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pvPaethPredictor(c.a, c.b, c.c), c.want) << int(c.a) << "," << int(c.b) << "," << int(c.c);
}

// Every filter and stride, rows of whole and partial pixels, with and without a row above,
// against the definition applied byte by byte.
TEST(PngFilters, UnfilterMatchesDefinition) {
    std::mt19937 rng(1234);
    // Lengths cover an empty row, a single byte shorter than most strides, exactly one pixel,
    // lengths that are not a multiple of the stride such as 7 and 49, and longer rows.
    for (uint32_t stride : {1u, 2u, 3u, 4u, 6u, 8u})
        for (size_t len : {size_t(0), size_t(1), size_t(stride), size_t(7), size_t(24), size_t(49), size_t(96)})
            for (uint8_t type = 1; type <= 4; ++type)
                for (bool hasPrior : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "stride " << stride << " len " << len << " type " << int(type)
                                                      << " prior " << hasPrior);
                    Bytes prior(len), want(len);
                    for (auto& v : prior)
                        v = uint8_t(rng());
                    for (auto& v : want)
                        v = uint8_t(rng());
                    // The want row is filtered as an encoder would and then unfiltered in place;
                    // unfiltering must report success for types 1 to 4 and restore want byte for
                    // byte.
                    Bytes row = FilterRow(type, want.data(), hasPrior ? prior.data() : nullptr, len, stride);
                    ASSERT_TRUE(pvUnfilterRow(type, row.data(), hasPrior ? prior.data() : nullptr, len, stride));
                    ASSERT_EQ(row, want);
                }
}

// Bytes per pixel are channels times bytes per sample, so 16-bit RGB is 3 * 2 = 6.
struct FilterCase {
    const char* name;
    uint8_t depth, colorType;
    uint32_t bytesPerPixel;
};
const FilterCase kFilterCases[] = {
    {"Grey8", 8, 0, 1},   {"GreyAlpha8", 8, 4, 2},   {"Rgb8", 8, 2, 3},   {"Rgba8", 8, 6, 4},
    {"Grey16", 16, 0, 2}, {"GreyAlpha16", 16, 4, 4}, {"Rgb16", 16, 2, 6}, {"Rgba16", 16, 6, 8},
};

// Filters each row of raw data (filter byte first, type 0) with `type`, or with the row number
// mod 5 when type is 5.
Bytes Refilter(const Bytes& raw, uint32_t w, uint32_t h, uint32_t bpp, bool interlaced, uint8_t type) {
    static const uint32_t pass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                        {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    Bytes out;
    // `at` is the offset of the current row's filter byte in `raw` and grows by len + 1 per row,
    // so raw must hold its rows in the order this code walks them, pass after pass for interlaced
    // data.
    size_t at = 0;
    auto doPass = [&](uint32_t cols, uint32_t rows) {
        const size_t len = size_t(cols) * bpp;
        const uint8_t* prior = nullptr;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* row = raw.data() + at + 1;
            // Mode 5 cycles None, Sub, Up, Average, Paeth by the row's index within its pass,
            // starting again at each pass.
            const uint8_t t = type == 5 ? uint8_t(r % 5) : type;
            out.push_back(t);
            const Bytes f = FilterRow(t, row, prior, len, bpp);
            out.insert(out.end(), f.begin(), f.end());
            // The row above is the unfiltered raw row, as the filter definitions require; `prior`
            // starts null in each pass because every reduced image begins without a row above.
            prior = row;
            at += len + 1;
        }
    };
    if (!interlaced)
        doPass(w, h);
    else
        for (const auto& p : pass) {
            // Counts are ceiling divisions of what lies beyond the pass's start: at w = 5 the pass
            // starting at column 4 with step 8 has (5 - 4 + 7) / 8 = 1 column.
            const uint32_t cols = p[1] < w ? (w - p[1] + p[3] - 1) / p[3] : 0;
            const uint32_t rows = p[0] < h ? (h - p[0] + p[2] - 1) / p[2] : 0;
            if (cols && rows)
                doPass(cols, rows);
        }
    return out;
}

class PngFilterRoundTrip : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PngFilterRoundTrip, EveryFilterDecodesLikeUnfiltered) {
    const FilterCase& c = GetParam();
    std::mt19937 rng(42);
    for (bool interlaced : {false, true})
        for (uint32_t w : {1u, 5u, 13u})
            for (uint32_t h : {1u, 6u, 11u}) {
                Bytes pixels(size_t(w) * h * c.bytesPerPixel);
                for (auto& v : pixels)
                    v = uint8_t(rng() % 7 == 0 ? 255 : rng());
                Bytes raw;
                if (interlaced) {
                    raw = Adam7Raw(pixels, w, h, c.bytesPerPixel);
                } else {
                    for (uint32_t y = 0; y < h; ++y) {
                        raw.push_back(0);
                        const auto row = pixels.begin() + long(size_t(y) * w * c.bytesPerPixel);
                        raw.insert(raw.end(), row, row + long(w * c.bytesPerPixel));
                    }
                }
                // The unfiltered file's decode is the reference; it must give one pixel per
                // position before the filtered variants are compared with it.
                const std::vector<uint32_t> want =
                    Decode(SimplePng(w, h, c.depth, c.colorType, raw, {}, interlaced ? 1 : 0));
                ASSERT_EQ(want.size(), size_t(w) * h);
                // Types 1 to 4 filter every row alike; type 5 mixes all five types across rows.
                for (uint8_t type = 1; type <= 5; ++type) {
                    SCOPED_TRACE(::testing::Message()
                                 << w << "x" << h << " interlaced " << interlaced << " filter " << int(type));
                    const Bytes filtered = Refilter(raw, w, h, c.bytesPerPixel, interlaced, type);
                    EXPECT_EQ(Decode(SimplePng(w, h, c.depth, c.colorType, filtered, {}, interlaced ? 1 : 0)), want);
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngFilterRoundTrip, ::testing::ValuesIn(kFilterCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

} // namespace
