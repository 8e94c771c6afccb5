// libFuzzer target for the built-in inflate decoder. The first three bytes choose the output size
// (up to 256 KiB), the rest is the zlib stream. Besides crashing, hanging or touching memory out of
// bounds, any disagreement with the plain reference decoder (result, or bytes on success) is a
// finding: it pins the edge rules, not just memory safety.
#include "formats/inflate.h"
#include "tests/core/inflate_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const size_t outSize = (data[0] | (data[1] << 8) | (static_cast<size_t>(data[2]) << 16)) & 0x3FFFF;
    // Exactly sized copies, so the sanitizer sees a read or write one byte past either end.
    const std::vector<uint8_t> in(data + 3, data + size);
    std::vector<uint8_t> out(outSize, 0), ref(outSize, 0);
    const bool ok = InflateZlibStream(out.data(), out.size(), in.data(), in.size());
    const bool refOk = inflate_reference::ReferenceInflate(ref.data(), ref.size(), in.data(), in.size());
    if (ok != refOk || (ok && out != ref))
        std::abort();
    return 0;
}
