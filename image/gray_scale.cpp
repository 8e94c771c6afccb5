// Grey-scale weights of each formula.
#include "image/gray_scale.h"

void GrayScaleWeights(int32_t formula, float& red, float& green, float& blue) noexcept {
    struct sWeights {
        float r, g, b;
    };
    // Each row sums to 1 (0.299 + 0.587 + 0.114), so a pixel that is already grey keeps its level.
    static const sWeights kWeights[] = {
        {0.299f, 0.587f, 0.114f}, // BT.601, also any unknown code
        {0.213f, 0.715f, 0.072f}, // BT.709
        {0.333f, 0.334f, 0.333f}, // average
        {0.8f, 0.1f, 0.1f},       {0.1f, 0.8f, 0.1f}, {0.1f, 0.1f, 0.8f}, {0.45f, 0.45f, 0.1f}, {0.1f, 0.45f, 0.45f},
    };
    // Codes 0 to 7 index the table; any other code, such as 8 or -2, falls back to row 0.
    sWeights w = formula == -1                    ? sWeights{1.f, 1.f, 1.f}
                 : (formula >= 0 && formula <= 7) ? kWeights[formula]
                                                  : kWeights[0];
    red = w.r;
    green = w.g;
    blue = w.b;
}
