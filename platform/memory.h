// Advice to the system about large blocks of memory.
#pragma once
#include <cstddef>

namespace plat {

// Asks the system to back the whole large pages that lie inside [block, block + bytes) with large
// pages where it can; nothing outside the block is touched. A block written once from end to end,
// such as an image's pixels or its decoded rows, then costs one page fault per large page instead
// of one per small page, and on these machines the faults of a large image cost more than decoding
// it. Give the advice before the block is first written; it changes no contents. A no-op where
// the system has no such pages for ordinary programs (Windows needs a privilege for them).
void AdviseLargePages(void* block, size_t bytes) noexcept;

} // namespace plat
