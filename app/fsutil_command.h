// The "Set" command's strings: the command line handed to fsutil, the executable it names, and
// what the user is told afterwards.
#pragma once
#include <cstdint>
#include <string>

namespace app {

// quote + sysDir + "\fsutil" + quote + " dirty set " + the entry's first two characters, nothing
// between the pieces. The quote comes from the hidden text box, which holds one double quote.
std::string BuildFsutilCommandLine(const std::string& quote, const std::string& sysDir, const std::string& driveEntry);

// The drive list entry's first two characters: "c:" of "c: [SYSTEM]" or of "z: [\\server\share]".
std::string DriveArgument(const std::string& driveEntry);

// True for a letter followed by a colon and nothing else: the only argument fsutil gets from us.
bool IsDriveArgument(const std::string& argument) noexcept;

// The executable started: the system directory's fsutil.exe, named in full so that no search path
// or current directory can substitute another program. "" when the directory is unknown.
std::string FsutilExecutable(const std::string& sysDir);

extern const char kDoneMessage[];
extern const char kMessageCaption[];

enum class eSetFailure { None, NoSystemDirectory, BadDrive, CouldNotStart, LostProcess, ExitCode };

// The error box's text: the dirty bit could not be set, why, and that administrator rights are needed.
// `detail` is the system's error code for CouldNotStart and LostProcess, the exit code for ExitCode.
std::string DescribeFailure(eSetFailure failure, const std::string& drive, uint32_t detail);

} // namespace app
