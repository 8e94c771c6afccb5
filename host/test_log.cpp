// The test log's file handle lives for the whole process; the process's end closes it.
#include "host/test_log.h"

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
    // A zero count means the variable is unset, and a count above MAX_PATH is the size the path
    // would need, so it did not fit; a log already open is kept.
    if (n == 0 || n > MAX_PATH || g_log != INVALID_HANDLE_VALUE)
        return;
    // OPEN_ALWAYS creates the file when absent, and FILE_APPEND_DATA makes every write land at its
    // end.
    g_log = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // vsnprintf returns the full length, so a longer message is cut to 2046 characters, leaving
    // index 2046 for the newline.
    if (n > static_cast<int>(sizeof line) - 2)
        n = static_cast<int>(sizeof line) - 2;
    line[n++] = '\n';
    DWORD written = 0;
    ::WriteFile(g_log, line, static_cast<DWORD>(n), &written, nullptr);
}

} // namespace app
