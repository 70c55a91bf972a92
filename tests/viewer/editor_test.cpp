// The shape editor, driven through the viewer window in its edit mode: the
// map shows (0, 0) - (800, 600) one unit a pixel, so map (x, y) is pixel
// (x, 600 - y).
#include "viewer/editor.h"

#include <gtest/gtest.h>

#include <QTest>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/gis_exception.h"
#include "layer/walk_step.h"
#include "platform/errors.h"
#include "viewer/window_fixture.h"

namespace {

using namespace windowtest;

// Both casts cut off the fraction, so a fractional map coordinate can land up to a pixel away;
// callers pass whole numbers. Px(500, 100) is pixel (500, 500), as y runs down on the screen.
QPoint Px(double x, double y) { return QPoint(int(x), int(kHeight - y)); }

using drawingtest::GuiFirst;

// Members are built in this order and destroyed in reverse: gui has to exist before the window,
// and the two layers are gone before wnd is. The change handler captures this, so a scene must
// stay where it was built.
struct EditScene {
    GuiFirst gui;
    TestWnd wnd;
    TGIS_LayerVector layer;
    TGIS_LayerVector snap;
    TGIS_Shape* shape = nullptr;
    int changes = 0;

    EditScene()
    {
        ShowWindow(wnd);
        layer.SupportedShapeTypes = 0xFF;
        layer.SetName("areas");
        // The ring is given without its closing point. Points() shows these corners as 0 to 3,
        // while MovePoint counts them from 1, so (500, 500) is index 2 there and vertex 3 here.
        shape = Polygon(layer, {GisPoint(100, 100), GisPoint(100, 500), GisPoint(500, 500), GisPoint(500, 100)});
        snap.SupportedShapeTypes = 0xFF;
        snap.SetName("snap");
        Polygon(snap, {GisPoint(600, 100), GisPoint(600, 300), GisPoint(760, 300), GisPoint(760, 100)});
        // The extents are set by hand to the whole visible map, so points that tests place outside
        // the square, such as (50, 50), still lie within them.
        layer.SetExtent(GisExtent(0, 0, 800, 600));
        snap.SetExtent(GisExtent(0, 0, 800, 600));
        wnd.AddLayer(&snap);
        wnd.AddLayer(&layer);
        wnd.SetRestrictedDrag(false);
        wnd.SetVisibleExtent(GisExtent(0, 0, 800, 600));
        wnd.SetMode(gisEdit);
        wnd.OnEditorChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &wnd.Editor());
            ++changes;
        };
        wnd.SettlePaint();
    }
    // This body runs before the members are destroyed. With the handler gone, a change the editor
    // reports while the layers and the window go away cannot reach a scene that is half destroyed.
    ~EditScene() { wnd.Editor().OnChange = nullptr; }

    static TGIS_Shape* Polygon(TGIS_LayerVector& into, std::vector<TGIS_Point> ring)
    {
        TGIS_Shape* s = into.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        for (const TGIS_Point& p : ring)
            s->AddPoint(p);
        return s;
    }
    TGIS_Editor& Editor() { return wnd.Editor(); }
    // A reference into the editor's own state, not a copy: it follows later edits, so a test that
    // compares before and after has to copy it first. The ring's closing vertex is not in it.
    const std::vector<TGIS_Point>& Points() { return Editor().PointState().Points; }
    QWidget* View() { return wnd.viewport(); }
    void Click(QPoint at, Qt::KeyboardModifiers keys = {}) { QTest::mouseClick(View(), Qt::LeftButton, keys, at); }
    // The move by way of the midpoint makes the editor see a drag in progress before the end
    // position arrives. From (500, 100) to (540, 80) the pointer passes (520, 90).
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(View(), Qt::LeftButton, {}, from);
        QTest::mouseMove(View(), (from + to) / 2);
        QTest::mouseMove(View(), to);
        QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
    }
};

// EXPECT_DOUBLE_EQ accepts a difference of a few units in the last place; tests that need bit for
// bit equality compare with EXPECT_EQ instead.
void ExpectPoint(const TGIS_Point& p, double x, double y)
{
    EXPECT_DOUBLE_EQ(p.X, x);
    EXPECT_DOUBLE_EQ(p.Y, y);
}

TEST(Editor, ClicksDeleteTheCurrentVertexSelectOthersAndDragsMoveThem)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    ASSERT_TRUE(scene.Editor().Editing());
    ASSERT_EQ(scene.Points().size(), 4u) << "the closing vertex is hidden";
    EXPECT_EQ(scene.Editor().GetPointNo(), 0);

    // Vertex 0 is current here, so this click, two pixels right and one down of vertex 2, selects.
    // The same click on a vertex that is already current would delete it.
    scene.Click(Px(500, 500) + QPoint(2, 1));
    EXPECT_EQ(scene.Editor().GetPointNo(), 2) << "a click near another vertex selects it";
    EXPECT_EQ(scene.Points().size(), 4u);

    // The offset (3, 2) is about 3.6 pixels long, under the 5 pixel threshold, so the press and
    // release leave the vertex and the undo list alone.
    scene.Drag(Px(500, 500), Px(500, 500) + QPoint(3, 2));
    ExpectPoint(scene.Points()[2], 500, 500);
    EXPECT_FALSE(scene.Editor().CanUndo()) << "a drag under 5 pixels moves nothing";

    scene.Drag(Px(500, 500), Px(540, 520));
    ExpectPoint(scene.Points()[2], 540, 520);
    // The shape stores one point more than Points() shows: four vertices plus the closing one,
    // which repeats the first. That is why point 4 is (100, 100) again.
    EXPECT_EQ(scene.shape->GetPartSize(0), 5) << "written back as a closed ring";
    ExpectPoint(scene.shape->GetPoint(0, 2), 540, 520);
    ExpectPoint(scene.shape->GetPoint(0, 4), 100, 100);

    // The drag left vertex 2 current, so a click right on it now deletes instead of selecting.
    scene.Click(Px(540, 520));
    EXPECT_EQ(scene.Points().size(), 3u) << "a click on the current vertex deletes it";
    EXPECT_EQ(scene.shape->GetPartSize(0), 4);
    // Three clicks on three vertices: the count goes 3, 2, 1, and the third click is refused. The
    // current vertex is read again in each round because a deletion changes both its number and
    // its place.
    for (int i = 0; i < 3; ++i) {
        const TGIS_Point current = scene.Points()[std::size_t(scene.Editor().GetPointNo())];
        scene.Click(Px(current.X, current.Y));
    }
    EXPECT_EQ(scene.Points().size(), 1u) << "deleting down to one point keeps it";
    EXPECT_GT(scene.changes, 5);
}

TEST(Editor, NewVerticesGoIntoTheNearestEdgeOrBeforeTheFirstWithCtrl)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    // The click is 10 pixels above the edge from (100, 500) to (500, 500), which is the nearest
    // one. The new vertex goes between indexes 1 and 2, so it becomes index 2 and also the current
    // vertex.
    scene.Click(Px(300, 510));
    ASSERT_EQ(scene.Points().size(), 5u);
    ExpectPoint(scene.Points()[2], 300, 510);
    EXPECT_EQ(scene.Editor().GetPointNo(), 2);

    // Vertex 2 is current after the insertion, so this click selects vertex 0 rather than deleting
    // it. The insertion with Ctrl below needs the first vertex to be current.
    scene.Click(Px(100, 100));
    ASSERT_EQ(scene.Editor().GetPointNo(), 0);
    scene.Click(Px(50, 50), Qt::ControlModifier);
    ASSERT_EQ(scene.Points().size(), 6u);
    ExpectPoint(scene.Points()[0], 50, 50);
    EXPECT_EQ(scene.Editor().GetPointNo(), 0) << "inserted before the first vertex";
    // Six vertices and the closing point.
    EXPECT_EQ(scene.shape->GetPartSize(0), 7);
}

TEST(Editor, ReleasesSnapToTheSnappingLayerWithinTheMargin)
{
    struct Case {
        std::uint8_t mode;
        TGIS_Point target; // on the snapping layer
        QPoint offset;     // of the release, in pixels
        bool snaps;
    };
    // Mode 0 is tried at a corner of the snapping polygon, mode 1 at (680, 300), midway along its
    // top edge and 80 units from either corner, so only the edge can attract it. A release 10
    // pixels away snaps and one 20 pixels away does not, which puts the margin between the two.
    const Case cases[] = {
        {0, GisPoint(600, 300), QPoint(-10, 0), true},
        {0, GisPoint(600, 300), QPoint(-20, 0), false},
        {1, GisPoint(680, 300), QPoint(0, -10), true},
        {1, GisPoint(680, 300), QPoint(0, -20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.offset.x() + c.offset.y()));
        EditScene scene;
        scene.Editor().StartEdit(scene.shape, 0);
        scene.Editor().SetSnapLayer(&scene.snap);
        scene.Editor().SetSnapKind(c.mode);
        const QPoint release = Px(c.target.X, c.target.Y) + c.offset;
        scene.Drag(Px(500, 500), release);
        const TGIS_Point landed = scene.Points()[2];
        if (c.snaps) {
            ExpectPoint(landed, c.target.X, c.target.Y);
        } else {
            // Without a snap the vertex lands where the button was released, turned back from
            // pixels to map units. For the second case the release is pixel (580, 300), which is
            // map (580, 300).
            ExpectPoint(landed, release.x(), kHeight - release.y());
        }
    }
}

TEST(Editor, UndoAndRedoAreExactAndANewEditEmptiesTheRedoList)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    const TGIS_Point oldPoint = GisPoint(100, 500);
    scene.Editor().MovePoint(2, GisPoint(123.456789, 487.654321));
    // 0.1 + 0.2 has no exact binary form and 1e-7 is tiny beside the other coordinates. An undo
    // that added back a difference instead of restoring stored values could end a few bits off.
    scene.Editor().MovePoint(2, GisPoint(0.1 + 0.2, 1e-7));
    ASSERT_TRUE(scene.Editor().CanUndo());
    scene.Editor().Undo();
    ExpectPoint(scene.Points()[1], 123.456789, 487.654321);
    scene.Editor().Undo();
    // Compared exactly, since ExpectPoint would let a small rounding error pass.
    EXPECT_EQ(scene.Points()[1].X, oldPoint.X);
    EXPECT_EQ(scene.Points()[1].Y, oldPoint.Y);
    EXPECT_FALSE(scene.Editor().CanUndo());
    ExpectPoint(scene.shape->GetPoint(0, 1), 100, 500);
    scene.Editor().Redo();
    ExpectPoint(scene.Points()[1], 123.456789, 487.654321);
    EXPECT_TRUE(scene.Editor().CanRedo());
    // One redo is still waiting here, after two undos and one redo, so the list really has
    // something to lose.
    scene.Editor().MovePoint(4, GisPoint(480, 120));
    EXPECT_FALSE(scene.Editor().CanRedo()) << "a new edit empties the redo list";

    // Vertex numbers outside the part are ignored.
    const std::vector<TGIS_Point> before = scene.Points();
    // The part has vertices 1 to 4, so 0 and 5 are the first numbers outside on either side.
    // Number 5 would be the closing point in the stored ring, which must not be movable on its
    // own.
    scene.Editor().MovePoint(0, GisPoint(1, 1));
    scene.Editor().MovePoint(5, GisPoint(1, 1));
    EXPECT_EQ(scene.Points().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        ExpectPoint(scene.Points()[i], before[i].X, before[i].Y);
}

// While a walk of the layer (a save, an export) lets events run, the
// user's gestures, moves and undo reach nothing: the walk would write a
// shape changed half way. Once it is over they work again.
TEST(Editor, NothingChangesTheShapeWhileAWalkOfItsLayerLetsEventsRun)
{
    EditScene scene;
    scene.Editor().StartEdit(&scene.layer, scene.shape->Uid, 0);
    // This gives the undo list one entry, so that the Undo inside the walk step has something it
    // could wrongly take back.
    scene.Editor().MovePoint(2, GisPoint(120, 480));
    ASSERT_TRUE(scene.Editor().CanUndo());
    // Reads the shape itself rather than the editor's points, as the shape is what a walk would
    // write.
    const auto shapeNow = [&] {
        std::vector<std::pair<double, double>> v;
        for (int i = 0; i < scene.shape->GetPartSize(0); ++i)
            v.emplace_back(scene.shape->GetPoint(0, i).X, scene.shape->GetPoint(0, i).Y);
        return v;
    };
    const auto before = shapeNow();
    {
        // The layer counts as being walked for as long as this object lives, so the closing brace
        // of the block ends the walk step.
        const TGIS_WalkStep step(scene.layer);
        // Outside a step these gestures would move vertex 3, delete the current vertex 2 and
        // insert a vertex into the top edge; the two calls after them would move a vertex and
        // undo.
        scene.Drag(Px(500, 500), Px(540, 520));
        scene.Click(Px(120, 480));
        scene.Click(Px(300, 500), Qt::NoModifier);
        scene.Editor().MovePoint(3, GisPoint(450, 450));
        scene.Editor().Undo();
        EXPECT_EQ(shapeNow(), before);
        // An undo list that still has its one entry, together with an empty redo list, shows that
        // the Undo was refused and did not just happen to leave the shape equal.
        EXPECT_EQ(scene.Editor().UndoList().size(), 1u);
        EXPECT_FALSE(scene.Editor().CanRedo());
    }
    scene.Editor().Undo();
    ExpectPoint(scene.shape->GetPoint(0, 1), 100, 500);
    scene.Drag(Px(500, 500), Px(540, 520));
    ExpectPoint(scene.shape->GetPoint(0, 2), 540, 520);
}

// A drag with one end in a walk step of the layer and the other outside it
// moves nothing: a press in the step would otherwise move the vertex at a
// release once the walk is over, a release in it while the walk writes.
TEST(Editor, ADragWithOneEndInAWalkStepMovesNothing)
{
    for (const bool pressInStep : {true, false}) {
        SCOPED_TRACE(pressInStep ? "pressed in the step" : "released in the step");
        EditScene scene;
        scene.Editor().StartEdit(&scene.layer, scene.shape->Uid, 0);
        const QPoint from = Px(500, 500), to = Px(540, 520);
        // An optional lets the step begin or end between two events of the same drag, which a
        // plain scope around the gesture could not do. For the same reason the mouse events are
        // sent one by one here instead of through Drag.
        std::optional<TGIS_WalkStep> step;
        if (pressInStep)
            step.emplace(scene.layer);
        QTest::mousePress(scene.View(), Qt::LeftButton, {}, from);
        QTest::mouseMove(scene.View(), (from + to) / 2);
        if (pressInStep)
            step.reset();
        else
            step.emplace(scene.layer);
        QTest::mouseMove(scene.View(), to);
        QTest::mouseRelease(scene.View(), Qt::LeftButton, {}, to);
        // Ends the step in the round that began it halfway; in the other round the optional is
        // already empty and this does nothing. The last drag below needs the step to be over.
        step.reset();
        ExpectPoint(scene.shape->GetPoint(0, 2), 500, 500);
        EXPECT_FALSE(scene.Editor().CanUndo());
        // The next drag, all of it outside a step, moves the vertex.
        scene.Drag(from, to);
        ExpectPoint(scene.shape->GetPoint(0, 2), 540, 520);
    }
}

// A click beside a vertex, too far to pick it but near enough to snap to
// it: the new point would lie on that vertex. It adds nothing, so that no
// undo step can later take away the vertex beside it.
TEST(Editor, APointSnappedOntoItsNeighbourAddsNothingToUndo)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    // The click is 8 pixels from vertex (500, 500). No snapping layer is set, so the point it
    // snaps to belongs to the edited shape itself.
    scene.Click(Px(500, 508));
    EXPECT_EQ(scene.Points().size(), 4u);
    EXPECT_EQ(scene.shape->GetPartSize(0), 5);
    EXPECT_FALSE(scene.Editor().CanUndo());
    // Undo with an empty list has to be harmless; the point count afterwards shows whether a
    // vertex was lost.
    scene.Editor().Undo();
    EXPECT_EQ(scene.Points().size(), 4u) << "the undo took a vertex away";
}

// The first part's vertices as the shape holds them.
using Part = std::vector<std::pair<double, double>>;
// The closing point is included, so the scene's square gives five pairs. Comparing two Parts with
// == is exact, with no tolerance.
Part FirstPart(const TGIS_Shape& s)
{
    Part p;
    for (int i = 0; i < s.GetPartSize(0); ++i)
        p.emplace_back(s.GetPoint(0, i).X, s.GetPoint(0, i).Y);
    return p;
}

// A vertex moved onto the vertex beside it (by a call, or dragged and
// snapped onto it, as the edited shape is itself a snapping target) folds
// into that vertex: the part has one vertex less, and undo brings back
// exactly the part as it was, the ring's closing neighbour too.
TEST(Editor, AVertexMovedOntoItsNeighbourIsTakenBackExactly)
{
    struct Case {
        const char* what;
        int vertex;       // moved, from 1
        TGIS_Point onto;  // its neighbour
        bool drag;
    };
    // In the third case vertex 1 lands on vertex 4. They lie at opposite ends of the list and are
    // neighbours only because the ring closes between them.
    const Case cases[] = {
        {"onto the next vertex by a call", 2, GisPoint(500, 500), false},
        {"onto the previous vertex by a call", 3, GisPoint(100, 500), false},
        {"the first onto the last, across the ring's closing", 1, GisPoint(500, 100), false},
        {"dragged and snapped onto the previous vertex", 2, GisPoint(100, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScene scene;
        scene.Editor().StartEdit(&scene.layer, scene.shape->Uid, 0);
        const Part before = FirstPart(*scene.shape);
        ASSERT_EQ(before.size(), 5u);
        if (c.drag) {
            const TGIS_Point from = scene.Points()[static_cast<std::size_t>(c.vertex - 1)];
            // The release is 8 units right and 6 up from the target, 10 pixels in all, so the
            // vertex reaches the target only if it snaps.
            scene.Drag(Px(from.X, from.Y), Px(c.onto.X + 8, c.onto.Y + 6));
        } else {
            scene.Editor().MovePoint(c.vertex, c.onto);
        }
        const Part moved = FirstPart(*scene.shape);
        // Three vertices and the closing point are left. In the first case the ring becomes (100,
        // 100), (500, 500), (500, 100) and (100, 100) again.
        EXPECT_EQ(moved.size(), 4u) << "the vertex folds into its neighbour";
        EXPECT_EQ(scene.Points().size(), 3u);
        ASSERT_EQ(scene.Editor().UndoList().size(), 1u);
        scene.Editor().Undo();
        EXPECT_EQ(FirstPart(*scene.shape), before);
        EXPECT_EQ(scene.Points().size(), 4u);
        scene.Editor().Redo();
        EXPECT_EQ(FirstPart(*scene.shape), moved);
        // The second undo checks that redo put back an entry that can itself be undone exactly.
        scene.Editor().Undo();
        EXPECT_EQ(FirstPart(*scene.shape), before);
    }
}

// A line has no closing neighbour: its first vertex put on its last (or
// the last on the first) closes the line and is a move, the line keeps
// every vertex and undo takes back that move; only a vertex beside the
// one it lands on folds into it.
TEST(Editor, ALinesEndMovedOntoItsOtherEndIsAMoveNotADelete)
{
    const Part before = {{150, 200}, {350, 200}, {350, 400}, {200, 350}};
    struct Case {
        const char* what;
        int vertex; // moved, from 1
        std::pair<double, double> onto;
        bool drag;
        bool folds;
    };
    const Case cases[] = {
        {"the first onto the last by a call", 1, before.back(), false, false},
        {"the last onto the first by a call", 4, before.front(), false, false},
        {"the first dragged and snapped onto the last", 1, before.back(), true, false},
        {"the last dragged and snapped onto the first", 4, before.front(), true, false},
        {"the second onto the first beside it", 2, before.front(), false, true},
        {"the last onto the one beside it", 4, before[2], false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScene scene;
        TGIS_Shape* arc = scene.layer.CreateShape(gisShapeTypeArc);
        arc->AddPart();
        for (const auto& [x, y] : before)
            arc->AddPoint(GisPoint(x, y));
        scene.Editor().StartEdit(&scene.layer, arc->Uid, 0);
        ASSERT_EQ(FirstPart(*arc), before);
        const TGIS_Point onto = GisPoint(c.onto.first, c.onto.second);
        if (c.drag) {
            const TGIS_Point from = scene.Points()[static_cast<std::size_t>(c.vertex - 1)];
            scene.Drag(Px(from.X, from.Y), Px(onto.X + 8, onto.Y + 6));
        } else {
            scene.Editor().MovePoint(c.vertex, onto);
        }
        // The expected line is worked out apart from the editor. A fold removes the moved vertex
        // and keeps its neighbour, so the second onto the first leaves (150, 200), (350, 400),
        // (200, 350); a plain move replaces the one pair.
        Part expected = before;
        if (c.folds)
            expected.erase(expected.begin() + (c.vertex - 1));
        else
            expected[static_cast<std::size_t>(c.vertex - 1)] = c.onto;
        const Part moved = FirstPart(*arc);
        EXPECT_EQ(moved, expected);
        // A line hides no closing point, so the editor's points and the stored part have the same
        // size, unlike for a polygon.
        EXPECT_EQ(scene.Points().size(), expected.size());
        ASSERT_EQ(scene.Editor().UndoList().size(), 1u);
        scene.Editor().Undo();
        EXPECT_EQ(FirstPart(*arc), before);
        scene.Editor().Redo();
        EXPECT_EQ(FirstPart(*arc), moved);
        scene.Editor().Undo();
        EXPECT_EQ(FirstPart(*arc), before);
    }
}

TEST(Editor, UndoingTheOnlyAddedPointLeavesNoCurrentVertex)
{
    EditScene scene;
    TGIS_Shape* line = scene.layer.CreateShape(gisShapeTypeArc);
    line->AddPart();
    // Editing may start on a part without points. The click then adds the first one, and undoing
    // it has to bring the current vertex to -1, as no index is valid in an empty part.
    scene.Editor().StartEdit(line, 0);
    EXPECT_TRUE(scene.Points().empty());
    scene.Click(Px(300, 50));
    ASSERT_EQ(scene.Points().size(), 1u);
    scene.Editor().Undo();
    EXPECT_TRUE(scene.Points().empty());
    EXPECT_EQ(scene.Editor().GetPointNo(), -1);
    scene.Editor().Redo();
    ASSERT_EQ(scene.Points().size(), 1u);
    EXPECT_EQ(scene.Editor().GetPointNo(), 0);
}

TEST(Editor, AnEmptiedPartDeletesTheShapeAndEndsEditing)
{
    EditScene scene;
    scene.Editor().StartEdit(&scene.layer, scene.shape->Uid, 0);
    // The uid is kept because GetUid gives -1 once editing ends, and because the shape pointer may
    // no longer be usable after the shape is deleted.
    const std::int32_t uid = scene.Editor().GetUid();
    EXPECT_EQ(uid, scene.shape->Uid);
    scene.Editor().DropEditedPart = true;
    // The move itself does not matter: it triggers the write back, which is where DropEditedPart
    // takes effect. The square has a single part, so dropping it empties the shape.
    scene.Editor().MovePoint(1, GisPoint(110, 110));
    EXPECT_FALSE(scene.Editor().Editing());
    EXPECT_EQ(scene.Editor().GetUid(), -1);
    // Either outcome is accepted: the layer no longer finds the shape, or finds it marked as
    // deleted.
    EXPECT_TRUE(scene.layer.GetShape(uid) == nullptr || scene.layer.GetShape(uid)->IsDeleted);
}

TEST(Editor, TheMarksShowEachVertexAndTheCurrentOne)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    // Moving vertex 3 to where it already lies changes no coordinate but makes index 2 current.
    scene.Editor().MovePoint(3, GisPoint(500, 500)); // vertex 2 becomes current
    scene.wnd.SettlePaint();
    const QImage shown = scene.wnd.Shown();
    // Colours are held with red in the lowest byte, so the vertices are green and the current one
    // is red.
    const auto at = [&](double x, double y) { return drawingtest::Pixel(shown, int(x), kHeight - int(y)); };
    EXPECT_EQ(at(100, 100), 0x008000u);
    EXPECT_EQ(at(100, 500), 0x008000u);
    EXPECT_EQ(at(500, 100), 0x008000u);
    EXPECT_EQ(at(500, 500), 0x0000FFu) << "the current vertex";
    scene.Editor().EndEdit();
    scene.wnd.SettlePaint();
    EXPECT_NE(drawingtest::Pixel(scene.wnd.Shown(), 100, 500), 0x008000u) << "gone after the edit";
}

TEST(Editor, BadInputIsRefusedAndStartsNothing)
{
    EditScene scene;
    scene.Editor().StartEdit(static_cast<TGIS_Shape*>(nullptr), 0);
    EXPECT_FALSE(scene.Editor().Editing());
    // The shape has one part, number 0, so 1 and -1 are just outside on either side. A null shape
    // is passed over quietly, while a wrong part or an unknown uid throws.
    EXPECT_THROW(scene.Editor().StartEdit(scene.shape, 1), EGIS_Exception);
    EXPECT_THROW(scene.Editor().StartEdit(scene.shape, -1), EGIS_Exception);
    EXPECT_THROW(scene.Editor().StartEdit(&scene.layer, 999, 0), EGIS_Exception);
    EXPECT_FALSE(scene.Editor().Editing());
    EXPECT_EQ(scene.Editor().GetUid(), -1);

    scene.Editor().StartEdit(scene.shape, 0);
    scene.Editor().InsertMode = 4;
    try {
        // Called on the editor directly, so the exception comes straight to this try block and
        // need not cross Qt's event delivery, which does not support exceptions. FAIL returns from
        // the test if nothing was thrown.
        scene.Editor().MouseDown(GisIntPoint(10, 10), true);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "0002 Untested case");
    }
}

TEST(Editor, LayersLeavingTheViewerEndEditingOrStopSnapping)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    scene.Editor().SetSnapLayer(&scene.snap);
    // The snapping layer goes first, to show that losing it only clears the snap target; losing
    // the edited layer afterwards ends the edit.
    scene.wnd.DeleteLayer("snap");
    EXPECT_EQ(scene.Editor().SnapLayer(), nullptr);
    EXPECT_TRUE(scene.Editor().Editing());
    scene.wnd.DeleteLayer("areas");
    EXPECT_FALSE(scene.Editor().Editing());
    EXPECT_EQ(scene.Editor().Shape(), nullptr);

    EditScene closing;
    closing.Editor().StartEdit(closing.shape, 0);
    closing.wnd.Close();
    EXPECT_FALSE(closing.Editor().Editing());
}

// An edit saved to a shapefile of ogr2ogr reads back, by ogrinfo and
// shapely, as the vertices the edit left.
TEST(Editor, AnEditedShapefilePolygonSavesAsEdited)
{
    GuiFirst gui;
    testsupport::TempDir dir;
    const std::string shp = WriteAreasShapefile(dir);
    TestWnd wnd;
    ShowWindow(wnd);
    {
        // The layer lives in an inner block so that it is destroyed before the outside tools read
        // the file. ClearLayers takes it out of the window first, as the window outlives it.
        TGIS_LayerSHP layer;
        layer.Path = shp;
        wnd.AddLayer(&layer);
        wnd.SetVisibleExtent(GisExtent(0, 0, 1000, 750));
        wnd.Editor().StartEdit(&layer, 4, 0);
        const std::vector<TGIS_Point>& points = wnd.Editor().PointState().Points;
        ASSERT_EQ(points.size(), 3u);
        int moved = 0;
        // The order of the vertices in the file is not assumed: the one at (820, 480) is looked
        // up, and one is added because MovePoint counts from 1. A result of 0 means it was not
        // found.
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].X == 820 && points[i].Y == 480)
                moved = int(i) + 1;
        ASSERT_GT(moved, 0);
        wnd.Editor().MovePoint(moved, GisPoint(830, 500));
        wnd.Editor().EndEdit();
        layer.SaveData();
        wnd.ClearLayers();
    }
    std::string out, err;
    ASSERT_EQ(testsupport::Run("ogrinfo -q -al " + testsupport::ShellQuote(shp), &out, &err), 0) << err;
    EXPECT_NE(out.find("830 500"), std::string::npos) << out;
    EXPECT_EQ(out.find("820 480"), std::string::npos) << out;
    const std::string script = dir.file("check.py");
    // Uid 4 in the layer is record 3 here, as the reader counts from 0. The corners are compared
    // as sets, so neither the starting vertex nor the direction of the ring matters, and the
    // record count shows that no shape was added or lost.
    testsupport::WriteFile(script, R"(
import sys, shapefile
from shapely.geometry import shape, Polygon
r = shapefile.Reader(sys.argv[1])
g = shape(r.shape(3).__geo_interface__)
want = Polygon([(700, 320), (760, 300), (830, 500)])
same = set(g.exterior.coords) == set(want.exterior.coords)
print(g.is_valid, abs(g.area - want.area) < 1e-9, same, len(r))
)");
    ASSERT_EQ(testsupport::Run(testsupport::ShellQuote(testsupport::Python()) + " " + testsupport::ShellQuote(script) +
                                   " " + testsupport::ShellQuote(shp),
                               &out, &err),
              0)
        << err;
    EXPECT_EQ(out, "True True True 4\n");
}

} // namespace

namespace {

TEST(Editor, WithoutShowFastTheEditedLayerIsDimmedWhileEditing)
{
    EditScene scene;
    scene.layer.SetTransparency(80);
    // An editor without a viewer serves only to carry settings to the window's own editor. MinMove
    // arrives as -9, so a negative value is taken over unchanged.
    TGIS_Editor settings(nullptr);
    settings.ShowFast = false;
    settings.ShowPointsNumbers = false;
    settings.MinMove = -9;
    scene.wnd.SetEditor(settings);
    EXPECT_FALSE(scene.Editor().ShowFast);
    EXPECT_FALSE(scene.Editor().ShowPointsNumbers);
    EXPECT_EQ(scene.Editor().MinMove, -9);
    scene.Editor().StartEdit(scene.shape, 0);
    EXPECT_EQ(scene.layer.Transparency(), 60);
    scene.Editor().EndEdit();
    // The end of the edit has to bring back the layer's own value of 80, not leave the dimmed 60.
    EXPECT_EQ(scene.layer.Transparency(), 80);
}

TEST(Editor, WithAutoCenterEachReleaseMovesTheMapAsFarAsTheLast)
{
    EditScene scene;
    scene.wnd.AutoCenter = true;
    scene.Editor().StartEdit(scene.shape, 0);
    const TGIS_Extent before = scene.wnd.GetVisibleExtent();
    scene.Click(Px(300, 50));
    EXPECT_TRUE(SameExtent(scene.wnd.GetVisibleExtent(), before, 1e-9)) << "the first release only remembers";
    // The map has not moved yet, so Px still fits. The step from (300, 50) to (340, 30) is (40,
    // -20), and the visible extent shifts by just that; after this Px no longer matches the view.
    scene.Click(Px(340, 30));
    const TGIS_Extent after = scene.wnd.GetVisibleExtent();
    EXPECT_NEAR(after.XMin - before.XMin, 40, 1e-9);
    EXPECT_NEAR(after.YMin - before.YMin, -20, 1e-9);
}

} // namespace

namespace {

TEST(Editor, DeleteShapeDeletesTheEditedShapeAndEndsEditing)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    const std::int32_t uid = scene.shape->Uid;
    scene.Editor().DeleteShape();
    EXPECT_FALSE(scene.Editor().Editing());
    EXPECT_EQ(scene.Editor().GetUid(), -1);
    EXPECT_TRUE(scene.layer.GetShape(uid) == nullptr || scene.layer.GetShape(uid)->IsDeleted);
    scene.Editor().DeleteShape(); // idle: nothing
}

TEST(Editor, ANewPartStartsAtTheNextWriteBackAndIsEditedFromThen)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    scene.Editor().NewPartPending = true;
    scene.Editor().NewPartPoint = GisPoint(700, 50);
    // The vertex stays where it is; the call is made for its write back, which turns the pending
    // point into part 1 and switches the editing to it.
    scene.Editor().MovePoint(1, GisPoint(100, 100));
    EXPECT_FALSE(scene.Editor().NewPartPending);
    EXPECT_EQ(scene.shape->GetNumParts(), 2);
    EXPECT_EQ(scene.Editor().EditedPart(), 1);
    ASSERT_EQ(scene.Points().size(), 1u);
    ExpectPoint(scene.Points()[0], 700, 50);
}

// With ShowTracking the other shapes of the edited layer show their
// vertices (yellow) for snapping by eye; without it they do not.
TEST(Editor, TrackingShowsTheVerticesOfTheLayersOtherShapes)
{
    for (bool tracking : {true, false}) {
        EditScene scene;
        EditScene::Polygon(scene.layer, {GisPoint(600, 400), GisPoint(600, 550), GisPoint(750, 550)});
        scene.Editor().ShowTracking = tracking;
        scene.Editor().StartEdit(scene.shape, 0);
        // The second polygon was added after the scene had painted, so the map has to be drawn
        // again before the pixels are read.
        scene.wnd.InvalidateAll();
        scene.wnd.SettlePaint();
        const QImage shown = scene.wnd.Shown();
        EXPECT_EQ(drawingtest::Pixel(shown, 600, kHeight - 400) == 0x00FFFFu, tracking);
        EXPECT_EQ(drawingtest::Pixel(shown, 750, kHeight - 550) == 0x00FFFFu, tracking);
    }
}

} // namespace

namespace {

// The end of an edit repairs the shape: a ring dragged across itself comes
// out as two rings.
TEST(Editor, EndingAnEditRepairsTheShape)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    // (100,100) (100,500) (500,100) (500,500): a bow tie, the last two
    // vertices swapped by way of a third place.
    scene.Editor().MovePoint(3, GisPoint(500, 0));
    // Moving vertex 3 straight to (500, 100) would put it on vertex 4 and fold the two together,
    // hence the detour by (500, 0) until vertex 4 has left that corner.
    scene.Editor().MovePoint(4, GisPoint(500, 500));
    scene.Editor().MovePoint(3, GisPoint(500, 100));
    ASSERT_EQ(scene.Points().size(), 4u);
    EXPECT_EQ(scene.shape->GetNumParts(), 1);
    scene.Editor().EndEdit();
    EXPECT_EQ(scene.shape->GetNumParts(), 2);
    // The crossing edges meet at (300, 300) and leave two triangles, each with a base of 400 and a
    // height of 200, so 40000 each and 80000 together.
    EXPECT_NEAR(scene.shape->GetArea(), 2 * 0.5 * 400 * 200, 1e-6);
}

// A repair that fails still ends the edit, and then reports its error.
TEST(Editor, AFailedRepairStillEndsEditing)
{
    EditScene scene;
    scene.Editor().StartEdit(scene.shape, 0);
    // A coordinate that is not a number is accepted by the move and makes the repair in EndEdit
    // fail.
    scene.Editor().MovePoint(2, GisPoint(std::numeric_limits<double>::quiet_NaN(), 300));
    const int before = scene.changes;
    EXPECT_THROW(scene.Editor().EndEdit(), EGIS_Exception);
    EXPECT_FALSE(scene.Editor().Editing());
    EXPECT_EQ(scene.Editor().GetUid(), -1);
    EXPECT_EQ(scene.Editor().Shape(), nullptr);
    EXPECT_FALSE(scene.Editor().CanUndo());
    // The end of the edit is reported exactly once, even though EndEdit leaves by an exception.
    EXPECT_EQ(scene.changes, before + 1);
}

} // namespace
