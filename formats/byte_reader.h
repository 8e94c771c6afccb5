// cByteReader: how every reader of untrusted bytes looks at them (the image readers, the PNG chunk
// walk, form files, drop lists, cursor files). Every read either succeeds (and, for the sequential
// reads, advances) or fails and moves nothing, so a field that lies about a length or an offset ends
// in a clean failure instead of a read outside the data. Integers are built from bytes in the
// order the format states, whatever the machine's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class cByteReader {
public:
    cByteReader() = default;
    cByteReader(const uint8_t* p, size_t n) : m_base(p), m_size(p ? n : 0) {}
    explicit cByteReader(const std::vector<uint8_t>& bytes) : cByteReader(bytes.data(), bytes.size()) {}

    // The bytes [offset, offset + length) of an array, cut at the array's end; an offset outside
    // the array gives an empty reader.
    static cByteReader Range(const std::vector<uint8_t>& bytes, int64_t offset, int64_t length) {
        if (offset < 0 || length <= 0 || uint64_t(offset) >= bytes.size())
            return cByteReader();
        const uint64_t avail = bytes.size() - uint64_t(offset);
        return cByteReader(bytes.data() + offset, uint64_t(length) < avail ? size_t(length) : size_t(avail));
    }

    size_t Size() const { return m_size; }
    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_size - m_pos; }
    const uint8_t* Data() const { return m_base; }

    // True when [offset, offset + count) lies inside the data.
    bool Has(uint64_t offset, uint64_t count) const { return offset <= m_size && count <= m_size - offset; }

    // Reads at an absolute offset; the position does not move.
    bool U8At(uint64_t off, uint8_t& v) const {
        if (!Has(off, 1))
            return false;
        v = m_base[off];
        return true;
    }
    bool U16LEAt(uint64_t off, uint16_t& v) const {
        if (!Has(off, 2))
            return false;
        v = uint16_t(m_base[off] | (m_base[off + 1] << 8));
        return true;
    }
    bool U32LEAt(uint64_t off, uint32_t& v) const {
        if (!Has(off, 4))
            return false;
        const uint8_t* p = m_base + off;
        v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        return true;
    }
    bool I32LEAt(uint64_t off, int32_t& v) const {
        uint32_t u = 0;
        if (!U32LEAt(off, u))
            return false;
        v = int32_t(u);
        return true;
    }
    bool U32BEAt(uint64_t off, uint32_t& v) const {
        if (!Has(off, 4))
            return false;
        const uint8_t* p = m_base + off;
        v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        return true;
    }
    // A pointer to `count` bytes at `off`, or null when they are not all inside the data.
    const uint8_t* PtrAt(uint64_t off, uint64_t count) const { return Has(off, count) ? m_base + off : nullptr; }

    // Sequential reads from the current position.
    bool U8(uint8_t& v) {
        if (!U8At(m_pos, v))
            return false;
        m_pos += 1;
        return true;
    }
    bool U16LE(uint16_t& v) {
        if (!U16LEAt(m_pos, v))
            return false;
        m_pos += 2;
        return true;
    }
    bool U32LE(uint32_t& v) {
        if (!U32LEAt(m_pos, v))
            return false;
        m_pos += 4;
        return true;
    }
    bool I32LE(int32_t& v) {
        if (!I32LEAt(m_pos, v))
            return false;
        m_pos += 4;
        return true;
    }
    bool U32BE(uint32_t& v) {
        if (!U32BEAt(m_pos, v))
            return false;
        m_pos += 4;
        return true;
    }
    // A reader over the next n bytes only; this one moves past them.
    bool Take(uint64_t n, cByteReader& part) {
        if (!Has(m_pos, n))
            return false;
        part = cByteReader(m_base + m_pos, size_t(n));
        m_pos += size_t(n);
        return true;
    }
    bool Skip(uint64_t n) {
        if (!Has(m_pos, n))
            return false;
        m_pos += size_t(n);
        return true;
    }
    bool Seek(uint64_t pos) {
        if (pos > m_size)
            return false;
        m_pos = size_t(pos);
        return true;
    }

private:
    const uint8_t* m_base = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
};

// True when an image of width x height (signed sizes from a file or the system) has a byte count
// the image buffer can hold: positive sides and at most 2^31 - 1 bytes, checked without overflow.
inline bool FitsImageBuffer(int64_t width, int64_t height) {
    if (height < 0)
        height = -height;
    return width > 0 && height > 0 && width <= 0x7FFFFFFF / 4 && height <= 0x7FFFFFFF / 4 / width;
}
