// Drawing on the native build's software DCs: block copies, DIB write-back, alpha blending and
// solid fills. Everything is clipped to the bitmaps involved, as GDI clips to the surfaces.
#include "platform/soft/soft_gdi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {
using namespace plat::soft;

namespace {

// A pixel of either depth as B, G, R, A; 24-bit pixels read with A = 0.
inline uint32_t ReadPixel(const uint8_t* row, int32_t x, int32_t bitCount) {
    if (bitCount == 32) {
        uint32_t v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        return v;
    }
    const uint8_t* p = row + size_t(x) * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

inline void WritePixel(uint8_t* row, int32_t x, int32_t bitCount, uint32_t v) {
    if (bitCount == 32) {
        std::memcpy(row + size_t(x) * 4, &v, 4);
        return;
    }
    uint8_t* p = row + size_t(x) * 3;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// The part [lo, hi) of 0..n whose positions `at + i` fall inside 0..limit.
inline void ClipSpan(int64_t at, int64_t limit, int64_t& lo, int64_t& hi) {
    lo = std::max(lo, -at);
    hi = std::min(hi, limit - at);
}

inline uint8_t Div255Round(uint32_t v) { return uint8_t(std::min<uint32_t>(255u, (v + 127u) / 255u)); }

// One unstretched row of AlphaBlend with the source's alpha onto a 32-bit target, as the loop in
// AlphaBlendBlit does it pixel by pixel: per channel min(255, s * ca ~/ 255 + d * (255 - sa) ~/ 255)
// with sa = a * ca ~/ 255 and ~/ rounding to nearest; a source pixel of 0 leaves the target.
void BlendRowWithAlpha(uint8_t* dst, const uint8_t* src, int64_t n, uint32_t ca) {
    int64_t i = 0;
#if defined(__SSE2__)
    // (v + 127) / 255 for every v up to 255 * 255: (v + 127) * 0x8081 >> 23, exact below 2^16.
    const __m128i zero = _mm_setzero_si128(), k127 = _mm_set1_epi16(127), k255 = _mm_set1_epi16(255);
    const __m128i magic = _mm_set1_epi16(short(0x8081)), ca16 = _mm_set1_epi16(short(ca));
    auto div255Round = [&](__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(v, k127), magic), 7); };
    auto blend2 = [&](__m128i s16, __m128i d16) {
        const __m128i sv = div255Round(_mm_mullo_epi16(s16, ca16)); // alpha lane: sa
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, 0xFF), 0xFF);
        return _mm_add_epi16(sv, div255Round(_mm_mullo_epi16(d16, _mm_sub_epi16(k255, sa))));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i empty = _mm_cmpeq_epi32(s, zero);
        if (_mm_movemask_epi8(empty) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        const __m128i lo = blend2(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blend2(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        const __m128i out = _mm_packus_epi16(lo, hi); // the sums reach 510 at most: saturating is the min
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4),
                         _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, out)));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t sp = ReadPixel(src, int32_t(i), 32);
        if (sp == 0)
            continue;
        const uint32_t dp = ReadPixel(dst, int32_t(i), 32);
        const uint32_t sa = Div255Round((sp >> 24) * ca);
        uint32_t out = 0;
        for (int ch = 0; ch < 32; ch += 8) {
            const uint32_t sv = Div255Round(((sp >> ch) & 0xFF) * ca);
            out |= uint32_t(std::min<uint32_t>(255u, sv + Div255Round(((dp >> ch) & 0xFF) * (255 - sa)))) << ch;
        }
        WritePixel(dst, int32_t(i), 32, out);
    }
}

// Converts or copies `n` pixels between rows of either depth.
void CopyPixels(uint8_t* dst, int32_t dstBits, const uint8_t* src, int32_t srcBits, int64_t n) {
    if (dstBits == srcBits) {
        std::memmove(dst, src, size_t(n) * size_t(dstBits / 8));
        return;
    }
    for (int64_t i = 0; i < n; ++i)
        WritePixel(dst, int32_t(i), dstBits, ReadPixel(src, int32_t(i), srcBits));
}

} // namespace

bool BlitCopy(hGdi dst, int32_t x, int32_t y, int32_t w, int32_t h, hGdi src, int32_t sx, int32_t sy) noexcept {
    cSoftBitmap* d = SelectedBitmap(dst);
    cSoftBitmap* s = SelectedBitmap(src);
    if (!d || !s || w < 0 || h < 0)
        return false;
    int64_t c0 = 0, c1 = w, r0 = 0, r1 = h;
    ClipSpan(x, d->width, c0, c1);
    ClipSpan(sx, s->width, c0, c1);
    ClipSpan(y, d->height, r0, r1);
    ClipSpan(sy, s->height, r0, r1);
    if (c0 >= c1 || r0 >= r1)
        return true;
    const size_t dBytes = size_t(d->bitCount / 8), sBytes = size_t(s->bitCount / 8);
    // A copy within one bitmap may overlap: walk the rows so that none is read after being written.
    const bool upward = s == d && sy + r0 < y + r0;
    for (int64_t k = 0; k < r1 - r0; ++k) {
        const int64_t r = upward ? r1 - 1 - k : r0 + k;
        CopyPixels(d->Row(int32_t(y + r)) + size_t(x + c0) * dBytes, d->bitCount,
                   s->Row(int32_t(sy + r)) + size_t(sx + c0) * sBytes, s->bitCount, c1 - c0);
    }
    return true;
}

bool WriteDibToDC(hGdi dc, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits,
                  uint16_t bitCount) noexcept {
    cSoftBitmap* d = SelectedBitmap(dc);
    if (!d || !bits || w <= 0 || h <= 0 || (bitCount != 24 && bitCount != 32))
        return false;
    const size_t stride = ((size_t(w) * bitCount + 31) & ~size_t(31)) / 8;
    int64_t c0 = 0, c1 = w, r0 = 0, r1 = h;
    ClipSpan(x, d->width, c0, c1);
    ClipSpan(y, d->height, r0, r1);
    for (int64_t r = r0; r < r1; ++r) {
        // Bottom-up source: its row 0 is the block's lowest line.
        const uint8_t* srcRow = bits + size_t(h - 1 - r) * stride;
        CopyPixels(d->Row(int32_t(y + r)) + size_t(x + c0) * size_t(d->bitCount / 8), d->bitCount,
                   srcRow + size_t(c0) * (bitCount / 8), bitCount, c1 - c0);
    }
    return true;
}

bool AlphaBlendBlit(hGdi dst, const sArea& to, hGdi src, const sArea& from, uint8_t constantAlpha,
                    bool srcAlpha) noexcept {
    const int32_t x = to.x, y = to.y, w = to.width, h = to.height;
    const int32_t sx = from.x, sy = from.y, sw = from.width, sh = from.height;
    cSoftBitmap* d = SelectedBitmap(dst);
    cSoftBitmap* s = SelectedBitmap(src);
    // Like the system's: no mirroring, the source block must lie inside the source, which must be
    // 32 bpp when its alpha is used.
    if (!d || !s || d == s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || sx < 0 || sy < 0 ||
        int64_t(sx) + sw > s->width || int64_t(sy) + sh > s->height || (srcAlpha && s->bitCount != 32))
        return false;
    int64_t c0 = 0, c1 = w, r0 = 0, r1 = h;
    ClipSpan(x, d->width, c0, c1);
    ClipSpan(y, d->height, r0, r1);
    if (c0 >= c1 || r0 >= r1)
        return true; // wholly outside the target: nothing to do, as with GDI
    const uint32_t ca = constantAlpha;
    // Source column of every target column, worked out once: stretching maps target column c to
    // source column sx + c * sw / w.
    std::vector<int32_t> columnOf;
    try {
        columnOf.resize(size_t(c1 - c0));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    for (int64_t c = c0; c < c1; ++c)
        columnOf[size_t(c - c0)] = int32_t(sx + c * sw / w);
    // Unstretched between 32-bit bitmaps with the source's alpha, the common case of drawing an
    // image, rows go through the row blend: the same arithmetic, four pixels at a time.
    if (srcAlpha && sw == w && sh == h && d->bitCount == 32) {
        for (int64_t r = r0; r < r1; ++r)
            BlendRowWithAlpha(d->Row(int32_t(y + r)) + size_t(x + c0) * 4,
                              s->Row(int32_t(sy + r)) + size_t(sx + c0) * 4, c1 - c0, ca);
        return true;
    }
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t* srcRow = s->Row(int32_t(sy + r * sh / h));
        uint8_t* dstRow = d->Row(int32_t(y + r));
        for (int64_t c = c0; c < c1; ++c) {
            const uint32_t sp = ReadPixel(srcRow, columnOf[size_t(c - c0)], s->bitCount);
            const uint32_t dp = ReadPixel(dstRow, int32_t(x + c), d->bitCount);
            uint32_t out = 0;
            if (srcAlpha) {
                if (sp == 0)
                    continue; // adds nothing and keeps all of the target
                const uint32_t sa = Div255Round((sp >> 24) * ca);
                for (int ch = 0; ch < 32; ch += 8) {
                    const uint32_t sv = Div255Round(((sp >> ch) & 0xFF) * ca);
                    const uint32_t dv = (dp >> ch) & 0xFF;
                    out |= uint32_t(std::min<uint32_t>(255u, sv + Div255Round(dv * (255 - sa)))) << ch;
                }
            } else {
                for (int ch = 0; ch < 32; ch += 8)
                    out |= uint32_t(Div255Round(((sp >> ch) & 0xFF) * ca + ((dp >> ch) & 0xFF) * (255 - ca))) << ch;
            }
            WritePixel(dstRow, int32_t(x + c), d->bitCount, out);
        }
    }
    return true;
}

bool FillRectangle(hGdi dc, const sRect& rc, hGdi brush) noexcept {
    cSoftBitmap* d = SelectedBitmap(dc);
    cSoftBrush* b = AsBrush(brush);
    if (!d || !b)
        return false;
    const int32_t left = std::max(rc.left, 0), right = std::min(rc.right, d->width);
    const int32_t top = std::max(rc.top, 0), bottom = std::min(rc.bottom, d->height);
    // 0x00BBGGRR to the pixel word B, G, R with the fourth byte 0, as GDI fills a 32-bpp DIB.
    const uint32_t c = b->colorRef;
    const uint32_t px = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    for (int32_t yy = top; yy < bottom; ++yy) {
        uint8_t* row = d->Row(yy);
        for (int32_t xx = left; xx < right; ++xx)
            WritePixel(row, xx, d->bitCount, px);
    }
    return true;
}

} // namespace plat
