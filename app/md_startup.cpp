// Start-up steps; each one that fails is skipped and the next one runs.
#include "app/md_startup.h"

#include "app/frm_main.h"
#include "host/do_events.h"
#include "theme/xp_theme_support.h"

#include <new>
#include <windows.h>

namespace app {
namespace {

constexpr DWORD kProcessDepEnable = 0x1; // PROCESS_DEP_ENABLE

void pvKeepDepOn() noexcept {
    // Nothing in this program executes data, so protection stays on; asking for it also pins it on
    // where the system's policy would let a process turn it off. Systems before XP SP3 lack the call.
    using tSetDep = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    auto setDep =
        kernel ? reinterpret_cast<tSetDep>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessDEPPolicy")))
               : nullptr;
    if (setDep)
        setDep(kProcessDepEnable);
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
