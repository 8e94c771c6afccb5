// Owners for the Win32 handles the forms hold: each releases its handle with the one call that
// matches how it was obtained.
#pragma once
#include <windows.h>

namespace host {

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
        if (m_h)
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
struct sKernelTraits {
    static void Free(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct sGlobalTraits {
    static void Free(HGLOBAL h) noexcept { ::GlobalFree(h); }
};

using cFont = cHandle<HFONT, sGdiTraits>;
using cBitmap = cHandle<HBITMAP, sGdiTraits>;
// Icons from CreateIconFromResourceEx or CopyImage; never for LoadIcon's shared ones.
using cIcon = cHandle<HICON, sIconTraits>;
using cKernelHandle = cHandle<HANDLE, sKernelTraits>;
using cGlobalMem = cHandle<HGLOBAL, sGlobalTraits>;

// Releases a COM interface pointer when the scope ends.
template <typename T> class cComPtr {
public:
    cComPtr() noexcept = default;
    ~cComPtr() {
        if (m_p)
            m_p->Release();
    }
    cComPtr(const cComPtr&) = delete;
    cComPtr& operator=(const cComPtr&) = delete;
    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T** Out() noexcept { return &m_p; } // only while empty
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace host
