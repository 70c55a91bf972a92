/*
 * Checks how paths stored in the Windows manner are turned into ones that open on a case-sensitive
 * file system, then an INI section reader and the text helpers for case, trimming and UTF-8
 * validity. PathFromStored only rewrites the text, PathResolveCase looks for the real spelling on
 * disk, and PathOpenStored does both against a base folder.
 */
#include "platform/path_compat.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ini_reader.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(PathCompat, StoredPathsTable)
{
    // PathFromStored turns stored into path: the drive goes, backslashes become single slashes,
    // and dots stay. Normalising then gives normal, where a ".." above the root is dropped, as in
    // "/a/b/../../../c" to "/c", but one leading a relative path is kept.
    const struct {
        const char* stored;
        const char* path;
        const char* normal;
    } cases[] = {
        {"C:\\Data\\\\Maps\\a.shp", "/Data/Maps/a.shp", "/Data/Maps/a.shp"},
        {"c:a.shp", "a.shp", "a.shp"},
        {"\\\\server\\share\\x", "/server/share/x", "/server/share/x"},
        {"..\\up/./x", "../up/./x", "../up/x"},
        {"/a/b/../../../c", "/a/b/../../../c", "/c"},
        {"a/b/", "a/b/", "a/b/"},
        {"", "", "."},
        {"1:x", "1:x", "1:x"}, // not a drive letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFromStored(c.stored), c.path) << c.stored;
        EXPECT_EQ(PathLexicallyNormal(PathFromStored(c.stored)), c.normal) << c.stored;
    }
    EXPECT_EQ(PathJoinAbsolute("/base/dir", "../x"), "/base/x");
    EXPECT_EQ(PathJoinAbsolute("/base", "/abs/./y"), "/abs/y");
    // Only '/' separates here; a backslash counts as part of a name until PathFromStored has
    // rewritten it.
    EXPECT_EQ(PathFolder("a\\b/c.shp"), "a\\b/");
    EXPECT_EQ(PathFileName("a\\b/c.shp"), "c.shp");
    EXPECT_EQ(PathExtension("a.b/c"), "");
    EXPECT_EQ(PathExtension("a/c.SHP"), ".SHP");
}

TEST(PathCompat, LooksUpNamesWithoutCase)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "Mapy" / "Łódź");
    testsupport::WriteFile((dir.path() / "Mapy" / "Łódź" / "Drogi.SHP").string(), "x");
    const std::string base = dir.path().string();
    EXPECT_EQ(PathResolveCase(base + "/mapy/ŁÓDŹ/drogi.shp"), base + "/Mapy/Łódź/Drogi.SHP");
    // If one part is not found, the whole path comes back as given; even "mapy" is not corrected
    // to "Mapy".
    EXPECT_EQ(PathResolveCase(base + "/mapy/missing.shp"), base + "/mapy/missing.shp");
    EXPECT_EQ(PathOpenStored(base, "C:\\MAPY\\łódź\\drogi.shp"), "/MAPY/łódź/drogi.shp"); // absolute: no base
    EXPECT_EQ(PathOpenStored(base + "/mapy", "Łódź\\DROGI.shp"), base + "/Mapy/Łódź/Drogi.SHP");
}

TEST(IniReader, ReadsOneSectionLikeTheWindowsReader)
{
    testsupport::TempDir dir;
    std::string file = dir.file("a.ini");
    // CP1250 bytes: "Łódź" is A3 F3 64 9F.
    testsupport::WriteFile(
        file, "[A]\r\nx=1\r\n[ orvemark LAYER ]\r\n;c=3\r\n k = \xA3\xF3\x64\x9F \r\nbare\r\n[B]\r\ny=2\r\n");
    // The section is found despite its case and the blanks inside the brackets. The line starting
    // with ';' is skipped, blanks around key and value are cut, and a line without '=' still
    // counts, with its text as the key.
    IniLines lines = ReadIniSection(file, "Orvemark Layer");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>("k", "Łódź")));
    EXPECT_EQ(lines[1].first, "bare");
    // A missing section and a missing file both give an empty list, not an error.
    EXPECT_TRUE(ReadIniSection(file, "none").empty());
    EXPECT_TRUE(ReadIniSection(dir.file("missing.ini"), "A").empty());
}

TEST(Text, FoldingAndTrimming)
{
    EXPECT_EQ(Utf8Upper("zażółć"), "ZAŻÓŁĆ");
    EXPECT_EQ(Utf8Lower("GĘŚLĄ"), "gęślą");
    EXPECT_TRUE(Utf8SameText("Łódź", "ŁÓDŹ"));
    EXPECT_LT(Utf8CompareNoCase("abc", "ABD"), 0);
    EXPECT_FALSE(AsciiSameText("ą", "Ą")); // ASCII folding leaves other letters alone
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    EXPECT_TRUE(IsValidUtf8("ąę"));
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
    // B9 can only continue a sequence, and here no lead byte precedes it.
    EXPECT_FALSE(IsValidUtf8("\xB9"));
}

} // namespace
