// Sampling kernels shared by resizing and rotation: the bilinear taps of a position, one pixel or
// a row of them, and nearest-neighbour rows. The SSE2 row gives exactly the scalar bytes: it does
// the same double operations in the same order, two channels per register.
#include "image/render_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if VELMORA_SSE2
#include <emmintrin.h>
#endif
#if VELMORA_AVX2
#include <immintrin.h>
#endif

namespace render {

// The alone branch is taken when floor(x) is at or past last, before first, or NaN (NaN fails fl <
// last and lands on last). Otherwise ix and ix + 1 are mixed: with first 0, last 9 and x 3.25, ix
// is 3, ix1 4, w0 0.75 and w1 0.25. x 9.4 is alone on 9, and x -0.5 is alone on 0.
sColumnTap ColumnTap(double x, int32_t first, int32_t last) noexcept {
    const double fl = std::floor(x);
    sColumnTap t;
    if (!(fl < double(last)) || fl < double(first)) {
        t.ix = t.ix1 = fl < double(first) ? first : last;
        return t; // alone, weight 1
    }
    t.ix = int32_t(fl);
    t.ix1 = t.ix + 1;
    const double fx = x - fl;
    t.w0 = 1 - fx;
    t.w1 = fx;
    return t;
}

// The upper tap is floor(y) and the lower one the row below it in memory, floor(y) - 1. With low
// 2, high 9 and y 5.3: upper 5, lower 4, wUpper 0.3, wLower 0.7. Unlike columns, a floor equal to
// high still mixes high with high - 1. Past high it is alone on high, below low it is alone on
// low, and a floor of 0, having no row below, is alone too.
sRowTap RowTap(double y, int32_t low, int32_t high) noexcept {
    const double fl = std::floor(y);
    sRowTap t;
    if (fl > double(high) || fl < double(low) || fl == 0) {
        t.upper = t.lower = fl > double(high) ? high : fl < double(low) ? low : 0;
        return t; // alone, weight 1
    }
    t.upper = int32_t(fl);
    t.lower = t.upper - 1;
    const double fy = y - fl;
    t.wUpper = fy;
    t.wLower = 1 - fy;
    return t;
}

// Each row is mixed across the columns with w0 and w1, then the two row results with wUpper and
// wLower, in this order for every channel; the SSE2 and AVX2 samplers depend on the same order to
// give the same bytes. Channel ch goes to bits 8 * ch of the result.
uint32_t SampleBilinearScalar(const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap& t, double wUpper,
                              double wLower) noexcept {
    const uint8_t* u0 = upperRow + size_t(t.ix) * 4;
    const uint8_t* u1 = upperRow + size_t(t.ix1) * 4;
    const uint8_t* l0 = lowerRow + size_t(t.ix) * 4;
    const uint8_t* l1 = lowerRow + size_t(t.ix1) * 4;
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const double hu = double(u0[ch]) * t.w0 + double(u1[ch]) * t.w1;
        const double hl = double(l0[ch]) * t.w0 + double(l1[ch]) * t.w1;
        const double sum = hu * wUpper + hl * wLower;
        // sum >= 0, so truncation is floor; rounding of the weights can reach 255 plus a hair only
        out |= uint32_t(sum >= 255.0 ? 255 : int32_t(sum)) << (8 * ch);
    }
    return out;
}

// One output pixel per tap, all from the same two rows with the same row weights; each result is
// copied, so out needs no alignment.
void BilinearRowScalar(uint8_t* out, const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap* taps,
                       int32_t n, double wUpper, double wLower) noexcept {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t px = SampleBilinearScalar(upperRow, lowerRow, taps[i], wUpper, wLower);
        std::memcpy(out + size_t(i) * 4, &px, 4);
    }
}

#if VELMORA_SSE2
namespace {

// Reads four bytes at any alignment without breaking aliasing rules.
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Pixels at ix and ix1 of one row, as doubles: (B, G) and (R, A) of each.
struct sPair {
    __m128d bg0, ra0, bg1, ra1;
};

// Both pixels go into the low 64 bits, and their bytes are widened to 16 and then 32 bits, so p0
// holds the four channels of ix and p1 those of ix1. Shuffle 0xEE brings channels 2 and 3 to the
// low lanes that the conversion to double reads.
inline sPair LoadPair(const uint8_t* row, const sColumnTap& t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(Load32(row + size_t(t.ix) * 4))),
                                         _mm_cvtsi32_si128(int(Load32(row + size_t(t.ix1) * 4))));
    const __m128i w = _mm_unpacklo_epi8(p, zero);
    const __m128i p0 = _mm_unpacklo_epi16(w, zero), p1 = _mm_unpackhi_epi16(w, zero);
    return {_mm_cvtepi32_pd(p0), _mm_cvtepi32_pd(_mm_shuffle_epi32(p0, 0xEE)), _mm_cvtepi32_pd(p1),
            _mm_cvtepi32_pd(_mm_shuffle_epi32(p1, 0xEE))};
}

// The upper and lower rows are each mixed across the columns, then across the rows. Taking the
// minimum with 255 before truncating matches the scalar clamp, since any sum of 255 or more
// becomes 255 either way. The two packs then narrow B, G, R, A to bytes in that order without
// further saturation.
inline uint32_t SampleSse2(const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap& t, __m128d wu,
                           __m128d wl) {
    const __m128d w0 = _mm_set1_pd(t.w0), w1 = _mm_set1_pd(t.w1);
    const sPair u = LoadPair(upperRow, t), l = LoadPair(lowerRow, t);
    const __m128d huBG = _mm_add_pd(_mm_mul_pd(u.bg0, w0), _mm_mul_pd(u.bg1, w1));
    const __m128d huRA = _mm_add_pd(_mm_mul_pd(u.ra0, w0), _mm_mul_pd(u.ra1, w1));
    const __m128d hlBG = _mm_add_pd(_mm_mul_pd(l.bg0, w0), _mm_mul_pd(l.bg1, w1));
    const __m128d hlRA = _mm_add_pd(_mm_mul_pd(l.ra0, w0), _mm_mul_pd(l.ra1, w1));
    const __m128d k255 = _mm_set1_pd(255.0);
    const __m128d bg = _mm_min_pd(_mm_add_pd(_mm_mul_pd(huBG, wu), _mm_mul_pd(hlBG, wl)), k255);
    const __m128d ra = _mm_min_pd(_mm_add_pd(_mm_mul_pd(huRA, wu), _mm_mul_pd(hlRA, wl)), k255);
    const __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(bg), _mm_cvttpd_epi32(ra));
    const __m128i w16 = _mm_packs_epi32(v, v);
    const __m128i b = _mm_packus_epi16(w16, w16);
    return uint32_t(_mm_cvtsi128_si32(b));
}

} // namespace

// Row weights are broadcast once per row; only the column weights change per pixel.
void BilinearRowSse2(uint8_t* out, const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap* taps, int32_t n,
                     double wUpper, double wLower) noexcept {
    const __m128d wu = _mm_set1_pd(wUpper), wl = _mm_set1_pd(wLower);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t px = SampleSse2(upperRow, lowerRow, taps[i], wu, wl);
        std::memcpy(out + size_t(i) * 4, &px, 4);
    }
}
#endif

// This row has no AVX2 path: SSE2 or scalar is chosen at compile time.
void BilinearRow(uint8_t* out, const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap* taps, int32_t n,
                 double wUpper, double wLower) noexcept {
#if VELMORA_SSE2
    BilinearRowSse2(out, upperRow, lowerRow, taps, n, wUpper, wLower);
#else
    BilinearRowScalar(out, upperRow, lowerRow, taps, n, wUpper, wLower);
#endif
}

// Writes four doubles per output column, the horizontal sums that VerticalRow and SingleRow later
// turn into bytes. A tap whose w1 is 0 takes the first pixel's value without the products.
void HorizontalRowScalar(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i, out += 4) {
        const sColumnTap& t = taps[i];
        const uint8_t* p0 = row + size_t(t.ix) * 4;
        const uint8_t* p1 = row + size_t(t.ix1) * 4;
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = t.w1 == 0 ? double(p0[ch]) : double(p0[ch]) * t.w0 + double(p1[ch]) * t.w1;
    }
}

namespace {
// Truncation is floor for the non-negative sums passed here; anything at or above 255 becomes 255.
inline uint8_t FloorByte(double v) { return uint8_t(v >= 255.0 ? 255 : int32_t(v)); }
} // namespace

// upper and lower hold HorizontalRow output for n pixels, 4 * n doubles each; every channel is
// mixed and floored on its own.
void VerticalRowScalar(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                       double wLower) noexcept {
    for (int32_t i = 0; i < n * 4; ++i)
        out[i] = FloorByte(upper[i] * wUpper + lower[i] * wLower);
}

// For an output row that takes one source row alone: its horizontal sums become bytes with no
// vertical mixing.
void SingleRowScalar(uint8_t* out, const double* h, int32_t n) noexcept {
    for (int32_t i = 0; i < n * 4; ++i)
        out[i] = FloorByte(h[i]);
}

#if VELMORA_SSE2
namespace {

// Four doubles to four bytes, truncated (v >= 0, so floor). A sum of weights a hair above 1 keeps
// every value below 256, so the truncated value is at most 255 and no clamp is needed.
inline uint32_t PackFloor(__m128d bg, __m128d ra) {
    // Each conversion leaves two int32 in the low half; joining them gives B, G, R, A, which both
    // packs narrow to bytes in order.
    const __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(bg), _mm_cvttpd_epi32(ra));
    const __m128i w16 = _mm_packs_epi32(v, v);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w16, w16)));
}

} // namespace

// LoadPair always reads both columns; for taps made by ColumnTap, ix1 is a valid column even when
// the tap is alone, where it equals ix.
void HorizontalRowSse2(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i, out += 4) {
        const sColumnTap& t = taps[i];
        const sPair p = LoadPair(row, t);
        if (t.w1 == 0) {
            _mm_storeu_pd(out, p.bg0);
            _mm_storeu_pd(out + 2, p.ra0);
            continue;
        }
        const __m128d w0 = _mm_set1_pd(t.w0), w1 = _mm_set1_pd(t.w1);
        _mm_storeu_pd(out, _mm_add_pd(_mm_mul_pd(p.bg0, w0), _mm_mul_pd(p.bg1, w1)));
        _mm_storeu_pd(out + 2, _mm_add_pd(_mm_mul_pd(p.ra0, w0), _mm_mul_pd(p.ra1, w1)));
    }
}

// Same per-channel products and sum as the scalar loop, two channels per register.
void VerticalRowSse2(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                     double wLower) noexcept {
    const __m128d wu = _mm_set1_pd(wUpper), wl = _mm_set1_pd(wLower);
    for (int32_t i = 0; i < n; ++i, out += 4, upper += 4, lower += 4) {
        const __m128d bg = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(upper), wu), _mm_mul_pd(_mm_loadu_pd(lower), wl));
        const __m128d ra = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(upper + 2), wu), _mm_mul_pd(_mm_loadu_pd(lower + 2), wl));
        const uint32_t px = PackFloor(bg, ra);
        std::memcpy(out, &px, 4);
    }
}

void SingleRowSse2(uint8_t* out, const double* h, int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i, out += 4, h += 4) {
        const uint32_t px = PackFloor(_mm_loadu_pd(h), _mm_loadu_pd(h + 2));
        std::memcpy(out, &px, 4);
    }
}

#endif

#if VELMORA_AVX2
namespace {

// A pixel's four channels as four doubles.
__attribute__((target("avx2"))) inline __m256d LoadPixelAvx2(const uint8_t* p) {
    // Four bytes become four 32-bit lanes and then four doubles, in channel order.
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(Load32(p)))));
}

// Pixels of four doubles to bytes, truncated (v >= 0, so floor; below 256, as PackFloor says).
__attribute__((target("avx2"))) inline void StoreFourAvx2(uint8_t* out, __m256d a, __m256d b, __m256d c, __m256d d) {
    // Each of a to d is one pixel. The first pack gives a's then b's four 16-bit values, the
    // second c's then d's, and the final pack lays out 16 bytes as pixels a, b, c, d.
    const __m128i ab = _mm_packs_epi32(_mm256_cvttpd_epi32(a), _mm256_cvttpd_epi32(b));
    const __m128i cd = _mm_packs_epi32(_mm256_cvttpd_epi32(c), _mm256_cvttpd_epi32(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(ab, cd));
}

__attribute__((target("avx2"))) inline void StoreOneAvx2(uint8_t* out, __m256d a) {
    const __m128i v = _mm256_cvttpd_epi32(a);
    const __m128i w16 = _mm_packs_epi32(v, v);
    const uint32_t px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w16, w16)));
    std::memcpy(out, &px, 4);
}

// One pixel's four channels: upper * wu + lower * wl, not fused.
__attribute__((target("avx2"))) inline __m256d MixAvx2(const double* upper, const double* lower, __m256d wu,
                                                       __m256d wl) {
    return _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(upper), wu), _mm256_mul_pd(_mm256_loadu_pd(lower), wl));
}

} // namespace

// The CPU is queried once, on the first call; a function-local static is initialised only once,
// even with several threads.
bool HasAvx2() noexcept {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The resizer's passes with a pixel's four channels in one register: the scalar operations per
// channel in the same order, and no fused multiply-adds, so the same bytes.
__attribute__((target("avx2"))) void HorizontalRowAvx2(double* out, const uint8_t* row, const sColumnTap* taps,
                                                       int32_t n) noexcept {
    // A tap with weight 0 for its second column has weight 1 for the first (alone, or on a whole
    // position), and v * 1 + u * 0 is v exactly for v, u >= 0: no test is needed for it.
    for (int32_t i = 0; i < n; ++i, out += 4) {
        const sColumnTap& t = taps[i];
        const __m256d p0 = LoadPixelAvx2(row + size_t(t.ix) * 4);
        const __m256d p1 = LoadPixelAvx2(row + size_t(t.ix1) * 4);
        _mm256_storeu_pd(
            out, _mm256_add_pd(_mm256_mul_pd(p0, _mm256_set1_pd(t.w0)), _mm256_mul_pd(p1, _mm256_set1_pd(t.w1))));
    }
}

__attribute__((target("avx2"))) void VerticalRowAvx2(uint8_t* out, const double* upper, const double* lower, int32_t n,
                                                     double wUpper, double wLower) noexcept {
    // Four pixels per step with one 16-byte store, then the remainder one at a time: for n 10,
    // pixels 0 to 7 take two steps, then 8 and 9 follow singly.
    const __m256d wu = _mm256_set1_pd(wUpper), wl = _mm256_set1_pd(wLower);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, out += 16, upper += 16, lower += 16)
        StoreFourAvx2(out, MixAvx2(upper, lower, wu, wl), MixAvx2(upper + 4, lower + 4, wu, wl),
                      MixAvx2(upper + 8, lower + 8, wu, wl), MixAvx2(upper + 12, lower + 12, wu, wl));
    for (; i < n; ++i, out += 4, upper += 4, lower += 4)
        StoreOneAvx2(out, MixAvx2(upper, lower, wu, wl));
}

// Same split into fours and a remainder as VerticalRowAvx2.
__attribute__((target("avx2"))) void SingleRowAvx2(uint8_t* out, const double* h, int32_t n) noexcept {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, out += 16, h += 16)
        StoreFourAvx2(out, _mm256_loadu_pd(h), _mm256_loadu_pd(h + 4), _mm256_loadu_pd(h + 8), _mm256_loadu_pd(h + 12));
    for (; i < n; ++i, out += 4, h += 4)
        StoreOneAvx2(out, _mm256_loadu_pd(h));
}

#endif

#if VELMORA_AVX2
// HorizontalRow and VerticalRow in one pass. Each column's sums are stored into upper, so a later
// output row can reuse them, and are mixed at once with lower. A column's sums are stored before
// lower at that column is read, so upper and lower must be different buffers.
__attribute__((target("avx2"))) void HorizontalVerticalRowAvx2(uint8_t* out, double* upper, const uint8_t* row,
                                                               const sColumnTap* taps, const double* lower, int32_t n,
                                                               double wUpper, double wLower) noexcept {
    const __m256d wu = _mm256_set1_pd(wUpper), wl = _mm256_set1_pd(wLower);
    // The sums of one column, stored, and their mix with the lower row's.
    auto column = [&](int32_t i) __attribute__((target("avx2"))) {
        const sColumnTap& t = taps[i];
        const __m256d h = _mm256_add_pd(_mm256_mul_pd(LoadPixelAvx2(row + size_t(t.ix) * 4), _mm256_set1_pd(t.w0)),
                                        _mm256_mul_pd(LoadPixelAvx2(row + size_t(t.ix1) * 4), _mm256_set1_pd(t.w1)));
        _mm256_storeu_pd(upper + size_t(i) * 4, h);
        return _mm256_add_pd(_mm256_mul_pd(h, wu), _mm256_mul_pd(_mm256_loadu_pd(lower + size_t(i) * 4), wl));
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        StoreFourAvx2(out + size_t(i) * 4, column(i), column(i + 1), column(i + 2), column(i + 3));
    for (; i < n; ++i)
        StoreOneAvx2(out + size_t(i) * 4, column(i));
}
#endif

#if VELMORA_AVX2
namespace {

// Each strip of kStripColumns output columns first has the source pixels its taps reach, first to
// first + count - 1 of the row, converted to doubles once into wide. Every column then reads its
// two pixels from there by byte offset instead of converting them again. kAlone makes the store of
// the alone row a compile-time choice.
template <bool kAlone>
__attribute__((target("avx2"))) void StripsAvx2(uint8_t* out, double* upper, const uint8_t* row, const sStrips& strips,
                                                const double* lower, int32_t n, double wUpper, double wLower,
                                                uint8_t* alone) noexcept {
    const __m256d wu = _mm256_set1_pd(wUpper), wl = _mm256_set1_pd(wLower);
    // One pixel more than a strip holds, for the pixel after a strip's last that a column alone
    // there reads; every pixel in it is finite, so times 0 it adds nothing.
    alignas(32) double wide[(kStripPixels + 1) * 4] = {};
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(wide);
    // The pixel at byte offset `at` in the buffer, or (next) the one after it.
    auto pixel = [bytes](uint32_t at, bool next = false) __attribute__((target("avx2"), always_inline)) {
        // An aligned load is valid here: wide is 32-byte aligned, and each offset is a multiple of
        // 32, one pixel being four doubles.
        return _mm256_load_pd(reinterpret_cast<const double*>(bytes + size_t(at) + (next ? 32 : 0)));
    };
    const sStripTap* const taps = strips.taps.data();
    // Strip k covers output columns s to s + kStripColumns - 1; its first and count come from
    // MakeStrips, which steps the same way.
    for (int32_t s = 0, k = 0; s < n; s += kStripColumns, ++k) {
        const uint8_t* from = row + size_t(strips.first[size_t(k)]) * 4;
        const int32_t count = strips.count[size_t(k)];
        // Four pixels a step, then two, each pair as one 8-byte load widened to 32-bit lanes.
        int32_t j = 0;
        // Each 8-byte load is two pixels: widened to eight 32-bit lanes, the low 128 bits are
        // pixel j and the high ones pixel j + 1. With count 7, pixels 0 to 3 are loaded here, 4
        // and 5 in the pair loop and 6 alone, and no load reads past count.
        for (; j + 4 <= count; j += 4) {
            const __m256i two =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + size_t(j) * 4)));
            const __m256i next =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + size_t(j) * 4 + 8)));
            _mm256_store_pd(wide + size_t(j) * 4, _mm256_cvtepi32_pd(_mm256_castsi256_si128(two)));
            _mm256_store_pd(wide + size_t(j) * 4 + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(two, 1)));
            _mm256_store_pd(wide + size_t(j) * 4 + 8, _mm256_cvtepi32_pd(_mm256_castsi256_si128(next)));
            _mm256_store_pd(wide + size_t(j) * 4 + 12, _mm256_cvtepi32_pd(_mm256_extracti128_si256(next, 1)));
        }
        for (; j + 2 <= count; j += 2) {
            const __m256i two =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + size_t(j) * 4)));
            _mm256_store_pd(wide + size_t(j) * 4, _mm256_cvtepi32_pd(_mm256_castsi256_si128(two)));
            _mm256_store_pd(wide + size_t(j) * 4 + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(two, 1)));
        }
        if (j < count)
            _mm256_store_pd(wide + size_t(j) * 4, LoadPixelAvx2(from + size_t(j) * 4));
        // The sums of one column, stored for the output row after.
        auto sums = [&](int32_t i) __attribute__((target("avx2"), always_inline)) {
            const sStripTap& t = taps[i];
            const __m256d h = _mm256_add_pd(_mm256_mul_pd(pixel(t.at0), _mm256_set1_pd(t.w0)),
                                            _mm256_mul_pd(pixel(t.at0, true), _mm256_set1_pd(t.w1)));
            _mm256_storeu_pd(upper + size_t(i) * 4, h);
            return h;
        };
        // Their mix with the lower row's.
        auto mix = [&](int32_t i, __m256d h) __attribute__((target("avx2"), always_inline)) {
            return _mm256_add_pd(_mm256_mul_pd(h, wu), _mm256_mul_pd(_mm256_loadu_pd(lower + size_t(i) * 4), wl));
        };
        // Four columns from i, and the upper row alone there as SingleRow writes it.
        auto four = [&](int32_t i) __attribute__((target("avx2"), always_inline)) {
            const __m256d h0 = sums(i), h1 = sums(i + 1), h2 = sums(i + 2), h3 = sums(i + 3);
            StoreFourAvx2(out + size_t(i) * 4, mix(i, h0), mix(i + 1, h1), mix(i + 2, h2), mix(i + 3, h3));
            if (kAlone)
                StoreFourAvx2(alone + size_t(i) * 4, h0, h1, h2, h3);
        };
        // The last strip stops at n and may be shorter.
        const int32_t end = n - s > kStripColumns ? s + kStripColumns : n;
        int32_t i = s;
        // Eight columns per step as two groups of four, then fours, then single columns.
        for (; i + 8 <= end; i += 8) {
            four(i);
            four(i + 4);
        }
        for (; i + 4 <= end; i += 4)
            four(i);
        for (; i < end; ++i) {
            const __m256d h = sums(i);
            StoreOneAvx2(out + size_t(i) * 4, mix(i, h));
            if (kAlone)
                StoreOneAvx2(alone + size_t(i) * 4, h);
        }
    }
}

} // namespace

__attribute__((target("avx2"))) void HorizontalVerticalStripsAvx2(uint8_t* out, double* upper, const uint8_t* row,
                                                                  const sStrips& strips, const double* lower, int32_t n,
                                                                  double wUpper, double wLower,
                                                                  uint8_t* alone) noexcept {
    // A null alone selects the form without the second store.
    if (alone)
        StripsAvx2<true>(out, upper, row, strips, lower, n, wUpper, wLower, alone);
    else
        StripsAvx2<false>(out, upper, row, strips, lower, n, wUpper, wLower, nullptr);
}
#endif

// Splits the columns into strips of kStripColumns. For each strip it records the lowest and
// highest source column its taps name, and every tap's byte offset in StripsAvx2's buffer, (ix -
// first) * 32. It refuses, so pvResample uses HorizontalVerticalRow instead, when a strip spans
// more than kStripPixels or a tap mixes columns that are not neighbours, since StripsAvx2 always
// reads the pixel right after at0. Example: ix 10 to 13 with ix1 11 to 14 give first 10, count 5
// and offsets 0, 32, 64, 96.
bool MakeStrips(const sColumnTap* taps, int32_t n, sStrips& out) {
    // Reset first; on false, out holds only the strips before the one that failed.
    out = sStrips{};
    out.taps.resize(size_t(n));
    for (int32_t s = 0; s < n; s += kStripColumns) {
        const int32_t end = n - s > kStripColumns ? s + kStripColumns : n;
        int32_t first = taps[s].ix, last = taps[s].ix1;
        for (int32_t i = s; i < end; ++i) {
            first = std::min(first, std::min(taps[i].ix, taps[i].ix1));
            last = std::max(last, std::max(taps[i].ix, taps[i].ix1));
        }
        // int64_t, so a span between extreme columns cannot overflow.
        const int64_t count = int64_t(last) - first + 1;
        if (count > kStripPixels)
            return false;
        out.first.push_back(first);
        out.count.push_back(int32_t(count));
        for (int32_t i = s; i < end; ++i) {
            const sColumnTap& t = taps[i];
            if (t.w1 != 0 && t.ix1 != t.ix + 1)
                return false;
            out.taps[size_t(i)] = sStripTap{uint32_t(t.ix - first) * 32, t.w0, t.w1};
        }
    }
    return true;
}

// Two passes: upper gets the new row's horizontal sums, then each column is mixed with lower.
void HorizontalVerticalRowScalar(uint8_t* out, double* upper, const uint8_t* row, const sColumnTap* taps,
                                 const double* lower, int32_t n, double wUpper, double wLower) noexcept {
    HorizontalRowScalar(upper, row, taps, n);
    VerticalRowScalar(out, upper, lower, n, wUpper, wLower);
}

// With AVX2 this is the single fused pass; otherwise it is the two passes, each choosing SSE2 or
// scalar on its own.
void HorizontalVerticalRow(uint8_t* out, double* upper, const uint8_t* row, const sColumnTap* taps, const double* lower,
                           int32_t n, double wUpper, double wLower) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return HorizontalVerticalRowAvx2(out, upper, row, taps, lower, n, wUpper, wLower);
#endif
    HorizontalRow(upper, row, taps, n);
    VerticalRow(out, upper, lower, n, wUpper, wLower);
}

// The runtime AVX2 check comes first, then the compile-time choice of SSE2 or scalar.
void HorizontalRow(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return HorizontalRowAvx2(out, row, taps, n);
#endif
#if VELMORA_SSE2
    HorizontalRowSse2(out, row, taps, n);
#else
    HorizontalRowScalar(out, row, taps, n);
#endif
}

void VerticalRow(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                 double wLower) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return VerticalRowAvx2(out, upper, lower, n, wUpper, wLower);
#endif
#if VELMORA_SSE2
    VerticalRowSse2(out, upper, lower, n, wUpper, wLower);
#else
    VerticalRowScalar(out, upper, lower, n, wUpper, wLower);
#endif
}

void SingleRow(uint8_t* out, const double* h, int32_t n) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return SingleRowAvx2(out, h, n);
#endif
#if VELMORA_SSE2
    SingleRowSse2(out, h, n);
#else
    SingleRowScalar(out, h, n);
#endif
}

// Copies whole pixels by index, so every entry of columns must be a column of row. Unrolled by
// four, with the rest copied one at a time.
void NearestRow(uint8_t* out, const uint8_t* row, const int32_t* columns, int32_t n) noexcept {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(out + size_t(i) * 4, row + size_t(columns[i]) * 4, 4);
        std::memcpy(out + size_t(i + 1) * 4, row + size_t(columns[i + 1]) * 4, 4);
        std::memcpy(out + size_t(i + 2) * 4, row + size_t(columns[i + 2]) * 4, 4);
        std::memcpy(out + size_t(i + 3) * 4, row + size_t(columns[i + 3]) * 4, 4);
    }
    for (; i < n; ++i)
        std::memcpy(out + size_t(i) * 4, row + size_t(columns[i]) * 4, 4);
}

namespace {

// Taps of a position known to lie inside the bounds, hence x, y >= 0: truncation is floor.
// x only grows (or only shrinks) along a row and so does y, even rounded, since a rounded sum moves
// no further back than where it started; so the columns inside the bounds are one run. The walk
// passes the columns before it adding up the positions, samples the run and stops after it.
template <typename Sampler>
inline sRowSpan RotateRowWith(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                              bool bilinear, Sampler sample) {
    double x = walk.x, y = walk.y;
    const double cxStep = walk.cxStep, syStep = walk.syStep;
    // Held in locals: stores through `out` could otherwise be taken to change them.
    const double left = b.left, right = b.right, low = b.low, high = b.high;
    const int32_t lastColumn = b.right - 1;
    const uint8_t* const bits = src.bits;
    const size_t stride = size_t(src.width) * 4;
    auto inside = [&] { return y >= low && y < high && x >= left && x < right; };
    int32_t c = 0;
    // Columns before the run are passed over without writing out. span.begin is the first column
    // inside and span.end, set after the run, the first one after it, so pixels outside [begin,
    // end) are left as they were.
    for (; c < n && !inside(); ++c, x += cxStep, y -= syStep) {
    }
    sRowSpan span{c, c};
    for (; c < n && inside(); ++c, x += cxStep, y -= syStep) {
        const int32_t ix = int32_t(x), iy = int32_t(y);
        uint8_t* o = out + size_t(c) * 4;
        if (!bilinear) {
            std::memcpy(o, bits + size_t(iy) * stride + size_t(ix) * 4, 4);
            continue;
        }
        sColumnTap t;
        t.ix = t.ix1 = ix;
        // The last column has no right neighbour and is sampled alone: with right 10, x 9.7 gives
        // ix 9 alone. x 4.25 instead mixes columns 4 and 5 with w0 0.75 and w1 0.25.
        if (ix < lastColumn) {
            const double fx = x - ix;
            t.ix1 = ix + 1;
            t.w0 = 1 - fx;
            t.w1 = fx;
        }
        int32_t upper = 0, lower = 0;
        double wu = 1, wl = 0;
        // Row 0 has no row below and is sampled alone, as RowTap does for a floor of 0; otherwise
        // y 4.25 mixes row 4 with weight 0.25 and row 3 with weight 0.75.
        if (iy != 0) {
            const double fy = y - iy;
            upper = iy;
            lower = iy - 1;
            wu = fy;
            wl = 1 - fy;
        }
        const uint32_t px = sample(bits + size_t(upper) * stride, bits + size_t(lower) * stride, t, wu, wl);
        std::memcpy(o, &px, 4);
    }
    span.end = c;
    return span;
}

} // namespace

sRowSpan RotateRowScalar(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                         bool bilinear) noexcept {
    return RotateRowWith(out, n, walk, src, b, bilinear, SampleBilinearScalar);
}

#if VELMORA_SSE2
sRowSpan RotateRowSse2(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                       bool bilinear) noexcept {
    // Weights are broadcast per pixel, since they change with every position.
    return RotateRowWith(out, n, walk, src, b, bilinear,
                         [](const uint8_t* u, const uint8_t* l, const sColumnTap& t, double wu, double wl) {
                             return SampleSse2(u, l, t, _mm_set1_pd(wu), _mm_set1_pd(wl));
                         });
}
#endif

#if VELMORA_AVX2
// The same walk with each pixel's four channels in one register of four doubles: the products and
// sums per channel are those of the scalar form, in the same order, and without fused
// multiply-adds (this code is built for AVX2 alone), so the bytes are too.
__attribute__((target("avx2"))) sRowSpan RotateRowAvx2(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src,
                                                       const sRotateBounds& b, bool bilinear) noexcept {
    double x = walk.x, y = walk.y;
    const double cxStep = walk.cxStep, syStep = walk.syStep;
    const double left = b.left, right = b.right, low = b.low, high = b.high;
    const int32_t lastColumn = b.right - 1;
    const uint8_t* const bits = src.bits;
    const size_t stride = size_t(src.width) * 4;
    auto inside = [&] { return y >= low && y < high && x >= left && x < right; };
    int32_t c = 0;
    for (; c < n && !inside(); ++c, x += cxStep, y -= syStep) {
    }
    sRowSpan span{c, c};
    const __m256d k255 = _mm256_set1_pd(255.0);
    for (; c < n && inside(); ++c, x += cxStep, y -= syStep) {
        const int32_t ix = int32_t(x), iy = int32_t(y);
        uint8_t* o = out + size_t(c) * 4;
        if (!bilinear) {
            std::memcpy(o, bits + size_t(iy) * stride + size_t(ix) * 4, 4);
            continue;
        }
        int32_t ix1 = ix;
        double w0 = 1, w1 = 0;
        if (ix < lastColumn) {
            const double fx = x - ix;
            ix1 = ix + 1;
            w0 = 1 - fx;
            w1 = fx;
        }
        int32_t upper = 0, lower = 0;
        double wu = 1, wl = 0;
        if (iy != 0) {
            const double fy = y - iy;
            upper = iy;
            lower = iy - 1;
            wu = fy;
            wl = 1 - fy;
        }
        const uint8_t* ur = bits + size_t(upper) * stride;
        const uint8_t* lr = bits + size_t(lower) * stride;
        const __m256d vw0 = _mm256_set1_pd(w0), vw1 = _mm256_set1_pd(w1);
        const __m256d hu = _mm256_add_pd(_mm256_mul_pd(LoadPixelAvx2(ur + size_t(ix) * 4), vw0),
                                         _mm256_mul_pd(LoadPixelAvx2(ur + size_t(ix1) * 4), vw1));
        const __m256d hl = _mm256_add_pd(_mm256_mul_pd(LoadPixelAvx2(lr + size_t(ix) * 4), vw0),
                                         _mm256_mul_pd(LoadPixelAvx2(lr + size_t(ix1) * 4), vw1));
        // Taking the minimum with 255 before truncating matches the scalar clamp at 255.
        const __m256d sum = _mm256_min_pd(
            _mm256_add_pd(_mm256_mul_pd(hu, _mm256_set1_pd(wu)), _mm256_mul_pd(hl, _mm256_set1_pd(wl))), k255);
        const __m128i v = _mm256_cvttpd_epi32(sum);
        const __m128i w16 = _mm_packs_epi32(v, v);
        const uint32_t px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w16, w16)));
        std::memcpy(o, &px, 4);
    }
    span.end = c;
    return span;
}

#endif

sRowSpan RotateRow(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                   bool bilinear) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return RotateRowAvx2(out, n, walk, src, b, bilinear);
#endif
#if VELMORA_SSE2
    return RotateRowSse2(out, n, walk, src, b, bilinear);
#else
    return RotateRowScalar(out, n, walk, src, b, bilinear);
#endif
}

// Reduces rad to r in [-pi/4, pi/4] and a quadrant k, evaluates sin r and cos r by polynomial,
// then takes signs and swaps from k mod 4. rad = pi/2 gives k 1 and r near 0, so c = -sin r is
// near 0 and s = cos r is near 1.
void CosSin(double rad, double& c, double& s) noexcept {
    // rad = k * pi/2 + r with |r| <= pi/4; pi/2 in three parts, the first two short enough that
    // k times them is exact for the |k| <= 4 of our range.
    constexpr double kTwoOverPi = 0.6366197723675814;
    constexpr double kPio2a = 1.5707963267341256, kPio2b = 6.077100506303966e-11, kPio2c = 2.0222662487959506e-21;
    // std::nearbyint rounds in the current rounding mode, to nearest by default.
    const double k = std::nearbyint(rad * kTwoOverPi);
    const double r = ((rad - k * kPio2a) - k * kPio2b) - k * kPio2c;
    const double r2 = r * r;
    // Taylor series to the r^19 and r^20 terms: past them the terms are far below the last bit
    // for |r| <= pi/4. Coefficients are 1/n! rounded to double.
    static const double kSin[] = {-1.0 / 6,
                                  0.008333333333333333,
                                  -0.0001984126984126984,
                                  2.7557319223985893e-06,
                                  -2.505210838544172e-08,
                                  1.6059043836821613e-10,
                                  -7.647163731819816e-13,
                                  2.8114572543455206e-15,
                                  -8.22063524662433e-18};
    static const double kCos[] = {-0.5,
                                  0.041666666666666664,
                                  -0.001388888888888889,
                                  2.48015873015873e-05,
                                  -2.755731922398589e-07,
                                  2.08767569878681e-09,
                                  -1.1470745597729725e-11,
                                  4.779477332387385e-14,
                                  -1.5619206968586225e-16,
                                  4.110317623312165e-19};
    // Horner's scheme in r2: kSin[i] belongs to r^(2i + 3), so sin r = r + r^3 * ps; kCos[i]
    // belongs to r^(2i + 2), so cos r = 1 + r^2 * pc.
    double ps = kSin[8];
    for (int i = 7; i >= 0; --i)
        ps = ps * r2 + kSin[i];
    double pc = kCos[9];
    for (int i = 8; i >= 0; --i)
        pc = pc * r2 + kCos[i];
    const double sinr = r + r * r2 * ps;
    const double cosr = 1.0 + r2 * pc;
    // With two's-complement ints, int(k) & 3 is k mod 4 for negative k too: k -1 gives 3, so rad
    // -pi/2 yields c = sin r near 0 and s = -cos r near -1.
    switch (int(k) & 3) {
    case 0:
        c = cosr;
        s = sinr;
        break;
    case 1:
        c = -sinr;
        s = cosr;
        break;
    case 2:
        c = -cosr;
        s = -sinr;
        break;
    default:
        c = sinr;
        s = -cosr;
        break;
    }
}

} // namespace render
