// Clip boxes and system colours from GDI and user32.
#include "platform/window_paint.h"

#include <windows.h>

namespace plat {

int32_t ClipBox(hGdi dc, sRect& box) noexcept {
    RECT rc{};
    const int kind = ::GetClipBox(reinterpret_cast<HDC>(dc), &rc);
    if (kind == ERROR)
        return kRegionError;
    box = sRect{rc.left, rc.top, rc.right, rc.bottom};
    return kind;
}

uint32_t SysColor(int32_t index) noexcept { return ::GetSysColor(index); }

} // namespace plat
