// The alpha-image control's hit area: which points of the control count as the control, by style,
// mode and state; the shared services it joins.
#include "control_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ctltest;

// 40 x 20, left half opaque, right half fully transparent; drawn at its own size it sits at
// (30, 40) in a 100 x 100 control.
Bytes HalfImage() {
    return PngRgba(40, 20, [](int32_t x, int32_t) { return x < 20 ? 0xFF8040C0u : 0x00000000u; });
}

void PlaceHalfImage(sControl& c, int32_t style) {
    c.ctl.InitProperties();
    c.ctl.AutoSize(false);
    c.ctl.ScaleMethod(smActualSize);
    ASSERT_TRUE(c.ctl.LoadImage_FromArray(HalfImage()));
    c.ctl.HitTest(style);
}

TEST(ControlHitArea, ExactShapeAndRowSpansFollowTheVisiblePixels) {
    for (int32_t style : {htRowSpans, htExactShape}) {
        SCOPED_TRACE(style);
        sControl c;
        PlaceHalfImage(c, style);
        ASSERT_NE(c.ctl.HitRegion(), 0u);
        EXPECT_TRUE(plat::PointInRegion(c.ctl.HitRegion(), 30, 40));
        EXPECT_TRUE(plat::PointInRegion(c.ctl.HitRegion(), 49, 59));
        EXPECT_FALSE(plat::PointInRegion(c.ctl.HitRegion(), 50, 45)); // transparent half
        EXPECT_FALSE(plat::PointInRegion(c.ctl.HitRegion(), 29, 45));
        EXPECT_EQ(c.ctl.RenderCache(), nullptr); // the temporary cache is gone again
    }
}

TEST(ControlHitArea, ImageBoundsIsARectangle) {
    sControl c;
    PlaceHalfImage(c, htImageBounds);
    EXPECT_EQ(c.ctl.HitRegion(), 0u);
    const plat::sRect r = c.ctl.HitRect();
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 60);
}

TEST(ControlHitArea, WholeControlInDesignModeWhenDisabledOrForStyleZero) {
    struct Case {
        const char* name;
        bool userMode;
        bool enabled;
        int32_t style;
    };
    for (const Case& k : {Case{"Design", false, true, htExactShape}, Case{"StyleZero", true, true, htControl}}) {
        SCOPED_TRACE(k.name);
        sControl c(100, 100, k.userMode);
        PlaceHalfImage(c, k.style);
        EXPECT_EQ(c.ctl.HitRegion(), 0u);
        EXPECT_EQ(c.ctl.HitRect().right, 100);
        EXPECT_EQ(c.ctl.HitRect().bottom, 100);
    }
    // Disabling drops the region built before; enabling builds it anew.
    sControl c;
    PlaceHalfImage(c, htExactShape);
    c.host.ClearRecords();
    c.ctl.Enabled(false);
    EXPECT_FALSE(c.host.enabled);
    EXPECT_EQ(c.ctl.HitRegion(), 0u);
    EXPECT_EQ(c.ctl.HitRect().right, 100);
    EXPECT_EQ(c.host.changed, std::vector<std::string>{"Enabled"});
    c.ctl.Enabled(true);
    EXPECT_NE(c.ctl.HitRegion(), 0u);
    c.host.ClearRecords();
    c.ctl.Enabled(true);
    EXPECT_TRUE(c.host.changed.empty());
}

TEST(ControlSharedServices, FirstControlOfTheTypeHandsOutTheObject) {
    sControl a, b;
    a.host.siblings = {{"Label", nullptr}, {aicAlphaImage::kTypeName, &a.ctl}, {aicAlphaImage::kTypeName, &b.ctl}};
    b.host.siblings = a.host.siblings;
    a.ctl.InitProperties();
    b.ctl.ReadProperties(host::cPropertyBag{});
    ASSERT_NE(a.ctl.CrossTalkClass(), nullptr);
    EXPECT_EQ(a.ctl.CrossTalkClass(), b.ctl.CrossTalkClass());
    const std::vector<intptr_t> both = {intptr_t(std::min(a.ctl.Identity(), b.ctl.Identity())),
                                        intptr_t(std::max(a.ctl.Identity(), b.ctl.Identity()))};
    EXPECT_EQ(a.ctl.CrossTalkClass()->RegisteredInstances(), both);
    EXPECT_EQ(a.ctl.Identity(), reinterpret_cast<uintptr_t>(&a.ctl));

    // Disabled at run time: unregistered, and no longer holding the mouse.
    std::shared_ptr<cCrossComm> shared = a.ctl.CrossTalkClass();
    shared->CapturedControl(b.ctl.Identity());
    b.host.tag = "Timer";
    b.ctl.Enabled(false);
    EXPECT_EQ(shared->CapturedControl(), 0u);
    EXPECT_EQ(b.host.tag, "");
    EXPECT_EQ(shared->RegisteredInstances().size(), 1u);

    // Without a control of its own type among its neighbours a control has no shared object.
    sControl alone;
    alone.ctl.InitProperties();
    EXPECT_EQ(alone.ctl.CrossTalkClass(), nullptr);
}

} // namespace
