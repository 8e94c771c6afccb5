// The one place that decides whether GDI+ reads PNG data: first, when the buffer has GDI+ enabled
// and the data is intact; our own reader otherwise or when GDI+ fails. The loading dispatch uses it
// for its sources and hands it to the icon reader for icons whose images are PNG.
#pragma once
#include "formats/png_parser.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class c32bppDIB;

// What the PNG step of the dispatch found.
struct sPngStep {
    bool taken = false;         // the bytes are PNG data (or GDI+ read a short file by name): no other reader runs
    bool gdiplusAllowed = true; // false when the data is PNG but damaged: GDI+ is not offered it at all
};

// Some GDI+ implementations bring the whole process down on damaged PNG data where others merely
// refuse it. GDI+ is therefore offered PNG data only when every chunk up to IEND lies within it with
// a matching CRC. Data without the PNG signature is not ours to judge and counts as safe.
bool PngSafeForGdiplus(const uint8_t* data, size_t size) noexcept;

// The same test for a file GDI+ would read by its name; the file is read whole for it, so a PNG
// file larger than maxTested is not offered to GDI+ (our own reader reads it in pieces). Every
// answer leaves the file pointer at the start of the file.
constexpr int64_t kPngFileMaxTested = int64_t(256) << 20;
bool PngFileSafeForGdiplus(plat::hFile file, int64_t size, int64_t maxTested = kPngFileMaxTested) noexcept;

// The bytes stream[offset .. offset + length), cut at the array's end.
sPngStep LoadPngStream(const std::vector<uint8_t>& stream, int32_t offset, int32_t length, c32bppDIB& dib,
                       uint32_t globalToken) noexcept;
// An open file the caller owns; GDI+ reads it by its name, so without a name it is not asked.
sPngStep LoadPngFile(plat::hFile file, const std::string& fileName, c32bppDIB& dib, uint32_t globalToken) noexcept;

// The icon reader's PNG images take the same road as PNG sources, into the buffer it was made for.
class cGdiplusFirstPng final : public IPngDecoder {
public:
    explicit cGdiplusFirstPng(c32bppDIB& dib) noexcept : m_dib(dib) {}
    bool LoadStream(const std::vector<uint8_t>& Stream, IImageBuffer& dibClass, int32_t streamOffset,
                    int32_t streamLength, uint32_t GlobalToken) noexcept override;

private:
    c32bppDIB& m_dib;
};
