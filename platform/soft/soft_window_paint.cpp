// The native build's clip boxes and system colours. Its DCs have no clip regions or origins, so the
// drawable part is the selected bitmap; the colours are those of the usual Windows scheme.
#include "platform/soft/soft_gdi.h"
#include "platform/window_paint.h"

namespace plat {

int32_t ClipBox(hGdi dc, sRect& box) noexcept {
    const soft::cSoftBitmap* bmp = soft::SelectedBitmap(dc);
    if (!bmp)
        return kRegionError;
    box = sRect{0, 0, bmp->width, bmp->height};
    return bmp->width > 0 && bmp->height > 0 ? kSimpleRegion : kNullRegion;
}

uint32_t SysColor(int32_t index) noexcept {
    // COLOR_SCROLLBAR (0) to COLOR_MENUBAR (30), as 0x00BBGGRR.
    static const uint32_t kColors[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
        0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
    };
    if (index < 0 || index >= int32_t(sizeof kColors / sizeof kColors[0]))
        return 0;
    return kColors[index];
}

} // namespace plat
