// libFuzzer target for the form-file reader. Besides crashing or touching memory out of bounds, a
// file that is accepted but does not write back to the same bytes is a finding: reading must keep
// everything a save would need.
#include "persist/form_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::sFormFile form;
    if (host::ParseFormFile(data, size, form) != host::eFormFileResult::Ok)
        return 0;
    std::vector<uint8_t> again;
    if (host::SerializeFormFile(form, again) != host::eFormFileResult::Ok ||
        again != std::vector<uint8_t>(data, data + size))
        std::abort();
    return 0;
}
