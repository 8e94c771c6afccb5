// The sites of windowless controls and the container that raises their events and paints them.
#include "host/windowless_site.h"

#include <new>
#include <utility>

namespace host {
namespace {

// Lengths per inch of the scale modes a container converts between: twips 1, points 2, pixels 3
// (the screen's DPI), characters 4 (120 twips across, 240 down), inches 5, millimetres 6,
// centimetres 7, HIMETRIC 8.
double pvUnitsPerInch(int32_t mode, int dpi, bool vertical) noexcept {
    switch (mode) {
    case 1: return 1440.0;
    case 2: return 72.0;
    case 3: return dpi;
    case 4: return vertical ? 6.0 : 12.0;
    case 5: return 1.0;
    case 6: return 25.4;
    case 7: return 2.54;
    case 8: return 2540.0;
    default: return 0.0;
    }
}

double pvConvert(double value, int32_t fromMode, int32_t toMode, int dpi, bool vertical) noexcept {
    const double from = pvUnitsPerInch(fromMode, dpi, vertical), to = pvUnitsPerInch(toMode, dpi, vertical);
    if (from == 0 || to == 0 || fromMode == toMode)
        return value;
    return value / from * to;
}

} // namespace

cWindowlessSite::cWindowlessSite(cWindowlessContainer& container, std::string name, const sPixelRect& place)
    : m_container(container), m_name(std::move(name)), m_place(place) {
    m_control = std::make_unique<aicAlphaImage>(*this);
}

cWindowlessSite::~cWindowlessSite() = default;

bool cWindowlessSite::UserMode() const { return m_container.UserMode(); }

double cWindowlessSite::ScaleX(double value, int32_t fromMode, int32_t toMode) const {
    return pvConvert(value, fromMode, toMode, m_container.DpiX(), false);
}

double cWindowlessSite::ScaleY(double value, int32_t fromMode, int32_t toMode) const {
    return pvConvert(value, fromMode, toMode, m_container.DpiY(), true);
}

// Our forms are laid out in twips.
bool cWindowlessSite::ScaleMode(int32_t& mode) const {
    mode = 1;
    return true;
}

// The place changes in pixels of the real DPI; both the old and the new rectangle are repainted,
// and the control hears of its new size before this returns.
void cWindowlessSite::Size(double widthTwips, double heightTwips) {
    pvInvalidate();
    m_place.width = TwipsToPixels(int(widthTwips + (widthTwips >= 0 ? 0.5 : -0.5)), m_container.DpiX());
    m_place.height = TwipsToPixels(int(heightTwips + (heightTwips >= 0 ? 0.5 : -0.5)), m_container.DpiY());
    if (m_place.width < 0)
        m_place.width = 0;
    if (m_place.height < 0)
        m_place.height = 0;
    pvInvalidate();
    m_control->Resize();
}

void cWindowlessSite::PropertyChanged(const char*) { m_changed = true; }

void cWindowlessSite::Refresh() { pvInvalidate(); }

// Erased too: the control is transparent, so what lies beneath must be drawn again under it.
void cWindowlessSite::pvInvalidate() const noexcept {
    if (!m_container.Hwnd() || !m_visible)
        return;
    const RECT r = {m_place.left, m_place.top, m_place.left + m_place.width, m_place.top + m_place.height};
    ::InvalidateRect(m_container.Hwnd(), &r, TRUE);
}

uintptr_t cWindowlessSite::ContainerHwnd() const { return reinterpret_cast<uintptr_t>(m_container.Hwnd()); }

std::vector<IControlHost::sSibling> cWindowlessSite::ParentControls() const {
    std::vector<sSibling> out;
    for (const auto& site : m_container.Sites())
        out.push_back({aicAlphaImage::kTypeName, site->m_control.get()});
    return out;
}

bool cWindowlessSite::MousePointer(int16_t value) {
    m_mousePointer = value;
    return true;
}

bool cWindowlessSite::MouseIcon(const std::vector<uint8_t>& value) {
    m_mouseIcon = value;
    return true;
}

bool cWindowlessSite::OLEDropMode(int16_t value) {
    // None (0) and manual (1) are the modes a windowless control can take.
    if (value != 0 && value != 1)
        return false;
    m_oleDropMode = value;
    return true;
}

void cWindowlessSite::PaintOn(HDC dc) noexcept {
    if (!dc || !m_visible || m_place.width <= 0 || m_place.height <= 0)
        return;
    const int saved = ::SaveDC(dc);
    if (!saved)
        return;
    // Clip in the form's coordinates first, then move the origin to the control's corner.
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

cWindowlessContainer::~cWindowlessContainer() { Clear(); }

cWindowlessSite* cWindowlessContainer::Add(const std::string& name, const sPixelRect& place,
                                           const cPropertyBag* stored) {
    try {
        m_sites.push_back(std::make_unique<cWindowlessSite>(*this, name, place));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    cWindowlessSite& site = *m_sites.back();
    if (stored)
        site.m_control->ReadProperties(*stored);
    else
        site.m_control->InitProperties();
    site.m_control->Resize();
    site.m_visible = true;
    site.pvInvalidate();
    return &site;
}

void cWindowlessContainer::Paint(HDC dc) noexcept {
    RECT clip;
    if (!dc || ::GetClipBox(dc, &clip) == ERROR)
        return;
    for (const auto& site : m_sites) {
        const sPixelRect& p = site->Place();
        const RECT r = {p.left, p.top, p.left + p.width, p.top + p.height};
        RECT common;
        if (::IntersectRect(&common, &r, &clip))
            site->PaintOn(dc);
    }
}

void cWindowlessContainer::Clear() noexcept {
    while (!m_sites.empty()) {
        m_sites.back()->m_visible = false;
        m_sites.pop_back();
    }
}

cWindowlessSite* cWindowlessContainer::Find(const std::string& name) const noexcept {
    for (const auto& site : m_sites)
        if (site->Name() == name)
            return site.get();
    return nullptr;
}

} // namespace host
