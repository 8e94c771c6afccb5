// The native build has no GDI+ and no windows: every GDI+ call reports it unavailable, and no
// guard is ever made.
#include "platform/gdiplus.h"

namespace plat {

// Always false here, so callers take their non-GDI+ paths.
bool GdiplusPresent() noexcept { return false; }
// The token is zeroed, so a later GdiplusShutdown gets a zero token.
int GdiplusStartup(uint32_t& token) noexcept {
    token = 0;
    return kGdipUnavailable;
}
void GdiplusShutdown(uint32_t) noexcept {}
// Returns a value-initialised sGdiplusCounts, since nothing here is ever counted.
sGdiplusCounts GdiplusCallCounts() noexcept { return sGdiplusCounts{}; }

// Like each Gdip call in this file, this fails with kGdipUnavailable; the out handle is set to 0
// so callers never hold a leftover value.
int GdipCreateBitmapFromScan0(int32_t, int32_t, int32_t, uint8_t*, hGdipImage& bitmap) noexcept {
    bitmap = 0;
    return kGdipUnavailable;
}
// Calls that take a handle ignore it, whatever its value.
int GdipImageRotateFlip(hGdipImage, int32_t) noexcept { return kGdipUnavailable; }
int GdipDisposeImage(hGdipImage) noexcept { return kGdipUnavailable; }
int GdipLoadImageFromFile(const std::string&, hGdipImage& image) noexcept {
    image = 0;
    return kGdipUnavailable;
}
int GdipLoadImageFromBytes(const std::vector<uint8_t>&, size_t, hGdipImage& image) noexcept {
    image = 0;
    return kGdipUnavailable;
}
int GdipGetImageBounds(hGdipImage, float&, float&, float&, float&) noexcept { return kGdipUnavailable; }
// encoders is emptied, so no stale list survives the failed query.
int GdipGetImageEncoders(std::vector<sGdipEncoder>& encoders) noexcept {
    encoders.clear();
    return kGdipUnavailable;
}
int GdipSaveImageToFile(hGdipImage, const std::string&, const uint8_t*) noexcept { return kGdipUnavailable; }
int GdipSaveImageToBytes(hGdipImage, const uint8_t*, std::vector<uint8_t>&) noexcept { return kGdipUnavailable; }
int GdipCreateFromHDC(hGdi, hGdipGraphics& graphics) noexcept {
    graphics = 0;
    return kGdipUnavailable;
}
int GdipDeleteGraphics(hGdipGraphics) noexcept { return kGdipUnavailable; }
int GdipSetInterpolationMode(hGdipGraphics, int32_t) noexcept { return kGdipUnavailable; }
int GdipRotateWorldTransform(hGdipGraphics, float, int32_t) noexcept { return kGdipUnavailable; }
int GdipTranslateWorldTransform(hGdipGraphics, float, float, int32_t) noexcept { return kGdipUnavailable; }
int GdipDrawImageRectRectI(hGdipGraphics, hGdipImage, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                           int32_t, hGdipAttributes) noexcept {
    return kGdipUnavailable;
}
int GdipCreateImageAttributes(hGdipAttributes& attributes) noexcept {
    attributes = 0;
    return kGdipUnavailable;
}
int GdipDisposeImageAttributes(hGdipAttributes) noexcept { return kGdipUnavailable; }
int GdipSetImageAttributesColorMatrix(hGdipAttributes, const float*) noexcept { return kGdipUnavailable; }

// With no window hierarchy, a window is its own top-level window.
hWindow TopLevelWindow(hWindow window) noexcept { return window; }
// No guard is ever installed, so none is reported and installing one fails.
bool HasGdiplusGuard(hWindow) noexcept { return false; }
bool InstallGdiplusGuard(hWindow, uint32_t) noexcept { return false; }

} // namespace plat
