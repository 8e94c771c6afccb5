// Property pages and the designer that shows them. A page asks its designer for the selected
// controls and tells it, through its Changed flag, that there is something to apply; the designer
// raises selection changed, apply changes and drops into the page. A page that holds a control of
// its own (a preview) places it through a cPageControlSite, which it may move, hide and show.
#pragma once
#include "control/alpha_image.h"
#include "host/twips.h"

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

// Twips, points, pixels (the given DPI), characters, inches, millimetres, centimetres and HIMETRIC.
double ConvertScale(double value, int32_t fromMode, int32_t toMode, int dpi, bool vertical) noexcept;

// A control placed on a page's own window. The page runs even while the form it edits is being
// designed, so its controls are in user mode. The place is in pixels of the page's client area.
class cPageControlSite final : public IControlHost {
public:
    cPageControlSite(HWND page, int dpiX, int dpiY, const sPixelRect& place);
    ~cPageControlSite() override;
    cPageControlSite(const cPageControlSite&) = delete;
    cPageControlSite& operator=(const cPageControlSite&) = delete;

    aicAlphaImage& Control() noexcept { return *m_control; }
    const sPixelRect& Place() const noexcept { return m_place; }
    bool Visible() const noexcept { return m_visible; }
    // Both the old and the new place are repainted; a new size reaches the control's layout.
    void Move(const sPixelRect& place) noexcept;
    void Visible(bool show) noexcept;
    // Draws the control onto the page's DC (client coordinates), clipped to its place.
    void PaintOn(HDC pageDC) noexcept;

    bool UserMode() const override { return true; }
    double ScaleWidth() const override { return m_place.width; }
    double ScaleHeight() const override { return m_place.height; }
    double ScaleX(double value, int32_t fromMode, int32_t toMode) const override;
    double ScaleY(double value, int32_t fromMode, int32_t toMode) const override;
    bool ScaleMode(int32_t& mode) const override;
    void Size(double widthTwips, double heightTwips) override;
    void PropertyChanged(const char*) override {}
    void Refresh() override { pvInvalidate(); }
    plat::hGdi hDC() const override { return reinterpret_cast<plat::hGdi>(m_paintDC); }
    uintptr_t ContainerHwnd() const override { return reinterpret_cast<uintptr_t>(m_page); }
    std::vector<sSibling> ParentControls() const override;
    bool Enabled() const override { return m_enabled; }
    void Enabled(bool value) override { m_enabled = value; }
    int16_t MousePointer() const override { return m_mousePointer; }
    bool MousePointer(int16_t value) override;
    std::vector<uint8_t> MouseIcon() const override { return m_mouseIcon; }
    bool MouseIcon(const std::vector<uint8_t>& value) override;
    int16_t OLEDropMode() const override { return m_oleDropMode; }
    bool OLEDropMode(int16_t value) override;
    std::string Tag() const override { return m_tag; }
    void Tag(const std::string& value) override { m_tag = value; }

private:
    void pvInvalidate() const noexcept;

    HWND m_page;
    int m_dpiX, m_dpiY;
    sPixelRect m_place;
    std::unique_ptr<aicAlphaImage> m_control;
    HDC m_paintDC = nullptr;
    bool m_visible = true;
    bool m_enabled = true;
    int16_t m_mousePointer = 0;
    int16_t m_oleDropMode = 0;
    std::vector<uint8_t> m_mouseIcon;
    std::string m_tag;
};

} // namespace host
