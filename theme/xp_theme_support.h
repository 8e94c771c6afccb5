// Visual-style start-up and the two questions the rest of the program asks about themes:
// is version 6 of the common controls in use, and does this program draw themed controls now.
#pragma once
#include <cstdint>
#include <vector>

#include <windows.h>

namespace theme {

// Initialises the common controls for visual styles. Does its work once per process, however often
// it is called, and never lets a failure escape; callable before any window exists.
void InitVisualStyles() noexcept;

// True when the common-controls library in use reports major version 6 or higher.
bool IsComCtl6Loaded() noexcept;

class IThemedButton;

// One window of a form as FixThemeSupport sees it: its handle, which kind of control it is, and for
// graphical buttons the control whose properties (pictures, caption, value...) the paint reads.
enum class eControlKind { Other, Frame, CommandButton, OptionButton, CheckBox };
struct sThemedControl {
    HWND hwnd = nullptr;
    eControlKind kind = eControlKind::Other;
    int style = 0; // 1 = graphical (shows a picture)
    // Must outlive the window. nullptr: the window itself answers, and the button has no pictures.
    const IThemedButton* button = nullptr;
};

// Makes frames and graphical buttons (style 1) draw with the current theme by subclassing their
// windows for the rest of their life; other controls are left alone. Returns false, attaching
// nothing, when common controls 6 are not in use; true otherwise, also for an empty collection.
bool FixThemeSupport(const std::vector<sThemedControl>& controls) noexcept;

} // namespace theme
