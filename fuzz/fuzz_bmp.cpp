// libFuzzer target for the bitmap reader (natively: the direct 32-bit path and our own decoder of
// the other depths and of run-length data). Whatever loads must be a consistent, opaque-or-
// premultiplied buffer: every colour byte at most its alpha.
#include "formats/bmp_parser.h"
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
