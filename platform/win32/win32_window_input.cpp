// Window timers with per-instance callbacks, and the pointer's place, from user32. A table maps
// (window, timer identifier) to the callback and its instance; one ordinary timer procedure looks
// each tick up there, so a tick queued before its timer was killed finds nothing and runs nothing.
#include "platform/window_input.h"

#include <map>
#include <new>
#include <utility>

#include <windows.h>

namespace plat {
namespace {

std::map<std::pair<hWindow, uintptr_t>, sTimerCallback>& pvTimerTable() {
    static std::map<std::pair<hWindow, uintptr_t>, sTimerCallback> table;
    return table;
}

void CALLBACK pvTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
    const auto& table = pvTimerTable();
    const auto it = table.find({reinterpret_cast<hWindow>(hwnd), id});
    if (it == table.end())
        return;
    const sTimerCallback cb = it->second; // the callback may kill or replace its own entry
    cb.fn(cb.instance, reinterpret_cast<hWindow>(hwnd), msg, id, time);
}

} // namespace

bool SetTimer(hWindow window, uintptr_t id, uint32_t elapseMs, const sTimerCallback& callback) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active())
        return sim->SetTimer(window, id, elapseMs, callback);
    // Without a window the system would choose the identifier itself, and the table could not find it.
    if (!window || !callback)
        return false;
    try {
        pvTimerTable()[{window, id}] = callback;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (::SetTimer(reinterpret_cast<HWND>(window), id, elapseMs, &pvTimerProc) != 0)
        return true;
    pvTimerTable().erase({window, id});
    return false;
}

bool KillTimer(hWindow window, uintptr_t id) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active())
        return sim->KillTimer(window, id);
    pvTimerTable().erase({window, id});
    return window && ::KillTimer(reinterpret_cast<HWND>(window), id) != 0;
}

bool GetCursorPos(sPoint& p) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active())
        return sim->GetCursorPos(p);
    POINT pt;
    if (!::GetCursorPos(&pt))
        return false;
    p = sPoint{pt.x, pt.y};
    return true;
}

hWindow WindowFromPoint(const sPoint& p) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active())
        return sim->WindowFromPoint(p);
    return reinterpret_cast<hWindow>(::WindowFromPoint(POINT{p.x, p.y}));
}

bool ClientToScreen(hWindow window, sPoint& p) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active())
        return sim->ClientToScreen(window, p);
    POINT pt{p.x, p.y};
    if (!::ClientToScreen(reinterpret_cast<HWND>(window), &pt))
        return false;
    p = sPoint{pt.x, pt.y};
    return true;
}

void ShowErrorMessage(const std::string& caption, const std::string& text) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active()) {
        try {
            sim->lastErrorMessage = caption + "\n" + text;
        } catch (...) {
        }
        return;
    }
    ::MessageBoxA(::GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

} // namespace plat
