// The resize step: a source rectangle resampled to another size, nearest neighbour or bilinear, into
// an array for drawing or straight into another buffer. Source columns are worked out once per call,
// and parts that would land left of or above the target origin are never computed.
#include "image/render_engine.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

namespace render {
namespace {

// What one resample computes: `columns` x `rows` output pixels, the first of them column `skip` and
// row `rowOffset` of the scaled rectangle, `xr` and `yr` source pixels per output pixel.
struct sResample {
    int32_t columns = 0, rows = 0;
    int64_t skip = 0, rowOffset = 0;
    double xr = 0, yr = 0;
};

bool pvResample(const sDraw& d, const sResample& job, bool bilinear, uint8_t* outBits) {
    const sView& src = d.source;
    const int32_t srcX = d.srcX;
    const int32_t low = src.height - d.srcHeight - d.srcY; // memory row of the rectangle's bottom line
    const int32_t high = low + d.srcHeight - 1;
    const int32_t last = srcX + d.srcWidth - 1;
    const int32_t cols = job.columns;
    const int64_t rows = job.rows, skip = job.skip, rowOffset = job.rowOffset;
    const double xr = job.xr, yr = job.yr;
    const size_t outStride = size_t(cols) * 4;

    if (!bilinear) {
        // The row is floor(r * yr) + L and the column floor(c * xr + SrcX); rounding at extreme
        // sizes can reach one past the rectangle, which is held at its edge.
        std::vector<int32_t> columnOf(static_cast<size_t>(cols));
        for (int32_t c = 0; c < cols; ++c) {
            const double fl = std::floor(double(skip + c) * xr + srcX);
            columnOf[size_t(c)] = fl > last ? last : fl < srcX ? srcX : int32_t(fl);
        }
        for (int64_t r = 0; r < rows; ++r) {
            int64_t row = int64_t(std::floor(double(rowOffset + r) * yr)) + low;
            row = row > high ? high : row < low ? low : row;
            NearestRow(outBits + size_t(r) * outStride, src.Row(int32_t(row)), columnOf.data(), cols);
        }
        return true;
    }
    std::vector<sColumnTap> taps(static_cast<size_t>(cols));
    std::vector<int32_t> columnOf(static_cast<size_t>(cols));
    bool allAlone = true; // every position on a column: no horizontal mixing anywhere
    for (int32_t c = 0; c < cols; ++c) {
        taps[size_t(c)] = ColumnTap(double(skip + c) * xr + srcX, srcX, last);
        columnOf[size_t(c)] = taps[size_t(c)].ix;
        allAlone = allAlone && taps[size_t(c)].w1 == 0;
    }
#if VELMORA_AVX2
    sStrips strips;
    const bool useStrips = !allAlone && HasAvx2() && MakeStrips(taps.data(), cols, strips);
#endif
    // Horizontal sums of the two source rows last used; consecutive output rows mostly share them.
    // -1: nothing computed yet.
    std::vector<double> sums[2] = {std::vector<double>(size_t(cols) * 4), std::vector<double>(size_t(cols) * 4)};
    int32_t sumsOf[2] = {-1, -1};
    auto cached = [&](int32_t row) -> double* {
        for (int k = 0; k < 2; ++k)
            if (sumsOf[k] == row)
                return sums[k].data();
        return nullptr;
    };
    // A slot for the sums of `row`: rows only grow from one output row to the next, so the
    // lower-numbered of the two is the one no longer needed.
    auto slotFor = [&](int32_t row) -> double* {
        const int k = sumsOf[0] == -1 ? 0 : sumsOf[1] == -1 ? 1 : (sumsOf[0] < sumsOf[1] ? 0 : 1);
        sumsOf[k] = row;
        return sums[k].data();
    };
    auto sumsFor = [&](int32_t row) -> const double* {
        if (double* had = cached(row))
            return had;
        double* h = slotFor(row);
        HorizontalRow(h, src.Row(row), taps.data(), cols);
        return h;
    };
    for (int64_t r = 0; r < rows; ++r) {
        const sRowTap t = RowTap(double(rowOffset + r) * yr + low, low, high);
        uint8_t* o = outBits + size_t(r) * outStride;
        // A weight of exactly 0 drops its row: the sum is then the other row's alone.
        const bool oneRow = t.wUpper == 0 || t.wLower == 0;
        const int32_t only = t.wUpper == 0 ? t.lower : t.upper;
        if (oneRow && allAlone)
            NearestRow(o, src.Row(only), columnOf.data(), cols);
        else if (oneRow)
            SingleRow(o, sumsFor(only), cols);
        else {
            // The lower row first (mostly kept from the output row before); rows only grow, so the
            // upper one then evicts neither of the two. A new upper row is mixed as it is made.
            const double* lo = sumsFor(t.lower);
            if (const double* up = cached(t.upper))
                VerticalRow(o, up, lo, cols, t.wUpper, t.wLower);
#if VELMORA_AVX2
            else if (useStrips) {
                // When the next output row is this upper row alone (every third row of a 1.5 times
                // enlargement), it is written from the same sums in the same pass.
                uint8_t* alone = nullptr;
                if (r + 1 < rows) {
                    const sRowTap next = RowTap(double(rowOffset + r + 1) * yr + low, low, high);
                    const bool nextOneRow = next.wUpper == 0 || next.wLower == 0;
                    if (nextOneRow && (next.wUpper == 0 ? next.lower : next.upper) == t.upper)
                        alone = o + outStride;
                }
                HorizontalVerticalStripsAvx2(o, slotFor(t.upper), src.Row(t.upper), strips, lo, cols, t.wUpper,
                                             t.wLower, alone);
                r += alone ? 1 : 0;
            }
#endif
            else
                HorizontalVerticalRow(o, slotFor(t.upper), src.Row(t.upper), taps.data(), lo, cols, t.wUpper, t.wLower);
        }
    }
    return true;
}

bool pvRectangleInSource(const sDraw& d) noexcept {
    return d.source.bits && d.srcX >= 0 && d.srcY >= 0 && d.srcWidth >= 1 && d.srcHeight >= 1 &&
           int64_t(d.srcX) + d.srcWidth <= d.source.width && int64_t(d.srcY) + d.srcHeight <= d.source.height;
}

} // namespace

bool Resize(sDraw& d, bool bilinear, sPixelArray& out) noexcept {
    try {
        const int64_t w = std::llabs(d.destWidth), h = std::llabs(d.destHeight);
        if (w == 0 || h == 0)
            return false;
        sResample job;
        const int64_t columns = d.destX < 0 ? w + d.destX : w;
        const int64_t rows = d.destY < 0 ? h + d.destY : h;
        job.skip = d.destX < 0 ? -int64_t(d.destX) : 0;
        job.xr = double(d.srcWidth) / double(w);
        job.yr = double(d.srcHeight) / double(h);
        if (columns <= 0 || rows <= 0 || !pvRectangleInSource(d))
            return false;
        if (columns > INT32_MAX || rows > INT32_MAX || !out.Allocate(int32_t(columns), int32_t(rows)))
            return false;
        job.columns = int32_t(columns);
        job.rows = int32_t(rows);
        pvResample(d, job, bilinear, out.bytes.data());
        d.source = out.View();
        d.srcX = d.srcY = 0;
        d.srcWidth = d.destWidth = job.columns;
        d.srcHeight = d.destHeight = job.rows;
        if (d.lightness != 0) {
            cLightTable(d.lightness).Apply(out.bytes.data(), size_t(job.columns) * size_t(job.rows));
            d.lightness = 0;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool ResizeInto(const sDraw& d, bool bilinear, const sTarget& out) noexcept {
    try {
        if (!out.bits || out.bits == d.source.bits || out.width <= 0 || out.height <= 0 || !pvRectangleInSource(d))
            return false;
        sResample job;
        job.columns = out.width;
        job.rows = out.height;
        job.skip = d.destX;
        job.rowOffset = d.destY;
        job.xr = double(d.srcWidth) / double(out.width);
        job.yr = double(d.srcHeight) / double(out.height);
        pvResample(d, job, bilinear, out.bits);
        if (d.lightness != 0)
            cLightTable(d.lightness).Apply(out.bits, size_t(out.width) * size_t(out.height));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace render
