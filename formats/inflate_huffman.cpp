// Builds the decoding tables of the built-in inflate decoder from code lengths (canonical codes,
// least significant bit first on the wire, so every index is the bit-reversed codeword).
#include "formats/inflate_huffman.h"

#include <cstring>

namespace inflate_detail {
namespace {

// Length symbols 257..287. The two symbols past 285 are never produced by an encoder; we decode
// them as a copy of length 0 rather than refusing the stream.
constexpr uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
// Distance symbols 0..31. 30 and 31 continue the series with 14 extra bits instead of being
// refused; what they produce is then checked like any other distance.
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Each symbol's entry without its code length (flags, value, extra-bit count); adding
// codeBits * 0x101 puts the length into both the code-length and the drop field.
struct cEntryTemplates {
    uint32_t litLen[288];
    uint32_t dist[32];
    uint32_t codeLen[19];
};

constexpr cEntryTemplates pvMakeTemplates() {
    cEntryTemplates t{};
    for (uint32_t s = 0; s < 256; ++s)
        t.litLen[s] = kLiteralFlag | (s << 16);
    t.litLen[256] = kEndFlag | kRareFlag;
    for (uint32_t s = 257; s < 288; ++s)
        t.litLen[s] = (static_cast<uint32_t>(kLengthBase[s - 257]) << 16) | kLengthExtra[s - 257];
    for (uint32_t s = 0; s < 32; ++s)
        t.dist[s] = (kDistBase[s] << 16) | kDistExtra[s];
    // The repeat symbols carry the bit count of their repeat, read together with the code.
    for (uint32_t s = 0; s < 19; ++s)
        t.codeLen[s] = (s << 16) | (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
    return t;
}

constexpr cEntryTemplates kTemplates = pvMakeTemplates();

// Next codeword of the same or a longer length, kept bit-reversed: incrementing the reversed
// value from its top bit down clears the ones above its highest 0 and sets that bit, which gives
// the reversal of codeword + 1; a longer code continues from (codeword + 1) << k, whose reversal
// is the same number. The last codeword (all ones) has no successor; what comes back then is
// never used.
uint32_t pvNextReversed(uint32_t rev, uint32_t len) {
    const uint32_t zeros = ~rev & ((1u << len) - 1);
    const uint32_t bit = 1u << (31 - __builtin_clz(zeros | 1)); // 1 after the last: never used

    return (rev & (bit - 1)) | bit;
}

size_t pvCapacity(eTableKind kind) {
    switch (kind) {
    case eTableKind::CodeLengths:
        return kCodeLenEntries;
    case eTableKind::LitLen:
        return kLitLenEntries;
    case eTableKind::Distance:
        break;
    }
    return kDistEntries;
}

int pvPrimaryBits(eTableKind kind) {
    switch (kind) {
    case eTableKind::CodeLengths:
        return kCodeLenPrimaryBits;
    case eTableKind::LitLen:
        return kLitLenPrimaryBits;
    case eTableKind::Distance:
        break;
    }
    return kDistPrimaryBits;
}

} // namespace

bool BuildHuffmanTable(const uint8_t* lengths, int count, eTableKind kind, cHuffTable& table,
                       bool pairLiterals) noexcept {
    if (count < 0 || count > 288)
        return false;
    // Four histograms, summed afterwards: one counter incremented symbol after symbol would make
    // every increment wait for the previous store.
    uint16_t partial[4][16] = {};
    uint32_t any = 0; // every length's bits, to refuse one above 15
    int s = 0;
    for (; s + 4 <= count; s += 4) {
        any |= lengths[s] | lengths[s + 1] | lengths[s + 2] | lengths[s + 3];
        ++partial[0][lengths[s] & 15];
        ++partial[1][lengths[s + 1] & 15];
        ++partial[2][lengths[s + 2] & 15];
        ++partial[3][lengths[s + 3] & 15];
    }
    for (; s < count; ++s) {
        any |= lengths[s];
        ++partial[0][lengths[s] & 15];
    }
    if (any > kMaxCodeBits)
        return false;
    uint16_t lenCount[kMaxCodeBits + 1];
    for (int len = 0; len <= kMaxCodeBits; ++len)
        lenCount[len] = static_cast<uint16_t>(partial[0][len] + partial[1][len] + partial[2][len] + partial[3][len]);
    return BuildHuffmanTable(lengths, count, lenCount, kind, table, pairLiterals);
}

bool BuildHuffmanTable(const uint8_t* lengths, int count, const uint16_t* lenCount, eTableKind kind, cHuffTable& table,
                       bool pairLiterals) noexcept {
    if (count < 0 || count > 288)
        return false;
    int maxLen = kMaxCodeBits;
    while (maxLen > 0 && lenCount[maxLen] == 0)
        --maxLen;
    // A usable code fills its tree exactly: "left" counts the free slots at each depth. Negative is
    // over-subscribed, positive at the end incomplete; no codes at all leaves the single root slot.
    int32_t left = 1;
    for (int len = 1; len <= maxLen; ++len) {
        left = 2 * left - lenCount[len];
        if (left < 0)
            return false;
    }
    if (left != 0)
        return false;

    // Symbols sorted by code length, ties by symbol: the canonical order of the codewords. The
    // unused symbols go first, out of the way, which spares a branch per symbol.
    uint16_t offset[kMaxCodeBits + 1];
    offset[0] = 0;
    for (int len = 0; len < kMaxCodeBits; ++len)
        offset[len + 1] = static_cast<uint16_t>(offset[len] + lenCount[len]);
    uint16_t sortedAll[288];
    int s = 0;
    for (; s + 4 <= count; s += 4) {
        sortedAll[offset[lengths[s]]++] = static_cast<uint16_t>(s);
        sortedAll[offset[lengths[s + 1]]++] = static_cast<uint16_t>(s + 1);
        sortedAll[offset[lengths[s + 2]]++] = static_cast<uint16_t>(s + 2);
        sortedAll[offset[lengths[s + 3]]++] = static_cast<uint16_t>(s + 3);
    }
    for (; s < count; ++s)
        sortedAll[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    const uint16_t* const sorted = sortedAll + lenCount[0];
    const int codes = count - lenCount[0];

    const uint32_t rootBits = static_cast<uint32_t>(
        maxLen < pvPrimaryBits(kind) && kind != eTableKind::Distance ? maxLen : pvPrimaryBits(kind));
    const uint32_t rootSize = 1u << rootBits;
    uint32_t* const t = table.entries;
    table.maxLength = maxLen;
    table.primaryBits = static_cast<int>(rootBits);
    const uint32_t* const tmpl = kind == eTableKind::LitLen     ? kTemplates.litLen
                                 : kind == eTableKind::Distance ? kTemplates.dist
                                                                : kTemplates.codeLen;

    // Short codes, by increasing length: a code of length L goes at its reversed codeword below
    // 2^L, and each time L grows the part filled so far is doubled, which repeats every shorter
    // code at all indexes whose low bits are its codeword. The few slots no short code claims yet
    // hold 0 until a longer code or a link fills them. The codes of one length are consecutive,
    // so the doubling and the length's bits are settled once per length, not per code.
    uint32_t rev = 0;
    int i = 0;
    uint32_t shortLength = 1;
    while (lenCount[shortLength] == 0)
        ++shortLength; // a complete code has one at least
    uint32_t filled = shortLength < rootBits ? shortLength : rootBits;
    std::memset(t, 0, sizeof(uint32_t) << filled);
    // Literal codes short enough to pair are noted on the way, shortest first.
    uint16_t shortSymbol[256];
    uint16_t shortRev[256];
    uint8_t shortLen[256];
    uint32_t shortCount = 0;
    pairLiterals = pairLiterals && kind == eTableKind::LitLen;
    const uint32_t shortMax = static_cast<uint32_t>(maxLen) < rootBits ? static_cast<uint32_t>(maxLen) : rootBits;
    for (; shortLength <= shortMax; ++shortLength) {
        for (; filled < shortLength; ++filled)
            std::memcpy(t + (1u << filled), t, sizeof(uint32_t) << filled);
        const uint32_t lengthBits = shortLength * 0x101u;
        const int end = i + lenCount[shortLength];
        if (pairLiterals && shortLength < rootBits) {
            for (; i < end; ++i) {
                const uint32_t symbol = sorted[i];
                t[rev] = tmpl[symbol] + lengthBits;
                if (symbol < 256) {
                    shortSymbol[shortCount] = static_cast<uint16_t>(symbol);
                    shortRev[shortCount] = static_cast<uint16_t>(rev);
                    shortLen[shortCount] = static_cast<uint8_t>(shortLength);
                    ++shortCount;
                }
                rev = pvNextReversed(rev, shortLength);
            }
        } else {
            for (; i < end; ++i) {
                t[rev] = tmpl[sorted[i]] + lengthBits;
                rev = pvNextReversed(rev, shortLength);
            }
        }
    }
    for (; filled < rootBits; ++filled)
        std::memcpy(t + (1u << filled), t, sizeof(uint32_t) << filled);

    // Literal pairs: wherever the index holds a first literal's code and then the whole code of a
    // second one, the entry carries both. Only the entries that pair are written, so the work
    // follows what it gains; the first literal's own entries were all written above.
    for (uint32_t a = 0; a < shortCount && shortLen[a] + shortLen[0] <= rootBits; ++a) {
        const uint32_t len1 = shortLen[a];
        const uint32_t first = tmpl[shortSymbol[a]] + len1 * 0x101u + kPairFlag;
        for (uint32_t b = 0; b < shortCount && len1 + shortLen[b] <= rootBits; ++b) {
            const uint32_t e = first + shortLen[b] + (static_cast<uint32_t>(shortSymbol[b]) << 24);
            const uint32_t step = 1u << (len1 + shortLen[b]);
            for (uint32_t j = shortRev[a] | (static_cast<uint32_t>(shortRev[b]) << len1); j < rootSize; j += step)
                t[j] = e;
        }
    }

    // Long codes: the primary entry links to a table indexed by the bits after the primary ones.
    // Codes sharing a primary index are consecutive, shortest first.
    uint16_t remaining[kMaxCodeBits + 1];
    std::memcpy(remaining, lenCount, sizeof(remaining));
    const uint32_t rootMask = rootSize - 1;
    uint32_t next = rootSize; // first free entry after the primary table
    uint32_t curPrefix = ~0u;
    uint32_t subStart = 0;
    uint32_t subBits = 0;
    const size_t capacity = pvCapacity(kind);
    for (; i < codes; ++i) {
        const uint32_t len = lengths[sorted[i]];
        const uint32_t prefix = rev & rootMask;
        if (prefix != curPrefix) {
            // Smallest depth below the primary bits at which the remaining codes fill this subtree.
            subBits = len - rootBits;
            int32_t room = 1 << subBits;
            while (subBits + rootBits < static_cast<uint32_t>(maxLen)) {
                room -= remaining[subBits + rootBits];
                if (room <= 0)
                    break;
                ++subBits;
                room <<= 1;
            }
            subStart = next;
            next += 1u << subBits;
            if (next > capacity)
                return false; // cannot happen for a complete code; guards the fixed capacity
            curPrefix = prefix;
            t[prefix] = kLinkFlag | kRareFlag | (subStart << 16) | (subBits << 8) | rootBits;
        }
        const uint32_t subLen = len - rootBits;
        const uint32_t e = tmpl[sorted[i]] + subLen * 0x101u;
        for (uint32_t j = rev >> rootBits; j < (1u << subBits); j += 1u << subLen)
            t[subStart + j] = e;
        --remaining[len];
        rev = pvNextReversed(rev, len);
    }
    return true;
}

namespace {

struct cFixedTables {
    uint32_t litLenEntries[kLitLenEntries];
    uint32_t distEntries[kDistEntries];
    cHuffTable litLen;
    cHuffTable dist;

    cFixedTables() : litLenEntries(), distEntries(), litLen{litLenEntries, 0, 0}, dist{distEntries, 0, 0} {
        uint8_t lengths[288];
        for (int s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        BuildHuffmanTable(lengths, 288, eTableKind::LitLen, litLen);
        for (int s = 0; s < 32; ++s)
            lengths[s] = 5;
        BuildHuffmanTable(lengths, 32, eTableKind::Distance, dist);
    }
};

const cFixedTables& pvFixed() {
    static const cFixedTables fixed; // initialised once, thread-safe; read-only afterwards
    return fixed;
}

} // namespace

const cHuffTable& FixedLitLenTable() noexcept { return pvFixed().litLen; }
const cHuffTable& FixedDistTable() noexcept { return pvFixed().dist; }

} // namespace inflate_detail
