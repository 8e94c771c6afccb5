// Dropping files on windowless controls: one drop target on the form's window, registered while a
// control asks for drops (OLEDropMode 1), hands drag-over and drop to the control whose hit test
// answers for the point.
#include "host/windowless_site.h"

#include "platform/win32/scoped_com.h"
#include "platform/win32/scoped_global.h"

#include <new>

#include <shellapi.h>

namespace host {
namespace {

int16_t pvDragButtons(DWORD keys) noexcept {
    return int16_t(((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0));
}

int16_t pvDragShift(DWORD keys) noexcept {
    return int16_t(((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) | ((keys & MK_ALT) ? 4 : 0));
}

// The names as the system's file list gives them in the ANSI code page; the control may replace
// them with the full wide names.
std::vector<std::string> pvAnsiFileNames(IDataObject* data) {
    std::vector<std::string> names;
    FORMATETC fmt = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    win32::cStgMedium medium;
    if (!data || FAILED(data->GetData(&fmt, medium.Out())))
        return names;
    const win32::cGlobalLock lock(medium.Get().hGlobal);
    if (HDROP drop = reinterpret_cast<HDROP>(lock.Data())) {
        const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT len = ::DragQueryFileA(drop, i, nullptr, 0);
            std::string name(len + 1, '\0');
            name.resize(::DragQueryFileA(drop, i, &name[0], len + 1));
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

// Owned by its container and revoked before the container goes; the counts only satisfy COM.
class cWindowlessDropTarget final : public IDropTarget {
    using eDrag = cWindowlessContainer::eDrag;

public:
    explicit cWindowlessDropTarget(cWindowlessContainer& container) noexcept : m_container(container) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
        m_data = data;
        *effect = m_container.DragEvent(eDrag::Over, m_data, keys, pt, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
        *effect = m_container.DragEvent(eDrag::Over, m_data, keys, pt, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        m_container.DragEvent(eDrag::Leave, m_data, 0, POINTL{0, 0}, DROPEFFECT_NONE);
        m_data = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
        *effect = m_container.DragEvent(eDrag::Drop, data, keys, pt, *effect);
        m_data = nullptr;
        return S_OK;
    }

private:
    cWindowlessContainer& m_container;
    IDataObject* m_data = nullptr; // the drag's, valid between DragEnter and DragLeave or Drop
};

void cWindowlessContainer::sDropTargetDeleter::operator()(cWindowlessDropTarget* target) const noexcept {
    delete target;
}

void cWindowlessContainer::pvUpdateDropTarget() noexcept {
    bool wanted = false;
    for (const auto& site : m_sites)
        wanted = wanted || site->OLEDropMode() == 1;
    if (wanted == (m_dropTarget != nullptr) || !m_hwnd)
        return;
    if (wanted) {
        // Drag and drop needs OLE on this thread; a thread already in another COM mode goes without.
        if (FAILED(::OleInitialize(nullptr)))
            return;
        m_dropTarget.reset(new (std::nothrow) cWindowlessDropTarget(*this));
        if (!m_dropTarget || FAILED(::RegisterDragDrop(m_hwnd, m_dropTarget.get()))) {
            m_dropTarget.reset();
            ::OleUninitialize();
        }
    } else {
        ::RevokeDragDrop(m_hwnd);
        m_dropTarget.reset();
        m_dragSite = nullptr;
        ::OleUninitialize();
    }
}

// Drag-over states as the control reports them: 0 entering, 1 leaving, 2 moving over.
DWORD cWindowlessContainer::DragEvent(eDrag kind, IDataObject* data, DWORD keys, POINTL pt, DWORD allowed) noexcept {
    try {
        POINT p = {pt.x, pt.y};
        cWindowlessSite* site = nullptr;
        if (kind != eDrag::Leave && ::ScreenToClient(m_hwnd, &p)) {
            site = HitTest(p.x, p.y);
            if (site && site->OLEDropMode() != 1)
                site = nullptr;
        }
        sDropData dropData;
        dropData.dataObject = reinterpret_cast<uintptr_t>(data);
        if (site || m_dragSite)
            dropData.Files = pvAnsiFileNames(data);
        int16_t button = pvDragButtons(keys), shift = pvDragShift(keys);
        auto over = [&](cWindowlessSite* s, int16_t state) {
            const sPixelRect& r = s->Place();
            int32_t effect = int32_t(allowed);
            s->Control().OLEDragOver(dropData, effect, button, shift, float(p.x - r.left), float(p.y - r.top), state);
            return DWORD(effect) & allowed;
        };
        if (m_dragSite && (kind == eDrag::Leave || m_dragSite != site))
            over(m_dragSite, 1);
        DWORD result = DROPEFFECT_NONE;
        if (site && kind == eDrag::Over) {
            result = over(site, m_dragSite == site ? 2 : 0);
            m_dragSite = site;
        } else if (site && kind == eDrag::Drop) {
            const sPixelRect& r = site->Place();
            int32_t effect = int32_t(allowed);
            site->Control().OLEDragDrop(dropData, effect, button, shift, float(p.x - r.left), float(p.y - r.top));
            result = DWORD(effect) & allowed;
        }
        if (kind != eDrag::Over || !site)
            m_dragSite = nullptr;
        return result;
    } catch (...) {
        return DROPEFFECT_NONE;
    }
}

} // namespace host
