// Facts about the running system that decide which drawing paths the image buffer may use.
#pragma once
#include <cstdint>

namespace plat {

struct sVersionInfo {
    bool ok = false;
    uint32_t platformId = 0; // 1 = Windows 95/98/ME family, 2 = NT family
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t servicePackMajor = 0; // 0 when only the basic record could be read
};

// GetVersionExA with the extended record, falling back to the basic one. The native build
// describes itself as a current NT-family system, so the buffer's state rules run unchanged.
sVersionInfo QueryVersion() noexcept;

} // namespace plat
