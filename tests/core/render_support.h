// Small images and drawing targets for the rendering and pixel-operation tests. Pixels are written
// and read as 0xAARRGGBB words with y counted from the top, whatever the buffer's memory order.
#pragma once
#include "image/c32bpp_dib.h"
#include "platform/gdi.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace rtest {

inline uint32_t Word(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

inline uint8_t* PixelPtr(const c32bppDIB& dib, int32_t x, int32_t y) {
    return dib.BitsPointer() + (size_t(dib.Height() - 1 - y) * size_t(dib.Width()) + size_t(x)) * 4;
}

inline uint32_t PixelAt(const c32bppDIB& dib, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, PixelPtr(dib, x, y), 4);
    return v;
}

inline void SetPixel(c32bppDIB& dib, int32_t x, int32_t y, uint32_t v) { std::memcpy(PixelPtr(dib, x, y), &v, 4); }

inline void Fill(c32bppDIB& dib, uint32_t v) {
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x)
            SetPixel(dib, x, y, v);
}

// A w x h image from its pixels, row after row from the top. The software engine is chosen for
// every draw unless a test switches AlphaBlend or GDI+ back on; sampling is nearest neighbour, as
// on a system without GDI+, unless a test asks for high quality.
inline std::unique_ptr<c32bppDIB> MakeImage(int32_t w, int32_t h, std::initializer_list<uint32_t> topDown = {}) {
    auto dib = std::make_unique<c32bppDIB>();
    if (!dib->InitializeDIB(w, h))
        return nullptr;
    dib->isAlphaBlendFriendly(false);
    dib->isGDIplusEnabled(false);
    dib->HighQualityInterpolation(false);
    auto it = topDown.begin();
    for (int32_t y = 0; y < h && it != topDown.end(); ++y)
        for (int32_t x = 0; x < w && it != topDown.end(); ++x, ++it)
            SetPixel(*dib, x, y, *it);
    return dib;
}

// Every pixel a different opaque colour, so that any misplaced pixel shows.
inline std::unique_ptr<c32bppDIB> MakeDistinct(int32_t w, int32_t h) {
    auto dib = MakeImage(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            SetPixel(*dib, x, y, Word(255, uint8_t(10 + x * 7), uint8_t(20 + y * 11), uint8_t(x * 3 + y * 5)));
    return dib;
}

// A host buffer filled with one pixel word.
inline std::unique_ptr<c32bppDIB> MakeHost(int32_t w, int32_t h, uint32_t fill) {
    auto dib = MakeImage(w, h);
    Fill(*dib, fill);
    return dib;
}

// A memory DC holding a 32-bit DIB section: a real device context on Windows, the software
// stand-in natively. Pixels read back as 0x00RRGGBB: what a DC keeps in the fourth byte is the
// platform's business.
class cDcTarget {
public:
    cDcTarget(int32_t w, int32_t h, uint32_t rgb) : m_w(w), m_h(h) {
        plat::CreateDib32(w, h, m_dib);
        m_dc = plat::CreateMemoryDC();
        m_prev = plat::SelectBitmap(m_dc, m_dib.handle);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                std::memcpy(Ptr(x, y), &rgb, 4);
    }
    ~cDcTarget() {
        plat::SelectBitmap(m_dc, m_prev);
        plat::DeleteDC(m_dc);
        plat::DeleteObject(m_dib.handle);
    }
    cDcTarget(const cDcTarget&) = delete;
    cDcTarget& operator=(const cDcTarget&) = delete;
    bool Ok() const { return m_dib.bits && m_dc && m_prev; }
    plat::hGdi DC() const { return m_dc; }
    uint32_t At(int32_t x, int32_t y) {
        plat::FlushDrawing();
        uint32_t v;
        std::memcpy(&v, Ptr(x, y), 4);
        return v & 0xFFFFFFu;
    }
    void Set(int32_t x, int32_t y, uint32_t rgb) { std::memcpy(Ptr(x, y), &rgb, 4); }
    // The colour words of every pixel from the top, row after row.
    std::vector<uint32_t> All() {
        std::vector<uint32_t> v;
        for (int32_t y = 0; y < m_h; ++y)
            for (int32_t x = 0; x < m_w; ++x)
                v.push_back(At(x, y));
        return v;
    }

private:
    uint8_t* Ptr(int32_t x, int32_t y) { return m_dib.bits + (size_t(m_h - 1 - y) * size_t(m_w) + size_t(x)) * 4; }
    int32_t m_w, m_h;
    plat::sDibSection m_dib;
    plat::hGdi m_dc = 0, m_prev = 0;
};

inline std::vector<uint32_t> AllPixels(const c32bppDIB& dib) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < dib.Height(); ++y)
        for (int32_t x = 0; x < dib.Width(); ++x)
            v.push_back(PixelAt(dib, x, y));
    return v;
}

} // namespace rtest
