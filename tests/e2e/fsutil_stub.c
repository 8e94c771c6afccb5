/* Stands in for the system's fsutil in the end-to-end tests' Wine prefixes. It appends the command
   line it was started with to C:\fsutil-stub\calls.txt and the system directory as Wine reports it
   to sysdir.txt, then behaves as C:\fsutil-stub\config.txt
   says ("exit=N sleep=MS poke=0|1") so a test can see exactly what the program delivered and steer
   the outcome it reports. With poke=1 it also invalidates the program's window while it runs and
   records in poke.txt whether the program repainted it and answered messages meanwhile, whether its
   "Set" button was disabled, and it delivers a second "Set" click straight to the window (as a
   keyboard shortcut would, past the disabled button), which must start nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void append_line(const char* path, const char* text) {
    HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    if (f == INVALID_HANDLE_VALUE)
        return;
    WriteFile(f, text, (DWORD)strlen(text), &written, NULL);
    WriteFile(f, "\n", 1, &written, NULL);
    CloseHandle(f);
}

static unsigned long option(const char* config, const char* name) {
    const char* p = strstr(config, name);
    return p ? strtoul(p + strlen(name), NULL, 10) : 0;
}

/* Invalidates the window and waits for its update region to empty: only a thread that handles
   its messages paints. Returns the milliseconds spent, or -1 when the window was not repainted. */
static long poke(HWND hwnd, unsigned long budget_ms, int* answered) {
    DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    RedrawWindow(hwnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    while (GetTickCount() - start < budget_ms) {
        if (!GetUpdateRect(hwnd, NULL, FALSE))
            break;
        Sleep(20);
    }
    if (GetUpdateRect(hwnd, NULL, FALSE))
        return -1;
    *answered = SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &result) != 0;
    return (long)(GetTickCount() - start);
}

int main(void) {
    char config[256] = {0};
    char line[128];
    unsigned long exit_code, sleep_ms, do_poke;
    DWORD start = GetTickCount();
    FILE* f = fopen("C:\\fsutil-stub\\config.txt", "r");
    if (f) {
        if (!fgets(config, sizeof config, f))
            config[0] = 0;
        fclose(f);
    }
    exit_code = option(config, "exit=");
    sleep_ms = option(config, "sleep=");
    /* Only the first run pokes: a program that wrongly starts fsutil again on the stub's click
       must not be clicked again by that second run, on and on. */
    do_poke =
        option(config, "poke=") != 0 && GetFileAttributesA("C:\\fsutil-stub\\poke.txt") == INVALID_FILE_ATTRIBUTES;
    {
        /* Our console window would cover the program's window on the test's screenshots and take
           the keys meant for its message box. */
        HWND console = GetConsoleWindow();
        if (console)
            ShowWindow(console, SW_HIDE);
    }
    append_line("C:\\fsutil-stub\\calls.txt", GetCommandLineA());
    {
        char sysdir[MAX_PATH + 1] = {0};
        UINT n = GetSystemDirectoryA(sysdir, sizeof sysdir);
        append_line("C:\\fsutil-stub\\sysdir.txt", n > 0 && n < sizeof sysdir ? sysdir : "?");
    }
    if (do_poke) {
        HWND hwnd = FindWindowA(NULL, "Quorvane - Velmora");
        HWND button = hwnd ? FindWindowExA(hwnd, NULL, "Button", "Set") : NULL;
        int answered = 0, enabled = -1;
        long ms = hwnd ? poke(hwnd, sleep_ms / 2, &answered) : -2;
        if (button)
            enabled = IsWindowEnabled(button) ? 1 : 0;
        snprintf(line, sizeof line, "window=%d repainted=%d ms=%ld answered=%d set-enabled=%d", hwnd != NULL, ms >= 0,
                 ms, answered, enabled);
        /* Written before the click, so a run that the click might start sees it and stays quiet. */
        append_line("C:\\fsutil-stub\\poke.txt", line);
        if (button)
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button);
    }
    if (GetTickCount() - start < sleep_ms)
        Sleep(sleep_ms - (GetTickCount() - start));
    append_line("C:\\fsutil-stub\\ended.txt", "ended");
    return (int)exit_code;
}
