// The software rotation: the source is sampled onto a square transparent canvas as large as the
// target's diagonal, walking each canvas row with one addition per axis and pixel. Drawing the
// canvas is the image buffer's business.
#include "image/render_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace render {
namespace {

int32_t Saturate(int64_t v) {
    return v > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
           : v < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                     : int32_t(v);
}

// pi as 4 * atan(1) gives it, to the last bit.
constexpr double kPi = 3.141592653589793;

} // namespace

bool PlaceRotationCanvas(const sDraw& d, sCanvas& canvas) noexcept {
    const sView& src = d.source;
    if (!src.bits || d.srcWidth < 1 || d.srcHeight < 1 || d.srcX < 0 || d.srcY < 0 ||
        int64_t(d.srcX) + d.srcWidth > src.width || int64_t(d.srcY) + d.srcHeight > src.height)
        return false;
    const double diagonal =
        std::nearbyint(std::sqrt(double(d.destWidth) * d.destWidth + double(d.destHeight) * d.destHeight));
    if (!(diagonal >= 1 && diagonal <= double(std::numeric_limits<int32_t>::max())))
        return false;
    canvas.side = int32_t(diagonal);
    canvas.x = Saturate(int64_t(d.destX) + d.destWidth / 2 - canvas.side / 2);
    canvas.y = Saturate(int64_t(d.destY) + d.destHeight / 2 - canvas.side / 2);
    return true;
}

namespace {

// What every canvas row of one rotation shares: the steps along a row and where row r starts.
struct sRotation {
    const sView& src;
    sRotateBounds bounds;
    double cxp = 0, syp = 0, sxp = 0, cyp = 0, dx0 = 0;
    int64_t oy = 0, cxs = 0, cys = 0;

    sRotation(const sDraw& d, float angle, int32_t size) : src(d.source) {
        const double xs = double(d.destWidth) / d.srcWidth, ys = double(d.destHeight) / d.srcHeight;
        // The angle is rounded to whole degrees and reduced with the sign of the angle kept.
        const double degrees = std::fmod(std::nearbyint(double(angle)), 360.0);
        const double rad = degrees * kPi / -180.0;
        double cosv = 1, sinv = 0;
        CosSin(rad, cosv, sinv);
        cxp = cosv / xs;
        sxp = sinv / xs;
        cyp = cosv / ys;
        syp = sinv / ys;
        const int32_t low = src.height - d.srcHeight - d.srcY;
        bounds = sRotateBounds{d.srcX, d.srcX + d.srcWidth, low, low + d.srcHeight};
        cxs = d.srcWidth / 2 + d.srcX;
        cys = d.srcHeight / 2 + low;
        const int64_t ox = (int64_t(size) - d.srcWidth) / 2;
        oy = (int64_t(size) - d.srcHeight) / 2;
        dx0 = double(-ox - cxs); // column 0 of every row
    }

    // Memory row r of the canvas.
    sRowWalk Walk(int32_t r) const {
        const double dy = double(int64_t(r) - oy - cys);
        return sRowWalk{dx0 * cxp + dy * sxp + double(cxs), dy * cyp - dx0 * syp + double(cys), cxp, syp};
    }
};

} // namespace

void Rotate(const sDraw& d, float angle, bool bilinear, const sTarget& canvas) noexcept {
    const sRotation rotation(d, angle, canvas.width);
    for (int32_t r = 0; r < canvas.height; ++r)
        RotateRow(canvas.Row(r), canvas.width, rotation.Walk(r), rotation.src, rotation.bounds, bilinear);
}

sRowSpan RotateLines(const sDraw& d, float angle, bool bilinear, int32_t side, int32_t topLine, int32_t lines,
                     const sTarget& band) noexcept {
    const sRotation rotation(d, angle, side);
    sRowSpan all{side, 0};
    for (int32_t i = 0; i < lines; ++i) {
        const sRowSpan span = RotateRow(band.Row(band.height - 1 - i), side, rotation.Walk(side - 1 - (topLine + i)),
                                        rotation.src, rotation.bounds, bilinear);
        if (span.first < span.end) {
            all.first = std::min(all.first, span.first);
            all.end = std::max(all.end, span.end);
        }
    }
    return all.first < all.end ? all : sRowSpan{};
}

} // namespace render
