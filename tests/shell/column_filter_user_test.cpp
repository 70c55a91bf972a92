// The column filter lists of the data window, driven as a user drives them
// on a CP1250 shapefile written by pyshp: a click on a header's filter button
// opens its list ("Wszystko", "Definiuj...", "Puste", "Niepuste" and the
// column's values), a value or the "Autofiltr" dialog's two conditions
// filter the grid, and after every step the grid's rows are those sqlite3
// keeps of the same rows (read by dbfread) with the equivalent WHERE. The
// filter box shows the filter, and clearing it clears the filter.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <sstream>

#include "kernel/drawing_fixture.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "shell/autofilter_dialog.h"
#include "shell/data_grid_model.h"
#include "shell/data_grid_widgets.h"
#include "shell/data_window.h"
#include "shell/filter_builder.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/modal_windows.h"
#include "support/ui/settings_fixture.h"
#include "support/ui/user_input.h"
#include "ui_base/settings_store.h"
#include "vector/layer_vector.h"

namespace {

// 48 towns in four voivodeships; every fourth row is in "mazowieckie" and
// those rows hold each name once, a blank name and blank populations.
const char* kFixture = R"PY(
import sys, shapefile
folder = sys.argv[1]
names = ["Łódź", "Kraków", "Radom", "Żabno", "", "Płock", "Łomża", "Wołomin", "Siedlce", "Warszawa", "O'Brien"]
wojs = ["mazowieckie", "łódzkie", "Małopolskie", "dolnośląskie"]
w = shapefile.Writer(folder + '/miasta', shapeType=shapefile.POINT, encoding='cp1250')
w.field('ID', 'N', 5, 0)
w.field('NAZWA', 'C', 20)
w.field('WOJ', 'C', 20)
w.field('LUD', 'N', 10, 0)
w.field('UDZ', 'N', 10, 3)
for i in range(48):
    w.point(float(i), float(i))
    w.record(i, names[i % 11], wojs[i % 4], None if i % 6 == 4 else (i * 7919) % 900000,
             ((i * 7) % 13 - 6) * 0.125)
w.close()
open(folder + '/miasta.cpg', 'w').write('1250')
)PY";

// The same rows in sqlite3; each WHERE on its own line, the answer the IDs
// kept. KUPPER is the kernel's case rule for texts (Polish letters too).
const char* kOracle = R"PY(
import sys, sqlite3, dbfread
path, wheres = sys.argv[1], sys.argv[2]
db = sqlite3.connect(':memory:')
db.create_function('KUPPER', 1, lambda s: None if s is None else s.upper())
db.execute('CREATE TABLE t (ID INTEGER, NAZWA TEXT, WOJ TEXT, LUD INTEGER, UDZ REAL)')
for r in dbfread.DBF(path, encoding='cp1250'):
    db.execute('INSERT INTO t VALUES (?,?,?,?,?)', (r['ID'], r['NAZWA'], r['WOJ'], r['LUD'], r['UDZ']))
for where in open(wheres, encoding='utf-8').read().splitlines():
    print(','.join(str(r[0]) for r in db.execute('SELECT ID FROM t WHERE ' + where + ' ORDER BY ID')))
)PY";

using drawingtest::GuiFirst;

struct Scene : GuiFirst {
    Scene()
    {
        testsupport::RunPythonIn(dir, kFixture, {dir.path().string()});
        raport.Nazwa = "Raport";
        warstwa = Warstwa("miasta");
        okno = std::make_unique<TF_Dane>(&akcja, &magazyn);
        okno->resize(900, 500);
        okno->show();
        QApplication::processEvents();
        // A modal window no step answers would hang the test.
        QObject::connect(&straznik, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className();
                modal->close();
            }
        });
        straznik.start(5000);
    }

    // A layer of the report on the towns' file.
    TWarstwaCollectionItem* Warstwa(const std::string& nazwa)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(nazwa);
        w->SetSciezkaDoPliku(dir.file("miasta.shp"));
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = dir.file("miasta.shp");
        w->Zaladuj();
        EXPECT_FALSE(w->BladLadowania) << nazwa;
        return w;
    }
    TDataGridModel& Model() const { return *okno->Model(); }
    TNaglowekSiatki* Naglowek() const { return static_cast<TNaglowekSiatki*>(okno->Siatka()->header()); }
    int Col(const std::string& name) const
    {
        for (int c = 0; c < static_cast<int>(Model().Columns().size()); ++c)
            if (Model().Columns()[static_cast<std::size_t>(c)].Name == name)
                return c;
        return -1;
    }
    // The IDs of the grid's rows, ascending.
    std::string Ids() const
    {
        std::vector<int> ids;
        for (int r = 0; r < Model().rowCount(); ++r)
            ids.push_back(Model().index(r, Col("ID")).data().toInt());
        std::sort(ids.begin(), ids.end());
        std::string out;
        for (int id : ids)
            out += (out.empty() ? "" : ",") + std::to_string(id);
        return out;
    }
    // A click on the column's filter button: its list, open.
    QMenu* OpenList(const char* column)
    {
        const QRect przycisk = Naglowek()->PrzyciskFiltru(Col(column));
        EXPECT_FALSE(przycisk.isEmpty()) << column;
        QTest::mouseClick(Naglowek()->viewport(), Qt::LeftButton, {}, przycisk.center());
        QApplication::processEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr) << column;
        return menu;
    }
    // A click on an item of the list.
    void Choose(QMenu* menu, const char* id)
    {
        QAction* a = menu->findChild<QAction*>(id);
        ASSERT_NE(a, nullptr) << id;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        QApplication::processEvents();
    }
    void ChooseValue(QMenu* menu, const QString& text)
    {
        auto* lista = menu->findChild<QListView*>("FilterValues");
        ASSERT_NE(lista, nullptr);
        const QModelIndexList found =
            lista->model()->match(lista->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        lista->scrollTo(found[0]);
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(found[0]).center());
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
    QTimer straznik;
};

// Picks the operator by its Polish text and types the value as a user does.
void Condition(TF_Autofiltr& d, int i, const char* op, const char* value)
{
    const int item = d.Operator(i)->findText(QString::fromUtf8(op));
    ASSERT_GE(item, 0) << op;
    uitest::Wybierz(d.Operator(i), item);
    uitest::Wpisz(d.Wartosc(i)->lineEdit(), value);
}

TEST(ColumnFilterUser, HeaderListsAndTheAutofilterKeepTheRowsSqliteKeeps)
{
    Scene s;
    s.okno->UstawWarstwe(s.warstwa);
    ASSERT_EQ(s.Model().rowCount(), 48);
    // Each step's WHERE, as the filter stands after it.
    const std::string woj = "KUPPER(WOJ) = KUPPER('mazowieckie')";
    // A blank is not less than a number, and differs from every one.
    const std::string lud = "(LUD < 300000 AND (LUD <> 0 OR LUD IS NULL))";
    const std::string nazwa = "(KUPPER(NAZWA) LIKE KUPPER('Ł%') OR KUPPER(NAZWA) LIKE KUPPER('%w_%'))";
    const std::vector<std::string> wheres = {
        woj,
        woj + " AND " + lud,
        woj + " AND " + lud + " AND " + nazwa,
        woj + " AND " + nazwa,
        woj + " AND " + nazwa + " AND LUD IS NULL",
        woj + " AND LUD IS NULL",
        woj + " AND LUD IS NULL AND NAZWA <> ''",
    };
    std::string all;
    for (const std::string& w : wheres)
        all += w + "\n";
    testsupport::WriteFile(s.dir.file("wheres.txt"), all);
    testsupport::WriteFile(s.dir.file("oracle.py"), kOracle);
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + s.dir.file("oracle.py") + " " + s.dir.file("miasta.dbf") +
                                   " " + s.dir.file("wheres.txt"),
                               &out, &err),
              0)
        << err;
    std::vector<std::string> expected;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), wheres.size());

    // The list of a text column: the fixed items in Polish, then each value
    // once in the Polish alphabet's order, the blank left to "Puste".
    QMenu* menu = s.OpenList("WOJ");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->text().isEmpty())
            items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Wszystko", "Definiuj...", "Puste", "Niepuste"}));
    EXPECT_TRUE(menu->findChild<QAction*>("FilterAll")->isChecked());
    auto* wartosci = menu->findChild<QListView*>("FilterValues");
    ASSERT_NE(wartosci, nullptr);
    QStringList teksty;
    for (int r = 0; r < wartosci->model()->rowCount(); ++r)
        teksty << wartosci->model()->index(r, 0).data().toString();
    EXPECT_EQ(teksty, (QStringList{"dolnośląskie", "łódzkie", "Małopolskie", "mazowieckie"}));
    EXPECT_FALSE(s.okno->TekstFiltru()->parentWidget()->isVisibleTo(s.okno.get()));

    // A value: its rows, the filter box with the filter's text, the
    // column's button marked.
    s.ChooseValue(menu, "mazowieckie");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(s.Ids(), expected[0]);
    EXPECT_TRUE(s.okno->FiltrAktywny());
    EXPECT_TRUE(s.okno->TekstFiltru()->parentWidget()->isVisibleTo(s.okno.get()));
    EXPECT_EQ(s.okno->TekstFiltru()->text().toStdString(), "(([WOJ] = 'mazowieckie'))");
    EXPECT_TRUE(s.Naglowek()->Filtrowana(s.Col("WOJ")));
    EXPECT_FALSE(s.Naglowek()->Filtrowana(s.Col("LUD")));
    // Reopened, the list shows the value chosen; the other values stay
    // offered.
    menu = s.OpenList("WOJ");
    ASSERT_NE(menu, nullptr);
    wartosci = menu->findChild<QListView*>("FilterValues");
    EXPECT_EQ(wartosci->currentIndex().data().toString(), "mazowieckie");
    EXPECT_EQ(wartosci->model()->rowCount(), 4);
    EXPECT_FALSE(menu->findChild<QAction*>("FilterAll")->isChecked());
    menu->close();

    // "Definiuj..." on a number column: two conditions joined by "I".
    uitest::NaOknieModalnym<TF_Autofiltr>([&](TF_Autofiltr& d) {
        EXPECT_EQ(d.windowTitle(), "Autofiltr");
        EXPECT_EQ(d.findChild<QLabel*>("L_PokazWiersze")->text(), "Pokaż wiersze, w których:");
        EXPECT_EQ(d.I()->text(), "I");
        EXPECT_EQ(d.Lub()->text(), "LUB");
        // No wildcards on numbers.
        EXPECT_EQ(d.findChild<QLabel*>("L_DowolnyZnak"), nullptr);
        EXPECT_LT(d.Operator(0)->findText("zawiera"), 0);
        Condition(d, 0, "jest mniejsze od", "300000");
        Condition(d, 1, "jest różne", "0");
        uitest::Kliknij(d.I());
        uitest::Kliknij(d.cxButton2());
    });
    s.Choose(s.OpenList("LUD"), "FilterCustom");
    EXPECT_EQ(s.Ids(), expected[1]);

    // On a text column: wildcards, joined by "LUB".
    uitest::NaOknieModalnym<TF_Autofiltr>([&](TF_Autofiltr& d) {
        EXPECT_EQ(d.findChild<QLabel*>("L_DowolnyZnak")->text(), "Symbol _ zastępuje dowolny znak.");
        EXPECT_EQ(d.findChild<QLabel*>("L_DowolnyCiag")->text(), "Symbol % zastępuje dowolny ciąg znaków.");
        Condition(d, 0, "początek taki jak", "Ł");
        Condition(d, 1, "zawiera", "w_");
        uitest::Kliknij(d.Lub());
        uitest::Kliknij(d.cxButton2());
    });
    s.Choose(s.OpenList("NAZWA"), "FilterCustom");
    EXPECT_EQ(s.Ids(), expected[2]);
    const std::string tekst = s.okno->TekstFiltru()->text().toStdString();
    for (const char* czesc : {"[WOJ]", "[LUD] < 300000", "[LUD] <> 0", "'Ł%'", "'%w_%'"})
        EXPECT_NE(tekst.find(czesc), std::string::npos) << czesc << " in " << tekst;

    // Reopened on conditions joined by "LUB", the dialog shows "LUB", and Ok
    // keeps the filter as it was.
    uitest::NaOknieModalnym<TF_Autofiltr>([&](TF_Autofiltr& d) {
        EXPECT_EQ(d.Operator(0)->currentText(), "początek taki jak");
        EXPECT_EQ(d.Wartosc(0)->currentText(), "Ł");
        EXPECT_EQ(d.Operator(1)->currentText(), "zawiera");
        EXPECT_EQ(d.Wartosc(1)->currentText(), "w_");
        EXPECT_TRUE(d.Lub()->isChecked());
        EXPECT_FALSE(d.I()->isChecked());
        uitest::Kliknij(d.cxButton2());
    });
    s.Choose(s.OpenList("NAZWA"), "FilterCustom");
    EXPECT_EQ(s.Ids(), expected[2]);
    EXPECT_EQ(s.okno->TekstFiltru()->text().toStdString(), tekst);

    // Reopened, the dialog shows the column's conditions; a value that is
    // no number keeps it open with the reason, and cancelling keeps the
    // filter.
    uitest::NaOknieModalnym<TF_Autofiltr>([&](TF_Autofiltr& d) {
        EXPECT_EQ(d.Operator(0)->currentText(), "jest mniejsze od");
        EXPECT_EQ(d.Wartosc(0)->currentText(), "300000");
        EXPECT_EQ(d.Operator(1)->currentText(), "jest różne");
        EXPECT_EQ(d.Wartosc(1)->currentText(), "0");
        EXPECT_TRUE(d.I()->isChecked());
        Condition(d, 0, "jest równe", "dużo");
        uitest::Kliknij(d.cxButton2());
        EXPECT_TRUE(d.isVisible());
        uitest::Kliknij(d.cxButton1());
    });
    s.Choose(s.OpenList("LUD"), "FilterCustom");
    ASSERT_EQ(s.ui.Komunikaty.size(), 1u);
    EXPECT_NE(s.ui.Komunikaty[0].Tekst.find("Błędna wartość"), std::string::npos) << s.ui.Komunikaty[0].Tekst;
    EXPECT_EQ(s.Ids(), expected[2]);

    // "Wszystko" takes the column's own conditions away, "Puste" and
    // "Niepuste" replace them.
    s.Choose(s.OpenList("LUD"), "FilterAll");
    EXPECT_EQ(s.Ids(), expected[3]);
    EXPECT_FALSE(s.Naglowek()->Filtrowana(s.Col("LUD")));
    s.Choose(s.OpenList("LUD"), "FilterBlanks");
    EXPECT_EQ(s.Ids(), expected[4]);
    EXPECT_TRUE(s.OpenList("LUD")->findChild<QAction*>("FilterBlanks")->isChecked());
    QApplication::activePopupWidget()->close();
    s.Choose(s.OpenList("NAZWA"), "FilterAll");
    EXPECT_EQ(s.Ids(), expected[5]);
    s.Choose(s.OpenList("NAZWA"), "FilterNonBlanks");
    EXPECT_EQ(s.Ids(), expected[6]);

    // The builder is reached from the box and shows the same filter.
    uitest::NaOknieModalnym<TF_BudowniczyFiltru>([](TF_BudowniczyFiltru& b) {
        EXPECT_EQ(b.windowTitle(), "Filtr");
        uitest::Kliknij(b.Anuluj());
    });
    EXPECT_TRUE(s.okno->PrzyciskBudowniczego()->isVisibleTo(s.okno.get()));
    QTest::mouseClick(s.okno->PrzyciskBudowniczego(), Qt::LeftButton);
    EXPECT_EQ(s.Ids(), expected[6]);

    // Clearing the box clears the filter: every row, no box, no marks.
    QTest::mouseClick(s.okno->PrzyciskCzyszczeniaFiltru(), Qt::LeftButton);
    EXPECT_EQ(s.Model().rowCount(), 48);
    EXPECT_FALSE(s.okno->FiltrAktywny());
    EXPECT_FALSE(s.okno->TekstFiltru()->parentWidget()->isVisibleTo(s.okno.get()));
    for (const char* c : {"WOJ", "LUD", "NAZWA"})
        EXPECT_FALSE(s.Naglowek()->Filtrowana(s.Col(c))) << c;
    menu = s.OpenList("NAZWA");
    EXPECT_TRUE(menu->findChild<QAction*>("FilterAll")->isChecked());
    menu->close();
}

TEST(ColumnFilterUser, AClickOnTheButtonNeitherSortsNorDrags)
{
    Scene s;
    s.okno->UstawWarstwe(s.warstwa);
    TNaglowekSiatki* h = s.Naglowek();
    const int c = s.Col("NAZWA");
    QMenu* menu = s.OpenList("NAZWA");
    ASSERT_NE(menu, nullptr);
    menu->close();
    QApplication::processEvents();
    EXPECT_EQ(s.Model().SortColumn(), -1);
    // Beside the button the header still sorts.
    const QRect przycisk = h->PrzyciskFiltru(c);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(przycisk.left() - 20, przycisk.center().y()));
    EXPECT_EQ(s.Model().SortColumn(), c);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A column too narrow for its caption beside the button has none.
    h->resizeSection(c, 20);
    EXPECT_TRUE(h->PrzyciskFiltru(c).isEmpty());
    h->setSectionHidden(s.Col("WOJ"), true);
    EXPECT_TRUE(h->PrzyciskFiltru(s.Col("WOJ")).isEmpty());
}

TEST(ColumnFilterUser, AnotherLayerShowsNoFilterAndTheFirstGetsItsOwnBack)
{
    Scene s;
    s.okno->UstawWarstwe(s.warstwa);
    s.ChooseValue(s.OpenList("WOJ"), "mazowieckie");
    ASSERT_EQ(s.Model().rowCount(), 12);
    // The same file as a second layer, without a layout of its own.
    s.okno->UstawWarstwe(s.Warstwa("inna"));
    EXPECT_EQ(s.Model().rowCount(), 48);
    EXPECT_FALSE(s.okno->TekstFiltru()->parentWidget()->isVisibleTo(s.okno.get()));
    EXPECT_FALSE(s.Naglowek()->Filtrowana(s.Col("WOJ")));
    // Back on the first, its stored filter, box and mark return.
    s.okno->UstawWarstwe(s.warstwa);
    EXPECT_EQ(s.Model().rowCount(), 12);
    EXPECT_TRUE(s.okno->TekstFiltru()->parentWidget()->isVisibleTo(s.okno.get()));
    EXPECT_TRUE(s.Naglowek()->Filtrowana(s.Col("WOJ")));
}

} // namespace
