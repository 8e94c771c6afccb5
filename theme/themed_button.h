// Themed painting of graphical buttons and the subclass procedures that route frames and buttons
// to it. Declared apart from the module's public face so that tests can reach the helpers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/picture.h"

#include <windows.h>

namespace theme {

// What the themed paint reads from a graphical button control, named as the control names them.
// A button that lacks one of them answers the default given beside it.
class IThemedButton {
public:
    virtual ~IThemedButton() = default;
    virtual bool Value() const noexcept = 0;   // checked; false where there is no value
    virtual bool Default() const noexcept = 0; // false for buttons without a "Default" (option buttons)
    // The form's active control has a "Default" of its own: it is a push button too.
    virtual bool ActiveControlHasDefault() const noexcept = 0;
    virtual bool Enabled() const noexcept = 0;
    // Pictures; nullptr or an empty picture, or one whose handle is 0, counts as none.
    virtual const plat::cPicture* Picture() const noexcept = 0;
    virtual const plat::cPicture* DownPicture() const noexcept = 0;
    virtual const plat::cPicture* DisabledPicture() const noexcept = 0;
    virtual uint32_t BackColor() const noexcept = 0; // 0x00BBGGRR, or high bit + system colour index
    virtual std::string Caption() const = 0;
    virtual HFONT Font() const noexcept = 0; // nullptr: the DC's font
    virtual bool UseMaskColor() const noexcept = 0;
    virtual uint32_t MaskColor() const noexcept = 0;
};

// The answers of a button that only has its window: enabled state, text, font, the default-button
// style of push buttons and the check of option buttons and check boxes. It has no pictures.
class cWindowButton : public IThemedButton {
public:
    cWindowButton(HWND hwnd, bool pushButton) noexcept : m_hwnd(hwnd), m_pushButton(pushButton) {}
    bool Value() const noexcept override;
    bool Default() const noexcept override;
    bool ActiveControlHasDefault() const noexcept override;
    bool Enabled() const noexcept override;
    const plat::cPicture* Picture() const noexcept override { return nullptr; }
    const plat::cPicture* DownPicture() const noexcept override { return nullptr; }
    const plat::cPicture* DisabledPicture() const noexcept override { return nullptr; }
    uint32_t BackColor() const noexcept override { return 0x80000000u | COLOR_BTNFACE; }
    std::string Caption() const override;
    HFONT Font() const noexcept override;
    bool UseMaskColor() const noexcept override { return false; }
    uint32_t MaskColor() const noexcept override { return 0x00C0C0C0u; }

private:
    HWND m_hwnd;
    bool m_pushButton;
};

// Subclass procedures. pvRedirectButton's reference data is the button's IThemedButton.
LRESULT CALLBACK pvRedirectFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref);
LRESULT CALLBACK pvRedirectButton(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref);

// Paints the button with the theme's push-button part in the state its flags, "Hot" property and
// control properties choose, with its caption and picture.
void pvDrawButton(HWND hwnd, HDC dc, const IThemedButton& button) noexcept;

// Repaints only the push-button shape of the window, leaving the corners outside it alone.
void pvInvalidateButton(HWND hwnd) noexcept;

// Copies the `from` part of `picture` into `to` on `dc`, leaving out `transparent`; a source width or
// height of 0 takes the destination's.
void pvDrawTransparentPicture(const plat::cPicture* picture, HDC dc, const plat::sArea& to, COLORREF transparent,
                              const plat::sArea& from = {}) noexcept;
// The system's embossed disabled look of `picture`, its `mask` colour left out.
void pvDrawDisabledPicture(const plat::cPicture* picture, HDC dc, int x, int y, int width, int height,
                           COLORREF mask) noexcept;
void pvDrawRect(HDC dc, int left, int top, int width, int height, COLORREF colour) noexcept;

// The preferred picture when it has a handle, else the fallback.
const plat::cPicture* pvPickPicture(const plat::cPicture* preferred, const plat::cPicture* fallback) noexcept;
// HIMETRIC to pixels at the display's horizontal resolution, halves to even.
int pvHimetricToPixels(int32_t himetric) noexcept;
COLORREF pvTranslateColor(uint32_t colour) noexcept;

// Window properties on a subclassed button: "Hot" follows mouse and focus, "Painted" is set at the
// first themed paint.
constexpr const char* kPropHot = "Hot";
constexpr const char* kPropPainted = "Painted";

} // namespace theme
