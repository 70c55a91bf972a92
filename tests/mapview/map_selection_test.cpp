// The selection tools of the map manager driven by QTest's mouse on the
// offscreen main map: what each tool selects against shapely's answer for
// the search shape the manager built (and that shape against shapely's own
// box, polygon or circle over the clicked points), Ctrl with the point
// tool, the object list and its limit, the polygon's points, the rubber
// band's pixels, the right-button pan, the bus posts and module messages,
// and errors and bad input that must leave nothing behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mapview/object_list_window.h"
#include "mapview/selection_scene.h"
#include "vector/layer_vector.h"

namespace {

using namespace selectiontest;

// One gesture of a tool, in pixels of the main map.
struct Gesture {
    // Also the key under which the oracle's verdict is looked up, so two gestures in one table
    // must not share a name.
    const char* name;
    // Goes unchanged to UstawTryb as the tool number. Perform and the test's own switch both treat
    // a number outside 1 to 4 as the polygon.
    std::uint8_t kind;
    std::vector<QPoint> points;   // 1, 2: the click; 3, 4: press and release; 5: clicks, the last one doubled
    // Only the oracle reads this text. The manager gets its criteria from a literal in the test,
    // so a change here needs the same change there.
    const char* hidden = nullptr; // criteria of a hidden sub-layer
};

// Runs the gesture; the clicked map points come back.
std::vector<TGIS_Point> Perform(Scene& s, const Gesture& g)
{
    // The points are converted before the first mouse event, so they belong to the view as it
    // stood when the gesture began.
    std::vector<TGIS_Point> clicked;
    for (const QPoint& p : g.points)
        clicked.push_back(s.Map(p));
    switch (g.kind) {
    case 1:
    case 2: s.Click(g.points[0]); break;
    case 3:
    case 4: s.Drag(g.points[0], g.points[1]); break;
    default:
        // The loop stops one short because the last point belongs to the double click. Four points
        // give three clicks, each followed by a move to the next point, and then the double click
        // on the fourth. The list must not be empty, since back() is taken from it.
        for (std::size_t i = 0; i + 1 < g.points.size(); ++i) {
            s.Click(g.points[i]);
            QTest::mouseMove(s.View(), g.points[i + 1]);
        }
        s.DoubleClick(g.points.back());
        break;
    }
    return clicked;
}

// What the window shows on screen, grabbed.
QImage Shown(Scene& s) { return s.View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Writes the points as [x, y] pairs in the order given, which for a rectangle drawn backwards
// means the press comes first although its coordinates are the larger ones.
QJsonArray Points(const std::vector<TGIS_Point>& points)
{
    QJsonArray out;
    for (const TGIS_Point& p : points)
        out.append(QJsonArray{p.X, p.Y});
    return out;
}

// The gestures run one after another on a single scene. Each one leaves its selection in a list
// and a case in the JSON array, and the oracle is asked once at the end for all of them.
TEST(SelectionTools, EachToolSelectsWhatItsSearchShapeMeets)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    // The order matters. The fixed checks at the end read rows 1, 2 and the last by position, and
    // the hidden sub-layer stays on the layer once added, so a row placed after it would be
    // searched with that sub-layer too.
    const Gesture gestures[] = {
        {"point on a square", 2, {s.Px(150, 150)}},
        {"point on a shared edge, without the list", 1, {s.Px(300, 250)}},
        {"point beside everything", 2, {s.Px(950, 700)}},
        {"rectangle across squares", 3, {s.Px(250, 250), s.Px(560, 430)}},
        {"rectangle drawn backwards", 3, {s.Px(845, 500), s.Px(700, 320)}},
        {"circle", 4, {s.Px(400, 300), s.Px(470, 340)}},
        {"polygon", 5, {s.Px(120, 120), s.Px(600, 150), s.Px(380, 560), s.Px(150, 400)}},
        {"rectangle over a hidden sub-layer", 3, {s.Px(150, 150), s.Px(650, 550)}, "KLASA=3"},
    };
    QJsonArray cases;
    std::vector<std::vector<int>> selected;
    for (const Gesture& g : gestures) {
        if (g.hidden) {
            TPodWarstwaCollectionItem* ukryta = obszary->GetPodWarstwy()->DodajPodwarstwe();
            ukryta->SetKryteriaPrzynaleznosci("KLASA = 3");
            // The sub-layer is switched off, not removed: its objects still belong to the layer
            // and the search has to pass over them by itself.
            ukryta->SetAktywna(false);
        }
        s.manager->UstawTryb(gisSelect, g.kind, true, 1);
        // Emptied for each gesture, so that one entry afterwards means one search and entry 0 is
        // this gesture's shape.
        s.ksztalty.clear();
        // The posts are not cleared but counted, so the checks below can tell a new post from one
        // left by the gesture before.
        const std::size_t posts = s.posty.size();
        const std::vector<TGIS_Point> clicked = Perform(s, g);
        // A fatal check, because ksztalty[0] is read further down.
        ASSERT_EQ(s.ksztalty.size(), 1u) << g.name;
        EXPECT_TRUE(s.manager->PunktyKlikniec.empty()) << g.name;
        ASSERT_GT(s.posty.size(), posts) << g.name;
        EXPECT_EQ(s.posty.back(), std::make_pair(std::uint8_t(26), std::uint8_t(3))) << g.name;
        // The marks on the layer and the manager's list of uids must name the same objects after
        // each gesture.
        EXPECT_EQ(s.Marked(obszary), s.SortedSelection()) << g.name;
        selected.push_back(s.SortedSelection());
        QJsonObject c{{"name", g.name},
                      {"shp", QString::fromStdString(s.Shp("areas"))},
                      {"wkt", QString::fromStdString(s.ksztalty[0])}};
        if (g.hidden)
            c["hidden"] = g.hidden;
        switch (g.kind) {
        case 1:
        case 2:
            c["kind"] = "circle";
            c["points"] = Points({clicked[0]});
            // Five pixels turned into map units. At a zoom of 2 pixels per unit the radius would
            // be 2.5 units.
            c["radius"] = 5 / s.glowna.Zoom();
            break;
        case 3:
            c["kind"] = "box";
            c["points"] = Points(clicked);
            break;
        case 4:
            c["kind"] = "circle";
            c["points"] = Points({clicked[0]});
            // Measured between the map points and not in pixels. From (400, 300) to (470, 340)
            // that is the root of 70² + 40², about 80.6 units, apart from the rounding to whole
            // pixels.
            c["radius"] = std::hypot(clicked[1].X - clicked[0].X, clicked[1].Y - clicked[0].Y);
            break;
        default: c["kind"] = "polygon"; c["points"] = Points(clicked);
        }
        cases.append(c);
    }
    // The verdicts come back keyed by gesture name, and the loop below pairs them with the
    // selections through the index of the table.
    const QJsonObject verdicts = s.Judge(cases);
    for (std::size_t i = 0; i < std::size(gestures); ++i) {
        const QJsonObject v = verdicts[gestures[i].name].toObject();
        // Two separate questions: whether the manager built the right shape, within the tolerance
        // the oracle returns, and whether it selected exactly what that shape meets. A wrong shape
        // could still hit the right objects, so neither check replaces the other.
        EXPECT_LE(v["distance"].toDouble(), v["tolerance"].toDouble()) << gestures[i].name;
        EXPECT_EQ(selected[i], Ints(v["hits"])) << gestures[i].name;
    }
    // The oracle agrees on the cases that matter: both squares of a shared
    // edge, nothing beside the grid, and the hidden sub-layer left out.
    EXPECT_EQ(selected[1], (std::vector<int>{9, 10}));
    EXPECT_TRUE(selected[2].empty());
    EXPECT_EQ(s.pasek.TekstPanelu(2).toStdString(), " Zaznaczonych: " + std::to_string(selected.back().size()));
    // Counts on the objects of class 3 being those with uid 3, 7, 11 and so on, so a remainder of
    // 3 would betray an object of the hidden sub-layer.
    for (int uid : selected.back())
        EXPECT_NE(uid % 4, 3) << uid;
}

TEST(SelectionTools, CtrlWithThePointToolTogglesAndAdds)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    s.manager->UstawTryb(gisSelect, 2, true, 1);
    const QPoint one = s.Px(150, 150), two = s.Px(250, 150), empty = s.Px(950, 700);
    // A chain: each row starts from the selection the row before it left, so rows can't be moved
    // or dropped alone. The sixth shows that Ctrl beside everything keeps the selection, the
    // seventh that a plain click on a selected object keeps it selected instead of toggling it,
    // and the last that a plain click beside everything clears it.
    const struct {
        QPoint where;
        bool ctrl;
        std::vector<int> expected;
    } steps[] = {
        {one, false, {1}}, {one, true, {}},    {one, true, {1}},  {two, true, {1, 2}},
        {one, true, {2}},  {empty, true, {2}}, {two, false, {2}}, {empty, false, {}},
    };
    int step = 0;
    for (const auto& st : steps) {
        // Counted before the click so that the difference belongs to this step alone. The message
        // is expected once when something is selected afterwards and not at all when the selection
        // ends empty.
        const int shown = s.Messages(komunikatymodulow::PokazanoZaznaczenie);
        s.Click(st.where, st.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // Selection() is compared unsorted here, so {1, 2} also says that the object added with
        // Ctrl goes to the end.
        EXPECT_EQ(s.Selection(), st.expected) << "step " << step;
        EXPECT_EQ(s.Marked(obszary), st.expected) << "step " << step;
        EXPECT_EQ(s.pasek.TekstPanelu(2).toStdString(), " Zaznaczonych: " + std::to_string(st.expected.size()));
        EXPECT_EQ(s.Messages(komunikatymodulow::PokazanoZaznaczenie) - shown, st.expected.empty() ? 0 : 1)
            << "step " << step;
        ++step;
    }
    // Every release told the modules first, Ctrl in its buttons.
    EXPECT_EQ(s.Messages(komunikatymodulow::ZwolnienieMyszy), int(std::size(steps)));
    std::vector<std::uint32_t> releases;
    for (const auto& [number, buttons, position] : s.moduly)
        if (number == komunikatymodulow::ZwolnienieMyszy)
            releases.push_back(buttons);
    EXPECT_EQ(releases[0], 1u);
    // The left button is 1 and Ctrl adds 8, so the second step, the first with Ctrl, reports 9.
    EXPECT_EQ(releases[1], 1u | 8u);
}

// Answers the object list that the click opens: unticks the rows given and
// closes it with the result.
void AnswerList(std::vector<int> untick, int result, std::vector<QString>* labels = nullptr)
{
    // Must be set up before the click. The list is modal and the click does not return until it
    // closes, so the answer has to come from a timer that fires inside the list's own event loop.
    // The labels pointer is used only then and must still be valid.
    QTimer::singleShot(0, [untick, result, labels] {
        auto* list = qobject_cast<TFListaObiektow*>(QApplication::activeModalWidget());
        // Some other modal window, or none, gives null here. That is reported as a failure of the
        // test, as there is nothing to untick or close.
        if (!list) {
            ADD_FAILURE() << "no object list";
            return;
        }
        QListWidget& items = *list->cxCheckListBox_Obiekty();
        if (labels)
            for (int i = 0; i < items.count(); ++i)
                labels->push_back(items.item(i)->text());
        // All rows are ticked first, so the outcome depends on the rows to untick and not on the
        // ticks the list opened with.
        list->A_ZaznaczAll()->trigger();
        for (int row : untick)
            items.item(row)->setCheckState(Qt::Unchecked);
        // Ends the modal loop with the given result, and the click that opened the list goes on
        // from there.
        list->done(result);
    });
}

TEST(SelectionTools, UpToSixtyFourHitsOfAClickAreChosenFromAList)
{
    Scene s;
    TWarstwaCollectionItem* stos = s.Warstwa("stack64");
    s.manager->UstawTryb(gisSelect, 2, true, 1);
    const QPoint here = s.Px(500, 375);
    std::vector<QString> labels;
    AnswerList({0, 5}, mrOk, &labels);
    s.Click(here);
    // Fatal, because single labels are read by index next.
    ASSERT_EQ(labels.size(), 64u);
    EXPECT_EQ(labels[1], "") << "a null name";
    EXPECT_EQ(labels[2], "Warstwa 02");
    std::vector<int> all;
    for (int uid = 1; uid <= 64; ++uid)
        all.push_back(uid);
    std::vector<int> expected = s.SortedSelection();
    // 64 rows less the two unticked, 0 and 5.
    EXPECT_EQ(expected.size(), 62u);
    EXPECT_EQ(s.Marked(stos), expected);
    EXPECT_EQ(s.Posts(26, 3), 1);

    // Cancel changes nothing.
    AnswerList({}, mrCancel);
    s.Click(here);
    EXPECT_EQ(s.SortedSelection(), expected);
    EXPECT_EQ(s.Marked(stos), expected);

    // With Ctrl, what was selected and is left unticked goes off.
    AnswerList({10, 20, 30}, mrOk);
    s.Click(here, Qt::ControlModifier);
    std::vector<int> now = s.SortedSelection();
    // The 62 selected before, plus rows 0 and 5 that are ticked this time, minus rows 10, 20 and
    // 30 that are not: 62 + 2 - 3 = 61.
    EXPECT_EQ(now.size(), 61u);
    EXPECT_EQ(s.Marked(stos), now);
    // 64 is still within the limit, so no message may appear. The next test shows the refusal at
    // 65.
    EXPECT_TRUE(s.ui.Komunikaty.empty());
}

TEST(SelectionTools, SixtyFiveHitsOfAClickAreTooManyAndChangeNothing)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    s.manager->UstawTryb(gisSelect, 2, true, 1);
    s.Click(s.Px(150, 150));
    ASSERT_EQ(s.Selection(), std::vector<int>{1});
    // The selection made in the areas must not survive the change to this layer: the checks at the
    // end expect 3 alone, without the 1.
    TWarstwaCollectionItem* stos = s.Warstwa("stack65");
    (void)obszary;
    // Put in by hand, so that the refused click has a selection and marks it could wrongly
    // disturb.
    s.manager->Zaznaczenie.Add(3);
    s.manager->PokazZaznaczenie(stos);
    s.Click(s.Px(500, 375));
    ASSERT_EQ(s.ui.Komunikaty.size(), 1u);
    EXPECT_EQ(s.ui.Komunikaty[0].Tekst,
              "Zbyt duża liczba obiektów do zaznaczenia punktowego.\rJeżeli chcesz zaznaczyć wszystkie obiekty zmień "
              "sposób zaznaczania w zakładce Widok np. na \"Zaznaczanie prostokątem\".");
    EXPECT_EQ(s.ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Informacja);
    EXPECT_EQ(s.Selection(), std::vector<int>{3});
    EXPECT_EQ(s.Marked(stos), std::vector<int>{3});
}

TEST(SelectionTools, APolygonKeepsItsPointsUntilItsDoubleClickOrAnotherTool)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    // A deep copy, since the frame itself is drawn on later. It is the picture that must come
    // back, pixel for pixel, when the band is taken off.
    const QImage map = s.glowna.Frame().copy();
    s.manager->UstawTryb(gisSelect, 5, true, 1);
    s.Click(s.Px(120, 120));
    // The move is what draws the band that the later checks look for. A click alone would leave
    // that to chance.
    QTest::mouseMove(s.View(), s.Px(300, 150));
    s.DoubleClick(s.Px(300, 150));
    // Two points are no polygon: nothing is searched, the points stay.
    EXPECT_TRUE(s.ksztalty.empty());
    EXPECT_EQ(s.manager->PunktyKlikniec.size(), 2u);
    EXPECT_FALSE(s.glowna.XorFigures().empty());
    EXPECT_EQ(s.Posts(26, 3), 0);

    // Another tool takes them and their band away: the rectangle is its
    // own press and release.
    s.manager->UstawTryb(gisSelect, 3, true, 1);
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_TRUE(s.glowna.XorFigures().empty());
    EXPECT_EQ(s.glowna.Frame(), map);
    const QPoint a = s.Px(250, 250), b = s.Px(350, 350);
    s.Drag(a, b);
    ASSERT_EQ(s.ksztalty.size(), 1u);
    // The rectangle is judged as in the first test, with a single case. A polygon point left over
    // would show up as a wrong shape or wrong hits.
    const QJsonObject v = s.Judge({QJsonObject{{"name", "r"},
                                               {"shp", QString::fromStdString(s.Shp("areas"))},
                                               {"wkt", QString::fromStdString(s.ksztalty[0])},
                                               {"kind", "box"},
                                               {"points", Points({s.Map(a), s.Map(b)})}}})["r"]
                              .toObject();
    EXPECT_LE(v["distance"].toDouble(), v["tolerance"].toDouble());
    EXPECT_EQ(s.SortedSelection(), Ints(v["hits"]));

    // So do a change of the current layer and an emptied map.
    s.manager->UstawTryb(gisSelect, 5, true, 1);
    s.Click(s.Px(120, 120));
    EXPECT_EQ(s.manager->PunktyKlikniec.size(), 1u);
    // Done with a point pending, so the change of layer itself has to drop it, with no change of
    // tool to help.
    s.manager->UstawAktualnaWarstwe(nullptr);
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    s.manager->UstawAktualnaWarstwe(obszary);
    s.Click(s.Px(120, 120));
    QTest::mouseMove(s.View(), s.Px(200, 200));
    // Emptying the map comes last because the cases before it still need the layer. Both a point
    // and a band are pending at this moment.
    s.manager->WyczyscMapy();
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_TRUE(s.glowna.XorFigures().empty());
}

TEST(SelectionTools, TheBandIsTheMapTurnedOverAndGoesWithTheRelease)
{
    Scene s;
    s.Warstwa("areas");
    const QImage map = s.glowna.Frame().copy();
    // Returns how many of the pixels are not the map's colour XORed with the band's; 0 means all
    // are right. A white map pixel 0xFFFFFF under a band of 0x0000FF must read 0xFFFF00. The masks
    // drop the alpha byte, which would otherwise spoil the comparison.
    const auto xored = [&](const QImage& frame, TColor colour, const std::vector<QPoint>& pixels) {
        const QRgb c = GisQColor(colour).rgb() & 0xFFFFFF;
        int wrong = 0;
        for (const QPoint& p : pixels)
            wrong += (frame.pixel(p) & 0xFFFFFF) != ((map.pixel(p) & 0xFFFFFF) ^ c);
        return wrong;
    };
    s.manager->UstawTryb(gisSelect, 3, true, 1);
    const QPoint from(100, 100);
    // Press, moves and release are sent one by one, because the band has to be examined while the
    // button is still down.
    QTest::mousePress(s.View(), Qt::LeftButton, {}, from);
    QTest::mouseMove(s.View(), QPoint(200, 150));
    ASSERT_EQ(s.glowna.XorFigures().size(), 1u);
    const TColor first = s.glowna.XorFigures()[0].Color;
    QTest::mouseMove(s.View(), QPoint(300, 250));
    ASSERT_EQ(s.glowna.XorFigures().size(), 1u) << "the band before was taken off";
    // A copy, as the release below empties the list it comes from.
    const TGIS_XorFigure band = s.glowna.XorFigures()[0];
    EXPECT_NE(band.Color, first) << "a new colour for each draw";
    // 16777214 is 0xFFFFFE, one below pure white.
    EXPECT_LE(band.Color, 16777214u);
    EXPECT_EQ(band.Points, (std::vector<QPoint>{from, QPoint(300, 250)}));
    std::vector<QPoint> outline;
    // The top and bottom rows take in the corners, and the sides run from 101 to 249 so as not to
    // repeat them: 2 × 201 + 2 × 149 = 700 pixels. The far edges lie on 300 and 250 themselves.
    for (int x = 100; x <= 300; ++x)
        outline.insert(outline.end(), {QPoint(x, 100), QPoint(x, 250)});
    for (int y = 101; y < 250; ++y)
        outline.insert(outline.end(), {QPoint(100, y), QPoint(300, y)});
    EXPECT_EQ(xored(s.glowna.Frame(), band.Color, outline), 0);
    EXPECT_EQ(s.glowna.Frame().pixel(200, 170), map.pixel(200, 170)) << "the inside is the map";
    // The frame is converted because images of different formats do not compare equal. This checks
    // that the band reaches the window and not just the frame behind it.
    EXPECT_EQ(Shown(s), s.glowna.Frame().convertToFormat(QImage::Format_RGB32));
    QTest::mouseRelease(s.View(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_TRUE(s.glowna.XorFigures().empty());
    // Grabbed before the forced redraw. If the release had left band pixels behind, the full
    // repaint would remove them and the two pictures would differ.
    const QImage after = Shown(s);
    s.glowna.InvalidateAll();
    s.View()->repaint();
    EXPECT_EQ(after, Shown(s)) << "nothing of the band is left";

    // The circle: centred on the press, the radius the rounded distance.
    s.manager->UstawTryb(gisSelect, 4, true, 1);
    QTest::mousePress(s.View(), Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(s.View(), QPoint(430, 340));
    ASSERT_EQ(s.glowna.XorFigures().size(), 1u);
    EXPECT_EQ(s.glowna.XorFigures()[0].Kind, TGIS_XorFigure::Ellipse);
    // The mouse is 30 and 40 pixels from the press, so the radius is 50 and the box around (400,
    // 300) runs from (350, 250) to (450, 350).
    EXPECT_EQ(s.glowna.XorFigures()[0].Points, (std::vector<QPoint>{QPoint(350, 250), QPoint(450, 350)}));
    QTest::mouseRelease(s.View(), Qt::LeftButton, {}, QPoint(430, 340));
    EXPECT_TRUE(s.glowna.XorFigures().empty());

    // The polygon: through the clicks and the mouse; the line of the first
    // click's moves stays drawn under the later ones until the end.
    s.manager->UstawTryb(gisSelect, 5, true, 1);
    s.Click(QPoint(100, 500));
    QTest::mouseMove(s.View(), QPoint(200, 500));
    s.Click(QPoint(200, 500));
    QTest::mouseMove(s.View(), QPoint(200, 400));
    // The last figure is the one just drawn. Earlier ones are still in the list, so its size is
    // not checked here.
    EXPECT_EQ(s.glowna.XorFigures().back().Points,
              (std::vector<QPoint>{QPoint(100, 500), QPoint(200, 500), QPoint(200, 400)}));
    s.DoubleClick(QPoint(200, 400));
    EXPECT_TRUE(s.glowna.XorFigures().empty());
}

TEST(SelectionTools, TheRightButtonPansInAnyToolAndTheToolComesBack)
{
    Scene s;
    s.Warstwa("areas");
    // Room to pan: the map shows less than all of it.
    s.glowna.SetVisibleExtent(GisExtent(200, 150, 700, 525));
    s.manager->UstawTryb(gisSelect, 3, true, 1);
    const TGIS_Extent before = s.glowna.GetVisibleExtent();
    QTest::mousePress(s.View(), Qt::RightButton, {}, QPoint(400, 300));
    EXPECT_EQ(s.glowna.Mode(), gisDrag);
    EXPECT_EQ(s.glowna.ModeMouseButton, mbRight);
    QTest::mouseMove(s.View(), QPoint(300, 300));
    QTest::mouseRelease(s.View(), Qt::RightButton, {}, QPoint(300, 300));
    EXPECT_EQ(s.glowna.Mode(), gisSelect);
    EXPECT_EQ(s.glowna.ModeMouseButton, mbLeft);
    EXPECT_EQ(s.manager->TrybZaznaczania, 3);
    // Dragging the map 100 pixels to the left moves the view to the right by the same distance in
    // map units.
    EXPECT_NEAR(s.glowna.GetVisibleExtent().XMin - before.XMin, 100 / s.glowna.Zoom(), 1e-6);
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_EQ(s.Posts(26, 3), 0);

    // Let go outside the map, the tool comes back at the first move over it.
    s.manager->UstawTryb(gisZoom, 0, true, 0);
    QTest::mousePress(s.View(), Qt::RightButton, {}, QPoint(400, 300));
    // The release went elsewhere: the next move comes with no button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(410, 300), s.View()->mapToGlobal(QPointF(410, 300)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.View(), &move);
    EXPECT_EQ(s.glowna.Mode(), gisZoom);
    EXPECT_EQ(s.glowna.ModeMouseButton, mbLeft);
    // A release that arrives late, after the mode was restored, must not change it again.
    QTest::mouseRelease(s.View(), Qt::RightButton, {}, QPoint(410, 300));
    EXPECT_EQ(s.glowna.Mode(), gisZoom);
}

TEST(SelectionTools, AnErrorInTheSearchLeavesNothingLockedOrDrawn)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    s.manager->UstawTryb(gisSelect, 3, true, 1);
    s.Drag(s.Px(150, 150), s.Px(250, 250));
    const std::vector<int> selected = s.Selection();
    ASSERT_FALSE(selected.empty());
    // Cleared so that the cursors recorded below belong to the failing search: it must have set at
    // least one and ended on the default.
    s.ui.Kursory.clear();
    // Makes the next search fail, so the drag below goes through the error path with its band
    // drawn and its point stored.
    s.BladWyszukiwania = true;
    s.Drag(s.Px(450, 450), s.Px(650, 550));
    ASSERT_EQ(s.ui.Teksty(), std::vector<std::string>{"Wyszukiwanie przerwane"});
    EXPECT_EQ(s.ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Blad);
    EXPECT_FALSE(obszary->PobierzWarstweGIS()->IsLocked);
    EXPECT_FALSE(s.glowna.IsLocked());
    EXPECT_EQ(s.ui.Kursor(), crDefault);
    EXPECT_FALSE(s.ui.Kursory.empty());
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_TRUE(s.glowna.XorFigures().empty());
    // The technical layer must hold no shape at all, so the search shape is taken away after an
    // error as well.
    EXPECT_EQ(s.manager->DuzaMapa().WarstwaTechniczna()->FindFirst(GisMaxExtent()), nullptr);
    // The selection made before the error stays as it was, neither emptied nor half replaced.
    EXPECT_EQ(s.Selection(), selected);

    s.BladWyszukiwania = false;
    s.Drag(s.Px(450, 450), s.Px(650, 550));
    EXPECT_NE(s.Selection(), selected) << "the next gesture works";
}

TEST(SelectionTools, GesturesOnNothingEndCleanly)
{
    Scene s;
    // An empty map: no press counts, no release posts.
    s.manager->UstawTryb(gisSelect, 3, true, 1);
    // Plain pixels, because without a layer there is no scale to turn map coordinates into them.
    s.Drag(QPoint(10, 10), QPoint(100, 100));
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_EQ(s.Posts(26, 3), 0);

    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    // A release without a press.
    QTest::mouseRelease(s.View(), Qt::LeftButton, {}, s.Px(150, 150));
    EXPECT_EQ(s.Posts(26, 3), 0);
    EXPECT_TRUE(s.Selection().empty());
    // A tool change in the middle of a drag.
    QTest::mousePress(s.View(), Qt::LeftButton, {}, s.Px(150, 150));
    QTest::mouseMove(s.View(), s.Px(300, 300));
    s.manager->UstawTryb(gisSelect, 4, true, 1);
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_TRUE(s.glowna.XorFigures().empty());
    // This release ends a press whose start was dropped with the tool change, so the circle tool
    // has nothing to search with.
    QTest::mouseRelease(s.View(), Qt::LeftButton, {}, s.Px(300, 300));
    EXPECT_TRUE(s.Selection().empty());
    // The current layer unloaded between the press and the release.
    // The pixels are taken first: a map without layers has no scale to
    // place a point by.
    s.manager->UstawTryb(gisSelect, 3, true, 1);
    const QPoint from = s.Px(150, 150), to = s.Px(300, 300);
    QTest::mousePress(s.View(), Qt::LeftButton, {}, from);
    s.manager->WyladujWarstwe(obszary);
    // The scene keeps its own pointer to the current layer, which would otherwise still name the
    // unloaded one.
    s.aktualna = nullptr;
    QTest::mouseMove(s.View(), (from + to) / 2);
    QTest::mouseRelease(s.View(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(s.manager->PunktyKlikniec.empty());
    EXPECT_TRUE(s.Selection().empty());
    EXPECT_TRUE(s.ui.Komunikaty.empty());
}

TEST(SelectionTools, MarkingSkipsDeletedObjectsAndPostsOnce)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    TGIS_LayerVector* gis = obszary->PobierzWarstweGIS();
    gis->DeleteShape(2);
    TIntList lista;
    // Two ways for a uid to have no object: 2 was deleted just above and 999 is not in the layer.
    for (int uid : {1, 2, 3, 999})
        lista.Add(uid);
    s.ui.Kursory.clear();
    s.manager->ZaznaczObiekty(obszary, lista, true);
    EXPECT_EQ(s.Marked(obszary), (std::vector<int>{1, 3}));
    // One post for the whole list, not one for each object marked.
    EXPECT_EQ(s.Posts(24, 3), 1);
    EXPECT_EQ(s.ui.Kursory, (std::vector<TKursor>{crHourGlass, crDefault}));
    EXPECT_FALSE(gis->IsLocked);
    EXPECT_TRUE(s.Selection().empty()) << "the selection itself is not touched";

    // Marking left the list empty, so it is filled by hand. OdznaczObiekty then has both the marks
    // and the list to clear.
    s.manager->Zaznaczenie.Add(1);
    s.manager->Zaznaczenie.Add(3);
    s.manager->OdznaczObiekty(obszary);
    EXPECT_TRUE(s.Marked(obszary).empty());
    EXPECT_TRUE(s.Selection().empty());
    EXPECT_EQ(s.pasek.TekstPanelu(2).toStdString(), " Zaznaczonych: 0");
}

TEST(SelectionTools, MovingToTheSelectionShowsAllOfIt)
{
    Scene s;
    TWarstwaCollectionItem* obszary = s.Warstwa("areas");
    s.glowna.SetVisibleExtent(GisExtent(100, 100, 200, 175));
    const TGIS_Extent small = s.glowna.GetVisibleExtent();
    for (int uid : {1, 2, 35, 37})
        s.manager->Zaznaczenie.Add(uid);
    // Deleted after it was selected, so its uid stays in the list but must not widen the view.
    obszary->PobierzWarstweGIS()->DeleteShape(37);
    s.manager->PrzesunDoZaznaczenia(obszary);
    EXPECT_EQ(s.Posts(8, 3), 1);

    // The expected bounds come from the shapefile through shapely, not from the map's own
    // geometry. Uids start at 1 and the reader's list at 0, hence i - 1, and 37 is left out by
    // naming only the other three.
    std::string out, err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " +
                                   testsupport::ShellQuote("import shapefile, sys\n"
                                                           "from shapely.geometry import shape\n"
                                                           "from shapely.ops import unary_union\n"
                                                           "s = shapefile.Reader(sys.argv[1]).shapes()\n"
                                                           "print(*unary_union([shape(s[i - 1]) for i in (1, 2, 35)])"
                                                           ".bounds)") +
                                   " " + testsupport::ShellQuote(s.Shp("areas")),
                               &out, &err),
              0)
        << err;
    double x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf %lf", &x1, &y1, &x2, &y2), 4);
    // The view was centred on the objects at its old size, then widened to
    // take them in together with that view.
    const TGIS_Extent u{x1, y1, x2, y2};
    const double w = small.XMax - small.XMin, h = small.YMax - small.YMin;
    const TGIS_Point c = GisExtentCenter(u);
    // With objects over (100, 100, 400, 150) and an old view of 100 by 75, the centre is (250,
    // 125), the moved view (200, 87.5, 300, 162.5) and the union (100, 87.5, 400, 162.5).
    const TGIS_Extent wanted = GisExtentUnion(TGIS_Extent{c.X - w / 2, c.Y - h / 2, c.X + w / 2, c.Y + h / 2}, u);
    const TGIS_Extent shown = s.glowna.GetVisibleExtent();
    EXPECT_TRUE(GisIsExtentInside(wanted, shown));
    EXPECT_NEAR((shown.XMin + shown.XMax) / 2, (wanted.XMin + wanted.XMax) / 2, 1e-6);
    EXPECT_NEAR((shown.YMin + shown.YMax) / 2, (wanted.YMin + wanted.YMax) / 2, 1e-6);
    // The window has its own proportions, so one side may show more than was wanted. The other
    // must match exactly, which rules out a view that is simply too large.
    EXPECT_TRUE(std::fabs((shown.XMax - shown.XMin) - (wanted.XMax - wanted.XMin)) < 1e-6 ||
                std::fabs((shown.YMax - shown.YMin) - (wanted.YMax - wanted.YMin)) < 1e-6);

    // With every selected object gone the view stays.
    s.manager->Zaznaczenie.Clear();
    s.manager->Zaznaczenie.Add(37);
    const TGIS_Extent now = s.glowna.GetVisibleExtent();
    s.manager->PrzesunDoZaznaczenia(obszary);
    EXPECT_TRUE(GisIsSameExtent(s.glowna.GetVisibleExtent(), now));
    // The post goes out even though the view did not move, so the count rises from 1 to 2.
    EXPECT_EQ(s.Posts(8, 3), 2);
}

} // namespace
