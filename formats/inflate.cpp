// The built-in DEFLATE decoder: block structure, the bit reader and the two symbol loops. The
// fast loop runs while input and output have room for a whole step without checks; the careful
// loop takes the last bytes of either, where every read and write is checked one at a time.
#include "formats/inflate.h"

#include "formats/inflate_decoder.h"

#include <cstring>

namespace inflate_detail {

constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

inline uint32_t cInflater::pvReadSymbol(const cHuffTable& t) {
    // A symbol read looks ahead by the table's longest code. Only the furthest byte so touched
    // matters, and only to the stored-block rule; past the input the bits read as 0.
    const int64_t pos = 8 * static_cast<int64_t>(m_ip - m_in) - m_bits;
    const uint64_t ahead = static_cast<uint64_t>(pos + t.maxLength + 7) / 8;
    if (ahead > m_lookahead)
        m_lookahead = ahead;

    // Bits already counted in the buffer are the input's, so a refill can wait until a code
    // might need more.
    if (m_bits < t.maxLength)
        pvRefillBytes();
    uint32_t e = t.entries[m_bb & pvMask(static_cast<uint32_t>(t.primaryBits))];
    if (e & kLinkFlag) {
        pvDrop(EntryDropBits(e));
        e = t.entries[EntryValue(e) + (m_bb & pvMask(EntryCodeBits(e)))];
    }
    pvDrop(EntryCodeBits(e));
    return e;
}

bool cInflater::pvStoredBlock() {
    // The header starts at the next byte boundary; the rest of the current byte is discarded.
    const uint64_t pos = 8 * static_cast<uint64_t>(m_ip - m_in) - static_cast<uint64_t>(m_bits);
    const size_t header = static_cast<size_t>((pos + 7) / 8);
    // A stored block is taken only when the input runs on at least five bytes past everything the
    // symbol reads before it looked ahead to. Streams from real encoders always have the 4-byte
    // check value behind the last block, so this only tells apart truncated streams, and it keeps
    // which of those decode independent of how far our own refills read ahead.
    const uint64_t seen = header > m_lookahead ? header : m_lookahead;
    if (seen + 5 > m_inSize)
        return false;
    const uint8_t* h = m_in + header;
    const uint32_t len = h[0] | (h[1] << 8);
    const uint32_t nlen = h[2] | (h[3] << 8);
    if (len != (~nlen & 0xFFFFu))
        return false;
    if (len > m_inSize - header - 4)
        return false;
    if (len > static_cast<size_t>(m_outEnd - m_op))
        return false;
    if (len != 0)
        std::memcpy(m_op, h + 4, len);
    m_op += len;
    m_ip = h + 4 + len;
    m_bb = 0;
    m_bits = 0;
    m_lookahead = 0;
    return true;
}

bool cInflater::pvDynamicTables() {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    uint8_t clLengths[19] = {};
    uint16_t clCounts[kMaxCodeBits + 1] = {};
    // The header takes at most 14 + 19 * 3 bits; with room for its word loads it is read with a
    // refill per word instead of one per field.
    if (m_bits >= 0 && m_inEnd - m_ip >= 24) {
        cFastBits r{m_ip, m_bb, static_cast<uint32_t>(m_bits)};
        r.Refill();
        hlit = static_cast<uint32_t>(r.bb & 31);
        hdist = static_cast<uint32_t>(r.bb >> 5) & 31;
        hclen = static_cast<uint32_t>(r.bb >> 10) & 15;
        r.DropCount(14);
        constexpr uint32_t kPerRefill = kFullBits / 3;
        for (uint32_t i = 0; i < hclen + 4;) {
            r.Refill();
            const uint32_t stop = i + kPerRefill < hclen + 4 ? i + kPerRefill : hclen + 4;
            for (; i < stop; ++i) {
                const uint32_t v = static_cast<uint32_t>(r.bb & 7);
                r.DropCount(3);
                clLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
                ++clCounts[v];
            }
        }
        m_ip = r.ip;
        m_bb = r.bb;
        m_bits = static_cast<int>(r.Count());
    } else {
        if (!pvGetBits(5, hlit) || !pvGetBits(5, hdist) || !pvGetBits(4, hclen))
            return false;
        for (uint32_t i = 0; i < hclen + 4; ++i) {
            uint32_t v = 0;
            if (!pvGetBits(3, v))
                return false;
            clLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
            ++clCounts[v];
        }
    }
    clCounts[0] = static_cast<uint16_t>(clCounts[0] + 15 - hclen); // the lengths not given are 0
    cHuffTable clTable{m_codeLenEntries, 0, 0};
    if (!BuildHuffmanTable(clLengths, 19, clCounts, eTableKind::CodeLengths, clTable, false))
        return false;

    // Literal/length and distance lengths form one sequence: a repeat may run from one into the
    // other, but not past the end of both.
    const uint32_t nLit = hlit + 257;
    const uint32_t n = nLit + hdist + 1;
    // Room past the sequence for the 16-byte stores of a repeat.
    uint8_t lengths[288 + 32 + 16];
    // Symbols of each length in the whole sequence, counted on the way so the table builds need
    // not count them again.
    uint16_t counts[kMaxCodeBits + 1] = {};
    uint32_t i = 0;
    auto repeat = [&](uint32_t sym, uint32_t extra) {
        uint32_t value = 0;
        uint32_t count = extra + 3;
        if (sym == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
        } else if (sym == 18) {
            count = extra + 11;
        }
        if (count > n - i)
            return false;
        counts[value] = static_cast<uint16_t>(counts[value] + count);
        const uint64_t fill = 0x0101010101010101ull * value;
        for (uint32_t k = 0; k < count; k += 16) {
            std::memcpy(lengths + i + k, &fill, 8);
            std::memcpy(lengths + i + k + 8, &fill, 8);
        }
        i += count;
        return true;
    };

    // While the input runs on well past the bits in hand, a symbol and its repeat bits come from
    // one table entry, and one branch-free refill serves as many symbols as it surely holds (each
    // at most 7 + 7 bits). Those reads look ahead to no more than the byte after the refilled
    // word, far from the end, so they cannot change the stored-block room rule and are not
    // recorded.
    if (m_bits >= 0) {
        cFastBits r{m_ip, m_bb, static_cast<uint32_t>(m_bits)};
        const tBits mask = pvMask(static_cast<uint32_t>(clTable.primaryBits));
        auto step = [&]() __attribute__((always_inline)) {
            const uint32_t e = m_codeLenEntries[r.bb & mask];
            const uint32_t sym = e >> 16;
            if (sym < 16) {
                r.Drop(e);
                lengths[i++] = static_cast<uint8_t>(sym);
                ++counts[sym];
                return true;
            }
            return repeat(sym, r.TakeValue(e) - sym);
        };
        static_assert(kWordBits < 64 || kFullBits >= 4 * 14, "four symbols per refill");
        while (i < n && m_inEnd - r.ip >= 16) {
            r.Refill();
            if (!step())
                return false;
            if constexpr (kWordBits >= 64) {
                if (i < n && !step())
                    return false;
                if (i < n && !step())
                    return false;
                if (i < n && !step())
                    return false;
            }
        }
        m_ip = r.ip;
        m_bb = r.bb;
        m_bits = static_cast<int>(r.Count());
    }
    while (i < n) {
        const uint32_t e = pvReadSymbol(clTable);
        const uint32_t sym = EntryValue(e);
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            ++counts[sym];
            continue;
        }
        uint32_t extra = 0;
        if (!pvGetBits(EntryExtraBits(e), extra) || !repeat(sym, extra))
            return false;
    }
    // The distance codes' counts apart, the literal/length ones are the rest.
    uint16_t distCounts[kMaxCodeBits + 1] = {};
    for (uint32_t s = nLit; s < n; ++s)
        ++distCounts[lengths[s]];
    for (int len = 0; len <= kMaxCodeBits; ++len)
        counts[len] = static_cast<uint16_t>(counts[len] - distCounts[len]);
    cHuffTable lit{m_litEntries, 0, 0};
    cHuffTable dist{m_distEntries, 0, 0};
    const bool pairs = PairLiteralsFor(static_cast<size_t>(m_outEnd - m_op));
    if (!BuildHuffmanTable(lengths, static_cast<int>(nLit), counts, eTableKind::LitLen, lit, pairs) ||
        !BuildHuffmanTable(lengths + nLit, static_cast<int>(hdist + 1), distCounts, eTableKind::Distance, dist, false))
        return false;
    return pvHuffmanBlock(lit, dist);
}

bool cInflater::pvHuffmanBlock(const cHuffTable& lit, const cHuffTable& dist) {
    eStep step = pvFastLoop(lit, dist);
    if (step == eStep::Careful)
        step = pvTailLoop(lit, dist); // the input's last bytes but a few
    if (step == eStep::EndOfBlock)
        return true;
    if (step == eStep::Fail)
        return false;
    return pvCarefulLoop(lit, dist);
}

bool cInflater::pvCarefulLoop(const cHuffTable& lit, const cHuffTable& dist) {
    for (;;) {
        const uint32_t e = pvReadSymbol(lit);
        if (e & kLiteralFlag) {
            if (m_op == m_outEnd)
                return false; // the output never grows
            *m_op++ = static_cast<uint8_t>(e >> 16);
            continue;
        }
        if (e & kEndFlag)
            return true;
        uint32_t extra = 0;
        if (!pvGetBits(EntryExtraBits(e), extra))
            return false;
        const uint32_t length = EntryValue(e) + extra;
        const uint32_t d = pvReadSymbol(dist);
        if (!pvGetBits(EntryExtraBits(d), extra))
            return false;
        const size_t distance = EntryDistBase(d) + extra;
        // A copy of length 0 (the two length symbols past 285) reads its distance and does nothing.
        if (length == 0)
            continue;
        if (distance > static_cast<size_t>(m_op - m_out) || length > static_cast<size_t>(m_outEnd - m_op))
            return false;
        pvCopyMatch(m_op, m_outEnd, distance, length);
        m_op += length;
    }
}

bool cInflater::Run() {
    if (m_inSize <= 2)
        return false; // not even the first block header
    for (;;) {
        uint32_t final = 0, type = 0;
        if (!pvGetBits(1, final) || !pvGetBits(2, type))
            return false;
        bool ok = false;
        switch (type) {
        case 0:
            ok = pvStoredBlock();
            break;
        case 1:
            ok = pvHuffmanBlock(FixedLitLenTable(), FixedDistTable());
            break;
        case 2:
            ok = pvDynamicTables();
            break;
        default:
            break; // reserved block type
        }
        if (!ok)
            return false;
        if (final)
            break;
    }
    // Chunked copies may have written a few bytes past the last one produced; what the stream did
    // not produce stays 0.
    const size_t tail = static_cast<size_t>(m_outEnd - m_op);
    if (tail != 0)
        std::memset(m_op, 0, tail < kOutOvershoot ? tail : kOutOvershoot);
    return true;
}

} // namespace inflate_detail

bool InflateZlibStream(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize) noexcept {
    if (in == nullptr || (out == nullptr && outSize != 0))
        return false;
    inflate_detail::cInflater inflater(out, outSize, in, inSize);
    return inflater.Run();
}
