/*
 * Checks the small helpers for paths, files, colours, text, bitmaps, symbols, the XML serializer
 * and the text cipher, mostly against exact results. Two pieces of shared state run through the
 * tests: the program folder, set and reset by a scope guard, and the pointer to the cipher
 * library, set and cleared by hand. Questions and error boxes go to a fake UI object, created
 * before the helpers that may ask or report, and its message list is examined afterwards. MD5
 * digests are compared with the md5sum tool, and one cipher test loads a built library from disk.
 */
#include "model/sources/transakcje_library.h"
#include "model/base/utils.h"
#include "model/xml/xml_serializer.h"
#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/symbols.h"
#include "platform/errors.h"
#include "platform/program_folder.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <clocale>
#include <filesystem>

namespace {

bool Matches(const std::string& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
        .match(QString::fromStdString(text))
        .hasMatch();
}

// Points the program's folder somewhere for one test.
class ProgramFolderOverride {
public:
    explicit ProgramFolderOverride(const std::string& folder) { SetProgramFolder(folder); }
    // Sets an empty folder instead of the previous one, so overrides must not be nested: the end
    // of the inner one would also undo the outer one.
    ~ProgramFolderOverride() { SetProgramFolder({}); }
};

} // namespace

TEST(UtilsTest, PathsRelativeAndAbsolute)
{
    ProgramFolderOverride prog("/opt/Prog");
    // Each row holds an input, then the expected results of SciezkaWzgledna and
    // SciezkaBezwzgledna. Separators change only where a path is really rewritten: "mapy\\a.shp"
    // comes back untouched as a relative path but becomes "/opt/Prog/mapy/a.shp" as an absolute
    // one.
    const struct {
        std::string in, relative, absolute;
    } cases[] = {
        {"/opt/Prog/mapy/a.shp", "mapy/a.shp", "/opt/Prog/mapy/a.shp"},
        {"/OPT/prog/a.shp", "a.shp", "/OPT/prog/a.shp"}, // the folder ignoring case
        {"/opt/Prog\\mapy\\a.shp", "mapy/a.shp", "/opt/Prog\\mapy\\a.shp"},
        {"/opt/Prog2/x.shp", "/opt/Prog2/x.shp", "/opt/Prog2/x.shp"}, // sibling prefix stays
        {"/opt/Prog", "/opt/Prog", "/opt/Prog"},
        {"mapy\\a.shp", "mapy\\a.shp", "/opt/Prog/mapy/a.shp"},
        {"a.shp", "a.shp", "/opt/Prog/a.shp"},
        {"C:\\Dane\\a.shp", "C:\\Dane\\a.shp", "C:\\Dane\\a.shp"},
        {"c:/Dane/a.shp", "c:/Dane/a.shp", "c:/Dane/a.shp"},
        {"C:", "C:", "/opt/Prog/C:"}, // not a drive path
        {"\\\\serwer\\udzial\\a.shp", "\\\\serwer\\udzial\\a.shp", "\\\\serwer\\udzial\\a.shp"},
        {"\\\\?\\C:\\Dane\\a.shp", "\\\\?\\C:\\Dane\\a.shp", "\\\\?\\C:\\Dane\\a.shp"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SciezkaWzgledna(c.in), c.relative) << c.in;
        EXPECT_EQ(SciezkaBezwzgledna(c.in), c.absolute) << c.in;
    }
    // Blanks on both sides are trimmed before the separator is added, and a second call finds the
    // separator and adds nothing.
    std::string folder = "  /a/b ";
    DodajSeparatorSciezki(folder);
    EXPECT_EQ(folder, "/a/b/");
    DodajSeparatorSciezki(folder);
    EXPECT_EQ(folder, "/a/b/");
    // A blank folder must end up empty. Adding the separator after trimming would turn it into
    // "/", the root folder.
    folder = " ";
    DodajSeparatorSciezki(folder);
    EXPECT_EQ(folder, "");
}

TEST(UtilsTest, UniqueFileNameAndFolderCreation)
{
    testsupport::TempDir dir;
    ProgramFolderOverride prog(dir.path().string());
    testsupport::WriteFile(dir.file("mapa.shp"), "");
    testsupport::WriteFile(dir.file("mapa1.shp"), "");
    // With an empty folder argument the program folder is searched, here the temporary one. The
    // names mapa.shp and mapa1.shp are taken, so the counter stops at 2.
    EXPECT_EQ(UnikalnaNazwaPliku("mapa.shp", ""), dir.file("mapa2.shp"));
    // A name that is still free comes back without a number.
    EXPECT_EQ(UnikalnaNazwaPliku("inna.shp", dir.path().string()), dir.file("inna.shp"));

    FakeUiServices ui;
    // The folder exists, so no question is asked and none has to be queued first.
    EXPECT_TRUE(SprawdzFolderPliku(dir.file("mapa.shp"), true));
    // The second argument is the answer the fake gives. A refusal returns false and leaves the
    // disk untouched; the acceptance queued next creates both missing levels, nowy and nowy/a.
    ui.OczekujPytania("Podany folder nie istnieje?\rCzy chcesz go utworzyć?", false);
    EXPECT_FALSE(SprawdzFolderPliku(dir.file("nowy/a/x.shp"), true));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowy")));
    ui.OczekujPytania("Podany folder nie istnieje", true);
    EXPECT_TRUE(SprawdzFolderPliku(dir.file("nowy/a/x.shp"), true));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("nowy/a")));
    // With false as the second argument missing folders are made without asking, so no answer is
    // queued here.
    EXPECT_TRUE(SprawdzFolderPliku(dir.file("bez/pytania/x.shp"), false));
    // A folder under a file cannot be made.
    EXPECT_FALSE(SprawdzFolderPliku(dir.file("mapa.shp/x/y.shp"), false));
    // The two messages are the two questions above; neither the silent creation nor the silent
    // failure added one.
    EXPECT_TRUE(ui.Komunikaty.size() == 2u);
    // With questions enabled, a creation that fails after the user agreed is also reported, so the
    // last message is the error and not the question.
    ui.OczekujPytania("Podany folder", true);
    EXPECT_FALSE(SprawdzFolderPliku(dir.file("mapa.shp/x/y.shp"), true));
    EXPECT_NE(ui.Komunikaty.back().Tekst.find("Nie można utworzyć folderu: "), std::string::npos);
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());

    EXPECT_TRUE(Matches(DataModyfikacjiPliku(dir.file("mapa.shp")), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
    // A missing file raises an error instead of giving an empty date.
    EXPECT_THROW(DataModyfikacjiPliku(dir.file("brak.shp")), EConvertError);

    // A file that carries no version gives "?" and no exception.
    EXPECT_EQ(PobierzWersjePliku(dir.file("mapa.shp")), "?");
    EXPECT_TRUE(Matches(PobierzWersjePliku(ProgramPath()), R"(\d+\.\d+\.\d+\.\d+)"));
    // An unknown module name falls back to the version of the program itself.
    EXPECT_EQ(PobierzWersjeModulu("no-such-module"), PobierzWersjePliku(ProgramPath()));
}

TEST(UtilsTest, TextNumbersAndColours)
{
    // The process locale plays no part, whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    double v = 0;
    // Both the comma and the point are accepted as decimal separators, and a number passes through
    // as it is. Text that is no number and a null value return false.
    EXPECT_TRUE(WariantNaLiczbe(Variant("1,5"), v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(WariantNaLiczbe(Variant("-2.25"), v));
    EXPECT_EQ(v, -2.25);
    EXPECT_TRUE(WariantNaLiczbe(Variant(7), v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(WariantNaLiczbe(Variant("abc"), v));
    EXPECT_FALSE(WariantNaLiczbe(Variant::Null(), v));

    // A TColor keeps red in its lowest byte and HTML writes red first, so the bytes swap: 0x10A0FF
    // has blue 10, green A0 and red FF and becomes "#FFA010".
    EXPECT_EQ(KolorNaHTML(0x0000FF), "#FF0000");
    EXPECT_EQ(KolorNaHTML(0x10A0FF), "#FFA010");
    // clHighlight names a system colour whose value can differ between machines, so the expected
    // text is built from the resolved colour.
    const TColor rgb = GisColorToRGB(clHighlight);
    // Room for "#", six digits and the terminating zero; the masks below keep each part to two
    // digits.
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%.2X%.2X%.2X", unsigned(rgb & 0xFF), unsigned((rgb >> 8) & 0xFF),
                  unsigned((rgb >> 16) & 0xFF));
    EXPECT_EQ(KolorNaHTML(clHighlight), expected);
    EXPECT_EQ(TekstHexNaKolor("FFA010"), 0x10A0FFu);
    // Lower case is accepted and whatever follows the first six digits is ignored, while five
    // digits or a non-hexadecimal letter raise an error.
    EXPECT_EQ(TekstHexNaKolor("ff0000xyz"), 0x0000FFu);
    EXPECT_THROW(TekstHexNaKolor("FFA01"), EConvertError);
    EXPECT_THROW(TekstHexNaKolor("GGA010"), EConvertError);

    std::string city = "Łódź, Żółć i gęś — ĄĆĘŃŚŹ";
    // Works in place and replaces Polish letters only, so the long dash survives.
    UsunPolskieZnaki(city);
    EXPECT_EQ(city, "Lodz, Zolc i ges — ACENSZ");

    // Starts at a nonzero value so that the zero expected after a valid name proves the function
    // cleared it.
    char32_t bad = 1;
    EXPECT_TRUE(SprawdzZnakiNazwy("Pole_1", bad));
    EXPECT_EQ(bad, 0u);
    // The first offending character is reported: here the blank, which stands before the letter ą.
    EXPECT_FALSE(SprawdzZnakiNazwy("Pole ą", bad));
    EXPECT_EQ(bad, U' ');
    EXPECT_FALSE(SprawdzZnakiNazwy("Poleą", bad));
    EXPECT_EQ(bad, U'ą');
    char32_t key = U'x';
    // A character outside the permitted set is replaced with zero, one inside it is left alone.
    FiltrujZnak(key, U"0123456789");
    EXPECT_EQ(key, 0u);
    key = U'5';
    FiltrujZnak(key, U"0123456789");
    EXPECT_EQ(key, U'5');
    EXPECT_EQ(LogicznaNaLiczbe(true), 1);

    const std::string guid = NowyGUID();
    EXPECT_TRUE(Matches(guid, R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")) << guid;
    EXPECT_NE(guid, NowyGUID());
}

TEST(UtilsTest, Md5EqualsMd5sumOfTheSameBytes)
{
    testsupport::TempDir dir;
    // The third text contains a zero byte, so its length of 8 is given explicitly; without it the
    // string would end after six bytes.
    for (const std::string& bytes : {std::string(), std::string("abc"), std::string("\xA3\xF3\x64\x9F\r\n\0x", 8)}) {
        testsupport::WriteFile(dir.file("f"), bytes);
        std::string out;
        ASSERT_EQ(testsupport::Run("md5sum " + testsupport::ShellQuote(dir.file("f")), &out), 0);
        // md5sum prints 32 lower-case digits followed by the file name, while SkrotMD5Tekstu gives
        // upper case, hence the cut and the conversion.
        std::string expected = out.substr(0, 32);
        for (char& c : expected)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(SkrotMD5Tekstu(bytes), expected);
    }
}

TEST(UtilsTest, ResourcesAndSerializer)
{
    testsupport::TempDir dir;
    EXPECT_EQ(WczytajBitmape(""), nullptr);
    EXPECT_EQ(WczytajBitmape("nil"), nullptr);
    EXPECT_EQ(WczytajBitmape(dir.file("brak.bmp")), nullptr);
    // A file that exists but cannot be decoded gives null, just like a missing file, an empty name
    // or the word "nil".
    testsupport::WriteFile(dir.file("zly.bmp"), "not an image");
    EXPECT_EQ(WczytajBitmape(dir.file("zly.bmp")), nullptr);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string bmp = BitmapaJakoTekst(image);
    ASSERT_GT(bmp.size(), 2u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    testsupport::WriteFile(dir.file("dobry.bmp"), bmp);
    auto loaded = WczytajBitmape(dir.file("dobry.bmp"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Width(), 3);
    EXPECT_EQ(BitmapaJakoTekst(QImage()), "");
    // The index counts from zero, so 1 picks the second image. An index beyond the list gives an
    // empty text, as a null image does.
    EXPECT_EQ(ObrazZListyJakoTekst({QImage(), image}, 1), bmp);
    EXPECT_EQ(ObrazZListyJakoTekst({image}, 5), "");

    EXPECT_EQ(PobierzSymbol(""), nullptr);
    EXPECT_EQ(PobierzSymbol("nil"), nullptr);
    EXPECT_EQ(PobierzSymbol(dir.file("brak.cgm")), nullptr);

    auto serializer = UtworzSerializerXML();
    EXPECT_TRUE(serializer->GetXMLSettings()->GetWellFormated());
    EXPECT_EQ(serializer->GetXMLSettings()->GetEncoding(), "ISO-8859-2");
    EXPECT_EQ(serializer->GetStorageOptions(), 0u);
    EXPECT_EQ(serializer->GetSpecialClasses(), xsBit(scTStrings) | xsBit(scTCollection) | xsBit(scTBitmap));
}

TEST(UtilsTest, CipherRoundTripThroughTheBuiltLibrary)
{
    ASSERT_STRNE(GEVRA_TRANSAKCJE_PATH, "");
    TTransakcjeLibrary library(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    SetTransakcjeLibrary(&library);
    FakeUiServices ui;

    // Output variables start with old text so that a function that forgets to write its result is
    // noticed.
    std::string enciphered, plain = "stale";
    ASSERT_TRUE(KodujTekst("Hasło ąę 123", enciphered));
    EXPECT_FALSE(enciphered.empty());
    EXPECT_NE(enciphered, "Hasło ąę 123");
    ASSERT_TRUE(DekodujTekst(enciphered, plain));
    EXPECT_EQ(plain, "Hasło ąę 123");
    EXPECT_TRUE(ui.Komunikaty.empty());

    // A text that KodujString did not produce is a failure with a clear
    // error, never a garbled password; the result is emptied first.
    plain = "stale";
    EXPECT_FALSE(DekodujTekst("QUJDREVGR0g=", plain));
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(DekodujTekst("not base64!", plain));
    // One box for each of the two failed calls; the successful round trip before them showed none.
    ASSERT_EQ(ui.Komunikaty.size(), 2u);
    EXPECT_EQ(ui.Komunikaty[0].Tytul, "Błąd");
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("Odszyfrowanie"), std::string::npos);
    // The library is a local object, so the shared pointer is cleared before it is destroyed.
    SetTransakcjeLibrary(nullptr);
}

TEST(UtilsTest, CipherWithoutTheLibraryFailsWithOneBoxPerCall)
{
    testsupport::TempDir dir;
    ProgramFolderOverride prog(dir.path().string());
    // A default-constructed library has loaded nothing: it reports so and gives null for any
    // export asked of it here.
    TTransakcjeLibrary missing;
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.Export("KodujString"), nullptr);
    SetTransakcjeLibrary(&missing);
    FakeUiServices ui;
    std::string out = "stale";
    EXPECT_FALSE(KodujTekst("haslo", out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(DekodujTekst("QUJD", out));
    EXPECT_EQ(out, "");
    // No library object at all must behave like one that failed to load.
    SetTransakcjeLibrary(nullptr);
    EXPECT_FALSE(KodujTekst("haslo", out));
    // Three failed calls, two with the unloaded library and one with none, give three identical
    // boxes.
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>(3, "Błąd ładowania biblioteki Transakcje.dll"));
}
