// Picture objects and bitmap, metafile and icon handles, forwarded to OLE and GDI. Handles cross
// the seam as integers; OLE hands them out as 32-bit values, which are sign-extended back, as the
// system does for every GDI handle on 64-bit builds.
#include "platform/picture.h"

#include "platform/win32/scoped_com.h"
#include "platform/win32/scoped_dc.h"
#include "platform/win32/scoped_global.h"
#include "platform/win32/scoped_handles.h"

#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// These are casts only; nothing checks the object's kind.
IPicture* Pic(uintptr_t o) { return reinterpret_cast<IPicture*>(o); }
HDC Dc(hGdi h) { return reinterpret_cast<HDC>(h); }
HBITMAP Bmp(hGdi h) { return reinterpret_cast<HBITMAP>(h); }
// OLE_HANDLE is 32 bits, and casting through int32_t sign-extends it. On a 64-bit build,
// 0x80001234 becomes 0xFFFFFFFF80001234.
hGdi FromOle(OLE_HANDLE h) { return hGdi(intptr_t(int32_t(h))); }

using win32::cGlobalMem;
using win32::cScreenDC;

// The size a plain metafile handle does not carry: its window extent (the drawing's own units),
// taken as pixels of the screen and given in HIMETRIC. False when the metafile sets none.
bool pvMetafileExtent(HMETAFILE mf, LONG& cx, LONG& cy) {
    // The first call returns the size needed. 18 bytes is the metafile header's size, so anything
    // shorter has no records.
    const UINT size = ::GetMetaFileBitsEx(mf, 0, nullptr);
    if (size < 18)
        return false;
    std::vector<uint8_t> bits(size);
    if (::GetMetaFileBitsEx(mf, size, bits.data()) != size)
        return false;
    // Records follow the header: a 32-bit size in 16-bit words, a 16-bit function, parameters.
    size_t pos = size_t(bits[2] | (bits[3] << 8)) * 2;
    int32_t extX = 0, extY = 0;
    while (pos + 6 <= size) {
        const uint32_t words = uint32_t(bits[pos]) | (uint32_t(bits[pos + 1]) << 8) | (uint32_t(bits[pos + 2]) << 16) |
                               (uint32_t(bits[pos + 3]) << 24);
        const uint16_t function = uint16_t(bits[pos + 4] | (bits[pos + 5] << 8));
        // A record shorter than 3 words, or one running past the end, stops the scan. pos
        // therefore only moves forward and stays within the data.
        if (words < 3 || words > (size - pos) / 2)
            break;
        // The record stores height before width, each as a signed 16-bit value. A later record
        // overrides an earlier one.
        if (function == META_SETWINDOWEXT && words >= 5) {
            extY = int16_t(bits[pos + 6] | (bits[pos + 7] << 8));
            extX = int16_t(bits[pos + 8] | (bits[pos + 9] << 8));
        }
        pos += size_t(words) * 2;
    }
    if (extX == 0 || extY == 0)
        return false;
    cScreenDC screen;
    const int dpiX = ::GetDeviceCaps(screen.Get(), LOGPIXELSX), dpiY = ::GetDeviceCaps(screen.Get(), LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0)
        return false;
    // There are 2540 HIMETRIC units per inch: an extent of 1000 at 96 dpi gives MulDiv(1000, 2540,
    // 96) = 26458. Negative extents count by their size.
    cx = MulDiv(std::abs(extX), 2540, dpiX);
    cy = MulDiv(std::abs(extY), 2540, dpiY);
    return true;
}

// An enhanced metafile states its size in its header, in HIMETRIC. Some picture objects (Wine's)
// report 0 for such a picture; the header then answers instead.
bool pvEnhMetafileFrame(hGdi emf, RECT& frame) {
    ENHMETAHEADER header = {};
    if (!emf || !::GetEnhMetaFileHeader(reinterpret_cast<HENHMETAFILE>(emf), sizeof header, &header))
        return false;
    frame.left = header.rclFrame.left;
    frame.top = header.rclFrame.top;
    frame.right = header.rclFrame.right;
    frame.bottom = header.rclFrame.bottom;
    // An empty or inverted frame counts as having no size.
    return frame.right > frame.left && frame.bottom > frame.top;
}

} // namespace

// Each cPicture holds one reference to its object and drops it here.
cPicture::~cPicture() {
    if (m_obj)
        Pic(m_obj)->Release();
}

// The old object is released before the other's is taken over. A self-move leaves the object
// alone.
cPicture& cPicture::operator=(cPicture&& o) noexcept {
    if (this != &o) {
        if (m_obj)
            Pic(m_obj)->Release();
        m_obj = o.Release();
    }
    return *this;
}

// This adds a reference, so the caller's reference and the new cPicture's are dropped
// independently.
cPicture cPicture::Share(uintptr_t object) noexcept {
    if (!object)
        return cPicture();
    Pic(object)->AddRef();
    return cPicture(object);
}

int32_t cPicture::Type() const noexcept {
    SHORT type = PICTYPE_NONE;
    if (!m_obj || FAILED(Pic(m_obj)->get_Type(&type)))
        return kPicNone;
    // A negative type reads as kPicNone, the same as a failed query.
    return type < 0 ? kPicNone : type;
}

hGdi cPicture::Handle() const noexcept {
    OLE_HANDLE h = 0;
    if (!m_obj || FAILED(Pic(m_obj)->get_Handle(&h)))
        return 0;
    return FromOle(h);
}

int32_t cPicture::Width() const noexcept {
    OLE_XSIZE_HIMETRIC v = 0;
    if (!m_obj || FAILED(Pic(m_obj)->get_Width(&v)))
        return 0;
    // The size is in HIMETRIC. For example, an enhanced metafile that reports 0 but whose frame
    // runs from 0 to 21000 gives 21000.
    if (v == 0 && Type() == kPicEnhMetafile) {
        RECT frame;
        if (pvEnhMetafileFrame(Handle(), frame))
            v = frame.right - frame.left;
    }
    return v;
}

int32_t cPicture::Height() const noexcept {
    OLE_YSIZE_HIMETRIC v = 0;
    if (!m_obj || FAILED(Pic(m_obj)->get_Height(&v)))
        return 0;
    if (v == 0 && Type() == kPicEnhMetafile) {
        RECT frame;
        if (pvEnhMetafileFrame(Handle(), frame))
            v = frame.bottom - frame.top;
    }
    return v;
}

bool cPicture::Render(hGdi dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t xSrc, int32_t ySrc, int32_t cxSrc,
                      int32_t cySrc) const noexcept {
    if (!m_obj || !dc)
        return false;
    // No bounds rectangle is passed. The source rectangle is in the picture's HIMETRIC units.
    return SUCCEEDED(Pic(m_obj)->Render(Dc(dc), x, y, cx, cy, xSrc, ySrc, cxSrc, cySrc, nullptr));
}

bool HasPictureLoader() noexcept { return true; }

cPicture LoadPictureFromBytes(const uint8_t* bytes, size_t count) noexcept {
    // Empty input, or a count past 0x7FFFFFFF, gives an empty picture without calling OLE.
    if (!bytes || count == 0 || count > 0x7FFFFFFF)
        return cPicture();
    cGlobalMem mem(::GlobalAlloc(GMEM_MOVEABLE, count));
    if (!mem.Get())
        return cPicture();
    {
        // The block is unlocked at the end of this scope, before the stream takes it over.
        const win32::cGlobalLock lock(mem.Get());
        if (!lock.Data())
            return cPicture();
        std::memcpy(lock.Data(), bytes, count);
    }
    win32::cComPtr<IStream> stream;
    // TRUE gives the block to the stream. If stream creation fails, mem still frees the block.
    if (FAILED(::CreateStreamOnHGlobal(mem.Get(), TRUE, stream.Out())) || !stream)
        return cPicture();
    mem.Release(); // the stream frees the block when it goes
    void* pic = nullptr;
    const HRESULT hr = ::OleLoadPicture(stream.Get(), 0, FALSE, IID_IPicture, &pic);
    // Bytes OLE cannot read as a picture give an empty cPicture.
    if (FAILED(hr) || !pic)
        return cPicture();
    return cPicture(reinterpret_cast<uintptr_t>(pic));
}

// With fOwn TRUE, the picture destroys the handle when its last reference goes, so after success
// the caller must not delete the handle. For an unknown type, or on failure, the handle stays the
// caller's.
cPicture PictureOwningHandle(hGdi handle, int32_t type) noexcept {
    if (!handle)
        return cPicture();
    PICTDESC pd = {};
    pd.cbSizeofstruct = sizeof(PICTDESC);
    pd.picType = UINT(type);
    switch (type) {
    case kPicBitmap:
        pd.bmp.hbitmap = Bmp(handle);
        break;
    case kPicMetafile: {
        LONG cx = 0, cy = 0;
        // When the metafile sets no extent, the picture gets a size of 0 by 0.
        pvMetafileExtent(reinterpret_cast<HMETAFILE>(handle), cx, cy);
        pd.wmf.hmeta = reinterpret_cast<HMETAFILE>(handle);
        pd.wmf.xExt = cx;
        pd.wmf.yExt = cy;
        break;
    }
    case kPicIcon:
        pd.icon.hicon = reinterpret_cast<HICON>(handle);
        break;
    case kPicEnhMetafile:
        pd.emf.hemf = reinterpret_cast<HENHMETAFILE>(handle);
        break;
    default:
        return cPicture();
    }
    void* pic = nullptr;
    if (FAILED(::OleCreatePictureIndirect(&pd, IID_IPicture, TRUE, &pic)) || !pic)
        return cPicture();
    return cPicture(reinterpret_cast<uintptr_t>(pic));
}

void ScreenTwipsPerPixel(double& x, double& y) noexcept {
    // 15 twips per pixel (the value at 96 dpi) stands when the screen cannot be asked. At 1440
    // twips per inch, 120 dpi gives 12.
    x = y = 15.0;
    cScreenDC screen;
    if (!screen.Get())
        return;
    const int dpiX = ::GetDeviceCaps(screen.Get(), LOGPIXELSX), dpiY = ::GetDeviceCaps(screen.Get(), LOGPIXELSY);
    if (dpiX > 0)
        x = 1440.0 / dpiX;
    if (dpiY > 0)
        y = 1440.0 / dpiY;
}

int32_t GdiObjectType(hGdi handle) noexcept {
    if (!handle)
        return 0;
    // Returns the OBJ_ kind, or 0 for a handle that is not a GDI object.
    return int32_t(::GetObjectType(reinterpret_cast<HGDIOBJ>(handle)));
}

bool DescribeBitmap(hGdi bitmap, sBitmapDesc& out) noexcept {
    out = sBitmapDesc{};
    if (!bitmap || ::GetObjectType(reinterpret_cast<HGDIOBJ>(bitmap)) != OBJ_BITMAP)
        return false;
    DIBSECTION ds = {};
    // GetObject fills a whole DIBSECTION only for a DIB section. A device-dependent bitmap returns
    // sizeof(BITMAP) and null bits.
    const int got = ::GetObject(reinterpret_cast<HGDIOBJ>(bitmap), sizeof(ds), &ds);
    if (got < int(sizeof(BITMAP)))
        return false;
    out.width = ds.dsBm.bmWidth;
    // The height is reported as positive for both bottom-up and top-down bitmaps; topDown carries
    // the direction.
    out.height = ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
    out.widthBytes = ds.dsBm.bmWidthBytes;
    out.bitsPixel = ds.dsBm.bmBitsPixel;
    out.bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    out.topDown = got == int(sizeof(DIBSECTION)) && ds.dsBmih.biHeight < 0;
    return out.width > 0 && out.height > 0;
}

// dst must hold height rows of width * 4 bytes, bottom row first. The result is true if any line
// was copied.
bool ReadBitmap32(hGdi bitmap, int32_t width, int32_t height, uint8_t* dst) noexcept {
    if (!bitmap || !dst || width <= 0 || height <= 0)
        return false;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height; // bottom-up, like the buffer
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    cScreenDC screen;
    return ::GetDIBits(screen.Get(), Bmp(bitmap), 0, UINT(height), dst, &bi, DIB_RGB_COLORS) > 0;
}

bool ReadBitmap1(hGdi bitmap, int32_t width, int32_t height, uint8_t* dst) noexcept {
    if (!bitmap || !dst || width <= 0 || height <= 0)
        return false;
    // Room for the two palette entries after the header: black for clear bits, white for set ones.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } bi = {};
    bi.header.biSize = sizeof(BITMAPINFOHEADER);
    bi.header.biWidth = width;
    // Rows come out bottom-up, each padded to 32 bits, so width 10 takes 4 bytes per row.
    bi.header.biHeight = height;
    bi.header.biPlanes = 1;
    bi.header.biBitCount = 1;
    bi.header.biCompression = BI_RGB;
    // colors[0] stays black from the zeroing above.
    bi.colors[1].rgbBlue = bi.colors[1].rgbGreen = bi.colors[1].rgbRed = 255;
    cScreenDC screen;
    return ::GetDIBits(screen.Get(), Bmp(bitmap), 0, UINT(height), dst, reinterpret_cast<BITMAPINFO*>(&bi),
                       DIB_RGB_COLORS) > 0;
}

bool BlitBitmap(hGdi dc, hGdi bitmap, int32_t width, int32_t height) noexcept {
    if (!dc || !bitmap)
        return false;
    // The memory DC matches dc so the bitmap can be selected into it. A bitmap already selected
    // into another DC cannot be selected here, and Ok() then fails.
    const win32::cMemDC mem(::CreateCompatibleDC(Dc(dc)));
    if (!mem)
        return false;
    // select is destroyed before mem, by reverse declaration order.
    const win32::cSelect select(mem.Get(), Bmp(bitmap));
    return select.Ok() && ::BitBlt(Dc(dc), 0, 0, width, height, mem.Get(), 0, 0, SRCCOPY) != FALSE;
}

cIconInfo::~cIconInfo() { pvFree(); }

// Bitmaps from an earlier Read are deleted first. GetIconInfo hands out bitmaps that this object
// then owns and deletes in pvFree. A monochrome icon has no color bitmap, and its mask holds both
// halves.
bool cIconInfo::Read(hGdi icon) noexcept {
    pvFree();
    if (!icon)
        return false;
    ICONINFO ii = {};
    if (!::GetIconInfo(reinterpret_cast<HICON>(icon), &ii))
        return false;
    // fIcon is false for a cursor.
    m_isIcon = ii.fIcon != FALSE;
    m_color = reinterpret_cast<hGdi>(ii.hbmColor);
    m_mask = reinterpret_cast<hGdi>(ii.hbmMask);
    return true;
}

void cIconInfo::pvFree() noexcept {
    if (m_color)
        ::DeleteObject(Bmp(m_color));
    if (m_mask)
        ::DeleteObject(Bmp(m_mask));
    m_color = 0;
    m_mask = 0;
    // The empty state reads as an icon.
    m_isIcon = true;
}

bool DrawIconAt(hGdi dc, hGdi icon) noexcept {
    if (!dc || !icon)
        return false;
    // Sizes of 0 draw the icon at its own size; DrawIcon would stretch it to the system's.
    return ::DrawIconEx(Dc(dc), 0, 0, reinterpret_cast<HICON>(icon), 0, 0, 0, nullptr, DI_NORMAL) != FALSE;
}

} // namespace plat
