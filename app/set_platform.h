// The "Set" command's system calls on Windows: WOW64 redirection, the token's elevation, the
// process launch (directly or through the consent prompt) and the wait that keeps the window
// responsive, and the message boxes.
#pragma once
#include "app/set_command.h"
#include "host/scoped_handles.h"

#include <windows.h>

namespace app {

class cWin32SetPlatform final : public iSetPlatform {
public:
    cWin32SetPlatform(HWND owner, HWND quoteBox, HWND driveList, HWND setButton) noexcept
        : m_owner(owner), m_quoteBox(quoteBox), m_driveList(driveList), m_setButton(setButton) {}

    bool DisableRedirection(void*& saved) noexcept override;
    bool RevertRedirection(void* saved) noexcept override;
    std::string SystemDirectory() noexcept override;
    std::string QuoteText() noexcept override;
    std::string CurrentDriveEntry() noexcept override;
    void DoEvents() noexcept override;
    sTokenFacts Token() noexcept override;
    bool Start(const std::string& executable, const std::string& commandLine, uint32_t& error) noexcept override;
    eStart StartElevated(const std::string& executable, const std::string& parameters,
                         uint32_t& error) noexcept override;
    bool WaitForExit(uint32_t& exitCode, uint32_t& error) noexcept override;
    void SetBusy(bool busy) noexcept override;
    void ShowMessage(const std::string& text, bool isError) noexcept override;

private:
    HWND m_owner;
    HWND m_quoteBox;
    HWND m_driveList;
    HWND m_setButton;
    host::cKernelHandle m_process;
};

} // namespace app
