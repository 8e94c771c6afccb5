// The native build has no clipboard, no drag-and-drop data objects and no resources in its
// modules: these sources offer nothing.
#include "platform/clipboard.h"
#include "platform/data_object.h"
#include "platform/resources.h"

namespace plat {

bool ClipboardHasPicture() noexcept { return false; }
cPicture ClipboardPicture() noexcept { return cPicture(); }
bool ClipboardFileList(std::vector<uint8_t>&) noexcept { return false; }

bool DataObjectFileList(uintptr_t, std::vector<uint8_t>&) noexcept { return false; }

std::string AnsiToUtf8(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

hModule ProgramModule() noexcept { return 0; }
bool ReadResourceBytes(hModule, const sResName&, const sResName&, std::vector<uint8_t>&) noexcept { return false; }
cPicture ResourcePicture(hModule, const sResName&, int32_t) noexcept { return cPicture(); }

} // namespace plat
