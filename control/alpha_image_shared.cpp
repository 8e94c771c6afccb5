// aicAlphaImage: the hit area (which points of the control answer the host's hit test) and the
// joining of the services shared by the controls of one container.
#include "control/alpha_image.h"
#include "control/control_math.h"

#include <new>
#include <string>

// The hit area lives in control coordinates. At run time, enabled, with an image and a style
// other than the whole control, it is taken from a control-sized rendering of the image, so it
// follows scaling, rotation, mirroring and placement; otherwise it is the control's rectangle.
void aicAlphaImage::pvBuildHitArea() noexcept {
    if (m_host.Enabled() && m_host.UserMode()) {
        if (m_hitTest != htControl && m_image->Handle()) {
            pvDeleteHitRegion();
            const int32_t style = m_hitTest - 1; // region styles: 0 bounding box, 1 row spans, 2 exact
            if (m_renderCache) {
                m_hitRegion.Reset(m_renderCache->CreateRegion(style, 0, 0));
            } else {
                m_propFlags |= propCacheActive;
                pvUpdateRenderCache(true, false);
                if (m_renderCache)
                    m_hitRegion.Reset(m_renderCache->CreateRegion(style, 0, 0));
                m_propFlags &= ~uint32_t(propCacheActive);
                m_renderCache.reset();
            }
            // An image without a visible pixel gives no region; the rectangle then stays as it was.
            if (m_hitTest == htImageBounds && m_hitRegion.Get()) {
                plat::RegionBox(m_hitRegion.Get(), m_hitRect);
                pvDeleteHitRegion();
            }
            return;
        }
    }
    // Disabled or in the designer the whole control answers, whatever was built before.
    pvDeleteHitRegion();
    m_hitRect = plat::sRect{0, 0, pvControlWidth(), pvControlHeight()};
}

void aicAlphaImage::pvDeleteHitRegion() noexcept { m_hitRegion.Reset(); }

// The controls of one container share one cCrossComm: the first control of this type on the
// container (possibly this one) hands it out; when that one has none yet, this control makes it
// and starts GDI+ for the group.
void aicAlphaImage::pvJoinSharedServices() noexcept {
    std::vector<IControlHost::sSibling> siblings;
    try {
        siblings = m_host.ParentControls();
    } catch (const std::bad_alloc&) {
    }
    const IControlHost::sSibling* first = nullptr;
    for (const IControlHost::sSibling& s : siblings)
        if (s.typeName == kTypeName) {
            first = &s;
            break;
        }
    if (!first)
        return;
    m_crossTalk = first->crossComm ? first->crossComm->CrossTalkClass() : nullptr;
    if (!m_crossTalk) {
        try {
            m_crossTalk = std::make_shared<cCrossComm>();
        } catch (const std::bad_alloc&) {
            return;
        }
        if (m_image->isGDIplusEnabled())
            m_crossTalk->ManageGDIToken(m_host.ContainerHwnd());
    }
    const uint32_t token = m_crossTalk->gdiToken();
    m_image->gdiToken(token);
    if (m_renderCache)
        m_renderCache->gdiToken(token);
    if (m_shadowImage)
        m_shadowImage->gdiToken(token);
    m_crossTalk->AddRef(Identity());
    // The container's window owns the control's timers; the designer runs none.
    if (m_host.UserMode()) {
        if (!m_exitTimerProc)
            m_exitTimerProc = pvMakeTimerCallback(false);
        m_timerWindow = plat::hWindow(m_host.ContainerHwnd());
    }
}
