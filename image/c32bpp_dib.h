// c32bppDIB: one image as 32-bit premultiplied BGRA pixels, rows bottom-up, in a DIB section
// (plain memory natively), with the facts the rest of the system needs about it.
#pragma once
#include "image/image_kinds.h"
#include "platform/files.h"
#include "platform/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

class c32bppDIB {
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
    bool InitializeDIB(int32_t width, int32_t height) noexcept;
    void DestroyDIB() noexcept;
    void EraseDIB() noexcept;
    plat::hGdi LoadDIBinDC(bool bLoad) noexcept;
    void ManageOwnDC(bool bManage) noexcept;
    bool ManageOwnDC() const noexcept { return m_manageOwnDC; }

    plat::hGdi Handle() const noexcept { return m_dib.handle; }
    uint8_t* BitsPointer() const noexcept { return m_dib.bits; }
    int32_t Width() const noexcept { return m_width; }
    int32_t Height() const noexcept { return m_height; }
    int32_t scanWidth() const noexcept { return m_width * 4; }
    int32_t ImageType() const noexcept { return m_imageType; }
    void SetImageType(int32_t value) noexcept { m_imageType = value; }
    bool Alpha() const noexcept { return m_alpha; }
    void SetAlpha(bool value) noexcept { m_alpha = value; }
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
    void isGDIplusEnabled(bool enabled) noexcept;
    bool isZlibEnabled() const noexcept;

    const std::vector<uint8_t>& OriginalBytes() const noexcept { return m_originalBytes; }
    bool SetOriginalBytes(const std::vector<uint8_t>& bytes) noexcept;

    // --- loading ---
    bool LoadPicture_File(const std::string& FileName, int32_t iconCx = 0, int32_t iconCy = 0,
                          bool SaveFormat = false, int32_t iconBitDepth = 32) noexcept;
    bool LoadPicture_Stream(const std::vector<uint8_t>& inStream, int32_t iconCx = 0, int32_t iconCy = 0,
                            int32_t streamStart = 0, int32_t streamLength = 0, bool SaveFormat = false,
                            int32_t iconBitDepth = 32) noexcept;
    bool LoadPicture_FromOrignalFormat(int32_t iconCx = 0, int32_t iconCy = 0, int32_t iconBitDepth = 32) noexcept;
    // (the other image sources of the loading pipeline follow here)

    // --- rendering, resampling, rotation, pixel operations and effects ---

    // Test seam: the state flags a system reports decide the drawing paths; tests set them directly.
    void SetStateFlagsForTest(uint32_t flags) noexcept { m_stateFlags = flags; }

    // Computes the state flags for a system version, as the constructor does.
    static uint32_t StateFlagsFor(uint32_t platformId, uint32_t major, uint32_t minor,
                                  uint32_t servicePackMajor) noexcept;

private:
    bool pvReadImage(plat::hFile file, const std::string& fileName, const std::vector<uint8_t>& stream, int32_t& iconCx,
                     int32_t& iconCy, int32_t& offset, int32_t& length, bool saveFormat, int32_t& iconBitDepth);
    void pvReleaseDC() noexcept;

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
};
