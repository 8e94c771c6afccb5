// Per-row kernels of the software compositor: blending into 32-bit and 24-bit targets, grey values
// and lightness. The SSE2 kernels give exactly the bytes of the scalar ones, four pixels at a time.
#include "image/render_engine.h"

#include "image/gray_scale.h"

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
namespace {

// One channel; the sum is saturated at 16 bits and the quotient at 255, as the vector code does
// with its saturating add and pack. Premultiplied pixels never reach either limit.
inline uint8_t BlendChannel(uint32_t inv, uint32_t d, uint32_t c, uint32_t s) {
    const uint32_t x = std::min<uint32_t>(inv * d + c * s, 65535u);
    return uint8_t(std::min<uint32_t>(x / 255u, 255u));
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

#if VELMORA_SSE2
// x \ 255 for every 16-bit x: (x * 0x8081) >> 23.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7); }

// Two pixels widened to 16-bit lanes.
inline __m128i Blend2(__m128i s16, __m128i d16, __m128i c16) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), Div255(_mm_mullo_epi16(a, c16)));
    return Div255(_mm_adds_epu16(_mm_mullo_epi16(inv, d16), _mm_mullo_epi16(c16, s16)));
}

// Four pixels; lanes whose source alpha is 0 keep the target.
inline __m128i Blend4(__m128i s, __m128i d, __m128i c16, __m128i zeroAlpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Blend2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), c16);
    const __m128i hi = Blend2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), c16);
    const __m128i r = _mm_packus_epi16(lo, hi);
    return _mm_or_si128(_mm_and_si128(zeroAlpha, d), _mm_andnot_si128(zeroAlpha, r));
}

inline __m128i ZeroAlphaMask(__m128i s) {
    return _mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(int(0xFF000000u))), _mm_setzero_si128());
}
#endif

} // namespace

namespace {
// One row over a 32-bit (Channels 4) or 24-bit (Channels 3) target; the source is always 32-bit.
template <int Channels> void BlendRowScalar(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    for (int32_t i = 0; i < n; ++i, dst += Channels, src += 4) {
        const uint32_t a = src[3];
        if (a == 0)
            continue;
        const uint32_t inv = 255u - c * a / 255u;
        for (int ch = 0; ch < Channels; ++ch)
            dst[ch] = BlendChannel(inv, dst[ch], c, src[ch]);
    }
}
} // namespace

void BlendRow32Scalar(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    BlendRowScalar<4>(dst, src, n, c);
}
void BlendRow24Scalar(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    BlendRowScalar<3>(dst, src, n, c);
}

#if VELMORA_SSE2
void BlendRow32Sse2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    const __m128i c16 = _mm_set1_epi16(short(c));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, dst += 16, src += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i zeroAlpha = ZeroAlphaMask(s);
        if (_mm_movemask_epi8(zeroAlpha) == 0xFFFF)
            continue; // all four transparent: the target stays
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), Blend4(s, d, c16, zeroAlpha));
    }
    BlendRow32Scalar(dst, src, n - i, c);
}

void BlendRow24Sse2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    const __m128i c16 = _mm_set1_epi16(short(c));
    const __m128i low24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i next24 = _mm_set_epi32(0xFFFF, int(0xFF000000u), 0xFFFF, int(0xFF000000u)); // bits 24..47
    const __m128i firstSix = _mm_set_epi32(0, 0, 0xFFFF, -1);
    const __m128i secondSix = _mm_set_epi32(0xFFFF, -1, 0, 0);
    int32_t i = 0;
    // Four target pixels are 12 bytes, read and written as one 8-byte and one 4-byte access that
    // stay inside them: no access overlaps the next group, so its loads never wait on a store
    // still in flight. In between, each pixel sits in a 32-bit lane with 0 for its fourth byte.
    for (; i + 4 <= n; i += 4, dst += 12, src += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i zeroAlpha = ZeroAlphaMask(s);
        if (_mm_movemask_epi8(zeroAlpha) == 0xFFFF)
            continue;
        // Bytes 0..11 -> 64-bit halves holding bytes 0..5 and 6..11 -> one pixel per 32-bit lane.
        const __m128i packed = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)),
                                                  _mm_cvtsi32_si128(int(Load32(dst + 8))));
        const __m128i halves =
            _mm_or_si128(_mm_and_si128(packed, firstSix), _mm_and_si128(secondSix, _mm_slli_si128(packed, 2)));
        const __m128i d = _mm_or_si128(_mm_and_si128(halves, low24), _mm_slli_epi64(_mm_and_si128(halves, next24), 8));
        const __m128i r = Blend4(s, d, c16, zeroAlpha);
        // And back: one pixel per lane -> 6 bytes per half -> 12 bytes.
        const __m128i six = _mm_or_si128(_mm_and_si128(r, low24), _mm_and_si128(_mm_srli_epi64(r, 8), next24));
        const __m128i out = _mm_or_si128(_mm_and_si128(six, firstSix), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
        Store32(dst + 8, uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 8))));
    }
    BlendRow24Scalar(dst, src, n - i, c);
}
#endif

#if VELMORA_AVX2
// Div255 and Blend2 of the SSE2 form with each 128-bit half doing what an SSE2 register does, so
// the AVX2 forms give the same bytes.
namespace {
__attribute__((target("avx2"), always_inline)) inline __m256i Div255Avx2(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Blend2Avx2(__m256i s16, __m256i d16, __m256i c16) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), Div255Avx2(_mm256_mullo_epi16(a, c16)));
    return Div255Avx2(_mm256_adds_epu16(_mm256_mullo_epi16(inv, d16), _mm256_mullo_epi16(c16, s16)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i ZeroAlphaMaskAvx2(__m256i s) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(s, _mm256_set1_epi32(int(0xFF000000u))), _mm256_setzero_si256());
}
} // namespace

// The SSE2 form eight pixels at a time.
__attribute__((target("avx2"))) void BlendRow32Avx2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    const __m256i c16 = _mm256_set1_epi16(short(c));
    const __m256i zero = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, dst += 32, src += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i zeroAlpha = ZeroAlphaMaskAvx2(s);
        if (_mm256_movemask_epi8(zeroAlpha) == -1)
            continue; // all eight transparent: the target stays
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
        const __m256i lo = Blend2Avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), c16);
        const __m256i hi = Blend2Avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), c16);
        const __m256i r = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(r, d, zeroAlpha));
    }
    BlendRow32Sse2(dst, src, n - i, c);
}

// The SSE2 form eight pixels at a time: the target's 24 bytes are read as two 16-byte loads that
// stay inside them (bytes 0..15 and 8..23, one half each) and written as one 16-byte and one 8-byte
// store, so, as there, no access overlaps the next group's.
__attribute__((target("avx2"))) void BlendRow24Avx2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
    const __m256i c16 = _mm256_set1_epi16(short(c));
    const __m256i zero = _mm256_setzero_si256();
    // Each half's four pixels to 32-bit lanes, 0 in the fourth byte: bytes 0..11 of the low half
    // and 4..15 of the high one (target bytes 12..23).
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9,
                                            -1, 10, 11, 12, -1, 13, 14, 15, -1);
    // And back: each half's 12 bytes to its first three 32-bit lanes, then those six lanes together.
    const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                            9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, dst += 24, src += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i zeroAlpha = ZeroAlphaMaskAvx2(s);
        if (_mm256_movemask_epi8(zeroAlpha) == -1)
            continue;
        const __m256i packed =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 8)), 1);
        const __m256i d = _mm256_shuffle_epi8(packed, spread);
        const __m256i lo = Blend2Avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), c16);
        const __m256i hi = Blend2Avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), c16);
        const __m256i r = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, zeroAlpha);
        const __m256i out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(r, gather), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(out, 1));
    }
    BlendRow24Sse2(dst, src, n - i, c);
}
#endif

void BlendRow32(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return BlendRow32Avx2(dst, src, n, c);
#endif
#if VELMORA_SSE2
    BlendRow32Sse2(dst, src, n, c);
#else
    BlendRow32Scalar(dst, src, n, c);
#endif
}

void BlendRow24(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept {
#if VELMORA_AVX2
    if (HasAvx2())
        return BlendRow24Avx2(dst, src, n, c);
#endif
#if VELMORA_SSE2
    BlendRow24Sse2(dst, src, n, c);
#else
    BlendRow24Scalar(dst, src, n, c);
#endif
}

cGreyTable::cGreyTable(int32_t formula) noexcept {
    // Only "none" (-1) and 1..7 have weights of their own; everything else is the first formula.
    if (formula < 1 || formula > 7)
        formula = 0;
    float wr = 0, wg = 0, wb = 0;
    GrayScaleWeights(formula, wr, wg, wb);
    for (int v = 0; v < 256; ++v) {
        m_b[v] = v * double(wb);
        m_g[v] = v * double(wg);
        m_r[v] = v * double(wr);
    }
}

uint8_t cGreyTable::Grey(const uint8_t* px) const noexcept {
    const double g = std::nearbyint(m_b[px[0]] + m_g[px[1]] + m_r[px[2]]);
    return uint8_t(std::min(g, 255.0));
}

void cGreyTable::Row(uint8_t* out, const uint8_t* src, int32_t n) const noexcept {
    for (int32_t i = 0; i < n; ++i, out += 4, src += 4) {
        const uint8_t g = Grey(src);
        out[0] = out[1] = out[2] = g;
        out[3] = src[3];
    }
}

cLightTable::cLightTable(float lightness) noexcept {
    const float amount = lightness / 100.0f * 255.0f;
    m_brighten = amount > 0;
    for (int a = 0; a < 256; ++a)
        m_delta[a] = int32_t(std::nearbyint(a * double(amount))) / 255;
}

void cLightTable::Copy(uint8_t* out, const uint8_t* src, size_t pixels) const noexcept {
    for (size_t i = 0; i < pixels; ++i, out += 4, src += 4) {
        const int32_t a = src[3];
        if (a == 0) {
            if (out != src)
                std::memcpy(out, src, 4);
            continue;
        }
        const int32_t d = m_delta[a];
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t v = src[ch] + d;
            out[ch] = uint8_t(m_brighten ? std::min(v, a) : std::max(v, 0));
        }
        out[3] = uint8_t(a);
    }
}

void cLightTable::Apply(uint8_t* px, size_t pixels) const noexcept { Copy(px, px, pixels); }

} // namespace render
