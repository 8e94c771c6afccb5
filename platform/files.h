// File access for the loaders and the writer. Names are UTF-8 in portable code; on Windows they
// go to the wide-character calls, or to the ANSI calls in the system code page when wide is not asked for.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

using hFile = intptr_t;
constexpr hFile kInvalidFile = -1;

// True when the system takes wide-character file names (IsWindowUnicode of the desktop window).
bool IsWideSystem() noexcept;

// Reading: shared for reading, existing files only. Writing: created or truncated, keeping an
// existing file's attributes.
hFile OpenFile(const std::string& name, bool forReading, bool useWide) noexcept;
void CloseFile(hFile file) noexcept;
// Reads up to `count` bytes; `got` tells how many arrived. False on an I/O error.
bool ReadFile(hFile file, void* buffer, uint32_t count, uint32_t& got) noexcept;
bool WriteFile(hFile file, const void* buffer, uint32_t count) noexcept;
bool SeekFile(hFile file, uint32_t position) noexcept;
// Size in bytes, or -1 when it cannot be told.
int64_t FileSize(hFile file) noexcept;
// What a name stands for when it is to be read, so that a failed load can say why: nothing there, a
// folder, a file that cannot be opened for reading (no permission, or held by another program), or
// a file that opens.
enum class eFileState { Readable, Missing, Directory, Unreadable };
eFileState ProbeFile(const std::string& name, bool useWide) noexcept;
// Resets the attributes to normal and deletes; true when the file is gone.
bool DeletePath(const std::string& name, bool useWide) noexcept;
// Pushes what was written to the disk, so that a later rename cannot expose an empty file.
bool FlushFile(hFile file) noexcept;
// Renames `from` to `to` in one step, replacing an existing `to`: a reader finds the old file or
// the new one, never a mixture. Both must lie on one volume. Names in wide characters.
bool ReplacePath(const std::string& from, const std::string& to) noexcept;

} // namespace plat
