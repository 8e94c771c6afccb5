// The software engine's copies of the image: mirrored source rectangles and lightness-adjusted
// pixels, plus the intermediate arrays that hold them.
#include "image/render_engine.h"

#include <cstring>
#include <limits>
#include <new>

namespace render {
namespace {
int32_t AbsSaturated(int32_t v) {
    return v >= 0 ? v : v == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -v;
}
} // namespace

bool sPixelArray::Allocate(int32_t w, int32_t h) noexcept {
    Release();
    if (w <= 0 || h <= 0 || int64_t(w) * int64_t(h) * 4 > std::numeric_limits<int32_t>::max())
        return false;
    try {
        bytes.assign(size_t(w) * size_t(h) * 4u, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

void sPixelArray::Release() noexcept {
    std::vector<uint8_t>().swap(bytes);
    width = height = 0;
}

namespace {

bool pvMirrorable(const sDraw& d) noexcept {
    return (d.destWidth < 0 || d.destHeight < 0) && d.source.bits && d.srcX >= 0 && d.srcY >= 0 && d.srcWidth >= 1 &&
           d.srcHeight >= 1 && int64_t(d.srcX) + d.srcWidth <= d.source.width &&
           int64_t(d.srcY) + d.srcHeight <= d.source.height;
}

} // namespace

bool MirrorCopy(sDraw& d, sPixelArray& out) noexcept {
    if (!pvMirrorable(d) || !out.Allocate(d.srcWidth, d.srcHeight))
        return false;
    return MirrorCopy(d, out.Target());
}

bool MirrorCopy(sDraw& d, const sTarget& target) noexcept {
    if (!pvMirrorable(d) || !target.bits || target.bits == d.source.bits || target.width != d.srcWidth ||
        target.height != d.srcHeight)
        return false;
    uint8_t* const out = target.bits;
    const sView& src = d.source;
    const bool flipX = d.destWidth < 0, flipY = d.destHeight < 0;
    const size_t rowBytes = size_t(d.srcWidth) * 4;
    for (int32_t b = 0; b < d.srcHeight; ++b) {
        // The whole image is mirrored first and the rectangle then read from the mirrored image.
        const int32_t srcRow = flipY ? d.srcY + (d.srcHeight - 1 - b) : src.height - d.srcY - d.srcHeight + b;
        const uint8_t* in = src.Row(srcRow);
        uint8_t* o = out + size_t(b) * rowBytes;
        if (!flipX) {
            std::memcpy(o, in + size_t(d.srcX) * 4, rowBytes);
            continue;
        }
        const uint8_t* from = in + size_t(src.width - d.srcX - 1) * 4;
        for (int32_t i = 0; i < d.srcWidth; ++i, o += 4, from -= 4)
            std::memcpy(o, from, 4);
    }
    d.source = sView{out, d.srcWidth, d.srcHeight};
    d.srcX = 0;
    d.srcY = 0;
    d.destWidth = AbsSaturated(d.destWidth);
    d.destHeight = AbsSaturated(d.destHeight);
    if (d.lightness != 0) {
        cLightTable(d.lightness).Apply(out, size_t(d.srcWidth) * size_t(d.srcHeight));
        d.lightness = 0;
    }
    return true;
}

bool LightnessCopy(const sView& src, float lightness, sPixelArray& out) noexcept {
    if (!src.bits || !out.Allocate(src.width, src.height))
        return false;
    cLightTable(lightness).Copy(out.bytes.data(), src.bits, size_t(src.width) * size_t(src.height));
    return true;
}

} // namespace render
