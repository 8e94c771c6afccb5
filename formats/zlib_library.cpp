// Resolves zlib's functions once per object and calls them with the detected convention.
#include "formats/zlib_library.h"

#include <type_traits>

namespace {

template <typename T> intptr_t pvArg(T v) noexcept {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<intptr_t>(v);
    else
        return static_cast<intptr_t>(v);
}

// A callee-cleans library goes through the seam's call routine, as cCDECL's calls do: it puts the
// stack pointer back whatever the callee popped, so a convention judged wrongly cannot unbalance
// the stack.
template <typename... T> intptr_t pvCall(void* fn, T... args) noexcept {
    const intptr_t a[] = {pvArg(args)..., 0};
    uint32_t lastError = 0;
    return plat::CallWithArgs(fn, a, int(sizeof...(T)), lastError);
}

} // namespace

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
    // A caller-cleans library is called through cCDECL, which loads it for itself; without that
    // there is no safe way to call it, and the library does not count as found.
    if (m_info.isCdecl && !m_cdecl.DllLoad(m_info.name)) {
        plat::CloseLibrary(m_module);
        m_module = 0;
        return false;
    }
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
    const int rc = m_info.isCdecl ? m_cdecl.CallFunc("uncompress", dst, &len, src, (unsigned long)srcLen)
                                  : int(pvCall(m_uncompress, dst, &len, src, (unsigned long)srcLen));
    dstLen = uint32_t(len);
    return rc;
}

int cZlibLibrary::Compress2(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen,
                            int level) const noexcept {
    if (!m_compress2)
        return -1;
    unsigned long len = dstLen;
    const int rc = m_info.isCdecl ? m_cdecl.CallFunc("compress2", dst, &len, src, (unsigned long)srcLen, level)
                                  : int(pvCall(m_compress2, dst, &len, src, (unsigned long)srcLen, level));
    dstLen = uint32_t(len);
    return rc;
}

int cZlibLibrary::Compress(uint8_t* dst, uint32_t& dstLen, const uint8_t* src, uint32_t srcLen) const noexcept {
    if (!m_compress)
        return -1;
    unsigned long len = dstLen;
    const int rc = m_info.isCdecl ? m_cdecl.CallFunc("compress", dst, &len, src, (unsigned long)srcLen)
                                  : int(pvCall(m_compress, dst, &len, src, (unsigned long)srcLen));
    dstLen = uint32_t(len);
    return rc;
}

uint32_t cZlibLibrary::Crc32(const uint8_t* data, uint32_t length) const noexcept {
    if (!m_crc32)
        return 0;
    return m_info.isCdecl ? uint32_t(m_cdecl.CallFunc("crc32", 0, data, length))
                          : uint32_t(pvCall(m_crc32, 0, data, length));
}
