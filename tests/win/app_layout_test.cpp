// Placement of the main window's controls: twips converted with the screen's DPI, checked as
// numbers and on a real window built from the same table.
#include "app/frm_main_layout.h"
#include "host/drive_entries.h"
#include "host/form.h"

#include <gtest/gtest.h>

namespace {

// Rounds twips × dpi / 1440 to the nearest pixel: 5670 at 120 DPI gives 472.5, which goes up to
// 473, and 7 at 96 DPI gives 0.47, which goes down to 0; -15 at 96 DPI gives exactly -1.
TEST(TwipsToPixels, RoundsToNearestAtCommonDpis) {
    struct Case {
        int twips, dpi, want;
    };
    const Case cases[] = {
        {5670, 96, 378},  {2040, 96, 136},  {15, 96, 1},      {7, 96, 0},  {8, 96, 1}, // halves round up
        {5670, 120, 473}, {2550, 120, 213}, {2550, 144, 255}, {0, 144, 0}, {-15, 96, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dpi);
        EXPECT_EQ(host::TwipsToPixels(c.twips, c.dpi), c.want);
    }
}

// A height of 675 hundredths of a point is 6.75 pt, and pixels are points × dpi / 72: 9 at 96 DPI,
// 11.25 rounds to 11 at 120, and 13.5 rounds up to 14 at 144; each comes back negated.
TEST(TwipsToPixels, FontHeightOfSixPointSevenFive) {
    EXPECT_EQ(host::FontHeightFromPoints(675, 96), -9);
    EXPECT_EQ(host::FontHeightFromPoints(675, 120), -11);
    EXPECT_EQ(host::FontHeightFromPoints(675, 144), -14);
}

// One control of the main table, by name, and where it must land at 96 DPI.
struct PlaceCase {
    const char* name;
    host::sPixelRect at96;
};

// Pixel places at 15 twips per pixel.
const PlaceCase kPlaces[] = {
    {"Drive1", {170, 4, 91, 20}},   {"Text2", {30, 2, 13, 14}},     {"Command2", {266, 4, 91, 23}},
    {"Image2", {168, 52, 16, 16}},  {"Label4", {186, 54, 172, 12}}, {"aicAlphaImage1", {8, 6, 128, 128}},
    {"Label2", {132, 78, 241, 53}}, {"Label1", {168, 32, 185, 12}},
};

// Every named control must exist in the table and convert to its expected rectangle.
TEST(MainLayout, EveryControlAtItsPlaceAt96Dpi) {
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        const host::sControlLayout* layout = app::FindMainControl(c.name);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(host::TwipsToPixels(layout->place, 96, 96), c.at96);
    }
    // The table may hold no control that kPlaces lacks, so a newly added control fails here until
    // it gets a row.
    EXPECT_EQ(app::kMainControlCount, sizeof kPlaces / sizeof kPlaces[0]);
}

// Only left and top are checked, from the 96 DPI values.
TEST(MainLayout, EdgesScaleWithDpi) {
    // At 144 DPI every position is 1.5 times as far: the window keeps its proportions.
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        const host::sPixelRect p = host::TwipsToPixels(app::FindMainControl(c.name)->place, 144, 144);
        // Times 1.5 with halves rounded up: top 4 becomes 6, and left 30 becomes 45.
        EXPECT_EQ(p.left, (c.at96.left * 3 + 1) / 2);
        EXPECT_EQ(p.top, (c.at96.top * 3 + 1) / 2);
    }
}

// Texts and flags that the table carries beside the positions, including the hidden Text2 whose
// caption is the quote character.
TEST(MainLayout, CaptionsAndSettings) {
    EXPECT_STREQ(app::kMainCaption, "Quorvane - Velmora");
    EXPECT_STREQ(app::FindMainControl("Command2")->caption, "Set");
    EXPECT_STREQ(app::FindMainControl("Text2")->caption, "\"");
    EXPECT_FALSE(app::FindMainControl("Text2")->visible);
    const host::sControlLayout* link = app::FindMainControl("Label4");
    EXPECT_STREQ(link->caption, "Follow Quorvane on Facebook");
    EXPECT_EQ(link->foreColour, host::kSystemColour | COLOR_HIGHLIGHT);
    EXPECT_TRUE(link->handCursor && link->clickable);
    EXPECT_TRUE(app::FindMainControl("Image2")->handCursor && app::FindMainControl("Image2")->clickable);
    EXPECT_STREQ(app::FindMainControl("Label1")->caption, "For Windows Xp/2003/Vista/2008/7");
    EXPECT_STREQ(app::kMainFormLayout.fontFace, "Verdana");
    EXPECT_EQ(app::kMainFormLayout.fontHundredthsOfPoint, 675);
    EXPECT_TRUE(app::kMainFormLayout.fontBold);
}

// Entries start with the lower-case letter and colon, and a non-empty label follows in brackets. A
// lookup matches the letter in either case, with or without the colon; a missing or empty drive
// gives -1.
TEST(DriveEntries, LetterAndColonFirstInLowerCase) {
    EXPECT_EQ(host::FormatDriveEntry({'C', host::eDriveKind::Fixed, "SYSTEM"}), "c: [SYSTEM]");
    EXPECT_EQ(host::FormatDriveEntry({'Z', host::eDriveKind::Remote, "\\\\server\\share"}), "z: [\\\\server\\share]");
    EXPECT_EQ(host::FormatDriveEntry({'A', host::eDriveKind::Removable, ""}), "a:");
    const std::vector<std::string> entries = {"a:", "c: [SYSTEM]", "z: [\\\\server\\share]"};
    EXPECT_EQ(host::FindDriveEntry(entries, "C:"), 1);
    EXPECT_EQ(host::FindDriveEntry(entries, "z"), 2);
    EXPECT_EQ(host::FindDriveEntry(entries, "d:"), -1);
    EXPECT_EQ(host::FindDriveEntry(entries, ""), -1);
}

// A form built from the main window's table, without FrmMain's handlers (closing FrmMain ends the process).
class LayoutForm : public host::cForm {};

// Builds a real window, so it is skipped where windows cannot be created.
TEST(MainLayoutWindow, ChildWindowsWhereTheTableSays) {
    LayoutForm form;
    if (!form.Create(app::kMainFormLayout, app::kMainControls, app::kMainControlCount))
        GTEST_SKIP() << "no window station to create windows on";
    RECT client = {};
    ::GetClientRect(form.Hwnd(), &client);
    // The client area follows the form's own DPI, not a fixed 96.
    EXPECT_EQ(client.right, host::TwipsToPixels(app::kMainClientWidthTwips, form.DpiX()));
    EXPECT_EQ(client.bottom, host::TwipsToPixels(app::kMainClientHeightTwips, form.DpiY()));
    char caption[64] = {};
    ::GetWindowTextA(form.Hwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Quorvane - Velmora");
    const LONG style = ::GetWindowLongA(form.Hwnd(), GWL_STYLE);
    // The style checks require a fixed-size window that still has a system menu.
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_NE(style & WS_SYSMENU, 0);

    // A control with no window of its own must be a windowless kind; every other one is compared
    // with its table place.
    for (const host::sControl& c : form.Controls()) {
        SCOPED_TRACE(c.layout->name);
        const host::sPixelRect want = form.ToPixels(c.layout->place);
        if (!c.hwnd) {
            EXPECT_EQ(c.layout->kind, host::eControlKind::Windowless);
            continue;
        }
        RECT r = {};
        ::GetWindowRect(c.hwnd, &r);
        ::MapWindowPoints(HWND_DESKTOP, form.Hwnd(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, want.left);
        EXPECT_EQ(r.top, want.top);
        // Auto-sized controls choose their own size, so only a non-empty extent is required of
        // them.
        if (!c.layout->autoSize) {
            EXPECT_EQ(r.right - r.left, want.width);
            EXPECT_EQ(r.bottom - r.top, want.height);
        } else {
            EXPECT_GT(r.right - r.left, 0);
            EXPECT_GT(r.bottom - r.top, 0);
        }
    }
    HWND text2 = form.ControlWindow("Text2");
    ASSERT_NE(text2, nullptr);
    EXPECT_FALSE(::IsWindowVisible(text2));
    char quote[8] = {};
    // A return of 1 means the hidden box holds exactly one character: the quote.
    EXPECT_EQ(::GetWindowTextA(text2, quote, sizeof quote), 1);
    EXPECT_STREQ(quote, "\"");

    // Every entry of the drive list starts with a lower-case letter and a colon.
    HWND drives = form.ControlWindow("Drive1");
    // Each entry is read into a buffer of MAX_PATH + 32, which leaves room for a bracketed share
    // path after the letter.
    const LRESULT count = ::SendMessageA(drives, CB_GETCOUNT, 0, 0);
    EXPECT_GT(count, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char entry[MAX_PATH + 32] = {};
        ::SendMessageA(drives, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
        SCOPED_TRACE(entry);
        EXPECT_TRUE(entry[0] >= 'a' && entry[0] <= 'z');
        EXPECT_EQ(entry[1], ':');
    }
    // The drive list on this machine may lack C:, so the selection is checked only when one was
    // made. No drive can match "?:".
    if (host::DriveListSelect(drives, "C:")) {
        EXPECT_EQ(host::DriveListCurrent(drives).substr(0, 2), "c:");
    }
    EXPECT_FALSE(host::DriveListSelect(drives, "?:"));
}

} // namespace
