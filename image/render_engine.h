// Internals of the image buffer's software engine, shared by the rendering, resampling, rotation and
// effect files: the intermediate pixel arrays and the per-row kernels. Each SSE2 kernel has a scalar
// twin that gives the same bytes; tests hold the two side by side.
#pragma once
#include "image/c32bpp_dib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VELMORA_SSE2 1
#else
#define VELMORA_SSE2 0
#endif

struct c32bppDIB::sPixelArray {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;

    bool HasData() const noexcept { return !bytes.empty(); }
    // Zero-filled width x height; false when the byte count exceeds a signed 32-bit number (as for
    // the buffer itself) or memory runs out.
    bool Allocate(int32_t w, int32_t h) noexcept;
    void Release() noexcept;
    uint8_t* Row(int32_t r) noexcept { return bytes.data() + size_t(r) * size_t(width) * 4u; }
};

namespace render {

// Read-only bottom-up BGRA rows.
struct sView {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* Row(int32_t r) const noexcept { return bits + size_t(r) * size_t(width) * 4u; }
};

// --- compositing ---------------------------------------------------------------------------------
// Every channel: (inv * dst + c * src) \ 255 with inv = 255 - (c * a) \ 255, where a is the source
// pixel's alpha; pixels with a = 0 leave the target as it was. The 32-bit form blends all four bytes
// (a host buffer), the 24-bit form blue, green and red (a DC read back as 24 bits).
void BlendRow32Scalar(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
void BlendRow24Scalar(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
#if VELMORA_SSE2
void BlendRow32Sse2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
void BlendRow24Sse2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
#endif
void BlendRow32(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
void BlendRow24(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;

// Grey value of a premultiplied pixel: nearest(B * wB + G * wG + R * wR) in double precision, the
// weights being the single-precision ones of the formula.
class cGreyTable {
public:
    explicit cGreyTable(int32_t formula) noexcept;
    uint8_t Grey(const uint8_t* px) const noexcept;
    // Copies n pixels with blue, green and red replaced by their grey value; alpha kept.
    void Row(uint8_t* out, const uint8_t* src, int32_t n) const noexcept;

private:
    double m_b[256], m_g[256], m_r[256];
};

// --- lightness -------------------------------------------------------------------------------------
// amount = lightness / 100 * 255 in single precision; per pixel of alpha a != 0,
// d = nearest(a * amount), each colour becomes old + d \ 255, capped at a when brightening and at
// 0 when darkening.
class cLightTable {
public:
    explicit cLightTable(float lightness) noexcept;
    void Apply(uint8_t* px, size_t pixels) const noexcept;
    void Copy(uint8_t* out, const uint8_t* src, size_t pixels) const noexcept;

private:
    int32_t m_delta[256];
    bool m_brighten;
};

// --- sampling ---------------------------------------------------------------------------------------
// Bilinear taps. Columns: ix with 1 - fx and ix1 = ix + 1 with fx, or ix alone (ix1 = ix, weights
// 1 and 0) on the last column. Rows, always taken downwards: row iy with fy and iy - 1 with 1 - fy,
// or row 0 alone. A zero weight multiplies a pixel inside the source, so it changes nothing.
struct sColumnTap {
    int32_t ix = 0, ix1 = 0;
    double w0 = 1, w1 = 0;
};
struct sRowTap {
    int32_t upper = 0, lower = 0;
    double wUpper = 1, wLower = 0;
};
// Taps for position x within columns first..last; positions past the last column (only possible
// through rounding at extreme sizes) take the last column alone, so nothing outside is read.
sColumnTap ColumnTap(double x, int32_t first, int32_t last) noexcept;
sRowTap RowTap(double y, int32_t low, int32_t high) noexcept;

// Per channel: floor((u0 * w0 + u1 * w1) * wUpper + (l0 * w0 + l1 * w1) * wLower), in doubles, in
// exactly this order on both paths.
uint32_t SampleBilinearScalar(const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap& t, double wUpper,
                              double wLower) noexcept;
void BilinearRowScalar(uint8_t* out, const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap* taps,
                       int32_t n, double wUpper, double wLower) noexcept;
#if VELMORA_SSE2
void BilinearRowSse2(uint8_t* out, const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap* taps, int32_t n,
                     double wUpper, double wLower) noexcept;
#endif
void BilinearRow(uint8_t* out, const uint8_t* upperRow, const uint8_t* lowerRow, const sColumnTap* taps, int32_t n,
                 double wUpper, double wLower) noexcept;
// The same sums split in two passes, so a resize computes each source row's horizontal sums once
// for every output row that uses it: h = u0 * w0 + u1 * w1 per channel (4 doubles per pixel, v
// itself where the column is taken alone), then floor(hu * wUpper + hl * wLower), or floor(h)
// where the row is taken alone. Both give the bytes of the one-pass form exactly.
void HorizontalRowScalar(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept;
void VerticalRowScalar(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                       double wLower) noexcept;
void SingleRowScalar(uint8_t* out, const double* h, int32_t n) noexcept;
#if VELMORA_SSE2
void HorizontalRowSse2(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept;
void VerticalRowSse2(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                     double wLower) noexcept;
void SingleRowSse2(uint8_t* out, const double* h, int32_t n) noexcept;
#endif
void HorizontalRow(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept;
void VerticalRow(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                 double wLower) noexcept;
void SingleRow(uint8_t* out, const double* h, int32_t n) noexcept;

// out[i] = row[columns[i]] as whole pixels.
void NearestRow(uint8_t* out, const uint8_t* row, const int32_t* columns, int32_t n) noexcept;

// --- rotation ----------------------------------------------------------------------------------------
// cos and sin of an angle within [-2 pi, 2 pi], from our own polynomials: every build and every
// system library gives the same bits, so a rotation samples the same positions everywhere.
void CosSin(double rad, double& c, double& s) noexcept;

// The source rectangle a rotation samples: columns left..right - 1, memory rows low..high - 1.
struct sRotateBounds {
    int32_t left = 0, right = 0, low = 0, high = 0;
};
// One canvas row of n pixels: column 0 samples position (x, y), each next column x + cxStep and
// y - syStep, added one column after the other (the sums are part of the result). Positions
// outside the bounds leave the canvas pixel as it was.
void RotateRowScalar(uint8_t* out, int32_t n, double x, double y, double cxStep, double syStep, const sView& src,
                     const sRotateBounds& b, bool bilinear) noexcept;
#if VELMORA_SSE2
void RotateRowSse2(uint8_t* out, int32_t n, double x, double y, double cxStep, double syStep, const sView& src,
                   const sRotateBounds& b, bool bilinear) noexcept;
#endif
void RotateRow(uint8_t* out, int32_t n, double x, double y, double cxStep, double syStep, const sView& src,
               const sRotateBounds& b, bool bilinear) noexcept;

} // namespace render
