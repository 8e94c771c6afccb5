// Themed redraw of graphical buttons and frames: the state and picture each button look chooses,
// seen through recording paint services that still draw; the subclass procedures' message handling;
// the picture helpers on real bitmaps; and a screenshot of four real buttons in their states.
#include "image/c32bpp_dib.h"
#include "platform/picture.h"
#include "theme/theme_services.h"
#include "theme/themed_button.h"
#include "theme/xp_theme_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// --- what the paint chose ------------------------------------------------------------------------

struct Recorder {
    // Only calls for the push-button part are kept, in call order, so one paint of one button
    // leaves exactly one entry here.
    std::vector<int> backgroundStates; // states of part 1 drawn by DrawThemeBackground
    // A set, so a handle drawn more than once still counts once; DrawState's data argument is
    // recorded as a handle just like a picture's own.
    std::set<uintptr_t> pictures;      // handles that reached DrawState or a picture's Render
    // Holds x, y, width and height in left, top, right and bottom, so right and bottom are sizes,
    // not edges.
    RECT rendered = {};                // last Render's destination (x, y, cx, cy)
    // While true, the content-rectangle hook answers with `content` and never asks the system, so
    // layout results do not depend on the theme installed.
    bool fixedContent = false;         // answer the content rectangle with `content`
    RECT content = {};
    // Read on every IsAppThemed call, so a test can switch themes off in the middle by setting it
    // to 0.
    int themed = 1; // IsAppThemed's answer
};
// The hooks below capture nothing and reach the recorder through this global; the fixture's SetUp
// resets it before each fixture test.
Recorder rec;

// Starts from the system services and wraps four hooks; each one records what it saw and then
// forwards to the system's own hook, so the button is still really drawn.
theme::sThemePaintServices MakeRecordingPaint() {
    theme::sThemePaintServices s = theme::SystemThemePaintServices();
    s.drawThemeBackground = [](HTHEME t, HDC dc, int part, int state, const RECT& r) noexcept {
        if (part == theme::kBpPushButton)
            rec.backgroundStates.push_back(state);
        return theme::SystemThemePaintServices().drawThemeBackground(t, dc, part, state, r);
    };
    s.getThemeBackgroundContentRect = [](HTHEME t, HDC dc, int part, int state, const RECT& b, RECT& c) noexcept {
        // The comma expression copies the fixed rectangle into the output and then answers true.
        if (rec.fixedContent)
            return c = rec.content, true;
        return theme::SystemThemePaintServices().getThemeBackgroundContentRect(t, dc, part, state, b, c);
    };
    s.drawState = [](HDC dc, LPARAM data, int x, int y, int cx, int cy, uint32_t flags) noexcept {
        rec.pictures.insert(static_cast<uintptr_t>(data));
        return theme::SystemThemePaintServices().drawState(dc, data, x, y, cx, cy, flags);
    };
    s.renderPicture = [](const plat::cPicture& p, HDC dc, const plat::sArea& to, const plat::sArea& from) noexcept {
        rec.pictures.insert(p.Handle());
        // Stores the destination as given, including a negative height when the picture is drawn
        // from its bottom edge.
        rec.rendered = {to.x, to.y, to.width, to.height};
        return theme::SystemThemePaintServices().renderPicture(p, dc, to, from);
    };
    return s;
}
// Built once at namespace scope, because SetUp installs only a pointer to it and every test uses
// it until TearDown.
const theme::sThemePaintServices kRecordingPaint = MakeRecordingPaint();

// Version 6 of the common controls (Wine says 5.81) and a theme switch the test controls.
theme::sThemeServices MakeServices() {
    // The system services, with four answers replaced by fixed or test-controlled ones.
    theme::sThemeServices s = theme::SystemThemeServices();
    // Version 6 lets FixThemeSupport attach; a version of 5 makes it refuse, as shown further
    // down.
    s.comCtlMajorVersion = []() noexcept { return 6u; };
    // Reads the recorder on each call rather than once, so setting `rec.themed` takes effect
    // immediately.
    s.isAppThemed = []() noexcept { return rec.themed; };
    s.isThemeActive = []() noexcept { return 1; };
    s.getThemeAppProperties = []() noexcept { return 3u; };
    return s;
}
const theme::sThemeServices kServices = MakeServices();

// --- a button control with settable properties -----------------------------------------------

plat::cPicture SolidPicture(int width, int height, COLORREF colour) {
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HDC mem = ::CreateCompatibleDC(screen);
    // The bitmap has to be selected into a DC for FillRect to reach it; it is selected out again
    // before the DC is deleted.
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    HBRUSH brush = ::CreateSolidBrush(colour);
    const RECT r = {0, 0, width, height};
    ::FillRect(mem, &r, brush);
    ::DeleteObject(brush);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return plat::PictureOwningHandle(reinterpret_cast<plat::hGdi>(bitmap), plat::kPicBitmap);
}

// Every property is answered from a plain field, so each test sets only what its case needs; the
// defaults give an enabled button with no pictures and no caption.
struct FakeButton : theme::IThemedButton {
    bool value = false, isDefault = false, activeHasDefault = false, enabled = true, useMask = false;
    // Not owned: the pictures pointed to must outlive every Paint that reads them.
    const plat::cPicture *picture = nullptr, *down = nullptr, *disabled = nullptr;
    std::string caption;
    uint32_t mask = 0x00FF00FF;
    bool Value() const noexcept override { return value; }
    bool Default() const noexcept override { return isDefault; }
    bool ActiveControlHasDefault() const noexcept override { return activeHasDefault; }
    bool Enabled() const noexcept override { return enabled; }
    const plat::cPicture* Picture() const noexcept override { return picture; }
    const plat::cPicture* DownPicture() const noexcept override { return down; }
    const plat::cPicture* DisabledPicture() const noexcept override { return disabled; }
    // The high bit marks a system colour index, which pvTranslateColor turns into that system
    // colour, as a later test shows.
    uint32_t BackColor() const noexcept override { return 0x80000000u | COLOR_BTNFACE; }
    std::string Caption() const override { return caption; }
    HFONT Font() const noexcept override { return nullptr; }
    bool UseMaskColor() const noexcept override { return useMask; }
    uint32_t MaskColor() const noexcept override { return mask; }
};

// A stand-in button window: answers BM_GETSTATE with the flags the test sets and counts the
// messages that reach its own procedure.
LRESULT g_stateFlags = 0;
// Only WM_PAINT, WM_PRINTCLIENT and WM_USER + 1 are recorded, so the tests can see which of them a
// subclass procedure let through to the window's own procedure.
std::vector<UINT> g_ownMessages;
LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Pushed and focus flags reach the painter only by this answer, which ButtonLook sets through
    // `g_stateFlags`.
    if (msg == BM_GETSTATE)
        return g_stateFlags;
    if (msg == WM_PAINT || msg == WM_PRINTCLIENT || msg == WM_USER + 1)
        g_ownMessages.push_back(msg);
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

// The function-local static runs the lambda once, so the class is registered a single time however
// many windows are made; RegisterClassA's result is not checked.
const char* RegisterStandIn() {
    static const char* name = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = StandInProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "VelmoraThemeStandIn";
        // A system colour index plus one, the form Win32 accepts in place of a brush handle.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        ::RegisterClassA(&wc);
        return "VelmoraThemeStandIn";
    }();
    return name;
}

class ThemeRedraw : public ::testing::Test {
protected:
    // Clears every piece of global state and installs both service tables before any window
    // exists, so nothing is painted with the system defaults.
    void SetUp() override {
        rec = Recorder{};
        g_stateFlags = 0;
        g_ownMessages.clear();
        theme::SetThemeServices(&kServices);
        theme::SetThemePaintServices(&kRecordingPaint);
        m_top = ::CreateWindowA(RegisterStandIn(), "theme test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr,
                                nullptr, nullptr);
        // 100 x 40, the same size Paint uses for its memory bitmap.
        m_button = Child(0, 0, 100, 40);
    }
    // Destroying the top-level window also destroys its child windows.
    void TearDown() override {
        ::DestroyWindow(m_top);
        theme::SetThemeServices(nullptr);
        theme::SetThemePaintServices(nullptr);
    }
    HWND Child(int x, int y, int w, int h) {
        return ::CreateWindowA(RegisterStandIn(), "", WS_CHILD | WS_VISIBLE, x, y, w, h, m_top, nullptr, nullptr,
                               nullptr);
    }
    // Paints `m_button` into a memory bitmap of its size.
    void Paint(const theme::IThemedButton& b) {
        HDC screen = ::GetDC(nullptr);
        HDC mem = ::CreateCompatibleDC(screen);
        HBITMAP bmp = ::CreateCompatibleBitmap(screen, 100, 40);
        HGDIOBJ old = ::SelectObject(mem, bmp);
        theme::pvDrawButton(m_button, mem, b);
        ::SelectObject(mem, old);
        ::DeleteObject(bmp);
        ::DeleteDC(mem);
        ::ReleaseDC(nullptr, screen);
    }
    HWND m_top = nullptr;
    HWND m_button = nullptr;
};

// --- the state table ---------------------------------------------------------------------------

enum ePic { None, Main, Down, Disabled };
struct LookCase {
    const char* name;
    bool enabled, pushed, focus, hot, value, isDefault, activeHasDefault, hasDown, hasDisabled;
    // `state` is the expected state for the push-button part and `picture` the one handle that
    // must reach the drawing hooks.
    int state;
    ePic picture;
};
// enabled pushed focus hot value default activeHasDefault hasDown hasDisabled -> state, picture
const LookCase kLookCases[] = {
    {"DisabledWithItsPicture", false, false, false, false, false, false, false, true, true, 4, Disabled},
    {"DisabledFallsBackToPicture", false, false, false, false, false, false, false, true, false, 4, Main},
    {"DisabledWinsOverPushed", false, true, true, true, true, true, false, true, true, 4, Disabled},
    {"PushedShowsDownPicture", true, true, false, false, false, false, false, true, false, 3, Down},
    {"PushedWithoutDownPicture", true, true, false, false, false, false, false, false, false, 3, Main},
    {"PushedWhileHot", true, true, false, true, false, false, false, true, false, 3, Down},
    {"ValueAtRestLooksPressed", true, false, false, false, true, false, false, true, false, 3, Down},
    {"DefaultButton", true, false, false, false, false, true, false, true, false, 5, Main},
    {"FocusLooksDefault", true, false, true, false, false, false, false, true, false, 5, Main},
    {"DefaultLosesToFocusedPushButton", true, false, false, false, false, true, true, true, false, 1, Main},
    {"DefaultKeptWhileItHasTheFocus", true, false, true, false, false, true, true, true, false, 5, Main},
    {"Normal", true, false, false, false, false, false, false, true, true, 1, Main},
    {"HotWithValueShowsDown", true, false, false, true, true, false, false, true, false, 2, Down},
    {"HotWithValueNoDownPicture", true, false, false, true, true, false, false, false, false, 2, Main},
    {"HotBeatsDefaultAndFocus", true, false, true, true, false, true, false, true, false, 2, Main},
    {"Hot", true, false, false, true, false, false, false, true, true, 2, Main},
};

class ButtonLook : public ThemeRedraw, public ::testing::WithParamInterface<LookCase> {};

// The table keeps these rules: disabled always gives state 4, with the disabled picture or else
// the main one; hot gives 2 unless pushed, even with a value or focus; pushed, or a value at rest,
// gives 3; default or focus gives 5, except that a default button whose active control has the
// default and which lacks focus gives 1; otherwise 1. The down picture replaces the main one when
// pushed or valued and it has a handle.
TEST_P(ButtonLook, ChoosesStateAndPicture) {
    const LookCase& c = GetParam();
    const plat::cPicture main = SolidPicture(16, 16, RGB(255, 0, 0));
    const plat::cPicture down = SolidPicture(16, 16, RGB(0, 255, 0));
    const plat::cPicture disabled = SolidPicture(16, 16, RGB(0, 0, 255));
    const plat::cPicture empty;
    FakeButton b;
    b.enabled = c.enabled;
    b.value = c.value;
    b.isDefault = c.isDefault;
    b.activeHasDefault = c.activeHasDefault;
    b.picture = &main;
    b.down = c.hasDown ? &down : &empty; // a picture without a handle counts as none
    // With no disabled picture the pointer is null, so the null case and the empty case of `down`
    // are both covered.
    b.disabled = c.hasDisabled ? &disabled : nullptr;
    g_stateFlags = (c.pushed ? BST_PUSHED : 0) | (c.focus ? BST_FOCUS : 0);
    // Any non-null value of the property means hot.
    if (c.hot)
        ::SetPropA(m_button, theme::kPropHot, reinterpret_cast<HANDLE>(1));

    Paint(b);

    // Exactly one background draw per paint; a second would make the state checked below
    // ambiguous.
    ASSERT_EQ(rec.backgroundStates.size(), 1u);
    EXPECT_EQ(rec.backgroundStates[0], c.state);
    // The three pictures have distinct handles, so checking that the others are absent proves that
    // only the chosen one was drawn.
    const uintptr_t want = c.picture == Main ? main.Handle() : c.picture == Down ? down.Handle() : disabled.Handle();
    EXPECT_EQ(rec.pictures.count(want), 1u);
    for (const plat::cPicture* other : {&main, &down, &disabled}) {
        if (other->Handle() != want) {
            EXPECT_EQ(rec.pictures.count(other->Handle()), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonLook, ::testing::ValuesIn(kLookCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A property set with null data counts as cleared: the button paints in state 1, normal.
TEST_F(ThemeRedraw, HotPropertyZeroMeansCleared) {
    FakeButton b;
    ::SetPropA(m_button, theme::kPropHot, nullptr);
    Paint(b);
    ASSERT_EQ(rec.backgroundStates.size(), 1u);
    EXPECT_EQ(rec.backgroundStates[0], 1);
}

TEST_F(ThemeRedraw, PictureSitsAtTheContentCentreAboveTheCaption) {
    const plat::cPicture tall = SolidPicture(16, 32, RGB(255, 0, 0));
    FakeButton b;
    b.picture = &tall;
    rec.fixedContent = true;
    rec.content = {3, 5, 103, 65}; // 100 x 60
    Paint(b);
    // Rendered upright from its bottom edge: (x, y + height) with a negative height.
    EXPECT_EQ(rec.rendered.left, 3 + 42);
    // (60 - 32) / 2 = 14 rows above, so the top edge is at 19 and drawing starts from the bottom
    // edge at 19 + 32 = 51.
    EXPECT_EQ(rec.rendered.top, 5 + 14 + 32);
    // The recorder keeps the width in `right` and the height in `bottom`.
    EXPECT_EQ(rec.rendered.right, 16);
    EXPECT_EQ(rec.rendered.bottom, -32);

    // A caption takes the bottom of the content; the picture centres in what is left above it.
    b.caption = "Go";
    rec.rendered = {};
    Paint(b);
    EXPECT_EQ(rec.rendered.left, 3 + 42);
    // With a caption the bottom edge moves up, but the picture's top edge (bottom minus 32) must
    // not rise above the content's top at 5.
    EXPECT_LT(rec.rendered.top, 5 + 14 + 32);
    EXPECT_GE(rec.rendered.top - 32, 5);
}

TEST(ThemeHelpers, HimetricToPixelsAtTheScreenResolution) {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // Fails rather than skips on any other resolution.
    ASSERT_EQ(dpi, 96) << "the cases below are for 96 dots per inch";
    // 2540 units of hundredths of a millimetre make one inch, or 96 pixels, and results round to
    // the nearest pixel: 423 × 96 / 2540 ≈ 15.99 gives 16, 13 gives about 0.49 and so 0, 14 gives
    // about 0.53 and so 1, and -423 gives -16.
    const struct {
        int32_t himetric, pixels;
    } cases[] = {{0, 0}, {423, 16}, {847, 32}, {2540, 96}, {13, 0}, {14, 1}, {-423, -16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.himetric);
        EXPECT_EQ(theme::pvHimetricToPixels(c.himetric), c.pixels);
    }
}

TEST(ThemeHelpers, PickPictureNeedsAHandle) {
    const plat::cPicture a = SolidPicture(2, 2, 0), b = SolidPicture(2, 2, 0), empty;
    // The first picture wins only when it has a handle; an empty picture and a null pointer both
    // fall through to the second.
    EXPECT_EQ(theme::pvPickPicture(&a, &b), &a);
    EXPECT_EQ(theme::pvPickPicture(&empty, &b), &b);
    EXPECT_EQ(theme::pvPickPicture(nullptr, &b), &b);
    // A colour without the high bit is passed on unchanged.
    EXPECT_EQ(theme::pvTranslateColor(0x00123456u), 0x00123456u);
    EXPECT_EQ(theme::pvTranslateColor(0x80000000u | COLOR_HIGHLIGHT), ::GetSysColor(COLOR_HIGHLIGHT));
}

// --- the picture helpers on real pixels ------------------------------------------------------------

// A 32-bit top-down DIB section filled with one colour, read back pixel by pixel.
struct Canvas {
    // A negative height makes the DIB top-down, so row y begins at y × width in `bits`.
    Canvas(int w, int h, COLORREF fill) : width(w) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = ::CreateCompatibleDC(nullptr);
        bitmap = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = ::SelectObject(dc, bitmap);
        theme::pvDrawRect(dc, 0, 0, w, h, fill);
    }
    ~Canvas() {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    // GdiFlush makes batched GDI drawing reach the bits before they are read directly.
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        const uint32_t p = bits[y * width + x];
        // Memory holds 0x00RRGGBB words; RGB rebuilds them in COLORREF order so they compare with
        // the expected colours.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Serves as the row stride: rows of 32-bit pixels need no padding.
    int width;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
};

TEST(ThemeHelpers, TransparentIconFillsItsWholeSourceFirst) {
    // A 16 x 16 red icon drawn at a source size of 16 x 32: the lower half, which the icon does not
    // cover, must drop out as transparent colour instead of showing the new bitmap's pixels.
    std::vector<uint8_t> andMask(16 * 16 / 8, 0x00), xorBits(16 * 16 * 4);
    // A zero AND mask makes every pixel opaque; the XOR bits are red with full alpha in the fourth
    // byte.
    for (size_t i = 0; i < xorBits.size(); i += 4)
        xorBits[i + 2] = 0xFF, xorBits[i + 3] = 0xFF; // BGRA red
    HICON icon = ::CreateIcon(nullptr, 16, 16, 1, 32, andMask.data(), xorBits.data());
    ASSERT_NE(icon, nullptr);
    plat::cPicture picture = plat::PictureOwningHandle(reinterpret_cast<plat::hGdi>(icon), plat::kPicIcon);
    ASSERT_FALSE(picture.Empty());
    Canvas canvas(20, 40, RGB(0, 0, 255));
    // Destination and source are both 16 x 32, so there is no scaling: the icon covers canvas rows
    // 4 to 19 and columns 2 to 17, and rows 20 to 35 fall in the part the icon does not cover.
    theme::pvDrawTransparentPicture(&picture, canvas.dc, {2, 4, 16, 32}, RGB(0, 255, 0), {0, 0, 16, 32});
    EXPECT_EQ(canvas.At(10, 10), RGB(255, 0, 0));
    // Row 28 lies in the uncovered half, which must show the canvas's blue.
    EXPECT_EQ(canvas.At(10, 28), RGB(0, 0, 255));
    // Column 1 is left of the destination at 2.
    EXPECT_EQ(canvas.At(1, 10), RGB(0, 0, 255));
}

TEST(ThemeHelpers, TransparentBitmapLeavesTheMaskColourOut) {
    // Every pixel of this picture equals the mask colour, so nothing should be drawn.
    const plat::cPicture picture = SolidPicture(8, 8, RGB(255, 0, 255));
    Canvas canvas(10, 10, RGB(0, 0, 255));
    theme::pvDrawTransparentPicture(&picture, canvas.dc, {1, 1, 8, 8}, RGB(255, 0, 255));
    EXPECT_EQ(canvas.At(4, 4), RGB(0, 0, 255));
    const plat::cPicture red = SolidPicture(8, 8, RGB(255, 0, 0));
    theme::pvDrawTransparentPicture(&red, canvas.dc, {1, 1, 8, 8}, RGB(255, 0, 255));
    EXPECT_EQ(canvas.At(4, 4), RGB(255, 0, 0));
    // (0, 0) lies outside the destination, which starts at (1, 1).
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 255));
    theme::pvDrawTransparentPicture(nullptr, canvas.dc, {0, 0, 10, 10}, 0); // nothing, no fault
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 255));
}

TEST(ThemeHelpers, DisabledPictureIsEmbossedAndKeepsTheMaskOut) {
    // Left half the mask colour, right half red.
    plat::cPicture picture = SolidPicture(16, 16, RGB(0, 255, 0));
    {
        HDC mem = ::CreateCompatibleDC(nullptr);
        // Selecting the picture's own bitmap into a memory DC changes the picture itself: columns
        // 8 to 15 become red.
        HGDIOBJ old = ::SelectObject(mem, reinterpret_cast<HBITMAP>(picture.Handle()));
        theme::pvDrawRect(mem, 8, 0, 8, 16, RGB(255, 0, 0));
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    Canvas canvas(20, 20, RGB(0, 0, 255));
    theme::pvDrawDisabledPicture(&picture, canvas.dc, 2, 2, 16, 16, RGB(0, 255, 0));
    // Canvas column 5 is picture column 3, in the left half of mask colour.
    EXPECT_EQ(canvas.At(5, 10), RGB(0, 0, 255)); // masked: the target shows through
    const COLORREF shadow = ::GetSysColor(COLOR_3DSHADOW), light = ::GetSysColor(COLOR_3DHILIGHT);
    // Canvas column 14 is picture column 12, inside the red half, which must be drawn in one of
    // the two embossing colours.
    const COLORREF inside = canvas.At(14, 10);
    EXPECT_TRUE(inside == shadow || inside == light) << std::hex << inside;
}

// --- attaching and the subclass procedures ---------------------------------------------------------

// GetWindowSubclass is exported by ordinal 411 only on some systems, and the import library lacks it.
bool HasSubclass(HWND hwnd, SUBCLASSPROC proc, DWORD_PTR& ref) {
    using tFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR*);
    // Looked up once; when the ordinal is not found every call answers false. It asks for subclass
    // id 0.
    static const tFn fn = reinterpret_cast<tFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("comctl32.dll"), MAKEINTRESOURCEA(411))));
    return fn && fn(hwnd, proc, 0, &ref);
}

// Frames get the frame subclass, and command, option and check buttons with style 1 get the button
// subclass; buttons with style 0 and controls of kind Other get neither.
TEST_F(ThemeRedraw, FixThemeSupportSubclassesFramesAndGraphicalButtonsOnly) {
    FakeButton b;
    const struct {
        theme::eControlKind kind;
        int style;
        bool frame, button;
    } cases[] = {
        {theme::eControlKind::Frame, 0, true, false},          {theme::eControlKind::CommandButton, 1, false, true},
        {theme::eControlKind::OptionButton, 1, false, true},   {theme::eControlKind::CheckBox, 1, false, true},
        {theme::eControlKind::CommandButton, 0, false, false}, {theme::eControlKind::CheckBox, 0, false, false},
        {theme::eControlKind::Other, 1, false, false},
    };
    std::vector<theme::sThemedControl> controls;
    std::vector<HWND> windows;
    for (const auto& c : cases) {
        windows.push_back(Child(0, 0, 10, 10));
        controls.push_back({windows.back(), c.kind, c.style, &b});
    }
    // An entry without a window is skipped without making the call fail.
    controls.push_back({nullptr, theme::eControlKind::Frame, 0}); // a control without a window

    EXPECT_TRUE(theme::FixThemeSupport(controls));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DWORD_PTR ref = 0;
        EXPECT_EQ(HasSubclass(windows[i], theme::pvRedirectFrame, ref), cases[i].frame);
        EXPECT_EQ(HasSubclass(windows[i], theme::pvRedirectButton, ref), cases[i].button);
        if (cases[i].button) {
            // The subclass reference data is the address of the button object given with the
            // control.
            EXPECT_EQ(ref, reinterpret_cast<DWORD_PTR>(&b));
        }
    }
    // An empty list succeeds.
    EXPECT_TRUE(theme::FixThemeSupport({}));
}

TEST_F(ThemeRedraw, FixThemeSupportAttachesNothingBelowVersion6) {
    // A copy with only the version answer replaced.
    theme::sThemeServices old = kServices;
    old.comCtlMajorVersion = []() noexcept { return 5u; };
    theme::SetThemeServices(&old);
    EXPECT_FALSE(theme::FixThemeSupport({{m_button, theme::eControlKind::CommandButton, 1}}));
    DWORD_PTR ref = 0;
    EXPECT_FALSE(HasSubclass(m_button, theme::pvRedirectButton, ref));
    // Restores the shared table before `old` goes out of scope, so nothing keeps pointing at a
    // destroyed object.
    theme::SetThemeServices(&kServices);
}

TEST_F(ThemeRedraw, FrameAnswersPrintRequestsWithoutItsOwnProcedure) {
    ASSERT_TRUE(theme::FixThemeSupport({{m_button, theme::eControlKind::Frame, 0}}));
    ::SendMessageA(m_button, WM_PRINTCLIENT, 0, 0);
    ::SendMessageA(m_button, WM_MOUSELEAVE, 0, 0);
    ::SendMessageA(m_button, WM_USER + 1, 0, 0);
    EXPECT_EQ(g_ownMessages, std::vector<UINT>{WM_USER + 1});
}

// True only for a non-null property, so a property set to 0 counts as cleared.
bool Flag(HWND hwnd, const char* name) { return ::GetPropA(hwnd, name) != nullptr; }

// A left press and a hover set hot, a mouse leave and a focus loss clear it, a left release leaves
// it set, and a right release does not set it.
TEST_F(ThemeRedraw, HotFollowsPressHoverLeaveAndFocus) {
    FakeButton b;
    ASSERT_TRUE(theme::FixThemeSupport({{m_button, theme::eControlKind::CommandButton, 1, &b}}));
    const struct {
        UINT msg;
        bool hotBefore, hotAfter;
    } cases[] = {
        {WM_LBUTTONDOWN, false, true}, {WM_MOUSEHOVER, false, true}, {WM_MOUSELEAVE, true, false},
        {WM_KILLFOCUS, true, false},   {WM_LBUTTONUP, true, true},   {WM_RBUTTONUP, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        ::SetPropA(m_button, theme::kPropHot, reinterpret_cast<HANDLE>(c.hotBefore ? 1 : 0));
        ::SendMessageA(m_button, c.msg, 0, 0);
        EXPECT_EQ(Flag(m_button, theme::kPropHot), c.hotAfter);
    }
    // Without a theme the button is left to itself.
    rec.themed = 0;
    ::SetPropA(m_button, theme::kPropHot, nullptr);
    ::SendMessageA(m_button, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(Flag(m_button, theme::kPropHot));
}

TEST_F(ThemeRedraw, PaintIsOursWhileThemedAndTheButtonsOwnOtherwise) {
    FakeButton b;
    ASSERT_TRUE(theme::FixThemeSupport({{m_button, theme::eControlKind::CommandButton, 1, &b}}));
    ::ShowWindow(m_top, SW_SHOWNA);

    // With themes off the window's own procedure gets WM_PAINT, nothing reaches the recording
    // background hook, and no painted mark is left.
    rec.themed = 0; // themes off: the button draws itself and is not marked painted
    ::InvalidateRect(m_button, nullptr, TRUE);
    ::UpdateWindow(m_button);
    EXPECT_EQ(g_ownMessages, std::vector<UINT>{WM_PAINT});
    EXPECT_TRUE(rec.backgroundStates.empty());
    EXPECT_FALSE(Flag(m_button, theme::kPropPainted));

    rec.themed = 1;
    g_ownMessages.clear();
    ::InvalidateRect(m_button, nullptr, TRUE);
    ::UpdateWindow(m_button);
    // (The parent's background arrives through its own print request, which the stand-in also counts.)
    EXPECT_EQ(std::count(g_ownMessages.begin(), g_ownMessages.end(), UINT(WM_PAINT)), 0);
    // Themed, the subclass paints once in state 1 and marks the button painted.
    EXPECT_EQ(rec.backgroundStates, std::vector<int>{1});
    EXPECT_TRUE(Flag(m_button, theme::kPropPainted));
    RECT pending = {};
    EXPECT_FALSE(::GetUpdateRect(m_button, &pending, FALSE)); // the paint validated the window
}

// Before the first themed paint a mouse move invalidates the button; once the painted mark is set,
// moves leave no pending update.
TEST_F(ThemeRedraw, MouseMovesRepaintOnlyUntilTheFirstThemedPaint) {
    FakeButton b;
    ASSERT_TRUE(theme::FixThemeSupport({{m_button, theme::eControlKind::CommandButton, 1, &b}}));
    ::ShowWindow(m_top, SW_SHOWNA);
    ::ValidateRect(m_button, nullptr);
    RECT pending = {};
    ::SendMessageA(m_button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(::GetUpdateRect(m_button, &pending, FALSE));
    ::UpdateWindow(m_button);
    ASSERT_TRUE(Flag(m_button, theme::kPropPainted));
    ::SendMessageA(m_button, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
    EXPECT_FALSE(::GetUpdateRect(m_button, &pending, FALSE));
}

TEST_F(ThemeRedraw, EnableAndFocusComeBackRedrawingAndRepaint) {
    FakeButton b;
    ASSERT_TRUE(theme::FixThemeSupport({{m_button, theme::eControlKind::CommandButton, 1, &b}}));
    ::ShowWindow(m_top, SW_SHOWNA);
    // Each message is sent after validating the button, so a pending update afterwards must come
    // from handling that message.
    for (UINT msg : {UINT(WM_ENABLE), UINT(WM_SETFOCUS)}) {
        SCOPED_TRACE(msg);
        ::ValidateRect(m_button, nullptr);
        ::SendMessageA(m_button, msg, msg == WM_ENABLE ? TRUE : 0, 0);
        // WM_SETREDRAW off hides the window's visible style; it must be back on.
        EXPECT_TRUE(::IsWindowVisible(m_button));
        RECT pending = {};
        EXPECT_TRUE(::GetUpdateRect(m_button, &pending, FALSE));
    }
}

TEST_F(ThemeRedraw, InvalidateButtonCoversTheShapeOnly) {
    ::ShowWindow(m_top, SW_SHOWNA);
    ::InvalidateRect(m_button, nullptr, FALSE);
    ::UpdateWindow(m_button);
    // UpdateWindow has just emptied the update region, so what is pending now comes from
    // pvInvalidateButton alone.
    theme::pvInvalidateButton(m_button);
    HRGN pending = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetUpdateRgn(m_button, pending, FALSE), ERROR);
    RECT box = {};
    ::GetRgnBox(pending, &box);
    EXPECT_GT(box.right - box.left, 0);
    EXPECT_LE(box.right, 100);
    EXPECT_LE(box.bottom, 40);
    // The shape is what the theme says, in state normal.
    HTHEME t = theme::SystemThemePaintServices().openThemeData(m_button, L"BUTTON");
    // Without theme data or a region for the button the shape comparison is skipped; only the
    // bounding checks above still apply.
    if (t) {
        const RECT client = {0, 0, 100, 40};
        HDC dc = ::GetDC(m_button);
        HRGN shape = theme::SystemThemePaintServices().getThemeBackgroundRegion(t, dc, 1, 1, client);
        ::ReleaseDC(m_button, dc);
        theme::SystemThemePaintServices().closeThemeData(t);
        if (shape) {
            EXPECT_TRUE(::EqualRgn(shape, pending));
            ::DeleteObject(shape);
        }
    }
    ::DeleteObject(pending);
}

// Real button windows given with no control object, so each state must come from the window's
// style, check state and enabled state.
TEST_F(ThemeRedraw, ButtonsWithoutAControlObjectAnswerFromTheirWindow) {
    // A default push button looks defaulted; a checked check box looks pressed; a disabled one,
    // disabled. Destroying them afterwards frees what the module kept for them.
    const struct {
        DWORD style;
        theme::eControlKind kind;
        bool check, enable;
        int state;
    } cases[] = {
        {BS_DEFPUSHBUTTON, theme::eControlKind::CommandButton, false, true, 5},
        {BS_PUSHBUTTON, theme::eControlKind::CommandButton, false, true, 1},
        {BS_AUTOCHECKBOX, theme::eControlKind::CheckBox, true, true, 3},
        {BS_AUTORADIOBUTTON, theme::eControlKind::OptionButton, false, true, 1},
        {BS_PUSHBUTTON, theme::eControlKind::CommandButton, false, false, 4},
    };
    ::ShowWindow(m_top, SW_SHOWNA);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        HWND b = ::CreateWindowA("BUTTON", "Go", WS_CHILD | WS_VISIBLE | c.style, 120, 10, 80, 30, m_top, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(b, nullptr);
        ::SendMessageA(b, BM_SETCHECK, c.check ? BST_CHECKED : BST_UNCHECKED, 0);
        ::EnableWindow(b, c.enable);
        ASSERT_TRUE(theme::FixThemeSupport({{b, c.kind, 1}}));
        // Cleared before the repaint, so paints during creation and earlier cases do not count.
        rec.backgroundStates.clear();
        ::InvalidateRect(b, nullptr, TRUE);
        ::UpdateWindow(b);
        ASSERT_FALSE(rec.backgroundStates.empty());
        // The last recorded state, as the window can be painted more than once.
        EXPECT_EQ(rec.backgroundStates.back(), c.state);
        ::DestroyWindow(b);
    }
}

// --- four real buttons on screen -----------------------------------------------------------------

// The window's client area as the screen shows it, rows bottom-up, 0x00RRGGBB.
std::vector<uint32_t> CaptureClient(HWND hwnd, int w, int h) {
    // The window is copied into a compatible bitmap and read with a positive height, so rows come
    // out bottom-up; the top byte is then cleared.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    HDC dc = ::GetDC(hwnd);
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    ::GetDIBits(mem, bmp, 0, h, pixels.data(), &bi, DIB_RGB_COLORS);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(hwnd, dc);
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    return pixels;
}

// Each captured word is copied as four bytes, with the fourth forced to 0xFF so the saved image is
// opaque; rows keep the order they were captured in.
void SavePng(const std::vector<uint32_t>& pixels, int w, int h, const char* path) {
    c32bppDIB image;
    ASSERT_TRUE(image.InitializeDIB(w, h));
    uint8_t* dst = image.BitsPointer();
    for (size_t i = 0; i < pixels.size(); ++i) {
        std::memcpy(dst + i * 4, &pixels[i], 4);
        dst[i * 4 + 3] = 0xFF;
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(image.SaveToStream_PNG(png));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

// Dispatches queued messages in steps of about 10 ms until `ms` have passed; the unsigned
// subtraction stays right across a wrap of the tick count.
void PumpFor(DWORD ms) {
    const DWORD start = ::GetTickCount();
    MSG msg;
    do {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        ::Sleep(10);
    } while (::GetTickCount() - start < ms);
}

TEST_F(ThemeRedraw, ScreenshotOfNormalHotPressedAndDisabled) {
    // Real paint services only, so the recorder sees nothing in this test.
    theme::SetThemePaintServices(nullptr); // the real drawing only
    // Red over blue, so that a picture standing on its head shows.
    const plat::cPicture picture = SolidPicture(16, 16, RGB(255, 0, 0));
    {
        HDC mem = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(mem, reinterpret_cast<HBITMAP>(picture.Handle()));
        // Rows 8 to 15 become blue: red stands above blue only when the picture is upright.
        theme::pvDrawRect(mem, 0, 8, 16, 8, RGB(0, 0, 255));
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    constexpr int kW = 100, kH = 56, kGap = 10, kCount = 4;
    // 10 + 4 × (100 + 10) = 450 wide and 56 + 2 × 10 = 76 high.
    constexpr int kClientW = kGap + kCount * (kW + kGap), kClientH = kH + 2 * kGap;
    // Grown to the frame size so that the client area is exactly 450 x 76.
    RECT frame = {0, 0, kClientW, kClientH};
    ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    ::SetWindowPos(m_top, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE);

    FakeButton buttons[kCount];
    HWND windows[kCount] = {};
    std::vector<theme::sThemedControl> controls;
    for (int i = 0; i < kCount; ++i) {
        buttons[i].picture = &picture;
        buttons[i].caption = "Go";
        windows[i] = ::CreateWindowA("BUTTON", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kGap + i * (kW + kGap),
                                     kGap, kW, kH, m_top, nullptr, nullptr, nullptr);
        ASSERT_NE(windows[i], nullptr);
        controls.push_back({windows[i], theme::eControlKind::CommandButton, 1, &buttons[i]});
    }
    // Button 0 stays normal, 1 is made hot through its property, 2 is pushed with BM_SETSTATE, and
    // 3 is disabled in both its object and its window.
    ASSERT_TRUE(theme::FixThemeSupport(controls));
    ::SetPropA(windows[1], theme::kPropHot, reinterpret_cast<HANDLE>(1));
    ::SendMessageA(windows[2], BM_SETSTATE, TRUE, 0);
    buttons[3].enabled = false;
    ::EnableWindow(windows[3], FALSE);
    ::ShowWindow(m_top, SW_SHOWNORMAL);
    ::RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Redrawn both before and after pumping, so the capture sees a fully painted window.
    PumpFor(300); // let the window manager map and expose the window
    ::RedrawWindow(m_top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    const std::vector<uint32_t> shot = CaptureClient(m_top, kClientW, kClientH);
    // Beside the test program, inside the build tree, wherever the test is started from.
    char exe[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "themed-buttons.png";
    SavePng(shot, kClientW, kClientH, path.c_str());

    // Each button's pixels, top row first.
    auto area = [&](int i) {
        std::vector<uint32_t> px;
        for (int y = kGap; y < kGap + kH; ++y)
            for (int x = kGap + i * (kW + kGap); x < kGap + i * (kW + kGap) + kW; ++x)
                px.push_back(shot[static_cast<size_t>(kClientH - 1 - y) * kClientW + x]);
        return px;
    };
    std::vector<std::vector<uint32_t>> looks;
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Flag(windows[i], theme::kPropPainted));
        looks.push_back(area(i));
    }
    for (int i = 0; i < kCount; ++i)
        for (int j = i + 1; j < kCount; ++j)
            EXPECT_NE(looks[i], looks[j]) << "buttons " << i << " and " << j << " look the same";
    // The enabled buttons show the picture upright; the disabled one shows neither colour.
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // Counts pure red pixels and finds the first row with red and the first with pure blue,
        // rows counted from the button's top.
        int firstRed = -1, firstBlue = -1, reds = 0;
        for (size_t k = 0; k < looks[i].size(); ++k) {
            const int row = static_cast<int>(k) / kW;
            // `++reds` is at least 1 and so always true; every red pixel is counted.
            if (looks[i][k] == 0xFF0000u && ++reds && firstRed < 0)
                firstRed = row;
            if (looks[i][k] == 0x0000FFu && firstBlue < 0)
                firstBlue = row;
        }
        if (i < 3) {
            // Under Wine the picture's own Render draws 15 of the 16 rows here (one red row goes), so
            // one row of slack.
            EXPECT_GE(reds, 16 * 7);
            // 16 × 7 = 112 to 16 × 8 = 128 red pixels: seven or eight full rows of the 16-wide
            // picture.
            EXPECT_LE(reds, 16 * 8);
            EXPECT_GE(firstRed, 0);
            // Upright, blue starts eight rows below the first red row, with a row of slack either
            // way.
            EXPECT_GE(firstBlue, firstRed + 7);
            EXPECT_LE(firstBlue, firstRed + 8);
        } else {
            // A disabled picture is embossed, so neither pure colour appears.
            EXPECT_EQ(reds, 0);
            EXPECT_EQ(firstBlue, -1);
        }
    }
}

} // namespace
