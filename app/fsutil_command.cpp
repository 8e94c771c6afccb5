// Strings of the "Set" command, kept apart from the window so they can be checked on their own.
#include "app/fsutil_command.h"

#include <cstdio>

namespace app {

const char kDoneMessage[] = "Done!\r\nReboot when your ready to have the system check the drive for errors.";
const char kMessageCaption[] = "Velmora";

// Pieces are joined with nothing checked; for example, quote "\"", sysDir "C:\Windows\system32"
// and entry "c: [SYSTEM]" give "\"C:\Windows\system32\fsutil\" dirty set c:". Callers check the
// drive separately with IsDriveArgument.
std::string BuildFsutilCommandLine(const std::string& quote, const std::string& sysDir, const std::string& driveEntry) {
    return quote + sysDir + "\\fsutil" + quote + " dirty set " + DriveArgument(driveEntry);
}

// substr from position 0 never throws: an entry shorter than two characters comes back whole, and
// "" gives "".
std::string DriveArgument(const std::string& driveEntry) { return driveEntry.substr(0, 2); }

// Only ASCII letters pass, so "1:", "c" and "c:\" are all rejected.
bool IsDriveArgument(const std::string& argument) noexcept {
    if (argument.size() != 2 || argument[1] != ':')
        return false;
    const char c = argument[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string FsutilExecutable(const std::string& sysDir) {
    // Without this check an empty directory would give "\fsutil.exe", a path at the root of the
    // current drive.
    if (sysDir.empty())
        return {};
    return sysDir + "\\fsutil.exe";
}

std::string DescribeFailure(eSetFailure failure, const std::string& drive, uint32_t detail) {
    // snprintf cuts any longer text to fit and always ends it with a terminator.
    char why[160];
    switch (failure) {
    case eSetFailure::NoSystemDirectory:
        std::snprintf(why, sizeof why, "The system directory could not be read, so fsutil could not be found.");
        break;
    case eSetFailure::BadDrive:
        std::snprintf(why, sizeof why, "The selected entry of the drive list does not name a drive.");
        break;
    case eSetFailure::CouldNotStart:
        std::snprintf(why, sizeof why, "fsutil could not be started (system error %lu).",
                      static_cast<unsigned long>(detail));
        break;
    case eSetFailure::LostProcess:
        std::snprintf(why, sizeof why, "The outcome of fsutil could not be learned (system error %lu).",
                      static_cast<unsigned long>(detail));
        break;
    case eSetFailure::ExitCode:
        std::snprintf(why, sizeof why, "fsutil ended with exit code %lu.", static_cast<unsigned long>(detail));
        break;
    case eSetFailure::None:
        // With no failure the reason is empty, and the text keeps its blank lines around it.
        why[0] = 0;
        break;
    }
    // Falls back to "the drive" when the drive text is not a valid argument, as for BadDrive.
    const std::string target = IsDriveArgument(drive) ? "drive " + drive : std::string("the drive");
    return "The dirty bit could not be set on " + target + ".\r\n\r\n" + why +
           "\r\n\r\nSetting the dirty bit needs administrator rights: start Velmora as an administrator and "
           "try again.";
}

} // namespace app
