/* Stands in for the web browser in the end-to-end tests' Wine prefixes (installed as the prefix's
   winebrowser.exe, which the shell starts for web addresses). It appends the command line it was
   started with to C:\browser-stub\calls.txt, so a test sees which page the program asked the shell
   to open, and how often. A windows program: no console comes up to take the keyboard. */
#include <string.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR args, int show) {
    const char* line = GetCommandLineA();
    DWORD written = 0;
    HANDLE f;
    (void)instance;
    (void)previous;
    (void)args;
    (void)show;
    CreateDirectoryA("C:\\browser-stub", NULL);
    f = CreateFileA("C:\\browser-stub\\calls.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return 1;
    WriteFile(f, line, (DWORD)strlen(line), &written, NULL);
    WriteFile(f, "\n", 1, &written, NULL);
    CloseHandle(f);
    return 0;
}
