// The order of the "Set" steps, how fsutil is started, and the choice of the final message.
#include "app/set_command.h"

namespace app {

eElevation ClassifyToken(const sTokenFacts& token) noexcept {
    constexpr uint32_t kTypeLimited = 3; // TokenElevationTypeLimited
    if (!token.queried)
        return eElevation::Unsupported;
    // With UAC switched off an administrator's token is of the default type and elevated; a
    // standard user's is of the default type and not elevated.
    if (token.isElevated)
        return eElevation::Elevated;
    return token.elevationType == kTypeLimited ? eElevation::Limited : eElevation::Standard;
}

eLaunch ChooseLaunch(eElevation elevation) noexcept {
    switch (elevation) {
    case eElevation::Limited:
    case eElevation::Standard:
        return eLaunch::RunAs;
    case eElevation::Unsupported:
    case eElevation::Elevated:
        break;
    }
    return eLaunch::Direct;
}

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
        } else {
            result.elevation = ClassifyToken(p.Token());
            result.launch = ChooseLaunch(result.elevation);
            const std::string executable = FsutilExecutable(sysDir);
            eStart start = eStart::Failed;
            if (result.launch == eLaunch::Direct)
                start = p.Start(executable, result.commandLine, error) ? eStart::Started : eStart::Failed;
            else
                start = p.StartElevated(executable, FsutilParameters(entry), error);
            started = start == eStart::Started;
            if (start == eStart::Declined) {
                result.failure = eSetFailure::Declined;
            } else if (start == eStart::Failed) {
                result.failure = eSetFailure::CouldNotStart;
                result.detail = error;
            }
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
