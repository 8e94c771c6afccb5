// aicAlphaImage and the mouse: the hit test through which it notices the mouse entering and leaving,
// the one-shot exit timer that watches for the leaving the host does not report, the hand-over of
// the mouse between the controls of one container, showing, hiding, enabling, and the mouse, key
// and drag events passed on to the control's user.
#include "control/alpha_image.h"
#include "control/control_math.h"

#include <string>

namespace {
constexpr uint32_t kExitCheckMs = 100;
const char kTrackingTag[] = "Timer"; // the host's Tag while the exit timer runs
} // namespace

bool aicAlphaImage::pvInHitArea(int32_t x, int32_t y) const noexcept {
    if (m_hitRegion.Get())
        return plat::PointInRegion(m_hitRegion.Get(), x, y);
    return x >= m_hitRect.left && x < m_hitRect.right && y >= m_hitRect.top && y < m_hitRect.bottom;
}

void aicAlphaImage::HitTest(float X, float Y, int16_t& HitResult) noexcept {
    if (pvInHitArea(ctl::Nearest(X), ctl::Nearest(Y)))
        HitResult = 3;
    if (!m_host.UserMode() || !m_crossTalk)
        return;
    const uintptr_t id = Identity();
    if (m_crossTalk->CapturedControl() == id) {
        if (HitResult != 0)
            return; // still over the control
        plat::KillTimer(m_timerWindow, ExitTimerId());
        m_host.Tag(std::string());
        m_crossTalk->CapturedControl(0); // calls ReleaseMouseCapture, which raises MouseExit too
        if (m_events)
            m_events->MouseExit();
        return;
    }
    // A miss leaves the mouse with whichever control has it: a control lying over another with
    // transparent pixels must not take the mouse from the one beneath. Taking it makes that one
    // raise its MouseExit first.
    if (HitResult != 3)
        return;
    if (m_crossTalk->CapturedControl() != 0)
        m_crossTalk->CapturedControl(0);
    // Where the control sits in the timer window's client area, for the exit timer's own test.
    plat::sPoint cursor, origin;
    plat::GetCursorPos(cursor);
    plat::ClientToScreen(m_timerWindow, origin);
    m_controlOrigin =
        plat::sPoint{ctl::Nearest(double(cursor.x) - origin.x - X), ctl::Nearest(double(cursor.y) - origin.y - Y)};
    m_crossTalk->CapturedControl(id);
    if (m_events)
        m_events->MouseEnter();
    plat::SetTimer(m_timerWindow, ExitTimerId(), kExitCheckMs, m_exitTimerProc);
    m_host.Tag(kTrackingTag);
}

// Each tick is a one-shot, armed again only while the pointer is still over the visible part of
// the control and no other window lies above the container there.
void aicAlphaImage::pvExitTimerProc(plat::hWindow window, uint32_t, uintptr_t id, uint32_t) noexcept {
    plat::KillTimer(window, id);
    if (!m_crossTalk || m_crossTalk->CapturedControl() != Identity()) {
        m_host.Tag(std::string());
        return;
    }
    plat::sPoint cursor, origin;
    bool inside = false;
    if (plat::GetCursorPos(cursor) && plat::WindowFromPoint(cursor) == window && plat::ClientToScreen(window, origin))
        inside = pvInHitArea(cursor.x - origin.x - m_controlOrigin.x, cursor.y - origin.y - m_controlOrigin.y);
    if (inside) {
        plat::SetTimer(window, id, kExitCheckMs, m_exitTimerProc);
        return;
    }
    m_crossTalk->CapturedControl(0); // calls ReleaseMouseCapture, which raises MouseExit too
    m_host.Tag(std::string());
    if (m_events)
        m_events->MouseExit();
}

// Another control took the mouse, or this one is letting it go.
void aicAlphaImage::ReleaseMouseCapture() noexcept {
    pvEndExitTimer();
    if (m_events)
        m_events->MouseExit();
}

void aicAlphaImage::pvEndExitTimer() noexcept {
    if (m_host.Tag() == kTrackingTag) {
        plat::KillTimer(m_timerWindow, ExitTimerId());
        m_host.Tag(std::string());
    }
}

bool aicAlphaImage::isMouseOver() const noexcept {
    return m_host.Enabled() && m_crossTalk && m_crossTalk->CapturedControl() == Identity();
}

// Only enabled controls are registered with the shared services and answer with their image's
// shape; a disabled one answers for its whole rectangle and lets the mouse go without MouseExit.
void aicAlphaImage::Enabled(bool Enable) noexcept {
    if (m_host.Enabled() == Enable)
        return;
    m_host.Enabled(Enable);
    if (m_host.UserMode()) {
        if (Enable) {
            if (m_crossTalk)
                m_crossTalk->AddRef(Identity());
        } else {
            pvEndExitTimer();
            if (m_crossTalk)
                m_crossTalk->RemoveRef(Identity());
        }
        pvBuildHitArea();
    }
    m_host.PropertyChanged("Enabled");
}

void aicAlphaImage::Show() noexcept {
    if (m_host.Enabled() && m_crossTalk)
        m_crossTalk->AddRef(Identity());
    if (m_scaledWidth == 0)
        pvResizeAndRefresh();
}

// A hidden control stops fading and tracking without raising FadeTerminated or MouseExit.
void aicAlphaImage::Hide() noexcept {
    pvEndFade();
    pvEndExitTimer();
    if (m_host.Enabled() && m_crossTalk)
        m_crossTalk->RemoveRef(Identity());
}

float aicAlphaImage::pvToContainerX(float x) const noexcept {
    return float(m_host.ScaleX(x, kScalePixels, m_containerScaleMode));
}

float aicAlphaImage::pvToContainerY(float y) const noexcept {
    return float(m_host.ScaleY(y, kScalePixels, m_containerScaleMode));
}

// Bits 0-3 collect every button pressed on the control and are never cleared; bits 4-7 hold the
// button last released, but only one that was pressed here.
void aicAlphaImage::MouseDown(int16_t& Button, int16_t& Shift, float X, float Y) noexcept {
    m_buttonState = uint16_t(m_buttonState | (uint16_t(Button) & 0x0F));
    float x = pvToContainerX(X), y = pvToContainerY(Y);
    if (m_events)
        m_events->MouseDown(Button, Shift, x, y);
}

void aicAlphaImage::MouseMove(int16_t& Button, int16_t& Shift, float X, float Y) noexcept {
    float x = pvToContainerX(X), y = pvToContainerY(Y);
    if (m_events)
        m_events->MouseMove(Button, Shift, x, y);
}

void aicAlphaImage::MouseUp(int16_t& Button, int16_t& Shift, float X, float Y) noexcept {
    m_buttonState = uint16_t(m_buttonState & ~0xF0u);
    if (m_buttonState & uint16_t(Button) & 0x0F)
        m_buttonState = uint16_t(m_buttonState | ((uint16_t(Button) * 16) & 0xF0));
    float x = pvToContainerX(X), y = pvToContainerY(Y);
    if (m_events)
        m_events->MouseUp(Button, Shift, x, y);
}

void aicAlphaImage::Click() noexcept {
    if (m_events)
        m_events->Click(int16_t(m_buttonState / 16));
}

void aicAlphaImage::DblClick() noexcept {
    if (m_events)
        m_events->DblClick(int16_t(m_buttonState / 16));
}

void aicAlphaImage::KeyDown(int16_t& KeyCode, int16_t& Shift) noexcept {
    if (m_events)
        m_events->KeyDown(KeyCode, Shift);
}

void aicAlphaImage::KeyPress(int16_t& KeyAscii) noexcept {
    if (m_events)
        m_events->KeyPress(KeyAscii);
}

void aicAlphaImage::KeyUp(int16_t& KeyCode, int16_t& Shift) noexcept {
    if (m_events)
        m_events->KeyUp(KeyCode, Shift);
}

void aicAlphaImage::OLEDragOver(sDropData& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float X, float Y,
                                int16_t& State) noexcept {
    float x = pvToContainerX(X), y = pvToContainerY(Y);
    if (m_events)
        m_events->OLEDragOver(Data, Effect, Button, Shift, x, y, State);
}

void aicAlphaImage::OLEDragDrop(sDropData& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float X,
                                float Y) noexcept {
    c32bppDIB::GetDroppedFileNames(Data.dataObject, Data.Files);
    float x = pvToContainerX(X), y = pvToContainerY(Y);
    if (m_events)
        m_events->OLEDragDrop(Data, Effect, Button, Shift, x, y);
}
