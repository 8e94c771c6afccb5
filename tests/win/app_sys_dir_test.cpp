// GetSysDir's buffer: 512 characters first, and one call more with the size the system asks for.
#include "app/sys_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the fake GetSystemDirectoryA reports, and the buffer sizes it was called with.
struct FakeSystem {
    std::vector<std::string> paths; // the path seen by each successive call
    bool fail = false;
    std::vector<UINT> sizes;
};
FakeSystem g_fake;

UINT WINAPI FakeGetSystemDirectoryA(LPSTR buffer, UINT size) {
    const size_t call = g_fake.sizes.size();
    g_fake.sizes.push_back(size);
    if (g_fake.fail)
        return 0;
    const std::string& path = g_fake.paths[call < g_fake.paths.size() ? call : g_fake.paths.size() - 1];
    // The system's contract: the length without terminator when it fits, else the size needed.
    if (path.size() + 1 > size)
        return static_cast<UINT>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

struct GrowthCase {
    const char* name;
    std::vector<std::string> paths;
    bool fail;
    std::string want;
    std::vector<UINT> sizes;
};

std::vector<GrowthCase> GrowthCases() {
    const std::string p511 = "C:\\" + std::string(508, 'a');
    const std::string p512 = "C:\\" + std::string(509, 'b');
    const std::string p600 = "C:\\" + std::string(597, 'c');
    return {
        {"Fits", {"C:\\windows\\system32"}, false, "C:\\windows\\system32", {512}},
        {"LongestThatFits", {p511}, false, p511, {512}},
        // 512 characters need 513 with the terminator: the second call gets n + 1 = 514.
        {"OneTooLong", {p512}, false, p512, {512, 514}},
        {"Long", {p600}, false, p600, {512, 602}},
        {"Unreadable", {""}, true, "", {512}},
        // The path grew between the calls: no path fits the buffer, so none is returned.
        {"GrewInBetween", {p600, p600 + "\\more"}, false, "", {512, 602}},
    };
}

class SysDirGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(SysDirGrowth, ReturnsThePathAfterAtMostTwoCalls) {
    const GrowthCase& c = GetParam();
    g_fake = FakeSystem{c.paths, c.fail, {}};
    EXPECT_EQ(app::GetSysDirWith(&FakeGetSystemDirectoryA), c.want);
    EXPECT_EQ(g_fake.sizes, c.sizes);
}

INSTANTIATE_TEST_SUITE_P(Cases, SysDirGrowth, ::testing::ValuesIn(GrowthCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(SysDir, MatchesTheSystemWithoutTrailingBackslash) {
    char want[MAX_PATH + 1] = {};
    const UINT n = ::GetSystemDirectoryA(want, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string got = app::GetSysDir();
    EXPECT_EQ(got, std::string(want, n));
    EXPECT_NE(got.back(), '\\');
}

} // namespace
