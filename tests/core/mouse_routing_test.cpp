// The windowless container's mouse bookkeeping: which control hears each message of a sequence,
// when the form captures and lets go, which releases are clicks, and where the keys go.
#include "host/mouse_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::eMouseMessage;

struct sSite {
    const char* name;
};

sSite A{"A"}, B{"B"};

struct sStep {
    eMouseMessage message;
    sSite* hover;     // the hit test's answer at the message's point
    bool buttonsHeld; // after the message
    const char* want; // "site" or "-", then +capture, -capture, dbl, click as they apply
};

std::string Describe(const host::sMouseRoute<sSite>& r) {
    std::string s = r.site ? r.site->name : "-";
    if (r.capture)
        s += " +capture";
    if (r.releaseCapture)
        s += " -capture";
    if (r.doubleClick)
        s += " dbl";
    if (r.click)
        s += " click";
    return s;
}

struct sCase {
    const char* name;
    std::vector<sStep> steps;
};

class MouseRouting : public testing::TestWithParam<sCase> {};

TEST_P(MouseRouting, RoutesEachMessageOfTheSequence) {
    host::cMouseRouting<sSite> routing;
    const auto& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(Describe(routing.Route(steps[i].message, steps[i].hover, steps[i].buttonsHeld)), steps[i].want)
            << "step " << i;
}

constexpr auto kMove = eMouseMessage::Move;
constexpr auto kPress = eMouseMessage::Press;
constexpr auto kDouble = eMouseMessage::DoublePress;
constexpr auto kRelease = eMouseMessage::Release;

INSTANTIATE_TEST_SUITE_P(
    Cases, MouseRouting,
    testing::Values(
        sCase{"MovesGoToTheControlUnderThePointer",
              {{kMove, &A, false, "A"}, {kMove, &B, false, "B"}, {kMove, nullptr, false, "-"}}},
        sCase{"PressAndReleaseOverTheControlIsAClick",
              {{kPress, &A, true, "A +capture"}, {kRelease, &A, false, "A -capture click"}}},
        // Captured: the moves and the release go to A over B and over nothing; no click off A.
        sCase{"APressHoldsTheMouseWhereverThePointerGoes",
              {{kPress, &A, true, "A +capture"},
               {kMove, &B, true, "A"},
               {kMove, nullptr, true, "A"},
               {kRelease, &B, false, "A -capture"},
               {kMove, &B, false, "B"}}},
        sCase{
            "LeavingAndComingBackBeforeTheReleaseStillClicks",
            {{kPress, &A, true, "A +capture"}, {kMove, nullptr, true, "A"}, {kRelease, &A, false, "A -capture click"}}},
        // The second press of a double click is a DblClick, and its release no second Click.
        sCase{"ADoubleClickClicksOnce",
              {{kPress, &A, true, "A +capture"},
               {kRelease, &A, false, "A -capture click"},
               {kDouble, &A, true, "A +capture dbl"},
               {kRelease, &A, false, "A -capture"},
               {kPress, &A, true, "A +capture"},
               {kRelease, &A, false, "A -capture click"}}},
        // A second button while the first is held goes to the control pressed, without a second
        // capture; only the release of the last button lets go.
        sCase{"TwoButtonsLetGoWithTheLast",
              {{kPress, &A, true, "A +capture"},
               {kPress, &B, true, "A"},
               {kRelease, &B, true, "A"},
               {kRelease, &A, false, "A -capture click"}}},
        sCase{"PressesOverNothingGoNowhere",
              {{kPress, nullptr, true, "-"}, {kMove, &A, true, "A"}, {kRelease, &A, false, "A -capture click"}}}),
    [](const testing::TestParamInfo<sCase>& c) { return std::string(c.param.name); });

TEST(MouseRoutingState, LosingTheCaptureEndsThePress) {
    host::cMouseRouting<sSite> routing;
    routing.Route(kPress, &A, true);
    EXPECT_EQ(routing.Pressed(), &A);
    routing.CaptureLost();
    EXPECT_EQ(routing.Pressed(), nullptr);
    EXPECT_EQ(Describe(routing.Route(kMove, &B, true)), "B");
    EXPECT_EQ(routing.Focus(), &A); // the keys still go where the press was
}

TEST(MouseRoutingState, AForgottenControlHearsNothingMore) {
    host::cMouseRouting<sSite> routing;
    routing.Route(kPress, &A, true);
    EXPECT_FALSE(routing.Forget(&B)); // not pressed: nothing to let go
    EXPECT_EQ(routing.Focus(), &A);
    EXPECT_TRUE(routing.Forget(&A)); // held the mouse: the form lets go
    EXPECT_EQ(routing.Focus(), nullptr);
    EXPECT_EQ(Describe(routing.Route(kRelease, &B, false)), "B -capture click");
}

TEST(MouseRoutingState, TheKeysFollowThePresses) {
    host::cMouseRouting<sSite> routing;
    EXPECT_EQ(routing.Focus(), nullptr);
    routing.Route(kMove, &A, false);
    EXPECT_EQ(routing.Focus(), nullptr); // hovering is not enough
    routing.Route(kPress, &A, true);
    routing.Route(kRelease, &A, false);
    routing.Route(kDouble, &B, true);
    EXPECT_EQ(routing.Focus(), &B);
    routing.Route(kRelease, nullptr, false);
    routing.Route(kPress, nullptr, true); // a press beside every control keeps the focus
    EXPECT_EQ(routing.Focus(), &B);
    routing.Clear();
    EXPECT_EQ(routing.Focus(), nullptr);
    EXPECT_EQ(routing.Pressed(), nullptr);
}

} // namespace
