// The window procedure of a class whose windows each belong to one C++ object: the object arrives as
// CreateWindowEx's parameter, is kept in the window's user data, learns its handle at WM_NCCREATE
// and handles every message from then on, until WM_NCDESTROY detaches it. Messages before it, or for
// a window without an object, go to the default procedure.
#pragma once
#include <windows.h>

namespace host {

// Named from inside T (its static window procedure), so the members may be private.
template <class T, HWND T::*Hwnd, LRESULT (T::*Handle)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ObjectWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    T* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self)
            self->*Hwnd = hwnd;
    } else {
        self = reinterpret_cast<T*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    if (!self)
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // The window's last message: the object lets go of it and may outlive it.
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->*Hwnd = nullptr;
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
    // Nothing may unwind through the system's code that called us.
    try {
        return (self->*Handle)(msg, wp, lp);
    } catch (...) {
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
}

} // namespace host
