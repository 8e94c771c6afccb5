// The system calls behind the theme module, gathered in one table so that tests can answer them.
// Wine's comctl32 reports version 5.81 even when the manifest activates version 6, so every decision
// that hangs on the version has to be tested with an injected answer.
#pragma once
#include <cstdint>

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

// True when the program draws themed controls right now: IsAppThemed, IsThemeActive and the
// STAP_ALLOW_CONTROLS bit of GetThemeAppProperties, asked in that order and stopping at the first no.
bool pvIsThemed() noexcept;

constexpr uint32_t kIccUserExClasses = 0x200;  // ICC_USEREX_CLASSES
constexpr uint32_t kStapAllowControls = 0x2;    // STAP_ALLOW_CONTROLS

} // namespace theme
