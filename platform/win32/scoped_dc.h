// Owners of device contexts that are given back rather than deleted, and of selections: each puts
// back what it took with the call that matches how it was taken. Memory DCs are cMemDC
// (scoped_handles.h).
#pragma once
#include <windows.h>

namespace win32 {

// GetDC / ReleaseDC, keeping the window the DC belongs to; a null window is the whole screen.
class cWindowDC {
public:
    explicit cWindowDC(HWND window = nullptr) noexcept : m_hwnd(window), m_dc(::GetDC(window)) {}
    ~cWindowDC() {
        if (m_dc)
            ::ReleaseDC(m_hwnd, m_dc);
    }
    cWindowDC(const cWindowDC&) = delete;
    cWindowDC& operator=(const cWindowDC&) = delete;
    HDC Get() const noexcept { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// The screen's DC, for memory DCs and bitmaps that match the display.
class cScreenDC : public cWindowDC {
public:
    cScreenDC() noexcept : cWindowDC(nullptr) {}
};

// BeginPaint / EndPaint: the whole of a WM_PAINT. The paint is ended however the handler leaves.
class cPaintDC {
public:
    explicit cPaintDC(HWND window) noexcept : m_hwnd(window), m_ps(), m_dc(::BeginPaint(window, &m_ps)) {}
    ~cPaintDC() { ::EndPaint(m_hwnd, &m_ps); }
    cPaintDC(const cPaintDC&) = delete;
    cPaintDC& operator=(const cPaintDC&) = delete;
    HDC Get() const noexcept { return m_dc; }
    const RECT& Area() const noexcept { return m_ps.rcPaint; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps;
    HDC m_dc;
};

// Selects an object into a DC and puts the previous one back when the scope ends. Declare it after
// the owner of the object, so the object is deselected before it is deleted.
class cSelect {
public:
    cSelect(HDC dc, HGDIOBJ obj) noexcept : m_dc(dc), m_old(dc && obj ? ::SelectObject(dc, obj) : nullptr) {}
    ~cSelect() { Restore(); }
    cSelect(const cSelect&) = delete;
    cSelect& operator=(const cSelect&) = delete;
    bool Ok() const noexcept { return m_old != nullptr; }
    void Restore() noexcept {
        if (m_old)
            ::SelectObject(m_dc, m_old);
        m_old = nullptr;
    }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

} // namespace win32
