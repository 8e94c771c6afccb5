// cCDECL against the system's real zlib (the library the program itself would use): every argument
// count from 0 to 5 with known results, the rules of the look-up cache, loading and unloading;
// the seam's call path with arguments in order; and the callback wrappers.
#include "formats/zlib_library.h"
#include "platform/cdecl_caller.h"
#include "platform/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Only the first candidate name is tried, so a system whose zlib goes by another candidate name
// skips every fixture test instead of failing it.
std::string ZlibName() { return plat::ZlibCandidates().front().name; }

// Each test starts with a fresh caller that already has zlib loaded, and the look-up counts
// asserted below start from zero after that load.
class CdeclCaller : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_caller.DllLoad(ZlibName()))
            GTEST_SKIP() << "no zlib on this system";
    }
    cCDECL m_caller;
};

TEST_F(CdeclCaller, CallsWithEveryArgumentCount) {
    const char digits[] = "123456789";
    const char wiki[] = "Wikipedia";
    // With n = 100000 the bound is 100000 + 24 + 6 + 0 + 13 = 100043. That is the exact
    // compressBound result, and it is also the room given to compress2 below.
    const uint32_t n = 100000;
    // compressBound as zlib documents it, and the bound deflateBound gives without a stream.
    const uint32_t bound = n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
    // Only a nonzero result is checked, because the flags depend on how the library was built.
    EXPECT_NE(m_caller.CallFunc("zlibCompileFlags"), 0);                         // 0 arguments
    EXPECT_EQ(uint32_t(m_caller.CallFunc("compressBound", n)), bound);           // 1
    EXPECT_GE(uint32_t(m_caller.CallFunc("deflateBound", nullptr, n)), n);       // 2
    // crc32 starts from 0 and adler32 from 1, their initial values. The expected results are the
    // standard check values for these two nine-byte inputs.
    EXPECT_EQ(uint32_t(m_caller.CallFunc("crc32", 0, digits, 9u)), 0xCBF43926u); // 3
    EXPECT_EQ(uint32_t(m_caller.CallFunc("adler32", 1, wiki, 9u)), 0x11E60398u);

    // A nine-byte pattern repeated over 5000 bytes packs to far fewer than 100 bytes at level 9,
    // which the length check below relies on.
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("abcabcabd"[i % 9]);
    std::vector<uint8_t> packed(bound), back(text.size());
    // packedLen goes in as the room in packed and comes back as the number of bytes written. That
    // is why it is reset to bound before the second compress2 call.
    unsigned long packedLen = bound;
    EXPECT_EQ(m_caller.CallFunc("compress2", packed.data(), &packedLen, text.data(), (unsigned long)text.size(), 9),
              0); // 5 arguments, the level last
    EXPECT_LT(packedLen, 100u);
    unsigned long backLen = (unsigned long)back.size();
    EXPECT_EQ(m_caller.CallFunc("uncompress", back.data(), &backLen, packed.data(), packedLen), 0); // 4
    EXPECT_EQ(back, text);
    // A deliberately wrong level is refused: the fifth argument really arrives.
    packedLen = bound;
    EXPECT_NE(m_caller.CallFunc("compress2", packed.data(), &packedLen, text.data(), (unsigned long)text.size(), 42),
              0);
}

// The counts show a one-entry cache. Repeating crc32 costs no look-up, but going back to crc32
// after adler32 costs a third one. A name that is not exported still counts a look-up and returns
// 0.
TEST_F(CdeclCaller, RepeatedNameIsLookedUpOnce) {
    const char data[] = "x";
    m_caller.CallFunc("crc32", 0, data, 1u);
    m_caller.CallFunc("crc32", 0, data, 1u);
    EXPECT_EQ(m_caller.LookupCount(), 1u);
    m_caller.CallFunc("adler32", 1, data, 1u);
    EXPECT_EQ(m_caller.LookupCount(), 2u);
    m_caller.CallFunc("crc32", 0, data, 1u);
    EXPECT_EQ(m_caller.LookupCount(), 3u);
    // Names compare exactly: another case is another name (and not an export).
    EXPECT_EQ(m_caller.CallFunc("CRC32", 0, data, 1u), 0);
    EXPECT_EQ(m_caller.LookupCount(), 4u);
}

// Reloading empties the cache, even when it is the same library, so the second crc32 call counts a
// second look-up.
TEST_F(CdeclCaller, SecondLoadForcesLookUpOfTheSameName) {
    const char data[] = "123456789";
    EXPECT_EQ(uint32_t(m_caller.CallFunc("crc32", 0, data, 9u)), 0xCBF43926u);
    ASSERT_TRUE(m_caller.DllLoad(ZlibName()));
    EXPECT_EQ(uint32_t(m_caller.CallFunc("crc32", 0, data, 9u)), 0xCBF43926u);
    EXPECT_EQ(m_caller.LookupCount(), 2u);
}

// A failed look-up is not remembered: each call with the missing name counts one. A real name
// still resolves afterwards.
TEST_F(CdeclCaller, UnknownNameReturnsZeroAndIsNotCached) {
    EXPECT_EQ(m_caller.CallFunc("no_such_function", 1, 2, 3), 0);
    EXPECT_EQ(m_caller.CallFunc("no_such_function", 1, 2, 3), 0);
    EXPECT_EQ(m_caller.LookupCount(), 2u);
    const char data[] = "123456789";
    EXPECT_EQ(uint32_t(m_caller.CallFunc("crc32", 0, data, 9u)), 0xCBF43926u);
}

// Unload succeeds once; a second unload finds nothing loaded and returns false. Calls return 0
// until DllLoad succeeds again.
TEST_F(CdeclCaller, UnloadEndsCallsUntilTheNextLoad) {
    const char data[] = "123456789";
    EXPECT_TRUE(m_caller.DllUnload());
    EXPECT_FALSE(m_caller.DllUnload());
    EXPECT_EQ(m_caller.CallFunc("crc32", 0, data, 9u), 0);
    ASSERT_TRUE(m_caller.DllLoad(ZlibName()));
    EXPECT_EQ(uint32_t(m_caller.CallFunc("crc32", 0, data, 9u)), 0xCBF43926u);
}

// With no library loaded, CallFunc returns 0 without looking anything up. The count therefore
// stays at 0, and the null buffer reaches no function.
TEST(CdeclCallerLoad, MissingLibraryFailsAndNothingIsCalled) {
    cCDECL caller;
    EXPECT_FALSE(caller.DllLoad("velmora_no_such_library_1"));
    EXPECT_FALSE(caller.DllUnload());
    EXPECT_EQ(caller.CallFunc("crc32", 0, nullptr, 0u), 0);
    EXPECT_EQ(caller.LookupCount(), 0u);
}

// ---- the seam's call path and the wrappers, with functions of our own ------------------------

intptr_t Weigh0() { return 7; }
// Each argument lands on its own decimal digit, so a swapped or dropped argument changes the
// result: with 1 to 4, Weigh4 gives 1 + 20 + 300 + 4000 = 4321.
intptr_t Weigh1(intptr_t a) { return a; }
intptr_t Weigh2(intptr_t a, intptr_t b) { return a + 10 * b; }
intptr_t Weigh3(intptr_t a, intptr_t b, intptr_t c) { return a + 10 * b + 100 * c; }
intptr_t Weigh4(intptr_t a, intptr_t b, intptr_t c, intptr_t d) { return a + 10 * b + 100 * c + 1000 * d; }
intptr_t Weigh5(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e;
}

// The table is indexed by argument count: kWeigh[n] takes exactly n arguments, and kWeighed[n] is
// its result for the arguments 1 to n.
void* const kWeigh[] = {reinterpret_cast<void*>(&Weigh0), reinterpret_cast<void*>(&Weigh1),
                        reinterpret_cast<void*>(&Weigh2), reinterpret_cast<void*>(&Weigh3),
                        reinterpret_cast<void*>(&Weigh4), reinterpret_cast<void*>(&Weigh5)};
const intptr_t kWeighed[] = {7, 1, 21, 321, 4321, 54321};

TEST(CallWithArgs, PassesArgumentsInOrder) {
    const intptr_t args[] = {1, 2, 3, 4, 5};
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE(n);
        // Starting at 99 shows that CallWithArgs writes lastError on each call, and these
        // functions leave it at 0.
        uint32_t lastError = 99;
        EXPECT_EQ(plat::CallWithArgs(kWeigh[n], args, n, lastError), kWeighed[n]);
        EXPECT_EQ(lastError, 0u);
    }
}

// Counts 6 and -1 fall outside 0 to 5, so WrapCallback yields 0 instead of a wrapper.
TEST(CdeclCallerWrap, WrapperForwardsEveryArgumentCount) {
    cCDECL caller;
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const uintptr_t wrapper = caller.WrapCallback(reinterpret_cast<uintptr_t>(kWeigh[n]), n);
        ASSERT_NE(wrapper, 0u);
        const intptr_t args[] = {1, 2, 3, 4, 5};
        uint32_t lastError = 0;
        EXPECT_EQ(plat::CallWithArgs(reinterpret_cast<void*>(wrapper), args, n, lastError), kWeighed[n]);
    }
    EXPECT_EQ(caller.WrapCallback(reinterpret_cast<uintptr_t>(kWeigh[0]), 6), 0u);
    EXPECT_EQ(caller.WrapCallback(reinterpret_cast<uintptr_t>(kWeigh[0]), -1), 0u);
}

TEST(CdeclCallerWrap, ObjectsHoldTheirOwnWrappersAndGiveThemBack) {
    const intptr_t args[] = {1, 2, 3};
    uint32_t lastError = 0;
    {
        // Every wrapper of the program can be held at once, each by its own object.
        std::vector<std::unique_ptr<cCDECL>> holders;
        std::vector<uintptr_t> wrappers;
        // Holders are added until one can get no wrapper; that last holder stays in the vector
        // without one. The target depends on the vector size. The first holder (size 1) wraps
        // Weigh3, which gives 321 for 1, 2, 3. The second wraps Weigh2, which reads only 1 and 2
        // and gives 21. This matches kWeighed[(i + 1) % 2 + 2].
        for (;;) {
            holders.push_back(std::make_unique<cCDECL>());
            const uintptr_t w =
                holders.back()->WrapCallback(reinterpret_cast<uintptr_t>(kWeigh[holders.size() % 2 + 2]), 3);
            if (!w)
                break;
            wrappers.push_back(w);
        }
        ASSERT_GE(wrappers.size(), 2u);
        for (size_t i = 0; i < wrappers.size(); ++i)
            EXPECT_EQ(plat::CallWithArgs(reinterpret_cast<void*>(wrappers[i]), args, 3, lastError),
                      kWeighed[(i + 1) % 2 + 2]);
    }
    // Released with their objects: a new object finds one free again.
    cCDECL later;
    // Leaving the block destroyed every holder, and a wrapper obtained here shows their slots came
    // back.
    EXPECT_NE(later.WrapCallback(reinterpret_cast<uintptr_t>(kWeigh[3]), 3), 0u);
}

// Shared() returns null when no zlib is found, and the test then skips. The lengths go in as room
// and come back as bytes written, so packedLen is reset to 64 before Compress.
TEST(ZlibLibrary, SharedLibraryCompressesAndChecks) {
    const cZlibLibrary* zlib = cZlibLibrary::Shared();
    if (!zlib)
        GTEST_SKIP() << "no zlib on this system";
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(zlib->Crc32(digits, 9), 0xCBF43926u);
    std::vector<uint8_t> packed(64), back(9);
    uint32_t packedLen = 64, backLen = 9;
    EXPECT_EQ(zlib->Compress2(packed.data(), packedLen, digits, 9, 9), 0);
    EXPECT_EQ(zlib->Uncompress(back.data(), backLen, packed.data(), packedLen), 0);
    EXPECT_EQ(backLen, 9u);
    EXPECT_EQ(std::memcmp(back.data(), digits, 9), 0);
    packedLen = 64;
    EXPECT_EQ(zlib->Compress(packed.data(), packedLen, digits, 9), 0);
}

} // namespace
