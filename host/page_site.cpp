// The site of a control on a property page.
#include "host/page_site.h"

namespace host {

cPageControlSite::cPageControlSite(HWND page, int dpiX, int dpiY, const sPixelRect& place)
    : cControlSite(page, dpiX, dpiY, place, true) {
    pvCreateControl();
}

cPageControlSite::~cPageControlSite() { pvDestroyControl(); }

void cPageControlSite::Size(double widthTwips, double heightTwips) {
    Move({m_place.left, m_place.top, pvWidthOfTwips(widthTwips), pvHeightOfTwips(heightTwips)});
}

void cPageControlSite::Move(const sPixelRect& place) noexcept {
    if (place == m_place)
        return;
    const bool resized = place.width != m_place.width || place.height != m_place.height;
    pvInvalidate();
    m_place = place;
    pvInvalidate();
    if (resized)
        m_control->Resize();
}

void cPageControlSite::Visible(bool show) noexcept {
    if (show == m_visible)
        return;
    // Invalidated while visible: the place must be repainted whichever way it goes.
    m_visible = true;
    pvInvalidate();
    m_visible = show;
}

std::vector<IControlHost::sSibling> cPageControlSite::ParentControls() const {
    return {{aicAlphaImage::kTypeName, m_control.get()}};
}

} // namespace host
