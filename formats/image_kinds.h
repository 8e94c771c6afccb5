// Codes shared by the image buffer, the readers and the control: what an image came from, and the
// grey-scale formulas.
#pragma once
#include <cstdint>

enum ImageKind : int32_t {
    ikNone = -1,
    ikBlank = 0,
    ikBitmap = 1,
    ikMetafile = 2,
    ikIcon = 3,
    ikEnhMetafile = 4,
    ikCursor = 5,
    ikBitmapAlpha = 6,
    ikBitmapPremultiplied = 7,
    ikIconAlpha = 8,
    ikGIF = 9,
    ikPNG = 10,
    ikIconPNG = 11,
    ikCursorAlpha = 12,
    ikCheckerboard = 64,
};

enum GrayScaleFormula : int32_t {
    gsNone = -1,
    gsBT601 = 0,
    gsBT709 = 1,
    gsAverage = 2,
    gsRedWeighted = 3,
    gsGreenWeighted = 4,
    gsBlueWeighted = 5,
    gsRedGreenWeighted = 6,
    gsBlueGreenWeighted = 7,
};
