// The sites of windowless controls and the container that raises their events and paints them.
#include "host/windowless_site.h"

#include "formats/byte_reader.h"

#include <new>
#include <utility>

#include <windowsx.h>

namespace host {
namespace {

// A cursor from an icon or cursor file's first image; nullptr for anything else. The caller owns it.
HCURSOR pvCursorFromFile(const std::vector<uint8_t>& f) noexcept {
    // The directory's header and its first entry: reserved, type, count, then width, height,
    // colours, reserved, hot spot x and y (planes and bit count in an icon), size and offset.
    const cByteReader rd(f);
    // The directory header is six bytes, so the first entry starts at offset 6, with its hot spot
    // at 6 + 4 and 6 + 6 and its image's size and offset at 6 + 8 and 6 + 12; any read past the
    // end of the file gives nullptr.
    uint16_t reserved = 1, type = 0, count = 0, hx = 0, hy = 0;
    uint32_t size = 0, offset = 0;
    if (!rd.U16LEAt(0, reserved) || !rd.U16LEAt(2, type) || !rd.U16LEAt(4, count) || !rd.U16LEAt(6 + 4, hx) ||
        !rd.U16LEAt(6 + 6, hy) || !rd.U32LEAt(6 + 8, size) || !rd.U32LEAt(6 + 12, offset))
        return nullptr;
    // Only types 1 and 2 with at least one entry are accepted; any later entries are ignored.
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        return nullptr;
    const bool cursor = type == 2;
    // The image must lie wholly inside the file, since PtrAt's nullptr is rejected, and it must
    // hold at least 40 bytes.
    const uint8_t* image = rd.PtrAt(offset, size);
    if (!image || size < 40)
        return nullptr;
    try {
        // A cursor's image is preceded by its hot spot, which the file keeps in the directory entry.
        std::vector<uint8_t> res;
        res.reserve(size_t(size) + 4);
        // For example, hot spot (5, 3) makes the data start with bytes 05 00 03 00, low byte
        // first, before the image itself.
        if (cursor)
            for (const uint16_t v : {hx, hy}) {
                res.push_back(uint8_t(v));
                res.push_back(uint8_t(v >> 8));
            }
        res.insert(res.end(), image, image + size);
        // The third argument is TRUE for an icon and FALSE for a cursor, and the zero sizes
        // without LR_DEFAULTSIZE keep the image's own size.
        return reinterpret_cast<HCURSOR>(::CreateIconFromResourceEx(
            res.data(), DWORD(res.size()), cursor ? FALSE : TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR));
    } catch (...) {
        // Only allocation of the copy can throw here, and that must not escape a noexcept
        // function.
        return nullptr;
    }
}

// The system cursors behind the standard MousePointer values 1 to 15.
LPCSTR pvStandardCursor(int16_t pointer) noexcept {
    // The pointer value indexes the table directly; any value outside 1 to 15 gives nullptr, and
    // the caller then shows the form's own cursor.
    static const WORD kIds[] = {32512, 32512, 32515, 32513, 32641, 32646, 32643, 32645,
                                32642, 32644, 32516, 32514, 32648, 32650, 32651, 32646};
    return pointer >= 1 && pointer <= 15 ? MAKEINTRESOURCEA(kIds[pointer]) : nullptr;
}

// Bits are 1 Shift, 2 Control and 4 Alt, so Control with Alt gives 6. The mouse message's flags
// carry no Alt, so it comes from the thread's key state.
int16_t pvShift(WPARAM keys) noexcept {
    return int16_t(((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) | (::GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

// The same bits as pvShift, all of them read from the key state, because key messages carry no
// modifier flags.
int16_t pvKeyShift() noexcept {
    return int16_t((::GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (::GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                   (::GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

// Bits are 1 left, 2 right and 4 middle, so left with middle held gives 5.
int16_t pvButtons(WPARAM keys) noexcept {
    return int16_t(((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0));
}

} // namespace

cWindowlessSite::cWindowlessSite(cWindowlessContainer& container, std::string name, const sPixelRect& place)
    : cControlSite(container.Hwnd(), container.DpiX(), container.DpiY(), place, false), m_container(container),
      m_name(std::move(name)) {
    // The control is made last, after m_container and m_name are set.
    pvCreateControl();
}

cWindowlessSite::~cWindowlessSite() { pvDestroyControl(); }

void cWindowlessSite::Visible(bool value) noexcept {
    if (value == m_visible)
        return;
    // On hiding, the area is invalidated before the flag drops; on showing, after it rises.
    if (!value)
        pvInvalidate();
    m_visible = value;
    if (value) {
        m_control->Show();
        pvInvalidate();
    } else {
        // Hover, drag and mouse routing drop the site before the control hides, so no event
        // reaches it halfway through a press.
        m_container.pvForget(this);
        m_control->Hide();
    }
}

HCURSOR cWindowlessSite::Cursor() const noexcept {
    // 99 selects the cursor made from the mouse icon; it is nullptr when no usable icon was set,
    // and then the form's cursor shows.
    if (m_mousePointer == 99)
        return m_iconCursor.Get();
    const LPCSTR id = pvStandardCursor(m_mousePointer);
    return id ? ::LoadCursorA(nullptr, id) : nullptr;
}

bool cWindowlessSite::UserMode() const { return m_container.UserMode(); }

// The place changes in pixels of the real DPI; both the old and the new rectangle are repainted,
// and the control hears of its new size before this returns.
void cWindowlessSite::Size(double widthTwips, double heightTwips) {
    pvInvalidate();
    m_place.width = pvWidthOfTwips(widthTwips);
    m_place.height = pvHeightOfTwips(heightTwips);
    pvInvalidate();
    // Resize comes after both invalidations, so the control lays itself out at the size already
    // stored.
    m_control->Resize();
}

// A form keeps its own account of unsaved work (the designer marks it on every edit it makes), so
// the control's word on its properties changes nothing here.
void cWindowlessSite::PropertyChanged(const char*) {}

std::vector<IControlHost::sSibling> cWindowlessSite::ParentControls() const {
    std::vector<sSibling> out;
    // Every site of the container is listed, this one included, and all are reported under the
    // same type name.
    for (const auto& site : m_container.Sites())
        out.push_back({aicAlphaImage::kTypeName, site->m_control.get()});
    return out;
}

bool cWindowlessSite::MouseIcon(const std::vector<uint8_t>& value) {
    cControlSite::MouseIcon(value);
    // A file that pvCursorFromFile cannot read leaves a nullptr cursor, yet the setter still
    // reports success.
    m_iconCursor.Reset(pvCursorFromFile(m_mouseIcon));
    return true;
}

bool cWindowlessSite::OLEDropMode(int16_t value) {
    if (!cControlSite::OLEDropMode(value))
        return false;
    // Only an accepted change reaches the container, which checks again whether any site asks for
    // drops.
    m_container.pvUpdateDropTarget();
    return true;
}

cWindowlessContainer::~cWindowlessContainer() { Clear(); }

cWindowlessSite* cWindowlessContainer::Add(const std::string& name, const sPixelRect& place,
                                           const cPropertyBag* stored) {
    try {
        // Only allocation failure becomes nullptr; any other exception from creating the control
        // reaches the caller.
        m_sites.push_back(std::make_unique<cWindowlessSite>(*this, name, place));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    cWindowlessSite& site = *m_sites.back();
    if (stored)
        site.m_control->ReadProperties(*stored);
    else
        site.m_control->InitProperties();
    // The control is laid out before Visible(true), so the first repaint it asks for has its size.
    site.m_control->Resize();
    site.Visible(true);
    return &site;
}

void cWindowlessContainer::Paint(HDC dc) noexcept {
    RECT clip;
    if (!dc || ::GetClipBox(dc, &clip) == ERROR)
        return;
    // Sites paint in vector order, so a later site draws over an earlier one; HitTest searches
    // backwards to match.
    for (const auto& site : m_sites) {
        const sPixelRect& p = site->Place();
        const RECT r = {p.left, p.top, p.left + p.width, p.top + p.height};
        RECT common;
        if (::IntersectRect(&common, &r, &clip))
            site->PaintOn(dc);
    }
}

void cWindowlessContainer::Clear() noexcept {
    m_hover = nullptr;
    m_mouse.Clear();
    // Capture is released before any site goes, so no later mouse message can be routed to a
    // destroyed site.
    if (m_hwnd && ::GetCapture() == m_hwnd)
        ::ReleaseCapture();
    while (!m_sites.empty()) {
        m_sites.back()->Visible(false);
        m_sites.pop_back();
    }
    m_dragSite = nullptr;
    // With no sites left, no control asks for drops, so a registered drop target is revoked here.
    pvUpdateDropTarget();
}

// A hidden control receives no more mouse, key or drag events, even in the middle of a press.
void cWindowlessContainer::pvForget(const cWindowlessSite* site) noexcept {
    if (m_hover == site)
        m_hover = nullptr;
    if (m_dragSite == site)
        m_dragSite = nullptr;
    // Capture is given up only when the routing had this site in a press and the form's window
    // still holds the capture.
    if (m_mouse.Forget(site) && m_hwnd && ::GetCapture() == m_hwnd)
        ::ReleaseCapture();
}

cWindowlessSite* cWindowlessContainer::HitTest(int x, int y) noexcept {
    // Searching from the back finds the last-added site first, the one painted on top.
    for (auto it = m_sites.rbegin(); it != m_sites.rend(); ++it) {
        cWindowlessSite& site = **it;
        const sPixelRect& p = site.Place();
        // Right and bottom are exclusive: a site at left 10 and width 20 covers x 10 to 29, so x
        // 30 misses it.
        if (!site.Visible() || !site.Enabled() || x < p.left || y < p.top || x >= p.left + p.width ||
            y >= p.top + p.height)
            continue;
        int16_t result = 0;
        site.Control().HitTest(float(x - p.left), float(y - p.top), result);
        if (result == 3)
            return &site;
    }
    return nullptr;
}

// Which control hears a mouse message, and as what, is cMouseRouting's decision.
bool cWindowlessContainer::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) noexcept {
    result = 0;
    switch (msg) {
    case WM_SETCURSOR: {
        // Only the form's own client area is handled; everything else, or a nullptr cursor, falls
        // through to the default processing.
        if (reinterpret_cast<HWND>(wp) != m_hwnd || LOWORD(lp) != HTCLIENT)
            return false;
        POINT pt;
        if (!::GetCursorPos(&pt) || !::ScreenToClient(m_hwnd, &pt))
            return false;
        m_hover = HitTest(pt.x, pt.y);
        const HCURSOR cursor = m_hover ? m_hover->Cursor() : nullptr;
        if (!cursor)
            return false;
        ::SetCursor(cursor);
        // TRUE tells the system that the cursor is already set.
        result = TRUE;
        return true;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        // The coordinates are signed, so a captured drag above or left of the window gives
        // negative values.
        const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        m_hover = HitTest(x, y);
        const eMouseMessage kind = msg == WM_MOUSEMOVE ? eMouseMessage::Move
                                   : (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
                                       ? eMouseMessage::Press
                                   : (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK)
                                       ? eMouseMessage::DoublePress
                                       : eMouseMessage::Release;
        // The routing decides which site hears the message, whether capture changes, and whether a
        // click or double click results.
        const sMouseRoute<cWindowlessSite> route = m_mouse.Route(kind, m_hover, pvButtons(wp) != 0);
        cWindowlessSite* site = route.site;
        if (!site)
            return false;
        const sPixelRect& p = site->Place();
        // For example, x 50 over a site placed at left 30 gives cx 20.
        const float cx = float(x - p.left), cy = float(y - p.top);
        int16_t shift = pvShift(wp);
        // A move reports every held button, while a press or release reports only its own button
        // as 1, 2 or 4.
        int16_t button = msg == WM_MOUSEMOVE                                                         ? pvButtons(wp)
                         : (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK) ? 1
                         : (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP || msg == WM_RBUTTONDBLCLK) ? 2
                                                                                                     : 4;
        aicAlphaImage& control = site->Control();
        if (route.capture)
            ::SetCapture(m_hwnd);
        if (route.releaseCapture)
            ::ReleaseCapture();
        switch (kind) {
        case eMouseMessage::Move:
            control.MouseMove(button, shift, cx, cy);
            break;
        case eMouseMessage::Press:
        case eMouseMessage::DoublePress:
            // The routing decides whether a second press is a double click, so DblClick replaces
            // MouseDown rather than adding to it.
            if (route.doubleClick)
                control.DblClick();
            else
                control.MouseDown(button, shift, cx, cy);
            break;
        case eMouseMessage::Release:
            control.MouseUp(button, shift, cx, cy);
            // Click comes after MouseUp, and only when the routing saw the press and release on
            // the same site.
            if (route.click)
                control.Click();
            break;
        }
        return true;
    }
    case WM_CAPTURECHANGED:
        m_mouse.CaptureLost();
        // The routing resets its state, and the message still reaches the default processing.
        return false;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        cWindowlessSite* const focus = m_mouse.Focus();
        // Keys go to the site the routing holds as focused, and only while it stays visible and
        // enabled.
        if (!focus || !focus->Visible() || !focus->Enabled())
            return false;
        if (msg == WM_CHAR) {
            // Only the low byte is passed, so character code 0x141 arrives as 0x41.
            int16_t ascii = int16_t(wp & 0xFF);
            focus->Control().KeyPress(ascii);
        } else {
            int16_t key = int16_t(wp), shift = pvKeyShift();
            if (msg == WM_KEYDOWN)
                focus->Control().KeyDown(key, shift);
            else
                focus->Control().KeyUp(key, shift);
        }
        return true;
    }
    default:
        return false;
    }
}

cWindowlessSite* cWindowlessContainer::Find(const std::string& name) const noexcept {
    // With duplicate names, the earliest-added site wins.
    for (const auto& site : m_sites)
        if (site->Name() == name)
            return site.get();
    return nullptr;
}

} // namespace host
