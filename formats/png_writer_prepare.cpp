// The PNG writer's analysis: which colour type the pixels allow, the palette and its order, the
// transparent key, the un-premultiplied sample rows and their filtering. Output lives in png_writer.cpp.
#include "formats/png_writer.h"

#include "formats/image_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VELMORA_PNG_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kMaxPalette = 256;

inline int32_t pvPixelValue(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Straight colour from a premultiplied one. A colour above its alpha is not premultiplied data and
// would come out above 255; the caller turns that into a failed save rather than a wrapped byte.
inline bool pvUnpremultiply(uint32_t c, uint32_t a, uint8_t& out) {
    if (c > a)
        return false;
    out = uint8_t(c * 255 / a);
    return true;
}

inline uint8_t pvPaeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Paeth-filters bytes [stride, end) of a row in place, right to left: every byte is predicted from
// bytes to its left (still unfiltered) and from the row above. Returns where the bytes left for
// the plain loop end. Eight bytes at a time in 16-bit lanes, ties decided as pvPaeth decides them.
size_t pvPaethBlocks(uint8_t* row, const uint8_t* up, size_t stride, size_t end) {
#ifdef VELMORA_PNG_SSE2
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    auto select = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    while (end >= stride + 8) {
        end -= 8;
        const __m128i a = load(row + end - stride), b = load(up + end), c = load(up + end - stride);
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + end));
        const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i pred = select(_mm_cmpeq_epi16(smallest, pb), b, c);
        pred = select(_mm_cmpeq_epi16(smallest, pa), a, pred);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + end), _mm_sub_epi8(x, _mm_packus_epi16(pred, pred)));
    }
#else
    (void)row;
    (void)up;
    (void)stride;
#endif
    return end;
}

// Memory row of PNG row r: the buffer is bottom-up.
inline const uint8_t* pvSourceRow(const IImageBuffer& dib, int32_t r) {
    return dib.BitsPointer() + size_t(dib.Height() - 1 - r) * size_t(dib.scanWidth());
}

} // namespace

int32_t cPNGwriter::pvFindColor(int32_t value, bool& found) const noexcept {
    // Bisection over the sorted list; the answer is the entry's index or where it belongs.
    int32_t low = 0, high = int32_t(m_colors.size()) - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int32_t v = m_colors[size_t(middle)].value;
        if (v == value) {
            found = true;
            return middle;
        }
        if (v < value)
            low = middle + 1;
        else
            high = middle - 1;
    }
    found = false;
    return low;
}

cPNGwriter::eStep cPNGwriter::pvPreparePalette(const IImageBuffer& dib, bool alpha) {
    const int32_t width = dib.Width(), height = dib.Height();
    m_colors.clear();
    m_colors.reserve(kMaxPalette);

    // Neighbouring pixels repeat more often than not; remembering the last value skips most searches.
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* p = pvSourceRow(dib, r);
        bool haveLast = false;
        int32_t last = 0;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const int32_t v = pvPixelValue(p);
            if (haveLast && v == last)
                continue;
            bool found = false;
            const int32_t at = pvFindColor(v, found);
            if (!found) {
                if (m_colors.size() == kMaxPalette)
                    return eStep::NotApplicable;
                m_colors.insert(m_colors.begin() + at, sColor{v, alpha ? p[3] : uint8_t(255)});
            }
            haveLast = true;
            last = v;
        }
    }

    const size_t count = m_colors.size();
    size_t nonOpaque = 0, lastNonOpaque = 0;
    bool allGrey = true;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = uint32_t(m_colors[i].value);
        if (m_colors[i].alpha != 255) {
            ++nonOpaque;
            lastNonOpaque = i;
        }
        if ((v & 0xFF) != (v >> 8 & 0xFF) || (v & 0xFF) != (v >> 16 & 0xFF))
            allGrey = false;
    }
    m_transparentKey = nonOpaque == 0 ? -1 : nonOpaque == 1 ? int32_t(lastNonOpaque) + 1 : 0;
    m_colorType = 3;
    // Grey with a key level holds opaque and fully transparent pixels only: a partly transparent
    // entry keeps its alpha in the palette's tRNS instead of being written opaque.
    const bool keyable = nonOpaque == 0 || (nonOpaque == 1 && m_colors[lastNonOpaque].alpha == 0);
    if (keyable && allGrey) {
        m_colorType = 0;
        if (alpha)
            pvChooseGreyKey();
    }

    if (!pvAllocateRows(uint32_t(width), 1))
        return eStep::Fault;

    if (m_colorType == 0) {
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = pvSourceRow(dib, r);
            uint8_t* o = pvRawRow(r);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                if (p[3] != 0) {
                    o[x] = p[0];
                } else {
                    // A transparent pixel needs a key level to stand for it; without one the
                    // image cannot be grey, and true colour takes over.
                    if (m_transparentKey < 0)
                        return eStep::NotApplicable;
                    o[x] = uint8_t(m_transparentKey);
                }
            }
        }
        return eStep::Ok;
    }

    // Palette order: the non-opaque entries first, so tRNS only needs to cover them; the opaque
    // entries fill the palette from its end downwards.
    std::vector<uint8_t> index(count);
    if (m_transparentKey == -1) {
        for (size_t i = 0; i < count; ++i)
            index[i] = uint8_t(i);
    } else {
        size_t front = 0, back = count - 1;
        for (size_t i = 0; i < count; ++i)
            index[i] = uint8_t(m_colors[i].alpha != 255 ? front++ : back--);
    }

    m_palette.assign(count * 3, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = uint32_t(m_colors[i].value);
        const uint32_t a = m_colors[i].alpha;
        uint8_t* rgb = &m_palette[size_t(index[i]) * 3];
        const uint32_t red = v >> 16 & 0xFF, green = v >> 8 & 0xFF, blue = v & 0xFF;
        if (a == 255) {
            rgb[0] = uint8_t(red);
            rgb[1] = uint8_t(green);
            rgb[2] = uint8_t(blue);
        } else if (a != 0) {
            if (!pvUnpremultiply(red, a, rgb[0]) || !pvUnpremultiply(green, a, rgb[1]) ||
                !pvUnpremultiply(blue, a, rgb[2]))
                return eStep::Fault;
        }
    }
    if (m_transparentKey != -1) {
        m_trns.assign(nonOpaque, 0);
        for (size_t i = 0; i < count; ++i)
            if (m_colors[i].alpha != 255)
                m_trns[index[i]] = m_colors[i].alpha;
    }

    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* p = pvSourceRow(dib, r);
        uint8_t* o = pvRawRow(r);
        int32_t last = 0;
        uint8_t lastIndex = 0;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const int32_t v = pvPixelValue(p);
            if (x == 0 || v != last) {
                bool found = false;
                lastIndex = index[size_t(pvFindColor(v, found))];
                last = v;
            }
            o[x] = lastIndex;
        }
    }
    return eStep::Ok;
}

bool cPNGwriter::pvChooseGreyKey() {
    // The key must be a level no visible pixel is written with. A black entry only blocks level 0
    // when it is visible: fully transparent black is what the key will stand for.
    bool used[256] = {};
    for (const sColor& c : m_colors) {
        const uint8_t grey = uint8_t(uint32_t(c.value) & 0xFF);
        if (grey != 0)
            used[grey] = true;
        else if (c.alpha != 0)
            used[0] = true;
    }
    if (!used[0]) {
        m_transparentKey = 0;
        return true;
    }
    for (size_t level = 1; level < m_colors.size(); ++level) {
        if (!used[level]) {
            m_transparentKey = int32_t(level);
            return true;
        }
    }
    return false; // every level in range is taken: no entry is transparent, the key stays as it was
}

cPNGwriter::eStep cPNGwriter::pvPrepareTrueColor(const IImageBuffer& dib, bool alpha) {
    const int32_t width = dib.Width(), height = dib.Height();
    m_transparentKey = -1;
    m_palette.clear();
    m_trns.clear();
    m_colorType = alpha ? 6 : 2;

    if (alpha) {
        // A colour key can replace the alpha channel only when every pixel is fully opaque or
        // fully transparent black, and some grey level v is free in one channel of the opaque ones.
        bool allOrNothing = true;
        bool seen[3][256] = {};
        for (int32_t r = 0; r < height && allOrNothing; ++r) {
            const uint8_t* p = pvSourceRow(dib, r);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                if (p[3] == 255) {
                    seen[0][p[0]] = seen[1][p[1]] = seen[2][p[2]] = true;
                } else if (p[3] != 0 || p[0] != 0 || p[1] != 0 || p[2] != 0) {
                    allOrNothing = false;
                    break;
                }
            }
        }
        for (int channel = 0; allOrNothing && channel < 3 && m_transparentKey < 0; ++channel) {
            for (int32_t v = 0; v < 256; ++v) {
                if (!seen[channel][v]) {
                    m_transparentKey = v * 65536 + v * 256 + v;
                    m_colorType = 2;
                    break;
                }
            }
        }
    }

    const uint32_t bpp = m_colorType == 6 ? 4 : 3;
    if (uint32_t(width) > UINT32_MAX / 4 - 1 || !pvAllocateRows(uint32_t(width) * bpp, bpp))
        return eStep::Fault;
    const uint8_t key = m_transparentKey < 0 ? 255 : uint8_t(m_transparentKey & 0xFF);

    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* p = pvSourceRow(dib, r);
        uint8_t* o = pvRawRow(r);
        for (int32_t x = 0; x < width; ++x, p += 4, o += bpp) {
            const uint32_t a = p[3];
            if (a == 255) {
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                if (bpp == 4)
                    o[3] = 255;
            } else if (a == 0) {
                std::memset(o, bpp == 4 ? 0 : key, bpp);
            } else {
                if (!pvUnpremultiply(p[2], a, o[0]) || !pvUnpremultiply(p[1], a, o[1]) ||
                    !pvUnpremultiply(p[0], a, o[2]))
                    return eStep::Fault;
                if (bpp == 4)
                    o[3] = uint8_t(a);
            }
        }
    }
    return eStep::Ok;
}

bool cPNGwriter::pvAllocateRows(uint32_t rowBytes, uint32_t filterStride) {
    // zlib's lengths are 32-bit on the product; rows that do not fit one call are not written.
    const uint64_t size = (uint64_t(rowBytes) + 1) * uint64_t(m_height);
    if (size > UINT32_MAX / 2 || size > SIZE_MAX / 2)
        return false;
    m_rowBytes = rowBytes;
    m_filterStride = filterStride;
    if (size > m_rowsSize) {
        m_rows.reset(); // the old block goes first, so both never have to fit at once
        m_rows.reset(new uint8_t[size_t(size)]);
        m_rowsSize = size_t(size);
    }
    return true;
}

void cPNGwriter::pvFilterRows() noexcept {
    // Palette and grey rows compress best unfiltered; true-colour rows get Paeth on every row.
    // Filtering runs in place from the last row up and from the right end of each row leftwards,
    // so the neighbours a byte is predicted from are still unfiltered when it is reached.
    const bool paeth = m_colorType == 2 || m_colorType == 6;
    const size_t rowBytes = m_rowBytes, stride = m_filterStride;
    for (int32_t r = m_height - 1; r >= 0; --r) {
        uint8_t* row = pvRawRow(r);
        row[-1] = paeth ? 4 : 0;
        if (!paeth)
            continue;
        if (r == 0) {
            // Nothing above: Paeth reduces to the left neighbour.
            for (size_t i = rowBytes; i-- > stride;)
                row[i] = uint8_t(row[i] - row[i - stride]);
            continue;
        }
        const uint8_t* up = pvRawRow(r - 1);
        for (size_t i = pvPaethBlocks(row, up, stride, rowBytes); i-- > stride;)
            row[i] = uint8_t(row[i] - pvPaeth(row[i - stride], up[i], up[i - stride]));
        for (size_t i = 0; i < stride && i < rowBytes; ++i)
            row[i] = uint8_t(row[i] - up[i]);
    }
}
