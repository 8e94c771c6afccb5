// Internals of the image buffer's software engine, shared by the rendering, resampling, rotation and
// effect files: pixel views, the intermediate arrays, the steps a software draw goes through, and the
// per-row kernels. Each SSE2 kernel has a scalar twin that gives the same bytes; tests hold the two side
// by side.
#pragma once
#include "formats/image_kinds.h"
#include "platform/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VELMORA_SSE2 1
#else
#define VELMORA_SSE2 0
#endif
// AVX2 kernels are built beside the others and chosen at run time, where the processor has AVX2.
// Not in 64-bit Windows builds: there GCC may keep 32-byte values in stack slots that are only
// 16-byte aligned; 32-bit code realigns its stack where it needs to.
#if VELMORA_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN64)
#define VELMORA_AVX2 1
#else
#define VELMORA_AVX2 0
#endif

namespace render {

// Read-only bottom-up BGRA rows.
struct sView {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* Row(int32_t r) const noexcept { return bits + size_t(r) * size_t(width) * 4u; }
};

// Writable bottom-up BGRA rows.
struct sTarget {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* Row(int32_t r) const noexcept { return bits + size_t(r) * size_t(width) * 4u; }
};

// Intermediate pixels of the software engine, owned: bottom-up rows of width x 4 bytes.
struct sPixelArray {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;

    bool HasData() const noexcept { return !bytes.empty(); }
    // Zero-filled width x height; false when the byte count exceeds a signed 32-bit number (as for
    // the buffer itself) or memory runs out.
    bool Allocate(int32_t w, int32_t h) noexcept;
    void Release() noexcept;
    sView View() const noexcept { return sView{bytes.data(), width, height}; }
    sTarget Target() noexcept { return sTarget{bytes.data(), width, height}; }
};

// --- the steps of a software draw ------------------------------------------------------------------
// A draw as it passes from step to step. It reads `source` (the image, until a step gives it an
// array of its own), the rectangle at (srcX, srcY) counted from the top-left corner, and lands at
// (destX, destY) in the target's size; negative target sizes mirror. `lightness` (percent) is still
// to be applied; a step that applies it sets it to 0.
struct sDraw {
    sView source;
    int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    int32_t destX = 0, destY = 0, destWidth = 0, destHeight = 0;
    float lightness = 0;
};

// Mirror step: the rectangle copied into `out`, mirrored as the negative target sizes ask; the
// whole image is mirrored first and the rectangle read from the mirrored image. `out` must have the
// rectangle's size (the array form allocates it). The draw then reads `out` from its origin, its
// target sizes are positive and the lightness is applied. False (the draw unchanged) when neither
// size is negative or the rectangle does not lie in the source.
bool MirrorCopy(sDraw& draw, const sTarget& out) noexcept;
bool MirrorCopy(sDraw& draw, sPixelArray& out) noexcept;

// A copy of all of `src` with a lightness applied.
bool LightnessCopy(const sView& src, float lightness, sPixelArray& out) noexcept;

// Resize step into an array: the draw's rectangle scaled to the target size, nearest neighbour or
// bilinear, only the part that lands at or right of and below the target's origin. The draw then
// reads the whole array, at the origin, as its own target size, with the lightness applied.
bool Resize(sDraw& draw, bool bilinear, sPixelArray& out) noexcept;
// The same into the whole of `out`, whose size is the scale; (destX, destY) of the draw is the
// first column and row of the scaled image that `out` receives.
bool ResizeInto(const sDraw& draw, bool bilinear, const sTarget& out) noexcept;

// Blend step: the draw's rectangle composited at its target origin onto a DC, or into `host` when
// one is given (the DC is then not used). Parts left of or above the origin are cut off unless the
// rectangle was computed without them (`preClipped`); nothing outside the source is ever read.
struct sBlend {
    uint32_t constantAlpha = 255;
    int32_t grayScale = gsNone;
    bool preClipped = false;
};
bool Blend(plat::hGdi dc, const sTarget* host, const sDraw& draw, const sBlend& how) noexcept;

// Rotation: the rectangle sampled onto a square canvas as wide as the target's diagonal, centred on
// the target. The draw must be unmirrored and its lightness applied (the steps above do both).
struct sCanvas {
    int32_t side = 0;
    int32_t x = 0, y = 0; // the canvas's top-left corner on the target
};
// False when the rectangle does not lie in the source or the diagonal is no usable size.
bool PlaceRotationCanvas(const sDraw& draw, sCanvas& canvas) noexcept;
// `angle` in degrees clockwise, rounded to whole degrees; `canvas` is side x side and transparent.
void Rotate(const sDraw& draw, float angle, bool bilinear, const sTarget& canvas) noexcept;
// Columns first .. end - 1 of a row; empty when first == end.
struct sRowSpan {
    int32_t first = 0, end = 0;
};
// Lines topLine .. topLine + lines - 1 (counted from the top) of that canvas, exactly as Rotate
// makes them, into the top lines of `band` (side wide, transparent where they are not written).
// Returns the columns any of them wrote, empty when none.
sRowSpan RotateLines(const sDraw& draw, float angle, bool bilinear, int32_t side, int32_t topLine, int32_t lines,
                     const sTarget& band) noexcept;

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
#if VELMORA_AVX2
// Only where HasAvx2().
void BlendRow32Avx2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
void BlendRow24Avx2(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t c) noexcept;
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
#if VELMORA_AVX2
// Whether this processor (and system) runs AVX2 code; the AVX2 kernels only where it does.
bool HasAvx2() noexcept;
void HorizontalRowAvx2(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept;
void VerticalRowAvx2(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                     double wLower) noexcept;
void SingleRowAvx2(uint8_t* out, const double* h, int32_t n) noexcept;
#endif
void HorizontalRow(double* out, const uint8_t* row, const sColumnTap* taps, int32_t n) noexcept;
void VerticalRow(uint8_t* out, const double* upper, const double* lower, int32_t n, double wUpper,
                 double wLower) noexcept;
void SingleRow(uint8_t* out, const double* h, int32_t n) noexcept;
// Both passes at once for an output row whose upper source row has no sums yet: HorizontalRow of
// `row` into `upper`, and VerticalRow of those sums over `lower` into `out`, the same bytes and
// sums; the new sums are mixed while still in registers.
void HorizontalVerticalRowScalar(uint8_t* out, double* upper, const uint8_t* row, const sColumnTap* taps,
                                 const double* lower, int32_t n, double wUpper, double wLower) noexcept;
#if VELMORA_AVX2
void HorizontalVerticalRowAvx2(uint8_t* out, double* upper, const uint8_t* row, const sColumnTap* taps,
                               const double* lower, int32_t n, double wUpper, double wLower) noexcept;
#endif
void HorizontalVerticalRow(uint8_t* out, double* upper, const uint8_t* row, const sColumnTap* taps, const double* lower,
                           int32_t n, double wUpper, double wLower) noexcept;
// An enlargement's neighbouring columns share their source pixels, and widening a pixel to doubles
// costs more than the sums it feeds. So the AVX2 fused pass can take a row in strips of
// kStripColumns columns, widen the pixels a strip reads once into a buffer that stays in the
// first-level cache, and read each column's two pixels there at offsets worked out once per resize.
// Such a strip reads at most kStripColumns + 1 pixels; a reduction's strips read more, each pixel
// once or not at all, and widening them first would not pay.
constexpr int32_t kStripColumns = 64;
constexpr int32_t kStripPixels = kStripColumns + 2;
// A column's first pixel in its strip's buffer (a byte offset); its second is the next one there.
// A column alone (w1 = 0) takes whatever pixel follows times 0, which adds nothing.
struct sStripTap {
    uint32_t at0 = 0;
    double w0 = 1, w1 = 0;
};
struct sStrips {
    std::vector<int32_t> first, count; // per strip: the first source column it reads, and how many
    std::vector<sStripTap> taps;       // per column
};
// The strips of n columns; false where one would read more than kStripPixels pixels, or where a
// column mixes two pixels that are not neighbours.
bool MakeStrips(const sColumnTap* taps, int32_t n, sStrips& out);
#if VELMORA_AVX2
// HorizontalVerticalRow for the n columns of `strips`: the same bytes and sums. Where `alone` is not
// null, the upper row's sums are also written there as SingleRow writes them: an enlargement's
// next output row is often that source row alone.
void HorizontalVerticalStripsAvx2(uint8_t* out, double* upper, const uint8_t* row, const sStrips& strips,
                                  const double* lower, int32_t n, double wUpper, double wLower,
                                  uint8_t* alone = nullptr) noexcept;
#endif

// out[i] = row[columns[i]] as whole pixels.
void NearestRow(uint8_t* out, const uint8_t* row, const int32_t* columns, int32_t n) noexcept;

// --- drop shadow -------------------------------------------------------------------------------------
// `out` (src.width + 2 * depth by src.height + 2 * depth, depth 0..10) gets the colour (0x00BBGGRR)
// premultiplied by the box-blurred alpha of `src`: the mean over a (2 * depth + 1)-square window,
// rounded down, pixels outside the image counting 0. Every byte of `out` is written. May throw
// std::bad_alloc for its working rows.
void DropShadowScalar(const sView& src, int32_t depth, uint32_t color, const sTarget& out);
#if VELMORA_SSE2
void DropShadowSse2(const sView& src, int32_t depth, uint32_t color, const sTarget& out);
#endif
#if VELMORA_AVX2
// Sixteen rows at a time up to depth 7, eight beyond, then the SSE2 and scalar forms for the rows
// left; only where HasAvx2().
void DropShadowAvx2(const sView& src, int32_t depth, uint32_t color, const sTarget& out);
#endif
void DropShadow(const sView& src, int32_t depth, uint32_t color, const sTarget& out);

// --- rotation ----------------------------------------------------------------------------------------
// cos and sin of an angle within [-2 pi, 2 pi], from our own polynomials: every build and every
// system library gives the same bits, so a rotation samples the same positions everywhere.
void CosSin(double rad, double& c, double& s) noexcept;

// The source rectangle a rotation samples: columns left..right - 1, memory rows low..high - 1.
struct sRotateBounds {
    int32_t left = 0, right = 0, low = 0, high = 0;
};
// The positions one canvas row samples: column 0 at (x, y), each next column x + cxStep and
// y - syStep, added one column after the other (the sums are part of the result).
struct sRowWalk {
    double x = 0, y = 0;
    double cxStep = 0, syStep = 0;
};
// One canvas row of n pixels along `walk`. Positions outside the bounds leave the canvas pixel as
// it was; the columns inside are one run, which is returned.
sRowSpan RotateRowScalar(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                         bool bilinear) noexcept;
#if VELMORA_SSE2
sRowSpan RotateRowSse2(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                       bool bilinear) noexcept;
#endif
#if VELMORA_AVX2
// Only where HasAvx2().
sRowSpan RotateRowAvx2(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                       bool bilinear) noexcept;
#endif
sRowSpan RotateRow(uint8_t* out, int32_t n, const sRowWalk& walk, const sView& src, const sRotateBounds& b,
                   bool bilinear) noexcept;

} // namespace render
