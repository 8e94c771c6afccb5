// The "Set" steps against a recording platform: their order, what is started and how (directly,
// or through the consent prompt where the token lacks administrator rights), when "Done!" is shown
// and when the error box is, and that a press during the wait starts nothing.
#include "app/set_command.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A fake platform that pushes a short name onto calls for most overrides, so tests can compare the
// exact order of steps; the public fields before "Record" steer each result, and the ones after it
// keep what the command passed in.
class RecordingPlatform : public app::iSetPlatform {
public:
    // Behaviour
    bool redirectionWorks = true;
    std::string sysDir = "C:\\windows\\system32";
    std::string quote = "\"";
    // Returned by CurrentDriveEntry; with this default the command line ends in "c:", while the
    // outcome table's "\\\\server" and empty values each give a "does not name a drive" error.
    std::string entry = "c: [SYSTEM]";
    // An administrator's process with administrator rights, as Wine's token reports it.
    app::sTokenFacts token = {true, 2, true};
    bool startWorks = true;
    app::eStart elevatedStart = app::eStart::Started;
    // Reported back through the error argument when Start or StartElevated fails, which is why
    // those cases look for "system error 2" in the message.
    uint32_t startError = 2;
    bool waitWorks = true;
    uint32_t exitCode = 0;
    // When set, WaitForExit calls Run on this command from inside the first Run, which copies a
    // second press arriving while the child process is still running.
    app::cSetCommand* pressAgainDuringWait = nullptr; // a second press while fsutil runs

    // Record
    std::vector<std::string> calls;
    std::string executable, commandLine, parameters, message;
    bool messageIsError = false;
    // Starts at 1, neither the saved 0x1234 nor nullptr, so a test can tell that RevertRedirection
    // was actually called and which value it got.
    void* revertedWith = reinterpret_cast<void*>(1);
    app::sSetResult nestedResult;

    // Hands out 0x1234 as the saved state when redirection works and nullptr otherwise; returning
    // false copies a system without redirection, which still has to end with "Done!".
    bool DisableRedirection(void*& saved) noexcept override {
        calls.push_back("disable");
        saved = redirectionWorks ? reinterpret_cast<void*>(0x1234) : nullptr;
        return redirectionWorks;
    }
    bool RevertRedirection(void* saved) noexcept override {
        calls.push_back("revert");
        revertedWith = saved;
        return redirectionWorks;
    }
    std::string SystemDirectory() noexcept override {
        calls.push_back("sysdir");
        return sysDir;
    }
    std::string QuoteText() noexcept override { return quote; }
    std::string CurrentDriveEntry() noexcept override { return entry; }
    void DoEvents() noexcept override { calls.push_back("events"); }
    app::sTokenFacts Token() noexcept override {
        calls.push_back("token");
        return token;
    }
    // The error argument is written only for eStart::Failed; Started and Declined leave it alone.
    app::eStart StartElevated(const std::string& exe, const std::string& params, uint32_t& error) noexcept override {
        calls.push_back("runas");
        executable = exe;
        parameters = params;
        if (elevatedStart == app::eStart::Failed)
            error = startError;
        return elevatedStart;
    }
    bool Start(const std::string& exe, const std::string& cmd, uint32_t& error) noexcept override {
        calls.push_back("start");
        executable = exe;
        commandLine = cmd;
        if (!startWorks)
            error = startError;
        return startWorks;
    }
    // The exit code is written even when the wait fails; the failure is marked by error 6 and a
    // false return, which the message must report as "system error 6".
    bool WaitForExit(uint32_t& code, uint32_t& error) noexcept override {
        calls.push_back("wait");
        if (pressAgainDuringWait)
            nestedResult = pressAgainDuringWait->Run(*this);
        code = exitCode;
        if (!waitWorks)
            error = 6;
        return waitWorks;
    }
    void SetBusy(bool busy) noexcept override { calls.push_back(busy ? "busy" : "idle"); }
    void ShowMessage(const std::string& text, bool isError) noexcept override {
        calls.push_back("message");
        message = text;
        messageIsError = isError;
    }
};

using Calls = std::vector<std::string>;

// Default platform: the redirection works, the token is already elevated, the start and the wait
// both succeed and the exit code is 0.
TEST(SetCommand, StartsFsutilByPathWithTheExactCommandLineThenSaysDone) {
    RecordingPlatform p;
    app::cSetCommand set;
    const app::sSetResult r = set.Run(p);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(p.executable, "C:\\windows\\system32\\fsutil.exe");
    // Built as quote + system directory + "\\fsutil" + quote + " dirty set c:"; the executable
    // path has ".exe" but the quoted first word of the command line does not.
    EXPECT_EQ(p.commandLine, "\"C:\\windows\\system32\\fsutil\" dirty set c:");
    // Redirection is off around the start only, and the saved value goes back unchanged.
    EXPECT_EQ(p.calls, (Calls{"busy", "disable", "sysdir", "events", "token", "start", "events", "revert", "events",
                              "wait", "message", "idle"}));
    EXPECT_EQ(p.revertedWith, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(p.message, app::kDoneMessage);
    EXPECT_FALSE(p.messageIsError);
    EXPECT_FALSE(set.Running());
}

// One failure or success path: arrange changes the default platform, started says whether Start
// should be reached, and why is a piece of text the error message must contain.
struct OutcomeCase {
    const char* name;
    void (*arrange)(RecordingPlatform&);
    bool started;
    bool done;
    const char* why; // in the error text
};

// The last three rows fail before anything is started, yet each still expects exactly one revert,
// one message and a final "idle".
const OutcomeCase kOutcomes[] = {
    {"ExitZeroOn32BitWindows", [](RecordingPlatform& p) { p.redirectionWorks = false; }, true, true, ""},
    {"ExitOne", [](RecordingPlatform& p) { p.exitCode = 1; }, true, false, "exit code 1"},
    {"ExitCodeOfAccessDenied", [](RecordingPlatform& p) { p.exitCode = 5; }, true, false, "exit code 5"},
    {"CouldNotStart", [](RecordingPlatform& p) { p.startWorks = false; }, true, false, "system error 2"},
    {"LostProcess", [](RecordingPlatform& p) { p.waitWorks = false; }, true, false, "system error 6"},
    {"NoSystemDirectory", [](RecordingPlatform& p) { p.sysDir.clear(); }, false, false, "system directory"},
    {"EntryIsNoDrive", [](RecordingPlatform& p) { p.entry = "\\\\server"; }, false, false, "does not name a drive"},
    {"EmptyDriveList", [](RecordingPlatform& p) { p.entry.clear(); }, false, false, "does not name a drive"},
};

class SetOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(SetOutcome, DoneOnlyForExitCodeZero) {
    const OutcomeCase& c = GetParam();
    RecordingPlatform p;
    c.arrange(p);
    app::cSetCommand set;
    set.Run(p);
    // Counts how many times a call name appears in the log, so the checks do not depend on where
    // that call falls in the order.
    const auto count = [&](const char* call) { return std::count(p.calls.begin(), p.calls.end(), call); };
    EXPECT_EQ(count("start"), c.started ? 1 : 0);
    // Whatever happened, redirection is restored and exactly one message is shown.
    EXPECT_EQ(count("revert"), 1);
    EXPECT_EQ(count("message"), 1);
    // SetBusy(false) has to come after the message, so the busy state lasts until the user has
    // been told the result.
    EXPECT_EQ(p.calls.back(), "idle");
    if (c.done) {
        EXPECT_EQ(p.message, app::kDoneMessage);
        EXPECT_FALSE(p.messageIsError);
    } else {
        EXPECT_TRUE(p.messageIsError);
        // An error message must never contain "Done!", must say the bit could not be set, must
        // name the cause and must mention administrator rights.
        EXPECT_EQ(p.message.find("Done!"), std::string::npos);
        EXPECT_NE(p.message.find("could not be set"), std::string::npos) << p.message;
        EXPECT_NE(p.message.find(c.why), std::string::npos) << p.message;
        EXPECT_NE(p.message.find("administrator"), std::string::npos) << p.message;
    }
}

// Each instance is named after the case's name field, for example "Cases/SetOutcome.ExitOne".
INSTANTIATE_TEST_SUITE_P(Cases, SetOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct TokenCase {
    const char* name;
    app::sTokenFacts token;
    app::eElevation elevation;
    app::eLaunch launch;
};

// Going by these rows: a false first field gives Unsupported whatever the other two hold; true
// with a true third field gives Elevated; true with a false third field gives Limited for 3 and
// Standard for 1; only Limited and Standard lead to RunAs.
const TokenCase kTokens[] = {
    // XP and 2003 know neither question; a failed query counts the same, whatever it left behind.
    {"NoElevationOnThisSystem", {false, 0, false}, app::eElevation::Unsupported, app::eLaunch::Direct},
    {"QueryFailedMidway", {false, 3, false}, app::eElevation::Unsupported, app::eLaunch::Direct},
    {"ElevatedAdministrator", {true, 2, true}, app::eElevation::Elevated, app::eLaunch::Direct},
    {"AdministratorWithUacOff", {true, 1, true}, app::eElevation::Elevated, app::eLaunch::Direct},
    {"FilteredAdministrator", {true, 3, false}, app::eElevation::Limited, app::eLaunch::RunAs},
    {"StandardUser", {true, 1, false}, app::eElevation::Standard, app::eLaunch::RunAs},
};

class SetElevation : public ::testing::TestWithParam<TokenCase> {};

TEST_P(SetElevation, TokenDecidesHowFsutilStarts) {
    const TokenCase& c = GetParam();
    // The two free functions are checked alone first, then Run has to report the same
    // classification and launch choice in its result.
    EXPECT_EQ(app::ClassifyToken(c.token), c.elevation);
    EXPECT_EQ(app::ChooseLaunch(c.elevation), c.launch);

    RecordingPlatform p;
    p.token = c.token;
    app::cSetCommand set;
    const app::sSetResult r = set.Run(p);
    EXPECT_EQ(r.elevation, c.elevation);
    EXPECT_EQ(r.launch, c.launch);
    const bool direct = c.launch == app::eLaunch::Direct;
    // Either way the same program in the system directory, once, with the same arguments; the
    // redirection is off around either start.
    EXPECT_EQ(p.executable, "C:\\windows\\system32\\fsutil.exe");
    // A direct start gets the full quoted command line, while the prompt path gets only the
    // parameters, so whichever of the two fields the platform did not receive stays empty.
    EXPECT_EQ(p.commandLine, direct ? "\"C:\\windows\\system32\\fsutil\" dirty set c:" : "");
    EXPECT_EQ(p.parameters, direct ? "" : "dirty set c:");
    EXPECT_EQ(p.calls, (Calls{"busy", "disable", "sysdir", "events", "token", direct ? "start" : "runas", "events",
                              "revert", "events", "wait", "message", "idle"}));
    EXPECT_EQ(p.message, app::kDoneMessage);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetElevation, ::testing::ValuesIn(kTokens),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct PromptCase {
    const char* name;
    app::eStart start;
    uint32_t exitCode;
    bool waits;
    const char* text; // the start of the message
    const char* why;  // in the message
};

// Outcomes of the consent prompt: only an accepted prompt goes on to wait for fsutil, and only an
// accepted prompt with exit code 0 leads to "Done!".
const PromptCase kPrompts[] = {
    {"Accepted", app::eStart::Started, 0, true, "Done!", ""},
    {"AcceptedButFsutilFailed", app::eStart::Started, 1, true, "The dirty bit could not be set on drive c:.",
     "exit code 1"},
    {"Declined", app::eStart::Declined, 0, false,
     "The dirty bit was not set on drive c: because administrator rights were declined.", ""},
    {"ShellFailed", app::eStart::Failed, 0, false, "The dirty bit could not be set on drive c:.", "system error 2"},
};

class SetPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(SetPrompt, OutcomeOfThePromptIsTold) {
    const PromptCase& c = GetParam();
    RecordingPlatform p;
    // A filtered administrator token, which kTokens maps to Limited and RunAs, so every case here
    // goes through StartElevated.
    p.token = {true, 3, false};
    p.elevatedStart = c.start;
    p.exitCode = c.exitCode;
    app::cSetCommand set;
    const app::sSetResult r = set.Run(p);
    const auto count = [&](const char* call) { return std::count(p.calls.begin(), p.calls.end(), call); };
    EXPECT_EQ(count("runas"), 1);
    EXPECT_EQ(count("start"), 0); // never a second try without the prompt
    EXPECT_EQ(count("wait"), c.waits ? 1 : 0);
    EXPECT_EQ(count("revert"), 1);
    EXPECT_EQ(count("message"), 1);
    // rfind with start position 0 returns 0 only when the message begins with c.text.
    EXPECT_EQ(p.message.rfind(c.text, 0), 0u) << p.message;
    EXPECT_NE(p.message.find(c.why), std::string::npos) << p.message;
    // The message is shown as an error whenever fsutil ran and exited non-zero, or it was never
    // started because the prompt was declined or the shell failed.
    EXPECT_EQ(p.messageIsError, c.exitCode != 0 || c.start != app::eStart::Started);
    EXPECT_EQ(r.failure == app::eSetFailure::Declined, c.start == app::eStart::Declined);
    if (c.start == app::eStart::Declined) { // nothing about starting as an administrator: the user chose
        EXPECT_EQ(p.message.find("start Velmora as an administrator"), std::string::npos) << p.message;
    }
    EXPECT_FALSE(set.Running());
}

INSTANTIATE_TEST_SUITE_P(Cases, SetPrompt, ::testing::ValuesIn(kPrompts),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A second Run during WaitForExit must return ran == false and start nothing, while the first
// press still finishes with its one message.
TEST(SetCommand, PressWhileFsutilRunsStartsNothing) {
    RecordingPlatform p;
    app::cSetCommand set;
    p.pressAgainDuringWait = &set;
    const app::sSetResult r = set.Run(p);
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(p.nestedResult.ran);
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "start"), 1);
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "message"), 1);

    // Once the first press has ended, the next one runs again.
    p.pressAgainDuringWait = nullptr;
    // The log is cleared so that the count below covers only the second press, which must start
    // fsutil once again after the first has finished.
    p.calls.clear();
    EXPECT_TRUE(set.Run(p).ran);
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "start"), 1);
}

} // namespace
