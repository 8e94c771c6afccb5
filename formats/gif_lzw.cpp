// GIF's LZW: codes are read least significant bit first, start one bit wider than the minimum
// code size, grow as the table fills, and stay at 12 bits once it is full until a clear code.
#include "formats/gif_lzw.h"

bool cGifLzw::Start(uint8_t minCodeSize, const uint8_t* chain, size_t chainSize) noexcept {
    m_done = true;
    if (minCodeSize < 1 || minCodeSize > 11 || !chain)
        return false;
    m_chain = chain;
    m_chainSize = chainSize;
    m_pos = 0;
    m_blockLeft = 0;
    m_bitBuf = 0;
    m_bitCount = 0;
    m_minSize = minCodeSize;
    m_clear = 1u << minCodeSize;
    for (uint32_t i = 0; i < m_clear; ++i) {
        m_suffix[i] = uint8_t(i);
        m_first[i] = uint8_t(i);
        m_prefix[i] = 0;
    }
    m_stackTop = 0;
    pvReset();
    m_done = false;
    return true;
}

void cGifLzw::pvReset() noexcept {
    m_codeSize = m_minSize + 1;
    m_next = m_clear + 2;
    m_prev = -1;
}

bool cGifLzw::pvNextCode(uint32_t& code) noexcept {
    while (m_bitCount < m_codeSize) {
        while (m_blockLeft == 0) {
            if (m_pos >= m_chainSize)
                return false;
            m_blockLeft = m_chain[m_pos++];
            if (m_blockLeft == 0)
                return false; // the terminator: no more data
            if (m_blockLeft > m_chainSize - m_pos)
                m_blockLeft = m_chainSize - m_pos;
        }
        m_bitBuf |= uint32_t(m_chain[m_pos++]) << m_bitCount;
        m_bitCount += 8;
        --m_blockLeft;
    }
    code = m_bitBuf & ((1u << m_codeSize) - 1);
    m_bitBuf >>= m_codeSize;
    m_bitCount -= m_codeSize;
    return true;
}

size_t cGifLzw::Read(uint8_t* out, size_t want) noexcept {
    size_t got = 0;
    while (got < want) {
        if (m_stackTop > 0) {
            // The string was pushed last byte first; hand it out from the top.
            while (m_stackTop > 0 && got < want)
                out[got++] = m_stack[--m_stackTop];
            continue;
        }
        if (m_done)
            break;
        uint32_t code = 0;
        if (!pvNextCode(code) || code == m_clear + 1) {
            m_done = true;
            break;
        }
        if (code == m_clear) {
            pvReset();
            continue;
        }
        if (m_prev < 0) {
            // The first code after a clear names a single byte.
            if (code >= m_clear) {
                m_done = true;
                break;
            }
            out[got++] = uint8_t(code);
            m_prev = int32_t(code);
            continue;
        }
        uint32_t cur = code;
        uint8_t first;
        if (code < m_next) {
            first = m_first[code];
        } else if (code == m_next && m_next < kMaxCodes) {
            // The code being defined right now: the previous string plus its own first byte.
            first = m_first[m_prev];
            m_stack[m_stackTop++] = first;
            cur = uint32_t(m_prev);
        } else {
            m_done = true;
            break;
        }
        while (cur >= m_clear) {
            m_stack[m_stackTop++] = m_suffix[cur];
            cur = m_prefix[cur];
        }
        m_stack[m_stackTop++] = m_suffix[cur];
        if (m_next < kMaxCodes) {
            m_prefix[m_next] = uint16_t(m_prev);
            m_suffix[m_next] = first;
            m_first[m_next] = m_first[m_prev];
            ++m_next;
            if (m_next >= (1u << m_codeSize) && m_codeSize < 12)
                ++m_codeSize;
        }
        m_prev = int32_t(code);
    }
    return got;
}
