// The alpha-image control and the mouse: the hit area by style and transform, the enter and exit
// sequences between two controls and their container, the exit timer on a simulated clock, the
// button state behind Click, and the mouse, key and drop events passed on to the user.
#include "control_test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace ctltest;

constexpr plat::hWindow kForm = 0x4A10;  // the container's window
constexpr plat::hWindow kOther = 0x7B20; // a window above it or elsewhere

// Records the events of one or more controls as "name:Event".
struct sRecorder : IAlphaImageEvents {
    std::string name;
    std::vector<std::string>* log = nullptr;
    int16_t lastButton = -1;
    float lastX = 0, lastY = 0;
    int16_t replaceButton = 0; // a handler's change to the host's own value
    std::vector<std::string> droppedFiles;

    void Note(const std::string& e) { log->push_back(name + ":" + e); }
    void Click(int16_t Button) noexcept override {
        lastButton = Button;
        Note("Click");
    }
    void DblClick(int16_t Button) noexcept override {
        lastButton = Button;
        Note("DblClick");
    }
    void MouseExit() noexcept override { Note("MouseExit"); }
    void MouseEnter() noexcept override { Note("MouseEnter"); }
    void MouseMove(int16_t& Button, int16_t&, float& x, float& y) noexcept override {
        lastX = x, lastY = y;
        x = y = -1; // copies: the control must not care
        if (replaceButton)
            Button = replaceButton;
        Note("MouseMove");
    }
    void MouseDown(int16_t&, int16_t&, float&, float&) noexcept override { Note("MouseDown"); }
    void MouseUp(int16_t&, int16_t&, float&, float&) noexcept override { Note("MouseUp"); }
    void KeyPress(int16_t& KeyAscii) noexcept override {
        KeyAscii = 'B';
        Note("KeyPress");
    }
    void OLEDragDrop(sDropData& Data, int32_t&, int16_t&, int16_t&, float& x, float& y) noexcept override {
        droppedFiles = Data.Files;
        lastX = x, lastY = y;
        Note("OLEDragDrop");
    }
};

// 40 x 20, left half opaque, right half fully transparent.
Bytes HalfImage() {
    return PngRgba(40, 20, [](int32_t x, int32_t) { return x < 20 ? 0xFF8040C0u : 0x00000000u; });
}

// A control of a container at `place` in the form's client area (whose origin is (200, 100) on
// the screen), sharing the container's services with the others in `all`.
struct sPlaced {
    sControl c;
    sRecorder rec;
    int32_t left, top;
    sPlaced(const char* name, int32_t l, int32_t t, std::vector<std::string>& log) : left(l), top(t) {
        rec.name = name;
        rec.log = &log;
        c.host.containerHwnd = kForm;
        c.ctl.Events(&rec);
    }
    // The host's hit test for a point of the form's client area; the pointer moves there first.
    int16_t MoveTo(plat::cSimulatedInput& sim, int32_t formX, int32_t formY, plat::hWindow under = kForm) {
        sim.MoveCursor(200 + formX, 100 + formY, under);
        int16_t r = 0;
        c.ctl.HitTest(float(formX - left), float(formY - top), r);
        return r;
    }
};

struct MouseFixture : ::testing::Test {
    plat::cSimulatedInput sim;
    std::vector<std::string> log;
    // A at (0, 0), B at (100, 0): two 100 x 100 controls side by side, each showing HalfImage at
    // its own size, so each answers for (30..49, 40..59) of its own under the exact-shape style.
    std::unique_ptr<sPlaced> a, b;

    void SetUp() override {
        sim.ClientOrigin(kForm, 200, 100);
        a = std::make_unique<sPlaced>("A", 0, 0, log);
        b = std::make_unique<sPlaced>("B", 100, 0, log);
        const std::vector<IControlHost::sSibling> siblings = {{aicAlphaImage::kTypeName, &a->c.ctl},
                                                              {aicAlphaImage::kTypeName, &b->c.ctl}};
        for (sPlaced* p : {a.get(), b.get()}) {
            p->c.host.siblings = siblings;
            p->c.ctl.InitProperties();
            p->c.ctl.AutoSize(false);
            p->c.ctl.ScaleMethod(smActualSize);
            ASSERT_TRUE(p->c.ctl.LoadImage_FromArray(HalfImage()));
            p->c.ctl.HitTest(htExactShape);
        }
        ASSERT_NE(a->c.ctl.CrossTalkClass(), nullptr);
        ASSERT_EQ(a->c.ctl.TimerWindow(), kForm);
    }
};

TEST_F(MouseFixture, FromOneControlStraightOntoAnother) {
    EXPECT_EQ(a->MoveTo(sim, 35, 45), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"A:MouseEnter"}));
    EXPECT_TRUE(a->c.ctl.isMouseOver());
    EXPECT_EQ(a->c.host.tag, "Timer");
    EXPECT_TRUE(sim.Armed(kForm, a->c.ctl.ExitTimerId()));
    EXPECT_EQ(a->MoveTo(sim, 36, 46), 3); // still inside: nothing new
    EXPECT_EQ(log.size(), 1u);

    log.clear();
    EXPECT_EQ(b->MoveTo(sim, 135, 45), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"A:MouseExit", "B:MouseEnter"}));
    EXPECT_FALSE(a->c.ctl.isMouseOver());
    EXPECT_TRUE(b->c.ctl.isMouseOver());
    EXPECT_EQ(a->c.host.tag, "");
    EXPECT_FALSE(sim.Armed(kForm, a->c.ctl.ExitTimerId()));
    EXPECT_TRUE(sim.Armed(kForm, b->c.ctl.ExitTimerId()));
}

// A control answering no for a point does not take the mouse from the one that has it, so the
// transparent part of a control lying above another changes nothing for the one beneath.
TEST_F(MouseFixture, MissLeavesTheMouseWithItsControl) {
    a->MoveTo(sim, 35, 45);
    log.clear();
    EXPECT_EQ(b->MoveTo(sim, 135, 25), 0); // B's transparent top
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(a->c.ctl.isMouseOver());
}

TEST_F(MouseFixture, TransparentPixelIsNotTheControl) {
    // The right half of the image is transparent: the host's value comes back untouched.
    EXPECT_EQ(a->MoveTo(sim, 55, 45), 0);
    int16_t r = 7;
    a->c.ctl.HitTest(55, 45, r);
    EXPECT_EQ(r, 7);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(a->c.ctl.isMouseOver());
}

// The host asks with a point outside the hit area: the control lets the mouse go at once, and
// hears of it twice (once through the shared services, once itself).
TEST_F(MouseFixture, HitTestOutsideEndsTracking) {
    a->MoveTo(sim, 35, 45);
    log.clear();
    EXPECT_EQ(a->MoveTo(sim, 60, 45), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A:MouseExit", "A:MouseExit"}));
    EXPECT_EQ(a->c.host.tag, "");
    EXPECT_FALSE(sim.Armed(kForm, a->c.ctl.ExitTimerId()));
    EXPECT_EQ(a->c.ctl.CrossTalkClass()->CapturedControl(), 0u);
}

// The host says nothing when the pointer leaves the control's rectangle; the exit timer notices
// within 100 ms, by the pointer's place or by another window covering it.
TEST_F(MouseFixture, ExitTimerNoticesTheLeaving) {
    struct Case {
        const char* name;
        int32_t formX, formY;
        plat::hWindow under;
        bool leaves;
    };
    const Case cases[] = {
        {"StillInside", 40, 50, kForm, false},
        {"OverTheForm", 300, 300, kForm, true},
        {"OverTransparentPixel", 60, 50, kForm, true},
        {"InsideButUnderAnotherWindow", 40, 50, kOther, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a->MoveTo(sim, 35, 45);
        log.clear();
        sim.MoveCursor(200 + k.formX, 100 + k.formY, k.under);
        sim.Advance(99);
        EXPECT_TRUE(log.empty());
        sim.Advance(1);
        if (k.leaves) {
            EXPECT_EQ(log, (std::vector<std::string>{"A:MouseExit", "A:MouseExit"}));
            EXPECT_EQ(a->c.host.tag, "");
            EXPECT_FALSE(sim.Armed(kForm, a->c.ctl.ExitTimerId()));
        } else {
            sim.Advance(1000);
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(a->c.ctl.isMouseOver());
            EXPECT_TRUE(sim.Armed(kForm, a->c.ctl.ExitTimerId()));
            a->MoveTo(sim, 300, 300);
        }
    }
}

// Disabling, hiding or destroying a tracking control lets the mouse go without MouseExit.
TEST_F(MouseFixture, DisableHideAndDestroyEndTrackingSilently) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        a->MoveTo(sim, 35, 45);
        log.clear();
        std::shared_ptr<cCrossComm> shared = a->c.ctl.CrossTalkClass();
        const uintptr_t timerId = a->c.ctl.ExitTimerId();
        if (way == 0)
            a->c.ctl.Enabled(false);
        else if (way == 1)
            a->c.ctl.Hide();
        else
            a = std::make_unique<sPlaced>("A", 0, 0, log);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(shared->CapturedControl(), 0u);
        EXPECT_FALSE(sim.Armed(kForm, timerId));
        EXPECT_FALSE(a->c.ctl.isMouseOver());
        sim.Advance(500);
        EXPECT_TRUE(log.empty());
        if (way == 0) {
            EXPECT_EQ(a->c.ctl.HitRegion(), 0u); // the whole control while disabled
            a->c.ctl.Enabled(true);
            EXPECT_NE(a->c.ctl.HitRegion(), 0u);
        } else if (way == 1) {
            a->c.ctl.Show();
        }
    }
}

TEST(ControlMouse, DesignModeAnswersForTheWholeControlAndTracksNothing) {
    plat::cSimulatedInput sim;
    sControl c(100, 100, /*userMode=*/false);
    std::vector<std::string> log;
    sRecorder rec;
    rec.name = "A", rec.log = &log;
    c.ctl.Events(&rec);
    c.host.siblings = {{aicAlphaImage::kTypeName, &c.ctl}};
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.ctl.ScaleMethod(smActualSize);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(HalfImage()));
    c.ctl.HitTest(htExactShape);
    int16_t r = 0;
    c.ctl.HitTest(95, 5, r); // far from the image
    EXPECT_EQ(r, 3);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(c.ctl.isMouseOver());
}

// Every style's hit area is taken from the control-sized rendering: it follows the scale method,
// the mirror and the rotation. The points lie on the edges of the opaque half as drawn, so the
// bounding box (style 1) agrees with the exact styles.
TEST(ControlHitArea, FollowsTheRenderingForEveryStyle) {
    struct Case {
        const char* name;
        int32_t method, mirror, angle;
        std::vector<std::pair<int32_t, int32_t>> in, out;
    };
    const Case cases[] = {
        {"ActualSize", smActualSize, mkNone, 0, {{30, 40}, {49, 59}}, {{50, 45}, {29, 45}, {35, 39}, {35, 60}}},
        {"Mirrored", smActualSize, mkHorizontal, 0, {{50, 40}, {69, 59}}, {{49, 45}, {70, 45}}},
        {"Stretched", smStretch, mkNone, 0, {{0, 0}, {49, 99}}, {{50, 50}, {99, 0}}},
        {"Rotated180", smActualSize, mkNone, 180, {{52, 45}, {68, 55}}, {{47, 50}, {32, 50}, {60, 62}}},
    };
    for (const Case& k : cases)
        for (int32_t style : {htImageBounds, htRowSpans, htExactShape, htControl}) {
            SCOPED_TRACE(std::string(k.name) + " style " + std::to_string(style));
            sControl c;
            c.ctl.InitProperties();
            c.ctl.AutoSize(false);
            c.ctl.ScaleMethod(k.method);
            ASSERT_TRUE(c.ctl.LoadImage_FromArray(HalfImage()));
            c.ctl.Mirror(k.mirror);
            if (k.angle) {
                c.ctl.RotateEnabled(true);
                c.ctl.Rotation(k.angle);
            }
            c.ctl.HitTest(style);
            for (auto p : k.in) {
                int16_t r = 0;
                c.ctl.HitTest(float(p.first), float(p.second), r);
                EXPECT_EQ(r, 3) << p.first << "," << p.second;
            }
            for (auto p : k.out) {
                int16_t r = 0;
                c.ctl.HitTest(float(p.first), float(p.second), r);
                EXPECT_EQ(r, style == htControl ? 3 : 0) << p.first << "," << p.second;
            }
        }
}

// Click and DblClick report the button last released over the control, and only one that was
// also pressed there; the pressed set is only ever added to.
TEST(ControlMouse, ClickReportsTheReleasedButton) {
    struct Case {
        const char* name;
        std::vector<std::pair<char, int16_t>> steps; // 'd' down or 'u' up, with the button
        int16_t click;
    };
    const Case cases[] = {
        {"Left", {{'d', 1}, {'u', 1}}, 1},
        {"Right", {{'d', 2}, {'u', 2}}, 2},
        {"Middle", {{'d', 4}, {'u', 4}}, 4},
        {"ReleasedButNotPressedHere", {{'d', 1}, {'u', 2}}, 0},
        {"LeftThenRight", {{'d', 1}, {'u', 1}, {'d', 2}, {'u', 2}}, 2},
        {"RightThenLeftUpOnly", {{'d', 2}, {'u', 2}, {'u', 1}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sControl c;
        std::vector<std::string> log;
        sRecorder rec;
        rec.name = "A", rec.log = &log;
        c.ctl.Events(&rec);
        c.ctl.InitProperties();
        for (auto s : k.steps) {
            int16_t button = s.second, shift = 0;
            if (s.first == 'd')
                c.ctl.MouseDown(button, shift, 5, 5);
            else
                c.ctl.MouseUp(button, shift, 5, 5);
        }
        c.ctl.Click();
        EXPECT_EQ(rec.lastButton, k.click);
        c.ctl.DblClick();
        EXPECT_EQ(rec.lastButton, k.click);
    }
}

// Coordinates reach the handlers in the container's scale mode (twips here, 15 to a pixel); the
// host's own values are passed by reference, the converted coordinates as copies.
TEST(ControlMouse, EventsCarryContainerCoordinatesAndTheHostsValues) {
    sControl c;
    std::vector<std::string> log;
    sRecorder rec;
    rec.name = "A", rec.log = &log;
    rec.replaceButton = 4;
    c.ctl.Events(&rec);
    c.ctl.InitProperties();
    int16_t button = 1, shift = kShiftKey;
    c.ctl.MouseMove(button, shift, 10, 2.5f);
    EXPECT_FLOAT_EQ(rec.lastX, 150);
    EXPECT_FLOAT_EQ(rec.lastY, 37.5f);
    EXPECT_EQ(button, 4);

    int16_t key = 'a';
    c.ctl.KeyPress(key);
    EXPECT_EQ(key, 'B');

    // Without a data object the host's own list of names stays as it was.
    sDropData data;
    data.Files = {"C:\\x.png"};
    int32_t effect = 1;
    c.ctl.OLEDragDrop(data, effect, button, shift, 2, 4);
    EXPECT_EQ(rec.droppedFiles, std::vector<std::string>{"C:\\x.png"});
    EXPECT_FLOAT_EQ(rec.lastY, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"A:MouseMove", "A:KeyPress", "A:OLEDragDrop"}));
}

} // namespace
