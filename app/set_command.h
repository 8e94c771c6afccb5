// The "Set" button's work, in the order the window lets it happen: redirection off, system
// directory, start fsutil, redirection back, wait for fsutil while the window stays usable, then
// tell the user how it went. The system calls come through an interface so the order and the
// decisions can be checked without starting anything.
#pragma once
#include <cstdint>
#include <string>

#include "app/fsutil_command.h"

namespace app {

class iSetPlatform {
public:
    virtual ~iSetPlatform() = default;
    // Wow64DisableWow64FsRedirection; `saved` is what the revert call needs. False on 32-bit Windows.
    virtual bool DisableRedirection(void*& saved) noexcept = 0;
    virtual bool RevertRedirection(void* saved) noexcept = 0;
    virtual std::string SystemDirectory() noexcept = 0;
    virtual std::string QuoteText() noexcept = 0;         // the hidden text box: one double quote
    virtual std::string CurrentDriveEntry() noexcept = 0; // the drive list's current entry
    virtual void DoEvents() noexcept = 0;
    // Starts `executable` with `commandLine` in a normal window that takes the focus.
    virtual bool Start(const std::string& executable, const std::string& commandLine, uint32_t& error) noexcept = 0;
    // Waits for the started process to end while the window keeps handling its messages.
    // False when its end or exit code cannot be learned.
    virtual bool WaitForExit(uint32_t& exitCode, uint32_t& error) noexcept = 0;
    // While busy, the "Set" button cannot be pressed.
    virtual void SetBusy(bool busy) noexcept = 0;
    virtual void ShowMessage(const std::string& text, bool isError) noexcept = 0;
};

struct sSetResult {
    bool ran = false; // false: a "Set" was already running and this press was ignored
    eSetFailure failure = eSetFailure::None;
    uint32_t detail = 0;
    std::string commandLine;
};

class cSetCommand {
public:
    sSetResult Run(iSetPlatform& platform) noexcept;
    bool Running() const noexcept { return m_running; }

private:
    bool m_running = false;
};

} // namespace app
