// Calls through a function address with a run-time number of arguments, for the native build:
// one calling convention, so a typed call per argument count is all it takes.
#include "platform/library.h"
#include "platform/typed_call.h"

#include <cerrno>

namespace plat {

intptr_t CallWithArgs(void* fn, const intptr_t* a, int count, uint32_t& lastError) noexcept {
    errno = 0;
    const intptr_t result = detail::CallTyped(fn, a, count);
    lastError = uint32_t(errno);
    return result;
}

} // namespace plat
