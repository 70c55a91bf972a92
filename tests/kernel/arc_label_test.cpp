/*
 * Places and draws labels along polylines and checks them by the pixels left on a white image or
 * by the placement returned. A line is built as a list of points, thinned by
 * GisArcLabelScreenPoints and handed to T_arcLabel with a text and a style. Draw then needs a
 * device and a font, while Place works from a given text width and height, which lets the geometry
 * be tested without either. The line itself is not drawn, so the ink found is the label's.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/arc_label.h"
#include "kernel/drawing_fixture.h"

namespace {

// Gives steps + 1 points with both ends exact; steps must be above 0. Multiplying before dividing
// keeps rounding errors from adding up: 20 to 280 in 26 steps puts a point at every tenth pixel.
std::vector<QPoint> Line(QPoint from, QPoint to, int steps)
{
    std::vector<QPoint> pts;
    for (int k = 0; k <= steps; ++k)
        pts.push_back(from + (to - from) * k / steps);
    return pts;
}

TGIS_ArcLabelStyle Style()
{
    TGIS_ArcLabelStyle style;
    style.Font.Name = drawingtest::kFontName;
    style.Font.Size = 12;
    style.Font.Color = 0;
    style.Font.Style = 0;
    // The halo has the colour of the paper, so counting pixels that are not white finds the
    // letters alone.
    style.HaloColor = 0xFFFFFF;
    style.HalfLineWidth = 2;
    return style;
}

// Rows of the image holding text pixels: [first, last].
std::pair<int, int> InkRows(const QImage& image)
{
    // An image without ink gives {-1, -1}, so callers check the first row before using the pair.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (drawingtest::CountNot(image, 0xFFFFFF, QRect(0, y, image.width(), 1)) > 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

QImage DrawAlong(const std::vector<QPoint>& line, const TGIS_ArcLabelStyle& style, bool& drawn,
                 const std::string& text = "Main Street")
{
    drawingtest::EnsureGui();
    QImage image = drawingtest::WhiteImage(300, 200);
    TGIS_GDI gdi(&image);
    std::vector<QPoint> pts;
    GisArcLabelScreenPoints(line, pts);
    T_arcLabel label(pts, text, style);
    // The result goes out through the reference, as the return value is the image; End then
    // finishes the painting before the image is handed over.
    drawn = label.Draw(gdi);
    gdi.End();
    return image;
}

TEST(ArcLabel, SideOfTheLineFollowsItsDirection)
{
    // Seen along the line's direction the text stands on the left: above y = 100 when running
    // right, below it when running left. Centred text straddles the line either way.
    struct {
        const char* name;
        QPoint from, to;
        bool middle;
        bool above, below;
    } cases[] = {
        {"left to right", {20, 100}, {280, 100}, false, true, false},
        {"right to left", {280, 100}, {20, 100}, false, false, true},
        {"centred", {20, 100}, {280, 100}, true, true, true},
        {"centred right to left", {280, 100}, {20, 100}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGIS_ArcLabelStyle style = Style();
        style.MiddleCenter = c.middle;
        bool drawn = false;
        const QImage image = DrawAlong(Line(c.from, c.to, 26), style, drawn);
        ASSERT_TRUE(drawn);
        const auto [top, bottom] = InkRows(image);
        ASSERT_GE(top, 0);
        EXPECT_EQ(top < 100, c.above) << top;
        EXPECT_EQ(bottom > 100, c.below) << bottom;
        // The text stays within the line's length.
        int left = 300, right = 0;
        for (int x = 0; x < 300; ++x)
            if (drawingtest::CountNot(image, 0xFFFFFF, QRect(x, 0, 1, 200)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        // The line spans 20 to 280; two pixels of overhang are allowed at each end.
        EXPECT_GE(left, 18);
        EXPECT_LE(right, 282);
        EXPECT_GT(right - left, 60);
    }
}

TEST(ArcLabel, NeverUpsideDown)
{
    // Whatever the direction of a sloped line, the text reads from left to right.
    const QPoint ends[][2] = {{{20, 180}, {280, 20}},
                              {{280, 20}, {20, 180}},
                              {{20, 20}, {280, 180}},
                              {{280, 180}, {20, 20}},
                              {{150, 190}, {160, 10}}};
    for (const auto& e : ends) {
        std::vector<QPoint> pts;
        GisArcLabelScreenPoints(Line(e[0], e[1], 30), pts);
        const TGIS_ArcLabelStyle style = Style();
        T_arcLabel label(pts, "x", style);
        T_arcLabel::Placement placement;
        ASSERT_TRUE(label.Place(40, 12, placement));
        EXPECT_LE(std::abs(placement.Angle), M_PI / 2 + 1e-9) << e[0].x() << "," << e[0].y();
        // The angle is that of the line itself, folded into the readable half.
        const double line = std::atan2(double(e[1].y() - e[0].y()), double(e[1].x() - e[0].x()));
        // The remainder by pi treats a half turn as no difference. From (280, 20) to (20, 180) the
        // line's angle is 2.59 and the readable one -0.55, which differ by pi and so give 0. The
        // 0.05 leaves room for points rounded to whole pixels.
        EXPECT_NEAR(std::remainder(placement.Angle - line, M_PI), 0, 0.05);
    }
}

TEST(ArcLabel, NoPlaceGivesFalse)
{
    // Starts as true so that the first check cannot pass on an unwritten flag.
    bool drawn = true;
    // Too short for the text.
    DrawAlong(Line({100, 100}, {130, 100}, 3), Style(), drawn);
    EXPECT_FALSE(drawn);
    // A zigzag with no straight run as long as the text.
    std::vector<QPoint> zigzag;
    // The legs are about 41 pixels long and the whole spans 261, as wide as the straight line that
    // does take this text; it is the bends that must refuse it.
    for (int k = 0; k < 30; ++k)
        zigzag.push_back(QPoint(10 + 9 * k, k % 2 ? 80 : 120));
    DrawAlong(zigzag, Style(), drawn);
    EXPECT_FALSE(drawn);
    // Empty text.
    DrawAlong(Line({20, 100}, {280, 100}, 26), Style(), drawn, "");
    EXPECT_FALSE(drawn);
}

TEST(ArcLabel, RefusedPlaceMovesAlongTheLine)
{
    std::vector<QPoint> pts;
    GisArcLabelScreenPoints(Line({20, 100}, {280, 100}, 26), pts);
    TGIS_ArcLabelStyle style = Style();
    std::vector<QPoint> asked;
    // Refuses two places and accepts the third. The corners come as start and end on the line,
    // then the points above them.
    style.Allocate = [&](QPoint s, QPoint p, QPoint c1, QPoint c2) {
        asked.push_back(s);
        // The box stands on the line, its far side one text height above.
        EXPECT_EQ(c1.x(), s.x());
        EXPECT_EQ(c2.x(), p.x());
        EXPECT_EQ(s.y() - c1.y(), 12);
        return asked.size() > 2;
    };
    T_arcLabel label(pts, "x", style);
    T_arcLabel::Placement placement;
    ASSERT_TRUE(label.Place(40, 12, placement));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_LT(asked[0].x(), asked[1].x());
    EXPECT_LT(asked[1].x(), asked[2].x());
    EXPECT_EQ(placement.TopLeft.x(), asked[2].x());

    // The label was built before this change and must still see it, so it reads the caller's style
    // rather than a copy; the style has to outlive the label.
    style.Allocate = [](QPoint, QPoint, QPoint, QPoint) { return false; };
    EXPECT_FALSE(label.Place(40, 12, placement));
}

TEST(ArcLabel, ScreenPointsDropJitter)
{
    std::vector<QPoint> out;
    // Points are measured from the last one kept: (2, 2) and (6, 1) are too near, (5, 0) is far
    // enough. The final point gets no exception, so (23, 0) goes as well.
    GisArcLabelScreenPoints({{0, 0}, {2, 2}, {5, 0}, {6, 1}, {20, 0}, {23, 0}}, out);
    const std::vector<QPoint> expected = {{0, 0}, {5, 0}, {20, 0}};
    EXPECT_EQ(out, expected);
}

TEST(ArcLabel, DeviationOfAPointFromTheChord)
{
    // The sign tells the side, hence the abs. A point whose foot falls beyond either end gets
    // 16777215, even when it lies on the chord's own line. A chord of no length falls back to the
    // plain distance: 3 and 4 give 5.
    EXPECT_EQ(std::abs(T_arcLabel::Deviation({0, 0}, {10, 0}, {5, 3})), 3);
    EXPECT_EQ(T_arcLabel::Deviation({0, 0}, {10, 0}, {11, 0}), 16777215);
    EXPECT_EQ(T_arcLabel::Deviation({0, 0}, {10, 0}, {-1, 0}), 16777215);
    EXPECT_EQ(T_arcLabel::Deviation({4, 4}, {4, 4}, {7, 8}), 5);
}

} // namespace
