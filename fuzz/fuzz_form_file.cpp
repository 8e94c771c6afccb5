// libFuzzer target for the form-file reader. Besides crashing or touching memory out of bounds, a
// file that is accepted but does not write back to the same bytes is a finding: reading must keep
// everything a save would need. Inputs of even length get their body length and checksum made
// right first, so that mutations reach the body instead of stopping at the checksum; odd ones are
// read as they are.
#include "formats/crc32.h"
#include "persist/form_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (size % 2 == 0 && size >= 20) {
        const uint32_t body = uint32_t(size - 20);
        for (int i = 0; i < 4; ++i)
            bytes[12 + i] = uint8_t(body >> (8 * i));
        const uint32_t crc = Crc32(bytes.data(), size - 4);
        for (int i = 0; i < 4; ++i)
            bytes[size - 4 + i] = uint8_t(crc >> (8 * i));
    }
    host::sFormFile form;
    if (host::ParseFormFile(bytes.data(), bytes.size(), form) != host::eFormFileResult::Ok)
        return 0;
    std::vector<uint8_t> again;
    if (host::SerializeFormFile(form, again) != host::eFormFileResult::Ok || again != bytes)
        std::abort();
    return 0;
}
