// What a windowless control asks of the system while it paints: the part of the device context it
// may draw on, and the colours of the system's colour scheme.
#pragma once
#include "platform/gdi.h"

#include <cstdint>

namespace plat {

// The smallest rectangle around the drawable part of a DC, in its logical coordinates (GetClipBox).
// The region kind, kRegionError when it cannot be had.
int32_t ClipBox(hGdi dc, sRect& box) noexcept;
// The current colour 0x00BBGGRR of a system colour index (GetSysColor).
uint32_t SysColor(int32_t index) noexcept;

} // namespace plat
