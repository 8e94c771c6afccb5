// libFuzzer target for the icon and cursor reader. Each input is read three ways: the directory
// alone, then decoded asking for a small and for a large entry, so both passes of the entry
// choice run. A result that contradicts itself is a finding: an accepted directory must describe
// its entries, and a bitmap entry's image must have a size the directory could hold.
#include "formats/ico_parser.h"
#include "image/c32bpp_dib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    cICOparser directory;
    int32_t length = 0;
    const bool accepted = directory.LoadStream(bytes, 32, 32, nullptr, 0, length, 32, 0);
    if (accepted && (directory.IconCount() < 1 || length != int32_t(size)))
        std::abort();
    for (int32_t want : {16, 256}) {
        c32bppDIB dib;
        // PNG entries may declare any size: millions of pixels only cost time here.
        sLoadLimits limits;
        limits.maxPixels = uint64_t(1) << 22;
        dib.SetLoadLimits(limits);
        cICOparser ico;
        int32_t len = 0;
        const bool ok = ico.LoadStream(bytes, want, want, &dib, 0, len, want == 16 ? 4 : 32, 0);
        // With a buffer the verdict on a PNG entry is the PNG reader's, so it may turn to false;
        // it can never accept what the directory alone refused.
        if (ok && !accepted)
            std::abort();
        if (!dib.Handle())
            continue;
        if (!ok || dib.Width() < 1 || dib.Height() < 1 || dib.BitsPointer() == nullptr)
            std::abort();
        // PNG entries may be any size; bitmap entries are at most 256 x 256.
        if (dib.ImageType() != 11 && (dib.Width() > 256 || dib.Height() > 256))
            std::abort();
        volatile uint8_t last = dib.BitsPointer()[size_t(dib.Width()) * size_t(dib.Height()) * 4 - 1];
        (void)last;
    }
    return 0;
}
