// The reader helpers that make picture objects: from bytes through the system picture loader, and
// from GDI handles. Kept apart from the other helpers because only these need the picture seam.
#pragma once
#include "platform/picture.h"

#include <cstdint>
#include <vector>

// A picture object loaded from `count` bytes of `bytes` starting at `offset`; empty when the range
// is not inside the array or the system cannot read the bytes (always empty without a loader).
plat::cPicture PictureFromBytes(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count) noexcept;

// Wraps a handle into a picture object of `type` that owns it: releasing the picture destroys the
// handle. Empty on failure, and the handle is then still the caller's.
plat::cPicture PictureFromHandle(plat::hGdi handle, int32_t type) noexcept;
