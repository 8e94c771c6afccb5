// The command line "Set" hands to fsutil, and the executable it names.
#include "app/fsutil_command.h"

#include <gtest/gtest.h>

namespace {

struct CommandCase {
    const char* name;
    const char* sysDir;
    const char* entry;
    const char* want;
};

const CommandCase kCommandCases[] = {
    {"SystemDirectory", "C:\\WINDOWS\\system32", "c: [SYSTEM]", "\"C:\\WINDOWS\\system32\\fsutil\" dirty set c:"},
    // An unreadable system directory leaves the quote, backslash and name.
    {"EmptySystemDirectory", "", "c:", "\"\\fsutil\" dirty set c:"},
    // The letter keeps the case the drive list shows it in.
    {"LowerCaseDrive", "C:\\windows\\system32", "d:", "\"C:\\windows\\system32\\fsutil\" dirty set d:"},
    {"UpperCaseDrive", "C:\\windows\\system32", "E: [DATA]", "\"C:\\windows\\system32\\fsutil\" dirty set E:"},
    // A network drive's entry carries its share in brackets; only letter and colon go on.
    {"NetworkDrive", "C:\\windows\\system32", "z: [\\\\server\\share]",
     "\"C:\\windows\\system32\\fsutil\" dirty set z:"},
    {"PathWithBlanks", "D:\\Win Dir\\system32", "c:", "\"D:\\Win Dir\\system32\\fsutil\" dirty set c:"},
};

class FsutilCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FsutilCommandLine, IsBuiltPieceByPiece) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(app::BuildFsutilCommandLine("\"", c.sysDir, c.entry), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, FsutilCommandLine, ::testing::ValuesIn(kCommandCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(FsutilCommandLine, QuoteComesFromTheCaller) {
    // The quote is the hidden text box's text, whatever it holds.
    EXPECT_EQ(app::BuildFsutilCommandLine("'", "C:\\w", "c:"), "'C:\\w\\fsutil' dirty set c:");
}

struct DriveCase {
    const char* entry;
    const char* argument;
    bool isDrive;
};

const DriveCase kDriveCases[] = {
    {"c: [SYSTEM]", "c:", true},
    {"z: [\\\\server\\share]", "z:", true},
    {"C:", "C:", true},
    {"c", "c", false},
    {"", "", false},
    {"1: [odd]", "1:", false},
    {"\\\\server", "\\\\", false},
    {"c:\\", "c:", true},
};

TEST(DriveArgument, IsLetterAndColonOfTheEntry) {
    for (const DriveCase& c : kDriveCases) {
        SCOPED_TRACE(c.entry);
        const std::string arg = app::DriveArgument(c.entry);
        EXPECT_EQ(arg, c.argument);
        EXPECT_EQ(app::IsDriveArgument(arg), c.isDrive);
    }
}

TEST(FsutilExecutable, NamesTheSystemDirectorysCopy) {
    EXPECT_EQ(app::FsutilExecutable("C:\\windows\\system32"), "C:\\windows\\system32\\fsutil.exe");
    // Without the directory there is no safe name to start.
    EXPECT_EQ(app::FsutilExecutable(""), "");
}

TEST(SetMessages, DoneTextIsExact) {
    EXPECT_STREQ(app::kDoneMessage, "Done!\r\nReboot when your ready to have the system check the drive for errors.");
    EXPECT_STREQ(app::kMessageCaption, "Velmora");
}

struct FailureCase {
    app::eSetFailure failure;
    uint32_t detail;
    const char* why;
};

TEST(SetMessages, FailureSaysWhatWhyAndAdministrator) {
    const FailureCase cases[] = {
        {app::eSetFailure::ExitCode, 1, "exit code 1"},
        {app::eSetFailure::CouldNotStart, 2, "could not be started (system error 2)"},
        {app::eSetFailure::NoSystemDirectory, 0, "system directory could not be read"},
        {app::eSetFailure::BadDrive, 0, "does not name a drive"},
        {app::eSetFailure::LostProcess, 6, "system error 6"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string text = app::DescribeFailure(c.failure, "c:", c.detail);
        EXPECT_EQ(text.rfind("The dirty bit could not be set on drive c:.", 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_NE(text.find("administrator rights"), std::string::npos) << text;
    }
}

} // namespace
