// The field wizard and the shortened field wizard driven as a user drives
// them: offscreen, text typed, lists chosen, buttons clicked; the layer's
// fields, the saved shapefile and the new layer of saved zones (ogrinfo,
// pyshp, dbfread) and the database (sqlite3) judge the result.
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"
#include "model/sources/map_data_source.h"
#include "model/sources/map_manager_link.h"
#include "support/fake_ui_services.h"
#include "harness/postgres_server.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "wizards/field_wizard.h"
#include "wizards/field_write_back_pages.h"
#include "wizards/formula_editor_link.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"
#include "wizards/wizard_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "model/report/layer_styles.h"
#include "model/report/spatial_fields.h"
#include "wizards/colour_swatch.h"
#include "wizards/road_speeds.h"
#include "wizards/zone_pages.h"

#include <QTableView>
#include <QToolButton>

#include <filesystem>
#include <map>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;
using testsupport::WriteFile;

// Runs the statements through the sqlite3 command-line tool, a process apart from the ODBC code
// under test, so the database is prepared and judged independently of it. ASSERT_EQ leaves only
// this helper, not the calling test: after a failure the caller goes on with its next line, and
// the printed statement and error output tell what went wrong.
void Sqlite3(const std::string& plik, const std::string& sql)
{
    std::string out, err;
    ASSERT_EQ(testsupport::Run("sqlite3 " + ShellQuote(plik) + " " + ShellQuote(sql), &out, &err), 0) << sql << err;
}

// The query's counterpart of Sqlite3. It returns a value, so it has to use EXPECT_EQ, because the
// ASSERT macros need a void function. The tool's default list output puts a bar between columns
// and a line end after each row, which is why expected results read like "id|INTEGER|0|NULL\n".
std::string Sqlite3Wynik(const std::string& plik, const std::string& sql)
{
    std::string out, err;
    EXPECT_EQ(testsupport::Run("sqlite3 " + ShellQuote(plik) + " " + ShellQuote(sql), &out, &err), 0) << sql << err;
    return out;
}

using wizardtest::ZapisWarstw;

// Holds one report and at most one open wizard. The wizard keeps raw pointers to layers and fields
// that the report owns, so the report has to outlive it; the order of the members and TearDown
// both see to that. Helpers act on the widgets of the current wizard k, so Otworz, or setting and
// showing k by hand, comes before any of them.
class KreatorPola : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed, so this comes
        // ahead of everything that could make a wizard.
        uitest::EnsureApp();
        raport.Nazwa = "Raport";
        // The hook hands out the address of this fixture's own report. It captures this, so it
        // must not stay installed after the test; TearDown replaces it with null.
        UstawAktualnyRaport([this] { return &raport; });
    }
    // The wizard is destroyed first, while the current report can still be asked for. The hooks
    // are process-wide and would otherwise carry over into the next test; the formula editor's
    // lambda captures locals of a test body that has already returned.
    void TearDown() override
    {
        k.reset();
        UstawEdytorFormuly(nullptr);
        UstawAktualnyRaport(nullptr);
    }

    // A layer over rows in memory: a map's own table or a database source
    // by its kind, with the given fields.
    TWarstwaCollectionItem* Warstwa(const std::string& nazwa, t_TypZrodlaDanych typ,
                                    std::vector<TTestowaKolumna> kolumny = {{"NAZWA", gisFieldTypeString},
                                                                            {"LUDNOSC", gisFieldTypeNumber},
                                                                            {"POW", gisFieldTypeFloat}})
    {
        // The report owns the new layer, so the pointer returned stays good for the life of the
        // fixture and callers never delete it.
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        // The kind is set on the source, not on the layer. The tests use it to switch between the
        // naming rules: with tzMapa a proposed name is cut to 11 characters, with tzBazaDanych it
        // is kept whole.
        z->SetTypZrodlaDanych(typ);
        // Only the columns matter to the pages, so the rows are left empty. OdczytajPola follows
        // because it turns the columns just given into the field list that the wizard shows; every
        // layer made with the defaults therefore starts with three fields, the base of the counts
        // checked later.
        z->UstawDane(std::move(kolumny), {});
        z->OdczytajPola();
        w->UstawZrodloDanych(std::move(z));
        return w;
    }
    // Starts a fresh wizard on the layer. A null pole means that a field is being added, otherwise
    // that field is being changed. Tests call this repeatedly; a wizard still open from before is
    // destroyed by the assignment to k, so pointers to its widgets or its working field must not
    // be kept across a call.
    void Otworz(TWarstwaCollectionItem* warstwa, TPoleZrodlaDanychCollectionItem* pole = nullptr)
    {
        k = std::make_unique<TF_WIzardOpracowaniaPola>();
        // The layer and the field are handed over before show(), so that the pages can be filled
        // from them when they appear.
        k->Warstwa = warstwa;
        k->Pole = pole;
        // Recording starts before the window is shown. The expected routes begin with
        // JvWWP_Powitanie, the page that show() itself brings up, and a later start would miss it.
        Nagrywaj();
        k->show();
        QApplication::processEvents();
    }
    void Nagrywaj() { wizardtest::NagrywajTrase(*k, trasa); }
    static void Kliknij(QAbstractButton* b) { uitest::Kliknij(b); }
    void Dalej() { Kliknij(k->PrzyciskDalej()); }
    void Wstecz() { Kliknij(k->PrzyciskWstecz()); }
    void Koniec() { Kliknij(k->PrzyciskKoniec()); }
    // Pages are identified by their object names, so the names in the expected routes have to
    // match those set on the page widgets exactly.
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    static void Wpisz(QLineEdit* e, const std::string& tekst) { uitest::Wpisz(e, tekst); }
    // Leaves the edit by Tab, as the user does.
    static void Opusc(QLineEdit* e)
    {
        // Tab moves the focus on, and pages react to that: the name page proposes a field name
        // when the display name is left, and the write place reads its column list again when the
        // focus arrives there.
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
    }
    static void Wybierz(QComboBox* lista, int wpis) { uitest::Wybierz(lista, wpis); }
    // Finds an entry by its exact, case-sensitive text, so "łódź" and "ŁÓDŹ" are two different
    // choices. A missing entry gives -1 and stops this helper only; the test then runs on with the
    // list unchanged.
    static void WybierzTekst(QComboBox* lista, const std::string& tekst)
    {
        const int i = lista->findText(QString::fromStdString(tekst));
        ASSERT_GE(i, 0) << tekst;
        Wybierz(lista, i);
    }
    // The name page filled and left forward.
    void Nazwa(const std::string& wyswietlana, const std::string& nazwa, int typ)
    {
        // The order matters. Leaving the display name by Tab writes the proposal into the name
        // edit, and a name typed after that replaces it. Typing the name first would suppress the
        // proposal.
        ASSERT_EQ(Strona(), "JvWWP_DodanieCzyEdycja");
        Wpisz(k->cxTE_NazwaWyswietlana(), wyswietlana);
        Opusc(k->cxTE_NazwaWyswietlana());
        // An empty nazwa keeps whatever the page proposed: "Gęstość zaludnienia" with "" goes on
        // as "Gestosc_zal" on a map layer.
        if (!nazwa.empty())
            Wpisz(k->cxTE_NazwaPola(), nazwa);
        Wybierz(k->cxCB_TypPola(), typ);
        Dalej();
    }
    // Kind page: -1 a plain field, else the kind.
    void Rodzaj(int sposob)
    {
        // The kinds used by the tests are 0 for a formula, 1 for a lookup into another layer and 2
        // for a spatial relation. The page is asserted first because a refused name leaves the
        // wizard on the name page.
        ASSERT_EQ(Strona(), "JvWWP_TypPola");
        // A click toggles the box, so it is clicked only when its state differs from the one
        // wanted. The option can be chosen only once the box is set, hence the order.
        if ((sposob >= 0) != k->cxCB_Wyznaczane()->isChecked())
            Kliknij(k->cxCB_Wyznaczane());
        if (sposob >= 0)
            Kliknij(k->cxRG_SposobWyznaczania()->Opcja(sposob));
        Dalej();
    }
    std::vector<std::string> Teksty() const { return ui.Teksty(); }
    // Returns the entries in list order, including the empty first entry that lists with an
    // optional choice have. This is why expected lists often start with "".
    static std::vector<std::string> Wpisy(const QComboBox* lista)
    {
        std::vector<std::string> out;
        for (int i = 0; i < lista->count(); ++i)
            out.push_back(lista->itemText(i).toStdString());
        return out;
    }

    // The order of these members counts: they are destroyed from the last to the first, so the
    // wizard goes before the report whose layers it points to, and the report before the folder
    // and the user-interface fake.
    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem raport;
    std::unique_ptr<TF_WIzardOpracowaniaPola> k;
    std::vector<std::string> trasa;
};

// Follows a name through the page in two halves: what is proposed when the display name is left,
// then what is accepted, cut or refused when the page is left forward.
TEST_F(KreatorPola, TheNameIsProposedFromTheDisplayNameAndChecked)
{
    TWarstwaCollectionItem* mapa = Warstwa("Gminy", tzMapa);
    TWarstwaCollectionItem* baza = Warstwa("Bazy", tzBazaDanych);
    struct Propozycja {
        TWarstwaCollectionItem* warstwa;
        const char* wyswietlana;
        const char* nazwa;
    };
    // On a map layer "Liczba sklepów" first becomes "Liczba_sklepow", 14 characters, and is then
    // cut to the 11 characters "Liczba_skle"; a database layer keeps all 14. The third case shows
    // that outer spaces are dropped and do not turn into underscores.
    for (const Propozycja& p :
         {Propozycja{mapa, "Liczba sklepów", "Liczba_skle"}, Propozycja{baza, "Liczba sklepów", "Liczba_sklepow"},
          Propozycja{mapa, "  Zółw ", "Zolw"}}) {
        SCOPED_TRACE(p.wyswietlana);
        Otworz(p.warstwa);
        Dalej();
        Wpisz(k->cxTE_NazwaWyswietlana(), p.wyswietlana);
        Opusc(k->cxTE_NazwaWyswietlana());
        EXPECT_EQ(k->cxTE_NazwaPola()->text().toStdString(), p.nazwa);
        // A name typed first is left alone.
        Wpisz(k->cxTE_NazwaPola(), "Wlasna");
        // The proposal is tried a second time with the name edit already holding the user's own
        // text, so leaving the display name must now change nothing.
        Wpisz(k->cxTE_NazwaWyswietlana(), "Inna nazwa");
        Opusc(k->cxTE_NazwaWyswietlana());
        EXPECT_EQ(k->cxTE_NazwaPola()->text().toStdString(), "Wlasna");
    }

    // One attempt to leave the page. A null komunikat means the wizard moves on to the kind page
    // without a message. An empty one means that no message appears but the page stays, with the
    // name shortened in the edit. Any other text must be part of the single message shown.
    struct Odmowa {
        TWarstwaCollectionItem* warstwa;
        const char* nazwa;
        const char* komunikat; // empty: accepted
        const char* poOdmowie; // the name edit afterwards
    };
    // The common opening of the messages about a refused character. Those cases list only the end
    // of the message, which names the character, and the loop checks this opening separately.
    const std::string znak = "Nazwa pola nie może zawierać znaków specyficznych dla kraju oraz spacji.\n\rW obecnej "
                             "nazwie pola wystepuje znak ";
    // Two names for the later cases to collide with. "abc" makes "ABC" a duplicate on the map
    // layer, although the case differs. "Dlugie_nazw" is what "Dlugie_nazwy", 12 characters, is
    // cut to, so the cut name is refused when it is tried in turn.
    mapa->GetZrodloDanych()->GetPola()->DodajPole()->SetNazwa("abc");
    mapa->GetZrodloDanych()->GetPola()->DodajPole()->SetNazwa("Dlugie_nazw");
    const Odmowa odmowy[] = {
        {mapa, "", "Wartość pola \"Nazwa pola\" nie może być pusta!", ""},
        {mapa, "ma spacje", "\" \" który musi zostać zastąpiony.", "ma spacje"},
        {mapa, "Żuk", "\"Ż\" który musi zostać zastąpiony.", "Żuk"},
        {mapa, "LUDNOSC", "W warstwie \"Gminy\" występuje juz pole o nazwie \"LUDNOSC\". Proszę zmienić nazwę pola.",
         "LUDNOSC"},
        // The map's own table stores names upper-case in 11 bytes.
        {mapa, "ABC", "W warstwie \"Gminy\" występuje juz pole o nazwie \"ABC\". Proszę zmienić nazwę pola.", "ABC"},
        {mapa, "Dlugie_nazwy", "", "Dlugie_nazw"},
        {mapa, "Dlugie_nazw", "W warstwie \"Gminy\" występuje juz pole o nazwie \"Dlugie_nazw\".", "Dlugie_nazw"},
        {baza, "ludnosc", nullptr, "ludnosc"},
        {baza, "Liczba_sklepow_w_gminie", nullptr, "Liczba_sklepow_w_gminie"},
    };
    for (const Odmowa& o : odmowy) {
        SCOPED_TRACE(o.nazwa);
        Otworz(o.warstwa);
        Dalej();
        ui.Komunikaty.clear();
        Wpisz(k->cxTE_NazwaPola(), o.nazwa);
        // The type is always chosen here, because a missing type has a message of its own, tried
        // at the end of the test, which would hide the result of the name check.
        Wybierz(k->cxCB_TypPola(), 1);
        Dalej();
        EXPECT_EQ(k->cxTE_NazwaPola()->text().toStdString(), o.poOdmowie);
        if (!o.komunikat) {
            EXPECT_EQ(Strona(), "JvWWP_TypPola");
            EXPECT_TRUE(ui.Komunikaty.empty());
            continue;
        }
        EXPECT_EQ(Strona(), "JvWWP_DodanieCzyEdycja");
        if (*o.komunikat) {
            // An assertion, since the next line reads the first message and would go out of range
            // if none had been shown.
            ASSERT_EQ(ui.Komunikaty.size(), 1u);
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(o.komunikat), std::string::npos) << ui.Komunikaty[0].Tekst;
            // A character refused: the message opens with the rule.
            if (std::string(o.komunikat).find("zastąpiony") != std::string::npos) {
                // A search backwards from position 0 can match only at the start, so a result of 0
                // means that the message begins with this text.
                EXPECT_EQ(ui.Komunikaty[0].Tekst.rfind(znak, 0), 0u) << ui.Komunikaty[0].Tekst;
            }
        } else {
            EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty[0].Tekst;
        }
    }
    // Without a type.
    Otworz(baza);
    Dalej();
    ui.Komunikaty.clear();
    Wpisz(k->cxTE_NazwaPola(), "Nowe");
    Dalej();
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Wartość pola \"Typ pola\" nie może być pusta!"}));
}

// Walks the routes for a plain field, a formula and a lookup, first forward and then back,
// comparing the recorded pages with the expected ones. The second layer is there because the
// lookup needs a layer other than its own.
TEST_F(KreatorPola, RoutesForwardAndBack)
{
    TWarstwaCollectionItem* mapa = Warstwa("Gminy", tzMapa);
    Warstwa("Sklepy", tzMapa);
    struct Trasa {
        int sposob;
        std::vector<std::string> strony;
    };
    const Trasa trasy[] = {
        {-1, {"JvWWP_Powitanie", "JvWWP_DodanieCzyEdycja", "JvWWP_TypPola", "JvWWP_Update", "JvWWP_Zakonczenie"}},
        {0,
         {"JvWWP_Powitanie", "JvWWP_DodanieCzyEdycja", "JvWWP_TypPola", "JvWWP_Formula", "JvWWP_Update",
          "JvWWP_Zakonczenie"}},
        {1,
         {"JvWWP_Powitanie", "JvWWP_DodanieCzyEdycja", "JvWWP_TypPola", "JvWWP_Wglad", "JvWWP_Update",
          "JvWWP_Zakonczenie"}},
    };
    for (const Trasa& t : trasy) {
        SCOPED_TRACE(t.sposob);
        Otworz(mapa);
        Dalej();
        // Type 2 is the floating-point number. It lets the same field serve all three routes,
        // since both the formula and the sum of POW give such a number.
        Nazwa("Nowe pole", "Nowe", 2);
        Rodzaj(t.sposob);
        if (t.sposob == 0) {
            k->SynMemo_Formula()->setPlainText("LUDNOSC / POW");
            Dalej();
        } else if (t.sposob == 1) {
            // The foreign layer comes before the lists of its fields, which are filled from it,
            // and the aggregation before the value field, whose list it filters. Choosing in
            // another order could look for entries that are not in the list yet.
            WybierzTekst(k->cxCB_PoleIdentyfikatora(), "NAZWA");
            WybierzTekst(k->cxCB_WarstwaObca(), "Sklepy");
            WybierzTekst(k->cxCB_PoleIdentyfikatoraObcego(), "NAZWA");
            WybierzTekst(k->cxCB_RodzajWartosci(), "Suma");
            WybierzTekst(k->cxCB_PoleWartosci(), "POW");
            Dalej();
        }
        // A map layer: the write-back page shows its first box only, and
        // forward goes to the summary with the box set.
        EXPECT_FALSE(k->StronyZapisu().cxCB_NowaKolumna()->isVisible());
        // On this page the box starts set, so going forward needs no click. The new-column box is
        // hidden, as a map layer has no database table to add a column to.
        EXPECT_TRUE(k->StronyZapisu().cxCB_Zapisywalne()->isChecked());
        Dalej();
        EXPECT_EQ(trasa, t.strony);
        // The offer to compute the field at the end makes sense only for a field that has
        // something to compute, so it is missing for sposob -1.
        EXPECT_EQ(k->cxCB_ObliczPoZakonczeniu()->isVisible(), t.sposob >= 0);
        // And back the same way.
        trasa.clear();
        for (size_t i = 1; i < t.strony.size(); ++i)
            Wstecz();
        // The walk back starts on the last page, which is therefore not recorded again, so the
        // reversed list begins one entry later. For the plain field, four clicks on Back give four
        // pages, ending with JvWWP_Powitanie.
        std::vector<std::string> wstecz(t.strony.rbegin() + 1, t.strony.rend());
        EXPECT_EQ(trasa, wstecz);
    }
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty.front().Tekst;
}

// The pages edit a working field, not the layer's own. These steps show when it is made anew, what
// it starts from, and that only the finish carries it over into the field being changed.
TEST_F(KreatorPola, LeavingTheKindPageMakesANewWorkingField)
{
    TWarstwaCollectionItem* mapa = Warstwa("Gminy", tzMapa);
    // The class information passed to AddItem decides which class of item is made, so the static
    // cast holds as long as both name the same class.
    auto* istniejace = static_cast<TPoleKalkulowalneCollectionItem*>(
        mapa->GetZrodloDanych()->GetPola()->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
    istniejace->SetNazwa("GESTOSC");
    istniejace->SetAlias("Gęstość");
    istniejace->SetTypGIS(gisFieldTypeFloat);
    istniejace->GetFormula()->SetText("LUDNOSC / POW");

    // Adding: a formula typed, then back to the kind page and forward again
    // starts from an empty one.
    Otworz(mapa);
    Dalej();
    Nazwa("Nowe", "", 2);
    Rodzaj(0);
    k->SynMemo_Formula()->setPlainText("POW * 2");
    // Back leads to the kind page, and leaving that page forward builds a new working field. The
    // typed "POW * 2" went with the old one, so the memo must be empty.
    Wstecz();
    Dalej();
    EXPECT_EQ(k->SynMemo_Formula()->toPlainText(), "");
    // A plain text field gets Wielkosc 1, an integer one 20.
    for (const auto& [typ, wielkosc] : std::vector<std::pair<int, int>>{{0, 1}, {1, 20}, {2, 0}}) {
        Otworz(mapa);
        Dalej();
        // Each type gets a name of its own, Pole0 to Pole2. The index in the type list is also the
        // value expected from GetTypGIS, so the order of the list entries and the field type
        // constants have to stay in step.
        Nazwa("X", "Pole" + std::to_string(typ), typ);
        Rodzaj(-1);
        EXPECT_EQ(k->PoleRobocze()->GetWielkosc(), wielkosc);
        EXPECT_EQ(k->PoleRobocze()->GetTypGIS(), typ);
    }

    // Changing: the field's own formula each time, the kind fixed, the
    // summary's first box clear; the finish writes into the field.
    Otworz(mapa, istniejace);
    Dalej();
    // A field being changed keeps its name: other parts of the report may refer to it, and the
    // page only shows it.
    EXPECT_FALSE(k->cxTE_NazwaPola()->isEnabled());
    EXPECT_EQ(k->cxTE_NazwaPola()->text(), "GESTOSC");
    EXPECT_EQ(k->cxCB_TypPola()->currentIndex(), 2);
    Dalej();
    EXPECT_TRUE(k->cxCB_Wyznaczane()->isChecked());
    EXPECT_FALSE(k->cxCB_Wyznaczane()->isEnabled());
    EXPECT_FALSE(k->cxRG_SposobWyznaczania()->isEnabled());
    Dalej();
    EXPECT_EQ(k->SynMemo_Formula()->toPlainText().trimmed(), "LUDNOSC / POW");
    // This text is typed and then given up by going back. The kind page copies the stored field
    // again, so "LUDNOSC / POW" returns and "POW * 3" is lost, while the field itself has not been
    // touched.
    k->SynMemo_Formula()->setPlainText("POW * 3");
    Wstecz();
    Dalej();
    EXPECT_EQ(k->SynMemo_Formula()->toPlainText().trimmed(), "LUDNOSC / POW");
    // The editor: the working field, its formula, the layer.
    UstawEdytorFormuly([&](TWarstwaCollectionItem* w, TPoleZrodlaDanychCollectionItem* p, std::vector<std::string>& f) {
        EXPECT_EQ(w, mapa);
        EXPECT_EQ(p, k->PoleRobocze());
        EXPECT_EQ(f, (std::vector<std::string>{"LUDNOSC / POW"}));
        // Two lines come back so that the joining is tested too: the memo shows them with a single
        // line break, and the finished field holds them again as two separate lines.
        f = {"LUDNOSC / POW * 1000", "{na km2}"};
        return true;
    });
    Kliknij(k->cxB_Edytor());
    EXPECT_EQ(k->SynMemo_Formula()->toPlainText().toStdString(), "LUDNOSC / POW * 1000\n{na km2}");
    // One step leads from the formula to the write-back page and the next to the summary, where
    // the box for computing is clear because the field already exists.
    Dalej();
    Dalej();
    EXPECT_FALSE(k->cxCB_ObliczPoZakonczeniu()->isChecked());
    Koniec();
    EXPECT_FALSE(k->isVisible());
    // The finish copies the working field into the existing one and does not swap the objects, so
    // pointers to the field held elsewhere stay valid.
    EXPECT_EQ(k->Pole, istniejace);
    EXPECT_EQ(istniejace->GetFormula()->Lines(), (std::vector<std::string>{"LUDNOSC / POW * 1000", "{na km2}"}));
    EXPECT_EQ(istniejace->GetAlias(), "Gęstość");
    // The three starting fields and GESTOSC. A change must not leave the working field behind as a
    // fifth.
    EXPECT_EQ(mapa->GetZrodloDanych()->GetPola()->Count(), 4);
}

// The value list depends on both the aggregation and the type of the new field. The foreign layer
// has one field of each type, so a wrong filter shows as a missing or extra entry.
TEST_F(KreatorPola, TheLookupPageFiltersItsListsByAggregationAndType)
{
    TWarstwaCollectionItem* mapa = Warstwa("Gminy", tzMapa);
    Warstwa("Sklepy", tzMapa,
            {{"KOD", gisFieldTypeString},
             {"ILE", gisFieldTypeNumber},
             {"OBROT", gisFieldTypeFloat},
             {"CZYNNY", gisFieldTypeBoolean},
             {"OD", gisFieldTypeDate}});
    struct Filtr {
        int typ;
        const char* agregacja;
        std::vector<std::string> wartosci;
        bool zmiennaAgregacja;
    };
    const std::vector<std::string> wszystkie{"", "KOD", "ILE", "OBROT", "CZYNNY", "OD"};
    // A text field takes any value, an integer only ILE, and a floating-point number ILE or OBROT.
    // Types 3 and 4, Boolean and date, have the aggregation locked to the plain value. With a sum
    // or a maximum even a text field is offered numbers only, as there is nothing else to
    // aggregate.
    const Filtr filtry[] = {
        {0, "Wartość", wszystkie, true},
        {1, "Wartość", {"", "ILE"}, true},
        {2, "Wartość", {"", "ILE", "OBROT"}, true},
        {3, "Wartość", {"", "ILE", "OBROT"}, false},
        {4, "Wartość", {"", "OD"}, false},
        {0, "Suma", {"", "ILE", "OBROT"}, true},
        {4 - 4, "Maksimum", {"", "ILE", "OBROT"}, true},
    };
    for (const Filtr& f : filtry) {
        SCOPED_TRACE(std::to_string(f.typ) + " " + f.agregacja);
        Otworz(mapa);
        Dalej();
        Nazwa("W", "W", f.typ);
        Rodzaj(1);
        // The wizard's own layer, Gminy, is not offered as a foreign layer; the empty entry stands
        // for no choice.
        EXPECT_EQ(Wpisy(k->cxCB_WarstwaObca()), (std::vector<std::string>{"", "Sklepy"}));
        EXPECT_EQ(k->cxCB_RodzajWartosci()->count(), 7);
        EXPECT_EQ(k->cxCB_RodzajWartosci()->isEnabled(), f.zmiennaAgregacja);
        WybierzTekst(k->cxCB_WarstwaObca(), "Sklepy");
        // A locked list cannot be changed by the user, so for those types the test leaves the
        // aggregation as the page set it.
        if (f.zmiennaAgregacja)
            WybierzTekst(k->cxCB_RodzajWartosci(), f.agregacja);
        EXPECT_EQ(Wpisy(k->cxCB_PoleWartosci()), f.wartosci);
        // Weights are numeric whatever the type of the new field. The list is filled even while it
        // is hidden; it appears only with the weighted mean.
        EXPECT_EQ(Wpisy(k->cxCB_PoleWagi()), (std::vector<std::string>{"", "ILE", "OBROT"}));
        EXPECT_FALSE(k->cxCB_PoleWagi()->isVisible());
    }

    // The checks in order, the count without a value field, the weighted
    // mean with its weight.
    Otworz(mapa);
    Dalej();
    Nazwa("W", "W", 2);
    Rodzaj(1);
    // From here each click on Next follows one more choice, so every refusal names the next
    // missing value. The five messages collected in the list thus also prove the order of the
    // checks.
    ui.Komunikaty.clear();
    Dalej();
    WybierzTekst(k->cxCB_PoleIdentyfikatora(), "NAZWA");
    Dalej();
    WybierzTekst(k->cxCB_WarstwaObca(), "Sklepy");
    Dalej();
    WybierzTekst(k->cxCB_PoleIdentyfikatoraObcego(), "KOD");
    WybierzTekst(k->cxCB_RodzajWartosci(), "Srednia ważona");
    EXPECT_TRUE(k->cxCB_PoleWagi()->isVisible());
    Dalej();
    WybierzTekst(k->cxCB_PoleWartosci(), "OBROT");
    Dalej();
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Wartość pola \"Pole identyfikatora\" nie może być pusta!",
                                                  "Wartość pola \"Warstwa obca\" nie może być pusta!",
                                                  "Wartość pola \"Pole identyfikatora obcego\" nie może być pusta!",
                                                  "Wartość pola \"Pole wartosci\" nie może być pusta!",
                                                  "Wartość pola \"Pole wagi\" nie może być pusta!"}));
    // The count needs neither a value nor a weight. Both were complaints a moment ago with the
    // weighted mean, and now the page lets the user pass.
    WybierzTekst(k->cxCB_RodzajWartosci(), "Liczba elementów");
    EXPECT_FALSE(k->cxCB_PoleWartosci()->isVisible());
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Update");
    Dalej();
    Koniec();
    // After the finish k->Pole is the field that was added. The cast checks that it is a lookup
    // field and not a plain one or some other derived kind.
    auto* w = dynamic_cast<TPoleWgladoweCollectionItem*>(k->Pole);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->WarstwaObca, "Sklepy");
    EXPECT_EQ(w->PoleKluczaGlownego, "NAZWA");
    EXPECT_EQ(w->PoleKluczaObcego, "KOD");
    EXPECT_EQ(w->Agregacja, agLiczbaElementow);
    EXPECT_TRUE(w->GetPoleDodanePrzezUzytkownika());
    EXPECT_TRUE(k->ObliczPoZakonczeniu);

    // A stored aggregation the page does not offer is its first entry.
    w->Agregacja = static_cast<t_Agregacja>(9);
    // The field belongs to the layer's field list, so it is still there when Otworz destroys the
    // wizard that made it.
    Otworz(mapa, w);
    // Three steps from the welcome page over the name and the kind to the lookup page, with
    // nothing to fill in as the field already has its values.
    Dalej();
    Dalej();
    Dalej();
    EXPECT_EQ(k->cxCB_RodzajWartosci()->currentIndex(), 0);
}

// Three polygons by pyshp: a text, an integer and a float attribute.
void Gminy(const std::string& baza)
{
    // Only the script lives in this folder, which is gone when the function returns. The shapefile
    // goes to the path passed as baza, given without an extension.
    testsupport::TempDir tmp;
    // The rings run up, right and down, that is clockwise, as the shapefile format wants for an
    // outer ring. The columns cover the three attribute types that the later checks read back, and
    // the figures give a population density to recompute.
    WriteFile(tmp.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 20)
w.field('LUDNOSC', 'N', 9, 0)
w.field('POW', 'F', 12, 3)
for i, (n, l, p) in enumerate((('Lodz', 670000, 293.25), ('Kutno', 43000, 33.59), ('Zgierz', 55000, 42.33))):
    w.poly([[[i, 0], [i, 1], [i + 1, 1], [i + 1, 0], [i, 0]]])
    w.record(n, l, p)
w.close()
)");
    ASSERT_EQ(testsupport::Run(Python() + " " + tmp.file("w.py") + " " + ShellQuote(baza)), 0);
}

// A layer of the report over a shapefile, loaded as a report loads it.
TWarstwaCollectionItem* WarstwaPlikowa(TRaportCollectionItem& raport, const std::string& nazwa, const std::string& plik)
{
    // The source has to be attached and the path set before Zaladuj reads the file. The helper
    // does not judge the outcome; callers check BladLadowania before they use the layer.
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    w->SetTypWarstwy(twWarstwaPlikowa);
    w->SetNazwa(nazwa);
    w->SetSciezkaDoPliku(plik);
    w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    w->PobierzWarstweGIS()->Path = plik;
    w->Zaladuj();
    return w;
}

// Goes all the way from the wizard to the file: a computed field and a plain one are added, the
// layer is saved once, and programs that share no code with it read the result.
TEST_F(KreatorPola, ANewFieldOfAShapefileLayerIsSavedAndReadBackByOtherReaders)
{
    Gminy(dir.file("gminy"));
    // Not used by name: the object counts by its lifetime, and it has to stay in scope until the
    // layer has been written.
    ZapisWarstw manager;
    TWarstwaCollectionItem* w = WarstwaPlikowa(raport, "Gminy", dir.file("gminy.shp"));
    ASSERT_FALSE(w->BladLadowania) << testing::PrintToString(Teksty());

    // The shell's steps after OK.
    const auto poOK = [&] {
        // Inside the lambda this assertion ends only the lambda. The order of the next steps
        // matters: the new field must be part of the layer before its values can be computed by
        // name.
        ASSERT_EQ(k->result(), mrOk);
        w->GetZrodloDanych()->SynchronizujPolaWarstwy();
        if (k->ObliczPoZakonczeniu)
            w->WyznaczPole(k->Pole->GetNazwa());
    };
    Otworz(w);
    Dalej();
    Nazwa("Gęstość zaludnienia", "", 2);
    // "Gęstość zaludnienia" loses its accents, its space becomes an underscore and the result is
    // cut after 11 characters, in the middle of the second word.
    EXPECT_EQ(k->cxTE_NazwaPola()->text(), "Gestosc_zal");
    Rodzaj(0);
    k->SynMemo_Formula()->setPlainText("LUDNOSC / POW {na km2}");
    Dalej();
    Dalej();
    Koniec();
    poOK();
    // A second wizard on the same layer before anything is saved, so that one save has to write
    // two new columns, one with values and one empty.
    Otworz(w);
    Dalej();
    Nazwa("Uwagi", "", 0);
    Rodzaj(-1);
    Dalej();
    Koniec();
    poOK();
    ASSERT_TRUE(w->GetZrodloDanych()->ZapiszTrwaleZmiany(false)) << testing::PrintToString(Teksty());

    std::string out;
    ASSERT_EQ(testsupport::Run("ogrinfo -so -al " + ShellQuote(dir.file("gminy.shp")), &out), 0);
    EXPECT_NE(out.find("Feature Count: 3"), std::string::npos) << out;
    // In the file the name is upper-case and one character shorter than in the layer, GESTOSC_ZA
    // for Gestosc_zal, since a dBASE column name holds ten characters. The text column has width
    // 1, the size that the wizard gives a new plain text field.
    EXPECT_NE(out.find("GESTOSC_ZA: Real"), std::string::npos) << out;
    EXPECT_NE(out.find("UWAGI: String (1.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("NAZWA: String (20.0)"), std::string::npos) << out;
    // Recomputes each density from the other two columns and compares it with the stored one,
    // rounded to the number of decimals the column declares. One unit of the last decimal is
    // allowed. For Lodz, 670000 / 293.25 gives about 2284.74.
    WriteFile(dir.file("r.py"), R"(import sys, shapefile, dbfread
r = shapefile.Reader(sys.argv[1])
print([f[:2] for f in r.fields[1:]])
for rec in dbfread.DBF(sys.argv[1] + '.dbf'):
    d = [f for f in r.fields[1:] if f[0] == 'GESTOSC_ZA'][0][3]
    print(rec['NAZWA'], abs(rec['GESTOSC_ZA'] - round(rec['LUDNOSC'] / rec['POW'], d)) <= 10 ** -d, repr(rec['UWAGI']))
)");
    ASSERT_EQ(testsupport::Run(Python() + " " + dir.file("r.py") + " " + ShellQuote(dir.file("gminy")), &out), 0);
    // The new columns come after the old ones in the order in which they were added, and the three
    // records keep their order and names.
    EXPECT_EQ(out, "[['NAZWA', 'C'], ['LUDNOSC', 'N'], ['POW', 'F'], ['GESTOSC_ZA', 'F'], ['UWAGI', 'C']]\n"
                   "Lodz True ''\nKutno True ''\nZgierz True ''\n");
}

// A layer over an SQLite table through the ODBC source, as the data-source
// wizard makes it.
class KreatorPolaBazy : public KreatorPola {
protected:
    void SetUp() override
    {
        // The base fixture comes first: it provides the application and the current report that
        // the rest of the set-up relies on.
        KreatorPola::SetUp();
        plik = dir.file("klienci.db");
        // The table has a column uwagi that the query below leaves out. The tests use it to tell
        // what comes from the table from what comes from the layer's fields. Wyniki is a second
        // table, for choosing a write place outside the query.
        Sqlite3(plik, "CREATE TABLE Klienci (id INTEGER PRIMARY KEY, nazwa TEXT, obrot REAL, ile INTEGER, "
                      "marza NUMERIC(9,2), od TIMESTAMP, uwagi TEXT);"
                      "INSERT INTO Klienci VALUES (1, 'A', 10.5, 3, 1.25, '2020-01-01 00:00:00', NULL),"
                      "(2, 'B', 20.25, 4, 2.5, '2021-02-02 00:00:00', 'x');"
                      "CREATE TABLE Wyniki (klient INTEGER, rok INTEGER, wynik REAL);");
        warstwa = raport.GetWarstwy()->DodajWarstwe();
        warstwa->SetNazwa("Klienci");
        warstwa->SetTypWarstwy(twWarstwaBazodanowa);
        auto z = std::make_unique<TODBCBazaDanych>();
        z->ODBC = "Driver=SQLite3;Database=" + plik;
        z->Zapytanie = "SELECT id, nazwa, obrot, ile, marza, od FROM Klienci ORDER BY id";
        // Taken before the move, as z is empty afterwards. The layer owns the source, and this
        // pointer is only for looking at it.
        zrodlo = z.get();
        warstwa->UstawZrodloDanych(std::move(z));
        // A fatal failure during SetUp makes the framework skip the test body, so no test runs on
        // a source without fields.
        ASSERT_TRUE(zrodlo->OdczytajPola()) << testing::PrintToString(Teksty());
    }
    // Gives one line per column: name, declared type, whether it is NOT NULL, and the default.
    // quote() makes a missing default readable as NULL and puts a default of 0 in quotes, so the
    // two cannot be confused.
    std::string Kolumny(const std::string& tabela)
    {
        return Sqlite3Wynik(plik, "SELECT name, type, \"notnull\", quote(dflt_value) FROM pragma_table_info('" +
                                      tabela + "')");
    }
    // Shorthand for the write-back pages of the wizard open at the moment. It is looked up on each
    // call, so it follows when Otworz replaces the wizard.
    TStronyZapisuPola& Z() const { return k->StronyZapisu(); }

    std::string plik;
    TWarstwaCollectionItem* warstwa = nullptr;
    TODBCBazaDanych* zrodlo = nullptr;
};

// Leads a formula field through the new-column page, with its defaults and its refusals, to the
// finish, and then checks both the table in the file and the definition stored in the field.
TEST_F(KreatorPolaBazy, ANewColumnIsAddedAtTheFinish)
{
    Otworz(warstwa);
    Dalej();
    Nazwa("Wynik", "Wynik", 2);
    Rodzaj(0);
    k->SynMemo_Formula()->setPlainText("obrot * 2");
    Dalej();
    EXPECT_TRUE(Z().cxCB_NowaKolumna()->isVisible());
    EXPECT_TRUE(Z().cxCB_NowaKolumna()->isChecked());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_NowaKolumna");
    // The defaults: the query's table, the field's name, Decimal(9,2), NULL.
    EXPECT_EQ(Z().cxTE_NowaTabela()->text(), "Klienci");
    EXPECT_EQ(Z().cxTE_NowaKolumna()->text(), "Wynik");
    EXPECT_EQ(Z().cxTE_TypKolumny()->text(), "Decimal");
    EXPECT_EQ(Z().cxSE_Rozmiar()->value(), 9);
    EXPECT_EQ(Z().cxSE_Skala()->value(), 2);
    EXPECT_TRUE(Z().cxCB_Null()->isChecked());
    EXPECT_FALSE(Z().cxTE_NowaTabela()->isEnabled());
    // Without the defaults: a size of 5 limits the scale to 4; a present
    // column is refused.
    Kliknij(Z().cxCB_DomyslneKolumny());
    EXPECT_TRUE(Z().cxTE_NowaTabela()->isEnabled());
    // The scale must stay below the size, so a size of 5 leaves at most 4 decimals. Reducing the
    // size also changes the scale's limit, which is why both values are set again before the
    // column is accepted.
    Z().cxSE_Rozmiar()->setValue(5);
    EXPECT_EQ(Z().cxSE_Skala()->maximum(), 4);
    EXPECT_EQ(Z().cxSE_Rozmiar()->maximum(), 10);
    // The query shows this column and the table has it too, so adding it would fail in the
    // database. The page finds that out before the finish and stays where it is.
    Wpisz(Z().cxTE_NowaKolumna(), "obrot");
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Kolumna \"obrot\" już istnieje w tabeli \"Klienci\"."}));
    Wpisz(Z().cxTE_NowaTabela(), "Brak");
    Wpisz(Z().cxTE_NowaKolumna(), "Wynik");
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Tabela o podanej nazwie nie istniej. Upewnij się czy posiadasz "
                                                  "prawa dostępu do tej tabeli."}));
    Wpisz(Z().cxTE_NowaTabela(), "Klienci");
    Z().cxSE_Rozmiar()->setValue(9);
    Z().cxSE_Skala()->setValue(2);
    // Clears the permission for NULL. SQLite adds a NOT NULL column to a table only together with
    // a default that is not NULL, and the finished column therefore shows 1 and '0'.
    Kliknij(Z().cxCB_Null());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WarunkiLaczace");
    // Adding: row 1 preset from the first field and the first column,
    // the rows disabled.
    EXPECT_EQ(PobierzPoleListy(Z().PoleWarunku(0)), "id");
    EXPECT_EQ(Z().KolumnaWarunku(0)->currentText(), "id");
    EXPECT_FALSE(Z().PoleWarunku(0)->isEnabled());
    // Row 1 complete shows row 2, and no more.
    EXPECT_FALSE(Z().PoleWarunku(1)->isHidden());
    EXPECT_TRUE(Z().PoleWarunku(2)->isHidden());
    Dalej();
    Koniec();
    EXPECT_FALSE(k->isVisible()) << testing::PrintToString(Teksty());
    // The seven old columns are unchanged and the new one stands last, with the size and scale set
    // on the page.
    EXPECT_EQ(Kolumny("Klienci"), "id|INTEGER|0|NULL\nnazwa|TEXT|0|NULL\nobrot|REAL|0|NULL\nile|INTEGER|0|NULL\n"
                                  "marza|NUMERIC(9,2)|0|NULL\nod|TIMESTAMP|0|NULL\nuwagi|TEXT|0|NULL\n"
                                  "Wynik|Decimal(9,2)|1|'0'\n");
    const TPoleDefinicjaZapisu* d = k->Pole->GetDefinicjaZapisu();
    EXPECT_EQ(d->NazwaTabeli, "Klienci");
    EXPECT_EQ(d->NazwaKolumnyTabeli, "Wynik");
    // Row 2 was visible but empty on the page, so it must not be stored: one condition, linking
    // the field id to the column id.
    ASSERT_EQ(d->GetWarunkiLaczace()->Count(), 1);
    EXPECT_EQ(d->GetWarunkiLaczace()->PobierzWarunek(0)->PoleKluczZrodloDanych, "id");
    EXPECT_EQ(d->GetWarunkiLaczace()->PobierzWarunek(0)->PoleKluczTabela, "id");
    EXPECT_TRUE(k->Pole->GetZapisDefiniowany());
}

// The column list offers only columns whose type suits the field, taken from the whole table and
// not just from the query: uwagi appears although the layer does not have it.
TEST_F(KreatorPolaBazy, TheWritePlaceOffersTheColumnsOfTheFieldsType)
{
    struct Przypadek {
        int typ;
        std::vector<std::string> kolumny;
    };
    // The floating-point case stands last on purpose. The wizard that it leaves open is used for
    // the rest of the test, where the table Wyniki has just one column, wynik, that fits such a
    // field.
    const Przypadek przypadki[] = {
        {0, {"", "nazwa", "uwagi"}},
        {1, {"", "id", "ile"}},
        {4, {"", "od"}},
        {2, {"", "obrot", "marza"}},
    };
    for (const Przypadek& p : przypadki) {
        SCOPED_TRACE(p.typ);
        Otworz(warstwa);
        Dalej();
        Nazwa("N", "N", p.typ);
        Rodzaj(-1);
        // Without a new column the next page asks for an existing one; with the box left set the
        // wizard would go to JvWWP_NowaKolumna instead.
        Kliknij(Z().cxCB_NowaKolumna());
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_MiejsceZapisu");
        EXPECT_EQ(Z().cxTE_NazwaTabeli()->text(), "Klienci");
        EXPECT_EQ(Wpisy(Z().cxCB_NazwaKolumny()), p.kolumny);
        // No column bears the field's name: nothing chosen.
        EXPECT_EQ(Z().cxCB_NazwaKolumny()->currentIndex(), -1);
    }
    // Another table typed: the list follows when it gets the focus; a
    // missing table is refused.
    Wpisz(Z().cxTE_NazwaTabeli(), "Wyniki");
    QTest::keyClick(Z().cxTE_NazwaTabeli(), Qt::Key_Tab);
    QApplication::processEvents();
    // The list is read again when the focus enters it, so the comparison below means something
    // only if Tab really led there.
    ASSERT_TRUE(Z().cxCB_NazwaKolumny()->hasFocus());
    EXPECT_EQ(Wpisy(Z().cxCB_NazwaKolumny()), (std::vector<std::string>{"", "wynik"}));
    WybierzTekst(Z().cxCB_NazwaKolumny(), "wynik");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WarunkiLaczace");
    // The join rows show the columns of the table typed on the page before, and of any type, since
    // a key need not have the type of the value written.
    EXPECT_EQ(Wpisy(Z().KolumnaWarunku(0)), (std::vector<std::string>{"", "klient", "rok", "wynik"}));

    // Rows: compaction, incomplete rows and none at all, as one table.
    Kliknij(Z().cxCB_DomyslneWarunki());
    // One filling of the join rows and its outcome. po holds the rows expected after the page has
    // reacted, and an empty komunikat means that the wizard goes on to the summary.
    struct Wiersze {
        std::vector<std::pair<int, int>> wybory; // per row: field, column entry (0 = empty)
        std::vector<std::pair<std::string, std::string>> po;
        std::string komunikat;
        bool oproznijPierwszy = false; // row 1 emptied afterwards
    };
    // Entry 0 is the empty one, so {1, 1} is id with klient and {2, 2} is nazwa with rok. In the
    // third case row 3 has the column wynik but no field, and the message counts rows from 1. In
    // the last case no row has anything chosen.
    const Wiersze tabela[] = {
        {{{1, 1}, {2, 2}}, {{"id", "klient"}, {"nazwa", "rok"}}, ""},
        // Emptying row 1 while row 2 is filled moves row 2 up.
        {{{1, 1}, {2, 2}}, {{"nazwa", "rok"}, {"", ""}}, "", true},
        {{{1, 1}, {2, 2}, {0, 3}},
         {{"id", "klient"}, {"nazwa", "rok"}, {"", "wynik"}},
         "Warunek łączący 3: jest nie kompletny"},
        {{{0, 0}}, {}, "Należ zdefiniować przynajmniej jeden warunek łączący."},
    };
    for (const Wiersze& t : tabela) {
        SCOPED_TRACE(t.komunikat);
        // All rows are emptied first, because the page keeps the choices of the case before.
        for (int i = 0; i < kLiczbaWarunkow; ++i) {
            Z().PoleWarunku(i)->setCurrentIndex(0);
            Z().KolumnaWarunku(i)->setCurrentIndex(0);
        }
        // Each choice as the list reports a user's choice.
        const auto wybierz = [](QComboBox* lista, int wpis) {
            lista->setCurrentIndex(wpis);
            // Setting the index from code does not send activated(), which Qt reserves for a
            // choice by the user. The page's reactions are meant for the user's choice, so the
            // signal is sent by hand.
            emit lista->activated(wpis);
        };
        for (size_t i = 0; i < t.wybory.size(); ++i) {
            wybierz(Z().PoleWarunku(static_cast<int>(i)), t.wybory[i].first);
            wybierz(Z().KolumnaWarunku(static_cast<int>(i)), t.wybory[i].second);
        }
        // Both lists of row 1 are emptied, field first. Only then is the row free, and the pair
        // nazwa and rok takes its place.
        if (t.oproznijPierwszy) {
            wybierz(Z().PoleWarunku(0), 0);
            wybierz(Z().KolumnaWarunku(0), 0);
        }
        for (size_t i = 0; i < t.po.size(); ++i) {
            EXPECT_EQ(PobierzPoleListy(Z().PoleWarunku(static_cast<int>(i))), t.po[i].first) << i;
            EXPECT_EQ(Z().KolumnaWarunku(static_cast<int>(i))->currentText().toStdString(), t.po[i].second) << i;
        }
        ui.Komunikaty.clear();
        Dalej();
        if (t.komunikat.empty()) {
            EXPECT_EQ(Strona(), "JvWWP_Zakonczenie");
            // Back to the rows page, so that the next case starts where this one did.
            Wstecz();
        } else {
            EXPECT_EQ(Teksty(), std::vector<std::string>{t.komunikat});
            EXPECT_EQ(Strona(), "JvWWP_WarunkiLaczace");
        }
    }
}

// A table holding two columns that the field-name rule reads as one name:
// neither is taken as the write place, nor a new column that the rule
// reads as one the table has, so that no write lands in the other one.
TEST_F(KreatorPolaBazy, AColumnOneFieldWouldStandForWithAnotherIsRefused)
{
    // SQLite ignores case only for ASCII letters, so it accepts both accented names as different
    // columns of one table. Miasta has just one of them and serves the second half, where a new
    // column would complete the pair.
    Sqlite3(plik, "CREATE TABLE Podobne (klient INTEGER, \"łódź\" REAL, \"ŁÓDŹ\" REAL);"
                  "CREATE TABLE Miasta (klient INTEGER, \"łódź\" REAL);");
    Otworz(warstwa);
    Dalej();
    Nazwa("N", "N", 2);
    Rodzaj(-1);
    Kliknij(Z().cxCB_NowaKolumna());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_MiejsceZapisu");
    Wpisz(Z().cxTE_NazwaTabeli(), "Podobne");
    QTest::keyClick(Z().cxTE_NazwaTabeli(), Qt::Key_Tab);
    QApplication::processEvents();
    // Both columns are listed; the refusal comes when the page is left, not by hiding them.
    EXPECT_EQ(Wpisy(Z().cxCB_NazwaKolumny()), (std::vector<std::string>{"", "łódź", "ŁÓDŹ"}));
    // Each of the two is tried, and the message must name the chosen column first and the other
    // one second.
    for (const std::string kolumna : {"łódź", "ŁÓDŹ"}) {
        WybierzTekst(Z().cxCB_NazwaKolumny(), kolumna);
        ui.Komunikaty.clear();
        Dalej();
        EXPECT_EQ(Strona(), "JvWWP_MiejsceZapisu");
        ASSERT_EQ(Teksty().size(), 1u);
        EXPECT_EQ(Teksty()[0].rfind("Kolumny \"" + kolumna + "\" i \"" + (kolumna == "łódź" ? "ŁÓDŹ" : "łódź") +
                                        "\" tabeli \"Podobne\" mają nazwy różniące się tylko wielkością liter",
                                    0),
                  0u)
            << Teksty()[0];
    }
    // A new column the rule reads as the table's own.
    Wstecz();
    // The box was cleared earlier to reach the write place. Setting it again on the write-back
    // page turns the same wizard to the new-column page.
    Kliknij(Z().cxCB_NowaKolumna());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_NowaKolumna");
    // The table and the column can be typed only without the defaults, and a click on a box that
    // is already clear would set it.
    if (Z().cxCB_DomyslneKolumny()->isChecked())
        Kliknij(Z().cxCB_DomyslneKolumny());
    Wpisz(Z().cxTE_NowaTabela(), "Miasta");
    Wpisz(Z().cxTE_NowaKolumna(), "ŁÓDŹ");
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_NowaKolumna");
    EXPECT_EQ(Teksty(), (std::vector<std::string>{
                            "Kolumna \"ŁÓDŹ\" nie może zostać dodana do tabeli \"Miasta\", która ma już kolumnę "
                            "\"łódź\": pola warstwy nie rozróżniają nazw różniących się tylko wielkością liter lub "
                            "odstępami na początku albo na końcu."}));
    // The refusal happens before anything is sent to the database, so the table still has its two
    // columns.
    EXPECT_EQ(Sqlite3Wynik(plik, "SELECT name FROM pragma_table_info('Miasta')"), "klient\nłódź\n");
}

// A column chosen with the mouse in the write place's list, and fields and
// columns clicked in the join rows' lists, stay chosen as the keyboard's
// choices do: the list that reads the table again when the user steps into
// it does not read it again when its own drop-down closes. Every list of
// the pages keeps an entry clicked in it.
TEST_F(KreatorPolaBazy, AnEntryClickedInAListOfTheWriteBackPagesStaysChosen)
{
    Otworz(warstwa);
    Dalej();
    Nazwa("Wynik", "Wynik", 2);
    Rodzaj(-1);
    ASSERT_EQ(Strona(), "JvWWP_Update");
    Kliknij(Z().cxCB_NowaKolumna());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_MiejsceZapisu");
    ASSERT_EQ(Wpisy(Z().cxCB_NazwaKolumny()), (std::vector<std::string>{"", "obrot", "marza"}));
    // Entry 2 is the column marza, counting the empty entry as 0. It is not the first real entry,
    // so a list that was filled again and went back to its start would be noticed.
    EXPECT_TRUE(uitest::WybierzMysza(Z().cxCB_NazwaKolumny(), 2));
    EXPECT_EQ(Z().cxCB_NazwaKolumny()->currentText(), "marza");
    // Returns the lists of the page that lose an entry clicked in them, so an empty result is the
    // good one. The line after it checks that the probe itself has left the choice as it was.
    EXPECT_EQ(wizardtest::ListyGubiaceWyborMysza(Z().JvWWP_MiejsceZapisu()), std::vector<std::string>{});
    EXPECT_EQ(Z().cxCB_NazwaKolumny()->currentText(), "marza");
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Teksty(), std::vector<std::string>{});
    ASSERT_EQ(Strona(), "JvWWP_WarunkiLaczace");

    // The rows, each list clicked in turn: each row filled shows the next.
    Kliknij(Z().cxCB_DomyslneWarunki());
    ASSERT_FALSE(Z().cxCB_DomyslneWarunki()->isChecked());
    // Row 0 takes entry 1, row 1 entry 2 and row 2 entry 3, giving id, nazwa and obrot on both
    // sides, as the query and the table begin with the same columns. A row has to be visible
    // before it can be clicked, and filling the row above is what shows it.
    for (int wiersz = 0; wiersz < 3; ++wiersz) {
        SCOPED_TRACE(wiersz);
        ASSERT_TRUE(Z().PoleWarunku(wiersz)->isVisible());
        EXPECT_TRUE(uitest::WybierzMysza(Z().PoleWarunku(wiersz), wiersz + 1));
        EXPECT_TRUE(uitest::WybierzMysza(Z().KolumnaWarunku(wiersz), wiersz + 1));
        EXPECT_EQ(Z().PoleWarunku(wiersz)->currentIndex(), wiersz + 1);
        EXPECT_EQ(Z().KolumnaWarunku(wiersz)->currentIndex(), wiersz + 1);
    }
    EXPECT_TRUE(Z().PoleWarunku(3)->isVisible());
    EXPECT_EQ(wizardtest::ListyGubiaceWyborMysza(Z().JvWWP_WarunkiLaczace()), std::vector<std::string>{});
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(Teksty());
    // The wizard has not been finished, so the definition is read from the working field and not
    // from the layer.
    const TPoleDefinicjaZapisu* d = k->PoleRobocze()->GetDefinicjaZapisu();
    EXPECT_EQ(d->NazwaTabeli, "Klienci");
    EXPECT_EQ(d->NazwaKolumnyTabeli, "marza");
    std::vector<std::pair<std::string, std::string>> warunki;
    for (int i = 0; i < d->GetWarunkiLaczace()->Count(); ++i)
        warunki.emplace_back(d->GetWarunkiLaczace()->PobierzWarunek(i)->PoleKluczZrodloDanych,
                             d->GetWarunkiLaczace()->PobierzWarunek(i)->PoleKluczTabela);
    EXPECT_EQ(warunki,
              (std::vector<std::pair<std::string, std::string>>{{"id", "id"}, {"nazwa", "nazwa"}, {"obrot", "obrot"}}));
}

// A transaction left open on the source stands for changes not yet saved. Adding a column has to
// wait for it: No keeps the user on the page, Yes saves and goes on.
TEST_F(KreatorPolaBazy, UnsavedChangesMustBeSavedBeforeANewColumn)
{
    zrodlo->RozpocznijTransakcje();
    ASSERT_TRUE(zrodlo->Polaczenie->InTransaction());
    Otworz(warstwa);
    Dalej();
    Nazwa("N", "N", 1);
    Rodzaj(-1);
    // Prepares the answer before the click that brings up the question. The text given may be a
    // part of the question, as the second expectation below shows.
    ui.OczekujPytania("Kreator nie może dodac nowej kolumny ponieważ nie zostały zapisane zmiany dla warstwy\rCzy "
                      "chcesz zapisać zmiany dla warstwy ?",
                      false);
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Update");
    EXPECT_EQ(ui.Komunikaty.back().Tekst, "Proces nie może być kontynuowany dopóki nie zostanie zapisana warstwa");
    ui.OczekujPytania("Czy chcesz zapisać zmiany", true);
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_NowaKolumna");
    // Yes did not just move the wizard on: the transaction on the connection has ended as well.
    EXPECT_FALSE(zrodlo->Polaczenie->InTransaction());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
}

// The shortened wizard has no kind or write-back pages, so what the user would choose there must
// come out right without them: the type, the write place and the join condition.
TEST_F(KreatorPolaBazy, TheShortenedWizardAddsAPlainFieldAndItsColumn)
{
    // On a map layer: straight to the summary, a float field, writable,
    // not marked as added by the user.
    TWarstwaCollectionItem* mapa = Warstwa("Gminy", tzMapa);
    // The database layer comes second. The checks after the loop read k, which is then still the
    // wizard that added the column to Klienci.
    for (TWarstwaCollectionItem* w : {mapa, warstwa}) {
        // The proposed name belongs to the derived class only, so it is set through s before the
        // wizard is moved to k, which has the type of the base class.
        auto s = std::make_unique<TF_WIzardOpracowaniaPolaSkrocony>();
        s->Warstwa = w;
        s->ProponowanaNazwa = "Ranking1";
        k = std::move(s);
        Nagrywaj();
        k->show();
        QApplication::processEvents();
        Dalej();
        EXPECT_EQ(k->cxTE_NazwaPola()->text(), "Ranking1");
        EXPECT_EQ(k->cxTE_NazwaWyswietlana()->text(), "Ranking1");
        EXPECT_EQ(k->cxCB_TypPola()->currentText().toStdString(), "Liczba zmiennoprzecinkowa");
        Dalej();
        ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(Teksty());
        EXPECT_FALSE(k->cxCB_ObliczPoZakonczeniu()->isVisible());
        EXPECT_FALSE(k->cxCB_OdswiezanePodczasLadowania()->isVisible());
        Koniec();
        EXPECT_FALSE(k->isVisible());
        EXPECT_EQ(trasa, (std::vector<std::string>{"JvWWP_Powitanie", "JvWWP_DodanieCzyEdycja", "JvWWP_Zakonczenie"}));
        TPoleZrodlaDanychCollectionItem* p = k->Pole;
        ASSERT_NE(p, nullptr);
        // typeid of the object gives its real class, so this rules out a formula, lookup or
        // spatial field, which a cast to the base class would let through.
        EXPECT_EQ(typeid(*p), typeid(TPoleZrodlaDanychCollectionItem));
        EXPECT_EQ(p->GetNazwa(), "Ranking1");
        EXPECT_EQ(p->GetTypGIS(), gisFieldTypeFloat);
        EXPECT_TRUE(p->GetZapisywalne());
        EXPECT_FALSE(p->GetPoleDodanePrzezUzytkownika());
        EXPECT_FALSE(k->ObliczPoZakonczeniu);
    }
    // Only the end of the column list is compared, from the last original column on. The new
    // column allows NULL and has no default, unlike the one in the test that cleared the box.
    EXPECT_EQ(Kolumny("Klienci").substr(Kolumny("Klienci").rfind("uwagi")),
              "uwagi|TEXT|0|NULL\nRanking1|Decimal(9,2)|0|NULL\n");
    const TPoleDefinicjaZapisu* d = k->Pole->GetDefinicjaZapisu();
    EXPECT_EQ(d->NazwaTabeli, "Klienci");
    EXPECT_EQ(d->NazwaKolumnyTabeli, "Ranking1");
    ASSERT_EQ(d->GetWarunkiLaczace()->Count(), 1);
    EXPECT_EQ(d->GetWarunkiLaczace()->PobierzWarunek(0)->PoleKluczZrodloDanych, "id");
    EXPECT_EQ(d->GetWarunkiLaczace()->PobierzWarunek(0)->PoleKluczTabela, "id");
    EXPECT_TRUE(k->Pole->GetZapisDefiniowany());

    // The same name again: refused on the name page, by the layer.
    auto s = std::make_unique<TF_WIzardOpracowaniaPolaSkrocony>();
    // No field was removed in between, so the layer now has the field Ranking1 and the table the
    // column. The message speaks of the layer, which shows that the layer is checked first.
    s->Warstwa = warstwa;
    s->ProponowanaNazwa = "Ranking1";
    k = std::move(s);
    k->show();
    QApplication::processEvents();
    Dalej();
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_DodanieCzyEdycja");
    EXPECT_EQ(Teksty(),
              (std::vector<std::string>{
                  "W warstwie \"Klienci\" występuje juz pole o nazwie \"Ranking1\". Proszę zmienić nazwę pola."}));
    // A column of that name already in the table: refused there too.
    Wpisz(k->cxTE_NazwaPola(), "uwagi");
    // The layer has no field uwagi, since the query leaves it out, so the name passes the layer's
    // check and is stopped only by the check against the table.
    ui.Komunikaty.clear();
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_DodanieCzyEdycja");
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Kolumna \"uwagi\" już istnieje w tabeli \"Klienci\"."}));
}

// The same wizards on a PostgreSQL server. The server is shared between tests, so each test makes
// a database of its own and cannot meet another's tables.
TEST_F(KreatorPola, OnPostgreSQLTheColumnsTakeTheDialectsTypes)
{
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string baza = pg.CreateDatabase();
    pg.Psql("CREATE TABLE klienci (id integer PRIMARY KEY, nazwa text, obrot double precision);"
            "INSERT INTO klienci VALUES (1, 'A', 1.5), (2, 'B', 2.5);",
            baza);
    TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
    w->SetNazwa("Klienci");
    w->SetTypWarstwy(twWarstwaBazodanowa);
    auto z = std::make_unique<TODBCBazaDanych>();
    // The connection string comes from the harness, with the user added at its end.
    z->ODBC = pg.OdbcConnectionString(baza) + "Uid=postgres;";
    z->Zapytanie = "SELECT id, nazwa, obrot FROM klienci ORDER BY id";
    TODBCBazaDanych* zrodlo = z.get();
    w->UstawZrodloDanych(std::move(z));
    ASSERT_TRUE(zrodlo->OdczytajPola()) << testing::PrintToString(Teksty());

    // The shortened wizard: Decimal(9,2), NULL allowed, no default.
    auto s = std::make_unique<TF_WIzardOpracowaniaPolaSkrocony>();
    s->Warstwa = w;
    s->ProponowanaNazwa = "Ranking1";
    k = std::move(s);
    k->show();
    QApplication::processEvents();
    Dalej();
    // The first step leaves the welcome page and the second takes the proposed name and goes
    // straight to the summary.
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_Zakonczenie") << testing::PrintToString(Teksty());
    Koniec();
    EXPECT_FALSE(k->isVisible()) << testing::PrintToString(Teksty());

    // The field wizard: a date field with the defaults is a timestamp here.
    Otworz(w);
    Dalej();
    Nazwa("Od", "Od", 4);
    Rodzaj(-1);
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_NowaKolumna");
    EXPECT_EQ(k->StronyZapisu().cxTE_TypKolumny()->text(), "timestamp");
    // A timestamp has neither a size nor a scale, so both inputs are hidden for it, while the
    // Decimal of a number shows them.
    EXPECT_FALSE(k->StronyZapisu().cxSE_Rozmiar()->isVisible());
    EXPECT_FALSE(k->StronyZapisu().cxSE_Skala()->isVisible());
    Dalej();
    Dalej();
    Koniec();
    EXPECT_FALSE(k->isVisible()) << testing::PrintToString(Teksty());
    // The column types are read from the server's catalogue, in table order. coalesce turns a
    // missing default into "-", so that it stands out from an empty text. The names come back in
    // lower case, as PostgreSQL folds names written without quotes.
    EXPECT_EQ(pg.Psql("SELECT column_name, data_type, numeric_precision, numeric_scale, is_nullable, "
                      "coalesce(column_default, '-') FROM information_schema.columns WHERE table_name = 'klienci' "
                      "ORDER BY ordinal_position",
                      baza),
              "id|integer|32|0|NO|-\nnazwa|text|||YES|-\nobrot|double precision|53||YES|-\n"
              "ranking1|numeric|9|2|YES|-\nod|timestamp without time zone|||YES|-\n");
}

// ---------------------------------------------------------------- spatial relation pages

constexpr int kZaleznosc = 2;
// Equal to kZaleznosc by chance of position only: this is an index in the list of field types, the
// other an index among the kinds of derived field.
constexpr int kFloat = 2;

// Adds what the spatial pages need: Gminy, which gets the new field, Sklepy with a field of each
// type to take values from, and Drogi as a road network.
class KreatorPolaZaleznosci : public KreatorPola {
protected:
    void SetUp() override
    {
        KreatorPola::SetUp();
        gminy = Warstwa("Gminy", tzMapa);
        Warstwa("Sklepy", tzMapa,
                {{"KOD", gisFieldTypeString},
                 {"ILE", gisFieldTypeNumber},
                 {"OBROT", gisFieldTypeFloat},
                 {"CZYNNY", gisFieldTypeBoolean},
                 {"OD", gisFieldTypeDate}});
        // The types come unsorted and with "10" twice, so the speed table has to sort them and
        // drop the repeat to arrive at 10, 12, 22.
        Drogi("Drogi", {"22", "10", "12", "10"});
    }
    // A line layer whose TYP field holds the types given, with a direction
    // and a speed field.
    TWarstwaCollectionItem* Drogi(const std::string& nazwa, const std::vector<std::string>& typy)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        w->SetTypWarstwy(twWarstwaBazodanowa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        z->SetTypZrodlaDanych(tzBazaDanych);
        std::vector<std::vector<Variant>> wiersze;
        for (const std::string& t : typy)
            wiersze.push_back({Variant(t), Variant("1"), Variant(50.0)});
        z->UstawDane({{"TYP", gisFieldTypeString}, {"KIER", gisFieldTypeString}, {"V", gisFieldTypeFloat}},
                     std::move(wiersze));
        z->OdczytajPola();
        // Kept for ZbudujObiekty, which is called after the layer has taken the source over and z
        // no longer points to it.
        TTestoweZrodloDanych* zrodlo = z.get();
        w->UstawZrodloDanych(std::move(z));
        zrodlo->ZbudujObiekty();
        // Marks the layer as holding lines only. The road list of the wizard offers such layers
        // and leaves out Sklepy, which has no such mark.
        w->PobierzWarstweGIS()->SetShapeTypeSet(static_cast<std::uint8_t>(1u << gisShapeTypeArc));
        return w;
    }
    TStronyStrefy& S() const { return k->StronyStrefy(); }
    // Opens the wizard on Gminy and goes to the relation page.
    void DoRelacji(int typ = kFloat, TPoleZrodlaDanychCollectionItem* pole = nullptr)
    {
        // For an existing field the name and the kind are fixed, so two more steps forward reach
        // the relation page and typ is not used. For a new field both pages are filled.
        Otworz(gminy, pole);
        Dalej();
        if (pole) {
            Dalej();
            Dalej();
        } else {
            Nazwa("Suma sklepów", "SUMA", typ);
            Rodzaj(kZaleznosc);
        }
        ASSERT_EQ(Strona(), "JvWWP_ZaleznoscPrzestrzenna");
    }
    void Relacja(int relacja)
    {
        // The constants of the relations serve directly as positions in the radio group, so the
        // options must keep the order of the enumeration.
        Kliknij(k->cxRG_RodzajRelacji()->Opcja(relacja));
        Dalej();
    }
    // Page 15 filled with a sum of OBROT of Sklepy and left.
    void Wartosci()
    {
        // Leaves the page on success. Checking the page first keeps a wrong route from being taken
        // for a missing list entry.
        ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
        WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
        // The nearest object offers its value only.
        if (k->cxCB_RodzajWartosciZaleznosci()->count() > 1)
            WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Suma");
        // Chosen last, as the list of value fields is filled from the layer and filtered by the
        // aggregation.
        WybierzTekst(k->cxCB_PoleWartosciZaleznosci(), "OBROT");
        Dalej();
    }
    // Edits a cell as a user does: the old text is selected and deleted, the new one typed, and
    // Return commits it. The separate deletion lets an empty tekst clear the cell.
    void EdytujKomorke(int wiersz, int kolumna, const std::string& tekst)
    {
        QTableView* siatka = S().cxGrid_ParametryDrog();
        const QModelIndex indeks = siatka->model()->index(wiersz, kolumna);
        siatka->setCurrentIndex(indeks);
        // Making the cell current may already have opened its editor, depending on the grid's
        // settings. Asking for one only when there is none avoids a second request for the same
        // cell.
        if (!siatka->indexWidget(indeks))
            siatka->edit(indeks);
        auto* edytor = qobject_cast<QLineEdit*>(siatka->indexWidget(indeks));
        ASSERT_NE(edytor, nullptr);
        edytor->selectAll();
        QTest::keyClick(edytor, Qt::Key_Delete);
        QTest::keyClicks(edytor, QString::fromStdString(tekst));
        QTest::keyClick(edytor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Reads the road types and speeds as the table holds them, with the user's own decimal sign:
    // "55,5" here, while the settings hold "55.5".
    std::vector<std::pair<std::string, std::string>> Predkosci() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        const TTabelaPamieci* t = S().TabelaPredkosci();
        for (int w = 0; w < t->rowCount(); ++w)
            out.push_back({t->Wartosc(w, 0).toString().toStdString(), t->Wartosc(w, 1).toString().toStdString()});
        return out;
    }
    // The working field as a spatial one, or null if the kind page made something else. It is
    // replaced when the kind page is left again, so it is fetched anew each time.
    TPoleZaleznePrzestrzennieCollectionItem* Robocze() const
    {
        return dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->PoleRobocze());
    }

    // Owned by the report like any other layer; the pointer is only a shortcut.
    TWarstwaCollectionItem* gminy = nullptr;
};

using Wiersze = std::vector<std::pair<std::string, std::string>>;

// Covers the routes that the spatial pages can branch into: no extra pages, the circle, and the
// zone by distance or time, with or without saving, by road types or by a speed field.
TEST_F(KreatorPolaZaleznosci, RoutesThroughTheSpatialPagesForwardAndBack)
{
    // How each route is chosen on the pages that decide it.
    struct Trasa {
        const char* opis;
        int relacja;
        bool kolo;
        bool wgCzasu;
        bool zapisz;
        bool typDrogi;
        std::vector<std::string> strony;
    };
    const std::vector<std::string> poczatek{"JvWWP_Powitanie", "JvWWP_DodanieCzyEdycja", "JvWWP_TypPola",
                                            "JvWWP_ZaleznoscPrzestrzenna"};
    // Puts the common start and end around the pages that differ, so each case below lists only
    // its own middle part. For "contains" and "nearest" that part is empty.
    const auto z = [&](std::vector<std::string> srodek) {
        std::vector<std::string> out = poczatek;
        out.insert(out.end(), srodek.begin(), srodek.end());
        out.insert(out.end(), {"JvWWP_PoleWartosci", "JvWWP_Update", "JvWWP_Zakonczenie"});
        return out;
    };
    const Trasa trasy[] = {
        {"contains", rwZawiera, false, false, false, false, z({})},
        {"nearest", rwNajblizszy, false, false, false, false, z({})},
        {"circle", rwZawieraWKole, true, false, false, false, z({"JvWWP_WyborKoloStrefa", "JvWWP_ZawieranieWKole"})},
        {"zone by distance", rwZawieraWKole, false, false, false, false,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie",
            "JvWWP_WarstwaDrogi"})},
        {"zone by distance, saved", rwZawieraWKole, false, false, true, false,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie", "JvWWP_ZapiszStrefe",
            "JvWWP_WarstwaDrogi"})},
        {"zone by time, road types", rwZawieraWKole, false, true, true, true,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie", "JvWWP_ZapiszStrefe",
            "JvWWP_WarstwaDrogi", "JvWWP_ParametryDrogWyborTypPredkosc", "JvWWP_ParametryDrog"})},
        {"zone by time, speed field", rwZawieraWKole, false, true, false, false,
         z({"JvWWP_WyborKoloStrefa", "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie", "JvWWP_WarstwaDrogi",
            "JvWWP_ParametryDrogWyborTypPredkosc"})},
    };
    for (const Trasa& t : trasy) {
        SCOPED_TRACE(t.opis);
        DoRelacji();
        Relacja(t.relacja);
        // The loop looks at the page it has reached and sets what that page needs, so it does not
        // assume the route; the recorded pages are compared afterwards. The limit of 12 steps ends
        // the loop if a page refuses to be left.
        for (int krok = 0; krok < 12 && Strona() != "JvWWP_PoleWartosci"; ++krok) {
            const std::string s = Strona();
            if (s == "JvWWP_WyborKoloStrefa")
                Kliknij(k->cxRG_KoloStrefa()->Opcja(t.kolo ? 0 : 1));
            else if (s == "JvWWP_SposobWyznaczaniaStrefy")
                Kliknij(S().cxRG_SposobWyznaczaniaStrefy()->Opcja(t.wgCzasu ? 1 : 0));
            else if (s == "JvWWP_ZawieranieWStrefie") {
                // The box may start set or clear, and a click toggles it, so it is clicked only
                // when the case wants the other state.
                if (S().cxCheckBox_ZapiszStrefe()->isChecked() != t.zapisz)
                    Kliknij(S().cxCheckBox_ZapiszStrefe());
            } else if (s == "JvWWP_ZapiszStrefe")
                WybierzTekst(S().cxComboBox_WarstwaDoZapisu(), "Gminy");
            else if (s == "JvWWP_WarstwaDrogi")
                WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
            else if (s == "JvWWP_ParametryDrogWyborTypPredkosc") {
                // The radio button comes first, because the list belonging to the option not
                // chosen is disabled.
                Kliknij(t.typDrogi ? S().rbPoleTypuDrogi() : S().rbPolePredkosci());
                WybierzTekst(t.typDrogi ? S().cxComboBox_PoleTypuDrogi() : S().cxComboBox_PolePredkosci(),
                             t.typDrogi ? "TYP" : "V");
            }
            Dalej();
        }
        Wartosci();
        Dalej();
        EXPECT_EQ(trasa, t.strony);
        EXPECT_TRUE(k->cxCB_ObliczPoZakonczeniu()->isVisible());
        trasa.clear();
        for (size_t i = 1; i < t.strony.size(); ++i)
            Wstecz();
        EXPECT_EQ(trasa, std::vector<std::string>(t.strony.rbegin() + 1, t.strony.rend()));
    }
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Komunikaty.front().Tekst;
}

// Every list of the field wizard's other pages keeps an entry clicked in
// its drop-down: the name, the kind, the lookup into another layer, and the
// spatial relation through a zone by time on road types to its values.
TEST_F(KreatorPolaZaleznosci, EveryListOfThePagesKeepsAnEntryClickedInIt)
{
    std::vector<std::string> sprawdzone;
    // Notes the page's name and then tries the lists on it. The names are compared at the end, so
    // a page passed over by mistake would show up as missing and not as silently good.
    const auto sprawdz = [&] {
        sprawdzone.push_back(Strona());
        EXPECT_EQ(wizardtest::ListyGubiaceWyborMysza(k->AktywnaStrona()), std::vector<std::string>{}) << Strona();
    };
    Otworz(gminy);
    Dalej();
    sprawdz();
    Nazwa("Suma sklepów", "SUMA", kFloat);
    sprawdz();
    // The lookup is visited first and left by Back, then the kind is changed to the spatial
    // relation. One wizard thus reaches the pages of both kinds.
    Rodzaj(1);
    ASSERT_EQ(Strona(), "JvWWP_Wglad");
    WybierzTekst(k->cxCB_WarstwaObca(), "Sklepy");
    // The weighted mean makes the weight list visible, so it can be clicked along with the others.
    WybierzTekst(k->cxCB_RodzajWartosci(), "Srednia ważona");
    sprawdz();
    Wstecz();
    Rodzaj(kZaleznosc);
    sprawdz();
    Relacja(rwZawieraWKole);
    // Every branch is taken to the side with more pages: a zone, by time, saved to a layer, with
    // speeds by road type. That leaves out only the circle's page, which the final list does not
    // name.
    for (int krok = 0; krok < 12 && Strona() != "JvWWP_PoleWartosci"; ++krok) {
        const std::string s = Strona();
        if (s == "JvWWP_WyborKoloStrefa")
            Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
        else if (s == "JvWWP_SposobWyznaczaniaStrefy")
            Kliknij(S().cxRG_SposobWyznaczaniaStrefy()->Opcja(1));
        else if (s == "JvWWP_ZawieranieWStrefie" && !S().cxCheckBox_ZapiszStrefe()->isChecked())
            Kliknij(S().cxCheckBox_ZapiszStrefe());
        else if (s == "JvWWP_ZapiszStrefe")
            WybierzTekst(S().cxComboBox_WarstwaDoZapisu(), "Gminy");
        else if (s == "JvWWP_WarstwaDrogi")
            WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
        else if (s == "JvWWP_ParametryDrogWyborTypPredkosc") {
            Kliknij(S().rbPoleTypuDrogi());
            WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
        }
        sprawdz();
        Dalej();
    }
    ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
    WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
    // The weighted mean shows the weight's list too, where the relation has it.
    if (k->cxCB_RodzajWartosciZaleznosci()->findText(QString::fromUtf8("Srednia ważona")) >= 0)
        WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Srednia ważona");
    sprawdz();
    EXPECT_EQ(sprawdzone, (std::vector<std::string>{"JvWWP_DodanieCzyEdycja", "JvWWP_TypPola", "JvWWP_Wglad",
                                                    "JvWWP_ZaleznoscPrzestrzenna", "JvWWP_WyborKoloStrefa",
                                                    "JvWWP_SposobWyznaczaniaStrefy", "JvWWP_ZawieranieWStrefie",
                                                    "JvWWP_ZapiszStrefe", "JvWWP_WarstwaDrogi",
                                                    "JvWWP_ParametryDrogWyborTypPredkosc", "JvWWP_ParametryDrog",
                                                    "JvWWP_PoleWartosci"}));
}

// How many aggregations are offered depends on the relation, which values on the aggregation and
// the field's type, and which checks apply on both.
TEST_F(KreatorPolaZaleznosci, TheValueLayerOffersTheAggregationsOfTheRelation)
{
    struct Lista {
        const char* opis;
        int relacja;
        bool calkowicie;
        int liczba;
    };
    // Seven is the basic list. Crossing and the circle add three proportional ones, as an object
    // can lie partly inside. With objects wholly inside the circle, or with the nearest object,
    // only the plain value is left.
    const Lista listy[] = {
        {"contains", rwZawiera, false, 7},
        {"crosses", rwPrzecina, false, 10},
        {"is contained", rwZawieraSie, false, 7},
        {"circle", rwZawieraWKole, false, 10},
        {"circle, wholly inside", rwZawieraWKole, true, 1},
        {"nearest", rwNajblizszy, false, 1},
    };
    for (const Lista& l : listy) {
        SCOPED_TRACE(l.opis);
        DoRelacji();
        Relacja(l.relacja);
        if (l.relacja == rwZawieraWKole) {
            Kliknij(k->cxRG_KoloStrefa()->Opcja(0));
            Dalej();
            if (l.calkowicie)
                Kliknij(k->cxCB_TylkoCalkowicieWKole());
            Dalej();
        }
        ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
        EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->count(), l.liczba);
        // The last entry tells which list is shown, so it is looked up by the expected length: 1,
        // 7 or 10.
        const std::map<int, std::string> ostatnia{
            {1, "Wartość"}, {7, "Srednia ważona"}, {10, "Średnia ważona proporcjonalna"}};
        EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->itemText(l.liczba - 1).toStdString(), ostatnia.at(l.liczba));
        EXPECT_EQ(Wpisy(k->cxCB_WarstwaWartosci()), (std::vector<std::string>{"", "Sklepy", "Drogi"}));
    }

    // The value field filtered by the aggregation and the field's type; a
    // Boolean or date field takes "Wartość" only.
    struct Filtr {
        int typ;
        const char* agregacja;
        std::vector<std::string> wartosci;
        bool zmiennaAgregacja;
    };
    const Filtr filtry[] = {
        {0, "Wartość", {"", "KOD", "ILE", "OBROT", "CZYNNY", "OD"}, true},
        {1, "Wartość", {"", "ILE"}, true},
        {3, "Wartość", {"", "ILE", "OBROT"}, false},
        {4, "Wartość", {"", "OD"}, false},
        {0, "Suma proporcjonalna", {"", "ILE", "OBROT"}, true},
    };
    for (const Filtr& f : filtry) {
        SCOPED_TRACE(std::to_string(f.typ) + " " + f.agregacja);
        DoRelacji(f.typ);
        // Crossing is used because it has the longest list, including the proportional sum that
        // the last case chooses.
        Relacja(rwPrzecina);
        EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->isEnabled(), f.zmiennaAgregacja);
        WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
        if (f.zmiennaAgregacja)
            WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), f.agregacja);
        EXPECT_EQ(Wpisy(k->cxCB_PoleWartosciZaleznosci()), f.wartosci);
    }

    // The checks: with no layer the layer's message whatever the weight;
    // a count needs no value field; a weighted mean needs its weight.
    DoRelacji();
    Relacja(rwPrzecina);
    // The weighted mean is chosen while no layer is set, so both the layer and the weight are
    // missing. The first message below must still be about the layer, and just one message may
    // come for that click.
    WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Średnia ważona proporcjonalna");
    EXPECT_TRUE(k->cxCB_PoleWagiZaleznosci()->isVisible());
    ui.Komunikaty.clear();
    Dalej();
    WybierzTekst(k->cxCB_WarstwaWartosci(), "Sklepy");
    WybierzTekst(k->cxCB_PoleWartosciZaleznosci(), "OBROT");
    Dalej();
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Wartość pola \"Warstwa wartości\" nie może być pusta!",
                                                  "Wartość pola \"Pole wagi\" nie może być pusta!"}));
    EXPECT_EQ(Strona(), "JvWWP_PoleWartosci");
    WybierzTekst(k->cxCB_RodzajWartosciZaleznosci(), "Liczba elementów");
    EXPECT_FALSE(k->cxCB_PoleWartosciZaleznosci()->isVisible());
    EXPECT_FALSE(k->cxCB_PoleWagiZaleznosci()->isVisible());
    Dalej();
    EXPECT_EQ(Strona(), "JvWWP_Update");
    Dalej();
    Koniec();
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    // The finished field sits in the layer's own field list, which means that the layer owns it
    // and it outlives the wizard.
    EXPECT_EQ(pole->GetCollection(), gminy->GetZrodloDanych()->GetPola());
    EXPECT_EQ(pole->RodzajRelacji, rwPrzecina);
    EXPECT_EQ(pole->WarstwaPrzeszukiwana, "Sklepy");
    EXPECT_EQ(pole->Agregacja, agLiczbaElementow);
    EXPECT_EQ(pole->GetStrefaDojazdu()->NazwaWarstwy, "Gminy");
    EXPECT_TRUE(k->ObliczPoZakonczeniu);

    // A stored aggregation beyond the relation's list is its first entry.
    pole->RodzajRelacji = rwZawieraSie;
    // The proportional sum exists only in the list of ten, and the relation just set has seven
    // entries. The page must fall back to the first entry and not point past the end.
    pole->Agregacja = agSumaProporcjonalna;
    DoRelacji(kFloat, pole);
    EXPECT_EQ(k->cxRG_RodzajRelacji()->ItemIndex(), rwZawieraSie);
    Dalej();
    EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->count(), 7);
    EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->currentIndex(), 0);
}

// Sets the circle's values in one wizard and opens a second one on the finished field, which must
// show them and change that field without adding another.
TEST_F(KreatorPolaZaleznosci, TheCirclePageKeepsItsValuesInTheField)
{
    uint32_t wybrany = 0;
    // Stands in for the colour dialog. It notes the colour offered and puts green in its place.
    // The offered 255 is red, since red is the lowest byte of the number.
    UstawWyborKoloru([&](std::uint32_t& kolor) {
        wybrany = kolor;
        kolor = 0x00FF00;
        return true;
    });
    DoRelacji();
    Relacja(rwZawieraWKole);
    // Defaults of a new field: a circle of 500 m, not drawn, red.
    EXPECT_EQ(k->cxRG_KoloStrefa()->ItemIndex(), 0);
    Dalej();
    EXPECT_EQ(k->cxSE_Promien()->value(), 500);
    EXPECT_FALSE(k->cxCB_RysujPromien()->isChecked());
    EXPECT_FALSE(k->mbColorPreview_KolorPromienia()->isVisible());
    Kliknij(k->cxCB_RysujPromien());
    EXPECT_TRUE(k->mbColorPreview_KolorPromienia()->isVisible());
    QTest::mouseDClick(k->mbColorPreview_KolorPromienia(), Qt::LeftButton);
    EXPECT_EQ(wybrany, 255u);
    EXPECT_EQ(k->mbColorPreview_KolorPromienia()->Kolor(), 0x00FF00u);
    k->cxSE_Promien()->setValue(1500);
    Dalej();
    Wartosci();
    Dalej();
    Koniec();
    // The lambda refers to a local variable of this test, and TearDown does not reset this hook,
    // so it is removed here.
    UstawWyborKoloru(nullptr);
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    EXPECT_TRUE(pole->UzywajKola);
    EXPECT_EQ(pole->Promien, 1500);
    EXPECT_TRUE(pole->RysujPromien);
    EXPECT_EQ(pole->KolorKola, 0x00FF00);
    EXPECT_FALSE(pole->TylkoCalkowicieZawarteWKole);

    // Changing it: the pages start from the field's own values.
    DoRelacji(kFloat, pole);
    EXPECT_EQ(k->cxRG_RodzajRelacji()->ItemIndex(), rwZawieraWKole);
    // Two steps lead from the relation over the choice of circle or zone to the circle's page,
    // without a click, as the stored field already selects the circle.
    Dalej();
    Dalej();
    EXPECT_EQ(k->cxSE_Promien()->value(), 1500);
    EXPECT_TRUE(k->mbColorPreview_KolorPromienia()->isVisible());
    Kliknij(k->cxCB_TylkoCalkowicieWKole());
    Dalej();
    // Wholly inside leaves the plain value as the only aggregation. The sum stored before gives
    // way to it, and the field ends with agBrak.
    EXPECT_EQ(k->cxCB_RodzajWartosciZaleznosci()->count(), 1);
    Dalej();
    Dalej();
    Koniec();
    EXPECT_EQ(k->Pole, pole);
    EXPECT_TRUE(pole->TylkoCalkowicieZawarteWKole);
    EXPECT_EQ(pole->Agregacja, agBrak);
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 4);
}

// Takes a zone by time through its pages in one long pass: the size in minutes, the road layer,
// the direction fields and the speeds by road type, and finally reopens the finished field.
TEST_F(KreatorPolaZaleznosci, TheZonePagesSizeRoadsAndSpeeds)
{
    Drogi("Ulice", {"miejska", "S/7"});
    DoRelacji();
    Relacja(rwZawieraWKole);
    Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
    Dalej();
    // 2000 s of a time zone show as 33 min; 15 min store 900 s.
    Kliknij(S().cxRG_SposobWyznaczaniaStrefy()->Opcja(1));
    Dalej();
    EXPECT_EQ(S().EtykietaWielkosci()->text().toStdString(), "Wielkość strefy [min]:");
    EXPECT_EQ(S().cxSpinEdit_WielkoscStrefy()->value(), 33);
    EXPECT_FALSE(S().KolorWypelnienia()->isVisible());
    EXPECT_FALSE(S().KolorObramowania()->isVisible());
    Kliknij(S().cxCheckBox_RysujStrefe());
    EXPECT_TRUE(S().KolorObramowania()->isVisible());
    S().cxSpinEdit_WielkoscStrefy()->setValue(15);
    Kliknij(k->cxCB_TylkoCalkowicieWStrefie());
    // Saving starts set, so this click turns it off. The next page is then the road layer's, and
    // the finished field has ZapiszStrefe false.
    Kliknij(S().cxCheckBox_ZapiszStrefe());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_WarstwaDrogi");
    // The zone keeps its time in seconds whatever the page shows: 15 min times 60 is 900.
    EXPECT_EQ(Robocze()->GetStrefaDojazdu()->Rozmiar, 900);
    EXPECT_EQ(Robocze()->GetStrefaDojazdu()->KolorWypelnienia, 0xFFFFFF);
    EXPECT_TRUE(Robocze()->TylkoCalkowicieZawarteWKole);
    // The road layers only; the direction values only with a direction
    // field.
    EXPECT_EQ(Wpisy(S().cxComboBox_WarstwaDrog()), (std::vector<std::string>{"", "Drogi", "Ulice"}));
    // Drogi is already selected without a click, and its fields fill the direction list. Ulice,
    // the second road layer, is tried further down.
    EXPECT_EQ(S().cxComboBox_WarstwaDrog()->currentText(), "Drogi");
    EXPECT_EQ(Wpisy(S().cxComboBox_PoleKierunkowosci()), (std::vector<std::string>{"", "TYP", "KIER", "V"}));
    EXPECT_FALSE(S().WartosciKierunkowe()->isEnabled());
    WybierzTekst(S().cxComboBox_PoleKierunkowosci(), "KIER");
    EXPECT_TRUE(S().WartosciKierunkowe()->isEnabled());
    EXPECT_EQ(S().cxTE_Jednokierunkowa()->text(), "1");
    Wpisz(S().cxTE_Zamknieta(), "X");
    Dalej();
    Kliknij(S().rbPoleTypuDrogi());
    EXPECT_FALSE(S().cxComboBox_PolePredkosci()->isEnabled());
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
    Dalej();
    // "22", "10", "12" as 10, 12, 22 at 40 km/h, none remembered.
    ASSERT_EQ(Strona(), "JvWWP_ParametryDrog");
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "40"}, {"12", "40"}, {"22", "40"}}));
    ui.Komunikaty.clear();
    // A text that is no number is refused at once, and the cell keeps its 40.
    EdytujKomorke(0, 1, "szybko");
    EXPECT_EQ(Teksty(), (std::vector<std::string>{"Niepoprawna wartość \"szybko\"!"}));
    EXPECT_EQ(Predkosci()[0].second, "40");
    // An empty cell is allowed while editing. It is refused only when the page is left, because
    // each road type needs a speed.
    EdytujKomorke(1, 1, "");
    Dalej();
    EXPECT_EQ(Teksty().back(), "Wartość pola prędkość musi być określona dla każdego typu drogi!");
    EXPECT_EQ(Strona(), "JvWWP_ParametryDrog");
    // The comma is accepted as typed and stays in the table, while the settings get "55.5", so
    // that the stored number does not depend on the decimal sign the user writes.
    EdytujKomorke(1, 1, "55,5");
    EdytujKomorke(0, 1, "90");
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_PoleWartosci");
    // Speeds are remembered by road type when the page is left forward, not when a cell is edited.
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci("10")], "90");
    EXPECT_EQ(ui.Ustawienia[KluczPredkosci("12")], "55.5");
    // Back and forward without a change keeps the typed speeds; the next
    // build proposes the remembered one; another road layer rebuilds.
    Wstecz();
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "90"}, {"12", "55,5"}, {"22", "40"}}));
    Kliknij(S().cxB_Odswiez());
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "90"}, {"12", "55,5"}, {"22", "40"}}));
    // The speed is typed and the page left backwards, so 70 has not been remembered. It still
    // survives two steps back and two forward, as nothing that the table is built from has
    // changed.
    EdytujKomorke(2, 1, "70");
    Wstecz();
    Wstecz();
    Dalej();
    Dalej();
    EXPECT_EQ(Predkosci(), (Wiersze{{"10", "90"}, {"12", "55,5"}, {"22", "70"}}));
    Wstecz();
    Wstecz();
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Ulice");
    EXPECT_EQ(Wpisy(S().cxComboBox_PoleKierunkowosci()), (std::vector<std::string>{"", "TYP", "KIER", "V"}));
    // The other layer has fields of the same names, yet the direction and the road type have to be
    // chosen again: the choices belonged to the layer before.
    WybierzTekst(S().cxComboBox_PoleKierunkowosci(), "KIER");
    Dalej();
    WybierzTekst(S().cxComboBox_PoleTypuDrogi(), "TYP");
    Dalej();
    // The order ignores case. Compared by character codes, the capital S would come before the
    // small m. Neither type has a remembered speed, so both start at 40.
    EXPECT_EQ(Predkosci(), (Wiersze{{"miejska", "40"}, {"S/7", "40"}}));
    Dalej();
    Wartosci();
    Dalej();
    Koniec();
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    const TStrefaDojazduItems* s = pole->GetStrefaDojazdu();
    EXPECT_FALSE(pole->UzywajKola);
    EXPECT_FALSE(s->StrefaWyznaczanaWgOdleglosci);
    EXPECT_TRUE(s->StrefaDokladna);
    EXPECT_EQ(s->Rozmiar, 900);
    EXPECT_TRUE(s->RysujStrefe);
    EXPECT_FALSE(s->ZapiszStrefe);
    EXPECT_EQ(s->NazwaWarstwy, "Gminy");
    EXPECT_EQ(s->NazwaWarstwyDrog, "Ulice");
    EXPECT_EQ(s->GetKierunkowosc()->PoleKierunkowosci, "KIER");
    EXPECT_EQ(s->GetKierunkowosc()->DrogaZamknietaWartosc, "X");
    ASSERT_EQ(s->GetParametryDrog()->Count(), 2);
    EXPECT_EQ(s->GetParametryDrog()->PobierzTypDrogi(1)->TypDrogi, "S/7");
    // A type that would make a sub-key is escaped in the settings path.
    EXPECT_EQ(ui.Ustawienia["\\WizardOpracPola\\TypDrogiS%2F7"], "40");

    // Changing the field: its zone comes back on the pages.
    DoRelacji(kFloat, pole);
    Dalej();
    EXPECT_EQ(k->cxRG_KoloStrefa()->ItemIndex(), 1);
    Dalej();
    EXPECT_EQ(S().cxRG_SposobWyznaczaniaStrefy()->ItemIndex(), 1);
    Dalej();
    EXPECT_EQ(S().cxSpinEdit_WielkoscStrefy()->value(), 15);
    EXPECT_TRUE(k->cxCB_TylkoCalkowicieWStrefie()->isChecked());
    Dalej();
    EXPECT_EQ(S().cxComboBox_WarstwaDrog()->currentText(), "Ulice");
    EXPECT_EQ(S().cxComboBox_PoleKierunkowosci()->currentText(), "KIER");
    Dalej();
    Dalej();
    // These speeds come back from the field, together with the road type field checked below.
    EXPECT_EQ(Predkosci(), (Wiersze{{"miejska", "40"}, {"S/7", "40"}}));
    EXPECT_EQ(s->GetParametryDrog()->PoleTypuDrogi, "TYP");
}

// Saves the zones to a new layer in a file that is already there. Up to the finish nothing is
// written; the question then decides between keeping the old file and replacing it with an empty
// layer for the zones.
TEST_F(KreatorPolaZaleznosci, TheFinishMakesTheZoneLayerAndAsksBeforeReplacingAFile)
{
    ZapisWarstw manager;
    Gminy(dir.file("gminy"));
    TWarstwaCollectionItem* w = WarstwaPlikowa(raport, "Mapa", dir.file("gminy.shp"));
    ASSERT_FALSE(w->BladLadowania) << testing::PrintToString(Teksty());
    // Someone else's shapefile where the zones are to go.
    Gminy(dir.file("strefy/cudze"));
    const std::string cudze = dir.file("strefy/cudze.shp");
    // Measured before the wizard touches anything, so that the refusal can be shown to have left
    // the file alone.
    const auto rozmiar = std::filesystem::file_size(cudze);

    std::vector<std::string> zaladowane;
    Otworz(w);
    // Takes the place of loading the new layer and only notes its name, so the test can tell that
    // it was asked for exactly once.
    k->ZaladujWarstwe = [&](TWarstwaCollectionItem& nowa) { zaladowane.push_back(nowa.GetNazwa()); };
    Dalej();
    Nazwa("Sklepy w strefie", "SKLEPY", 1);
    Rodzaj(kZaleznosc);
    Relacja(rwZawieraWKole);
    Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
    // The two steps pass the choice of distance or time, left as it is, and reach the zone's page,
    // where saving is already set.
    Dalej();
    Dalej();
    EXPECT_TRUE(S().cxCheckBox_ZapiszStrefe()->isChecked());
    Dalej();
    ASSERT_EQ(Strona(), "JvWWP_ZapiszStrefe");
    EXPECT_TRUE(S().rbIstniejacaWarstwa()->isChecked());
    EXPECT_FALSE(S().cxTextEdit_NazwaNowejWarstwyZapisuStref()->isEnabled());
    Kliknij(S().rbNowaWarstwa());
    EXPECT_FALSE(S().cxComboBox_WarstwaDoZapisu()->isEnabled());
    // The browse button proposes a free name in the remembered folder and
    // takes the name from the chosen file.
    ui.Ustawienia["\\DialogOpenSave\\DialogZapiszStrefy"] = dir.file("strefy");
    // An empty file is enough to occupy the usual name, so the dialog has to propose
    // StrefyDojazdu1.shp.
    WriteFile(dir.file("strefy/StrefyDojazdu.shp"), "");
    // Queues the path that the dialog will return. It differs from the proposal, which shows that
    // the layer's name is taken from the file chosen, without folder and extension.
    ui.OczekujDialogu(dir.file("strefy/Zasieg.shp"));
    Kliknij(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Przycisk());
    ASSERT_EQ(ui.Dialogi.size(), 1u);
    EXPECT_EQ(ui.Dialogi[0].NazwaPliku, dir.file("strefy/StrefyDojazdu1.shp"));
    EXPECT_EQ(ui.Dialogi[0].Filtr, "SHP Plik mapy (*.shp)|*.shp");
    EXPECT_EQ(S().cxTextEdit_NazwaNowejWarstwyZapisuStref()->text(), "Zasieg");
    // The checks: a layer name in use, an empty path, a path naming no
    // file.
    ui.Komunikaty.clear();
    // Three refusals in turn, each with the error before it corrected: a layer name already in the
    // report, an empty path, and a path that ends with a slash and so names a folder.
    Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Sklepy");
    Dalej();
    Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy sklepów");
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), "");
    Dalej();
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), dir.file("strefy") + "/");
    Dalej();
    EXPECT_EQ(Teksty(),
              (std::vector<std::string>{
                  "W raporcie \"Raport\" występuje już warstwa o nazwie \"Sklepy\". Proszę zmienić nazwę warstwy.",
                  "Wartość pola \"Ścieżka zapisu\" nie może być pusta!",
                  "Proszę określić nazwę pliku do którego zostanie wykonany zapis"}));
    EXPECT_EQ(Strona(), "JvWWP_ZapiszStrefe");
    // The path has a needless "./" in it. The edit must show the plain form afterwards, and the
    // question about replacing the file names that form too.
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), dir.file("strefy/./cudze.shp"));
    Dalej();
    EXPECT_EQ(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Tekst(), cudze);
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
    Dalej();
    Wartosci();
    Dalej();
    // No keeps the window open and the file as it was; Yes replaces it.
    ui.OczekujPytania("Plik : " + cudze + " już istnieje.\rCzy chcesz go zamienić?", false);
    Koniec();
    EXPECT_TRUE(k->isVisible());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_EQ(std::filesystem::file_size(cudze), rozmiar);
    // After No there is no new layer in the report either, so the finish can be tried again with
    // the same name.
    EXPECT_EQ(raport.GetWarstwy()->ZnajdzWarstwe("Strefy sklepów"), nullptr);
    ui.OczekujPytania("już istnieje", true);
    Koniec();
    ASSERT_FALSE(k->isVisible());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    // The field, added once, names the new layer.
    EXPECT_EQ(w->GetZrodloDanych()->GetPola()->Count(), 4);
    auto* pole = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(k->Pole);
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->GetStrefaDojazdu()->NazwaWarstwyZZapisanymiStrefami, "Strefy sklepów");
    EXPECT_EQ(zaladowane, (std::vector<std::string>{"Strefy sklepów"}));
    TWarstwaCollectionItem* strefy = raport.GetWarstwy()->ZnajdzWarstwe("Strefy sklepów");
    ASSERT_NE(strefy, nullptr);
    EXPECT_EQ(strefy->GetTypWarstwy(), twWarstwaPlikowa);
    EXPECT_EQ(strefy->GetKsztalty()->GetKolor(), 255u);
    EXPECT_EQ(strefy->GetKsztalty()->GetWzor(), bsSolid);
    EXPECT_EQ(strefy->GetKsztalty()->GetObramowanie()->GetKolor(), 255u);
    EXPECT_EQ(strefy->GetKsztalty()->GetObramowanie()->GetSzerokosc(), 6);
    EXPECT_EQ(strefy->GetZrodloDanych()->GetTypZrodlaDanych(), tzMapa);

    std::string out;
    // The old file held three polygons. The new one has none, as the zones are not computed here,
    // but it has the columns of the layer the field belongs to.
    ASSERT_EQ(testsupport::Run("ogrinfo -so -al " + ShellQuote(cudze), &out), 0);
    EXPECT_NE(out.find("Geometry: Polygon"), std::string::npos) << out;
    EXPECT_NE(out.find("Feature Count: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("NAZWA: String (20.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("LUDNOSC: Integer"), std::string::npos) << out;
    EXPECT_NE(out.find("POW: Real"), std::string::npos) << out;
    WriteFile(dir.file("r.py"), R"(import sys, shapefile
r = shapefile.Reader(sys.argv[1])
print(r.shapeType == shapefile.POLYGON, len(r), [f[0] for f in r.fields[1:2]])
)");
    // A second reader, pyshp, confirms that the empty file is a complete polygon shapefile and not
    // just one that ogrinfo accepts.
    ASSERT_EQ(testsupport::Run(Python() + " " + dir.file("r.py") + " " + ShellQuote(cudze), &out), 0);
    EXPECT_EQ(out, "True 0 ['NAZWA']\n");
}

TEST_F(KreatorPolaZaleznosci, AMissingFolderIsMadeOnlyWhenTheUserAgrees)
{
    ZapisWarstw manager;
    DoRelacji();
    Relacja(rwZawieraWKole);
    Kliknij(k->cxRG_KoloStrefa()->Opcja(1));
    // Three steps: the choice of circle or zone, the way the zone is measured and the zone's page,
    // whose box for saving is set from the start.
    Dalej();
    Dalej();
    Dalej();
    Kliknij(S().rbNowaWarstwa());
    Wpisz(S().cxTextEdit_NazwaNowejWarstwyZapisuStref(), "Strefy");
    // Two levels of folders are missing, nowy and folder, so agreeing has to make both.
    const std::string plik = dir.file("nowy/folder/strefy.shp");
    Wpisz(S().cxButtonEdit_SciezkaZapisuNowejWarstwyStref()->Edycja(), plik);
    Dalej();
    WybierzTekst(S().cxComboBox_WarstwaDrog(), "Drogi");
    Dalej();
    Wartosci();
    Dalej();
    ui.OczekujPytania("Podany folder nie istnieje", false);
    Koniec();
    EXPECT_TRUE(k->isVisible());
    // Even the upper folder must not have been made before the user agreed.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowy")));
    // The field was added; finishing again adds it no second time.
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 4);
    // The same question comes again at the second finish, as nothing was changed after the
    // refusal. This time the answer lets the wizard close.
    ui.OczekujPytania("Podany folder nie istnieje", true);
    Koniec();
    EXPECT_FALSE(k->isVisible());
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_TRUE(std::filesystem::exists(plik));
    // Still the three starting fields and the one added at the first finish, although the finish
    // ran to the question twice.
    EXPECT_EQ(gminy->GetZrodloDanych()->GetPola()->Count(), 4);
    EXPECT_NE(raport.GetWarstwy()->ZnajdzWarstwe("Strefy"), nullptr);
}

} // namespace
