// cBMPparser: the last reader of the loading chain. Reads uncompressed 32-bit bitmaps itself,
// keeping their alpha; every other stream goes to the system picture loader, or, where the system
// has none, to our own decoder of the uncompressed and run-length bitmap depths. Also turns
// picture objects and bitmap handles into the image buffer's form.
#pragma once
#include "platform/gdi.h"

#include <cstdint>
#include <vector>

class IImageBuffer;
namespace plat {
class cPicture;
}

class cBMPparser {
public:
    // The image is the streamLength bytes of inStream from index streamOffset. True when the buffer
    // now holds the image, with Alpha and ImageType set.
    bool LoadStream(const std::vector<uint8_t>& inStream, IImageBuffer& cHost, int32_t streamOffset,
                    int32_t streamLength) noexcept;

    // Either stdPic is a picture object (Handle is then ignored), or stdPic is null and Handle is a
    // bitmap handle. bitCount is informational only. True when the buffer was filled.
    bool ConvertstdPicTo32bpp(const plat::cPicture* stdPic, plat::hGdi Handle, IImageBuffer& cHost,
                              int32_t bitCount) noexcept;

private:
    bool pvFallback(const std::vector<uint8_t>& inStream, IImageBuffer& host, int32_t offset, int32_t length);
    bool pvConvert(const plat::cPicture* pic, plat::hGdi handle, IImageBuffer& host);
};
