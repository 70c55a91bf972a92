#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernel/gdi.h"
#include "kernel/labels_area.h"
#include "kernel/drawing_fixture.h"

namespace {

class FakeLabelsViewer : public TGIS_LabelsViewer {
public:
    bool full = false;
    bool incremental = false;
    TGIS_Extent visible = GisExtent(0, 0, 100, 100);
    double zoom = 1; // pixels per map unit: half a pixel is 0.5 map units

    bool FullPaint() override { return full; }
    bool IncrementalPainting() override { return incremental; }
    TGIS_Extent GetVisibleExtent() override { return visible; }
    double Zoom() override { return zoom; }
};

struct AllocCase {
    const char* name;
    TGIS_Extent second;
    bool accepted;
    size_t occupied;
};

TEST(LabelsArea, SecondLabelAgainstFirst)
{
    const TGIS_Extent first = GisExtent(10, 10, 20, 15);
    const AllocCase cases[] = {
        {"apart", GisExtent(30, 30, 40, 35), true, 2},
        {"touching right edge", GisExtent(20, 10, 30, 15), false, 1},
        {"touching corner", GisExtent(20, 15, 25, 20), false, 1},
        {"overlapping", GisExtent(15, 12, 25, 17), false, 1},
        {"same extent", first, true, 1},
        {"within half a pixel", GisExtent(10.5, 9.5, 20.4, 15.5), true, 1},
        {"beyond half a pixel on one side", GisExtent(10, 10, 20.6, 15), false, 1},
        {"inside the first", GisExtent(12, 11, 18, 14), false, 1},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLabelsViewer viewer;
        TGIS_LabelsArea area(&viewer);
        ASSERT_TRUE(area.Allocate(first));
        EXPECT_EQ(area.Allocate(c.second), c.accepted);
        EXPECT_EQ(area.Occupied().size(), c.occupied);
    }
}

TEST(LabelsArea, FirstOverlapDecides)
{
    // The first overlapping label in placement order decides, even when a
    // later one would have matched the extent exactly.
    FakeLabelsViewer viewer;
    TGIS_LabelsArea area(&viewer);
    ASSERT_TRUE(area.Allocate(GisExtent(0, 0, 10, 10)));
    ASSERT_TRUE(area.Allocate(GisExtent(11, 0, 21, 10)));
    EXPECT_FALSE(area.Allocate(GisExtent(10, 0, 21, 10)));
    // The zoom sets the tolerance: at 10 pixels per unit, 0.1 units is a pixel.
    viewer.zoom = 10;
    EXPECT_TRUE(area.Allocate(GisExtent(0.04, 0, 10, 10.04)));
    EXPECT_FALSE(area.Allocate(GisExtent(0.1, 0, 10, 10)));
}

TEST(LabelsArea, VisibleExtentRuleOnFullPaintOnly)
{
    const TGIS_Extent sticking = GisExtent(95, 50, 105, 55);
    const TGIS_Extent onBorder = GisExtent(90, 0, 100, 5);
    struct {
        bool full, incremental, accepted;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        FakeLabelsViewer viewer;
        viewer.full = c.full;
        viewer.incremental = c.incremental;
        TGIS_LabelsArea area(&viewer);
        EXPECT_EQ(area.Allocate(sticking), c.accepted) << c.full << c.incremental;
        EXPECT_TRUE(area.Allocate(onBorder));
    }
}

TEST(LabelsArea, CornersOfRotatedBox)
{
    FakeLabelsViewer viewer;
    TGIS_LabelsArea area(&viewer);
    // A box turned by 45 degrees: its bounding extent is 0..10 both ways.
    ASSERT_TRUE(area.AllocateCorners(GisPoint(5, 0), GisPoint(10, 5), GisPoint(5, 10), GisPoint(0, 5)));
    ASSERT_EQ(area.Occupied().size(), 1u);
    EXPECT_TRUE(GisIsSameExtent(area.Occupied()[0], GisExtent(0, 0, 10, 10)));
    EXPECT_FALSE(area.AllocateCorners(GisPoint(10, 10), GisPoint(12, 10), GisPoint(12, 12), GisPoint(10, 12)));
}

TEST(LabelsArea, DuplicatesIgnoreCaseAndResetFreesAll)
{
    FakeLabelsViewer viewer;
    TGIS_LabelsArea area(&viewer);
    area.AddText("Road");
    area.AddText("ROAD");
    EXPECT_TRUE(area.IsDuplicate("ROAD"));
    EXPECT_TRUE(area.IsDuplicate("road"));
    EXPECT_TRUE(area.IsDuplicate("Łódź") == false);
    area.AddText("Łódź");
    EXPECT_TRUE(area.IsDuplicate("ŁÓDŹ"));
    EXPECT_FALSE(area.IsDuplicate("Roads"));
    ASSERT_TRUE(area.Allocate(GisExtent(0, 0, 10, 10)));

    area.Reset();
    EXPECT_FALSE(area.IsDuplicate("Road"));
    EXPECT_TRUE(area.Occupied().empty());
    EXPECT_TRUE(area.Allocate(GisExtent(1, 1, 9, 9)));
}

TEST(LabelsArea, MeasureMatchesDrawnText)
{
    drawingtest::EnsureGui();
    QImage image = drawingtest::WhiteImage(300, 100);
    TGIS_GDI gdi(&image);
    gdi.Font.SetName(drawingtest::kFontName);
    gdi.Font.SetSize(12);
    gdi.Font.SetColor(0);

    QSize size;
    TGIS_LabelsArea::MeasureText(gdi, "Warszawa", QSize(280, 80), gisLabelAlignmentSingle, size);
    EXPECT_NEAR(size.width(), gdi.TextWidth("Warszawa"), 3);
    EXPECT_GT(size.height(), 0);

    // Left-justified text wraps into more lines within a narrow maximum.
    QSize wrapped;
    TGIS_LabelsArea::MeasureText(gdi, "Nowe Miasto", QSize(gdi.TextWidth("Miasto") + 2, 80),
                                 gisLabelAlignmentLeftJustify, wrapped);
    EXPECT_GE(wrapped.height(), 2 * size.height() - 2);

    QRect drawn;
    const QRect target(10, 10, size.width(), size.height());
    TGIS_LabelsArea::DrawText(gdi, "Warszawa", target, false, gisLabelAlignmentSingle, drawn);
    gdi.End();
    EXPECT_GT(drawingtest::CountNot(image, 0xFFFFFF, target.adjusted(-1, -1, 1, 1)), 10);
    // Nothing is drawn outside the measured box.
    EXPECT_EQ(drawingtest::CountNot(image, 0xFFFFFF),
              drawingtest::CountNot(image, 0xFFFFFF, target.adjusted(-2, -2, 2, 2)));
}

} // namespace

// The area keeps its extents by grid cell; whatever the sizes and places,
// it must answer as a plain search through every extent in the order of
// placement does, also when the same labels come again in a paint after a
// reset, which reuses its cells.
TEST(LabelsArea, AnswersAsAPlainSearchWouldForManyLabels)
{
    FakeLabelsViewer viewer;
    viewer.zoom = 4;
    TGIS_LabelsArea area(&viewer);
    std::vector<TGIS_Extent> placed;
    for (int paint = 0; paint < 2; ++paint) {
        SCOPED_TRACE(paint);
        area.Reset();
        placed.clear();
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> pos(-50, 150), size(0, 6), rare(0, 1);
        auto plain = [&](const TGIS_Extent& e) {
            for (const TGIS_Extent& r : placed)
                if (r.XMin <= e.XMax && r.XMax >= e.XMin && r.YMin <= e.YMax && r.YMax >= e.YMin)
                    return std::abs(e.XMin - r.XMin) <= 0.125 && std::abs(e.YMin - r.YMin) <= 0.125 &&
                           std::abs(e.XMax - r.XMax) <= 0.125 && std::abs(e.YMax - r.YMax) <= 0.125;
            placed.push_back(e);
            return true;
        };
        for (int i = 0; i < 3000; ++i) {
            TGIS_Extent e;
            if (i % 7 == 3 && !placed.empty()) {
                e = placed[std::size_t(i) % placed.size()]; // the same label again
                e.XMin += 0.1;
            } else {
                const double x = pos(gen), y = pos(gen);
                // Now and then a label far larger than the grid's cells.
                const double k = rare(gen) < 0.01 ? 40 : 1;
                e = GisExtent(x, y, x + k * size(gen), y + k * size(gen));
            }
            ASSERT_EQ(area.Allocate(e), plain(e)) << i;
        }
        EXPECT_EQ(area.Occupied().size(), placed.size());
    }
}

// A label refused before its size is known must be refused whatever size it
// turns out to have; one met again at its own place must not be. Known: one
// corner (neither size known), or the rows with the height and, beside the
// reference point, one side across (only the width unknown).
TEST(LabelsArea, SurelyRefusedOnlyWhereEverySizeIsRefused)
{
    FakeLabelsViewer viewer;
    viewer.zoom = 4;
    viewer.full = true;
    TGIS_LabelsArea area(&viewer);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> pos(-10, 110), size(0, 8);
    for (int i = 0; i < 400; ++i) {
        const double x = pos(gen), y = pos(gen);
        area.Allocate(GisExtent(x, y, x + size(gen), y + size(gen)));
    }
    ASSERT_GT(area.Occupied().size(), 50u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int refusedAtCorner = 0, refusedInRows = 0;
    for (int i = 0; i < 2000; ++i) {
        // Corners of placed labels now and then: the same label again.
        TGIS_Point q = GisPoint(pos(gen), pos(gen));
        const bool rows = i % 2 == 1;
        const int across = i % 3 - 1; // left, centred, right
        const bool up = i % 4 < 2;
        const double h = rows ? size(gen) : 0;
        if (i % 5 == 0) {
            const TGIS_Extent& r = area.Occupied()[std::size_t(i) % area.Occupied().size()];
            q = GisPoint(across < 0 ? r.XMax : r.XMin, up ? r.YMin : r.YMax);
        }
        if (!rows && across == 0)
            continue;
        TGIS_Extent within = GisExtent(q.X, up ? q.Y : q.Y - h, q.X, up ? q.Y + h : q.Y);
        TGIS_Extent known;
        known.XMin = across > 0 ? q.X : nan;
        known.XMax = across < 0 ? q.X : nan;
        known.YMin = rows || up ? within.YMin : nan;
        known.YMax = rows || !up ? within.YMax : nan;
        if (!area.IsSurelyRefused(within, known))
            continue;
        ++(rows ? refusedInRows : refusedAtCorner);
        for (int k = 0; k < 4; ++k) {
            const double w = k == 0 ? 0 : size(gen);
            const double lh = rows ? h : k == 0 ? 0 : size(gen);
            // A centred label holds the column anywhere across its width.
            const double left = across > 0 ? q.X : across < 0 ? q.X - w : q.X - w * (k / 4.0);
            const double bottom = up ? q.Y : q.Y - lh;
            TGIS_LabelsArea copy = area;
            EXPECT_FALSE(copy.Allocate(GisExtent(left, bottom, left + w, bottom + lh)))
                << i << " size " << w << " x " << lh << (rows ? " in known rows" : " at a corner");
        }
        if (i % 5 == 0 && across != 0 && !rows)
            ADD_FAILURE() << "a placed label's own corner is refused: " << i;
    }
    EXPECT_GT(refusedAtCorner, 50);
    EXPECT_GT(refusedInRows, 50);
}
