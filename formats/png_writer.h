// cPNGwriter: encodes an image buffer as a PNG file, to disk or into a byte array. The colour type
// follows from the pixels (palette, grey, true colour with a key, or RGBA); zlib does the deflating.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IImageBuffer;
class cZlibLibrary;

class cPNGwriter {
public:
    cPNGwriter() noexcept;
    // With useZlib false the writer behaves as on a system without zlib, and so refuses every save.
    explicit cPNGwriter(bool useZlib) noexcept;
    ~cPNGwriter();
    cPNGwriter(const cPNGwriter&) = delete;
    cPNGwriter& operator=(const cPNGwriter&) = delete;

    // With a FileName the PNG goes to that file (created or replaced) and outStream is untouched;
    // with an empty one it becomes the whole of outStream. On failure the file is deleted, or
    // outStream is emptied; without an image or without zlib nothing is touched at all.
    bool SavePNG(const IImageBuffer& dibClass, const std::string& FileName, std::vector<uint8_t>& outStream) noexcept;

    // The colour type the last save chose (0, 2, 3 or 6), and its transparent key (-1 none).
    int32_t ColorType() const noexcept { return m_colorType; }
    int32_t TransparentKey() const noexcept { return m_transparentKey; }

private:
    enum class eStep { Ok, NotApplicable, Fault };

    struct sColor {
        int32_t value; // blue + green << 8 + red << 16 + alpha << 24, compared as signed
        uint8_t alpha; // the alpha the entry counts with (255 for every entry of an opaque buffer)
    };

    // colour analysis and raw rows (png_writer_prepare.cpp)
    eStep pvPreparePalette(const IImageBuffer& dib, bool alpha);
    eStep pvPrepareTrueColor(const IImageBuffer& dib, bool alpha);
    int32_t pvFindColor(int32_t value, bool& found) const noexcept;
    bool pvChooseGreyKey();
    bool pvAllocateRows(uint32_t rowBytes, uint32_t filterStride);
    uint8_t* pvRawRow(int32_t r) const noexcept { return m_rows.get() + size_t(r) * (size_t(m_rowBytes) + 1) + 1; }
    void pvFilterRows() noexcept;

    // chunks and output (png_writer.cpp)
    bool pvWriteIHDR();
    bool pvWritePLTE();
    bool pvWriteTRNS();
    bool pvWriteImageData();
    bool pvWriteIEND();
    bool pvWriteChunk(const char type[4], const uint8_t* data, uint32_t length);
    bool pvWriteChunkInPlace(uint8_t* typeAndData, uint32_t length);
    bool pvPut(const uint8_t* bytes, uint32_t count);

    bool m_useZlib;
    const cZlibLibrary* m_zlib = nullptr; // held only during a save

    std::vector<sColor> m_colors;   // distinct pixel values in ascending order (palette attempt)
    std::vector<uint8_t> m_palette; // red, green, blue per palette index
    std::vector<uint8_t> m_trns;    // tRNS data as written
    // The rows as they go into zlib, top row first, each a filter-type byte and the samples. The
    // samples are written unfiltered first and filtered in place afterwards.
    std::unique_ptr<uint8_t[]> m_rows;
    size_t m_rowsSize = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_rowBytes = 0;     // sample bytes of one row
    uint32_t m_filterStride = 1; // bytes per pixel, the distance Paeth looks left
    int32_t m_transparentKey = -1;
    int32_t m_colorType = 0;

    plat::hFile m_file = plat::kInvalidFile;
    std::vector<uint8_t>* m_out = nullptr;
};
