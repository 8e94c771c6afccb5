// The shared object's registry (sorted, searched by bisection), the mouse hand-over between
// instances, and the start of the group's GDI+ with its guard.
#include "control/cross_comm.h"

namespace {
// Slack kept at the end of the registry, so that controls appearing and vanishing one by one do
// not reallocate it each time.
constexpr size_t kSpare = 5;
} // namespace

int32_t cCrossComm::pvFindInstance(intptr_t identity, bool& found) const noexcept {
    int32_t low = 0, high = int32_t(m_instances.size()) - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const intptr_t v = m_instances[size_t(middle)];
        if (v == identity) {
            found = true;
            return middle;
        }
        if (v < identity)
            low = middle + 1;
        else
            high = middle - 1;
    }
    found = false;
    return low; // where the identity belongs
}

void cCrossComm::AddRef(uintptr_t ucPointer) noexcept {
    if (!ucPointer)
        return;
    const intptr_t identity = intptr_t(ucPointer);
    bool found = false;
    const int32_t at = pvFindInstance(identity, found);
    if (found)
        return;
    try {
        if (m_instances.size() == m_instances.capacity())
            m_instances.reserve(m_instances.size() + 1 + kSpare);
        m_instances.insert(m_instances.begin() + at, identity);
    } catch (...) { // no memory: the instance simply stays unregistered
    }
}

void cCrossComm::RemoveRef(uintptr_t ucPointer) noexcept {
    if (ucPointer && ucPointer == m_captured)
        m_captured = 0;
    bool found = false;
    const int32_t at = pvFindInstance(intptr_t(ucPointer), found);
    if (!found)
        return;
    m_instances.erase(m_instances.begin() + at);
    if (m_instances.empty()) {
        std::vector<intptr_t>().swap(m_instances);
    } else if (m_instances.capacity() - m_instances.size() > kSpare) {
        try {
            m_instances.shrink_to_fit();
        } catch (...) {
        }
    }
}

ICrossComm* cCrossComm::pvObjectFromPointer(uintptr_t ucPointer) noexcept {
    return reinterpret_cast<ICrossComm*>(ucPointer);
}

void cCrossComm::CapturedControl(uintptr_t ucPointer) noexcept {
    if (m_captured && ucPointer != m_captured) {
        if (ICrossComm* current = pvObjectFromPointer(m_captured))
            current->ReleaseMouseCapture();
    }
    m_captured = ucPointer;
}

void cCrossComm::ManageGDIToken(plat::hWindow containerHwnd) noexcept {
    if (!containerHwnd)
        return;
    const plat::hWindow topLevel = plat::TopLevelWindow(containerHwnd);
    if (plat::HasGdiplusGuard(topLevel)) {
        m_gdiToken = kGuardedElsewhere;
        return;
    }
    uint32_t token = 0;
    plat::GdiplusStartup(token);
    m_gdiToken = token;
    if (!token)
        return;
    // Without a guard GDI+ simply stays running until the process ends.
    plat::InstallGdiplusGuard(topLevel, token);
}
