// The design surface: a child window the size of the form being designed, showing the form's
// alpha-image controls in design mode, with a frame around the selected one. A click selects the
// control whose hit area holds the point (the topmost, last in the form's order) or none.
#pragma once
#include "host/windowless_site.h"

#include <functional>
#include <memory>
#include <string>

#include <windows.h>

namespace designer {

class cDesignSurface {
public:
    cDesignSurface() noexcept = default;
    ~cDesignSurface();
    cDesignSurface(const cDesignSurface&) = delete;
    cDesignSurface& operator=(const cDesignSurface&) = delete;

    bool Create(HWND parent, int x, int y, int width, int height) noexcept;
    HWND Hwnd() const noexcept { return m_hwnd; }
    // The controls of a newly opened form; the old ones go, and nothing is selected.
    host::cWindowlessContainer* Reset(int dpiX, int dpiY) noexcept;
    host::cWindowlessContainer* Container() const noexcept { return m_container.get(); }
    void Resize(int width, int height) noexcept;

    host::cWindowlessSite* Selected() const noexcept { return m_selected; }
    void Select(host::cWindowlessSite* site) noexcept;
    // The site whose hit area holds the point (surface client pixels), or none.
    host::cWindowlessSite* HitTest(int x, int y) const noexcept;
    // Called after every change of the selection.
    std::function<void()> OnSelectionChanged;

private:
    static LRESULT CALLBACK pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT pvHandle(UINT msg, WPARAM wp, LPARAM lp);
    void pvPaint(HDC dc) noexcept;
    void pvInvalidateFrame() const noexcept;

    HWND m_hwnd = nullptr;
    std::unique_ptr<host::cWindowlessContainer> m_container;
    host::cWindowlessSite* m_selected = nullptr;
};

} // namespace designer
