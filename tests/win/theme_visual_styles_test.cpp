// Visual-style start-up and theme detection with the system's answers injected: Wine's comctl32
// always says 5.81, so the version-6 paths can only be reached this way.
#include "theme/theme_services.h"
#include "theme/xp_theme_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Answers and call counts of the fake services; one set at a time, reset by the fixture.
struct Fake {
    uint32_t major = 6;
    bool initWorks = true;
    int appThemed = 1, themeActive = 1;
    uint32_t appProperties = 0x7;
    std::string order; // V version asked, S shell32 loaded, I common controls started
    int versionCalls = 0, shellLoads = 0, initCalls = 0;
    uint32_t initClasses = 0;
    int appThemedCalls = 0, themeActiveCalls = 0, propertiesCalls = 0;
};
Fake g;

const theme::sThemeServices kFake = {
    []() noexcept { return g.order += 'V', ++g.versionCalls, g.major; },
    []() noexcept { g.order += 'S', ++g.shellLoads; },
    [](uint32_t classes) noexcept { return g.order += 'I', ++g.initCalls, g.initClasses = classes, g.initWorks; },
    []() noexcept { return ++g.appThemedCalls, g.appThemed; },
    []() noexcept { return ++g.themeActiveCalls, g.themeActive; },
    []() noexcept { return ++g.propertiesCalls, g.appProperties; },
};

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = Fake{};
        theme::SetThemeServices(&kFake);
        theme::ResetVisualStylesForTests();
    }
    void TearDown() override {
        theme::SetThemeServices(nullptr);
        theme::ResetVisualStylesForTests();
    }
};

TEST_F(ThemeTest, InitVisualStylesWorksOnceWithVersion6) {
    theme::InitVisualStyles();
    EXPECT_EQ(g.shellLoads, 1);
    EXPECT_EQ(g.initCalls, 1);
    EXPECT_EQ(g.initClasses, 0x200u); // ICC_USEREX_CLASSES
    theme::InitVisualStyles();
    theme::InitVisualStyles();
    EXPECT_EQ(g.versionCalls, 1);
    EXPECT_EQ(g.shellLoads, 1);
    EXPECT_EQ(g.initCalls, 1);
}

TEST_F(ThemeTest, InitVisualStylesOnlySetsItsFlagBelowVersion6) {
    g.major = 5; // what Wine reports (5.81) even with the manifest
    theme::InitVisualStyles();
    EXPECT_EQ(g.shellLoads, 0);
    EXPECT_EQ(g.initCalls, 0);
    // Version 6 turning up later changes nothing: the work was done, once.
    g.major = 6;
    theme::InitVisualStyles();
    EXPECT_EQ(g.versionCalls, 1);
    EXPECT_EQ(g.initCalls, 0);
}

TEST_F(ThemeTest, Shell32IsInBeforeTheControlsStart) {
    // Starting the version-6 controls without shell32 in the process crashes some systems at exit.
    theme::InitVisualStyles();
    EXPECT_EQ(g.order, "VSI");
}

TEST_F(ThemeTest, AFailedStartIsNotRetried) {
    g.initWorks = false;
    theme::InitVisualStyles();
    theme::InitVisualStyles();
    EXPECT_EQ(g.order, "VSI");
}

TEST_F(ThemeTest, ComCtl6MeansMajorVersionSixOrMore) {
    const struct {
        uint32_t major;
        bool want;
    } cases[] = {{0, false}, {5, false}, {6, true}, {7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major);
        g.major = c.major;
        EXPECT_EQ(theme::IsComCtl6Loaded(), c.want);
    }
}

struct ThemedCase {
    const char* name;
    int appThemed, themeActive;
    uint32_t properties;
    bool want;
    int callsMade; // how many of the three questions were asked
};

const ThemedCase kThemedCases[] = {
    {"AllOn", 1, 1, 0x7, true, 3},
    {"ControlsBitOnly", 1, 1, 0x2, true, 3},
    {"AppNotThemed", 0, 1, 0x7, false, 1},
    {"ThemesSwitchedOff", 1, 0, 0x7, false, 2},
    {"NoAllowControls", 1, 1, 0x5, false, 3},
    {"NonZeroIsTrue", 2, -1, 0x2, true, 3},
};

class PvIsThemed : public ThemeTest, public ::testing::WithParamInterface<ThemedCase> {};

TEST_P(PvIsThemed, AsksInOrderAndStopsAtTheFirstNo) {
    const ThemedCase& c = GetParam();
    g.appThemed = c.appThemed;
    g.themeActive = c.themeActive;
    g.appProperties = c.properties;
    EXPECT_EQ(theme::pvIsThemed(), c.want);
    EXPECT_EQ(g.appThemedCalls + g.themeActiveCalls + g.propertiesCalls, c.callsMade);
    EXPECT_EQ(g.appThemedCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PvIsThemed, ::testing::ValuesIn(kThemedCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ThemeTest, FixThemeSupportNeedsVersion6) {
    g.major = 5;
    EXPECT_FALSE(theme::FixThemeSupport({}));
    g.major = 6;
    EXPECT_TRUE(theme::FixThemeSupport({}));
    EXPECT_TRUE(theme::FixThemeSupport({{nullptr, theme::eControlKind::Other, 0}}));
}

TEST(ThemeSystem, RealServicesAnswerWithoutFailing) {
    // Whatever the system, the questions come back; Wine says 5 here, Windows with the manifest 6.
    const theme::sThemeServices& s = theme::SystemThemeServices();
    EXPECT_GE(s.comCtlMajorVersion(), 5u);
    EXPECT_TRUE(s.initCommonControlsEx(0x200));
    (void)theme::pvIsThemed();
}

} // namespace
