// Twips to pixels. Forms are laid out in twips (1440 to the inch) and placed in pixels with the
// screen's real DPI, so the window keeps its proportions on large-font settings.
#pragma once

namespace host {

constexpr int kTwipsPerInch = 1440;

// Nearest pixel, halves away from zero. Exact at 96 DPI (15 twips per pixel) for every position on
// our forms, which are all multiples of 15.
constexpr int TwipsToPixels(int twips, int dpi) noexcept {
    const long long scaled = static_cast<long long>(twips) * dpi;
    const long long half = kTwipsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kTwipsPerInch : -((-scaled + half) / kTwipsPerInch));
}

struct sTwipRect {
    int left, top, width, height;
};

struct sPixelRect {
    int left, top, width, height;
    bool operator==(const sPixelRect& o) const noexcept {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

// Edges are converted, not sizes, so that neighbouring controls that touch in twips still touch in pixels.
constexpr sPixelRect TwipsToPixels(const sTwipRect& r, int dpiX, int dpiY) noexcept {
    const int left = TwipsToPixels(r.left, dpiX);
    const int top = TwipsToPixels(r.top, dpiY);
    return {left, top, TwipsToPixels(r.left + r.width, dpiX) - left, TwipsToPixels(r.top + r.height, dpiY) - top};
}

// Font height for CreateFont: negative, so it names the character height, from hundredths of a
// point. 6.75 pt at 96 DPI is 9 pixels.
constexpr int FontHeightFromPoints(int hundredthsOfPoint, int dpi) noexcept {
    return -static_cast<int>((static_cast<long long>(hundredthsOfPoint) * dpi + 3600) / 7200);
}

} // namespace host
