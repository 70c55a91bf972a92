/*
 * Drives the data source wizard through its three database variants (ODBC, MS SQL, Access) and the
 * query page behind them, checking both what the pages show and what ends up in the layer's source
 * object. Each test prepares the outside world first (ODBC configuration, a server browser
 * responder, a program folder), then steps with Dalej and Wstecz, because a page's values are read
 * back from the source after the page has been left. The wizard k, the recorder ui and the
 * temporary folder dir come from the fixture and are shared by the steps of a test. Messages,
 * cursors and file dialogs are judged through what ui has recorded.
 */
#include "wizards/data_source_wizard_fixture.h"

#include "kernel/odbc/odbc_connection.h"
#include "model/sources/database_source.h"
#include "model/sources/mssql_servers.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "support/browser_responder.h"
#include "wizards/sql_highlighter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>

#include <sstream>

namespace {

using namespace wiztest;
using testsupport::WriteFile;

// Returns the list's entries as UTF-8 in display order, so a comparison with an expected vector
// checks order and duplicates as well as content.
std::vector<std::string> Wpisy(const QComboBox* lista)
{
    std::vector<std::string> out;
    for (int i = 0; i < lista->count(); ++i)
        out.push_back(lista->itemText(i).toStdString());
    return out;
}

// The program's folder set for the lifetime of the object.
class FolderProgramu {
public:
    explicit FolderProgramu(const std::string& folder) { SetProgramFolder(folder); }
    // Runs also when a failed ASSERT leaves the test early, so the temporary folder does not stay
    // set as the program folder for later tests.
    ~FolderProgramu() { SetProgramFolder({}); }
};

// Adds two shortcuts to the wizard fixture. Its DoStrony hides the inherited one of the same name,
// so the inherited one has to be called with its class name.
class DatabasePages : public KreatorZrodla {
protected:
    // The wizard brought to the page of the connection variant (0 ODBC,
    // 1 MS SQL, 2 Access).
    void DoStrony(int wariant, TWarstwaCollectionItem* warstwa = nullptr)
    {
        KreatorZrodla::DoStrony(1, wariant, NowaNazwa("Baza"), warstwa);
    }
    template <class T>
    T* Zrodlo() const
    {
        // The source is looked up afresh on each call. The result is null when the layer holds a
        // source of another type, so a test that is not sure of the type must check it before use.
        return dynamic_cast<T*>(k->Warstwa->GetZrodloDanych());
    }
};

// Compares three views of the same configuration: odbcinst, the program's own listing and the
// combo box. It then follows a stored, a typed and a picked name into the source.
TEST_F(DatabasePages, TheOdbcListIsTheUsersDataSources)
{
    KonfiguracjaODBC odbc(dir,
                          "[Gminy]\nDriver=SQLite3\nDatabase=" + dir.file("a.db") +
                              "\n\n[Raporty Sprzedaży]\nDriver=SQLite3\n\n[Zbiorcze]\nDriver=PostgreSQL Unicode\n");
    // The driver manager's own tool over the same files.
    std::string out, err;
    ASSERT_EQ(testsupport::Run("odbcinst -q -s -h", &out, &err), 0) << err;
    std::vector<std::string> uzytkownika;
    std::istringstream linie(out);
    // A section line such as "[Gminy]" has 7 characters; substr(1, 5) leaves "Gminy". Lines
    // without a leading bracket are skipped.
    for (std::string linia; std::getline(linie, linia);)
        if (linia.size() > 2 && linia.front() == '[')
            uzytkownika.push_back(linia.substr(1, linia.size() - 2));
    // Pins the tool's output first; otherwise two equally empty lists would pass the comparison
    // below.
    ASSERT_EQ(uzytkownika, (std::vector<std::string>{"Gminy", "Raporty Sprzedaży", "Zbiorcze"}));
    std::vector<std::string> nazwy;
    for (const OdbcDataSource& z : OdbcUserDataSources())
        nazwy.push_back(z.Name);
    EXPECT_EQ(nazwy, uzytkownika);
    // Both kinds together: the system's after the user's.
    nazwy.clear();
    for (const OdbcDataSource& z : OdbcDataSources())
        nazwy.push_back(z.Name);
    // Three user sources plus the one system source make four.
    ASSERT_EQ(nazwy.size(), 4u);
    EXPECT_EQ(nazwy.back(), kSystemoweODBC);

    // A stored name is chosen without regard to case and kept as stored.
    TWarstwaCollectionItem* warstwa = NowaWarstwa();
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    // Differs from the configured "Raporty Sprzedaży" in the case of R and S, which separates
    // matching an entry from copying its spelling: index 1 is selected below while the text stays
    // in lower case.
    zrodlo->ODBC = "raporty sprzedaży";
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    DoStrony(0, warstwa);
    ASSERT_EQ(Strona(), "JvWWP_WyborODBC");
    EXPECT_EQ(Wpisy(Bazy().cxCB_ODBC()), uzytkownika);
    EXPECT_EQ(Bazy().cxCB_ODBC()->currentIndex(), 1);
    EXPECT_EQ(Bazy().cxCB_ODBC()->currentText(), "raporty sprzedaży");
    Dalej();
    EXPECT_EQ(Zrodlo<TODBCBazaDanych>()->ODBC, "raporty sprzedaży");
    // A name typed by hand is taken as it is.
    Wstecz();
    Wpisz(Bazy().cxCB_ODBC(), "Nieznane");
    Dalej();
    EXPECT_EQ(Zrodlo<TODBCBazaDanych>()->ODBC, "Nieznane");
    Wstecz();
    Bazy().cxCB_ODBC()->setCurrentIndex(0);
    Dalej();
    EXPECT_EQ(Zrodlo<TODBCBazaDanych>()->ODBC, "Gminy");
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
}

// A failure to list the sources must cost one message and nothing else: the stored name stays, a
// typed one is accepted and the wizard moves on.
TEST_F(DatabasePages, AnOdbcListThatCannotBeHadLeavesThePageUsable)
{
    TWarstwaCollectionItem* warstwa = NowaWarstwa();
    warstwa->SetNazwa("Baza");
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    zrodlo->ODBC = "Zapisane";
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    // The wizard is opened and stepped by hand here, because the source listing has to be replaced
    // after k exists and before the ODBC page asks for it.
    Otworz(warstwa, true);
    int wywolania = 0;
    k->ZrodlaODBC = [&]() -> std::vector<OdbcDataSource> {
        ++wywolania;
        throw EOdbcError("The ODBC driver manager cannot be initialised.", "", 0);
    };
    Dalej();
    Dalej();
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WyborODBC");
    EXPECT_EQ(wywolania, 1);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Wystąpił błąd podczas próby załadowania dostępnych źródeł ODBC"});
    EXPECT_EQ(ui.Komunikaty[0].Tytul, "Błąd");
    EXPECT_EQ(Bazy().cxCB_ODBC()->currentText(), "Zapisane");
    Wpisz(Bazy().cxCB_ODBC(), "Wpisane");
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Zapytanie");
    EXPECT_EQ(Zrodlo<TODBCBazaDanych>()->ODBC, "Wpisane");
    // Still the one message from entering the page; leaving it with a typed name reports nothing
    // new.
    EXPECT_EQ(ui.Komunikaty.size(), 1u);
}

TEST_F(DatabasePages, SqlServersAreSearchedOnEveryVisit)
{
    KonfiguracjaODBC odbc(dir, "");
    // Two instances on one host, each record closed by a double semicolon. The default instance
    // MSSQLSERVER is listed as the bare host, the named one as host\instance, which gives the two
    // entries expected below.
    testsupport::BrowserResponder responder(
        "ServerName;DBHOST;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0.2000.5;tcp;1433;;"
        "ServerName;DBHOST;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;49170;;");
    ASSERT_TRUE(responder.Bound()) << responder.Address();
    TWarstwaCollectionItem* warstwa = NowaWarstwa();
    Otworz(warstwa);
    // The search settings must be in place before the MS SQL page is entered, since entering it
    // sends the request.
    k->AdresPrzegladarkiSQL = responder.Address();
    k->PortPrzegladarkiSQL = 1434;
    k->CzasPrzegladarkiSQLMs = 3000;
    Dalej();
    Wpisz(k->cxTextEdit_Nazwa(), "Baza");
    Wybierz(k->cxRB_TypZrodlaDanych(), 1);
    Dalej();
    // Choosing the database type does not start a search; the server list comes into being on
    // reaching the MS SQL page.
    EXPECT_EQ(k->SerweryMSSQL(), nullptr);
    Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), 1);
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WyborMSSQL");
    ASSERT_NE(k->SerweryMSSQL(), nullptr);
    EXPECT_EQ(Wpisy(Bazy().cxComboBox_Serwer()), (std::vector<std::string>{"DBHOST", "DBHOST\\SQLEXPRESS"}));
    EXPECT_EQ(responder.Requests(), 1);
    EXPECT_EQ(ui.Kursory.front(), crHourGlass);
    EXPECT_EQ(ui.Kursor(), crDefault);

    // "Windows" disables the user name and password, "SQL Server" enables
    // them; what they hold is stored either way.
    const auto wlaczone = [this] {
        return std::vector<bool>{Bazy().cxTextEdit_Uzytkownik()->isEnabled(), Bazy().cxTextEdit_MSHaslo()->isEnabled(),
                                 Bazy().EtykietaUzytkownika()->isEnabled(), Bazy().EtykietaHasla()->isEnabled()};
    };
    EXPECT_EQ(wlaczone(), std::vector<bool>(4, false));
    Wybierz(Bazy().cxRadioGroup_Autoryzacja(), 1);
    EXPECT_EQ(wlaczone(), std::vector<bool>(4, true));
    Wpisz(Bazy().cxTextEdit_Uzytkownik(), "sa");
    Wpisz(Bazy().cxTextEdit_MSHaslo(), "tajne");
    // Going back to Windows authentication after typing leaves the login fields disabled but
    // filled, so the password check below covers a value from a disabled field.
    Wybierz(Bazy().cxRadioGroup_Autoryzacja(), 0);
    EXPECT_EQ(wlaczone(), std::vector<bool>(4, false));
    Bazy().cxComboBox_Serwer()->setCurrentIndex(1);
    Wpisz(Bazy().cxComboBox_BazaMS(), "Sprzedaz");
    // Leaving the page backwards stores its values too, not just going forward.
    Wstecz();
    auto* zrodlo = Zrodlo<TMSSQLBazaDanych>();
    ASSERT_NE(zrodlo, nullptr);
    EXPECT_EQ(zrodlo->Serwer, "DBHOST\\SQLEXPRESS");
    EXPECT_EQ(zrodlo->Autoryzacja, amWindows);
    EXPECT_EQ(zrodlo->BazaDanych, "Sprzedaz");
    std::string jawny;
    // The source holds the password in encoded form, so it is decoded before being compared.
    ASSERT_TRUE(DekodujTekst(zrodlo->Haslo, jawny));
    EXPECT_EQ(jawny, "tajne");

    // Reached again by Back from the query page: searched again, the
    // stored values shown.
    Dalej();
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zapytanie");
    Wstecz();
    ASSERT_EQ(Strona(), "JvWWP_WyborMSSQL");
    // One request from the first visit, one from coming forward again and one from coming back
    // from the query page: 1 + 1 + 1 = 3.
    EXPECT_EQ(responder.Requests(), 3);
    EXPECT_EQ(Bazy().cxComboBox_Serwer()->currentText(), "DBHOST\\SQLEXPRESS");
    EXPECT_EQ(Bazy().cxComboBox_BazaMS()->currentText(), "Sprzedaz");
    EXPECT_EQ(Bazy().cxTextEdit_MSHaslo()->text(), "tajne");
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
}

// Entering the database box makes the wizard ask the typed server for its databases. The failure
// must be reported without the password and must leave the typed database name alone.
TEST_F(DatabasePages, DatabasesOfATypedServerThatDoesNotAnswer)
{
    KonfiguracjaODBC odbc(dir, "");
    DoStrony(1);
    ASSERT_EQ(Strona(), "JvWWP_WyborMSSQL");
    // A name the search did not find becomes a server of the list; nothing
    // listens there, and the driver says so once.
    Wpisz(Bazy().cxComboBox_Serwer(), "127.0.0.1");
    Wybierz(Bazy().cxRadioGroup_Autoryzacja(), 1);
    Wpisz(Bazy().cxTextEdit_Uzytkownik(), "sa");
    Wpisz(Bazy().cxTextEdit_MSHaslo(), "zle");
    Wpisz(Bazy().cxComboBox_BazaMS(), "Sprzedaz");
    QFocusEvent wejscie(QEvent::FocusIn, Qt::TabFocusReason);
    // sendEvent delivers the event synchronously, so the listing attempt and its message are
    // complete when the checks below run.
    QApplication::sendEvent(Bazy().cxComboBox_BazaMS(), &wejscie);
    ASSERT_NE(k->SerweryMSSQL()->ZnajdzSerwer("127.0.0.1"), nullptr);
    EXPECT_EQ(k->SerweryMSSQL()->ZnajdzSerwer("127.0.0.1")->Autoryzacja, amMixed);
    EXPECT_EQ(k->SerweryMSSQL()->ZnajdzSerwer("127.0.0.1")->Login, "sa");
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tytul, "Błąd");
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("FreeTDS"), std::string::npos) << ui.Komunikaty[0].Tekst;
    EXPECT_EQ(ui.Komunikaty[0].Tekst.find("zle"), std::string::npos);
    EXPECT_EQ(Bazy().cxComboBox_BazaMS()->count(), 0);
    EXPECT_EQ(Bazy().cxComboBox_BazaMS()->currentText(), "Sprzedaz");
    // Focus coming back when a box or the list's popup closes lists nothing.
    QFocusEvent powrot(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(Bazy().cxComboBox_BazaMS(), &powrot);
    EXPECT_EQ(ui.Komunikaty.size(), 1u);
    // The typed server is stored as typed.
    Dalej();
    EXPECT_EQ(Zrodlo<TMSSQLBazaDanych>()->Serwer, "127.0.0.1");
    EXPECT_EQ(Zrodlo<TMSSQLBazaDanych>()->Autoryzacja, amMixed);
}

// Follows the file dialog's starting folder, the remembered folder and the stored path through a
// choice and a cancelled dialog.
TEST_F(DatabasePages, AccessFilesAreChosenFromTheirFolder)
{
    FolderProgramu folder(dir.path().string());
    const std::string plik = dir.file("Dane/baza.mdb");
    std::filesystem::create_directories(dir.path() / "Dane");
    WriteFile(plik, "");
    // This folder is never created, so the remembered setting points nowhere when the first dialog
    // opens.
    ui.Ustawienia["\\DialogOpenSave\\DialogOtworzAccess"] = dir.file("zniknal");
    DoStrony(2);
    ASSERT_EQ(Strona(), "JvWWP_WyborAccess");
    // The answer has to be queued before the click, because the click opens the dialog.
    ui.OczekujDialoguOtwarcia(plik);
    Kliknij(Bazy().cxButtonEdit_SciezkaAccess()->Przycisk());
    ASSERT_EQ(ui.DialogiOtwarcia.size(), 1u);
    EXPECT_EQ(ui.DialogiOtwarcia[0].Filtr, "Bazy danych Access (*.mdb, *.accdb)|*.mdb;*.accdb");
    // A kept folder that is gone, and no report open: the documents folder.
    EXPECT_EQ(ui.DialogiOtwarcia[0].Folder, DocumentsFolder());
    EXPECT_EQ(ui.Ustawienia["\\DialogOpenSave\\DialogOtworzAccess"], dir.file("Dane"));
    EXPECT_EQ(Bazy().cxButtonEdit_SciezkaAccess()->Tekst(), plik);
    Dalej();
    // Inside the program's folder the path is kept relative.
    EXPECT_EQ(Zrodlo<TAccessBazaDanych>()->Sciezka, "Dane/baza.mdb");
    Wstecz();
    // The relative path is stored in the source only; on return the page shows the full path
    // again.
    EXPECT_EQ(Bazy().cxButtonEdit_SciezkaAccess()->Tekst(), plik);
    // A dialog cancelled changes nothing; the next starts where the last
    // file was.
    ui.OczekujDialoguOtwarcia("");
    Kliknij(Bazy().cxButtonEdit_SciezkaAccess()->Przycisk());
    // The second dialog uses the folder remembered from the first choice, where the first had to
    // fall back to the documents folder.
    EXPECT_EQ(ui.DialogiOtwarcia[1].Folder, dir.file("Dane"));
    EXPECT_EQ(Bazy().cxButtonEdit_SciezkaAccess()->Tekst(), plik);
}

// Checks the query page's display, its highlighting and the way line breaks survive a visit.
TEST_F(DatabasePages, TheQueryMemo)
{
    TWarstwaCollectionItem* warstwa = NowaWarstwa();
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    zrodlo->ODBC = "Gminy";
    zrodlo->Zapytanie = "SELECT *\r\nFROM gminy -- wszystkie\r\nWHERE nazwa = 'x'";
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    DoStrony(0, warstwa);
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zapytanie");
    QPlainTextEdit* memo = Bazy().SM_Zapytanie();
    EXPECT_EQ(memo->font().family(), "Courier New");
    EXPECT_EQ(Bazy().Zakladki()->count(), 1);
    EXPECT_EQ(Bazy().Zakladki()->tabText(0), "Zapytanie ");
    EXPECT_EQ(memo->toPlainText().toStdString(), "SELECT *\nFROM gminy -- wszystkie\nWHERE nazwa = 'x'");
    // Keywords, the comment and the text have their own formats.
    const auto format = [memo](int linia, int kolumna) {
        // Highlighting lives in the block layout's format ranges, not in the document's own
        // character formats, so it is read from there. A range covers start up to but not
        // including start + length; a column outside all ranges yields a default format.
        const QTextBlock blok = memo->document()->findBlockByNumber(linia);
        for (const QTextLayout::FormatRange& r : blok.layout()->formats())
            if (kolumna >= r.start && kolumna < r.start + r.length)
                return r.format;
        return QTextCharFormat();
    };
    auto* podswietlanie = memo->document()->findChild<TPodswietlanieSQL*>();
    ASSERT_NE(podswietlanie, nullptr);
    // Columns count from 0 within the line: (0, 2) is the L of SELECT, (1, 16) lies in the comment
    // that starts at column 11, (1, 7) is inside the plain name gminy, and (2, 15) is the x
    // between the quotes.
    EXPECT_EQ(format(0, 2), podswietlanie->FormatSlowa());
    EXPECT_EQ(format(1, 16), podswietlanie->FormatKomentarza());
    EXPECT_EQ(format(1, 7), QTextCharFormat());
    EXPECT_EQ(format(2, 15), podswietlanie->FormatTekstu());
    // Untouched, the query keeps its own line breaks; typed, it is taken in
    // both directions.
    Wstecz();
    // The memo's text has bare \n breaks, so writing it back unedited would have lost each \r.
    EXPECT_EQ(Zrodlo<TODBCBazaDanych>()->Zapytanie, "SELECT *\r\nFROM gminy -- wszystkie\r\nWHERE nazwa = 'x'");
    Dalej();
    // The pointer taken on the first visit is used again, so the page must keep the same memo
    // widget between visits.
    Wpisz(memo, "SELECT 1");
    Wstecz();
    EXPECT_EQ(Zrodlo<TODBCBazaDanych>()->Zapytanie, "SELECT 1");
}

} // namespace
