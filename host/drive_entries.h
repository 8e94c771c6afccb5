// The drive list's entries: the drive letter and colon first, as the system's own drive list shows
// them, then the volume label or the network path in brackets.
#pragma once
#include <string>
#include <vector>

namespace host {

enum class eDriveKind { Fixed, Removable, Remote, CdRom, RamDisk, Unknown };

struct sDriveInfo {
    char letter = 'C';
    eDriveKind kind = eDriveKind::Fixed;
    std::string detail; // volume label, or the remote name of a network drive; may be empty
};

// "c: [SYSTEM]", "z: [\\server\share]", or just "a:" when there is nothing to add.
std::string FormatDriveEntry(const sDriveInfo& drive);

// Index of the entry for `drive` ("C:" or "c:" or "c"), compared without regard to case; -1 when absent.
int FindDriveEntry(const std::vector<std::string>& entries, const std::string& drive) noexcept;

// The system's logical drives, in letter order. Removable and optical drives are not asked for
// their labels: that would spin them up, or prompt for a disk.
std::vector<sDriveInfo> QueryLogicalDrives();

} // namespace host
