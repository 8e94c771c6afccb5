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

// One window of a form as FixThemeSupport sees it: its handle and which kind of control it is.
enum class eControlKind { Other, Frame, CommandButton, OptionButton, CheckBox };
struct sThemedControl {
    HWND hwnd = nullptr;
    eControlKind kind = eControlKind::Other;
    int style = 0; // 1 = graphical (shows a picture)
};

// Repairs themed drawing of frames and graphical buttons. Returns false when common controls 6 are
// not in use. Only the version gate is in place: the subclassing of frames and graphical buttons
// arrives with themed redraw, and the only window so far has neither, so true means "nothing to do".
bool FixThemeSupport(const std::vector<sThemedControl>& controls) noexcept;

} // namespace theme
