// What the two sites of an alpha-image control share: the windowless site on a form and the site
// on a property page. A site places its control in pixels of a window's client area, converts the
// control's scales at the window's DPI, repaints the control's place on request and paints the
// control onto the window's DC, clipped to its place.
#pragma once
#include "control/alpha_image.h"
#include "host/scale_modes.h"
#include "host/twips.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace host {

class cControlSite : public IControlHost {
public:
    ~cControlSite() override;
    cControlSite(const cControlSite&) = delete;
    cControlSite& operator=(const cControlSite&) = delete;

    aicAlphaImage& Control() noexcept { return *m_control; }
    const sPixelRect& Place() const noexcept { return m_place; }
    bool Visible() const noexcept { return m_visible; }
    // Draws the control onto the window's DC (client coordinates), clipped to the control's place:
    // the control sees its own top-left corner as the origin.
    void PaintOn(HDC windowDC) noexcept;

    double ScaleWidth() const override { return m_place.width; }
    double ScaleHeight() const override { return m_place.height; }
    double ScaleX(double value, int32_t fromMode, int32_t toMode) const override;
    double ScaleY(double value, int32_t fromMode, int32_t toMode) const override;
    bool ScaleMode(int32_t& mode) const override;
    void Refresh() override { pvInvalidate(); }
    plat::hGdi hDC() const override { return reinterpret_cast<plat::hGdi>(m_paintDC); }
    uintptr_t ContainerHwnd() const override { return reinterpret_cast<uintptr_t>(m_window); }
    bool Enabled() const override { return m_enabled; }
    void Enabled(bool value) override { m_enabled = value; }
    int16_t MousePointer() const override { return m_mousePointer; }
    bool MousePointer(int16_t value) override;
    std::vector<uint8_t> MouseIcon() const override { return m_mouseIcon; }
    bool MouseIcon(const std::vector<uint8_t>& value) override;
    int16_t OLEDropMode() const override { return m_oleDropMode; }
    // None (0) and manual (1) are the modes a windowless control can take.
    bool OLEDropMode(int16_t value) override;
    std::string Tag() const override { return m_tag; }
    void Tag(const std::string& value) override { m_tag = value; }

protected:
    cControlSite(HWND window, int dpiX, int dpiY, const sPixelRect& place, bool visible) noexcept;
    // The control is made by the derived site's constructor and destroyed by its destructor, so
    // that whatever it asks of its host during either reaches a whole site.
    void pvCreateControl();
    void pvDestroyControl() noexcept { m_control.reset(); }
    // Repaints the place while the control is visible. Erased too: the control is transparent, so
    // what lies beneath must be drawn again under it.
    void pvInvalidate() const noexcept;
    // A size in twips as pixels of the window's DPI, never negative.
    int pvWidthOfTwips(double twips) const noexcept;
    int pvHeightOfTwips(double twips) const noexcept;

    HWND m_window;
    int m_dpiX, m_dpiY;
    sPixelRect m_place;
    std::unique_ptr<aicAlphaImage> m_control;
    HDC m_paintDC = nullptr;
    bool m_visible;
    bool m_enabled = true;
    int16_t m_mousePointer = 0;
    int16_t m_oleDropMode = 0;
    std::vector<uint8_t> m_mouseIcon;
    std::string m_tag;
};

} // namespace host
