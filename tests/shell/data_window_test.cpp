// The data window driven as a user drives it, over a real map manager and a
// real bus-like recorder, a CP1250 point shapefile written by pyshp, and the
// scriptable user interface: rows against dbfread, clicks on rows shown on
// the map, grouping from the header's menu, the filter box and builder, the
// export through its dialog read back by Python's csv, layouts kept across
// layers and across a new window, and a layer that goes while it is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include "kernel/drawing_fixture.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "mapview/status_bar.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
#include "shell/data_grid_model.h"
#include "shell/data_grid_widgets.h"
#include "shell/data_window.h"
#include "shell/export_parameters_dialog.h"
#include "shell/filter_builder.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "ui_base/settings_store.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

// Both shapefiles take their rows from one list: "miasta" all seven, "inne" the first three.
// Objects are numbered from 1 in row order, so row i has the identifier i + 1 and stands at (100 +
// 100 * i, 100 + 50 * i). The tests lean on both. O'Brien has no population and no founding date,
// which puts empty values through sums, filters and the grid.
const char* kFixture = R"PY(
import sys, shapefile, datetime
folder = sys.argv[1]
rows = [
    ("Łódź", "łódzkie", 670000, 1.5, datetime.date(1423, 7, 29), True),
    ("Zgierz", "łódzkie", 55000, None, datetime.date(1420, 1, 1), True),
    ("O'Brien", "mazowieckie", None, -2.25, None, None),
    ("Warszawa", "mazowieckie", 1860000, 10.126, datetime.date(1300, 1, 1), True),
    ("Radom", "mazowieckie", 200000, 0.5, datetime.date(1364, 3, 9), True),
    ("Żabno", "Małopolskie", 4000, 0.001, datetime.date(1985, 12, 31), False),
    ("Kraków", "Małopolskie", 800000, 3.0, datetime.date(1257, 6, 5), True),
]
for name, count in (("miasta", 7), ("inne", 3)):
    w = shapefile.Writer(folder + '/' + name, shapeType=shapefile.POINT, encoding='cp1250')
    w.field('NAZWA', 'C', 30)
    w.field('WOJ', 'C', 20)
    w.field('LUDNOSC', 'N', 10, 0)
    w.field('UDZIAL', 'N', 10, 3)
    w.field('ZALOZONO', 'D')
    w.field('MIASTO', 'L')
    for i, r in enumerate(rows[:count]):
        w.point(100.0 + 100 * i, 100.0 + 50 * i)
        w.record(*r)
    w.close()
    open(folder + '/' + name + '.cpg', 'w').write('1250')
)PY";

// A text export read back: every row's fields, one line per row.
const char* kReadCsv = R"PY(
import sys, csv
with open(sys.argv[1], encoding='cp1250', newline='') as f:
    for row in csv.reader(f, delimiter=sys.argv[2]):
        print('|'.join(row))
)PY";

using drawingtest::GuiFirst;

// Member order matters here: the window keeps pointers to the action, the settings store and the
// manager, and the callbacks write to the post list, so all of these are declared before the
// window. Tests add layers with Warstwa() and then show one themselves with UstawWarstwe.
struct Scene : GuiFirst {
    Scene()
    {
        testsupport::RunPythonIn(dir, kFixture, {dir.path().string()});
        for (TGEVRA_ViewerWnd* v : {&glowna, &nawigator}) {
            v->SetBorderStyle(bsNone);
            v->resize(v == &glowna ? 800 : 200, v == &glowna ? 600 : 150);
            v->show();
        }
        manager = std::make_unique<TManagerMapy>(
            &nawigator, [](std::uint32_t, std::uint32_t, std::uint32_t) {}, nullptr, &glowna);
        // The manager and the data window record into the same list, so a count of posts covers
        // both senders.
        manager->UstawKomunikator([this](std::uint8_t f, std::uint8_t k) { posty.emplace_back(f, k); });
        // The manager asks for the current report and layer through these two callbacks. They read
        // the scene's members at the time of the call, so a test that deletes a layer has to clear
        // `aktualna` first.
        manager->AktualnyRaportDrzewa = [this] { return &raport; };
        manager->AktualnaWarstwaDrzewa = [this] { return aktualna; };
        raport.Nazwa = "Raport/1";
        // NoweOkno hands the manager's raw pointer on, so the manager has to exist by now.
        okno = NoweOkno();
        // A modal window no step answers would hang the test.
        QObject::connect(&straznik, &QTimer::timeout, [] {
            // The timer ticks every five seconds from the scene's start, not from the window's
            // opening. Whatever modal window is up at a tick fails the test and is closed, so a
            // step has to finish its window quickly.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className();
                modal->close();
            }
        });
        straznik.start(5000);
    }
    ~Scene()
    {
        // The window goes before the manager it points to, and the manager goes while both viewers
        // and the report still stand.
        okno.reset();
        manager.reset();
    }

    // Each window made here shares the scene's action and settings store. That is how a second
    // window finds the layouts the first one stored.
    std::unique_ptr<TF_Dane> NoweOkno()
    {
        auto o = std::make_unique<TF_Dane>(&akcja, &magazyn);
        o->UstawManagerMapy(manager.get());
        // The recipients are flattened to their bits, so the window's posts compare with the
        // manager's as plain pairs.
        o->UstawWysylanie([this](TOdbiorcyKomunikatu f, std::uint8_t k) { posty.emplace_back(f.ToBits(), k); });
        o->resize(900, 500);
        o->show();
        return o;
    }

    // Adds a file layer to the report, loads it and makes it current on the map, but leaves the
    // data window alone. The report owns the result; the pointer is good until the layer is
    // deleted from it. A failed load is recorded and the scene goes on.
    TWarstwaCollectionItem* Warstwa(const std::string& name)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(name);
        w->SetSciezkaDoPliku(dir.file(name + ".shp"));
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = dir.file(name + ".shp");
        w->Zaladuj();
        EXPECT_FALSE(w->BladLadowania) << name;
        // The alias makes the header text differ from the field's name, so a test can tell which
        // of the two is shown or exported.
        if (auto* pole = w->GetZrodloDanych()->GetPola()->ZnajdzPole("NAZWA"))
            pole->SetAlias("Nazwa miasta");
        manager->ZaladujWarstwe(w, true);
        // This extent has the viewer's 4:3 shape and holds every point, the last one being at
        // (700, 400). Its centre is (500, 375), away from any object, so a later centring on a
        // row's object shows as a change.
        glowna.SetVisibleExtent(GisExtent(0, 0, 1000, 750));
        // Set before the manager is told, so that its callback already answers with the same
        // layer.
        aktualna = w;
        manager->UstawAktualnaWarstwe(w);
        return w;
    }

    TDataGridModel& Model() const { return *okno->Model(); }
    // Looks a column up by its field name, not by its alias, and gives -1 when there is none.
    // Callers pass the result straight on, so a misspelt name shows up as empty texts or a missed
    // click.
    int Col(const std::string& name) const
    {
        for (int c = 0; c < static_cast<int>(Model().Columns().size()); ++c)
            if (Model().Columns()[static_cast<std::size_t>(c)].Name == name)
                return c;
        return -1;
    }
    // The grid's texts of a column over its top-level rows.
    std::vector<std::string> Column(const std::string& name) const
    {
        // With a grouping set, the top-level rows are group rows, so this gives data texts only
        // for an ungrouped grid.
        std::vector<std::string> out;
        for (int r = 0; r < Model().rowCount(); ++r)
            out.push_back(Model().index(r, Col(name)).data().toString().toStdString());
        return out;
    }
    // Clicks the middle of the row's NAZWA cell, so the row must be top-level and that column in
    // view. The event goes to the viewport, where an item view takes its mouse input.
    void ClickRow(int row, Qt::KeyboardModifiers keys = {})
    {
        QTreeView* s = okno->Siatka();
        const QRect r = s->visualRect(Model().index(row, Col("NAZWA")));
        QTest::mouseClick(s->viewport(), Qt::LeftButton, keys, r.center());
    }
    // Pairs are matched whole, not bit by bit: a post to 18 (16 + 2) does not count as one to 2.
    int Posts(std::uint8_t flags, std::uint8_t code) const
    {
        return int(std::count(posty.begin(), posty.end(), std::make_pair(flags, code)));
    }
    // Reads the selection flags from the layer's own shapes, not from the manager's list, so it
    // proves that a mark reached the map's objects. Sorting frees the result from the order in
    // which the layer is walked.
    std::vector<int> Marked(TWarstwaCollectionItem* w) const
    {
        std::vector<int> out;
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            if (s->IsSelected)
                out.push_back(s->Uid);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Runs `step` on the next modal window once it shows.
    static void OnModal(std::function<void(QWidget*)> step)
    {
        // Opening a modal window blocks its caller, so the step has to be queued before the click
        // that opens it. The zero timer then fires inside the modal window's own event loop.
        QTimer::singleShot(0, [step] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                // The loop turned before the window was up, so the step queues itself again for
                // the next turn.
                OnModal(step);
                return;
            }
            step(modal);
        });
    }

    uitest::UstawieniaTestowe ustawienia;
    TMagazynUstawien magazyn;
    FakeUiServices ui;
    testsupport::TempDir dir;
    QAction akcja{"Okno danych"};
    TGEVRA_ViewerWnd glowna;
    TGEVRA_ViewerWnd nawigator;
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* aktualna = nullptr;
    // Each entry is the recipients' bits and the message code, in the order of sending. Tests
    // clear it before the action they measure, since loading and clicking may post too.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> posty;
    std::unique_ptr<TManagerMapy> manager;
    std::unique_ptr<TF_Dane> okno;
    QTimer straznik;
};

// The names in file order, so a name's index plus one is its object's identifier.
const std::vector<std::string> kNames = {"Łódź", "Zgierz", "O'Brien", "Warszawa", "Radom", "Żabno", "Kraków"};

TEST(DataWindow, ShowsTheLayersSelectionOrAllItsRowsUnderItsAliases)
{
    Scene s;
    EXPECT_EQ(s.okno->windowTitle(), "Dane");
    EXPECT_GE(s.okno->minimumWidth(), 300);
    EXPECT_GE(s.okno->minimumHeight(), 250);
    // Aktualizacja() is true until a layer is shown and false once UstawWarstwe has run.
    EXPECT_TRUE(s.okno->Aktualizacja());
    ASSERT_NE(s.okno->Wstazka()->FindTab("dxRibbon1Tab1"), nullptr);
    EXPECT_EQ(s.okno->Wstazka()->FindTab("dxRibbon1Tab1")->Caption(), "Funkcje");
    for (const char* g : {"Selekcja", "Eksport", "Agregacja", "Kolumny"})
        EXPECT_NE(s.okno->Wstazka()->FindGroup(QString("dxRibbon1Tab1") + g), nullptr) << g;

    TWarstwaCollectionItem* w = s.Warstwa("miasta");
    s.okno->UstawWarstwe(w);
    EXPECT_FALSE(s.okno->Aktualizacja());
    EXPECT_EQ(s.Column("NAZWA"), kNames);
    EXPECT_EQ(s.Model().headerData(s.Col("NAZWA"), Qt::Horizontal).toString(), "Nazwa miasta");
    QHeaderView* h = s.okno->Siatka()->header();
    // The identifier's column is in the model but hidden, and the chooser below leaves it out as
    // well.
    EXPECT_TRUE(h->isSectionHidden(s.Col("GIS_UID")));
    EXPECT_FALSE(h->isSectionHidden(s.Col("WOJ")));
    // The chooser offers the source's fields and no kernel field.
    std::unique_ptr<QMenu> chooser(s.okno->MenuWyboruPol());
    std::vector<std::string> offered;
    for (QAction* a : chooser->actions())
        offered.push_back(a->objectName().toStdString());
    // The entries carry field names as their object names, so NAZWA stands here although the
    // header shows its alias.
    EXPECT_EQ(offered, (std::vector<std::string>{"NAZWA", "WOJ", "LUDNOSC", "UDZIAL", "ZALOZONO", "MIASTO"}));

    // Two objects selected on the map: only their rows show.
    s.manager->Zaznaczenie.Add(2);
    s.manager->Zaznaczenie.Add(5);
    s.manager->PokazZaznaczenie(w);
    // The layer is handed over again so that the grid takes up the selection: identifiers 2 and 5
    // are rows 1 and 4 of the file, Zgierz and Radom.
    s.okno->UstawWarstwe(w);
    EXPECT_EQ(s.Column("NAZWA"), (std::vector<std::string>{"Zgierz", "Radom"}));
}

TEST(DataWindow, RowsClickedGoToTheMapAndADoubleClickCentresOnTheObject)
{
    Scene s;
    // Before a first layer the map commands do nothing.
    s.okno->Akcja("A_PokazNaMapie")->trigger();
    s.okno->Akcja("A_OdznaczNaMapie")->trigger();
    s.okno->PokazNaMapie();
    EXPECT_TRUE(s.posty.empty());

    TWarstwaCollectionItem* w = s.Warstwa("miasta");
    s.okno->UstawWarstwe(w);
    EXPECT_FALSE(s.okno->Akcja("A_PokazNaMapie")->isEnabled());
    s.ClickRow(1);
    // Control adds to the selection, so rows 1 and 3 are both chosen and give identifiers 2 and 4.
    s.ClickRow(3, Qt::ControlModifier);
    std::vector<std::int32_t> uids;
    s.okno->PobierzZaznaczone(uids);
    EXPECT_EQ(uids, (std::vector<std::int32_t>{2, 4}));
    ASSERT_TRUE(s.okno->Akcja("A_PokazNaMapie")->isEnabled());
    // Drops what loading and clicking posted, so the counts below belong to this command alone.
    s.posty.clear();
    s.okno->Akcja("A_PokazNaMapie")->trigger();
    EXPECT_EQ(s.Marked(w), (std::vector<int>{2, 4}));
    EXPECT_EQ(s.manager->LiczbaZaznaczonych(), 2);
    EXPECT_EQ(s.Posts(2, 0), 1);
    EXPECT_EQ(s.Posts(2, 4), 1);

    ASSERT_TRUE(s.okno->Akcja("A_OdznaczNaMapie")->isEnabled());
    s.posty.clear();
    s.okno->Akcja("A_OdznaczNaMapie")->trigger();
    EXPECT_TRUE(s.Marked(w).empty());
    EXPECT_EQ(s.Posts(18, 0), 1);

    // A double click on Warszawa (100 + 300, 100 + 150) centres the map
    // there, once, with one post of its own.
    s.posty.clear();
    const QRect r = s.okno->Siatka()->visualRect(s.Model().index(3, s.Col("NAZWA")));
    QWidget* view = s.okno->Siatka()->viewport();
    // As Qt delivers it: a click, the second press, the double click.
    QTest::mouseClick(view, Qt::LeftButton, {}, r.center());
    QTest::mousePress(view, Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view, Qt::LeftButton, {}, r.center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, r.center());
    const TGIS_Point c = s.glowna.Center();
    EXPECT_NEAR(c.X, 400, 1e-6);
    EXPECT_NEAR(c.Y, 250, 1e-6);
    // The whole list is compared, not one count, so a post caused by the plain clicks of the
    // sequence would fail here too.
    EXPECT_EQ(s.posty, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{8, 0}}));

    // Select all and deselect all follow their enabling rules.
    s.okno->Akcja("A_ZaznaczWszystko")->trigger();
    // Emptied first, so the seven identifiers counted next can only come from this call.
    uids.clear();
    s.okno->PobierzZaznaczone(uids);
    EXPECT_EQ(uids.size(), 7u);
    EXPECT_FALSE(s.okno->Akcja("A_ZaznaczWszystko")->isEnabled());
    s.okno->Akcja("A_OdznaczWszystko")->trigger();
    EXPECT_FALSE(s.okno->Akcja("A_OdznaczWszystko")->isEnabled());
}

TEST(DataWindow, GroupingFromTheHeaderMovesTheCountAndShowsGroupRows)
{
    Scene s;
    s.okno->UstawWarstwe(s.Warstwa("miasta"));
    s.okno->Akcja("A_LiczbaElementow")->trigger();
    EXPECT_EQ(s.okno->RodzajAgregacji(), 4);
    EXPECT_TRUE(s.okno->Akcja("A_LiczbaElementow")->isChecked());
    // NAZWA is the first column shown, since the identifier's column is hidden, and the count
    // stands under it.
    EXPECT_EQ(s.Model().FooterText(s.Col("NAZWA")), "Lp: 7");

    std::unique_ptr<QMenu> menu(s.okno->MenuNaglowka(s.Col("NAZWA")));
    QAction* group = menu->findChild<QAction*>("GridGroupByThisField");
    ASSERT_NE(group, nullptr);
    group->trigger();
    EXPECT_EQ(s.Model().Grouping(), (std::vector<int>{s.Col("NAZWA")}));
    EXPECT_EQ(s.Model().rowCount(), 7); // seven groups of one
    EXPECT_TRUE(s.okno->PoleGrupowania()->Przycisk(0) != nullptr);
    // The count moved to the next column, WOJ.
    EXPECT_EQ(s.Model().FooterText(s.Col("NAZWA")), "");
    EXPECT_EQ(s.Model().FooterText(s.Col("WOJ")), "Lp: 7");

    // Regrouped by WOJ through the group box: three groups.
    s.okno->PoleGrupowania()->Przycisk(0)->click();
    s.okno->UstawGrupowanie({s.Col("WOJ")});
    // The new grouping replaces the one by NAZWA: łódzkie has two rows, mazowieckie three and
    // Małopolskie two. NAZWA is a free column again, so the count returns to it.
    EXPECT_EQ(s.Model().rowCount(), 3);
    EXPECT_TRUE(s.Model().IsGroup(s.Model().index(0, 0)));
    EXPECT_EQ(s.Model().FooterText(s.Col("NAZWA")), "Lp: 7");

    // Sum leaves text columns empty; switching off hides the footer.
    s.okno->Akcja("A_Suma")->trigger();
    EXPECT_EQ(s.Model().FooterText(s.Col("NAZWA")), "");
    // The six populations present add up to 3589000; O'Brien's empty one adds nothing. The sum has
    // two decimals although the field has none.
    EXPECT_EQ(s.Model().FooterText(s.Col("LUDNOSC")), "SUMA: 3589000,00");
    EXPECT_FALSE(s.okno->Akcja("A_LiczbaElementow")->isChecked());
    // isVisibleTo tells whether the footer itself was hidden, whatever the state of the window
    // around it.
    EXPECT_TRUE(s.okno->Stopka()->isVisibleTo(s.okno.get()));
    s.okno->Akcja("A_WylaczAgregacje")->trigger();
    EXPECT_FALSE(s.okno->Stopka()->isVisibleTo(s.okno.get()));
    EXPECT_FALSE(s.okno->Akcja("A_WylaczAgregacje")->isEnabled());
}

TEST(DataWindow, TheFilterBoxAndTheBuilderNarrowTheRows)
{
    Scene s;
    s.okno->UstawWarstwe(s.Warstwa("miasta"));
    // The builder: NAZWA LIKE 'Z%' OR WOJ = 'mazowieckie', applied.
    Scene::OnModal([&](QWidget* modal) {
        auto* b = qobject_cast<TF_BudowniczyFiltru*>(modal);
        // A failed ASSERT leaves only this lambda, not the test. The builder would then stay open
        // until the scene's timer closes it.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->windowTitle(), "Filtr");
        // Index 1 of the root's box joins the conditions with OR. With AND nothing would be left,
        // as Zgierz, the only name on Z, lies in łódzkie.
        qobject_cast<QComboBox*>(b->Lista()->itemWidget(b->Korzen(), 0))->setCurrentIndex(1);
        TFilterNode z;
        z.IsGroup = false;
        z.Column = "NAZWA";
        z.Operator = TFilterOperator::Like;
        z.Values = {Variant("Z%")};
        b->DodajWarunek(b->Korzen(), z);
        TFilterNode m;
        m.IsGroup = false;
        m.Column = "WOJ";
        // The operator keeps its default, which acts as equality here.
        m.Values = {Variant("mazowieckie")};
        b->DodajWarunek(b->Korzen(), m);
        b->Zastosuj()->click();
    });
    s.okno->PrzyciskBudowniczego()->click();
    EXPECT_TRUE(s.okno->FiltrAktywny());
    // The kernel's LIKE tells "Ż" from "Z".
    EXPECT_EQ(s.Column("NAZWA"), (std::vector<std::string>{"Zgierz", "O'Brien", "Warszawa", "Radom"}));
    EXPECT_TRUE(s.okno->PrzelacznikFiltru()->isChecked());
    EXPECT_FALSE(s.okno->TekstFiltru()->text().isEmpty());

    // Switched off, all rows; on again; cleared.
    s.okno->PrzelacznikFiltru()->click();
    EXPECT_EQ(s.Model().rowCount(), 7);
    s.okno->PrzelacznikFiltru()->click();
    // The switch turns the filter off and on without losing its condition; only the clear button
    // below drops it.
    EXPECT_EQ(s.Model().rowCount(), 4);
    s.okno->PrzyciskCzyszczeniaFiltru()->click();
    EXPECT_EQ(s.Model().rowCount(), 7);
    EXPECT_FALSE(s.okno->FiltrAktywny());

    // A value that does not fit its column keeps the builder open with a
    // message, and the grid as it was.
    Scene::OnModal([&](QWidget* modal) {
        auto* b = qobject_cast<TF_BudowniczyFiltru*>(modal);
        ASSERT_NE(b, nullptr);
        TFilterNode bad;
        bad.IsGroup = false;
        bad.Column = "LUDNOSC";
        QTreeWidgetItem* item = b->DodajWarunek(b->Korzen(), bad);
        // Column 2 of a condition's row holds the editor for its value. LUDNOSC is numeric, so a
        // word cannot be turned into a value for it.
        qobject_cast<QLineEdit*>(b->Lista()->itemWidget(item, 2))->setText("dużo");
        b->Zastosuj()->click();
        EXPECT_TRUE(b->isVisible());
        // The builder is still open after the refused value, so it has to be cancelled for the
        // click that opened it to return.
        b->Anuluj()->click();
    });
    s.okno->PrzyciskBudowniczego()->click();
    EXPECT_EQ(s.Model().rowCount(), 7);
    // The count covers the whole test, so the valid filter applied earlier gave no message.
    EXPECT_EQ(s.ui.Komunikaty.size(), 1u);
}

TEST(DataWindow, ExportThroughTheDialogWritesWhatTheGridShows)
{
    Scene s;
    TWarstwaCollectionItem* w = s.Warstwa("miasta");
    s.okno->UstawWarstwe(w);
    // The hidden column must be missing from the exported file as well, header and rows alike.
    s.okno->Siatka()->header()->setSectionHidden(s.Col("MIASTO"), true);
    s.ClickRow(0);
    s.ClickRow(5, Qt::ControlModifier);

    // Cancel keeps the dialog with its choices.
    Scene::OnModal([](QWidget* modal) {
        auto* d = qobject_cast<TF_ParametryExportu*>(modal);
        ASSERT_NE(d, nullptr);
        d->Pozycja(3)->click();
        d->CB_TylkoZaznaczone()->setChecked(true);
        d->reject();
    });
    s.okno->Akcja("A_EksportujDane")->trigger();
    ASSERT_NE(s.okno->DialogEksportu(), nullptr);
    // Cancelling the parameters stops the export before any question about a file name.
    EXPECT_TRUE(s.ui.Dialogi.empty());

    const std::string path = s.dir.file("eksport.txt");
    // The answer is queued beforehand, because the fake interface replies to the file dialog at
    // once, inside the export.
    s.ui.OczekujDialogu(path);
    Scene::OnModal([](QWidget* modal) {
        auto* d = qobject_cast<TF_ParametryExportu*>(modal);
        ASSERT_NE(d, nullptr);
        // The format and the check box were set in the cancelled round, so finding them here shows
        // that the same choices came back.
        EXPECT_EQ(d->RodzajEksportu(), 3);
        EXPECT_TRUE(d->CB_TylkoZaznaczone()->isChecked());
        d->E_Separator()->setText("|");
        d->accept();
    });
    s.okno->Akcja("A_EksportujDane")->trigger();
    // An accepted export drops the dialog, unlike a cancelled one.
    EXPECT_EQ(s.okno->DialogEksportu(), nullptr);
    ASSERT_EQ(s.ui.Dialogi.size(), 1u);
    EXPECT_EQ(s.ui.Dialogi[0].NazwaPliku, "miasta");
    EXPECT_EQ(s.ui.Dialogi[0].DomyslneRozszerzenie, "txt");
    EXPECT_EQ(s.ui.Dialogi[0].Filtr, "TXT (*.txt)|*.txt");
    EXPECT_EQ(s.ui.Ustawienia[TF_Dane::kFolderEksportu], s.dir.path().string());

    testsupport::WriteFile(s.dir.file("read.py"), kReadCsv);
    std::string out, err;
    // The separator is quoted because the shell would take a bare bar as a pipe.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + s.dir.file("read.py") + " " + path + " '|'", &out, &err),
              0)
        << err;
    // The file follows the grid: the alias in the header, no MIASTO, the two selected rows only,
    // and UDZIAL with its three decimals and a comma, so 1.5 reads 1,500. With a bar as separator
    // that comma splits no field.
    EXPECT_EQ(out, "Nazwa miasta|WOJ|LUDNOSC|UDZIAL|ZALOZONO\n"
                   "Łódź|łódzkie|670000|1,500|1423-07-29\n"
                   "Żabno|Małopolskie|4000|0,001|1985-12-31\n");
}

TEST(DataWindow, LayoutsAreKeptPerLayerAndAcrossANewWindow)
{
    Scene s;
    TWarstwaCollectionItem* a = s.Warstwa("miasta");
    TWarstwaCollectionItem* b = s.Warstwa("inne");
    s.okno->UstawWarstwe(a);
    s.okno->UstawGrupowanie({s.Col("WOJ")});
    s.okno->Siatka()->header()->resizeSection(s.Col("NAZWA"), 211);
    s.Model().sort(s.Col("LUDNOSC"), Qt::DescendingOrder);
    TFilterNode f;
    f.IsGroup = false;
    f.Column = "LUDNOSC";
    f.Operator = TFilterOperator::Gt;
    f.Values = {Variant(100000)};
    s.okno->UstawFiltr(f, true);
    s.okno->UstawAgregacje(1);
    // Over 100000 there remain 670000, 1860000, 200000 and 800000, which make 3530000. The sum
    // therefore follows the filter, where the unfiltered total is 3589000.
    EXPECT_EQ(s.Model().FooterText(s.Col("LUDNOSC")), "SUMA: 3530000,00");
    // The snapshot is taken once everything is set. Later states are compared with it as JSON
    // text, so a difference in any stored part of the layout fails.
    const TGridLayout before = s.okno->Uklad();

    // The same layer shown again (a selection change) keeps all of it.
    s.okno->UstawWarstwe(a);
    EXPECT_EQ(GridLayoutToJson(s.okno->Uklad()), GridLayoutToJson(before));
    EXPECT_EQ(s.okno->RodzajAgregacji(), 1);

    // A -> B -> A restores it; B starts with defaults.
    s.okno->UstawWarstwe(b);
    EXPECT_TRUE(s.Model().Grouping().empty());
    EXPECT_FALSE(s.okno->FiltrAktywny());
    EXPECT_EQ(s.Model().rowCount(), 3);
    s.okno->UstawWarstwe(a);
    EXPECT_EQ(GridLayoutToJson(s.okno->Uklad()), GridLayoutToJson(before));
    // Both layers give three top-level rows, "inne" its data rows and "miasta" its groups, so this
    // count says something only together with the layout compared above.
    EXPECT_EQ(s.Model().rowCount(), 3); // the three groups of the four rows left
    // The width is read from the header too, to show that the layout was applied and not merely
    // remembered.
    EXPECT_EQ(s.okno->Siatka()->header()->sectionSize(s.Col("NAZWA")), 211);

    // Closing stores it; a new window reads it back.
    s.okno->close();
    // The new window is built before the assignment destroys the old one, so what it reads must
    // have been stored by the close above.
    s.okno = s.NoweOkno();
    s.okno->UstawWarstwe(a);
    EXPECT_EQ(GridLayoutToJson(s.okno->Uklad()), GridLayoutToJson(before));
    EXPECT_EQ(s.okno->RodzajAgregacji(), 1);
    EXPECT_EQ(s.Model().FooterText(s.Col("LUDNOSC")), "SUMA: 3530000,00");

    // Garbage under the key opens with defaults.
    s.magazyn.ZapiszTekst(GridLayoutKey("Raport/1", "inne"), "{nie json");
    // The key is made of the report's and the layer's names, the same ones the scene gave them.
    // This window has not shown "inne" yet, so it meets the broken text on its first visit.
    s.okno->UstawWarstwe(b);
    EXPECT_EQ(s.Model().rowCount(), 3);
    EXPECT_TRUE(s.Model().Grouping().empty());
}

TEST(DataWindow, ALayerForgottenOrReloadedLeavesNoGridOnItsObjects)
{
    Scene s;
    TWarstwaCollectionItem* w = s.Warstwa("miasta");
    s.okno->UstawWarstwe(w);
    s.okno->UstawGrupowanie({s.Col("WOJ")});
    s.okno->Siatka()->expandAll();
    // Reloaded under the window, painted, and shown again as the bus does
    // after a reload: the grouping stays, over the rows read anew.
    w->Przeladuj();
    // repaint() paints at once instead of queueing, so a grid still reading the old objects would
    // do it here, before the window is told of the reload. The groups were expanded so that their
    // data rows are drawn too.
    s.okno->Siatka()->viewport()->repaint();
    s.okno->UstawWarstwe(w);
    s.okno->Siatka()->expandAll();
    s.okno->Siatka()->viewport()->repaint();
    EXPECT_EQ(s.Model().rowCount(), 3);
    // DataRowCount counts the data rows beneath the groups, while rowCount above counts the three
    // groups.
    EXPECT_EQ(s.Model().DataRowCount(), 7);

    // Forgotten, then deleted: nothing reads it afterwards.
    s.okno->ZapomnijWarstwyRaportu(&s.raport);
    // The window has to let go of the layer first: the steps below unload it from the manager and
    // then free it through the report.
    EXPECT_EQ(s.okno->AktualnaWarstwa(), nullptr);
    s.manager->WyladujWarstwe(w);
    // The manager's callback returns this pointer, so it must not outlive the layer.
    s.aktualna = nullptr;
    s.raport.GetWarstwy()->Delete(w->GetIndex());
    // From here the layer is gone. Painting, a map command and a query for the selected rows each
    // run once to show that they work without it and find nothing.
    s.okno->Siatka()->viewport()->repaint();
    s.okno->Akcja("A_PokazNaMapie")->trigger();
    std::vector<std::int32_t> uids;
    s.okno->PobierzZaznaczone(uids);
    EXPECT_TRUE(uids.empty());
    EXPECT_EQ(s.Model().rowCount(), 0);
}

} // namespace
