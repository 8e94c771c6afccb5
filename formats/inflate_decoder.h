// The decoder object shared by the block-level code (inflate.cpp) and the fast symbol loop
// (inflate_fast.cpp): bit reader state, positions and the tables of the current block.
#pragma once
#include "formats/inflate_huffman.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace inflate_detail {

// The bit buffer is a machine word: 64 bits natively, 32 bits in the 32-bit build, where wider
// shifts would cost two registers each. Refills load a whole word and count only the whole bytes
// that fit; the uncounted bits above are the following input bits, so loading them again later
// changes nothing. VELMORA_INFLATE_WORD32 selects the 32-bit buffer on a 64-bit host, to test
// and time that path where 32-bit programs cannot run.
#if UINTPTR_MAX > 0xFFFFFFFFu && !defined(VELMORA_INFLATE_WORD32)
using tBits = uint64_t;
#else
using tBits = uint32_t;
#endif
constexpr uint32_t kWordBits = sizeof(tBits) * 8;

// With the 64-bit buffer on x86 a second fast loop is built for processors with BMI2 and chosen
// at run time; the 32-bit product keeps its baseline loop.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(VELMORA_INFLATE_WORD32)
#define VELMORA_INFLATE_BMI2 1
#else
#define VELMORA_INFLATE_BMI2 0
#endif
#if VELMORA_INFLATE_BMI2
bool HasBmi2() noexcept;
#endif
// Tests: true keeps every block on the baseline fast loop, so both loops can be checked on one
// machine.
void UsePlainFastLoop(bool plain) noexcept;
// Tests: true gives every dynamic block literal pairs, however little output remains.
void AlwaysPairLiterals(bool always) noexcept;
bool PairLiteralsFor(size_t outputLeft) noexcept;
constexpr uint32_t kFullBits = kWordBits - 8; // at least this many bits after a word refill

// The fast loop needs room for up to three literal pairs and a 258-byte copy, plus the bytes a
// chunked copy may write past its end; those bytes are rewritten later or cleared at the end.
constexpr size_t kOutOvershoot = 40;
constexpr size_t kOutMargin = 6 + 258 + kOutOvershoot + 11;
// A block's table gets literal pairs (see BuildHuffmanTable) only while at least this much output
// remains, so a small image does not pay for writing them.
constexpr size_t kPairMinOutput = 32 * 1024;
// Input room for the word loads of one fast step: its refills read no further than 16 bytes past
// the input byte it started at. That also keeps the fast loop from looking at the last few bytes,
// which decide whether a stored block fits (see pvStoredBlock).
constexpr size_t kInMargin = 17;
// Input room for one step of the tail loop, which refills before each symbol it reads (the
// 32-bit buffer also before a distance and its extra bits): its refills read no further than 12
// bytes past the byte it started at, and its symbol reads look at bits no further than 6 bytes
// past it, so the 5 bytes after those, which the stored-block rule checks, are still ahead.
constexpr size_t kTailInMargin = 12;

inline tBits pvLoadWord(const uint8_t* p) {
    tBits v;
    std::memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    tBits r = 0;
    for (size_t i = 0; i < sizeof(v); ++i)
        r |= static_cast<tBits>(p[i]) << (8 * i);
    v = r;
#endif
    return v;
}

// Writes an entry's literal, or its pair of literals, and returns the next output position. Both
// bytes are always stored; the second, when it is not part of the output, is overwritten later.
inline uint8_t* pvPutLiterals(uint8_t* op, uint32_t e) {
    uint16_t v = static_cast<uint16_t>(e >> 16);
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap16(v);
#endif
    std::memcpy(op, &v, 2);
    return op + 1 + ((e >> 13) & 1);
}

inline tBits pvMask(uint32_t n) { return (tBits{1} << n) - 1; }

inline void pvCopy8(uint8_t* dst, const uint8_t* src) {
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

// One 16-byte move (a vector register where there is one); the source must end before dst.
inline void pvCopy16(uint8_t* dst, const uint8_t* src) {
    uint8_t v[16];
    std::memcpy(v, src, 16);
    std::memcpy(dst, v, 16);
}

constexpr uint32_t kShiftMask = kWordBits - 1;

// Masks of the low 0 to 31 bits. With the 32-bit buffer a table read beats building the mask in
// three steps, which needs a spare register where the 32-bit product has none.
struct cLowBits {
    tBits m[32];
    constexpr cLowBits() : m() {
        for (uint32_t n = 0; n < 32; ++n)
            m[n] = (tBits{1} << n) - 1;
    }
    constexpr tBits operator[](uint32_t n) const { return m[n]; }
};
constexpr cLowBits kLowBits;

// The low n bits (n below 32) of a word.
inline tBits pvLowBits(tBits v, uint32_t n) {
    if constexpr (kWordBits < 64)
        return v & kLowBits[n & 31];
    else
        return v & pvMask(n & kShiftMask);
}

// The bit reader of the unchecked loops, kept in locals there. Only the low 8 bits of "bits" are
// the count (always below the word size): whole table entries are subtracted from it, which spares
// masking out each entry's drop field, and shifts take their count modulo the word size, as the
// hardware does anyway. The caller guarantees a whole word of input at every refill.
struct cFastBits {
    const uint8_t* ip;
    tBits bb;
    uint32_t bits;

    // Whole bytes that fit are counted, without a branch.
    void Refill() {
        bb |= pvLoadWord(ip) << (bits & kShiftMask);
        ip += (sizeof(tBits) - 1) - ((bits >> 3) & (sizeof(tBits) - 1));
        bits |= kFullBits;
    }
    // Drops the bits named by an entry's drop field.
    void Drop(uint32_t e) {
        bb >>= (e & kShiftMask);
        bits -= e;
    }
    void DropCount(uint32_t n) {
        bb >>= n;
        bits -= n;
    }
    // Value and extra bits of an entry whose flags are clear (a length, a distance, a code-length
    // symbol), dropping both.
    uint32_t TakeValue(uint32_t e) {
        const tBits saved = bb;
        Drop(e);
        return (e >> 16) + static_cast<uint32_t>(pvLowBits(saved, e) >> ((e >> 8) & kShiftMask));
    }
#if VELMORA_INFLATE_BMI2
    // The same where the processor has BMI2: bzhi reads only the low 8 bits of the entry, which
    // are its drop count, so the mask needs neither a shift of its own nor masking of the count.
    __attribute__((target("bmi2"))) uint32_t TakeValueBmi2(uint32_t e) {
        const tBits saved = bb;
        Drop(e);
        return (e >> 16) + static_cast<uint32_t>(_bzhi_u64(saved, e) >> ((e >> 8) & kShiftMask));
    }
#endif
    uint32_t Count() const { return bits & 0xFF; }
};

// For a repeat distance of 2 to 7, eight output bytes hold the pattern; storing them again every
// largest multiple of the distance that fits in eight continues it.
constexpr uint8_t kPatternStride[8] = {0, 0, 8, 6, 8, 5, 6, 7};

// Copies a match in chunks, writing up to kOutOvershoot - 1 bytes past its end.
inline void pvCopyChunked(uint8_t* dst, size_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 8) {
        do {
            pvCopy8(dst, src);
            pvCopy8(dst + 8, src + 8);
            dst += 16;
            src += 16;
        } while (dst < end);
    } else if (distance == 1) {
        const uint64_t v = 0x0101010101010101ull * src[0];
        do {
            std::memcpy(dst, &v, 8);
            std::memcpy(dst + 8, &v, 8);
            dst += 16;
        } while (dst < end);
    } else {
        // The distance bytes before dst, repeated to fill a word. The load runs on into dst, whose
        // bytes are masked off.
        uint64_t v;
        std::memcpy(&v, src, 8);
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        const uint32_t shift = 8 * static_cast<uint32_t>(distance);
        v &= (uint64_t{1} << shift) - 1;
        v |= v << shift;
        if (distance < 4)
            v |= v << (2 * shift);
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        std::memcpy(dst, &v, 8);
        const uint32_t stride = kPatternStride[distance];
        for (dst += stride; dst < end; dst += stride)
            std::memcpy(dst, &v, 8);
    }
}

// Copies a match that fits the output, in chunks where the output has room for their overshoot.
inline void pvCopyMatch(uint8_t* dst, const uint8_t* outEnd, size_t distance, uint32_t length) {
    if (static_cast<size_t>(outEnd - dst) - length >= kOutOvershoot) {
        pvCopyChunked(dst, distance, length);
        return;
    }
    const uint8_t* src = dst - distance;
    uint32_t k = 0;
    if (distance >= 8) {
        for (; k + 8 <= length; k += 8)
            pvCopy8(dst + k, src + k);
    } else if (distance >= 4) {
        for (; k + 4 <= length; k += 4) {
            uint32_t v;
            std::memcpy(&v, src + k, 4);
            std::memcpy(dst + k, &v, 4);
        }
    }
    for (; k < length; ++k)
        dst[k] = src[k];
}

// How the fast loop left a block: finished, handed over to the careful loop, or failed.
enum class eStep { EndOfBlock, Careful, Fail };

class cInflater {
public:
    cInflater(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize)
        : m_in(in), m_inEnd(in + inSize), m_inSize(inSize), m_ip(in + (inSize < 2 ? inSize : 2)), m_out(out),
          m_outEnd(out + outSize), m_op(out), m_inFastEnd(inSize > kInMargin ? in + (inSize - kInMargin) : in),
          m_outFastEnd(outSize > kOutMargin ? out + (outSize - kOutMargin) : out),
          m_inTailEnd(inSize > kTailInMargin ? in + (inSize - kTailInMargin) : in) {}

    bool Run();

private:
    // Careful bit reading. Bits above m_bits in m_bb are the input bits that follow, or 0 past
    // the end of the input; m_bits goes negative when a symbol read used bits past the end. Those
    // read as 0, which lets a stream whose last byte ends inside the end-of-block code finish.
    void pvRefillBytes() {
        if (m_inEnd - m_ip >= static_cast<std::ptrdiff_t>(sizeof(tBits))) {
            m_bb |= pvLoadWord(m_ip) << m_bits;
            m_ip += (kWordBits - 1 - static_cast<uint32_t>(m_bits)) >> 3;
            m_bits |= static_cast<int>(kFullBits);
            return;
        }
        while (m_bits <= static_cast<int>(kWordBits - 8) && m_ip < m_inEnd) {
            m_bb |= static_cast<tBits>(*m_ip++) << m_bits;
            m_bits += 8;
        }
    }
    void pvDrop(uint32_t n) {
        m_bb >>= n;
        m_bits -= static_cast<int>(n);
    }
    // Fields and extra bits must lie inside the input.
    bool pvGetBits(uint32_t n, uint32_t& v) {
        if (m_bits < static_cast<int>(n)) {
            pvRefillBytes();
            if (m_bits < static_cast<int>(n))
                return false;
        }
        v = static_cast<uint32_t>(m_bb & pvMask(n));
        pvDrop(n);
        return true;
    }
    uint32_t pvReadSymbol(const cHuffTable& t);
    bool pvStoredBlock();
    bool pvDynamicTables();
    bool pvHuffmanBlock(const cHuffTable& lit, const cHuffTable& dist);
    eStep pvFastLoop(const cHuffTable& lit, const cHuffTable& dist);
    template <bool kBmi2>
    __attribute__((always_inline)) eStep pvFastLoopBody(const cHuffTable& lit, const cHuffTable& dist);
#if VELMORA_INFLATE_BMI2
    eStep pvFastLoopBmi2(const cHuffTable& lit, const cHuffTable& dist);
#endif
    eStep pvTailLoop(const cHuffTable& lit, const cHuffTable& dist);
    bool pvCarefulLoop(const cHuffTable& lit, const cHuffTable& dist);

    const uint8_t* const m_in;
    const uint8_t* const m_inEnd;
    const size_t m_inSize;
    const uint8_t* m_ip;
    uint8_t* const m_out;
    uint8_t* const m_outEnd;
    uint8_t* m_op;
    const uint8_t* const m_inFastEnd;
    uint8_t* const m_outFastEnd;
    const uint8_t* const m_inTailEnd;
    tBits m_bb = 0;
    int m_bits = 0;
    // Furthest input byte (exclusive) that a careful symbol read looked ahead to since the last
    // stored block; see pvStoredBlock.
    uint64_t m_lookahead = 0;

    uint32_t m_litEntries[kLitLenEntries];
    uint32_t m_distEntries[kDistEntries];
    uint32_t m_codeLenEntries[kCodeLenEntries];
};

} // namespace inflate_detail
