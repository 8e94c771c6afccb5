// Picture objects from bytes and handles: bounds first, then the platform does the work.
#include "formats/picture_helpers.h"

plat::cPicture PictureFromBytes(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count) noexcept {
    if (offset < 0 || count <= 0 || size_t(offset) > bytes.size() || size_t(count) > bytes.size() - size_t(offset))
        return plat::cPicture();
    return plat::LoadPictureFromBytes(bytes.data() + offset, size_t(count));
}

plat::cPicture PictureFromHandle(plat::hGdi handle, int32_t type) noexcept {
    if (!handle)
        return plat::cPicture();
    return plat::PictureOwningHandle(handle, type);
}
