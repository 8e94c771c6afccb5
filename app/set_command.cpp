// The order of the "Set" steps and the choice of the final message.
#include "app/set_command.h"

namespace app {
namespace {

// Clears the running flag on every way out, so one odd failure cannot lock the button for good.
class cRunningScope {
public:
    cRunningScope(bool& flag, iSetPlatform& platform) noexcept : m_flag(flag), m_platform(platform) {
        m_flag = true;
        m_platform.SetBusy(true);
    }
    ~cRunningScope() {
        m_platform.SetBusy(false);
        m_flag = false;
    }
    cRunningScope(const cRunningScope&) = delete;
    cRunningScope& operator=(const cRunningScope&) = delete;

private:
    bool& m_flag;
    iSetPlatform& m_platform;
};

} // namespace

sSetResult cSetCommand::Run(iSetPlatform& p) noexcept {
    sSetResult result;
    // A press that arrives while fsutil runs (the window keeps handling messages) is ignored.
    if (m_running)
        return result;
    try {
        cRunningScope running(m_running, p);
        result.ran = true;

        void* saved = nullptr;
        p.DisableRedirection(saved); // fails on 32-bit Windows, where there is nothing to redirect

        std::string sysDir;
        sysDir = p.SystemDirectory();
        p.DoEvents();

        const std::string entry = p.CurrentDriveEntry();
        result.commandLine = BuildFsutilCommandLine(p.QuoteText(), sysDir, entry);
        const std::string drive = DriveArgument(entry);

        bool started = false;
        uint32_t error = 0;
        if (sysDir.empty()) {
            result.failure = eSetFailure::NoSystemDirectory;
        } else if (!IsDriveArgument(drive)) {
            result.failure = eSetFailure::BadDrive;
        } else if (!(started = p.Start(FsutilExecutable(sysDir), result.commandLine, error))) {
            result.failure = eSetFailure::CouldNotStart;
            result.detail = error;
        }
        p.DoEvents();
        // The started process keeps the view of the file system it was created with; this thread
        // gets the ordinary one back before anything else runs on it.
        p.RevertRedirection(saved);
        p.DoEvents();

        if (started) {
            uint32_t exitCode = 0;
            if (!p.WaitForExit(exitCode, error)) {
                result.failure = eSetFailure::LostProcess;
                result.detail = error;
            } else if (exitCode != 0) {
                result.failure = eSetFailure::ExitCode;
                result.detail = exitCode;
            }
        }

        if (result.failure == eSetFailure::None)
            p.ShowMessage(kDoneMessage, false);
        else
            p.ShowMessage(DescribeFailure(result.failure, drive, result.detail), true);
    } catch (...) {
        // Only string growth can throw here; the press then ends without a message.
    }
    return result;
}

} // namespace app
