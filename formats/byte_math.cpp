// Padded row widths, byte swapping and checked address sums.
#include "formats/byte_math.h"

// A negative width gives 0, the same result as a size too large for 32 bits.
uint32_t ScanlineByteWidth(uint8_t bitCount, int32_t width) noexcept {
    if (width < 0)
        return 0;
    // Adding 31 and clearing the low five bits rounds up to whole 32-bit words: width 5 at 24 bits
    // gives 120 + 31 = 151 bits, cut to 128, so 16 bytes.
    const uint64_t bits = uint64_t(width) * bitCount + 31;
    const uint64_t bytes = (bits & ~uint64_t(31)) / 8;
    return bytes > 0xFFFFFFFFu ? 0 : uint32_t(bytes);
}

uint32_t SwapBytes32(uint32_t v) noexcept {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t OffsetAddress(uint32_t address, int32_t offset) noexcept {
    // Both sides are widened to 64 bits, so the sum cannot wrap before the range check.
    const int64_t sum = int64_t(address) + offset;
    return (sum < 0 || sum > int64_t(0xFFFFFFFFu)) ? 0 : uint32_t(sum);
}
