// The decoder's hot loop: symbols of a Huffman block while the input holds more than a step's
// worth of bytes and the output has room for the longest step, so nothing inside needs a bounds
// test except the distance, which the data chooses.
#include "formats/inflate_decoder.h"

namespace inflate_detail {
namespace {

// For a repeat distance of 2 to 7, eight output bytes hold the pattern; storing them again every
// largest multiple of the distance that fits in eight continues it.
constexpr uint8_t kPatternStride[8] = {0, 0, 8, 6, 8, 5, 6, 7};

} // namespace

eStep cInflater::pvFastLoop(const cHuffTable& lit, const cHuffTable& dist) {
    if (m_bits < 0)
        return eStep::Careful;
    const uint8_t* ip = m_ip;
    uint8_t* op = m_op;
    tBits bb = m_bb;
    uint32_t bits = static_cast<uint32_t>(m_bits);
    const uint8_t* const ipEnd = m_inFastEnd;
    uint8_t* const opEnd = m_outFastEnd;
    uint8_t* const outBegin = m_out;
    const uint32_t* const lt = lit.entries;
    const uint32_t* const dt = dist.entries;
    constexpr tBits kLitMask = (tBits{1} << kLitLenPrimaryBits) - 1;
    constexpr tBits kDistMask = (tBits{1} << kDistPrimaryBits) - 1;
    eStep result = eStep::Careful;

    // Whole bytes that fit are counted; the loop top guarantees the word lies inside the input.
    auto refill = [&]() {
        bb |= pvLoadWord(ip) << bits;
        ip += (kWordBits - 1 - bits) >> 3;
        bits |= kFullBits;
    };
    auto drop = [&](uint32_t n) {
        bb >>= n;
        bits -= n;
    };

    if (ip >= ipEnd || op >= opEnd) {
        m_bb = bb;
        return eStep::Careful;
    }
    // The entry for the next symbol is looked up as early as its bits are known (before a copy,
    // after a literal), so the table read overlaps the work in between.
    refill();
    uint32_t e = lt[bb & kLitMask];
    do {
        refill(); // a refill only adds bits above, so the entry in hand stays valid
        if (e & kLiteralFlag) {
            drop(EntryDropBits(e));
            *op++ = static_cast<uint8_t>(e >> 16);
            e = lt[bb & kLitMask];
            if (kWordBits >= 64 && (e & kLiteralFlag)) {
                // At least 56 bits after a refill: room for three primary-table literals.
                drop(EntryDropBits(e));
                *op++ = static_cast<uint8_t>(e >> 16);
                e = lt[bb & kLitMask];
                if (e & kLiteralFlag) {
                    drop(EntryDropBits(e));
                    *op++ = static_cast<uint8_t>(e >> 16);
                    e = lt[bb & kLitMask];
                    continue;
                }
            }
            if (e & kLiteralFlag)
                continue;
            refill();
        }
        if (e & kRareFlag) {
            if (e & kLinkFlag) {
                drop(kLitLenPrimaryBits);
                e = lt[EntryValue(e) + (bb & pvMask(EntryCodeBits(e)))];
                if (e & kLiteralFlag) {
                    drop(EntryDropBits(e));
                    *op++ = static_cast<uint8_t>(e >> 16);
                    e = lt[bb & kLitMask];
                    continue;
                }
            }
            if (e & kEndFlag) {
                drop(EntryDropBits(e));
                result = eStep::EndOfBlock;
                break;
            }
        }

        // Length: code and extra bits in one go (at most 20 bits).
        tBits saved = bb;
        drop(EntryDropBits(e));
        const uint32_t length =
            EntryValue(e) + static_cast<uint32_t>((saved & pvMask(EntryDropBits(e))) >> EntryCodeBits(e));
        if (kWordBits < 64)
            refill();

        // Distance: code up to 15 bits plus up to 14 extra bits.
        e = dt[bb & kDistMask];
        if (e & kLinkFlag) {
            drop(kDistPrimaryBits);
            e = dt[EntryValue(e) + (bb & pvMask(EntryCodeBits(e)))];
        }
        size_t distance;
        if (kWordBits >= 64) {
            saved = bb;
            drop(EntryDropBits(e));
            distance = EntryDistBase(e) + static_cast<size_t>((saved & pvMask(EntryDropBits(e))) >> EntryCodeBits(e));
        } else {
            drop(EntryCodeBits(e));
            refill();
            const uint32_t extra = EntryExtraBits(e);
            distance = EntryDistBase(e) + static_cast<size_t>(bb & pvMask(extra));
            drop(extra);
        }

        if (distance > static_cast<size_t>(op - outBegin)) {
            if (length == 0) { // a copy of nothing is not checked
                refill();
                e = lt[bb & kLitMask];
                continue;
            }
            result = eStep::Fail;
            break;
        }
        refill();
        e = lt[bb & kLitMask];
        uint8_t* dst = op;
        const uint8_t* src = op - distance;
        op += length;
        if (distance >= 8) {
            do {
                pvCopy8(dst, src);
                pvCopy8(dst + 8, src + 8);
                dst += 16;
                src += 16;
            } while (dst < op);
        } else if (distance == 1) {
            const uint64_t v = 0x0101010101010101ull * src[0];
            do {
                std::memcpy(dst, &v, 8);
                std::memcpy(dst + 8, &v, 8);
                dst += 16;
            } while (dst < op);
        } else {
            for (int k = 0; k < 8; ++k)
                dst[k] = src[k];
            uint64_t v;
            std::memcpy(&v, dst, 8);
            const uint32_t stride = kPatternStride[distance];
            for (dst += stride; dst < op; dst += stride)
                std::memcpy(dst, &v, 8);
        }
    } while (ip < ipEnd && op < opEnd);

    m_ip = ip;
    m_op = op;
    m_bits = static_cast<int>(bits);
    m_bb = bb;
    return result;
}

} // namespace inflate_detail
