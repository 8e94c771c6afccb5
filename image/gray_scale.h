// The weights of the grey-scale formulas, shared by the software engine, the pixel operations and
// the GDI+ colour matrix so that every path greys an image alike.
#pragma once
#include <cstdint>

// Red, green and blue weights of a GrayScaleFormula; -1 (none) gives 1, 1, 1 and an unknown code
// the BT.601 weights.
void GrayScaleWeights(int32_t formula, float& red, float& green, float& blue) noexcept;
