// The data window as a user meets it on a county table: grouping from the
// header's menu shows group rows that open to their data rows, a click on a
// header sorts with its arrow and texts follow the Polish alphabet, numbers
// show their field's decimals with a comma and are not cut, the footer's
// sum shows whole, and the ribbon's groups keep their captions at the
// window's first size. A filter with a negative bound keeps its rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>

#include "kernel/drawing_fixture.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
#include "shell/data_grid_model.h"
#include "shell/data_grid_widgets.h"
#include "shell/data_window.h"
#include "shell/grid_filter.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/settings_fixture.h"
#include "ui_base/settings_store.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

// 120 counties: the longest number stands in the last row, past the rows
// that fitting the widths measures.
const char* kFixture = R"PY(
import sys, shapefile
folder = sys.argv[1]
names = ["Zamość", "Łask", "Lublin", "Mława", "Ząbki", "Żary", "Ełk", "Elbląg", "Łódź", "Olsztyn"]
w = shapefile.Writer(folder + '/hrabstwa', shapeType=shapefile.POINT, encoding='cp1250')
w.field('NAME', 'C', 20)
w.field('SID79', 'N', 6, 0)
w.field('BIR74', 'N', 24, 15)
w.field('UDZIAL', 'N', 10, 2)
w.field('DELTA', 'N', 6, 0)
for i in range(120):
    w.point(float(i), float(i))
    bir = 1825.0 if i < 119 else 169981234.125
    w.record(names[i % 10], [0, 4, 4, 7][i % 4], bir, 15692.5 + i, -(i % 4))
w.close()
open(folder + '/hrabstwa.cpg', 'w').write('1250')
)PY";

using drawingtest::GuiFirst;

struct Scene : GuiFirst {
    Scene()
    {
        testsupport::RunPythonIn(dir, kFixture, {dir.path().string()});
        raport.Nazwa = "Raport";
        warstwa = raport.GetWarstwy()->DodajWarstwe();
        warstwa->SetTypWarstwy(twWarstwaPlikowa);
        warstwa->SetNazwa("hrabstwa");
        warstwa->SetSciezkaDoPliku(dir.file("hrabstwa.shp"));
        warstwa->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        warstwa->PobierzWarstweGIS()->Path = dir.file("hrabstwa.shp");
        warstwa->Zaladuj();
        EXPECT_FALSE(warstwa->BladLadowania);
        // A computed result that names no decimals (as a ranking's does).
        TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
        gis->AddField("WYNIK", gisFieldTypeFloat, 0, 0);
        TPoleZrodlaDanychCollectionItem* wynik = warstwa->GetZrodloDanych()->GetPola()->DodajPole();
        wynik->SetNazwa("WYNIK");
        wynik->SetTypGIS(gisFieldTypeFloat);
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            s->MakeEditable()->SetField("WYNIK", 104.86);
        okno = std::make_unique<TF_Dane>(&akcja, &magazyn);
        okno->show();
        QApplication::processEvents();
    }

    TDataGridModel& Model() const { return *okno->Model(); }
    int Col(const std::string& name) const
    {
        for (int c = 0; c < static_cast<int>(Model().Columns().size()); ++c)
            if (Model().Columns()[static_cast<std::size_t>(c)].Name == name)
                return c;
        return -1;
    }
    std::vector<std::string> Column(const std::string& name, int rows = 10) const
    {
        std::vector<std::string> out;
        for (int r = 0; r < std::min(rows, Model().rowCount()); ++r)
            out.push_back(Model().index(r, Col(name)).data().toString().toStdString());
        return out;
    }
    void ClickHeader(int column)
    {
        QHeaderView* h = okno->Siatka()->header();
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }

    uitest::UstawieniaTestowe ustawienia;
    TMagazynUstawien magazyn;
    FakeUiServices ui;
    testsupport::TempDir dir;
    QAction akcja{"Okno danych"};
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* warstwa = nullptr;
    std::unique_ptr<TF_Dane> okno;
};

TEST(DataGridUser, GroupingByAHeaderShowsGroupRowsThatOpenToTheirRows)
{
    Scene s;
    s.okno->UstawWarstwe(s.warstwa);
    QTreeView* siatka = s.okno->Siatka();
    // The menu goes by itself once a command of it ran.
    QPointer<QMenu> menu(s.okno->MenuNaglowka(s.Col("SID79")));
    QAction* grupuj = menu->findChild<QAction*>("GridGroupByThisField");
    ASSERT_NE(grupuj, nullptr);
    grupuj->trigger();
    QApplication::processEvents();
    delete menu.data();
    ASSERT_EQ(s.Model().rowCount(), 3); // 0, 4, 7

    // The group rows show their text in the first column shown, where the
    // branch that opens them is drawn.
    QHeaderView* h = siatka->header();
    const int pierwsza = h->logicalIndex(h->visualIndexAt(0));
    EXPECT_FALSE(h->isSectionHidden(pierwsza));
    EXPECT_EQ(siatka->treePosition(), pierwsza);
    const QModelIndex grupa = s.Model().index(1, pierwsza);
    EXPECT_EQ(grupa.data().toString().toStdString(), "SID79: 4 (60)");
    EXPECT_TRUE(siatka->visualRect(grupa).isValid());

    // A click on the group and the right arrow open it: its rows show.
    QTest::mouseClick(siatka->viewport(), Qt::LeftButton, {}, siatka->visualRect(grupa).center());
    QTest::keyClick(siatka->viewport(), Qt::Key_Right);
    QApplication::processEvents();
    ASSERT_TRUE(siatka->isExpanded(s.Model().index(1, 0)));
    const QModelIndex wiersz = s.Model().index(0, s.Col("NAME"), s.Model().index(1, 0));
    EXPECT_TRUE(siatka->visualRect(wiersz).isValid());
    EXPECT_EQ(wiersz.data().toString().toStdString(), "Łask");

    // Closed and shown again (the report closed and reopened): the stored
    // grouping comes back with its texts where they are seen.
    s.okno->ZapiszUklad(s.warstwa);
    s.okno = std::make_unique<TF_Dane>(&s.akcja, &s.magazyn);
    s.okno->show();
    s.okno->UstawWarstwe(s.warstwa);
    ASSERT_EQ(s.Model().Grouping(), (std::vector<int>{s.Col("SID79")}));
    QHeaderView* h2 = s.okno->Siatka()->header();
    const int pierwsza2 = h2->logicalIndex(h2->visualIndexAt(0));
    EXPECT_EQ(s.Model().index(0, pierwsza2).data().toString().toStdString(), "SID79: 0 (30)");
}

TEST(DataGridUser, AHeaderClickSortsWithItsArrowInPolishOrder)
{
    Scene s;
    s.okno->UstawWarstwe(s.warstwa);
    QHeaderView* h = s.okno->Siatka()->header();
    EXPECT_TRUE(h->isSortIndicatorShown());
    s.ClickHeader(s.Col("NAME"));
    EXPECT_EQ(h->sortIndicatorSection(), s.Col("NAME"));
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
    std::vector<std::string> kolejnosc;
    for (const std::string& n : s.Column("NAME", 120))
        if (kolejnosc.empty() || kolejnosc.back() != n)
            kolejnosc.push_back(n);
    EXPECT_EQ(kolejnosc, (std::vector<std::string>{"Elbląg", "Ełk", "Lublin", "Łask", "Łódź", "Mława", "Olsztyn",
                                                   "Zamość", "Ząbki", "Żary"}));
    // A second click turns the order and the arrow round.
    s.ClickHeader(s.Col("NAME"));
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(s.Column("NAME", 1), (std::vector<std::string>{"Żary"}));
}

TEST(DataGridUser, NumbersShowTheirFieldsDecimalsWholeAndTheFooterSumWhole)
{
    Scene s;
    s.okno->resize(640, 360);
    s.okno->UstawWarstwe(s.warstwa);
    QApplication::processEvents();
    EXPECT_EQ(s.Column("BIR74", 1), (std::vector<std::string>{"1825,000000000000000"}));
    EXPECT_EQ(s.Column("UDZIAL", 1), (std::vector<std::string>{"15692,50"}));
    EXPECT_EQ(s.Column("WYNIK", 1), (std::vector<std::string>{"104,86"}));

    // Every row's number fits its column, the last row's long one too.
    QTreeView* siatka = s.okno->Siatka();
    const QFontMetrics miary(siatka->font());
    for (const char* pole : {"BIR74", "UDZIAL", "SID79", "WYNIK"}) {
        const int c = s.Col(pole);
        int najszerszy = 0;
        for (int r = 0; r < s.Model().rowCount(); ++r)
            najszerszy = std::max(najszerszy, miary.horizontalAdvance(s.Model().index(r, c).data().toString()));
        EXPECT_GE(siatka->header()->sectionSize(c), najszerszy + 6) << pole;
    }

    // The sum shows whole, its name first.
    s.okno->Akcja("A_Suma")->trigger();
    QApplication::processEvents();
    const std::string suma = s.Model().FooterText(s.Col("SID79"));
    EXPECT_EQ(suma.rfind("SUMA: ", 0), 0u) << suma;
    for (const char* pole : {"BIR74", "UDZIAL", "SID79", "DELTA"}) {
        const int c = s.Col(pole);
        EXPECT_LE(s.okno->Stopka()->SzerokoscTekstu(c), siatka->header()->sectionSize(c)) << pole;
    }

    // The ribbon's group captions are not clipped at the first size.
    for (const char* g : {"Selekcja", "Eksport", "Agregacja", "Kolumny"}) {
        RibbonGroup* grupa = s.okno->Wstazka()->FindGroup(QString("dxRibbon1Tab1") + g);
        ASSERT_NE(grupa, nullptr) << g;
        QLabel* podpis = nullptr;
        for (QLabel* l : grupa->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->text() == g)
                podpis = l;
        ASSERT_NE(podpis, nullptr) << g;
        EXPECT_GE(podpis->width(), podpis->fontMetrics().horizontalAdvance(podpis->text())) << g;
        EXPECT_TRUE(grupa->isVisible()) << g;
        // Its buttons have their whole size, side by side.
        QRect poprzedni;
        for (QToolButton* b : grupa->findChildren<QToolButton*>()) {
            if (!b->isVisible())
                continue;
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_FALSE(b->geometry().intersects(poprzedni)) << b->text().toStdString();
            poprzedni = b->geometry();
        }
    }
}

TEST(DataGridUser, AFilterWithANegativeBoundKeepsItsRows)
{
    Scene s;
    s.okno->UstawWarstwe(s.warstwa);
    TFilterNode warunek;
    warunek.IsGroup = false;
    warunek.Column = "DELTA";
    warunek.Operator = TFilterOperator::Between;
    warunek.Values = {Variant(-3), Variant(-2)};
    s.okno->UstawFiltr(warunek, true);
    EXPECT_EQ(s.Model().DataRowCount(), 60);
    warunek.Operator = TFilterOperator::In;
    warunek.Values = {Variant(-1), Variant(2)};
    s.okno->UstawFiltr(warunek, true);
    EXPECT_EQ(s.Model().DataRowCount(), 30);
}

// What of a row band differs from its commonest colour: the text and
// marks drawn over its background.
struct Ink {
    int pixels = 0;
    int left = -1;
    int right = -1;
};

Ink InkIn(const QImage& image, const QRect& band)
{
    std::map<QRgb, int> colours;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            ++colours[image.pixel(x, y)];
    const QRgb background =
        std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    Ink ink;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 80) {
                ++ink.pixels;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

// Grouped with the grid scrolled right, past the column that holds the
// tree: each group row shows its arrow and its whole caption (the value
// as the column shows it, and the count) at the left of what is seen, and
// the arrow there opens the group. Groups stay open across an aggregation
// and a sort.
TEST(DataGridUser, GroupRowsScrolledRightShowTheirCaptionsAndKeepTheirState)
{
    Scene s;
    s.okno->resize(420, 360);
    s.okno->UstawWarstwe(s.warstwa);
    QApplication::processEvents();
    TSiatkaDanych* siatka = s.okno->Siatka();
    QScrollBar* pasek = siatka->horizontalScrollBar();
    pasek->setValue(pasek->maximum());
    QPointer<QMenu> menu(s.okno->MenuNaglowka(s.Col("BIR74")));
    menu->findChild<QAction*>("GridGroupByThisField")->trigger();
    QApplication::processEvents();
    delete menu.data();
    pasek->setValue(pasek->maximum());
    QApplication::processEvents();
    QHeaderView* h = siatka->header();
    ASSERT_LT(h->sectionViewportPosition(siatka->treePosition()) + h->sectionSize(siatka->treePosition()), 0)
        << "the tree's column is out of view";

    ASSERT_EQ(s.Model().rowCount(), 2);
    EXPECT_EQ(s.Model().GroupText(s.Model().index(0, 0)), "BIR74: 1825,000000000000000 (119)");
    EXPECT_EQ(s.Model().GroupText(s.Model().index(1, 0)), "BIR74: 169981234,125000000000000 (1)");
    const QImage obraz = siatka->viewport()->grab().toImage();
    const QFontMetrics miary(siatka->font());
    const QRect widok = siatka->viewport()->rect();
    for (int r = 0; r < 2; ++r) {
        const QModelIndex grupa = s.Model().index(r, 0);
        SCOPED_TRACE(s.Model().GroupText(grupa));
        const int tekst = miary.horizontalAdvance(QString::fromStdString(s.Model().GroupText(grupa)));
        const QRect podpis = siatka->ProstokatPodpisu(grupa);
        EXPECT_TRUE(widok.contains(podpis)) << podpis.x() << " " << podpis.width();
        EXPECT_GE(podpis.width(), tekst);
        // Drawn there: the arrow at the edge, then the whole caption.
        const Ink ink = InkIn(obraz, QRect(0, podpis.y(), widok.width(), podpis.height()));
        EXPECT_GE(ink.left, 0);
        EXPECT_LT(ink.left, siatka->indentation());
        EXPECT_GE(ink.right, podpis.left() + tekst * 9 / 10);
        EXPECT_GT(ink.pixels, tekst / 2);
    }

    // The arrow at the edge opens the first group.
    const QRect podpis = siatka->ProstokatPodpisu(s.Model().index(0, 0));
    QTest::mouseClick(siatka->viewport(), Qt::LeftButton, {},
                      QPoint(podpis.left() - siatka->indentation() / 2, podpis.center().y()));
    QApplication::processEvents();
    ASSERT_TRUE(siatka->isExpanded(s.Model().index(0, 0)));
    EXPECT_FALSE(siatka->isExpanded(s.Model().index(1, 0)));

    // "Suma", a sort and "Wyłącz agregację" leave it open and the other
    // closed; the sum gives the group its footer row.
    const auto stanGrup = [&] {
        std::string stan;
        for (int r = 0; r < s.Model().rowCount(); ++r)
            stan += s.Model().GroupText(s.Model().index(r, 0)) +
                    (siatka->isExpanded(s.Model().index(r, 0)) ? " open\n" : " closed\n");
        return stan;
    };
    const std::string otwarta = stanGrup();
    s.okno->Akcja("A_Suma")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(stanGrup(), otwarta);
    const QModelIndex pierwsza = s.Model().index(0, 0);
    ASSERT_EQ(s.Model().rowCount(pierwsza), 120);
    EXPECT_EQ(s.Model().index(119, 0, pierwsza).data(TDataGridModel::RowKindRole).toInt(), 2);
    s.Model().sort(s.Col("NAME"), Qt::DescendingOrder);
    EXPECT_EQ(stanGrup(), otwarta);
    s.okno->Akcja("A_WylaczAgregacje")->trigger();
    EXPECT_EQ(stanGrup(), otwarta);
    EXPECT_EQ(s.Model().rowCount(s.Model().index(0, 0)), 119);
}

} // namespace
