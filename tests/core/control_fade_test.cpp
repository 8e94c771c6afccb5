// The alpha-image control's fades on a simulated clock: the opacity at each tick, the event at the
// end, stopping and restarting, and the shortest interval.
#include "control_test_host.h"

#include <gtest/gtest.h>

namespace {

using namespace ctltest;

constexpr plat::hWindow kForm = 0x4A10;

struct sFadeWatch : IAlphaImageEvents {
    plat::cSimulatedInput* sim = nullptr;
    std::vector<std::pair<uint32_t, int32_t>> terminated; // (time, opacity)
    void FadeTerminated(int32_t CurrentOpacity) noexcept override {
        terminated.push_back({sim->Now(), CurrentOpacity});
    }
};

struct FadeFixture : ::testing::Test {
    plat::cSimulatedInput sim;
    sControl c;
    sFadeWatch watch;
    std::vector<std::pair<uint32_t, int32_t>> steps; // (time, opacity) at every change

    void SetUp() override {
        c.host.containerHwnd = kForm;
        c.host.siblings = {{aicAlphaImage::kTypeName, &c.ctl}};
        watch.sim = &sim;
        c.ctl.Events(&watch);
        c.ctl.InitProperties();
    }
    // Runs the clock a millisecond at a time, noting each change of opacity.
    void Run(uint32_t ms) {
        int32_t last = c.ctl.Opacity();
        for (uint32_t i = 0; i < ms; ++i) {
            sim.Advance(1);
            if (c.ctl.Opacity() != last)
                steps.push_back({sim.Now(), last = c.ctl.Opacity()});
        }
    }
    void Start(int32_t from, int32_t target, int32_t step, int32_t interval) {
        c.ctl.Opacity(from);
        c.ctl.FadeInOut(target, step, interval);
        steps.push_back({sim.Now(), c.ctl.Opacity()});
    }
};

TEST_F(FadeFixture, StepsTowardsTheTargetWithoutOvershooting) {
    using Steps = std::vector<std::pair<uint32_t, int32_t>>;
    struct Case {
        const char* name;
        int32_t from, target, step, interval;
        Steps want;
        int32_t terminatedAt; // ms, -1: no FadeTerminated
    };
    const Case cases[] = {
        {"Down100To0By30", 100, 0, 30, 50, {{0, 70}, {50, 40}, {100, 10}, {150, 0}}, 150},
        // A 5 ms request runs at the shortest interval, 10 ms.
        {"Up0To100By30Every5", 0, 100, 30, 5, {{0, 30}, {10, 60}, {20, 90}, {30, 100}}, 30},
        {"TargetBelowZeroIsZero", 30, -20, 10, 50, {{0, 20}, {50, 10}, {100, 0}}, 100},
        {"StepSignFollowsTheTarget", 30, 80, -25, 20, {{0, 55}, {20, 80}}, 20},
        {"TargetAbove100Is100", 90, 150, 1000, 50, {{0, 100}}, 0},
        {"ToTheCurrentOpacity", 40, 40, 10, 50, {{0, 40}}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        steps.clear();
        watch.terminated.clear();
        const uint32_t t0 = sim.Now();
        Start(k.from, k.target, k.step, k.interval);
        Run(400);
        Steps rel;
        for (auto s : steps)
            rel.push_back({s.first - t0, s.second});
        EXPECT_EQ(rel, k.want);
        if (k.terminatedAt < 0) {
            EXPECT_TRUE(watch.terminated.empty());
        } else {
            ASSERT_EQ(watch.terminated.size(), 1u);
            EXPECT_EQ(watch.terminated[0].first - t0, uint32_t(k.terminatedAt));
            EXPECT_EQ(watch.terminated[0].second, k.want.back().second);
        }
        EXPECT_EQ(c.ctl.FadeStep(), 0);
        EXPECT_FALSE(sim.Armed(kForm, c.ctl.FadeTimerId()));
    }
}

// A step of 0 only stops; a new fade replaces the running one; hiding stops it. None of these
// raises FadeTerminated for the fade that was stopped.
TEST_F(FadeFixture, StoppingAndRestarting) {
    struct Case {
        const char* name;
        int way;
    };
    for (const Case& k : {Case{"StepZero", 0}, Case{"Hide", 1}, Case{"Restart", 2}}) {
        SCOPED_TRACE(k.name);
        steps.clear();
        watch.terminated.clear();
        Start(100, 0, 10, 50);
        Run(50);
        EXPECT_EQ(c.ctl.Opacity(), 80);
        EXPECT_TRUE(sim.Armed(kForm, c.ctl.FadeTimerId()));
        if (k.way == 0)
            c.ctl.FadeInOut(50, 0, 50);
        else if (k.way == 1)
            c.ctl.Hide();
        else
            c.ctl.FadeInOut(100, 20, 10); // back up: 80 at once becomes 100 and ends
        Run(500);
        if (k.way == 2) {
            ASSERT_EQ(watch.terminated.size(), 1u);
            EXPECT_EQ(watch.terminated[0].second, 100);
            EXPECT_EQ(c.ctl.Opacity(), 100);
        } else {
            EXPECT_TRUE(watch.terminated.empty());
            EXPECT_EQ(c.ctl.Opacity(), 80);
        }
        EXPECT_EQ(c.ctl.FadeStep(), 0);
        EXPECT_FALSE(sim.Armed(kForm, c.ctl.FadeTimerId()));
        c.ctl.Show();
    }
}

// Each step is a change of the Opacity property: stored settings changed and a repaint asked.
TEST_F(FadeFixture, EachStepSetsTheOpacityProperty) {
    c.ctl.Opacity(0);
    c.host.ClearRecords();
    c.ctl.FadeInOut(100, 50, 10);
    Run(100);
    EXPECT_EQ(c.host.changed, (std::vector<std::string>{"Opacity", "Opacity"}));
    EXPECT_EQ(c.host.refreshes, 2);
}

// A timer that cannot be set ends the fade where it stands instead of leaving it running forever.
TEST_F(FadeFixture, RefusedTimerStopsTheFade) {
    sim.refuseTimers = true;
    c.ctl.Opacity(100);
    c.ctl.FadeInOut(0, 30, 50);
    EXPECT_EQ(c.ctl.Opacity(), 70);
    EXPECT_EQ(c.ctl.FadeStep(), 0);
    EXPECT_TRUE(sim.lastErrorMessage.empty());
}

} // namespace
