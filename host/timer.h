// A form's timer: an interval and an enabled flag; armed on the form's window only while enabled.
#pragma once
#include <windows.h>

namespace host {

class cTimer {
public:
    cTimer(HWND owner, UINT_PTR id, UINT intervalMs) noexcept : m_owner(owner), m_id(id), m_interval(intervalMs) {}
    ~cTimer() { Enable(false); }
    cTimer(const cTimer&) = delete;
    cTimer& operator=(const cTimer&) = delete;

    void Enable(bool on) noexcept {
        if (on == m_enabled || !m_owner)
            return;
        m_enabled = on ? ::SetTimer(m_owner, m_id, m_interval, nullptr) != 0 : (::KillTimer(m_owner, m_id), false);
    }
    bool Enabled() const noexcept { return m_enabled; }
    UINT Interval() const noexcept { return m_interval; }

private:
    HWND m_owner;
    UINT_PTR m_id;
    UINT m_interval;
    bool m_enabled = false;
};

} // namespace host
