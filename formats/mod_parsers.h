// Small stateless helpers shared by the readers, the writer and the image buffer: alpha
// classification, zlib detection, file opening, grey-scale weights and byte arithmetic.
#pragma once
#include "platform/files.h"

#include <cstdint>
#include <string>
#include <vector>

// A two-dimensional byte view of 32-bpp pixel memory: byte within a row, then row (row 0 = first
// row in memory, the bottom line of a bottom-up image).
struct sPixelRows {
    uint8_t* bits = nullptr;
    int32_t bytesPerRow = 0;
    int32_t rows = 0;
    uint8_t* Row(int32_t row) const { return bits + size_t(row) * size_t(bytesPerRow); }
};

// Decides whether 32-bpp pixels carry alpha and whether it is premultiplied: `code` becomes
// 1 (no alpha), 6 (straight) or 7 (premultiplied); -1 on entry skips the scan. With `modify`, an
// image without alpha is made opaque and straight alpha is premultiplied.
void ClassifyAlphaChannel(const sPixelRows& pixels, bool modify, bool& hasAlpha, int32_t& code) noexcept;

struct sZlibInfo {
    std::string name;   // the library that qualified
    int number = 0;     // 2 preferred library, 1 older name, 0 none
    bool isCdecl = true;
    bool hasCompress2 = false;
};
// Finds a zlib library that exports crc32. Unless `availabilityOnly`, also works out the calling
// convention of crc32 on systems where it matters. Leaves no library loaded.
bool DetectZlib(sZlibInfo& info, bool availabilityOnly) noexcept;
// The convention decision on a run of machine code: 1 cdecl (plain return), 0 stdcall (return
// popping 12 bytes), -1 when no return instruction was found in the bytes given.
int ClassifyCallingConvention(const uint8_t* code, size_t count) noexcept;

plat::hFile OpenFileHandle(const std::string& fileName, bool forReading, bool forceWide) noexcept;
bool RemoveFile(const std::string& fileName, bool forceWide) noexcept;
bool IsDllFunctionAvailable(const char* library, const char* function) noexcept;

void GrayScaleWeights(int32_t formula, float& red, float& green, float& blue) noexcept;
// Bytes per row padded to a multiple of 4; 0 when the size does not fit 32 bits.
uint32_t ScanlineByteWidth(uint8_t bitCount, int32_t width) noexcept;
uint32_t SwapBytes32(uint32_t value) noexcept;
// address + offset as unsigned 32-bit numbers; 0 when the sum leaves 0 .. 2^32 - 1.
uint32_t OffsetAddress(uint32_t address, int32_t offset) noexcept;
template <typename T> bool ArrayHasData(const std::vector<T>& v) noexcept { return !v.empty(); }
