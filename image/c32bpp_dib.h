// c32bppDIB: one image as 32-bit premultiplied BGRA pixels, rows bottom-up, in a DIB section
// (plain memory natively), with the facts the rest of the system needs about it.
#pragma once
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "platform/resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {
struct sDraw;
}

class c32bppDIB final : public IImageBuffer {
public:
    enum : uint32_t {
        flagAlphaBlendOn = 0x01,
        flagGDIplusOn = 0x02,
        flagAlphaBlendUsable = 0x08,
        flagWin9x = 0x10,
        flagNoGDIplus = 0x20,
    };

    c32bppDIB() noexcept;
    ~c32bppDIB();
    c32bppDIB(const c32bppDIB&) = delete;
    c32bppDIB& operator=(const c32bppDIB&) = delete;

    // --- buffer state ---
    bool InitializeDIB(int32_t width, int32_t height) noexcept override;
    void DestroyDIB() noexcept override;
    void EraseDIB() noexcept;
    plat::hGdi LoadDIBinDC(bool bLoad) noexcept override;
    void ManageOwnDC(bool bManage) noexcept;
    bool ManageOwnDC() const noexcept { return m_manageOwnDC; }

    plat::hGdi Handle() const noexcept override { return m_dib.handle; }
    uint8_t* BitsPointer() const noexcept override { return m_dib.bits; }
    int32_t Width() const noexcept override { return m_width; }
    int32_t Height() const noexcept override { return m_height; }
    int32_t scanWidth() const noexcept override { return m_width * 4; }
    int32_t ImageType() const noexcept override { return m_imageType; }
    void SetImageType(int32_t value) noexcept override { m_imageType = value; }
    bool Alpha() const noexcept override { return m_alpha; }
    void SetAlpha(bool value) noexcept override { m_alpha = value; }
    bool HighQualityInterpolation() const noexcept { return m_highQuality; }
    void HighQualityInterpolation(bool value) noexcept { m_highQuality = value; }
    uint32_t gdiToken() const noexcept { return m_gdiToken; }
    void gdiToken(uint32_t token) noexcept { m_gdiToken = token; }
    uint32_t StateFlags() const noexcept { return m_stateFlags; }
    plat::hGdi OwnDC() const noexcept { return m_ownDC; }
    plat::hGdi PrevBitmap() const noexcept { return m_prevBitmap; }

    bool isAlphaBlendFriendly() const noexcept { return (m_stateFlags & flagAlphaBlendOn) != 0; }
    void isAlphaBlendFriendly(bool enabled) noexcept;
    bool isGDIplusEnabled() const noexcept { return (m_stateFlags & flagGDIplusOn) != 0; }
    // Switching on proves GDI+ starts; the proof is made once per process and its answer kept.
    void isGDIplusEnabled(bool enabled) noexcept;
    bool isZlibEnabled() const noexcept;

    // Bounds for every load that follows (sLoadLimits: by default only the buffer's own). A load
    // whose image would pass them is refused before anything large is allocated for it, and then
    // LoadRefusedBySize tells so, with the size the source declared.
    void SetLoadLimits(const sLoadLimits& limits) noexcept { m_limits = limits; }
    const sLoadLimits& LoadLimits() const noexcept { return m_limits; }
    bool AllowsImage(int64_t width, int64_t height, uint64_t workBytes = 0) noexcept override;
    bool LoadRefusedBySize() const noexcept { return m_refusedWidth != 0; }
    int64_t RefusedWidth() const noexcept { return m_refusedWidth; }
    int64_t RefusedHeight() const noexcept { return m_refusedHeight; }

    const std::vector<uint8_t>& OriginalBytes() const noexcept { return m_originalBytes; }
    bool SetOriginalBytes(const std::vector<uint8_t>& bytes) noexcept;

    // --- loading ---
    bool LoadPicture_File(const std::string& FileName, int32_t iconCx = 0, int32_t iconCy = 0, bool SaveFormat = false,
                          int32_t iconBitDepth = 32) noexcept;
    bool LoadPicture_Stream(const std::vector<uint8_t>& inStream, int32_t iconCx = 0, int32_t iconCy = 0,
                            int32_t streamStart = 0, int32_t streamLength = 0, bool SaveFormat = false,
                            int32_t iconBitDepth = 32) noexcept;
    bool LoadPicture_FromOrignalFormat(int32_t iconCx = 0, int32_t iconCy = 0, int32_t iconBitDepth = 32) noexcept;
    // (the other image sources of the loading pipeline follow here)
    // ResSection names a custom resource type (its bytes are read as a byte source) or, as a
    // number, a picture resource: 0 bitmap, 1 icon, 2 cursor. A module of 0 is the program itself.
    bool LoadPicture_Resource(const plat::sResName& ResIndex, const plat::sResName& ResSection,
                              plat::hModule resourceModule = 0, int32_t iconCx = 0, int32_t iconCy = 0,
                              int32_t streamStart = 0, int32_t streamLength = 0, int32_t iconBitDepth = 32) noexcept;
    bool LoadPicture_StdPicture(const plat::cPicture& Picture) noexcept;
    // A bitmap, icon or cursor handle stays the caller's; a metafile handle is consumed.
    bool LoadPicture_ByHandle(plat::hGdi Handle) noexcept;
    bool LoadPicture_ClipBoard() noexcept;
    // The images an icon or cursor source offers: width, height, bit depth and colour code each.
    struct sIconSize {
        int32_t width, height, bitDepth, colors;
    };
    int32_t SourceIconSizes(std::vector<sIconSize>& sizeArray) const noexcept;
    // Colour code of a bit depth as the size table reports it: 2, 4, 16, 256, 0xFFFF00 (up to 23
    // bits), 0xFF000000 (24 bits) or -1 (deeper).
    static int32_t IconColorCode(int32_t bitDepth) noexcept;
    // `dataObject` is the address of a drop's IDataObject and `Files` its file list as the host
    // read it. True when the object carries files. Names stored as UTF-16 replace the list (as
    // UTF-8), so characters outside the ANSI code page survive; ANSI names leave it as it was.
    static bool GetDroppedFileNames(uintptr_t dataObject, std::vector<std::string>& Files) noexcept;
    // The file names on the clipboard (UTF-8); returns their count.
    static int32_t GetPastedFileNames(std::vector<std::string>& ListOfFiles) noexcept;

    // --- saving ---
    // A bitmap file: 32 bits per pixel as stored (premultiplied) with Alpha, else 24. On failure
    // outStream is emptied; without an image it is left alone.
    bool SaveToStream(std::vector<uint8_t>& outStream) const noexcept;
    // A PNG file, through GDI+'s encoder when it works, else through our own writer (needs zlib).
    bool SaveToStream_PNG(std::vector<uint8_t>& outStream) const noexcept;
    // A copy of the source bytes kept at load time; true when there were any.
    bool GetOrginalFormat(std::vector<uint8_t>& outStream) const noexcept;

    // --- rendering, resampling, rotation, pixel operations and effects ---

    // Test seam: the state flags a system reports decide the drawing paths; tests set them directly.
    void SetStateFlagsForTest(uint32_t flags) noexcept { m_stateFlags = flags; }

    // Computes the state flags for a system version, as the constructor does.
    static uint32_t StateFlagsFor(uint32_t platformId, uint32_t major, uint32_t minor,
                                  uint32_t servicePackMajor) noexcept;

    // What Render draws, and where, by name. Sizes of 0 mean the image's; a negative size mirrors;
    // opacity is a percentage; the angle is in degrees clockwise.
    struct sRenderParams {
        int32_t destX = 0, destY = 0, destWidth = 0, destHeight = 0;
        int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
        int32_t opacity = 100;
        bool blend = true;
        bool setHalfTone = false;
        c32bppDIB* destHostDIB = nullptr; // drawn into this buffer instead of the DC
        int32_t grayScale = gsNone;
        float lightAdjustment = 0.f; // percent, -100 to 100
        float angle = 0.f;
        bool centerOnDestXY = false; // (destX, destY) is the centre of the drawing, not its corner

        sRenderParams& Dest(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
            destX = x;
            destY = y;
            destWidth = width;
            destHeight = height;
            return *this;
        }
        sRenderParams& Source(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
            srcX = x;
            srcY = y;
            srcWidth = width;
            srcHeight = height;
            return *this;
        }
        sRenderParams& Opacity(int32_t percent) noexcept {
            opacity = percent;
            return *this;
        }
        sRenderParams& Blend(bool on) noexcept {
            blend = on;
            return *this;
        }
        sRenderParams& HalfTone(bool on) noexcept {
            setHalfTone = on;
            return *this;
        }
        sRenderParams& Into(c32bppDIB* host) noexcept {
            destHostDIB = host;
            return *this;
        }
        sRenderParams& GrayScale(int32_t formula) noexcept {
            grayScale = formula;
            return *this;
        }
        sRenderParams& Lightness(float percent) noexcept {
            lightAdjustment = percent;
            return *this;
        }
        sRenderParams& Angle(float degrees) noexcept {
            angle = degrees;
            return *this;
        }
        sRenderParams& Centered(bool on = true) noexcept {
            centerOnDestXY = on;
            return *this;
        }
    };
    // Draws the image onto a DC, or into `destHostDIB` when one is given.
    bool Render(plat::hGdi destinationDC, const sRenderParams& params) noexcept;
    // The same with every setting in its place; it forwards to the form above.
    bool Render(plat::hGdi destinationDC, int32_t destX = 0, int32_t destY = 0, int32_t destWidth = 0,
                int32_t destHeight = 0, int32_t SrcX = 0, int32_t SrcY = 0, int32_t srcWidth = 0, int32_t srcHeight = 0,
                int32_t Opacity = 100, bool Blend = true, bool SetHalfTone = false, c32bppDIB* destHostDIB = nullptr,
                int32_t grayScale = gsNone, float LightAdjustment = 0.f, float Angle = 0.f,
                bool CenterOnDestXY = false) noexcept;

    // Colours in and out are 0x00BBGGRR. Positions count y from the top.
    int32_t GetPixel(int32_t x, int32_t y, int32_t& AlphaValue, bool asPreMultiplied = true) const noexcept;
    // Block access in several layouts; a size of 0 runs to the image's edge. `as2dArray` is
    // accepted for callers that ask for rows: the bytes are the same, row after row.
    bool GetDIBbits(std::vector<uint8_t>& outStream, bool as2dArray = false, bool asBGRformat = true,
                    bool as32bpp = true, bool asWordAligned = true, bool asBottomUp = true, int32_t x = 0,
                    int32_t y = 0, int32_t Width = 0, int32_t Height = 0, bool asPreMultiplied = true) const noexcept;
    // A block's layout and place by name; GetDIBbits above forwards to the form that takes it.
    struct sBlockLayout {
        bool bgr = true, is32bpp = true, wordAligned = true, bottomUp = true, premultiplied = true;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    bool GetDIBbits(std::vector<uint8_t>& outStream, const sBlockLayout& layout) const noexcept;
    bool SetDIBbits(const std::vector<uint8_t>& inStream, bool isBGRformat = true, bool is32bpp = true,
                    bool isWordAligned = true, bool isBottomUp = true, int32_t dstX = 0, int32_t dstY = 0,
                    int32_t dstWidth = 0, int32_t dstHeight = 0) noexcept;
    // The same by layout; `premultiplied` is not read: incoming data is classified on the way in.
    bool SetDIBbits(const std::vector<uint8_t>& inStream, const sBlockLayout& layout) noexcept;
    // A region of the visible pixels (style 0 bounding box, 1 one span per row, 2 exact runs);
    // the caller owns it. 0 on failure.
    plat::hGdi CreateRegion(int32_t Style, int32_t xOffset = 0, int32_t yOffset = 0) const noexcept;
    // Copies the image into `cDIBclass` (created when empty) at another size; negative sizes mirror.
    void CopyImageTo(std::unique_ptr<c32bppDIB>& cDIBclass, int32_t newWidth = 0, int32_t newHeight = 0,
                     bool CopyOriginalFormat = false) noexcept;
    bool MakeImageInverse() noexcept;
    bool MakeTransparent(uint32_t TransparentColor, bool Revert = false) noexcept;
    bool MirrorImage(bool MirrorAxisX, bool MirrorAxisY) noexcept;
    bool CreateCheckerBoard(int32_t CheckerSize = 12, uint32_t FirstColor = 0xFFFFFFu,
                            uint32_t SecondColor = 0xC0C0C0u) noexcept;
    // A new buffer D pixels larger on every side holding `Color` under a box-blurred copy of the
    // alpha (D = blurDepth clamped to 0..10); empty on failure.
    std::unique_ptr<c32bppDIB> CreateDropShadow(int32_t blurDepth, uint32_t Color) const noexcept;
    bool RenderDropShadow_JIT(plat::hGdi hDC, int32_t x, int32_t y, int32_t blurDepth, uint32_t Color,
                              int32_t Opacity = 100) const noexcept;

private:
    // The system's AlphaBlend from OwnDC, where the caller has selected the pixels.
    bool pvRenderAlphaBlend(plat::hGdi targetDC, const render::sDraw& draw, uint8_t constantAlpha,
                            bool setHalfTone) noexcept;

private:
    // What a load asks beside its source: the range of the bytes, the icon entry (width, height, bit
    // depth) and whether the source's bytes are kept. The dispatch adjusts its own copy.
    struct sReadSettings {
        int32_t offset, length;
        int32_t iconCx, iconCy, iconBitDepth;
        bool saveFormat;
    };
    bool pvReadImage(plat::hFile file, const std::string& fileName, const std::vector<uint8_t>& stream,
                     sReadSettings settings);
    void pvReleaseDC() noexcept;
    // InitializeDIB; with `overwritten` for a caller that writes every pixel before any is read,
    // so the platform need not clear memory it reuses.
    bool pvInitializeDIB(int32_t width, int32_t height, bool overwritten) noexcept;
    // Whether GDI+ is present and starts on this system; asked of GDI+ once per process.
    static bool pvGdiplusStarts() noexcept;

    bool m_highQuality = false;
    plat::sDibSection m_dib;
    int32_t m_height = 0;
    int32_t m_width = 0;
    plat::hGdi m_ownDC = 0;
    plat::hGdi m_prevBitmap = 0;
    uint32_t m_stateFlags = 0;
    int32_t m_imageType = ikBlank;
    bool m_manageOwnDC = false;
    bool m_alpha = false;
    uint32_t m_gdiToken = 0;
    std::vector<uint8_t> m_originalBytes;
    sLoadLimits m_limits;
    int64_t m_refusedWidth = 0; // the size of the last load's image refused by m_limits, 0 if none
    int64_t m_refusedHeight = 0;
};
