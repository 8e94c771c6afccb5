// System facts, files and run-time libraries for the native build.
#include "platform/files.h"
#include "platform/library.h"
#include "platform/memory.h"
#include "platform/system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

sVersionInfo QueryVersion() noexcept {
    // Answer as a current NT-family system: AlphaBlend usable and on, GDI+ not barred (but absent).
    sVersionInfo v;
    v.ok = true;
    v.platformId = 2;
    v.major = 6;
    v.minor = 1;
    v.servicePackMajor = 1;
    return v;
}

bool IsWideSystem() noexcept { return true; }

// Advises only the whole 2 MiB pages inside the block: the start rounds up and the end rounds
// down.
void AdviseLargePages(void* block, size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    // Inward to whole large pages: advice on a neighbour's memory would change how that is backed.
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // A block smaller than one large page cannot hold an aligned one, and the last test keeps
    // start + bytes from wrapping.
    if (!block || bytes < kLarge || start > UINTPTR_MAX - bytes)
        return;
    // Example: start 0x100000 with 4 MiB gives first 0x200000 and end 0x400000, so one page is
    // advised.
    const uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (start + bytes) & ~(kLarge - 1);
    if (first < end)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE); // advice only: failure is harmless
#else
    (void)block;
    (void)bytes;
#endif
}

// Reading opens read-only; writing creates or truncates with mode 0644. A directory can be opened
// read-only, so fstat rejects it. The third argument is ignored.
hFile OpenFile(const std::string& name, bool forReading, bool) noexcept {
    int fd = forReading ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC)
                        : ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return kInvalidFile;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kInvalidFile;
    }
    return hFile(fd);
}

eFileState ProbeFile(const std::string& name, bool) noexcept {
    struct stat st;
    // A missing file or path component is Missing; any other stat failure, such as one caused by
    // permissions, is Unreadable.
    if (::stat(name.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? eFileState::Missing : eFileState::Unreadable;
    if (S_ISDIR(st.st_mode))
        return eFileState::Directory;
    // Readability is proven by actually opening the file.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return eFileState::Unreadable;
    ::close(fd);
    return eFileState::Readable;
}

void CloseFile(hFile file) noexcept {
    if (file != kInvalidFile)
        ::close(int(file));
}

// Loops because read may return fewer bytes than asked; end of file stops the loop with true and
// got below count.
bool ReadFile(hFile file, void* buffer, uint32_t count, uint32_t& got) noexcept {
    got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (got < count) {
        ssize_t n = ::read(int(file), p + got, count - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += uint32_t(n);
    }
    return true;
}

bool WriteFile(hFile file, const void* buffer, uint32_t count) noexcept {
    auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(int(file), p + done, count - done);
        // A write of zero bytes would never finish the loop, so it counts as failure.
        if (n <= 0)
            return false;
        done += uint32_t(n);
    }
    return true;
}

bool SeekFile(hFile file, uint32_t position) noexcept {
    // Success only when the resulting offset equals the one asked for.
    return ::lseek(int(file), off_t(position), SEEK_SET) == off_t(position);
}

int64_t FileSize(hFile file) noexcept {
    struct stat st;
    return ::fstat(int(file), &st) == 0 ? int64_t(st.st_size) : -1;
}

// The chmod result is ignored; only unlink decides success.
bool DeletePath(const std::string& name, bool) noexcept {
    ::chmod(name.c_str(), 0644);
    return ::unlink(name.c_str()) == 0;
}

bool FlushFile(hFile file) noexcept { return ::fsync(int(file)) == 0; }

bool ReplacePath(const std::string& from, const std::string& to) noexcept {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

hModule OpenLibrary(const char* name) noexcept {
    // RTLD_NOW resolves every symbol at open, so a library with missing symbols fails here rather
    // than at its first call, and RTLD_LOCAL keeps its symbols out of lookups made for other
    // libraries.
    return reinterpret_cast<hModule>(::dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

void* FindSymbol(hModule module, const char* name) noexcept {
    // A null module gives null without calling dlsym.
    return module ? ::dlsym(reinterpret_cast<void*>(module), name) : nullptr;
}

void CloseLibrary(hModule module) noexcept {
    if (module)
        ::dlclose(reinterpret_cast<void*>(module));
}

namespace {
bool g_zlibHidden = false;
} // namespace

// While hidden, ZlibCandidates offers nothing, as if no zlib were installed.
void HideZlib(bool hidden) noexcept { g_zlibHidden = hidden; }

std::vector<sZlibCandidate> ZlibCandidates() {
    if (g_zlibHidden)
        return {};
    return {{"libz.so.1", 2}};
}

bool CallingConventionMatters() noexcept { return false; }

// Code bytes are never read here: the result is always 0.
size_t ReadCode(const void*, uint8_t*, size_t) noexcept { return 0; }

} // namespace plat
