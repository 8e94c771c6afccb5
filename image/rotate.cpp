// pvRenderRotated: the software rotation. The source is sampled onto a square transparent canvas
// as large as the target's diagonal, walking each canvas row with one addition per axis and
// pixel, and the canvas is then drawn with Render.
#include "image/render_engine.h"

#include "image/gdiplus_bridge.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

int32_t Saturate(int64_t v) {
    return v > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
           : v < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                     : int32_t(v);
}

// pi as 4 * atan(1) gives it, to the last bit.
constexpr double kPi = 3.141592653589793;

} // namespace

bool c32bppDIB::pvRenderRotated(plat::hGdi targetDC, float angle, int32_t destX, int32_t destY, int32_t targetWidth,
                                int32_t targetHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                                int32_t opacity, c32bppDIB* host, int32_t grayScale, float lightness) noexcept {
    try {
        // GDI+ turns by the exact angle; when it cannot draw, the software rotation stands in.
        if (isGDIplusEnabled() &&
            cGDIPlus().RenderViaGDIplus(*this, targetDC, angle, opacity, destX, destY, targetWidth, targetHeight, srcX,
                                        srcY, srcWidth, srcHeight, m_highQuality, grayScale, m_gdiToken, lightness))
            return true;
        if (targetWidth < 0)
            destX = Saturate(int64_t(destX) + targetWidth);
        if (targetHeight < 0)
            destY = Saturate(int64_t(destY) + targetHeight);

        const bool mirrored = targetWidth < 0 || targetHeight < 0;
        sPixelArray copy;
        render::sView src{m_dib.bits, m_width, m_height};
        if (mirrored) {
            if (!pvMirrorCopy(srcX, srcY, targetWidth, targetHeight, srcWidth, srcHeight, &copy, nullptr, lightness))
                return false;
        } else if (lightness != 0) {
            if (!pvAdjustLightness(this, lightness, copy))
                return false;
        }
        if (copy.HasData())
            src = render::sView{copy.bytes.data(), copy.width, copy.height};
        if (!src.bits || srcWidth < 1 || srcHeight < 1 || srcX < 0 || srcY < 0 ||
            int64_t(srcX) + srcWidth > src.width || int64_t(srcY) + srcHeight > src.height)
            return false;

        const double xs = double(targetWidth) / srcWidth, ys = double(targetHeight) / srcHeight;
        // The angle is rounded to whole degrees and reduced with the sign of the angle kept.
        const double degrees = std::fmod(std::nearbyint(double(angle)), 360.0);
        const double rad = degrees * kPi / -180.0;
        double cosv = 1, sinv = 0;
        render::CosSin(rad, cosv, sinv);
        const double cxp = cosv / xs, sxp = sinv / xs, cyp = cosv / ys, syp = sinv / ys;

        const double diagonal =
            std::nearbyint(std::sqrt(double(targetWidth) * targetWidth + double(targetHeight) * targetHeight));
        if (!(diagonal >= 1 && diagonal <= double(std::numeric_limits<int32_t>::max())))
            return false;
        const int32_t size = int32_t(diagonal);
        auto canvas = std::make_unique<c32bppDIB>();
        canvas->isGDIplusEnabled(isGDIplusEnabled());
        canvas->HighQualityInterpolation(m_highQuality);
        if (!canvas->InitializeDIB(size, size))
            return false;

        const int32_t low = src.height - srcHeight - srcY;
        const render::sRotateBounds bounds{srcX, srcX + srcWidth, low, low + srcHeight};
        const int64_t cxs = srcWidth / 2 + srcX, cys = srcHeight / 2 + low;
        const int64_t ox = (int64_t(size) - srcWidth) / 2, oy = (int64_t(size) - srcHeight) / 2;
        const double dx0 = double(-ox - cxs); // column 0 of every row
        uint8_t* canvasBits = canvas->BitsPointer();
        for (int32_t r = 0; r < size; ++r) {
            const double dy = double(int64_t(r) - oy - cys);
            const double x = dx0 * cxp + dy * sxp + double(cxs);
            const double y = dy * cyp - dx0 * syp + double(cys);
            render::RotateRow(canvasBits + size_t(r) * size_t(size) * 4, size, x, y, cxp, syp, src, bounds,
                              m_highQuality);
        }
        copy.Release();

        const int32_t px = Saturate(int64_t(destX) + targetWidth / 2 - size / 2);
        const int32_t py = Saturate(int64_t(destY) + targetHeight / 2 - size / 2);
        canvas->gdiToken(m_gdiToken);
        return canvas->Render(targetDC, px, py, 0, 0, 0, 0, 0, 0, opacity, true, host == nullptr, host, grayScale, 0.f,
                              0.f, false);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
