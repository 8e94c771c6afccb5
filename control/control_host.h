// What the alpha-image control needs of the container that places it: its run or design mode, its
// size and scale conversions, repaint and resize requests, the device context of a paint, its
// neighbours on the container, and the few properties the host keeps for every control. The control
// is written against this alone, so its logic runs under a test host as well as on a Windows form.
#pragma once
#include "platform/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

class ICrossComm;

// Scale modes of a container and of ScaleX/ScaleY.
enum : int32_t {
    kScaleUser = 0,
    kScaleTwips = 1,
    kScalePixels = 3,
    kScaleContainerNone = 9, // what the control assumes when the container's mode cannot be read
};

class IControlHost {
public:
    // A control on the same container, as the host lists them. Alpha-image controls also offer
    // the shared services interface; other controls give null.
    struct sSibling {
        std::string typeName;
        ICrossComm* crossComm = nullptr;
    };

    virtual ~IControlHost() = default;

    // True at run time, false in the designer.
    virtual bool UserMode() const = 0;
    // The control's size in pixels.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    virtual double ScaleX(double value, int32_t fromMode, int32_t toMode) const = 0;
    virtual double ScaleY(double value, int32_t fromMode, int32_t toMode) const = 0;
    // The container's scale mode; false when the container has none or reading it fails.
    virtual bool ScaleMode(int32_t& mode) const = 0;
    // Resizes the control (twips); the host raises the control's resize before it returns.
    virtual void Size(double widthTwips, double heightTwips) = 0;
    // The control's stored settings changed.
    virtual void PropertyChanged(const char* name) = 0;
    // Asks for a repaint; the paint follows later.
    virtual void Refresh() = 0;
    // The device context, valid only while the control paints. Its origin is the control's
    // top-left corner and its clip the part of the control to be drawn.
    virtual plat::hGdi hDC() const = 0;
    virtual uintptr_t ContainerHwnd() const = 0;
    // The controls on the container, in order (this control among them).
    virtual std::vector<sSibling> ParentControls() const = 0;

    // Kept by the host for the control. The setters that may be refused report false.
    virtual bool Enabled() const = 0;
    virtual void Enabled(bool value) = 0;
    virtual int16_t MousePointer() const = 0;
    virtual bool MousePointer(int16_t value) = 0;
    // An image file the system can make a cursor of (icon, cursor, bitmap); empty = none.
    virtual std::vector<uint8_t> MouseIcon() const = 0;
    virtual bool MouseIcon(const std::vector<uint8_t>& value) = 0;
    virtual int16_t OLEDropMode() const = 0;
    virtual bool OLEDropMode(int16_t value) = 0;
    virtual std::string Tag() const = 0;
    virtual void Tag(const std::string& value) = 0;
};
