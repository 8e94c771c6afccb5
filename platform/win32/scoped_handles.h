// Owners of Win32 handles that one call releases: each alias names the handle type and the call.
// Windows code takes every such handle into one of these at the line that obtains it. Owners that
// need more than the handle (the DC they came from, the object they displaced) are in
// scoped_dc.h, locks in scoped_global.h, COM interfaces in scoped_com.h.
#pragma once
#include <windows.h>

namespace win32 {

template <typename H, typename Traits> class cHandle {
public:
    explicit cHandle(H h = nullptr) noexcept : m_h(h) {}
    ~cHandle() { Reset(); }
    cHandle(const cHandle&) = delete;
    cHandle& operator=(const cHandle&) = delete;
    cHandle(cHandle&& o) noexcept : m_h(o.Release()) {}
    cHandle& operator=(cHandle&& o) noexcept {
        if (this != &o)
            Reset(o.Release());
        return *this;
    }
    H Get() const noexcept { return m_h; }
    H Release() noexcept {
        H h = m_h;
        m_h = nullptr;
        return h;
    }
    void Reset(H h = nullptr) noexcept {
        if (m_h && m_h != h)
            Traits::Free(m_h);
        m_h = h;
    }
    explicit operator bool() const noexcept { return m_h != nullptr; }

private:
    H m_h;
};

struct sGdiTraits {
    static void Free(HGDIOBJ h) noexcept { ::DeleteObject(h); }
};
struct sIconTraits {
    static void Free(HICON h) noexcept { ::DestroyIcon(h); }
};
struct sCursorTraits {
    static void Free(HCURSOR h) noexcept { ::DestroyCursor(h); }
};
struct sKernelTraits {
    static void Free(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct sGlobalTraits {
    static void Free(HGLOBAL h) noexcept { ::GlobalFree(h); }
};
struct sModuleTraits {
    static void Free(HMODULE h) noexcept { ::FreeLibrary(h); }
};
struct sDCTraits {
    static void Free(HDC h) noexcept { ::DeleteDC(h); }
};

using cFont = cHandle<HFONT, sGdiTraits>;
using cBitmap = cHandle<HBITMAP, sGdiTraits>;
using cBrush = cHandle<HBRUSH, sGdiTraits>;
using cRegion = cHandle<HRGN, sGdiTraits>;
// Icons and cursors made by CreateIconFromResourceEx or CopyImage; never LoadIcon's shared ones.
using cIcon = cHandle<HICON, sIconTraits>;
using cCursor = cHandle<HCURSOR, sCursorTraits>;
using cKernelHandle = cHandle<HANDLE, sKernelTraits>;
// A memory block; when a stream or the clipboard takes it over, Release() it on that line.
using cGlobalMem = cHandle<HGLOBAL, sGlobalTraits>;
// A library this code loaded itself.
using cModule = cHandle<HMODULE, sModuleTraits>;
// A memory DC from CreateCompatibleDC.
using cMemDC = cHandle<HDC, sDCTraits>;

} // namespace win32

// The "Set" command's code names its process handle through the toolkit's namespace.
namespace host {
using win32::cKernelHandle;
} // namespace host
