// The reader helpers that only hand over to the system: opening and removing files by name, and
// asking whether a library exports a function.
#pragma once
#include "platform/files.h"

#include <string>

plat::hFile OpenFileHandle(const std::string& fileName, bool forReading, bool forceWide) noexcept;
bool RemoveFile(const std::string& fileName, bool forceWide) noexcept;
bool IsDllFunctionAvailable(const char* library, const char* function) noexcept;
