/*
 * Drives the data-source wizard through its own buttons and edits and checks the pages reached,
 * the messages shown and what ends up in the layer. Most tests open the wizard with Otworz or
 * DoStrony, fill a page, click on, and then compare Strona(), ui.Komunikaty, dziennik or the
 * layer's source with the expected values. Those records keep growing while a wizard is used, so a
 * test clears them just before the step it measures. The last two tests go through
 * DodajWarstweKreatorem and EdytujWarstweKreatorem instead, with a set of callbacks standing for
 * the application around the wizard.
 */
#include "wizards/data_source_wizard_fixture.h"

#include "model/sources/database_source.h"
#include "model/report/derived_fields.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/file_data_source.h"
#include "model/sources/map_data_source.h"
#include "model/sources/transakcje_library.h"
#include "vector/layer_vector.h"
#include "wizards/layer_wizard_calls.h"

#include <QLabel>

#include <functional>
#include <map>
#include <set>

namespace {

using namespace wiztest;
using testsupport::WriteFile;

using Wypelnienia = std::map<std::string, std::function<void()>>;

// What the recorder writes when the user walks the pages in order.
Dziennik Przejscia(const std::vector<std::string>& strony, int kierunek)
{
    // A walk over n pages gives 2(n-1) entries, exit before enter. For pages A, B, C and direction
    // 1 that is "exit A 1", "enter B 1", "exit B 1", "enter C 1". Arriving on the first page is
    // not part of the result, so callers clear the entry written by Otworz before they compare.
    Dziennik d;
    for (size_t i = 1; i < strony.size(); ++i) {
        d.push_back("exit " + strony[i - 1] + " " + std::to_string(kierunek));
        d.push_back("enter " + strony[i] + " " + std::to_string(kierunek));
    }
    return d;
}

// Adds whole walks through the wizard to the single clicks of the base fixture. Pages are
// identified by their object names, so the strings in the tests have to match those names exactly.
class DataSourceWizard : public KreatorZrodla {
protected:
    // Forward from the current page: each page reached gets its filling,
    // then "&Dalej >", until the page `do_`; the pages passed, in order.
    std::vector<std::string> Naprzod(const Wypelnienia& wypelnij, const std::string& do_)
    {
        // The page the walk starts on is part of the result, so the list can be compared directly
        // with a complete route.
        std::vector<std::string> strony = {Strona()};
        // The limit of 20 steps ends the loop if the pages go round without reaching `do_`. The
        // filling of `do_` itself is not run, because the loop stops on arrival there.
        for (int krok = 0; krok < 20 && Strona() != do_; ++krok) {
            // A page without a filling is passed with the values it already shows, which lets a
            // route name just the pages that need input.
            if (const auto it = wypelnij.find(Strona()); it != wypelnij.end())
                it->second();
            // The name is taken before the click because a refused page leaves the wizard where it
            // was. An unchanged name is then the sign of a refusal, and stopping at once keeps the
            // reported messages to those of the first one.
            const std::string przed = Strona();
            Dalej();
            if (Strona() == przed) {
                ADD_FAILURE() << "stuck on " << przed << ": " << TekstyKomunikatow();
                break;
            }
            strony.push_back(Strona());
        }
        return strony;
    }
    // Has no test for a refused step: a page that would not go back is repeated in the list until
    // the limit of 20, and the comparison with the reversed route then fails.
    std::vector<std::string> WsteczDoPoczatku()
    {
        std::vector<std::string> strony = {Strona()};
        for (int krok = 0; krok < 20 && Strona() != "JvWWP_Powitanie"; ++krok) {
            Wstecz();
            strony.push_back(Strona());
        }
        return strony;
    }
    // On the ODBC page: the SQLite file typed as the data source, on to
    // the query page and the query typed.
    void DoZapytania(const std::string& db, const std::string& sql)
    {
        // The ODBC box takes a whole connection string as well as the name of a data source, so no
        // data source has to be configured for the SQLite file.
        Wpisz(Bazy().cxCB_ODBC(), "Driver=SQLite3;Database=" + db);
        Dalej();
        // The wizard stays on the query page with the text typed. The callers click on themselves,
        // since running the query is often the step they check.
        Wpisz(Bazy().SM_Zapytanie(), sql);
    }
    std::string Csv()
    {
        const std::string plik = dir.file("gminy.csv");
        // A header line and two records with three columns split by semicolons. The name in the
        // first record has letters outside ASCII, so the encoding of the file matters too.
        WriteFile(plik, "Id;Nazwa;Ludnosc\n1;Łódź;670000\n2;Kutno;43000\n");
        return plik;
    }
    std::string Txt()
    {
        const std::string plik = dir.file("gminy.txt");
        // Fixed columns of 3, 5 and 6 characters without a header: "001", "Łódź ", "670000" and
        // "002", "Kutno", "043000". Both lines are 14 characters long but differ in bytes, because
        // three letters of the first name take two bytes each in UTF-8.
        WriteFile(plik, "001Łódź 670000\n002Kutno043000\n");
        return plik;
    }
};

TEST_F(DataSourceWizard, EveryRouteRunsItsPagesInBothDirections)
{
    const std::string shp = Shapefile("gminy.shp");
    const std::string db = BazaSqlite("gminy.db");
    const std::string csv = Csv();
    const std::string txt = Txt();
    const std::string mdb = dir.file("gminy.mdb");
    // The Access page refuses a path that does not exist, so an empty file is enough to get past
    // it. The failure then comes later, when the connection is tried.
    WriteFile(mdb, "");

    // Builds the filling of the source-kind page. The inner lambda copies `n` and `rodzaj`, so it
    // can run long after this call has returned.
    const auto nazwa = [this](const char* n, int rodzaj) {
        return [this, n, rodzaj] {
            Wpisz(k->cxTextEdit_Nazwa(), n);
            Wybierz(k->cxRB_TypZrodlaDanych(), rodzaj);
        };
    };
    const auto zapytanie = [this] { Wpisz(Bazy().SM_Zapytanie(), "SELECT * FROM gminy ORDER BY id"); };
    // One row for each route that can be walked to the end: the class the source must have, the
    // fillings by page name, and the pages in order with the first and the last included.
    const struct {
        const char* nazwa;
        const char* klasa;
        Wypelnienia wypelnij;
        std::vector<std::string> strony;
    } trasy[] = {
        {"Mapa",
         "TMapaZrodloDanych",
         {{"JvWWP_WyborZrodlaDanych", nazwa("Mapa", 0)},
          {"JvWWP_SciezkaMapy",
           [&] {
               // The answer to the file dialog is set up before the click, because the click is
               // what opens the dialog and it needs the answer at that moment.
               ui.OczekujDialoguOtwarcia(shp);
               Kliknij(k->cxButtonEdit_SciezkaMapa()->Przycisk());
           }}},
         {"JvWWP_Powitanie", "JvWWP_WyborZrodlaDanych", "JvWWP_SciezkaMapy", "JvWizard_Aliasy", "JvWWP_Podsumowanie"}},
        {"ODBC",
         "TODBCBazaDanych",
         {{"JvWWP_WyborZrodlaDanych", nazwa("ODBC", 1)},
          {"JvWWP_TypPolaczeniaBazy", [this] { Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), 0); }},
          {"JvWWP_WyborODBC", [&] { Wpisz(Bazy().cxCB_ODBC(), "Driver=SQLite3;Database=" + db); }},
          {"JvWWP_Zapytanie", zapytanie}},
         {"JvWWP_Powitanie", "JvWWP_WyborZrodlaDanych", "JvWWP_TypPolaczeniaBazy", "JvWWP_WyborODBC", "JvWWP_Zapytanie",
          "JvWizard_Aliasy", "JvWWP_Podsumowanie"}},
        {"CSV",
         "TPlikCSVZrodloDanych",
         {{"JvWWP_WyborZrodlaDanych", nazwa("CSV", 2)},
          {"JvWizard_WyborParamPlikuCSV",
           [&] {
               ui.OczekujDialoguOtwarcia(csv);
               Kliknij(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Przycisk());
           }}},
         {"JvWWP_Powitanie", "JvWWP_WyborZrodlaDanych", "JvWizard_WyborRodzajuPliku", "JvWizard_WyborParamPlikuCSV",
          "JvWizard_OpracowanieDanychPlikuCSV", "JvWWP_Podsumowanie"}},
        {"TXT",
         "TPlikStalaSzerokoscZrodloDanych",
         {{"JvWWP_WyborZrodlaDanych", nazwa("TXT", 2)},
          {"JvWizard_WyborRodzajuPliku", [this] { Wybierz(Pliki().cxRG_RodzajPliku(), 1); }},
          {"JvWizard_WyborParamPlikuTXT", [&] { Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychTXT()->Edycja(), txt); }},
          {"JvWizard_OpracowanieDanychPlikuTXT",
           [this] {
               // Row 0 is the one edited below. A field added after an existing one would be left
               // without a number of characters, and the page refuses to go on with such a field.
               if (Pliki().Tabela()->rowCount() > 0)
                   return;
               Kliknij(k->findChild<QToolButton*>("A_DodajPolePrzycisk"));
               EdytujKomorke(Pliki().XDBGrid_TXT(), 0, TStronyPlikow::kIloscZnakow, "3");
           }}},
         {"JvWWP_Powitanie", "JvWWP_WyborZrodlaDanych", "JvWizard_WyborRodzajuPliku", "JvWizard_WyborParamPlikuTXT",
          "JvWizard_OpracowanieDanychPlikuTXT", "JvWWP_Podsumowanie"}},
    };

    // Gathers the pages seen on all routes, both here and in the second loop, for the comparison
    // with the wizard's own list of pages at the end.
    std::set<std::string> osiagniete;
    for (const auto& t : trasy) {
        SCOPED_TRACE(t.nazwa);
        ui.Komunikaty.clear();
        dziennik.clear();
        Otworz(NowaWarstwa());
        // Showing the wizard already enters its first page. The entry is checked here and then
        // cleared, since Przejscia begins with an exit.
        EXPECT_EQ(dziennik, Dziennik{"enter JvWWP_Powitanie 1"});
        dziennik.clear();
        // Forward to the summary, back to the first page, forward again
        // over what the pages wrote, and finish.
        const std::vector<std::string> naprzod = Naprzod(t.wypelnij, "JvWWP_Podsumowanie");
        EXPECT_EQ(naprzod, t.strony);
        EXPECT_EQ(dziennik, Przejscia(t.strony, kiNaprzod));
        dziennik.clear();
        const std::vector<std::string> wstecz = WsteczDoPoczatku();
        // Going back has to visit the same pages in reverse, so the choices made on the way, such
        // as the file kind, must still decide the route.
        EXPECT_EQ(wstecz, std::vector<std::string>(t.strony.rbegin(), t.strony.rend()));
        EXPECT_EQ(dziennik, Przejscia(wstecz, kiWstecz));
        EXPECT_FALSE(k->PrzyciskWstecz()->isEnabled());
        dziennik.clear();
        // With an empty map nothing is filled in, so the walk succeeds only if the pages kept or
        // restored the values of the first pass.
        EXPECT_EQ(Naprzod({}, "JvWWP_Podsumowanie"), t.strony);
        EXPECT_TRUE(k->PrzyciskKoniec()->isVisible());
        EXPECT_FALSE(k->PrzyciskDalej()->isVisible());
        Koniec();
        EXPECT_EQ(k->result(), mrOk);
        EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
        EXPECT_EQ(k->Warstwa->GetNazwa(), t.nazwa);
        ASSERT_NE(k->Warstwa->GetZrodloDanych(), nullptr);
        EXPECT_EQ(k->Warstwa->GetZrodloDanych()->ClassName(), t.klasa);
        // The class alone would also fit a source that was never read; at least one field shows
        // that the file or the query was opened.
        EXPECT_GT(k->Warstwa->GetZrodloDanych()->GetPola()->Count(), 0);
        osiagniete.insert(t.strony.begin(), t.strony.end());
    }

    // The SQL Server and Access routes: neither a server nor an Access
    // driver is there, so the field-name page refuses with the driver's
    // words and the query page stays.
    const struct {
        const char* nazwa;
        int wariant;
        const char* strona;
        std::function<void()> wypelnij;
    } bezSerwera[] = {
        {"MSSQL", 1, "JvWWP_WyborMSSQL",
         [this] {
             Wpisz(Bazy().cxComboBox_Serwer(), "127.0.0.1");
             Wpisz(Bazy().cxComboBox_BazaMS(), "Sprzedaz");
         }},
        {"Access", 2, "JvWWP_WyborAccess", [&] { Wpisz(Bazy().cxButtonEdit_SciezkaAccess()->Edycja(), mdb); }},
    };
    for (const auto& t : bezSerwera) {
        SCOPED_TRACE(t.nazwa);
        ui.Komunikaty.clear();
        Otworz(NowaWarstwa());
        // Cleared after Otworz, so the entry for the first page is dropped without a check here.
        dziennik.clear();
        const std::vector<std::string> strony = {"JvWWP_Powitanie", "JvWWP_WyborZrodlaDanych",
                                                 "JvWWP_TypPolaczeniaBazy", t.strona, "JvWWP_Zapytanie"};
        const int wariant = t.wariant;
        EXPECT_EQ(Naprzod({{"JvWWP_WyborZrodlaDanych", nazwa(t.nazwa, 1)},
                           {"JvWWP_TypPolaczeniaBazy",
                            [this, wariant] { Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), wariant); }},
                           {t.strona, t.wypelnij}},
                          "JvWWP_Zapytanie"),
                  strony);
        EXPECT_EQ(dziennik, Przejscia(strony, kiNaprzod));
        // Called directly because Naprzod stops on reaching the query page and does not run a
        // filling for it.
        zapytanie();
        Dalej();
        EXPECT_EQ(Strona(), "JvWWP_Zapytanie");
        // The messages were cleared before the wizard was opened, so a count of one also shows
        // that the server or file page was left without complaint. The connection fails aloud when
        // the query page is left.
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find("Błąd w nawiązywaniu połączenia"), std::string::npos)
            << ui.Komunikaty[0].Tekst;
        dziennik.clear();
        const std::vector<std::string> wstecz = WsteczDoPoczatku();
        EXPECT_EQ(wstecz, std::vector<std::string>(strony.rbegin(), strony.rend()));
        EXPECT_EQ(dziennik, Przejscia(wstecz, kiWstecz));
        // The source keeps the connection kind and the query although the connection failed and
        // the user went back to the start. The number chosen in the group equals the value of the
        // connection kind, 1 for SQL Server and 2 for Access.
        const auto* baza = dynamic_cast<TBazaDanych*>(k->Warstwa->GetZrodloDanych());
        ASSERT_NE(baza, nullptr);
        EXPECT_EQ(baza->GetTypPolaczeniaDoBazy(), t.wariant);
        EXPECT_EQ(baza->Zapytanie, "SELECT * FROM gminy ORDER BY id");
        osiagniete.insert(strony.begin(), strony.end());
    }

    // `k` is still the last wizard opened, and its list of pages is taken as the complete one. A
    // page that no route reaches makes the sets differ, so a new page needs a route above as well
    // as a new count below. Two pages with the same object name would fall together in the set and
    // lower the count.
    std::set<std::string> wszystkie;
    for (int i = 0; i < k->LiczbaStron(); ++i)
        wszystkie.insert(k->Strona(i)->objectName().toStdString());
    EXPECT_EQ(osiagniete, wszystkie);
    EXPECT_EQ(wszystkie.size(), 15u);
}

// Runs one refusal per row: the wizard is brought to the page, one bad value is set, and the next
// click must show exactly the row's message and change nothing else.
TEST_F(DataSourceWizard, FailedChecksKeepThePage)
{
    const std::string csv = Csv();
    const std::string pusty = dir.file("pusty.csv");
    WriteFile(pusty, "");
    // Never created on disk. The same missing path serves the map, Access and CSV pages, since
    // they answer it with the same message.
    const std::string brak = dir.file("brak.shp");
    // Gives the report a layer that the duplicate-name case can collide with.
    raport.GetWarstwy()->DodajWarstwe()->SetNazwa("Gminy");
    const struct {
        const char* strona;
        // Brings the wizard to the page and sets the bad value.
        std::function<void()> przygotuj;
        const char* komunikat;
    } przypadki[] = {
        {"JvWWP_WyborZrodlaDanych", [] {}, "Wartość pola \"Nazwa\" nie może być pusta!"},
        {"JvWWP_WyborZrodlaDanych", [this] { Wpisz(k->cxTextEdit_Nazwa(), "Gminy"); },
         "W raporcie \"Raport\" występuje już warstwa o nazwie \"Gminy\". Proszę zmienić nazwę warstwy."},
        {"JvWWP_SciezkaMapy", [&] { Wpisz(k->cxButtonEdit_SciezkaMapa()->Edycja(), brak); },
         "Wybrany plik nie istnieje."},
        {"JvWWP_WyborODBC", [] {}, "Wartość pola \"Nazwa zródła ODBC\" nie może być pusta!"},
        {"JvWWP_WyborMSSQL", [] {}, "Wartość pola \"Serwer\" nie może być pusta!"},
        {"JvWWP_WyborAccess", [&] { Wpisz(Bazy().cxButtonEdit_SciezkaAccess()->Edycja(), brak); },
         "Wybrany plik nie istnieje."},
        {"JvWWP_Zapytanie", [] {}, "Wartość pola \"Zapytanie \" nie może być pusta!"},
        {"JvWizard_WyborParamPlikuCSV", [&] { Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), brak); },
         "Wybrany plik nie istnieje."},
        {"JvWizard_WyborParamPlikuCSV",
         [&] {
             Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), csv);
             // Entry 4 takes the separator from the text edit, which is still empty at this point.
             Wybierz(Pliki().cxComboBox_Separator(), 4);
         },
         "Wartość pola \"Separator\" nie może być pusta!"},
        {"JvWizard_WyborParamPlikuCSV",
         [&] {
             Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), csv);
             Wybierz(Pliki().cxComboBox_Separator(), 4);
             // A character is typed this time, yet a double quote combined with entry 0 of the
             // qualifier list gets the message for an empty separator.
             Wpisz(Pliki().cxTextEdit_Separator(), "\"");
             Wybierz(Pliki().cxComboBox_KwalifikatorTekstu(), 0);
         },
         "Wartość pola \"Separator\" nie może być pusta!"},
        {"JvWizard_WyborParamPlikuTXT", [] {}, "Wybrany plik nie istnieje."},
        {"JvWizard_OpracowanieDanychPlikuCSV", [&] {},
         "Żadne pole nie zostało zdefiniowane. Proszę sprawdzić czy wybrany plik zawiera dane do odczytu."},
        {"JvWizard_OpracowanieDanychPlikuCSV",
         [this] {
             // The space bar flips a check box rather than clearing it, so this relies on the
             // fields read from the file starting out checked.
             for (int w = 0; w < Pliki().Tabela()->rowCount(); ++w)
                 PrzelaczKomorke(Pliki().XDBGrid_CSV(), w, TStronyPlikow::kWczytaj);
         },
         "Żadne pole nie zostało wybrane do załadowania. Proszę zaznaczyć odpowiednie pola w kolumnie \"Wczytaj "
         "dane\"."},
        {"JvWizard_OpracowanieDanychPlikuTXT", [] {},
         "Żadne pole nie zostało zdefiniowane. Proszę dodać odpowiednie pola, które znajduj się w pliku."},
        {"JvWizard_OpracowanieDanychPlikuTXT", [this] { Pliki().A_DodajPole()->trigger(); },
         "Wartość pola w kolumnie \"Ilość znaków\" nie może być pusta lub zerowa."},
        {"JvWizard_OpracowanieDanychPlikuTXT",
         [this] {
             Pliki().A_DodajPole()->trigger();
             // The width is filled in so that the cleared check box is the one thing wrong; with
             // no width the page would have a different message to show, as in the case before.
             EdytujKomorke(Pliki().XDBGrid_TXT(), 0, TStronyPlikow::kIloscZnakow, "4");
             PrzelaczKomorke(Pliki().XDBGrid_TXT(), 0, TStronyPlikow::kWczytaj);
         },
         "Żadne pole nie zostało wybrane do załadowania. Proszę zaznaczyć odpowiednie pola w kolumnie \"Wczytaj "
         "dane\"."},
    };
    // The way to each page.
    const std::map<std::string, std::pair<int, int>> droga = {
        {"JvWWP_SciezkaMapy", {0, -1}},
        {"JvWWP_WyborODBC", {1, 0}},
        {"JvWWP_WyborMSSQL", {1, 1}},
        {"JvWWP_WyborAccess", {1, 2}},
        {"JvWizard_WyborParamPlikuCSV", {2, 0}},
        {"JvWizard_WyborParamPlikuTXT", {2, 1}},
    };
    const std::string txt = Txt();
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.strona) + " " + p.komunikat);
        Otworz(NowaWarstwa());
        Dalej();
        const std::string strona = p.strona;
        // The source-kind page is already reached by the first click, and the name is left alone
        // there because it is what those cases are about.
        if (strona != "JvWWP_WyborZrodlaDanych") {
            // Layers of earlier rows stay in the report, so a fresh name is needed to pass the
            // duplicate check on the way.
            Wpisz(k->cxTextEdit_Nazwa(), NowaNazwa("Nowa"));
            const bool zapytanie = strona == "JvWWP_Zapytanie";
            const bool daneCSV = strona == "JvWizard_OpracowanieDanychPlikuCSV";
            const bool daneTXT = strona == "JvWizard_OpracowanieDanychPlikuTXT";
            // The pair is the source kind and the variant on the next page, with -1 for a map,
            // which has no variant page. The three pages deeper in a route are not in `droga`: the
            // query page goes by ODBC {1, 0}, the CSV fields by {2, 0} and the TXT fields by {2,
            // 1}. A new row for any other page needs an entry in the map, or at() throws.
            const auto [rodzaj, wariant] = zapytanie ? std::pair{1, 0}
                                           : daneCSV ? std::pair{2, 0}
                                           : daneTXT ? std::pair{2, 1}
                                                     : droga.at(strona);
            Wybierz(k->cxRB_TypZrodlaDanych(), rodzaj);
            Dalej();
            if (rodzaj == 1)
                Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), wariant);
            else if (rodzaj == 2)
                Wybierz(Pliki().cxRG_RodzajPliku(), wariant);
            if (wariant >= 0)
                Dalej();
            if (zapytanie) {
                // Any text that is not empty will do, because leaving the ODBC page does not open
                // the connection yet.
                Wpisz(Bazy().cxCB_ODBC(), "Gminy");
                Dalej();
            }
            if (daneCSV) {
                // The row's message picks the file: the word searched for occurs in the message
                // about no fields being defined, which needs the empty file. The other CSV row
                // needs real fields to uncheck and gets the filled one.
                Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(),
                      std::string(p.komunikat).find("sprawdzić") != std::string::npos ? pusty : csv);
                Dalej();
            }
            if (daneTXT) {
                Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychTXT()->Edycja(), txt);
                Dalej();
            }
        }
        // An assertion and not an expectation, because the preparation touches controls of this
        // page and would mean nothing on another one.
        ASSERT_EQ(Strona(), strona) << TekstyKomunikatow();
        p.przygotuj();
        // Cleared after the preparation, so what follows compares the outcome of the single click
        // and nothing from the way here.
        ui.Komunikaty.clear();
        dziennik.clear();
        Dalej();
        EXPECT_EQ(Strona(), strona);
        EXPECT_EQ(k->Kierunek(), kiBlad);
        EXPECT_EQ(ui.Teksty(), std::vector<std::string>{p.komunikat});
        // The recorder writes before a page's own handler runs, so an empty log means the check
        // refused the step before any exit or enter handler was called.
        EXPECT_TRUE(dziennik.empty());
    }
}

// Two layers are in the report. One wizard defines the second layer, and another then edits the
// first.
TEST_F(DataSourceWizard, TheNameCheckComparesExactTextAndIsSkippedInEditMode)
{
    TWarstwaCollectionItem* gminy = NowaWarstwa();
    gminy->SetNazwa("Gminy");
    TWarstwaCollectionItem* nowa = NowaWarstwa();
    // The layer being defined may keep its own name.
    nowa->SetNazwa("Nowa");
    Otworz(nowa);
    Dalej();
    // The page shows the layer's present name, so clicking on without typing submits that same
    // name and the layer must not be counted as its own duplicate.
    EXPECT_EQ(k->cxTextEdit_Nazwa()->text(), "Nowa");
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_SciezkaMapy");
    Wstecz();
    // Differs from the other layer's "Gminy" in the case of one letter, which is enough for the
    // check to accept it.
    Wpisz(k->cxTextEdit_Nazwa(), "gminy");
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_SciezkaMapy");
    EXPECT_TRUE(ui.Komunikaty.empty());
    // A layer being edited may take the name of another.
    Otworz(gminy, true);
    Dalej();
    // The same text was just accepted in the wizard of the other layer. Edit mode lets it through
    // without a message.
    Wpisz(k->cxTextEdit_Nazwa(), "gminy");
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_SciezkaMapy");
    EXPECT_TRUE(ui.Komunikaty.empty());
}

// Walks one layer from CSV to SQL Server, ODBC and a map, and watches at which page the source
// object is exchanged.
TEST_F(DataSourceWizard, SourcesAreReplacedOnlyWhenTheirClassChanges)
{
    const std::string shp = Shapefile("gminy.shp");
    TWarstwaCollectionItem* warstwa = NowaWarstwa();
    auto csv = std::make_unique<TPlikCSVZrodloDanych>();
    // The separator and the value field below are markers: they survive as long as the source is
    // kept and are lost once it is replaced.
    csv->Separator = '|';
    warstwa->UstawZrodloDanych(std::move(csv));
    warstwa->GetFormaWizualizacji()->PoleWartosci = "X";
    Otworz(warstwa);
    Dalej();
    Wpisz(k->cxTextEdit_Nazwa(), "Gminy");
    // The choice is preset from the source the layer already has, a file here, so the user does
    // not have to pick it again.
    EXPECT_EQ(k->cxRB_TypZrodlaDanych()->ItemIndex(), 2);
    // The same kind and class: the source stays with its settings.
    Dalej();
    Dalej();
    EXPECT_EQ(dynamic_cast<TPlikCSVZrodloDanych*>(warstwa->GetZrodloDanych())->Separator, '|');
    EXPECT_EQ(warstwa->GetFormaWizualizacji()->PoleWartosci, "X");
    // The bar is not one of the listed separators, so the list shows its "Inny" entry and the
    // character goes to the text edit, which has to be visible for that.
    EXPECT_EQ(Pliki().cxComboBox_Separator()->currentText(), "Inny");
    EXPECT_EQ(Pliki().cxTextEdit_Separator()->text(), "|");
    EXPECT_TRUE(Pliki().cxTextEdit_Separator()->isVisibleTo(k.get()));
    // A database: the file kind's page made no source; the connection
    // kind's page frees the CSV source for a fresh one of its class.
    Wstecz();
    Wstecz();
    Wybierz(k->cxRB_TypZrodlaDanych(), 1);
    Dalej();
    // Leaving the source-kind page changes the layer's type and clears its path and hint flag, but
    // the old CSV source is still there. It goes when the next page is left, because the class of
    // the new source is not known before the connection kind is chosen.
    EXPECT_EQ(warstwa->GetTypWarstwy(), twWarstwaBazodanowa);
    EXPECT_EQ(warstwa->GetSciezkaDoPliku(), "");
    EXPECT_FALSE(warstwa->MaPolaPodpowiedzi);
    EXPECT_NE(dynamic_cast<TPlikCSVZrodloDanych*>(warstwa->GetZrodloDanych()), nullptr);
    Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), 1);
    Dalej();
    auto* mssql = dynamic_cast<TMSSQLBazaDanych*>(warstwa->GetZrodloDanych());
    ASSERT_NE(mssql, nullptr);
    EXPECT_EQ(mssql->GetTypPolaczeniaDoBazy(), tpMSSQL);
    EXPECT_EQ(mssql->GetTypZrodlaDanych(), tzBazaDanych);
    // The value field named a field of the old source, so it does not outlive the replacement; it
    // was still "X" while the CSV source was kept.
    EXPECT_EQ(warstwa->GetFormaWizualizacji()->PoleWartosci, "");
    // Another connection kind: another fresh source.
    Wstecz();
    EXPECT_EQ(Strona(), "JvWWP_TypPolaczeniaBazy");
    Wybierz(Bazy().cxRB_TypPolaczeniaDoBazy(), 0);
    Dalej();
    EXPECT_NE(dynamic_cast<TODBCBazaDanych*>(warstwa->GetZrodloDanych()), nullptr);
    EXPECT_EQ(Strona(), "JvWWP_WyborODBC");
    // A map: the database source goes; the map source comes and stays.
    Wstecz();
    Wstecz();
    Wybierz(k->cxRB_TypZrodlaDanych(), 0);
    Dalej();
    // A map has no variant page, so its source already exists once the source-kind page is left.
    auto* mapa = dynamic_cast<TMapaZrodloDanych*>(warstwa->GetZrodloDanych());
    ASSERT_NE(mapa, nullptr);
    EXPECT_EQ(warstwa->GetTypWarstwy(), twWarstwaPlikowa);
    Wstecz();
    Dalej();
    // Comparing the pointers shows that going back and forward with the same choice keeps the very
    // same object and not an equal new one.
    EXPECT_EQ(warstwa->GetZrodloDanych(), mapa);
}

// Checks two decisions made at the end of the wizard: whether the visualisation wizard is offered
// by default, and whether the layer is shown in the navigator.
TEST_F(DataSourceWizard, SummaryAndFinish)
{
    const std::string shp = Shapefile("gminy.shp");
    const std::string db = BazaSqlite("gminy.db");
    // The visualisation is preselected for a database and not for a map. The navigator takes a map
    // when it is the report's one layer: a map with a count of 1 is shown, a map with 2 is not,
    // and a database with 1 is not.
    const struct {
        bool mapa;
        int liczbaWarstw;
        bool odznacz;
        bool domyslnie;
        bool nawigator;
    } przypadki[] = {
        {true, 1, false, false, true},
        {true, 2, false, false, false},
        {false, 1, false, true, false},
        {false, 1, true, true, false},
    };
    for (const auto& p : przypadki) {
        DoStrony(p.mapa ? 0 : 1, 0, NowaNazwa("W"));
        TWarstwaCollectionItem* warstwa = k->Warstwa;
        // Each round adds another layer to the report, so the real count would grow. The number is
        // set by hand to make each case independent of the ones before it.
        k->LiczbaWarstw = p.liczbaWarstw;
        if (p.mapa)
            Wpisz(k->cxButtonEdit_SciezkaMapa()->Edycja(), shp);
        else
            DoZapytania(db, "SELECT * FROM gminy");
        // Two steps: to the field-name page, and from there to the summary.
        Dalej();
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_Podsumowanie") << TekstyKomunikatow();
        EXPECT_EQ(k->cxCB_UruchomKreatorWizualizacji()->isChecked(), p.domyslnie);
        if (p.odznacz)
            Kliknij(k->cxCB_UruchomKreatorWizualizacji());
        Koniec();
        EXPECT_EQ(k->result(), mrOk);
        // The flag follows the check box as the user left it. In the last case the default is on
        // and one click turns it off, so true and not true gives false.
        EXPECT_EQ(k->UruchomKreatorWizualizacji, p.domyslnie && !p.odznacz);
        EXPECT_EQ(warstwa->WidoczneNaMalejMapie, p.nawigator);
    }
}

// Defines names and other settings for the fields, changes the query, and checks which of them
// reach the fields of the new result.
TEST_F(DataSourceWizard, TheFieldNamePageKeepsWhatTheUserDefined)
{
    const std::string db = BazaSqlite("gminy.db");
    DoStrony(1, 0, "Gminy");
    TWarstwaCollectionItem* warstwa = k->Warstwa;
    DoZapytania(db, "SELECT id, nazwa, ludnosc FROM gminy");
    Dalej();
    ASSERT_EQ(Strona(), "JvWizard_Aliasy") << TekstyKomunikatow();
    QTableWidget* siatka = k->StringGrid_ListaPol();
    ASSERT_EQ(siatka->rowCount(), 3);
    EXPECT_EQ(siatka->horizontalHeaderItem(0)->text(), "Nazwa pola");
    EXPECT_EQ(siatka->horizontalHeaderItem(1)->text(), "Nazwa wyświetlana");
    // An empty display name shows the field's name; names cannot be edited.
    EXPECT_EQ(siatka->item(1, 0)->text(), "nazwa");
    EXPECT_EQ(siatka->item(1, 1)->text(), "nazwa");
    EXPECT_FALSE(siatka->item(1, 0)->flags() & Qt::ItemIsEditable);
    EdytujKomorke(siatka, 1, 1, "Nazwa gminy");
    EdytujKomorke(siatka, 2, 1, "");
    Dalej();
    TPoleZrodlaDanychCollection* pola = warstwa->GetZrodloDanych()->GetPola();
    // The stored alias and the shown one are different things. An emptied cell stores an empty
    // text, and GetAlias then falls back to the field's name, "ludnosc".
    EXPECT_EQ(pola->PobierzPole(1)->GetAlias(), "Nazwa gminy");
    EXPECT_EQ(pola->PobierzPole(2)->GetZapisanyAlias(), "");
    EXPECT_EQ(pola->PobierzPole(2)->GetAlias(), "ludnosc");

    // A derived field and settings the other wizards made; then the query
    // changes so that one column goes and one comes.
    pola->PobierzPole(1)->SetWyswietlajWPodpowiedzi(false);
    pola->PobierzPole(0)->SetZapisDefiniowany(true);
    pola->PobierzPole(0)->GetDefinicjaZapisu()->NazwaTabeli = "dane";
    // AddItem creates an item of the class passed to it, which is what makes the cast valid. The
    // collection owns the new item.
    auto* gestosc = static_cast<TPoleKalkulowalneCollectionItem*>(
        pola->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    gestosc->SetNazwa("GESTOSC");
    gestosc->SetAlias("Gęstość");
    gestosc->SetZapisywalne(false);
    auto* ludnosc = static_cast<TPoleKalkulowalneCollectionItem*>(
        pola->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    // Matches the column "ludnosc2" of the next query except for its case, to check that a
    // collision of names is found without regard to case.
    ludnosc->SetNazwa("LUDNOSC2");
    ludnosc->SetZapisywalne(false);
    // The wizard stands on the summary, so the first step leads to the field names and the second
    // to the query.
    Wstecz();
    Wstecz();
    EXPECT_EQ(Strona(), "JvWWP_Zapytanie");
    Wpisz(Bazy().SM_Zapytanie(), "SELECT id, nazwa, ludnosc * 2 AS ludnosc2 FROM gminy");
    Dalej();
    ASSERT_EQ(Strona(), "JvWizard_Aliasy");
    std::vector<std::string> nazwy, aliasy;
    // `pola` was taken before the query changed. It can still be read because a new query refills
    // the collection of the same source and does not replace the source.
    for (int i = 0; i < pola->Count(); ++i) {
        nazwy.push_back(pola->PobierzPole(i)->GetNazwa());
        aliasy.push_back(pola->PobierzPole(i)->GetAlias());
    }
    // The derived field whose name a column now has is not brought back.
    EXPECT_EQ(nazwy, (std::vector<std::string>{"id", "nazwa", "ludnosc2", "GESTOSC"}));
    // The alias of "nazwa" is carried over by name. "ludnosc2" is new, has no alias and shows its
    // own name. The derived field follows the columns, so it moves from place 3 of the old list to
    // place 3 of the new one only because both queries have three columns.
    EXPECT_EQ(aliasy, (std::vector<std::string>{"id", "Nazwa gminy", "ludnosc2", "Gęstość"}));
    EXPECT_EQ(siatka->rowCount(), 4);
    EXPECT_EQ(siatka->item(3, 1)->text(), "Gęstość");
    EXPECT_FALSE(pola->PobierzPole(1)->GetWyswietlajWPodpowiedzi());
    EXPECT_TRUE(pola->PobierzPole(0)->GetZapisDefiniowany());
    EXPECT_EQ(pola->PobierzPole(0)->GetDefinicjaZapisu()->NazwaTabeli, "dane");
    EXPECT_NE(dynamic_cast<TPoleKalkulowalneCollectionItem*>(pola->PobierzPole(3)), nullptr);
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
}

// Follows one password from the edit to the report file and back into the wizard opened for
// editing.
TEST_F(DataSourceWizard, PasswordsAreStoredEncipheredAndOnlyWhenTyped)
{
    const std::string db = BazaSqlite("gminy.db");
    // The semicolon and the closing brace have a meaning in an ODBC connection string and one
    // letter is outside ASCII, so quoting and encoding are both put to use when the connection is
    // opened.
    const std::string haslo = "tajne;Hasło}1";
    DoStrony(1, 0, "Gminy");
    TWarstwaCollectionItem* warstwa = k->Warstwa;
    // Login and password have to be typed before DoZapytania, which leaves the page they are on.
    Wpisz(Bazy().cxTextEdit_Login(), "użytkownik");
    Wpisz(Bazy().cxTextEdit_Haslo(), haslo);
    EXPECT_EQ(Bazy().cxTextEdit_Haslo()->echoMode(), QLineEdit::Password);
    DoZapytania(db, "SELECT * FROM gminy");
    Dalej();
    Dalej();
    Koniec();
    ASSERT_EQ(k->result(), mrOk) << TekstyKomunikatow();

    // The report file holds the source as chosen, the password enciphered.
    const std::vector<std::string> zapisane = ZrodloWPliku("Gminy");
    ASSERT_FALSE(zapisane.empty());
    EXPECT_EQ(zapisane[0], "TODBCBazaDanych");
    std::map<std::string, std::string> wlasciwosci;
    // Splits at the first equals sign, since a value may hold more of them.
    // "ODBC=Driver=SQLite3;Database=..." becomes the key "ODBC" with everything after the first
    // sign as its value.
    for (size_t i = 1; i < zapisane.size(); ++i)
        wlasciwosci[zapisane[i].substr(0, zapisane[i].find('='))] = zapisane[i].substr(zapisane[i].find('=') + 1);
    EXPECT_EQ(wlasciwosci["TypZrodlaDanych"], "tzBazaDanych");
    EXPECT_EQ(wlasciwosci["TypPolaczeniaDoBazy"], "tpODBC");
    EXPECT_EQ(wlasciwosci["ODBC"], "Driver=SQLite3;Database=" + db);
    EXPECT_EQ(wlasciwosci["Zapytanie"], "SELECT * FROM gminy");
    std::string jawny;
    ASSERT_TRUE(DekodujTekst(wlasciwosci["Haslo"], jawny));
    EXPECT_EQ(jawny, haslo);
    ASSERT_TRUE(DekodujTekst(wlasciwosci["Login"], jawny));
    EXPECT_EQ(jawny, "użytkownik");
    // The search is for the start of the password, which is plain ASCII and would appear unchanged
    // in the file whatever its encoding or escaping.
    const std::string plik = testsupport::ReadFile(dir.file("raport.gvr"));
    EXPECT_EQ(plik.find("tajne"), std::string::npos);

    // Editing: the stored values are shown; a cleared password edit and an
    // untouched login keep their stored bytes.
    auto* zrodlo = dynamic_cast<TODBCBazaDanych*>(warstwa->GetZrodloDanych());
    // Copies of the stored texts, to be compared after the wizard has written to the same source
    // object.
    const std::string login = zrodlo->Login;
    const std::string szyfr = zrodlo->Haslo;
    Otworz(warstwa, true);
    // The three steps lead past the welcome, source-kind and connection-kind pages to the ODBC
    // page.
    Dalej();
    Dalej();
    Dalej();
    EXPECT_EQ(Bazy().cxTextEdit_Login()->text(), "użytkownik");
    EXPECT_EQ(Bazy().cxTextEdit_Haslo()->text().toStdString(), haslo);
    // An empty edit means "keep the password", so a stored password cannot be removed by clearing
    // it here.
    Wpisz(Bazy().cxTextEdit_Haslo(), "");
    Dalej();
    EXPECT_EQ(zrodlo->Haslo, szyfr);
    EXPECT_EQ(zrodlo->Login, login);
    // A new password replaces it.
    Wstecz();
    Wpisz(Bazy().cxTextEdit_Haslo(), "inne");
    Dalej();
    ASSERT_TRUE(DekodujTekst(zrodlo->Haslo, jawny));
    EXPECT_EQ(jawny, "inne");
}

// Adds three more layers after a cancelled attempt and compares the exact order in which the
// caller uses its callbacks.
TEST_F(DataSourceWizard, AddingALayerThroughItsCaller)
{
    const std::string shp = Shapefile("gminy.shp");
    std::vector<std::string> wywolania;
    TOtoczenieKreatoraWarstwy otoczenie;
    otoczenie.ZaladujWarstwe = [&](TWarstwaCollectionItem& w) { wywolania.push_back("load " + w.GetNazwa()); };
    otoczenie.UstawAktualnaWarstwe = [&](TWarstwaCollectionItem& w) { wywolania.push_back("current " + w.GetNazwa()); };
    otoczenie.OdswiezMalaMape = [&] { wywolania.push_back("navigator"); };
    // Written as the receiver flags in bits, a slash and the message code, so "post 1/0" stands
    // for flags 1 with code 0.
    otoczenie.Wyslij = [&](TOdbiorcyKomunikatu flagi, std::uint8_t kod) {
        wywolania.push_back("post " + std::to_string(flagi.ToBits()) + "/" + std::to_string(kod));
    };
    // Captured by reference, so changing it later also changes the answer of the callback that is
    // already installed.
    bool wizualizacjaOk = false;
    otoczenie.PokazKreatorWizualizacji = [&](TWarstwaCollectionItem& w) {
        wywolania.push_back("visualisation " + w.GetNazwa());
        return wizualizacjaOk;
    };
    // Takes the place of the modal loop: it shows the wizard the caller made, clicks through the
    // map route and returns the result as a dialog would. `ok` picks Finish or Cancel at the end.
    const auto przejdz = [&](TF_WizardZrodlaDanych& kreator, const std::string& nazwa, bool ok, bool wizualizacja) {
        k.reset();
        kreator.show();
        Kliknij(kreator.PrzyciskDalej());
        Wpisz(kreator.cxTextEdit_Nazwa(), nazwa);
        Kliknij(kreator.PrzyciskDalej());
        Wpisz(kreator.cxButtonEdit_SciezkaMapa()->Edycja(), shp);
        Kliknij(kreator.PrzyciskDalej());
        Kliknij(kreator.PrzyciskDalej());
        // The box starts unchecked for a map, so one click asks for the visualisation.
        if (wizualizacja)
            Kliknij(kreator.cxCB_UruchomKreatorWizualizacji());
        Kliknij(ok ? kreator.PrzyciskKoniec() : kreator.PrzyciskAnuluj());
        return kreator.result();
    };

    // Cancel: the new layer goes again.
    otoczenie.PokazModalnie = [&](TF_WizardZrodlaDanych& kreator) {
        EXPECT_FALSE(kreator.TrybEdycji);
        // The layer being added is already counted, although the report was empty before the call.
        EXPECT_EQ(kreator.LiczbaWarstw, 1);
        return przejdz(kreator, "Gminy", false, false);
    };
    // After Cancel the caller gets null, the report is as empty as before, and no callback has
    // run.
    EXPECT_EQ(DodajWarstweKreatorem(raport, otoczenie), nullptr);
    EXPECT_EQ(raport.GetWarstwy()->Count(), 0);
    EXPECT_TRUE(wywolania.empty());

    // OK without the visualisation: loaded, made current, reloaded with the
    // colour of points, posted.
    otoczenie.PokazModalnie = [&](TF_WizardZrodlaDanych& kreator) { return przejdz(kreator, "Gminy", true, false); };
    TWarstwaCollectionItem* warstwa = DodajWarstweKreatorem(raport, otoczenie);
    ASSERT_NE(warstwa, nullptr) << TekstyKomunikatow();
    EXPECT_EQ(raport.GetWarstwy()->Count(), 1);
    EXPECT_EQ(wywolania, (std::vector<std::string>{"load Gminy", "current Gminy", "post 1/0", "navigator"}));
    EXPECT_EQ(warstwa->GetKsztalty()->GetKolor(), 255u);
    EXPECT_TRUE(warstwa->GetEtykiety()->GetPowtarzanie());
    EXPECT_TRUE(warstwa->WidoczneNaMalejMapie);
    EXPECT_GT(warstwa->GetZrodloDanych()->GetPola()->Count(), 0);

    // The visualisation asked for: it runs; cancelled, the reload follows.
    wywolania.clear();
    otoczenie.PokazModalnie = [&](TF_WizardZrodlaDanych& kreator) {
        // The installed function serves both calls below. The count becomes part of the name,
        // which gives "W2" and then "W3".
        EXPECT_EQ(kreator.LiczbaWarstw, raport.GetWarstwy()->Count());
        return przejdz(kreator, "W" + std::to_string(kreator.LiczbaWarstw), true, true);
    };
    ASSERT_NE(DodajWarstweKreatorem(raport, otoczenie), nullptr);
    EXPECT_EQ(wywolania,
              (std::vector<std::string>{"load W2", "current W2", "visualisation W2", "post 1/0", "navigator"}));
    wywolania.clear();
    wizualizacjaOk = true;
    ASSERT_NE(DodajWarstweKreatorem(raport, otoczenie), nullptr);
    // When the visualisation ends with OK the post is left out, while the navigator is still
    // refreshed.
    EXPECT_EQ(wywolania, (std::vector<std::string>{"load W3", "current W3", "visualisation W3", "navigator"}));
    // Index 2 is "W3", the third layer. With others in the report it is not put in the navigator,
    // unlike the first one above.
    EXPECT_FALSE(raport.GetWarstwy()->PobierzWarstwe(2)->WidoczneNaMalejMapie);
}

// Edits a loaded database layer twice, first cancelled and then confirmed, and checks that the
// original changes only in the second case.
TEST_F(DataSourceWizard, EditingALayerWorksOnADetachedCopy)
{
    const std::string db = BazaSqlite("gminy.db");
    TWarstwaCollectionItem* warstwa = NowaWarstwa();
    warstwa->SetNazwa("Gminy");
    warstwa->SetTypWarstwy(twWarstwaBazodanowa);
    auto zrodlo = std::make_unique<TODBCBazaDanych>();
    zrodlo->ODBC = "Driver=SQLite3;Database=" + db;
    zrodlo->Zapytanie = "SELECT * FROM gminy";
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    warstwa->Przeladuj();
    auto* baza = dynamic_cast<TODBCBazaDanych*>(warstwa->GetZrodloDanych());
    // The layer must have a live connection before the wizard opens, because the checks below are
    // about who keeps it open.
    ASSERT_TRUE(baza->Polaczenie && baza->Polaczenie->Connected()) << TekstyKomunikatow();
    TPoleZrodlaDanychCollection* pola = baza->GetPola();
    pola->PobierzPole(1)->SetAlias("Nazwa gminy");
    auto* gestosc = static_cast<TPoleKalkulowalneCollectionItem*>(
        pola->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    gestosc->SetNazwa("GESTOSC");
    gestosc->SetAlias("Gęstość");
    gestosc->SetZapisywalne(false);
    // A weak pointer, so the test does not hold the connection itself. With a shared one,
    // expired() could never report that the copy had taken the connection with it.
    const std::weak_ptr<OdbcConnection> polaczenie = baza->Polaczenie;
    const std::string nazwaGIS = warstwa->PobierzWarstweGIS()->Name();

    std::vector<std::string> wywolania;
    TOtoczenieKreatoraWarstwy otoczenie;
    otoczenie.ZaladujWarstwe = [&](TWarstwaCollectionItem& w) { wywolania.push_back("load " + w.GetNazwa()); };
    otoczenie.Wyslij = [&](TOdbiorcyKomunikatu flagi, std::uint8_t kod) {
        wywolania.push_back("post " + std::to_string(flagi.ToBits()) + "/" + std::to_string(kod));
    };
    otoczenie.PokazKreatorWizualizacji = [&](TWarstwaCollectionItem& w) {
        wywolania.push_back("visualisation " + w.GetNazwa());
        return true;
    };

    // Cancel after renaming: the layer is untouched and its connection,
    // shared with the copy, stays open.
    otoczenie.PokazModalnie = [&](TF_WizardZrodlaDanych& kreator) {
        EXPECT_TRUE(kreator.TrybEdycji);
        // The wizard gets another object that belongs to no collection. It has the same map layer
        // name and the same connection object as the original, so nothing is connected a second
        // time.
        EXPECT_NE(kreator.Warstwa, warstwa);
        EXPECT_EQ(kreator.Warstwa->GetCollection(), nullptr);
        EXPECT_EQ(kreator.Warstwa->PobierzWarstweGIS()->Name(), nazwaGIS);
        EXPECT_EQ(dynamic_cast<TBazaDanych*>(kreator.Warstwa->GetZrodloDanych())->Polaczenie, polaczenie.lock());
        kreator.show();
        Kliknij(kreator.PrzyciskDalej());
        Wpisz(kreator.cxTextEdit_Nazwa(), "Zmieniona");
        // Leaving the page accepts the new name before Cancel is clicked, so the name has to have
        // gone to the copy alone.
        Kliknij(kreator.PrzyciskDalej());
        Kliknij(kreator.PrzyciskAnuluj());
        return kreator.result();
    };
    EXPECT_FALSE(EdytujWarstweKreatorem(*warstwa, otoczenie));
    EXPECT_EQ(warstwa->GetNazwa(), "Gminy");
    // The pointer is compared as well, since an equal source put in its place would leave `baza`
    // and `pola` dangling.
    EXPECT_EQ(warstwa->GetZrodloDanych(), baza);
    ASSERT_FALSE(polaczenie.expired());
    EXPECT_TRUE(polaczenie.lock()->Connected());
    EXPECT_TRUE(wywolania.empty());

    // OK after renaming only: the aliases and the derived field stay.
    otoczenie.PokazModalnie = [&](TF_WizardZrodlaDanych& kreator) {
        kreator.show();
        Kliknij(kreator.PrzyciskDalej());
        Wpisz(kreator.cxTextEdit_Nazwa(), "Zmieniona");
        // From the source-kind page the five steps are connection kind, ODBC, query, field names
        // and summary. Nothing is typed, because the pages show the settings of the copied source.
        for (int i = 0; i < 5; ++i)
            Kliknij(kreator.PrzyciskDalej());
        EXPECT_EQ(kreator.AktywnaStrona(), kreator.JvWWP_Podsumowanie()) << TekstyKomunikatow();
        // The box starts checked for a database, so this click turns the visualisation off.
        Kliknij(kreator.cxCB_UruchomKreatorWizualizacji());
        Kliknij(kreator.PrzyciskKoniec());
        return kreator.result();
    };
    EXPECT_TRUE(EdytujWarstweKreatorem(*warstwa, otoczenie));
    EXPECT_EQ(warstwa->GetNazwa(), "Zmieniona");
    // Fetched again through the layer, so the checks hold whether or not OK replaced the source
    // that `pola` belongs to.
    const TPoleZrodlaDanychCollection* nowe = warstwa->GetZrodloDanych()->GetPola();
    // Three columns of the query and the derived field, which stays last although the query was
    // run again on the way.
    ASSERT_EQ(nowe->Count(), 4);
    EXPECT_EQ(nowe->PobierzPole(1)->GetAlias(), "Nazwa gminy");
    EXPECT_EQ(nowe->PobierzPole(3)->GetNazwa(), "GESTOSC");
    EXPECT_NE(dynamic_cast<const TPoleKalkulowalneCollectionItem*>(nowe->PobierzPole(3)), nullptr);
    // The layer is on no map here: it is loaded; the visualisation was not
    // asked for.
    EXPECT_EQ(wywolania, (std::vector<std::string>{"load Zmieniona", "post 1/0"}));
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
}

} // namespace
