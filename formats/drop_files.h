// Reading the file list of a drop or a paste: a DROPFILES header (offset of the names, and whether
// they are UTF-16) followed by zero-terminated names and an empty one. Kept portable so the
// parsing is tested on every build; only getting the block is the platform's job.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The names of the list, as UTF-8. ANSI names are converted from the system code page. False when
// the block is too short for its header or its names start outside it. `wide` tells how the
// names were stored.
bool ParseDropFiles(const std::vector<uint8_t>& block, std::vector<std::string>& names, bool& wide);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint16_t* units, size_t count);
