// A small enhanced metafile for the picture and clipboard tests: a side x side picture at the
// screen's resolution with one filled rectangle and the rest never drawn.
#pragma once
#include <windows.h>

inline HENHMETAFILE SquareEmfWithFill(int side, RECT fill, COLORREF color) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // The frame is in HIMETRIC; drawing is in the reference device's pixels.
    RECT frame = {0, 0, MulDiv(side, 2540, dpi), MulDiv(side, 2540, dpi)};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
    return CloseEnhMetaFile(dc);
}
