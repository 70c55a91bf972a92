// Editing as a user meets it in the real main window, on the sample report
// of Europe: the ribbon's commands stay where they stood while the context
// shows and hides "Usuń obiekt" and its neighbours; a save that fails as
// the program closes keeps the program, the report and the edits; typing
// on the read-only row of a lookup field changes no other row; a lookup
// computed as the layer loads leaves it unmodified, so closing asks
// nothing. pyshp, dbfread and md5sum are the referees of the files.
#include "shell/main_window.h"

#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/report/derived_fields.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "platform/program_folder.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/attribute_editor.h"
#include "support/ui/add_layer.h"
#include "support/ui/main_window.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "platform/variant.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class EdycjaWOknie : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directories(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
        fs::create_directories(dir_.file("proj"));
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples"))) {
            const std::string r = plik.path().extension().string();
            if (r != ".md" && r != ".py")
                fs::copy_file(plik.path(), dir_.path() / "proj" / plik.path().filename());
        }
        // The shops by country: two in Belarus, one in France.
        testsupport::WriteFile(dir_.file("proj/sklepy.csv"),
                               "ISO;SKLEP\nBLR;Sklep w Mińsku\nBLR;Sklep w Grodnie\nFRA;Sklep w Paryżu\n");
        okno_ = uitest::OknoGlowne();
        okno_->resize(1600, 900);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    std::string Raport() { return dir_.file("proj/sample.gvr"); }
    TRaportCollectionItem* Otworz(int warstwy) { return uitest::OtworzRaport(*okno_, ui_, Raport(), warstwy); }
    TWarstwaCollectionItem* Kraje()
    {
        TRaportCollectionItem* raport = okno_->Raporty()->Count() ? okno_->Raporty()->PobierzRaport(0) : nullptr;
        return raport ? raport->GetWarstwy()->ZnajdzWarstwe("Kraje") : nullptr;
    }
    void Wyzwol(const char* akcja) { uitest::Wyzwol(*okno_, akcja); }

    // The countries' layer made the current one, the map at full extent.
    void WybierzKraje()
    {
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(Kraje());
        okno_->OdswiezKontekstZDrzewa();
        QApplication::processEvents();
        Wyzwol("A_PowiekszFull");
    }
    // The country under the point picked by a click on the map.
    int Kliknij(double x, double y)
    {
        Wyzwol("A_Zaznaczanie");
        const TPoint p = okno_->MainGISViewer()->MapToScreen(GisPoint(x, y));
        QTest::mouseClick(okno_->MainGISViewer()->viewport(), Qt::LeftButton, {}, QPoint(p.X, p.Y));
        QApplication::processEvents();
        TManagerMapy& mapa = *okno_->ManagerMapy();
        return mapa.Zaznaczenie.GetCount() == 1 ? mapa.Zaznaczenie.Get(0) : -1;
    }

    // The report saved with the countries' lookup of their number of
    // shops, computed each time the layer loads, and closed.
    void RaportZPolemWgladowym()
    {
        TRaportCollectionItem* raport = Otworz(3);
        ASSERT_NE(raport, nullptr);
        ASSERT_TRUE(uitest::DodajWarstwePlikuCSV(*okno_, "Sklepy", dir_.file("proj/sklepy.csv")));
        ASSERT_EQ(raport->GetWarstwy()->Count(), 4) << testing::PrintToString(ui_.Teksty());
        TWarstwaCollectionItem* kraje = Kraje();
        ASSERT_NE(kraje, nullptr);
        TPoleZrodlaDanychCollection* pola = kraje->GetZrodloDanych()->GetPola();
        auto* pole =
            static_cast<TPoleWgladoweCollectionItem*>(pola->AddItem(TPoleWgladoweCollectionItem::StaticClassInfo()));
        pole->SetNazwa("SKLEPY");
        pole->SetTypGIS(gisFieldTypeNumber);
        pole->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeNumber));
        pole->SetZapisywalne(false);
        pole->WarstwaObca = "Sklepy";
        pole->PoleKluczaGlownego = "ISO";
        pole->PoleKluczaObcego = "ISO";
        pole->PoleWartosci = "SKLEP";
        pole->Agregacja = agLiczbaElementow;
        pole->OdswiezanePodczasLadowaniaWarstwy = true;
        pole->KolejnoscWyznaczania = pola->Count();
        kraje->GetZrodloDanych()->SynchronizujPolaWarstwy();
        kraje->WyznaczPole("SKLEPY");
        ui_.OczekujPytania("została zmodyfikowana", true);
        Wyzwol("A_RaportZapisz");
        // Computed by the user's command, the values count as a change
        // of the layer: declined, they are not saved.
        ui_.OczekujPytania("Warstwa \"Kraje\" została zmodyfikowana", false);
        uitest::ZamknijRaport(*okno_);
        EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    }

    // md5sum of every file of the countries' map.
    std::map<std::string, std::string> Sumy(const std::string& folder)
    {
        std::map<std::string, std::string> sumy;
        for (const char* r : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            sumy[r] = testsupport::Md5Sum(dir_.file(folder + "/kraje" + r));
        return sumy;
    }

    uitest::UstawieniaTestowe ustawienia_;
    FakeUiServices ui_;
    testsupport::TempDir dir_;
    std::unique_ptr<TMainForm> okno_;
};

// Where a command of the ribbon stands on the screen, in the window.
QRect Miejsce(TMainForm& okno, const char* nazwa)
{
    RibbonItem* item = okno.dxRibbon1()->FindItem(nazwa);
    if (!item || !item->Widget() || !item->Widget()->isVisible())
        return {};
    return QRect(item->Widget()->mapTo(&okno, QPoint(0, 0)), item->Widget()->size());
}

// "Usuń obiekt" shows once an object is selected, the object operations
// hide while its shape is edited: "Zapisz zmiany" and "Cofnij wszystkie
// zmiany", and every command shown in each of these contexts, stay where
// they stood, so that a click never lands on another command than the
// one under the pointer a moment before.
TEST_F(EdycjaWOknie, RibbonCommandsKeepTheirPlacesWhileTheContextShowsAndHidesOthers)
{
    ASSERT_NE(Otworz(3), nullptr);
    WybierzKraje();
    Ribbon& wstazka = *okno_->dxRibbon1();
    wstazka.SetActiveTab(wstazka.FindTab("RibbonTab_Edytor"));
    QApplication::processEvents();
    ASSERT_EQ(wstazka.ActiveTab(), wstazka.FindTab("RibbonTab_Edytor"));
    const char* const polecenia[] = {"A_EdytujObiekt", "A_ZakonczEdycje", "A_UsunObiekt",   "A_PodzielObiekt",
                                     "A_EdytujAtrybuty", "A_WstawProstokat", "A_Cofnij",      "A_Przywroc",
                                     "A_CofnijWszystko", "A_ZapiszZmiany"};
    std::map<std::string, QRect> miejsca;
    // Every command shown now stands where it stood in the earlier contexts.
    const auto sprawdz = [&](const char* kontekst) {
        SCOPED_TRACE(kontekst);
        for (const char* nazwa : polecenia) {
            const QRect teraz = Miejsce(*okno_, nazwa);
            if (teraz.isNull())
                continue;
            const auto it = miejsca.find(nazwa);
            if (it == miejsca.end())
                miejsca[nazwa] = teraz;
            else
                EXPECT_EQ(teraz, it->second) << nazwa;
        }
    };
    sprawdz("the layer selected");
    ASSERT_FALSE(Miejsce(*okno_, "A_ZapiszZmiany").isNull());
    ASSERT_FALSE(Miejsce(*okno_, "A_CofnijWszystko").isNull());
    ASSERT_TRUE(Miejsce(*okno_, "A_UsunObiekt").isNull());

    ASSERT_GT(Kliknij(28, 53.5), 0) << "Belarus";
    ASSERT_FALSE(Miejsce(*okno_, "A_UsunObiekt").isNull()) << "shown with an object selected";
    sprawdz("one object selected");

    Wyzwol("A_EdytujObiekt");
    ASSERT_FALSE(Miejsce(*okno_, "A_ZakonczEdycje").isNull()) << "the shape is being edited";
    ASSERT_TRUE(Miejsce(*okno_, "A_UsunObiekt").isNull());
    sprawdz("the shape edited");
    Wyzwol("A_ZakonczEdycje");
    sprawdz("the editing ended");
    EXPECT_EQ(miejsca.count("A_ZapiszZmiany"), 1u);
    EXPECT_EQ(miejsca.count("A_CofnijWszystko"), 1u);
}

// The layer's files moved away while the report is open, the program
// closed and "Tak" answered to saving the edited countries: the save
// fails with its message, and the program stays open with the report on
// the map and the edit still pending; the moved files are untouched and
// nothing is written where they were.
TEST_F(EdycjaWOknie, ASaveThatFailsAsTheProgramClosesKeepsTheProgramAndTheEdits)
{
    ASSERT_NE(Otworz(3), nullptr);
    WybierzKraje();
    TWarstwaCollectionItem* kraje = Kraje();
    const int uid = Kliknij(28, 53.5);
    ASSERT_GT(uid, 0);
    bool edytor = false;
    uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
        edytor = true;
        const auto& wiersze = d.Model().Wiersze();
        for (std::size_t i = 0; i < wiersze.size(); ++i)
            if (wiersze[i].NazwaPola == "NAZWA") {
                EXPECT_TRUE(d.Model().setData(d.Model().index(int(i), TModelAtrybutow::KolumnaWartosc), "Białoruś"));
            }
        uitest::ZatwierdzEdytor(d);
    });
    Wyzwol("A_EdytujAtrybuty");
    ASSERT_TRUE(edytor);
    ASSERT_TRUE(kraje->GetZrodloDanych()->IstniejaNiezapisaneZmiany());

    fs::rename(dir_.file("proj"), dir_.file("przeniesiony"));
    const std::map<std::string, std::string> przed = Sumy("przeniesiony");
    ui_.Komunikaty.clear();
    ui_.OczekujPytania("Warstwa \"Kraje\" została zmodyfikowana", true);
    okno_->close();
    QApplication::processEvents();
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    const std::vector<std::string> teksty = ui_.Teksty();
    EXPECT_TRUE(std::any_of(teksty.begin(), teksty.end(),
                            [](const std::string& t) {
                                return t.find("Nie można zapisać zmian w warstwie o nazwie 'Kraje'") == 0;
                            }))
        << testing::PrintToString(teksty);

    EXPECT_TRUE(okno_->isVisible());
    ASSERT_EQ(okno_->Raporty()->Count(), 1);
    ASSERT_EQ(Kraje(), kraje);
    EXPECT_TRUE(kraje->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
    ASSERT_NE(kraje->PobierzWarstweGIS(), nullptr);
    EXPECT_EQ(kraje->PobierzWarstweGIS()->GetShape(uid)->GetField("NAZWA").AsString(), "Białoruś");
    const auto& naMapie = okno_->MainGISViewer()->Layers();
    EXPECT_NE(std::find(naMapie.begin(), naMapie.end(), kraje->PobierzWarstweGIS()), naMapie.end())
        << "still on the map";
    EXPECT_EQ(Sumy("przeniesiony"), przed);
    EXPECT_FALSE(fs::exists(dir_.file("proj")));
}

// "99" typed on the row of the lookup field, which is read only, and
// Enter: no row of the attribute editor takes it (the keys once moved to
// the population, the next row whose value starts with 9, and stored 9
// there). Ok, where the editor offers it, and a save of whatever the layer
// then holds leave every value of the table as it was, read by dbfread.
TEST_F(EdycjaWOknie, TypingOnAReadOnlyLookupRowChangesNoRow)
{
    RaportZPolemWgladowym();
    ASSERT_NE(Otworz(4), nullptr);
    WybierzKraje();
    TWarstwaCollectionItem* kraje = Kraje();
    ASSERT_GT(Kliknij(28, 53.5), 0) << "Belarus";
    std::vector<std::string> przed, po;
    bool edytor = false;
    // The user's keys on the lookup's value; the dialog is closed however
    // a step fails.
    const auto wpisz = [&](TFEdycjaDanych& d) {
        for (const TWierszAtrybutu& w : d.Model().Wiersze())
            przed.push_back(w.NazwaPola + "=" + w.Wartosc);
        int wiersz = -1;
        for (std::size_t i = 0; i < d.Model().Wiersze().size(); ++i)
            if (d.Model().Wiersze()[i].NazwaPola == "SKLEPY")
                wiersz = int(i);
        ASSERT_GE(wiersz, 0);
        EXPECT_EQ(d.Model().Wiersze()[std::size_t(wiersz)].Wartosc, "2");
        QTableView* siatka = d.Siatka();
        const QModelIndex komorka = d.Model().index(wiersz, TModelAtrybutow::KolumnaWartosc);
        QTest::mouseClick(siatka->viewport(), Qt::LeftButton, {}, siatka->visualRect(komorka).center());
        QApplication::processEvents();
        ASSERT_EQ(siatka->currentIndex(), komorka);
        const auto klawisz = [&](Qt::Key k, const QString& tekst) {
            QWidget* cel = QApplication::focusWidget() ? QApplication::focusWidget() : siatka;
            QTest::sendKeyEvent(QTest::Click, cel, k, tekst, Qt::NoModifier);
            QApplication::processEvents();
        };
        klawisz(Qt::Key_9, "9");
        klawisz(Qt::Key_9, "9");
        klawisz(Qt::Key_Return, "\r");
        for (const TWierszAtrybutu& w : d.Model().Wiersze())
            po.push_back(w.NazwaPola + "=" + w.Wartosc);
        if (d.isVisible() && d.A_OK()->isEnabled())
            d.A_OK()->trigger();
    };
    uitest::NaOknieModalnym<TFEdycjaDanych>([&](TFEdycjaDanych& d) {
        edytor = true;
        wpisz(d);
        if (d.isVisible())
            d.reject();
    });
    Wyzwol("A_EdytujAtrybuty");
    ASSERT_TRUE(edytor);
    EXPECT_EQ(po, przed);
    EXPECT_FALSE(kraje->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
    if (kraje->GetZrodloDanych()->IstniejaNiezapisaneZmiany())
        kraje->GetZrodloDanych()->ZapiszTrwaleZmiany(false);
    const char* kCzytaj = "import sys, dbfread\n"
                          "for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
                          "    print('|'.join(str(v) for v in r.values()))\n";
    EXPECT_EQ(testsupport::RunPythonIn(dir_, kCzytaj, {dir_.file("proj/kraje.dbf")}),
              testsupport::RunPythonIn(dir_, kCzytaj, {testsupport::SourcePath("samples/kraje.dbf")}));
}

// Opened, the report computes the countries' lookup as the layer loads;
// closing the program then asks nothing about the layer and writes none
// of its files.
TEST_F(EdycjaWOknie, ALookupComputedAtLoadLeavesTheLayerUnmodified)
{
    RaportZPolemWgladowym();
    const std::map<std::string, std::string> przed = Sumy("proj");
    TRaportCollectionItem* raport = Otworz(4);
    ASSERT_NE(raport, nullptr);
    TWarstwaCollectionItem* kraje = Kraje();
    ASSERT_NE(kraje->PobierzWarstweGIS()->GetShape(5), nullptr);
    EXPECT_EQ(VarToStr(kraje->PobierzWarstweGIS()->GetShape(5)->GetField("SKLEPY")), "2")
        << "Belarus, computed at load";
    EXPECT_FALSE(kraje->GetZrodloDanych()->IstniejaNiezapisaneZmiany());
    WybierzKraje();
    EXPECT_FALSE(okno_->Akcja("A_ZapiszZmiany")->isEnabled());
    EXPECT_FALSE(okno_->Akcja("A_CofnijWszystko")->isEnabled());

    okno_->close();
    QApplication::processEvents();
    EXPECT_FALSE(okno_->isVisible());
    EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
    EXPECT_EQ(Sumy("proj"), przed);
}

} // namespace
