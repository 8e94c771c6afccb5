// A deliberately plain second decoder: one bit at a time where the rules are stated bit by bit,
// byte-wise refills, code lengths searched upwards in unreplicated tables. It is slow and never
// linked into the product; the unit tests and the fuzz target compare the real decoder with it,
// result and bytes, on inputs where only exact agreement proves the edge rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace inflate_reference {

// Decodes a zlib stream into a buffer sized by the caller. On failure Run returns false, and
// whatever output was written before the failure stays in the buffer.
class cReferenceInflater {
public:
    cReferenceInflater(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
        : m_out(out), m_outSize(outSize), m_in(in), m_inSize(inSize) {}

    bool Run() {
        // Bytes 0 and 1, the zlib header, are skipped without being examined, so any values there
        // are accepted.
        m_ip = 2;
        for (;;) {
            uint32_t final = 0, type = 0;
            if (!GetBits(1, final) || !GetBits(2, type))
                return false;
            if (type == 0) {
                if (!Stored())
                    return false;
            } else if (type == 1) {
                // The fixed tables are built on the first fixed block and reused by later ones.
                // They hold 288 literal/length lengths of 8, 9, 7 and 8 bits plus 32 distance
                // codes of 5 bits, and both form complete codes.
                if (!m_haveFixed) {
                    std::vector<uint8_t> lengths(288);
                    for (int s = 0; s < 288; ++s)
                        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
                    Build(lengths, m_fixedLit);
                    Build(std::vector<uint8_t>(32, 5), m_fixedDist);
                    m_haveFixed = true;
                }
                if (!Codes(m_fixedLit, m_fixedDist))
                    return false;
            } else if (type == 2) {
                if (!Dynamic())
                    return false;
            } else {
                // Block type 3 is reserved and fails the stream.
                return false;
            }
            // Returning after the final block leaves any trailing bytes, including the Adler-32
            // value, unread.
            if (final)
                return true;
        }
    }

private:
    // A table is indexed by a code's bits in the order they are read and has 1 << maxLen slots.
    // Only each code's own slot is filled, so a lookup masks off len bits and compares the stored
    // length.
    struct cTable {
        std::vector<uint8_t> length;
        std::vector<uint16_t> symbol;
        int minLen = 16, maxLen = 0;
    };

    // Loads bytes until n bits are buffered or the input ends. When the input ends early, the
    // missing high bits stay 0, so a symbol can still decode from zeros; for example, the fixed
    // end-of-block code is seven 0 bits.
    void NeedBits(int n) {
        while (m_count < n && m_ip < m_inSize) {
            m_buf += static_cast<int64_t>(m_in[m_ip++]) << m_count;
            m_count += 8;
        }
    }
    // Unlike NeedBits, this read fails when a field or its extra bits run past the input.
    bool GetBits(int n, uint32_t& v) {
        while (m_count < n) {
            if (m_ip >= m_inSize)
                return false;
            m_buf += static_cast<int64_t>(m_in[m_ip++]) << m_count;
            m_count += 8;
        }
        v = static_cast<uint32_t>(m_buf & ((int64_t{1} << n) - 1));
        DropBits(n);
        return true;
    }
    void DropBits(int n) {
        m_buf >>= n;
        m_count -= n;
    }
    // Huffman codes arrive most significant bit first while the buffer fills least significant bit
    // first, so codes are stored bit-reversed: Reverse(0b110, 3) is 0b011.
    static int Reverse(int value, int n) {
        int r = 0;
        for (int i = 0; i < n; ++i) {
            r = (r << 1) | (value & 1);
            value >>= 1;
        }
        return r;
    }
    // 0 for a complete code, negative over-subscribed, positive incomplete.
    static int Build(const std::vector<uint8_t>& lengths, cTable& t) {
        int count[17] = {};
        t.minLen = 16;
        t.maxLen = 0;
        for (uint8_t len : lengths) {
            ++count[len];
            if (len > t.maxLen)
                t.maxLen = len;
            if (len != 0 && len < t.minLen)
                t.minLen = len;
        }
        // left counts the codes still unused at each length: it starts at 1, doubles at each
        // length and loses that length's codes. Lengths {1, 1} leave 0 (complete), {1} leaves 1
        // (incomplete), and {1, 2, 2, 2} reaches -1 at length 2 and returns at once. All-zero
        // lengths leave maxLen at 0 and return 1.
        int left = 1;
        for (int len = 1; len <= t.maxLen; ++len) {
            left = 2 * left - count[len];
            if (left < 0)
                return left;
        }
        t.length.assign(size_t{1} << t.maxLen, 0);
        t.symbol.assign(size_t{1} << t.maxLen, 0);
        // Symbols of length 0 must not shift the first codes of length 1, so their count is
        // cleared before the canonical first codes are computed.
        count[0] = 0;
        int next[17] = {};
        int code = 0;
        for (int len = 1; len <= t.maxLen; ++len) {
            // Each length's first code is (first code of the previous length + count of the
            // previous length) × 2. For example, lengths {2, 1, 3, 3} give the codes 10, 0, 110
            // and 111.
            code = (code + count[len - 1]) * 2;
            next[len] = code;
        }
        for (size_t s = 0; s < lengths.size(); ++s) {
            const int len = lengths[s];
            if (len == 0)
                continue;
            const int index = Reverse(next[len]++, len);
            t.length[index] = static_cast<uint8_t>(len);
            t.symbol[index] = static_cast<uint16_t>(s);
        }
        return left;
    }
    int Decode(const cTable& t) {
        NeedBits(t.maxLen);
        // Tries lengths from minLen upward until the slot for the low len bits holds a code of
        // exactly that length. Every table used here is complete, so some length up to maxLen
        // always matches.
        int len = t.minLen;
        while (t.length[m_buf & ((int64_t{1} << len) - 1)] != len)
            ++len;
        const int sym = t.symbol[m_buf & ((int64_t{1} << len) - 1)];
        DropBits(len);
        return sym;
    }
    bool Stored() {
        // The room rule needs at least five bytes from m_ip, which is the byte after the furthest
        // one loaded, before any buffered bytes are given back. For example, an empty final stored
        // block right after the zlib header is 7 bytes; reading its 3 header bits leaves m_ip at
        // 3, so the rule needs 8 bytes and fails unless one more byte follows.
        if (m_inSize < m_ip + 5)
            return false;
        if (m_count > 7) {
            // Whole bytes buffered ahead are handed back to the input. The bits that remain are
            // the rest of the current byte, and dropping them reaches the byte boundary.
            m_ip -= static_cast<size_t>(m_count / 8);
            m_count %= 8;
        }
        const size_t first = m_ip;
        const uint32_t len = m_in[m_ip] | (m_in[m_ip + 1] << 8);
        const uint32_t nlen = m_in[m_ip + 2] | (m_in[m_ip + 3] << 8);
        m_ip += 4;
        // NLEN must be the ones' complement of LEN in 16 bits.
        if (len != (~nlen & 0xFFFFu))
            return false;
        // Requires the four length bytes and all LEN data bytes to lie inside the input, so inSize
        // must be at least first + LEN + 4.
        if (m_inSize - 1 < first + len + 3)
            return false;
        if (m_op + len > m_outSize)
            return false;
        for (uint32_t i = 0; i < len; ++i)
            m_out[m_op++] = m_in[m_ip++];
        // The data bytes were read directly rather than through the bit buffer, so the buffer is
        // emptied and the next block header starts at the following byte.
        m_buf = 0;
        m_count = 0;
        return true;
    }
    bool Dynamic() {
        static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint32_t hlit = 0, hdist = 0, hclen = 0;
        if (!GetBits(5, hlit) || !GetBits(5, hdist) || !GetBits(4, hclen))
            return false;
        // The code-length lengths arrive in kOrder order, HCLEN + 4 of them at 3 bits each; any
        // not sent stay 0.
        std::vector<uint8_t> cl(19, 0);
        for (uint32_t i = 0; i < hclen + 4; ++i) {
            uint32_t v = 0;
            if (!GetBits(3, v))
                return false;
            cl[kOrder[i]] = static_cast<uint8_t>(v);
        }
        cTable clTable;
        // Incomplete and over-subscribed code-length codes are both refused, and so are the two
        // codes built further down.
        if (Build(cl, clTable) != 0)
            return false;
        // HLIT + 257 literal/length lengths plus HDIST + 1 distance lengths are decoded as one
        // sequence, so a repeat can run from one set into the other.
        const size_t n = hlit + hdist + 258;
        std::vector<uint8_t> lengths;
        while (lengths.size() < n) {
            const int sym = Decode(clTable);
            uint32_t extra = 0;
            if (sym < 16) {
                lengths.push_back(static_cast<uint8_t>(sym));
            } else if (sym == 16) {
                // Symbol 16 repeats the previous length 3 to 6 times, so a previous length must
                // exist. Symbols 17 and 18 write 3 to 10 and 11 to 138 zeros. Any repeat that runs
                // past the total fails.
                if (lengths.empty() || !GetBits(2, extra) || lengths.size() + 3 + extra > n)
                    return false;
                lengths.insert(lengths.end(), 3 + extra, lengths.back());
            } else if (sym == 17) {
                if (!GetBits(3, extra) || lengths.size() + 3 + extra > n)
                    return false;
                lengths.insert(lengths.end(), 3 + extra, 0);
            } else {
                if (!GetBits(7, extra) || lengths.size() + 11 + extra > n)
                    return false;
                lengths.insert(lengths.end(), 11 + extra, 0);
            }
        }
        cTable lit, dist;
        if (Build(std::vector<uint8_t>(lengths.begin(), lengths.begin() + hlit + 257), lit) != 0 ||
            Build(std::vector<uint8_t>(lengths.begin() + hlit + 257, lengths.end()), dist) != 0)
            return false;
        return Codes(lit, dist);
    }
    bool Codes(const cTable& lit, const cTable& dist) {
        static const int kLenBase[32] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                         35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0,  0};
        static const int kLenExtra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                          3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0, 0};
        static const int kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                          49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                          2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
        for (;;) {
            const int sym = Decode(lit);
            if (sym < 256) {
                if (m_op >= m_outSize)
                    return false;
                m_out[m_op++] = static_cast<uint8_t>(sym);
            } else if (sym == 256) {
                return true;
            } else {
                uint32_t extra = 0;
                // Length symbols 257 to 287 index the tables. Symbols 286 and 287 reach the zero
                // entries, so they copy nothing, yet they still decode a distance and read its
                // extra bits.
                const int i = sym - 257;
                if (!GetBits(kLenExtra[i], extra))
                    return false;
                const size_t length = static_cast<size_t>(kLenBase[i]) + extra;
                const int d = Decode(dist);
                // Distance codes 0 to 3 have no extra bits, codes 4 to 29 have d / 2 - 1, and
                // codes 30 and 31 have 14. For example, code 10 has 4 extra bits over base 33,
                // giving distances 33 to 48.
                const int dExtra = d < 30 ? (d < 4 ? 0 : d / 2 - 1) : 14;
                if (!GetBits(dExtra, extra))
                    return false;
                const size_t distance = static_cast<size_t>(kDistBase[d]) + extra;
                // Bytes are copied one at a time, so a distance shorter than the length repeats
                // output written during the same copy: 'A' followed by length 10 at distance 1
                // gives 11 bytes of 'A'. Each byte is checked against the end of the output and
                // against a distance that would reach before the start.
                for (size_t k = 0; k < length; ++k) {
                    if (m_op >= m_outSize || distance > m_op)
                        return false;
                    m_out[m_op] = m_out[m_op - distance];
                    ++m_op;
                }
            }
        }
    }

    uint8_t* m_out;
    size_t m_outSize;
    const uint8_t* m_in;
    size_t m_inSize;
    // The next input byte to load into the bit buffer, and the next output byte to write.
    size_t m_ip = 0;
    size_t m_op = 0;
    // The bit buffer, filled least significant bit first, and the number of valid bits it holds.
    int64_t m_buf = 0;
    int m_count = 0;
    bool m_haveFixed = false;
    cTable m_fixedLit, m_fixedDist;
};

// Same contract as InflateZlibStream.
inline bool ReferenceInflate(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize) {
    cReferenceInflater r(out, outSize, in, inSize);
    return r.Run();
}

} // namespace inflate_reference
