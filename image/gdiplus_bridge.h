// cGDIPlus: the one place the image machinery talks to GDI+ — whether it works, loading what GDI+
// reads, encoding PNG, and drawing with interpolation, mirroring, rotation, opacity, grey scale and
// lightness. Each service runs inside the caller's GDI+ instance (any non-zero token) or starts
// GDI+ for the call and shuts it down again (token 0). No state survives a call.
#pragma once
#include "platform/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

class c32bppDIB;

class cGDIPlus {
public:
    // True when GDI+ is present and starts; the started instance's token goes to gdiToken and,
    // unless KeepToken, is shut down again before returning.
    bool isGDIplusOk(uint32_t& gdiToken, bool KeepToken = false) noexcept;
    // PNG into the named file, or with an empty name into outStream (untouched on failure).
    bool SaveToPNG(const std::string& FileName, std::vector<uint8_t>& outStream, const c32bppDIB& cHost,
                   uint32_t GlobalToken) noexcept;
    // Any format GDI+ reads, from the named file or (empty name) from the bytes; the buffer gets
    // image type 10 and the alpha GDI+ produced. The buffer is empty on failure.
    bool LoadViaGDIplus(const std::string& FileName, const std::vector<uint8_t>& Stream, c32bppDIB& dibClass,
                        uint32_t GlobalToken) noexcept;
    // Draws (part of) the buffer into a DC. Negative sizes mirror; the angle (degrees) turns the
    // image about the centre of the target rectangle; opacity in percent; grey-scale code -1 none;
    // lightness in percent. The buffer's pixels are never changed.
    bool RenderViaGDIplus(const c32bppDIB& dibClass, plat::hGdi targetDC, float angle, int32_t opacity, int32_t destX,
                          int32_t destY, int32_t destWidth, int32_t destHeight, int32_t SrcX, int32_t SrcY,
                          int32_t srcWidth, int32_t srcHeight, bool highQuality, int32_t grayScale,
                          uint32_t GlobalToken, float lightness) noexcept;

    // The 5 x 5 colour matrix (GDI+ row order) of a grey-scale code, lightness and opacity factor.
    static void BuildColorMatrix(int32_t grayScale, float lightness, float alphaScale, float matrix[25]) noexcept;

private:
    bool pvStartStopGDIplus(uint32_t& token, bool stop) noexcept;
    // 1-based position of the encoder for the MIME type (case ignored), -1 when there is none.
    int32_t pvGetEncoderClsid(const std::string& mimeType, uint8_t clsid[16]) noexcept;
};
