// The "Set" button's work, in the order the window lets it happen: redirection off, system
// directory, start fsutil (asking for administrator rights first where the process runs without
// them), redirection back, wait for fsutil while the window stays usable, then tell the user how it
// went. Portable: the system calls come through an interface, so the order and every decision are
// checked natively without starting anything or showing a prompt.
#pragma once
#include <cstdint>
#include <string>

#include "app/fsutil_command.h"

namespace app {

// What the process's token says about administrator rights.
enum class eElevation {
    Unsupported, // no elevation on this system (XP, 2003), or the token could not be asked
    Elevated,    // administrator rights already (elevated, or an administrator with UAC switched off)
    Limited,     // an administrator's filtered token: the consent prompt gives the full one
    Standard,    // a standard user under UAC: the prompt asks for an administrator's credentials
};

// The token as the system reports it: whether the two questions could be asked at all, the
// elevation type (1 default, 2 full, 3 limited) and the "is elevated" flag.
struct sTokenFacts {
    bool queried = false;
    uint32_t elevationType = 0;
    bool isElevated = false;
};
eElevation ClassifyToken(const sTokenFacts& token) noexcept;

enum class eLaunch {
    Direct, // the program launcher with the command line, in a normal window that takes the focus
    RunAs,  // the shell's "runas" verb: the system asks the user for administrator rights first
};
// Only a process that could gain rights through the prompt asks; everywhere else fsutil starts as
// it always has.
eLaunch ChooseLaunch(eElevation elevation) noexcept;

enum class eStart { Started, Declined, Failed };

class iSetPlatform {
public:
    virtual ~iSetPlatform() = default;
    // Wow64DisableWow64FsRedirection; `saved` is what the revert call needs. False on 32-bit Windows.
    virtual bool DisableRedirection(void*& saved) noexcept = 0;
    virtual bool RevertRedirection(void* saved) noexcept = 0;
    virtual std::string SystemDirectory() noexcept = 0;
    virtual std::string QuoteText() noexcept = 0;        // the hidden text box: one double quote
    virtual std::string CurrentDriveEntry() noexcept = 0; // the drive list's current entry
    virtual void DoEvents() noexcept = 0;
    virtual sTokenFacts Token() noexcept = 0;
    // Starts `executable` with `commandLine` in a normal window that takes the focus.
    virtual bool Start(const std::string& executable, const std::string& commandLine, uint32_t& error) noexcept = 0;
    // Starts `executable` with `parameters` through the shell's "runas" verb, in a normal window.
    // Declined: the user said no to the prompt. Failed: `error` tells why.
    virtual eStart StartElevated(const std::string& executable, const std::string& parameters,
                                 uint32_t& error) noexcept = 0;
    // Waits for the started process to end while the window keeps handling its messages.
    // False when its end or exit code cannot be learned.
    virtual bool WaitForExit(uint32_t& exitCode, uint32_t& error) noexcept = 0;
    // While busy, the "Set" button cannot be pressed.
    virtual void SetBusy(bool busy) noexcept = 0;
    // A box owned by the window, which is brought forward first so that the box takes the keyboard.
    virtual void ShowMessage(const std::string& text, bool isError) noexcept = 0;
};

struct sSetResult {
    bool ran = false; // false: a "Set" was already running and this press was ignored
    eElevation elevation = eElevation::Unsupported;
    eLaunch launch = eLaunch::Direct;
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
