// Drive list entries: formatting is plain string work; the query asks Windows.
#include "host/drive_entries.h"

#include "platform/win32/scoped_handles.h"

#include <windows.h>
#include <winnetwk.h>

namespace host {
namespace {
// Drive letters are ASCII whatever the code page; CharLower would also fold other bytes.
char pvLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

std::string FormatDriveEntry(const sDriveInfo& drive) {
    std::string entry;
    entry += pvLower(drive.letter);
    entry += ':';
    if (!drive.detail.empty())
        entry += " [" + drive.detail + "]";
    return entry;
}

int FindDriveEntry(const std::vector<std::string>& entries, const std::string& drive) noexcept {
    if (drive.empty())
        return -1;
    const char want = pvLower(drive[0]);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        if (e.size() >= 2 && e[1] == ':' && pvLower(e[0]) == want)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

eDriveKind pvKind(UINT type) noexcept {
    switch (type) {
    case DRIVE_FIXED:
        return eDriveKind::Fixed;
    case DRIVE_REMOVABLE:
        return eDriveKind::Removable;
    case DRIVE_REMOTE:
        return eDriveKind::Remote;
    case DRIVE_CDROM:
        return eDriveKind::CdRom;
    case DRIVE_RAMDISK:
        return eDriveKind::RamDisk;
    default:
        return eDriveKind::Unknown;
    }
}

std::string pvRemoteName(char letter) {
    using tGetConnection = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
    // mpr.dll is loaded only when a network drive is present; most machines never need it.
    const win32::cModule mpr(::LoadLibraryA("mpr.dll"));
    if (!mpr)
        return {};
    std::string name;
    auto get =
        reinterpret_cast<tGetConnection>(reinterpret_cast<void*>(::GetProcAddress(mpr.Get(), "WNetGetConnectionA")));
    char local[3] = {letter, ':', 0};
    char remote[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    if (get && get(local, remote, &size) == NO_ERROR)
        name = remote;
    return name;
}

std::string pvVolumeLabel(char letter) {
    char root[4] = {letter, ':', '\\', 0};
    char label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationA(root, label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0))
        return {};
    return label;
}

} // namespace

std::vector<sDriveInfo> QueryLogicalDrives() {
    std::vector<sDriveInfo> drives;
    // A drive without a medium must not bring up the system's "insert a disk" box.
    const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    const DWORD mask = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        sDriveInfo d;
        d.letter = static_cast<char>('A' + i);
        char root[4] = {d.letter, ':', '\\', 0};
        d.kind = pvKind(::GetDriveTypeA(root));
        if (d.kind == eDriveKind::Remote)
            d.detail = pvRemoteName(d.letter);
        else if (d.kind == eDriveKind::Fixed || d.kind == eDriveKind::RamDisk)
            d.detail = pvVolumeLabel(d.letter);
        drives.push_back(d);
    }
    ::SetErrorMode(oldMode);
    return drives;
}

} // namespace host
