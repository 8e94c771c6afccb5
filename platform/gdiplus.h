// GDI+ through its flat interface, loaded at run time, and the guard window that shuts a shared
// GDI+ instance down after its form is gone. The native build has no GDI+: every call fails.
// Statuses are GDI+'s own (0 = Ok); tokens are 32-bit values the seam hands out (0 = none).
#pragma once
#include "platform/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using hGdipImage = uintptr_t;      // GpImage* / GpBitmap*
using hGdipGraphics = uintptr_t;   // GpGraphics*
using hGdipAttributes = uintptr_t; // GpImageAttributes*
using hWindow = uintptr_t;         // HWND

constexpr int kGdipOk = 0;
constexpr int kGdipUnavailable = 18; // GdiplusNotInitialized: the library or the function is missing

// True when gdiplus.dll loads and exports GdiplusStartup.
bool GdiplusPresent() noexcept;
// Version 1, no debug callback, background thread and external codecs not suppressed. On success
// `token` is non-zero; on failure it is 0.
int GdiplusStartup(uint32_t& token) noexcept;
void GdiplusShutdown(uint32_t token) noexcept;

// Every GdiplusStartup and GdiplusShutdown that reached GDI+ in this process, for tests.
struct sGdiplusCounts {
    uint32_t startups = 0;
    uint32_t shutdowns = 0;
    uint32_t imageLoads = 0; // images asked of GDI+, from a file or from bytes
};
sGdiplusCounts GdiplusCallCounts() noexcept;

// The bitmap shares the caller's pixels (32 bpp premultiplied, positive stride: bottom-up memory
// seen as top-down, hence the flip callers make).
int GdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, uint8_t* scan0,
                              hGdipImage& bitmap) noexcept;
int GdipImageRotateFlip(hGdipImage image, int32_t rotateFlipType) noexcept;
int GdipDisposeImage(hGdipImage image) noexcept;
int GdipLoadImageFromFile(const std::string& fileName, hGdipImage& image) noexcept;
// Loads from a memory stream over a copy of bytes[start ..].
int GdipLoadImageFromBytes(const std::vector<uint8_t>& bytes, size_t start, hGdipImage& image) noexcept;
int GdipGetImageBounds(hGdipImage image, float& x, float& y, float& width, float& height) noexcept;

// The encoder list as GDI+ gives it: one record per encoder with its class identifier and MIME type.
struct sGdipEncoder {
    uint8_t clsid[16];
    std::string mimeType; // converted from the record's UTF-16 text
};
int GdipGetImageEncoders(std::vector<sGdipEncoder>& encoders) noexcept;
int GdipSaveImageToFile(hGdipImage image, const std::string& fileName, const uint8_t clsid[16]) noexcept;
// Saves into a growable memory stream and copies the stream's whole memory into `out`.
int GdipSaveImageToBytes(hGdipImage image, const uint8_t clsid[16], std::vector<uint8_t>& out) noexcept;

int GdipCreateFromHDC(hGdi dc, hGdipGraphics& graphics) noexcept;
int GdipDeleteGraphics(hGdipGraphics graphics) noexcept;
int GdipSetInterpolationMode(hGdipGraphics graphics, int32_t mode) noexcept;
int GdipRotateWorldTransform(hGdipGraphics graphics, float angle, int32_t order) noexcept;
int GdipTranslateWorldTransform(hGdipGraphics graphics, float dx, float dy, int32_t order) noexcept;
int GdipDrawImageRectRectI(hGdipGraphics graphics, hGdipImage image, int32_t dstX, int32_t dstY, int32_t dstWidth,
                           int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                           hGdipAttributes attributes) noexcept;

int GdipCreateImageAttributes(hGdipAttributes& attributes) noexcept;
int GdipDisposeImageAttributes(hGdipAttributes attributes) noexcept;
// Colour adjustment of bitmaps (ColorAdjustTypeBitmap), enabled, the matrix as colour and grey
// matrix, default flags. `matrix` is 5 x 5 in GDI+'s row order.
int GdipSetImageAttributesColorMatrix(hGdipAttributes attributes, const float matrix[25]) noexcept;

// --- owners ---

// What the calls above create, released with the matching call however a scope is left. They
// cannot be copied: a copy would release twice.
template <typename H, int (*Free)(H) noexcept> class cGdipOwner {
public:
    cGdipOwner() noexcept = default;
    ~cGdipOwner() { Reset(); }
    cGdipOwner(const cGdipOwner&) = delete;
    cGdipOwner& operator=(const cGdipOwner&) = delete;
    H Get() const noexcept { return m_h; }
    H& Out() noexcept { return m_h; } // for the call that makes it, only while empty
    void Reset() noexcept {
        if (m_h)
            Free(m_h);
        m_h = 0;
    }

private:
    H m_h = 0;
};
using cGdipImage = cGdipOwner<hGdipImage, GdipDisposeImage>;
using cGdipGraphics = cGdipOwner<hGdipGraphics, GdipDeleteGraphics>;
using cGdipAttributes = cGdipOwner<hGdipAttributes, GdipDisposeImageAttributes>;

// The GDI+ instance of one scope: the caller's running one (a non-zero token, never shut down
// here), or one started here and shut down when the scope ends.
class cGdiplusSession {
public:
    cGdiplusSession() noexcept = default;
    ~cGdiplusSession() {
        if (m_started)
            GdiplusShutdown(m_token);
    }
    cGdiplusSession(const cGdiplusSession&) = delete;
    cGdiplusSession& operator=(const cGdiplusSession&) = delete;
    void Use(uint32_t token) noexcept { m_token = token; }
    bool Start() noexcept {
        m_started = GdiplusStartup(m_token) == kGdipOk;
        return m_started;
    }
    uint32_t Token() const noexcept { return m_token; }

private:
    uint32_t m_token = 0;
    bool m_started = false;
};

// --- the guard of a shared GDI+ instance ---

// Follows parents, then owners, to the top-level window; 0 for 0.
hWindow TopLevelWindow(hWindow window) noexcept;
// True when `topLevel` already has a guard window among its children.
bool HasGdiplusGuard(hWindow topLevel) noexcept;
// Creates the hidden guard child of `topLevel` for `token`. When the top-level window is destroyed
// and its outermost WM_DESTROY has returned, the guard starts a 50 ms timer whose first tick shuts
// GDI+ down with the token. False when the guard could not be made (GDI+ then stays running).
bool InstallGdiplusGuard(hWindow topLevel, uint32_t token) noexcept;

} // namespace plat
