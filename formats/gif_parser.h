// cGIFparser: the second reader of the loading chain. Walks the GIF block structure to the first
// image, with its colour table and transparent index, decodes that image's LZW data and maps the
// indexes to colours: the transparent index becomes fully transparent, every other pixel opaque.
#pragma once
#include <cstdint>
#include <vector>

class IImageBuffer;
class cByteReader;

class cGIFparser {
public:
    // The GIF is the streamLength bytes of inStream from index streamOffset. True when the reader
    // took the stream as a GIF; a GIF whose structure breaks after the signature also gives true,
    // with the buffer empty, so that no other reader tries it.
    bool LoadStream(const std::vector<uint8_t>& inStream, IImageBuffer& cHost, int32_t streamOffset,
                    int32_t streamLength) noexcept;

private:
    enum class eWalk { Image, NotGif, Broken };
    struct sImage {
        uint64_t descriptor = 0; // offset of the 0x2C byte
        uint64_t tableAt = 0;    // offset of the colour table the image uses
        uint32_t tableCount = 0;
        bool transparent = false;
        uint8_t transparentIndex = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        bool interlaced = false;
        uint8_t minCodeSize = 0;
        uint64_t dataAt = 0;  // first sub-block length byte of the image data
        uint64_t dataEnd = 0; // one past the chain's zero terminator
    };
    static eWalk pvWalk(const cByteReader& rd, sImage& img);
    static bool pvDecode(const cByteReader& rd, const sImage& img, IImageBuffer& host);
    static uint64_t pvMostPixels(const cByteReader& rd, const sImage& img);
};
