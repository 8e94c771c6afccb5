// Small writers of icon, cursor, bitmap and GIF files for the readers' tests, so every fixture is
// built in the test from a few readable fields. Includes a plain LZW encoder that mirrors a GIF
// decoder's code-width rules.
#pragma once
#include "image/c32bpp_dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace rdtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void Set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Hands `check` every copy of `f` with one byte flipped by 0x01, 0x80 or 0xFF: the robustness sweep
// of each reader, which must neither crash nor answer a damaged file inconsistently.
template <class Check> void ForEachByteFlip(const Bytes& f, Check check) {
    for (size_t i = 0; i < f.size(); ++i)
        for (uint8_t x : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "byte " << i << " xor " << int(x));
            Bytes g = f;
            g[i] ^= x;
            check(g);
        }
}

// Buffer pixel at column x and row y counted from the top, as blue, green, red, alpha.
struct Px {
    uint8_t b, g, r, a;
    bool operator==(const Px& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}
inline Px PixelAt(const c32bppDIB& dib, int32_t x, int32_t y) {
    const uint8_t* p = dib.BitsPointer() + (size_t(dib.Height() - 1 - y) * size_t(dib.Width()) + size_t(x)) * 4;
    return Px{p[0], p[1], p[2], p[3]};
}
inline Bytes BufferBytes(const c32bppDIB& dib) {
    if (!dib.Handle())
        return {};
    return Bytes(dib.BitsPointer(), dib.BitsPointer() + size_t(dib.scanWidth()) * size_t(dib.Height()));
}
inline Px Opaque(uint32_t rgb) { return Px{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255}; }
constexpr Px kClear = {0, 0, 0, 0};

// Rows of `bitCount`-bit values (palette indexes or packed pixels), given top row first, stored
// padded to 4 bytes, bottom row first unless `topDown`.
inline Bytes PackRows(int32_t width, const std::vector<std::vector<uint32_t>>& rows, uint32_t bitCount,
                      bool topDown = false) {
    const size_t stride = ((size_t(width) * bitCount + 31) & ~size_t(31)) / 8;
    Bytes out;
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::vector<uint32_t>& row = rows[topDown ? k : rows.size() - 1 - k];
        Bytes r(stride, 0);
        for (size_t x = 0; x < row.size(); ++x) {
            const uint32_t v = row[x];
            if (bitCount < 8) {
                const size_t bit = x * bitCount;
                r[bit / 8] |= uint8_t(v << (8 - bitCount - bit % 8));
            } else {
                for (uint32_t i = 0; i < bitCount / 8; ++i)
                    r[x * (bitCount / 8) + i] = uint8_t(v >> (8 * i));
            }
        }
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// --- icons and cursors ---------------------------------------------------------------------------

// A bitmap image of an icon entry: 40-byte header, palette, colour rows, AND mask rows.
struct IconBitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    std::vector<uint32_t> palette;           // 0x00RRGGBB; written as 2^bitCount entries for < 16 bits
    std::vector<std::vector<uint32_t>> rows; // top first: indexes, 0x7C00-style 555 values, 0xRRGGBB or 0xAARRGGBB
    std::vector<std::vector<uint32_t>> mask; // top first, 1 = transparent; empty = all 0
    int32_t headerBitCount = -1;             // what the header claims; -1 = bitCount
};

inline Bytes IconBitmapData(const IconBitmap& ib) {
    Bytes d;
    Put32(d, 40);
    Put32(d, uint32_t(ib.width));
    Put32(d, uint32_t(ib.height * 2)); // colour and mask rows together
    Put16(d, 1);
    Put16(d, uint32_t(ib.headerBitCount < 0 ? ib.bitCount : ib.headerBitCount));
    for (int i = 0; i < 6; ++i)
        Put32(d, 0);
    if (ib.bitCount < 16)
        for (uint32_t i = 0; i < (1u << ib.bitCount); ++i)
            Put32(d, i < ib.palette.size() ? ib.palette[i] : 0);
    Bytes color = PackRows(ib.width, ib.rows, ib.bitCount);
    d.insert(d.end(), color.begin(), color.end());
    std::vector<std::vector<uint32_t>> mask = ib.mask;
    if (mask.empty())
        mask.assign(size_t(ib.height), std::vector<uint32_t>(size_t(ib.width), 0));
    Bytes m = PackRows(ib.width, mask, 1);
    d.insert(d.end(), m.begin(), m.end());
    return d;
}

struct IconEntry {
    uint8_t width = 0;
    uint8_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    Bytes data;
    int64_t sizeOverride = -1;   // the directory's data size, when it should lie
    int64_t offsetOverride = -1; // the directory's data offset, when it should lie
};

inline IconEntry BitmapEntry(const IconBitmap& ib, uint16_t dirBitCount = 0) {
    IconEntry e;
    e.width = uint8_t(ib.width >= 256 ? 0 : ib.width);
    e.height = uint8_t(ib.height >= 256 ? 0 : ib.height);
    e.bitCount = dirBitCount;
    e.data = IconBitmapData(ib);
    return e;
}

// An icon (type 1) or cursor (type 2) file with the entries' data after the directory, in order.
inline Bytes MakeIco(uint16_t type, const std::vector<IconEntry>& entries, uint16_t reserved = 0,
                     int32_t countOverride = -1) {
    Bytes f;
    Put16(f, reserved);
    Put16(f, type);
    Put16(f, uint32_t(countOverride < 0 ? int32_t(entries.size()) : countOverride));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const IconEntry& e : entries) {
        f.push_back(e.width);
        f.push_back(e.height);
        f.push_back(0);
        f.push_back(0);
        Put16(f, e.planes);
        Put16(f, e.bitCount);
        Put32(f, uint32_t(e.sizeOverride < 0 ? int64_t(e.data.size()) : e.sizeOverride));
        Put32(f, uint32_t(e.offsetOverride < 0 ? int64_t(offset) : e.offsetOverride));
        offset += uint32_t(e.data.size());
    }
    for (const IconEntry& e : entries)
        f.insert(f.end(), e.data.begin(), e.data.end());
    return f;
}

// A solid w x h 32-bit icon image of one straight-alpha colour 0xAARRGGBB.
inline IconBitmap Solid32(int32_t w, int32_t h, uint32_t argb) {
    IconBitmap ib;
    ib.width = w;
    ib.height = h;
    ib.bitCount = 32;
    ib.rows.assign(size_t(h), std::vector<uint32_t>(size_t(w), argb));
    return ib;
}

// --- bitmaps -------------------------------------------------------------------------------------

struct BmpDesc {
    int32_t width = 0;
    int32_t height = 0; // negative: top-down rows
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;      // 12, 40, 108, 124
    std::vector<uint32_t> palette; // 0x00RRGGBB
    std::vector<uint32_t> masks;   // red, green, blue (bit fields), written after a 40-byte header
    int64_t colorsUsed = -1;       // -1: the palette's length when it is shorter than 2^bitCount
    Bytes data;                    // the stored pixel data exactly
    int64_t dataOffsetOverride = -1;
};

inline Bytes MakeBmp(const BmpDesc& s) {
    Bytes h;
    Put32(h, s.headerSize);
    if (s.headerSize == 12) {
        Put16(h, uint32_t(s.width));
        Put16(h, uint32_t(s.height));
        Put16(h, 1);
        Put16(h, s.bitCount);
    } else {
        Put32(h, uint32_t(s.width));
        Put32(h, uint32_t(s.height));
        Put16(h, 1);
        Put16(h, s.bitCount);
        Put32(h, s.compression);
        Put32(h, uint32_t(s.data.size()));
        Put32(h, 2835);
        Put32(h, 2835);
        const bool shortPalette = s.bitCount <= 8 && s.palette.size() < (size_t(1) << s.bitCount);
        Put32(h, uint32_t(s.colorsUsed >= 0 ? s.colorsUsed : shortPalette ? int64_t(s.palette.size()) : 0));
        Put32(h, 0);
        while (h.size() < s.headerSize)
            h.push_back(0);
        if (s.headerSize > 40)
            for (size_t i = 0; i < s.masks.size() && i < 3; ++i)
                Set32(h, 40 + 4 * i, s.masks[i]);
    }
    Bytes extra;
    if (s.headerSize == 40)
        for (uint32_t m : s.masks)
            Put32(extra, m);
    for (uint32_t c : s.palette) {
        extra.push_back(uint8_t(c));
        extra.push_back(uint8_t(c >> 8));
        extra.push_back(uint8_t(c >> 16));
        if (s.headerSize != 12)
            extra.push_back(0);
    }
    const uint32_t offBits = uint32_t(14 + h.size() + extra.size());
    Bytes f = {'B', 'M'};
    Put32(f, uint32_t(offBits + s.data.size()));
    Put32(f, 0);
    Put32(f, uint32_t(s.dataOffsetOverride < 0 ? offBits : s.dataOffsetOverride));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), extra.begin(), extra.end());
    f.insert(f.end(), s.data.begin(), s.data.end());
    return f;
}

// A 32-bit uncompressed bitmap of 0xAARRGGBB pixels given top row first.
inline Bytes Bmp32(const std::vector<std::vector<uint32_t>>& rows, bool topDown = false) {
    BmpDesc s;
    s.width = int32_t(rows[0].size());
    s.height = topDown ? -int32_t(rows.size()) : int32_t(rows.size());
    s.bitCount = 32;
    s.data = PackRows(s.width, rows, 32, topDown);
    return MakeBmp(s);
}

// --- GIF -----------------------------------------------------------------------------------------

class BitWriter {
public:
    void Put(uint32_t code, uint32_t bits) {
        m_acc |= uint64_t(code) << m_n;
        m_n += bits;
        while (m_n >= 8) {
            m_out.push_back(uint8_t(m_acc));
            m_acc >>= 8;
            m_n -= 8;
        }
    }
    Bytes Finish() {
        if (m_n > 0)
            m_out.push_back(uint8_t(m_acc));
        m_n = 0;
        m_acc = 0;
        return m_out;
    }

private:
    Bytes m_out;
    uint64_t m_acc = 0;
    uint32_t m_n = 0;
};

// GIF LZW of `indexes`. The code width follows the decoder's view of the table, which lags the
// encoder's by one entry. With `clearWhenFull` false the table simply stops growing at 4096.
inline Bytes LzwEncode(const Bytes& indexes, uint32_t minCodeSize, bool clearWhenFull = true) {
    BitWriter w;
    const uint32_t clear = 1u << minCodeSize;
    std::map<uint32_t, uint32_t> dict;
    uint32_t encNext = 0, size = 0, decNext = 0;
    bool first = true;
    auto emit = [&](uint32_t code) {
        w.Put(code, size);
        if (!first && decNext < 4096) {
            ++decNext;
            if (decNext >= (1u << size) && size < 12)
                ++size;
        }
        first = false;
    };
    auto reset = [&] {
        dict.clear();
        encNext = clear + 2;
        size = minCodeSize + 1;
        decNext = clear + 2;
        first = true;
    };
    reset();
    w.Put(clear, size);
    int64_t prefix = -1;
    for (uint8_t c : indexes) {
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        const uint32_t key = (uint32_t(prefix) << 8) | c;
        auto it = dict.find(key);
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        emit(uint32_t(prefix));
        if (encNext < 4096)
            dict[key] = encNext++;
        if (encNext == 4096 && clearWhenFull) {
            w.Put(clear, size);
            reset();
        }
        prefix = c;
    }
    if (prefix >= 0)
        emit(uint32_t(prefix));
    w.Put(clear + 1, size);
    return w.Finish();
}

// Data cut into sub-blocks of at most `blockSize` bytes, ended by a zero length byte.
inline Bytes SubBlocks(const Bytes& data, size_t blockSize = 255) {
    Bytes out;
    for (size_t pos = 0; pos < data.size(); pos += blockSize) {
        const size_t n = data.size() - pos < blockSize ? data.size() - pos : blockSize;
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + n));
    }
    out.push_back(0);
    return out;
}

inline void PutTable(Bytes& b, const std::vector<uint32_t>& table) {
    for (uint32_t c : table) {
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
}
// The size bits of a colour table's flags: 2^(n+1) >= count entries.
inline uint8_t TableBits(size_t count) {
    uint8_t n = 0;
    while ((2u << n) < count)
        ++n;
    return n;
}

struct GifFrame {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> localTable; // 0xRRGGBB, padded to a power of two by the writer
    bool interlaced = false;
    int transparent = -1;      // the graphic control extension's index, -1 = no extension
    bool gceFlagClear = false; // write the extension with its transparent flag clear
    Bytes indexes;             // top row first, display order
    uint8_t minCodeSize = 0;   // 0 = enough bits for the table
    bool clearWhenFull = true;
};

inline Bytes PaddedTable(std::vector<uint32_t> t) {
    Bytes b;
    if (t.empty())
        return b;
    t.resize(size_t(2u << TableBits(t.size())), 0);
    PutTable(b, t);
    return b;
}

// Display-order rows rearranged into the order an interlaced image stores them.
inline Bytes InterlaceOrder(const Bytes& idx, uint32_t w, uint32_t h) {
    Bytes out;
    const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (uint32_t y = start[p]; y < h; y += step[p])
            out.insert(out.end(), idx.begin() + long(y * w), idx.begin() + long((y + 1) * w));
    return out;
}

inline Bytes FrameBytes(const GifFrame& fr, size_t tableCount) {
    Bytes f;
    if (fr.transparent >= 0) {
        f = Bytes{0x21, 0xF9, 4, uint8_t(fr.gceFlagClear ? 0 : 1), 10, 0, uint8_t(fr.transparent), 0};
    }
    f.push_back(0x2C);
    Put16(f, fr.left);
    Put16(f, fr.top);
    Put16(f, fr.width);
    Put16(f, fr.height);
    uint8_t flags = fr.interlaced ? 0x40 : 0;
    if (!fr.localTable.empty())
        flags |= uint8_t(0x80 | TableBits(fr.localTable.size()));
    f.push_back(flags);
    Bytes local = PaddedTable(fr.localTable);
    f.insert(f.end(), local.begin(), local.end());
    if (!fr.localTable.empty())
        tableCount = fr.localTable.size();
    uint8_t mcs = fr.minCodeSize;
    if (mcs == 0) {
        mcs = 2;
        while ((1u << mcs) < tableCount)
            ++mcs;
    }
    f.push_back(mcs);
    const Bytes stored = fr.interlaced ? InterlaceOrder(fr.indexes, fr.width, fr.height) : fr.indexes;
    Bytes blocks = SubBlocks(LzwEncode(stored, mcs, fr.clearWhenFull));
    f.insert(f.end(), blocks.begin(), blocks.end());
    return f;
}

struct GifDesc {
    std::string signature = "GIF89a";
    uint16_t screenWidth = 0, screenHeight = 0; // 0 = the first frame's size
    std::vector<uint32_t> globalTable;          // 0xRRGGBB
    std::vector<Bytes> before;                  // raw blocks between the header and the first frame
    std::vector<GifFrame> frames;
    bool trailer = true;
};

inline Bytes MakeGif(const GifDesc& s) {
    Bytes f(s.signature.begin(), s.signature.end());
    const GifFrame* first = s.frames.empty() ? nullptr : &s.frames[0];
    Put16(f, s.screenWidth ? s.screenWidth : first ? first->width : 1);
    Put16(f, s.screenHeight ? s.screenHeight : first ? first->height : 1);
    f.push_back(s.globalTable.empty() ? 0 : uint8_t(0x80 | 0x70 | TableBits(s.globalTable.size())));
    f.push_back(0);
    f.push_back(0);
    Bytes global = PaddedTable(s.globalTable);
    f.insert(f.end(), global.begin(), global.end());
    for (const Bytes& b : s.before)
        f.insert(f.end(), b.begin(), b.end());
    for (const GifFrame& fr : s.frames) {
        Bytes b = FrameBytes(fr, s.globalTable.size());
        f.insert(f.end(), b.begin(), b.end());
    }
    if (s.trailer)
        f.push_back(0x3B);
    return f;
}

// Pads a file past the loader's minimum source size with bytes after its end.
inline Bytes PadTo(Bytes b, size_t n) {
    if (b.size() < n)
        b.resize(n, 0);
    return b;
}

} // namespace rdtest
