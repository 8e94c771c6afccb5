// The guard of a GDI+ instance shared by the controls of one form: a hidden child of the form's
// top-level window whose procedure passes every message on and, once the outermost WM_DESTROY has
// returned, starts a 50 ms thread timer; its first tick shuts GDI+ down. The procedures are
// ordinary program code; a map from window, and from timer, to the guard's state replaces any
// per-window code.
#include "platform/gdiplus.h"

#include <windows.h>

#include <map>

namespace plat {
namespace {

const char kGuardClass[] = "Static";
const char kGuardTitle[] = "GDI+Safe Patch";
constexpr UINT kShutdownDelayMs = 50;

struct sGuard {
    WNDPROC previous = nullptr;
    int nesting = 0;        // messages being handled right now, counting re-entry
    bool destroyed = false; // WM_DESTROY has been seen
    uint32_t token = 0;
    HMODULE gdiplus = nullptr; // the guard's own reference, so GDI+ stays loaded until the tick
};

std::map<HWND, sGuard>& Guards() {
    static std::map<HWND, sGuard> guards;
    return guards;
}
std::map<UINT_PTR, sGuard>& Pending() {
    static std::map<UINT_PTR, sGuard> pending;
    return pending;
}

void CALLBACK pvGuardTimer(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    ::KillTimer(nullptr, id);
    auto it = Pending().find(id);
    if (it == Pending().end())
        return;
    const sGuard guard = it->second;
    Pending().erase(it);
    GdiplusShutdown(guard.token);
    if (guard.gdiplus)
        ::FreeLibrary(guard.gdiplus);
}

LRESULT CALLBACK pvGuardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    auto it = Guards().find(hwnd);
    if (it == Guards().end())
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    ++it->second.nesting;
    const WNDPROC previous = it->second.previous;
    const LRESULT result = ::CallWindowProcA(previous, hwnd, msg, wParam, lParam);
    // The map may have changed while the message was passed on; look the guard up again.
    it = Guards().find(hwnd);
    if (it == Guards().end())
        return result;
    sGuard& guard = it->second;
    --guard.nesting;
    if (msg == WM_DESTROY)
        guard.destroyed = true;
    if (guard.nesting == 0 && guard.destroyed) {
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(guard.previous));
        const sGuard done = guard;
        Guards().erase(it);
        const UINT_PTR timer = ::SetTimer(nullptr, 0, kShutdownDelayMs, pvGuardTimer);
        if (timer) {
            try {
                Pending()[timer] = done;
            } catch (...) {
                ::KillTimer(nullptr, timer);
            }
        }
    }
    return result;
}

} // namespace

hWindow TopLevelWindow(hWindow window) noexcept {
    HWND h = reinterpret_cast<HWND>(window);
    if (!h)
        return 0;
    for (HWND p = ::GetParent(h); p; p = ::GetParent(h))
        h = p;
    for (HWND o = ::GetWindow(h, GW_OWNER); o; o = ::GetWindow(h, GW_OWNER))
        h = o;
    return reinterpret_cast<hWindow>(h);
}

bool HasGdiplusGuard(hWindow topLevel) noexcept {
    return topLevel && ::FindWindowExA(reinterpret_cast<HWND>(topLevel), nullptr, kGuardClass, kGuardTitle) != nullptr;
}

bool InstallGdiplusGuard(hWindow topLevel, uint32_t token) noexcept {
    if (!topLevel || !token)
        return false;
    HWND guard = ::CreateWindowExA(0, kGuardClass, kGuardTitle, WS_CHILD, 0, 0, 0, 0, reinterpret_cast<HWND>(topLevel),
                                   nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (!guard)
        return false;
    try {
        sGuard& state = Guards()[guard];
        state.token = token;
        state.gdiplus = ::LoadLibraryA("gdiplus");
        // Recorded before the switch: the first message may arrive while SetWindowLongPtr runs.
        state.previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(guard, GWLP_WNDPROC));
        const LONG_PTR old = ::SetWindowLongPtrA(guard, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&pvGuardProc));
        if (old)
            state.previous = reinterpret_cast<WNDPROC>(old);
    } catch (...) {
        auto it = Guards().find(guard);
        if (it != Guards().end()) {
            if (it->second.gdiplus)
                ::FreeLibrary(it->second.gdiplus);
            Guards().erase(it);
        }
        ::DestroyWindow(guard);
        return false;
    }
    return true;
}

} // namespace plat
