// Decoding tables of the built-in inflate decoder: one-step lookup of short codes through a
// replicated primary table, second-level tables for the long ones. Kept apart from the bit-level
// decoding so the table layout can be tested and tuned on its own.
#pragma once
#include <cstddef>
#include <cstdint>

namespace inflate_detail {

// One 32-bit entry answers a lookup. Its fields:
//   bits 0-7   bits to drop for the whole item: code length plus extra bits (a link: primary bits;
//              a code-length symbol: its repeat count's bits)
//   bits 8-11  code length alone (a link: index bits of its second-level table)
//   bit 12     link to a second-level table; bits 16-30 give its first index
//   bit 13     end of block; in a literal entry, a pair of literals (see BuildHuffmanTable)
//   bit 14     link or end of block, so the common path tests one bit for both
//   bit 15     literal; the byte is in bits 16-23, a paired second one in bits 24-31
//   bits 16-31 otherwise: length or distance base (distances reach 49153, lengths 258)
// Every reader tests for a literal before it tests for the end of block.
constexpr uint32_t kLinkFlag = 1u << 12;
constexpr uint32_t kEndFlag = 1u << 13;
constexpr uint32_t kRareFlag = 1u << 14;
constexpr uint32_t kLiteralFlag = 1u << 15;
constexpr uint32_t kPairFlag = 1u << 13;

inline uint32_t EntryDropBits(uint32_t e) { return e & 0xFF; }
inline uint32_t EntryCodeBits(uint32_t e) { return (e >> 8) & 0xF; }
inline uint32_t EntryExtraBits(uint32_t e) { return (e & 0xFF) - ((e >> 8) & 0xF); }
inline uint32_t EntryValue(uint32_t e) { return (e >> 16) & 0x7FFF; } // literal, length base, link
inline uint32_t EntryDistBase(uint32_t e) { return e >> 16; }

enum class eTableKind { CodeLengths, LitLen, Distance };

// Largest index bits of the primary tables. 11 bits hold almost every literal of photo-like data in one
// step while the table still builds in well under a microsecond.
constexpr int kLitLenPrimaryBits = 11;
constexpr int kDistPrimaryBits = 8;
// A distance table always fills its whole primary table, however short its codes, so the hot
// loops index it with a constant mask instead of one more value held in a register.
constexpr uint32_t kDistIndexMask = (1u << kDistPrimaryBits) - 1;
constexpr int kCodeLenPrimaryBits = 7; // code-length codes are at most 7 bits: never a second level
constexpr int kMaxCodeBits = 15;

// Capacities. A second-level table covers a complete subtree below a primary entry, so it holds
// at least two codes and at most 2^(15 - primary bits) entries; that bounds the sum.
constexpr size_t kLitLenEntries = (size_t{1} << kLitLenPrimaryBits) + (288 / 2) * (1u << (15 - kLitLenPrimaryBits));
constexpr size_t kDistEntries = (size_t{1} << kDistPrimaryBits) + (32 / 2) * (1u << (15 - kDistPrimaryBits));
constexpr size_t kCodeLenEntries = size_t{1} << kCodeLenPrimaryBits;

struct cHuffTable {
    uint32_t* entries; // capacity fixed by the kind (see above)
    int maxLength;     // longest code, which is what a symbol read asks the bit reader for
    // Index bits of the primary table: the kind's, or the longest code when that is shorter, so
    // a code of short codes fills only as many entries as it can tell apart.
    int primaryBits;
};

// Builds the table of the canonical code given by lengths[0 .. count) (each 0..15, 0 = unused).
// False for an over-subscribed or an incomplete code: the decoder refuses both, including a code
// with no symbols at all and one with a single one-bit code; false too for a length above 15.
// With pairLiterals (literal/length tables only), a primary entry whose index holds the whole
// codes of two literals in a row carries both: both bytes, the drop field covering both codes,
// the code-length field the first code's alone, so a reader that takes one literal at a time
// simply ignores the second. One lookup then yields two literals wherever codes are short, which
// halves the chain of dependent table reads through runs of literals.
bool BuildHuffmanTable(const uint8_t* lengths, int count, eTableKind kind, cHuffTable& table,
                       bool pairLiterals = false) noexcept;
// The same where the caller has counted the symbols of each length 0..15 on the way:
// lenCount[len] must be exactly how many of lengths[0 .. count) equal len.
bool BuildHuffmanTable(const uint8_t* lengths, int count, const uint16_t* lenCount, eTableKind kind, cHuffTable& table,
                       bool pairLiterals) noexcept;

// The fixed code's tables, built once per process and shared read-only.
const cHuffTable& FixedLitLenTable() noexcept;
const cHuffTable& FixedDistTable() noexcept;

} // namespace inflate_detail
