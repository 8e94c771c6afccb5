// The pixel rows view shared by the readers and the image buffer, and the decision whether 32-bit
// pixels carry alpha and whether it is premultiplied.
#pragma once
#include <cstddef>
#include <cstdint>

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
