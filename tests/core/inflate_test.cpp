// The built-in inflate decoder: hand-made streams for each decoding rule, generated streams with
// random complete codes checked against their known output, agreement with the plain reference
// decoder under truncation and byte flips, and (natively) agreement with the system's zlib.
#include "formats/inflate.h"
#include "formats/inflate_decoder.h"
#include "inflate_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <zlib.h>
#endif

namespace {

using tBytes = std::vector<uint8_t>;

// ---- stream building -----------------------------------------------------------------------

// DEFLATE bit order: fields least significant bit first, Huffman codes most significant first.
class cBitWriter {
public:
    cBitWriter& Bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i)
            Bit((value >> i) & 1);
        return *this;
    }
    cBitWriter& Code(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; --i)
            Bit((code >> i) & 1);
        return *this;
    }
    cBitWriter& Align() {
        while (m_fill != 0)
            Bit(0);
        return *this;
    }
    cBitWriter& Bytes(const tBytes& b) {
        Align();
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A stored block: 3 header bits, then LEN, NLEN and the data from the next byte boundary.
    cBitWriter& Stored(bool final, const tBytes& data, uint16_t nlenXor = 0) {
        Bits(final, 1).Bits(0, 2).Align();
        const uint16_t len = static_cast<uint16_t>(data.size());
        const uint16_t nlen = static_cast<uint16_t>(~len ^ nlenXor);
        return Bytes({uint8_t(len), uint8_t(len >> 8), uint8_t(nlen), uint8_t(nlen >> 8)}).Bytes(data);
    }
    size_t BitCount() const { return m_bytes.size() * 8 + static_cast<size_t>(m_fill); }
    tBytes Take() {
        tBytes out = m_bytes;
        if (m_fill != 0)
            out.push_back(m_cur);
        return out;
    }

private:
    void Bit(uint32_t b) {
        m_cur = static_cast<uint8_t>(m_cur | (b << m_fill));
        if (++m_fill == 8) {
            m_bytes.push_back(m_cur);
            m_cur = 0;
            m_fill = 0;
        }
    }
    tBytes m_bytes;
    uint8_t m_cur = 0;
    int m_fill = 0;
};

// Canonical codes from lengths, as encoders assign them.
struct cCode {
    std::vector<uint8_t> len;
    std::vector<uint32_t> code;
};
cCode Canonical(const std::vector<uint8_t>& lengths) {
    cCode c{lengths, std::vector<uint32_t>(lengths.size(), 0)};
    uint32_t count[17] = {}, next[17] = {};
    for (uint8_t l : lengths)
        if (l)
            ++count[l];
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            c.code[s] = next[lengths[s]]++;
    return c;
}

void PutSym(cBitWriter& w, const cCode& c, int sym) { w.Code(c.code[sym], c.len[sym]); }

cCode FixedLit() {
    std::vector<uint8_t> l(288);
    for (int s = 0; s < 288; ++s)
        l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return Canonical(l);
}
cCode FixedDist() { return Canonical(std::vector<uint8_t>(32, 5)); }

const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
int DistExtra(int d) { return d < 4 ? 0 : d < 30 ? d / 2 - 1 : 14; }

int LengthSymbol(int length) {
    int i = 28;
    while (kLenBase[i] > length)
        --i;
    return 257 + i;
}
int DistSymbol(uint32_t distance) {
    int d = 31;
    while (kDistBase[d] > distance)
        --d;
    return d;
}

// One literal or copy of the data being encoded.
struct cToken {
    int lit;           // -1 for a copy
    int length;        // copy length
    uint32_t distance; // copy distance
};

void PutTokens(cBitWriter& w, const cCode& lit, const cCode& dist, const std::vector<cToken>& tokens) {
    for (const cToken& t : tokens) {
        if (t.lit >= 0) {
            PutSym(w, lit, t.lit);
            continue;
        }
        const int ls = LengthSymbol(t.length);
        PutSym(w, lit, ls);
        w.Bits(t.length - kLenBase[ls - 257], kLenExtra[ls - 257]);
        const int ds = DistSymbol(t.distance);
        PutSym(w, dist, ds);
        w.Bits(t.distance - kDistBase[ds], DistExtra(ds));
    }
    PutSym(w, lit, 256);
}

// A code-length code step: symbol 0..18 and the value of its extra bits.
struct cClOp {
    int sym;
    uint32_t extra;
};

// Dynamic block header with an explicit code-length sequence, so tests can write malformed ones.
// clLengths are the code-length code's lengths by symbol (0..18).
void PutDynamicHeader(cBitWriter& w, bool final, int hlit, int hdist, const std::vector<uint8_t>& clLengths,
                      const std::vector<cClOp>& ops) {
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hclen = 19;
    while (hclen > 4 && clLengths[kOrder[hclen - 1]] == 0)
        --hclen;
    w.Bits(final, 1).Bits(2, 2).Bits(hlit, 5).Bits(hdist, 5).Bits(hclen - 4, 4);
    for (int i = 0; i < hclen; ++i)
        w.Bits(clLengths[kOrder[i]], 3);
    const cCode cl = Canonical(clLengths);
    for (const cClOp& op : ops) {
        PutSym(w, cl, op.sym);
        w.Bits(op.extra, op.sym == 16 ? 2 : op.sym == 17 ? 3 : op.sym == 18 ? 7 : 0);
    }
}

// A complete code-length code over all 19 symbols (13 of 4 bits, 6 of 5 bits).
std::vector<uint8_t> FlatClLengths() {
    std::vector<uint8_t> l(19, 4);
    for (int s = 13; s < 19; ++s)
        l[s] = 5;
    return l;
}

// Code lengths sent one symbol each, no repeats.
std::vector<cClOp> PlainOps(const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist) {
    std::vector<cClOp> ops;
    for (uint8_t l : lit)
        ops.push_back({l, 0});
    for (uint8_t l : dist)
        ops.push_back({l, 0});
    return ops;
}

// A whole dynamic block with plainly sent lengths.
void PutDynamicBlock(cBitWriter& w, bool final, const std::vector<uint8_t>& litLens,
                     const std::vector<uint8_t>& distLens, const std::vector<cToken>& tokens) {
    PutDynamicHeader(w, final, static_cast<int>(litLens.size()) - 257, static_cast<int>(distLens.size()) - 1,
                     FlatClLengths(), PlainOps(litLens, distLens));
    PutTokens(w, Canonical(litLens), Canonical(distLens), tokens);
}

tBytes Zlib(const tBytes& deflate) {
    tBytes s = {0x78, 0x9C};
    s.insert(s.end(), deflate.begin(), deflate.end());
    return s;
}

uint32_t Adler32(const tBytes& d) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : d) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

tBytes WithAdler(tBytes stream, const tBytes& data) {
    const uint32_t a = Adler32(data);
    stream.insert(stream.end(), {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
    return stream;
}

tBytes Str(const char* s) { return tBytes(s, s + std::char_traits<char>::length(s)); }

// Runs the decoder on an exactly sized copy of the input (so a sanitizer sees any over-read) and
// an output of the given size, zero-filled as the caller guarantees.
// Every stream goes through the baseline fast loop and, where this processor has a faster one,
// through that too: both must give the same result and the same bytes. Each loop also decodes it
// once more with literal pairs in every dynamic block's table, which by default only blocks with
// a large output left get.
bool Inflate(const tBytes& stream, size_t outSize, tBytes& out) {
    const tBytes in(stream);
    out.assign(outSize, 0);
    inflate_detail::UsePlainFastLoop(true);
    const bool ok = InflateZlibStream(out.data(), out.size(), in.data(), in.size());
    auto expectSame = [&](const char* how) {
        tBytes again(outSize, 0);
        const bool okAgain = InflateZlibStream(again.data(), again.size(), in.data(), in.size());
        EXPECT_EQ(okAgain, ok) << how << " disagrees with the baseline fast loop";
        if (ok) { // callers drop a refused stream's output, where two-byte literal stores leave other bytes
            EXPECT_TRUE(again == out) << how << " wrote other bytes than the baseline fast loop";
        }
    };
    inflate_detail::AlwaysPairLiterals(true);
    expectSame("the baseline fast loop with literal pairs");
    inflate_detail::UsePlainFastLoop(false);
#if VELMORA_INFLATE_BMI2
    if (inflate_detail::HasBmi2()) {
        expectSame("the BMI2 fast loop with literal pairs");
        inflate_detail::AlwaysPairLiterals(false);
        expectSame("the BMI2 fast loop");
    }
#endif
    inflate_detail::AlwaysPairLiterals(false);
    return ok;
}

// ---- hand-made streams, one rule each -------------------------------------------------------

std::vector<uint8_t> Lengths(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

// A small complete literal/length code: every byte 9 bits (half the tree), end of block and the
// length-3 symbol 2 bits each.
std::vector<uint8_t> SmallLit() {
    std::vector<uint8_t> l = Lengths(258, 9);
    l[256] = 2;
    l[257] = 2;
    return l;
}

struct cStreamCase {
    const char* name;
    tBytes stream;
    size_t outSize;
    bool ok;
    tBytes want; // compared when ok; the rest of the output must be 0
};

tBytes Hello() { return Str("hello"); }

std::vector<cStreamCase> StreamCases() {
    std::vector<cStreamCase> c;
    const cCode fl = FixedLit(), fd = FixedDist();

    c.push_back(
        {"StoredWithAdler", WithAdler(Zlib(cBitWriter().Stored(true, Hello()).Take()), Hello()), 5, true, Hello()});
    {
        tBytes s = Zlib(cBitWriter().Stored(true, Hello()).Take());
        s.insert(s.end(), {1, 2, 3, 4});
        c.push_back({"WrongAdlerIgnored", s, 5, true, Hello()});
    }
    {
        tBytes s = WithAdler(Zlib(cBitWriter().Stored(true, Hello()).Take()), Hello());
        s[0] = 0xFF; // neither method, window, check bits nor dictionary flag is looked at
        s[1] = 0xFF;
        c.push_back({"HeaderBytesUnexamined", s, 5, true, Hello()});
    }
    c.push_back({"StoredNlenMismatch", Zlib(cBitWriter().Stored(true, Hello(), 0x0100).Take()), 5, false, {}});
    {
        tBytes s = Zlib(cBitWriter().Stored(true, Hello()).Take());
        s.pop_back(); // LEN claims one byte more than the input holds
        c.push_back({"StoredDataBeyondInput", s, 5, false, {}});
    }
    c.push_back(
        {"StoredOverflowsOutput", WithAdler(Zlib(cBitWriter().Stored(true, Hello()).Take()), Hello()), 4, false, {}});
    // The input must run on five bytes past the stored header's start: a check value behind the
    // block always provides that, a bare empty block at the very end does not.
    c.push_back({"StoredEmptyAtEndOfInput", Zlib(cBitWriter().Stored(true, {}).Take()), 0, false, {}});
    c.push_back({"StoredEmptyWithOneMoreByte", Zlib(cBitWriter().Stored(true, {}).Bytes({0}).Take()), 0, true, {}});
    c.push_back({"StoredFiveBytesNoTrailer", Zlib(cBitWriter().Stored(true, Hello()).Take()), 5, true, Hello()});
    {
        // A fixed block whose decoding loaded bytes ahead, then a stored block: its LEN must be
        // read at the byte after the end-of-block code, not after what the reader prefetched.
        cBitWriter w;
        w.Bits(0, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'a', 0, 0}, {'b', 0, 0}});
        w.Stored(true, Hello());
        c.push_back({"StoredAfterHuffmanBlock", WithAdler(Zlib(w.Take()), Str("abhello")), 7, true, Str("abhello")});
    }
    {
        cBitWriter w;
        w.Bits(0, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'x', 0, 0}, {-1, 4, 1}});
        w.Bits(1, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'y', 0, 0}, {-1, 3, 6}});
        c.push_back({"TwoFixedBlocks", WithAdler(Zlib(w.Take()), {}), 9, true, Str("xxxxxyxxx")});
    }
    c.push_back({"BlockType3", Zlib(cBitWriter().Bits(1, 1).Bits(3, 2).Bits(0, 13).Take()), 0, false, {}});
    {
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'A', 0, 0}, {-1, 10, 1}});
        c.push_back({"OverlappingCopyDistance1", WithAdler(Zlib(w.Take()), {}), 11, true, tBytes(11, 'A')});
    }
    {
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'a', 0, 0}, {'b', 0, 0}, {'c', 0, 0}, {-1, 9, 3}});
        c.push_back({"OverlappingCopyDistance3", WithAdler(Zlib(w.Take()), {}), 12, true, Str("abcabcabcabc")});
    }
    {
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'a', 0, 0}, {-1, 3, 2}});
        c.push_back({"DistanceBeyondOutput", WithAdler(Zlib(w.Take()), {}), 8, false, {}});
    }
    {
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutTokens(w, fl, fd, {{'a', 0, 0}, {'b', 0, 0}, {'c', 0, 0}});
        const tBytes s = WithAdler(Zlib(w.Take()), {});
        c.push_back({"OutputExactlyFilled", s, 3, true, Str("abc")});
        c.push_back({"OutputTooSmall", s, 2, false, {}});
        c.push_back({"OutputLargerStaysZero", s, 6, true, Str("abc")});
    }
    {
        // Length symbol 286 copies nothing but still reads its distance code and extra bits; the
        // distance (here far beyond the output) is then never used.
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutSym(w, fl, 'q');
        PutSym(w, fl, 286);
        PutSym(w, fd, 29);
        w.Bits(0x1FFF, 13);
        PutSym(w, fl, 287);
        PutSym(w, fd, 0);
        PutSym(w, fl, 'r');
        PutSym(w, fl, 256);
        c.push_back({"LengthSymbols286And287CopyNothing", WithAdler(Zlib(w.Take()), {}), 2, true, Str("qr")});
    }
    // Distance codes 30 and 31 (bases 32769 and 49153, 14 extra bits) are valid once that much output
    // exists, so each case copies from far back after a long stored block.
    auto farCopy = [&](const char* name, int code, size_t base, unsigned extra, size_t lead, unsigned mul,
                       unsigned shift, int len) {
        tBytes first(lead);
        for (size_t i = 0; i < first.size(); ++i)
            first[i] = static_cast<uint8_t>(i * mul + (i >> shift));
        tBytes want = first;
        for (int k = 0; k < len; ++k)
            want.push_back(want[want.size() - base - extra]);
        cBitWriter w;
        w.Stored(false, first).Bits(1, 1).Bits(1, 2);
        PutSym(w, fl, LengthSymbol(len));
        PutSym(w, fd, code);
        w.Bits(extra, 14);
        PutSym(w, fl, 256);
        c.push_back({name, WithAdler(Zlib(w.Take()), {}), want.size(), true, want});
    };
    farCopy("DistanceCode30", 30, 32769, 5, 40000, 7, 8, 4);
    farCopy("DistanceCode31", 31, 49153, 100, 60000, 13, 9, 3);
    {
        cBitWriter w;
        w.Stored(false, tBytes(100, 1)).Bits(1, 1).Bits(1, 2);
        PutSym(w, fl, LengthSymbol(3));
        PutSym(w, fd, 30);
        w.Bits(0, 14);
        PutSym(w, fl, 256);
        c.push_back({"DistanceCode30BeyondOutput", WithAdler(Zlib(w.Take()), {}), 200, false, {}});
    }

    // Dynamic blocks. A valid one first, so the malformed variants below differ in one thing.
    const std::vector<uint8_t> lit = SmallLit();
    const std::vector<uint8_t> dist2 = {1, 1};
    {
        cBitWriter w;
        PutDynamicBlock(w, true, lit, dist2, {{'z', 0, 0}, {-1, 3, 1}});
        c.push_back({"DynamicValid", WithAdler(Zlib(w.Take()), {}), 4, true, Str("zzzz")});
    }
    {
        // The room rule counts from the furthest byte a symbol read looked at, not from the stored
        // header: here the end-of-block code is 1 bit of a code whose longest codeword has 15, so
        // the read before the empty stored block looked one or two bytes past its header.
        std::vector<uint8_t> l = Lengths(257, 0);
        l[256] = 1;
        for (int k = 0; k < 13; ++k)
            l['a' + k] = static_cast<uint8_t>(2 + k);
        l['a' + 13] = 15;
        l['a' + 14] = 15;
        cBitWriter w;
        PutDynamicHeader(w, false, 0, 1, FlatClLengths(), PlainOps(l, dist2));
        const size_t before = w.BitCount() + 16; // in the zlib stream, after its 2 header bytes
        PutTokens(w, Canonical(l), Canonical(dist2), {});
        w.Stored(true, {});
        const size_t lookedAt = (before + 15 + 7) / 8;
        tBytes z = Zlib(w.Take());
        z.resize(lookedAt + 4, 0);
        c.push_back({"StoredRoomCountsSymbolLookahead", z, 0, false, {}});
        z.push_back(0);
        c.push_back({"StoredRoomCountsSymbolLookaheadEnough", z, 0, true, {}});
    }
    {
        // Symbols 0..2 unused, 3..258 all 8 bits. Three zeros sent as a zero run decode; the same
        // sent as a repeat of a previous length, where there is none, fail.
        std::vector<uint8_t> l = Lengths(259, 8);
        l[0] = l[1] = l[2] = 0;
        std::vector<cClOp> ops = PlainOps(l, dist2);
        ops.erase(ops.begin(), ops.begin() + 3);
        ops.insert(ops.begin(), {17, 0});
        cBitWriter w;
        PutDynamicHeader(w, true, 2, 1, FlatClLengths(), ops);
        PutTokens(w, Canonical(l), Canonical(dist2), {{'z', 0, 0}, {-1, 3, 1}});
        c.push_back({"DynamicZeroRunFirst", WithAdler(Zlib(w.Take()), {}), 4, true, Str("zzzz")});
        ops[0] = {16, 0};
        cBitWriter w2;
        PutDynamicHeader(w2, true, 2, 1, FlatClLengths(), ops);
        PutTokens(w2, Canonical(l), Canonical(dist2), {{'z', 0, 0}, {-1, 3, 1}});
        c.push_back({"DynamicRepeatWithNothingBefore", WithAdler(Zlib(w2.Take()), {}), 4, false, {}});
    }
    {
        std::vector<cClOp> ops = PlainOps(lit, dist2);
        ops.resize(ops.size() - 2);
        ops.push_back({16, 3}); // six copies where two lengths remain
        cBitWriter w;
        PutDynamicHeader(w, true, 1, 1, FlatClLengths(), ops);
        c.push_back({"DynamicRepeatPastEnd", Zlib(w.Take()), 4, false, {}});
    }
    {
        // Zeros for the unused literal/length symbols 257..287 and the unused distances run on
        // from the literal/length lengths into the distance lengths in one repeat.
        std::vector<uint8_t> l(288, 0), d(32, 0);
        for (int s = 0; s < 256; ++s)
            l[s] = 9;
        l[256] = 1;
        d[30] = 1;
        d[31] = 1;
        std::vector<cClOp> ops;
        for (int s = 0; s < 256; ++s)
            ops.push_back({9, 0});
        ops.push_back({1, 0});
        ops.push_back({18, (31 + 30) - 11}); // 31 literal/length zeros, then distances 0..29
        ops.push_back({1, 0});
        ops.push_back({1, 0});
        cBitWriter w;
        PutDynamicHeader(w, true, 31, 31, FlatClLengths(), ops);
        PutTokens(w, Canonical(l), Canonical(d), {{'k', 0, 0}});
        c.push_back({"DynamicRepeatCrossesIntoDistances", WithAdler(Zlib(w.Take()), {}), 1, true, Str("k")});
    }
    {
        cBitWriter w;
        PutDynamicBlock(w, true, lit, {1}, {{'z', 0, 0}});
        c.push_back({"DynamicSingleOneBitDistanceCode", Zlib(w.Take()), 1, false, {}});
    }
    {
        cBitWriter w;
        PutDynamicBlock(w, true, lit, {0, 0}, {{'z', 0, 0}});
        c.push_back({"DynamicNoDistanceCodes", Zlib(w.Take()), 1, false, {}});
    }
    {
        std::vector<uint8_t> l = Lengths(257, 0);
        l[256] = 1;
        cBitWriter w;
        PutDynamicBlock(w, true, l, dist2, {});
        c.push_back({"DynamicOnlyEndOfBlockCoded", Zlib(w.Take()), 0, false, {}});
    }
    {
        std::vector<uint8_t> l = lit;
        l[0] = 1; // one code too many
        cBitWriter w;
        PutDynamicBlock(w, true, l, dist2, {{'z', 0, 0}});
        c.push_back({"DynamicOversubscribedLitLen", Zlib(w.Take()), 1, false, {}});
    }
    {
        std::vector<uint8_t> l = lit;
        l[5] = 0; // one code missing
        cBitWriter w;
        PutDynamicBlock(w, true, l, dist2, {{'z', 0, 0}});
        c.push_back({"DynamicIncompleteLitLen", Zlib(w.Take()), 1, false, {}});
    }
    {
        cBitWriter w;
        PutDynamicBlock(w, true, lit, {1, 2, 2, 2}, {{'z', 0, 0}});
        c.push_back({"DynamicOversubscribedDistance", Zlib(w.Take()), 1, false, {}});
    }
    {
        std::vector<uint8_t> cl = FlatClLengths();
        cl[18] = 0; // an incomplete code-length code
        cBitWriter w;
        PutDynamicHeader(w, true, 1, 1, cl, PlainOps(lit, dist2));
        c.push_back({"DynamicIncompleteCodeLengthCode", Zlib(w.Take()), 1, false, {}});
    }
    {
        std::vector<uint8_t> cl = FlatClLengths();
        cl[17] = 4; // over-subscribed
        cBitWriter w;
        PutDynamicHeader(w, true, 1, 1, cl, PlainOps(lit, dist2));
        c.push_back({"DynamicOversubscribedCodeLengthCode", Zlib(w.Take()), 1, false, {}});
    }

    // Truncation: missing bits while decoding a symbol read as 0 (the fixed end-of-block code is
    // seven 0 bits); a field or extra bits past the end fail.
    {
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutSym(w, fl, 'A'); // 3 + 8 bits: the end-of-block code would need 7 more
        c.push_back({"EndOfBlockFromMissingBits", Zlib(w.Take()), 1, true, Str("A")});
    }
    {
        cBitWriter w;
        w.Bits(0, 1).Bits(1, 2);
        PutSym(w, fl, 'A');
        c.push_back({"NextBlockHeaderMissing", Zlib(w.Take()), 1, false, {}});
    }
    {
        cBitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        PutSym(w, fl, 'A');
        PutSym(w, fl, 284);
        w.Bits(0, 5);
        PutSym(w, fd, 0);
        PutSym(w, fl, 256);
        tBytes s = Zlib(w.Take());
        s.resize(4); // cuts into the length's extra bits
        c.push_back({"ExtraBitsMissing", s, 300, false, {}});
    }
    c.push_back({"EmptyInput", {}, 0, false, {}});
    c.push_back({"HeaderOnly", {0x78, 0x9C}, 0, false, {}});
    return c;
}

class InflateStreams : public ::testing::TestWithParam<cStreamCase> {};

TEST_P(InflateStreams, DecodesAsTheRulesSay) {
    const cStreamCase& tc = GetParam();
    tBytes out;
    ASSERT_EQ(Inflate(tc.stream, tc.outSize, out), tc.ok);
    if (tc.ok) {
        tBytes want = tc.want;
        want.resize(tc.outSize, 0);
        EXPECT_EQ(out, want);
    }
    tBytes ref(tc.outSize, 0);
    EXPECT_EQ(inflate_reference::ReferenceInflate(ref.data(), ref.size(), tc.stream.data(), tc.stream.size()), tc.ok)
        << "the reference decoder disagrees with the expected result";
}

INSTANTIATE_TEST_SUITE_P(Cases, InflateStreams, ::testing::ValuesIn(StreamCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- generated streams ------------------------------------------------------------------------

using tRng = std::mt19937;

uint32_t Pick(tRng& rng, uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); }

// Depths of the leaves of a random full binary tree: always a complete code. Splitting the newest
// leaf half the time grows long chains, so codes up to the maximum length (and second-level
// tables) turn up often.
std::vector<uint8_t> RandomCompleteDepths(tRng& rng, size_t leaves, int maxDepth) {
    std::vector<uint8_t> depth = {0};
    while (depth.size() < leaves) {
        size_t i = (rng() & 1) ? depth.size() - 1 : rng() % depth.size();
        while (depth[i] >= maxDepth)
            i = rng() % depth.size();
        depth[i]++;
        depth.push_back(depth[i]);
    }
    std::shuffle(depth.begin(), depth.end(), rng);
    return depth;
}

// Lengths over symbols 0..size-1 giving a code to every needed symbol and to a few others.
std::vector<uint8_t> RandomCode(tRng& rng, std::vector<bool> needed, int maxDepth) {
    std::vector<int> symbols;
    for (size_t s = 0; s < needed.size(); ++s)
        if (needed[s] || rng() % 8 == 0)
            symbols.push_back(static_cast<int>(s));
    while (symbols.size() < 2) {
        const int s = static_cast<int>(rng() % needed.size());
        if (std::find(symbols.begin(), symbols.end(), s) == symbols.end())
            symbols.push_back(s);
    }
    const std::vector<uint8_t> depth = RandomCompleteDepths(rng, symbols.size(), maxDepth);
    std::vector<uint8_t> lengths(needed.size(), 0);
    for (size_t i = 0; i < symbols.size(); ++i)
        lengths[symbols[i]] = depth[i];
    return lengths;
}

// Code-length steps for a length sequence, with repeats where they fit (sometimes left out).
std::vector<cClOp> RunLengthOps(tRng& rng, const std::vector<uint8_t>& all) {
    std::vector<cClOp> ops;
    for (size_t i = 0; i < all.size();) {
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i])
            ++run;
        if (all[i] == 0 && run >= 11 && rng() % 4) {
            const size_t n = std::min<size_t>(run, 138);
            ops.push_back({18, static_cast<uint32_t>(n - 11)});
            i += n;
        } else if (all[i] == 0 && run >= 3 && rng() % 4) {
            const size_t n = std::min<size_t>(run, 10);
            ops.push_back({17, static_cast<uint32_t>(n - 3)});
            i += n;
        } else if (i > 0 && all[i - 1] == all[i] && run >= 3 && rng() % 4) {
            const size_t n = std::min<size_t>(run, 6);
            ops.push_back({16, static_cast<uint32_t>(n - 3)});
            i += n;
        } else {
            ops.push_back({all[i], 0});
            ++i;
        }
    }
    return ops;
}

// Random literals and copies appended to out (the expected output). Distances cover every range
// the data allows, up to maxDistance.
std::vector<cToken> RandomTokens(tRng& rng, tBytes& out, size_t count, uint32_t maxDistance) {
    std::vector<cToken> tokens;
    const uint32_t alphabet = Pick(rng, 2, 256);
    for (size_t i = 0; i < count; ++i) {
        if (out.size() >= 1 && rng() % 3 == 0) {
            const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(out.size(), maxDistance));
            const int sym = static_cast<int>(rng() % (DistSymbol(limit) + 1));
            uint32_t distance = kDistBase[sym] + (rng() & ((1u << DistExtra(sym)) - 1));
            distance = std::min(distance, limit);
            const uint32_t length = rng() % 4 == 0 ? Pick(rng, 3, 258) : Pick(rng, 3, 12);
            for (uint32_t k = 0; k < length; ++k)
                out.push_back(out[out.size() - distance]);
            tokens.push_back({-1, static_cast<int>(length), distance});
        } else {
            const int lit = static_cast<int>(rng() % alphabet);
            out.push_back(static_cast<uint8_t>(lit));
            tokens.push_back({lit, 0, 0});
        }
    }
    return tokens;
}

struct cStreamShape {
    size_t blocks;
    size_t maxTokens;    // per block; also the largest stored block
    bool zlibCompatible; // zlib refuses distances past 32768 and codes over more than 286 + 30 symbols
};

// A zlib stream of random stored, fixed and dynamic blocks; out receives what it decodes to.
tBytes RandomStream(tRng& rng, tBytes& out, const cStreamShape& shape) {
    const size_t blocks = shape.blocks, maxTokens = shape.maxTokens;
    const uint32_t maxDistance = shape.zlibCompatible ? 32768 : 65536;
    const uint32_t litSymbols = shape.zlibCompatible ? 286 : 288, distSymbols = shape.zlibCompatible ? 30 : 32;
    cBitWriter w;
    const cCode fl = FixedLit(), fd = FixedDist();
    for (size_t b = 0; b < blocks; ++b) {
        const bool final = b + 1 == blocks;
        const uint32_t type = rng() % 5 == 0 ? 0 : rng() % 3 == 0 ? 1 : 2;
        if (type == 0) {
            tBytes data(Pick(rng, 0, static_cast<uint32_t>(maxTokens)));
            for (uint8_t& v : data)
                v = static_cast<uint8_t>(rng());
            w.Stored(final, data);
            out.insert(out.end(), data.begin(), data.end());
            continue;
        }
        const std::vector<cToken> tokens =
            RandomTokens(rng, out, Pick(rng, 0, static_cast<uint32_t>(maxTokens)), maxDistance);
        if (type == 1) {
            w.Bits(final, 1).Bits(1, 2);
            PutTokens(w, fl, fd, tokens);
            continue;
        }
        std::vector<bool> litUsed(Pick(rng, 257, litSymbols), false), distUsed(Pick(rng, 2, distSymbols), false);
        litUsed[256] = true;
        for (const cToken& t : tokens) {
            if (t.lit >= 0) {
                litUsed[t.lit] = true;
                continue;
            }
            const size_t ls = static_cast<size_t>(LengthSymbol(t.length));
            const size_t ds = static_cast<size_t>(DistSymbol(t.distance));
            if (ls >= litUsed.size())
                litUsed.resize(ls + 1, false);
            if (ds >= distUsed.size())
                distUsed.resize(ds + 1, false);
            litUsed[ls] = true;
            distUsed[ds] = true;
        }
        const std::vector<uint8_t> litLens = RandomCode(rng, litUsed, static_cast<int>(Pick(rng, 9, 15)));
        const std::vector<uint8_t> distLens = RandomCode(rng, distUsed, static_cast<int>(Pick(rng, 6, 15)));
        std::vector<uint8_t> all = litLens;
        all.insert(all.end(), distLens.begin(), distLens.end());
        const std::vector<cClOp> ops = RunLengthOps(rng, all);
        std::vector<bool> clUsed(19, false);
        for (const cClOp& op : ops)
            clUsed[op.sym] = true;
        PutDynamicHeader(w, final, static_cast<int>(litLens.size()) - 257, static_cast<int>(distLens.size()) - 1,
                         RandomCode(rng, clUsed, 7), ops);
        PutTokens(w, Canonical(litLens), Canonical(distLens), tokens);
    }
    return WithAdler(Zlib(w.Take()), out);
}

TEST(InflateGenerated, DecodesRandomBlocksAndCompleteCodes) {
    tRng rng(20240611);
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        tBytes want;
        const tBytes s = RandomStream(rng, want, {Pick(rng, 1, 6), i < 100 ? 400u : 6000u, false});
        tBytes out;
        ASSERT_TRUE(Inflate(s, want.size(), out));
        ASSERT_EQ(out, want);
        // Room to spare stays 0, whatever the copies wrote ahead while decoding.
        ASSERT_TRUE(Inflate(s, want.size() + 300, out));
        ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
        ASSERT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(want.size()), out.end(),
                                [](uint8_t v) { return v == 0; }));
        if (!want.empty()) {
            ASSERT_FALSE(Inflate(s, want.size() - 1, out));
        }
    }
}

// Literal pairs: a paired table answers every primary index as the plain table does for its first
// literal, and carries a second literal exactly where the index holds that literal's whole code
// too; second-level tables stay as they were.
TEST(InflateTables, LiteralPairsAreTheTwoLiteralsThePlainTableReads) {
    using namespace inflate_detail;
    tRng rng(7);
    std::vector<uint32_t> plainEntries(kLitLenEntries), pairedEntries(kLitLenEntries);
    int pairs = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        // Few literals give short codes, many give long ones and second-level tables.
        std::vector<bool> needed(288, false);
        const uint32_t literals = i % 3 == 0 ? Pick(rng, 1, 40) : Pick(rng, 1, 256);
        for (uint32_t k = 0; k < literals; ++k)
            needed[rng() % 256] = true;
        needed[256] = true;
        const std::vector<uint8_t> lengths = RandomCode(rng, needed, i % 3 == 0 ? 7 : 15);
        std::fill(plainEntries.begin(), plainEntries.end(), 0u);
        std::fill(pairedEntries.begin(), pairedEntries.end(), 0u);
        cHuffTable plain{plainEntries.data(), 0, 0};
        cHuffTable paired{pairedEntries.data(), 0, 0};
        ASSERT_TRUE(BuildHuffmanTable(lengths.data(), 288, eTableKind::LitLen, plain));
        ASSERT_TRUE(BuildHuffmanTable(lengths.data(), 288, eTableKind::LitLen, paired, true));
        ASSERT_EQ(paired.primaryBits, plain.primaryBits);
        const uint32_t rootBits = static_cast<uint32_t>(plain.primaryBits);
        for (uint32_t index = 0; index < (1u << rootBits); ++index) {
            const uint32_t e = plainEntries[index];
            const uint32_t p = pairedEntries[index];
            const bool literal = (e & kLiteralFlag) != 0;
            const uint32_t second = literal ? plainEntries[index >> EntryCodeBits(e)] : 0;
            const bool fits =
                literal && (second & kLiteralFlag) != 0 && EntryCodeBits(e) + EntryCodeBits(second) <= rootBits;
            if (!fits) {
                ASSERT_EQ(p, e) << "index " << index;
                continue;
            }
            ++pairs;
            ASSERT_EQ(p, e + kPairFlag + EntryCodeBits(second) + ((second & 0xFF0000u) << 8)) << "index " << index;
            ASSERT_EQ(EntryCodeBits(p), EntryCodeBits(e));
        }
        ASSERT_TRUE(std::equal(plainEntries.begin() + (1 << rootBits), plainEntries.end(),
                               pairedEntries.begin() + (1 << rootBits)));
    }
    EXPECT_GT(pairs, 0);
}

// Truncation and byte flips: the decoder must agree with the reference decoder exactly (result,
// and bytes on success). This pins the rules for missing bits at the end of the input and the
// stored-block room rule wherever the input happens to end, in both symbol loops.
std::vector<tBytes> SweepStreams(std::vector<tBytes>& outputs) {
    tRng rng(77);
    std::vector<tBytes> streams;
    while (streams.size() < 3) {
        tBytes want;
        const tBytes s = RandomStream(rng, want, {4, 600, false});
        if (s.size() < 600 || s.size() > 2000)
            continue;
        streams.push_back(s);
        outputs.push_back(want);
    }
    return streams;
}

void ExpectSameAsReference(const tBytes& stream, size_t outSize) {
    tBytes out;
    const bool ok = Inflate(stream, outSize, out);
    tBytes ref(outSize, 0);
    const bool refOk = inflate_reference::ReferenceInflate(ref.data(), ref.size(), stream.data(), stream.size());
    ASSERT_EQ(ok, refOk);
    if (ok) {
        ASSERT_EQ(out, ref);
    }
}

TEST(InflateSweeps, EveryTruncationAgreesWithReference) {
    std::vector<tBytes> outputs;
    const std::vector<tBytes> streams = SweepStreams(outputs);
    for (size_t k = 0; k < streams.size(); ++k) {
        for (size_t len = 0; len <= streams[k].size(); ++len) {
            SCOPED_TRACE(::testing::Message() << "stream " << k << " prefix " << len);
            ExpectSameAsReference(tBytes(streams[k].begin(), streams[k].begin() + static_cast<std::ptrdiff_t>(len)),
                                  outputs[k].size());
        }
    }
}

TEST(InflateSweeps, EveryByteFlipAgreesWithReference) {
    std::vector<tBytes> outputs;
    const std::vector<tBytes> streams = SweepStreams(outputs);
    for (size_t k = 0; k < streams.size(); ++k) {
        for (size_t i = 2; i < streams[k].size(); ++i) {
            for (uint8_t mask : {0x01, 0x20, 0xFF}) {
                SCOPED_TRACE(::testing::Message() << "stream " << k << " byte " << i << " mask " << int(mask));
                tBytes s = streams[k];
                s[i] ^= mask;
                ExpectSameAsReference(s, outputs[k].size());
            }
        }
    }
}

TEST(InflateSweeps, EveryOutputSizeNearTheEndAgreesWithReference) {
    // The output's last few hundred bytes are decoded with a test per symbol rather than by the
    // unchecked loop; wherever the output ends, a literal or a copy that no longer fits must fail
    // and everything before it must match. Long streams, so the unchecked loop runs first.
    tRng rng(404);
    for (int k = 0; k < 4; ++k) {
        tBytes want;
        const tBytes s = RandomStream(rng, want, {2, 5000, false});
        SCOPED_TRACE(::testing::Message() << "stream " << k << " of " << want.size() << " bytes");
        const size_t from = want.size() > 400 ? want.size() - 400 : 0;
        for (size_t outSize = from; outSize <= want.size() + 20; ++outSize) {
            SCOPED_TRACE(outSize);
            ExpectSameAsReference(s, outSize);
        }
    }
}

TEST(InflateSweeps, RandomBytesAgreeWithReference) {
    tRng rng(5);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        tBytes s(Pick(rng, 0, 200));
        for (uint8_t& v : s)
            v = static_cast<uint8_t>(rng());
        ExpectSameAsReference(s, Pick(rng, 0, 2000));
    }
}

#ifndef _WIN32
// ---- the system's zlib as an oracle (native build only) -------------------------------------

tBytes ZlibCompress(const tBytes& data, int level, int strategy) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    tBytes out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Data shaped to make zlib choose what we want to exercise.
tBytes SampleData(int kind, size_t size, tRng& rng) {
    tBytes d(size);
    for (size_t i = 0; i < size; ++i) {
        switch (kind) {
        case 0: // incompressible: stored blocks at low levels, flat codes otherwise
            d[i] = static_cast<uint8_t>(rng());
            break;
        case 1: // text-like: short codes and short matches
            d[i] = static_cast<uint8_t>("etaoin shrdlu\n"[rng() % 14]);
            break;
        case 2: // long runs: distance 1 and length 258 copies
            d[i] = (i > 0 && rng() % 300) ? d[i - 1] : static_cast<uint8_t>(rng());
            break;
        default: { // copies from log-uniform distances up to 32768: every distance range
            if (i > 64 && rng() % 16) {
                const uint32_t bits = Pick(rng, 0, 15);
                const size_t dist = std::min<size_t>(i, (size_t{1} << bits) + (rng() & ((1u << bits) - 1)));
                const size_t run = std::min<size_t>(size - i, Pick(rng, 3, 80));
                for (size_t k = 0; k < run; ++k, ++i)
                    d[i] = d[i - std::min(dist, size_t{32768})];
                --i;
            } else {
                d[i] = static_cast<uint8_t>(rng() % 64);
            }
        }
        }
    }
    return d;
}

TEST(InflateZlibOracle, DecodesWhatZlibCompressed) {
    tRng rng(9);
    const int kLevels[] = {0, 1, 6, 9};
    const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int kind = 0; kind < 4; ++kind) {
        for (int level : kLevels) {
            for (int strategy : kStrategies) {
                const size_t size = (kind + level + strategy) % 5 == 0 ? 150000 : Pick(rng, 0, 40000);
                SCOPED_TRACE(::testing::Message()
                             << "kind " << kind << " level " << level << " strategy " << strategy << " size " << size);
                const tBytes data = SampleData(kind, size, rng);
                const tBytes z = ZlibCompress(data, level, strategy);
                tBytes out;
                ASSERT_TRUE(Inflate(z, data.size(), out));
                ASSERT_EQ(out, data);
            }
        }
    }
}

TEST(InflateZlibOracle, AgreesOnGeneratedStreams) {
    // Also checks the test's own stream writer: zlib must accept what it writes.
    tRng rng(31);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        tBytes want;
        const tBytes s = RandomStream(rng, want, {Pick(rng, 1, 5), 3000, true});
        tBytes viaZlib(want.size() + 1);
        uLongf len = static_cast<uLongf>(viaZlib.size());
        ASSERT_EQ(uncompress(viaZlib.data(), &len, s.data(), static_cast<uLong>(s.size())), Z_OK);
        viaZlib.resize(len);
        tBytes out;
        ASSERT_TRUE(Inflate(s, want.size(), out));
        ASSERT_EQ(out, viaZlib);
    }
}

TEST(InflateZlibOracle, RefusesTheIncompleteDistanceCodeZlibAccepts) {
    // One distance code of one bit: allowed by the format for blocks with a single distance, but
    // an incomplete code, which we refuse like every other.
    cBitWriter w;
    PutDynamicBlock(w, true, SmallLit(), {1}, {{'a', 0, 0}, {-1, 3, 1}});
    const tBytes s = WithAdler(Zlib(w.Take()), Str("aaaa"));
    tBytes viaZlib(4);
    uLongf len = 4;
    ASSERT_EQ(uncompress(viaZlib.data(), &len, s.data(), static_cast<uLong>(s.size())), Z_OK);
    EXPECT_EQ(viaZlib, Str("aaaa"));
    tBytes out;
    EXPECT_FALSE(Inflate(s, 4, out));
}
#endif

} // namespace
