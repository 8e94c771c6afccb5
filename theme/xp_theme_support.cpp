// Common-controls start-up and theme detection, asked afresh each time so that a theme switched
// on or off while the program runs is seen at the next question.
#include "theme/xp_theme_support.h"
#include "theme/theme_services.h"

#include <atomic>
#include <commctrl.h>

namespace theme {
namespace {

// DllGetVersion's record: five 32-bit fields, 20 bytes. Declared here so no shell header is needed.
struct sDllVersionInfo {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
static_assert(sizeof(sDllVersionInfo) == 20, "DllGetVersion expects a 20-byte record");
using tDllGetVersion = HRESULT(CALLBACK*)(sDllVersionInfo*);

template <typename F> F pvProc(HMODULE module, const char* name) noexcept {
    // GetProcAddress hands back a generic pointer; the caller names the real signature.
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// comctl32 and uxtheme stay loaded for the life of the process once asked for: the program keeps
// using both, and freeing comctl32 under live controls would pull their window classes away.
HMODULE pvLibrary(const char* name) noexcept {
    HMODULE m = ::GetModuleHandleA(name);
    return m ? m : ::LoadLibraryA(name);
}

uint32_t pvComCtlMajor() noexcept {
    auto getVersion = pvProc<tDllGetVersion>(pvLibrary("comctl32.dll"), "DllGetVersion");
    if (!getVersion)
        return 0;
    sDllVersionInfo info = {};
    info.cbSize = sizeof info;
    return SUCCEEDED(getVersion(&info)) ? info.dwMajorVersion : 0;
}

void pvLoadShell32() noexcept { ::LoadLibraryA("shell32.dll"); }

bool pvInitCommonControlsEx(uint32_t classes) noexcept {
    using tInit = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = pvProc<tInit>(pvLibrary("comctl32.dll"), "InitCommonControlsEx");
    if (!init)
        return false;
    INITCOMMONCONTROLSEX icc = {};
    icc.dwSize = sizeof icc; // 8 bytes
    icc.dwICC = classes;
    return init(&icc) != FALSE;
}

int pvIsAppThemed() noexcept {
    using tFn = BOOL(WINAPI*)();
    auto fn = pvProc<tFn>(pvLibrary("uxtheme.dll"), "IsAppThemed");
    return fn ? fn() : 0;
}

int pvIsThemeActive() noexcept {
    using tFn = BOOL(WINAPI*)();
    auto fn = pvProc<tFn>(pvLibrary("uxtheme.dll"), "IsThemeActive");
    return fn ? fn() : 0;
}

uint32_t pvGetThemeAppProperties() noexcept {
    using tFn = DWORD(WINAPI*)();
    auto fn = pvProc<tFn>(pvLibrary("uxtheme.dll"), "GetThemeAppProperties");
    return fn ? fn() : 0;
}

const sThemeServices kSystem = {pvComCtlMajor, pvLoadShell32,   pvInitCommonControlsEx,
                                pvIsAppThemed, pvIsThemeActive, pvGetThemeAppProperties};

std::atomic<const sThemeServices*> g_services{&kSystem};
bool g_initDone = false; // only the user-interface thread calls in

const sThemeServices& pvServices() noexcept { return *g_services.load(); }

} // namespace

const sThemeServices& SystemThemeServices() noexcept { return kSystem; }

void SetThemeServices(const sThemeServices* services) noexcept { g_services = services ? services : &kSystem; }

void ResetVisualStylesForTests() noexcept { g_initDone = false; }

void InitVisualStyles() noexcept {
    if (g_initDone)
        return;
    if (IsComCtl6Loaded()) {
        // shell32 has to be in the process before the common controls start with visual styles;
        // otherwise some systems crash when the program ends.
        pvServices().loadShell32();
        pvServices().initCommonControlsEx(kIccUserExClasses);
    }
    // Set also when version 6 is absent: there is nothing to retry, the answer will not change.
    g_initDone = true;
}

bool IsComCtl6Loaded() noexcept { return pvServices().comCtlMajorVersion() >= 6; }

bool pvIsThemed() noexcept {
    const sThemeServices& s = pvServices();
    return s.isAppThemed() != 0 && s.isThemeActive() != 0 && (s.getThemeAppProperties() & kStapAllowControls) != 0;
}

} // namespace theme
