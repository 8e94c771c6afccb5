// The test log's file handle lives for the whole process; the process's end closes it. Nothing here
// can stop the program: a log that cannot be opened or written is simply not written.
#include "app/test_log.h"

#include <cstdarg>
#include <cstdio>
#include <windows.h>

namespace app {
namespace {
HANDLE g_log = INVALID_HANDLE_VALUE;
} // namespace

void OpenTestLog() noexcept {
    char path[MAX_PATH + 1] = {};
    const DWORD n = ::GetEnvironmentVariableA("VELMORA_TEST_LOG", path, MAX_PATH);
    if (n == 0 || n > MAX_PATH || g_log != INVALID_HANDLE_VALUE)
        return;
    // Only a file on a disk: a name in the device namespace (a volume, a disk, a port) or one that
    // turns out to be a pipe or a console is left alone.
    if (path[0] == '\\' && path[1] == '\\' && (path[2] == '.' || path[2] == '?') && path[3] == '\\')
        return;
    HANDLE log = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE && ::GetFileType(log) != FILE_TYPE_DISK) {
        ::CloseHandle(log);
        log = INVALID_HANDLE_VALUE;
    }
    g_log = log;
}

bool TestLogOn() noexcept { return g_log != INVALID_HANDLE_VALUE; }

void TestLog(const char* format, ...) noexcept {
    if (g_log == INVALID_HANDLE_VALUE)
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > static_cast<int>(sizeof line) - 2)
        n = static_cast<int>(sizeof line) - 2;
    line[n++] = '\n';
    DWORD written = 0;
    ::WriteFile(g_log, line, static_cast<DWORD>(n), &written, nullptr);
}

} // namespace app
