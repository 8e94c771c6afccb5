// The clipboard as an image and file-name source. Real on Windows; the native build has no
// clipboard, so there it offers nothing.
#pragma once
#include "platform/picture.h"

#include <cstdint>
#include <vector>

namespace plat {

// True when the clipboard offers a bitmap, a device-independent bitmap, an enhanced metafile or a
// metafile picture.
bool ClipboardHasPicture() noexcept;
// The clipboard's picture as a picture object of its own (the clipboard keeps its data). A
// device-independent bitmap is preferred, then a bitmap, an enhanced metafile, a metafile.
cPicture ClipboardPicture() noexcept;
// A copy of the clipboard's file-list block (a DROPFILES header and its names). False when the
// clipboard cannot be opened or holds no file list.
bool ClipboardFileList(std::vector<uint8_t>& block) noexcept;

} // namespace plat
