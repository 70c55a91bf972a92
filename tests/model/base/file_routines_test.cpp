#include "model/base/file_routines.h"

#include "platform/user_folders.h"
#include "platform/errors.h"

#include "support/fake_ui_services.h"
#include "support/model/program_folder_override.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>

namespace {

bool Matches(const std::string& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
        .match(QString::fromStdString(text))
        .hasMatch();
}

} // namespace

TEST(FileRoutinesTest, PathsRelativeAndAbsolute)
{
    testsupport::ProgramFolderOverride prog("/opt/Prog");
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
    std::string folder = "  /a/b ";
    DodajSeparatorSciezki(folder);
    EXPECT_EQ(folder, "/a/b/");
    DodajSeparatorSciezki(folder);
    EXPECT_EQ(folder, "/a/b/");
    folder = " ";
    DodajSeparatorSciezki(folder);
    EXPECT_EQ(folder, "");
}

// A relative map path is the program folder's when it names a file there,
// else the stored file's folder's when it names one there; absolute paths
// and paths found nowhere keep the program folder's rule.
TEST(FileRoutinesTest, PathsRelativeToTheProgramThenToTheFile)
{
    testsupport::TempDir dir;
    const std::string prog = dir.file("prog"), raport = dir.file("raport");
    std::filesystem::create_directories(prog);
    std::filesystem::create_directories(raport + "/sub");
    for (const std::string& f : {prog + "/a.shp", raport + "/a.shp", raport + "/b.shp", raport + "/sub/c.shp"})
        testsupport::WriteFile(f, "");
    testsupport::ProgramFolderOverride override(prog);
    const struct {
        std::string stored, folder, resolved;
    } cases[] = {
        {"a.shp", raport, prog + "/a.shp"},   // the program's folder first
        {"b.shp", raport, raport + "/b.shp"}, // then the file's own
        {"sub\\c.shp", raport, raport + "/sub/c.shp"},
        {"B.shp", raport, raport + "/B.shp"},     // found without regard to case
        {"none.shp", raport, prog + "/none.shp"}, // found nowhere: as before
        {"b.shp", "", prog + "/b.shp"},           // no file to be relative to
        {dir.file("raport/b.shp"), prog, dir.file("raport/b.shp")},
        {"", raport, ""},
        // "./" is the file's folder alone, also where the program's folder
        // names a file; names exactly as written.
        {"./a.shp", raport, raport + "/a.shp"},
        {"./sub/c.shp", raport, raport + "/sub/c.shp"},
        {"./sub/c.shp", raport + "/", raport + "/sub/c.shp"},
        {"./x\\y.shp", raport, raport + "/x\\y.shp"},
        {"./C:/x.shp", raport, raport + "/C:/x.shp"},
        {"./brak.shp", raport, raport + "/brak.shp"},
        // Steps out of the file's folder count from it alone, also where
        // the program's folder would name a file.
        {"../b.shp", raport + "/sub", raport + "/b.shp"},
        {"..\\..\\raport\\sub\\c.shp", raport + "/sub", raport + "/sub/c.shp"},
        {"../a.shp", raport + "/sub", raport + "/a.shp"},
        {"../prog/a.shp", raport, prog + "/a.shp"},
        {"../brak.shp", raport + "/sub", raport + "/brak.shp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SciezkaBezwzglednaWzgledem(c.stored, c.folder), c.resolved) << c.stored << " in " << c.folder;
    // The program's folder holds an a.shp and so does the parent of the
    // file's: the step names the file's.
    testsupport::WriteFile(dir.file("a.shp"), "");
    EXPECT_EQ(SciezkaBezwzglednaWzgledem("../a.shp", raport), dir.file("a.shp"));

    // A folder whose name ends with a blank is not the folder without it,
    // for the old form and the new.
    std::filesystem::create_directories(raport + " ");
    testsupport::WriteFile(raport + " /b.shp", "");
    EXPECT_EQ(SciezkaBezwzglednaWzgledem("b.shp", raport + " "), raport + " /b.shp");
    EXPECT_EQ(SciezkaBezwzglednaWzgledem("./b.shp", raport + " "), raport + " /b.shp");
}

// A path seen from a folder: below it, beside it and above it, with as
// many ".." steps as it takes; what is not absolute stays as it is, and so
// does a file on another file system than the folder.
TEST(FileRoutinesTest, PathsFromAFolderTakeStepsUp)
{
    const struct {
        std::string path, folder, relative;
    } cases[] = {
        {"/p/samples/kraje.shp", "/p/samples", "./kraje.shp"},
        {"/p/samples/kraje.shp", "/p/samples/", "./kraje.shp"},
        {"/p/samples/kraje.shp", "/p", "./samples/kraje.shp"},
        {"/p/samples/kraje.shp", "/p/sib", "../samples/kraje.shp"},
        {"/p/samples/kraje.shp", "/p/samples/sub/deeper", "../../kraje.shp"},
        {"/p/samples/kraje.shp", "/q/r", "../../p/samples/kraje.shp"},
        {"/p/./samples/../samples/kraje.shp", "/p/sib/", "../samples/kraje.shp"},
        {"/p/samples\\kraje.shp", "/p/sib", "../samples/kraje.shp"},
        {"/p/C:/kraje.shp", "/p", "./C:/kraje.shp"}, // not a drive once marked
        {"samples/kraje.shp", "/p", "samples/kraje.shp"},
        {"/p/samples/kraje.shp", "sib", "/p/samples/kraje.shp"},
        {"C:\\Dane\\a.shp", "/p", "C:\\Dane\\a.shp"},
        {"/p/samples/kraje.shp", "/p/samples/kraje.shp", "/p/samples/kraje.shp"},
        {"", "/p", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SciezkaWzglednaZKrokami(c.path, c.folder), c.relative) << c.path << " from " << c.folder;

    // A map given absolute is written relative only near the report's
    // folder: below it, beside it, or directly in a folder above it.
    const struct {
        std::string path, folder, written;
    } obok[] = {
        {"/p/proj/raporty/kraje.shp", "/p/proj/raporty", "./kraje.shp"},
        {"/p/proj/raporty/mapy/kraje.shp", "/p/proj/raporty", "./mapy/kraje.shp"},
        {"/p/proj/nc/nc.shp", "/p/proj/raporty", "../nc/nc.shp"},
        {"/p/proj/nc/stany/nc.shp", "/p/proj/raporty", "../nc/stany/nc.shp"},
        {"/p/proj/nc.shp", "/p/proj/raporty", "../nc.shp"},
        {"/p/nc.shp", "/p/proj/raporty", "../../nc.shp"},
        {"/p/wlasne/kraje.shp", "/p/proj/raporty", "/p/wlasne/kraje.shp"}, // far from it
        {"/usr/share/mapy/kraje.shp", "/p/proj/raporty", "/usr/share/mapy/kraje.shp"},
    };
    for (const auto& c : obok)
        EXPECT_EQ(SciezkaWzglednaObok(c.path, c.folder), c.written) << c.path << " from " << c.folder;

    // /proc is a file system of its own wherever the tests run.
    testsupport::TempDir dir;
    EXPECT_EQ(SciezkaWzglednaZKrokami("/proc/self/status", dir.path().string()), "/proc/self/status");
    testsupport::WriteFile(dir.file("a.shp"), "");
    std::filesystem::create_directories(dir.file("b"));
    EXPECT_EQ(SciezkaWzglednaZKrokami(dir.file("a.shp"), dir.file("b")), "../a.shp");

    // Names of real files are kept exactly: a backslash is part of a name,
    // a blank at the end of a folder's name is kept.
    for (const std::string folder : {"a\\b", "proj ", " proj", "C:"}) {
        std::filesystem::create_directories(dir.file(folder));
        testsupport::WriteFile(dir.file(folder + "/x.shp"), "");
        EXPECT_EQ(SciezkaWzglednaZKrokami(dir.file(folder + "/x.shp"), dir.path().string()), "./" + folder + "/x.shp");
        EXPECT_EQ(SciezkaWzglednaZKrokami(dir.file("a.shp"), dir.file(folder)), "../a.shp");
        EXPECT_EQ(SciezkaBezwzglednaWzgledem("./" + folder + "/x.shp", dir.path().string()),
                  dir.file(folder + "/x.shp"));
    }
}

// Under the program's folder a real file is stored relative to it only
// where that rule reads the text back as the same file; else absolute.
TEST(FileRoutinesTest, PathsUnderTheProgramKeepTheirNames)
{
    testsupport::TempDir dir;
    const std::string prog = dir.file("prog");
    testsupport::ProgramFolderOverride override(prog);
    const struct {
        std::string name;
        bool relative;
    } cases[] = {
        {"mapy/a.shp", true},
        {"mapy /a.shp", true},
        {"a\\b/a.shp", false}, // would read as two folders
        {"C:/a.shp", false},     // would read as a drive
        {"a\\b.shp", false},
    };
    for (const auto& c : cases) {
        const std::string plik = prog + "/" + c.name;
        std::filesystem::create_directories(std::filesystem::path(plik).parent_path());
        testsupport::WriteFile(plik, "");
        const std::string zapisana = SciezkaWzgledna(plik);
        EXPECT_EQ(zapisana, c.relative ? c.name : plik) << c.name;
        EXPECT_EQ(SciezkaBezwzglednaWzgledem(zapisana, dir.file("raport")), plik) << c.name;
    }
}

// Dialogs start in the folder last used while it exists, else beside the
// report (the one given, else the current one), else in the documents
// folder; never in the program's folder.
TEST(FileRoutinesTest, DialogsStartInTheRememberedFolderElseTheReportsElseTheDocuments)
{
    testsupport::TempDir dir;
    testsupport::ProgramFolderOverride prog(dir.file("program"));
    std::filesystem::create_directories(dir.file("ostatni"));
    std::filesystem::create_directories(dir.file("raporty"));
    std::filesystem::create_directories(dir.file("inne"));
    EXPECT_EQ(FolderStartowyDialogu(dir.file("ostatni")), dir.file("ostatni"));
    EXPECT_EQ(FolderStartowyDialogu(dir.file("brak")), DocumentsFolder());
    EXPECT_EQ(FolderStartowyDialogu(""), DocumentsFolder());
    UstawPlikAktualnegoRaportu([&] { return dir.file("raporty/a.gvr"); });
    EXPECT_EQ(FolderStartowyDialogu(dir.file("brak")), dir.file("raporty"));
    EXPECT_EQ(FolderStartowyDialogu(dir.file("ostatni")), dir.file("ostatni"));
    EXPECT_EQ(FolderStartowyDialogu("", dir.file("inne/b.gvr")), dir.file("inne"));
    // An unsaved report has no folder; a report in a folder that is gone
    // neither.
    UstawPlikAktualnegoRaportu([] { return std::string(); });
    EXPECT_EQ(FolderStartowyDialogu(""), DocumentsFolder());
    UstawPlikAktualnegoRaportu([&] { return dir.file("usuniety/a.gvr"); });
    EXPECT_EQ(FolderStartowyDialogu(""), DocumentsFolder());
    UstawPlikAktualnegoRaportu(nullptr);
    EXPECT_NE(DocumentsFolder().rfind(dir.file("program"), 0), 0u);
}

TEST(FileRoutinesTest, UniqueFileNameAndFolderCreation)
{
    testsupport::TempDir dir;
    testsupport::ProgramFolderOverride prog(dir.path().string());
    testsupport::WriteFile(dir.file("mapa.shp"), "");
    testsupport::WriteFile(dir.file("mapa1.shp"), "");
    EXPECT_EQ(UnikalnaNazwaPliku("mapa.shp", dir.path().string()), dir.file("mapa2.shp"));
    EXPECT_EQ(UnikalnaNazwaPliku("inna.shp", dir.path().string()), dir.file("inna.shp"));

    FakeUiServices ui;
    EXPECT_TRUE(SprawdzFolderPliku(dir.file("mapa.shp"), true));
    ui.OczekujPytania("Podany folder nie istnieje?\rCzy chcesz go utworzyć?", false);
    EXPECT_FALSE(SprawdzFolderPliku(dir.file("nowy/a/x.shp"), true));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowy")));
    ui.OczekujPytania("Podany folder nie istnieje", true);
    EXPECT_TRUE(SprawdzFolderPliku(dir.file("nowy/a/x.shp"), true));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("nowy/a")));
    EXPECT_TRUE(SprawdzFolderPliku(dir.file("bez/pytania/x.shp"), false));
    // A folder under a file cannot be made.
    EXPECT_FALSE(SprawdzFolderPliku(dir.file("mapa.shp/x/y.shp"), false));
    EXPECT_TRUE(ui.Komunikaty.size() == 2u);
    ui.OczekujPytania("Podany folder", true);
    EXPECT_FALSE(SprawdzFolderPliku(dir.file("mapa.shp/x/y.shp"), true));
    EXPECT_NE(ui.Komunikaty.back().Tekst.find("Nie można utworzyć folderu: "), std::string::npos);
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());

    EXPECT_TRUE(Matches(DataModyfikacjiPliku(dir.file("mapa.shp")), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
    EXPECT_THROW(DataModyfikacjiPliku(dir.file("brak.shp")), EConvertError);

    EXPECT_EQ(PobierzWersjePliku(dir.file("mapa.shp")), "?");
    EXPECT_TRUE(Matches(PobierzWersjePliku(ProgramPath()), R"(\d+\.\d+\.\d+\.\d+)"));
    EXPECT_EQ(PobierzWersjeModulu("no-such-module"), PobierzWersjePliku(ProgramPath()));
}
