// The design surface's window: paint, hit testing and selection.
#include "designer/design_surface.h"
#include "host/window_proc.h"
#include "platform/win32/scoped_dc.h"

#include <new>

namespace designer {
namespace {

const char kSurfaceClass[] = "VelmoraDesignSurface";
constexpr int kFrameGap = 2; // the selection frame lies this many pixels outside the control

// Registering the class once per module is enough: when a class of this name already exists, the
// call counts as success, so a second surface does not fail to create.
bool pvRegisterClass(HINSTANCE inst, WNDPROC proc) noexcept {
    WNDCLASSEXA wc = {};
    if (::GetClassInfoExA(inst, kSurfaceClass, &wc))
        return true;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    // A class background takes a system colour index plus one, so the surface erases to the
    // button-face colour wherever no control paints.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kSurfaceClass;
    return ::RegisterClassExA(&wc) != 0;
}

} // namespace

cDesignSurface::~cDesignSurface() {
    // The controls go before the window they paint on.
    m_selected = nullptr;
    // m_selected points at a site the container owns, so it is cleared before the container goes.
    m_container.reset();
    // IsWindow filters a handle left stale when the parent window was destroyed first and took
    // this child with it.
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
}

bool cDesignSurface::Create(HWND parent, int x, int y, int width, int height) noexcept {
    HINSTANCE inst = ::GetModuleHandleA(nullptr);
    // Fails when the class cannot be registered or the window cannot be made. The client edge
    // makes the window larger than its client area, which Resize later matches to the form.
    if (!pvRegisterClass(inst, &cDesignSurface::pvWndProc))
        return false;
    m_hwnd = ::CreateWindowExA(WS_EX_CLIENTEDGE, kSurfaceClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                               width, height, parent, nullptr, inst, this);
    return m_hwnd != nullptr;
}

host::cWindowlessContainer* cDesignSurface::Reset(int dpiX, int dpiY) noexcept {
    // The selection and the old controls go before the new container is built. A failed allocation
    // leaves no container, and HitTest and pvPaint then treat the surface as empty.
    // OnSelectionChanged fires even when nothing was selected before.
    m_selected = nullptr;
    m_container.reset();
    m_container.reset(new (std::nothrow) host::cWindowlessContainer(m_hwnd, dpiX, dpiY, /*userMode=*/false));
    if (m_hwnd)
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
    if (OnSelectionChanged)
        OnSelectionChanged();
    return m_container.get();
}

// The window grows by its edge: the client area is the form's.
void cDesignSurface::Resize(int width, int height) noexcept {
    if (!m_hwnd)
        return;
    // AdjustWindowRectEx grows the client rectangle by the edge on every side. {0,0,320,240}
    // becomes {-e,-e,320+e,240+e}, so the window is 320+2e wide and its client area exactly 320.
    RECT r = {0, 0, width, height};
    ::AdjustWindowRectEx(&r, WS_CHILD, FALSE, WS_EX_CLIENTEDGE);
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

host::cWindowlessSite* cDesignSurface::HitTest(int x, int y) const noexcept {
    if (!m_container)
        return nullptr;
    const auto& sites = m_container->Sites();
    // The walk runs from the last site to the first, so where controls overlap the one painted on
    // top wins.
    for (auto it = sites.rbegin(); it != sites.rend(); ++it) {
        host::cWindowlessSite& site = **it;
        const host::sPixelRect& p = site.Place();
        const plat::sRect hit = site.Control().HitRect();
        // HitRect is in the control's own coordinates, with right and bottom exclusive. For a site
        // placed at left 10, top 20, 100 by 50, a click at (15,25) gives (5,5) and hits, while one
        // at (110,25) gives cx 100 and misses.
        const int cx = x - p.left, cy = y - p.top;
        if (cx >= 0 && cy >= 0 && cx < p.width && cy < p.height && cx >= hit.left && cx < hit.right && cy >= hit.top &&
            cy < hit.bottom)
            return &site;
    }
    return nullptr;
}

void cDesignSurface::Select(host::cWindowlessSite* site) noexcept {
    if (site == m_selected)
        return;
    // The frame area is invalidated under the old selection and again under the new one, so both
    // frames are repainted.
    pvInvalidateFrame();
    m_selected = site;
    pvInvalidateFrame();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void cDesignSurface::pvInvalidateFrame() const noexcept {
    if (!m_selected || !m_hwnd)
        return;
    // A control may have resized itself since the frame was drawn: the whole surface is cheap.
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void cDesignSurface::pvPaint(HDC dc) noexcept {
    if (m_container)
        m_container->Paint(dc);
    if (m_selected) {
        const host::sPixelRect& p = m_selected->Place();
        // The frame lies kFrameGap pixels outside the placement: {10,20,100,50} gives the
        // rectangle 8,18 to 112,72.
        RECT r = {p.left - kFrameGap, p.top - kFrameGap, p.left + p.width + kFrameGap, p.top + p.height + kFrameGap};
        HPEN pen = ::CreatePen(PS_DOT, 1, ::GetSysColor(COLOR_HIGHLIGHT));
        // If the dotted pen cannot be made, the stock black pen draws the frame.
        HGDIOBJ oldPen = ::SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : ::GetStockObject(BLACK_PEN));
        // The null brush leaves the rectangle hollow, so the controls under it stay visible.
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        // The pen is deleted only after the old pen is selected back into the DC.
        if (pen)
            ::DeleteObject(pen);
    }
}

LRESULT CALLBACK cDesignSurface::pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return host::ObjectWndProc<cDesignSurface, &cDesignSurface::m_hwnd, &cDesignSurface::pvHandle>(hwnd, msg, wp, lp);
}

LRESULT cDesignSurface::pvHandle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        // The coordinate words are cast to short to keep their sign. A click on empty space
        // selects nothing.
        Select(HitTest(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))));
        return 0;
    case WM_PAINT: {
        const win32::cPaintDC paint(m_hwnd);
        // Paints only when a DC was obtained.
        if (paint.Get())
            pvPaint(paint.Get());
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcA(m_hwnd, msg, wp, lp);
}

} // namespace designer
