// System facts, files and run-time libraries, forwarded to Windows.
#include "platform/files.h"
#include "platform/library.h"
#include "platform/memory.h"
#include "platform/system.h"

#include <cstring>
#include <windows.h>

namespace plat {
namespace {

// UTF-8 to UTF-16, measured then converted; empty input or a failed conversion gives an empty
// string.
std::wstring Widen(const std::string& utf8) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), &w[0], n);
    return w;
}

// UTF-8 to the system ANSI code page by way of UTF-16; characters the code page lacks become its
// default character.
std::string ToAnsi(const std::string& utf8) {
    std::wstring w = Widen(utf8);
    int n = ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string a(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), &a[0], n, nullptr, nullptr);
    return a;
}

HANDLE H(hFile f) { return reinterpret_cast<HANDLE>(f); }

} // namespace

// Reads the version through the extended structure when the system accepts its size, otherwise
// through the basic one; ok tells whether either call succeeded.
sVersionInfo QueryVersion() noexcept {
    sVersionInfo v;
    OSVERSIONINFOEXA ex = {};
    ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA); // 156 bytes
    if (::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
        v.ok = true;
        // The service pack is only read from the extended structure, so the fallback leaves it
        // unset here.
        v.servicePackMajor = ex.wServicePackMajor;
    } else {
        // The failed call may have written into ex, so it is cleared before the smaller size is
        // tried; if that fails too, the fields below read zero.
        std::memset(&ex, 0, sizeof ex);
        ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA); // 148 bytes
        v.ok = ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)) != 0;
    }
    v.platformId = ex.dwPlatformId;
    v.major = ex.dwMajorVersion;
    v.minor = ex.dwMinorVersion;
    return v;
}

bool IsWideSystem() noexcept { return ::IsWindowUnicode(::GetDesktopWindow()) != 0; }

// Accepts any region and does nothing on this platform.
void AdviseLargePages(void*, size_t) noexcept {}

hFile OpenFile(const std::string& name, bool forReading, bool useWide) noexcept {
    try {
        // The wide calls are used when asked for or when the system is Unicode; otherwise the name
        // goes through the ANSI code page.
        bool wide = useWide || IsWideSystem();
        HANDLE h;
        if (forReading) {
            // Read-only, hidden, system and archive files open as well as normal ones.
            const DWORD attrs = 0xA7;
            h = wide ? ::CreateFileW(Widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, attrs,
                                     nullptr)
                     : ::CreateFileA(ToAnsi(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, attrs,
                                     nullptr);
        } else {
            // Writing recreates the file with its existing attributes, so a hidden or system file
            // can be replaced, which CREATE_ALWAYS refuses when given plain normal attributes.
            DWORD old = wide ? ::GetFileAttributesW(Widen(name).c_str()) : ::GetFileAttributesA(ToAnsi(name).c_str());
            DWORD attrs = old == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : old;
            // CREATE_ALWAYS truncates an existing file; share mode 0 keeps other openers out while
            // the handle is held.
            h = wide ? ::CreateFileW(Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     attrs, nullptr)
                     : ::CreateFileA(ToAnsi(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     attrs, nullptr);
        }
        // The system's invalid handle is mapped to kInvalidFile; an exception from string
        // conversion ends the same way.
        return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<hFile>(h);
    } catch (...) {
        return kInvalidFile;
    }
}

eFileState ProbeFile(const std::string& name, bool useWide) noexcept {
    try {
        const bool wide = useWide || IsWideSystem();
        const DWORD attrs =
            wide ? ::GetFileAttributesW(Widen(name).c_str()) : ::GetFileAttributesA(ToAnsi(name).c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) {
            // Read at once, before any other call can change the last error.
            const DWORD error = ::GetLastError();
            // Errors that mean nothing is there count as missing; anything else, such as denied
            // access, counts as unreadable.
            const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                                 error == ERROR_INVALID_NAME || error == ERROR_INVALID_DRIVE ||
                                 error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
            return missing ? eFileState::Missing : eFileState::Unreadable;
        }
        if (attrs & FILE_ATTRIBUTE_DIRECTORY)
            return eFileState::Directory;
        // Opened the way the loaders open it: a file another program holds without sharing, or one
        // this user may not read, fails here.
        const hFile file = OpenFile(name, true, useWide);
        if (file == kInvalidFile)
            return eFileState::Unreadable;
        // The probe handle is closed straight away; only whether it opened matters.
        CloseFile(file);
        return eFileState::Readable;
    } catch (...) {
        return eFileState::Unreadable;
    }
}

void CloseFile(hFile file) noexcept {
    if (file != kInvalidFile)
        ::CloseHandle(H(file));
}

// Reads until count bytes arrive or the file ends: asking for 100 with 60 left gives true with got
// 60. False on a read error, with got holding what came before it.
bool ReadFile(hFile file, void* buffer, uint32_t count, uint32_t& got) noexcept {
    got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (got < count) {
        DWORD n = 0;
        if (!::ReadFile(H(file), p + got, count - got, &n, nullptr))
            return false;
        if (n == 0)
            break;
        got += n;
    }
    return true;
}

bool WriteFile(hFile file, const void* buffer, uint32_t count) noexcept {
    DWORD n = 0;
    // True only when every byte was written.
    return ::WriteFile(H(file), buffer, count, &n, nullptr) && n == count;
}

// Positions from the file's start; a uint32_t reaches only the first 4 GiB.
bool SeekFile(hFile file, uint32_t position) noexcept {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return ::SetFilePointerEx(H(file), to, nullptr, FILE_BEGIN) != 0;
}

int64_t FileSize(hFile file) noexcept {
    LARGE_INTEGER size;
    // -1 when the size cannot be read.
    return ::GetFileSizeEx(H(file), &size) ? int64_t(size.QuadPart) : -1;
}

bool DeletePath(const std::string& name, bool useWide) noexcept {
    try {
        if (useWide || IsWideSystem()) {
            std::wstring w = Widen(name);
            // Attributes are cleared first so a read-only file can be deleted; if clearing fails,
            // nothing is deleted.
            return ::SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(w.c_str());
        }
        std::string a = ToAnsi(name);
        return ::SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL) && ::DeleteFileA(a.c_str());
    } catch (...) {
        return false;
    }
}

bool FlushFile(hFile file) noexcept { return ::FlushFileBuffers(H(file)) != 0; }

bool ReplacePath(const std::string& from, const std::string& to) noexcept {
    try {
        // Always wide; an existing target is replaced, and the call returns only after the move is
        // written through to disk.
        return ::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    } catch (...) {
        return false;
    }
}

hModule OpenLibrary(const char* name) noexcept { return reinterpret_cast<hModule>(::LoadLibraryA(name)); }

void* FindSymbol(hModule module, const char* name) noexcept {
    // A null module gives null without asking the system.
    return module ? reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), name)) : nullptr;
}

void CloseLibrary(hModule module) noexcept {
    if (module)
        ::FreeLibrary(reinterpret_cast<HMODULE>(module));
}

namespace {
// While set, ZlibCandidates offers no library names.
bool g_zlibHidden = false;
} // namespace

void HideZlib(bool hidden) noexcept { g_zlibHidden = hidden; }

std::vector<sZlibCandidate> ZlibCandidates() {
    if (g_zlibHidden)
        return {};
    // zlib1.dll is offered before zlib.dll.
    return {{"zlib1.dll", 2}, {"zlib.dll", 1}};
}

// True only in 32-bit builds, where a pointer is 4 bytes.
bool CallingConventionMatters() noexcept { return sizeof(void*) == 4; }

namespace {
// Bytes readable from `p` onwards within its committed, readable memory region.
size_t Readable(const uint8_t* p) {
    MEMORY_BASIC_INFORMATION mbi;
    // The region holding p is queried; memory that is not committed gives 0.
    if (!::VirtualQuery(p, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT)
        return 0;
    const DWORD readable = PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_READONLY | PAGE_READWRITE |
                           PAGE_EXECUTE_WRITECOPY | PAGE_WRITECOPY;
    // Guard pages are refused since touching one raises an exception; no-access pages fail the
    // mask.
    if (!(mbi.Protect & readable) || (mbi.Protect & PAGE_GUARD))
        return 0;
    // Bytes to the end of p's region: base 0x1000, size 0x2000 and p at 0x1800 give 0x1800.
    return size_t(static_cast<const uint8_t*>(mbi.BaseAddress) + mbi.RegionSize - p);
}
} // namespace

// Follows up to four jumps from fn and copies at most count bytes of the code it reaches into out;
// returns how many, 0 when none are readable.
size_t ReadCode(const void* fn, uint8_t* out, size_t count) noexcept {
    const uint8_t* p = static_cast<const uint8_t*>(fn);
    // An exported function may start with a jump to its body (E9 rel32, or FF 25 through a pointer).
    for (int hops = 0; p && hops < 4; ++hops) {
        size_t n = Readable(p);
        // rel32 counts from the end of the 5-byte instruction, so rel 0x10 at p lands on p + 0x15.
        if (n >= 5 && p[0] == 0xE9) {
            int32_t rel;
            std::memcpy(&rel, p + 1, 4);
            p = p + 5 + rel;
        } else if (n >= 6 && p[0] == 0xFF && p[1] == 0x25) {
            const uint8_t* slot;
            std::memcpy(&slot, p + 2, 4);
            // The pointer slot is read only when a whole pointer lies readable there.
            if (Readable(slot) < sizeof slot)
                return 0;
            std::memcpy(&p, slot, sizeof p);
        } else {
            break;
        }
    }
    if (!p)
        return 0;
    size_t n = Readable(p);
    // The copy stops at the end of the readable region or at count, whichever comes first.
    if (n > count)
        n = count;
    std::memcpy(out, p, n);
    return n;
}

} // namespace plat
