// Render: draws the image buffer onto a DC or into a host buffer, choosing between the system's
// AlphaBlend, GDI+ and our own software engine (mirroring, lightness, compositing; resampling and
// rotation live in their own files).
#include "image/c32bpp_dib.h"
#include "image/render_engine.h"

#include "image/gdiplus_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t Negate(int32_t v) { return Saturate(-int64_t(v)); }

// Bytes of rotation canvas made and drawn at a time: small enough to stay in a second-level cache.
constexpr int64_t kRotationBandBytes = 256 * 1024;

// Whether a draw of destWidth x destHeight at (destX, destY) (its centre there with `centred`) can
// touch a host of hostWidth x hostHeight. A mirrored (negative) size is allowed to reach either way
// and a rotated image anywhere within its half diagonal of the centre, so the test only ever errs
// towards touching.
bool LandsInHost(int32_t hostWidth, int32_t hostHeight, int32_t destX, int32_t destY, int32_t destWidth,
                 int32_t destHeight, bool centred, bool rotated) {
    const double w = std::fabs(double(destWidth)), h = std::fabs(double(destHeight));
    auto span = [&](double at, double size, bool mirrored, double& lo, double& hi) {
        const double start = centred ? at - size / 2 : at;
        lo = mirrored ? start - size : start;
        hi = start + size;
    };
    double x0, x1, y0, y1;
    span(destX, w, destWidth < 0, x0, x1);
    span(destY, h, destHeight < 0, y0, y1);
    if (rotated) {
        const double r = std::hypot(w, h) / 2, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const double rx = r + (x1 - x0 - w) / 2, ry = r + (y1 - y0 - h) / 2;
        x0 = cx - rx;
        x1 = cx + rx;
        y0 = cy - ry;
        y1 = cy + ry;
    }
    return x1 > 0 && x0 < hostWidth && y1 > 0 && y0 < hostHeight;
}

// Takes a host buffer out of its DC however Render ends.
class cHostInDC {
public:
    explicit cHostInDC(c32bppDIB* host) noexcept : m_host(host), m_dc(host ? host->LoadDIBinDC(true) : 0) {}
    ~cHostInDC() {
        if (m_host)
            m_host->LoadDIBinDC(false);
    }
    cHostInDC(const cHostInDC&) = delete;
    cHostInDC& operator=(const cHostInDC&) = delete;
    plat::hGdi DC() const noexcept { return m_dc; }

private:
    c32bppDIB* m_host;
    plat::hGdi m_dc;
};

// A host buffer's pixels as the engine writes them; empty without a host.
render::sTarget pvHostPixels(const c32bppDIB* host) noexcept {
    return host ? render::sTarget{host->BitsPointer(), host->Width(), host->Height()} : render::sTarget{};
}

// A turned draw: GDI+ turns by the exact angle; when it cannot draw, the software rotation samples the
// rectangle onto a canvas of its own, which is then drawn like any image.
bool pvRenderRotated(c32bppDIB& image, plat::hGdi target, render::sDraw draw, float angle, int32_t opacity,
                     c32bppDIB* host, int32_t grayScale) noexcept {
    try {
        if (image.isGDIplusEnabled()) {
            c32bppDIB::sRenderParams gdip;
            gdip.Dest(draw.destX, draw.destY, draw.destWidth, draw.destHeight)
                .Source(draw.srcX, draw.srcY, draw.srcWidth, draw.srcHeight);
            gdip.opacity = opacity;
            gdip.grayScale = grayScale;
            gdip.lightAdjustment = draw.lightness;
            gdip.angle = angle;
            if (cGDIPlus().RenderViaGDIplus(image, target, gdip, image.HighQualityInterpolation(), image.gdiToken()))
                return true;
        }
        if (draw.destWidth < 0)
            draw.destX = Saturate(int64_t(draw.destX) + draw.destWidth);
        if (draw.destHeight < 0)
            draw.destY = Saturate(int64_t(draw.destY) + draw.destHeight);
        render::sPixelArray copy;
        if (draw.destWidth < 0 || draw.destHeight < 0) {
            if (!render::MirrorCopy(draw, copy))
                return false;
        } else if (draw.lightness != 0) {
            if (!render::LightnessCopy(draw.source, draw.lightness, copy))
                return false;
            draw.source = copy.View();
            draw.lightness = 0;
        }
        render::sCanvas place;
        if (!render::PlaceRotationCanvas(draw, place))
            return false;
        const bool bilinear = image.HighQualityInterpolation();
        auto canvas = std::make_unique<c32bppDIB>();
        canvas->isGDIplusEnabled(image.isGDIplusEnabled());
        canvas->HighQualityInterpolation(bilinear);
        canvas->gdiToken(image.gdiToken());
        c32bppDIB::sRenderParams turned;
        turned.destX = place.x;
        turned.destY = place.y;
        turned.opacity = opacity;
        turned.setHalfTone = host == nullptr;
        turned.destHostDIB = host;
        turned.grayScale = grayScale;

        // The canvas is drawn like any image, as Render would choose for it: unscaled, unmirrored
        // and without lightness, that is AlphaBlend unless GDI+ runs in its owner's instance or grey
        // scale is asked, then GDI+ when enabled, else the software blend.
        const bool canvasByAlphaBlend = !(canvas->isGDIplusEnabled() && canvas->gdiToken() != 0) &&
                                        canvas->isAlphaBlendFriendly() && grayScale == gsNone;
        if (canvas->isGDIplusEnabled() && !canvasByAlphaBlend) {
            if (!canvas->InitializeDIB(place.side, place.side))
                return false;
            render::Rotate(draw, angle, bilinear, pvHostPixels(canvas.get()));
            copy.Release();
            return canvas->Render(target, turned);
        }
        // AlphaBlend and the software blend take each pixel on its own, so the canvas need never
        // exist whole: it is made a band of lines at a time and each band drawn across the columns
        // the turned image covers while it is still in the processor's cache. Only those columns
        // are cleared again for the next band; the rest of the band stays as transparent as the
        // whole canvas would have been.
        const int32_t side = place.side;
        const int32_t band = int32_t(std::clamp<int64_t>(int64_t(kRotationBandBytes / 4) / side, 1, side));
        if (!canvas->InitializeDIB(side, band))
            return false;
        const render::sTarget lines = pvHostPixels(canvas.get());
        bool drawn = false;
        for (int32_t top = 0; top < side; top += band) {
            const int32_t count = std::min(band, side - top);
            const render::sRowSpan span = render::RotateLines(draw, angle, bilinear, side, top, count, lines);
            if (span.first >= span.end)
                continue;
            const int32_t width = span.end - span.first;
            turned.Dest(Saturate(int64_t(place.x) + span.first), Saturate(int64_t(place.y) + top), width, count)
                .Source(span.first, 0, width, count);
            drawn = canvas->Render(target, turned) || drawn;
            for (int32_t i = 0; i < count; ++i)
                std::memset(lines.Row(band - 1 - i) + size_t(span.first) * 4, 0, size_t(width) * 4);
        }
        // The whole canvas drawn at once returned true wherever it landed, even when only its
        // transparent corners did.
        return drawn ||
               (host && LandsInHost(host->Width(), host->Height(), place.x, place.y, side, side, false, false));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

bool c32bppDIB::Render(plat::hGdi destinationDC, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                       int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, int32_t Opacity, bool Blend,
                       bool SetHalfTone, c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment, float Angle,
                       bool CenterOnDestXY) noexcept {
    sRenderParams p;
    p.Dest(destX, destY, destWidth, destHeight).Source(SrcX, SrcY, srcWidth, srcHeight);
    p.opacity = Opacity;
    p.blend = Blend;
    p.setHalfTone = SetHalfTone;
    p.destHostDIB = destHostDIB;
    p.grayScale = grayScale;
    p.lightAdjustment = LightAdjustment;
    p.angle = Angle;
    p.centerOnDestXY = CenterOnDestXY;
    return Render(destinationDC, p);
}

bool c32bppDIB::Render(plat::hGdi destinationDC, const sRenderParams& params) noexcept {
    int32_t destX = params.destX, destY = params.destY, destWidth = params.destWidth, destHeight = params.destHeight;
    int32_t SrcX = params.srcX, SrcY = params.srcY, srcWidth = params.srcWidth, srcHeight = params.srcHeight;
    c32bppDIB* const destHostDIB = params.destHostDIB;
    const int32_t grayScale = params.grayScale;
    const float Angle = params.angle;
    if (params.opacity < 1)
        return m_dib.handle != 0;
    if (!m_dib.handle || (!destinationDC && !destHostDIB))
        return false;
    // Blending a buffer into itself would read pixels it has already written.
    if (destHostDIB == this)
        return false;

    if (destWidth == 0)
        destWidth = m_width;
    if (destHeight == 0)
        destHeight = m_height;
    SrcX = std::max(SrcX, 0);
    SrcY = std::max(SrcY, 0);
    if (srcWidth == 0) {
        srcWidth = m_width;
    } else if (srcWidth < 0) {
        destWidth = Negate(destWidth);
        srcWidth = Negate(srcWidth);
    }
    if (srcHeight == 0) {
        srcHeight = m_height;
    } else if (srcHeight < 0) {
        destHeight = Negate(destHeight);
        srcHeight = Negate(srcHeight);
    }
    if (int64_t(SrcX) + srcWidth > m_width)
        srcWidth = m_width - SrcX;
    if (int64_t(SrcY) + srcHeight > m_height)
        srcHeight = m_height - SrcY;
    // A source origin at or past the image's edge leaves nothing to read.
    if (srcWidth < 1 || srcHeight < 1)
        return false;

    // Whole angles that are multiples of 360 draw unrotated; an angle that is no number at all too.
    const bool rotate = std::isfinite(Angle) && (Angle != std::floor(Angle) || std::fmod(Angle, 360.0f) != 0);
    int32_t opacity = params.opacity % 100;
    if (opacity == 0)
        opacity = 100;
    float light = params.lightAdjustment;
    if (!(light >= -100.0f && light <= 100.0f))
        light = 0;

    // A host draw that lands wholly outside the host draws nothing, and says so.
    if (destHostDIB && !LandsInHost(destHostDIB->Width(), destHostDIB->Height(), destX, destY, destWidth, destHeight,
                                    params.centerOnDestXY, rotate))
        return false;

    cHostInDC hostDC(destHostDIB);
    const plat::hGdi target = destHostDIB ? hostDC.DC() : destinationDC;
    if (!target)
        return false;

    render::sDraw draw;
    draw.source = render::sView{m_dib.bits, m_width, m_height};
    draw.srcX = SrcX;
    draw.srcY = SrcY;
    draw.srcWidth = srcWidth;
    draw.srcHeight = srcHeight;
    draw.destWidth = destWidth;
    draw.destHeight = destHeight;
    draw.lightness = light;
    if (params.centerOnDestXY) {
        if (rotate) {
            draw.destX = Saturate(int64_t(destX) - destWidth / 2);
            draw.destY = Saturate(int64_t(destY) - destHeight / 2);
            return pvRenderRotated(*this, target, draw, Angle, opacity, destHostDIB, grayScale);
        }
        destX = Saturate(int64_t(destX) - std::llabs(destWidth / 2));
        destY = Saturate(int64_t(destY) - std::llabs(destHeight / 2));
    } else if (rotate) {
        draw.destX = destX;
        draw.destY = destY;
        return pvRenderRotated(*this, target, draw, Angle, opacity, destHostDIB, grayScale);
    }
    draw.destX = destX;
    draw.destY = destY;

    const bool mirrored = destWidth < 0 || destHeight < 0;
    const bool scaled = srcWidth != std::llabs(destWidth) || srcHeight != std::llabs(destHeight);
    // With an owner's GDI+ instance running, GDI+ costs no start-up and takes even the plain draws;
    // without one, those stay with AlphaBlend.
    const bool useAlphaBlend = !(isGDIplusEnabled() && m_gdiToken != 0) && isAlphaBlendFriendly() && !mirrored &&
                               grayScale == gsNone && light == 0 && (!scaled || !m_highQuality);
    if (isGDIplusEnabled() && !useAlphaBlend) {
        sRenderParams gdip;
        gdip.Dest(destX, destY, destWidth, destHeight).Source(SrcX, SrcY, srcWidth, srcHeight);
        gdip.opacity = opacity;
        gdip.grayScale = grayScale;
        gdip.lightAdjustment = light;
        return cGDIPlus().RenderViaGDIplus(*this, target, gdip, m_highQuality, m_gdiToken);
    }

    // The DIB section sits in OwnDC for the draw (AlphaBlend reads it from there); whatever this
    // call selected or created is undone on the way out.
    struct cOwnSelection {
        c32bppDIB& dib;
        bool hadDC, wasSelected;
        explicit cOwnSelection(c32bppDIB& d) noexcept
            : dib(d), hadDC(d.m_ownDC != 0), wasSelected(d.m_prevBitmap != 0) {
            if (!hadDC)
                dib.m_ownDC = plat::CreateMemoryDC();
            if (dib.m_ownDC && !wasSelected)
                dib.m_prevBitmap = plat::SelectBitmap(dib.m_ownDC, dib.m_dib.handle);
        }
        ~cOwnSelection() {
            if (!wasSelected)
                dib.pvReleaseDC();
            if (!hadDC && dib.m_ownDC) {
                plat::DeleteDC(dib.m_ownDC);
                dib.m_ownDC = 0;
            }
        }
        cOwnSelection(const cOwnSelection&) = delete;
        cOwnSelection& operator=(const cOwnSelection&) = delete;
    } selection(*this);

    render::sBlend blend;
    blend.constantAlpha = uint32_t(opacity) * 255u / 100u;
    blend.grayScale = grayScale;
    if (useAlphaBlend)
        return pvRenderAlphaBlend(target, draw, uint8_t(blend.constantAlpha), params.setHalfTone);

    const render::sTarget host = pvHostPixels(destHostDIB);
    const render::sTarget* const hostTarget = destHostDIB ? &host : nullptr;
    render::sPixelArray mirror;
    if (mirrored && !render::MirrorCopy(draw, mirror))
        return false;
    if (!scaled)
        return render::Blend(target, hostTarget, draw, blend);
    render::sPixelArray resized;
    if (!render::Resize(draw, m_highQuality, resized))
        return false;
    mirror.Release();
    blend.preClipped = true;
    return render::Blend(target, hostTarget, draw, blend);
}

bool c32bppDIB::pvRenderAlphaBlend(plat::hGdi targetDC, const render::sDraw& draw, uint8_t constantAlpha,
                                   bool setHalfTone) noexcept {
    if (!m_ownDC)
        return false;
    // The Windows 98/ME family has no half-tone stretching.
    int32_t oldMode = 0;
    if (setHalfTone && !(m_stateFlags & flagWin9x))
        oldMode = plat::SetStretchMode(targetDC, plat::kStretchHalftone);
    const plat::sArea to{draw.destX, draw.destY, draw.destWidth, draw.destHeight};
    const plat::sArea from{draw.srcX, draw.srcY, draw.srcWidth, draw.srcHeight};
    const bool ok = plat::AlphaBlendBlit(targetDC, to, m_ownDC, from, constantAlpha, m_alpha);
    if (oldMode)
        plat::SetStretchMode(targetDC, oldMode);
    return ok;
}
