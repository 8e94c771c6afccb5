// The image buffer with GDI+ switched on, against the system's GDI+: which operations go through it
// (seen by the GDI+ instances they start), what the loading pipeline reads through it, and how its
// drawing compares with our own engine. Wine's GDI+ is not Windows' to the last bit, so drawings are
// compared within a small tolerance and only where both engines sample the same source pixels.
#include "image/c32bpp_dib.h"
#include "image/gdiplus_bridge.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Draw = c32bppDIB::sRenderParams;

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// 0xAARRGGBB (premultiplied) of pixel (x, y), y from the top. Every row and column differs; with
// `translucent` a quarter is transparent and a quarter half-covered.
uint32_t Pattern(int32_t x, int32_t y, bool translucent) {
    const uint32_t r = uint32_t(36 * x + 20) & 0xFF, g = uint32_t(28 * y + 9) & 0xFF, b = uint32_t(11 * (x ^ y) + 3);
    if (translucent) {
        switch ((x + 2 * y) % 4) {
        case 3:
            return 0;
        case 1:
            return 0x80000000u | (r / 2) << 16 | (g / 2) << 8 | (b / 2);
        default:
            break;
        }
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void Put(c32bppDIB& dib, int32_t x, int32_t y, uint32_t v) {
    std::memcpy(dib.BitsPointer() + size_t(dib.Height() - 1 - y) * size_t(dib.scanWidth()) + 4 * size_t(x), &v, 4);
}

uint32_t At(const c32bppDIB& dib, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, dib.BitsPointer() + size_t(dib.Height() - 1 - y) * size_t(dib.scanWidth()) + 4 * size_t(x), 4);
    return v;
}

void FillPattern(c32bppDIB& dib, int32_t w, int32_t h, bool translucent) {
    ASSERT_TRUE(dib.InitializeDIB(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            Put(dib, x, y, Pattern(x, y, translucent));
    dib.SetAlpha(translucent);
}

void Fill(c32bppDIB& dib, int32_t w, int32_t h, uint32_t v) {
    ASSERT_TRUE(dib.InitializeDIB(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            Put(dib, x, y, v);
}

Bytes Pixels(const c32bppDIB& dib) {
    return Bytes(dib.BitsPointer(), dib.BitsPointer() + size_t(dib.scanWidth()) * size_t(dib.Height()));
}

// Largest difference of blue, green or red between two buffers of the same size; the alpha of a
// GDI+ drawing into a DC is the system's business and left out.
int MaxColorDiff(const c32bppDIB& a, const c32bppDIB& b) {
    int worst = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int(At(a, x, y) >> shift & 0xFF) - int(At(b, x, y) >> shift & 0xFF)));
    return worst;
}

// Every pixel of the pattern but the half-covered ones, whose straight colour a PNG stores rounded.
void ExpectPatternExceptHalfCovered(const c32bppDIB& dib) {
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x)
            if ((x + 2 * y) % 4 != 1) {
                EXPECT_EQ(At(dib, x, y), Pattern(x, y, true)) << x << "," << y;
            }
}

struct Counts {
    plat::sGdiplusCounts at = plat::GdiplusCallCounts();
    uint32_t Started() const { return plat::GdiplusCallCounts().startups - at.startups; }
    uint32_t Stopped() const { return plat::GdiplusCallCounts().shutdowns - at.shutdowns; }
    uint32_t Loads() const { return plat::GdiplusCallCounts().imageLoads - at.imageLoads; }
};

// Encodes the buffer with one of GDI+'s own encoders, for formats our readers do not know.
Bytes EncodeWithGdiplus(const c32bppDIB& dib, const char* mimeType) {
    uint32_t token = 0;
    Bytes out;
    if (!cGDIPlus().isGDIplusOk(token, true))
        return out;
    std::vector<plat::sGdipEncoder> encoders;
    plat::hGdipImage bitmap = 0;
    if (plat::GdipGetImageEncoders(encoders) == plat::kGdipOk &&
        plat::GdipCreateBitmapFromScan0(dib.Width(), dib.Height(), dib.scanWidth(), dib.BitsPointer(), bitmap) ==
            plat::kGdipOk) {
        plat::GdipImageRotateFlip(bitmap, 6); // bottom-up memory, seen top-down by GDI+
        for (const plat::sGdipEncoder& e : encoders)
            if (_stricmp(e.mimeType.c_str(), mimeType) == 0)
                plat::GdipSaveImageToBytes(bitmap, e.clsid, out);
        plat::GdipDisposeImage(bitmap);
    }
    plat::GdiplusShutdown(token);
    return out;
}

std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    return GetTempPathA(MAX_PATH, dir) ? std::string(dir) + name : std::string(name);
}

class ImageGdiplus : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t token = 0;
        if (!cGDIPlus().isGDIplusOk(token))
            GTEST_SKIP() << "no GDI+ on this system";
    }
};

// ---- switching GDI+ on ------------------------------------------------------------------------

TEST_F(ImageGdiplus, NewBufferHasGdiplusAndHighQualitySampling) {
    Counts counts;
    c32bppDIB dib;
    EXPECT_TRUE(dib.isGDIplusEnabled());
    EXPECT_TRUE(dib.HighQualityInterpolation());
    // The proof that GDI+ starts is made once per process, by the first buffer, and leaves no
    // instance running; every later buffer takes the answer without starting GDI+.
    EXPECT_LE(counts.Started(), 1u);
    EXPECT_EQ(counts.Stopped(), counts.Started());
    Counts later;
    for (int i = 0; i < 3; ++i) {
        c32bppDIB another;
        EXPECT_TRUE(another.isGDIplusEnabled());
        EXPECT_TRUE(another.HighQualityInterpolation());
    }
    EXPECT_EQ(later.Started(), 0u);
    EXPECT_EQ(later.Stopped(), 0u);
}

TEST_F(ImageGdiplus, SwitchingOnProvesGdiplusStartsUnlessTheSystemBarsIt) {
    c32bppDIB dib;
    dib.isGDIplusEnabled(false);
    EXPECT_FALSE(dib.isGDIplusEnabled());
    {
        // The answer the process proved when the buffer was made: GDI+ is not started again.
        Counts counts;
        dib.isGDIplusEnabled(true);
        EXPECT_TRUE(dib.isGDIplusEnabled());
        dib.isGDIplusEnabled(true); // already on: nothing changes
        EXPECT_TRUE(dib.isGDIplusEnabled());
        EXPECT_EQ(counts.Started(), 0u);
        EXPECT_EQ(counts.Stopped(), 0u);
    }
    // The old systems' "no GDI+" flag wins without GDI+ being asked at all.
    dib.SetStateFlagsForTest(c32bppDIB::flagNoGDIplus);
    Counts counts;
    dib.isGDIplusEnabled(true);
    EXPECT_FALSE(dib.isGDIplusEnabled());
    EXPECT_EQ(counts.Started(), 0u);
}

// ---- loading --------------------------------------------------------------------------------------

TEST_F(ImageGdiplus, PngSavedAndLoadedBackThroughGdiplusKeepsSizeRowsAndType) {
    c32bppDIB dib;
    FillPattern(dib, 7, 5, true);
    Bytes png;
    ASSERT_TRUE(dib.SaveToStream_PNG(png));
    ASSERT_GT(png.size(), 57u);
    ASSERT_EQ(std::memcmp(png.data(), kPngSignature, 8), 0);

    c32bppDIB back;
    Counts counts;
    ASSERT_TRUE(back.LoadPicture_Stream(png));
    EXPECT_EQ(counts.Started(), 1u) << "the PNG reader hands the bytes to GDI+ first";
    EXPECT_EQ(counts.Stopped(), 1u);
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(back.Height(), 5);
    EXPECT_EQ(back.ImageType(), ikPNG);
    EXPECT_TRUE(back.Alpha());
    // Opaque and transparent pixels come back exactly and the right way up.
    ExpectPatternExceptHalfCovered(back);

    // Switched off, the reader decodes the same bytes itself and starts nothing.
    c32bppDIB own;
    own.isGDIplusEnabled(false);
    Counts none;
    ASSERT_TRUE(own.LoadPicture_Stream(png));
    EXPECT_EQ(none.Started(), 0u);
    ExpectPatternExceptHalfCovered(own);
}

TEST_F(ImageGdiplus, PngFileIsReadByGdiplusAndItsBytesRetained) {
    c32bppDIB dib;
    FillPattern(dib, 6, 4, false);
    Bytes png;
    ASSERT_TRUE(dib.SaveToStream_PNG(png));
    const std::string path = TempPath("velmora_image_gdiplus.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);

    c32bppDIB back;
    Counts counts;
    ASSERT_TRUE(back.LoadPicture_File(path, 0, 0, true));
    DeleteFileA(path.c_str());
    EXPECT_EQ(counts.Started(), 1u);
    EXPECT_EQ(back.ImageType(), ikPNG);
    EXPECT_EQ(back.OriginalBytes(), png);
    EXPECT_EQ(At(back, 5, 0), Pattern(5, 0, false));
    EXPECT_EQ(At(back, 0, 3), Pattern(0, 3, false));
}

// TIFF: GDI+ reads it, and neither our readers nor the system's picture loader (the bitmap
// reader's last resort, which takes JPEG) do.
TEST_F(ImageGdiplus, DispatchReadsWhatOnlyGdiplusKnows) {
    c32bppDIB source;
    FillPattern(source, 9, 7, false);
    const Bytes file = EncodeWithGdiplus(source, "image/tiff");
    ASSERT_GT(file.size(), 57u) << "GDI+ offers no TIFF encoder";

    // Without GDI+ none of our readers takes it.
    c32bppDIB without;
    without.isGDIplusEnabled(false);
    EXPECT_FALSE(without.LoadPicture_Stream(file));
    EXPECT_EQ(without.Handle(), 0u);

    // With it, the decoded pixels are kept as a PNG that our own reader reads back.
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_Stream(file, 0, 0, 0, 0, true));
    EXPECT_EQ(dib.Width(), 9);
    EXPECT_EQ(dib.Height(), 7);
    EXPECT_EQ(dib.ImageType(), ikPNG);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(Pixels(dib), Pixels(source)); // lossless, and the right way up
    ASSERT_GT(dib.OriginalBytes().size(), 8u);
    EXPECT_EQ(std::memcmp(dib.OriginalBytes().data(), kPngSignature, 8), 0);
    c32bppDIB kept;
    kept.isGDIplusEnabled(false);
    ASSERT_TRUE(kept.LoadPicture_Stream(dib.OriginalBytes()));
    EXPECT_EQ(Pixels(kept), Pixels(dib));

    // A source that starts inside its array: GDI+ is handed that range only.
    Bytes padded(10 + file.size(), 0xEE);
    std::memcpy(padded.data() + 10, file.data(), file.size());
    c32bppDIB offset;
    ASSERT_TRUE(offset.LoadPicture_Stream(padded, 0, 0, 10, 0, true));
    EXPECT_EQ(Pixels(offset), Pixels(dib));
    EXPECT_EQ(offset.OriginalBytes().size(), dib.OriginalBytes().size()) << "the PNG encoding is what is kept";

    // A file is read by its name.
    const std::string path = TempPath("velmora_image_gdiplus.tif");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    c32bppDIB fromFile;
    const bool loaded = fromFile.LoadPicture_File(path, 0, 0, true);
    DeleteFileA(path.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Pixels(fromFile), Pixels(dib));
    EXPECT_EQ(fromFile.OriginalBytes(), dib.OriginalBytes());
}

TEST_F(ImageGdiplus, GarbageStillFailsWithGdiplusOn) {
    Bytes junk(300);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 37 + 11);
    c32bppDIB dib;
    FillPattern(dib, 2, 2, false);
    EXPECT_FALSE(dib.LoadPicture_Stream(junk, 0, 0, 0, 0, true));
    EXPECT_EQ(dib.Handle(), 0u);
    EXPECT_EQ(dib.ImageType(), ikNone);
    EXPECT_TRUE(dib.OriginalBytes().empty());
}

// Damaged PNG data has brought GDI+ itself down (Wine's, measured): such data must never reach it.
// Every byte after the signature flipped, in a stream and in a file: GDI+ is asked for no image, and
// the result is our own decoder's, the same as with GDI+ off. The intact file still goes to GDI+.
TEST_F(ImageGdiplus, DamagedPngGoesToOurDecoderNotToGdiplus) {
    c32bppDIB source;
    FillPattern(source, 5, 3, true);
    Bytes png;
    ASSERT_TRUE(source.SaveToStream_PNG(png));
    const std::string path = TempPath("velmora_damaged_gdiplus.png");
    auto writeFile = [&](const Bytes& b) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    };
    for (size_t i = 8; i < png.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "byte " << i);
        Bytes bad = png;
        bad[i] ^= 0x80;
        c32bppDIB own;
        own.isGDIplusEnabled(false);
        const bool ownTaken = own.LoadPicture_Stream(bad);

        c32bppDIB viaStream;
        Counts streamCounts;
        EXPECT_EQ(viaStream.LoadPicture_Stream(bad), ownTaken);
        EXPECT_EQ(streamCounts.Loads(), 0u);
        EXPECT_EQ(viaStream.Handle() != 0, own.Handle() != 0);
        if (own.Handle() && viaStream.Handle()) {
            EXPECT_EQ(Pixels(viaStream), Pixels(own));
        }

        writeFile(bad);
        c32bppDIB viaFile;
        Counts fileCounts;
        EXPECT_EQ(viaFile.LoadPicture_File(path), ownTaken);
        EXPECT_EQ(fileCounts.Loads(), 0u);
        EXPECT_EQ(viaFile.Handle() != 0, own.Handle() != 0);
    }
    writeFile(png);
    c32bppDIB intact;
    Counts counts;
    EXPECT_TRUE(intact.LoadPicture_File(path));
    EXPECT_EQ(counts.Loads(), 1u);
    std::remove(path.c_str());
}

// A PNG file over the 256 MB that GDI+'s safety check reads whole is not offered to GDI+, and our
// own reader reads it: the file is sparse, 257 MB of an ancillary chunk's zeros between the header
// and the image data, which our reader skips unread.
TEST_F(ImageGdiplus, PngFileOverTheCheckedSizeIsReadByOurReader) {
    c32bppDIB source;
    FillPattern(source, 5, 3, false);
    Bytes png;
    ASSERT_TRUE(source.SaveToStream_PNG(png));
    const size_t afterHeader = 8 + 25; // signature and IHDR
    const uint32_t filler = (257u << 20);
    const std::string path = TempPath("velmora_sparse_gdiplus.png");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    const uint8_t chunkHead[8] = {
        uint8_t(filler >> 24), uint8_t(filler >> 16), uint8_t(filler >> 8), uint8_t(filler), 'v', 'l', 'P', 'd'};
    bool written =
        WriteFile(f, png.data(), DWORD(afterHeader), &done, nullptr) && WriteFile(f, chunkHead, 8, &done, nullptr);
    LARGE_INTEGER skip;
    skip.QuadPart = filler;
    written = written && SetFilePointerEx(f, skip, nullptr, FILE_CURRENT);
    const uint8_t crc[4] = {0, 0, 0, 0}; // an ancillary chunk's CRC is not looked at
    written = written && WriteFile(f, crc, 4, &done, nullptr) &&
              WriteFile(f, png.data() + afterHeader, DWORD(png.size() - afterHeader), &done, nullptr);
    CloseHandle(f);
    ASSERT_TRUE(written);

    c32bppDIB dib;
    ASSERT_TRUE(dib.isGDIplusEnabled());
    Counts counts;
    EXPECT_TRUE(dib.LoadPicture_File(path));
    EXPECT_EQ(counts.Loads(), 0u);
    ASSERT_NE(dib.Handle(), 0u);
    EXPECT_EQ(dib.ImageType(), int32_t(ikPNG));
    EXPECT_EQ(Pixels(dib), Pixels(source));
    std::remove(path.c_str());
}

// ---- drawing ------------------------------------------------------------------------------------

// Render's arguments that the cases vary.
struct sDraw {
    int32_t destX, destY, destWidth, destHeight, opacity, grayScale;
    float lightness, angle;
};
// Draws `dib` into `host`, which is first painted opaque grey.
bool DrawOnGrey(c32bppDIB& dib, const sDraw& d, c32bppDIB& host) {
    for (int32_t y = 0; y < host.Height(); ++y)
        for (int32_t x = 0; x < host.Width(); ++x)
            Put(host, x, y, 0xFF808080u);
    return dib.Render(0, Draw()
                             .Dest(d.destX, d.destY, d.destWidth, d.destHeight)
                             .Opacity(d.opacity)
                             .Into(&host)
                             .GrayScale(d.grayScale)
                             .Lightness(d.lightness)
                             .Angle(d.angle));
}

struct DrawCase {
    const char* name;
    sDraw draw;
    bool translucent; // source with transparent and half-covered pixels
    int tolerance;    // largest colour difference allowed against our own engine
};
// Only draws where both engines read the same source pixel for every target pixel: no scaling.
const DrawCase kDrawCases[] = {
    {"MirroredX", {0, 0, -8, 6, 100, -1, 0.f, 0.f}, true, 2},
    {"MirroredBoth", {1, 2, -8, -6, 100, -1, 0.f, 0.f}, true, 2},
    {"MirroredFaded", {0, 0, -8, 6, 50, -1, 0.f, 0.f}, true, 2},
    {"Grey", {0, 0, 8, 6, 100, 0, 0.f, 0.f}, false, 2},
    {"GreyFaded", {2, 1, 8, 6, 70, 1, 0.f, 0.f}, false, 2},
    {"Lighter", {0, 0, 8, 6, 100, -1, 30.f, 0.f}, false, 2},
    {"Darker", {0, 0, 8, 6, 100, -1, -40.f, 0.f}, false, 2},
};

class ImageGdiplusDraw : public ImageGdiplus, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ImageGdiplusDraw, MatchesOwnEngineAndLeavesTheSourceAlone) {
    const DrawCase& c = GetParam();
    const int32_t w = c.draw.destWidth < 0 ? -c.draw.destWidth : c.draw.destWidth;
    const int32_t h = c.draw.destHeight < 0 ? -c.draw.destHeight : c.draw.destHeight;
    c32bppDIB dib;
    FillPattern(dib, w, h, c.translucent);
    const Bytes before = Pixels(dib);
    c32bppDIB viaGdiplus, own;
    ASSERT_TRUE(viaGdiplus.InitializeDIB(12, 10));
    ASSERT_TRUE(own.InitializeDIB(12, 10));

    Counts counts;
    EXPECT_TRUE(DrawOnGrey(dib, c.draw, viaGdiplus));
    EXPECT_EQ(counts.Started(), 1u) << "drawn by GDI+, started for the draw";
    EXPECT_EQ(counts.Stopped(), 1u);
    EXPECT_EQ(Pixels(dib), before);

    dib.isGDIplusEnabled(false);
    EXPECT_TRUE(DrawOnGrey(dib, c.draw, own));
    EXPECT_LE(MaxColorDiff(viaGdiplus, own), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageGdiplusDraw, ::testing::ValuesIn(kDrawCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Where a pattern pixel's colour says it came from, (-1, -1) for a colour no pixel has (an edge
// pixel blended with the background).
void PatternSource(uint32_t v, int32_t w, int32_t h, int32_t& sx, int32_t& sy) {
    sx = sy = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((Pattern(x, y, false) & 0xFFFFFF) == (v & 0xFFFFFF)) {
                sx = x;
                sy = y;
            }
}

struct TurnCase {
    const char* name;
    float angle;
};
const TurnCase kTurnCases[] = {{"Quarter", 90.f}, {"Half", 180.f}, {"Back", -90.f}, {"Slant", 30.f}};

class ImageGdiplusTurn : public ImageGdiplus, public ::testing::WithParamInterface<TurnCase> {};

// GDI+ turns by the exact angle and places pixels by its own rules (Wine's land up to a pixel away
// from Windows'), so the test follows each pixel: every one that shows a source colour unblended
// must lie where turning its source position about the target's centre puts it.
TEST_P(ImageGdiplusTurn, TurnsAboutTheTargetCentre) {
    constexpr int32_t kW = 8, kH = 6, kDestX = 5, kDestY = 4;
    c32bppDIB dib, host;
    FillPattern(dib, kW, kH, false);
    dib.HighQualityInterpolation(false); // nearest neighbour: drawn pixels keep source colours
    ASSERT_TRUE(host.InitializeDIB(18, 16));
    const Bytes before = Pixels(dib);

    Counts counts;
    ASSERT_TRUE(DrawOnGrey(dib, sDraw{kDestX, kDestY, kW, kH, 100, -1, 0.f, GetParam().angle}, host));
    EXPECT_EQ(counts.Started(), 1u) << "started once, for the draw";
    EXPECT_EQ(Pixels(dib), before);

    const double rad = GetParam().angle * 3.141592653589793 / 180.0, c = std::cos(rad), s = std::sin(rad);
    const double cx = kDestX + kW / 2, cy = kDestY + kH / 2;
    int found = 0;
    for (int32_t y = 0; y < host.Height(); ++y)
        for (int32_t x = 0; x < host.Width(); ++x) {
            int32_t sx, sy;
            PatternSource(At(host, x, y), kW, kH, sx, sy);
            if (sx < 0)
                continue;
            ++found;
            // Clockwise on screen, where y grows downwards.
            const double dx = sx + 0.5 - kW / 2.0, dy = sy + 0.5 - kH / 2.0;
            const double ex = cx + dx * c - dy * s, ey = cy + dx * s + dy * c;
            EXPECT_LE(std::hypot(x + 0.5 - ex, y + 0.5 - ey), 1.5)
                << "source (" << sx << "," << sy << ") drawn at (" << x << "," << y << ")";
        }
    EXPECT_GE(found, kW * kH / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageGdiplusTurn, ::testing::ValuesIn(kTurnCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ImageGdiplus, EngineChoice) {
    c32bppDIB dib;
    FillPattern(dib, 4, 4, true);
    struct Choice {
        const char* what;
        sDraw draw;
        uint32_t token;
        uint32_t started;
    };
    uint32_t running = 0;
    ASSERT_TRUE(cGDIPlus().isGDIplusOk(running, true));
    const Choice choices[] = {
        {"plain draw without a token: AlphaBlend", {0, 0, 0, 0, 100, -1, 0.f, 0.f}, 0, 0},
        {"scaled with high quality: GDI+", {0, 0, 8, 8, 100, -1, 0.f, 0.f}, 0, 1},
        {"opacity 0: nothing", {0, 0, -4, 4, 0, 0, 0.f, 45.f}, 0, 0},
        {"plain draw with the owner's token: GDI+ in it", {0, 0, 0, 0, 100, -1, 0.f, 0.f}, running, 0},
        {"turned with the owner's token", {0, 0, 0, 0, 100, -1, 0.f, 30.f}, running, 0},
    };
    c32bppDIB host;
    ASSERT_TRUE(host.InitializeDIB(10, 10));
    for (const Choice& ch : choices) {
        SCOPED_TRACE(ch.what);
        dib.gdiToken(ch.token);
        Counts counts;
        EXPECT_TRUE(DrawOnGrey(dib, ch.draw, host));
        EXPECT_EQ(counts.Started(), ch.started);
        EXPECT_EQ(counts.Stopped(), ch.started);
        if (ch.draw.opacity == 0) {
            for (size_t i = 0; i < 400; i += 4)
                ASSERT_EQ(Pixels(host)[i] | Pixels(host)[i + 3] << 8, 0xFF80) << "opacity 0 draws nothing";
        }
    }
    dib.gdiToken(0);
    plat::GdiplusShutdown(running);
}

TEST_F(ImageGdiplus, CopiesAreScaledAndMirroredByGdiplus) {
    c32bppDIB dib;
    FillPattern(dib, 6, 4, false);
    const Bytes before = Pixels(dib);

    // Mirrored at the same size: every pixel lands exactly on its mirror image.
    std::unique_ptr<c32bppDIB> copy;
    Counts counts;
    dib.CopyImageTo(copy, -6, 4, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(counts.Started(), 1u) << "the draw; the new target takes the process's answer";
    EXPECT_EQ(counts.Stopped(), 1u);
    EXPECT_TRUE(copy->isGDIplusEnabled());
    EXPECT_EQ(copy->ImageType(), dib.ImageType());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(At(*copy, x, y) & 0xFFFFFF, At(dib, 5 - x, y) & 0xFFFFFF) << x << "," << y;

    // Doubled: a flat image stays flat and covered.
    c32bppDIB flat;
    Fill(flat, 3, 3, 0xFF4080C0u);
    std::unique_ptr<c32bppDIB> big;
    flat.CopyImageTo(big, 6, 6, false);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Width(), 6);
    for (int32_t y = 1; y < 5; ++y)
        for (int32_t x = 1; x < 5; ++x) {
            const uint32_t v = At(*big, x, y);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int(v >> shift & 0xFF), int(0xFF4080C0u >> shift & 0xFF), 2) << x << "," << y;
        }
    EXPECT_EQ(Pixels(dib), before);
}

TEST_F(ImageGdiplus, OwnersTokenIsUsedForEveryOperationAndNeverStopped) {
    uint32_t running = 0;
    ASSERT_TRUE(cGDIPlus().isGDIplusOk(running, true));
    c32bppDIB dib, back;
    FillPattern(dib, 5, 5, true);
    dib.gdiToken(running);
    back.gdiToken(running);
    std::unique_ptr<c32bppDIB> copy = std::make_unique<c32bppDIB>();
    ASSERT_TRUE(copy->InitializeDIB(9, 9));
    c32bppDIB host;
    ASSERT_TRUE(host.InitializeDIB(9, 9));

    Counts counts;
    Bytes png;
    EXPECT_TRUE(dib.SaveToStream_PNG(png));
    EXPECT_TRUE(back.LoadPicture_Stream(png, 0, 0, 0, 0, true));
    dib.CopyImageTo(copy, 9, 9);
    EXPECT_TRUE(DrawOnGrey(dib, sDraw{0, 0, -7, 7, 60, 2, 10.f, 33.f}, host)); // turned: no software canvas
    EXPECT_TRUE(DrawOnGrey(dib, sDraw{0, 0, 0, 0, 100, -1, 0.f, 0.f}, host));
    EXPECT_EQ(counts.Started(), 0u);
    EXPECT_EQ(counts.Stopped(), 0u);
    EXPECT_EQ(copy->gdiToken(), running);
    plat::GdiplusShutdown(running);
}

} // namespace
