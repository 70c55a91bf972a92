/*
 * Drives the field wizard with clicks and keystrokes against a report held in memory, so a test
 * can check the route taken and what was stored. SetUp makes the report current, Warstwa or
 * WarstwaPlikowa adds layers to it, and Otworz builds and shows the wizard on one of them. The
 * moves then act on that window through k, so Otworz must come before them. Nagrywaj wraps the
 * entry hooks of the pages, which fills trasa as the wizard moves. TearDown destroys the wizard
 * before it withdraws what SetUp registered.
 */
#pragma once
// The field wizard's test fixture: a report with layers over rows in memory,
// the wizard opened on one of them, and the user's moves: typing, leaving
// an edit, choosing list entries, clicking the wizard's buttons. The pages
// entered are recorded in order.
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "model/sources/map_manager_link.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "wizards/field_wizard.h"
#include "wizards/formula_editor_link.h"
#include "wizards/wizard_base.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace kreatorpola {

// Three polygons by pyshp: a text, an integer and a float attribute.
inline void Gminy(const std::string& baza)
{
    testsupport::TempDir tmp;
    // Polygon i is the unit square from x = i to i + 1, so Kutno with i = 1 covers x 1 to 2 and y
    // 0 to 1. The ring runs clockwise, as the format wants an outer ring, and repeats its first
    // point to close.
    testsupport::WriteFile(tmp.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 20)
w.field('LUDNOSC', 'N', 9, 0)
w.field('POW', 'F', 12, 3)
for i, (n, l, p) in enumerate((('Lodz', 670000, 293.25), ('Kutno', 43000, 33.59), ('Zgierz', 55000, 42.33))):
    w.poly([[[i, 0], [i, 1], [i + 1, 1], [i + 1, 0], [i, 0]]])
    w.record(n, l, p)
w.close()
)");
    // A failed ASSERT leaves only this helper and the caller runs on, so a test that needs the
    // file has to check it again.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + tmp.file("w.py") + " " + testsupport::ShellQuote(baza)),
              0);
}

// Saves a map layer as the map manager does.
class ZapisWarstw : public TManagerMapyModelu {
public:
    // The registration lasts as long as the object, so a test keeps one alive until its last
    // finish of the wizard.
    ZapisWarstw() { UstawManagerMapy(this); }
    ~ZapisWarstw() override { UstawManagerMapy(nullptr); }
    // A copy's destructor would withdraw the registration while the first object is still in use,
    // hence no copying.
    ZapisWarstw(const ZapisWarstw&) = delete;
    ZapisWarstw& operator=(const ZapisWarstw&) = delete;
    bool ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool) override
    {
        warstwa->PobierzWarstweGIS()->SaveData();
        return true;
    }
    void OdszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
    void ZaszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
};

class KreatorPola : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        raport.Nazwa = "Raport";
        UstawAktualnyRaport([this] { return &raport; });
    }
    void TearDown() override
    {
        // The wizard goes first, while the report and the formula editor hook it was opened with
        // are still in place.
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
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetNazwa(nazwa);
        auto z = std::make_unique<TTestoweZrodloDanych>();
        z->SetTypZrodlaDanych(typ);
        // Columns without rows are enough for the wizard's field lists. With the default columns
        // the layer starts with three fields, which is what later counts of four build on.
        z->UstawDane(std::move(kolumny), {});
        z->OdczytajPola();
        w->UstawZrodloDanych(std::move(z));
        return w;
    }
    // A layer over a shapefile, loaded as a report loads it.
    TWarstwaCollectionItem* WarstwaPlikowa(const std::string& nazwa, const std::string& plik)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(nazwa);
        w->SetSciezkaDoPliku(plik);
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = plik;
        w->Zaladuj();
        // This function returns a value, so gtest's ASSERT cannot be used here. The failure is
        // noted with the messages shown so far and the layer is returned all the same.
        EXPECT_FALSE(w->BladLadowania) << testing::PrintToString(Teksty());
        return w;
    }
    void Otworz(TWarstwaCollectionItem* warstwa, TPoleZrodlaDanychCollectionItem* pole = nullptr)
    {
        // Opening again replaces the former wizard, so pointers to its pages and controls must not
        // be kept across calls.
        k = std::make_unique<TF_WIzardOpracowaniaPola>();
        k->Warstwa = warstwa;
        k->Pole = pole;
        // Recording starts before show, so that the page the wizard opens on is in the route too.
        Nagrywaj();
        k->show();
        QApplication::processEvents();
    }
    void Nagrywaj()
    {
        trasa.clear();
        for (int i = 0; i < k->LiczbaStron(); ++i) {
            TStronaKreatora* s = k->Strona(i);
            // The former hook is copied into the new one. Held by reference it would be the
            // wrapper itself and call itself without end. The name is recorded before the hook
            // runs, so a page that refuses entry is listed as well, and a page with no hook lets
            // the user in.
            auto wejscie = s->Wejscie;
            s->Wejscie = [this, s, wejscie] {
                trasa.push_back(s->objectName().toStdString());
                return wejscie ? wejscie() : true;
            };
        }
    }
    static void Kliknij(QAbstractButton* b) { uitest::Kliknij(b); }
    void Dalej() { Kliknij(k->PrzyciskDalej()); }
    void Wstecz() { Kliknij(k->PrzyciskWstecz()); }
    void Koniec() { Kliknij(k->PrzyciskKoniec()); }
    std::string Strona() const { return k->AktywnaStrona()->objectName().toStdString(); }
    static void Wpisz(QLineEdit* e, const std::string& tekst) { uitest::Wpisz(e, tekst); }
    // Leaves the edit by Tab, as the user does.
    static void Opusc(QLineEdit* e)
    {
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
    }
    static void Wybierz(QComboBox* lista, int wpis) { uitest::Wybierz(lista, wpis); }
    static void WybierzTekst(QComboBox* lista, const std::string& tekst)
    {
        // findText matches the whole text, case included, and gives -1 when there is no such
        // entry. The entries are then printed.
        const int i = lista->findText(QString::fromStdString(tekst));
        ASSERT_GE(i, 0) << tekst << " not in " << testing::PrintToString(Wpisy(lista));
        Wybierz(lista, i);
    }
    // The name page filled and left forward.
    void Nazwa(const std::string& wyswietlana, const std::string& nazwa, int typ)
    {
        ASSERT_EQ(Strona(), "JvWWP_DodanieCzyEdycja");
        Wpisz(k->cxTE_NazwaWyswietlana(), wyswietlana);
        // The display name is left before the field name is typed, so whatever the wizard does on
        // leaving cannot overwrite the typed name. An empty nazwa keeps what the wizard shows.
        Opusc(k->cxTE_NazwaWyswietlana());
        if (!nazwa.empty())
            Wpisz(k->cxTE_NazwaPola(), nazwa);
        Wybierz(k->cxCB_TypPola(), typ);
        Dalej();
    }
    // Kind page: -1 a plain field, else the kind.
    void Rodzaj(int sposob)
    {
        ASSERT_EQ(Strona(), "JvWWP_TypPola");
        // A click toggles the box, so it is clicked only when its state differs from the wanted
        // one.
        if ((sposob >= 0) != k->cxCB_Wyznaczane()->isChecked())
            Kliknij(k->cxCB_Wyznaczane());
        if (sposob >= 0)
            Kliknij(k->cxRG_SposobWyznaczania()->Opcja(sposob));
        Dalej();
    }
    std::vector<std::string> Teksty() const { return ui.Teksty(); }
    static std::vector<std::string> Wpisy(const QComboBox* lista)
    {
        std::vector<std::string> out;
        for (int i = 0; i < lista->count(); ++i)
            out.push_back(lista->itemText(i).toStdString());
        return out;
    }

    // Members are destroyed in reverse order: the wizard before the report, the report before the
    // folder, and the services last.
    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem raport;
    std::unique_ptr<TF_WIzardOpracowaniaPola> k;
    std::vector<std::string> trasa;
};

} // namespace kreatorpola
