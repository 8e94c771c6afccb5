// aicAlphaImage's fading and its timer callbacks. A callback is ordinary code bound to its control
// (a function plus the control's address); the container's window owns the timers, under the
// control's identity for the exit timer and its negation for the fade timer.
#include "control/alpha_image.h"

#include <string>

namespace {

template <void (aicAlphaImage::*Proc)(plat::hWindow, uint32_t, uintptr_t, uint32_t) noexcept> struct cTimerThunk {
    static void Run(void* instance, plat::hWindow window, uint32_t message, uintptr_t id, uint32_t time) noexcept {
        (static_cast<aicAlphaImage*>(instance)->*Proc)(window, message, id, time);
    }
};

} // namespace

plat::sTimerCallback aicAlphaImage::pvMakeTimerCallback(bool fade) noexcept {
    plat::sTimerCallback cb;
    cb.instance = this;
    cb.fn =
        fade ? &cTimerThunk<&aicAlphaImage::pvFadeTimerProc>::Run : &cTimerThunk<&aicAlphaImage::pvExitTimerProc>::Run;
    if (!cb) {
        // Cannot happen with callbacks made of ordinary code; kept as the one place that would tell.
        plat::ShowErrorMessage(std::string("Error in ") + kTypeName + ".cb_Callback", "Callback address not found.");
        return plat::sTimerCallback{};
    }
    return cb;
}

// Nothing to release: the callbacks hold no memory of their own.
void aicAlphaImage::pvFreeTimerBlock() noexcept {
    m_exitTimerProc = plat::sTimerCallback{};
    m_fadeTimerProc = plat::sTimerCallback{};
}

void aicAlphaImage::pvEndFade() noexcept {
    if (m_fadeStep != 0) {
        plat::KillTimer(m_timerWindow, FadeTimerId());
        m_fadeStep = 0;
    }
}

void aicAlphaImage::FadeInOut(int32_t FinalOpacity, int32_t FadeStepPercent, int32_t FadeDelayInterval) noexcept {
    pvEndFade(); // a stopped fade raises no FadeTerminated
    if (FinalOpacity < 0)
        FinalOpacity = 0;
    else if (FinalOpacity > 100)
        FinalOpacity = 100;
    if (FadeStepPercent == 0 || FinalOpacity == m_opacity)
        return;
    // Any step of 100 or more reaches the target in one tick; capping it keeps the sums in range.
    int32_t step = FadeStepPercent < -100 || FadeStepPercent > 100 ? 100
                   : FadeStepPercent < 0                           ? -FadeStepPercent
                                                                   : FadeStepPercent;
    if (FinalOpacity < m_opacity)
        step = -step;
    if (!m_fadeTimerProc)
        m_fadeTimerProc = pvMakeTimerCallback(true);
    m_fadeTarget = FinalOpacity;
    m_fadeStep = step;
    m_fadeInterval = FadeDelayInterval >= 10 ? uint32_t(FadeDelayInterval) : 10u;
    pvFadeTimerProc(m_timerWindow, 0, FadeTimerId(), 0); // the first step before returning
}

// The last step lands on the target exactly instead of overshooting it.
void aicAlphaImage::pvFadeTimerProc(plat::hWindow window, uint32_t, uintptr_t id, uint32_t) noexcept {
    plat::KillTimer(window, id);
    if ((m_fadeStep >= 0 && m_opacity + m_fadeStep >= m_fadeTarget) ||
        (m_fadeStep < 0 && m_opacity + m_fadeStep <= m_fadeTarget))
        m_fadeStep = 0;
    if (m_fadeStep != 0) {
        Opacity(m_opacity + m_fadeStep);
        // Without a timer the fade could never end; it stops where it is, as if stopped by the caller.
        if (!plat::SetTimer(window, id, m_fadeInterval, m_fadeTimerProc))
            m_fadeStep = 0;
        return;
    }
    Opacity(m_fadeTarget);
    if (m_events)
        m_events->FadeTerminated(m_opacity);
}
