// GDI objects of the image buffer, forwarded to Windows.
#include "platform/gdi.h"

#include <windows.h>

namespace plat {

bool CreateDib32(int32_t width, int32_t height, sDibSection& out) noexcept {
    out = sDibSection{};
    if (width <= 0 || height <= 0)
        return false;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height; // positive: bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bi.bmiHeader.biSizeImage = DWORD(width) * DWORD(height) * 4u;
    HDC screen = ::GetDC(nullptr);
    void* bits = nullptr;
    // Memory of a DIB section without a file mapping arrives zero-filled.
    HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!bmp || !bits) {
        if (bmp)
            ::DeleteObject(bmp);
        return false;
    }
    out.handle = reinterpret_cast<hGdi>(bmp);
    out.bits = static_cast<uint8_t*>(bits);
    return true;
}

void DeleteObject(hGdi obj) noexcept {
    if (obj)
        ::DeleteObject(reinterpret_cast<HGDIOBJ>(obj));
}

hGdi CreateMemoryDC() noexcept {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    return reinterpret_cast<hGdi>(dc);
}

void DeleteDC(hGdi dc) noexcept {
    if (dc)
        ::DeleteDC(reinterpret_cast<HDC>(dc));
}

hGdi SelectBitmap(hGdi dc, hGdi bitmap) noexcept {
    HGDIOBJ prev = ::SelectObject(reinterpret_cast<HDC>(dc), reinterpret_cast<HGDIOBJ>(bitmap));
    return prev == HGDI_ERROR ? 0 : reinterpret_cast<hGdi>(prev);
}

hGdi CurrentBitmap(hGdi dc) noexcept {
    return reinterpret_cast<hGdi>(::GetCurrentObject(reinterpret_cast<HDC>(dc), OBJ_BITMAP));
}

uint32_t LiveGdiObjects() noexcept { return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS); }

} // namespace plat
