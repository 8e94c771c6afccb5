// pvResize: resamples a source rectangle to another size, nearest neighbour or bilinear, into an
// array for drawing or straight into another buffer. Source columns are worked out once per call,
// and parts that would land left of or above the target origin are never computed.
#include "image/render_engine.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

bool c32bppDIB::pvResize(sPixelArray& out, sPixelArray& source, c32bppDIB* outBuffer, int32_t srcX, int32_t srcY,
                         int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY, int32_t& targetWidth,
                         int32_t& targetHeight, float& lightness) noexcept {
    try {
        if (srcWidth == 0)
            srcWidth = m_width;
        if (srcHeight == 0)
            srcHeight = m_height;
        int64_t columns = 0, rows = 0, skip = 0, rowOffset = 0;
        double xr = 0, yr = 0;
        if (!outBuffer) {
            const int64_t w = std::llabs(targetWidth), h = std::llabs(targetHeight);
            if (w == 0 || h == 0)
                return false;
            columns = destX < 0 ? w + destX : w;
            rows = destY < 0 ? h + destY : h;
            skip = destX < 0 ? -int64_t(destX) : 0;
            xr = double(srcWidth) / double(w);
            yr = double(srcHeight) / double(h);
        } else {
            if (outBuffer == this || !outBuffer->BitsPointer())
                return false;
            columns = outBuffer->Width();
            rows = outBuffer->Height();
            skip = destX;
            rowOffset = destY;
            xr = double(srcWidth) / double(columns);
            yr = double(srcHeight) / double(rows);
        }
        if (columns <= 0 || rows <= 0)
            return false;

        const render::sView src = source.HasData() ? render::sView{source.bytes.data(), source.width, source.height}
                                                   : render::sView{m_dib.bits, m_width, m_height};
        if (!src.bits || srcX < 0 || srcY < 0 || srcWidth < 1 || srcHeight < 1 ||
            int64_t(srcX) + srcWidth > src.width || int64_t(srcY) + srcHeight > src.height)
            return false;
        const int32_t low = src.height - srcHeight - srcY; // memory row of the rectangle's bottom line
        const int32_t high = low + srcHeight - 1;
        const int32_t last = srcX + srcWidth - 1;

        uint8_t* outBits = nullptr;
        if (outBuffer) {
            outBits = outBuffer->BitsPointer();
        } else {
            if (columns > INT32_MAX || rows > INT32_MAX || !out.Allocate(int32_t(columns), int32_t(rows)))
                return false;
            outBits = out.bytes.data();
        }
        const int32_t cols = int32_t(columns);
        const size_t outStride = size_t(cols) * 4;

        if (!m_highQuality) {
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
                render::NearestRow(outBits + size_t(r) * outStride, src.Row(int32_t(row)), columnOf.data(), cols);
            }
        } else {
            std::vector<render::sColumnTap> taps(static_cast<size_t>(cols));
            std::vector<int32_t> columnOf(static_cast<size_t>(cols));
            bool allAlone = true; // every position on a column: no horizontal mixing anywhere
            for (int32_t c = 0; c < cols; ++c) {
                taps[size_t(c)] = render::ColumnTap(double(skip + c) * xr + srcX, srcX, last);
                columnOf[size_t(c)] = taps[size_t(c)].ix;
                allAlone = allAlone && taps[size_t(c)].w1 == 0;
            }
            // Horizontal sums of the two source rows last used; consecutive output rows mostly
            // share them. -1: nothing computed yet.
            std::vector<double> sums[2] = {std::vector<double>(size_t(cols) * 4),
                                           std::vector<double>(size_t(cols) * 4)};
            int32_t sumsOf[2] = {-1, -1};
            auto sumsFor = [&](int32_t row) -> const double* {
                for (int k = 0; k < 2; ++k)
                    if (sumsOf[k] == row)
                        return sums[k].data();
                // Rows only grow from one output row to the next: the lower-numbered of the two is
                // the one no longer needed.
                const int k = sumsOf[0] == -1 ? 0 : sumsOf[1] == -1 ? 1 : (sumsOf[0] < sumsOf[1] ? 0 : 1);
                render::HorizontalRow(sums[k].data(), src.Row(row), taps.data(), cols);
                sumsOf[k] = row;
                return sums[k].data();
            };
            for (int64_t r = 0; r < rows; ++r) {
                const render::sRowTap t = render::RowTap(double(rowOffset + r) * yr + low, low, high);
                uint8_t* o = outBits + size_t(r) * outStride;
                // A weight of exactly 0 drops its row: the sum is then the other row's alone.
                const bool oneRow = t.wUpper == 0 || t.wLower == 0;
                const int32_t only = t.wUpper == 0 ? t.lower : t.upper;
                if (oneRow && allAlone)
                    render::NearestRow(o, src.Row(only), columnOf.data(), cols);
                else if (oneRow)
                    render::SingleRow(o, sumsFor(only), cols);
                else {
                    // Upper first: rows only grow, so computing the lower one then evicts
                    // neither of the two.
                    const double* up = sumsFor(t.upper);
                    const double* lo = sumsFor(t.lower);
                    render::VerticalRow(o, up, lo, cols, t.wUpper, t.wLower);
                }
            }
        }

        targetWidth = cols;
        targetHeight = int32_t(rows);
        source.Release();
        if (lightness != 0) {
            render::cLightTable(lightness).Apply(outBits, size_t(cols) * size_t(rows));
            lightness = 0;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
