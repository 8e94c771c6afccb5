// The subclassing that makes frames and graphical buttons draw with the current theme: frames
// answer the theme's print and mouse-leave requests themselves, buttons paint through pvDrawButton
// and track the mouse for their hot look. Ordinary subclass procedures; nothing generated at run time.
#include "theme/theme_services.h"
#include "theme/themed_button.h"
#include "theme/xp_theme_support.h"

#include "platform/win32/scoped_dc.h"
#include "platform/win32/scoped_handles.h"

#include <commctrl.h>
#include <map>
#include <memory>
#include <new>

namespace theme {
namespace {

// Buttons handed over without a control object answer from their window; these objects belong to
// the module until their window goes.
std::map<HWND, std::unique_ptr<cWindowButton>> g_windowButtons;

void pvSetFlag(HWND hwnd, const char* name, bool on) noexcept {
    ::SetPropA(hwnd, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(on ? 1 : 0)));
}

bool pvFlag(HWND hwnd, const char* name) noexcept { return ::GetPropA(hwnd, name) != nullptr; }

bool pvIsVisible(HWND hwnd) noexcept { return ::IsWindowVisible(hwnd) != FALSE; }

bool pvIsGraphicalButton(const sThemedControl& c) noexcept {
    return c.style == 1 && (c.kind == eControlKind::CommandButton || c.kind == eControlKind::OptionButton ||
                            c.kind == eControlKind::CheckBox);
}

void pvForgetWindowButton(HWND hwnd) noexcept {
    const auto it = g_windowButtons.find(hwnd);
    if (it != g_windowButtons.end())
        g_windowButtons.erase(it);
}

const IThemedButton* pvButtonFor(const sThemedControl& c) {
    if (c.button) {
        pvForgetWindowButton(c.hwnd);
        return c.button;
    }
    std::unique_ptr<cWindowButton>& own = g_windowButtons[c.hwnd];
    if (!own)
        own.reset(new cWindowButton(c.hwnd, c.kind == eControlKind::CommandButton));
    return own.get();
}

} // namespace

bool FixThemeSupport(const std::vector<sThemedControl>& controls) noexcept {
    if (!IsComCtl6Loaded())
        return false;
    for (const sThemedControl& c : controls) {
        if (!c.hwnd || !::IsWindow(c.hwnd))
            continue;
        if (c.kind == eControlKind::Frame) {
            ::SetWindowSubclass(c.hwnd, pvRedirectFrame, 0, 0);
        } else if (pvIsGraphicalButton(c)) {
            try {
                const IThemedButton* button = pvButtonFor(c);
                ::SetWindowSubclass(c.hwnd, pvRedirectButton, 0, reinterpret_cast<DWORD_PTR>(button));
            } catch (...) {
                // No memory for the window's answers: this button keeps its own drawing.
            }
        }
    }
    return true;
}

LRESULT CALLBACK pvRedirectFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    switch (msg) {
    case WM_PRINTCLIENT:
    case WM_MOUSELEAVE:
        // The frame's own procedure paints nothing useful into a theme's parent-background request.
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, pvRedirectFrame, id);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK pvRedirectButton(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    const IThemedButton* button = reinterpret_cast<const IThemedButton*>(ref);
    bool redrawOff = false;
    switch (msg) {
    case WM_SETFOCUS:
    case WM_ENABLE:
        // The button's own handling would flash its unthemed look before our paint.
        if (pvIsThemed() && pvIsVisible(hwnd)) {
            ::SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
            redrawOff = true;
        }
        break;
    case WM_PAINT:
        if (button && pvIsThemed() && pvIsVisible(hwnd)) {
            pvSetFlag(hwnd, kPropPainted, true);
            const win32::cPaintDC paint(hwnd);
            if (paint.Get())
                pvDrawButton(hwnd, paint.Get(), *button);
            return 0;
        }
        break;
    case WM_NCDESTROY: {
        ::RemoveWindowSubclass(hwnd, pvRedirectButton, id);
        ::RemovePropA(hwnd, kPropHot);
        ::RemovePropA(hwnd, kPropPainted);
        const LRESULT result = ::DefSubclassProc(hwnd, msg, wp, lp);
        pvForgetWindowButton(hwnd);
        return result;
    }
    default:
        break;
    }

    const LRESULT result = ::DefSubclassProc(hwnd, msg, wp, lp);

    switch (msg) {
    case WM_SETFOCUS:
    case WM_ENABLE:
        if (redrawOff && pvIsThemed()) {
            ::SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
            if (msg == WM_ENABLE)
                ::InvalidateRect(hwnd, nullptr, FALSE);
            else
                pvInvalidateButton(hwnd);
        } else if (redrawOff) {
            // Themes went off in between: the window must not stay without redrawing.
            ::SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
        break;
    case WM_KILLFOCUS:
    case WM_MOUSELEAVE:
        if (pvIsThemed()) {
            pvSetFlag(hwnd, kPropHot, false);
            pvInvalidateButton(hwnd);
        }
        break;
    case WM_MOUSEMOVE:
        if (pvIsThemed()) {
            if (!pvFlag(hwnd, kPropHot)) {
                // Hover after 1 ms makes it hot; leaving makes it normal again.
                TRACKMOUSEEVENT track = {};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE | TME_HOVER;
                track.hwndTrack = hwnd;
                track.dwHoverTime = 1;
                ::TrackMouseEvent(&track);
            }
            if (!pvFlag(hwnd, kPropPainted))
                pvInvalidateButton(hwnd);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEHOVER:
        if (pvIsThemed()) {
            pvSetFlag(hwnd, kPropHot, true);
            pvInvalidateButton(hwnd);
        }
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (pvIsThemed())
            pvInvalidateButton(hwnd);
        break;
    default:
        break;
    }
    return result;
}

void pvInvalidateButton(HWND hwnd) noexcept {
    RECT rect = {};
    ::GetClientRect(hwnd, &rect);
    // Only the push-button shape below is to be redrawn, not what was pending before.
    ::ValidateRect(hwnd, nullptr);
    const sThemePaintServices& tp = ThemePaint();
    win32::cRegion shape;
    if (HTHEME theme = tp.openThemeData(hwnd, L"BUTTON")) {
        // The theme sizes its shape for the DC's resolution.
        const win32::cWindowDC dc(hwnd);
        if (dc.Get())
            shape.Reset(tp.getThemeBackgroundRegion(theme, dc.Get(), kBpPushButton, kPbsNormal, rect));
        tp.closeThemeData(theme);
    }
    // Without the theme's shape the whole window is the shape: a null region invalidates it all.
    ::InvalidateRgn(hwnd, shape.Get(), FALSE);
}

bool cWindowButton::Value() const noexcept {
    return !m_pushButton && ::SendMessageA(m_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool cWindowButton::Default() const noexcept {
    return m_pushButton && (::GetWindowLongA(m_hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

bool cWindowButton::ActiveControlHasDefault() const noexcept {
    const HWND focus = ::GetFocus();
    if (!focus || focus == m_hwnd || ::GetAncestor(focus, GA_ROOT) != ::GetAncestor(m_hwnd, GA_ROOT))
        return false;
    char cls[16] = {};
    if (!::GetClassNameA(focus, cls, sizeof cls) || ::lstrcmpiA(cls, "Button") != 0)
        return false;
    const LONG type = ::GetWindowLongA(focus, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool cWindowButton::Enabled() const noexcept { return ::IsWindowEnabled(m_hwnd) != FALSE; }

std::string cWindowButton::Caption() const {
    const int n = ::GetWindowTextLengthA(m_hwnd);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(m_hwnd, &text[0], n + 1)));
    return text;
}

HFONT cWindowButton::Font() const noexcept { return reinterpret_cast<HFONT>(::SendMessageA(m_hwnd, WM_GETFONT, 0, 0)); }

} // namespace theme
