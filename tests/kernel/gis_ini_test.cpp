/*
 * Checks the layer configuration kept in an ini file: section names and counting, typed values,
 * saving with a backup, and the paths of bitmaps and symbols. A value is written to the selected
 * section in memory and reaches the disk only through Save, while Reload replaces the memory with
 * the file. Typed readers take a default, which they return for a missing key or the text nil.
 * Tests that need files work in temporary folders of their own; an empty path gives a
 * configuration that lives in memory only.
 */
#include "kernel/gis_ini.h"

#include <gtest/gtest.h>
#include <system_error>
#include <gmock/gmock.h>

#include <QImage>

#include <filesystem>

#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/gis_units.h"
#include "kernel/ini_file.h"
#include "kernel/symbols.h"
#include "platform/errors.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Writes a 2 by 2 picture, always in PNG format whatever the extension, so sub/a.bmp below holds
// PNG data too. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void WritePng(const std::string& path)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

TEST(GisIni, SectionNames)
{
    // The first number is joined directly to the name and the second follows a space; a zero adds
    // nothing, so (2, 3) gives "Orvemark Layer2 3". Too large a first number gives an empty name,
    // while a negative one, or 999999 as the second, raises an assertion.
    TGIS_Ini ini(nullptr, "");
    EXPECT_EQ(ini.GetLayerSection(0, 0), "Orvemark Layer");
    EXPECT_EQ(ini.GetLayerSection(0, 1), "Orvemark Layer 1");
    EXPECT_EQ(ini.GetLayerSection(0, 12), "Orvemark Layer 12");
    EXPECT_EQ(ini.GetLayerSection(2, 0), "Orvemark Layer2");
    EXPECT_EQ(ini.GetLayerSection(2, 3), "Orvemark Layer2 3");
    EXPECT_EQ(ini.GetLayerSection(1000000, 0), "");
    EXPECT_THROW(ini.GetLayerSection(-1, 0), EAssertionFailed);
    EXPECT_THROW(ini.GetLayerSection(0, 999999), EAssertionFailed);
}

// Sections 0, 1 and 3: two count, erasing stops at the gap and leaves 3.
TEST(GisIni, CountsAndErasesConsecutiveSections)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("roads.shp.ini");
    testsupport::WriteFile(path, "[Orvemark Layer]\r\nCaption=Roads\r\n\r\n"
                                 "[Orvemark Layer 1]\r\nStyle=a\r\n\r\n"
                                 "[Orvemark Layer 3]\r\nStyle=c\r\n");
    TGIS_Ini ini(nullptr, path);
    EXPECT_EQ(ini.SectionCount(), 2);
    EXPECT_TRUE(ini.SelectSection(1));
    EXPECT_EQ(ini.CurrentSection(), "Orvemark Layer 1");
    EXPECT_FALSE(ini.SelectSection(2));
    EXPECT_EQ(ini.CurrentSection(), "Orvemark Layer 2"); // selected all the same
    // Selecting and counting are not changes, even when the selected section does not exist.
    EXPECT_FALSE(ini.Modified());

    // Section 0 is kept. Section 1 goes, the missing 2 ends the run, and 3 is never reached, which
    // leaves a count of 1.
    ini.EraseExtraSections();
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.CountSections(), 1);
    ini.SelectSection(3);
    EXPECT_EQ(ini.ReadString("Style", ""), "c");
    ini.SelectSection(0);
    EXPECT_EQ(ini.ReadString("Caption", ""), "Roads");

    // A section that exists without keys ends the count.
    TGIS_Ini other(nullptr, "");
    // Sets the lines directly in memory. Sections 0 and 1 have keys, the bare section 2 stops the
    // count, and so 3 is not counted although it has one.
    other.File().SetStrings(
        {"[Orvemark Layer]", "A=1", "[Orvemark Layer 1]", "B=2", "[Orvemark Layer 2]", "[Orvemark Layer 3]", "C=3"});
    EXPECT_EQ(other.CountSections(), 2);

    // A file that does not exist is not an error: it reads as a configuration without sections.
    TGIS_Ini empty(nullptr, dir.file("none.ini"));
    EXPECT_EQ(empty.SectionCount(), 0);
    EXPECT_FALSE(empty.SelectSection(0));
    EXPECT_EQ(empty.CurrentSection(), "Orvemark Layer");
}

TEST(GisIni, NilAndMissingKeysKeepTheCurrentValue)
{
    TGIS_Ini ini(nullptr, "");
    ini.File().SetStrings({"[Orvemark Layer]", "Line.Width=nil", "Line.Color=nil", "Caption=nil", "Bad=abc"});
    ini.SetLayer(nullptr);
    // ReadValue gives the stored text itself and uses nil for a missing key, so the two cases look
    // the same to its callers.
    EXPECT_EQ(ini.ReadValue("Line.Width"), "nil");
    EXPECT_EQ(ini.ReadValue("Missing"), "nil");
    EXPECT_EQ(ini.ReadInteger("Line.Width", 17), 17);
    EXPECT_EQ(ini.ReadInteger("Missing", 17), 17);
    // Text that is not a number is treated like a missing key: the default comes back and nothing
    // is thrown.
    EXPECT_EQ(ini.ReadInteger("Bad", 17), 17);
    EXPECT_EQ(ini.ReadColor("Line.Color", 0), 0u);
    EXPECT_EQ(ini.ReadString("Caption", "keep"), "keep");
    EXPECT_EQ(ini.ReadBoolean("line.width", true), true); // keys ignore case
}

TEST(GisIni, TypedValuesRoundTrip)
{
    TGIS_Ini ini(nullptr, "");
    ini.WriteString("Text", "first line\nsecond C:\\path");
    ini.WriteInteger("Int", -268435455);
    ini.WriteFloat("Float", 2.5);
    ini.WriteBoolean("Bool", true);
    ini.WriteColor("Color", 0x010101);
    ini.WriteLabelPosition("Position", TGIS_LabelPositions{gisLabelPositionUpLeft, gisLabelPositionFlow});
    ini.WriteFontStyle("Font", fsBold);
    ini.WriteDormantMode("Dormant", gisDormantAggressive);
    TGIS_Units units(gisUnitsTypeLinkSears);
    ini.WriteUnits("Units", units);
    EXPECT_TRUE(ini.Modified());

    // Stored escaped once.
    EXPECT_EQ(ini.File().ReadString("Orvemark Layer", "Text", ""), "first line\\nsecond C:\\\\path");
    // Colours are stored as hexadecimal after a dollar sign, without leading zeros: 0x010101
    // becomes $10101.
    EXPECT_EQ(ini.ReadValue("Color"), "$10101");
    EXPECT_EQ(ini.ReadValue("Units"), "LINKSERAS");

    // Line breaks do not come back byte for byte: the single line feed written above is read as
    // carriage return and line feed. The doubled backslash is reduced to one again.
    EXPECT_EQ(ini.ReadString("Text", ""), "first line\r\nsecond C:\\path");
    EXPECT_EQ(ini.ReadInteger("Int", 0), -268435455);
    EXPECT_EQ(ini.ReadFloat("Float", 0), 2.5);
    EXPECT_TRUE(ini.ReadBoolean("Bool", false));
    EXPECT_EQ(ini.ReadColor("Color", 0), 0x010101u);
    // Two positions in the set make two bits: 0x0200 + 0x0001.
    EXPECT_EQ(ini.ReadLabelPosition("Position", {}).ToBits(), 0x0201);
    EXPECT_EQ(ini.ReadFontStyle("Font", 0), fsBold);
    EXPECT_EQ(ini.ReadDormantMode("Dormant", gisDormantOff), gisDormantAggressive);
    TGIS_Units read;
    EXPECT_EQ(ini.ReadUnits("Units", read).UnitsType(), gisUnitsTypeLinkSears);
}

TEST(GisIni, SaveKeepsOneBackupOfThePreviousFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("roads.shp.ini");
    const std::string backup = dir.file("roads.shp.~ini");

    TGIS_Ini ini(nullptr, path);
    // Save does nothing without a change, so merely opening a configuration never creates its
    // file.
    ini.Save(); // nothing written while unmodified
    EXPECT_FALSE(fs::exists(path));

    ini.WriteString("Caption", "first");
    ini.Save();
    EXPECT_FALSE(ini.Modified());
    EXPECT_TRUE(fs::exists(path));
    // The first save had no earlier file to keep, so there is no backup yet.
    EXPECT_FALSE(fs::exists(backup));
    const std::string first = testsupport::ReadFile(path);
    EXPECT_NE(first.find("Caption=first\r\n"), std::string::npos);

    ini.WriteString("Caption", "second");
    ini.Save();
    ini.WriteString("Caption", "third");
    ini.Save();
    EXPECT_NE(testsupport::ReadFile(path).find("Caption=third"), std::string::npos);
    // Each save keeps the file it replaces. After the third one the backup holds the second text,
    // and the first is gone.
    EXPECT_NE(testsupport::ReadFile(backup).find("Caption=second"), std::string::npos);
    // No temporary file is left beside them.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++files;
    // Just the configuration and its backup.
    EXPECT_EQ(files, 2);

    // Reload reads the file again and drops what was not saved.
    ini.WriteString("Caption", "unsaved");
    ini.Reload();
    EXPECT_EQ(ini.ReadString("Caption", ""), "third");
}

// A file that can no longer be read leaves the configuration as it was and
// says so; a backup that cannot be copied whole leaves the previous one.
TEST(GisIni, FailedReloadAndBackupKeepWhatWasThere)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("a.ini");
    TGIS_Ini ini(nullptr, path);
    ini.WriteString("Caption", "first");
    ini.Save();
    ini.WriteString("Caption", "second");
    ini.Save();
    // Two saves were needed to get a backup at all; its full text is kept to compare byte for byte
    // later.
    const std::string backup = testsupport::ReadFile(dir.file("a.~ini"));
    ASSERT_NE(backup.find("Caption=first"), std::string::npos);

    // The copy of the backup cannot be made: the old backup stays whole.
    fs::create_directory(dir.file("a.~ini.~tmp"));
    // A folder stands where the temporary copy would go, and the entry inside keeps it from being
    // removed as an empty one. The backup step fails, yet Save goes on and writes the new text.
    fs::create_directory(dir.file("a.~ini.~tmp/blocker"));
    ini.WriteString("Caption", "third");
    ini.Save();
    EXPECT_EQ(testsupport::ReadFile(dir.file("a.~ini")), backup);
    EXPECT_NE(testsupport::ReadFile(path).find("Caption=third"), std::string::npos);

    fs::remove(path);
    // A folder in place of the file makes the path exist but not readable as a file, which is
    // different from a missing file.
    fs::create_directory(path);
    EXPECT_THROW(ini.Reload(), std::system_error);
    // The values in memory survive the failed reload, and the object can still be read and written
    // afterwards.
    EXPECT_EQ(ini.ReadString("Caption", ""), "third");
    ini.WriteString("Caption", "fourth");
    EXPECT_EQ(ini.ReadString("Caption", ""), "fourth");
}

TEST(GisIni, SaveFailureKeepsModifiedAndThePreviousFile)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("gone");
    fs::create_directories(folder);
    TGIS_Ini ini(nullptr, folder + "/a.ini");
    ini.WriteString("Caption", "x");
    // The folder goes after the object was made, so that only Save meets the failure.
    fs::remove_all(folder);
    // The expected part stops before the closing quote, so a file name that continues after a.ini
    // matches as well.
    EXPECT_THAT([&] { ini.Save(); }, testing::ThrowsMessage<std::system_error>(
                                         testing::HasSubstr("Cannot create file \"" + folder + "/a.ini")));
    // The change still counts as unsaved, so a later Save will try again.
    EXPECT_TRUE(ini.Modified());
}

TEST(GisIni, PicturePathsAreStoredRelativeWithSlashes)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "sub");
    WritePng(dir.file("near.png"));
    WritePng(dir.file("sub/a.png"));
    // A second folder beside the first, so far.png lies outside the configuration's folder, one
    // level up and down again.
    testsupport::TempDir elsewhere;
    WritePng(elsewhere.file("far.png"));

    const std::string path = dir.file("roads.shp.ini");
    {
        // This scope ends before the file is read, and a new object does the reading, so the paths
        // really pass through the disk.
        TGIS_Ini ini(nullptr, path);
        for (const auto& [key, file] :
             {std::pair{"Near", dir.file("near.png")}, std::pair{"Sub", dir.file("sub/a.png")},
              std::pair{"Far", elsewhere.file("far.png")}}) {
            TGIS_Bitmap bitmap;
            // Loading from a file gives the bitmap the name that WriteBitmap stores.
            bitmap.LoadFromFile(file);
            ini.WriteBitmap(key, &bitmap);
        }
        // No bitmap is stored as an empty value, not as nil.
        ini.WriteBitmap("None", nullptr);
        ini.Save();
    }
    const std::string text = testsupport::ReadFile(path);
    EXPECT_NE(text.find("Near=near.png\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Sub=sub/a.png\r\n"), std::string::npos) << text;
    // Another folder under the same parent is reached by climbing.
    EXPECT_NE(text.find("Far=../" + elsewhere.path().filename().string() + "/far.png\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("None=\r\n"), std::string::npos) << text;

    TGIS_Ini ini(nullptr, path);
    for (const auto& [key, file] : {std::pair{"Near", dir.file("near.png")}, std::pair{"Sub", dir.file("sub/a.png")},
                                    std::pair{"Far", elsewhere.file("far.png")}}) {
        std::unique_ptr<TGIS_Bitmap> bitmap = ini.ReadBitmap(key, nullptr);
        ASSERT_NE(bitmap, nullptr) << key;
        // Reading turns the relative text back into the full path, for Far as well, without any
        // ../ left in it.
        EXPECT_EQ(bitmap->FileName(), file);
    }
    EXPECT_EQ(ini.ReadBitmap("None", nullptr), nullptr);
}

// The Windows program wrote a separator as four backslashes.
TEST(GisIni, WindowsEscapedPathsResolve)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "sub");
    WritePng(dir.file("sub/a.bmp"));
    const std::string path = dir.file("roads.shp.ini");
    // The literals double each backslash: the eight in the first path are four in the file and the
    // four in the second are two. Both spellings must lead to the same picture.
    testsupport::WriteFile(path, "[Orvemark Layer]\r\n"
                                 "Area.Bitmap=sub\\\\\\\\a.bmp\r\n"
                                 "Line.Bitmap=sub\\\\a.bmp\r\n"
                                 "Marker.Bitmap=C:\\\\maps\\\\missing.bmp\r\n"
                                 "Label.Bitmap=nil\r\n");
    TGIS_Ini ini(nullptr, path);
    for (const char* key : {"Area.Bitmap", "Line.Bitmap"}) {
        EXPECT_EQ(ini.ResolvePath(ini.ReadValue(key)), dir.file("sub/a.bmp")) << key;
        std::unique_ptr<TGIS_Bitmap> bitmap = ini.ReadBitmap(key, nullptr);
        ASSERT_NE(bitmap, nullptr) << key;
        EXPECT_EQ(bitmap->Width(), 2);
    }
    // Unresolvable and nil texts pass through unchanged.
    EXPECT_EQ(ini.ResolvePath(ini.ReadValue("Marker.Bitmap")), "C:\\\\maps\\\\missing.bmp");
    EXPECT_EQ(ini.ResolvePath("nil"), "nil");
    // The part from the question mark on is set aside while the path before it is resolved, and is
    // then put back unchanged.
    EXPECT_EQ(ini.ResolvePath("sub?x=1"), dir.file("sub") + "?x=1");
    // A picture that cannot be found gives the default, here null, and does not throw.
    EXPECT_EQ(ini.ReadBitmap("Marker.Bitmap", nullptr), nullptr);
    EXPECT_EQ(ini.ReadBitmap("Label.Bitmap", nullptr), nullptr);
}

TEST(GisIni, RelativePathsCanBeSwitchedOff)
{
    testsupport::TempDir dir;
    TGIS_Ini ini(nullptr, dir.file("a.ini"));
    // Neither a.ini nor x/b.png exists; the relative path is worked out from the names alone.
    EXPECT_EQ(ini.MakeRelativePath(dir.file("x/b.png")), "x/b.png");
    ini.SetRelativePaths(false);
    EXPECT_EQ(ini.MakeRelativePath(dir.file("x/b.png")), dir.file("x/b.png"));
}

// Symbols from files are stored relative to the configuration; other
// symbols (line patterns, font characters) by their text.
TEST(GisIni, SymbolsByTextAndPath)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "pics");
    WritePng(dir.file("pics/star.png"));
    std::shared_ptr<TGIS_SymbolAbstract> line = GisSymbolList().GetSymbol("<[10W5T]>");
    std::shared_ptr<TGIS_SymbolAbstract> picture = GisSymbolList().GetSymbol(dir.file("pics/star.png"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(picture, nullptr);
    // The test depends on this flag: the picture is stored by path, while the line pattern is
    // stored by its own text.
    ASSERT_TRUE(picture->FileBased);

    TGIS_Ini ini(nullptr, dir.file("a.shp.ini"));
    ini.WriteSymbol("Line.Symbol", line.get());
    ini.WriteSymbol("Marker.Symbol", picture.get());
    ini.WriteSymbol("Area.Symbol", nullptr);
    EXPECT_EQ(ini.ReadValue("Line.Symbol"), "<[10W5T]>");
    EXPECT_EQ(ini.ReadValue("Marker.Symbol"), "pics/star.png");
    EXPECT_EQ(ini.ReadValue("Area.Symbol"), "");

    // Compares pointers, not contents: reading the stored text must lead to the very symbol object
    // obtained from the list above.
    EXPECT_EQ(ini.ReadSymbol("Line.Symbol", nullptr), line);
    EXPECT_EQ(ini.ReadSymbol("Marker.Symbol", nullptr), picture);
    EXPECT_EQ(ini.ReadSymbol("Area.Symbol", line), nullptr); // empty: no symbol
    EXPECT_EQ(ini.ReadSymbol("Missing", line), line);        // nil: the default
}

} // namespace
