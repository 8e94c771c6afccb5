// The PNG reader's back half: raw data size, Adam7 passes, filter reversal row by row, and the
// conversion of every colour type and depth into premultiplied bottom-up BGRA. Rows are converted
// straight after they are unfiltered, while they are still in the cache, and written directly
// into the image buffer: there is no intermediate image.
#include "formats/png_parser.h"

#include "formats/image_buffer.h"
#include "formats/png_unfilter.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VELMORA_PNG_SSE2 1
#include <emmintrin.h>
#endif

namespace {

struct sPass {
    uint32_t rowStart, colStart, rowStep, colStep;
};
// Adam7's seven passes, then one pass over every pixel for images that are not interlaced.
constexpr sPass kPasses[8] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                              {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}, {0, 0, 1, 1}};
constexpr int32_t kWholeImage = 7;

uint32_t pvPassColumns(const sPass& p, uint32_t width) {
    return width / p.colStep + (p.colStart < width % p.colStep ? 1 : 0);
}
uint32_t pvPassRows(const sPass& p, uint32_t height) {
    return height / p.rowStep + (p.rowStart < height % p.rowStep ? 1 : 0);
}

uint32_t pvChannels(uint8_t colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// (c x a) / 255 rounded down, the premultiplication every pixel gets.
inline uint8_t pvPremul(uint32_t c, uint32_t a) { return uint8_t(c * a / 255); }

inline void pvPutPixel(uint8_t* out, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) {
        out[0] = uint8_t(b);
        out[1] = uint8_t(g);
        out[2] = uint8_t(r);
        out[3] = 255;
    } else {
        out[0] = pvPremul(b, a);
        out[1] = pvPremul(g, a);
        out[2] = pvPremul(r, a);
        out[3] = uint8_t(a);
    }
}

void pvConvertRGBA8(const uint8_t* src, uint32_t n, uint8_t* out) {
    uint32_t i = 0;
#ifdef VELMORA_PNG_SSE2
    // Four pixels at a time in 16-bit lanes: c x a, then / 255 as (x + 1 + (x >> 8)) >> 8, which is
    // exact for every product of two bytes. Alpha is multiplied by 255 so that it comes out as itself.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alpha255 = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    for (; i + 4 <= n; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        __m128i half[2] = {_mm_unpacklo_epi8(px, zero), _mm_unpackhi_epi8(px, zero)};
        for (__m128i& h : half) {
            __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, 0xFF), 0xFF);
            a = _mm_or_si128(_mm_andnot_si128(alphaLane, a), alpha255);
            __m128i x = _mm_mullo_epi16(h, a);
            x = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
            // R G B A -> B G R A
            h = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xC6), 0xC6);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(half[0], half[1]));
    }
#endif
    for (; i < n; ++i)
        pvPutPixel(out + 4 * i, src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]);
}

void pvConvertRGB8(const uint8_t* src, uint32_t n, uint8_t* out, int32_t key) {
    if (key == -1) {
        for (uint32_t i = 0; i < n; ++i, src += 3, out += 4) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
            out[3] = 255;
        }
        return;
    }
    const uint32_t kr = uint32_t(key) >> 16 & 255, kg = uint32_t(key) >> 8 & 255, kb = uint32_t(key) & 255;
    for (uint32_t i = 0; i < n; ++i, src += 3, out += 4) {
        // Transparent pixels are written too: an interlaced image converts into a scratch row that
        // still holds the previous row's pixels.
        if (src[0] == kr && src[1] == kg && src[2] == kb) {
            std::memset(out, 0, 4);
            continue;
        }
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
        out[3] = 255;
    }
}

void pvConvertGreyAlpha8(const uint8_t* src, uint32_t n, uint8_t* out) {
    for (uint32_t i = 0; i < n; ++i, src += 2, out += 4)
        pvPutPixel(out, src[0], src[0], src[0], src[1]);
}

} // namespace

// Everything is counted in 64 bits and refused when the total does not fit 32 bits, which a
// header within the pixel limit never reaches.
bool cPNGparser::pvRawDataSize(uint32_t& size) const {
    const uint64_t bitsPerPixel = uint64_t(m_bitDepth) * pvChannels(m_colorType);
    auto rowBytes = [&](uint64_t n) { return (n * bitsPerPixel + 7) / 8; };
    uint64_t total = 0;
    if (m_interlace == 0) {
        total = (rowBytes(uint32_t(m_width)) + 1) * uint64_t(uint32_t(m_height));
    } else {
        for (int32_t p = 0; p < kWholeImage; ++p)
            total += uint64_t(pvPassRows(kPasses[p], uint32_t(m_height))) *
                     (rowBytes(pvPassColumns(kPasses[p], uint32_t(m_width))) + 1);
    }
    if (total == 0 || total > 0xFFFFFFFFu || total > SIZE_MAX)
        return false;
    size = uint32_t(total);
    return true;
}

// Premultiplied pixels for each sample value of a grey or palette image of 1 to 8 bits. An index
// whose palette entry is missing is marked invalid: meeting it fails the image.
void cPNGparser::pvBuildPixelTable() {
    const uint32_t values = 1u << m_bitDepth;
    for (uint32_t v = 0; v < 256; ++v) {
        m_pixelValid[v] = false;
        m_pixelTable[v] = 0;
    }
    for (uint32_t v = 0; v < values; ++v) {
        uint8_t px[4] = {0, 0, 0, 0};
        if (m_colorType == 3) {
            if (size_t(3) * v + 2 >= m_palette.size())
                continue;
            uint32_t a = 255;
            if (m_transparentKey != -1) {
                if (v >= m_transparency.size())
                    continue;
                a = m_transparency[v];
            }
            pvPutPixel(px, m_palette[3 * v], m_palette[3 * v + 1], m_palette[3 * v + 2], a);
        } else if (int32_t(v) != m_transparentKey) {
            if (size_t(3) * v >= m_palette.size())
                continue;
            const uint8_t grey = m_palette[3 * v];
            px[0] = px[1] = px[2] = grey;
            px[3] = 255;
        }
        std::memcpy(&m_pixelTable[v], px, 4);
        m_pixelValid[v] = true;
    }
}

// Converts `count` unfiltered rows of a pass (each with its filter byte first) into the image
// buffer. Pixels of a whole-image pass go straight into their row; Adam7 pixels are converted
// into `scratch` and then spread over their columns.
bool cPNGparser::pvConvertRows(const uint8_t* rows, size_t rowLen, int32_t pass, uint32_t firstRow, uint32_t count,
                               uint8_t* scratch) {
    const sPass& p = kPasses[pass];
    const uint32_t width = uint32_t(m_width);
    const uint32_t cols = pvPassColumns(p, width);
    const size_t stride = size_t(width) * 4;
    uint8_t* const bits = m_targetBits;
    if (!bits)
        return false;
    for (uint32_t r = 0; r < count; ++r) {
        const uint8_t* src = rows + size_t(r) * rowLen + 1;
        const uint32_t y = p.rowStart + (firstRow + r) * p.rowStep;
        uint8_t* line = bits + size_t(uint32_t(m_height) - 1 - y) * stride;
        uint8_t* out = pass == kWholeImage ? line : scratch;

        if (m_bitDepth == 16) {
            // Every sample reduced to its high byte; tRNS keys compare high bytes only.
            const int32_t key = m_transparentKey;
            for (uint32_t i = 0; i < cols; ++i) {
                uint8_t* o = out + 4 * i;
                switch (m_colorType) {
                case 0: {
                    const uint8_t g = src[2 * i];
                    if (key != -1) {
                        if (m_transparency.empty())
                            return false;
                        if (g == m_transparency[0]) {
                            std::memset(o, 0, 4);
                            break;
                        }
                    }
                    pvPutPixel(o, g, g, g, 255);
                    break;
                }
                case 2: {
                    const uint8_t* s = src + 6 * i;
                    if (key != -1) {
                        if (m_transparency.size() < 5)
                            return false;
                        if (s[0] == m_transparency[0] && s[2] == m_transparency[2] && s[4] == m_transparency[4]) {
                            std::memset(o, 0, 4);
                            break;
                        }
                    }
                    pvPutPixel(o, s[0], s[2], s[4], 255);
                    break;
                }
                case 4:
                    pvPutPixel(o, src[4 * i], src[4 * i], src[4 * i], src[4 * i + 2]);
                    break;
                case 6: {
                    const uint8_t* s = src + 8 * i;
                    pvPutPixel(o, s[0], s[2], s[4], s[6]);
                    break;
                }
                default:
                    return false;
                }
            }
        } else if (m_colorType == 0 || m_colorType == 3) {
            const uint32_t depth = m_bitDepth;
            if (depth == 8) {
                for (uint32_t i = 0; i < cols; ++i) {
                    const uint8_t v = src[i];
                    if (!m_pixelValid[v])
                        return false;
                    std::memcpy(out + 4 * i, &m_pixelTable[v], 4);
                }
            } else {
                // The first pixel sits in the most significant bits of the first byte.
                const uint32_t mask = (1u << depth) - 1;
                const uint32_t perByte = 8 / depth;
                for (uint32_t i = 0; i < cols; ++i) {
                    const uint32_t shift = 8 - depth * (i % perByte + 1);
                    const uint32_t v = (uint32_t(src[i / perByte]) >> shift) & mask;
                    if (!m_pixelValid[v])
                        return false;
                    std::memcpy(out + 4 * i, &m_pixelTable[v], 4);
                }
            }
        } else {
            switch (m_colorType) {
            case 2:
                pvConvertRGB8(src, cols, out, m_transparentKey);
                break;
            case 4:
                pvConvertGreyAlpha8(src, cols, out);
                break;
            case 6:
                pvConvertRGBA8(src, cols, out);
                break;
            default:
                return false;
            }
        }

        if (pass != kWholeImage)
            for (uint32_t k = 0, x = p.colStart; k < cols && x < width; ++k, x += p.colStep)
                std::memcpy(line + 4 * size_t(x), scratch + 4 * size_t(k), 4);
    }
    return true;
}

// Layout facts shared by both decoders: filter stride and bytes per row of n pixels.
namespace {
struct sLayout {
    uint64_t bitsPerPixel;
    uint32_t stride;
    size_t RowBytes(uint32_t n) const { return size_t((uint64_t(n) * bitsPerPixel + 7) / 8); }
};
sLayout pvPixelLayout(uint8_t depth, uint8_t colorType) {
    const uint64_t bpp = uint64_t(depth) * pvChannels(colorType);
    const uint32_t stride = bpp >= 8 ? uint32_t(bpp / 8) : 1;
    return {bpp, stride};
}
} // namespace

// Filter types above 4 leave their row as it is here: only interlaced images are failed by them.
bool cPNGparser::pvDecodeNonInterlaced(uint8_t* raw, size_t rawSize) {
    const sLayout layout = pvPixelLayout(m_bitDepth, m_colorType);
    const size_t rowLen = layout.RowBytes(uint32_t(m_width)) + 1;
    const uint32_t height = uint32_t(m_height);
    if (rowLen == 0 || rawSize / rowLen < height)
        return false;
    if (m_bitDepth <= 8 && (m_colorType == 0 || m_colorType == 3))
        pvBuildPixelTable();
    const uint8_t* prior = nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw + size_t(y) * rowLen;
        pvUnfilterRow(row[0], row + 1, prior ? prior + 1 : nullptr, rowLen - 1, layout.stride);
        if (!pvConvertRows(row, rowLen, kWholeImage, y, 1, nullptr))
            return false;
        prior = row;
    }
    return true;
}

// Each pass is unfiltered in place where it lies in the raw data; a pass without columns or rows
// holds no data and takes no room there.
bool cPNGparser::pvDecodeInterlaced(uint8_t* raw, size_t rawSize) {
    const sLayout layout = pvPixelLayout(m_bitDepth, m_colorType);
    if (m_bitDepth <= 8 && (m_colorType == 0 || m_colorType == 3))
        pvBuildPixelTable();
    // The widest Adam7 pass, the seventh, has every column.
    std::vector<uint8_t> scratch(size_t(m_width) * 4);
    size_t offset = 0;
    for (int32_t pass = 0; pass < kWholeImage; ++pass) {
        const uint32_t cols = pvPassColumns(kPasses[pass], uint32_t(m_width));
        const uint32_t rows = pvPassRows(kPasses[pass], uint32_t(m_height));
        if (cols == 0 || rows == 0)
            continue;
        const size_t rowLen = layout.RowBytes(cols) + 1;
        if (offset > rawSize || (rawSize - offset) / rowLen < rows)
            return false;
        const uint8_t* prior = nullptr;
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* row = raw + offset + size_t(r) * rowLen;
            if (!pvUnfilterRow(row[0], row + 1, prior ? prior + 1 : nullptr, rowLen - 1, layout.stride))
                return false;
            if (!pvConvertRows(row, rowLen, pass, r, 1, scratch.data()))
                return false;
            prior = row;
        }
        offset += size_t(rows) * rowLen;
    }
    return true;
}
