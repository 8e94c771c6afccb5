// A fixed scene of software-engine draws onto a device context: every opacity, grey, lightness,
// scaling, mirroring and clipping route over a non-uniform background, plus turned images
// composed in a host buffer first (the turned canvas itself goes to the system's AlphaBlend when
// one is usable, whose rounding is the platform's). Its FNV-1a hash is the same on every build;
// the Windows tests draw it onto a real screen-compatible bitmap and expect the same number.
#pragma once
#include "render_support.h"

#include <cstdint>
#include <vector>

namespace rtest {

constexpr int32_t kSceneW = 64, kSceneH = 48;
// The hash of the scene's pixels, 0x00RRGGBB words from the top-left, row after row.
constexpr uint64_t kSceneHash = 2492052651990538198ull;

inline uint64_t Fnv1a(const std::vector<uint32_t>& words) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// Colour of the background at (x, y), 0x00RRGGBB.
inline uint32_t SceneBackground(int32_t x, int32_t y) {
    return uint32_t((x * 4) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x * y) & 0xFF);
}

// A premultiplied source with transparent, opaque and partial pixels.
inline std::unique_ptr<c32bppDIB> SceneSource() {
    auto img = MakeImage(20, 14);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const uint32_t a = (x + y) % 5 == 0       ? 0u
                               : (x * 3 + y) % 4 == 0 ? 255u
                                                      : uint32_t(40 + x * 9 + y * 3) & 0xFF;
            const uint32_t r = (uint32_t(x * 13) & 0xFF) * a / 255, g = (uint32_t(y * 17) & 0xFF) * a / 255,
                           b = (uint32_t(200 - x * y) & 0xFF) * a / 255;
            SetPixel(*img, x, y, Word(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b)));
        }
    return img;
}

// Draws the scene onto `dc`, whose bitmap is kSceneW x kSceneH and already holds the background.
inline bool DrawScene(plat::hGdi dc) {
    using Draw = c32bppDIB::sRenderParams;
    auto img = SceneSource();
    bool ok = true;
    img->HighQualityInterpolation(false);
    ok &= img->Render(dc, 2, 3);
    ok &= img->Render(dc, Draw().Dest(30, 2, 0, 0).Opacity(50));
    ok &= img->Render(dc, Draw().Dest(40, 20, 0, 0).Opacity(80).GrayScale(gsBT709));
    ok &= img->Render(dc, Draw().Dest(-5, 25, 0, 0).Lightness(40.f));
    ok &= img->Render(dc, Draw().Dest(10, 30, 31, 9).Source(3, 2, 15, 10).Opacity(65));
    ok &= img->Render(dc, Draw().Dest(5, 10, -20, -14).GrayScale(gsAverage));
    img->HighQualityInterpolation(true);
    ok &= img->Render(dc, Draw().Dest(35, -4, 27, 19).Opacity(90).Lightness(-20.f));
    ok &= img->Render(dc, Draw().Dest(-7, -3, 33, 21).Source(1, 1, 17, 11).GrayScale(gsRedWeighted));
    // Turned images composed in a host, the host then drawn with the software engine.
    auto host = MakeHost(40, 40, 0);
    ok &= img->Render(0, Draw().Dest(20, 20, 0, 0).Into(host.get()).Angle(30.f).Centered());
    img->HighQualityInterpolation(false);
    ok &= img->Render(0,
                      Draw().Dest(8, 25, 16, -10).Opacity(70).Into(host.get()).Lightness(25.f).Angle(200.f).Centered());
    ok &= host->Render(dc, Draw().Dest(20, 10, 0, 0).Opacity(85));
    return ok;
}

} // namespace rtest
