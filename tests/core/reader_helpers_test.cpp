// Reader helpers: alpha classification, convention probe, zlib detection, files, arithmetic and grey weights.
#include "formats/alpha_channel.h"
#include "formats/byte_math.h"
#include "formats/system_helpers.h"
#include "formats/zlib_detect.h"
#include "image/gray_scale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One table row per ClassifyAlphaChannel call: the input pixels with the modify flag and incoming
// code, then the code, alpha flag and pixel bytes expected back.
struct AlphaCase {
    const char* name;
    std::vector<uint8_t> pixels; // BGRA, one row
    bool modify;
    int32_t codeIn;
    int32_t wantCode;
    bool wantAlpha;
    std::vector<uint8_t> wantPixels;
};
// ColourAboveAlphaIsStraight shows that modify converts straight colour to premultiplied by
// truncation: 200*100/255 is 78.4, stored as 78, and 10*100/255 is 3.9, stored as 3. A zero-alpha
// pixel ends up all zero.
const AlphaCase kAlphaCases[] = {
    {"AllZeroAlphaBecomesOpaque", {10, 20, 30, 0, 1, 2, 3, 0}, true, 0, 1, false, {10, 20, 30, 255, 1, 2, 3, 255}},
    {"AllOpaqueUnchanged", {10, 20, 30, 255, 1, 2, 3, 255}, true, 0, 1, false, {10, 20, 30, 255, 1, 2, 3, 255}},
    {"BlackTransparentAndOpaqueIsPremultiplied",
     {0, 0, 0, 0, 9, 9, 9, 255},
     true,
     0,
     7,
     true,
     {0, 0, 0, 0, 9, 9, 9, 255}},
    {"ColourAboveAlphaIsStraight", {200, 10, 10, 100, 5, 5, 5, 0}, true, 0, 6, true, {78, 3, 3, 100, 0, 0, 0, 0}},
    {"ColourUnderZeroAlphaFirstIsStraight",
     {5, 5, 5, 0, 10, 10, 10, 100},
     true,
     0,
     6,
     true,
     {0, 0, 0, 0, 3, 3, 3, 100}},
    {"StraightWithoutModifyKeepsPixels", {200, 10, 10, 100}, false, 0, 6, true, {200, 10, 10, 100}},
    {"MinusOneSkipsTheScan", {200, 10, 10, 100}, true, -1, 1, false, {200, 10, 10, 255}},
};

class ClassifyAlpha : public ::testing::TestWithParam<AlphaCase> {};
// Each case runs on its own copy of the pixels, so in-place edits never leak into the shared
// table.
TEST_P(ClassifyAlpha, CodeFlagAndPixels) {
    const AlphaCase& c = GetParam();
    std::vector<uint8_t> px = c.pixels;
    // The buffer is given as a single row that is px.size() bytes wide.
    sPixelRows rows{px.data(), int32_t(px.size()), 1};
    // hasAlpha starts as the opposite of the expected value, so a call that never writes it fails
    // the check.
    bool hasAlpha = !c.wantAlpha;
    int32_t code = c.codeIn;
    ClassifyAlphaChannel(rows, c.modify, hasAlpha, code);
    EXPECT_EQ(code, c.wantCode);
    EXPECT_EQ(hasAlpha, c.wantAlpha);
    EXPECT_EQ(px, c.wantPixels);
}
// The name generator gives each instance its case's name in test output.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyAlpha, ::testing::ValuesIn(kAlphaCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ClassifyAlpha, ScansEveryRow) {
    // Two rows: the premultiplied-looking first row must not decide for the straight second one.
    std::vector<uint8_t> px = {0, 0, 0, 0, 50, 50, 50, 128, 90, 1, 1, 80, 0, 0, 0, 255};
    // The 16 bytes form two rows of 8 bytes, each holding two BGRA pixels.
    sPixelRows rows{px.data(), 8, 2};
    bool hasAlpha = false;
    int32_t code = 0;
    // Modify is false, so only the code is checked. In the second row, colour 90 exceeds alpha 80,
    // and that alone must settle the result.
    ClassifyAlphaChannel(rows, false, hasAlpha, code);
    EXPECT_EQ(code, 6);
}

struct ConvCase {
    const char* name;
    std::vector<uint8_t> code;
    eCallingConvention want;
};
// Expected results come from each case's name and its want field. The bytes are passed exactly as
// given, with their length.
const ConvCase kConvCases[] = {
    {"PlainReturnIsCdecl", {0x55, 0x8B, 0xEC, 0x5D, 0xC3}, eCallingConvention::Cdecl},
    {"ReturnPopping12IsStdcall", {0x55, 0x8B, 0xEC, 0x5D, 0xC2, 0x0C, 0x00}, eCallingConvention::Stdcall},
    {"C3AfterXorIsNotAReturn", {0x33, 0xC3, 0xC2, 0x0C, 0x00}, eCallingConvention::Stdcall},
    {"OtherPopCountIsSkipped", {0xC2, 0x08, 0x00, 0xC3}, eCallingConvention::Cdecl},
    {"NoReturnFound", {0x90, 0x90, 0xC2, 0x0C}, eCallingConvention::NoReturnFound},
};
class CallingConvention : public ::testing::TestWithParam<ConvCase> {};
TEST_P(CallingConvention, FindsTheReturnInstruction) {
    const ConvCase& c = GetParam();
    EXPECT_EQ(ClassifyCallingConvention(c.code.data(), c.code.size()), c.want);
}
INSTANTIATE_TEST_SUITE_P(Cases, CallingConvention, ::testing::ValuesIn(kConvCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DetectZlib, FindsALibraryAndLeavesItsFacts) {
    sZlibInfo info;
    // ASSERT stops the test before the info fields are read when no library is found.
    ASSERT_TRUE(DetectZlib(info, false));
    EXPECT_EQ(info.number, 2);
    EXPECT_FALSE(info.name.empty());
    EXPECT_TRUE(info.hasCompress2);
    EXPECT_TRUE(info.isCdecl); // the zlib builds on both platforms are cdecl
}

TEST(ReaderHelpers, Arithmetic) {
    // Widths round up to whole 32-bit units: 24 bits becomes 4 bytes, 33 bits becomes 8 bytes, and
    // 160 bits becomes 20 bytes.
    EXPECT_EQ(ScanlineByteWidth(24, 1), 4u);
    EXPECT_EQ(ScanlineByteWidth(1, 33), 8u);
    EXPECT_EQ(ScanlineByteWidth(32, 5), 20u);
    EXPECT_EQ(ScanlineByteWidth(32, 0x7FFFFFFF), 0u); // does not fit 32 bits
    EXPECT_EQ(SwapBytes32(0x0D0A1A0Au), 0x0A1A0A0Du);
    EXPECT_EQ(SwapBytes32(0x80000000u), 128u);
    EXPECT_EQ(SwapBytes32(255u), 0xFF000000u);
    // A result below zero gives 0, like one past 0xFFFFFFFF, while 0xFFFFFFFF itself is still
    // returned.
    EXPECT_EQ(OffsetAddress(100, -100), 0u);
    EXPECT_EQ(OffsetAddress(100, -101), 0u);
    EXPECT_EQ(OffsetAddress(0xFFFFFFF0u, 15), 0xFFFFFFFFu);
    EXPECT_EQ(OffsetAddress(0xFFFFFFF0u, 16), 0u);
    EXPECT_EQ(OffsetAddress(0x1000, 0x20), 0x1020u);
    // An empty vector has no data, and one element is enough to count as data.
    EXPECT_FALSE(ArrayHasData(std::vector<uint8_t>()));
    EXPECT_TRUE(ArrayHasData(std::vector<uint8_t>(1)));
}

TEST(ReaderHelpers, GrayScaleWeights) {
    struct {
        int32_t code;
        float r, g, b;
    } cases[] = {
        {-1, 1, 1, 1},           {0, 0.299f, 0.587f, 0.114f}, {1, 0.213f, 0.715f, 0.072f},  {2, 0.333f, 0.334f, 0.333f},
        {3, 0.8f, 0.1f, 0.1f},   {4, 0.1f, 0.8f, 0.1f},       {5, 0.1f, 0.1f, 0.8f},        {6, 0.45f, 0.45f, 0.1f},
        {7, 0.1f, 0.45f, 0.45f}, {8, 0.299f, 0.587f, 0.114f}, {-2, 0.299f, 0.587f, 0.114f},
    };
    for (const auto& c : cases) {
        // The trace tags every failed expectation with the code under test.
        SCOPED_TRACE(c.code);
        float r = 0, g = 0, b = 0;
        GrayScaleWeights(c.code, r, g, b);
        EXPECT_FLOAT_EQ(r, c.r);
        EXPECT_FLOAT_EQ(g, c.g);
        EXPECT_FLOAT_EQ(b, c.b);
    }
}

TEST(ReaderHelpers, FilesOpenReadAndRemove) {
    // The UTF-8 name checks that open and remove handle non-ASCII paths.
    const std::string path = ::testing::TempDir() + "velmora_\xC3\xA9t\xC3\xA9.bin"; // non-ASCII name
    plat::hFile w = OpenFileHandle(path, false, true);
    ASSERT_NE(w, plat::kInvalidFile);
    ASSERT_TRUE(plat::WriteFile(w, "hello", 5));
    plat::CloseFile(w);
    plat::hFile r = OpenFileHandle(path, true, true);
    ASSERT_NE(r, plat::kInvalidFile);
    EXPECT_EQ(plat::FileSize(r), 5);
    char buf[8] = {};
    uint32_t got = 0;
    // After seeking to offset 1, a read of 8 bytes stops at the end of the file, so got is 4.
    ASSERT_TRUE(plat::SeekFile(r, 1));
    ASSERT_TRUE(plat::ReadFile(r, buf, 8, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "ello");
    plat::CloseFile(r);
    EXPECT_TRUE(RemoveFile(path, true));
    // A second remove fails because the file is gone, and opening it for reading then gives the
    // invalid handle.
    EXPECT_FALSE(RemoveFile(path, true));
    EXPECT_EQ(OpenFileHandle(path, true, true), plat::kInvalidFile);
}

} // namespace
