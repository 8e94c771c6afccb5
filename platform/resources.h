// Resources of an executable module as image sources: raw bytes of custom resources, and bitmap,
// icon and cursor resources as picture objects. Real on Windows; the native build has no modules
// with resources, so there nothing is found.
#pragma once
#include "platform/library.h"
#include "platform/picture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// A resource identifier or type: a number, or a name (UTF-8).
struct sResName {
    sResName(int32_t n) : isNumber(true), number(n) {} // NOLINT: numbers convert as in resource scripts
    sResName(const char* s) : isNumber(false), name(s ? s : "") {}
    sResName(std::string s) : isNumber(false), name(std::move(s)) {}
    bool isNumber;
    int32_t number = 0;
    std::string name;
};

// The running program's own module.
hModule ProgramModule() noexcept;
// The bytes of the resource `id` of type `type` in `module` (0 = the program). False when absent.
bool ReadResourceBytes(hModule module, const sResName& id, const sResName& type, std::vector<uint8_t>& out) noexcept;
// The bitmap (kind 0), icon (1) or cursor (2) resource `id` of `module` as a picture object that
// owns its handle; empty when absent.
cPicture ResourcePicture(hModule module, const sResName& id, int32_t kind) noexcept;

} // namespace plat
