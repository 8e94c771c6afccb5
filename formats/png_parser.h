// cPNGparser: recognises PNG data, walks and checks its chunks, decompresses the image data
// (zlib when present, else the built-in decoder) and fills an image buffer with premultiplied pixels.
// Whether GDI+ reads the data instead is the loading pipeline's decision, not the reader's.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IImageBuffer;
class cByteReader;
class cZlibLibrary;

// Decodes PNG bytes into an image buffer. The icon reader hands its PNG images to one of these: our
// own reader, unless the loading pipeline gives it its own (which lets GDI+ read first).
class IPngDecoder {
public:
    virtual bool LoadStream(const std::vector<uint8_t>& Stream, IImageBuffer& dibClass, int32_t streamOffset,
                            int32_t streamLength, uint32_t GlobalToken) noexcept = 0;

protected:
    ~IPngDecoder() = default;
};

class cPNGparser final : public IPngDecoder {
public:
    cPNGparser();
    // With useZlib false the reader behaves as on a system without zlib: no CRC is tested and the
    // built-in decoder does all decompression. Tests use it to compare both paths.
    explicit cPNGparser(bool useZlib);
    ~cPNGparser();
    cPNGparser(const cPNGparser&) = delete;
    cPNGparser& operator=(const cPNGparser&) = delete;

    // True when the bytes Stream[streamOffset .. streamOffset + streamLength) start with the PNG
    // signature, whether or not an image resulted; the image shows in dibClass.Handle(). The GDI+
    // token is the caller's; the reader itself never asks GDI+.
    bool LoadStream(const std::vector<uint8_t>& Stream, IImageBuffer& dibClass, int32_t streamOffset,
                    int32_t streamLength, uint32_t GlobalToken) noexcept override;
    // The same from an open file the caller owns; the file pointer moves. A file of 56 bytes or
    // fewer is not taken.
    bool LoadFile(plat::hFile FileHandle, const std::string& FileName, IImageBuffer& dibClass,
                  uint32_t GlobalToken) noexcept;

private:
    class cChunkSource;

    // What a chunk handler made of its chunk; anything but Accepted ends the walk.
    enum class eChunk { Accepted, Refused, CrcMismatch };

    // chunk walk and chunk handlers (png_parser.cpp); `body` holds the chunk's type, its `len`
    // bytes of data and its CRC
    void pvDecodeData(cChunkSource& src, uint64_t idatGuess, uint64_t growth);
    eChunk pvReadIHDR(const cByteReader& body, uint32_t len, uint32_t storedCrc);
    eChunk pvReadPLTE(const cByteReader& body, uint32_t len, uint32_t storedCrc);
    void pvReadTRNS(const cByteReader& body, uint32_t len, uint32_t storedCrc);
    bool pvChunkCRCMatches(const uint8_t* typeAndData, uint32_t len, uint32_t storedCrc) const;
    bool pvDecodeImage(std::vector<uint8_t>& idat, size_t collected);
    void pvEnsurePalette();

    // scanline decoding (png_scanlines.cpp)
    bool pvRawDataSize(uint32_t& size) const;
    bool pvDecodeNonInterlaced(uint8_t* raw, size_t rawSize);
    bool pvDecodeInterlaced(uint8_t* raw, size_t rawSize);
    void pvBuildPixelTable();
    bool pvConvertRows(const uint8_t* rows, size_t rowLen, int32_t pass, uint32_t firstRow, uint32_t count,
                       uint8_t* scratch);

    bool m_useZlib;
    const cZlibLibrary* m_zlib = nullptr; // the process's zlib while a parse runs; null without one

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint8_t m_bitDepth = 0;
    uint8_t m_colorType = 0;
    uint8_t m_interlace = 0;
    uint32_t m_rawSize = 0;      // 0 until a valid header arrived
    uint64_t m_idatExpected = 0; // the image data the walk expects to collect

    std::vector<uint8_t> m_palette;      // PLTE data as stored: red, green, blue per entry
    std::vector<uint8_t> m_transparency; // tRNS data as stored (palette images: at least 256 entries)
    int32_t m_transparentKey = -1;       // -1 = no tRNS; see pvReadTRNS for the packing

    // Premultiplied BGRA for every sample value of a grey or palette image at 1 to 8 bits, and
    // whether that value lies inside the palette (an index beyond it fails the image).
    uint32_t m_pixelTable[256] = {};
    bool m_pixelValid[256] = {};

    IImageBuffer* m_target = nullptr; // held only during a call
    uint8_t* m_targetBits = nullptr;  // its pixels while rows are converted
};
