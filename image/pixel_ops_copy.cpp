// CopyImageTo: a copy of the image in another buffer, at the same size or resized and mirrored.
#include "image/render_engine.h"

#include "image/gdiplus_bridge.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

void c32bppDIB::CopyImageTo(std::unique_ptr<c32bppDIB>& cDIBclass, int32_t newWidth, int32_t newHeight,
                            bool CopyOriginalFormat) noexcept {
    if (!m_dib.bits || cDIBclass.get() == this)
        return;
    if (newWidth == 0)
        newWidth = m_width;
    if (newHeight == 0)
        newHeight = m_height;
    const int64_t absW = std::llabs(newWidth), absH = std::llabs(newHeight);
    if (absW > INT32_MAX || absH > INT32_MAX)
        return;
    try {
        if (!cDIBclass) {
            cDIBclass = std::make_unique<c32bppDIB>();
            cDIBclass->gdiToken(m_gdiToken);
            cDIBclass->isGDIplusEnabled(isGDIplusEnabled());
            cDIBclass->HighQualityInterpolation(m_highQuality);
            if (!cDIBclass->InitializeDIB(int32_t(absW), int32_t(absH)))
                return;
        } else {
            cDIBclass->gdiToken(m_gdiToken);
            if ((cDIBclass->Width() != absW || cDIBclass->Height() != absH) &&
                !cDIBclass->InitializeDIB(int32_t(absW), int32_t(absH)))
                return;
        }
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::length_error&) {
        return;
    }
    c32bppDIB& target = *cDIBclass;
    target.SetAlpha(m_alpha);
    target.SetImageType(m_imageType);

    if (newWidth == m_width && newHeight == m_height) {
        std::memcpy(target.BitsPointer(), m_dib.bits, size_t(m_width) * size_t(m_height) * 4);
    } else {
        // The Windows 98/ME family's AlphaBlend is not trusted with this copy.
        const uint32_t savedFlags = m_stateFlags;
        if ((m_stateFlags & flagAlphaBlendOn) && (m_stateFlags & flagWin9x))
            m_stateFlags &= ~uint32_t(flagAlphaBlendOn);
        float lightness = 0;
        int32_t srcX = 0, srcY = 0, w = newWidth, h = newHeight;
        sPixelArray none, unused;
        if (isGDIplusEnabled() && !(!m_highQuality && isAlphaBlendFriendly())) {
            // GDI+ scales and mirrors in one draw, always with its best sampling: a copy is made
            // once and kept, so quality wins over speed here.
            const plat::hGdi dc = target.LoadDIBinDC(true);
            if (dc)
                cGDIPlus().RenderViaGDIplus(*this, dc, 0.f, 100, 0, 0, newWidth, newHeight, 0, 0, m_width, m_height,
                                            true, gsNone, m_gdiToken, 0.f);
            target.LoadDIBinDC(false);
        } else if (newWidth < 0 || newHeight < 0) {
            if (absW == m_width && absH == m_height) {
                pvMirrorCopy(srcX, srcY, w, h, m_width, m_height, nullptr, &target, lightness);
            } else {
                // Resized first, then mirrored: the resize samples the image as it is.
                c32bppDIB sized;
                sized.HighQualityInterpolation(m_highQuality);
                if (sized.InitializeDIB(int32_t(absW), int32_t(absH)) &&
                    pvResize(unused, none, &sized, 0, 0, m_width, m_height, 0, 0, w, h, lightness)) {
                    w = newWidth;
                    h = newHeight;
                    sized.pvMirrorCopy(srcX, srcY, w, h, int32_t(absW), int32_t(absH), nullptr, &target, lightness);
                }
            }
        } else if (!m_highQuality && isAlphaBlendFriendly()) {
            Render(0, 0, 0, newWidth, newHeight, 0, 0, m_width, m_height, 100, true, false, &target);
        } else {
            pvResize(unused, none, &target, 0, 0, m_width, m_height, 0, 0, w, h, lightness);
        }
        m_stateFlags = savedFlags;
    }
    if (CopyOriginalFormat)
        target.SetOriginalBytes(m_originalBytes);
}
