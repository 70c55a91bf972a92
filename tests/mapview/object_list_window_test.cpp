// The object list over hits of the pyshp areas layer: the labels against
// dbfread's values of the same records, the ticks against the map's marks,
// the tool bar's commands and their keys, and what the window hands back.
#include "mapview/object_list_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolBar>

#include <string>
#include <vector>

#include "mapview/selection_scene.h"
#include "model/report/visualisation.h"

namespace {

using namespace selectiontest;

// dbfread's values of a field for the records (1-based), as text: "" for
// null.
std::vector<QString> DbfValues(Scene& s, const std::string& field, const std::vector<int>& records)
{
    // The script takes the file as its first argument, the field as its second and the records
    // after them.
    std::string list;
    for (int r : records)
        list += " " + std::to_string(r);
    std::string out, err;
    // Records count from 1 and Python's rows from 0, hence the - 1. The tests pass uids as record
    // numbers, so they rely on shape uid n being record n of the file. A failed run reports its
    // error text here and the function still returns.
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " -c " +
                                   testsupport::ShellQuote("import sys\n"
                                                           "from dbfread import DBF\n"
                                                           "rows = list(DBF(sys.argv[1]))\n"
                                                           "for r in sys.argv[3:]:\n"
                                                           "    v = rows[int(r) - 1][sys.argv[2]]\n"
                                                           "    print('' if v is None else v)\n") +
                                   " " + testsupport::ShellQuote(s.dir.file("areas.dbf")) + " " + field + list,
                               &out, &err),
              0)
        << err;
    std::vector<QString> values;
    for (const QString& line : QString::fromStdString(out).split('\n'))
        values.push_back(line);
    // Each printed value ends with a line break, so the split leaves one empty item too many at
    // the end. "a", null, "b" arrive as "a\n\nb\n" and split into four items; dropping the last
    // keeps the empty text of the null.
    values.pop_back();
    return values;
}

std::vector<QString> Labels(const TFListaObiektow& list)
{
    std::vector<QString> out;
    for (int i = 0; i < list.cxCheckListBox_Obiekty()->count(); ++i)
        out.push_back(list.cxCheckListBox_Obiekty()->item(i)->text());
    return out;
}

std::vector<bool> Ticks(const TFListaObiektow& list)
{
    std::vector<bool> out;
    // One flag for each row, from the top down; a partly checked row would count as not ticked.
    for (int i = 0; i < list.cxCheckListBox_Obiekty()->count(); ++i)
        out.push_back(list.cxCheckListBox_Obiekty()->item(i)->checkState() == Qt::Checked);
    return out;
}

TEST(ObjectList, ListsTheHitsByTheirDescriptionTickedAsMarked)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    TIntList marked;
    marked.Add(1);
    marked.Add(7);
    s.manager->ZaznaczObiekty(obszary, marked, true);
    // Uid 2 stays among the candidates below although its shape is now deleted, which tests that
    // the window skips it.
    obszary->PobierzWarstweGIS()->DeleteShape(2);

    TFListaObiektow list;
    EXPECT_EQ(list.windowTitle(), QString::fromUtf8("Wybór obiektów"));
    UIntList::TIntList kandydaci;
    // Out of numeric order on purpose of the check: the rows must follow the candidates' order,
    // not the uids'.
    for (int uid : {5, 1, 9, 2, 7})
        kandydaci.Add(uid);
    list.Warstwa = obszary;
    // The window gets only a pointer, so the list has to live as long as the window may read it.
    list.Kandydaci = &kandydaci;
    // The deleted object has no row; the rows keep their own objects.
    const std::vector<int> listed = {5, 1, 9, 7};
    const struct {
        const char* opis; // the description field, none: the first field
        const char* field;
    } cases[] = {{"", "NAZWA"}, {"KOD", "KOD"}, {"WARTOSC", "WARTOSC"}};
    for (const auto& c : cases) {
        // The description field changes while the window is hidden, and the next show must read it
        // again. With none set, the labels come from the layer's first field, NAZWA.
        obszary->GetFormaWizualizacji()->SetPoleOpisu(c.opis);
        list.show();
        EXPECT_EQ(Labels(list), DbfValues(s, c.field, listed)) << c.field;
        // Of the rows 5, 1, 9, 7 only 1 and 7 are marked on the map. Each show takes the ticks
        // from those marks.
        EXPECT_EQ(Ticks(list), (std::vector<bool>{false, true, false, true})) << c.field;
        list.hide();
    }

    // Whatever closes the window, it hands back the ticked uids in order.
    list.show();
    // Ticks uid 5 in the first row and unticks uid 1 in the second. Uid 7 keeps its tick from the
    // map, so 5 and 7 come back.
    list.cxCheckListBox_Obiekty()->item(0)->setCheckState(Qt::Checked);
    list.cxCheckListBox_Obiekty()->item(1)->setCheckState(Qt::Unchecked);
    // Cancelling fills Wybrane too. The caller has to look at result() to tell a cancelled choice
    // from an accepted one, and the map's marks stay 1 and 7 until the caller changes them.
    list.A_Anuluj()->trigger();
    ASSERT_EQ(list.Wybrane().GetCount(), 2);
    EXPECT_EQ(list.Wybrane().Get(0), 5);
    EXPECT_EQ(list.Wybrane().Get(1), 7);
    EXPECT_EQ(list.result(), mrCancel);
    EXPECT_EQ(s.Marked(obszary), (std::vector<int>{1, 7})) << "the map is the caller's";
}

TEST(ObjectList, TheToolBarTicksUnticksAndTurnsOverEveryRow)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    TIntList marked;
    marked.Add(1);
    s.manager->ZaznaczObiekty(obszary, marked, true);
    TFListaObiektow list;
    UIntList::TIntList kandydaci;
    for (int uid : {1, 2, 3})
        kandydaci.Add(uid);
    list.Warstwa = obszary;
    list.Kandydaci = &kandydaci;

    // The same table serves twice: for the look of the three actions, and at the end to check that
    // they are disabled over an empty list.
    const struct {
        QAction* action;
        const char* caption;
        const char* hint;
        const char* key;
        int image;
    } actions[] = {
        {list.A_ZaznaczAll(), "Zaznacz wszystko", "Umożliwia zaznaczenie wszystkich obiektów z listy.", "Ctrl+A", 2},
        {list.A_OdznaczAll(), "Odznacz wszystko", "Umożliwia odznaczenie wszystkich obiektów z listy.", "Ctrl+R", 0},
        {list.A_OdwrocZaznaczenie(), "Odwróć zaznaczenie",
         "Umożliwia odwrócenie zaznaczenia wszystkich obiektów z listy.", "Ctrl+I", 1},
    };
    for (const auto& a : actions) {
        EXPECT_EQ(a.action->text(), QString::fromUtf8(a.caption));
        EXPECT_EQ(a.action->toolTip(), QString::fromUtf8(a.hint));
        EXPECT_EQ(a.action->shortcut(), QKeySequence(a.key));
        // The image number is kept on the action as a dynamic property; the icon itself is only
        // checked for being there.
        EXPECT_EQ(a.action->property("indeksObrazka").toInt(), a.image);
        EXPECT_FALSE(a.action->icon().isNull());
        EXPECT_TRUE(list.ToolBar1()->actions().contains(a.action));
    }

    list.show();
    // A window's shortcuts fire only while it is the active one, so without this the key presses
    // below could reach no action.
    QApplication::setActiveWindow(&list);
    EXPECT_EQ(Ticks(list), (std::vector<bool>{true, false, false}));
    // The rows build on one another, each starting from the ticks the row before left. Turning
    // over {true, false, false} gives {false, true, true}, and after everything was ticked the
    // same key gives none. Ctrl+R on an empty choice must leave it empty.
    const struct {
        const char* key;
        std::vector<bool> after;
    } keys[] = {
        {"Ctrl+I", {false, true, true}},   {"Ctrl+A", {true, true, true}}, {"Ctrl+I", {false, false, false}},
        {"Ctrl+R", {false, false, false}}, {"Ctrl+A", {true, true, true}}, {"Ctrl+R", {false, false, false}},
    };
    for (const auto& k : keys) {
        const QKeySequence seq(k.key);
        // The key goes to the list box, which has the rows, and not to the window, so the
        // shortcuts must also work from inside the list.
        QTest::keyClick(list.cxCheckListBox_Obiekty(), seq[0].key(), seq[0].keyboardModifiers());
        EXPECT_EQ(Ticks(list), k.after) << k.key;
    }
    list.hide();

    // Nothing listed: nothing to tick.
    UIntList::TIntList none;
    // An empty list, not a null pointer: the window opens without rows and turns its three
    // commands off.
    list.Kandydaci = &none;
    list.show();
    EXPECT_EQ(list.cxCheckListBox_Obiekty()->count(), 0);
    for (const auto& a : actions)
        EXPECT_FALSE(a.action->isEnabled()) << a.caption;
    list.hide();
}

} // namespace
