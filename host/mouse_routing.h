// Which windowless control hears a mouse message of its form, and what the message means to it: a
// press makes the control the one that holds the mouse (the form captures it) and the one the keys
// go to; while it holds the mouse every message goes to it, wherever the pointer is; the release of
// the last button held lets go; a release over the control that was pressed is a click, except the
// release that ends a double click. No window is needed for any of this, so it is tested natively;
// the container turns window messages into Route calls and the answers into captures and events.
#pragma once

namespace host {

enum class eMouseMessage { Move, Press, DoublePress, Release };

// The answer for one message. `site` is nullptr when no control hears it (the form's own).
template <typename tSite> struct sMouseRoute {
    tSite* site = nullptr;
    bool capture = false;        // the form captures the mouse now
    bool releaseCapture = false; // the form lets the mouse go now
    bool doubleClick = false;    // a press heard as DblClick instead of MouseDown
    bool click = false;          // a release followed by Click
};

template <typename tSite> class cMouseRouting {
public:
    // `hover`: the control whose hit test answered at the message's point, nullptr for none;
    // `buttonsHeld`: whether any button is still down once the message has happened.
    sMouseRoute<tSite> Route(eMouseMessage message, tSite* hover, bool buttonsHeld) noexcept {
        sMouseRoute<tSite> r;
        r.site = m_pressed ? m_pressed : hover;
        if (!r.site)
            return r;
        switch (message) {
        case eMouseMessage::Move:
            break;
        case eMouseMessage::Press:
        case eMouseMessage::DoublePress:
            m_focus = r.site;
            if (!m_pressed) {
                m_pressed = r.site;
                r.capture = true;
            }
            m_afterDouble = message == eMouseMessage::DoublePress;
            r.doubleClick = m_afterDouble;
            break;
        case eMouseMessage::Release:
            if (!buttonsHeld) {
                m_pressed = nullptr;
                r.releaseCapture = true;
            }
            r.click = hover == r.site && !m_afterDouble;
            m_afterDouble = false;
            break;
        }
        return r;
    }

    // The form lost the capture to someone else: the control pressed holds the mouse no longer.
    void CaptureLost() noexcept { m_pressed = nullptr; }

    // A control hidden or going away hears nothing more of a press, nor any key. True when it held
    // the mouse: the form then lets the capture go.
    bool Forget(const tSite* site) noexcept {
        if (m_focus == site)
            m_focus = nullptr;
        if (m_pressed != site)
            return false;
        m_pressed = nullptr;
        return true;
    }

    void Clear() noexcept {
        m_pressed = m_focus = nullptr;
        m_afterDouble = false;
    }

    tSite* Pressed() const noexcept { return m_pressed; }
    // The control pressed last: the keys go to it.
    tSite* Focus() const noexcept { return m_focus; }

private:
    tSite* m_pressed = nullptr;
    tSite* m_focus = nullptr;
    bool m_afterDouble = false; // the next release ends a double click
};

} // namespace host
