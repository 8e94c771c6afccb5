// The system calls behind the theme module, gathered in one table so that tests can answer them.
// Wine's comctl32 reports version 5.81 even when the manifest activates version 6, so every decision
// that hangs on the version has to be tested with an injected answer.
#pragma once
#include <cstdint>

#include "platform/picture.h"

#include <windows.h>
// uxtheme.h needs the Windows types first.
#include <uxtheme.h>

namespace theme {

struct sThemeServices {
    // Major version from comctl32's DllGetVersion; 0 when the export is missing or the call fails.
    uint32_t (*comCtlMajorVersion)() noexcept;
    // Loads shell32.dll for the life of the process.
    void (*loadShell32)() noexcept;
    // InitCommonControlsEx with {size 8, the given classes}.
    bool (*initCommonControlsEx)(uint32_t classes) noexcept;
    // uxtheme; each answers 0 when the theme library or the export is missing.
    int (*isAppThemed)() noexcept;
    int (*isThemeActive)() noexcept;
    uint32_t (*getThemeAppProperties)() noexcept;
};

// The real calls into comctl32, shell32 and uxtheme.
const sThemeServices& SystemThemeServices() noexcept;

// Replaces the services used by the module; nullptr goes back to the system's. Tests only.
void SetThemeServices(const sThemeServices* services) noexcept;

// Clears the once-per-process flag of InitVisualStyles. Tests only.
void ResetVisualStylesForTests() noexcept;

// The theme library's drawing calls and the two ways a picture reaches a device context, used by the
// themed redraw of buttons. A test replaces single entries to see which part, state and picture a
// paint chose, forwarding to the real calls so that the drawing still happens.
struct sThemePaintServices {
    // nullptr when the theme library, the export or the class's theme data is missing.
    HTHEME (*openThemeData)(HWND hwnd, const wchar_t* classList) noexcept;
    void (*closeThemeData)(HTHEME theme) noexcept;
    bool (*drawThemeBackground)(HTHEME theme, HDC dc, int part, int state, const RECT& rect) noexcept;
    // A new region the caller deletes, in the coordinates of `rect`; nullptr on failure.
    HRGN(*getThemeBackgroundRegion)
    (HTHEME theme, HDC dc, int part, int state, const RECT& rect) noexcept;
    bool (*getThemeBackgroundContentRect)(HTHEME theme, HDC dc, int part, int state, const RECT& bounds,
                                          RECT& content) noexcept;
    bool (*drawThemeParentBackground)(HWND hwnd, HDC dc, const RECT& rect) noexcept;
    bool (*drawThemeText)(HTHEME theme, HDC dc, int part, int state, const wchar_t* text, uint32_t flags,
                          const RECT& rect) noexcept;
    // DrawStateA without a brush or callback: `data` is the bitmap or icon handle `flags` names.
    bool (*drawState)(HDC dc, LPARAM data, int x, int y, int cx, int cy, uint32_t flags) noexcept;
    // The picture object's own Render, from a HIMETRIC source rectangle.
    bool (*renderPicture)(const plat::cPicture& picture, HDC dc, const plat::sArea& to,
                          const plat::sArea& from) noexcept;
};

// The real calls into uxtheme, user32 and the picture object.
const sThemePaintServices& SystemThemePaintServices() noexcept;

// Replaces the paint services; nullptr goes back to the system's. Tests only.
void SetThemePaintServices(const sThemePaintServices* services) noexcept;

// The paint services in use.
const sThemePaintServices& ThemePaint() noexcept;

// True when the program draws themed controls right now: IsAppThemed, IsThemeActive and the
// STAP_ALLOW_CONTROLS bit of GetThemeAppProperties, asked in that order and stopping at the first no.
bool pvIsThemed() noexcept;

constexpr uint32_t kIccUserExClasses = 0x200; // ICC_USEREX_CLASSES
constexpr uint32_t kStapAllowControls = 0x2;  // STAP_ALLOW_CONTROLS

// The push-button part of the "BUTTON" theme class and its states.
constexpr int kBpPushButton = 1;
constexpr int kPbsNormal = 1;
constexpr int kPbsHot = 2;
constexpr int kPbsPressed = 3;
constexpr int kPbsDisabled = 4;
constexpr int kPbsDefaulted = 5;

} // namespace theme
