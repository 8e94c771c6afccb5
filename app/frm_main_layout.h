// FrmMain as data: the window and its controls in twips, in the order the window creates them.
// Kept apart from the window code so that tests can check placement without a window.
#pragma once
#include "host/form.h"

namespace app {

constexpr int kMainClientWidthTwips = 5670;  // 378 pixels at 96 DPI
constexpr int kMainClientHeightTwips = 2040; // 136 pixels at 96 DPI
extern const char kMainCaption[];
extern const char kMakerPage[];

extern const host::sFormLayout kMainFormLayout;
extern const host::sControlLayout kMainControls[];
extern const size_t kMainControlCount;

// The table entry of a control, by name; nullptr when there is none.
const host::sControlLayout* FindMainControl(const char* name) noexcept;

} // namespace app
