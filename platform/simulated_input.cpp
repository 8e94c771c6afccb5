// The test-driven stand-in for timers and the pointer, shared by both halves of the seam so that
// control tests run alike natively and under Windows.
#include "platform/window_input.h"

#include <new>

namespace plat {
namespace {
cSimulatedInput* g_active = nullptr;
} // namespace

cSimulatedInput::cSimulatedInput() noexcept : m_previous(g_active) { g_active = this; }

cSimulatedInput::~cSimulatedInput() { g_active = m_previous; }

cSimulatedInput* cSimulatedInput::Active() noexcept { return g_active; }

void cSimulatedInput::MoveCursor(int32_t x, int32_t y, hWindow windowUnder) noexcept {
    m_cursor = sPoint{x, y};
    m_under = windowUnder;
}

void cSimulatedInput::ClientOrigin(hWindow window, int32_t x, int32_t y) { m_origins[window] = sPoint{x, y}; }

bool cSimulatedInput::SetTimer(hWindow window, uintptr_t id, uint32_t elapseMs,
                               const sTimerCallback& callback) noexcept {
    if (refuseTimers || !callback)
        return false;
    // Like the system, a zero interval still waits for the next pass of the message loop.
    const uint32_t interval = elapseMs ? elapseMs : 1;
    try {
        m_timers[{window, id}] = sTimer{interval, m_now + interval, ++m_order, callback};
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool cSimulatedInput::KillTimer(hWindow window, uintptr_t id) noexcept { return m_timers.erase({window, id}) != 0; }

void cSimulatedInput::Advance(uint32_t ms) noexcept {
    const uint64_t end = m_now + ms;
    for (;;) {
        // The earliest tick due by the end; callbacks may set and kill timers, so look again each time.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= end &&
                (next == m_timers.end() || it->second.due < next->second.due ||
                 (it->second.due == next->second.due && it->second.order < next->second.order)))
                next = it;
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        next->second.due += next->second.interval;
        next->second.order = ++m_order;
        const std::pair<hWindow, uintptr_t> key = next->first;
        const sTimerCallback cb = next->second.callback;
        cb.fn(cb.instance, key.first, kTimerMessage, key.second, uint32_t(m_now));
    }
    m_now = end;
}

bool cSimulatedInput::GetCursorPos(sPoint& p) const noexcept {
    p = m_cursor;
    return true;
}

hWindow cSimulatedInput::WindowFromPoint(const sPoint& p) const noexcept {
    return p.x == m_cursor.x && p.y == m_cursor.y ? m_under : 0;
}

bool cSimulatedInput::ClientToScreen(hWindow window, sPoint& p) const noexcept {
    const auto it = m_origins.find(window);
    if (it != m_origins.end()) {
        p.x += it->second.x;
        p.y += it->second.y;
    }
    return true;
}

} // namespace plat
