// The events aicAlphaImage raises, as an interface its user implements and hands to the control.
// Every handler does nothing unless overridden; none may throw, as they run inside the control's
// handling of host events and timer ticks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Mouse buttons and shift keys as events report them.
enum : int16_t {
    kButtonLeft = 1,
    kButtonRight = 2,
    kButtonMiddle = 4,
    kShiftKey = 1,
    kCtrlKey = 2,
    kAltKey = 4,
};

// What a drag-and-drop carries: the system's data object (the address of its IDataObject, kept
// alive by the host for the event) and the dropped files' names (UTF-8) once the control has read
// them.
struct sDropData {
    uintptr_t dataObject = 0;
    std::vector<std::string> Files;
};

class IAlphaImageEvents {
public:
    // The button value is ButtonState \ 16: the button last released over the control.
    virtual void Click(int16_t Button) noexcept { (void)Button; }
    virtual void DblClick(int16_t Button) noexcept { (void)Button; }
    // The mouse left the hit area, or another control of the container took the mouse.
    virtual void MouseExit() noexcept {}
    virtual void MouseEnter() noexcept {}
    // x and y are in the container's scale mode; they are copies, so changing them changes nothing.
    // Button and Shift are the host's own.
    virtual void MouseUp(int16_t& Button, int16_t& Shift, float& x, float& y) noexcept {
        (void)Button, (void)Shift, (void)x, (void)y;
    }
    virtual void MouseMove(int16_t& Button, int16_t& Shift, float& x, float& y) noexcept {
        (void)Button, (void)Shift, (void)x, (void)y;
    }
    virtual void MouseDown(int16_t& Button, int16_t& Shift, float& x, float& y) noexcept {
        (void)Button, (void)Shift, (void)x, (void)y;
    }
    virtual void KeyDown(int16_t& KeyCode, int16_t& Shift) noexcept { (void)KeyCode, (void)Shift; }
    virtual void KeyPress(int16_t& KeyAscii) noexcept { (void)KeyAscii; }
    virtual void KeyUp(int16_t& KeyCode, int16_t& Shift) noexcept { (void)KeyCode, (void)Shift; }
    virtual void OLEDragDrop(sDropData& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x,
                             float& y) noexcept {
        (void)Data, (void)Effect, (void)Button, (void)Shift, (void)x, (void)y;
    }
    virtual void OLEDragOver(sDropData& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x, float& y,
                             int16_t& State) noexcept {
        (void)Data, (void)Effect, (void)Button, (void)Shift, (void)x, (void)y, (void)State;
    }
    // A fade reached its target; the opacity the control now has.
    virtual void FadeTerminated(int32_t CurrentOpacity) noexcept { (void)CurrentOpacity; }

protected:
    ~IAlphaImageEvents() = default;
};
