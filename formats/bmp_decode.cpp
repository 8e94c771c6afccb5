// Our own bitmap file decoder, used where the system offers no picture loader. The result matches
// what drawing a system picture of the file would give: opaque pixels, ImageType 1, no alpha.
#include "formats/bmp_decode.h"

#include "formats/alpha_channel.h"
#include "formats/byte_math.h"
#include "formats/byte_reader.h"
#include "formats/dib_rows.h"
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"

#include <cstring>

namespace {

enum : uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

struct sBitmapInfo {
    int32_t width = 0;
    int32_t height = 0; // negative: rows stored top-down
    uint32_t bitCount = 0;
    uint32_t compression = kRGB;
    uint32_t masks[3] = {}; // red, green, blue
    bool hasMasks = false;
    uint8_t palette[256][4] = {}; // blue, green, red, 0
    uint32_t paletteCount = 0;
    uint64_t dataAt = 0;
    // As the headers state them, before any tolerance.
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    uint32_t sizeImage = 0;
    uint64_t tableEnd = 0; // end of the masks and palette the headers announce
};

// The file header and whichever info header follows it; the palette is converted to quads.
bool pvReadHeaders(const cByteReader& rd, sBitmapInfo& bi) {
    uint32_t dataOffset = 0, headerSize = 0;
    if (!rd.U32LEAt(10, dataOffset) || !rd.U32LEAt(14, headerSize))
        return false;
    bi.dataOffset = dataOffset;
    bi.headerSize = headerSize;
    uint64_t paletteAt = 14 + uint64_t(headerSize);
    uint32_t entrySize = 4;
    uint32_t colorsUsed = 0;
    if (headerSize == 12) {
        // The old header: 16-bit sizes, three-byte palette entries, no compression.
        uint16_t w = 0, h = 0, bits = 0;
        if (!rd.U16LEAt(18, w) || !rd.U16LEAt(20, h) || !rd.U16LEAt(24, bits))
            return false;
        bi.width = w;
        bi.height = h;
        bi.bitCount = bits;
        entrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
        uint16_t bits = 0;
        if (!rd.I32LEAt(18, bi.width) || !rd.I32LEAt(22, bi.height) || !rd.U16LEAt(28, bits) ||
            !rd.U32LEAt(30, bi.compression) || !rd.U32LEAt(34, bi.sizeImage) || !rd.U32LEAt(46, colorsUsed))
            return false;
        bi.bitCount = bits;
        if (bi.compression == kBitfields || bi.compression == kAlphaBitfields) {
            // Larger headers carry the masks; the 40-byte one is followed by them.
            const uint64_t masksAt = 54;
            for (int i = 0; i < 3; ++i)
                if (!rd.U32LEAt(masksAt + 4 * uint64_t(i), bi.masks[i]))
                    return false;
            bi.hasMasks = true;
            if (headerSize == 40)
                paletteAt += bi.compression == kAlphaBitfields ? 16 : 12;
        }
    } else {
        return false;
    }
    if (bi.width <= 0 || bi.height == 0 || bi.height == INT32_MIN)
        return false;

    bi.tableEnd = paletteAt;
    if (bi.bitCount <= 8) {
        const uint32_t full = 1u << bi.bitCount;
        uint32_t n = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
        bi.tableEnd = paletteAt + uint64_t(n) * entrySize;
        // A palette cut short by the end of the data keeps the entries that are there.
        const uint64_t room = rd.Size() > paletteAt ? (rd.Size() - paletteAt) / entrySize : 0;
        if (n > room)
            n = uint32_t(room);
        if (n == 0)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = rd.PtrAt(paletteAt + uint64_t(i) * entrySize, entrySize);
            bi.palette[i][0] = e[0];
            bi.palette[i][1] = e[1];
            bi.palette[i][2] = e[2];
        }
        bi.paletteCount = n;
        paletteAt += uint64_t(n) * entrySize;
    }
    // Some writers leave the data offset at 0 or point it past the end; the rows then follow the
    // palette directly.
    bi.dataAt = dataOffset >= 14 + uint64_t(headerSize) && dataOffset < rd.Size() ? dataOffset : paletteAt;
    return true;
}

bool pvDecodeRows(const cByteReader& rd, const sBitmapInfo& bi, IImageBuffer& host) {
    const bool fields = bi.compression == kBitfields || bi.compression == kAlphaBitfields;
    if (fields && bi.bitCount != 16 && bi.bitCount != 32)
        return false;
    const uint32_t stride = ScanlineByteWidth(uint8_t(bi.bitCount), bi.width);
    const int32_t rows = bi.height < 0 ? -bi.height : bi.height;
    // The last row may lack its padding; everything before it must be complete.
    const uint64_t lastRow = (uint64_t(bi.width) * bi.bitCount + 7) / 8;
    if (stride == 0 || !rd.Has(bi.dataAt, uint64_t(stride) * uint64_t(rows - 1) + lastRow))
        return false;
    const cDibRowExpander expand(bi.bitCount, bi.palette[0], bi.paletteCount, fields ? bi.masks : nullptr);
    if (!expand.Valid() || !host.AllowsImage(bi.width, rows) || !host.InitializeDIB(bi.width, rows))
        return false;
    const uint8_t* src = rd.Data() + bi.dataAt;
    uint8_t* bits = host.BitsPointer();
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t stored = bi.height < 0 ? rows - 1 - y : y;
        expand.Expand(src + size_t(stored) * stride, bi.width, bits + size_t(y) * size_t(bi.width) * 4);
    }
    return true;
}

// Run-length data: pairs of (count, value), or an escape (0, code): 0 ends a row, 1 ends the
// bitmap, 2 moves by (dx, dy), 3 and more start that many literal pixels padded to a 16-bit
// boundary. Calls put(x, y, index) for each pixel in stored order and returns the row it stopped
// on; data that runs out ends the image there. `widest` is one past the rightmost column reached.
template <typename Put>
uint64_t pvWalkRLE(const cByteReader& rd, const sBitmapInfo& bi, uint64_t rows, uint64_t& widest, Put put) {
    const bool four = bi.compression == kRLE4;
    uint64_t pos = bi.dataAt;
    uint64_t x = 0, y = 0;
    uint8_t count = 0, value = 0;
    widest = 0;
    while (y < rows && rd.U8At(pos, count) && rd.U8At(pos + 1, value)) {
        widest = x > widest ? x : widest;
        pos += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i, ++x)
                put(x, y, four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            uint8_t dx = 0, dy = 0;
            if (!rd.U8At(pos, dx) || !rd.U8At(pos + 1, dy))
                break;
            pos += 2;
            x += dx;
            y += dy;
        } else {
            const uint32_t bytes = four ? (value + 1u) / 2 : value;
            const uint8_t* lit = rd.PtrAt(pos, bytes);
            if (!lit)
                break;
            for (uint32_t i = 0; i < value; ++i, ++x)
                put(x, y, four ? ((i & 1) ? lit[i / 2] & 0x0F : lit[i / 2] >> 4) : lit[i]);
            pos += (bytes + 1u) & ~1u;
        }
    }
    widest = x > widest ? x : widest;
    return y;
}

// Pixels the data never reaches stay black (index 0 of a black palette, as the system leaves
// them). The data must come within one delta's reach (255 pixels) of the top row and of the right
// edge: a header that claims far more than its data describes is damaged, and this keeps a few
// bytes from asking for gigabytes.
bool pvDecodeRLE(const cByteReader& rd, const sBitmapInfo& bi, IImageBuffer& host) {
    const bool four = bi.compression == kRLE4;
    if (bi.height < 0 || bi.bitCount != (four ? 4u : 8u) || !FitsImageBuffer(bi.width, bi.height))
        return false;
    const uint64_t w = uint64_t(bi.width), h = uint64_t(bi.height);
    uint64_t widest = 0;
    const uint64_t reached = pvWalkRLE(rd, bi, h, widest, [](uint64_t, uint64_t, uint32_t) {});
    if (h > reached + 256 || w > widest + 256 || !host.AllowsImage(bi.width, bi.height) ||
        !host.InitializeDIB(bi.width, bi.height))
        return false;
    uint8_t* bits = host.BitsPointer();
    pvWalkRLE(rd, bi, h, widest, [&](uint64_t x, uint64_t y, uint32_t index) {
        if (x < w && y < h)
            std::memcpy(bits + (size_t(y) * size_t(w) + size_t(x)) * 4, bi.palette[index & 0xFF], 4);
    });
    return true;
}

} // namespace

bool ReadBitmapExtent(const cByteReader& rd, sBitmapExtent& out) {
    uint16_t sig = 0;
    sBitmapInfo bi;
    if (!rd.U16LEAt(0, sig) || sig != 19778 || !pvReadHeaders(rd, bi))
        return false;
    out.width = bi.width;
    out.height = bi.height < 0 ? -int64_t(bi.height) : int64_t(bi.height);
    out.compressed = false;
    uint64_t data = 0;
    switch (bi.compression) {
    case kRGB:
    case kBitfields:
    case kAlphaBitfields:
        data = uint64_t(ScanlineByteWidth(uint8_t(bi.bitCount), bi.width)) * uint64_t(out.height);
        break;
    default:
        // Compressed data (run-length, JPEG, PNG) is as long as the header's image size says; 0
        // leaves its length to the data itself.
        data = bi.sizeImage;
        out.compressed = true;
        break;
    }
    const uint64_t dataAt = bi.dataOffset >= 14 + uint64_t(bi.headerSize) ? bi.dataOffset : bi.tableEnd;
    out.bytes = dataAt + data > bi.tableEnd ? dataAt + data : bi.tableEnd;
    const uint64_t size = rd.Size();
    out.complete = bi.tableEnd <= size && bi.dataOffset >= 14 + uint64_t(bi.headerSize) && bi.dataOffset < size &&
                   data <= size - bi.dataOffset && (!out.compressed || bi.sizeImage != 0) &&
                   (out.compressed || ScanlineByteWidth(uint8_t(bi.bitCount), bi.width) != 0);
    return true;
}

bool DecodeBitmapFile(const cByteReader& rd, IImageBuffer& host) {
    uint16_t sig = 0;
    if (!rd.U16LEAt(0, sig) || sig != 19778) // "BM"
        return false;
    sBitmapInfo bi;
    if (!pvReadHeaders(rd, bi))
        return false;
    bool ok = false;
    switch (bi.compression) {
    case kRGB:
    case kBitfields:
    case kAlphaBitfields:
        ok = pvDecodeRows(rd, bi, host);
        break;
    case kRLE8:
    case kRLE4:
        ok = pvDecodeRLE(rd, bi, host);
        break;
    default:
        break; // embedded JPEG or PNG data: not ours to read here
    }
    if (!ok) {
        host.DestroyDIB();
        return false;
    }
    bool hasAlpha = false;
    int32_t code = -1;
    ClassifyAlphaChannel(sPixelRows{host.BitsPointer(), host.scanWidth(), host.Height()}, true, hasAlpha, code);
    host.SetAlpha(false);
    host.SetImageType(ikBitmap);
    return true;
}
