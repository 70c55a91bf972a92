/*
 * Checks TLog, which appends entries to the file GevraLOG.log. CreateLogFile makes the file in a
 * given folder, and Write then adds to it. The tests read the file back and compare it byte for
 * byte, covering line breaks, code page, the enabled switch and a file that is absent or cannot be
 * made.
 */
#include "model/base/log.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(LogTest, EntryFormat)
{
    testsupport::TempDir dir;
    TLog log;
    log.CreateLogFile(dir.path().string());
    EXPECT_EQ(log.GetFileName(), dir.file("GevraLOG.log"));
    // A new log already holds one line break, so the expected text below starts with it.
    EXPECT_EQ(testsupport::ReadFile(dir.file("GevraLOG.log")), "\r\n");

    // An entry opens with "* ", its further lines are indented by two spaces, and an empty line
    // closes it. A trailing break in the text leaves an empty last line, which still gets its
    // indent.
    const struct {
        std::string text;
        std::string entry;
    } cases[] = {
        {"Liczba przedzialow 5", "* Liczba przedzialow 5\r\n\r\n"},
        {"pierwsza\r\ndruga", "* pierwsza\r\n  druga\r\n\r\n"},
        {"jedna\r\n", "* jedna\r\n  \r\n\r\n"},
        {"a\r\nb\r\nc", "* a\r\n  b\r\n  c\r\n\r\n"},
        // Only CR ends a line; the character after it is dropped with it.
        {"x\ry\nz", "* x\r\n  \nz\r\n\r\n"},
        // Written in the system code page.
        {"Łódź", "* \xA3\xF3\x64\x9F\r\n\r\n"},
    };
    std::string expected = "\r\n";
    for (const auto& c : cases) {
        log.Write(c.text);
        expected += c.entry;
    }
    // Compares the whole file, so a Write that disturbed earlier entries would show up too.
    EXPECT_EQ(testsupport::ReadFile(log.GetFileName()), expected);

    log.SetEnabled(false);
    log.Write("ignored");
    EXPECT_EQ(testsupport::ReadFile(log.GetFileName()), expected);
    // AppendText does not heed the switch that silences Write.
    log.AppendText("still");
    EXPECT_EQ(testsupport::ReadFile(log.GetFileName()), expected + "* still\r\n\r\n");
}

TEST(LogTest, WritesOnlyToAnExistingFile)
{
    testsupport::TempDir dir;
    TLog log;
    // The folder does not exist, so the name stays bare instead of gaining a path.
    log.CreateLogFile(dir.file("no-such-folder"));
    EXPECT_EQ(log.GetFileName(), "GevraLOG.log");

    // Without CreateLogFile the bare name is looked up in the current folder.
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder goes away.
    std::filesystem::current_path(dir.path());
    log.Write("lost");
    EXPECT_FALSE(std::filesystem::exists(dir.file("GevraLOG.log")));
    testsupport::WriteFile(dir.file("GevraLOG.log"), "");
    log.Write("kept");
    std::filesystem::current_path(previous);
    EXPECT_EQ(testsupport::ReadFile(dir.file("GevraLOG.log")), "* kept\r\n\r\n");

    // A log file that cannot be created raises.
    testsupport::TempDir other;
    // A folder that bears the log's name keeps a file from being created there.
    std::filesystem::create_directory(other.file("GevraLOG.log"));
    TLog blocked;
    EXPECT_THROW(blocked.CreateLogFile(other.path().string()), EInOutError);
}
