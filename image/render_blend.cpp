// The blend step of the software engine. A DC target is read back once into a 24-bit DIB, blended
// there and written back with one call; a host buffer is blended in place.
#include "image/render_engine.h"

#include "formats/byte_math.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace render {
namespace {
// Bytes of 24-bit target pixels handled per band: small enough to stay in a second-level cache.
constexpr size_t kBandBytes = 192 * 1024;
} // namespace

bool Blend(plat::hGdi targetDC, const sTarget* host, const sDraw& draw, const sBlend& how) noexcept {
    const int32_t srcX = draw.srcX, srcY = draw.srcY, destX = draw.destX, destY = draw.destY;
    const int32_t width = draw.srcWidth, height = draw.srcHeight;
    const uint32_t constantAlpha = how.constantAlpha;
    try {
        sPixelArray adjusted;
        sView src = draw.source;
        if (draw.lightness != 0) {
            if (!LightnessCopy(draw.source, draw.lightness, adjusted))
                return false;
            src = adjusted.View();
        }
        if (!src.bits)
            return false;

        // Parts left of or above the target origin are cut off. A resized array was computed
        // without them already.
        int64_t sx = srcX, sy = srcY, w = width, h = height;
        if (!how.preClipped) {
            if (destX < 0) {
                sx -= destX;
                w += destX;
            }
            if (destY < 0) {
                sy -= destY;
                h += destY;
            }
        }
        const int32_t x = std::max(destX, 0), y = std::max(destY, 0);
        if (host) {
            w = std::min<int64_t>(w, host->width);
            h = std::min<int64_t>(h, host->height);
        }
        if (w < 1 || h < 1)
            return false;
        // Never read outside the source, whatever the caller passed.
        if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height)
            return false;
        w = std::min<int64_t>(w, src.width - sx);
        h = std::min<int64_t>(h, src.height - sy);

        const int32_t bw = int32_t(w), bh = int32_t(h);
        const int32_t lowest = src.height - bh - int32_t(sy); // memory row of the block's bottom line
        const bool grey = how.grayScale != gsNone;
        const cGreyTable* greyTable = nullptr;
        std::unique_ptr<cGreyTable> greyOwner;
        std::vector<uint8_t> greyRow;
        if (grey) {
            greyOwner = std::make_unique<cGreyTable>(how.grayScale);
            greyTable = greyOwner.get();
            greyRow.resize(size_t(bw) * 4);
        }
        // Source row j of the block, counted from its bottom line; grey scale turns it into grey.
        auto rowOf = [&](int32_t j) -> const uint8_t* {
            const uint8_t* p = src.Row(lowest + j) + size_t(sx) * 4;
            if (!grey)
                return p;
            greyTable->Row(greyRow.data(), p, bw);
            return greyRow.data();
        };

        if (host) {
            // Pixels past the host's right or bottom edge are skipped.
            const int64_t n = std::min<int64_t>(bw, int64_t(host->width) - x);
            if (n <= 0)
                return true;
            uint8_t* hostBits = host->bits;
            const int32_t hostW = host->width, hostH = host->height;
            for (int32_t j = 0; j < bh; ++j) {
                const int64_t lineFromTop = int64_t(y) + (bh - 1 - j);
                if (lineFromTop >= hostH)
                    continue;
                uint8_t* dst = hostBits + (size_t(hostH - 1 - lineFromTop) * size_t(hostW) + size_t(x)) * 4;
                BlendRow32(dst, rowOf(j), int32_t(n), constantAlpha);
            }
            return true;
        }

        // The target is read back, blended and written back in bands of rows that stay in the
        // processor's cache, each band read with one copy and written with one call; one 24-bit
        // DIB section serves every band.
        const size_t stride = ScanlineByteWidth(24, bw);
        const int32_t band = int32_t(std::max<size_t>(1, std::min<size_t>(size_t(bh), kBandBytes / stride)));
        plat::sDibSection dib;
        if (!plat::CreateDib24(bw, band, dib))
            return false;
        plat::cGdiObject dibOwner(dib.handle);
        plat::cMemoryDC mem;
        if (!mem.Get())
            return false;
        plat::cSelectBitmap select(mem.Get(), dib.handle);
        if (!select.Ok())
            return false;
        // Bands from the top of the drawn area down; block row j counts from its bottom line.
        for (int32_t top = 0; top < bh; top += band) {
            const int32_t rowsHere = std::min(band, bh - top);
            plat::BlitCopy(mem.Get(), 0, band - rowsHere, bw, rowsHere, targetDC, x, y + top);
            plat::FlushDrawing();
            // DIB row k (from the bottom) of this band holds block row bh - top - rowsHere + k.
            for (int32_t k = 0; k < rowsHere; ++k)
                BlendRow24(dib.bits + size_t(k) * stride, rowOf(bh - top - rowsHere + k), bw, constantAlpha);
            plat::WriteDibToDC(targetDC, x, y + top, bw, rowsHere, dib.bits, 24);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace render
