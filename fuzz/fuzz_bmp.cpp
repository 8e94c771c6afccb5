// libFuzzer target for the bitmap reader (natively: the direct 32-bit path and our own decoder of
// the other depths and of run-length data). Whatever loads must be a consistent, opaque-or-
// premultiplied buffer: every colour byte at most its alpha.
#include "formats/bmp_parser.h"
#include "image/c32bpp_dib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Run-length data may leave any number of pixels untouched, so a few bytes can legally ask for
    // a buffer of up to 2 GB. Such sizes only cost time here; the rows of uncompressed data must be
    // present, so those sizes are bounded by the input.
    if (size >= 34 && (Le32(data + 30) == 1 || Le32(data + 30) == 2)) {
        const int64_t w = int32_t(Le32(data + 18)), h = int32_t(Le32(data + 22));
        if (w > 0 && h > 0 && w * h > (int64_t(1) << 22))
            return 0;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    c32bppDIB dib;
    const bool ok = cBMPparser().LoadStream(bytes, dib, 0, int32_t(size));
    if (ok != (dib.Handle() != 0))
        std::abort();
    if (!ok)
        return 0;
    if (dib.Width() < 1 || dib.Height() < 1 || dib.BitsPointer() == nullptr)
        std::abort();
    const uint8_t* p = dib.BitsPointer();
    const size_t n = size_t(dib.Width()) * size_t(dib.Height());
    for (size_t i = 0; i < n; ++i, p += 4)
        if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3])
            std::abort();
    return 0;
}
