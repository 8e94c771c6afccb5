// VelmoraDesigner's entry point: OLE for drops, visual styles, the window with the form named on
// the command line, and the message loop with the window's keys and dialog navigation.
#include "designer/frm_designer.h"
#include "host/test_log.h"
#include "theme/xp_theme_support.h"

#include <ole2.h>
#include <shellapi.h>
#include <windows.h>

namespace {

// The first argument after the program's name, as UTF-8; empty when there is none.
std::string pvFormArgument() {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::string path;
    if (argc > 1) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            path.assign(size_t(n), '\0');
            ::WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, &path[0], n, nullptr, nullptr);
            path.resize(size_t(n - 1));
        }
    }
    ::LocalFree(argv);
    return path;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    app::OpenTestLog();
    // Drops need OLE on this thread; without it the designer still works, without drops.
    const bool ole = SUCCEEDED(::OleInitialize(nullptr));
    theme::InitVisualStyles();
    int code = 1;
    {
        designer::FrmDesigner window;
        if (window.Create(pvFormArgument())) {
            MSG msg;
            while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                if (window.Hwnd() && ::TranslateAcceleratorA(window.Hwnd(), window.Accelerators(), &msg))
                    continue;
                if (window.Hwnd() && ::IsDialogMessageA(window.Hwnd(), &msg))
                    continue;
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            code = int(msg.wParam);
        }
    }
    if (ole)
        ::OleUninitialize();
    return code;
}
