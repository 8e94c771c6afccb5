// The zlib1.dll that ships in the release zip, beside this program and loaded instead of any copy
// the system has: the probe reads its crc32 and finds the caller-cleans convention it was built
// with, and the readers' and writer's zlib calls go through it.
#include "formats/zlib_detect.h"
#include "formats/zlib_library.h"
#include "platform/library.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, n);
}

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

TEST(ReleaseZlib, DetectionFindsTheCopyBesideTheProgram) {
    sZlibInfo info;
    ASSERT_TRUE(DetectZlib(info, false));
    EXPECT_EQ(info.name, "zlib1.dll");
    EXPECT_EQ(info.number, 2);
    EXPECT_TRUE(info.hasCompress2);
    EXPECT_TRUE(info.isCdecl) << "MinGW's zlib is built caller-cleans";
    HMODULE zlib = ::LoadLibraryA("zlib1.dll");
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(Lower(ModulePath(zlib)), Lower(Folder(ModulePath(nullptr)) + "\\zlib1.dll"))
        << "a system copy was loaded, not the one the zip ships";
    ::FreeLibrary(zlib);
}

TEST(ReleaseZlib, ProbeReadsCrc32AndFindsItsReturn) {
    if (!plat::CallingConventionMatters())
        GTEST_SKIP() << "one calling convention on this machine";
    HMODULE zlib = ::LoadLibraryA("zlib1.dll");
    ASSERT_NE(zlib, nullptr);
    void* crc = reinterpret_cast<void*>(::GetProcAddress(zlib, "crc32"));
    ASSERT_NE(crc, nullptr);
    uint8_t code[4096];
    const size_t n = plat::ReadCode(crc, code, sizeof code);
    EXPECT_GT(n, 16u);
    EXPECT_LE(n, sizeof code);
    EXPECT_EQ(ClassifyCallingConvention(code, n), eCallingConvention::Cdecl);
    ::FreeLibrary(zlib);
}

TEST(ReleaseZlib, CallsGoThroughItAndKeepWorking) {
    const cZlibLibrary* zlib = cZlibLibrary::Shared();
    ASSERT_NE(zlib, nullptr);
    EXPECT_TRUE(zlib->IsCdecl());
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Many calls: a convention misjudged by the probe would show as a drifting stack.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(zlib->Crc32(digits, 9), 0xCBF43926u) << "call " << i;
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("velmora "[i % 8]);
    std::vector<uint8_t> packed(6000), back(text.size());
    uint32_t packedLen = uint32_t(packed.size()), backLen = uint32_t(back.size());
    ASSERT_EQ(zlib->Compress2(packed.data(), packedLen, text.data(), uint32_t(text.size()), 9), 0);
    EXPECT_LT(packedLen, 200u);
    ASSERT_EQ(zlib->Uncompress(back.data(), backLen, packed.data(), packedLen), 0);
    EXPECT_EQ(back, text);
    packedLen = uint32_t(packed.size());
    EXPECT_EQ(zlib->Compress(packed.data(), packedLen, text.data(), uint32_t(text.size())), 0);
    // A buffer too small is zlib's Z_BUF_ERROR, reported, not a crash.
    backLen = 10;
    EXPECT_EQ(zlib->Uncompress(back.data(), backLen, packed.data(), packedLen), -5);
}

} // namespace
