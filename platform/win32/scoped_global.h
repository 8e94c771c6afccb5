// Locks on global memory and the open clipboard: each is undone when its scope ends.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace win32 {

// GlobalLock / GlobalUnlock. The block stays its owner's.
class cGlobalLock {
public:
    explicit cGlobalLock(HGLOBAL h) noexcept : m_h(h), m_p(h ? ::GlobalLock(h) : nullptr) {}
    ~cGlobalLock() {
        if (m_p)
            ::GlobalUnlock(m_h);
    }
    cGlobalLock(const cGlobalLock&) = delete;
    cGlobalLock& operator=(const cGlobalLock&) = delete;
    uint8_t* Data() const noexcept { return static_cast<uint8_t*>(m_p); }
    // The block's size as the system reports it (which may round up); 0 when the lock failed.
    size_t Size() const noexcept { return m_p ? ::GlobalSize(m_h) : 0; }

private:
    HGLOBAL m_h;
    void* m_p;
};

// OpenClipboard / CloseClipboard.
class cClipboard {
public:
    explicit cClipboard(HWND owner = nullptr) noexcept : m_open(::OpenClipboard(owner) != FALSE) {}
    ~cClipboard() {
        if (m_open)
            ::CloseClipboard();
    }
    cClipboard(const cClipboard&) = delete;
    cClipboard& operator=(const cClipboard&) = delete;
    bool IsOpen() const noexcept { return m_open; }

private:
    bool m_open;
};

} // namespace win32
