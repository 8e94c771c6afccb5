// The themed paint of a graphical button: theme state and picture from the button's flags and
// properties, the push-button background over the parent's, the caption below the picture.
#include "theme/themed_button.h"
#include "theme/theme_services.h"

#include "platform/win32/scoped_dc.h"
#include "platform/win32/scoped_handles.h"

#include <cmath>
#include <vector>

namespace theme {
namespace {

using win32::cScreenDC;
using win32::cSelect;

// Closes the theme data at the end of the paint, whichever way it ends.
class cThemeData {
public:
    cThemeData(HWND hwnd, const wchar_t* classList) noexcept : m_theme(ThemePaint().openThemeData(hwnd, classList)) {}
    ~cThemeData() {
        if (m_theme)
            ThemePaint().closeThemeData(m_theme);
    }
    cThemeData(const cThemeData&) = delete;
    cThemeData& operator=(const cThemeData&) = delete;
    HTHEME Get() const noexcept { return m_theme; }

private:
    HTHEME m_theme;
};

bool pvHasHandle(const plat::cPicture* picture) noexcept {
    return picture && !picture->Empty() && picture->Handle() != 0;
}

int pvRoundHalfEven(double v) noexcept { return static_cast<int>(std::nearbyint(v)); }

struct sLook {
    int state;
    const plat::cPicture* picture;
};

// The first row that applies wins: disabled, pressed (or a set value at rest), defaulted, normal,
// then the hot states.
sLook pvChooseLook(const IThemedButton& button, bool pushed, bool focus, bool hot) noexcept {
    const bool value = button.Value();
    bool isDefault = button.Default();
    // Another push button holding the focus takes the default look for itself.
    if (!focus && isDefault && button.ActiveControlHasDefault())
        isDefault = false;
    const plat::cPicture* picture = button.Picture();
    if (!button.Enabled())
        return {kPbsDisabled, pvPickPicture(button.DisabledPicture(), picture)};
    if (pushed || (!hot && value))
        return {kPbsPressed, pvPickPicture(button.DownPicture(), picture)};
    if (!hot && (isDefault || focus))
        return {kPbsDefaulted, picture};
    if (!hot)
        return {kPbsNormal, picture};
    if (value)
        return {kPbsHot, pvPickPicture(button.DownPicture(), picture)};
    return {kPbsHot, picture};
}

std::vector<wchar_t> pvWide(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    return wide;
}

// Everything around the push-button shape shows the parent, so rounded corners blend in.
void pvDrawParentAround(HWND hwnd, HDC dc, HTHEME theme, int state, const RECT& rect,
                        const IThemedButton& button) noexcept {
    const sThemePaintServices& tp = ThemePaint();
    // Saved and restored rather than cleared, so a clip the caller set survives the paint.
    const int saved = ::SaveDC(dc);
    const win32::cRegion shape(tp.getThemeBackgroundRegion(theme, dc, kBpPushButton, state, rect));
    if (shape)
        ::ExtSelectClipRgn(dc, shape.Get(), RGN_DIFF);
    if (!tp.drawThemeParentBackground(hwnd, dc, rect))
        pvDrawRect(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   pvTranslateColor(button.BackColor()));
    if (saved)
        ::RestoreDC(dc, saved);
}

// Draws the caption at the bottom of `content` when there is a picture, centred otherwise, and
// moves the content's bottom up to the text so that the picture goes above it.
void pvDrawCaption(HDC dc, HTHEME theme, int state, const IThemedButton& button, bool withPicture, RECT& content) {
    const std::string caption = button.Caption();
    if (caption.empty())
        return;
    cSelect font(dc, button.Font());
    RECT measured = content;
    ::DrawTextA(dc, caption.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    RECT text = content;
    if (withPicture) {
        text.top = content.bottom - measured.bottom + 1;
        text.bottom = content.bottom;
    } else {
        text.top = pvRoundHalfEven((content.bottom - measured.bottom) / 2.0 + 2);
        text.bottom = measured.bottom + text.top;
    }
    const std::vector<wchar_t> wide = pvWide(caption);
    ThemePaint().drawThemeText(theme, dc, kBpPushButton, state, wide.data(), DT_WORDBREAK | DT_CENTER, text);
    content.bottom = text.top;
}

void pvDrawPicture(HDC dc, const plat::cPicture& picture, const IThemedButton& button, bool enabled,
                   const RECT& content) noexcept {
    const int width = pvHimetricToPixels(picture.Width());
    const int height = pvHimetricToPixels(picture.Height());
    const int x = content.left + pvRoundHalfEven((content.right - content.left - width) / 2.0);
    const int y = content.top + pvRoundHalfEven((content.bottom - content.top - height) / 2.0);
    const COLORREF mask = pvTranslateColor(button.MaskColor());
    if (!enabled)
        pvDrawDisabledPicture(&picture, dc, x, y, width, height, mask);
    else if (button.UseMaskColor())
        pvDrawTransparentPicture(&picture, dc, {x, y, width, height}, mask, {0, 0, width, height});
    else // pictures measure upwards in HIMETRIC: the negative height stands them upright
        ThemePaint().renderPicture(picture, dc, {x, y + height, width, -height},
                                   {0, 0, picture.Width(), picture.Height()});
}

} // namespace

void pvDrawButton(HWND hwnd, HDC dc, const IThemedButton& button) noexcept {
    const LRESULT flags = ::SendMessageA(hwnd, BM_GETSTATE, 0, 0);
    const bool pushed = (flags & BST_PUSHED) != 0;
    const bool focus = (flags & BST_FOCUS) != 0;
    const bool hot = ::GetPropA(hwnd, kPropHot) != nullptr;
    const sLook look = pvChooseLook(button, pushed, focus, hot);
    const plat::cPicture* picture = pvHasHandle(look.picture) ? look.picture : nullptr;

    RECT rect = {};
    ::GetClientRect(hwnd, &rect);
    const sThemePaintServices& tp = ThemePaint();
    {
        cThemeData theme(hwnd, L"BUTTON");
        pvDrawParentAround(hwnd, dc, theme.Get(), look.state, rect, button);
        tp.drawThemeBackground(theme.Get(), dc, kBpPushButton, look.state, rect);
        RECT content = rect;
        if (tp.getThemeBackgroundContentRect(theme.Get(), dc, kBpPushButton, look.state, rect, content))
            rect = content;
        if (focus)
            ::DrawFocusRect(dc, &rect);
        try {
            pvDrawCaption(dc, theme.Get(), look.state, button, picture != nullptr, rect);
        } catch (...) {
            // Out of memory for the caption: the picture still gets drawn.
        }
    }
    if (picture)
        pvDrawPicture(dc, *picture, button, look.state != kPbsDisabled, rect);
}

void pvDrawTransparentPicture(const plat::cPicture* picture, HDC dc, const plat::sArea& to, COLORREF transparent,
                              const plat::sArea& from) noexcept {
    if (!pvHasHandle(picture) || !dc)
        return;
    const int xSrc = from.x, ySrc = from.y;
    const int widthSrc = from.width != 0 ? from.width : to.width;
    const int heightSrc = from.height != 0 ? from.height : to.height;
    if (widthSrc <= 0 || heightSrc <= 0)
        return;
    cScreenDC screen;
    const win32::cMemDC mem(::CreateCompatibleDC(screen.Get()));
    win32::cBitmap bitmap(::CreateCompatibleBitmap(screen.Get(), widthSrc, heightSrc));
    if (!mem.Get() || !bitmap)
        return;
    cSelect select(mem.Get(), bitmap.Get());
    // Filled for every kind, not only icons: whatever the picture leaves uncovered drops out
    // instead of showing the new bitmap's undefined pixels.
    pvDrawRect(mem.Get(), 0, 0, widthSrc, heightSrc, transparent);
    const sThemePaintServices& tp = ThemePaint();
    const LPARAM handle = static_cast<LPARAM>(picture->Handle());
    // The source rectangle's corner goes to the memory bitmap's origin.
    switch (picture->Type()) {
    case plat::kPicIcon:
        tp.drawState(mem.Get(), handle, -xSrc, -ySrc, xSrc + widthSrc, ySrc + heightSrc, DST_ICON);
        break;
    case plat::kPicBitmap:
        tp.drawState(mem.Get(), handle, -xSrc, -ySrc, xSrc + widthSrc, ySrc + heightSrc, DST_BITMAP);
        break;
    default: { // metafiles draw themselves, scaled to the source size
        const int w = pvHimetricToPixels(picture->Width()), h = pvHimetricToPixels(picture->Height());
        tp.renderPicture(*picture, mem.Get(), {-xSrc, h - ySrc, w, -h}, {0, 0, picture->Width(), picture->Height()});
        break;
    }
    }
    ::TransparentBlt(dc, to.x, to.y, to.width, to.height, mem.Get(), 0, 0, widthSrc, heightSrc, transparent);
}

void pvDrawDisabledPicture(const plat::cPicture* picture, HDC dc, int x, int y, int width, int height,
                           COLORREF mask) noexcept {
    if (!pvHasHandle(picture) || !dc || width <= 0 || height <= 0)
        return;
    cScreenDC screen;
    const win32::cMemDC mem(::CreateCompatibleDC(screen.Get()));
    win32::cBitmap bitmap(::CreateCompatibleBitmap(screen.Get(), width, height));
    if (!mem.Get() || !bitmap)
        return;
    {
        cSelect select(mem.Get(), bitmap.Get());
        pvDrawRect(mem.Get(), 0, 0, width, height, RGB(255, 255, 255));
        pvDrawTransparentPicture(picture, mem.Get(), {0, 0, width, height}, mask);
    }
    // Out of the memory DC first: DrawState selects the bitmap into a DC of its own.
    ThemePaint().drawState(dc, reinterpret_cast<LPARAM>(bitmap.Get()), x, y, width, height, DST_BITMAP | DSS_DISABLED);
}

void pvDrawRect(HDC dc, int left, int top, int width, int height, COLORREF colour) noexcept {
    win32::cBrush brush(::CreateSolidBrush(colour));
    if (!brush)
        return;
    const RECT r = {left, top, left + width, top + height};
    ::FillRect(dc, &r, brush.Get());
}

const plat::cPicture* pvPickPicture(const plat::cPicture* preferred, const plat::cPicture* fallback) noexcept {
    return pvHasHandle(preferred) ? preferred : fallback;
}

int pvHimetricToPixels(int32_t himetric) noexcept {
    double twipsX = 15.0, twipsY = 15.0;
    plat::ScreenTwipsPerPixel(twipsX, twipsY);
    return pvRoundHalfEven(himetric / 2540.0 * (1440.0 / twipsX));
}

COLORREF pvTranslateColor(uint32_t colour) noexcept {
    return (colour & 0x80000000u) ? ::GetSysColor(static_cast<int>(colour & 0xFF)) : static_cast<COLORREF>(colour);
}

} // namespace theme
