// The native build has no picture objects and no bitmap, metafile or icon handles: every call
// reports failure, and the readers fall back to their own decoders or give no image.
#include "platform/picture.h"

namespace plat {

cPicture::~cPicture() = default;
cPicture& cPicture::operator=(cPicture&& o) noexcept {
    m_obj = o.Release();
    return *this;
}
cPicture cPicture::Share(uintptr_t) noexcept { return cPicture(); }
int32_t cPicture::Type() const noexcept { return kPicNone; }
hGdi cPicture::Handle() const noexcept { return 0; }
int32_t cPicture::Width() const noexcept { return 0; }
int32_t cPicture::Height() const noexcept { return 0; }
bool cPicture::Render(hGdi, const sArea&, const sArea&) const noexcept { return false; }

bool HasPictureLoader() noexcept { return false; }
cPicture LoadPictureFromBytes(const uint8_t*, size_t) noexcept { return cPicture(); }
cPicture PictureOwningHandle(hGdi, int32_t) noexcept { return cPicture(); }
void ScreenTwipsPerPixel(double& x, double& y) noexcept { x = y = 15.0; }

int32_t GdiObjectType(hGdi) noexcept { return 0; }
bool DescribeBitmap(hGdi, sBitmapDesc&) noexcept { return false; }
bool ReadBitmap32(hGdi, int32_t, int32_t, uint8_t*) noexcept { return false; }
bool ReadBitmap1(hGdi, int32_t, int32_t, uint8_t*) noexcept { return false; }
bool BlitBitmap(hGdi, hGdi, int32_t, int32_t) noexcept { return false; }

cIconInfo::~cIconInfo() = default;
bool cIconInfo::Read(hGdi) noexcept { return false; }
void cIconInfo::pvFree() noexcept {}
bool DrawIconAt(hGdi, hGdi) noexcept { return false; }

} // namespace plat
