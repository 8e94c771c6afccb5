// The property page's drop target: file lists are copied, anything else refused.
#include "designer/page_drop_target.h"

#include "host/form.h"

#include <new>

namespace designer {
namespace {

bool pvHasFiles(IDataObject* data) noexcept {
    if (!data)
        return false;
    FORMATETC fmt = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data->QueryGetData(&fmt) == S_OK;
}

// The mouse buttons and the Shift, Ctrl and Alt keys as control events report them.
void pvButtonAndShift(DWORD keys, int16_t& button, int16_t& shift) noexcept {
    button = int16_t(((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0));
    shift = int16_t(((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) | ((keys & MK_ALT) ? 4 : 0));
}

} // namespace

bool cPageDropTarget::Register(host::cPropertyPage& page) noexcept {
    cPageDropTarget* target = new (std::nothrow) cPageDropTarget(page);
    if (!target)
        return false;
    const bool ok = ::RegisterDragDrop(page.Hwnd(), target) == S_OK;
    target->Release(); // the registration keeps its own reference
    return ok;
}

HRESULT cPageDropTarget::QueryInterface(REFIID riid, void** out) {
    if (!out)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG cPageDropTarget::Release() {
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT cPageDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    m_accepts = pvHasFiles(data);
    if (effect)
        *effect = m_accepts ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT cPageDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect)
        *effect = m_accepts ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT cPageDropTarget::DragLeave() {
    m_accepts = false;
    return S_OK;
}

HRESULT cPageDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
    m_accepts = false;
    if (!pvHasFiles(data)) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    POINT client = {pt.x, pt.y};
    ::ScreenToClient(m_page.Hwnd(), &client);
    int16_t button = 0, shift = 0;
    pvButtonAndShift(keys, button, shift);
    int32_t dropEffect = DROPEFFECT_COPY;
    // The page works in twips: 15 to the pixel at the usual screen setting, the real DPI otherwise.
    int dpiX = 96, dpiY = 96;
    host::QueryScreenDpi(dpiX, dpiY);
    m_page.OLEDragDrop(reinterpret_cast<uintptr_t>(data), dropEffect, button, shift,
                       float(host::ConvertScale(client.x, 3, 1, dpiX, false)),
                       float(host::ConvertScale(client.y, 3, 1, dpiY, true)));
    if (effect)
        *effect = DWORD(dropEffect);
    return S_OK;
}

} // namespace designer
