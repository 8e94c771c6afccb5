// zlib detection and the calling-convention probe of its crc32.
#include "formats/zlib_detect.h"

#include "platform/library.h"

eCallingConvention ClassifyCallingConvention(const uint8_t* code, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) {
        if (code[i] == 0xC3 && !(i > 0 && code[i - 1] == 0x33))
            return eCallingConvention::Cdecl;
        if (code[i] == 0xC2 && i + 2 < count && code[i + 1] == 0x0C && code[i + 2] == 0x00)
            return eCallingConvention::Stdcall;
    }
    return eCallingConvention::NoReturnFound;
}

bool DetectZlib(sZlibInfo& info, bool availabilityOnly) noexcept {
    info = sZlibInfo{};
    try {
        for (const plat::sZlibCandidate& c : plat::ZlibCandidates()) {
            plat::hModule lib = plat::OpenLibrary(c.name);
            if (!lib)
                continue;
            const bool hasCompress2 = plat::FindSymbol(lib, "compress2") != nullptr;
            void* crc = plat::FindSymbol(lib, "crc32");
            if (!crc) {
                plat::CloseLibrary(lib);
                continue;
            }
            bool isCdecl = true;
            if (!availabilityOnly && plat::CallingConventionMatters()) {
                // The scan is bounded: a function whose return is not found in its first 4 KiB is
                // not one we can call safely, so the library does not qualify.
                uint8_t code[4096];
                const size_t n = plat::ReadCode(crc, code, sizeof code);
                const eCallingConvention conv = ClassifyCallingConvention(code, n);
                if (conv == eCallingConvention::NoReturnFound) {
                    plat::CloseLibrary(lib);
                    continue;
                }
                isCdecl = conv == eCallingConvention::Cdecl;
            }
            plat::CloseLibrary(lib);
            info.name = c.name;
            info.number = c.number;
            info.isCdecl = isCdecl;
            info.hasCompress2 = hasCompress2;
            return true;
        }
    } catch (...) {
        info = sZlibInfo{};
    }
    return false;
}
