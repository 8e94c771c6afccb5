// The main window's fixed layout. Every control takes the window's font; none declares its own.
#include "app/frm_main_layout.h"

#include "app/resource.h"

#include <cstring>

namespace app {

const char kMainCaption[] = "Quorvane - Velmora";
// The maker's page; a placeholder address until the real one is known.
const char kMakerPage[] = "https://www.facebook.com/quorvane";

const host::sFormLayout kMainFormLayout = {kMainCaption,
                                           kMainClientWidthTwips,
                                           kMainClientHeightTwips,
                                           /*centreOnScreen=*/true,
                                           "Verdana",
                                           /*6.75 pt*/ 675,
                                           /*bold=*/true,
                                           IDI_MAIN_WINDOW,
                                           IDC_POINTING_HAND};

namespace {

constexpr host::sControlLayout pvControl(const char* name, host::eControlKind kind, host::sTwipRect place,
                                         const char* caption = nullptr) {
    host::sControlLayout c = {name, kind, place};
    c.caption = caption;
    return c;
}

constexpr host::sControlLayout pvHidden(host::sControlLayout c) {
    c.visible = false;
    return c;
}

constexpr host::sControlLayout pvLabel(const char* name, host::sTwipRect place, const char* caption, bool autoSize) {
    host::sControlLayout c = pvControl(name, host::eControlKind::Label, place, caption);
    c.autoSize = autoSize;
    c.centredWrap = !autoSize;
    c.transparent = true;
    return c;
}

constexpr host::sControlLayout pvLink(host::sControlLayout c) {
    c.handCursor = true;
    c.clickable = true;
    return c;
}

constexpr host::sControlLayout pvColoured(host::sControlLayout c, uint32_t colour) {
    c.foreColour = colour;
    return c;
}

constexpr host::sControlLayout pvPicture(const char* name, host::sTwipRect place, int resourceId) {
    host::sControlLayout c = pvControl(name, host::eControlKind::Picture, place);
    c.resourceId = resourceId;
    return c;
}

using K = host::eControlKind;

} // namespace

// Timer1 (disabled, 100 ms, never enabled) is not a window and has no place; FrmMain holds it.
const host::sControlLayout kMainControls[] = {
    pvControl("Drive1", K::DriveList, {2550, 60, 1365, 300}),
    // Holds the double quote that "Set" puts around the fsutil path.
    pvHidden(pvControl("Text2", K::TextBox, {450, 30, 195, 210}, "\"")),
    pvControl("Command2", K::CommandButton, {3990, 60, 1365, 345}, "Set"),
    pvLink(pvPicture("Image2", {2520, 780, 240, 240}, IDR_LINK_PICTURE)),
    // Highlight colour: system colour 13.
    pvLink(pvColoured(pvLabel("Label4", {2790, 810, 2580, 180}, "Follow Quorvane on Facebook", true),
                      host::kSystemColour | 13)),
    // The logo control paints here on the form itself once it exists.
    pvControl("aicAlphaImage1", K::Windowless, {120, 90, 1920, 1920}),
    pvLabel("Label2", {1980, 1170, 3615, 795},
            "This small tool will set the dirty bit on a drive. At next reboot of the system Windows will check "
            "the drive for errors and repair any it finds then remove the dirty bit flag.",
            false),
    pvLabel("Label1", {2520, 480, 2775, 180}, "For Windows Xp/2003/Vista/2008/7", true),
};
const size_t kMainControlCount = sizeof kMainControls / sizeof kMainControls[0];

const host::sControlLayout* FindMainControl(const char* name) noexcept {
    for (const host::sControlLayout& c : kMainControls)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

} // namespace app
