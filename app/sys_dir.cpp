// GetSystemDirectoryA answers with the path's length when it fits, and with the size it needs
// (terminator included) when it does not; a second call with that size gets the whole path.
#include "app/sys_dir.h"

namespace app {

std::string GetSysDirWith(tGetSystemDirectoryA getSystemDirectory) noexcept {
    try {
        constexpr UINT kFirstSize = 512;
        std::string buffer(kFirstSize, '\0');
        UINT n = getSystemDirectory(&buffer[0], kFirstSize);
        if (n > 0 && n > buffer.size()) {
            if (n == UINT(-1))
                return {};
            buffer.assign(size_t(n) + 1, ' ');
            n = getSystemDirectory(&buffer[0], n + 1);
            // A path that grew between the two calls still does not fit: the buffer holds no path.
            if (n > buffer.size())
                return {};
        }
        if (n == 0)
            return {};
        return buffer.substr(0, n);
    } catch (...) {
        return {};
    }
}

std::string GetSysDir() noexcept { return GetSysDirWith(&::GetSystemDirectoryA); }

} // namespace app
