// Alpha classification of 32-bit pixels.
#include "formats/alpha_channel.h"

namespace {
// Consistent means every pixel so far fits premultiplied data; ColourUnderZero marks a pixel with
// alpha 0 but some colour, after which any nonzero alpha counts as Straight.
enum class eAlphaState { Consistent, ColourUnderZero, Straight };
}

void ClassifyAlphaChannel(const sPixelRows& px, bool modify, bool& hasAlpha, int32_t& code) noexcept {
    const int32_t width = px.bytesPerRow / 4;
    bool alpha = false;
    eAlphaState state = eAlphaState::Consistent;
    // Code -1, null bits or an empty view skip the scan, so alpha stays false and the result is
    // code 1.
    if (code != -1 && px.bits && width > 0 && px.rows > 0) {
        uint64_t zeros = 0, opaque = 0;
        bool stopped = false;
        for (int32_t y = 0; y < px.rows && !stopped; ++y) {
            const uint8_t* p = px.Row(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const uint8_t a = p[3];
                if (a == 0) {
                    if (state == eAlphaState::Consistent && (p[0] | p[1] | p[2]))
                        state = eAlphaState::ColourUnderZero;
                    ++zeros;
                } else if (state != eAlphaState::ColourUnderZero && a == 255) {
                    ++opaque;
                } else if (state != eAlphaState::ColourUnderZero && a >= p[0] && a >= p[1] && a >= p[2]) {
                    // consistent with premultiplied data
                } else {
                    // The first pixel that premultiplied data cannot hold ends the scan, such as a
                    // colour byte above its alpha.
                    state = eAlphaState::Straight;
                    stopped = true;
                    break;
                }
            }
        }
        const uint64_t total = uint64_t(width) * uint64_t(px.rows);
        // All-transparent or all-opaque pixels mean no alpha; alphas 0 and 255 in a 2x1 image give
        // zeros 1, opaque 1, total 2, so alpha.
        alpha = stopped || (zeros != total && opaque != total);
    }

    if (!alpha) {
        code = 1;
        hasAlpha = false;
        if (modify && px.bits)
            for (int32_t y = 0; y < px.rows; ++y) {
                uint8_t* p = px.Row(y);
                for (int32_t x = 0; x < width; ++x)
                    p[x * 4 + 3] = 255;
            }
        return;
    }
    hasAlpha = true;
    if (state == eAlphaState::Consistent) {
        code = 7;
        return;
    }
    code = 6;
    if (!modify)
        return;
    for (int32_t y = 0; y < px.rows; ++y) {
        uint8_t* p = px.Row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
            } else if (a != 255) {
                // Rounds down: colour 200 at alpha 128 becomes 200*128/255 = 100.
                p[0] = uint8_t(p[0] * a / 255);
                p[1] = uint8_t(p[1] * a / 255);
                p[2] = uint8_t(p[2] * a / 255);
            }
        }
    }
}
