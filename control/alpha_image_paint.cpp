// aicAlphaImage: where and how large the image is drawn, the self-resize of AutoSize, the
// pre-rendered copy of AutoRedraw, the drop shadow, and the paint on the host's device context.
#include "control/alpha_image.h"
#include "control/control_math.h"
#include "platform/window_paint.h"

#include <cmath>
#include <new>

using ctl::Nearest;

void aicAlphaImage::GetImageScales(int32_t& Width, int32_t& Height, int32_t ScaleMethod, int32_t desiredWidth,
                                   int32_t desiredHeight, bool asRotatedImage) const noexcept {
    if (!m_image->Handle())
        return;
    if (ScaleMethod < 0)
        ScaleMethod = m_scaleMethod;
    if (ScaleMethod > smFixedSize)
        ScaleMethod = smFixedSize;
    if (ScaleMethod == smFixedSize) {
        Width = m_scaledWidth;
        Height = m_scaledHeight;
        return;
    }
    if (desiredWidth < 1)
        desiredWidth = pvControlWidth();
    if (desiredHeight < 1)
        desiredHeight = pvControlHeight();
    const double w = m_image->Width(), h = m_image->Height();
    if (ScaleMethod == smActualSize) {
        Width = m_image->Width();
        Height = m_image->Height();
        return;
    }
    // Factors are 32-bit floats, products doubles: the sizes come out as they always have.
    if (asRotatedImage) {
        // Sized so that the diagonal, and with it every rotation of the image, fits the box.
        const double d = Nearest(std::sqrt(w * w + h * h));
        const float a = float(w / d), b = float(h / d);
        if (ScaleMethod == smStretch) {
            Width = Nearest(desiredWidth * double(a));
            Height = Nearest(desiredHeight * double(b));
            return;
        }
        const int32_t m = desiredWidth < desiredHeight ? desiredWidth : desiredHeight;
        Width = Nearest(m * double(a));
        Height = Nearest(m * double(b));
        if (ScaleMethod == smScaleDownOnly && (Width > m_image->Width() || Height > m_image->Height())) {
            Width = m_image->Width();
            Height = m_image->Height();
        }
        return;
    }
    if (ScaleMethod == smStretch) {
        Width = desiredWidth;
        Height = desiredHeight;
        return;
    }
    float a = float(desiredWidth / w);
    const float b = float(desiredHeight / h);
    if (b < a)
        a = b;
    if (ScaleMethod == smScaleDownOnly && a > 1.f)
        a = 1.f;
    Width = Nearest(w * double(a));
    Height = Nearest(h * double(a));
}

// The host's resize event. While the control resizes itself under AutoSize, the resize that the
// host raises meanwhile returns at once. A flag marks that time rather than the sign of the scaled
// width, which cannot mark it when the width is 0.
void aicAlphaImage::pvLayout() noexcept {
    if (m_selfResizing)
        return;
    const double cw = m_host.ScaleWidth(), ch = m_host.ScaleHeight();
    if (!m_image->Handle() && !m_host.UserMode()) {
        // The designer shows an empty control as a checkerboard that fills it.
        if (m_image->InitializeDIB(Nearest(cw), Nearest(ch)))
            m_image->CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    }
    GetImageScales(m_scaledWidth, m_scaledHeight, m_scaleMethod, Nearest(cw), Nearest(ch), RotateEnabled());

    if (RotateEnabled()) {
        m_rotatedExtent =
            Nearest(std::sqrt(double(m_scaledWidth) * m_scaledWidth + double(m_scaledHeight) * m_scaledHeight));
        if (m_scaleMethod == smFixedSize) {
            m_imageLeft = Nearest(cw - m_scaledWidth) / 2;
            m_imageTop = Nearest(ch - m_scaledHeight) / 2;
            if (m_imageLeft < 0)
                m_imageLeft = 0;
            if (m_imageTop < 0)
                m_imageTop = 0;
        } else {
            // Centred by the square a rotation needs, which may reach past the control.
            m_imageLeft = Nearest(cw - m_rotatedExtent) / 2;
            m_imageTop = Nearest(ch - m_rotatedExtent) / 2;
        }
        m_oneToOne = false;
    } else {
        // An image larger than the control stays anchored at the top-left corner and is clipped.
        m_imageLeft = Nearest(cw - m_scaledWidth) / 2;
        m_imageTop = Nearest(ch - m_scaledHeight) / 2;
        if (m_imageLeft < 0)
            m_imageLeft = 0;
        if (m_imageTop < 0)
            m_imageTop = 0;
        m_oneToOne = m_scaledHeight == m_image->Height() && m_scaledWidth == m_image->Width();
    }

    // Without an image there is nothing to fit: shrinking the control to nothing would leave no room
    // for the next image's scale.
    if (AutoSize() && m_image->Handle()) {
        const int32_t wantW = RotateEnabled() ? m_rotatedExtent : m_scaledWidth;
        const int32_t wantH = RotateEnabled() ? m_rotatedExtent : m_scaledHeight;
        m_imageLeft = 0;
        m_imageTop = 0;
        m_selfResizing = true;
        m_host.Size(m_host.ScaleX(wantW, kScalePixels, kScaleTwips), m_host.ScaleY(wantH, kScalePixels, kScaleTwips));
        m_selfResizing = false;
    }
    if (!pvUpdateRenderCache(true, true))
        pvBuildHitArea();
}

// A change of size makes the host repaint by itself; otherwise the control asks for it.
void aicAlphaImage::pvResizeAndRefresh() noexcept {
    const int32_t w = pvControlWidth(), h = pvControlHeight();
    pvLayout();
    if (w == pvControlWidth() && h == pvControlHeight())
        m_host.Refresh();
}

// The cache holds the image scaled, rotated and mirrored at full strength on a control-sized
// transparent buffer, so a paint only applies opacity, grey and lightness. True while it is active.
bool aicAlphaImage::pvUpdateRenderCache(bool force, bool rebuildHitArea) noexcept {
    bool active = false;
    if (m_propFlags & propCacheActive) {
        const int32_t cw = pvControlWidth(), ch = pvControlHeight();
        if (!m_renderCache || force) {
            if (!m_renderCache) {
                try {
                    m_renderCache = std::make_unique<c32bppDIB>();
                } catch (const std::bad_alloc&) {
                    return false;
                }
                m_renderCache->gdiToken(m_image->gdiToken());
                m_renderCache->ManageOwnDC(true);
            }
            if (m_scaledWidth == 0)
                return false;
            if (m_renderCache->Width() != cw || m_renderCache->Height() != ch)
                m_renderCache->InitializeDIB(cw, ch);
            else
                m_renderCache->EraseDIB();
        } else {
            m_renderCache->EraseDIB();
        }
        const plat::hGdi dc = m_renderCache->LoadDIBinDC(true);
        if (dc) {
            c32bppDIB& cache = *m_renderCache;
            const int32_t w = m_image->Width(), h = m_image->Height();
            if (RotateEnabled()) {
                cache.SetAlpha(true);
                m_image->Render(dc, cache.Width() / 2, cache.Height() / 2, m_scaledWidth, m_scaledHeight, 0, 0, w, h,
                                100, true, true, &cache, gsNone, 0.f, float(m_rotation), true);
            } else {
                cache.SetAlpha(m_image->Alpha());
                m_image->Render(dc, m_imageLeft, m_imageTop, m_scaledWidth, m_scaledHeight, 0, 0, w, h, 100, true,
                                false, &cache, gsNone, 0.f, 0.f, false);
            }
        }
        if (rebuildHitArea)
            pvBuildHitArea();
        active = true;
    }
    if (ShadowEnabled())
        pvBuildShadow();
    return active;
}

void aicAlphaImage::pvBuildShadow() noexcept {
    if (!ShadowEnabled()) {
        m_shadowImage.reset();
        return;
    }
    // An image drawn at its own size, unrotated, of at most 128 x 128 pixels gets its shadow just
    // in time at each paint; anything else is blurred once, here.
    const int32_t w = m_image->Width(), h = m_image->Height();
    const bool ahead = !(m_oneToOne && !RotateEnabled()) || w > 128 || h > 128;
    if (!ahead) {
        m_shadowImage.reset();
        return;
    }
    const uint32_t color = pvTranslateColor(m_shadowColor);
    if (RotateEnabled()) {
        // The paint rotates the shadow as it rotates the image, so it is made from the unrotated
        // image at its drawn size, never from the cache, which already holds the rotated picture.
        std::unique_ptr<c32bppDIB> scaled;
        m_image->CopyImageTo(scaled, m_scaledWidth, m_scaledHeight, false);
        m_shadowImage = scaled ? scaled->CreateDropShadow(m_shadowDepth, color) : nullptr;
    } else if (m_renderCache) {
        m_shadowImage = m_renderCache->CreateDropShadow(m_shadowDepth, color);
    } else {
        m_shadowImage.reset();
        c32bppDIB drawn;
        if (drawn.InitializeDIB(m_scaledWidth, m_scaledHeight) &&
            m_image->Render(0, 0, 0, m_scaledWidth, m_scaledHeight, 0, 0, w, h, 100, true, true, &drawn, gsNone, 0.f,
                            0.f, false))
            m_shadowImage = drawn.CreateDropShadow(m_shadowDepth, color);
    }
    if (m_shadowImage)
        m_shadowImage->gdiToken(m_image->gdiToken());
}

void aicAlphaImage::Paint() noexcept {
    if (m_selfResizing)
        return;
    const plat::hGdi dc = m_host.hDC();
    plat::sRect clip;
    if (!dc || plat::ClipBox(dc, clip) == plat::kRegionError)
        return;
    const int32_t extentW = RotateEnabled() ? m_rotatedExtent : m_scaledWidth;
    const int32_t extentH = RotateEnabled() ? m_rotatedExtent : m_scaledHeight;
    const plat::sRect imageRect{m_imageLeft, m_imageTop, m_imageLeft + extentW, m_imageTop + extentH};
    plat::sRect part;
    if (!ctl::IntersectRect(part, imageRect, clip))
        return;
    const int32_t partW = part.right - part.left, partH = part.bottom - part.top;
    const double cw = m_host.ScaleWidth(), ch = m_host.ScaleHeight();
    const int32_t w = m_image->Width(), h = m_image->Height();

    if (ShadowEnabled()) {
        const int32_t s = m_shadowOpacity * m_opacity / 100;
        const uint32_t color = pvTranslateColor(m_shadowColor);
        if (!m_shadowImage) {
            m_image->RenderDropShadow_JIT(dc, Nearest(cw - w) / 2 + m_shadowOffsetX,
                                          Nearest(ch - h) / 2 + m_shadowOffsetY, m_shadowDepth, color, s);
        } else if (RotateEnabled()) {
            m_shadowImage->Render(dc, Nearest(cw) / 2 + m_shadowOffsetX, Nearest(ch) / 2 + m_shadowOffsetY,
                                  m_scaledWidth, m_scaledHeight, 0, 0, m_shadowImage->Width(), m_shadowImage->Height(),
                                  s, true, true, nullptr, m_grayScaleCode, 0.f, float(m_rotation), true);
        } else {
            const int32_t sw = m_shadowImage->Width(), sh = m_shadowImage->Height();
            m_shadowImage->Render(dc, Nearest(cw - sw) / 2 + m_shadowOffsetX, Nearest(ch - sh) / 2 + m_shadowOffsetY,
                                  sw, sh, 0, 0, sw, sh, s, true, false, nullptr, gsNone, 0.f, 0.f, false);
        }
    }

    // Only the part the clip lets through is composited where the pixels are ready as they are.
    if (m_renderCache) {
        m_renderCache->Render(dc, part.left + m_imageOffsetX, part.top + m_imageOffsetY, partW, partH, part.left,
                              part.top, partW, partH, m_opacity, true, true, nullptr, m_grayScaleCode,
                              m_intensityOffset, 0.f, false);
    } else if (RotateEnabled()) {
        m_image->Render(dc, Nearest(cw) / 2 + m_imageOffsetX, Nearest(ch) / 2 + m_imageOffsetY, m_scaledWidth,
                        m_scaledHeight, 0, 0, w, h, m_opacity, true, true, nullptr, m_grayScaleCode, m_intensityOffset,
                        float(m_rotation), true);
    } else if (m_oneToOne) {
        m_image->Render(dc, part.left + m_imageOffsetX, part.top + m_imageOffsetY, partW, partH,
                        part.left - m_imageLeft, part.top - m_imageTop, partW, partH, m_opacity, true, true, nullptr,
                        m_grayScaleCode, m_intensityOffset, 0.f, false);
    } else {
        m_image->Render(dc, m_imageLeft + m_imageOffsetX, m_imageTop + m_imageOffsetY, m_scaledWidth, m_scaledHeight, 0,
                        0, w, h, m_opacity, true, true, nullptr, m_grayScaleCode, m_intensityOffset, 0.f, false);
    }
}

void aicAlphaImage::Refresh() noexcept {
    pvReadContainerScaleMode();
    m_host.Refresh();
}

void aicAlphaImage::OffsetShadow(int32_t x, int32_t y) noexcept {
    m_shadowOffsetX = x;
    m_shadowOffsetY = y;
    if (ShadowEnabled())
        m_host.Refresh();
}

void aicAlphaImage::OffsetImage(bool SetOffsets, int32_t& x, int32_t& y, int32_t& ShadowX, int32_t& ShadowY) noexcept {
    if (!SetOffsets) {
        x = m_imageOffsetX;
        y = m_imageOffsetY;
        ShadowX = m_shadowOffsetX;
        ShadowY = m_shadowOffsetY;
        return;
    }
    m_imageOffsetX = x;
    m_imageOffsetY = y;
    if (ShadowX != 0)
        m_shadowOffsetX = ShadowX;
    if (ShadowY != 0)
        m_shadowOffsetY = ShadowY;
    // The hit area's top-left corner goes to (x, y); the next rebuild of the hit area starts again
    // from the layout.
    if (m_hitRegion.Get() && plat::RegionBox(m_hitRegion.Get(), m_hitRect) != plat::kRegionError) {
        plat::OffsetRegion(m_hitRegion.Get(), x - m_hitRect.left, y - m_hitRect.top);
    } else if (!m_hitRegion.Get()) {
        const int32_t rw = m_hitRect.right - m_hitRect.left, rh = m_hitRect.bottom - m_hitRect.top;
        m_hitRect = plat::sRect{x, y, x + rw, y + rh};
    }
    m_host.Refresh();
}
