// GDI objects, drawing and regions of the image machinery, forwarded to Windows.
#include "platform/gdi.h"

#include "platform/win32/scoped_dc.h"
#include "platform/win32/scoped_handles.h"

#include <windows.h>

namespace plat {

namespace {

// These are plain casts between the seam's integer handles and GDI types. Nothing checks that the
// handle really is a DC or a region.
HDC Dc(hGdi h) { return reinterpret_cast<HDC>(h); }
HRGN Rgn(hGdi h) { return reinterpret_cast<HRGN>(h); }

// The header is uncompressed and has no palette. biSizeImage stays 0, which BI_RGB allows;
// CreateDib fills it in only for 32-bit buffers.
BITMAPINFO DibHeader(int32_t width, int32_t height, uint16_t bitCount) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height; // positive: bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = bitCount;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// This is the largest rectangle count CreateRegionFromData accepts. The starting value 0 means
// there is no limit.
uint32_t& RectLimit() {
    static uint32_t limit = 0;
    return limit;
}

// out is cleared first, so the caller holds no handle after any failure. Rows are padded to 4
// bytes: width 10 at 24 bits gives (240 + 31) & ~31 = 256 bits, or 32 bytes. Stride times height
// must not exceed 0x7FFFFFFF.
bool CreateDib(int32_t width, int32_t height, uint16_t bitCount, sDibSection& out) noexcept {
    out = sDibSection{};
    if (width <= 0 || height <= 0)
        return false;
    const uint64_t stride = ((uint64_t(width) * bitCount + 31) & ~uint64_t(31)) / 8;
    if (stride * uint64_t(height) > 0x7FFFFFFFu)
        return false;
    BITMAPINFO bi = DibHeader(width, height, bitCount);
    // The 32-bit buffer's header states its size, as the buffer has always written it.
    if (bitCount == 32)
        bi.bmiHeader.biSizeImage = DWORD(stride * uint64_t(height));
    void* bits = nullptr;
    // Memory of a DIB section without a file mapping arrives zero-filled.
    win32::cBitmap bmp(::CreateDIBSection(win32::cScreenDC().Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || !bits)
        return false;
    out.handle = reinterpret_cast<hGdi>(bmp.Release());
    out.bits = static_cast<uint8_t*>(bits);
    return true;
}

} // namespace

bool CreateDib32(int32_t width, int32_t height, sDibSection& out) noexcept { return CreateDib(width, height, 32, out); }

bool CreateDib32ToOverwrite(int32_t width, int32_t height, sDibSection& out) noexcept {
    return CreateDib(width, height, 32, out);
}

bool CreateDib24(int32_t width, int32_t height, sDibSection& out) noexcept { return CreateDib(width, height, 24, out); }

void DeleteObject(hGdi obj) noexcept {
    if (obj)
        ::DeleteObject(reinterpret_cast<HGDIOBJ>(obj));
}

// The caller frees the result with DeleteDC. Like every new memory DC, it starts with a 1x1
// monochrome bitmap selected.
hGdi CreateMemoryDC() noexcept { return reinterpret_cast<hGdi>(::CreateCompatibleDC(win32::cScreenDC().Get())); }

void DeleteDC(hGdi dc) noexcept {
    if (dc)
        ::DeleteDC(reinterpret_cast<HDC>(dc));
}

// This returns the displaced object so the caller can select it back before deleting the DC or the
// bitmap. HGDI_ERROR comes back as 0.
hGdi SelectBitmap(hGdi dc, hGdi bitmap) noexcept {
    HGDIOBJ prev = ::SelectObject(reinterpret_cast<HDC>(dc), reinterpret_cast<HGDIOBJ>(bitmap));
    return prev == HGDI_ERROR ? 0 : reinterpret_cast<hGdi>(prev);
}

hGdi CurrentBitmap(hGdi dc) noexcept {
    return reinterpret_cast<hGdi>(::GetCurrentObject(reinterpret_cast<HDC>(dc), OBJ_BITMAP));
}

bool BlitCopy(hGdi dst, int32_t x, int32_t y, int32_t w, int32_t h, hGdi src, int32_t sx, int32_t sy) noexcept {
    return ::BitBlt(Dc(dst), x, y, w, h, Dc(src), sx, sy, SRCCOPY) != FALSE;
}

bool WriteDibToDC(hGdi dc, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits,
                  uint16_t bitCount) noexcept {
    // bits must hold h bottom-up rows of w pixels, each row padded to a multiple of 4 bytes, the
    // same layout CreateDib produces.
    if (!bits || w <= 0 || h <= 0 || (bitCount != 24 && bitCount != 32))
        return false;
    BITMAPINFO bi = DibHeader(w, h, bitCount);
    return ::SetDIBitsToDevice(Dc(dc), x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits, &bi, DIB_RGB_COLORS) != 0;
}

bool AlphaBlendBlit(hGdi dst, const sArea& to, hGdi src, const sArea& from, uint8_t constantAlpha,
                    bool srcAlpha) noexcept {
    // With srcAlpha, the source pixels must carry premultiplied alpha. constantAlpha scales the
    // result on top of that, and 255 leaves it unchanged.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, constantAlpha, BYTE(srcAlpha ? AC_SRC_ALPHA : 0)};
    return ::AlphaBlend(Dc(dst), to.x, to.y, to.width, to.height, Dc(src), from.x, from.y, from.width, from.height,
                        bf) != FALSE;
}

int32_t SetStretchMode(hGdi dc, int32_t mode) noexcept { return ::SetStretchBltMode(Dc(dc), mode); }

hGdi CreateBrush(uint32_t colorRef) noexcept {
    // Only the low 24 bits reach the COLORREF, so a top byte set by the caller is dropped:
    // 0x01123456 becomes 0x00123456.
    return reinterpret_cast<hGdi>(::CreateSolidBrush(COLORREF(colorRef & 0xFFFFFFu)));
}

bool FillRectangle(hGdi dc, const sRect& r, hGdi brush) noexcept {
    RECT rc = {r.left, r.top, r.right, r.bottom};
    return ::FillRect(Dc(dc), &rc, reinterpret_cast<HBRUSH>(brush)) != 0;
}

// This finishes batched GDI drawing, which is needed before a DIB section's bits are read
// directly.
void FlushDrawing() noexcept { ::GdiFlush(); }

hGdi CreateRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept {
    return reinterpret_cast<hGdi>(::CreateRectRgn(left, top, right, bottom));
}

hGdi CreateRegionFromData(const void* data, uint32_t byteCount) noexcept {
    // The header must be present before nCount is read. When the test limit is set, a region with
    // more rectangles is refused before Windows sees it.
    if (!data || byteCount < sizeof(RGNDATAHEADER))
        return 0;
    const RGNDATAHEADER* hdr = static_cast<const RGNDATAHEADER*>(data);
    if (RectLimit() != 0 && hdr->nCount > RectLimit())
        return 0;
    return reinterpret_cast<hGdi>(::ExtCreateRegion(nullptr, DWORD(byteCount), static_cast<const RGNDATA*>(data)));
}

// dst must already be a region. The result is the region kind CombineRgn reports, or ERROR.
int32_t CombineRegionsOr(hGdi dst, hGdi a, hGdi b) noexcept { return ::CombineRgn(Rgn(dst), Rgn(a), Rgn(b), RGN_OR); }

int32_t OffsetRegion(hGdi rgn, int32_t dx, int32_t dy) noexcept { return ::OffsetRgn(Rgn(rgn), dx, dy); }

bool PointInRegion(hGdi rgn, int32_t x, int32_t y) noexcept { return ::PtInRegion(Rgn(rgn), x, y) != FALSE; }

int32_t RegionBox(hGdi rgn, sRect& box) noexcept {
    RECT rc = {};
    // box is written even when the call fails; it then comes from the zeroed RECT.
    const int kind = ::GetRgnBox(Rgn(rgn), &rc);
    box = sRect{rc.left, rc.top, rc.right, rc.bottom};
    return kind;
}

// Passing 0 removes the limit.
void LimitRegionRectsForTest(uint32_t maxRects) noexcept { RectLimit() = maxRects; }

// This is the number of GDI objects the process holds, which tests can compare before and after a
// step to find leaks.
uint32_t LiveGdiObjects() noexcept { return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS); }

} // namespace plat
