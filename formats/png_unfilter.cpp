// PNG row filters reversed in place. Each filter has a plain byte loop that serves every stride;
// where SSE2 is available, whole pixels of 3, 4, 6 or 8 bytes go through vector registers, since
// the left neighbour makes every pixel depend on the one before and bytes alone would be slow.
#include "formats/png_unfilter.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VELMORA_PNG_SSE2 1
#include <emmintrin.h>
#endif

uint8_t pvPaethPredictor(uint8_t left, uint8_t above, uint8_t upperLeft) noexcept {
    const int p = int(above) - int(upperLeft);
    const int q = int(left) - int(upperLeft);
    const int pa = p < 0 ? -p : p;
    const int pb = q < 0 ? -q : q;
    const int pc = p + q < 0 ? -(p + q) : p + q;
    if (pa <= pb && pa <= pc)
        return left;
    return pb <= pc ? above : upperLeft;
}

#ifdef VELMORA_PNG_SSE2
namespace {

// One pixel of N bytes (N <= 8) in the low half of a register, and back. memcpy keeps the reads
// inside the row: the last pixel of the last row ends exactly at the end of the data.
template <uint32_t N> __m128i pvLoadPixel(const uint8_t* p) {
    uint8_t tmp[8] = {};
    std::memcpy(tmp, p, N);
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tmp));
}
template <uint32_t N> void pvStorePixel(uint8_t* p, __m128i v) {
    uint8_t tmp[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tmp), v);
    std::memcpy(p, tmp, N);
}

template <uint32_t N> size_t pvSubPixels(uint8_t* row, size_t len) {
    __m128i a = _mm_setzero_si128();
    size_t i = 0;
    for (; i + N <= len; i += N) {
        a = _mm_add_epi8(pvLoadPixel<N>(row + i), a);
        pvStorePixel<N>(row + i, a);
    }
    return i;
}

// prior may be null: the first row of a pass averages with zero.
template <uint32_t N> size_t pvAveragePixels(uint8_t* row, const uint8_t* prior, size_t len) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    size_t i = 0;
    for (; i + N <= len; i += N) {
        const __m128i b = prior ? pvLoadPixel<N>(prior + i) : _mm_setzero_si128();
        // pavgb rounds up; taking back the odd bit gives (a + b) / 2 rounded down
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(pvLoadPixel<N>(row + i), avg);
        pvStorePixel<N>(row + i, a);
    }
    return i;
}

inline __m128i pvAbs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
inline __m128i pvSelect(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// The predictor for N bytes at once, in 16-bit lanes so the differences keep their sign. Ties go
// to left, then above, exactly as pvPaethPredictor decides them.
template <uint32_t N> size_t pvPaethPixels(uint8_t* row, const uint8_t* prior, size_t len) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    size_t i = 0;
    for (; i + N <= len; i += N) {
        const __m128i b = _mm_unpacklo_epi8(pvLoadPixel<N>(prior + i), zero);
        const __m128i p = _mm_sub_epi16(b, c);
        const __m128i q = _mm_sub_epi16(a, c);
        const __m128i pa = pvAbs16(p), pb = pvAbs16(q), pc = pvAbs16(_mm_add_epi16(p, q));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i pred = pvSelect(_mm_cmpeq_epi16(smallest, pb), b, c);
        pred = pvSelect(_mm_cmpeq_epi16(smallest, pa), a, pred);
        const __m128i x = _mm_add_epi8(pvLoadPixel<N>(row + i), _mm_packus_epi16(pred, pred));
        pvStorePixel<N>(row + i, x);
        a = _mm_unpacklo_epi8(x, zero);
        c = b;
    }
    return i;
}

} // namespace
#endif

// Each filter first lets the vector loop take whole pixels, then finishes bytewise from `done`:
// a row whose length is not a whole number of pixels, or any stride without a vector loop.
#ifdef VELMORA_PNG_SSE2
#define VELMORA_PNG_DISPATCH(fn, ...)                                                                                  \
    switch (stride) {                                                                                                  \
    case 3:                                                                                                            \
        done = fn<3>(__VA_ARGS__);                                                                                     \
        break;                                                                                                         \
    case 4:                                                                                                            \
        done = fn<4>(__VA_ARGS__);                                                                                     \
        break;                                                                                                         \
    case 6:                                                                                                            \
        done = fn<6>(__VA_ARGS__);                                                                                     \
        break;                                                                                                         \
    case 8:                                                                                                            \
        done = fn<8>(__VA_ARGS__);                                                                                     \
        break;                                                                                                         \
    default:                                                                                                           \
        break;                                                                                                         \
    }
#else
#define VELMORA_PNG_DISPATCH(fn, ...)
#endif

void pvUnfilterSub(uint8_t* row, size_t len, uint32_t stride) noexcept {
    size_t done = 0;
    VELMORA_PNG_DISPATCH(pvSubPixels, row, len)
    for (size_t i = done > stride ? done : stride; i < len; ++i)
        row[i] = uint8_t(row[i] + row[i - stride]);
}

void pvUnfilterUp(uint8_t* row, const uint8_t* prior, size_t len) noexcept {
    if (!prior)
        return;
    size_t i = 0;
#ifdef VELMORA_PNG_SSE2
    for (; i + 16 <= len; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
#endif
    for (; i < len; ++i)
        row[i] = uint8_t(row[i] + prior[i]);
}

void pvUnfilterAverage(uint8_t* row, const uint8_t* prior, size_t len, uint32_t stride) noexcept {
    size_t done = 0;
    VELMORA_PNG_DISPATCH(pvAveragePixels, row, prior, len)
    const size_t first = stride < len ? stride : len;
    if (prior) {
        for (size_t i = done; i < first; ++i)
            row[i] = uint8_t(row[i] + (prior[i] >> 1));
        for (size_t i = done > first ? done : first; i < len; ++i)
            row[i] = uint8_t(row[i] + ((unsigned(row[i - stride]) + prior[i]) >> 1));
    } else {
        for (size_t i = done > first ? done : first; i < len; ++i)
            row[i] = uint8_t(row[i] + (row[i - stride] >> 1));
    }
}

void pvUnfilterPaeth(uint8_t* row, const uint8_t* prior, size_t len, uint32_t stride) noexcept {
    // Without a row above, the predictor always picks the left byte: Paeth becomes Sub.
    if (!prior) {
        pvUnfilterSub(row, len, stride);
        return;
    }
    size_t done = 0;
    VELMORA_PNG_DISPATCH(pvPaethPixels, row, prior, len)
    const size_t first = stride < len ? stride : len;
    for (size_t i = done; i < first; ++i)
        row[i] = uint8_t(row[i] + prior[i]);
    for (size_t i = done > first ? done : first; i < len; ++i)
        row[i] = uint8_t(row[i] + pvPaethPredictor(row[i - stride], prior[i], prior[i - stride]));
}

bool pvUnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* prior, size_t len, uint32_t stride) noexcept {
    switch (filterType) {
    case 0:
        return true;
    case 1:
        pvUnfilterSub(row, len, stride);
        return true;
    case 2:
        pvUnfilterUp(row, prior, len);
        return true;
    case 3:
        pvUnfilterAverage(row, prior, len, stride);
        return true;
    case 4:
        pvUnfilterPaeth(row, prior, len, stride);
        return true;
    default:
        return false;
    }
}
