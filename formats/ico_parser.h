// cICOparser: reads icon and cursor files (a directory of images), chooses the image that best fits
// a requested size and colour depth and decodes it into an image buffer; PNG images inside the file
// go to the PNG reader. Also converts icon and cursor handles.
#pragma once
#include "platform/gdi.h"

#include <cstdint>
#include <vector>

class IImageBuffer;
class cByteReader;
class IPngDecoder;

class cICOparser {
public:
    // One directory entry after the reader's corrections: planes 1 for a bitmap image, 255 for a
    // PNG image; bit count taken from the image's own header, 0 when the entry is unusable.
    struct sEntry {
        uint8_t width = 0;  // 0 means 256
        uint8_t height = 0; // 0 means 256
        uint8_t colorCount = 0;
        uint8_t reserved = 0;
        uint16_t planes = 0;
        uint16_t bitCount = 0;
        uint32_t dataSize = 0;
        uint32_t dataOffset = 0;       // from the start of the icon stream
        int32_t colorCountDerived = 0; // palette entries (ColorCount)
        int64_t colorByteOffset = 0;   // offset of the colour rows (ColorByteOffset)
    };

    // True when the bytes inStream[streamOffset ..] (streamLength of them; 0 = to the end, and
    // streamLength is set to that count) are a valid icon or cursor directory. With a buffer, the
    // entry that best fits desiredWidth x desiredHeight at icoBitDepth is decoded into it; a chosen
    // entry that cannot be decoded still gives true, with the buffer empty. With a PNG entry the
    // result is the PNG reader's.
    bool LoadStream(const std::vector<uint8_t>& inStream, int32_t desiredWidth, int32_t desiredHeight,
                    IImageBuffer* cHost, int32_t streamOffset, int32_t& streamLength, int32_t icoBitDepth,
                    uint32_t GlobalToken) noexcept;

    // Who decodes a chosen PNG image: our own PNG reader when none is given (the default). The
    // decoder must outlive the loads it serves.
    void PngDecoder(IPngDecoder* decoder) noexcept { m_pngDecoder = decoder; }

    // Converts an icon or cursor handle (the handle stays the caller's); true when the buffer was
    // filled. Always false where the system has no icon handles.
    bool ConvertstdPicTo32bpp(plat::hGdi Handle, IImageBuffer& cHost) noexcept;

    // Entries are numbered 1 to IconCount; an index outside that answers 0 / false.
    int32_t IconCount() const noexcept { return int32_t(m_entries.size()); }
    int32_t Width(int32_t Index) const noexcept;
    int32_t Height(int32_t Index) const noexcept;
    int32_t bitDepth(int32_t Index) const noexcept;
    bool IsIconPNG(int32_t Index) const noexcept;
    int32_t ColorCount(int32_t Index) const noexcept;
    int64_t ColorByteOffset(int32_t Index) const noexcept;
    // 1 = icon file, 2 = cursor file, 0 before a successful parse.
    int32_t FileType() const noexcept { return m_type; }

    // The entry that best fits the request, 1-based, or 0 when there is none. Public because the
    // choice is a rule of its own, tested apart from any file.
    static int32_t ChooseEntry(const std::vector<sEntry>& entries, int32_t desiredWidth, int32_t desiredHeight,
                               int32_t icoBitDepth) noexcept;

private:
    bool pvReadDirectory(const cByteReader& rd);
    bool pvCheckPNG(const cByteReader& rd, sEntry& e);
    bool pvDecodeBitmap(const cByteReader& rd, const sEntry& e, IImageBuffer& host) const;
    const sEntry* pvEntry(int32_t index) const noexcept;
    bool pvConvertHandle(plat::hGdi Handle, IImageBuffer& cHost);
    void pvRecordHandleEntry(const IImageBuffer& host, uint16_t bitCount);
    // Alpha bytes of 32-bit rows (every fourth byte of `source`, rows as in the buffer): 0 clears
    // the pixel, 255 keeps its colour, anything else premultiplies it.
    static void pvApplyAlpha(uint8_t* bits, int32_t w, int32_t h, const uint8_t* source) noexcept;
    // The AND mask, rows bottom-up like the buffer: a set bit clears the pixel, a clear bit makes
    // it opaque. True when any bit was set.
    static bool pvApplyMask(uint8_t* bits, int32_t w, int32_t h, const uint8_t* mask, uint32_t stride) noexcept;

    int32_t m_type = 0;
    std::vector<sEntry> m_entries;
    IPngDecoder* m_pngDecoder = nullptr;
};
