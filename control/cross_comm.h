// cCrossComm: what the alpha-image controls of one container share — the GDI+ instance started
// once for the group, the set of enabled instances, and the one instance following the mouse —
// and ICrossComm, through which the controls reach it and it reaches them.
#pragma once
#include "platform/gdiplus.h"

#include <cstdint>
#include <memory>
#include <vector>

class cCrossComm;

// Implemented by every control. An instance's identity is the address of this interface in it
// (see CrossCommIdentity); the shared object holds identities, never references.
class ICrossComm {
public:
    // The shared object the control uses, or none yet.
    virtual std::shared_ptr<cCrossComm> CrossTalkClass() const noexcept = 0;
    // Stop tracking the mouse: end the mouse-tracking timer and raise the mouse-exit event.
    virtual void ReleaseMouseCapture() noexcept = 0;

protected:
    ~ICrossComm() = default;
};

inline uintptr_t CrossCommIdentity(const ICrossComm* instance) noexcept {
    return reinterpret_cast<uintptr_t>(instance);
}

class cCrossComm {
public:
    cCrossComm() noexcept = default;
    cCrossComm(const cCrossComm&) = delete;
    cCrossComm& operator=(const cCrossComm&) = delete;

    // Registers an instance; 0 and an instance already registered change nothing.
    void AddRef(uintptr_t ucPointer) noexcept;
    // Unregisters it if registered; releases CapturedControl (without a call) if it is that instance.
    void RemoveRef(uintptr_t ucPointer) noexcept;
    // The registered identities, in ascending order taken as signed numbers.
    const std::vector<intptr_t>& RegisteredInstances() const noexcept { return m_instances; }

    uintptr_t CapturedControl() const noexcept { return m_captured; }
    // A new value different from a current non-zero one first tells the current instance to
    // release the mouse (ReleaseMouseCapture), then is stored.
    void CapturedControl(uintptr_t ucPointer) noexcept;

    // 0: this group started no GDI+; 0xFFFFFFFF: another group's guard already looks after GDI+
    // for this window; any other value: the token of the instance this object started.
    uint32_t gdiToken() const noexcept { return m_gdiToken; }
    static constexpr uint32_t kGuardedElsewhere = 0xFFFFFFFFu;
    // Starts GDI+ for the group and leaves the shutting down to a guard window on the container's
    // top-level window, which outlives this object. Called once per group.
    void ManageGDIToken(plat::hWindow containerHwnd) noexcept;

private:
    int32_t pvFindInstance(intptr_t identity, bool& found) const noexcept;
    static ICrossComm* pvObjectFromPointer(uintptr_t ucPointer) noexcept;

    std::vector<intptr_t> m_instances;
    uintptr_t m_captured = 0;
    uint32_t m_gdiToken = 0;
};
