// Windowless hosting of alpha-image controls on a form: each control gets a site that answers what
// it asks of its container (size, scale conversions, repaint requests, the device context of a
// paint) and the form's paint draws each control onto its own DC, clipped to the control. The form
// paints what lies beneath first; the control draws only its image, so the rest shows through.
// Mouse and key messages of the form reach a control only where its hit test answered.
#pragma once
#include "control/alpha_image.h"
#include "host/twips.h"
#include "persist/property_bag.h"
#include "platform/win32/scoped_handles.h"

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <ole2.h>

namespace host {

class cWindowlessContainer;
class cWindowlessDropTarget;

class cWindowlessSite final : public IControlHost {
public:
    // `place` is in pixels of the container's client area. Creation makes the control; nothing is
    // read or drawn until the container raises the next events.
    cWindowlessSite(cWindowlessContainer& container, std::string name, const sPixelRect& place);
    ~cWindowlessSite() override;
    cWindowlessSite(const cWindowlessSite&) = delete;
    cWindowlessSite& operator=(const cWindowlessSite&) = delete;

    aicAlphaImage& Control() noexcept { return *m_control; }
    const std::string& Name() const noexcept { return m_name; }
    const sPixelRect& Place() const noexcept { return m_place; }
    bool Visible() const noexcept { return m_visible; }
    // Showing and hiding tell the control, which joins or leaves the mouse tracking and fading.
    void Visible(bool value) noexcept;

    // Draws the control onto the container's DC (client coordinates), clipped to the control's
    // rectangle: the control sees its own top-left corner as the origin.
    void PaintOn(HDC containerDC) noexcept;

    bool UserMode() const override;
    double ScaleWidth() const override { return m_place.width; }
    double ScaleHeight() const override { return m_place.height; }
    double ScaleX(double value, int32_t fromMode, int32_t toMode) const override;
    double ScaleY(double value, int32_t fromMode, int32_t toMode) const override;
    bool ScaleMode(int32_t& mode) const override;
    void Size(double widthTwips, double heightTwips) override;
    void PropertyChanged(const char* name) override;
    void Refresh() override;
    plat::hGdi hDC() const override { return reinterpret_cast<plat::hGdi>(m_paintDC); }
    uintptr_t ContainerHwnd() const override;
    std::vector<sSibling> ParentControls() const override;
    bool Enabled() const override { return m_enabled; }
    void Enabled(bool value) override { m_enabled = value; }
    int16_t MousePointer() const override { return m_mousePointer; }
    bool MousePointer(int16_t value) override;
    // The cursor shown while the mouse is over the control; nullptr for the form's own.
    HCURSOR Cursor() const noexcept;
    std::vector<uint8_t> MouseIcon() const override { return m_mouseIcon; }
    bool MouseIcon(const std::vector<uint8_t>& value) override;
    int16_t OLEDropMode() const override { return m_oleDropMode; }
    bool OLEDropMode(int16_t value) override;
    std::string Tag() const override { return m_tag; }
    void Tag(const std::string& value) override { m_tag = value; }

private:
    friend class cWindowlessContainer;
    void pvInvalidate() const noexcept;

    cWindowlessContainer& m_container;
    std::string m_name;
    sPixelRect m_place;
    std::unique_ptr<aicAlphaImage> m_control;
    HDC m_paintDC = nullptr;
    bool m_visible = false;
    bool m_changed = false; // PropertyChanged since the last save
    bool m_enabled = true;
    int16_t m_mousePointer = 0;
    int16_t m_oleDropMode = 0;
    std::vector<uint8_t> m_mouseIcon;
    win32::cCursor m_iconCursor; // made from m_mouseIcon
    std::string m_tag;
};

// The windowless controls of one form, in order, and the events the form raises into them.
class cWindowlessContainer {
public:
    // `userMode` false makes a designer's container.
    cWindowlessContainer(HWND window, int dpiX, int dpiY, bool userMode = true) noexcept
        : m_hwnd(window), m_dpiX(dpiX), m_dpiY(dpiY), m_userMode(userMode) {}
    cWindowlessContainer(const cWindowlessContainer&) = delete;
    cWindowlessContainer& operator=(const cWindowlessContainer&) = delete;
    ~cWindowlessContainer();

    // Creation, then the stored settings (or a new control's), the first layout and showing.
    cWindowlessSite* Add(const std::string& name, const sPixelRect& place, const cPropertyBag* stored);
    // Paints every visible control that the DC's clip reaches, in order.
    void Paint(HDC dc) noexcept;
    // Hides and destroys every control, last first.
    void Clear() noexcept;
    // The form's mouse, key and cursor messages: true when a control took the message, with the
    // window procedure's result in `result`.
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) noexcept;
    // The control that answers for a point of the client area: the topmost visible, enabled control
    // whose hit test says 3. Asking is also how the controls notice the mouse entering and leaving.
    cWindowlessSite* HitTest(int x, int y) noexcept;
    // A drag over the form or a drop on it, at a screen point, from the form's drop target: the
    // control under the point hears of it when it asks for drops. The effect that control allows.
    enum class eDrag { Over, Leave, Drop };
    DWORD DragEvent(eDrag kind, IDataObject* data, DWORD keys, POINTL pt, DWORD allowed) noexcept;

    const std::vector<std::unique_ptr<cWindowlessSite>>& Sites() const noexcept { return m_sites; }
    cWindowlessSite* Find(const std::string& name) const noexcept;
    HWND Hwnd() const noexcept { return m_hwnd; }
    int DpiX() const noexcept { return m_dpiX; }
    int DpiY() const noexcept { return m_dpiY; }
    bool UserMode() const noexcept { return m_userMode; }

private:
    friend class cWindowlessSite;
    // Registers the form's drop target while a control asks for drops, and revokes it after.
    void pvUpdateDropTarget() noexcept;
    void pvForget(const cWindowlessSite* site) noexcept;
    struct sDropTargetDeleter {
        void operator()(cWindowlessDropTarget* target) const noexcept;
    };

    HWND m_hwnd;
    int m_dpiX, m_dpiY;
    bool m_userMode;
    std::vector<std::unique_ptr<cWindowlessSite>> m_sites;
    cWindowlessSite* m_hover = nullptr;   // answered the last hit test
    cWindowlessSite* m_pressed = nullptr; // holds the mouse while a button is down
    cWindowlessSite* m_focus = nullptr;   // clicked last: receives the keys
    bool m_afterDouble = false;           // the next release ends a double click
    std::unique_ptr<cWindowlessDropTarget, sDropTargetDeleter> m_dropTarget;
    cWindowlessSite* m_dragSite = nullptr; // the control a drag is over
};

} // namespace host
