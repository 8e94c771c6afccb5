// The decoder's hot loops: symbols of a Huffman block while the input holds more than a step's
// worth of bytes. The fast loop also needs room in the output for the longest step, so nothing
// inside needs a bounds test except the distance, which the data chooses; the tail loop takes
// the last few hundred bytes of the output, and the input's last bytes but a few, with a test
// per symbol.
#include "formats/inflate_decoder.h"

#include <atomic>

namespace inflate_detail {

namespace {

template <bool kBmi2> inline uint32_t TakeValue(cFastBits& r, uint32_t e) {
#if VELMORA_INFLATE_BMI2
    if constexpr (kBmi2)
        return r.TakeValueBmi2(e);
#endif
    return r.TakeValue(e);
}

// The fast loop's match copy. Most matches are short, so the first 32 bytes are written without
// a test, which spares the loop branch that a length the data chooses would mispredict; longer
// ones go on in 16-byte steps. Most distances are long enough for 16-byte moves. Writes up to
// kOutOvershoot - 1 bytes past the end.
inline void CopyMatchFast(uint8_t* dst, size_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 16) {
        pvCopy16(dst, src);
        pvCopy16(dst + 16, src + 16);
        for (dst += 32, src += 32; dst < end; dst += 16, src += 16)
            pvCopy16(dst, src);
    } else {
        pvCopyChunked(dst, distance, length);
    }
}

} // namespace

// Built once plainly and once more for BMI2 (see pvFastLoopBmi2); inlined into both.
template <bool kBmi2> inline eStep cInflater::pvFastLoopBody(const cHuffTable& lit, const cHuffTable& dist) {
    if (m_bits < 0)
        return eStep::Careful;
    if (m_ip >= m_inFastEnd)
        return eStep::Careful;
    if (m_op >= m_outFastEnd)
        return pvTailLoop(lit, dist);
    cFastBits r{m_ip, m_bb, static_cast<uint32_t>(m_bits)};
    uint8_t* op = m_op;
    const uint8_t* const ipEnd = m_inFastEnd;
    uint8_t* const opEnd = m_outFastEnd;
    uint8_t* const outBegin = m_out;
    const uint32_t* const lt = lit.entries;
    const uint32_t* const dt = dist.entries;
    const tBits litMask = pvMask(static_cast<uint32_t>(lit.primaryBits));
    eStep result = eStep::Careful;

    // At the top of the loop a refill has followed the last bits taken, and e is the entry of
    // the next symbol: each lookup is made as early as its bits are known (before a copy, after
    // a literal), so the table read overlaps the work in between. A refill only adds bits above,
    // so the entry in hand stays valid.
    r.Refill();
    uint32_t e = lt[r.bb & litMask];
    do {
        if (__builtin_expect((e & kLiteralFlag) != 0, 1)) {
            // A primary-table entry, one literal or a pair, takes at most 11 bits: three fit in
            // the 56 bits a 64-bit refill leaves, two in the 24 of a 32-bit one, whose next
            // lookup waits for a refill. Literals are the likelier branch in photographic data,
            // so their path is the one laid out straight.
            r.Drop(e);
            op = pvPutLiterals(op, e);
            e = lt[r.bb & litMask];
            if (e & kLiteralFlag) {
                r.Drop(e);
                op = pvPutLiterals(op, e);
                if (kWordBits >= 64) {
                    e = lt[r.bb & litMask];
                    if (e & kLiteralFlag) {
                        r.Drop(e);
                        op = pvPutLiterals(op, e);
                        e = lt[r.bb & litMask];
                    }
                    r.Refill();
                } else {
                    r.Refill();
                    e = lt[r.bb & litMask];
                }
            } else {
                r.Refill();
            }
            if (e & kLiteralFlag)
                continue;
        }
        if (e & kRareFlag) {
            if (e & kLinkFlag) {
                r.Drop(e);
                e = lt[(e >> 16) + (r.bb & pvMask(EntryCodeBits(e)))];
                if (e & kLiteralFlag) {
                    r.Drop(e);
                    *op++ = static_cast<uint8_t>(e >> 16);
                    r.Refill();
                    e = lt[r.bb & litMask];
                    continue;
                }
            }
            if (e & kEndFlag) {
                r.Drop(e);
                result = eStep::EndOfBlock;
                break;
            }
        }

        // Length: code and extra bits in one go (at most 20 bits).
        const uint32_t length = TakeValue<kBmi2>(r, e);

        // Distance: code up to 15 bits plus up to 14 extra bits. A 32-bit buffer still holds the
        // primary index after a length, so its refill overlaps the lookup; code and extra bits
        // are then taken in one go whenever they fit, which is all but the longest.
        e = dt[r.bb & kDistIndexMask];
        if (kWordBits < 64)
            r.Refill();
        if (e & kLinkFlag) {
            r.Drop(e);
            e = dt[(e >> 16) + (r.bb & pvMask(EntryCodeBits(e)))];
        }
        size_t distance;
        if (kWordBits >= 64 || EntryDropBits(e) <= r.Count()) {
            distance = TakeValue<kBmi2>(r, e);
        } else {
            r.DropCount(EntryCodeBits(e));
            r.Refill();
            const uint32_t extra = EntryExtraBits(e);
            distance = EntryDistBase(e) + static_cast<size_t>(r.bb & pvMask(extra));
            r.DropCount(extra);
        }
        // A 64-bit buffer still holds the next primary index after a copy's bits (at most 49 of
        // the 64 loaded), so the lookup need not wait for the refill.
        uint32_t next;
        if (kWordBits >= 64) {
            next = lt[r.bb & litMask];
            r.Refill();
        } else {
            r.Refill();
            next = lt[r.bb & litMask];
        }

        if (__builtin_expect(distance > static_cast<size_t>(op - outBegin), 0)) {
            if (length == 0) { // a copy of nothing is not checked
                e = next;
                continue;
            }
            result = eStep::Fail;
            break;
        }
        e = next;
        CopyMatchFast(op, distance, length);
        op += length;
    } while (r.ip < ipEnd && op < opEnd);

    m_ip = r.ip;
    m_op = op;
    m_bits = static_cast<int>(r.Count());
    m_bb = r.bb;
    if (result == eStep::Careful && op >= opEnd && r.ip < ipEnd)
        return pvTailLoop(lit, dist);
    return result;
}

// The last bytes of the output, and the last input bytes but a few: one symbol at a time, each
// write tested against the end of the output, with the same outcome as the careful loop.
eStep cInflater::pvTailLoop(const cHuffTable& lit, const cHuffTable& dist) {
    if (m_bits < 0 || m_ip >= m_inTailEnd)
        return eStep::Careful;
    cFastBits r{m_ip, m_bb, static_cast<uint32_t>(m_bits)};
    uint8_t* op = m_op;
    const uint8_t* const ipEnd = m_inTailEnd;
    uint8_t* const outEnd = m_outEnd;
    uint8_t* const outBegin = m_out;
    const uint32_t* const lt = lit.entries;
    const uint32_t* const dt = dist.entries;
    const tBits litMask = pvMask(static_cast<uint32_t>(lit.primaryBits));
    const tBits distMask = pvMask(static_cast<uint32_t>(dist.primaryBits));
    eStep result = eStep::Careful;
    do {
        r.Refill();
        uint32_t e = lt[r.bb & litMask];
        if (e & kLinkFlag) {
            r.Drop(e);
            e = lt[(e >> 16) + (r.bb & pvMask(EntryCodeBits(e)))];
        }
        if (e & kLiteralFlag) {
            r.DropCount(EntryCodeBits(e)); // one literal at a time here, even from a pair
            if (op == outEnd) {
                result = eStep::Fail; // the output never grows
                break;
            }
            *op++ = static_cast<uint8_t>(e >> 16);
            continue;
        }
        if (e & kEndFlag) {
            r.Drop(e);
            result = eStep::EndOfBlock;
            break;
        }
        const uint32_t length = r.TakeValue(e);
        if (kWordBits < 64)
            r.Refill();
        e = dt[r.bb & distMask];
        if (e & kLinkFlag) {
            r.Drop(e);
            e = dt[(e >> 16) + (r.bb & pvMask(EntryCodeBits(e)))];
        }
        size_t distance;
        if (kWordBits >= 64) {
            distance = r.TakeValue(e);
        } else {
            r.DropCount(EntryCodeBits(e));
            r.Refill();
            const uint32_t extra = EntryExtraBits(e);
            distance = EntryDistBase(e) + static_cast<size_t>(r.bb & pvMask(extra));
            r.DropCount(extra);
        }
        // A copy of length 0 (the two length symbols past 285) reads its distance and does nothing.
        if (length == 0)
            continue;
        if (distance > static_cast<size_t>(op - outBegin) || length > static_cast<size_t>(outEnd - op)) {
            result = eStep::Fail;
            break;
        }
        pvCopyMatch(op, outEnd, distance, length);
        op += length;
    } while (r.ip < ipEnd);

    m_ip = r.ip;
    m_op = op;
    m_bits = static_cast<int>(r.Count());
    m_bb = r.bb;
    return result;
}

namespace {
// Atomic so a test may switch it while other threads decode; relaxed, as it orders nothing.
std::atomic<bool> g_plainFastLoop{false};
} // namespace

void UsePlainFastLoop(bool plain) noexcept { g_plainFastLoop.store(plain, std::memory_order_relaxed); }

namespace {
std::atomic<bool> g_alwaysPair{false};
} // namespace

void AlwaysPairLiterals(bool always) noexcept { g_alwaysPair.store(always, std::memory_order_relaxed); }

bool PairLiteralsFor(size_t outputLeft) noexcept {
    return outputLeft >= kPairMinOutput || g_alwaysPair.load(std::memory_order_relaxed);
}

#if VELMORA_INFLATE_BMI2
bool HasBmi2() noexcept {
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}

// The same loop where the processor has BMI2: its shifts by a count in a register (shrx, shlx)
// and its low-bit masks (bzhi) take one instruction each and leave the flags alone, which shortens
// the chain from one symbol's bits to the next table read.
__attribute__((target("bmi2"))) eStep cInflater::pvFastLoopBmi2(const cHuffTable& lit, const cHuffTable& dist) {
    return pvFastLoopBody<true>(lit, dist);
}
#endif

eStep cInflater::pvFastLoop(const cHuffTable& lit, const cHuffTable& dist) {
#if VELMORA_INFLATE_BMI2
    if (!g_plainFastLoop.load(std::memory_order_relaxed) && HasBmi2())
        return pvFastLoopBmi2(lit, dist);
#endif
    return pvFastLoopBody<false>(lit, dist);
}

} // namespace inflate_detail
