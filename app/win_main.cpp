// The executable's entry point: the test log, Main, then the message loop until the window ends it.
#include "app/md_startup.h"
#include "host/do_events.h"
#include "host/test_log.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    app::OpenTestLog();
    if (!app::Main())
        return 1;
    return host::RunMessageLoop();
}
