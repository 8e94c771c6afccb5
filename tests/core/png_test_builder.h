// A tiny PNG writer for the reader's tests: chunks with their CRC, and zlib streams made of stored
// blocks written by hand, so the tests build the same bytes with or without a zlib library.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pngtest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBE32(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A zlib stream of stored blocks (at most 65535 bytes each) with a correct Adler-32.
inline Bytes ZlibStored(const Bytes& data) {
    Bytes out = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = data.size() - pos < 65535 ? data.size() - pos : 65535;
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + n));
        pos += n;
    } while (pos < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(out, (b << 16) | a);
    return out;
}

struct Chunk {
    std::string type;
    Bytes data;
    enum CrcKind { Good, Bad, Zero } crc = Good;
};

inline Bytes Signature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

inline void AppendChunk(Bytes& out, const Chunk& c) {
    PutBE32(out, uint32_t(c.data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), c.type.begin(), c.type.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    uint32_t crc = Crc32(out.data() + typeAt, c.data.size() + 4);
    if (c.crc == Chunk::Bad)
        crc ^= 0x00010000u;
    if (c.crc == Chunk::Zero)
        crc = 0;
    PutBE32(out, crc);
}

inline Bytes MakePng(const std::vector<Chunk>& chunks) {
    Bytes out = Signature();
    for (const Chunk& c : chunks)
        AppendChunk(out, c);
    return out;
}

inline Bytes IhdrData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0,
                      uint8_t compression = 0, uint8_t filter = 0) {
    Bytes d;
    PutBE32(d, width);
    PutBE32(d, height);
    d.insert(d.end(), {depth, colorType, compression, filter, interlace});
    return d;
}

inline Chunk Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0) {
    return {"IHDR", IhdrData(width, height, depth, colorType, interlace)};
}
inline Chunk Idat(const Bytes& raw) { return {"IDAT", ZlibStored(raw)}; }
inline Chunk Iend() { return {"IEND", {}}; }

// A whole image: header, the raw scanlines (filter bytes included) in one IDAT, and extra chunks
// placed between the header and the data.
inline Bytes SimplePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, const Bytes& raw,
                       std::vector<Chunk> extra = {}, uint8_t interlace = 0) {
    std::vector<Chunk> chunks = {Ihdr(width, height, depth, colorType, interlace)};
    for (Chunk& c : extra)
        chunks.push_back(std::move(c));
    chunks.push_back(Idat(raw));
    chunks.push_back(Iend());
    return MakePng(chunks);
}

// A w x h 8-bit RGBA image of one colour.
inline Bytes SolidPng(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x)
            raw.insert(raw.end(), {r, g, b, a});
    }
    return SimplePng(w, h, 8, 6, raw);
}

} // namespace pngtest
