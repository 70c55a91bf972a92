// Editing commands that reach the main window while a save of the layer
// runs: a progress step of the save lets events run (a shortcut of the
// ribbon, a click), and a command that went on there would change the
// records the save is writing. Each command is given at the first step of
// the walk that writes the files; the files must be those of a save
// without it (pyshp reads both), and the command must have changed
// nothing: the map shows what the files hold and nothing waits unsaved.
#include "shell/main_window.h"

#include "layer/walk_step.h"
#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "shell/report_tree_window.h"
#include "support/fake_ui_services.h"
#include "support/natural_earth_countries.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/main_window.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every question answered Tak, and kept.
class Tak : public FakeUiServices {
public:
    bool ZadajPytanie(const TKomunikat& komunikat) override
    {
        Komunikaty.push_back(komunikat);
        return true;
    }
};

class EdycjaWCzasieZapisu : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        fs::create_directory(dir_.file("program"));
        SetProgramFolder(dir_.file("program"));
    }
    void TearDown() override
    {
        okno_.reset();
        SetProgramFolder("");
    }

    // The sample's report in a folder of its own, opened in a new window
    // with the countries current and the whole map in view.
    void Otworz(const std::string& nazwa)
    {
        folder_ = dir_.path() / nazwa;
        fs::create_directories(folder_);
        for (const auto& plik : fs::directory_iterator(testsupport::SourcePath("samples")))
            if (const std::string r = plik.path().extension().string(); r != ".md" && r != ".py")
                fs::copy_file(plik.path(), folder_ / plik.path().filename());
        okno_.reset();
        okno_ = uitest::OknoGlowne();
        okno_->OtworzPlik((folder_ / "sample.gvr").string());
        QApplication::processEvents();
        TRaportCollectionItem* raport = okno_->F_RaportyTree()->AktualnyRaport();
        ASSERT_NE(raport, nullptr);
        warstwa_ = raport->GetWarstwy()->ZnajdzWarstwe("Kraje");
        ASSERT_NE(warstwa_, nullptr);
        okno_->F_RaportyTree()->UstawAktualnaWarstwe(warstwa_);
        QApplication::processEvents();
        Wyzwol("A_PowiekszFull");
    }

    TGIS_LayerVector* Gis() const { return warstwa_->PobierzWarstweGIS(); }
    TManagerMapy& Manager() const { return *okno_->ManagerMapy(); }
    QWidget* Mapa() const { return okno_->MainGISViewer()->viewport(); }
    QPoint Px(const TGIS_Point& p) const
    {
        const TPoint q = okno_->MainGISViewer()->MapToScreen(p);
        return {q.X, q.Y};
    }
    void Wyzwol(const char* akcja)
    {
        QAction* a = okno_->Akcja(akcja);
        ASSERT_TRUE(a && a->isVisible() && a->isEnabled()) << akcja;
        a->trigger();
        QApplication::processEvents();
    }

    // Object kUid selected and opened for editing, a vertex dragged, with
    // `zakoncz` the editing ended and the object selected again, and
    // "Zapisz zmiany" given; `wKroku` runs once at the first step of the
    // walk that writes the files.
    void Zapisz(const std::function<void()>& wKroku, bool zakoncz = false)
    {
        Manager().Zaznaczenie.Add(kUid);
        Manager().PokazZaznaczenie(warstwa_);
        QApplication::processEvents();
        Wyzwol("A_EdytujObiekt");
        ASSERT_TRUE(okno_->MainGISViewer()->Editor().Editing());
        const TGIS_Point v = Gis()->GetShape(kUid)->GetPoint(0, 0);
        QTest::mousePress(Mapa(), Qt::LeftButton, Qt::ControlModifier, Px(v));
        QTest::mouseMove(Mapa(), Px(v) + QPoint(6, 6));
        QTest::mouseMove(Mapa(), Px(v) + QPoint(12, 12));
        QTest::mouseRelease(Mapa(), Qt::LeftButton, Qt::ControlModifier, Px(v) + QPoint(12, 12));
        QApplication::processEvents();
        ASSERT_EQ(okno_->MainGISViewer()->Editor().UndoList().size(), 1u);
        ASSERT_TRUE(Manager().WarstwaZmodyfikowana(warstwa_));
        if (zakoncz) {
            Wyzwol("A_ZakonczEdycje");
            Manager().Zaznaczenie.Add(kUid);
            Manager().PokazZaznaczenie(warstwa_);
            QApplication::processEvents();
        }

        TGIS_ViewerWnd* mapa = okno_->MainGISViewer();
        const auto poprzedni = mapa->OnBusy;
        krokow_ = 0;
        mapa->OnBusy = [&, poprzedni](TObject* nadawca, int pozycja, int koniec, bool& przerwij) {
            if (poprzedni)
                poprzedni(nadawca, pozycja, koniec, przerwij);
            if (TGIS_WalkStep::Running(*Gis()) && krokow_++ == 0 && wKroku)
                wKroku();
        };
        Wyzwol("A_ZapiszZmiany");
        mapa->OnBusy = poprzedni;
        EXPECT_GE(krokow_, 1);
        QApplication::processEvents();
    }

    std::string Plik(const char* rozszerzenie) const
    {
        return testsupport::ReadFile((folder_ / (std::string("kraje") + rozszerzenie)).string());
    }

    static constexpr int kUid = 3;
    uitest::UstawieniaTestowe ustawienia_;
    Tak ui_;
    testsupport::TempDir dir_;
    fs::path folder_;
    std::unique_ptr<TMainForm> okno_;
    TWarstwaCollectionItem* warstwa_ = nullptr;
    int krokow_ = 0;
};

TEST_F(EdycjaWCzasieZapisu, ACommandGivenWhileTheSaveWritesChangesNothing)
{
    // The files of the save alone, as pyshp and byte for byte.
    ASSERT_NO_FATAL_FAILURE(Otworz("bez"));
    ASSERT_NO_FATAL_FAILURE(Zapisz(nullptr));
    const std::vector<std::string> rekordy = testsupport::PyshpRecordLines((folder_ / "kraje.shp").string());
    const std::string shp = Plik(".shp"), dbf = Plik(".dbf"), shx = Plik(".shx");
    ASSERT_FALSE(rekordy.empty());
    ASSERT_FALSE(Manager().WarstwaZmodyfikowana(warstwa_));

    // The answer to the attribute editor, should it open: a new name, Ok.
    const auto edytorAtrybutow = [] {
        QTimer::singleShot(0, [] {
            if (auto* d = dynamic_cast<TFEdycjaDanych*>(QApplication::activeModalWidget())) {
                const auto& wiersze = d->Model().Wiersze();
                for (std::size_t i = 0; i < wiersze.size(); ++i)
                    if (wiersze[i].Typ == gisFieldTypeString) {
                        d->Model().setData(d->Model().index(int(i), TModelAtrybutow::KolumnaWartosc),
                                           QStringLiteral("Nowa"));
                        break;
                    }
                d->A_OK()->trigger();
                if (d->isVisible())
                    d->reject();
            }
        });
    };
    // The command, what answers its window, and whether the object was
    // let go of before the save (the commands on a selected object).
    const std::vector<std::tuple<const char*, std::function<void()>, bool>> komendy = {
        {"A_UsunObiekt", nullptr, true},
        {"A_EdytujAtrybuty", edytorAtrybutow, true},
        {"A_CofnijWszystko", nullptr, false},
        {"A_EdytujAtrybuty", edytorAtrybutow, false},
        {"A_Cofnij", nullptr, false},
        {"A_ZapiszZmiany", nullptr, false},
    };
    int n = 0;
    for (const auto& [komenda, przygotuj, zakoncz] : komendy) {
        SCOPED_TRACE(komenda);
        ASSERT_NO_FATAL_FAILURE(Otworz(std::to_string(n++)));
        bool dana = false;
        ASSERT_NO_FATAL_FAILURE(Zapisz([&, k = komenda, p = przygotuj] {
            // As a shortcut gives it: the action as the ribbon shows it
            // when the save began.
            QAction* a = okno_->Akcja(k);
            if (!a || !a->isVisible() || !a->isEnabled())
                return;
            dana = true;
            if (p)
                p();
            a->trigger();
        }, zakoncz));
        EXPECT_TRUE(dana) << "the command was off when the save began";
        EXPECT_EQ(testsupport::PyshpRecordLines((folder_ / "kraje.shp").string()), rekordy);
        EXPECT_TRUE(Plik(".shp") == shp && Plik(".shx") == shx && Plik(".dbf") == dbf)
            << "the files differ from those of the save alone";
        // Nothing waits unsaved, and the map shows the saved records.
        EXPECT_FALSE(Manager().WarstwaZmodyfikowana(warstwa_));
        EXPECT_FALSE(Gis()->IsModified());
        int zywe = 0;
        for (TGIS_Shape* s = Gis()->FindFirst(GisMaxExtent()); s; s = Gis()->FindNext())
            zywe += !s->IsDeleted;
        EXPECT_EQ(zywe, int(rekordy.size()));
    }
}

} // namespace
