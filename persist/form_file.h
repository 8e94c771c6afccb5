// Form files: a form's size and caption and, for each control on it, its place and its saved
// property bag. The layout is documented in docs/form-file.md. Reading checks every length and
// the checksum, so a damaged file is refused with a reason; saving writes a new file beside the
// old one and renames it over, so a save that fails leaves the old file as it was.
#pragma once
#include "persist/property_bag.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct sFormControl {
    std::string typeName;                             // "aicAlphaImage", ...
    std::string name;                                 // "aicAlphaImage1", ...
    int32_t left = 0, top = 0, width = 0, height = 0; // twips, in the form's client area
    cPropertyBag bag;
    bool operator==(const sFormControl& o) const noexcept {
        return typeName == o.typeName && name == o.name && left == o.left && top == o.top && width == o.width &&
               height == o.height && bag == o.bag;
    }
};

struct sFormFile {
    std::string name;
    std::string caption;
    int32_t width = 0, height = 0; // client size in twips
    std::vector<sFormControl> controls;
    bool operator==(const sFormFile& o) const noexcept {
        return name == o.name && caption == o.caption && width == o.width && height == o.height &&
               controls == o.controls;
    }
};

enum class eFormFileResult {
    Ok,
    CannotOpen,   // the file cannot be opened or read
    NotAFormFile, // it does not start as a form file does
    NewerVersion, // written by a later version of the format
    Damaged,      // a checksum, length or value is wrong, or the file is cut short
    TooLarge,     // larger than any form file this program makes or accepts
    TooLong,      // a name, caption or key is longer than the format holds
    CannotWrite,  // the new file could not be written or put in place
};

// A sentence for the user, naming no path.
const char* FormFileResultText(eFormFileResult result) noexcept;

constexpr uint16_t kFormFileVersion = 1;
constexpr size_t kMaxFormFileSize = size_t(256) << 20;

// `out` is replaced only on success.
eFormFileResult ParseFormFile(const uint8_t* data, size_t size, sFormFile& out) noexcept;
eFormFileResult SerializeFormFile(const sFormFile& form, std::vector<uint8_t>& out) noexcept;
eFormFileResult LoadFormFile(const std::string& path, sFormFile& out) noexcept;
eFormFileResult SaveFormFile(const std::string& path, const sFormFile& form) noexcept;

// Test seam: saving fails once this many bytes have been written, as on a full disk. SIZE_MAX
// lifts the limit.
void LimitFormFileWritesForTest(size_t bytes) noexcept;

} // namespace host
