// Drop shadows: a colour under a box-blurred copy of the image's alpha, by running sums. Column
// sums are carried from row to row (one row added, one dropped) and the horizontal window is a
// running total, so each shadow pixel costs the same whatever the blur depth.
#include "image/c32bpp_dib.h"
#include "image/render_engine.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#if VELMORA_SSE2
#include <emmintrin.h>
#endif
#if VELMORA_AVX2
#include <immintrin.h>
#endif

namespace render {
namespace {

// What both forms share: the window, the colour and the running column sums of the row before.
struct sShadowJob {
    const uint8_t* src;
    int32_t w, h, k, n;
    uint8_t* out;
    int32_t sw, sh;
    uint32_t red, green, blue;
    std::vector<uint32_t> columnSum;

    sShadowJob(const sView& from, int32_t depth, uint32_t color, const sTarget& to)
        : src(from.bits), w(from.width), h(from.height), k(2 * depth), n(2 * depth + 1), out(to.bits), sw(to.width),
          sh(to.height), red(color & 0xFF), green((color / 256) & 0xFF), blue((color / 65536) & 0xFF),
          columnSum(size_t(from.width), 0) {}

    // Source rows entering and leaving the column window when shadow row r is made: the window is
    // source rows max(0, r - k) .. min(r, h - 1); null where there is none.
    const uint8_t* Entering(int32_t r) const noexcept { return r < h ? src + size_t(r) * size_t(w) * 4 : nullptr; }
    const uint8_t* Leaving(int32_t r) const noexcept {
        const int32_t leaving = r - k - 1;
        return leaving >= 0 && leaving < h ? src + size_t(leaving) * size_t(w) * 4 : nullptr;
    }
    // The same for the `count` rows from r, with `zero` (a row of w zero pixels) where there is none,
    // for the forms that take several rows in step.
    void WindowRows(int32_t r, int32_t count, const uint8_t* zero, const uint8_t** enter, const uint8_t** leave) const {
        for (int32_t j = 0; j < count; ++j) {
            const uint8_t* e = Entering(r + j);
            const uint8_t* l = Leaving(r + j);
            enter[j] = e ? e : zero;
            leave[j] = l ? l : zero;
        }
    }
    // Column x's sums for the `count` rows in step, one per lane, moving the running sum on past
    // them: the columns a SIMD step leaves over.
    void ColumnSums(int32_t x, int32_t count, const uint8_t* const* enter, const uint8_t* const* leave,
                    uint32_t* lane) {
        const size_t at = size_t(x) * 4 + 3;
        uint32_t c = columnSum[size_t(x)];
        for (int32_t j = 0; j < count; ++j)
            lane[j] = c += uint32_t(enter[j][at]) - uint32_t(leave[j][at]);
        columnSum[size_t(x)] = c;
    }
};

// Shadow row r from the column sums of row r - 1, which it leaves as those of row r.
void ShadowRowScalar(sShadowJob& job, int32_t r, const uint32_t pixelOf[256], uint64_t magic) noexcept {
    const int32_t w = job.w, n = job.n, sw = job.sw;
    uint32_t* sums = job.columnSum.data();
    if (const uint8_t* row = job.Entering(r))
        for (int32_t x = 0; x < w; ++x)
            sums[x] += row[size_t(x) * 4 + 3];
    if (const uint8_t* row = job.Leaving(r))
        for (int32_t x = 0; x < w; ++x)
            sums[x] -= row[size_t(x) * 4 + 3];
    // Columns x - k .. x of the source, those outside the image counting 0. After writing
    // column x, column x + 1 enters while x + 1 < w and column x + 1 - n leaves from
    // x = n - 1 on; the row is split where those change so the loops carry no tests.
    uint32_t* line = reinterpret_cast<uint32_t*>(job.out + size_t(r) * size_t(sw) * 4);
    uint64_t sum = sums[0];
    const int32_t addEnd = w - 1, subStart = n - 1;
    int32_t x = 0;
    for (const int32_t end = std::min(addEnd, subStart); x < end; ++x) {
        line[x] = pixelOf[(sum * magic) >> 40];
        sum += sums[x + 1];
    }
    for (; x < addEnd; ++x) {
        line[x] = pixelOf[(sum * magic) >> 40];
        sum += sums[x + 1];
        sum -= sums[x + 1 - n];
    }
    for (; x < subStart; ++x)
        line[x] = pixelOf[(sum * magic) >> 40];
    for (; x < sw; ++x) {
        line[x] = pixelOf[(sum * magic) >> 40];
        sum -= sums[x + 1 - n];
    }
}

// Rows from..sh - 1 in the scalar form.
void ShadowRowsScalar(sShadowJob& job, int32_t from) noexcept {
    // The shadow pixel of every alpha: the colour premultiplied by it.
    uint32_t pixelOf[256];
    pixelOf[0] = 0;
    for (uint32_t s = 1; s < 256; ++s)
        pixelOf[s] = job.blue * s / 255 | (job.green * s / 255) << 8 | (job.red * s / 255) << 16 | s << 24;
    // sum \ (n * n) as a multiply and shift: exact for every sum up to 255 * n * n, far below
    // 2^40 / (n * n).
    const uint64_t divisor = uint64_t(job.n) * uint64_t(job.n);
    const uint64_t magic = ((uint64_t(1) << 40) + divisor - 1) / divisor;
    for (int32_t r = from; r < job.sh; ++r)
        ShadowRowScalar(job, r, pixelOf, magic);
}

#if VELMORA_SSE2
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7); }

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// sum \ (n * n) in every lane, as (sum + 1/2) * (1 / (n * n)) truncated, in single precision.
// With d = n * n <= 441 and sum = q * d + r (0 <= r < d), the exact value q + (r + 1/2) / d lies at
// least 1/2d >= 1/882 from either integer, while the two roundings (of 1/d and of the product;
// sum + 1/2 < 2^17 is exact) move it by at most 2^-23 of at most 256, about 1/32768.
inline __m128i DivideSums(__m128i sums, __m128 inverse) {
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sums), _mm_set1_ps(0.5f)), inverse));
}

// Four shadow pixels from their blurred alphas (32-bit lanes, 0..255): each channel c * s \ 255,
// alpha 255 * s \ 255 = s, as the scalar table holds them.
inline __m128i ShadowPixels(__m128i s, __m128i colour16) {
    const __m128i s16 = _mm_packs_epi32(s, s);
    const __m128i pairs = _mm_unpacklo_epi16(s16, s16);
    const __m128i lo = _mm_unpacklo_epi32(pairs, pairs), hi = _mm_unpackhi_epi32(pairs, pairs);
    return _mm_packus_epi16(Div255(_mm_mullo_epi16(lo, colour16)), Div255(_mm_mullo_epi16(hi, colour16)));
}

inline __m128i Alphas(const uint8_t* p) {
    return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 24);
}

// Four shadow rows at a time: one pass over the columns carries their sums through the four rows
// (each row adds its entering and drops its leaving source row) and lays them out column by
// column, four rows side by side, with k zero columns before the image and k + 4 after it; the
// horizontal pass then keeps one running total per row in the four lanes, so no test is needed
// at either edge. Starts at row `from`; returns the first row left for the scalar form.
int32_t ShadowRowsSse2(sShadowJob& job, int32_t from) {
    const int32_t w = job.w, k = job.k, sw = job.sw;
    const int32_t groups = (job.sh - from) / 4;
    if (groups == 0)
        return from;
    std::vector<uint8_t> zeroRow(size_t(w) * 4, 0);
    std::vector<uint32_t> laned((size_t(w) + size_t(2 * k) + 4) * 4, 0);
    uint32_t* const columns = laned.data() + size_t(k) * 4; // column x of the image, rows r .. r + 3
    auto column = [columns](int32_t x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4 * x)); };
    auto setColumn = [columns](int32_t x, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 4 * x), v);
    };
    uint32_t* sums = job.columnSum.data();
    const uint32_t divisor = uint32_t(job.n) * uint32_t(job.n);
    const __m128 m = _mm_set1_ps(1.0f / float(divisor));
    const __m128i colour16 = _mm_set_epi16(255, short(job.red), short(job.green), short(job.blue), 255, short(job.red),
                                           short(job.green), short(job.blue));
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t r = from + 4 * g;
        const uint8_t* enter[4];
        const uint8_t* leave[4];
        job.WindowRows(r, 4, zeroRow.data(), enter, leave);
        int32_t x = 0;
        for (; x + 4 <= w; x += 4) {
            const size_t at = size_t(x) * 4;
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x));
            __m128i v0 = c = _mm_add_epi32(c, _mm_sub_epi32(Alphas(enter[0] + at), Alphas(leave[0] + at)));
            __m128i v1 = c = _mm_add_epi32(c, _mm_sub_epi32(Alphas(enter[1] + at), Alphas(leave[1] + at)));
            __m128i v2 = c = _mm_add_epi32(c, _mm_sub_epi32(Alphas(enter[2] + at), Alphas(leave[2] + at)));
            __m128i v3 = c = _mm_add_epi32(c, _mm_sub_epi32(Alphas(enter[3] + at), Alphas(leave[3] + at)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), c);
            Transpose4(v0, v1, v2, v3);
            setColumn(x, v0);
            setColumn(x + 1, v1);
            setColumn(x + 2, v2);
            setColumn(x + 3, v3);
        }
        for (; x < w; ++x) {
            uint32_t lane[4];
            job.ColumnSums(x, 4, enter, leave, lane);
            setColumn(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane)));
        }

        uint8_t* lines[4];
        for (int32_t j = 0; j < 4; ++j)
            lines[j] = job.out + size_t(r + j) * size_t(sw) * 4;
        // Shadow column x sums image columns x - k .. x; column x + 1 adds x + 1 and drops x - k.
        __m128i sum = column(0);
        for (x = 0; x < sw; x += 4) {
            __m128i q[4];
            for (int32_t i = 0; i < 4; ++i) {
                q[i] = DivideSums(sum, m);
                sum = _mm_add_epi32(sum, _mm_sub_epi32(column(x + i + 1), column(x + i - k)));
            }
            Transpose4(q[0], q[1], q[2], q[3]);
            if (x + 4 <= sw) {
                for (int32_t j = 0; j < 4; ++j)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[j] + size_t(x) * 4),
                                     ShadowPixels(q[j], colour16));
            } else {
                for (int32_t j = 0; j < 4; ++j) {
                    uint8_t px[16];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), ShadowPixels(q[j], colour16));
                    std::memcpy(lines[j] + size_t(x) * 4, px, size_t(sw - x) * 4);
                }
            }
        }
    }
    return from + 4 * groups;
}
#endif

#if VELMORA_AVX2
// How the AVX2 form takes c * s \ 255 for a channel c and a blurred alpha s <= 255 in one
// multiply-high, (x * f) >> 16. For c <= 254, x = s and f = ceil(c * 65536 / 255): the product
// exceeds c * s / 255 by less than s / 65536 < 1/255, while that quotient's fraction is at most
// 254/255, so the floor is the same. For c = 255 (always the alpha), x = s * 257 (s in both bytes
// of the lane) and f = 256: s * 257 / 256 lies in [s, s + 1).
struct sChannelScale {
    uint16_t factor[4];
    bool bothBytes[4];

    explicit sChannelScale(const uint32_t (&channel)[4]) noexcept {
        for (int32_t i = 0; i < 4; ++i) {
            bothBytes[i] = channel[i] == 255;
            factor[i] = uint16_t(bothBytes[i] ? 256 : (channel[i] * 65536 + 254) / 255);
        }
    }
};

// A byte shuffle taking, in each half, the alpha at byte `first` to the four channel lanes of one
// pixel and that at byte `second` to the next one's; into both bytes of the lanes that
// sChannelScale multiplies that way.
__attribute__((target("avx2"))) inline __m256i SpreadAlphasAvx2(int32_t first, int32_t second,
                                                                const sChannelScale& scale) {
    alignas(32) char bytes[32];
    for (int32_t half = 0; half < 2; ++half)
        for (int32_t pixel = 0; pixel < 2; ++pixel)
            for (int32_t channel = 0; channel < 4; ++channel) {
                const char alpha = char(pixel == 0 ? first : second);
                char* lane = bytes + 16 * half + 8 * pixel + 2 * channel;
                lane[0] = alpha;
                lane[1] = scale.bothBytes[channel] ? alpha : char(-1);
            }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Working memory starting on a 64-byte line, so that no 32-byte access straddles two lines. Not
// cleared: most of it is written before it is read, and the rest is cleared where it is made.
template <typename T> struct sLineBlock {
    std::unique_ptr<uint8_t[]> bytes;
    T* data;

    explicit sLineBlock(size_t count)
        : bytes(new uint8_t[count * sizeof(T) + 63]),
          data(reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(bytes.get()) + 63) & ~uintptr_t(63))) {}
};

// The AVX2 form takes sixteen rows at a time in 16-bit lanes. Column sums (at most 21 * 255) are
// carried along the row, sixteen columns a register, and each group of sixteen rows is turned into
// columns of sixteen rows side by side (32 bytes a column) for the horizontal pass, which keeps one
// running sum per row. Up to depth 7 a window's sum (at most 225 * 255) fits 16 bits and is divided
// by a multiply-high; deeper windows reach 17 bits, which sDivideWide deals with.

// sum \ (n * n) as (sum * multiplier) >> (16 + shift) in a 16-bit lane, for depths 1 to 7, where
// every sum (at most 255 * n * n) fits 16 bits; checked below for every sum there can be.
struct sDivide16 {
    uint16_t multiplier;
    int32_t shift;
};
// For each depth the multiplier with the smallest shift that is exact; depth 1 needs none, so its
// pass has no shift at all.
constexpr sDivide16 kDivide16[8] = {{0, 0},    {7282, 0}, {5243, 1},  {2675, 1},
                                    {6473, 3}, {4333, 3}, {49637, 7}, {37283, 7}};
constexpr bool Divide16Exact(int32_t depth) {
    const uint32_t d = uint32_t(2 * depth + 1) * uint32_t(2 * depth + 1);
    for (uint32_t sum = 0; sum <= 255 * d; ++sum)
        if ((sum * kDivide16[depth].multiplier) >> (16 + kDivide16[depth].shift) != sum / d)
            return false;
    return true;
}
static_assert(Divide16Exact(1) && Divide16Exact(2) && Divide16Exact(3) && Divide16Exact(4) && Divide16Exact(5) &&
              Divide16Exact(6) && Divide16Exact(7));

// From depth 8 on, a window's sum (up to 255 * n * n) needs 17 bits; the lanes hold it modulo 2^16,
// and its quotient by d = n * n is placed by q0, the quotient of a column at most kPlacedAcross
// before. The window moves by at most one column sum, c = 255 * n, a step, so with m = kPlacedAcross
// the sum lies in [d * q0 - m * c, d * q0 + d - 1 + m * c]; less d * (q0 - below), with
// below = ceil(m * c / d), it lies in [0, 2^16), so the lanes hold it exactly, and one multiply-high,
// (x * multiplier) >> 24 with multiplier = ceil(2^24 / d), leaves its quotient by d in the high byte
// of the lane, where q0 - below is added. Checked below for every value there can be.
//
// The horizontal pass takes q0 from the second column of every four and places the four columns
// from the fourth on by it, three to six columns on: the multiply that moves the sum to the new q0
// is then done while two more columns are made, not waited for.
constexpr int32_t kPlacedAcross = 6;
struct sDivideWide {
    uint16_t divisor, multiplier;
    int32_t below;
};
constexpr sDivideWide DivideWide(int32_t depth) {
    const uint32_t n = uint32_t(2 * depth + 1), d = n * n;
    return {uint16_t(d), uint16_t(((uint32_t(1) << 24) + d - 1) / d), int32_t((kPlacedAcross * 255 * n + d - 1) / d)};
}
constexpr bool DivideWideExact(int32_t depth) {
    const sDivideWide wide = DivideWide(depth);
    const uint32_t d = wide.divisor,
                   largest = d - 1 + kPlacedAcross * 255 * uint32_t(2 * depth + 1) + d * uint32_t(wide.below);
    if (largest > 0xFFFF)
        return false;
    for (uint32_t x = 0; x <= largest; ++x)
        if ((x * wide.multiplier) >> 24 != x / d)
            return false;
    return true;
}
static_assert(DivideWideExact(8) && DivideWideExact(9) && DivideWideExact(10));

// Sixteen pixels' alphas from `p` in 16-bit lanes, in the order packus_epi32 leaves them: columns
// 0 .. 3 and 8 .. 11 in the low half, 4 .. 7 and 12 .. 15 in the high one.
__attribute__((target("avx2"), always_inline)) inline __m256i Alphas16Avx2(const uint8_t* p) {
    const __m256i lo = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 24);
    const __m256i hi = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), 24);
    return _mm256_packus_epi32(lo, hi);
}
// The column (within its step of sixteen) of lane i in that order.
constexpr int32_t Lane16Column(int32_t i) { return (i % 8 < 4 ? i % 8 : i % 8 + 4) + 4 * (i / 8); }

// v[i] becomes lane i of v[0] .. v[7], within each half.
__attribute__((target("avx2"), always_inline)) inline void Transpose8x16Avx2(__m256i (&v)[8]) {
    const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    v[0] = _mm256_unpacklo_epi64(b0, b4);
    v[1] = _mm256_unpackhi_epi64(b0, b4);
    v[2] = _mm256_unpacklo_epi64(b1, b5);
    v[3] = _mm256_unpackhi_epi64(b1, b5);
    v[4] = _mm256_unpacklo_epi64(b2, b6);
    v[5] = _mm256_unpackhi_epi64(b2, b6);
    v[6] = _mm256_unpacklo_epi64(b3, b7);
    v[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Row j (0 .. 3) of four rows from `base`, `stride` apart (`stride3` = 3 * stride): with the base
// moved on by each step and the strides in registers, each address is one addressing mode.
template <typename T>
__attribute__((always_inline)) inline T* RowOfFour(T* base, size_t stride, size_t stride3, int32_t j) {
    return j == 0 ? base : j == 1 ? base + stride : j == 2 ? base + 2 * stride : base + stride3;
}

// The column sums of a group of sixteen rows over the whole steps of sixteen columns (w16 of
// them), laid out for the horizontal pass at columns + 16 * x; `sums` holds the running sums in
// the order of Alphas16Avx2.
//
// The ring keeps the alphas of rows as they entered, a group of sixteen rows a slot with the
// sixteen rows of each step side by side (512 bytes a step), so that one pointer reaches a group;
// they go to one slot (`keep`). Windows of up to sixteen rows take rows C = 16 - n .. 15 of the
// group before (`kept`), and rows 0 .. C - 1 entered a few rows earlier in the same step and are
// taken from there, so only rows C .. 15 are kept. Taller windows (kTwoBack) take rows
// C = 32 - n .. 15 of the group two before (`kept`) and 0 .. C - 1 of the one before (`keptNext`),
// and keep every row. A pointer per row would be more than the registers hold.
template <int32_t C, bool kTwoBack>
__attribute__((target("avx2"))) void ColumnSteps16Avx2(uint16_t* columns, uint16_t* sums, int32_t w16,
                                                       const uint8_t* enter, size_t stride, uint8_t* keep,
                                                       const uint8_t* kept, const uint8_t* keptNext) {
    // The rows are reached from four pointers, one per four rows, moved on by each step, with the
    // strides hidden from the optimiser: left to itself it keeps sixteen row pointers, most of them
    // on the stack, or forms each address anew.
    size_t stride3 = 3 * stride;
    const uint8_t *row0 = enter, *row4 = enter + 4 * stride, *row8 = enter + 8 * stride, *row12 = enter + 12 * stride;
    asm("" : "+r"(stride), "+r"(stride3), "+r"(row4), "+r"(row8), "+r"(row12));
    for (int32_t x = 0; x < w16; x += 16, row0 += 64, row4 += 64, row8 += 64, row12 += 64) {
        const size_t step = size_t(x) * 32;
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + x));
        __m256i entered[16];
#pragma GCC unroll 2
        for (int32_t half = 0; half < 2; ++half) {
            __m256i v[8];
#pragma GCC unroll 8
            for (int32_t i = 0; i < 8; ++i) {
                const int32_t j = 8 * half + i;
                const uint8_t* const four = j < 4 ? row0 : j < 8 ? row4 : j < 12 ? row8 : row12;
                const __m256i a = entered[j] = Alphas16Avx2(RowOfFour(four, stride, stride3, j % 4));
                if (kTwoBack || j >= C)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + step + 32 * j), a);
                const __m256i leaving =
                    j + C < 16 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + step + 32 * (j + C)))
                    : kTwoBack
                        ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keptNext + step + 32 * (j + C - 16)))
                        : entered[j + C - 16];
                v[i] = c = _mm256_add_epi16(c, _mm256_sub_epi16(a, leaving));
            }
            // Rows 8 * half .. 8 * half + 7 of two columns per register, one per half.
            Transpose8x16Avx2(v);
#pragma GCC unroll 8
            for (int32_t i = 0; i < 8; ++i) {
                uint16_t* column = columns + 16 * (size_t(x) + size_t(Lane16Column(i))) + 8 * half;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(column), _mm256_castsi256_si128(v[i]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(column + 16 * 4), _mm256_extracti128_si256(v[i], 1));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x), c);
    }
}

// The alphas of row j of two columns, paired as unpack*_epi16 pairs them (16-bit lanes 2j and
// 2j + 1 of each half), from byte `byte` of the lanes.
__attribute__((target("avx2"))) inline __m256i SpreadPairRowAvx2(int32_t j, int32_t byte, const sChannelScale& scale) {
    return SpreadAlphasAvx2(4 * j + byte, 4 * j + 2 + byte, scale);
}

// What the horizontal pass needs besides the columns.
struct sShadowPixels {
    __m256i spread[4];
    __m256i factors;
    size_t stride;
};

// The row of the output that row j of the pairs from PairColumns(part) holds, first or second set.
constexpr int32_t PairRow(int32_t part, bool second, int32_t j) { return 4 * part + (second ? 8 : 0) + j; }

// The pixels of row j (0 .. 3) from two registers of alphas paired as SpreadPairRowAvx2 reads them:
// in each half, a's two columns then b's two, in one pack.
__attribute__((target("avx2"), always_inline)) inline __m256i EightPixels(const __m256i* spread, __m256i factors,
                                                                          __m256i a, __m256i b, int32_t j) {
    return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_shuffle_epi8(a, spread[j]), factors),
                               _mm256_mulhi_epu16(_mm256_shuffle_epi8(b, spread[j]), factors));
}

// Where a group's rows go: rows 4i .. 4i + 3 from quad[i], px.stride apart. Rows past the shadow's
// last go to a block of their own; where rows 8 .. 15 are written in a pass of their own, that pass
// is left out when none of them is the shadow's (`laterRows` false).
struct sRowQuads {
    uint8_t* quad[4];
    bool laterRows;
};

// The shadow pixels of four columns of the sixteen rows from their blurred alphas o0 .. o3 (16-bit
// lanes), written from column x; `count` (1 .. 4) columns are written.
__attribute__((target("avx2"), always_inline)) inline void PutFourColumns(const sRowQuads& to, size_t x,
                                                                          const sShadowPixels& px, __m256i o0,
                                                                          __m256i o1, __m256i o2, __m256i o3,
                                                                          int32_t count) {
    // Hidden from the optimiser, as in ColumnSteps16Avx2.
    size_t stride = px.stride;
    asm("" : "+r"(stride));
    const __m256i pairs01[2] = {_mm256_unpacklo_epi16(o0, o1), _mm256_unpackhi_epi16(o0, o1)};
    const __m256i pairs23[2] = {_mm256_unpacklo_epi16(o2, o3), _mm256_unpackhi_epi16(o2, o3)};
#pragma GCC unroll 2
    for (int32_t part = 0; part < 2; ++part)
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) {
            const __m256i p = EightPixels(px.spread, px.factors, pairs01[part], pairs23[part], j);
            const int32_t rowLow = PairRow(part, false, j);
            const int32_t rowHigh = PairRow(part, true, j);
            uint8_t* const low = to.quad[rowLow / 4] + size_t(rowLow % 4) * stride + 4 * x;
            uint8_t* const high = to.quad[rowHigh / 4] + size_t(rowHigh % 4) * stride + 4 * x;
            if (count == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(p, 1));
            } else {
                uint8_t both[32];
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(both), p);
                std::memcpy(low, both, size_t(count) * 4);
                std::memcpy(high, both + 16, size_t(count) * 4);
            }
        }
}

// Eight columns' blurred alphas o[0] .. o[7] (16-bit lanes) as pairs of registers that give each
// row's eight pixels with one pack, in order: the alphas of columns 0, 1 and 4, 5 side by side, and
// of 2, 3 and 6, 7. `part` 0 takes four rows of each half, 1 the other four; `first` gets four rows
// of them, `second` the other four (PairRow says which); rows 0 .. 7 lie in the low halves of o,
// 8 .. 15 in the high ones.
__attribute__((target("avx2"), always_inline)) inline void PairColumns(const __m256i (&o)[8], int32_t part,
                                                                       __m256i (&first)[2], __m256i (&second)[2]) {
    auto pair = [part](__m256i a, __m256i b) __attribute__((target("avx2"), always_inline)) {
        return part == 0 ? _mm256_unpacklo_epi16(a, b) : _mm256_unpackhi_epi16(a, b);
    };
    const __m256i p01 = pair(o[0], o[1]), p23 = pair(o[2], o[3]), p45 = pair(o[4], o[5]), p67 = pair(o[6], o[7]);
    first[0] = _mm256_permute2x128_si256(p01, p45, 0x20);
    first[1] = _mm256_permute2x128_si256(p23, p67, 0x20);
    second[0] = _mm256_permute2x128_si256(p01, p45, 0x31);
    second[1] = _mm256_permute2x128_si256(p23, p67, 0x31);
}

// Eight columns from o[0] .. o[7], each row's 32 bytes at once: rows 0 .. 3 from `row[0]`, 4 .. 7
// from `row[1]` and so on (the rows' first columns). With `together` all sixteen rows are written;
// otherwise the first eight, and the pairs of the other eight are kept at `later` (four registers)
// for WriteLaterRows: sixteen rows written at once, at a stride close to a multiple of 4 KiB, fall in
// a few cache sets and evict each other's lines before they are whole (SixteenRowsApart).
__attribute__((target("avx2"), always_inline)) inline void PutEightColumns(uint8_t* const (&row)[4], bool together,
                                                                           size_t stride, size_t stride3,
                                                                           const __m256i* spread, __m256i factors,
                                                                           const __m256i (&o)[8], __m256i* later) {
#pragma GCC unroll 2
    for (int32_t part = 0; part < 2; ++part) {
        __m256i first[2], second[2];
        PairColumns(o, part, first, second);
        if (!together) {
            _mm256_store_si256(later + 2 * part, second[0]);
            _mm256_store_si256(later + 2 * part + 1, second[1]);
        }
        static_assert(PairRow(1, false, 0) == 4 && PairRow(0, true, 0) == 8 && PairRow(1, true, 0) == 12);
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(RowOfFour(row[part], stride, stride3, j)),
                                EightPixels(spread, factors, first[0], first[1], j));
        if (together)
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(RowOfFour(row[2 + part], stride, stride3, j)),
                                    EightPixels(spread, factors, second[0], second[1], j));
    }
}

// Whether sixteen rows `stride` bytes apart lie in sixteen cache sets: no two of them within a line
// of each other modulo 4 KiB, the span of the sets of a first-level cache of 64-byte lines.
bool SixteenRowsApart(size_t stride) {
    for (size_t k = 1; k < 16; ++k) {
        const size_t offset = k * stride % 4096;
        if (std::min(offset, 4096 - offset) < 64)
            return false;
    }
    return true;
}

// The other eight rows of `steps` steps of eight columns, from the pairs kept.
__attribute__((target("avx2"))) void WriteLaterRows(uint8_t* row8, uint8_t* row12, const sShadowPixels& shared,
                                                    const __m256i* later, int32_t steps) {
    const sShadowPixels px = shared; // as in ShadowColumns16Avx2
    // Hidden from the optimiser, as in ColumnSteps16Avx2: it would derive the second pointer from
    // the first anew on every step.
    size_t stride = px.stride, stride3 = 3 * stride;
    asm("" : "+r"(stride), "+r"(stride3), "+r"(row8), "+r"(row12));
    static_assert(PairRow(0, true, 0) == 8 && PairRow(1, true, 0) == 12);
    for (int32_t i = 0; i < steps; ++i, later += 4, row8 += 32, row12 += 32) {
        // Loaded once: the stores may alias them, so each use would load them again.
        const __m256i pairs[4] = {later[0], later[1], later[2], later[3]};
#pragma GCC unroll 2
        for (int32_t part = 0; part < 2; ++part)
#pragma GCC unroll 4
            for (int32_t j = 0; j < 4; ++j)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(RowOfFour(part ? row12 : row8, stride, stride3, j)),
                                    EightPixels(px.spread, px.factors, pairs[2 * part], pairs[2 * part + 1], j));
    }
}

// How the horizontal pass takes a window's mean from its sum: as it is (depth 0, a window of one),
// by a multiply-high with or without a shift (depths 1 to 7, sDivide16) or placed by the quotient
// of a column before (depths 8 to 10, sDivideWide), which leaves it in the high byte of the lane.
enum class eMean { Sum, MultiplyHigh, MultiplyHighShifted, Wide };

// The horizontal pass: one 16-bit running sum per row.
template <eMean kMean, bool kTogether>
__attribute__((target("avx2"))) void ShadowColumns16Avx2(const sRowQuads& to, const uint16_t* columns, int32_t sw,
                                                         int32_t depth, const sShadowPixels& shared, __m256i* later) {
    // A copy the stores cannot reach (bytes may alias anything), so its registers stay loaded; but in
    // the main loop the byte shuffles' controls are read through a pointer the optimiser cannot
    // follow, as they are used: operands in memory at no cost in instructions, which leaves the
    // registers to the eight columns of a step.
    const sShadowPixels px = shared;
    const int32_t k = 2 * depth;
    auto column = [columns](int32_t x) __attribute__((target("avx2"), always_inline)) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + 16 * ptrdiff_t(x)));
    };
    const sDivide16 divide = kMean == eMean::Wide ? sDivide16{} : kDivide16[std::min(depth, 7)];
    const sDivideWide wide = kMean == eMean::Wide ? DivideWide(depth) : sDivideWide{};
    const __m256i multiplier = _mm256_set1_epi16(short(kMean == eMean::Wide ? wide.multiplier : divide.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift);
    // For eMean::Wide the sum runs d * (below - q0) ahead of the window's (modulo 2^16) and `placed`
    // is (q0 - below) * 256, for the column q0 is the quotient of; the column before the image's
    // first has the quotient 0.
    const __m256i belowPlaced = _mm256_set1_epi16(short(wide.below * 256));
    // The constants of eMean::Wide in memory, read through a pointer the optimiser cannot follow, as
    // the shuffles' controls are: with them in registers it spilled columns of a step.
    alignas(32) const __m256i wideConstants[4] = {multiplier, _mm256_set1_epi16(short(0xFF00)), belowPlaced,
                                                  _mm256_set1_epi16(short(wide.divisor))};
    const __m256i* constants = wideConstants;
    asm("" : "+r"(constants));
    __m256i sum = kMean == eMean::Wide
                      ? _mm256_add_epi16(column(0), _mm256_set1_epi16(short(wide.divisor * wide.below)))
                      : column(0);
    __m256i placed = _mm256_sub_epi16(_mm256_setzero_si256(), belowPlaced);
    auto next = [&](int32_t x) __attribute__((target("avx2"), always_inline)) {
        __m256i o = sum;
        if (kMean == eMean::Wide)
            o = _mm256_add_epi16(_mm256_mulhi_epu16(sum, constants[0]), placed);
        else if (kMean != eMean::Sum)
            o = _mm256_mulhi_epu16(sum, multiplier);
        if (kMean == eMean::MultiplyHighShifted)
            o = _mm256_srl_epi16(o, shift);
        sum = _mm256_sub_epi16(_mm256_add_epi16(sum, column(x + 1)), column(x - k));
        return o;
    };
    // For eMean::Wide: q0 taken from `o`'s column (prepare) and, two columns on, the sum and
    // `placed` moved to it (apply).
    __m256i pendingPlaced = placed, pendingProduct = _mm256_setzero_si256();
    auto prepare = [&](__m256i o) __attribute__((target("avx2"), always_inline)) {
        if (kMean == eMean::Wide) {
            pendingPlaced = _mm256_sub_epi16(_mm256_and_si256(o, constants[1]), constants[2]);
            const __m256i change = _mm256_srai_epi16(_mm256_sub_epi16(pendingPlaced, placed), 8);
            pendingProduct = _mm256_mullo_epi16(change, constants[3]);
        }
    };
    auto apply = [&]() __attribute__((target("avx2"), always_inline)) {
        if (kMean == eMean::Wide) {
            sum = _mm256_sub_epi16(sum, pendingProduct);
            placed = pendingPlaced;
        }
    };
    // Hidden from the optimiser, as in WriteLaterRows.
    size_t stride = px.stride, stride3 = 3 * stride;
    uint8_t *row0 = to.quad[0], *row4 = to.quad[1], *row8 = to.quad[2], *row12 = to.quad[3];
    __m256i* kept = later;
    const __m256i* spread = shared.spread;
    asm("" : "+r"(stride), "+r"(stride3), "+r"(row4), "+r"(row8), "+r"(row12), "+r"(spread));
    int32_t x = 0;
    for (; x + 8 <= sw; x += 8, row0 += 32, row4 += 32, kept += 4) {
        __m256i o[8];
#pragma GCC unroll 8
        for (int32_t i = 0; i < 8; ++i) {
            o[i] = next(x + i);
            if (i % 4 == 1)
                prepare(o[i]);
            if (i % 4 == 3)
                apply();
        }
        uint8_t* const rows[4] = {row0, row4, row8, row12};
        PutEightColumns(rows, kTogether, stride, stride3, spread, px.factors, o, kept);
        if (kTogether) {
            row8 += 32;
            row12 += 32;
        }
    }
    if (!kTogether && to.laterRows)
        WriteLaterRows(to.quad[2], to.quad[3], px, later, x / 8);
    for (; x < sw; x += 4) {
        const __m256i o0 = next(x), o1 = next(x + 1);
        prepare(o1);
        const __m256i o2 = next(x + 2), o3 = next(x + 3);
        apply();
        PutFourColumns(to, size_t(x), px, o0, o1, o2, o3, std::min(4, sw - x));
    }
}

// Every row, in groups of sixteen; in a last group that reaches past the shadow's last row, the rows
// beyond it are made in a spare block (sRowQuads).
__attribute__((target("avx2"))) void ShadowRows16Avx2(sShadowJob& job) {
    const int32_t w = job.w, k = job.k, n = job.n, sw = job.sw;
    const int32_t groups = (job.sh + 15) / 16;
    const int32_t w16 = w / 16 * 16;
    const size_t rowBytes = size_t(w) * 4;
    std::vector<uint8_t> tail;
    std::unique_ptr<uint8_t[]> spare; // rows past the shadow's last
    // Group g's slot is g % kSlots, and slot kSlots holds zeros for the rows before the image. The
    // rows leaving in group g lie in groups g - 1 and g, or g - 2 and g - 1 for windows of more than
    // sixteen rows, so three slots would do; but each group writing a slot the one before read, the
    // column pass ran at half the speed (measured at 1024 x 1024, with two slots and the shorter
    // windows).
    constexpr int32_t kSlots = 4;
    // With slots a whole number of 4 KiB pages apart the column pass ran at half the speed
    // (measured): the kept rows' loads then share their low twelve address bits with recent stores
    // to the ring, which the processor may take for a dependence. So one slot and the next are a
    // quarter of a page apart, and the last and the first too.
    const size_t slotBytes = (size_t(w16) * 32 + 4095) / 4096 * 4096 + 4096 / kSlots;
    // The slot of zeros is a row of zero pixels too.
    const size_t zeroBytes = std::max(size_t(w16) * 32, rowBytes);
    sLineBlock<uint8_t> ring{size_t(kSlots) * slotBytes + zeroBytes};
    auto slot = [&ring, slotBytes](int32_t group) {
        return ring.data + size_t(group < 0 ? kSlots : group % kSlots) * slotBytes;
    };
    const uint8_t* const zeroRow = slot(-1);
    std::memset(slot(-1), 0, zeroBytes); // each group writes its own slot before it is read
    // Column x of the image at columns + 16 * x: its sums for the group's sixteen rows; k zero
    // columns before the image and k + 8 after it, where the window reaches.
    sLineBlock<uint16_t> laned{(size_t(w) + size_t(2 * k) + 8) * 16};
    uint16_t* const columns = laned.data + size_t(k) * 16;
    // Every group writes the image's columns; those around them stay zero.
    std::memset(laned.data, 0, size_t(k) * 16 * sizeof(uint16_t));
    std::memset(columns + size_t(w) * 16, 0, (size_t(k) + 8) * 16 * sizeof(uint16_t));
    // The running column sums in the order of Alphas16Avx2; those of the columns left over are the
    // job's own.
    sLineBlock<uint16_t> sums{size_t(w16)};
    std::fill(sums.data, sums.data + w16, uint16_t(0));
    // The pairs PutEightColumns keeps for the second set of rows: four registers a step.
    sLineBlock<uint8_t> laterBytes{size_t(sw / 8) * 4 * sizeof(__m256i)};
    __m256i* const later = reinterpret_cast<__m256i*>(laterBytes.data);

    const int32_t depth = k / 2;
    assert(depth >= 0 && depth <= 10);
    const eMean mean = depth == 0               ? eMean::Sum
                       : depth > 7              ? eMean::Wide
                       : kDivide16[depth].shift ? eMean::MultiplyHighShifted
                                                : eMean::MultiplyHigh;
    const sChannelScale scale({job.blue, job.green, job.red, 255});
    sShadowPixels px;
    for (int32_t j = 0; j < 4; ++j)
        px.spread[j] = SpreadPairRowAvx2(j, mean == eMean::Wide ? 1 : 0, scale);
    px.factors = _mm256_set1_epi64x(int64_t(uint64_t(scale.factor[0]) | uint64_t(scale.factor[1]) << 16 |
                                            uint64_t(scale.factor[2]) << 32 | uint64_t(scale.factor[3]) << 48));
    px.stride = size_t(sw) * 4;
    // The column steps for this window, by the first leaving row C of the older group they read.
    using tColumnSteps =
        void (*)(uint16_t*, uint16_t*, int32_t, const uint8_t*, size_t, uint8_t*, const uint8_t*, const uint8_t*);
    const tColumnSteps oneBack[] = {ColumnSteps16Avx2<1, false>,  ColumnSteps16Avx2<3, false>,
                                    ColumnSteps16Avx2<5, false>,  ColumnSteps16Avx2<7, false>,
                                    ColumnSteps16Avx2<9, false>,  ColumnSteps16Avx2<11, false>,
                                    ColumnSteps16Avx2<13, false>, ColumnSteps16Avx2<15, false>};
    const tColumnSteps twoBack[] = {ColumnSteps16Avx2<11, true>, ColumnSteps16Avx2<13, true>,
                                    ColumnSteps16Avx2<15, true>};
    const bool tall = n > 16;
    const tColumnSteps steps = tall ? twoBack[(32 - n - 11) / 2] : oneBack[(16 - n) / 2];
    using tHorizontal = void (*)(const sRowQuads&, const uint16_t*, int32_t, int32_t, const sShadowPixels&, __m256i*);
    const tHorizontal byMean[2][4] = {
        {ShadowColumns16Avx2<eMean::Sum, false>, ShadowColumns16Avx2<eMean::MultiplyHigh, false>,
         ShadowColumns16Avx2<eMean::MultiplyHighShifted, false>, ShadowColumns16Avx2<eMean::Wide, false>},
        {ShadowColumns16Avx2<eMean::Sum, true>, ShadowColumns16Avx2<eMean::MultiplyHigh, true>,
         ShadowColumns16Avx2<eMean::MultiplyHighShifted, true>, ShadowColumns16Avx2<eMean::Wide, true>}};
    const tHorizontal horizontal = byMean[SixteenRowsApart(px.stride)][int32_t(mean)];
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t r = 16 * g;
        // The rows of each window, for the columns the steps leave and the copy below.
        const uint8_t* e[16];
        const uint8_t* l[16];
        if (w16 < w || r + 15 >= job.h)
            job.WindowRows(r, 16, zeroRow, e, l);
        // The column steps read the entering rows `stride` apart: the image's rows, a row of zeros
        // read again and again below it, or in the group that reaches past its last row, a copy
        // with rows of zeros after that.
        const uint8_t* enter = zeroRow;
        size_t stride = 0;
        if (r + 15 < job.h) {
            enter = job.src + size_t(r) * rowBytes;
            stride = rowBytes;
        } else if (r < job.h) {
            tail.resize(16 * rowBytes);
            for (int32_t j = 0; j < 16; ++j)
                std::memcpy(tail.data() + size_t(j) * rowBytes, e[j], rowBytes);
            enter = tail.data();
            stride = rowBytes;
        }
        steps(columns, sums.data, w16, enter, stride, slot(g), slot(g - (tall ? 2 : 1)), slot(g - 1));
        for (int32_t x = w16; x < w; ++x) {
            uint32_t lane[16];
            job.ColumnSums(x, 16, e, l, lane);
            for (int32_t j = 0; j < 16; ++j)
                columns[16 * size_t(x) + size_t(j)] = uint16_t(lane[j]);
        }
        const int32_t rows = std::min(16, job.sh - r);
        uint8_t* const line0 = job.out + size_t(r) * px.stride;
        if (rows < 16 && !spare)
            spare.reset(new uint8_t[16 * px.stride]);
        sRowQuads to;
        for (int32_t i = 0; i < 4; ++i)
            to.quad[i] = (4 * i + 4 <= rows ? line0 : spare.get()) + size_t(4 * i) * px.stride;
        to.laterRows = rows > 8;
        horizontal(to, columns, sw, depth, px, later);
        if (const int32_t left = rows % 4) {
            const size_t first = size_t(rows - left) * px.stride;
            std::memcpy(line0 + first, spare.get() + first, size_t(left) * px.stride);
        }
    }
}
#endif

} // namespace

void DropShadowScalar(const sView& src, int32_t depth, uint32_t color, const sTarget& out) {
    sShadowJob job(src, depth, color, out);
    ShadowRowsScalar(job, 0);
}

#if VELMORA_SSE2
void DropShadowSse2(const sView& src, int32_t depth, uint32_t color, const sTarget& out) {
    sShadowJob job(src, depth, color, out);
    ShadowRowsScalar(job, ShadowRowsSse2(job, 0));
}
#endif

#if VELMORA_AVX2
void DropShadowAvx2(const sView& src, int32_t depth, uint32_t color, const sTarget& out) {
    sShadowJob job(src, depth, color, out);
    ShadowRows16Avx2(job);
}
#endif

void DropShadow(const sView& src, int32_t depth, uint32_t color, const sTarget& out) {
#if VELMORA_AVX2
    if (HasAvx2())
        return DropShadowAvx2(src, depth, color, out);
#endif
#if VELMORA_SSE2
    DropShadowSse2(src, depth, color, out);
#else
    DropShadowScalar(src, depth, color, out);
#endif
}

} // namespace render

std::unique_ptr<c32bppDIB> c32bppDIB::CreateDropShadow(int32_t blurDepth, uint32_t Color) const noexcept {
    if (!m_dib.bits)
        return nullptr;
    try {
        const int32_t depth = std::clamp(blurDepth, 0, 10);
        const int32_t k = 2 * depth;
        const int32_t w = m_width, h = m_height;
        auto shadow = std::make_unique<c32bppDIB>();
        shadow->gdiToken(m_gdiToken);
        if (int64_t(w) + k > INT32_MAX || int64_t(h) + k > INT32_MAX || !shadow->pvInitializeDIB(w + k, h + k, true))
            return nullptr;
        render::DropShadow(render::sView{m_dib.bits, w, h}, depth, Color,
                           render::sTarget{shadow->BitsPointer(), w + k, h + k});
        shadow->SetAlpha(true);
        shadow->SetImageType(ikBitmapPremultiplied);
        return shadow;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

bool c32bppDIB::RenderDropShadow_JIT(plat::hGdi hDC, int32_t x, int32_t y, int32_t blurDepth, uint32_t Color,
                                     int32_t Opacity) const noexcept {
    const std::unique_ptr<c32bppDIB> shadow = CreateDropShadow(blurDepth, Color);
    if (!shadow)
        return false;
    sRenderParams draw;
    draw.destX = x;
    draw.destY = y;
    draw.opacity = Opacity;
    draw.setHalfTone = true;
    return shadow->Render(hDC, draw);
}
