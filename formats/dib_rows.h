// Expansion of stored device-independent bitmap rows (1 to 32 bits per pixel, palette or bit
// fields) into the image buffer's byte order. Shared by the icon reader and the bitmap reader.
#pragma once
#include <cstdint>

class cDibRowExpander {
public:
    // `palette` holds `paletteCount` four-byte entries (blue, green, red, unused) for bit counts up
    // to 8; an index beyond them reads as black. `masks` (red, green, blue) apply to 16 and 32 bits;
    // null means the uncompressed layouts 5-5-5 and 8-8-8.
    cDibRowExpander(uint32_t bitCount, const uint8_t* palette, uint32_t paletteCount,
                    const uint32_t* masks = nullptr) noexcept;

    // False for a bit count no bitmap uses.
    bool Valid() const noexcept { return m_valid; }

    // Writes `width` pixels as blue, green, red, 0 to `dst`, reading ScanlineByteWidth(bitCount,
    // width) bytes (or fewer) from `src`; the caller has checked that they exist.
    void Expand(const uint8_t* src, int32_t width, uint8_t* dst) const noexcept;

private:
    struct sField {
        uint32_t shift = 0;
        uint32_t bits = 0;
    };
    static sField pvField(uint32_t mask) noexcept;
    static uint8_t pvScale(uint32_t value, const sField& f) noexcept;

    uint32_t m_bitCount;
    bool m_valid = false;
    bool m_plain32 = false;        // 8-8-8 in the usual places: a straight copy
    uint8_t m_colors[256][4] = {}; // blue, green, red, 0; black beyond the palette
    uint32_t m_masks[3] = {};
    sField m_fields[3];
};
