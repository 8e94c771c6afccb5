// The GDI objects the image buffer needs, as opaque handles: real GDI objects on Windows,
// plain-memory stand-ins in the native build. Pixel memory has the same layout on both.
#pragma once
#include <cstdint>

namespace plat {

using hGdi = uintptr_t; // HBITMAP, HDC or another GDI object; 0 = none

struct sDibSection {
    hGdi handle = 0;
    uint8_t* bits = nullptr; // first byte of the bottom row
};

// A 32-bpp bottom-up DIB section of width x height, every byte 0. False leaves `out` empty.
bool CreateDib32(int32_t width, int32_t height, sDibSection& out) noexcept;
void DeleteObject(hGdi obj) noexcept;

// A memory DC compatible with the screen; it starts with the system's 1 x 1 stock bitmap selected.
hGdi CreateMemoryDC() noexcept;
void DeleteDC(hGdi dc) noexcept;
// Selects a bitmap into a DC and returns the bitmap it displaced (0 on failure).
hGdi SelectBitmap(hGdi dc, hGdi bitmap) noexcept;
// The bitmap currently selected into a DC (0 when unknown).
hGdi CurrentBitmap(hGdi dc) noexcept;

} // namespace plat

namespace plat {
// Number of GDI objects the process holds now (tests use it to find leaks).
uint32_t LiveGdiObjects() noexcept;
} // namespace plat
