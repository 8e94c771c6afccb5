// Row expansion for the icon and bitmap readers. Fields narrower than 8 bits are widened by
// repeating their top bits, so full intensity stays 255 and zero stays 0.
#include "formats/dib_rows.h"

#include <cstring>

cDibRowExpander::cDibRowExpander(uint32_t bitCount, const uint8_t* palette, uint32_t paletteCount,
                                 const uint32_t* masks) noexcept
    : m_bitCount(bitCount) {
    switch (bitCount) {
    case 1:
    case 2:
    case 4:
    case 8: {
        // Only entries the bit count can index are copied: 8 bits with paletteCount 300 copies
        // 256, while 4 bits with 3 copies 3 and leaves indexes 3 to 15 black.
        const uint32_t n = paletteCount < (1u << bitCount) ? paletteCount : (1u << bitCount);
        // A null palette leaves every index black. Only three bytes per entry are copied, so the
        // fourth byte of each colour stays 0.
        for (uint32_t i = 0; palette && i < n; ++i) {
            m_colors[i][0] = palette[i * 4];
            m_colors[i][1] = palette[i * 4 + 1];
            m_colors[i][2] = palette[i * 4 + 2];
        }
        m_valid = true;
        break;
    }
    case 16:
    case 24:
    case 32:
        m_valid = true;
        break;
    default:
        // Any other bit count leaves m_valid false, so Expand writes nothing.
        return;
    }
    if (bitCount == 16 || bitCount == 32) {
        static const uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
        static const uint32_t k888[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        // Masks are given as red, green, blue, so m_fields[0] is red and m_fields[2] is blue.
        const uint32_t* m = masks ? masks : (bitCount == 16 ? k555 : k888);
        for (int i = 0; i < 3; ++i) {
            m_masks[i] = m[i];
            m_fields[i] = pvField(m[i]);
        }
        // m_plain32 is set only for 32 bits with exactly the default masks, so Expand can copy
        // bytes instead of shifting and scaling.
        m_plain32 = bitCount == 32 && m[0] == k888[0] && m[1] == k888[1] && m[2] == k888[2];
    }
}

cDibRowExpander::sField cDibRowExpander::pvField(uint32_t mask) noexcept {
    sField f;
    if (!mask)
        return f;
    // Trailing zeros become the shift and the run of ones after them the width: 0x03E0 gives shift
    // 5 and 5 bits. Set bits above a gap in the mask are ignored.
    while (!(mask & 1u)) {
        mask >>= 1;
        ++f.shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++f.bits;
    }
    return f;
}

uint8_t cDibRowExpander::pvScale(uint32_t value, const sField& f) noexcept {
    if (f.bits == 0)
        return 0;
    // The 32-bit case avoids shifting 1 by 32, which is undefined. Fields of 8 bits or more keep
    // their top 8 bits.
    uint32_t v = (value >> f.shift) & (f.bits >= 32 ? 0xFFFFFFFFu : ((1u << f.bits) - 1));
    if (f.bits >= 8)
        return uint8_t(v >> (f.bits - 8));
    // A 5-bit 31 becomes 248, then 248 | 7 = 255. A 1-bit 1 becomes 128, then 192, 240, 254 and
    // 255. Zero stays 0.
    uint32_t r = v << (8 - f.bits);
    for (uint32_t s = f.bits; s < 8; s += f.bits)
        r |= r >> s;
    return uint8_t(r);
}

void cDibRowExpander::Expand(const uint8_t* src, int32_t width, uint8_t* dst) const noexcept {
    if (!m_valid || width <= 0)
        return;
    const uint32_t n = uint32_t(width);
    switch (m_bitCount) {
    case 1:
    case 2:
    case 4:
    case 8: {
        // At 4 bits, two pixels share a byte: x = 0 takes shift 4 and x = 1 takes shift 0.
        const uint32_t perByte = 8 / m_bitCount;
        const uint32_t valueMask = (1u << m_bitCount) - 1;
        for (uint32_t x = 0; x < n; ++x) {
            // Most significant bits first: the leftmost pixel sits at the top of the byte.
            const uint32_t shift = (perByte - 1 - x % perByte) * m_bitCount;
            // Each palette entry is four bytes, so one copy also writes the zero fourth byte.
            std::memcpy(dst + size_t(x) * 4, m_colors[(src[x / perByte] >> shift) & valueMask], 4);
        }
        break;
    }
    case 16:
        for (uint32_t x = 0; x < n; ++x) {
            // Pixels are stored little-endian, and the output order is blue, green, red.
            const uint32_t v = uint32_t(src[x * 2]) | (uint32_t(src[x * 2 + 1]) << 8);
            uint8_t* p = dst + size_t(x) * 4;
            p[0] = pvScale(v, m_fields[2]);
            p[1] = pvScale(v, m_fields[1]);
            p[2] = pvScale(v, m_fields[0]);
            p[3] = 0;
        }
        break;
    case 24:
        for (uint32_t x = 0; x < n; ++x) {
            uint8_t* p = dst + size_t(x) * 4;
            p[0] = src[x * 3];
            p[1] = src[x * 3 + 1];
            p[2] = src[x * 3 + 2];
            p[3] = 0;
        }
        break;
    case 32:
        for (uint32_t x = 0; x < n; ++x) {
            uint8_t* p = dst + size_t(x) * 4;
            const uint8_t* s = src + size_t(x) * 4;
            if (m_plain32) {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
            } else {
                const uint32_t v =
                    uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
                p[0] = pvScale(v, m_fields[2]);
                p[1] = pvScale(v, m_fields[1]);
                p[2] = pvScale(v, m_fields[0]);
            }
            // The fourth byte is 0 at every depth, so the top byte of a 32-bit source pixel is not
            // carried over.
            p[3] = 0;
        }
        break;
    default:
        break;
    }
}
