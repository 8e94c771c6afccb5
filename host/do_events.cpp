// One pass over the thread's message queue.
#include "host/do_events.h"

#include <windows.h>

namespace host {

namespace {
void pvDispatch(MSG& msg) noexcept {
    // Keyboard navigation between a form's controls: Tab, and Space on the focused button.
    HWND top = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (top && ::IsDialogMessageA(top, &msg))
        return;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
}
} // namespace

void DoEvents() noexcept {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        pvDispatch(msg);
    }
}

int RunMessageLoop() noexcept {
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageA(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        pvDispatch(msg);
    }
    return static_cast<int>(msg.wParam);
}

} // namespace host
