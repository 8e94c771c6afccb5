// The Image Source page's window-free decisions.
#include "propertypage/page_choices.h"

#include "formats/image_kinds.h"

#include <cstdio>
#include <cstdlib>

namespace ppg {
namespace {

// Pads to at least three digits without cutting longer numbers: 32 gives "032" and 1024 gives
// "1024", so most list entries line up at the "x" and the fixed offsets that ParseIconEntry reads.
std::string pvThreeDigits(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03ld", static_cast<long>(v));
    return buf;
}

// The number at the start of `s` (after blanks), as a loose numeric conversion reads it; 0 when
// none, and `found` tells which.
int32_t pvLeadingNumber(const std::string& s, bool& found) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    long long v = 0;
    size_t digits = 0;
    // At most nine digits are read, so the value stays below 1,000,000,000 and fits int32_t. The
    // scan stops at the first non-digit, so "32 " gives 32.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
        v = v * 10 + (s[i] - '0');
        ++i;
        ++digits;
    }
    found = digits > 0;
    return int32_t(v);
}

} // namespace

// Three colour codes get a named description. Any other code prints its own number as a colour
// count, for example "016x016 {4 bit, 16 colors}".
std::string IconEntryText(const c32bppDIB::sIconSize& size) {
    std::string t =
        pvThreeDigits(size.width) + "x" + pvThreeDigits(size.height) + " {" + std::to_string(size.bitDepth) + " bit, ";
    switch (uint32_t(size.colors)) {
    case 0xFF000000u:
        return t + "True Color}";
    case 0xFFFF00u:
        return t + "High Color}";
    case 0xFFFFFFFFu:
        return t + "True Color Alpha}";
    default:
        return t + std::to_string(size.colors) + " colors}";
    }
}

// Insertion by key, for example 16x16 at 8 bit gives 256+8=264 and 32x32 at 32 bit gives
// 1024+32=1056. Stepping past keys equal to the new one keeps sizes with equal keys in input
// order.
std::vector<sIconEntry> IconEntries(const std::vector<c32bppDIB::sIconSize>& sizes) {
    std::vector<sIconEntry> list;
    for (const c32bppDIB::sIconSize& s : sizes) {
        sIconEntry e{IconEntryText(s), s.width * s.height + s.bitDepth};
        auto at = list.begin();
        while (at != list.end() && at->key <= e.key)
            ++at;
        list.insert(at, std::move(e));
    }
    return list;
}

// Reads fixed slices of IconEntryText's layout: "032x032 {32 bit, ...}" gives 32 from [0,3), 32
// from [4,7) and 32 from the three characters after '{'. The size check and the found brace keep
// each substr start within the text. The catch keeps the function noexcept.
void ParseIconEntry(const std::string& text, int32_t& width, int32_t& height, int32_t& bitDepth) noexcept {
    try {
        bool found = false;
        int32_t v = pvLeadingNumber(text.substr(0, 3), found);
        if (found)
            width = v;
        if (text.size() > 4) {
            v = pvLeadingNumber(text.substr(4, 3), found);
            if (found)
                height = v;
        }
        const size_t brace = text.find('{');
        if (brace != std::string::npos) {
            v = pvLeadingNumber(text.substr(brace + 1, 3), found);
            if (found)
                bitDepth = v;
        }
    } catch (...) {
    }
}

std::string FormatText(int32_t width, int32_t height, int32_t imageType, bool alpha) {
    std::string t = std::to_string(width) + " x " + std::to_string(height) + " - ";
    switch (imageType) {
    case ikBitmap:
        return t + "Bitmap or JPG file";
    case ikMetafile:
    case ikEnhMetafile:
        return t + "Windows Meta File";
    case ikBitmapAlpha:
    case ikBitmapPremultiplied:
        return t + "Alpha Bitmap";
    case ikGIF:
        return t + (alpha ? "Transparent GIF" : "GIF file");
    case ikPNG:
        return t + "PNG file";
    default:
        return t;
    }
}

// Integer halving drops a half twip. For example, frame width 2880 and image width 1215 leave
// 1665, so left is 150+832=982.
host::sTwipRect CentreInFrame(const host::sTwipRect& frame, int32_t widthTwips, int32_t heightTwips) noexcept {
    return {frame.left + (frame.width - widthTwips) / 2, frame.top + (frame.height - heightTwips) / 2, widthTwips,
            heightTwips};
}

// Built in a std::string so that the embedded 0 characters survive. The final one, with c_str's
// own terminator, ends the list.
std::string OpenFileFilter(bool gdiplusEnabled) {
    const std::string tiff = gdiplusEnabled ? ";*.tiff" : "";
    std::string f;
    auto pair = [&f](const std::string& description, const std::string& pattern) {
        f += description;
        f += '\0';
        f += pattern;
        f += '\0';
    };
    pair("Image Files", "*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png" + tiff);
    pair("Bitmaps", "*.bmp");
    pair("GIFs", "*.gif");
    pair("Icons and Cursors", "*.ico;*.cur");
    pair("JPGs", "*.jpg;*.jpeg");
    pair("Meta Files", "*.wmf;*.emf");
    pair("PNGs", "*.png");
    if (gdiplusEnabled)
        pair("Tiff", "*.tiff");
    pair("All Files", "*.*");
    f += '\0';
    return f;
}

} // namespace ppg
