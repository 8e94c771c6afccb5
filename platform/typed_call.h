// A call through a function address with a run-time number of pointer-sized arguments, for targets
// with a single calling convention: a typed call per argument count is all it takes. Shared by both
// halves of the seam; the 32-bit Windows half has its own routine for the two conventions there.
#pragma once
#include <cstdint>

namespace plat::detail {

// Counts outside 0..5 call nothing and give 0.
inline intptr_t CallTyped(void* fn, const intptr_t* a, int count) noexcept {
    using I = intptr_t;
    switch (count) {
    case 0:
        return reinterpret_cast<I (*)()>(fn)();
    case 1:
        return reinterpret_cast<I (*)(I)>(fn)(a[0]);
    case 2:
        return reinterpret_cast<I (*)(I, I)>(fn)(a[0], a[1]);
    case 3:
        return reinterpret_cast<I (*)(I, I, I)>(fn)(a[0], a[1], a[2]);
    case 4:
        return reinterpret_cast<I (*)(I, I, I, I)>(fn)(a[0], a[1], a[2], a[3]);
    case 5:
        return reinterpret_cast<I (*)(I, I, I, I, I)>(fn)(a[0], a[1], a[2], a[3], a[4]);
    default:
        return 0;
    }
}

} // namespace plat::detail
