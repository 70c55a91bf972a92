#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(FileIo, ReplacesWholeFilesAndLeavesNoTemporary)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("a.ini");
    ASSERT_TRUE(ReplaceFileSafely(file, std::string("one\0two", 7)));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes, std::string("one\0two", 7));
    ASSERT_TRUE(ReplaceFileSafely(file, "x"));
    ASSERT_TRUE(ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes, "x");
    EXPECT_FALSE(fs::exists(file + "~tmp"));
}

TEST(FileIo, AFailedReplaceKeepsTheOldFile)
{
    testsupport::TempDir dir;
    // A folder in the way of the rename: every step but the last succeeds.
    const std::string target = dir.file("taken");
    fs::create_directories(fs::path(target) / "inner");
    std::string error;
    EXPECT_FALSE(ReplaceFileSafely(target, "data", &error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(fs::path(target) / "inner"));
    EXPECT_FALSE(fs::exists(target + "~tmp"));
    // A missing folder fails before anything is written.
    EXPECT_FALSE(ReplaceFileSafely(dir.file("no/such/file"), "data", &error));
    std::string bytes = "kept";
    EXPECT_FALSE(ReadWholeFile(dir.file("missing"), bytes, &error));
    EXPECT_EQ(bytes, "kept");
}

TEST(FileIo, AReadOnlyFileIsRefusedUntouched)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("report.gvr");
    testsupport::WriteFile(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string error;
    EXPECT_FALSE(ReplaceFileSafely(file, "new", &error));
    EXPECT_NE(error.find("report.gvr"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(file), "old");
    EXPECT_FALSE(fs::exists(file + "~tmp"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(FileIo, AFailedSyncFailsTheReplacement)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("a.gvr");
    testsupport::WriteFile(file, "old");
    const struct {
        const char* name;
        bool folder;      // which sync fails: the folder's, else the file's
        const char* kept; // what the file holds afterwards
    } cases[] = {
        // Before the rename: the old file stays.
        {"the new file", false, "old"},
        // After it: the new bytes are in place but may not outlive a crash,
        // so the replacement is no success.
        {"the folder", true, "new"},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(file, "old");
        std::vector<std::string> synced;
        DiskSyncOverride failing([&](const std::string& path, int) {
            synced.push_back(path);
            return fs::is_directory(path) == c.folder ? EIO : 0;
        });
        std::string error;
        EXPECT_FALSE(ReplaceFileSafely(file, "new", &error)) << c.name;
        EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(testsupport::ReadFile(file), c.kept) << c.name;
        EXPECT_FALSE(fs::exists(file + "~tmp")) << c.name;
        EXPECT_EQ(synced.size(), c.folder ? 2u : 1u) << c.name;
    }
    // Without the override, the plain fsync succeeds.
    EXPECT_TRUE(ReplaceFileSafely(file, "third"));
    EXPECT_EQ(testsupport::ReadFile(file), "third");
}

// Without the sync a file is still replaced whole and a read-only one
// refused; nothing is synced.
TEST(FileIo, WithoutSyncAFileIsStillReplacedWhole)
{
    testsupport::TempDir dir;
    int syncs = 0;
    const DiskSyncOverride counting([&](const std::string&, int) {
        ++syncs;
        return 0;
    });
    const std::string file = dir.file("img.JGW");
    testsupport::WriteFile(file, "an older, longer text");
    EXPECT_TRUE(ReplaceFileSafely(file, "new", nullptr, false));
    EXPECT_EQ(testsupport::ReadFile(file), "new");
    EXPECT_FALSE(fs::exists(file + "~tmp"));
    fs::permissions(file, fs::perms::owner_read);
    std::string error;
    EXPECT_FALSE(ReplaceFileSafely(file, "newer", &error, false));
    EXPECT_EQ(testsupport::ReadFile(file), "new");
    EXPECT_EQ(syncs, 0);
    // The default still syncs the file and its folder.
    EXPECT_TRUE(ReplaceFileSafely(dir.file("a.gvr"), "x"));
    EXPECT_EQ(syncs, 2);
}

} // namespace
