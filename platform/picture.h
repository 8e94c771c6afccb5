// System picture objects and GDI bitmap, metafile and icon handles as image sources. Real on
// Windows; the native build has none of them, so there every call reports failure or nothing.
#pragma once
#include "platform/gdi.h"

#include <cstddef>
#include <cstdint>

namespace plat {

// One reference to a system picture object, released when its owner goes. Picture types: 0 none,
// 1 bitmap, 2 metafile, 3 icon, 4 enhanced metafile. Sizes are in HIMETRIC (0.01 mm).
class cPicture {
public:
    cPicture() noexcept = default;
    explicit cPicture(uintptr_t object) noexcept : m_obj(object) {} // takes over one reference
    ~cPicture();
    cPicture(const cPicture&) = delete;
    cPicture& operator=(const cPicture&) = delete;
    cPicture(cPicture&& o) noexcept : m_obj(o.Release()) {}
    cPicture& operator=(cPicture&& o) noexcept;

    // A new reference to an object someone else holds (the caller keeps theirs).
    static cPicture Share(uintptr_t object) noexcept;

    bool Empty() const noexcept { return m_obj == 0; }
    uintptr_t Get() const noexcept { return m_obj; }
    uintptr_t Release() noexcept {
        const uintptr_t o = m_obj;
        m_obj = 0;
        return o;
    }

    int32_t Type() const noexcept;
    hGdi Handle() const noexcept;
    int32_t Width() const noexcept;
    int32_t Height() const noexcept;
    // Draws the `from` part of the picture, in HIMETRIC, into `to` on `dc`, in pixels.
    bool Render(hGdi dc, const sArea& to, const sArea& from) const noexcept;

private:
    uintptr_t m_obj = 0;
};

constexpr int32_t kPicNone = 0;
constexpr int32_t kPicBitmap = 1;
constexpr int32_t kPicMetafile = 2;
constexpr int32_t kPicIcon = 3;
constexpr int32_t kPicEnhMetafile = 4;

// True where the system can turn bitmap, JPEG, icon and metafile bytes into picture objects.
bool HasPictureLoader() noexcept;
// The system picture loader over a copy of the bytes; empty when it cannot read them.
cPicture LoadPictureFromBytes(const uint8_t* bytes, size_t count) noexcept;
// Wraps a handle into a picture object of the given type that owns it: releasing the picture
// destroys the handle. Empty (and the handle left alone) on failure.
cPicture PictureOwningHandle(hGdi handle, int32_t type) noexcept;
// Display twips per pixel, horizontally and vertically (15 at 96 dots per inch).
void ScreenTwipsPerPixel(double& x, double& y) noexcept;

constexpr int32_t kObjBitmap = 7;
constexpr int32_t kObjMetafile = 9;
constexpr int32_t kObjEnhMetafile = 13;
// GetObjectType of a handle: 7 bitmap, 9 metafile, 13 enhanced metafile, 0 unknown.
int32_t GdiObjectType(hGdi handle) noexcept;

struct sBitmapDesc {
    int32_t width = 0;
    int32_t height = 0; // always positive
    int32_t widthBytes = 0;
    int32_t bitsPixel = 0;
    const uint8_t* bits = nullptr; // DIB sections only
    bool topDown = false;          // a DIB section whose first row in memory is the top one
};
// GetObject of a bitmap handle.
bool DescribeBitmap(hGdi bitmap, sBitmapDesc& out) noexcept;
// GetDIBits into `dst`: width x height pixels, 32 bits, rows bottom-up. False when nothing was read.
bool ReadBitmap32(hGdi bitmap, int32_t width, int32_t height, uint8_t* dst) noexcept;
// GetDIBits into `dst` as 1 bit per pixel with the palette {black, white}: rows bottom-up, each
// padded to 4 bytes.
bool ReadBitmap1(hGdi bitmap, int32_t width, int32_t height, uint8_t* dst) noexcept;
// Copies a bitmap's top-left width x height pixels into `dc` at (0, 0) with BitBlt.
bool BlitBitmap(hGdi dc, hGdi bitmap, int32_t width, int32_t height) noexcept;

// The colour and mask bitmaps of an icon or cursor handle (GetIconInfo); this object deletes them.
class cIconInfo {
public:
    cIconInfo() noexcept = default;
    ~cIconInfo();
    cIconInfo(const cIconInfo&) = delete;
    cIconInfo& operator=(const cIconInfo&) = delete;
    bool Read(hGdi icon) noexcept;
    bool IsIcon() const noexcept { return m_isIcon; }
    hGdi Color() const noexcept { return m_color; } // 0 for a monochrome icon
    hGdi Mask() const noexcept { return m_mask; }

private:
    void pvFree() noexcept;
    bool m_isIcon = true;
    hGdi m_color = 0;
    hGdi m_mask = 0;
};
// DrawIcon at (0, 0) of `dc`.
bool DrawIconAt(hGdi dc, hGdi icon) noexcept;

} // namespace plat
