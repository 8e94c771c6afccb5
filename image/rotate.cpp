// The software rotation: the source is sampled onto a square transparent canvas as large as the
// target's diagonal, walking each canvas row with one addition per axis and pixel. Drawing the
// canvas is the image buffer's business.
#include "image/render_engine.h"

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

void Rotate(const sDraw& d, float angle, bool bilinear, const sTarget& canvas) noexcept {
    const sView& src = d.source;
    const double xs = double(d.destWidth) / d.srcWidth, ys = double(d.destHeight) / d.srcHeight;
    // The angle is rounded to whole degrees and reduced with the sign of the angle kept.
    const double degrees = std::fmod(std::nearbyint(double(angle)), 360.0);
    const double rad = degrees * kPi / -180.0;
    double cosv = 1, sinv = 0;
    CosSin(rad, cosv, sinv);
    const double cxp = cosv / xs, sxp = sinv / xs, cyp = cosv / ys, syp = sinv / ys;

    const int32_t size = canvas.width;
    const int32_t low = src.height - d.srcHeight - d.srcY;
    const sRotateBounds bounds{d.srcX, d.srcX + d.srcWidth, low, low + d.srcHeight};
    const int64_t cxs = d.srcWidth / 2 + d.srcX, cys = d.srcHeight / 2 + low;
    const int64_t ox = (int64_t(size) - d.srcWidth) / 2, oy = (int64_t(size) - d.srcHeight) / 2;
    const double dx0 = double(-ox - cxs); // column 0 of every row
    for (int32_t r = 0; r < canvas.height; ++r) {
        const double dy = double(int64_t(r) - oy - cys);
        const sRowWalk walk{dx0 * cxp + dy * sxp + double(cxs), dy * cyp - dx0 * syp + double(cys), cxp, syp};
        RotateRow(canvas.Row(r), size, walk, src, bounds, bilinear);
    }
}

} // namespace render
