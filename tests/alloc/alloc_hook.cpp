/*
 * Replaces the global operator new and delete for tests. While a cAllocWatch lives, every request
 * is measured, the largest size is kept, and requests above its limit throw std::length_error. Its
 * destructor turns watching off and resets the limit, so watches don't nest.
 */
#include "alloc_hook.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {
size_t g_throwAbove = SIZE_MAX;
size_t g_largest = 0;
bool g_watching = false;
} // namespace

void* operator new(size_t n) {
    if (g_watching) {
        if (n > g_largest)
            g_largest = n;
        if (n > g_throwAbove) {
            // The exception's own message is allocated here too: not watched.
            g_watching = false;
            std::length_error e("larger than a 32-bit container holds");
            g_watching = true;
            throw e;
        }
    }
    // A zero-byte request still gets a distinct block.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

cAllocWatch::cAllocWatch(size_t throwAbove) {
    g_throwAbove = throwAbove;
    g_largest = 0;
    g_watching = true;
}
cAllocWatch::~cAllocWatch() {
    g_watching = false;
    g_throwAbove = SIZE_MAX;
}
size_t cAllocWatch::Largest() const { return g_largest; }
