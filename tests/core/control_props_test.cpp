// The alpha-image control's property set rules: normalisation and range checks, equal values
// ignored, and the names it reports to its host.
#include "control_test_host.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace ctltest;

struct IntCase {
    const char* name;
    int32_t set;
    int32_t want;
};

class OpacityNormalisation : public ::testing::TestWithParam<IntCase> {};

// Each case runs on a fresh control after InitProperties, and a single Opacity set must report its
// name once and repaint once, whatever the value is normalised to.
TEST_P(OpacityNormalisation, ReadsBackNormalised) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.Opacity(GetParam().set);
    EXPECT_EQ(c.ctl.Opacity(), GetParam().want);
    EXPECT_EQ(c.host.changed, std::vector<std::string>{"Opacity"});
    EXPECT_EQ(c.host.refreshes, 1);
}

// The expected values read as: take the absolute value, then reduce anything above 100 modulo 100,
// with a zero remainder giving 100. So 250 gives 50 and 200 gives 100, while 0 itself stays 0.
// INT32_MIN has no positive int32 counterpart, and its magnitude 2147483648 modulo 100 gives 48.
const IntCase kOpacity[] = {
    {"Zero", 0, 0},           {"Half", 50, 50},      {"Full", 100, 100},
    {"Over", 150, 50},        {"Negative", -30, 30}, {"TwoHundredFifty", 250, 50},
    {"TwoHundred", 200, 100}, {"Ninety", 99, 99},    {"MinInt", INT32_MIN, 48}, // |-2147483648| mod 100
};
// The lambda names each instantiation after its case name, so the names in the table must be
// unique and valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Cases, OpacityNormalisation, ::testing::ValuesIn(kOpacity),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Unlike the range-checked properties below, Opacity reports and repaints even when set to 100
// straight after InitProperties.
TEST(ControlOpacity, SameValueStillReportsAndRepaints) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.Opacity(100);
    EXPECT_EQ(c.host.changed, std::vector<std::string>{"Opacity"});
    EXPECT_EQ(c.host.refreshes, 1);
}

class RotationNormalisation : public ::testing::TestWithParam<IntCase> {};

// Only the read-back is checked here, so ClearRecords merely discards the report raised by
// RotateEnabled.
TEST_P(RotationNormalisation, KeepsTheSignOfTheAngle) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.RotateEnabled(true);
    c.host.ClearRecords();
    c.ctl.Rotation(GetParam().set);
    EXPECT_EQ(c.ctl.Rotation(), GetParam().want);
}

// The remainder keeps the sign of the angle, as C++ % does: 370 gives 10, -450 gives -90 and 360
// gives 0. -359 is already inside the range and stays as it is.
const IntCase kRotation[] = {
    {"ThreeSeventy", 370, 10}, {"MinusFourFifty", -450, -90},
    {"ThreeSixty", 360, 0},    {"MinusThreeFiftyNine", -359, -359},
    {"Ninety", 90, 90},
};
INSTANTIATE_TEST_SUITE_P(Cases, RotationNormalisation, ::testing::ValuesIn(kRotation),
                         [](const auto& tc) { return std::string(tc.param.name); });

// With rotation disabled, a new angle is stored but neither reported nor repainted.
TEST(ControlRotation, WithoutRotateEnabledStoresSilently) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.Rotation(45);
    EXPECT_EQ(c.ctl.Rotation(), 45);
    EXPECT_TRUE(c.host.changed.empty());
    EXPECT_EQ(c.host.refreshes, 0);

    c.ctl.RotateEnabled(true);
    c.host.ClearRecords();
    // 405 reduces to 45, the angle already stored, so the equal-value rule applies even though the
    // raw number differs.
    c.ctl.Rotation(405); // the same angle once normalised: ignored
    EXPECT_TRUE(c.host.changed.empty());
    c.ctl.Rotation(30);
    EXPECT_EQ(c.host.changed, std::vector<std::string>{"Rotation"});
    EXPECT_EQ(c.host.refreshes, 1);
}

// Each property with the values it takes and those it ignores.
struct RangeCase {
    const char* name;
    // Captureless lambdas convert to these plain function pointers, which lets the table below
    // hold them inline.
    void (*set)(aicAlphaImage&, int32_t);
    int32_t (*get)(const aicAlphaImage&);
    // The reported name can differ from the property name: ScaleMethod reports "Stretch".
    const char* reported;
    // Accepted values are set in order, and each must read back and report. The order matters
    // because a value equal to the current one reports nothing. GrayScale starts at 0 (see the
    // grayScale test below), so 0 comes last.
    std::vector<int32_t> accepted;
    // Each ignored value must leave the last accepted value in place, with no report and no
    // repaint. An empty list means out-of-range input is not tested for that property.
    std::vector<int32_t> ignored;
};

// The implied ranges are GrayScale 0..8, ShadowDepth 0..10, ShadowOpacity 0..100, and HitTest and
// Mirror up to 3 with -1 refused. ScaleMethod accepts -1.
const RangeCase kRanges[] = {
    {"GrayScale",
     [](aicAlphaImage& a, int32_t v) { a.grayScale(v); },
     [](const aicAlphaImage& a) { return a.grayScale(); },
     "GrayScale",
     {1, 8, 0},
     {9, -1}},
    {"ShadowDepth",
     [](aicAlphaImage& a, int32_t v) { a.ShadowDepth(v); },
     [](const aicAlphaImage& a) { return a.ShadowDepth(); },
     "ShadowDepth",
     {0, 10},
     {11, -1}},
    {"ShadowOpacity",
     [](aicAlphaImage& a, int32_t v) { a.ShadowOpacity(v); },
     [](const aicAlphaImage& a) { return a.ShadowOpacity(); },
     "ShadowOpacity",
     {0, 100},
     {101, -1}},
    {"HitTest",
     [](aicAlphaImage& a, int32_t v) { a.HitTest(v); },
     [](const aicAlphaImage& a) { return a.HitTest(); },
     "HitTest",
     {3, 1},
     {4, -1}},
    {"Mirror",
     [](aicAlphaImage& a, int32_t v) { a.Mirror(v); },
     [](const aicAlphaImage& a) { return a.Mirror(); },
     "Mirror",
     {3, 1},
     {4, -1}},
    {"ShadowOffsetX",
     [](aicAlphaImage& a, int32_t v) { a.ShadowOffsetX(v); },
     [](const aicAlphaImage& a) { return a.ShadowOffsetX(); },
     "ShadowOffsetX",
     {-7, 40},
     {}},
    {"ScaleMethod",
     [](aicAlphaImage& a, int32_t v) { a.ScaleMethod(v); },
     [](const aicAlphaImage& a) { return a.ScaleMethod(); },
     "Stretch",
     {2, 7, -1},
     {}},
};

class PropertyRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PropertyRanges, AcceptsInRangeAndIgnoresTheRest) {
    const RangeCase& rc = GetParam();
    sControl c;
    c.ctl.InitProperties();
    for (int32_t v : rc.accepted) {
        SCOPED_TRACE(v);
        c.host.ClearRecords();
        rc.set(c.ctl, v);
        EXPECT_EQ(rc.get(c.ctl), v);
        EXPECT_EQ(c.host.changed, std::vector<std::string>{rc.reported});
    }
    // After the accepted loop, kept holds the last accepted value, which every ignored set must
    // leave unchanged.
    const int32_t kept = rc.get(c.ctl);
    for (int32_t v : rc.ignored) {
        SCOPED_TRACE(v);
        c.host.ClearRecords();
        rc.set(c.ctl, v);
        EXPECT_EQ(rc.get(c.ctl), kept);
        EXPECT_TRUE(c.host.changed.empty());
        EXPECT_EQ(c.host.refreshes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyRanges, ::testing::ValuesIn(kRanges),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The property value 1 is written to the bag as gsBT601. The fallback of 99 makes a missing key
// fail the comparison instead of passing by chance.
TEST(ControlGrayScale, StoresTheFormulaCodeOneBelowTheProperty) {
    sControl c;
    c.ctl.InitProperties();
    EXPECT_EQ(c.ctl.grayScale(), 0); // gsNone
    c.ctl.grayScale(1);
    host::cPropertyBag bag;
    c.ctl.WriteProperties(bag);
    EXPECT_EQ(bag.ReadInt32("GrayScale", 99), gsBT601);
}

struct FloatCase {
    const char* name;
    float set;
    bool accepted;
};

class IntensityRange : public ::testing::TestWithParam<FloatCase> {};

// Accepted floats must read back exactly and report under "Intensity", not under the setter's
// name. A refused value leaves the initial 0.
TEST_P(IntensityRange, InclusiveBounds) {
    sControl c;
    c.ctl.InitProperties();
    c.ctl.IntensityOffset(GetParam().set);
    if (GetParam().accepted) {
        EXPECT_EQ(c.ctl.IntensityOffset(), GetParam().set);
        EXPECT_EQ(c.host.changed, std::vector<std::string>{"Intensity"});
    } else {
        EXPECT_EQ(c.ctl.IntensityOffset(), 0.f);
        EXPECT_TRUE(c.host.changed.empty());
    }
}

// Both ±100 bounds are accepted and anything just beyond them is refused. NaN must be refused too,
// since every comparison with it is false. Zero is refused only because it equals the initial
// value.
const FloatCase kIntensity[] = {
    {"Hundred", 100.f, true},     {"MinusHundred", -100.f, true},
    {"HalfAbove", 100.5f, false}, {"HalfBelow", -100.5f, false},
    {"Small", 0.25f, true},       {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
    {"Zero", 0.f, false}, // equal to the current value
};
INSTANTIATE_TEST_SUITE_P(Cases, IntensityRange, ::testing::ValuesIn(kIntensity),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Boolean properties: the value they already have changes nothing; a toggle reports its name.
struct BoolCase {
    const char* name;
    void (*set)(aicAlphaImage&, bool);
    bool (*get)(const aicAlphaImage&);
    // The single PropFlags bit this property is expected to own.
    uint32_t bit;
    const char* reported;
};

const BoolCase kBools[] = {
    {"AutoRedraw", [](aicAlphaImage& a, bool v) { a.AutoRedraw(v); },
     [](const aicAlphaImage& a) { return a.AutoRedraw(); }, aicAlphaImage::propAutoRedraw, "AutoRedraw"},
    {"InversedImage", [](aicAlphaImage& a, bool v) { a.InversedImage(v); },
     [](const aicAlphaImage& a) { return a.InversedImage(); }, aicAlphaImage::propInversedImage, "InversedImage"},
    {"AutoSize", [](aicAlphaImage& a, bool v) { a.AutoSize(v); }, [](const aicAlphaImage& a) { return a.AutoSize(); },
     aicAlphaImage::propAutoSize, "AutoSize"},
    {"StretchQuality", [](aicAlphaImage& a, bool v) { a.StretchQuality(v); },
     [](const aicAlphaImage& a) { return a.StretchQuality(); }, aicAlphaImage::propStretchQuality, "StretchQuality"},
    {"KeepOriginalFormat", [](aicAlphaImage& a, bool v) { a.KeepOriginalFormat(v); },
     [](const aicAlphaImage& a) { return a.KeepOriginalFormat(); }, aicAlphaImage::propKeepOriginalFormat,
     "KeepOriginalFormat"},
    {"RotateEnabled", [](aicAlphaImage& a, bool v) { a.RotateEnabled(v); },
     [](const aicAlphaImage& a) { return a.RotateEnabled(); }, aicAlphaImage::propRotateEnabled, "RotateEnabled"},
    {"ShadowEnabled", [](aicAlphaImage& a, bool v) { a.ShadowEnabled(v); },
     [](const aicAlphaImage& a) { return a.ShadowEnabled(); }, aicAlphaImage::propShadowEnabled, "ShadowEnabled"},
};

class BooleanProperties : public ::testing::TestWithParam<BoolCase> {};

// First the property is set to the value it already has: the flags, reports, repaints and Size
// requests must all stay untouched. Then it is toggled.
TEST_P(BooleanProperties, EqualValueChangesNothingAndToggleReports) {
    const BoolCase& bc = GetParam();
    sControl c;
    c.ctl.InitProperties();
    const bool initial = bc.get(c.ctl);
    const uint32_t flags = c.ctl.PropFlags();
    c.host.ClearRecords();
    bc.set(c.ctl, initial);
    EXPECT_EQ(c.ctl.PropFlags(), flags);
    EXPECT_TRUE(c.host.changed.empty());
    EXPECT_EQ(c.host.refreshes, 0);
    EXPECT_TRUE(c.host.sizeCalls.empty());

    bc.set(c.ctl, !initial);
    EXPECT_EQ(bc.get(c.ctl), !initial);
    // AutoRedraw also switches the run-time cache bit.
    EXPECT_EQ((c.ctl.PropFlags() ^ flags) & ~uint32_t(aicAlphaImage::propCacheActive), bc.bit);
    EXPECT_EQ(c.host.changed, std::vector<std::string>{bc.reported});
}

INSTANTIATE_TEST_SUITE_P(Cases, BooleanProperties, ::testing::ValuesIn(kBools),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ControlAutoRedraw, DrivesTheCacheOnlyAtRunTime) {
    for (bool userMode : {true, false}) {
        SCOPED_TRACE(userMode);
        // The userMode argument reaches the host before InitProperties, so the control sees design
        // or run mode from the start.
        sControl c(100, 100, userMode);
        c.ctl.InitProperties();
        c.host.ClearRecords();
        c.ctl.AutoRedraw(true);
        // The cache bit is set only in run mode. Switching AutoRedraw off clears the bit and drops
        // the render cache in both modes.
        EXPECT_EQ((c.ctl.PropFlags() & aicAlphaImage::propCacheActive) != 0, userMode);
        EXPECT_EQ(c.host.refreshes, 0); // no repaint
        c.ctl.AutoRedraw(false);
        EXPECT_EQ(c.ctl.PropFlags() & aicAlphaImage::propCacheActive, 0u);
        EXPECT_EQ(c.ctl.RenderCache(), nullptr);
    }
}

TEST(ControlHostProperties, RefusalsAreIgnoredAndStillReported) {
    sControl c;
    c.ctl.InitProperties();
    // These setters forward to the host, and here the host accepts them.
    c.ctl.MousePointer(11);
    c.ctl.OLEDropMode(1);
    c.ctl.MouseIcon({1, 2, 3});
    EXPECT_EQ(c.ctl.MousePointer(), 11);
    EXPECT_EQ(c.ctl.OLEDropMode(), 1);
    EXPECT_EQ(c.ctl.MouseIcon(), (Bytes{1, 2, 3}));

    // With refusals on, each host setter returns false. The control keeps the old value
    // (MousePointer stays 11) but still reports every name, in call order.
    c.host.refuseHostProperties = true;
    c.host.ClearRecords();
    c.ctl.MousePointer(2);
    c.ctl.OLEDropMode(0);
    c.ctl.MouseIcon({});
    EXPECT_EQ(c.ctl.MousePointer(), 11);
    EXPECT_EQ(c.host.changed, (std::vector<std::string>{"MousePointer", "OLEDropMode", "MouseIcon"}));
}

TEST(ControlShadowOffsets, RepaintOnlyWithTheShadowOn) {
    sControl c;
    c.ctl.InitProperties();
    // The shadow is still off, so changing the offset causes no repaint.
    c.ctl.ShadowOffsetY(5);
    EXPECT_EQ(c.host.refreshes, 0);
    c.ctl.ShadowEnabled(true);
    c.host.ClearRecords();
    c.ctl.ShadowOffsetY(6);
    c.ctl.ShadowOpacity(20);
    // With the shadow on, the offset change and the opacity change repaint once each.
    EXPECT_EQ(c.host.refreshes, 2);
    EXPECT_EQ(c.host.changed, (std::vector<std::string>{"ShadowOffsetY", "ShadowOpacity"}));
    c.host.ClearRecords();
    // OffsetShadow sets both offsets with a single repaint and raises no property reports.
    c.ctl.OffsetShadow(9, -9); // a method, not a stored-setting change
    EXPECT_EQ(c.ctl.ShadowOffsetX(), 9);
    EXPECT_EQ(c.ctl.ShadowOffsetY(), -9);
    EXPECT_TRUE(c.host.changed.empty());
    EXPECT_EQ(c.host.refreshes, 1);
}

TEST(ControlRefresh, RereadsTheContainerScaleMode) {
    sControl c;
    c.ctl.InitProperties();
    // InitProperties takes the host's scale mode, which is twips in the test host by default.
    EXPECT_EQ(c.ctl.ContainerScaleMode(), kScaleTwips);
    // When the host cannot supply its scale mode, Refresh falls back to kScaleContainerNone and
    // still asks the host for one repaint.
    c.host.scaleModeReadable = false;
    c.ctl.Refresh();
    EXPECT_EQ(c.ctl.ContainerScaleMode(), kScaleContainerNone);
    EXPECT_EQ(c.host.refreshes, 1);
}

} // namespace
