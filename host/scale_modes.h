// The scale modes a container converts between, as a control names them. Portable: the sites and
// the designer use them under Windows, the tests natively.
#pragma once
#include <cstdint>

namespace host {

// Twips 1, points 2, pixels 3 (at the given DPI), characters 4, inches 5, millimetres 6, centimetres
// 7 and HIMETRIC 8; a value in any other mode, or converted to one, stays as it is.
double ConvertScale(double value, int32_t fromMode, int32_t toMode, int dpi, bool vertical) noexcept;

} // namespace host
