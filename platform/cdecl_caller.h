// cCDECL: calls the functions of a library loaded at run time by name, with up to five arguments,
// whatever calling convention they really use. zlib builds that use the caller-cleans convention
// are reached through it; nothing here makes or runs generated code.
#pragma once
#include "platform/library.h"

#include <cstdint>
#include <string>
#include <type_traits>

class cCDECL {
public:
    cCDECL() noexcept = default;
    ~cCDECL();
    cCDECL(const cCDECL&) = delete;
    cCDECL& operator=(const cCDECL&) = delete;

    // Loads the library (replacing one loaded before); the next call looks its function up anew.
    bool DllLoad(const std::string& sName) noexcept;
    // False when nothing was loaded.
    bool DllUnload() noexcept;

    // Calls the named function with the arguments in the order given (integers or pointers, at most
    // five) and returns its 32-bit result. 0 without a call when no library is loaded or the
    // library does not export the name.
    template <typename... T> int32_t CallFunc(const std::string& sFunction, T... ParmLongs) noexcept {
        static_assert(sizeof...(T) <= 5, "at most five arguments");
        const intptr_t parms[] = {pvParm(ParmLongs)..., 0};
        return int32_t(pvCall(sFunction, parms, int(sizeof...(T))));
    }

    // The system error code read right after the last call.
    uint32_t LastError() const noexcept { return m_lastError; }

    // An address a library may call back with the caller-cleans convention and nParms (0 to 5)
    // arguments, which forwards them to the function at nModFuncAddr and returns its result,
    // whatever that function's convention. One wrapper per object: a later call re-targets it.
    // 0 when nParms is out of range or every wrapper of the program is taken.
    uintptr_t WrapCallback(uintptr_t nModFuncAddr, int32_t nParms) noexcept;

    // How many times a function name was looked up in the library: the cache of the last name
    // spares the look-up when the same function is called again.
    uint32_t LookupCount() const noexcept { return m_lookups; }

private:
    template <typename T> static intptr_t pvParm(T v) noexcept {
        if constexpr (std::is_null_pointer_v<T>)
            return 0;
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<intptr_t>(v);
        else
            return static_cast<intptr_t>(v);
    }
    intptr_t pvCall(const std::string& name, const intptr_t* parms, int count) noexcept;

    uint32_t m_lastError = 0;
    bool m_reresolve = true;
    plat::hModule m_library = 0;
    void* m_function = nullptr;
    std::string m_lastName;
    uint32_t m_lookups = 0;
    int m_wrapperSlot = -1; // the program-wide callback wrapper this object holds, -1 none
};
