// Pictures stored in the program's resources as image files (GIF, BMP, JPEG), turned into bitmaps
// through the system's picture loader.
#pragma once
#include "platform/win32/scoped_handles.h"

namespace host {

// A bitmap of the RCDATA resource `id`; empty when the resource is missing or not a picture.
win32::cBitmap LoadPictureResource(HINSTANCE module, int id) noexcept;

} // namespace host
