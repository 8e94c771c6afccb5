// libFuzzer target for the byte-source loading path. The input's length picks the route, so that
// image files serve as seeds unchanged: even lengths go through LoadPicture_Stream as a program
// would (every reader of the chain, zlib when the system has it, so CRCs are checked), odd ones
// straight into the PNG reader without zlib, so that mutated chunks reach the built-in inflate
// decoder and the scanline code instead of stopping at the first CRC. Whatever is loaded must be a
// consistent buffer, and it goes on through the PNG writer: read back, the file must give every
// pixel as the writer's straight alpha and the reader's premultiplication make it.
#include "formats/png_parser.h"
#include "formats/png_writer.h"
#include "image/c32bpp_dib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    c32bppDIB dib;
    // Images of millions of pixels only cost time here; the limit's own refusals are worth reaching.
    sLoadLimits limits;
    limits.maxPixels = uint64_t(1) << 22;
    dib.SetLoadLimits(limits);
    if (size & 1) {
        cPNGparser parser(false);
        parser.LoadStream(bytes, dib, 0, int32_t(bytes.size()), 0);
    } else {
        dib.LoadPicture_Stream(bytes);
    }
    if (dib.Handle() == 0)
        return 0;
    if (dib.Width() <= 0 || dib.Height() <= 0 || dib.BitsPointer() == nullptr)
        std::abort();
    // Touch the last byte: a buffer smaller than its size says shows up under the sanitizer.
    volatile uint8_t last = dib.BitsPointer()[size_t(dib.Width()) * size_t(dib.Height()) * 4 - 1];
    (void)last;

    std::vector<uint8_t> png;
    if (!cPNGwriter().SavePNG(dib, "", png))
        std::abort();
    c32bppDIB back;
    cPNGparser reader(false);
    if (!reader.LoadStream(png, back, 0, int32_t(png.size()), 0) || back.Width() != dib.Width() ||
        back.Height() != dib.Height() || back.BitsPointer() == nullptr)
        std::abort();
    const uint8_t* p = dib.BitsPointer();
    const uint8_t* q = back.BitsPointer();
    const size_t n = size_t(dib.Width()) * size_t(dib.Height());
    for (size_t i = 0; i < n; ++i, p += 4, q += 4) {
        const uint32_t a = dib.Alpha() ? p[3] : 255;
        if (q[3] != a)
            std::abort();
        for (int c = 0; c < 3; ++c) {
            const uint32_t straight = a == 0 ? 0 : p[c] * 255u / a;
            if (q[c] != straight * a / 255u)
                std::abort();
        }
    }
    return 0;
}
