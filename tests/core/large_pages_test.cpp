// The large-page advice of the native build: only whole large pages inside the block, never a
// neighbour's memory. Read back from the kernel's own account of the mappings.
#if !defined(_WIN32)
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uintptr_t kLarge = uintptr_t(2) << 20;

// Whether the mapping holding `at` carries the large-page advice ("hg" among its VmFlags).
bool Advised(uintptr_t at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find(':') > line.find('-')) {
            inside = at >= start && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.find(" hg") != std::string::npos;
        }
    }
    return false;
}

// Ten large pages of fresh memory starting on a large-page boundary, given back at the end.
class cAlignedMapping {
public:
    cAlignedMapping() {
        const size_t span = 11 * kLarge;
        void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        m_map = reinterpret_cast<uintptr_t>(p);
        m_span = span;
        m_base = (m_map + kLarge - 1) & ~(kLarge - 1);
    }
    ~cAlignedMapping() {
        if (m_map)
            ::munmap(reinterpret_cast<void*>(m_map), m_span);
    }
    uintptr_t Base() const { return m_base; }

private:
    uintptr_t m_map = 0, m_span = 0, m_base = 0;
};

TEST(LargePageAdvice, CoversOnlyTheWholeLargePagesInsideTheBlock) {
    if (::access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_SKIP() << "this kernel has no large pages for ordinary memory";
    struct sCase {
        const char* what;
        uintptr_t offset, bytes;
        uintptr_t firstAdvised, endAdvised; // in large pages from the base; equal when none
    } const cases[] = {
        {"aligned both ends", 2 * kLarge, 3 * kLarge, 2, 5},
        {"unaligned both ends", kLarge + 16, 4 * kLarge, 2, 5},
        {"a byte short of a whole page", 2 * kLarge, 2 * kLarge - 1, 2, 3},
        {"under a large page", kLarge + 4096, kLarge, 0, 0},
        {"more than a large page, holding none whole", kLarge + kLarge / 2, kLarge + kLarge / 2 - 4096, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cAlignedMapping map;
        ASSERT_NE(map.Base(), 0u);
        plat::AdviseLargePages(reinterpret_cast<void*>(map.Base() + c.offset), c.bytes);
        for (uintptr_t page = 0; page < 10; ++page) {
            const bool expected = page >= c.firstAdvised && page < c.endAdvised;
            EXPECT_EQ(Advised(map.Base() + page * kLarge), expected) << "large page " << page;
            EXPECT_EQ(Advised(map.Base() + page * kLarge + kLarge - 1), expected) << "end of large page " << page;
        }
    }
}

TEST(LargePageAdvice, KeepsContents) {
    cAlignedMapping map;
    ASSERT_NE(map.Base(), 0u);
    auto* bytes = reinterpret_cast<uint8_t*>(map.Base());
    for (uintptr_t i = 0; i < 4 * kLarge; i += 4096)
        bytes[i] = uint8_t(i / 4096 + 1);
    plat::AdviseLargePages(bytes, 4 * kLarge);
    for (uintptr_t i = 0; i < 4 * kLarge; i += 4096)
        ASSERT_EQ(bytes[i], uint8_t(i / 4096 + 1)) << i;
}

} // namespace
#endif
