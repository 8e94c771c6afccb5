// cCDECL's look-up cache and calls, and the program's pool of callback wrappers. The wrappers are
// ordinary functions compiled into the program, one per slot and argument count, each forwarding
// to the target its slot names; a slot belongs to one object from its first WrapCallback to its end.
#include "platform/cdecl_caller.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

constexpr int kWrapperSlots = 8;
constexpr int kMaxParms = 5;

struct sWrapTarget {
    void* function = nullptr;
    bool taken = false;
};
sWrapTarget g_wrapTargets[kWrapperSlots];

template <size_t> using tParm = intptr_t;

// Called by a library with the caller-cleans convention; the target may pop its own arguments
// or not, the seam's call path copes with both.
template <int Slot, size_t... I> intptr_t pvWrapper(tParm<I>... parms) {
    const intptr_t args[] = {parms..., 0};
    uint32_t lastError = 0;
    return plat::CallWithArgs(g_wrapTargets[Slot].function, args, int(sizeof...(I)), lastError);
}

template <int Slot, size_t... I> uintptr_t pvWrapperAddress(std::index_sequence<I...>) {
    return reinterpret_cast<uintptr_t>(&pvWrapper<Slot, I...>);
}

template <int Slot> uintptr_t pvSlotWrapper(int parms) {
    switch (parms) {
    case 0:
        return pvWrapperAddress<Slot>(std::make_index_sequence<0>());
    case 1:
        return pvWrapperAddress<Slot>(std::make_index_sequence<1>());
    case 2:
        return pvWrapperAddress<Slot>(std::make_index_sequence<2>());
    case 3:
        return pvWrapperAddress<Slot>(std::make_index_sequence<3>());
    case 4:
        return pvWrapperAddress<Slot>(std::make_index_sequence<4>());
    default:
        return pvWrapperAddress<Slot>(std::make_index_sequence<5>());
    }
}

using tSlotWrapper = uintptr_t (*)(int);
template <size_t... S> constexpr std::array<tSlotWrapper, sizeof...(S)> pvSlotTable(std::index_sequence<S...>) {
    return {&pvSlotWrapper<int(S)>...};
}
constexpr auto kSlotWrappers = pvSlotTable(std::make_index_sequence<kWrapperSlots>());

} // namespace

cCDECL::~cCDECL() {
    DllUnload();
    if (m_wrapperSlot >= 0)
        g_wrapTargets[m_wrapperSlot] = sWrapTarget{};
}

bool cCDECL::DllLoad(const std::string& sName) noexcept {
    const plat::hModule library = plat::OpenLibrary(sName.c_str());
    if (!library)
        return false;
    // Load the new one before freeing the old: a second load of the same library then keeps it
    // mapped instead of unloading and reloading it.
    plat::CloseLibrary(m_library);
    m_library = library;
    m_reresolve = true;
    return true;
}

bool cCDECL::DllUnload() noexcept {
    if (!m_library)
        return false;
    plat::CloseLibrary(m_library);
    m_library = 0;
    // The cached address pointed into the library just released.
    m_function = nullptr;
    m_reresolve = true;
    return true;
}

intptr_t cCDECL::pvCall(const std::string& name, const intptr_t* parms, int count) noexcept {
    if (!m_library)
        return 0;
    if (m_reresolve || name != m_lastName) {
        ++m_lookups;
        m_function = plat::FindSymbol(m_library, name.c_str());
        if (!m_function) {
            // Nothing cached: the next call of any name looks it up again.
            m_lastName.clear();
            m_reresolve = true;
            return 0;
        }
        try {
            m_lastName = name;
        } catch (...) {
            m_function = nullptr;
            return 0;
        }
        m_reresolve = false;
    }
    return plat::CallWithArgs(m_function, parms, count, m_lastError);
}

uintptr_t cCDECL::WrapCallback(uintptr_t nModFuncAddr, int32_t nParms) noexcept {
    if (nParms < 0 || nParms > kMaxParms)
        return 0;
    if (m_wrapperSlot < 0) {
        for (int i = 0; i < kWrapperSlots && m_wrapperSlot < 0; ++i) {
            if (!g_wrapTargets[i].taken) {
                g_wrapTargets[i].taken = true;
                m_wrapperSlot = i;
            }
        }
        if (m_wrapperSlot < 0)
            return 0;
    }
    g_wrapTargets[m_wrapperSlot].function = reinterpret_cast<void*>(nModFuncAddr);
    return kSlotWrappers[size_t(m_wrapperSlot)](nParms);
}
