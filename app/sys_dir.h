// ModSysDir: the system directory as a string, growing its buffer when the path does not fit.
#pragma once
#include <string>

#include <windows.h>

namespace app {

using tGetSystemDirectoryA = UINT(WINAPI*)(LPSTR buffer, UINT size);

// The system directory's path without a trailing backslash, or "" when it cannot be read.
std::string GetSysDir() noexcept;

// The same with the system call supplied, so the growth rule can be exercised.
std::string GetSysDirWith(tGetSystemDirectoryA getSystemDirectory) noexcept;

} // namespace app
