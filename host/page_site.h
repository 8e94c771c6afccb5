// Property pages and the designer that shows them. A page asks its designer for the selected
// controls and tells it, through its Changed flag, that there is something to apply; the designer
// raises selection changed, apply changes and drops into the page. A page that holds a control of
// its own (a preview) places it through a cPageControlSite, which it may move, hide and show.
#pragma once
#include "control/alpha_image.h"
#include "host/control_site.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace host {

// What a page calls on the designer that shows it.
class IPageHost {
public:
    virtual ~IPageHost() = default;
    // The designer's current selection, in order; empty when nothing is selected.
    virtual std::vector<aicAlphaImage*> SelectedControls() const = 0;
    // The page's Changed flag: true makes the designer offer apply.
    virtual void PageChanged(bool changed) noexcept = 0;
};

// The designer's side of a page: the events it raises and the flag it reads.
class cPropertyPage {
public:
    explicit cPropertyPage(IPageHost& site) noexcept : m_site(site) {}
    virtual ~cPropertyPage() = default;
    cPropertyPage(const cPropertyPage&) = delete;
    cPropertyPage& operator=(const cPropertyPage&) = delete;

    // Makes the page's window as a child of `parent` with its top-left corner at (x, y) pixels,
    // then raises the page's creation. False when the window could not be made.
    virtual bool Create(HWND parent, int x, int y) noexcept = 0;
    virtual HWND Hwnd() const noexcept = 0;
    virtual const char* Caption() const noexcept = 0;

    virtual void SelectionChanged() noexcept = 0;
    virtual void ApplyChanges() noexcept = 0;
    // `Data` is the address of the drop's IDataObject (the designer keeps its reference); X and Y
    // are in the page's scale mode.
    virtual void OLEDragDrop(uintptr_t Data, int32_t& Effect, int16_t Button, int16_t Shift, float X,
                             float Y) noexcept = 0;

    bool Changed() const noexcept { return m_changed; }
    void Changed(bool value) noexcept {
        m_changed = value;
        m_site.PageChanged(value);
    }

protected:
    IPageHost& PageSite() const noexcept { return m_site; }

private:
    IPageHost& m_site;
    bool m_changed = false;
};

// A control placed on a page's own window. The page runs even while the form it edits is being
// designed, so its controls are in user mode. The place is in pixels of the page's client area.
class cPageControlSite final : public cControlSite {
public:
    cPageControlSite(HWND page, int dpiX, int dpiY, const sPixelRect& place);
    ~cPageControlSite() override;

    // Both the old and the new place are repainted; a new size reaches the control's layout.
    void Move(const sPixelRect& place) noexcept;
    void Visible(bool show) noexcept;
    using cControlSite::Visible;

    bool UserMode() const override { return true; }
    void Size(double widthTwips, double heightTwips) override;
    void PropertyChanged(const char*) override {}
    std::vector<sSibling> ParentControls() const override;
};

} // namespace host
