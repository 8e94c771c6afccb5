// Resolves zlib's functions once per object and calls them with the detected convention.
#include "formats/zlib_library.h"

cZlibLibrary::~cZlibLibrary() { plat::CloseLibrary(m_module); }

const cZlibLibrary* cZlibLibrary::Shared() noexcept {
    static cZlibLibrary zlib;
    static const bool loaded = zlib.Load();
    return loaded ? &zlib : nullptr;
}

bool cZlibLibrary::Load() noexcept {
    if (m_module)
        return true;
    if (!DetectZlib(m_info, false))
        return false;
    m_module = plat::OpenLibrary(m_info.name.c_str());
    if (!m_module)
        return false;
    m_uncompress = plat::FindSymbol(m_module, "uncompress");
    m_compress = plat::FindSymbol(m_module, "compress");
    m_compress2 = plat::FindSymbol(m_module, "compress2");
    m_crc32 = plat::FindSymbol(m_module, "crc32");
    return true;
}

int cZlibLibrary::Uncompress(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen) const noexcept {
    if (!m_uncompress)
        return -1;
    unsigned long len = dstLen;
    int rc = plat::CallUncompress(m_uncompress, m_info.isCdecl, dst, &len, src, srcLen);
    dstLen = uint32_t(len);
    return rc;
}

int cZlibLibrary::Compress2(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen,
                            int level) const noexcept {
    if (!m_compress2)
        return -1;
    unsigned long len = dstLen;
    int rc = plat::CallCompress2(m_compress2, m_info.isCdecl, dst, &len, src, srcLen, level);
    dstLen = uint32_t(len);
    return rc;
}

int cZlibLibrary::Compress(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen) const noexcept {
    if (!m_compress)
        return -1;
    unsigned long len = dstLen;
    int rc = plat::CallCompress(m_compress, m_info.isCdecl, dst, &len, src, srcLen);
    dstLen = uint32_t(len);
    return rc;
}

uint32_t cZlibLibrary::Crc32(const uint8_t* data, uint32_t length) const noexcept {
    return m_crc32 ? uint32_t(plat::CallCrc32(m_crc32, m_info.isCdecl, 0, data, length)) : 0;
}
