/*
 * Drives the file pages of the data source wizard with simulated keys and clicks, for separated
 * text and for fixed-width text. The tests write a small file, step to the parameters page with
 * DoParametrow, go forward to the column grid and read it with Kolumna. Two of them then finish
 * the wizard, reload the layer and compare Rekordy with the rows a Python script got from the same
 * bytes, so the expected values come from a second reader. The others cover restored settings,
 * moving back and forward, and files that cannot be read. The open wizard, the report, the
 * temporary folder and the recorded messages are shared fixture state, so the order of steps
 * within a test matters.
 */
#include "wizards/data_source_wizard_fixture.h"

#include "model/report/derived_fields.h"
#include "model/sources/file_data_source.h"
#include "platform/codec.h"
#include "wizards/wizard_test_support.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <filesystem>
#include <sstream>

namespace {

using namespace wiztest;
using testsupport::ReadFile;
using testsupport::ShellQuote;
using testsupport::WriteFile;

using Wiersze = std::vector<std::vector<std::string>>;

// Rows of a text file as Python reads them: by `csv.reader` with the
// dialect given, or cut at character positions of the decoded lines.
Wiersze Python(const testsupport::TempDir& dir, const std::string& plik, const std::string& kod)
{
    // The snippet in kod has to assign rows, a list of lists of strings, and finds the data file
    // in sys.argv[1]. A row is printed as one line with its fields joined by \x1f, so test data
    // with a line break or that character inside a field would come back split wrongly.
    WriteFile(dir.file("czytaj.py"),
              "import csv, sys, json\n" + kod + "\nsys.stdout.write('\\n'.join('\\x1f'.join(r) for r in rows))\n");
    std::string out, err;
    // The output encoding is forced to UTF-8 so that letters such as Ł compare equal to the
    // strings taken from Qt, whatever the locale of the machine. A failing script shows its error
    // text in the test report.
    EXPECT_EQ(testsupport::Run("PYTHONIOENCODING=utf-8 " + testsupport::Python() + " " +
                                   ShellQuote(dir.file("czytaj.py")) + " " + ShellQuote(plik),
                               &out, &err),
              0)
        << err;
    Wiersze wiersze;
    std::istringstream linie(out);
    for (std::string linia; std::getline(linie, linia);) {
        std::vector<std::string> pola;
        size_t od = 0;
        // "1\x1fKutno\x1fx" gives "1" and "Kutno" here, od moving just past each separator, and
        // leaves "x" for the line after the loop.
        for (size_t at; (at = linia.find('\x1f', od)) != std::string::npos; od = at + 1)
            pola.push_back(linia.substr(od, at - od));
        // Whatever follows the last separator is a field even when it is empty, so "1\x1f" gives
        // "1" and "", and an empty line gives one empty field.
        pola.push_back(linia.substr(od));
        wiersze.push_back(pola);
    }
    return wiersze;
}

// Adds to the shared fixture the two views the tests compare: the table behind the column grid,
// and the records the layer's source delivers.
class FilePages : public KreatorZrodla {
protected:
    // The wizard brought to the parameters page of the kind (0 CSV, 1 fixed
    // width).
    void DoParametrow(int rodzaj, TWarstwaCollectionItem* warstwa = nullptr)
    {
        // Kind 2 leads DoStrony into the file branch, where rodzaj picks the option of the file
        // kind page. Without a layer a new one is added to the report; a given layer is opened in
        // edit mode.
        DoStrony(2, rodzaj, NowaNazwa("Plik"), warstwa);
    }
    // One column of the grid's table from top to bottom, as text. Check cells come out as "true"
    // or "false", which is the form the expectations use.
    std::vector<std::string> Kolumna(int kolumna) const
    {
        std::vector<std::string> out;
        for (int w = 0; w < Pliki().Tabela()->rowCount(); ++w)
            out.push_back(Pliki().Tabela()->Wartosc(w, kolumna).toString().toStdString());
        return out;
    }
    // Null when the layer's source is not a file source. Callers use the result at once, so call
    // it only when a file source is in place.
    TPlikZrodloDanych* Zrodlo() const { return dynamic_cast<TPlikZrodloDanych*>(k->Warstwa->GetZrodloDanych()); }
    // Every record of the layer's source, the values of the fields loaded,
    // walked as the model walks them.
    Wiersze Rekordy(TWarstwaCollectionItem* warstwa) const
    {
        TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
        Wiersze wiersze;
        // The walk goes by record identifiers and ends at -1, so a source without records gives an
        // empty list.
        for (int32_t r = zrodlo->PobierzPierwszy(); r != -1; r = zrodlo->PobierzNastepny()) {
            std::vector<std::string> wiersz;
            for (int i = 0; i < zrodlo->GetPola()->Count(); ++i) {
                Variant v;
                zrodlo->PobierzWartosc(zrodlo->GetPola()->PobierzPole(i)->GetNazwa(), r, v);
                // A null and an empty text both become an empty string here, so a comparison with
                // this result cannot tell them apart.
                wiersz.push_back(v.IsNull() ? std::string() : v.AsString());
            }
            wiersze.push_back(wiersz);
        }
        return wiersze;
    }
};

TEST_F(FilePages, CsvColumnsAndRecordsAreWhatPythonsCsvReads)
{
    const struct {
        const char* nazwa;
        std::string bajty;
        // The number is the position in the separator list, and inny is typed only for item 4. The
        // other rows leave it empty.
        int separator; // its item: ; , tab space other
        const char* inny;
        int kwalifikator; // " ' none
        bool naglowek;
        // Has to describe the same dialect as the two list positions. With QUOTE_NONE the quotes
        // around Gdańsk belong to the value, and the wizard set to no qualifier must keep them as
        // well.
        const char* python; // the csv.reader call over f
        // Has to match how bajty was encoded. "utf-8-sig" drops the byte-order mark, so the first
        // expected name is "Kod" without the mark in front of it.
        const char* kodowanie;
    } przypadki[] = {
        {"semicolon, quotes, header, UTF-8", "Id;Nazwa;Opis\n1;Łódź;\"a;b\"\n2;Kutno;x\n", 0, "", 0, true,
         "delimiter=';', quotechar='\"'", "utf-8"},
        {"comma, apostrophes, no header, CP1250, CR LF",
         EncodeCodePage("1,'Łódź, Bałuty',3\r\n2,Kutno,4\r\n", kCodePageSystem), 1, "", 1, false,
         "delimiter=',', quotechar=\"'\"", "cp1250"},
        {"tab, no qualifier, header, byte-order mark", "\xEF\xBB\xBFKod\tNazwa\nA\t\"Gdańsk\"\nB\tŻnin\n", 2, "", 2,
         true, "delimiter='\\t', quoting=csv.QUOTE_NONE", "utf-8-sig"},
        {"other '|', a longer line", "a|b\n1|2\n3|4|5|6\n", 4, "|", 0, true, "delimiter='|', quotechar='\"'", "utf-8"},
        {"space, quotes", "x y\n\"1 2\" 3\n", 3, "", 0, true, "delimiter=' ', quotechar='\"'", "utf-8"},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        const std::string plik = dir.file("dane.csv");
        WriteFile(plik, p.bajty);
        // newline='' hands the line ends to csv.reader untouched, which matters for the row with
        // CR LF.
        const Wiersze python = Python(dir, plik,
                                      std::string("rows = list(csv.reader(open(sys.argv[1], encoding='") + p.kodowanie +
                                          "', newline=''), " + p.python + "))");
        ASSERT_FALSE(python.empty());

        DoParametrow(0);
        // The layer belongs to the report, so this pointer still serves after the wizard has
        // finished.
        TWarstwaCollectionItem* warstwa = k->Warstwa;
        Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), plik);
        Wybierz(Pliki().cxComboBox_Separator(), p.separator);
        // Pisz adds to what the edit holds without clearing it. That is enough here because
        // choosing the last item leaves the edit empty.
        if (p.separator == 4)
            Pisz(Pliki().cxTextEdit_Separator(), p.inny);
        Wybierz(Pliki().cxComboBox_KwalifikatorTekstu(), p.kwalifikator);
        // A click toggles the box, so this relies on a new source starting with it unchecked.
        if (p.naglowek)
            Kliknij(Pliki().cxCheckBox_Naglowek());
        Dalej();
        ASSERT_EQ(Strona(), "JvWizard_OpracowanieDanychPlikuCSV") << TekstyKomunikatow();

        // The columns: the first row's fields, then Pole, Pole1 ... for
        // longer rows.
        std::vector<std::string> nazwy = python.front();
        // The widest data row decides how many columns there are. For "a|b", "1|2", "3|4|5|6" the
        // header gives two names and the widest row has four fields, so the grid should show a, b,
        // Pole, Pole1.
        size_t najdluzszy = 0;
        for (size_t w = p.naglowek ? 1 : 0; w < python.size(); ++w)
            najdluzszy = std::max(najdluzszy, python[w].size());
        // n counts the added names from zero apart from i, because the first added name has no
        // number whatever its position.
        for (size_t i = nazwy.size(), n = 0; i < najdluzszy; ++i, ++n)
            nazwy.push_back(n == 0 ? "Pole" : "Pole" + std::to_string(n));
        EXPECT_EQ(Kolumna(TStronyPlikow::kNazwa), nazwy);
        EXPECT_EQ(Kolumna(TStronyPlikow::kAlias), nazwy);
        EXPECT_EQ(Kolumna(TStronyPlikow::kWczytaj), std::vector<std::string>(nazwy.size(), "true"));
        // Widths mean nothing for separated text, so the grid hides that column although the table
        // has it.
        EXPECT_TRUE(Pliki().XDBGrid_CSV()->isColumnHidden(TStronyPlikow::kIloscZnakow));
        EXPECT_EQ(Pliki().XDBGrid_CSV()->model()->headerData(TStronyPlikow::kAlias, Qt::Horizontal).toString(),
                  "Wyświetlana nazwa");

        // The second column is not loaded; the first gets a display name.
        PrzelaczKomorke(Pliki().XDBGrid_CSV(), 1, TStronyPlikow::kWczytaj);
        EdytujKomorke(Pliki().XDBGrid_CSV(), 0, TStronyPlikow::kAlias, "Pierwsza");
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_Podsumowanie") << TekstyKomunikatow();
        Koniec();
        ASSERT_EQ(k->result(), mrOk);
        TPoleZrodlaDanychCollection* pola = warstwa->GetZrodloDanych()->GetPola();
        // The column switched off above gets no field in the source, hence one fewer than the
        // names in the grid.
        ASSERT_EQ(pola->Count(), static_cast<int>(nazwy.size()) - 1);
        EXPECT_EQ(pola->PobierzPole(0)->GetAlias(), "Pierwsza");
        // With two columns only the first is left. With three or more, field 1 is the third column
        // of the file, since the second was skipped.
        if (nazwy.size() > 2) {
            EXPECT_EQ(pola->PobierzPole(1)->GetNazwa(), nazwy[2]);
        }

        // The records, walked through the source, are Python's rows (the
        // first row a record too without a header), for the loaded columns;
        // the layer's objects hold an empty text as one blank.
        warstwa->Przeladuj();
        Wiersze oczekiwane;
        // A header row gives names and no record, so the expected rows start after it.
        for (size_t w = p.naglowek ? 1 : 0; w < python.size(); ++w) {
            std::vector<std::string> wiersz;
            // Column 1 was switched off and is left out. A cell missing from a short row is
            // expected as a blank just like an empty one: "1|2" under four columns becomes "1", "
            // ", " ".
            for (size_t c = 0; c < nazwy.size(); ++c)
                if (c != 1)
                    wiersz.push_back(c < python[w].size() && !python[w][c].empty() ? python[w][c] : " ");
            oczekiwane.push_back(wiersz);
        }
        EXPECT_EQ(Rekordy(warstwa), oczekiwane);
        // Reading the columns and the records must leave the user's file as it was, byte for byte.
        EXPECT_EQ(ReadFile(plik), p.bajty);
        EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
    }
}

TEST_F(FilePages, StoredSeparatorsAndQualifiersComeBack)
{
    const std::string plik = dir.file("dane.csv");
    WriteFile(plik, "a;b\n");
    const struct {
        // A zero separator is shown as the semicolon. Characters that are not in the list, such as
        // '|' and '#', select the last item and appear in the edit beside it.
        char separator;
        // Zero shows as "<Brak>", and a character the list does not offer, 'x' here, as the double
        // quote.
        char kwalifikator;
        const char* lista;
        std::string edycja;
        bool widoczna;
        const char* kwalifikatorListy;
    } przypadki[] = {
        {';', '\0', "Średnik", ";", false, "<Brak>"}, {'\0', '"', "Średnik", ";", false, "\""},
        {',', '\'', "Przecinek", ",", false, "'"},    {'\t', '\0', "Tabulator", "\t", false, "<Brak>"},
        {' ', '"', "Spacja", " ", false, "\""},       {'|', '\0', "Inny", "|", true, "<Brak>"},
        {'#', 'x', "Inny", "#", true, "\""},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(std::string(p.lista) + " " + p.edycja);
        // A fresh layer for each case, so nothing set by the previous case can make this one pass.
        TWarstwaCollectionItem* warstwa = NowaWarstwa();
        auto zrodlo = std::make_unique<TPlikCSVZrodloDanych>();
        zrodlo->Separator = p.separator;
        zrodlo->KwalifikatorTekstu = p.kwalifikator;
        zrodlo->Naglowek = true;
        zrodlo->SetSciezka(plik);
        // The layer takes ownership here, so the source has to be fully set up before this call.
        warstwa->UstawZrodloDanych(std::move(zrodlo));
        DoParametrow(0, warstwa);
        ASSERT_EQ(Strona(), "JvWizard_WyborParamPlikuCSV");
        EXPECT_EQ(Pliki().cxComboBox_Separator()->currentText().toStdString(), p.lista);
        EXPECT_EQ(Pliki().cxTextEdit_Separator()->text().toStdString(), p.edycja);
        // Asks whether the edit itself is hidden relative to the wizard, which does not depend on
        // the window being on the screen.
        EXPECT_EQ(Pliki().cxTextEdit_Separator()->isVisibleTo(k.get()), p.widoczna);
        EXPECT_EQ(Pliki().cxComboBox_KwalifikatorTekstu()->currentText().toStdString(), p.kwalifikatorListy);
        EXPECT_TRUE(Pliki().cxCheckBox_Naglowek()->isChecked());
        EXPECT_EQ(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Tekst(), plik);
    }
    // A new source: its zero defaults, whatever the controls showed before.
    Wybierz(Pliki().cxComboBox_Separator(), 1);
    Wybierz(Pliki().cxComboBox_KwalifikatorTekstu(), 1);
    DoParametrow(0);
    EXPECT_EQ(Pliki().cxComboBox_Separator()->currentText(), "Średnik");
    EXPECT_EQ(Pliki().cxTextEdit_Separator()->text(), ";");
    EXPECT_FALSE(Pliki().cxTextEdit_Separator()->isVisibleTo(k.get()));
    EXPECT_EQ(Pliki().cxComboBox_KwalifikatorTekstu()->currentText(), "<Brak>");
    EXPECT_FALSE(Pliki().cxCheckBox_Naglowek()->isChecked());
    // Choosing "Inny" shows the edit empty; another item hides it again
    // with its own character.
    Wybierz(Pliki().cxComboBox_Separator(), 4);
    EXPECT_TRUE(Pliki().cxTextEdit_Separator()->isVisibleTo(k.get()));
    EXPECT_EQ(Pliki().cxTextEdit_Separator()->text(), "");
    Wybierz(Pliki().cxComboBox_Separator(), 2);
    EXPECT_FALSE(Pliki().cxTextEdit_Separator()->isVisibleTo(k.get()));
    EXPECT_EQ(Pliki().cxTextEdit_Separator()->text(), "\t");
    // Entries clicked with the mouse stay as the keyboard's do.
    EXPECT_EQ(wizardtest::ListyGubiaceWyborMysza(k->AktywnaStrona()), std::vector<std::string>{});
    EXPECT_EQ(Pliki().cxComboBox_Separator()->currentText(), "Tabulator");
    // The dialog of either kind: its filter and the one folder of both.
    ui.Ustawienia["\\DialogOpenSave\\DialogOtworzPlikTXT"] = dir.path().string();
    // The answer has to be prepared before the click, because the click opens the dialog and uses
    // it.
    ui.OczekujDialoguOtwarcia(plik);
    Kliknij(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Przycisk());
    ASSERT_EQ(ui.DialogiOtwarcia.size(), 1u);
    EXPECT_EQ(ui.DialogiOtwarcia[0].Filtr,
              "Tekst - rozdzielony separatorami (*.csv)|*.csv|Plik tekstowy (*.txt)|*.txt");
    EXPECT_EQ(ui.DialogiOtwarcia[0].Folder, dir.path().string());
    Dalej();
    // Going forward is what stores the choices in the source: list item 2 as the tab character and
    // "<Brak>" as zero.
    EXPECT_EQ(dynamic_cast<TPlikCSVZrodloDanych*>(Zrodlo())->Separator, '\t');
    EXPECT_EQ(dynamic_cast<TPlikCSVZrodloDanych*>(Zrodlo())->KwalifikatorTekstu, '\0');
}

TEST_F(FilePages, FixedWidthColumnsAreSlicesOfTheDecodedLines)
{
    const std::string plik = dir.file("dane.txt");
    // In this code page each letter is one byte, so the columns line up by bytes and by characters
    // alike. Cut at 3, 5 and 2 characters, the first line gives "001", "Łódź " with its trailing
    // blank, and "67"; the last two digits belong to no column.
    const std::string bajty = EncodeCodePage("001Łódź 6712\r\n002Żnin 4399\r\n003Kutno0401\r\n", kCodePageSystem);
    WriteFile(plik, bajty);
    // The slices correspond to the widths 3, 5 and 2 typed into the grid further down. Change them
    // together.
    const Wiersze python = Python(dir, plik,
                                  "rows = [[l[0:3], l[3:8], l[8:10]] for l in "
                                  "open(sys.argv[1], encoding='cp1250').read().splitlines()]");
    DoParametrow(1);
    TWarstwaCollectionItem* warstwa = k->Warstwa;
    ui.OczekujDialoguOtwarcia(plik);
    Kliknij(Pliki().cxButtonEdit_SciezkaPlikDanychTXT()->Przycisk());
    ASSERT_EQ(ui.DialogiOtwarcia.size(), 1u);
    EXPECT_EQ(ui.DialogiOtwarcia[0].Filtr, "Plik tekstowy (*.txt)|*.txt");
    // Accepting a file stores its folder under the same setting that the dialog for separated
    // files starts from.
    EXPECT_EQ(ui.Ustawienia["\\DialogOpenSave\\DialogOtworzPlikTXT"], dir.path().string());
    Dalej();
    ASSERT_EQ(Strona(), "JvWizard_OpracowanieDanychPlikuTXT") << TekstyKomunikatow();
    // Nothing in a fixed-width file says where its columns are, so the table starts empty and
    // there is nothing to remove yet.
    EXPECT_EQ(Pliki().Tabela()->rowCount(), 0);
    EXPECT_FALSE(Pliki().A_UsunPole()->isEnabled());
    auto* dodaj = k->findChild<QToolButton*>("A_DodajPolePrzycisk");
    ASSERT_NE(dodaj, nullptr);
    EXPECT_EQ(dodaj->toolTip(), "Dodaj pole");
    for (int i = 0; i < 4; ++i)
        Kliknij(dodaj);
    EXPECT_EQ(Kolumna(TStronyPlikow::kNazwa), (std::vector<std::string>{"Pole", "Pole1", "Pole2", "Pole3"}));
    EXPECT_EQ(Kolumna(TStronyPlikow::kIloscZnakow), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_TRUE(Pliki().A_UsunPole()->isEnabled());
    // The current row's column goes.
    Pliki().XDBGrid_TXT()->setCurrentIndex(Pliki().XDBGrid_TXT()->model()->index(2, TStronyPlikow::kAlias));
    Kliknij(k->findChild<QToolButton*>("A_UsunPolePrzycisk"));
    // The remaining columns keep their names. Pole3 does not become Pole2 when the column before
    // it goes.
    EXPECT_EQ(Kolumna(TStronyPlikow::kNazwa), (std::vector<std::string>{"Pole", "Pole1", "Pole3"}));
    // The source's own column list follows the grid at once, without leaving the page.
    EXPECT_EQ(Zrodlo()->GetPolaPlik()->Count(), 3);
    EXPECT_EQ(Zrodlo()->GetPolaPlik()->PobierzPole(2)->GetNazwa(), "Pole3");
    // Widths take digits only, five at most.
    EdytujKomorke(Pliki().XDBGrid_TXT(), 0, TStronyPlikow::kIloscZnakow, "x3y");
    // Keys arrive one at a time and unsuitable ones are dropped: "x3y" leaves 3, and "1234567"
    // stops at 12345.
    EdytujKomorke(Pliki().XDBGrid_TXT(), 1, TStronyPlikow::kIloscZnakow, "5");
    EdytujKomorke(Pliki().XDBGrid_TXT(), 2, TStronyPlikow::kIloscZnakow, "1234567");
    EXPECT_EQ(Kolumna(TStronyPlikow::kIloscZnakow), (std::vector<std::string>{"3", "5", "12345"}));
    EdytujKomorke(Pliki().XDBGrid_TXT(), 2, TStronyPlikow::kIloscZnakow, "2");
    // An emptied display name falls back to the column's name, so "Pole1" is expected for this
    // column after the page is left.
    EdytujKomorke(Pliki().XDBGrid_TXT(), 1, TStronyPlikow::kAlias, "");
    EdytujKomorke(Pliki().XDBGrid_TXT(), 0, TStronyPlikow::kAlias, "Kod");
    // The names cannot be edited.
    EXPECT_FALSE(
        Pliki().XDBGrid_TXT()->model()->flags(Pliki().XDBGrid_TXT()->model()->index(0, TStronyPlikow::kNazwa)) &
        Qt::ItemIsEditable);
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Podsumowanie") << TekstyKomunikatow();
    TPolaPlikZrodlaDanychCollection* kolumny = Zrodlo()->GetPolaPlik();
    // Start positions are the running sum of the widths before each column: 0, then 0 + 3 = 3,
    // then 3 + 5 = 8. They are checked after the page has been left.
    std::vector<int> starty;
    for (int i = 0; i < kolumny->Count(); ++i)
        starty.push_back(kolumny->PobierzPole(i)->PozycjaStart);
    EXPECT_EQ(starty, (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(kolumny->PobierzPole(1)->GetAlias(), "Pole1");
    EXPECT_EQ(Zrodlo()->GetPola()->PobierzPole(0)->GetAlias(), "Kod");
    Koniec();
    warstwa->Przeladuj();
    // Trailing blanks count as well: "Łódź " must keep its fifth character to match the slice.
    EXPECT_EQ(Rekordy(warstwa), python);
    EXPECT_EQ(ReadFile(plik), bajty);

    // Back to the parameters page and forward: the columns stay.
    Otworz(warstwa, true);
    // Three steps forward with nothing typed pass the same pages DoStrony goes through: the
    // welcome page, the name and source type, and the file kind.
    Dalej();
    Dalej();
    Dalej();
    ASSERT_EQ(Strona(), "JvWizard_WyborParamPlikuTXT");
    // The path is offered by the dialog, not shown in the edit.
    EXPECT_EQ(Pliki().cxButtonEdit_SciezkaPlikDanychTXT()->Tekst(), "");
    EXPECT_EQ(Pliki().DomyslnyPlikTXT(), plik);
    ui.OczekujDialoguOtwarcia(plik);
    Kliknij(Pliki().cxButtonEdit_SciezkaPlikDanychTXT()->Przycisk());
    // The dialog opened now is the last one recorded, and it starts from the file the source
    // already has.
    EXPECT_EQ(ui.DialogiOtwarcia.back().NazwaPliku, plik);
    Dalej();
    // Choosing the same file again must not reset the widths or the display names set earlier.
    EXPECT_EQ(Kolumna(TStronyPlikow::kIloscZnakow), (std::vector<std::string>{"3", "5", "2"}));
    EXPECT_EQ(Kolumna(TStronyPlikow::kAlias), (std::vector<std::string>{"Kod", "Pole1", "Pole3"}));
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow();
}

TEST_F(FilePages, GoingBackChangesNothingAndForwardKeepsTheChoices)
{
    const std::string plik = dir.file("dane.csv");
    WriteFile(plik, "Id;Nazwa;Ludnosc\n1;Łódź;670000\n");
    DoParametrow(0);
    TWarstwaCollectionItem* warstwa = k->Warstwa;
    Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), plik);
    Kliknij(Pliki().cxCheckBox_Naglowek());
    Dalej();
    // Switches off Ludnosc, the third column. This and the display name below are the choices that
    // have to survive the trip back and forward.
    PrzelaczKomorke(Pliki().XDBGrid_CSV(), 2, TStronyPlikow::kWczytaj);
    EdytujKomorke(Pliki().XDBGrid_CSV(), 1, TStronyPlikow::kAlias, "Gmina");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Podsumowanie");
    // A derived field defined meanwhile by another wizard.
    auto* pole = static_cast<TPoleZrodlaDanychCollectionItem*>(
        Zrodlo()->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    pole->SetNazwa("GESTOSC");
    pole->SetZapisywalne(false);
    // Taken after the derived field is added, so both later comparisons also prove that this field
    // is still there.
    const std::string przed = raport.TekstXML();
    // Back to the first page and its neighbour: not a byte changes, even
    // where controls now show something else.
    Wstecz();
    Wstecz();
    // This choice, and the file kind below, are made just before a step back. Only a step forward
    // may store what a page shows, so the report must not pick them up.
    Wybierz(Pliki().cxComboBox_Separator(), 1);
    Wstecz();
    Wybierz(Pliki().cxRG_RodzajPliku(), 1);
    Wstecz();
    Wstecz();
    ASSERT_EQ(Strona(), "JvWWP_Powitanie");
    EXPECT_EQ(raport.TekstXML(), przed);
    // The source is still the separated kind although the file kind page was left showing fixed
    // width.
    EXPECT_NE(dynamic_cast<TPlikCSVZrodloDanych*>(warstwa->GetZrodloDanych()), nullptr);

    // Forward again over the file: the column choices, the display names
    // and the derived field stay.
    Dalej();
    Dalej();
    // Going forward does store the page, so the choices abandoned on the way back are restored
    // first. With the comma left selected, "Id;Nazwa;Ludnosc" would be a single column.
    Wybierz(Pliki().cxRG_RodzajPliku(), 0);
    Dalej();
    Wybierz(Pliki().cxComboBox_Separator(), 0);
    Dalej();
    ASSERT_EQ(Strona(), "JvWizard_OpracowanieDanychPlikuCSV") << TekstyKomunikatow();
    EXPECT_EQ(Kolumna(TStronyPlikow::kWczytaj), (std::vector<std::string>{"true", "true", "false"}));
    EXPECT_EQ(Kolumna(TStronyPlikow::kAlias), (std::vector<std::string>{"Id", "Gmina", "Ludnosc"}));
    Dalej();
    // Written as name/stored display name. Ludnosc is absent because it is not loaded, and GESTOSC
    // has nothing after the slash because no display name was stored for it.
    std::vector<std::string> pola;
    for (int i = 0; i < Zrodlo()->GetPola()->Count(); ++i)
        pola.push_back(Zrodlo()->GetPola()->PobierzPole(i)->GetNazwa() + "/" +
                       Zrodlo()->GetPola()->PobierzPole(i)->GetZapisanyAlias());
    EXPECT_EQ(pola, (std::vector<std::string>{"Id/Id", "Nazwa/Gmina", "GESTOSC/"}));
    EXPECT_EQ(raport.TekstXML(), przed);
}

TEST_F(FilePages, BadFilesGiveOneMessageAndThePageStays)
{
    // A map file that is not a shapefile.
    const std::string mapa = dir.file("mapa.shp");
    WriteFile(mapa, "to nie jest mapa\n");
    // Opened directly and the source type left alone, since the default of a new layer leads to
    // the map path page.
    Otworz(NowaWarstwa());
    Dalej();
    Wpisz(k->cxTextEdit_Nazwa(), "Mapa");
    Dalej();
    Wpisz(k->cxButtonEdit_SciezkaMapa()->Edycja(), mapa);
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_SciezkaMapy");
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    // The message has to name the file. Its other words are left open.
    EXPECT_NE(ui.Komunikaty[0].Tekst.find(mapa), std::string::npos) << ui.Komunikaty[0].Tekst;
    EXPECT_EQ(ReadFile(mapa), "to nie jest mapa\n");

    // A CSV file that is gone when its columns are read again: the
    // reader's words, the parameters page stays, the columns read before
    // stay.
    const std::string plik = dir.file("dane.csv");
    WriteFile(plik, "a;b\n1;2\n");
    DoParametrow(0);
    Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), plik);
    Dalej();
    ASSERT_EQ(Strona(), "JvWizard_OpracowanieDanychPlikuCSV");
    Wstecz();
    // Removed while the parameters page is showing, so the step forward is the first to notice.
    std::filesystem::remove(plik);
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWizard_WyborParamPlikuCSV");
    EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow();
    // With the file back in place the same step succeeds without the path being typed again, so
    // the failure left the page usable.
    WriteFile(plik, "a;b\n1;2\n");
    Dalej();
    EXPECT_EQ(Strona(), "JvWizard_OpracowanieDanychPlikuCSV");
    // Now the file goes while the column page is showing. Going back does not need it; the step
    // forward after that does, and must leave the two columns alone.
    std::filesystem::remove(plik);
    Wstecz();
    EXPECT_EQ(Zrodlo()->GetPolaPlik()->Count(), 2);
    Dalej();
    EXPECT_EQ(Zrodlo()->GetPolaPlik()->Count(), 2);
    // The file's columns and the fields made from them are separate lists, and a failed read may
    // empty neither.
    EXPECT_EQ(Zrodlo()->GetPola()->Count(), 2);

    // Files that are not text: the page shows what the reader makes of them
    // or says why not, and the file is never written.
    for (const std::string& bajty : {std::string("a;b\0c;d\n1;2\n", 12), std::string("\xFF\xFE\x00\x01\x02;\x80\x81\n"),
                                     std::string("\xC3\x28;\xE2\x82\n")}) {
        WriteFile(plik, bajty);
        // Cleared for each file, so the count below covers this file alone.
        ui.Komunikaty.clear();
        DoParametrow(0);
        Wpisz(Pliki().cxButtonEdit_SciezkaPlikDanychCSV()->Edycja(), plik);
        Dalej();
        EXPECT_LE(ui.Komunikaty.size(), 1u) << TekstyKomunikatow();
        // The message and the page have to agree: silence means the columns are shown, a message
        // means the wizard stayed where it was.
        if (ui.Komunikaty.empty())
            EXPECT_EQ(Strona(), "JvWizard_OpracowanieDanychPlikuCSV");
        else
            EXPECT_EQ(Strona(), "JvWizard_WyborParamPlikuCSV");
        EXPECT_EQ(ReadFile(plik), bajty);
    }
}

} // namespace
