// Shapes drawing themselves into a viewer that paints into an image: fills
// with holes, lines with outlines, marker figures, labels, charts and
// selection, probed pixel by pixel.
#include "vector/shape_drawing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/drawing_fixture.h"
#include "kernel/labels_area.h"
#include "kernel/params.h"
#include "vector/drawing_viewer.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

using drawingtest::CountColor;
using drawingtest::CountNot;
using drawingtest::ImageViewer;
using drawingtest::Pixel;

namespace {

// Colours carry red in the lowest byte and blue in the highest, so 0x0000FF is red. kBlack is
// 0x010101 rather than 0; the bitmap test further down compares with 0 instead.
constexpr unsigned kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kBlack = 0x010101;

// Adds one part and leaves it open: the first point is not repeated at the end. Each further call
// on the same polygon adds another ring, and the tests use it for lines and points as well.
void Ring(TGIS_Shape* s, std::initializer_list<TGIS_Point> points)
{
    s->AddPart();
    for (const TGIS_Point& p : points)
        s->AddPoint(p);
}

TGIS_Shape* Square(TGIS_LayerVector& layer, double x0, double y0, double x1, double y1)
{
    TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
    Ring(s, {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0)});
    return s;
}

// One map unit is one pixel in the default view, and pixel rows count downwards: map y = 25 lies
// in row 75. Params gives the layer's own section, which the tests change after Show and before
// drawing.
struct Scene : drawingtest::LayerScene {
    Scene() : LayerScene("scene") {}
    TGIS_ParamsSectionVector& Params() { return *layer.GetParams(); }
};

} // namespace

TEST(ShapeDrawing, PolygonHolesAreCutAndIslandsFilledAgain)
{
    Scene scene;
    TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePolygon);
    // The outer ring, the hole and the island are three parts of one shape, nested in each other;
    // the hole runs in the opposite direction to the other two.
    Ring(s, {GisPoint(10, 10), GisPoint(10, 90), GisPoint(90, 90), GisPoint(90, 10)});
    Ring(s, {GisPoint(30, 30), GisPoint(70, 30), GisPoint(70, 70), GisPoint(30, 70)});
    Ring(s, {GisPoint(45, 45), GisPoint(45, 55), GisPoint(55, 55), GisPoint(55, 45)});
    scene.Show();
    TGIS_ParamsArea& area = *scene.Params().GetArea();
    area.SetColor(kRed);
    area.SetOutlineColor(kBlue);
    // Negative sizes are in pixels, so the outline is one pixel wide; positive ones are in twips.
    area.SetOutlineWidth(-1);
    s->Draw();

    struct Probe {
        int x, y;
        unsigned color;
    } probes[] = {
        {20, 50, kRed},   // between the outer ring and the hole
        {35, 50, kWhite}, // inside the hole
        {50, 50, kRed},   // on the island inside the hole
        {5, 5, kWhite},   // outside
        {10, 50, kBlue},  // on the outer ring's outline
        {30, 50, kBlue},  // on the hole's outline
    };
    for (const Probe& p : probes)
        EXPECT_EQ(scene.At(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST(ShapeDrawing, RingsCombinedInPairsCoverWhatRingsCombinedOneByOneCover)
{
    // Rings in the form GisRingsRegion takes them: all points in one run, with the number of
    // points of each ring beside it. Both vectors must grow together, which Add sees to.
    struct Rings {
        std::vector<QPoint> points;
        std::vector<int> counts;
        void Add(std::vector<QPoint> ring)
        {
            counts.push_back(static_cast<int>(ring.size()));
            points.insert(points.end(), ring.begin(), ring.end());
        }
        // Closes the ring by repeating its first corner, so each square has five points. All
        // squares run the same way round, so holes here are told by overlap and not by direction.
        void Square(int x0, int y0, int x1, int y1) { Add({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}); }
    };
    // A square with 3,000 small holes on a grid.
    Rings grid;
    grid.Square(0, 0, 1100, 1100);
    // Holes of 3 by 3 at steps of 20, in rows of 55. The last one, i = 2999, is in column 29 and
    // row 54 and spans y from 1090 to 1093, still inside the square of 1100.
    for (int i = 0; i < 3000; ++i)
        grid.Square(10 + 20 * (i % 55), 10 + 20 * (i / 55), 13 + 20 * (i % 55), 13 + 20 * (i / 55));
    // Parts of a multi-part polygon each with holes, one hole with an
    // island, one part across another, and rings too small to count.
    Rings parts;
    // Each part adds four rings: the outer square, two separate holes, and an island inside the
    // first hole. The parts start at x = 0, 300 and 600, so they leave gaps of 50.
    for (int k = 0; k < 3; ++k) {
        const int x = 300 * k;
        parts.Square(x, 0, x + 250, 250);
        parts.Square(x + 20, 20, x + 120, 120);
        parts.Square(x + 140, 140, x + 230, 230);
        parts.Square(x + 50, 50, x + 70, 70);
    }
    // Spans x from 200 to 400 and so overlaps both the first part, which ends at 250, and the
    // second, which starts at 300.
    parts.Square(200, 100, 400, 180);
    // A ring one pixel wide, and then one whose three points coincide and which encloses nothing.
    parts.Square(600, 600, 601, 601);
    parts.Add({{700, 700}, {700, 700}, {700, 700}});
    // Random rings, crossing themselves and each other.
    Rings random;
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> coord(0, 400);
    for (int r = 0; r < 200; ++r) {
        // Between 3 and 11 points a ring; r = 10 gives 3 + 1 = 4. These rings are not closed by a
        // repeated point, unlike the squares.
        std::vector<QPoint> ring(3 + r % 9);
        for (QPoint& p : ring)
            p = {coord(gen), coord(gen)};
        random.Add(ring);
    }
    for (const auto& [name, rings] : {std::pair<const char*, const Rings&>{"grid of holes", grid},
                                      {"parts with holes", parts},
                                      {"random rings", random}}) {
        SCOPED_TRACE(name);
        const auto count = static_cast<int>(rings.counts.size());
        // The plain way is the reference for the faster one. It must not be empty, or two empty
        // regions would count as agreement.
        const QRegion plain = GisRingsRegionPlain(rings.points.data(), rings.counts.data(), count);
        EXPECT_FALSE(plain.isEmpty());
        EXPECT_EQ(GisRingsRegion(rings.points.data(), rings.counts.data(), count), plain);
    }
    // A hole is cut, and an island in it filled again.
    EXPECT_FALSE(GisRingsRegion(parts.points.data(), parts.counts.data(), 4).contains(QPoint(30, 30)));
    // The count of 4 limits the call to the first part, that is its outer square, two holes and
    // island. The point (60, 60) lies on the island from 50 to 70.
    EXPECT_TRUE(GisRingsRegion(parts.points.data(), parts.counts.data(), 4).contains(QPoint(60, 60)));
    // With no rings the pointers may be null, and the result is an empty region.
    EXPECT_TRUE(GisRingsRegion(nullptr, nullptr, 0).isEmpty());
}

TEST(ShapeDrawing, HatchFillLeavesTheBackgroundBetweenLinesAndInHoles)
{
    Scene scene;
    TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePolygon);
    Ring(s, {GisPoint(10, 10), GisPoint(10, 90), GisPoint(90, 90), GisPoint(90, 10)});
    Ring(s, {GisPoint(30, 30), GisPoint(70, 30), GisPoint(70, 70), GisPoint(30, 70)});
    scene.Show();
    TGIS_ParamsArea& area = *scene.Params().GetArea();
    area.SetColor(kRed);
    area.SetPattern(bsCross);
    // Without an outline, each red pixel counted below comes from the hatch.
    area.SetOutlineWidth(0);
    s->Draw();
    const QImage& image = scene.viewer.Picture();
    // Columns 12 to 27 and rows 12 to 87, two pixels clear of the outer ring at 10 and the hole at
    // 30, so rounding at the edges does not disturb the counts.
    const QRect band(12, 12, 16, 76); // between the outer ring and the hole
    const int red = CountColor(image, kRed, band), white = CountColor(image, kWhite, band);
    // The band has 16 * 76 = 1216 pixels: more than 121 must be red and more than 608 white. A
    // solid fill fails the second check and a missing one the first.
    EXPECT_GT(red, band.width() * band.height() / 10);
    EXPECT_GT(white, band.width() * band.height() / 2);
    EXPECT_EQ(CountColor(image, kRed, QRect(32, 32, 36, 36)), 0) << "the hole stays clear";
    EXPECT_EQ(CountColor(image, kRed, QRect(0, 0, 9, 100)), 0) << "nothing outside";
}

TEST(ShapeDrawing, LineWithOutlineIsDrawnOverTheWiderOutline)
{
    Scene scene;
    TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypeArc);
    Ring(s, {GisPoint(10, 50), GisPoint(90, 50)});
    scene.Show();
    TGIS_ParamsLine& line = *scene.Params().GetLine();
    line.SetColor(kRed);
    // Five pixels wide and centred on row 50, so the line itself covers rows 48 to 52.
    line.SetWidth(-5);
    line.SetOutlineColor(kBlue);
    line.SetOutlineWidth(-3);
    s->Draw();
    EXPECT_EQ(scene.At(50, 50), kRed);
    EXPECT_EQ(scene.At(50, 48), kRed);
    // 5 + 2 * 3 pixels of outline: 11 pixels wide, the line's 5 in its middle.
    EXPECT_EQ(scene.At(50, 54), kBlue);
    // The outline reaches rows 45 to 55, three pixels on either side of the line, so rows 46 and
    // 54 are blue and row 58 is outside.
    EXPECT_EQ(scene.At(50, 46), kBlue);
    EXPECT_EQ(scene.At(50, 58), kWhite);
}

TEST(ShapeDrawing, MarkerFiguresByStyle)
{
    // A pixel that must be covered by the figure and one that must not. The pair is chosen to tell
    // the figure from its neighbours, not only to show that something was drawn.
    struct Case {
        TGIS_MarkerStyle style;
        QPoint filled;
        QPoint empty;
    } cases[] = {
        {gisMarkerStyleBox, {42, 42}, {38, 38}},           {gisMarkerStyleCircle, {50, 42}, {42, 42}},
        {gisMarkerStyleCross, {50, 42}, {44, 44}},         {gisMarkerStyleTriangleUp, {50, 44}, {42, 44}},
        {gisMarkerStyleTriangleDown, {50, 56}, {42, 56}},  {gisMarkerStyleTriangleLeft, {44, 50}, {44, 42}},
        {gisMarkerStyleTriangleRight, {56, 50}, {56, 42}}, {gisMarkerStyleDiagCross, {45, 45}, {50, 42}},
    };
    // The marker is 20 pixels wide around (50, 50) and so reaches from 40 to 60. The circle leaves
    // (42, 42) empty because that point is about 11.3 pixels from the centre, beyond its radius of
    // 10, while the box fills it.
    for (const Case& c : cases) {
        Scene scene;
        TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(50, 50));
        scene.Show();
        TGIS_ParamsMarker& m = *scene.Params().GetMarker();
        m.SetStyle(c.style);
        m.SetSize(-20);
        m.SetColor(kRed);
        m.SetOutlineWidth(0);
        s->Draw();
        EXPECT_EQ(scene.At(c.filled.x(), c.filled.y()), kRed) << int(c.style);
        EXPECT_EQ(scene.At(c.empty.x(), c.empty.y()), kWhite) << int(c.style);
    }
}

TEST(ShapeDrawing, MarkerOfSizeZeroDrawsNothingAlsoWhenSelected)
{
    Scene scene;
    TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePoint);
    s->AddPart();
    s->AddPoint(GisPoint(50, 50));
    // Selection normally adds to the viewer's selection region, so a size of zero has to stop that
    // as well as the painting.
    s->IsSelected = true;
    scene.Show();
    scene.Params().GetMarker()->SetSize(0);
    s->Draw();
    EXPECT_EQ(CountNot(scene.viewer.Picture(), kWhite), 0);
    // The region is optional: it must stay unset, not merely be empty.
    EXPECT_FALSE(scene.viewer.GetPaintGDI()->SelectionRegion.has_value());
}

TEST(ShapeDrawing, SelectedShapesAddTheirSelectionRegion)
{
    Scene scene;
    TGIS_Shape* poly = Square(scene.layer, 10, 10, 40, 40);
    TGIS_Shape* line = scene.layer.CreateShape(gisShapeTypeArc);
    Ring(line, {GisPoint(60, 50), GisPoint(90, 50)});
    poly->IsSelected = true;
    line->IsSelected = true;
    scene.Show();
    scene.Params().GetArea()->SetColor(kRed);
    poly->Draw();
    line->Draw();
    // Both shapes are drawn before the region is looked at, so it must have gathered them rather
    // than kept only the last one.
    const TGIS_Region& outer = scene.viewer.GetPaintGDI()->SelectionRegion;
    // Must be an assertion, because the checks below reach through the optional.
    ASSERT_TRUE(outer.has_value());
    // The polygon's left edge is at x = 10 and its map y from 10 to 40 falls in rows 60 to 90, so
    // row 75 is halfway along that edge.
    EXPECT_TRUE(outer->contains(QPoint(10, 75))) << "the polygon's outline";
    EXPECT_TRUE(outer->contains(QPoint(75, 50))) << "the line";
    EXPECT_FALSE(outer->contains(QPoint(75, 20)));
}

TEST(ShapeDrawing, ScreenPointsOfADenseLineStayBelowTheDeviceLimit)
{
    Scene scene;
    TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypeArc);
    s->AddPart();
    // The line zigzags between y = 0 and 0.1 and runs to x = 99.9, ten times the width of the
    // extent set below. Neighbouring vertices fall on different pixels, so dropping equal points
    // alone would not shorten it.
    for (int i = 0; i < 1000; ++i)
        s->AddPoint(GisPoint(i * 0.1, (i % 2) * 0.1));
    scene.Show();
    scene.viewer.SetVisibleExtent(GisExtent(0, 0, 10, 10)); // ten pixels a unit: one pixel a vertex
    TGIS_DrawState st;
    ASSERT_TRUE(GisDrawStateOf(*s, st));
    int count = 0;
    // The call reports through count how many screen points it prepared, which may be fewer than
    // the part's 1000 vertices.
    ASSERT_TRUE(GisPreparePartScreenPoints(*s, st, 0, 0, count));
    EXPECT_LT(count, GisMaxScreenPoints);
    const std::vector<QPoint>& pts = *st.ScreenPoints;
    EXPECT_EQ(pts[0], st.ToScreen(0, 0));
    // The last vertex, i = 999, is odd and so lies at (99.9, 0.1). Both ends of the line must
    // survive however many points between them are dropped.
    EXPECT_EQ(pts[std::size_t(count - 1)], st.ToScreen(99.9, 0.1));
}

TEST(ShapeDrawing, LabelsTakeTheirPlaceOnceAndRefuseOverlapsAndDuplicates)
{
    Scene scene;
    auto point = [&](double x, double y) {
        TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(x, y));
        return s;
    };
    // Two points at the very same place and a third 4 pixels to the right and 2 up, close enough
    // for its label to overlap theirs.
    TGIS_Shape* a = point(30, 50);
    TGIS_Shape* same = point(30, 50);
    TGIS_Shape* near = point(34, 52);
    scene.Show();
    TGIS_ParamsLabel& l = *scene.Params().GetLabel();
    l.SetValue("WW");
    l.Font.Name = drawingtest::kFontName;
    l.Font.Size = 10;
    l.Font.Color = kBlack;
    l.SetColor(kWhite);
    l.SetPattern(bsClear);
    // Only one position is allowed, so a label that finds it taken has no other place to go to.
    l.SetPosition(TGIS_LabelPositions{gisLabelPositionMiddleRight});
    scene.Params().GetMarker()->SetSize(-4);
    a->DrawLabel();
    const QImage& image = scene.viewer.Picture();
    EXPECT_GT(CountColor(image, kBlack, QRect(32, 40, 40, 20)), 0) << "text right of the point";
    EXPECT_EQ(CountColor(image, kBlack, QRect(0, 0, 29, 100)), 0) << "nothing left of it";
    EXPECT_EQ(scene.viewer.LabelsArea().Occupied().size(), 1u);

    // Clears the picture but not the places already taken, so the checks that follow see only the
    // newly drawn label.
    scene.viewer.Clear();
    near->DrawLabel();
    EXPECT_EQ(CountColor(scene.viewer.Picture(), kBlack), 0) << "an overlapping label is refused";
    same->DrawLabel();
    EXPECT_GT(CountColor(scene.viewer.Picture(), kBlack), 0) << "the very same place is granted again";
    // Granting the same place again does not record it a second time.
    EXPECT_EQ(scene.viewer.LabelsArea().Occupied().size(), 1u);

    // Without duplicates the text, not the place, decides.
    scene.viewer.LabelsArea().Reset();
    // Duplicates are now refused, and the allocator that refuses overlaps is off. All labels carry
    // the text "WW", so the second one fails on its text alone.
    l.SetDuplicates(false);
    l.SetAllocator(false);
    a->DrawLabel();
    scene.viewer.Clear();
    near->DrawLabel();
    EXPECT_EQ(CountColor(scene.viewer.Picture(), kBlack), 0);
}

// A label's smart size may come from a field: the leading whole number of
// its text (after blanks, with its sign), none for any other text.
TEST(ShapeDrawing, LabelSmartSizeFromAFieldReadsItsLeadingNumber)
{
    // The square spans 50 + 50 pixels; 2000 twips are 133 pixels.
    const struct {
        // The text stored in the size field, and whether the label must be placed. Text without a
        // leading number sets no size limit, so the label is placed.
        const char* text;
        bool placed;
    } cases[] = {
        {"", true},        {"x", true},
        {"20", true},      {"-2000", true},
        {"+-2000", true},  {"99999999999999999999", true},
        {"2000", false},   {" \t2000", false},
        {"+2000", false},  {"2000 twips", false},
        {"2000.5", false}, {"4294969296", false}, // beyond an int: cut to 2000
    };
    // Each case gets its own scene, so no place is taken beforehand and the count of occupied
    // places is exactly the outcome of one label.
    for (const auto& c : cases) {
        Scene scene;
        // Thirty characters wide, so that the 20-digit text is stored whole.
        scene.layer.AddField("S", gisFieldTypeString, 30, 0);
        TGIS_Shape* square = Square(scene.layer, 20, 20, 70, 70);
        square->SetField("S", c.text);
        scene.Show();
        TGIS_ParamsLabel& l = *scene.Params().GetLabel();
        l.SetValue("W");
        // A smart size of 2000 twips asks for more pixels than the square's 100 and the label is
        // refused; 20 twips is little more than one pixel and is granted. The value 4294969296 is
        // 2 to the power of 32 plus 2000, so cutting it to an int leaves 2000.
        l.SetSmartSizeField("S");
        square->DrawLabel();
        EXPECT_EQ(scene.viewer.LabelsArea().Occupied().size(), c.placed ? 1u : 0u) << '"' << c.text << '"';
    }
}

// Labels refused before their text is read or measured are exactly those
// that the full placement refuses. Compared with placement with the early
// refusal switched off, which takes the full way for every label; a second
// pass over the same shapes grants every placed label its place again. The
// texts of the odd cases lay out no line (a lone byte-order mark; under a
// justified alignment, a first letter wider than the label), start with a
// line break, or hold no plain ASCII at all.
TEST(ShapeDrawing, LabelsRefusedEarlyAreThoseTheFullPlacementRefuses)
{
    using P = TGIS_LabelPositions;
    const P all{gisLabelPositionUpLeft,     gisLabelPositionUpCenter,     gisLabelPositionUpRight,
                gisLabelPositionMiddleLeft, gisLabelPositionMiddleCenter, gisLabelPositionMiddleRight,
                gisLabelPositionDownLeft,   gisLabelPositionDownCenter,   gisLabelPositionDownRight};
    // One label setup to be drawn both ways. The defaults describe a single line of ordinary text
    // in the layer's usual size, so each case names only what differs.
    struct Case {
        const char* name;
        P positions;
        TGIS_LabelAlignment alignment = gisLabelAlignmentSingle;
        int width = 0, height = 0; // twips; 0 leaves the default
        bool oddTexts = false;
        // Labels of a number field (some left empty), known to be numbers
        // before they are read.
        TGIS_FieldType numbers = gisFieldTypeString;
    };
    // The cases vary the number of positions offered, the alignment, and sizes below what the text
    // needs: at 15 twips to the pixel, a height of 75 is 5 pixels and a width of 90 is 6.
    const std::vector<Case> cases = {
        {"up right", P{gisLabelPositionUpRight}},
        {"down left", P{gisLabelPositionDownLeft}},
        {"up left, down right", P{gisLabelPositionUpLeft, gisLabelPositionDownRight}},
        {"up right, middle centre", P{gisLabelPositionUpRight, gisLabelPositionMiddleCenter}},
        {"all", all},
        {"middle centre", P{gisLabelPositionMiddleCenter}},
        {"up centre, middle left", P{gisLabelPositionUpCenter, gisLabelPositionMiddleLeft}},
        {"up right, odd texts", P{gisLabelPositionUpRight}, gisLabelAlignmentSingle, 0, 0, true},
        {"all, odd texts", all, gisLabelAlignmentSingle, 0, 0, true},
        {"all, lower than a line", all, gisLabelAlignmentSingle, 0, 75},
        {"up right, lower than a line, odd texts", P{gisLabelPositionUpRight}, gisLabelAlignmentSingle, 0, 75, true},
        {"all, left justified, narrow, odd texts", all, gisLabelAlignmentLeftJustify, 90, 0, true},
        {"down centre, centred, lower than a line", P{gisLabelPositionDownCenter}, gisLabelAlignmentCenter, 0, 75},
        {"all, following, odd texts", all, gisLabelAlignmentFollow, 0, 0, true},
        {"all, numbers", all, gisLabelAlignmentSingle, 0, 0, false, gisFieldTypeNumber},
        {"up right, fractions, lower than a line", P{gisLabelPositionUpRight}, gisLabelAlignmentSingle, 0, 75, false,
         gisFieldTypeFloat},
        {"all, right justified, narrow, numbers", all, gisLabelAlignmentRightJustify, 90, 0, false, gisFieldTypeNumber},
    };
    // The places taken after the first pass, and the pictures of the first and second pass.
    struct Outcome {
        std::vector<TGIS_Extent> placed;
        QImage first, again;
    };
    const auto place = [](const Case& c, bool refusedEarly) {
        Scene scene;
        scene.layer.AddField("V", c.numbers, 10, c.numbers == gisFieldTypeFloat ? 2 : 0);
        // The fixed seed gives both runs of a case the same squares in the same order, so any
        // difference comes from the early refusal alone.
        std::mt19937 random(5);
        std::uniform_real_distribution<double> at(0, 96), side(1, 5);
        for (int i = 1; i <= 150; ++i) {
            const double x = at(random), y = at(random), w = side(random);
            std::string text = std::to_string(i);
            // Every fourth label is odd, and i % 16 picks which kind: 1 the byte-order mark, 5 a
            // text such as "WW5", 9 a line break before the number, and 13 the text without ASCII.
            if (c.oddTexts && i % 4 == 1)
                text = i % 16 == 1   ? "\xEF\xBB\xBF"
                       : i % 16 == 5 ? "WW" + text
                       : i % 16 == 9 ? "\n" + text
                                     : "\xC3\xA9\xC3\xA9";
            TGIS_Shape* square = Square(scene.layer, x, y, x + w, y + w);
            // Number fields get a number, not text, and every seventh shape (i = 3, 10, 17 and so
            // on) is left without a value to cover empty fields.
            if (c.numbers == gisFieldTypeString)
                square->SetField("V", Variant(text));
            else if (i % 7 != 3)
                square->SetField("V", Variant(c.numbers == gisFieldTypeFloat ? i * 1000.25 : i * 1000.0));
        }
        scene.Show();
        TGIS_ParamsLabel& l = *scene.Params().GetLabel();
        l.SetField("V");
        l.Font.Name = drawingtest::kFontName;
        l.Font.Size = 7;
        l.SetOutlineWidth(15);
        l.SetPosition(c.positions);
        l.SetAlignment(c.alignment);
        if (c.width != 0)
            l.SetWidth(c.width);
        if (c.height != 0)
            l.SetHeight(c.height);
        // A global switch that the drawing code reads, so it must be set before DrawLabels and put
        // back to true before returning, or later tests would run without the early refusal.
        GisLabelsRefusedEarly = refusedEarly;
        Outcome out;
        // Set before each of the two passes, so that the second one draws the labels again.
        scene.layer.LabelsPending = true;
        scene.layer.DrawLabels();
        out.placed = scene.viewer.LabelsArea().Occupied();
        // A copy of its own, because the viewer's picture is cleared and painted again below.
        out.first = scene.viewer.Picture().copy();
        // Wipes the picture while the occupied places stay, so the second pass has to get each
        // label its old place back.
        scene.viewer.Clear();
        scene.layer.LabelsPending = true;
        scene.layer.DrawLabels();
        out.again = scene.viewer.Picture().copy();
        GisLabelsRefusedEarly = true;
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome early = place(c, true), full = place(c, false);
        // Guards the comparison: with hardly any labels placed, or hardly any refused, the two
        // ways would agree without proving much.
        ASSERT_GT(full.placed.size(), 5u);
        ASSERT_LT(full.placed.size(), 100u) << "crowded enough to refuse most";
        // Must hold before the loop indexes both lists by the same number.
        ASSERT_EQ(early.placed.size(), full.placed.size());
        for (std::size_t i = 0; i < full.placed.size(); ++i) {
            // Compared exactly and not within a tolerance: the early refusal may save work but
            // must not shift a label at all.
            EXPECT_EQ(early.placed[i].XMin, full.placed[i].XMin) << i;
            EXPECT_EQ(early.placed[i].YMin, full.placed[i].YMin) << i;
            EXPECT_EQ(early.placed[i].XMax, full.placed[i].XMax) << i;
            EXPECT_EQ(early.placed[i].YMax, full.placed[i].YMax) << i;
        }
        EXPECT_TRUE(early.first == full.first);
        EXPECT_TRUE(early.again == early.first) << "every placed label is drawn again in its place";
        EXPECT_TRUE(full.again == full.first);
    }
}

TEST(ShapeDrawing, PieChartAtTheShapeCentre)
{
    Scene scene;
    TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypePoint);
    s->AddPart();
    s->AddPoint(GisPoint(50, 50));
    scene.Show();
    TGIS_ParamsChart& c = *scene.Params().GetChart();
    c.SetStyle(gisChartStylePie);
    c.SetSize(-40);
    // The last three values, 1, 1 and 2, add up to 4 and so give a quarter, a quarter and a half
    // of the circle.
    c.SetValues("0:0:1:1:2");
    s->DrawChart();
    // The pie is 40 pixels wide around (50, 50). This point is 8 right and 8 up, about 11.3 pixels
    // from the centre and well inside the radius of 20, in the middle of its slice.
    EXPECT_EQ(scene.At(58, 42), kRed) << "a quarter from twelve to three o'clock";
    EXPECT_EQ(scene.At(58, 58), kGreen) << "then a quarter to six o'clock";
    EXPECT_EQ(scene.At(40, 50), kBlue) << "then the left half";
}

TEST(ShapeDrawing, ArcLabelsFollowTheLineAboveItAndNeverUpsideDown)
{
    // The same line is digitized once in each direction, since the direction decides on which side
    // of it the text stands.
    for (const bool leftToRight : {true, false}) {
        Scene scene;
        TGIS_Shape* s = scene.layer.CreateShape(gisShapeTypeArc);
        if (leftToRight)
            Ring(s, {GisPoint(5, 50), GisPoint(95, 50)});
        else
            Ring(s, {GisPoint(95, 50), GisPoint(5, 50)});
        scene.Show();
        scene.viewer.SetFullPaint(true);
        TGIS_ParamsLabel& l = *scene.Params().GetLabel();
        l.SetValue("Road");
        l.SetAlignment(gisLabelAlignmentFollow);
        l.Font.Name = drawingtest::kFontName;
        l.Font.Size = 9;
        l.Font.Color = kBlack;
        l.SetColor(kBlack);
        scene.Params().GetLine()->SetWidth(-1);
        s->DrawLabel();
        const QImage& image = scene.viewer.Picture();
        // Rows 0 to 48 and rows 52 to 99; the rows next to the line at row 50 are left out of both
        // counts.
        const int above = CountColor(image, kBlack, QRect(0, 0, 100, 49));
        const int below = CountColor(image, kBlack, QRect(0, 52, 100, 48));
        // Drawn from left to right, the text stands wholly above the line; drawn from right to
        // left, wholly below it.
        if (leftToRight) {
            EXPECT_GT(above, 10);
            EXPECT_EQ(below, 0);
        } else {
            EXPECT_EQ(above, 0);
            EXPECT_GT(below, 10);
        }
    }
}

TEST(ShapeDrawing, DrawOnBitmapScalesTheShapeIntoTheBitmap)
{
    TGIS_ShapePolygon s;
    Ring(&s, {GisPoint(0, 0), GisPoint(0, 10), GisPoint(20, 10), GisPoint(20, 0)});
    QImage bitmap(44, 24, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled before anything is compared with white.
    bitmap.fill(Qt::white);
    TGIS_Point scale;
    // The margin of 2 is taken off both sides: (44 - 4) / 20 = 2 across and (24 - 4) / 10 = 2
    // down.
    s.DrawOnBitmap(bitmap, 2, scale);
    EXPECT_DOUBLE_EQ(scale.X, 2);
    EXPECT_DOUBLE_EQ(scale.Y, 2);
    EXPECT_EQ(Pixel(bitmap, 20, 12), 0u) << "filled black";
    EXPECT_EQ(Pixel(bitmap, 0, 0), kWhite) << "the margin stays";

    // A shape without height has no usable scale. Both factors come back as 0, replacing the 2
    // left in the variable by the call before.
    TGIS_ShapeArc flat;
    Ring(&flat, {GisPoint(0, 0), GisPoint(10, 0)});
    flat.DrawOnBitmap(bitmap, 2, scale);
    EXPECT_EQ(scale.X, 0);
    EXPECT_EQ(scale.Y, 0);
}

TEST(ShapeDrawing, FlashStylesHighlightThenSecondColours)
{
    TGIS_ParamsSectionVector section;
    // A width given as GIS_RENDER_SIZE becomes a fixed width of 3 pixels in the flash style.
    section.GetLine()->SetWidth(GIS_RENDER_SIZE);
    section.GetMarker()->SetSize(-2);
    GisSetFlashStyle(section, true, nullptr);
    EXPECT_EQ(section.GetLine()->GetWidth(), -3);
    // The marker grows by 3 pixels with each call: from 2 to 5 here and from 5 to 8 in the second
    // call, which works on the already changed section.
    EXPECT_EQ(section.GetMarker()->GetSize(), -5);
    EXPECT_EQ(section.GetArea()->GetColor(), 0x0000FFu);
    EXPECT_EQ(section.GetArea()->GetOutlineColor(), 0x00FFFFu);
    GisSetFlashStyle(section, false, nullptr);
    EXPECT_EQ(section.GetMarker()->GetSize(), -8);
    // The two colours change places: the area is filled red with a yellow outline in the first
    // style and filled yellow in the second.
    EXPECT_EQ(section.GetArea()->GetColor(), 0x00FFFFu);
    EXPECT_EQ(section.GetLine()->GetOutlineColor(), 0x0000FFu);
}

TEST(ShapeDrawing, LabelPositionEventMovesTheLabelAndStopsArcLabelsFollowingTheLine)
{
    struct Case {
        const char* name;
        TGIS_ShapeType type;
    };
    // The point is the plain case. The line shows that a position handler overrides the alignment
    // that would otherwise make its label follow it.
    for (const Case& c : {Case{"point", gisShapeTypePoint}, Case{"line", gisShapeTypeArc}}) {
        SCOPED_TRACE(c.name);
        Scene scene;
        TGIS_Shape* s = scene.layer.CreateShape(c.type);
        if (c.type == gisShapeTypePoint)
            Ring(s, {GisPoint(50, 50)});
        else
            Ring(s, {GisPoint(5, 50), GisPoint(95, 50)});
        scene.Show();
        scene.viewer.SetFullPaint(true);
        TGIS_ParamsLabel& l = *scene.Params().GetLabel();
        l.SetValue("WW");
        l.SetAlignment(gisLabelAlignmentFollow);
        l.Font.Name = drawingtest::kFontName;
        l.Font.Size = 9;
        l.Font.Color = kBlack;
        l.SetColor(kWhite);
        l.SetPattern(bsClear);
        l.SetPosition(TGIS_LabelPositions{gisLabelPositionMiddleRight});
        scene.Params().GetMarker()->SetSize(-4);
        scene.Params().GetLine()->SetWidth(-1);
        int calls = 0;
        QPoint offered;
        QSize size;
        // The size and the point arrive by reference. The handler notes what it was offered and
        // then writes its own point, which becomes the label's top left corner.
        scene.layer.OnLabelPosition = [&](TGIS_Viewer* viewer, TGIS_Shape* shape, QSize& sz, QPoint& point,
                                          TGIS_LabelPosition position) {
            ++calls;
            EXPECT_EQ(viewer, &scene.viewer);
            EXPECT_EQ(shape, s);
            EXPECT_EQ(position, gisLabelPositionMiddleRight);
            offered = point;
            size = sz;
            point = QPoint(2, 75);
        };
        s->DrawLabel();
        // Must be exactly one call, since the offered point and the size below are only filled in
        // by the handler.
        ASSERT_EQ(calls, 1) << "the base placement asks the application";
        EXPECT_GT(offered.x(), 50) << "it is offered the position's own place, right of the reference";
        EXPECT_GT(size.width(), 0);
        const QImage& image = scene.viewer.Picture();
        // Searches only the rectangle that starts at the handler's point and has the size it was
        // given, so a label shifted away from there is missed and the check fails.
        EXPECT_GT(CountColor(image, kBlack, QRect(2, 75, size.width(), size.height())), 0)
            << "the text stands where the application put it";
        EXPECT_EQ(CountColor(image, kBlack, QRect(0, 0, 100, 70)), 0) << "nowhere near the offered place";
    }
}

// A damaged coordinate far beyond the screen (one vertex at +-1e36, as a
// broken record may hold) is clipped before it becomes a pixel, in every
// drawing of every shape kind: what lies on the screen draws as the rest of
// the shape says, and nothing converts a double outside an int's range (the
// sanitizers stop the test at the first that did).
TEST(ShapeDrawing, AVertexFarBeyondTheScreenDrawsWhatIsOnIt)
{
    // Both signs are tried, so the clipping is tested at the left edge as well as at the right.
    for (const double far : {-1e36, 1e36}) {
        SCOPED_TRACE(far);
        // A square with a spike to the far vertex at mid-height: on the
        // screen the spike fills the band from the square to the edge.
        Scene area;
        TGIS_Shape* poly = area.layer.CreateShape(gisShapeTypePolygon);
        // The far vertex is inserted on the side it points to, between the two corners there, so
        // that the outline does not cross itself.
        if (far < 0)
            Ring(poly, {GisPoint(20, 20), GisPoint(80, 20), GisPoint(80, 80), GisPoint(20, 80), GisPoint(far, 50)});
        else
            Ring(poly, {GisPoint(20, 20), GisPoint(80, 20), GisPoint(far, 50), GisPoint(80, 80), GisPoint(20, 80)});
        // Selection makes Draw work out the selection region too, which has to clip the far vertex
        // as well.
        poly->IsSelected = true;
        area.Show();
        TGIS_ParamsArea& a = *area.Params().GetArea();
        a.SetColor(kRed);
        a.SetOutlineWidth(0);
        poly->Draw();
        // The column near the edge that the spike reaches, and the matching one on the other side
        // that must stay clear. The spike's edges are all but level on the screen, so it is still
        // about as high as the square there.
        const int spike = far < 0 ? 5 : 95, beyond = far < 0 ? 95 : 5;
        EXPECT_EQ(area.At(spike, 50), kRed);
        EXPECT_EQ(area.At(50, 50), kRed);
        EXPECT_EQ(area.At(beyond, 50), kWhite);
        EXPECT_EQ(area.At(50, 10), kWhite);
        // Hatched, labelled, charted and under edit.
        area.viewer.Clear();
        a.SetPattern(bsCross);
        poly->Draw();
        EXPECT_GT(CountColor(area.viewer.Picture(), kRed, QRect(spike - 3, 30, 6, 40)), 0);
        EXPECT_EQ(CountColor(area.viewer.Picture(), kRed, QRect(beyond - 3, 30, 6, 40)), 0);
        TGIS_ParamsLabel& l = *area.Params().GetLabel();
        l.SetValue("WW");
        l.Font.Name = drawingtest::kFontName;
        // The label, the chart and the editing marks below are not checked pixel by pixel; it is
        // enough that they get through the far coordinate.
        poly->DrawLabel();
        area.Params().GetChart()->SetValues("0:0:1:1:2");
        poly->DrawChart();
        TGIS_DrawState st;
        ASSERT_TRUE(GisDrawStateOf(*poly, st));
        st.Editor.Shape = poly;
        st.Editor.ShowPointsNumbers = true;
        // The index of the far vertex in its ring: last of five when it lies to the left, third
        // when it lies to the right.
        st.Editor.CurrentPoint = far < 0 ? 4 : 2;
        GisDrawShapeEditing(*poly, st);
        GisDrawVertexMarkers(*poly, st);

        // A line from the middle to the far vertex: drawn to the edge.
        Scene line;
        TGIS_Shape* arc = line.layer.CreateShape(gisShapeTypeArc);
        Ring(arc, {GisPoint(50, 50), GisPoint(far, 50)});
        arc->IsSelected = true;
        line.Show();
        TGIS_ParamsLine& p = *line.Params().GetLine();
        p.SetColor(kRed);
        p.SetWidth(-3);
        p.SetOutlineWidth(0);
        arc->Draw();
        // The line starts in the middle and runs to one edge only, so the column on the other side
        // stays white.
        EXPECT_EQ(line.At(spike, 50), kRed);
        EXPECT_EQ(line.At(beyond, 50), kWhite);
        TGIS_DrawState ls;
        ASSERT_TRUE(GisDrawStateOf(*arc, ls));
        // Called directly, so the placement of text along a line meets the far vertex whatever the
        // layer's label settings are.
        GisDrawArcLabel(*arc, *arc, 0, "WW", ls);
        ls.Editor.Shape = arc;
        GisDrawShapeEditing(*arc, ls);

        // A point there draws nothing, and one of two points draws alone.
        Scene points;
        TGIS_Shape* lone = points.layer.CreateShape(gisShapeTypePoint);
        lone->AddPart();
        // Far off in both directions, with opposite signs for x and y; the second shape below uses
        // the same sign for both.
        lone->AddPoint(GisPoint(far, -far));
        lone->IsSelected = true;
        TGIS_Shape* two = points.layer.CreateShape(gisShapeTypeMultiPoint);
        two->AddPart();
        two->AddPoint(GisPoint(30, 50));
        two->AddPoint(GisPoint(far, far));
        points.Show();
        TGIS_ParamsMarker& m = *points.Params().GetMarker();
        m.SetColor(kRed);
        m.SetSize(-10);
        m.SetPattern(bsCross);
        points.Params().GetLabel()->SetValue("WW");
        points.Params().GetChart()->SetValues("0:0:1:1:2");
        lone->Draw();
        lone->DrawLabel();
        lone->DrawChart();
        // Covers the marker, its selection, the label and the chart in one check, before the
        // second shape paints anything.
        EXPECT_EQ(CountNot(points.viewer.Picture(), kWhite), 0);
        two->Draw();
        // The marker of 10 pixels around (30, 50) is hatched, so the check asks for some red and
        // not for a particular pixel.
        EXPECT_GT(CountColor(points.viewer.Picture(), kRed, QRect(25, 45, 10, 10)), 0);
        // Nothing may show in columns 40 to 99, where a far point wrongly pulled back to the
        // screen's right edge would appear.
        EXPECT_EQ(CountColor(points.viewer.Picture(), kRed, QRect(40, 0, 60, 100)), 0);
        TGIS_DrawState ps;
        ASSERT_TRUE(GisDrawStateOf(*lone, ps));
        ps.Editor.Shape = lone;
        ps.Editor.CurrentPoint = 0;
        GisDrawShapeEditing(*lone, ps);
        GisDrawVertexMarkers(*two, ps);
    }
}
