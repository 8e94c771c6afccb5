// Windowless hosting of alpha-image controls on a form: each control gets a site that answers what
// it asks of its container (size, scale conversions, repaint requests, the device context of a
// paint) and the form's paint draws each control onto its own DC, clipped to the control. The form
// paints what lies beneath first; the control draws only its image, so the rest shows through.
// Mouse and key messages of the form reach a control only where its hit test answered.
#pragma once
#include "control/alpha_image.h"
#include "host/control_site.h"
#include "host/mouse_routing.h"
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

class cWindowlessSite final : public cControlSite {
public:
    // `place` is in pixels of the container's client area. Creation makes the control; nothing is
    // read or drawn until the container raises the next events.
    cWindowlessSite(cWindowlessContainer& container, std::string name, const sPixelRect& place);
    ~cWindowlessSite() override;

    const std::string& Name() const noexcept { return m_name; }
    // Showing and hiding tell the control, which joins or leaves the mouse tracking and fading.
    void Visible(bool value) noexcept;
    using cControlSite::Visible;

    bool UserMode() const override;
    void Size(double widthTwips, double heightTwips) override;
    void PropertyChanged(const char* name) override;
    std::vector<sSibling> ParentControls() const override;
    // The cursor shown while the mouse is over the control; nullptr for the form's own.
    HCURSOR Cursor() const noexcept;
    bool MouseIcon(const std::vector<uint8_t>& value) override;
    using cControlSite::MouseIcon;
    bool OLEDropMode(int16_t value) override;
    using cControlSite::OLEDropMode;

private:
    friend class cWindowlessContainer;

    cWindowlessContainer& m_container;
    std::string m_name;
    win32::cCursor m_iconCursor; // made from m_mouseIcon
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
    cWindowlessSite* m_hover = nullptr; // answered the last hit test
    cMouseRouting<cWindowlessSite> m_mouse;
    std::unique_ptr<cWindowlessDropTarget, sDropTargetDeleter> m_dropTarget;
    cWindowlessSite* m_dragSite = nullptr; // the control a drag is over
};

} // namespace host
