// The site base of both control sites.
#include "host/control_site.h"

namespace host {
namespace {

// Rounds half away from zero to whole twips before converting, e.g. 14.5 gives 15 and -14.5 gives
// -15; a negative pixel result is clamped to 0.
int pvPixelsOfTwips(double twips, int dpi) noexcept {
    const int pixels = TwipsToPixels(int(twips + (twips >= 0 ? 0.5 : -0.5)), dpi);
    return pixels < 0 ? 0 : pixels;
}

} // namespace

cControlSite::cControlSite(HWND window, int dpiX, int dpiY, const sPixelRect& place, bool visible) noexcept
    : m_window(window), m_dpiX(dpiX), m_dpiY(dpiY), m_place(place), m_visible(visible) {}

cControlSite::~cControlSite() = default;

// The control is given this site by reference, so it must be released before the site's members
// go.
void cControlSite::pvCreateControl() { m_control = std::make_unique<aicAlphaImage>(*this); }

double cControlSite::ScaleX(double value, int32_t fromMode, int32_t toMode) const {
    return ConvertScale(value, fromMode, toMode, m_dpiX, false);
}

double cControlSite::ScaleY(double value, int32_t fromMode, int32_t toMode) const {
    return ConvertScale(value, fromMode, toMode, m_dpiY, true);
}

// Forms and pages are laid out in twips.
bool cControlSite::ScaleMode(int32_t& mode) const {
    mode = 1;
    return true;
}

int cControlSite::pvWidthOfTwips(double twips) const noexcept { return pvPixelsOfTwips(twips, m_dpiX); }

int cControlSite::pvHeightOfTwips(double twips) const noexcept { return pvPixelsOfTwips(twips, m_dpiY); }

bool cControlSite::MousePointer(int16_t value) {
    m_mousePointer = value;
    return true;
}

bool cControlSite::MouseIcon(const std::vector<uint8_t>& value) {
    m_mouseIcon = value;
    return true;
}

bool cControlSite::OLEDropMode(int16_t value) {
    if (value != 0 && value != 1)
        return false;
    // Any other value is refused and leaves the current mode unchanged.
    m_oleDropMode = value;
    return true;
}

void cControlSite::pvInvalidate() const noexcept {
    // Nothing to repaint without a window or while hidden; the place's width and height become the
    // rectangle's right and bottom edges.
    if (!m_window || !m_visible)
        return;
    const RECT r = {m_place.left, m_place.top, m_place.left + m_place.width, m_place.top + m_place.height};
    ::InvalidateRect(m_window, &r, TRUE);
}

void cControlSite::PaintOn(HDC dc) noexcept {
    // A missing DC, a hidden control or an empty place draws nothing.
    if (!dc || !m_visible || m_place.width <= 0 || m_place.height <= 0)
        return;
    const int saved = ::SaveDC(dc);
    // SaveDC gives 0 when it cannot save the state; painting is skipped then, since the clip and
    // origin changes could not be undone.
    if (!saved)
        return;
    // Clip in the window's coordinates first, then move the origin to the control's corner.
    POINT prev;
    if (::IntersectClipRect(dc, m_place.left, m_place.top, m_place.left + m_place.width,
                            m_place.top + m_place.height) != ERROR &&
        ::SetViewportOrgEx(dc, m_place.left, m_place.top, &prev)) {
        // hDC() hands the control this DC only for the length of Paint; it is cleared afterwards,
        // so outside painting the control sees a null DC.
        m_paintDC = dc;
        m_control->Paint();
        m_paintDC = nullptr;
    }
    ::RestoreDC(dc, saved);
}

} // namespace host
