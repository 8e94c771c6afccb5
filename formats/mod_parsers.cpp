// Reader helpers: alpha classification, zlib detection, file access and small arithmetic.
#include "formats/mod_parsers.h"

#include "platform/library.h"

namespace {
// Consistent means every transparent pixel so far is black and every other alpha is 255 or at
// least each colour byte. ColourUnderZero means a transparent pixel had colour: from then on any
// non-zero alpha is taken as Straight. Straight ends the scan.
enum class eAlphaState { Consistent, ColourUnderZero, Straight };
}

void ClassifyAlphaChannel(const sPixelRows& px, bool modify, bool& hasAlpha, int32_t& code) noexcept {
    const int32_t width = px.bytesPerRow / 4;
    bool alpha = false;
    eAlphaState state = eAlphaState::Consistent;
    // With code -1, an empty buffer or no rows, alpha stays false and the function falls through
    // to the no-alpha result.
    if (code != -1 && px.bits && width > 0 && px.rows > 0) {
        uint64_t zeros = 0, opaque = 0;
        bool stopped = false;
        for (int32_t y = 0; y < px.rows && !stopped; ++y) {
            const uint8_t* p = px.Row(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const uint8_t a = p[3];
                if (a == 0) {
                    // Only the first coloured transparent pixel changes the state, and only out of
                    // Consistent, so Straight is never downgraded.
                    if (state == eAlphaState::Consistent && (p[0] | p[1] | p[2]))
                        state = eAlphaState::ColourUnderZero;
                    ++zeros;
                } else if (state != eAlphaState::ColourUnderZero && a == 255) {
                    ++opaque;
                } else if (state != eAlphaState::ColourUnderZero && a >= p[0] && a >= p[1] && a >= p[2]) {
                    // consistent with premultiplied data
                } else {
                    // Straight is final, so the rest of the image is not scanned; both loops stop
                    // here.
                    state = eAlphaState::Straight;
                    stopped = true;
                    break;
                }
            }
        }
        const uint64_t total = uint64_t(width) * uint64_t(px.rows);
        // An image that is wholly transparent or wholly opaque counts as having no alpha. For
        // example, 3 pixels of alpha 0, 0 and 255 give zeros 2 and opaque 1, neither equal to 3,
        // so alpha is true.
        alpha = stopped || (zeros != total && opaque != total);
    }

    if (!alpha) {
        code = 1;
        hasAlpha = false;
        if (modify && px.bits)
            for (int32_t y = 0; y < px.rows; ++y) {
                uint8_t* p = px.Row(y);
                for (int32_t x = 0; x < width; ++x)
                    p[x * 4 + 3] = 255;
            }
        return;
    }
    hasAlpha = true;
    // Premultiplied data is already in the wanted form, so it is reported as 7 and never modified.
    if (state == eAlphaState::Consistent) {
        code = 7;
        return;
    }
    code = 6;
    if (!modify)
        return;
    for (int32_t y = 0; y < px.rows; ++y) {
        uint8_t* p = px.Row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
            } else if (a != 255) {
                // Truncating division: a red of 200 under alpha 128 becomes 200 * 128 / 255 = 100.
                p[0] = uint8_t(p[0] * a / 255);
                p[1] = uint8_t(p[1] * a / 255);
                p[2] = uint8_t(p[2] * a / 255);
            }
        }
    }
}

// The first decisive byte in order wins. A 0xC3 directly after 0x33 is passed over. 0xC2 0x0C 0x00
// is a return that pops 12 bytes.
int ClassifyCallingConvention(const uint8_t* code, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) {
        if (code[i] == 0xC3 && !(i > 0 && code[i - 1] == 0x33))
            return 1;
        if (code[i] == 0xC2 && i + 2 < count && code[i + 1] == 0x0C && code[i + 2] == 0x00)
            return 0;
    }
    return -1;
}

bool DetectZlib(sZlibInfo& info, bool availabilityOnly) noexcept {
    info = sZlibInfo{};
    try {
        // Candidates are tried in the order given. compress2 is only recorded and never decides
        // whether a library qualifies.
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
                const int conv = ClassifyCallingConvention(code, n);
                // A crc32 whose return cannot be classified disqualifies this library only; the
                // next candidate is still tried.
                if (conv < 0) {
                    plat::CloseLibrary(lib);
                    continue;
                }
                isCdecl = conv == 1;
            }
            plat::CloseLibrary(lib);
            info.name = c.name;
            info.number = c.number;
            info.isCdecl = isCdecl;
            info.hasCompress2 = hasCompress2;
            return true;
        }
    } catch (...) {
        // Any exception leaves info at its defaults and reports that no library was found.
        info = sZlibInfo{};
    }
    return false;
}

plat::hFile OpenFileHandle(const std::string& fileName, bool forReading, bool forceWide) noexcept {
    return plat::OpenFile(fileName, forReading, forceWide);
}

bool RemoveFile(const std::string& fileName, bool forceWide) noexcept { return plat::DeletePath(fileName, forceWide); }

bool IsDllFunctionAvailable(const char* library, const char* function) noexcept {
    plat::hModule lib = plat::OpenLibrary(library);
    if (!lib)
        return false;
    const bool found = plat::FindSymbol(lib, function) != nullptr;
    plat::CloseLibrary(lib);
    return found;
}

void GrayScaleWeights(int32_t formula, float& red, float& green, float& blue) noexcept {
    struct sWeights { float r, g, b; };
    static const sWeights kWeights[] = {
        {0.299f, 0.587f, 0.114f}, // BT.601, also any unknown code
        {0.213f, 0.715f, 0.072f}, // BT.709
        {0.333f, 0.334f, 0.333f}, // average
        {0.8f, 0.1f, 0.1f},       {0.1f, 0.8f, 0.1f},   {0.1f, 0.1f, 0.8f},
        {0.45f, 0.45f, 0.1f},     {0.1f, 0.45f, 0.45f},
    };
    // -1 gives unit weights that sum to 3, not 1. Any code outside -1 .. 7 falls back to entry 0.
    sWeights w = formula == -1 ? sWeights{1.f, 1.f, 1.f}
                 : (formula >= 0 && formula <= 7) ? kWeights[formula]
                                                  : kWeights[0];
    red = w.r;
    green = w.g;
    blue = w.b;
}

uint32_t ScanlineByteWidth(uint8_t bitCount, int32_t width) noexcept {
    if (width < 0)
        return 0;
    // Bits are rounded up to a multiple of 32 before dividing by 8. For width 3 at 24 bits, 72 +
    // 31 = 103 rounds down to 96, which gives 12 bytes.
    const uint64_t bits = uint64_t(width) * bitCount + 31;
    const uint64_t bytes = (bits & ~uint64_t(31)) / 8;
    return bytes > 0xFFFFFFFFu ? 0 : uint32_t(bytes);
}

uint32_t SwapBytes32(uint32_t v) noexcept {
    // Reverses the byte order, so 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t OffsetAddress(uint32_t address, int32_t offset) noexcept {
    // The 64-bit sum cannot wrap. For example, 5 + (-6) = -1 falls outside the range and gives 0,
    // the same value as a real sum of 0.
    const int64_t sum = int64_t(address) + offset;
    return (sum < 0 || sum > int64_t(0xFFFFFFFFu)) ? 0 : uint32_t(sum);
}
