// Start-up steps; each one that fails is skipped and the next one runs.
#include "app/md_startup.h"

#include "app/frm_main.h"
#include "app/test_log.h"
#include "host/do_events.h"
#include "theme/xp_theme_support.h"

#include <new>
#include <windows.h>

namespace app {
namespace {

constexpr DWORD kProcessDepEnable = 0x1; // PROCESS_DEP_ENABLE

void pvKeepDepOn() noexcept {
    // Nothing in this program executes data, so protection stays on; asking for it also pins it on
    // where the system's policy would let a process turn it off. Systems before XP SP3 lack the call;
    // 64-bit processes always run with it, and there the call fails.
    using tSetDep = BOOL(WINAPI*)(DWORD);
    using tGetDep = BOOL(WINAPI*)(HANDLE, LPDWORD, PBOOL);
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    auto setDep = kernel ? reinterpret_cast<tSetDep>(
                               reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessDEPPolicy")))
                         : nullptr;
    const bool set = setDep && setDep(kProcessDepEnable);
    if (!TestLogOn())
        return;
    // The tests read the outcome here: asked from another process, Wine answers with the asking
    // process's own setting.
    auto getDep = kernel ? reinterpret_cast<tGetDep>(
                               reinterpret_cast<void*>(::GetProcAddress(kernel, "GetProcessDEPPolicy")))
                         : nullptr;
    DWORD flags = 0;
    BOOL permanent = FALSE;
    const bool got = getDep && getDep(::GetCurrentProcess(), &flags, &permanent);
    TestLog("dep set=%d ok=%d flags=%lu permanent=%d", set ? 1 : 0, got ? 1 : 0, static_cast<unsigned long>(flags),
            permanent ? 1 : 0);
}

} // namespace

bool Main() noexcept {
    pvKeepDepOn();
    host::DoEvents();
    theme::InitVisualStyles();
    // Lives until the process ends; closing the window ends the process from inside the window.
    static FrmMain* s_main = new (std::nothrow) FrmMain;
    return s_main && s_main->LoadAndShow();
}

} // namespace app
