// Timers on a window, the pointer's place and the window beneath it: what a windowless control needs
// to notice the mouse leaving it (the host tells it only of points over it) and to fade over time.
// A timer's callback is ordinary code bound to an instance, never generated code.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace plat {

using hWindow = uintptr_t; // HWND; 0 = none

struct sPoint {
    int32_t x = 0, y = 0;
};

constexpr uint32_t kTimerMessage = 0x0113; // WM_TIMER, what a timer callback is told it received

// A per-instance timer callback: the function runs with the instance it was made for and the
// arguments a system timer procedure receives.
using TimerFn = void (*)(void* instance, hWindow window, uint32_t message, uintptr_t id, uint32_t time) noexcept;
struct sTimerCallback {
    TimerFn fn = nullptr;
    void* instance = nullptr;
    explicit operator bool() const noexcept { return fn != nullptr; }
};

// A periodic timer on `window` under `id`; the callback runs from the thread's message loop until
// the timer is killed. Setting an armed (window, id) again restarts it with the new interval and
// callback. False when the system refuses it.
bool SetTimer(hWindow window, uintptr_t id, uint32_t elapseMs, const sTimerCallback& callback) noexcept;
// Ends a timer; a tick already queued for it then runs nothing.
bool KillTimer(hWindow window, uintptr_t id) noexcept;
// The pointer in screen coordinates.
bool GetCursorPos(sPoint& p) noexcept;
// The window under a screen point (the deepest child), 0 when none.
hWindow WindowFromPoint(const sPoint& p) noexcept;
// A point in a window's client area, in screen coordinates.
bool ClientToScreen(hWindow window, sPoint& p) noexcept;
// A message box with an error icon; nothing in the native build.
void ShowErrorMessage(const std::string& caption, const std::string& text) noexcept;

// A stand-in for the system's timers and pointer that a test drives: while one exists, the
// functions above use it on every build, so timing never depends on a loaded machine. Timers fire
// only when the test moves the clock on.
class cSimulatedInput {
public:
    cSimulatedInput() noexcept;
    ~cSimulatedInput();
    cSimulatedInput(const cSimulatedInput&) = delete;
    cSimulatedInput& operator=(const cSimulatedInput&) = delete;

    // The pointer at a screen point, over `windowUnder` (0: a window that is not ours).
    void MoveCursor(int32_t x, int32_t y, hWindow windowUnder) noexcept;
    // Where a window's client area begins on the screen (default: the screen's origin).
    void ClientOrigin(hWindow window, int32_t x, int32_t y);
    // Moves the clock on by `ms`, running every tick that falls due in the order of their times.
    void Advance(uint32_t ms) noexcept;
    uint32_t Now() const noexcept { return m_now; }
    bool Armed(hWindow window, uintptr_t id) const noexcept { return m_timers.count({window, id}) != 0; }
    // Every later SetTimer fails while this is set.
    bool refuseTimers = false;
    std::string lastErrorMessage; // caption, newline, text of the last error message shown

    static cSimulatedInput* Active() noexcept;
    bool SetTimer(hWindow window, uintptr_t id, uint32_t elapseMs, const sTimerCallback& callback) noexcept;
    bool KillTimer(hWindow window, uintptr_t id) noexcept;
    bool GetCursorPos(sPoint& p) const noexcept;
    hWindow WindowFromPoint(const sPoint& p) const noexcept;
    bool ClientToScreen(hWindow window, sPoint& p) const noexcept;

private:
    struct sTimer {
        uint32_t interval;
        uint64_t due;
        uint64_t order; // ties fire in the order the timers were set
        sTimerCallback callback;
    };
    std::map<std::pair<hWindow, uintptr_t>, sTimer> m_timers;
    std::map<hWindow, sPoint> m_origins;
    sPoint m_cursor;
    hWindow m_under = 0;
    uint64_t m_now = 0;
    uint64_t m_order = 0;
    cSimulatedInput* m_previous;
};

} // namespace plat
