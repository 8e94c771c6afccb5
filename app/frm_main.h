// FrmMain: the one window. Load selects drive C:, "Set" marks the drive dirty, the link opens the
// maker's page, and closing the window ends the process.
#pragma once
#include <memory>

#include "app/set_command.h"
#include "host/form.h"
#include "host/timer.h"
#include "host/windowless_site.h"

namespace app {

class FrmMain final : public host::cForm {
public:
    // Creates the window with its controls (running Load) and shows it. False when no window could be made.
    bool LoadAndShow() noexcept;

protected:
    void OnLoad() noexcept override;
    void OnClick(const host::sControl& control) noexcept override;
    void OnClose() noexcept override;
    void OnPaint(HDC dc) noexcept override;
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) noexcept override;

private:
    void pvUnloadSteps() noexcept;
    void pvLogLayout() noexcept;
    void pvLoadWindowless() noexcept;

    cSetCommand m_set;
    std::unique_ptr<host::cTimer> m_timer1; // disabled, 100 ms; nothing enables it
    struct cLogoEvents : IAlphaImageEvents {
        void MouseEnter() noexcept override;
        void MouseExit() noexcept override;
    } m_logoEvents; // outlives the container below, whose control reports to it
    std::unique_ptr<host::cWindowlessContainer> m_windowless; // aicAlphaImage1, the logo
    bool m_closing = false;
    unsigned m_paints = 0;
};

} // namespace app
