// The scale conversions of forms, pages and their controls.
#include "host/scale_modes.h"

namespace host {
namespace {

// Lengths per inch of each scale mode: twips 1, points 2, pixels 3 (the screen's DPI), characters 4
// (120 twips across, 240 down), inches 5, millimetres 6, centimetres 7, HIMETRIC 8.
double pvUnitsPerInch(int32_t mode, int dpi, bool vertical) noexcept {
    switch (mode) {
    case 1:
        return 1440.0;
    case 2:
        return 72.0;
    case 3:
        return dpi;
    case 4:
        return vertical ? 6.0 : 12.0;
    case 5:
        return 1.0;
    case 6:
        return 25.4;
    case 7:
        return 2.54;
    case 8:
        return 2540.0;
    default:
        return 0.0;
    }
}

} // namespace

double ConvertScale(double value, int32_t fromMode, int32_t toMode, int dpi, bool vertical) noexcept {
    const double from = pvUnitsPerInch(fromMode, dpi, vertical), to = pvUnitsPerInch(toMode, dpi, vertical);
    if (from == 0 || to == 0 || fromMode == toMode)
        return value;
    return value / from * to;
}

} // namespace host
