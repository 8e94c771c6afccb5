// Calls through a function address with a run-time number of arguments, for the native build:
// one calling convention, so a typed call per argument count is all it takes.
#include "platform/library.h"

#include <cerrno>

namespace plat {

intptr_t CallWithArgs(void* fn, const intptr_t* a, int count, uint32_t& lastError) noexcept {
    using I = intptr_t;
    errno = 0;
    I result = 0;
    switch (count) {
    case 0:
        result = reinterpret_cast<I (*)()>(fn)();
        break;
    case 1:
        result = reinterpret_cast<I (*)(I)>(fn)(a[0]);
        break;
    case 2:
        result = reinterpret_cast<I (*)(I, I)>(fn)(a[0], a[1]);
        break;
    case 3:
        result = reinterpret_cast<I (*)(I, I, I)>(fn)(a[0], a[1], a[2]);
        break;
    case 4:
        result = reinterpret_cast<I (*)(I, I, I, I)>(fn)(a[0], a[1], a[2], a[3]);
        break;
    case 5:
        result = reinterpret_cast<I (*)(I, I, I, I, I)>(fn)(a[0], a[1], a[2], a[3], a[4]);
        break;
    default:
        break;
    }
    lastError = uint32_t(errno);
    return result;
}

} // namespace plat
