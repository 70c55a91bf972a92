#pragma once
// The data-source wizard as a user meets it in the tests: a report, the
// wizard shown offscreen on one of its layers, the buttons clicked, and the
// files, databases and ODBC configuration the pages are pointed at.
#include "model/report/report.h"
#include "model/sources/transakcje_library.h"
#include "support/ui/ui_test_app.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "wizards/data_source_database_pages.h"
#include "wizards/data_source_file_pages.h"
#include "wizards/data_source_wizard.h"
#include "wizards/wizard_controls.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wiztest {

// An environment variable set for the lifetime of the object, then put back.
class Zmienna {
public:
    Zmienna(const char* nazwa, const std::string& wartosc) : nazwa_(nazwa)
    {
        if (const char* byla = std::getenv(nazwa))
            bylo_ = byla;
        setenv(nazwa, wartosc.c_str(), 1);
    }
    ~Zmienna()
    {
        if (bylo_)
            setenv(nazwa_, bylo_->c_str(), 1);
        else
            unsetenv(nazwa_);
    }
    Zmienna(const Zmienna&) = delete;
    Zmienna& operator=(const Zmienna&) = delete;

private:
    const char* nazwa_;
    std::optional<std::string> bylo_;
};

// The user's ODBC data sources of a test, in a file of their own. The
// drivers and the system's data sources are those of the whole test process:
// the driver manager reads where their files are only once per process, so
// they are set before the first test (one system data source,
// kSystemoweODBC, beside the machine's).
class KonfiguracjaODBC {
public:
    KonfiguracjaODBC(const testsupport::TempDir& dir, const std::string& uzytkownika);

private:
    std::unique_ptr<Zmienna> odbcini_;
};
inline const char* const kSystemoweODBC = "Systemowe ODBC";

// One vertex of a page change as the recorder writes it: "enter <page> <direction>".
using Dziennik = std::vector<std::string>;

class KreatorZrodla : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new layer of the report; the wizard on it (or on the layer given, in
    // edit mode), shown on its first page.
    TWarstwaCollectionItem* NowaWarstwa();
    void Otworz(TWarstwaCollectionItem* warstwa, bool edycja = false);
    // The wizard on the layer (a new one when none is given; the given one
    // in edit mode) brought past the source-kind page (0 map, 1 database,
    // 2 file) with the name given, and past the page of the variant (the
    // connection kind, or the file kind) for a database or a file.
    void DoStrony(int rodzaj, int wariant, const std::string& nazwa, TWarstwaCollectionItem* warstwa = nullptr);
    // A layer name no other layer of the test has.
    std::string NowaNazwa(const std::string& przedrostek) { return przedrostek + " " + std::to_string(++nazwy_); }
    // Wraps every page's enter and exit handlers so that they write into
    // `dziennik` first.
    void Nagrywaj();

    // The buttons clicked; the page reached is laid out, as it is on the
    // screen before the user's next click.
    static void Kliknij(QAbstractButton* przycisk);
    void Dalej() { Kliknij(k->PrzyciskDalej()); }
    void Wstecz() { Kliknij(k->PrzyciskWstecz()); }
    void Koniec() { Kliknij(k->PrzyciskKoniec()); }
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    TStronyBazyDanych& Bazy() const { return k->StronyBazyDanych(); }
    TStronyPlikow& Pliki() const { return k->StronyPlikow(); }

    // User actions on controls. Typing sends one key per character, any
    // letter included.
    static void Pisz(QWidget* cel, const std::string& tekst);
    static void Wpisz(QLineEdit* edycja, const std::string& tekst);
    static void Wpisz(QPlainTextEdit* memo, const std::string& tekst);
    static void Wpisz(QComboBox* lista, const std::string& tekst);
    static void Wybierz(TGrupaOpcji* grupa, int opcja);
    // A closed list's entry chosen by keyboard, as the user does it.
    static void Wybierz(QComboBox* lista, int wpis);
    // Edits the cell of a grid with its editor, typed and confirmed.
    static void EdytujKomorke(QAbstractItemView* siatka, int wiersz, int kolumna, const std::string& tekst);
    // Toggles the check box of a cell with the space bar.
    static void PrzelaczKomorke(QAbstractItemView* siatka, int wiersz, int kolumna);

    // Files: a point shapefile by pyshp (NAZWA C, LUDNOSC N, three
    // records), an SQLite database by sqlite3.
    std::string Shapefile(const std::string& nazwa);
    std::string BazaSqlite(const std::string& nazwa);

    // The report saved to its file and read back by python3-lxml:
    // "<class of the layer's source>" then "<property>=<value>" for each
    // plain published property of the source, for the layer of that name.
    std::vector<std::string> ZrodloWPliku(const std::string& warstwa);
    std::string TekstyKomunikatow() const;

    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem raport;
    std::unique_ptr<TF_WizardZrodlaDanych> k;
    Dziennik dziennik;

private:
    std::unique_ptr<TTransakcjeLibrary> biblioteka_;
    int nazwy_ = 0;
};

} // namespace wiztest
