// This program's operator new, which the tests can make refuse large requests and which records
// the largest request it saw. Both are armed only for the lifetime of a cAllocWatch.
#pragma once
#include <cstddef>

// While it lives, every operator new request above `throwAbove` bytes throws std::length_error
// (what a 32-bit container does past 2 GB), and Largest() tells the largest request made.
class cAllocWatch {
public:
    explicit cAllocWatch(size_t throwAbove = static_cast<size_t>(-1));
    ~cAllocWatch();
    cAllocWatch(const cAllocWatch&) = delete;
    cAllocWatch& operator=(const cAllocWatch&) = delete;
    size_t Largest() const;
};
