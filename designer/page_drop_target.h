// The OLE drop target that carries drops on a property page's window into the page. Only data that
// offers a file list is accepted; the page decides what to do with the files.
#pragma once
#include "host/page_site.h"

#include <ole2.h>

namespace designer {

class cPageDropTarget final : public IDropTarget {
public:
    explicit cPageDropTarget(host::cPropertyPage& page) noexcept : m_page(page) {}

    // Registers a new target for the page's window; the registration holds the only reference.
    static bool Register(host::cPropertyPage& page) noexcept;
    static void Revoke(HWND pageWindow) noexcept { ::RevokeDragDrop(pageWindow); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

private:
    ~cPageDropTarget() = default;
    host::cPropertyPage& m_page;
    ULONG m_refs = 1;
    bool m_accepts = false;
};

} // namespace designer
