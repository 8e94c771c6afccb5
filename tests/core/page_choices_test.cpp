// The Image Source page's window-free choices: icon texts and their order, the choice read back
// from an entry, format texts, the preview's place in its frame and the open dialog's filter; and
// the scale conversions the page and its control site use.
#include "host/scale_modes.h"
#include "propertypage/page_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Size = c32bppDIB::sIconSize;

TEST(PageChoices, IconEntryTexts) {
    struct sCase {
        Size size;
        const char* want;
    };
    const sCase cases[] = {
        {{16, 16, 8, 256}, "016x016 {8 bit, 256 colors}"},
        {{32, 32, 32, -1}, "032x032 {32 bit, True Color Alpha}"},
        {{48, 48, 24, int32_t(0xFF000000u)}, "048x048 {24 bit, True Color}"},
        {{24, 24, 16, 0xFFFF00}, "024x024 {16 bit, High Color}"},
        {{32, 16, 4, 16}, "032x016 {4 bit, 16 colors}"},
        {{256, 256, 1, 2}, "256x256 {1 bit, 2 colors}"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ppg::IconEntryText(c.size), c.want);
}

TEST(PageChoices, IconEntriesAscendByAreaPlusDepthAndKeepTiesInArrivalOrder) {
    // 48x48x32, 16x16x8, 32x32x32 as a file might hold them; then two with equal keys (16x16x8 =
    // 264 and 8x32x8 = 264) after one another.
    const std::vector<Size> sizes = {{48, 48, 32, -1}, {16, 16, 8, 256}, {32, 32, 32, -1}, {8, 32, 8, 256}};
    const std::vector<ppg::sIconEntry> list = ppg::IconEntries(sizes);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].text, "016x016 {8 bit, 256 colors}");
    EXPECT_EQ(list[1].text, "008x032 {8 bit, 256 colors}");
    EXPECT_EQ(list[2].key, 1056);
    EXPECT_EQ(list[3].key, 2336);
    EXPECT_EQ(list[0].key, 264);
    EXPECT_EQ(list[1].key, 264);

    int32_t w = 0, h = 0, d = 0;
    ppg::ParseIconEntry(list[1].text, w, h, d);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(d, 8);
}

TEST(PageChoices, FormatTexts) {
    struct sCase {
        int32_t type;
        bool alpha;
        const char* want;
    };
    const sCase cases[] = {
        {ikBitmap, false, "128 x 64 - Bitmap or JPG file"},
        {ikMetafile, false, "128 x 64 - Windows Meta File"},
        {ikEnhMetafile, false, "128 x 64 - Windows Meta File"},
        {ikBitmapAlpha, true, "128 x 64 - Alpha Bitmap"},
        {ikBitmapPremultiplied, true, "128 x 64 - Alpha Bitmap"},
        {ikGIF, true, "128 x 64 - Transparent GIF"},
        {ikGIF, false, "128 x 64 - GIF file"},
        {ikPNG, true, "128 x 64 - PNG file"},
        {ikIcon, false, "128 x 64 - "},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ppg::FormatText(128, 64, c.type, c.alpha), c.want) << c.type;
}

std::vector<std::string> FilterStrings(const std::string& filter) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < filter.size() && filter[at] != '\0') {
        const size_t end = filter.find('\0', at);
        out.push_back(filter.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(at + 1, filter.size()) << "the list ends with one more 0";
    return out;
}

TEST(PageChoices, OpenFilterOffersTiffOnlyWithGdiPlus) {
    const std::vector<std::string> without = FilterStrings(ppg::OpenFileFilter(false));
    ASSERT_EQ(without.size(), 16u);
    EXPECT_EQ(without[0], "Image Files");
    EXPECT_EQ(without[1], "*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png");
    EXPECT_EQ(without[14], "All Files");
    EXPECT_EQ(without[15], "*.*");
    for (const std::string& s : without)
        EXPECT_EQ(s.find("tif"), std::string::npos) << s;

    const std::vector<std::string> with = FilterStrings(ppg::OpenFileFilter(true));
    ASSERT_EQ(with.size(), 18u);
    EXPECT_EQ(with[1], without[1] + ";*.tiff");
    EXPECT_EQ(with[14], "Tiff");
    EXPECT_EQ(with[15], "*.tiff");
}

TEST(PageChoices, PreviewIsCentredByWholeTwipsTowardTheTopLeft) {
    const host::sTwipRect frame{120, 240, 3000, 2000};
    const host::sTwipRect even = ppg::CentreInFrame(frame, 1000, 500);
    EXPECT_EQ(even.left, 120 + 1000);
    EXPECT_EQ(even.top, 240 + 750);
    EXPECT_EQ(even.width, 1000);
    EXPECT_EQ(even.height, 500);
    const host::sTwipRect odd = ppg::CentreInFrame(frame, 2999, 1999); // half a twip over: dropped
    EXPECT_EQ(odd.left, 120);
    EXPECT_EQ(odd.top, 240);
    const host::sTwipRect whole = ppg::CentreInFrame(frame, 3000, 2000);
    EXPECT_EQ(whole.left, frame.left);
    EXPECT_EQ(whole.top, frame.top);
}

TEST(ScaleModes, ConvertBetweenEveryModeAndBack) {
    struct sCase {
        int32_t mode;
        double perInch; // at 120 DPI, across
    };
    // Twips, points, pixels, characters, inches, millimetres, centimetres, HIMETRIC.
    const sCase cases[] = {{1, 1440}, {2, 72}, {3, 120}, {4, 12}, {5, 1}, {6, 25.4}, {7, 2.54}, {8, 2540}};
    for (const sCase& c : cases) {
        EXPECT_DOUBLE_EQ(host::ConvertScale(1440, 1, c.mode, 120, false), c.perInch) << c.mode;
        EXPECT_DOUBLE_EQ(host::ConvertScale(c.perInch, c.mode, 1, 120, false), 1440) << c.mode;
    }
    // Characters are 240 twips down, 120 across.
    EXPECT_DOUBLE_EQ(host::ConvertScale(1440, 1, 4, 96, true), 6);
    EXPECT_DOUBLE_EQ(host::ConvertScale(30, 3, 1, 96, true), 450); // pixels at the given DPI
    // A mode that is none of these (user-defined 0, or unknown) leaves the value as it is.
    EXPECT_DOUBLE_EQ(host::ConvertScale(17.5, 0, 3, 96, false), 17.5);
    EXPECT_DOUBLE_EQ(host::ConvertScale(17.5, 3, 9, 96, false), 17.5);
}

} // namespace
