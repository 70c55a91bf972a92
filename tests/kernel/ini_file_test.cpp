/*
 * Exercises TGIS_IniFile in memory, through SetStrings, WriteString and GetStrings, and on disk,
 * through a path given to the constructor and UpdateFile. Many checks compare the exact lines or
 * bytes that come out, so key order, first spelling, the blank line after a section, CRLF line
 * ends and the encoding are all fixed here. The disk tests write raw bytes into a temporary
 * folder, open, change and save the file, then compare its bytes or open it again.
 */
#include "kernel/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/test_support.h"

using Lines = std::vector<std::string>;

namespace {

// Starts from an empty vector, so a test can compare the complete output in one expression.
Lines Strings(const TGIS_IniFile& ini)
{
    Lines out;
    ini.GetStrings(out);
    return out;
}

} // namespace

TEST(IniFile, ParsesSectionsKeysAndValues)
{
    TGIS_IniFile ini;
    ini.SetStrings({
        "orphan=dropped", // before the first section: ignored
        "; comment",
        "  [ Main ]  ",
        "Color = 255",
        "Caption=  a = b ", // first '=' splits; value keeps its inner '='
        "no equals sign",
        "=empty key",
        "[Broken",                // not a header: no '=' so ignored
        "[Broken=still an entry", // not a header: an entry of Main
        "color=256",              // repeated key replaces
        "[Other]",
        "x=1",
    });
    // Section and key lookups ignore case, and blanks around '=' are dropped: "Color = 255" and
    // "color=256" are one key, and the later value wins.
    EXPECT_EQ(ini.ReadString("main", "COLOR", "nil"), "256");
    EXPECT_EQ(ini.ReadString("MAIN", "Caption", "nil"), "a = b");
    // A line that starts with '=' is kept, under an empty key.
    EXPECT_EQ(ini.ReadString("Main", "", "nil"), "empty key");
    EXPECT_EQ(ini.ReadString("Main", "[Broken", "nil"), "still an entry");
    EXPECT_EQ(ini.ReadString("Main", "orphan", "nil"), "nil");
    EXPECT_EQ(ini.ReadString("Other", "x", "nil"), "1");
    EXPECT_EQ(ini.ReadString("Missing", "x", "dflt"), "dflt");
    Lines sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (Lines{"Main", "Other"}));
}

TEST(IniFile, RepeatedSectionMergesIntoTheFirst)
{
    TGIS_IniFile ini;
    ini.SetStrings({"[A]", "k=1", "j=1", "[b]", "z=0", "[a]", "k=2", "m=3"});
    EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
    EXPECT_EQ(ini.ReadString("A", "j", ""), "1");
    EXPECT_EQ(ini.ReadString("A", "m", ""), "3");
    // The second "[a]" adds to "[A]": k goes from 1 to 2, j survives and m is new. One header
    // comes out, in its first spelling, with the keys sorted and an empty line closing the
    // section.
    EXPECT_EQ(Strings(ini), (Lines{"[A]", "j=1", "k=2", "m=3", "", "[b]", "z=0", ""}));
}

TEST(IniFile, OutputOrderAndFirstSpelling)
{
    TGIS_IniFile ini;
    ini.WriteString("b", "Zeta", "1");
    ini.WriteString("A", "alpha", "2");
    ini.WriteString("b", "beta", "3");
    ini.WriteString("B", "ZETA", "4");   // same section, same key
    ini.WriteString("b", "Łabędź", "5"); // Polish letters sort after L
    ini.WriteString("b", "Lis", "6");
    ini.WriteString("b", "Mysz", "7");
    EXPECT_EQ(ini.ReadString("b", "zeta", ""), "4");
    // Sections keep the order of creation, so b precedes A, while keys are sorted without regard
    // to case. "ZETA" changed the value but not the spelling "Zeta". A plain byte comparison would
    // put "Łabędź" after "Zeta", because its first UTF-8 byte is above the ASCII letters.
    EXPECT_EQ(Strings(ini),
              (Lines{"[b]", "beta=3", "Lis=6", "Łabędź=5", "Mysz=7", "Zeta=4", "", "[A]", "alpha=2", ""}));
}

TEST(IniFile, ReadSectionValuesFollowsTheWalkingOrder)
{
    TGIS_IniFile ini;
    // The expected order is whatever walking a case-insensitive TGIS_HashStringList gives after
    // the same keys were added in the same sequence, not the sorted order GetStrings uses. A
    // change to that list's walk therefore moves both sides together.
    TGIS_HashStringList reference;
    reference.CaseSensitive = false;
    for (int i = 0; i < 300; ++i) {
        const std::string key = "Key" + std::to_string(i * 31);
        ini.WriteString("S", key, std::to_string(i));
        reference.Add(key, std::to_string(i));
    }
    Lines expected;
    reference.ForEach([&](const std::string& k, const std::string& v, bool&) { expected.push_back(k + "=" + v); });
    // The old entry must be gone afterwards: the call replaces the list instead of appending to
    // it.
    Lines values{"stale"};
    ini.ReadSectionValues("s", values);
    EXPECT_EQ(values, expected);
    Lines keys{"stale"};
    ini.ReadSection("S", keys);
    EXPECT_EQ(keys.size(), 300u);
    // An unknown section must also empty the list, or the caller would take the 300 keys of "S"
    // for its own.
    ini.ReadSection("none", keys);
    EXPECT_TRUE(keys.empty());
}

TEST(IniFile, EraseSectionDropsTheReadCache)
{
    TGIS_IniFile ini;
    ini.WriteString("First", "k", "1");
    ini.WriteString("Second", "k", "2");
    EXPECT_EQ(ini.ReadString("First", "k", ""), "1"); // now cached
    // Erased in another case than it was cached under, so dropping the cache cannot depend on the
    // exact spelling.
    ini.EraseSection("FIRST");
    EXPECT_EQ(ini.ReadString("First", "k", "gone"), "gone");
    Lines sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (Lines{"Second"}));
    EXPECT_EQ(Strings(ini), (Lines{"[Second]", "k=2", ""}));

    // A section created again under the cached name is a new one.
    ini.WriteString("First", "other", "x");
    // A cache still holding the erased section would answer "1" here.
    EXPECT_EQ(ini.ReadString("First", "k", "none"), "none");
    EXPECT_EQ(ini.ReadString("First", "other", ""), "x");

    ini.EraseSection("never"); // nothing happens
    ini.DeleteKey("Second", "K");
    ini.DeleteKey("nowhere", "k");
    EXPECT_EQ(ini.ReadString("Second", "k", "deleted"), "deleted");

    EXPECT_EQ(ini.ReadString("Second", "k", "deleted"), "deleted");
    ini.Clear();
    EXPECT_EQ(ini.ReadString("First", "other", "cleared"), "cleared");
    sections.clear();
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.empty());
}

TEST(IniFile, FileRoundTripWithCrLfAndCodePage)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("layer.shp.ini");
    // LF-only line ends, blank lines and a comment; CP1250 bytes for "Łódź".
    testsupport::WriteFile(path, "lead=1\n[Layer]\nCaption=\xA3\xF3"
                                 "d\x9F\n\n; note\nb=2\n[Other]\n");
    {
        TGIS_IniFile ini(path);
        EXPECT_EQ(ini.FileName(), path);
        EXPECT_EQ(ini.ReadString("layer", "caption", ""), "Łódź");
        ini.WriteString("Other", "Z", "ź");
        ini.UpdateFile();
    }
    // The save normalises the text: the entry before the first header and the comment are gone, b
    // sorts before Caption, and line ends become CRLF. The letters stay single CP1250 bytes, the
    // new "ź" being 0x9F.
    EXPECT_EQ(testsupport::ReadFile(path), "[Layer]\r\nb=2\r\nCaption=\xA3\xF3"
                                           "d\x9F\r\n\r\n[Other]\r\nZ=\x9F\r\n\r\n");

    // Text outside the code page is written as UTF-8 rather than lost, and
    // UTF-8 reads back as it is.
    {
        TGIS_IniFile ini(path);
        ini.WriteString("Other", "Greek", "αβγ");
        ini.UpdateFile();
    }
    TGIS_IniFile again(path);
    EXPECT_EQ(again.ReadString("Other", "Greek", ""), "αβγ");
    // The Greek text moved the whole file to UTF-8, so the older CP1250 value must have been
    // converted along with it.
    EXPECT_EQ(again.ReadString("Layer", "Caption", ""), "Łódź");
}

TEST(IniFile, ByteOrderMarkIsNotPartOfTheFirstHeader)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("bom.ini");
    // Were the mark left in the text, the first line would not begin with '[' and Name would
    // belong to no section.
    testsupport::WriteFile(path, "\xEF\xBB\xBF[First]\r\nName=Zażółć\r\n");
    TGIS_IniFile ini(path);
    EXPECT_EQ(ini.ReadString("First", "Name", ""), "Zażółć");
    ini.UpdateFile();
    EXPECT_EQ(testsupport::ReadFile(path), "\xEF\xBB\xBF[First]\r\nName=Zażółć\r\n\r\n");
}

// The encoding is decided once per file and kept: what was read comes back
// in the same bytes, and text the encoding cannot hold turns the file to
// UTF-8 with a mark, so that what was written always reads back.
TEST(IniFile, ASaveKeepsTheEncodingTheFileWasReadIn)
{
    struct Case {
        const char* what;
        std::string bytes; // the value's bytes in the file
        const char* value; // as read
    };
    // 0xAF cannot start a UTF-8 character, so these bytes can only be read as CP1250, even when a
    // UTF-8 mark precedes them.
    const std::string cp1250 = "\xAF\xF3\xB3w"; // "Żółw"
    const Case cases[] = {
        {"CP1250", cp1250, "Żółw"},
        {"UTF-8", "Żółw", "Żółw"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF", ""},
        {"a mark before CP1250", "", "Żółw"},
        // CP1250 "Ół" is valid UTF-8 ("ӳ"): read as UTF-8, it must at least
        // be written back as the same bytes.
        {"CP1250 that is valid UTF-8", "\xD3\xB3", "ӳ"},
        {"ASCII", "plain", "plain"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file;
        // The two marked cases build the whole file by name, since the mark has to stand before
        // "[S]" and not in the value.
        if (std::string(c.what) == "UTF-8 with a mark")
            file = "\xEF\xBB\xBF[S]\r\nK=Żółw\r\nL=x\r\n\r\n";
        else if (std::string(c.what) == "a mark before CP1250")
            file = "\xEF\xBB\xBF[S]\r\nK=" + cp1250 + "\r\nL=x\r\n\r\n";
        else
            file = "[S]\r\nK=" + c.bytes + "\r\nL=x\r\n\r\n";
        const std::string path = dir.file("e.ini");
        testsupport::WriteFile(path, file);
        {
            TGIS_IniFile ini(path);
            EXPECT_EQ(ini.ReadString("S", "K", ""), std::string(c.value).empty() ? "Żółw" : c.value);
            // Only the ASCII value L changes, so any other differing byte after the save means
            // that K or the mark was re-encoded.
            ini.WriteString("S", "L", "y");
            ini.UpdateFile();
        }
        std::string expected = file;
        expected.replace(expected.find("L=x"), 3, "L=y");
        EXPECT_EQ(testsupport::ReadFile(path), expected);
    }
}

TEST(IniFile, AnyTextWrittenReadsBackIdentical)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("t.ini");
    // CP1250 can hold "€ and Ł" but not "αβγ" or "ӳ", so both encodings are exercised. "Ół" is the
    // delicate one: its CP1250 bytes, 0xD3 0xB3, also decode as the UTF-8 for "ӳ".
    for (const char* text : {"Ół", "Żółw", "αβγ", "plain", "€ and Ł", "ӳ"}) {
        SCOPED_TRACE(text);
        // Each text needs a new file, or the encoding chosen for the previous one would carry
        // over. Removing a path that does not exist is no error.
        std::filesystem::remove(path);
        {
            TGIS_IniFile ini(path);
            ini.WriteString("S", "A", "Łódź");
            ini.WriteString("S", "B", text);
            ini.UpdateFile();
        }
        {
            TGIS_IniFile ini(path);
            EXPECT_EQ(ini.ReadString("S", "A", ""), "Łódź");
            EXPECT_EQ(ini.ReadString("S", "B", ""), text);
            // A second save of what was read changes nothing.
            const std::string bytes = testsupport::ReadFile(path);
            ini.UpdateFile();
            EXPECT_EQ(testsupport::ReadFile(path), bytes);
        }
    }
}

// A save writes through a link to its target, keeps the permission bits
// and refuses a file that may not be written.
TEST(IniFile, ASaveKeepsLinksAndModesAndRefusesReadOnlyFiles)
{
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const std::string target = dir.file("real.ini");
    const std::string link = dir.file("link.ini");
    testsupport::WriteFile(target, "[S]\r\nK=1\r\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, link);
    {
        TGIS_IniFile ini(link);
        ini.WriteString("S", "K", "2");
        ini.UpdateFile();
    }
    // Renaming a new file over the link's own path would leave a regular file here and the target
    // unchanged.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::ReadFile(target), "[S]\r\nK=2\r\n\r\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    TGIS_IniFile ini(target);
    ini.WriteString("S", "K", "3");
    // The folder is still writable, so replacing the file by a rename would succeed despite its
    // mode; the save has to refuse by itself.
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_EQ(testsupport::ReadFile(target), "[S]\r\nK=2\r\n\r\n");
    // Neither the finished saves nor the refused one may leave a temporary file behind.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find("~tmp"), std::string::npos) << entry.path();
}

TEST(IniFile, ErasingManySectionsKeepsTheOthersInOrder)
{
    TGIS_IniFile ini;
    std::vector<std::string> erased;
    for (int i = 0; i < 2000; ++i) {
        ini.WriteString("S" + std::to_string(i), "k", std::to_string(i));
        if (i % 3 != 0)
            erased.push_back("s" + std::to_string(i)); // any case
    }
    ini.EraseSections(erased);
    Lines sections;
    ini.ReadSections(sections);
    // The kept numbers are 0, 3, ... 1998, which makes 1998 / 3 + 1 = 667.
    ASSERT_EQ(sections.size(), 667u);
    for (std::size_t i = 0; i < sections.size(); ++i)
        EXPECT_EQ(sections[i], "S" + std::to_string(3 * i));
    // S3 has moved from fourth place to second, so lookup by name must still work after the
    // sections close up.
    EXPECT_EQ(ini.ReadString("S3", "k", ""), "3");
    EXPECT_EQ(ini.ReadString("S4", "k", "none"), "none");
}

TEST(IniFile, MissingFileStartsEmptyAndUnwritableFileRaises)
{
    testsupport::TempDir dir;
    TGIS_IniFile ini(dir.file("absent.ini"));
    Lines sections;
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.empty());

    // A path in a folder that does not exist is accepted on construction; the error comes only
    // with the save.
    TGIS_IniFile bad(dir.file("no/such/folder/x.ini"));
    bad.WriteString("a", "b", "c");
    EXPECT_THROW(bad.UpdateFile(), std::system_error);

    TGIS_IniFile memoryOnly;
    memoryOnly.WriteString("a", "b", "c");
    // Without a file name there is nowhere to save, and that raises the same exception type as a
    // failed write.
    EXPECT_THROW(memoryOnly.UpdateFile(), std::system_error);
}
