// CopyImageTo: a copy of the image in another buffer, at the same size or resized and mirrored.
#include "image/c32bpp_dib.h"
#include "image/render_engine.h"

#include "image/gdiplus_bridge.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

void c32bppDIB::CopyImageTo(std::unique_ptr<c32bppDIB>& cDIBclass, int32_t newWidth, int32_t newHeight,
                            bool CopyOriginalFormat) noexcept {
    // Copying into itself is refused, since the target may be reinitialised before its pixels are
    // read.
    if (!m_dib.bits || cDIBclass.get() == this)
        return;
    // A zero size means the image's own size on that axis.
    if (newWidth == 0)
        newWidth = m_width;
    if (newHeight == 0)
        newHeight = m_height;
    // Magnitudes are taken in 64 bits: INT32_MIN gives 2147483648, which the next test rejects.
    const int64_t absW = std::llabs(newWidth), absH = std::llabs(newHeight);
    if (absW > INT32_MAX || absH > INT32_MAX)
        return;
    // make_unique can throw; the catch blocks keep those errors inside this noexcept method.
    try {
        if (!cDIBclass) {
            cDIBclass = std::make_unique<c32bppDIB>();
            // A new target inherits the token, the GDI+ setting and the interpolation quality; an
            // existing one gets only the token.
            cDIBclass->gdiToken(m_gdiToken);
            cDIBclass->isGDIplusEnabled(isGDIplusEnabled());
            cDIBclass->HighQualityInterpolation(m_highQuality);
            if (!cDIBclass->InitializeDIB(int32_t(absW), int32_t(absH)))
                return;
        } else {
            cDIBclass->gdiToken(m_gdiToken);
            // An existing target is reinitialised only when its size differs from the requested
            // magnitudes.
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

    // Only equal signed sizes copy bytes directly; a negative size never equals the width or
    // height, so every mirror takes the drawing path.
    if (newWidth == m_width && newHeight == m_height) {
        std::memcpy(target.BitsPointer(), m_dib.bits, size_t(m_width) * size_t(m_height) * 4);
    } else {
        // The Windows 98/ME family's AlphaBlend is not trusted with this copy.
        const uint32_t savedFlags = m_stateFlags;
        // The saved flags are put back once the drawing path has run, whichever branch it took.
        if ((m_stateFlags & flagAlphaBlendOn) && (m_stateFlags & flagWin9x))
            m_stateFlags &= ~uint32_t(flagAlphaBlendOn);
        // The whole image, to be drawn at the new size.
        render::sDraw whole;
        whole.source = render::sView{m_dib.bits, m_width, m_height};
        whole.srcWidth = m_width;
        whole.srcHeight = m_height;
        whole.destWidth = newWidth;
        whole.destHeight = newHeight;
        const render::sTarget out{target.BitsPointer(), target.Width(), target.Height()};
        // GDI+ is used when enabled, except for the low-quality case AlphaBlend can take.
        if (isGDIplusEnabled() && !(!m_highQuality && isAlphaBlendFriendly())) {
            // GDI+ scales and mirrors in one draw, always with its best sampling: a copy is made
            // once and kept, so quality wins over speed here.
            const plat::hGdi dc = target.LoadDIBinDC(true);
            sRenderParams draw;
            draw.Dest(0, 0, newWidth, newHeight).Source(0, 0, m_width, m_height);
            if (dc)
                cGDIPlus().RenderViaGDIplus(*this, dc, draw, true, m_gdiToken);
            target.LoadDIBinDC(false);
        } else if (newWidth < 0 || newHeight < 0) {
            // The same magnitudes with a negative size is a pure mirror, done in one pass.
            if (absW == m_width && absH == m_height) {
                render::MirrorCopy(whole, out);
            } else {
                // Resized first, then mirrored: the resize samples the image as it is.
                c32bppDIB sized;
                sized.HighQualityInterpolation(m_highQuality);
                // If the temporary buffer or the resize fails, the target keeps its freshly
                // initialised pixels.
                if (sized.InitializeDIB(int32_t(absW), int32_t(absH)) &&
                    render::ResizeInto(whole, m_highQuality, {sized.BitsPointer(), sized.Width(), sized.Height()})) {
                    render::sDraw flip;
                    flip.source = render::sView{sized.BitsPointer(), sized.Width(), sized.Height()};
                    flip.srcWidth = int32_t(absW);
                    flip.srcHeight = int32_t(absH);
                    flip.destWidth = newWidth;
                    flip.destHeight = newHeight;
                    render::MirrorCopy(flip, out);
                }
            }
        } else if (!m_highQuality && isAlphaBlendFriendly()) {
            sRenderParams draw;
            draw.Dest(0, 0, newWidth, newHeight).Source(0, 0, m_width, m_height);
            // Rendering with the target as host lets Render scale the image straight into the
            // target's pixels.
            draw.destHostDIB = &target;
            Render(0, draw);
        } else {
            render::ResizeInto(whole, m_highQuality, out);
        }
        m_stateFlags = savedFlags;
    }
    // The original file bytes are carried over only on request.
    if (CopyOriginalFormat)
        target.SetOriginalBytes(m_originalBytes);
}
