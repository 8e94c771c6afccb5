// cGifLzw: the variable-length-code LZW decompressor of GIF image data. It pulls codes from the
// image's data sub-blocks (already checked to lie inside the stream) and hands out pixel indexes
// in the order they were stored.
#pragma once
#include <cstddef>
#include <cstdint>

class cGifLzw {
public:
    // `chain` points at the first sub-block length byte and `chainSize` covers the whole chain up
    // to its zero terminator. False for a minimum code size no encoder can produce (0 or above 11).
    bool Start(uint8_t minCodeSize, const uint8_t* chain, size_t chainSize) noexcept;

    // Writes up to `want` indexes to `out`; returns how many. Fewer than asked means the data
    // ended, an end code came, or a code was invalid; later calls then return 0.
    size_t Read(uint8_t* out, size_t want) noexcept;

private:
    static constexpr uint32_t kMaxCodes = 4096; // 12-bit codes
    bool pvNextCode(uint32_t& code) noexcept;
    void pvReset() noexcept;

    const uint8_t* m_chain = nullptr;
    size_t m_chainSize = 0;
    size_t m_pos = 0;       // next byte of the chain to read
    size_t m_blockLeft = 0; // data bytes left in the current sub-block
    uint32_t m_bitBuf = 0;
    uint32_t m_bitCount = 0;

    uint32_t m_minSize = 0;
    uint32_t m_clear = 0;
    uint32_t m_codeSize = 0;
    uint32_t m_next = 0;
    int32_t m_prev = -1; // -1: no previous code since the last clear
    bool m_done = true;

    // Each code is its prefix code plus one final byte; the first byte of its string is kept too,
    // so a new entry needs no walk. Sized for every 12-bit code, so any code indexes inside.
    uint16_t m_prefix[kMaxCodes] = {};
    uint8_t m_suffix[kMaxCodes] = {};
    uint8_t m_first[kMaxCodes] = {};
    uint8_t m_stack[kMaxCodes] = {};
    uint32_t m_stackTop = 0; // bytes of a decoded string still to hand out, in m_stack
};
