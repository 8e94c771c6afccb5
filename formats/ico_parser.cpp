// The icon and cursor reader: directory checks, the PNG check of entries, the choice of entry and
// the decoding of bitmap entries with their masks. Handle conversion lives in ico_handle.cpp.
#include "formats/ico_parser.h"

#include "formats/byte_math.h"
#include "formats/byte_reader.h"
#include "formats/dib_rows.h"
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"
#include "formats/png_parser.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr uint16_t kPNGMarker = 21060; // "DR", the end of "IHDR" at offset 14 of a PNG stream
constexpr uint16_t kPlanesBitmap = 1;
constexpr uint16_t kPlanesPNG = 255;
constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

int32_t pvSide(uint8_t stored) { return stored == 0 ? 256 : stored; }

} // namespace

const cICOparser::sEntry* cICOparser::pvEntry(int32_t index) const noexcept {
    return index >= 1 && index <= IconCount() ? &m_entries[size_t(index - 1)] : nullptr;
}
int32_t cICOparser::Width(int32_t Index) const noexcept {
    const sEntry* e = pvEntry(Index);
    return e ? pvSide(e->width) : 0;
}
int32_t cICOparser::Height(int32_t Index) const noexcept {
    const sEntry* e = pvEntry(Index);
    return e ? pvSide(e->height) : 0;
}
int32_t cICOparser::bitDepth(int32_t Index) const noexcept {
    const sEntry* e = pvEntry(Index);
    return e ? e->bitCount : 0;
}
bool cICOparser::IsIconPNG(int32_t Index) const noexcept {
    const sEntry* e = pvEntry(Index);
    return e && e->planes == kPlanesPNG;
}
int32_t cICOparser::ColorCount(int32_t Index) const noexcept {
    const sEntry* e = pvEntry(Index);
    return e ? e->colorCountDerived : 0;
}
int64_t cICOparser::ColorByteOffset(int32_t Index) const noexcept {
    const sEntry* e = pvEntry(Index);
    return e ? e->colorByteOffset : 0;
}

bool cICOparser::LoadStream(const std::vector<uint8_t>& inStream, int32_t desiredWidth, int32_t desiredHeight,
                            IImageBuffer* cHost, int32_t streamOffset, int32_t& streamLength, int32_t icoBitDepth,
                            uint32_t GlobalToken) noexcept {
    m_type = 0;
    m_entries.clear();
    if (streamOffset < 0 || size_t(streamOffset) > inStream.size())
        return false;
    if (streamLength == 0)
        streamLength = int32_t(inStream.size() - size_t(streamOffset));
    const cByteReader rd = cByteReader::Range(inStream, streamOffset, streamLength);
    try {
        if (!pvReadDirectory(rd))
            return false;
        if (!cHost)
            return true;

        const int32_t chosen = ChooseEntry(m_entries, desiredWidth, desiredHeight, icoBitDepth);
        if (chosen == 0)
            return true;
        const sEntry& e = m_entries[size_t(chosen - 1)];
        if (e.planes == kPlanesPNG) {
            const int64_t start = int64_t(streamOffset) + e.dataOffset;
            if (start > 0x7FFFFFFF || e.dataSize > 0x7FFFFFFFu)
                return true;
            cPNGparser own;
            IPngDecoder& png = m_pngDecoder ? *m_pngDecoder : own;
            const bool result = png.LoadStream(inStream, *cHost, int32_t(start), int32_t(e.dataSize), GlobalToken);
            if (cHost->Handle())
                cHost->SetImageType(ikIconPNG);
            return result;
        }
        if (!pvDecodeBitmap(rd, e, *cHost))
            cHost->DestroyDIB();
        return true;
    } catch (const std::bad_alloc&) {
        if (cHost)
            cHost->DestroyDIB();
        return !m_entries.empty();
    } catch (const std::length_error&) {
        if (cHost)
            cHost->DestroyDIB();
        return !m_entries.empty();
    }
}

bool cICOparser::pvReadDirectory(const cByteReader& rd) {
    uint16_t reserved = 0, type = 0, count = 0;
    if (!rd.U16LEAt(0, reserved) || !rd.U16LEAt(2, type) || !rd.U16LEAt(4, count))
        return false;
    if (reserved != 0 || count < 1 || (type != 1 && type != 2))
        return false;
    const uint64_t dirEnd = 6 + 16 * uint64_t(count);
    if (rd.Size() < dirEnd)
        return false;
    std::vector<sEntry> entries(count);
    uint64_t dataTotal = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sEntry& e = entries[i];
        const uint64_t at = 6 + 16 * uint64_t(i);
        rd.U8At(at, e.width);
        rd.U8At(at + 1, e.height);
        rd.U8At(at + 2, e.colorCount);
        rd.U8At(at + 3, e.reserved);
        rd.U16LEAt(at + 4, e.planes);
        rd.U16LEAt(at + 6, e.bitCount);
        rd.U32LEAt(at + 8, e.dataSize);
        rd.U32LEAt(at + 12, e.dataOffset);
        dataTotal += e.dataSize;
    }
    if (rd.Size() - dirEnd < dataTotal)
        return false;

    // Each PNG entry's check decides acceptance anew, and a bitmap entry without any bit count
    // refuses; so the last of these verdicts stands.
    bool accepted = true;
    for (sEntry& e : entries) {
        e.planes = kPlanesBitmap;
        uint16_t marker = 0;
        if (!rd.U16LEAt(uint64_t(e.dataOffset) + 14, marker))
            return false;
        if (marker == kPNGMarker) {
            accepted = pvCheckPNG(rd, e);
        } else if (marker != 0) {
            e.bitCount = marker;
        } else if (e.bitCount == 0) {
            accepted = false;
        }
        // Where the colour rows start and how many palette entries lie before them.
        uint32_t headerSize = 0;
        rd.U32LEAt(e.dataOffset, headerSize);
        const bool paletted = e.bitCount < 16;
        const int32_t w = pvSide(e.width), h = pvSide(e.height);
        e.colorByteOffset = int64_t(e.dataOffset) + headerSize + (paletted ? (int64_t(4) << e.bitCount) : 0);
        if (e.bitCount > 8) {
            e.colorCountDerived = 0;
        } else {
            const int64_t colorSize = int64_t(ScanlineByteWidth(uint8_t(e.bitCount), w)) * h;
            const int64_t maskSize = int64_t(ScanlineByteWidth(1, w)) * h;
            const int64_t rest = int64_t(e.dataSize) - colorSize - maskSize - int64_t(headerSize);
            e.colorCountDerived = int32_t(rest / 4);
        }
    }
    if (!accepted)
        return false;
    m_type = type;
    m_entries.swap(entries);
    return true;
}

// Marks the entry as PNG and takes its size and bit count from the IHDR where the directory
// leaves them open.
bool cICOparser::pvCheckPNG(const cByteReader& rd, sEntry& e) {
    e.planes = kPlanesPNG;
    const uint64_t at = e.dataOffset;
    const uint8_t* sig = rd.PtrAt(at, 16);
    if (!sig) {
        e.bitCount = 0;
        return false;
    }
    if (std::memcmp(sig, kPNGSignature, 8) != 0 || std::memcmp(sig + 12, "IHDR", 4) != 0)
        return false;
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colorType = 0;
    if (!rd.U32BEAt(at + 16, width) || !rd.U32BEAt(at + 20, height) || !rd.U8At(at + 24, depth) ||
        !rd.U8At(at + 25, colorType)) {
        e.bitCount = 0;
        return false;
    }
    // A side the directory cannot hold clears the bit count; it is then derived below like any
    // other open bit count, so only the directory's size stays behind.
    if (width == 256)
        e.width = 0;
    else if (width >= 1 && width <= 255)
        e.width = uint8_t(width);
    else
        e.bitCount = 0;
    if (height == 256)
        e.height = 0;
    else if (height >= 1 && height <= 255)
        e.height = uint8_t(height);
    else
        e.bitCount = 0;
    if (e.bitCount == 0) {
        if (depth == 16)
            e.bitCount = 32;
        else if (colorType == 2)
            e.bitCount = 24;
        else if (colorType == 4 || colorType == 6)
            e.bitCount = 32;
        else
            e.bitCount = depth;
    }
    return e.bitCount > 0;
}

int32_t cICOparser::ChooseEntry(const std::vector<sEntry>& entries, int32_t desiredWidth, int32_t desiredHeight,
                                int32_t icoBitDepth) noexcept {
    if (entries.empty())
        return 0;
    if (entries.size() == 1)
        return entries[0].bitCount ? 1 : 0;
    const int64_t dw = desiredWidth < 1 ? 32 : desiredWidth;
    const int64_t dh = desiredHeight < 1 ? 32 : desiredHeight;
    const int64_t depth = icoBitDepth;

    // Larger entries cost their excess; smaller ones count twice their shortfall, as a negative
    // number, so only entries at least as large as asked can win the first pass.
    std::vector<int64_t> first(entries.size(), 0);
    int32_t candidate = 0;
    int64_t best = 10000;
    for (size_t i = 0; i < entries.size(); ++i) {
        const sEntry& e = entries[i];
        if (!e.bitCount)
            continue;
        int64_t score;
        if (e.bitCount > 32) {
            score = -10000;
        } else {
            const int64_t w = pvSide(e.width), h = pvSide(e.height);
            const int64_t wt = w >= dw ? w - dw : 2 * (w - dw);
            const int64_t ht = h >= dh ? h - dh : 2 * (h - dh);
            score = wt + ht + std::llabs(depth - int64_t(e.bitCount));
        }
        first[i] = score;
        if (score == 0)
            return int32_t(i + 1);
        if (score > 0 && score < best) {
            best = score;
            candidate = int32_t(i + 1);
        }
    }
    if (candidate)
        return candidate;

    // Nothing large enough: the nearest entry wins, preferring deeper colour; later entries are
    // visited first and keep a tie.
    best = 10000;
    for (size_t i = entries.size(); i-- > 0;) {
        const sEntry& e = entries[i];
        if (!e.bitCount)
            continue;
        const int64_t score = std::llabs(first[i]) + std::llabs(32 - int64_t(e.bitCount));
        if (score < best) {
            best = score;
            candidate = int32_t(i + 1);
        }
    }
    return candidate ? candidate : 1;
}

// Expands the entry's colour rows into the buffer and applies its alpha bytes (32 bits) or its
// AND mask (every other depth). False when the entry's data does not hold what it describes.
bool cICOparser::pvDecodeBitmap(const cByteReader& rd, const sEntry& e, IImageBuffer& host) const {
    const int32_t w = pvSide(e.width), h = pvSide(e.height);
    if (!host.AllowsImage(w, h) || !host.InitializeDIB(w, h))
        return false;
    const uint32_t bitCount = e.bitCount;
    uint32_t compression = 0;
    if (!rd.U32LEAt(uint64_t(e.dataOffset) + 16, compression) || compression != 0)
        return false; // icons store plain rows; anything else is not an image we can expand
    const uint32_t stride = ScanlineByteWidth(uint8_t(bitCount), w);
    if (stride == 0 || bitCount > 32)
        return false;
    const uint8_t* rows =
        e.colorByteOffset >= 0 ? rd.PtrAt(uint64_t(e.colorByteOffset), uint64_t(stride) * h) : nullptr;
    if (!rows)
        return false;

    // The palette holds ColorCount entries when that is a usable number, else all 2^bits.
    const uint8_t* palette = nullptr;
    uint32_t paletteCount = 0;
    if (bitCount <= 8) {
        const uint32_t full = 1u << bitCount;
        paletteCount =
            (e.colorCountDerived > 0 && uint32_t(e.colorCountDerived) < full) ? uint32_t(e.colorCountDerived) : full;
        palette = rd.PtrAt(uint64_t(e.colorByteOffset) - 4u * full, 4u * uint64_t(paletteCount));
        if (!palette)
            return false;
    }
    const cDibRowExpander expand(bitCount, palette, paletteCount);
    if (!expand.Valid())
        return false;
    uint8_t* bits = host.BitsPointer();
    for (int32_t y = 0; y < h; ++y)
        expand.Expand(rows + size_t(y) * stride, w, bits + size_t(y) * size_t(w) * 4);

    const bool cursor = m_type == 2;
    if (bitCount == 32) {
        pvApplyAlpha(bits, w, h, rows);
        host.SetImageType(cursor ? ikCursorAlpha : ikIconAlpha);
        host.SetAlpha(true);
        return true;
    }
    const uint32_t maskStride = ScanlineByteWidth(1, w);
    const int64_t maskOffset = int64_t(e.dataOffset) + e.dataSize - int64_t(maskStride) * h;
    const uint8_t* mask = maskOffset >= 0 ? rd.PtrAt(uint64_t(maskOffset), uint64_t(maskStride) * h) : nullptr;
    if (!mask)
        return false;
    const bool anySet = pvApplyMask(bits, w, h, mask, maskStride);
    host.SetImageType(cursor ? ikCursor : ikIcon);
    host.SetAlpha(anySet);
    return true;
}

void cICOparser::pvApplyAlpha(uint8_t* bits, int32_t w, int32_t h, const uint8_t* source) noexcept {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i, bits += 4) {
        const unsigned a = source[i * 4 + 3];
        if (a == 0) {
            std::memset(bits, 0, 4);
            continue;
        }
        if (a != 255) {
            bits[0] = uint8_t(bits[0] * a / 255);
            bits[1] = uint8_t(bits[1] * a / 255);
            bits[2] = uint8_t(bits[2] * a / 255);
        }
        bits[3] = uint8_t(a);
    }
}

bool cICOparser::pvApplyMask(uint8_t* bits, int32_t w, int32_t h, const uint8_t* mask, uint32_t stride) noexcept {
    bool anySet = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* m = mask + size_t(y) * stride;
        uint8_t* p = bits + size_t(y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            if ((m[x >> 3] >> (7 - (x & 7))) & 1) {
                std::memset(p, 0, 4);
                anySet = true;
            } else {
                p[3] = 255;
            }
        }
    }
    return anySet;
}
