// libFuzzer target for the GIF reader: the block walk and our own LZW decoder. Besides crashing,
// hanging or touching memory out of bounds, an inconsistent result is a finding: an image always
// comes with a taken stream, and every pixel is either fully transparent or opaque.
#include "formats/gif_parser.h"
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
    const bool taken = cGIFparser().LoadStream(bytes, dib, 0, int32_t(size));
    if (!dib.Handle())
        return 0;
    if (!taken || dib.Width() < 1 || dib.Height() < 1 || dib.BitsPointer() == nullptr || dib.ImageType() != 9)
        std::abort();
    const uint8_t* p = dib.BitsPointer();
    const size_t n = size_t(dib.Width()) * size_t(dib.Height());
    for (size_t i = 0; i < n; ++i, p += 4) {
        const bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
        if (p[3] != 255 && !clear)
            std::abort();
        if (clear && !dib.Alpha())
            std::abort();
    }
    return 0;
}
