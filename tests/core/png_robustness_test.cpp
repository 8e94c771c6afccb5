// The PNG reader on real files and on damaged ones: zlib and the built-in decoder must give the
// same images; every truncation and byte flip must end in a clean result (run this under ASan).
#include "formats/png_parser.h"
#include "image/c32bpp_dib.h"
#include "png_test_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

using namespace pngtest;

namespace {

const std::string kSuite = std::string(VELMORA_TESTDATA) + "/pngsuite/";

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Outcome {
    bool image = false;
    bool alpha = false;
    int32_t imageType = 0;
    Bytes bits;
    bool operator==(const Outcome& o) const {
        return image == o.image && alpha == o.alpha && imageType == o.imageType && bits == o.bits;
    }
};

Outcome Capture(const c32bppDIB& dib) {
    Outcome r;
    r.image = dib.Handle() != 0;
    if (r.image) {
        r.alpha = dib.Alpha();
        r.imageType = dib.ImageType();
        r.bits.assign(dib.BitsPointer(), dib.BitsPointer() + size_t(dib.scanWidth()) * size_t(dib.Height()));
    }
    return r;
}

// These tests are about our own decoding: where the system has GDI+, it would take the bytes first.
void OwnDecoding(c32bppDIB& dib) { dib.isGDIplusEnabled(false); }

Outcome ParseWith(const Bytes& png, bool useZlib) {
    c32bppDIB dib;
    OwnDecoding(dib);
    cPNGparser parser(useZlib);
    parser.LoadStream(png, dib, 0, int32_t(png.size()), 0);
    return Capture(dib);
}

// Every decodable file of the suite (names starting with x are the broken ones). The two whose
// only fault is a CRC decode without zlib, where no CRC is tested.
const char* const kSuiteFiles[] = {
    "basi0g01", "basi0g02", "basi0g04", "basi0g08", "basi0g16", "basi2c08", "basi2c16", "basi3p01", "basi3p02",
    "basi3p04", "basi3p08", "basi4a08", "basi4a16", "basi6a08", "basi6a16", "basn0g01", "basn0g02", "basn0g04",
    "basn0g08", "basn0g16", "basn2c08", "basn2c16", "basn3p01", "basn3p02", "basn3p04", "basn3p08", "basn4a08",
    "basn4a16", "basn6a08", "basn6a16", "bgai4a16", "bgyn6a16", "f00n2c08", "f01n2c08", "f02n2c08", "f03n2c08",
    "f04n2c08", "f99n0g04", "oi1n2c16", "oi4n0g16", "oi9n2c16", "s01i3p01", "s02i3p01", "s07i3p02", "s09n3p02",
    "s33i3p04", "s39i3p04", "s40n3p04", "tbbn0g04", "tbbn2c16", "tbrn2c08", "tbwn0g16", "tm3n3p02", "tp1n3p08",
    "z00n2c08", "z03n2c08", "z06n2c08", "z09n2c08", "ctzn0g04", "ps2n2c16", "pp0n6a08",
};

class PngSuiteDecoders : public ::testing::TestWithParam<const char*> {};

TEST_P(PngSuiteDecoders, ZlibAndBuiltInDecoderAgree) {
    const Bytes png = ReadFile(kSuite + GetParam() + ".png");
    ASSERT_FALSE(png.empty()) << "missing test data in " << kSuite;
    const Outcome zlib = ParseWith(png, true);
    ASSERT_TRUE(zlib.image);
    EXPECT_TRUE(zlib == ParseWith(png, false));
}

TEST_P(PngSuiteDecoders, FileModeAgreesWithStreamMode) {
    c32bppDIB fromFile, fromStream;
    OwnDecoding(fromFile);
    OwnDecoding(fromStream);
    ASSERT_TRUE(fromFile.LoadPicture_File(kSuite + GetParam() + ".png"));
    ASSERT_TRUE(fromStream.LoadPicture_Stream(ReadFile(kSuite + GetParam() + ".png")));
    EXPECT_TRUE(Capture(fromFile) == Capture(fromStream));
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuiteDecoders, ::testing::ValuesIn(kSuiteFiles),
                         [](const auto& tc) { return std::string(tc.param); });

TEST(PngSuiteDecoders, CrcFaultsDecodeOnlyWithoutZlib) {
    for (const char* name : {"xcsn0g01", "xhdn0g08"}) {
        SCOPED_TRACE(name);
        const Bytes png = ReadFile(kSuite + name + ".png");
        ASSERT_FALSE(png.empty());
        EXPECT_FALSE(ParseWith(png, true).image);
        EXPECT_TRUE(ParseWith(png, false).image);
    }
}

// Damage sweeps go through the public entry point, as untrusted bytes would.
struct SweepSource {
    const char* name;
    Bytes png;
};

std::vector<SweepSource> SweepSources() {
    Bytes rgba;
    rgba.reserve(1 + 9 * 4 * 9);
    for (int y = 0; y < 9; ++y) {
        rgba.push_back(uint8_t(y % 5));
        for (int x = 0; x < 9 * 4; ++x)
            rgba.push_back(uint8_t(x * 37 + y * 11));
    }
    return {
        {"basn6a08", ReadFile(kSuite + "basn6a08.png")}, // RGBA, dynamic Huffman blocks
        {"basi3p02", ReadFile(kSuite + "basi3p02.png")}, // Adam7, 2-bit palette
        {"tbbn2c16", ReadFile(kSuite + "tbbn2c16.png")}, // 16-bit RGB with tRNS and bKGD
        {"built", SimplePng(9, 1, 8, 6, Bytes(rgba.begin(), rgba.begin() + 37), {{"tRNS", {1, 2}}})},
    };
}

TEST(PngDamage, EveryTruncationLoadsNothing) {
    for (const SweepSource& s : SweepSources()) {
        SCOPED_TRACE(s.name);
        ASSERT_GT(s.png.size(), 57u);
        c32bppDIB dib;
        OwnDecoding(dib);
        ASSERT_TRUE(dib.LoadPicture_Stream(s.png));
        // IEND must lie wholly inside the data, so every shorter prefix ends without an image.
        for (size_t n = 57; n < s.png.size(); ++n) {
            const Bytes prefix(s.png.begin(), s.png.begin() + long(n));
            ASSERT_FALSE(dib.LoadPicture_Stream(prefix)) << "prefix of " << n << " bytes";
            ASSERT_EQ(dib.Handle(), 0u);
        }
    }
}

TEST(PngDamage, ByteFlipsNeverBreakTheBuffer) {
    for (const SweepSource& s : SweepSources())
        for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
            SCOPED_TRACE(::testing::Message() << s.name << " mask " << int(mask));
            Bytes damaged = s.png;
            for (size_t i = 0; i < damaged.size(); ++i) {
                damaged[i] ^= mask;
                for (bool useZlib : {true, false}) {
                    c32bppDIB dib;
                    OwnDecoding(dib);
                    cPNGparser parser(useZlib);
                    EXPECT_EQ(parser.LoadStream(damaged, dib, 0, int32_t(damaged.size()), 0), i >= 8) << i;
                    // Whatever came out is a consistent buffer: an image with its size, or none.
                    if (dib.Handle()) {
                        ASSERT_GT(dib.Width(), 0) << i;
                        ASSERT_GT(dib.Height(), 0) << i;
                        ASSERT_NE(dib.BitsPointer(), nullptr) << i;
                        ASSERT_EQ(dib.ImageType(), 10) << i;
                    } else {
                        ASSERT_NE(dib.ImageType(), 10) << i;
                    }
                }
                damaged[i] ^= mask;
            }
        }
}

} // namespace
