#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
