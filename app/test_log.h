// An event log for the end-to-end tests, written only when VELMORA_TEST_LOG names a file: where
// the controls landed, paints, the steps of "Set" and the messages shown. Off, it costs a flag test.
// The shipped programs keep it as a diagnostic: it writes nowhere unless asked, and a file that
// cannot be opened or written is ignored.
#pragma once

namespace app {

// Opens the log named by the environment, if any. Call once at start-up.
void OpenTestLog() noexcept;
bool TestLogOn() noexcept;
// One line, printf-style; written through at once so a test reading the file sees it.
void TestLog(const char* format, ...) noexcept;

} // namespace app
