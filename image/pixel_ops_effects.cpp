// Whole-image pixel effects of the buffer: colour inversion, colour-keyed transparency, mirroring
// and the checkerboard pattern.
#include "image/render_engine.h"

#include "formats/alpha_channel.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixel word of a 0x00BBGGRR colour, fully opaque: bytes blue, green, red, 255.
uint32_t OpaqueKey(uint32_t colorRef) {
    const uint32_t r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
    return b | g << 8 | r << 16 | 0xFF000000u;
}

} // namespace

bool c32bppDIB::MakeImageInverse() noexcept {
    if (!m_dib.bits)
        return false;
    uint8_t* p = m_dib.bits;
    for (size_t i = 0, n = size_t(m_width) * size_t(m_height); i < n; ++i, p += 4) {
        const uint8_t a = p[3];
        if (a == 0)
            continue;
        // a - v is 255 minus the straight colour, premultiplied. A colour above its alpha has no
        // inverse; that channel is left as it is.
        for (int ch = 0; ch < 3; ++ch)
            if (p[ch] <= a)
                p[ch] = uint8_t(a - p[ch]);
    }
    return true;
}

bool c32bppDIB::MakeTransparent(uint32_t TransparentColor, bool Revert) noexcept {
    if (!m_dib.bits)
        return false;
    const uint32_t key = OpaqueKey(TransparentColor);
    const size_t n = size_t(m_width) * size_t(m_height);
    uint8_t* p = m_dib.bits;
    if (!Revert) {
        bool changed = false;
        for (size_t i = 0; i < n; ++i, p += 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            if (v == key) {
                std::memset(p, 0, 4);
                changed = true;
            }
        }
        if (changed) {
            m_alpha = true;
            if (m_imageType == ikBitmap)
                m_imageType = ikBitmapPremultiplied;
        }
        return true;
    }
    for (size_t i = 0; i < n; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        if (v == 0)
            std::memcpy(p, &key, 4);
    }
    bool hasAlpha = false;
    int32_t code = 0;
    ClassifyAlphaChannel(sPixelRows{m_dib.bits, m_width * 4, m_height}, false, hasAlpha, code);
    m_alpha = hasAlpha;
    if (!hasAlpha && (m_imageType == ikBitmapAlpha || m_imageType == ikBitmapPremultiplied))
        m_imageType = ikBitmap;
    return true;
}

bool c32bppDIB::MirrorImage(bool MirrorAxisX, bool MirrorAxisY) noexcept {
    if (!m_dib.bits || (!MirrorAxisX && !MirrorAxisY))
        return false;
    int32_t srcX = 0, srcY = 0;
    int32_t w = MirrorAxisX ? -m_width : m_width, h = MirrorAxisY ? -m_height : m_height;
    float lightness = 0;
    sPixelArray copy;
    if (!pvMirrorCopy(srcX, srcY, w, h, m_width, m_height, &copy, nullptr, lightness))
        return false;
    std::memcpy(m_dib.bits, copy.bytes.data(), copy.bytes.size());
    return true;
}

bool c32bppDIB::CreateCheckerBoard(int32_t CheckerSize, uint32_t FirstColor, uint32_t SecondColor) noexcept {
    if (!m_dib.handle)
        return false;
    const bool wasSelected = m_prevBitmap != 0;
    const plat::hGdi dc = LoadDIBinDC(true);
    if (!dc)
        return false;
    {
        plat::cGdiObject first(plat::CreateBrush(FirstColor)), second(plat::CreateBrush(SecondColor));
        if (CheckerSize >= 1 && first.Get() && second.Get()) {
            // Squares from the top-left corner; each band starts with the brush the band above did
            // not start with. Squares at the right and bottom edges are cut by the image.
            bool bandStartsFirst = true;
            for (int64_t top = 0; top <= m_height - 1; top += CheckerSize, bandStartsFirst = !bandStartsFirst) {
                bool useFirst = bandStartsFirst;
                for (int64_t left = 0; left <= m_width - 1; left += CheckerSize, useFirst = !useFirst) {
                    const plat::sRect rc{int32_t(left), int32_t(top),
                                         int32_t(std::min<int64_t>(left + CheckerSize, m_width)),
                                         int32_t(std::min<int64_t>(top + CheckerSize, m_height))};
                    plat::FillRectangle(dc, rc, useFirst ? first.Get() : second.Get());
                }
            }
        }
    }
    plat::FlushDrawing();
    if (!wasSelected)
        LoadDIBinDC(false);
    uint8_t* p = m_dib.bits;
    for (size_t i = 0, n = size_t(m_width) * size_t(m_height); i < n; ++i, p += 4)
        p[3] = 255;
    m_alpha = false;
    m_imageType = ikCheckerboard;
    return true;
}
