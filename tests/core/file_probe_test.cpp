// What a name stands for when a load failed: the four answers velmora-img turns into its messages.
#include "platform/files.h"
#include "temp_path.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string pvWritten(const std::string& path) {
    const plat::hFile f = plat::OpenFile(path, false, true);
    EXPECT_NE(f, plat::kInvalidFile) << path;
    if (f != plat::kInvalidFile) {
        EXPECT_TRUE(plat::WriteFile(f, "text", 4));
        plat::CloseFile(f);
    }
    return path;
}

TEST(FileProbe, TellsMissingFolderAndFileApart) {
    const std::string file = pvWritten(TempPathForTest("probe_", ".txt"));
    const std::string accented = pvWritten(TempPathForTest("probe_\xC3\xA9t\xC3\xA9_", ".txt")); // wide names
    const std::string folder = ::testing::TempDir();
    struct Case {
        const char* what;
        std::string name;
        plat::eFileState want;
    };
    const Case cases[] = {
        {"a file", file, plat::eFileState::Readable},
        {"a file with a non-ASCII name", accented, plat::eFileState::Readable},
        {"no such file", file + ".gone", plat::eFileState::Missing},
        {"inside a folder that is not there", folder + "no-such-folder/x.png", plat::eFileState::Missing},
        {"a folder", folder, plat::eFileState::Directory},
        {"a folder named without its separator", folder.substr(0, folder.size() - 1), plat::eFileState::Directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plat::ProbeFile(c.name, true), c.want) << c.name;
    }
    EXPECT_TRUE(plat::DeletePath(file, true));
    EXPECT_TRUE(plat::DeletePath(accented, true));
}

TEST(FileProbe, FileHeldByAWriter) {
    const std::string path = pvWritten(TempPathForTest("probe_", ".bin"));
    const plat::hFile writer = plat::OpenFile(path, false, true);
    ASSERT_NE(writer, plat::kInvalidFile);
#ifdef _WIN32
    // Our writer shares nothing: while it holds the file, nobody can open it to read.
    EXPECT_EQ(plat::ProbeFile(path, true), plat::eFileState::Unreadable);
#else
    // POSIX files have no sharing modes: a writer does not keep readers out.
    EXPECT_EQ(plat::ProbeFile(path, true), plat::eFileState::Readable);
#endif
    plat::CloseFile(writer);
    EXPECT_EQ(plat::ProbeFile(path, true), plat::eFileState::Readable);
    EXPECT_TRUE(plat::DeletePath(path, true));
}

} // namespace
