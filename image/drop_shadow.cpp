// Drop shadows: a colour under a box-blurred copy of the image's alpha, by running sums. Column
// sums are carried from row to row (one row added, one dropped) and the horizontal window is a
// running total, so each shadow pixel costs the same whatever the blur depth.
#include "image/c32bpp_dib.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

std::unique_ptr<c32bppDIB> c32bppDIB::CreateDropShadow(int32_t blurDepth, uint32_t Color) const noexcept {
    if (!m_dib.bits)
        return nullptr;
    try {
        const int32_t depth = std::clamp(blurDepth, 0, 10);
        const int32_t k = 2 * depth, n = k + 1;
        const int32_t w = m_width, h = m_height;
        auto shadow = std::make_unique<c32bppDIB>();
        shadow->gdiToken(m_gdiToken);
        if (int64_t(w) + k > INT32_MAX || int64_t(h) + k > INT32_MAX || !shadow->InitializeDIB(w + k, h + k))
            return nullptr;
        const int32_t sw = w + k, sh = h + k;

        // The shadow pixel of every alpha: the colour premultiplied by it.
        const uint32_t red = Color & 0xFF, green = (Color / 256) & 0xFF, blue = (Color / 65536) & 0xFF;
        uint32_t pixelOf[256];
        pixelOf[0] = 0;
        for (uint32_t s = 1; s < 256; ++s)
            pixelOf[s] = blue * s / 255 | (green * s / 255) << 8 | (red * s / 255) << 16 | s << 24;

        // sum \ (n * n) as a multiply and shift: exact for every sum up to 255 * n * n, far below
        // 2^40 / (n * n).
        const uint64_t divisor = uint64_t(n) * uint64_t(n);
        const uint64_t magic = ((uint64_t(1) << 40) + divisor - 1) / divisor;

        std::vector<uint32_t> columnSum(size_t(w), 0);
        const uint8_t* src = m_dib.bits;
        uint8_t* out = shadow->BitsPointer();
        for (int32_t r = 0; r < sh; ++r) {
            // Window of source rows max(0, r - k) .. min(r, h - 1): row r enters, row r - k - 1 leaves.
            if (r < h) {
                const uint8_t* row = src + size_t(r) * size_t(w) * 4 + 3;
                for (int32_t x = 0; x < w; ++x)
                    columnSum[size_t(x)] += row[size_t(x) * 4];
            }
            const int32_t leaving = r - k - 1;
            if (leaving >= 0 && leaving < h) {
                const uint8_t* row = src + size_t(leaving) * size_t(w) * 4 + 3;
                for (int32_t x = 0; x < w; ++x)
                    columnSum[size_t(x)] -= row[size_t(x) * 4];
            }
            // Columns x - k .. x of the source, those outside the image counting 0. After writing
            // column x, column x + 1 enters while x + 1 < w and column x + 1 - n leaves from
            // x = n - 1 on; the row is split where those change so the loops carry no tests.
            uint32_t* line = reinterpret_cast<uint32_t*>(out + size_t(r) * size_t(sw) * 4);
            const uint32_t* sums = columnSum.data();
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
