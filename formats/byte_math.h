// Byte arithmetic the readers and the image buffer share: padded row widths, byte order and
// 32-bit address sums that must not wrap.
#pragma once
#include <cstdint>
#include <vector>

// Bytes per row padded to a multiple of 4; 0 when the size does not fit 32 bits.
uint32_t ScanlineByteWidth(uint8_t bitCount, int32_t width) noexcept;
uint32_t SwapBytes32(uint32_t value) noexcept;
// address + offset as unsigned 32-bit numbers; 0 when the sum leaves 0 .. 2^32 - 1.
uint32_t OffsetAddress(uint32_t address, int32_t offset) noexcept;
template <typename T> bool ArrayHasData(const std::vector<T>& v) noexcept { return !v.empty(); }
