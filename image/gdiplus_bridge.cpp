// cGDIPlus's services over the flat GDI+ calls of the seam. Bitmaps are laid over the buffer's own
// pixels; the buffer is bottom-up with a positive stride, so GDI+ sees it upside down and the
// bitmap (never the buffer) is flipped first.
#include "image/gdiplus_bridge.h"

#include "formats/alpha_channel.h"
#include "formats/system_helpers.h"
#include "image/c32bpp_dib.h"
#include "image/gray_scale.h"
#include "platform/gdiplus.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// GDI+'s RotateFlipType values.
constexpr int32_t kRotateNoneFlipNone = 0;
constexpr int32_t kRotateNoneFlipX = 4;
constexpr int32_t kRotateNoneFlipY = 6;
constexpr int32_t kInterpolationNearest = 5;
constexpr int32_t kInterpolationHighQualityBicubic = 7;
constexpr int32_t kMatrixOrderPrepend = 0;
constexpr int32_t kMatrixOrderAppend = 1;

// Compares byte by byte after lower-casing, so "IMAGE/PNG" matches "image/png" and strings of
// different length never match. Each byte passes through unsigned char first because std::tolower
// is undefined for negative values other than EOF.
bool pvSameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Nearest integer with halves to the even neighbour.
int32_t pvRoundEven(float v) { return int32_t(std::nearbyint(v)); }

// Uses the caller's token, or starts GDI+ for this call.
bool pvOpen(plat::cGdiplusSession& s, uint32_t globalToken) {
    // Any non-zero token is taken as an instance the caller keeps running; the session only uses
    // it.
    if (globalToken) {
        s.Use(globalToken);
        return true;
    }
    // With token 0 the library is first probed for GdiplusStartup, so the session is started only
    // where the library exports that entry point.
    return IsDllFunctionAvailable("gdiplus.dll", "GdiplusStartup") && s.Start();
}

} // namespace

bool cGDIPlus::pvStartStopGDIplus(uint32_t& token, bool stop) noexcept {
    // Stopping with token 0 does nothing and still reports success.
    if (stop) {
        if (token)
            plat::GdiplusShutdown(token);
        return true;
    }
    // A failed start zeroes the token, so a later stop call with it skips the shutdown.
    if (plat::GdiplusStartup(token) != plat::kGdipOk) {
        token = 0;
        return false;
    }
    return true;
}

// Without the library this returns before anything starts, and gdiToken keeps whatever it held.
bool cGDIPlus::isGDIplusOk(uint32_t& gdiToken, bool KeepToken) noexcept {
    if (!IsDllFunctionAvailable("gdiplus.dll", "GdiplusStartup"))
        return false;
    const bool ok = pvStartStopGDIplus(gdiToken, false);
    // Without KeepToken the instance is started and stopped at once, so the call proves start-up
    // works without leaving GDI+ running.
    if (ok && !KeepToken)
        pvStartStopGDIplus(gdiToken, true);
    return ok;
}

int32_t cGDIPlus::pvGetEncoderClsid(const std::string& mimeType, uint8_t clsid[16]) noexcept {
    std::vector<plat::sGdipEncoder> encoders;
    // A failed enumeration is reported like a missing encoder, as -1.
    if (plat::GdipGetImageEncoders(encoders) != plat::kGdipOk)
        return -1;
    for (size_t i = 0; i < encoders.size(); ++i) {
        if (pvSameText(encoders[i].mimeType, mimeType)) {
            std::memcpy(clsid, encoders[i].clsid, 16);
            // Returning the index plus one puts every success at 1 or above, so callers test only
            // for a negative result.
            return int32_t(i) + 1;
        }
    }
    return -1;
}

bool cGDIPlus::SaveToPNG(const std::string& FileName, std::vector<uint8_t>& outStream, const c32bppDIB& cHost,
                         uint32_t GlobalToken) noexcept {
    // Without a DIB section or its pixel bits there is nothing for GDI+ to read.
    if (!cHost.Handle() || !cHost.BitsPointer())
        return false;
    plat::cGdiplusSession session;
    // The session lives until this function returns, so an instance it starts covers the encode as
    // well.
    if (!pvOpen(session, GlobalToken))
        return false;
    plat::cGdipImage bitmap;
    if (plat::GdipCreateBitmapFromScan0(cHost.Width(), cHost.Height(), cHost.scanWidth(), cHost.BitsPointer(),
                                        bitmap.Out()) != plat::kGdipOk)
        return false;
    uint8_t clsid[16];
    if (pvGetEncoderClsid("image/png", clsid) < 0)
        return false;
    // Flipping before either save path means the file and the byte stream both come out with the
    // image's top row first.
    plat::GdipImageRotateFlip(bitmap.Get(), kRotateNoneFlipY);
    // With a file name the stream is never touched.
    if (!FileName.empty())
        return plat::GdipSaveImageToFile(bitmap.Get(), FileName, clsid) == plat::kGdipOk;
    // From here a failed encoding leaves no stale bytes behind: the output is emptied first.
    std::vector<uint8_t>().swap(outStream);
    // Encoding goes into a separate vector that is swapped in only on success, so outStream never
    // holds a partial encoding.
    std::vector<uint8_t> bytes;
    if (plat::GdipSaveImageToBytes(bitmap.Get(), clsid, bytes) != plat::kGdipOk)
        return false;
    outStream.swap(bytes);
    return true;
}

bool cGDIPlus::LoadViaGDIplus(const std::string& FileName, const std::vector<uint8_t>& Stream, c32bppDIB& dibClass,
                              uint32_t GlobalToken) noexcept {
    plat::cGdiplusSession session;
    // Every failure path destroys the buffer, so a false result always leaves it empty.
    if (!pvOpen(session, GlobalToken)) {
        dibClass.DestroyDIB();
        return false;
    }
    plat::cGdipImage image;
    const int loaded = FileName.empty() ? plat::GdipLoadImageFromBytes(Stream, 0, image.Out())
                                        : plat::GdipLoadImageFromFile(FileName, image.Out());
    float x = 0, y = 0, w = 0, h = 0;
    // The bounds come back as floats and may start away from 0,0; their origin is kept for the
    // draw below.
    if (loaded != plat::kGdipOk || !image.Get() || plat::GdipGetImageBounds(image.Get(), x, y, w, h) != plat::kGdipOk) {
        dibClass.DestroyDIB();
        return false;
    }
    // Sizes are rounded, not truncated: 99.6 becomes 100, 10.5 becomes 10 and 11.5 becomes 12. The
    // byte count tested next is computed in 64 bits, so 50000 x 50000 gives 10,000,000,000 instead
    // of wrapping.
    const int32_t width = pvRoundEven(w), height = pvRoundEven(h);
    // GDI+ has read the header only: the pixels are decoded when drawn, after this test.
    if (!dibClass.AllowsImage(width, height) ||
        !dibClass.AllowsImage(width, height, 4 * uint64_t(width) * uint64_t(height)) ||
        !dibClass.InitializeDIB(width, height)) {
        dibClass.DestroyDIB();
        return false;
    }
    // The draw sits in its own block so the graphics object's scope ends before the buffer is
    // taken out of its DC.
    bool drawn = false;
    {
        plat::cGdipGraphics graphics;
        const plat::hGdi dc = dibClass.LoadDIBinDC(true);
        if (dc && plat::GdipCreateFromHDC(dc, graphics.Out()) == plat::kGdipOk) {
            // The rounded bounds rectangle is drawn onto the whole buffer at the same size, which
            // moves an image with a non-zero origin to the buffer's top-left corner.
            plat::GdipDrawImageRectRectI(graphics.Get(), image.Get(), {0, 0, width, height},
                                         {pvRoundEven(x), pvRoundEven(y), width, height}, 0);
            drawn = true;
        }
    }
    // Called on both outcomes, so a buffer selected into a DC above is released even when the draw
    // failed.
    dibClass.LoadDIBinDC(false);
    if (!drawn) {
        dibClass.DestroyDIB();
        return false;
    }
    sPixelRows rows;
    rows.bits = dibClass.BitsPointer();
    rows.bytesPerRow = dibClass.scanWidth();
    rows.rows = dibClass.Height();
    bool hasAlpha = false;
    int32_t code = 0;
    // Only hasAlpha from this classification is used, to set the buffer's alpha flag.
    ClassifyAlphaChannel(rows, false, hasAlpha, code);
    dibClass.SetAlpha(hasAlpha);
    dibClass.SetImageType(ikPNG); // whatever the source format was
    return true;
}

void cGDIPlus::BuildColorMatrix(int32_t grayScale, float lightness, float alphaScale, float m[25]) noexcept {
    // The layout is m[row * 5 + column], applied to a row vector of red, green, blue, alpha and a
    // constant 1; zeroing first leaves every unset entry 0.
    std::memset(m, 0, 25 * sizeof(float));
    if (grayScale == gsNone) {
        // Without grey scale the colour part is the identity and each channel passes unchanged.
        m[0] = m[6] = m[12] = 1.f;
    } else {
        float r = 0, g = 0, b = 0;
        GrayScaleWeights(grayScale, r, g, b);
        // Row 0 (red input) puts r into all three outputs, row 1 g and row 2 b, so each output is
        // r·R + g·G + b·B; with BT.601 weights pure red becomes 0.299 in every channel.
        for (int c = 0; c < 3; ++c) {
            m[c] = r;
            m[5 + c] = g;
            m[10 + c] = b;
        }
    }
    // Entry 18 is row 3, column 3: output alpha is input alpha times alphaScale, so 0.5 halves it.
    m[18] = alphaScale;
    m[24] = 1.f;
    // Lightness goes into the translation row and is added to red, green and blue on GDI+'s 0-to-1
    // scale: 50 adds 0.5, about 128 of 255.
    if (lightness != 0.f)
        m[20] = m[21] = m[22] = lightness / 100.f;
}

bool cGDIPlus::RenderViaGDIplus(const c32bppDIB& dibClass, plat::hGdi targetDC, float angle, int32_t opacity,
                                int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t SrcX,
                                int32_t SrcY, int32_t srcWidth, int32_t srcHeight, bool highQuality, int32_t grayScale,
                                uint32_t GlobalToken, float lightness) noexcept {
    // This overload only packs its arguments; the sRenderParams overload does the work.
    c32bppDIB::sRenderParams draw;
    draw.Dest(destX, destY, destWidth, destHeight).Source(SrcX, SrcY, srcWidth, srcHeight);
    draw.opacity = opacity;
    draw.grayScale = grayScale;
    draw.lightAdjustment = lightness;
    draw.angle = angle;
    return RenderViaGDIplus(dibClass, targetDC, draw, highQuality, GlobalToken);
}

bool cGDIPlus::RenderViaGDIplus(const c32bppDIB& dibClass, plat::hGdi targetDC, const c32bppDIB::sRenderParams& draw,
                                bool highQuality, uint32_t GlobalToken) noexcept {
    const float angle = draw.angle, lightness = draw.lightAdjustment;
    const int32_t opacity = draw.opacity, grayScale = draw.grayScale;
    const int32_t destX = draw.destX, destY = draw.destY, destWidth = draw.destWidth, destHeight = draw.destHeight;
    const plat::sArea source{draw.srcX, draw.srcY, draw.srcWidth, draw.srcHeight};
    // Zero opacity draws nothing and reports success before GDI+ is started.
    if (opacity == 0)
        return true;
    if (!dibClass.Handle() || !dibClass.BitsPointer())
        return false;
    plat::cGdiplusSession session;
    if (!pvOpen(session, GlobalToken))
        return false;
    plat::cGdipImage bitmap;
    if (plat::GdipCreateBitmapFromScan0(dibClass.Width(), dibClass.Height(), dibClass.scanWidth(),
                                        dibClass.BitsPointer(), bitmap.Out()) != plat::kGdipOk)
        return false;
    plat::cGdipGraphics graphics;
    if (plat::GdipCreateFromHDC(targetDC, graphics.Out()) != plat::kGdipOk)
        return false;
    // High quality selects bicubic sampling, otherwise nearest neighbour, the cheapest mode.
    plat::GdipSetInterpolationMode(graphics.Get(),
                                   highQuality ? kInterpolationHighQualityBicubic : kInterpolationNearest);

    const bool mirrorX = destWidth < 0, mirrorY = destHeight < 0;
    // Unmirrored, the bitmap gets FlipY, which shows the bottom-up buffer right way up. A vertical
    // mirror cancels that flip (0), and a horizontal one adds FlipX by XOR: X alone gives 6 ^ 4 =
    // 2, GDI+'s Rotate180FlipNone (both axes flipped), and both mirrors give 4, FlipX only.
    plat::GdipImageRotateFlip(bitmap.Get(),
                              (mirrorY ? kRotateNoneFlipNone : kRotateNoneFlipY) ^ (mirrorX ? kRotateNoneFlipX : 0));
    // The bitmap now carries any mirror, so the draws use positive sizes.
    const int32_t width = std::abs(destWidth), height = std::abs(destHeight);

    float matrix[25];
    plat::cGdipAttributes attributes;
    // Attributes are made only when a colour change is asked for; if creating or setting them
    // fails, they are dropped and the draw continues without the change.
    if (grayScale != gsNone || lightness != 0.f) {
        BuildColorMatrix(grayScale, lightness, 1.f, matrix);
        if (plat::GdipCreateImageAttributes(attributes.Out()) != plat::kGdipOk ||
            plat::GdipSetImageAttributesColorMatrix(attributes.Get(), matrix) != plat::kGdipOk)
            attributes.Reset();
    }

    // attributes.Get() is null here when no colour change was set, so the draw uses no attributes.
    if (angle == 0.f && opacity == 100)
        return plat::GdipDrawImageRectRectI(graphics.Get(), bitmap.Get(), {destX, destY, width, height}, source,
                                            attributes.Get()) == plat::kGdipOk;

    // Opacity goes through the matrix's alpha factor; without attributes yet, the plain matrix
    // carries it (grey scale was not asked for, or setting it failed).
    if (!attributes.Get()) {
        // Also reached after a failed grey-scale setup, so this matrix keeps the lightness but not
        // the grey scale.
        BuildColorMatrix(gsNone, lightness, 1.f, matrix);
        if (plat::GdipCreateImageAttributes(attributes.Out()) != plat::kGdipOk)
            return false;
    }
    // Opacity becomes the alpha factor: 40 percent gives 0.4.
    matrix[18] = float(opacity) / 100.f;
    if (plat::GdipSetImageAttributesColorMatrix(attributes.Get(), matrix) != plat::kGdipOk)
        return false;
    if (angle == 0.f)
        return plat::GdipDrawImageRectRectI(graphics.Get(), bitmap.Get(), {destX, destY, width, height}, source,
                                            attributes.Get()) == plat::kGdipOk;
    // Turn about the target's centre: rotate (half a turn more, undone by drawing with negative
    // sizes), then move the origin to the centre and draw the image centred on it.
    if (plat::GdipRotateWorldTransform(graphics.Get(), angle + 180.f, kMatrixOrderPrepend) != plat::kGdipOk ||
        plat::GdipTranslateWorldTransform(graphics.Get(), float(destX + (mirrorX ? -1 : 1) * (width / 2)),
                                          float(destY + (mirrorY ? -1 : 1) * (height / 2)),
                                          kMatrixOrderAppend) != plat::kGdipOk)
        return false;
    // The rectangle from (w/2, h/2) with size (-w, -h) spans -w/2 to w/2 about the moved origin.
    // Example: a target at (100, 50) sized 40 x 20 is centred at (120, 60); with width -40 it
    // covers 60 to 100, centre 80.
    return plat::GdipDrawImageRectRectI(graphics.Get(), bitmap.Get(), {width / 2, height / 2, -width, -height}, source,
                                        attributes.Get()) == plat::kGdipOk;
}
