// The Image Source page: its window-free decisions (icon texts and order, format texts, the open
// dialog's filter), and the page itself on a real window with a design-mode control as the
// designer's selection: icons listed and chosen, previews fitted and centred, Clear Image and the
// clipboard reaching the control through apply.
#include "propertypage/page_choices.h"
#include "propertypage/ppg_source_image.h"

#include "host/windowless_site.h"

#include "../core/png_test_builder.h"
#include "../core/reader_test_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Size = c32bppDIB::sIconSize;

// --- the decisions -------------------------------------------------------------------------------

TEST(PageChoices, IconEntryTexts) {
    // Width and height are zero-padded to three digits. At 1, 4 and 8 bits the fourth field shows
    // as a colour count. At 16, 24 and 32 bits the texts carry a fixed description, whatever that
    // field holds.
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

// Keys are width times height plus depth. For example, 32*32+32 = 1056 and 48*48+32 = 2336. The
// two 264s keep their input order, so 16x16 stays ahead of 8x32.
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

    // ParseIconEntry reads width, height and depth back out of an entry text, so the zero-padded
    // "008x032" still yields 8 and 32.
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
    // Only type and alpha pick the words after the dash. GIF is checked both ways and changes its
    // words with alpha, while ikIcon gets nothing after the dash.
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

// Splits the open dialog's filter: zero-terminated strings that stop at an empty one. The check
// below requires exactly one extra 0 after the last string's own terminator and nothing after it.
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
    // Sixteen strings are eight description-and-pattern pairs. With GDI+ a Tiff pair goes in
    // before All Files, making eighteen, and the combined image pattern gains *.tiff.
    ASSERT_EQ(without.size(), 16u);
    EXPECT_EQ(without[0], "Image Files");
    EXPECT_EQ(without[1], "*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png");
    EXPECT_EQ(without[14], "All Files");
    EXPECT_EQ(without[15], "*.*");
    // Without GDI+ no string, description or pattern, may mention tif at all.
    for (const std::string& s : without)
        EXPECT_EQ(s.find("tif"), std::string::npos) << s;

    const std::vector<std::string> with = FilterStrings(ppg::OpenFileFilter(true));
    ASSERT_EQ(with.size(), 18u);
    EXPECT_EQ(with[1], without[1] + ";*.tiff");
    EXPECT_EQ(with[14], "Tiff");
    EXPECT_EQ(with[15], "*.tiff");
}

// --- the page ------------------------------------------------------------------------------------

Bytes Png(int32_t w, int32_t h) {
    // Each PNG row starts with filter byte 0 (no filter), then RGBA pixels whose red and green
    // follow x and y. Depth 8 with colour type 6 is 8-bit RGBA.
    Bytes raw;
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < w; ++x)
            raw.insert(raw.end(), {uint8_t(x), uint8_t(y), 90, 255});
    }
    return pngtest::SimplePng(uint32_t(w), uint32_t(h), 8, 6, raw);
}

rdtest::IconBitmap Paletted8(int32_t w, int32_t h) {
    rdtest::IconBitmap ib;
    ib.width = w;
    ib.height = h;
    ib.bitCount = 8;
    ib.palette = {0x000000, 0xFF0000};
    // Every pixel uses palette index 1, so the whole image is 0xFF0000.
    ib.rows.assign(size_t(h), std::vector<uint32_t>(size_t(w), 1));
    return ib;
}

// 48x48x32, 16x16x8 and 32x32x32, deliberately not in the list's order.
Bytes ThreeImageIcon() {
    return rdtest::MakeIco(1, {rdtest::BitmapEntry(rdtest::Solid32(48, 48, 0xFF00FF00), 32),
                               rdtest::BitmapEntry(Paletted8(16, 16), 8),
                               rdtest::BitmapEntry(rdtest::Solid32(32, 32, 0x800000FF), 32)});
}

// Host side of the page. Tests fill selected to choose the controls the page edits, and changes
// records every flag the page reports through PageChanged, in order.
class cSelection final : public host::IPageHost {
public:
    std::vector<aicAlphaImage*> selected;
    std::vector<bool> changes;
    std::vector<aicAlphaImage*> SelectedControls() const override { return selected; }
    void PageChanged(bool changed) noexcept override { changes.push_back(changed); }
};

class ImageSourcePage : public ::testing::Test {
protected:
    void SetUp() override {
        m_parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        ASSERT_TRUE(m_page.Create(m_parent, 0, 0));
        // The form is in design mode, as in the designer, and the control starts at 64 x 64.
        m_target = m_form.Add("aicAlphaImage1", {0, 0, 64, 64}, nullptr);
        ASSERT_NE(m_target, nullptr);
        // The selection must be set before SelectionChanged, since that call is what points the
        // page at the control.
        m_host.selected = {&m_target->Control()};
        m_page.SelectionChanged();
    }
    void TearDown() override {
        DestroyWindow(m_parent);
        // File records every path it hands out, so files are removed even when a test stopped
        // midway.
        for (const std::string& f : m_files)
            std::remove(f.c_str());
    }
    std::string File(const char* name, const Bytes& bytes) {
        char dir[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH, dir);
        // All paths share one prefix in the temp directory. Reusing a name, as the fit test does,
        // overwrites the earlier file.
        const std::string path = std::string(dir) + "velmora-page-" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // The path is recorded even if writing failed, so TearDown still tries to remove it.
        m_files.push_back(path);
        return path;
    }
    // The page's child controls are looked up by name.
    HWND Combo() const { return m_page.ControlWindow("cboIcon"); }
    std::vector<std::string> ComboTexts() const {
        std::vector<std::string> out;
        const LRESULT n = SendMessageA(Combo(), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // 128 characters is ample for the longest entry, "048x048 {32 bit, True Color Alpha}".
            char text[128] = {};
            SendMessageA(Combo(), CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    }
    std::string FormatLabel() const {
        char text[128] = {};
        GetWindowTextA(m_page.ControlWindow("lblFormat"), text, sizeof text);
        return text;
    }
    const host::sPixelRect& PreviewPlace() const { return m_page.Preview()->Place(); }
    aicAlphaImage& Preview() const { return m_page.Preview()->Control(); }

    HWND m_parent = nullptr;
    cSelection m_host;
    // m_page is declared after m_host, so the host it is built with already exists; reordering
    // these members would break that.
    ppg::ppgSourceImage m_page{m_host};
    host::cWindowlessContainer m_form{nullptr, 96, 96, /*userMode=*/false};
    host::cWindowlessSite* m_target = nullptr;
    std::vector<std::string> m_files;
};

TEST_F(ImageSourcePage, ThreeImageIconIsListedInOrderAndTheLargestShown) {
    const Bytes icon = ThreeImageIcon();
    m_page.LoadFileIntoPreview(File("three.ico", icon));

    // Entries appear smallest key first whatever order the file holds them in.
    EXPECT_EQ(ComboTexts(),
              (std::vector<std::string>{"016x016 {8 bit, 256 colors}", "032x032 {32 bit, True Color Alpha}",
                                        "048x048 {32 bit, True Color Alpha}"}));
    // Each combo item carries its key as item data.
    const LRESULT keys[] = {264, 1056, 2336};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageA(Combo(), CB_GETITEMDATA, WPARAM(i), 0), keys[i]);
    // The largest image, last in the list, is preselected.
    EXPECT_EQ(SendMessageA(Combo(), CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(IsWindowEnabled(Combo()));
    EXPECT_TRUE(GetWindowLongA(Combo(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongA(m_page.ControlWindow("lblFormat"), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(Preview().SourceImage().Width(), 48);
    // 48 x 48 centred in the 192-pixel frame at (10, 14).
    EXPECT_EQ(PreviewPlace(), (host::sPixelRect{82, 86, 48, 48}));
    EXPECT_TRUE(m_page.Preview()->Visible());
    EXPECT_TRUE(m_page.Changed());

    // Choosing the 32 x 32 image shows it, and apply gives the control the whole file with that choice.
    SendMessageA(Combo(), CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no selection notification, so the handler is called directly.
    m_page.cboIcon_Click();
    EXPECT_EQ(Preview().SourceImage().Width(), 32);
    // (192 - 32) / 2 = 80, giving 90 and 94.
    EXPECT_EQ(PreviewPlace(), (host::sPixelRect{90, 94, 32, 32}));
    m_page.ApplyChanges();
    EXPECT_EQ(m_target->Control().SourceImage().Width(), 32);
    // Apply also resizes the control's site to the chosen image.
    EXPECT_EQ(m_target->Place().width, 32);
    EXPECT_EQ(m_target->Place().height, 32);
    Bytes kept;
    ASSERT_TRUE(m_target->Control().GetSourceBytes(kept));
    // The control keeps the whole three-image file, not just the chosen image.
    EXPECT_EQ(kept, icon);
}

// "032x032 {32 bit, True Color Alpha}" is wider than the list as laid out. Measured with the list's
// own font, every entry fits beside the drop button when closed (the page has the room) and beside
// the scroll bar when dropped; the list never reaches past the page's right margin.
TEST_F(ImageSourcePage, IconListFitsItsLongestEntry) {
    m_page.LoadFileIntoPreview(File("wide.ico", ThreeImageIcon()));
    HWND combo = Combo();
    HDC dc = GetDC(combo);
    // Text is measured with the combo's own font selected; the old object goes back before the DC
    // is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(combo, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& text : ComboTexts()) {
        SIZE size = {};
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
        widest = std::max(widest, int(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    // Both values are twips at 96 DPI, 1440 to the inch: 2955 becomes 197 pixels and 120 becomes
    // 8.
    const int laidOut = host::TwipsToPixels(2955, 96), left = host::TwipsToPixels(120, 96);
    // Room the text needs beside it: one scroll bar width plus an edge on each side.
    const int beside = GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE);
    // If the entries already fit the laid-out width, the checks below would prove nothing, so the
    // test stops.
    ASSERT_GT(widest + beside, laidOut) << "the entries no longer need more room than laid out";

    RECT closed = {}, page = {};
    GetWindowRect(combo, &closed);
    // Converts the combo's screen rectangle into page client coordinates, both corners at once.
    MapWindowPoints(HWND_DESKTOP, m_page.Hwnd(), reinterpret_cast<POINT*>(&closed), 2);
    GetClientRect(m_page.Hwnd(), &page);
    EXPECT_EQ(closed.left, left);
    EXPECT_GE(closed.right - closed.left, widest + beside);
    // The right edge keeps the same margin from the page's right side as the left edge does from
    // its left.
    EXPECT_LE(closed.right, page.right - left);
    EXPECT_GE(SendMessageA(combo, CB_GETDROPPEDWIDTH, 0, 0), widest + beside);

    // A narrower set of entries never shrinks the list below its laid-out width.
    m_page.LoadFileIntoPreview(
        File("narrow.ico", rdtest::MakeIco(1, {rdtest::BitmapEntry(Paletted8(16, 16), 8),
                                               rdtest::BitmapEntry(Paletted8(32, 32), 8)})));
    GetWindowRect(combo, &closed);
    // Only the laid-out width is the floor here; the narrow entries alone would need less.
    EXPECT_GE(closed.right - closed.left, laidOut);
}

TEST_F(ImageSourcePage, OneImageIconGivesADisabledListOfOne) {
    m_page.LoadFileIntoPreview(
        File("one.ico", rdtest::MakeIco(1, {rdtest::BitmapEntry(rdtest::Solid32(32, 32, 0xFF112233), 32)})));
    EXPECT_EQ(ComboTexts(), (std::vector<std::string>{"032x032 {32 bit, True Color Alpha}"}));
    // A single image leaves nothing to choose, so the list is disabled.
    EXPECT_FALSE(IsWindowEnabled(Combo()));
}

TEST_F(ImageSourcePage, PngShowsItsFormatInsteadOfTheList) {
    // Loading an icon first fills the list, so the PNG must empty and hide it rather than leave it
    // as it was.
    m_page.LoadFileIntoPreview(File("three-first.ico", ThreeImageIcon()));
    m_page.LoadFileIntoPreview(File("logo.png", Png(128, 128)));
    EXPECT_EQ(FormatLabel(), "128 x 128 - PNG file");
    EXPECT_TRUE(GetWindowLongA(m_page.ControlWindow("lblFormat"), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongA(Combo(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(SendMessageA(Combo(), CB_GETCOUNT, 0, 0), 0);
}

TEST_F(ImageSourcePage, PreviewFitsIntoTheFrameWithoutEnlargingAndIsCentred) {
    struct sCase {
        int32_t w, h;
        host::sPixelRect want;
    };
    // The frame is 192 x 192 pixels at (10, 14); the image may use 190 x 190 of it.
    const sCase cases[] = {
        {300, 150, {11, 62, 190, 95}},
        {100, 50, {56, 85, 100, 50}},
        {150, 400, {70, 15, 71, 190}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.w);
        m_page.LoadFileIntoPreview(File("fit.png", Png(c.w, c.h)));
        EXPECT_EQ(PreviewPlace(), c.want);
        EXPECT_TRUE(m_page.Preview()->Visible());
    }
}

TEST_F(ImageSourcePage, SelectionShowsTheControlsImageAndClearsChanged) {
    // As a control shows its stored image in the designer: with the file it came from.
    m_target->Control().KeepOriginalFormat(true);
    m_target->Control().LoadImage_FromArray(Png(40, 20));
    // Command1 clears the preview and marks the page changed, so SelectionChanged has a change to
    // discard.
    m_page.Command1_Click();
    ASSERT_TRUE(m_page.Changed());
    // Reselecting reloads the preview from the control and drops the pending change, and the
    // host's last notification is false.
    m_page.SelectionChanged();
    EXPECT_FALSE(m_page.Changed());
    EXPECT_EQ(m_page.TargetControl(), &m_target->Control());
    EXPECT_EQ(Preview().SourceImage().Width(), 40);
    EXPECT_EQ(FormatLabel(), "40 x 20 - PNG file");
    EXPECT_FALSE(m_host.changes.empty());
    EXPECT_FALSE(m_host.changes.back());

    // An empty selection leaves the page with no target.
    m_host.selected.clear();
    m_page.SelectionChanged();
    EXPECT_EQ(m_page.TargetControl(), nullptr);
    m_page.ApplyChanges(); // nothing selected: nothing to write to, and no crash
}

TEST_F(ImageSourcePage, ClearImageThenApplyEmptiesTheControl) {
    m_page.LoadFileIntoPreview(File("clear.png", Png(30, 30)));
    // Apply writes the PNG to the control. SelectionChanged then resets the page, so the clear
    // below is the only pending change.
    m_page.ApplyChanges();
    ASSERT_EQ(m_target->Control().ImageType(), ikPNG);
    m_page.SelectionChanged();

    m_page.Command1_Click();
    EXPECT_TRUE(m_page.Changed());
    EXPECT_FALSE(m_page.Preview()->Visible());
    m_page.ApplyChanges();
    // Type 0 and no source bytes mean the control holds no image after apply.
    EXPECT_EQ(m_target->Control().ImageType(), 0);
    Bytes kept;
    EXPECT_FALSE(m_target->Control().GetSourceBytes(kept));
}

TEST_F(ImageSourcePage, ClipboardBitmapIsKeptAsABitmapFileAndApplied) {
    // A message-only window owns the clipboard data.
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    uint32_t pixels[20 * 10];
    for (uint32_t& p : pixels)
        p = 0x00336699;
    // A 32-bit device bitmap with every pixel's high byte zero.
    HBITMAP bmp = CreateBitmap(20, 10, 1, 32, pixels);
    ASSERT_NE(bmp, nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // Once SetClipboardData succeeds the clipboard owns bmp, so the test never deletes it.
    ASSERT_NE(SetClipboardData(CF_BITMAP, bmp), nullptr);
    CloseClipboard();

    m_page.cmdClipBoard_Click();
    EXPECT_TRUE(m_page.Changed());
    EXPECT_TRUE(m_page.Preview()->Visible());
    Bytes preview;
    // The pasted picture is kept as BMP file bytes, which start with the signature BM.
    ASSERT_TRUE(Preview().GetSourceBytes(preview));
    ASSERT_GE(preview.size(), 2u);
    EXPECT_EQ(preview[0], 'B');
    EXPECT_EQ(preview[1], 'M');

    m_page.ApplyChanges();
    Bytes kept;
    ASSERT_TRUE(m_target->Control().GetSourceBytes(kept));
    // Apply hands the control exactly the bytes the preview kept, and the control decodes them to
    // 20 x 10.
    EXPECT_EQ(kept, preview);
    EXPECT_EQ(m_target->Control().SourceImage().Width(), 20);
    EXPECT_EQ(m_target->Control().SourceImage().Height(), 10);

    // Empty the clipboard so later tests do not find the bitmap.
    OpenClipboard(owner);
    EmptyClipboard();
    CloseClipboard();
    DestroyWindow(owner);
}

} // namespace
