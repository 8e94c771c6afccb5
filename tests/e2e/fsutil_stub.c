/* Stands in for the system's fsutil in the end-to-end tests' Wine prefixes. It appends the command
   line it was started with to C:\fsutil-stub\calls.txt and the system directory as Wine reports it
   to sysdir.txt, then behaves as C:\fsutil-stub\config.txt says ("exit=N sleep=MS poke=0|1
   console=MS") so a test can see exactly what the program delivered and steer the outcome it
   reports. With poke=1 it also invalidates the program's window while it runs and records in
   poke.txt whether the program repainted it and answered messages meanwhile, whether its "Set"
   button was disabled, and it delivers a second "Set" click straight to the window (as a keyboard
   shortcut would, past the disabled button), which must start nothing. With console=MS its console
   window, hidden while it runs, comes forward at the end and takes the keyboard, as fsutil's own
   console does; console.txt records whether it had the foreground. The stub then ends, but its
   console stays for MS more (a second copy of the stub keeps it), so the program's message box
   appears while the console still has the keyboard and must get it back once the console goes. */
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

/* How long the repaint may take before it counts as never: only a window that does not paint comes
   near it; a busy or emulated machine is slow, not broken. */
#define REPAINT_LIMIT_MS 120000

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
    *answered = SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 30000, &result) != 0;
    return (long)(GetTickCount() - start);
}

/* The second copy: it shares the console and keeps it on the screen a little longer. */
static int linger(const char* command_line) {
    const char* ms = strstr(command_line, "--linger ");
    Sleep(strtoul(ms + 9, NULL, 10));
    return 0;
}

static void keep_console(unsigned long ms) {
    char self[MAX_PATH + 1] = {0};
    char command_line[MAX_PATH + 64];
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    if (!GetModuleFileNameA(NULL, self, MAX_PATH))
        return;
    snprintf(command_line, sizeof command_line, "\"%s\" --linger %lu", self, ms);
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (CreateProcessA(self, command_line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

int main(void) {
    char config[256] = {0};
    char line[128];
    unsigned long exit_code, sleep_ms, do_poke, console_ms;
    DWORD start = GetTickCount();
    FILE* f;
    if (strstr(GetCommandLineA(), " --linger "))
        return linger(GetCommandLineA());
    f = fopen("C:\\fsutil-stub\\config.txt", "r");
    if (f) {
        if (!fgets(config, sizeof config, f))
            config[0] = 0;
        fclose(f);
    }
    exit_code = option(config, "exit=");
    sleep_ms = option(config, "sleep=");
    console_ms = option(config, "console=");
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
        long ms = hwnd ? poke(hwnd, REPAINT_LIMIT_MS, &answered) : -2;
        if (button)
            enabled = IsWindowEnabled(button) ? 1 : 0;
        snprintf(line, sizeof line, "window=%d repainted=%d ms=%ld answered=%d set-enabled=%d", hwnd != NULL, ms >= 0,
                 ms, answered, enabled);
        /* Written before the click, so a run that the click might start sees it and stays quiet. */
        append_line("C:\\fsutil-stub\\poke.txt", line);
        /* Sent, not posted: it is handled before this stub goes on, so before fsutil has ended,
           however slowly the program runs. */
        if (button) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button,
                                SMTO_NORMAL, 30000, &ignored);
        }
    }
    if (GetTickCount() - start < sleep_ms)
        Sleep(sleep_ms - (GetTickCount() - start));
    if (console_ms) {
        HWND console = GetConsoleWindow();
        int foreground = 0;
        /* Wine gives a 32-bit console program that a window program starts under WOW64 a console
           with no window of its own; one with a window stands in for what Windows shows. */
        if (!console && FreeConsole() && AllocConsole())
            console = GetConsoleWindow();
        if (console) {
            DWORD shown = GetTickCount();
            ShowWindow(console, SW_SHOWNORMAL);
            SetForegroundWindow(console);
            /* The window manager hands the focus over a moment later. */
            while (!(foreground = GetForegroundWindow() == console) && GetTickCount() - shown < 5000)
                Sleep(20);
        }
        snprintf(line, sizeof line, "console window=%d foreground=%d", console != NULL, foreground);
        append_line("C:\\fsutil-stub\\console.txt", line);
        keep_console(console_ms);
    }
    append_line("C:\\fsutil-stub\\ended.txt", "ended");
    return (int)exit_code;
}
