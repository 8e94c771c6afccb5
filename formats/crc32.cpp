// The CRC-32 table is built once per process, on first use.
#include "formats/crc32.h"

#include <array>

uint32_t Crc32(const uint8_t* data, size_t size) noexcept {
    // A function-local static is initialised once, on first call. Entry i is byte i put through
    // eight shift-and-xor steps of the reflected polynomial.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end, so an empty input gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
