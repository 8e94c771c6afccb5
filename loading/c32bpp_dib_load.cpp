// Loading members of the image buffer: every byte or file source goes through one reader dispatch.
#include "formats/bmp_parser.h"
#include "formats/byte_math.h"
#include "formats/gif_parser.h"
#include "formats/ico_parser.h"
#include "formats/system_helpers.h"
#include "image/c32bpp_dib.h"
#include "image/gdiplus_bridge.h"
#include "loading/png_gdiplus.h"

#include <new>
#include <stdexcept>

namespace {
// Sources this short cannot hold any image we read; they are refused before any reader runs.
constexpr int32_t kMinSourceLength = 57;

// Reads the whole file into `bytes`; false when it cannot be read completely.
bool pvReadWholeFile(plat::hFile file, std::vector<uint8_t>& bytes) {
    int64_t size = plat::FileSize(file);
    if (size < 0 || size > 0x7FFFFFFF)
        return false;
    bytes.assign(size_t(size), 0);
    uint32_t got = 0;
    return plat::SeekFile(file, 0) && plat::ReadFile(file, bytes.data(), uint32_t(size), got) && got == uint32_t(size);
}
} // namespace

bool c32bppDIB::pvReadImage(plat::hFile file, const std::string& fileName, const std::vector<uint8_t>& stream,
                            sReadSettings settings) {
    int32_t &iconCx = settings.iconCx, &iconCy = settings.iconCy, &iconBitDepth = settings.iconBitDepth;
    int32_t &offset = settings.offset, &length = settings.length;
    const bool saveFormat = settings.saveFormat;
    DestroyDIB();
    m_refusedWidth = m_refusedHeight = 0;
    if (iconCx < 0)
        iconCx = 0;
    if (iconCy < 0)
        iconCy = 0;
    if (iconBitDepth < 0 || iconBitDepth > 32)
        iconBitDepth = 32;

    // Byte sources are read in place; a file is read into `fileBytes` only when a reader needs bytes.
    std::vector<uint8_t> fileBytes;
    const std::vector<uint8_t>* bytes = &stream;
    // PNG first, with the one GDI+ decision; damaged PNG data is kept from GDI+ to the end.
    const sPngStep png = file != plat::kInvalidFile ? LoadPngFile(file, fileName, *this, m_gdiToken)
                                                    : LoadPngStream(stream, offset, length, *this, m_gdiToken);
    bool taken = png.taken;
    const bool gdiplusAllowed = png.gdiplusAllowed;
    // An image refused for its size is refused for good: no other reader or fallback may try it.
    if (LoadRefusedBySize())
        return false;
    if (!taken && file != plat::kInvalidFile) {
        // The other readers work on bytes: read the whole file once for them, if the load may
        // hold that much.
        if (uint64_t(plat::FileSize(file)) > m_limits.maxBytes || !pvReadWholeFile(file, fileBytes))
            return false;
        bytes = &fileBytes;
        offset = 0;
        length = int32_t(fileBytes.size());
    }
    // The order matters: GIF and icon streams can also pass the bitmap reader's fallback (the
    // system picture loader reads them too), but only their own readers keep their transparency.
    if (!taken) {
        cGIFparser gif;
        taken = gif.LoadStream(*bytes, *this, offset, length);
    }
    if (!taken && !LoadRefusedBySize()) {
        cICOparser ico;
        cGdiplusFirstPng pngImages(*this);
        ico.PngDecoder(&pngImages);
        taken = ico.LoadStream(*bytes, iconCx, iconCy, this, offset, length, iconBitDepth, m_gdiToken);
    }
    if (!taken && !LoadRefusedBySize()) {
        cBMPparser bmp;
        bmp.LoadStream(*bytes, *this, offset, length);
    }
    // GDI+ last: it reads what none of our readers knows (JPEG, TIFF, metafiles...).
    std::vector<uint8_t> encoded;
    if (!m_dib.handle && isGDIplusEnabled() && gdiplusAllowed && !LoadRefusedBySize()) {
        cGDIPlus gdip;
        bool loaded;
        if (!fileName.empty() && file != plat::kInvalidFile) {
            loaded = gdip.LoadViaGDIplus(fileName, std::vector<uint8_t>(), *this, m_gdiToken);
        } else if (offset == 0 && size_t(length) == bytes->size()) {
            loaded = gdip.LoadViaGDIplus(std::string(), *bytes, *this, m_gdiToken);
        } else {
            // GDI+ reads a stream from its first byte: hand it the source's range only.
            const std::vector<uint8_t> range(bytes->begin() + offset, bytes->begin() + offset + length);
            loaded = gdip.LoadViaGDIplus(std::string(), range, *this, m_gdiToken);
        }
        if (loaded && saveFormat) {
            // What is kept is what we can read back ourselves: the PNG encoding of the pixels.
            if (gdip.SaveToPNG(std::string(), encoded, *this, m_gdiToken))
                bytes = &encoded;
            file = plat::kInvalidFile;
        }
    }

    if (!m_dib.handle)
        return false;
    if (!saveFormat)
        return true;

    if (!bytes->empty() || file == plat::kInvalidFile) {
        m_originalBytes = *bytes; // the whole array, whatever the offset
        return true;
    }
    // A PNG decoded straight from the file: read the file's exact bytes to retain them.
    std::vector<uint8_t> kept;
    if (!pvReadWholeFile(file, kept))
        return true; // the image stands; only the retained copy is missing
    m_originalBytes.swap(kept);
    return true;
}

bool c32bppDIB::LoadPicture_File(const std::string& FileName, int32_t iconCx, int32_t iconCy, bool SaveFormat,
                                 int32_t iconBitDepth) noexcept {
    const bool wide = (m_stateFlags & flagAlphaBlendUsable) && !(m_stateFlags & flagWin9x);
    const plat::cFile file(OpenFileHandle(FileName, true, wide));
    if (!file.IsOpen())
        return false;
    try {
        int64_t size = plat::FileSize(file.Get());
        if (size < kMinSourceLength || size > 0x7FFFFFFF)
            return false;
        return pvReadImage(file.Get(), FileName, std::vector<uint8_t>(),
                           sReadSettings{0, 0, iconCx, iconCy, iconBitDepth, SaveFormat});
    } catch (const std::bad_alloc&) {
        DestroyDIB();
        return false;
    } catch (const std::length_error&) {
        DestroyDIB();
        return false;
    }
}

bool c32bppDIB::LoadPicture_Stream(const std::vector<uint8_t>& inStream, int32_t iconCx, int32_t iconCy,
                                   int32_t streamStart, int32_t streamLength, bool SaveFormat,
                                   int32_t iconBitDepth) noexcept {
    if (!ArrayHasData(inStream) || inStream.size() > 0x7FFFFFFF)
        return false;
    const int32_t size = int32_t(inStream.size());
    if (streamStart < 0)
        streamStart = 0;
    if (streamLength == 0)
        streamLength = size - streamStart;
    // A range that reaches past the array is cut at its end: readers only ever see real bytes.
    if (streamStart >= size || streamLength < 0)
        return false;
    if (streamLength > size - streamStart)
        streamLength = size - streamStart;
    if (streamLength < kMinSourceLength)
        return false;
    try {
        // The dispatch empties OriginalBytes before it reads, so a load from them reads a copy.
        const sReadSettings settings{streamStart, streamLength, iconCx, iconCy, iconBitDepth, SaveFormat};
        if (&inStream == &m_originalBytes) {
            const std::vector<uint8_t> copy(m_originalBytes);
            return pvReadImage(plat::kInvalidFile, std::string(), copy, settings);
        }
        return pvReadImage(plat::kInvalidFile, std::string(), inStream, settings);
    } catch (const std::bad_alloc&) {
        DestroyDIB();
        return false;
    } catch (const std::length_error&) {
        DestroyDIB();
        return false;
    }
}

bool c32bppDIB::LoadPicture_FromOrignalFormat(int32_t iconCx, int32_t iconCy, int32_t iconBitDepth) noexcept {
    if (m_originalBytes.empty())
        return false;
    return LoadPicture_Stream(m_originalBytes, iconCx, iconCy, 0, 0, true, iconBitDepth);
}
