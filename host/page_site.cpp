// The site of a control on a property page, and the scale conversions pages and their controls use.
#include "host/page_site.h"

namespace host {
namespace {

// Lengths per inch of each scale mode; characters are 120 twips across and 240 down.
double pvUnitsPerInch(int32_t mode, int dpi, bool vertical) noexcept {
    switch (mode) {
    case 1:
        return 1440.0;
    case 2:
        return 72.0;
    case 3:
        return dpi;
    case 4:
        return vertical ? 6.0 : 12.0;
    case 5:
        return 1.0;
    case 6:
        return 25.4;
    case 7:
        return 2.54;
    case 8:
        return 2540.0;
    default:
        return 0.0;
    }
}

} // namespace

double ConvertScale(double value, int32_t fromMode, int32_t toMode, int dpi, bool vertical) noexcept {
    const double from = pvUnitsPerInch(fromMode, dpi, vertical), to = pvUnitsPerInch(toMode, dpi, vertical);
    if (from == 0 || to == 0 || fromMode == toMode)
        return value;
    return value / from * to;
}

cPageControlSite::cPageControlSite(HWND page, int dpiX, int dpiY, const sPixelRect& place)
    : m_page(page), m_dpiX(dpiX), m_dpiY(dpiY), m_place(place) {
    m_control = std::make_unique<aicAlphaImage>(*this);
}

cPageControlSite::~cPageControlSite() = default;

double cPageControlSite::ScaleX(double value, int32_t fromMode, int32_t toMode) const {
    return ConvertScale(value, fromMode, toMode, m_dpiX, false);
}

double cPageControlSite::ScaleY(double value, int32_t fromMode, int32_t toMode) const {
    return ConvertScale(value, fromMode, toMode, m_dpiY, true);
}

// Pages are laid out in twips.
bool cPageControlSite::ScaleMode(int32_t& mode) const {
    mode = 1;
    return true;
}

void cPageControlSite::Size(double widthTwips, double heightTwips) {
    const int w = TwipsToPixels(int(widthTwips + (widthTwips >= 0 ? 0.5 : -0.5)), m_dpiX);
    const int h = TwipsToPixels(int(heightTwips + (heightTwips >= 0 ? 0.5 : -0.5)), m_dpiY);
    Move({m_place.left, m_place.top, w < 0 ? 0 : w, h < 0 ? 0 : h});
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

bool cPageControlSite::MousePointer(int16_t value) {
    m_mousePointer = value;
    return true;
}

bool cPageControlSite::MouseIcon(const std::vector<uint8_t>& value) {
    m_mouseIcon = value;
    return true;
}

bool cPageControlSite::OLEDropMode(int16_t value) {
    if (value != 0 && value != 1)
        return false;
    m_oleDropMode = value;
    return true;
}

// Erased too: the control is transparent, so the page must draw what lies beneath it again.
void cPageControlSite::pvInvalidate() const noexcept {
    if (!m_page || !m_visible)
        return;
    const RECT r = {m_place.left, m_place.top, m_place.left + m_place.width, m_place.top + m_place.height};
    ::InvalidateRect(m_page, &r, TRUE);
}

void cPageControlSite::PaintOn(HDC dc) noexcept {
    if (!dc || !m_visible || m_place.width <= 0 || m_place.height <= 0)
        return;
    const int saved = ::SaveDC(dc);
    if (!saved)
        return;
    POINT prev;
    if (::IntersectClipRect(dc, m_place.left, m_place.top, m_place.left + m_place.width,
                            m_place.top + m_place.height) != ERROR &&
        ::SetViewportOrgEx(dc, m_place.left, m_place.top, &prev)) {
        m_paintDC = dc;
        m_control->Paint();
        m_paintDC = nullptr;
    }
    ::RestoreDC(dc, saved);
}

} // namespace host
