// Libraries loaded at run time, and calls into the zlib functions they export. The calling
// convention is a property of 32-bit x86 only; elsewhere every function is called the one way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

using hModule = uintptr_t;

hModule OpenLibrary(const char* name) noexcept;
void* FindSymbol(hModule module, const char* name) noexcept;
void CloseLibrary(hModule module) noexcept;

struct sZlibCandidate {
    const char* name;
    int number; // 2 for the preferred library, 1 for the older name
};
// The zlib libraries to try, in order of preference.
std::vector<sZlibCandidate> ZlibCandidates();
// For tests of a system without zlib: while hidden the list is empty, so detection finds nothing.
// A library a reader or writer already holds stays with it.
void HideZlib(bool hidden) noexcept;

// True where a function's convention must be found by looking at its machine code (32-bit x86).
bool CallingConventionMatters() noexcept;
// Copies up to `count` bytes of machine code starting at `fn` (following a leading jump) into
// `out`; returns how many could be read safely.
size_t ReadCode(const void* fn, uint8_t* out, size_t count) noexcept;

// Calls `fn` with `count` (0 to 5) pointer-sized arguments, the first argument first, and returns
// what the function left in its result register (only the low 32 bits mean anything for a function
// that returns a 32-bit value). On 32-bit x86 the stack pointer is put back after the call whether
// the function removed its arguments (stdcall) or left them to the caller (cdecl), so a misjudged
// convention cannot unbalance the stack. `lastError` is the system's error code after the call,
// cleared before it.
intptr_t CallWithArgs(void* fn, const intptr_t* args, int count, uint32_t& lastError) noexcept;

// Typed calls of zlib's functions; `isCdecl` chooses the convention where it matters.
int CallUncompress(void* fn, bool isCdecl, uint8_t* dst, unsigned long* dstLen, const uint8_t* src,
                   unsigned long srcLen) noexcept;
int CallCompress2(void* fn, bool isCdecl, uint8_t* dst, unsigned long* dstLen, const uint8_t* src, unsigned long srcLen,
                  int level) noexcept;
int CallCompress(void* fn, bool isCdecl, uint8_t* dst, unsigned long* dstLen, const uint8_t* src,
                 unsigned long srcLen) noexcept;
unsigned long CallCrc32(void* fn, bool isCdecl, unsigned long crc, const uint8_t* buf, unsigned int len) noexcept;

} // namespace plat
