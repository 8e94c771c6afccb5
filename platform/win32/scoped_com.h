// A COM interface pointer released when its scope ends.
#pragma once
#include <ole2.h>
#include <windows.h>

namespace win32 {

template <typename T> class cComPtr {
public:
    cComPtr() noexcept = default;
    // Takes over one reference.
    explicit cComPtr(T* p) noexcept : m_p(p) {}
    ~cComPtr() {
        if (m_p)
            m_p->Release();
    }
    cComPtr(const cComPtr&) = delete;
    cComPtr& operator=(const cComPtr&) = delete;
    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T** Out() noexcept { return &m_p; } // only while empty
    // Hands the reference on; the pointer is then the caller's to release.
    T* Release() noexcept {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// The medium a data object handed out (IDataObject::GetData), given back with ReleaseStgMedium,
// which frees its memory unless the data object keeps it.
class cStgMedium {
public:
    cStgMedium() noexcept : m_medium() {}
    ~cStgMedium() {
        if (m_medium.tymed != TYMED_NULL)
            ::ReleaseStgMedium(&m_medium);
    }
    cStgMedium(const cStgMedium&) = delete;
    cStgMedium& operator=(const cStgMedium&) = delete;
    STGMEDIUM* Out() noexcept { return &m_medium; } // only while empty
    const STGMEDIUM& Get() const noexcept { return m_medium; }

private:
    STGMEDIUM m_medium;
};

} // namespace win32
