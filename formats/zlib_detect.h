// Finding a zlib library at run time, and the calling convention of its functions where that is a
// property of the machine (32-bit x86): a caller-cleans build and a callee-cleans build both exist.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct sZlibInfo {
    std::string name; // the library that qualified
    int number = 0;   // 2 preferred library, 1 older name, 0 none
    bool isCdecl = true;
    bool hasCompress2 = false;
};
// Finds a zlib library that exports crc32. Unless `availabilityOnly`, also works out the calling
// convention of crc32 on systems where it matters. Leaves no library loaded.
bool DetectZlib(sZlibInfo& info, bool availabilityOnly) noexcept;
// The convention decision on a run of machine code: cdecl at a plain return, stdcall at a return
// that pops the 12 bytes of crc32's arguments, whichever comes first.
enum class eCallingConvention { Cdecl, Stdcall, NoReturnFound };
eCallingConvention ClassifyCallingConvention(const uint8_t* code, size_t count) noexcept;
