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
// The same for pixels the caller writes in full before it reads any. Windows hands out a new
// section's memory zeroed by the system either way; the native stand-in may pass on memory it
// kept from a deleted bitmap without clearing it first.
bool CreateDib32ToOverwrite(int32_t width, int32_t height, sDibSection& out) noexcept;
void DeleteObject(hGdi obj) noexcept;

// A memory DC compatible with the screen; it starts with the system's 1 x 1 stock bitmap selected.
hGdi CreateMemoryDC() noexcept;
void DeleteDC(hGdi dc) noexcept;
// Selects a bitmap into a DC and returns the bitmap it displaced (0 on failure).
hGdi SelectBitmap(hGdi dc, hGdi bitmap) noexcept;
// The bitmap currently selected into a DC (0 when unknown).
hGdi CurrentBitmap(hGdi dc) noexcept;

// --- drawing: the services the renderer and the pixel operations need ---

struct sRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

// A rectangle as a corner and a size, as the blits and picture calls take it.
struct sArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// A 24-bpp bottom-up DIB section, rows padded to a multiple of 4 bytes, every byte 0.
bool CreateDib24(int32_t width, int32_t height, sDibSection& out) noexcept;
// Copies a w x h block from src at (sx, sy) to dst at (x, y), both in top-down DC coordinates
// (SRCCOPY). Converting 32 to 24 bits drops the fourth byte; 24 to 32 leaves it 0.
bool BlitCopy(hGdi dst, int32_t x, int32_t y, int32_t w, int32_t h, hGdi src, int32_t sx, int32_t sy) noexcept;
// Writes a bottom-up DIB of w x h (24 bpp, rows padded to 4 bytes, or 32 bpp) to a DC with its
// top-left corner at (x, y).
bool WriteDibToDC(hGdi dc, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits, uint16_t bitCount) noexcept;
// AlphaBlend with AC_SRC_OVER: constant alpha, and per-pixel premultiplied alpha when `srcAlpha`.
bool AlphaBlendBlit(hGdi dst, const sArea& to, hGdi src, const sArea& from, uint8_t constantAlpha,
                    bool srcAlpha) noexcept;
constexpr int32_t kStretchHalftone = 4;
// Sets a DC's stretching mode; returns the previous one, 0 on failure.
int32_t SetStretchMode(hGdi dc, int32_t mode) noexcept;
// A solid brush of a 0x00BBGGRR colour; free it with DeleteObject.
hGdi CreateBrush(uint32_t colorRef) noexcept;
bool FillRectangle(hGdi dc, const sRect& r, hGdi brush) noexcept;
// Finishes queued drawing, so that pixel memory of a DIB section may be read or written directly.
void FlushDrawing() noexcept;

// --- regions: real GDI regions on Windows, rectangle lists in the native build ---

enum eRegionKind : int32_t { kRegionError = 0, kNullRegion = 1, kSimpleRegion = 2, kComplexRegion = 3 };
hGdi CreateRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;
// A region from a block laid out as RGNDATA: a 32-byte header, then 16-byte rectangles.
hGdi CreateRegionFromData(const void* data, uint32_t byteCount) noexcept;
// dst = a OR b; the kind of the result, kRegionError on failure.
int32_t CombineRegionsOr(hGdi dst, hGdi a, hGdi b) noexcept;
int32_t OffsetRegion(hGdi rgn, int32_t dx, int32_t dy) noexcept;
bool PointInRegion(hGdi rgn, int32_t x, int32_t y) noexcept;
int32_t RegionBox(hGdi rgn, sRect& box) noexcept;
// Test seam: CreateRegionFromData refuses blocks of more than `maxRects` rectangles, as some systems
// do; 0 lifts the limit.
void LimitRegionRectsForTest(uint32_t maxRects) noexcept;

} // namespace plat

namespace plat {
// Number of GDI objects the process holds now (tests use it to find leaks).
uint32_t LiveGdiObjects() noexcept;
} // namespace plat

namespace plat {

// Owners for the portable code: each gives its handle back when the scope ends.
class cGdiObject {
public:
    explicit cGdiObject(hGdi h = 0) noexcept : m_h(h) {}
    ~cGdiObject() { DeleteObject(m_h); }
    cGdiObject(const cGdiObject&) = delete;
    cGdiObject& operator=(const cGdiObject&) = delete;
    hGdi Get() const noexcept { return m_h; }
    hGdi Release() noexcept {
        const hGdi h = m_h;
        m_h = 0;
        return h;
    }
    void Reset(hGdi h = 0) noexcept {
        if (h != m_h)
            DeleteObject(m_h);
        m_h = h;
    }

private:
    hGdi m_h;
};

class cMemoryDC {
public:
    cMemoryDC() noexcept : m_dc(CreateMemoryDC()) {}
    ~cMemoryDC() { DeleteDC(m_dc); }
    cMemoryDC(const cMemoryDC&) = delete;
    cMemoryDC& operator=(const cMemoryDC&) = delete;
    hGdi Get() const noexcept { return m_dc; }

private:
    hGdi m_dc;
};

// Selects a bitmap into a DC and puts the displaced one back. Declare it after the owners of the
// bitmap and the DC, so it is undone before either is deleted.
class cSelectBitmap {
public:
    cSelectBitmap(hGdi dc, hGdi bitmap) noexcept : m_dc(dc), m_prev(dc && bitmap ? SelectBitmap(dc, bitmap) : 0) {}
    ~cSelectBitmap() {
        if (m_prev)
            SelectBitmap(m_dc, m_prev);
    }
    cSelectBitmap(const cSelectBitmap&) = delete;
    cSelectBitmap& operator=(const cSelectBitmap&) = delete;
    bool Ok() const noexcept { return m_prev != 0; }

private:
    hGdi m_dc;
    hGdi m_prev;
};

} // namespace plat
