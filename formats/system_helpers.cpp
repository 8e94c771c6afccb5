// File and library helpers: thin forwards to the platform seam.
#include "formats/system_helpers.h"

#include "platform/library.h"

// Forwards as is: the platform layer decides what an unopenable name gives back.
plat::hFile OpenFileHandle(const std::string& fileName, bool forReading, bool forceWide) noexcept {
    return plat::OpenFile(fileName, forReading, forceWide);
}

bool RemoveFile(const std::string& fileName, bool forceWide) noexcept { return plat::DeletePath(fileName, forceWide); }

// Answers without leaving the library loaded: false when it cannot be opened, otherwise whether
// the symbol resolves.
bool IsDllFunctionAvailable(const char* library, const char* function) noexcept {
    plat::hModule lib = plat::OpenLibrary(library);
    if (!lib)
        return false;
    const bool found = plat::FindSymbol(lib, function) != nullptr;
    // Closed whether or not the symbol was found.
    plat::CloseLibrary(lib);
    return found;
}
