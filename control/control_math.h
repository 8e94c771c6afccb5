// The rounding and rectangle arithmetic the control's layout and paint share.
#pragma once
#include "platform/gdi.h"

#include <cmath>
#include <cstdint>

namespace ctl {

// The nearest integer, halves to the even neighbour (the default rounding mode), clamped to 32 bits.
inline int32_t Nearest(double v) noexcept {
    if (!(v == v))
        return 0;
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return int32_t(r);
}

// The common part of two rectangles; false (and `out` empty) when they do not overlap.
inline bool IntersectRect(plat::sRect& out, const plat::sRect& a, const plat::sRect& b) noexcept {
    out.left = a.left > b.left ? a.left : b.left;
    out.top = a.top > b.top ? a.top : b.top;
    out.right = a.right < b.right ? a.right : b.right;
    out.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    if (out.left >= out.right || out.top >= out.bottom) {
        out = plat::sRect{};
        return false;
    }
    return true;
}

} // namespace ctl
