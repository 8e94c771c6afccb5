// The zlib functions we call, resolved from the library DetectZlib found, and called with the
// convention it reported: a caller-cleans library through cCDECL, the other kind directly.
// Callers check Loaded(); the built-in decoder is the fallback.
#pragma once
#include "formats/zlib_detect.h"
#include "platform/cdecl_caller.h"
#include "platform/library.h"

#include <cstdint>

class cZlibLibrary {
public:
    cZlibLibrary() = default;
    ~cZlibLibrary();
    cZlibLibrary(const cZlibLibrary&) = delete;
    cZlibLibrary& operator=(const cZlibLibrary&) = delete;

    // Detects and loads a library; false when none qualifies.
    bool Load() noexcept;
    // The process's zlib, looked for once and kept loaded: readers and writers are made for every
    // image, and finding and loading the library each time would cost more than a small image.
    // Null when the system has none.
    static const cZlibLibrary* Shared() noexcept;
    bool Loaded() const noexcept { return m_module != 0; }
    int Mode() const noexcept { return m_info.number; }
    bool HasCompress2() const noexcept { return m_compress2 != nullptr; }
    bool IsCdecl() const noexcept { return m_info.isCdecl; }

    // zlib's return codes: 0 (Z_OK) on success; -1 when the library or function is missing.
    int Uncompress(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen) const noexcept;
    int Compress2(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen, int level) const noexcept;
    int Compress(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen) const noexcept;
    // CRC-32 of a byte range starting from 0; 0 when the library is missing.
    uint32_t Crc32(const uint8_t* data, uint32_t length) const noexcept;

private:
    sZlibInfo m_info;
    plat::hModule m_module = 0;
    mutable cCDECL m_cdecl; // its look-up cache moves with every call
    void* m_uncompress = nullptr;
    void* m_compress = nullptr;
    void* m_compress2 = nullptr;
    void* m_crc32 = nullptr;
};
