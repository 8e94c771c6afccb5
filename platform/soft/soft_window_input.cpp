// The native build has no windows, timers or pointer of its own: only a test's simulation answers.
#include "platform/window_input.h"

namespace plat {

// Each call here forwards to the active simulation; with none, timers and cursor reads fail and
// WindowFromPoint gives 0.
bool SetTimer(hWindow window, uintptr_t id, uint32_t elapseMs, const sTimerCallback& callback) noexcept {
    cSimulatedInput* sim = cSimulatedInput::Active();
    return sim && sim->SetTimer(window, id, elapseMs, callback);
}

bool KillTimer(hWindow window, uintptr_t id) noexcept {
    cSimulatedInput* sim = cSimulatedInput::Active();
    return sim && sim->KillTimer(window, id);
}

bool GetCursorPos(sPoint& p) noexcept {
    cSimulatedInput* sim = cSimulatedInput::Active();
    return sim && sim->GetCursorPos(p);
}

hWindow WindowFromPoint(const sPoint& p) noexcept {
    cSimulatedInput* sim = cSimulatedInput::Active();
    return sim ? sim->WindowFromPoint(p) : 0;
}

// Without a simulation this fails and leaves p as it was.
bool ClientToScreen(hWindow window, sPoint& p) noexcept {
    cSimulatedInput* sim = cSimulatedInput::Active();
    return sim && sim->ClientToScreen(window, p);
}

// Caption and text are kept as one string, caption first, separated by a newline; with no
// simulation, or if building the string throws, the message is dropped.
void ShowErrorMessage(const std::string& caption, const std::string& text) noexcept {
    if (cSimulatedInput* sim = cSimulatedInput::Active()) {
        try {
            sim->lastErrorMessage = caption + "\n" + text;
        } catch (...) {
        }
    }
}

} // namespace plat
