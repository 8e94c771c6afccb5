// A host for the alpha-image control in tests: it records what the control asks of it
// (PropertyChanged, Refresh, Size), raises the control's resize when the control resizes itself,
// and hands it a software device context to paint on. Also small image files for the control.
#pragma once
#include "control/alpha_image.h"
#include "png_test_builder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ctltest {

using Bytes = std::vector<uint8_t>;

class cTestHost : public IControlHost {
public:
    bool userMode = true;
    double width = 100, height = 100; // the control, in pixels
    double twipsPerPixel = 15;
    bool scaleModeReadable = true;
    int32_t scaleMode = kScaleTwips;
    plat::hGdi dc = 0;
    aicAlphaImage* control = nullptr; // gets its resize when Size is called
    uintptr_t containerHwnd = 0;
    std::vector<sSibling> siblings;

    std::vector<std::string> changed;
    int refreshes = 0;
    struct sSizeCall {
        double width, height; // twips
    };
    std::vector<sSizeCall> sizeCalls;

    bool enabled = true;
    int16_t mousePointer = 0, oleDropMode = 0;
    Bytes mouseIcon;
    std::string tag;
    bool refuseHostProperties = false;

    void ClearRecords() {
        changed.clear();
        refreshes = 0;
        sizeCalls.clear();
    }

    bool UserMode() const override { return userMode; }
    double ScaleWidth() const override { return width; }
    double ScaleHeight() const override { return height; }
    double ScaleX(double value, int32_t fromMode, int32_t toMode) const override {
        return Convert(value, fromMode, toMode);
    }
    double ScaleY(double value, int32_t fromMode, int32_t toMode) const override {
        return Convert(value, fromMode, toMode);
    }
    bool ScaleMode(int32_t& mode) const override {
        if (!scaleModeReadable)
            return false;
        mode = scaleMode;
        return true;
    }
    void Size(double widthTwips, double heightTwips) override {
        sizeCalls.push_back({widthTwips, heightTwips});
        width = widthTwips / twipsPerPixel;
        height = heightTwips / twipsPerPixel;
        if (control)
            control->Resize();
    }
    void PropertyChanged(const char* name) override { changed.emplace_back(name); }
    void Refresh() override { ++refreshes; }
    plat::hGdi hDC() const override { return dc; }
    uintptr_t ContainerHwnd() const override { return containerHwnd; }
    std::vector<sSibling> ParentControls() const override { return siblings; }

    bool Enabled() const override { return enabled; }
    void Enabled(bool value) override { enabled = value; }
    int16_t MousePointer() const override { return mousePointer; }
    bool MousePointer(int16_t value) override {
        if (refuseHostProperties)
            return false;
        mousePointer = value;
        return true;
    }
    Bytes MouseIcon() const override { return mouseIcon; }
    bool MouseIcon(const Bytes& value) override {
        if (refuseHostProperties)
            return false;
        mouseIcon = value;
        return true;
    }
    int16_t OLEDropMode() const override { return oleDropMode; }
    bool OLEDropMode(int16_t value) override {
        if (refuseHostProperties)
            return false;
        oleDropMode = value;
        return true;
    }
    std::string Tag() const override { return tag; }
    void Tag(const std::string& value) override { tag = value; }

private:
    double Convert(double value, int32_t fromMode, int32_t toMode) const {
        if (fromMode == toMode)
            return value;
        if (fromMode == kScalePixels && toMode == kScaleTwips)
            return value * twipsPerPixel;
        if (fromMode == kScaleTwips && toMode == kScalePixels)
            return value / twipsPerPixel;
        return value;
    }
};

// Colours below are 0x00RRGGBB as one reads them, alpha separately.
using PixelFn = std::function<uint32_t(int32_t x, int32_t y)>; // 0xAARRGGBB, y from the top

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 24-bit bottom-up bitmap file: no alpha of its own.
inline Bytes Bmp24(int32_t w, int32_t h, const PixelFn& px) {
    const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    Put32(b, 54 + row * uint32_t(h));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    for (int32_t y = h - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = px(x, y);
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
        }
        b.resize(start + row, 0);
    }
    return b;
}

// An RGBA PNG (colour type 6, 8 bits).
inline Bytes PngRgba(int32_t w, int32_t h, const PixelFn& px) {
    Bytes raw;
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = px(x, y);
            raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
    }
    return pngtest::SimplePng(uint32_t(w), uint32_t(h), 8, 6, raw);
}

inline PixelFn Solid(uint32_t argb) {
    return [argb](int32_t, int32_t) { return argb; };
}

// A pixel of an image buffer as 0xAARRGGBB (premultiplied, as stored), y from the top.
inline uint32_t PixelOf(const c32bppDIB& dib, int32_t x, int32_t y) {
    const uint8_t* p = dib.BitsPointer() + (size_t(dib.Height() - 1 - y) * size_t(dib.Width()) + size_t(x)) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A control under a test host, the host told about it so that self-resizes come back.
struct sControl {
    cTestHost host;
    aicAlphaImage ctl{host};
    explicit sControl(double w = 100, double h = 100, bool userMode = true) {
        host.width = w;
        host.height = h;
        host.userMode = userMode;
        host.control = &ctl;
    }
};

} // namespace ctltest
