/*
 * Checks how stored GIS paths are made relative and absolute, how names are derived from them, and
 * how storage descriptors are read. Most tests walk a table through one or more functions and
 * print the row's input on failure, so a new rule usually means a new row. Tests that need real
 * files create them in a temporary folder first, because the results depend on what exists on
 * disk.
 */
#include "kernel/gis_paths.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "kernel/gis_storage.h"
#include "platform/path_compat.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(GisPaths, RelativeTable)
{
    const struct {
        const char* base;
        const char* path;
        // Each base folder below the common part becomes one "../": from
        // /GevraNowhere/Maps/deep/er to /GevraNowhere/a.shp three have to be left, giving
        // ../../../a.shp. Drive letters are dropped from the result, and when even the first
        // folder differs the full path comes back. URLs and storage texts are returned unchanged.
        const char* expected;
    } cases[] = {
        {"C:\\GevraNowhere\\Maps", "C:\\GevraNowhere\\Other\\a.shp", "../Other/a.shp"},
        {"C:\\GevraNowhere\\Maps", "D:\\x.shp", "/x.shp"}, // only the root in common
        {"C:\\GevraNowhere\\Maps\\", "c:\\GevraNowhere\\Maps\\sub\\\\a.shp", "sub/a.shp"},
        {"/GevraNowhere/Maps", "/GevraNowhere/Mapsx/a.shp", "../Mapsx/a.shp"},
        {"/GevraNowhere/Maps/deep/er", "/GevraNowhere/a.shp", "../../../a.shp"},
        {"/GevraNowhere/maps", "/GevraNowhere/Maps/a.shp", "../Maps/a.shp"}, // names compare with case
        {"/gevranowhere/maps", "/GevraNowhere/Maps/a.shp", "/GevraNowhere/Maps/a.shp"},
        {"/GevraNowhere/Maps", "http://server/a.shp", "http://server/a.shp"},
        {"/GevraNowhere/Maps", "Storage=Native\\nADO=Provider=x", "Storage=Native\\nADO=Provider=x"},
        {"/GevraNowhere/Maps", "a\rb", "a\rb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GisPathRelative(c.base, c.path), c.expected) << c.base << " | " << c.path;
}

TEST(GisPaths, AbsoluteAgainstAnExistingBase)
{
    testsupport::TempDir dir;
    const std::string base = dir.path().string();
    fs::create_directories(dir.path() / "Maps");
    testsupport::WriteFile((dir.path() / "Maps" / "Roads.SHP").string(), "x");
    const std::string parent = dir.path().parent_path().string();
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"a.shp?x=1", base + "/a.shp?x=1"},
        {"..\\other\\b.shp", parent + "/other/b.shp"},
        {"C:\\abs\\c.shp", "/abs/c.shp"},
        {"sub\\\\.\\x.shp", base + "/sub/x.shp"},
        {"maps\\roads.shp", base + "/Maps/Roads.SHP"}, // found without regard to case
        {"Maps/Roads.SHP", base + "/Maps/Roads.SHP"},
        {"", ""},
        {"ftp://host/a.shp", "ftp://host/a.shp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GisPathAbsolute(base, c.path), c.expected) << c.path;
    // A base that is no folder: read against the current folder.
    EXPECT_EQ(GisPathAbsolute(base + "/missing", "r.shp"), GisGetCurrentDir() + "/r.shp");
    // Round trip through a stored relative path.
    std::string rel = GisPathRelative(base + "/Maps", base + "/Maps/Roads.SHP");
    EXPECT_EQ(rel, "Roads.SHP");
    EXPECT_EQ(GisPathAbsolute(base + "/Maps", rel), base + "/Maps/Roads.SHP");
}

// A Linux name may hold a backslash or begin like a drive: a path that
// names a file (or a new file in a folder) exactly as it stands is taken
// so, before the stored-path reading splits or drops it.
TEST(GisPaths, NamesThatExistAreTakenAsTheyStand)
{
    testsupport::TempDir dir;
    const std::string base = dir.path().string();
    // "a\\b" has its twin "a/b", which the name as it stands must win over;
    // "d\\e" has none, so nothing found under the stored reading can stand
    // in for the name itself.
    for (const char* folder : {"a\\b", "d\\e", "C:", "proj "})
        fs::create_directories(dir.path() / folder);
    fs::create_directories(dir.path() / "a" / "b");
    for (const char* plik : {"a\\b/x.shp", "a/b/x.shp", "d\\e/x.shp", "C:/x.shp", "proj /x.shp"})
        testsupport::WriteFile(base + "/" + plik, "x");
    const struct {
        // The base is empty where the path is already full. In the last row nothing below the base
        // is named C:\a\b\x.shp, so the stored reading applies: the drive is dropped and the
        // result is /a/b/x.shp, outside the base.
        std::string base, path, expected;
    } cases[] = {
        {"", base + "/a\\b/x.shp", base + "/a\\b/x.shp"},
        {base, "a\\b/x.shp", base + "/a\\b/x.shp"},
        {base, "C:/x.shp", base + "/C:/x.shp"},
        {"", base + "/C:/x.shp", base + "/C:/x.shp"},
        {"", base + "/proj /x.shp", base + "/proj /x.shp"},
        {"", base + "/a\\b/nowy.shp", base + "/a\\b/nowy.shp"}, // a file about to be made
        {"", base + "/d\\e/x.shp", base + "/d\\e/x.shp"},
        {base, "d\\e/x.shp", base + "/d\\e/x.shp"},
        {"", base + "/d\\e/nowy.shp", base + "/d\\e/nowy.shp"},
        {base, "d\\e/nowy.shp", base + "/d\\e/nowy.shp"},
        {base, "a\\c\\x.shp", base + "/a/c/x.shp"},             // nothing so named: a stored path
        {base, "C:\\a\\b\\x.shp", "/a/b/x.shp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GisPathAbsolute(c.base, c.path), c.expected) << c.base << " | " << c.path;
        // Opening a stored path must settle on the same name as resolving it, or the two could end
        // up at different files.
        EXPECT_EQ(PathOpenStored(c.base, c.path), c.expected) << c.base << " | " << c.path;
    }
    EXPECT_TRUE(GisFileExists(base + "/a\\b/x.shp"));
    EXPECT_TRUE(GisDirectoryExists(base + "/C:"));
}

TEST(GisPaths, NamesTable)
{
    const struct {
        const char* path;
        // Only the last dot of the last path part starts an extension: dir.v1/file has none, and
        // b.tar.gz loses just .gz. The backup name puts its tilde right after that dot.
        const char* withoutExt;
        const char* backup;
        const char* name;
    } cases[] = {
        {"a.ini", "a", "a.~ini", "a"},
        {"C:\\x\\Roads.shp", "C:\\x\\Roads", "C:\\x\\Roads.~shp", "Roads"},
        {"dir.v1/file", "dir.v1/file", "dir.v1/file.~", "file"},
        {"C:file", "C:file", "C:file.~", "C:file"},
        {"/a/b.tar.gz", "/a/b.tar", "/a/b.tar.~gz", "b.tar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GisPathWithoutExt(c.path), c.withoutExt) << c.path;
        EXPECT_EQ(GisBackupFileName(c.path), c.backup) << c.path;
        EXPECT_EQ(GisNameFromPath(c.path), c.name) << c.path;
    }
    EXPECT_EQ(GisPathWithoutExt("  a.b  "), "a");
    EXPECT_EQ(GisTempFileName("/m/a.shp"), "/m/a.shp~tmp");
    EXPECT_EQ(GisRemoveDbPrefix("DB.Table"), "Table");
    EXPECT_EQ(GisRemoveDbPrefix("Table"), "Table");
    EXPECT_EQ(GisRemoveDbPrefix("db." + std::string(2000, 'x')).size(), 1024u);
    // The last letter takes two bytes in UTF-8, so 1023 + 2 gives 1025 bytes: the limit counts
    // characters and must not split one.
    EXPECT_EQ(GisRemoveDbPrefix("db." + std::string(1023, 'x') + "ą").size(), 1025u); // 1024 characters
    EXPECT_EQ(GisAddDbPrefix("T"), "db.T");
}

TEST(GisPaths, FoldersAndFileAge)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("a.shp");
    testsupport::WriteFile(file, "x");
    EXPECT_EQ(GisFileFolder(file), dir.path().string() + "/");
    EXPECT_EQ(GisFileFolder(dir.file("none.shp")), "");
    EXPECT_TRUE(GisDirectoryExists(dir.path().string()));
    EXPECT_FALSE(GisDirectoryExists(""));
    EXPECT_FALSE(GisDirectoryExists(file));

    // The current folder belongs to the whole process, so it is remembered here and compared after
    // the leave call; a folder left changed would affect tests that run later.
    std::string before = GisGetCurrentDir();
    std::string saved = GisEnterFileFolder(file);
    EXPECT_EQ(saved, before);
    EXPECT_EQ(fs::canonical(GisGetCurrentDir()), fs::canonical(dir.path()));
    EXPECT_EQ(GisExpandFileName("b.shp"), GisGetCurrentDir() + "/b.shp");
    GisLeaveFileFolder(saved);
    EXPECT_EQ(GisGetCurrentDir(), before);
    // Entering the folder of a missing file returns an empty text, which the leave call accepts,
    // so callers can pair the two without checking.
    EXPECT_EQ(GisEnterFileFolder(dir.file("none.shp")), "");
    GisLeaveFileFolder(""); // does nothing

    // The age is the modification time in local days since 1899-12-30.
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    // The clock is shifted to local time, turned into days and moved by 25569, the number of days
    // from 1899-12-30 to 1970-01-01. Local noon on 1970-01-01 would give 25569.5.
    double days = static_cast<double>(now + local.tm_gmtoff) / 86400.0 + 25569.0;
    EXPECT_NEAR(GisFileAge(file), days, 60.0 / 86400);
    EXPECT_EQ(GisFileAge(dir.file("none")), -1);
}

TEST(GisStorage, DescriptorsTable)
{
    testsupport::TempDir dir;
    const std::string descriptor = dir.file("Layer.ORVLS");
    // ADO stands in a foreign section and must be ignored, or the file would count as kind 1
    // instead of 2. Blanks around a key or value and the line starting with a semicolon must do no
    // harm.
    testsupport::WriteFile(descriptor, "[Other]\r\nADO=no\r\n[orvemark layer]\r\n; note\r\n DriverName = Interbase \r\n"
                                       "Layer=Roads\r\n");
    const struct {
        std::string text;
        bool noFiles;
        // An ADO entry gives 1, a DriverName entry 2 and neither of them 0; a blank Storage value
        // gives 0 even with ADO present. A missing .orvls file counts as 1, unless noFiles is set,
        // which makes it 0.
        int kind;
        bool descriptor;
    } cases[] = {
        {"Storage=PixelStore\\nADO=Provider=SQLOLEDB", false, 1, true},
        {"Storage=PixelStore\r\nDriverName=x", false, 2, true},
        {"Storage= \\nADO=x", false, 0, false},
        {"Storage=PixelStore", false, 0, true},
        {dir.file("missing.orvls"), false, 1, false},
        {dir.file("missing.orvls"), true, 0, false},
        {descriptor, false, 2, false},
        {dir.file("a.shp"), false, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GisStorageType(c.text, nullptr, c.noFiles), c.kind) << c.text;
        EXPECT_EQ(GisIsStorageDescriptor(c.text), c.descriptor) << c.text;
    }
    std::string value;
    // Returns the storage kind and hands the value back through the last argument. The key matches
    // without regard to case, and blanks around the value are trimmed.
    EXPECT_EQ(GisStorageParam(descriptor, "layer", value), 2);
    EXPECT_EQ(value, "Roads");
    EXPECT_EQ(GisStorageParam("Storage=X\\nLayer= Rivers \\nADO=c", "Layer", value), 1);
    EXPECT_EQ(value, "Rivers");
    TGIS_StorageLines lines;
    GisStorageType("Storage=X\\nPath=C:\\\\maps", &lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].second, "C:\\maps"); // an escaped backslash is one backslash
}

} // namespace
