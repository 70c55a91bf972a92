#include <gtest/gtest.h>

#include <cmath>

#include "kernel/chart_drawing.h"
#include "kernel/gdi.h"
#include "kernel/drawing_fixture.h"
#include "platform/errors.h"

namespace {

using drawingtest::Pixel;

constexpr unsigned kRed = 0x0000FF, kLime = 0x00FF00, kBlue = 0xFF0000;

QImage Chart(int style, const std::vector<double>& values, int size = 80)
{
    drawingtest::EnsureGui();
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    TGIS_GDI gdi(&image);
    GisDrawChart(gdi, QPoint(100, 100), size, style, values);
    gdi.End();
    return image;
}

// The pixel at the given clock angle (degrees from twelve, clockwise), r pixels from the centre.
unsigned AtClock(const QImage& image, double degrees, int r)
{
    const double a = (degrees - 90) * M_PI / 180;
    return Pixel(image, 100 + int(std::lround(r * std::cos(a))), 100 + int(std::lround(r * std::sin(a))));
}

TEST(ChartDrawing, PieSectorsRunClockwiseFromTwelveInPaletteColours)
{
    // Shares 1 : 2 : 1 → red 0-90°, blue 90-270°, aqua 270-360°; the missing
    // and the negative value take no slice but keep their palette slots.
    const QImage image = Chart(GIS_CHART_PIE, {0, 0, 1, 9e307, 2, -3, 1});
    EXPECT_EQ(AtClock(image, 45, 25), kRed);
    EXPECT_EQ(AtClock(image, 135, 25), kBlue);
    EXPECT_EQ(AtClock(image, 225, 25), kBlue);
    EXPECT_EQ(AtClock(image, 315, 25), 0xFFFF00u);
    EXPECT_EQ(drawingtest::CountColor(image, kLime), 0);
    EXPECT_EQ(drawingtest::CountColor(image, 0xFF00FF), 0);
    // The circle has the chart size as diameter, with a black outline.
    EXPECT_EQ(Pixel(image, 100, 100 - 45), 0x808080u);
    EXPECT_EQ(drawingtest::CountColor(image, 0x010101, QRect(55, 55, 91, 91)) > 100, true);
    EXPECT_EQ(drawingtest::CountColor(image, 0x000000), 0);
}

TEST(ChartDrawing, SingleValueFillsTheWholePie)
{
    const QImage image = Chart(GIS_CHART_PIE, {0, 0, 0, 5});
    for (double deg : {10.0, 100.0, 200.0, 350.0})
        EXPECT_EQ(AtClock(image, deg, 30), kLime) << deg;
}

TEST(ChartDrawing, NothingDrawnWithoutValues)
{
    const std::vector<double> nothing[] = {{}, {0, 10}, {0, 0, 0, -1, 9e307}};
    for (const auto& values : nothing) {
        EXPECT_EQ(drawingtest::CountNot(Chart(GIS_CHART_PIE, values), 0x808080), 0);
    }
    // Bars: no countable value, or a zero scale with only zero values.
    EXPECT_EQ(drawingtest::CountNot(Chart(GIS_CHART_BAR, {0, 0, 9e307}), 0x808080), 0);
    EXPECT_EQ(drawingtest::CountNot(Chart(GIS_CHART_BAR, {0, 0, 0, 0}), 0x808080), 0);
}

TEST(ChartDrawing, BarsRiseAndHangFromTheZeroLine)
{
    // Scale -5..10 over 80 pixels: the zero line sits at 100 + 40 - round(5/15*80) = 113.
    const QImage image = Chart(GIS_CHART_BAR, {0, 10, 10, -5, 5, 9e307}, 80);
    // Three bars of width 80/3: gap 5, bar 21, from x = 60.
    const int base = 113;
    EXPECT_EQ(Pixel(image, 60 + 10, base - 40), kRed); // 10 → 53 px high
    EXPECT_EQ(Pixel(image, 60 + 10, base - 60), 0x808080u);
    EXPECT_EQ(Pixel(image, 60 + 26 + 10, base + 20), kLime); // -5 hangs 27 px
    EXPECT_EQ(Pixel(image, 60 + 26 + 10, base - 5), 0x808080u);
    EXPECT_EQ(Pixel(image, 60 + 52 + 10, base - 20), kBlue); // 5 → 27 px
    EXPECT_EQ(Pixel(image, 60 + 52 + 10, base - 35), 0x808080u);
    // The base line runs past both ends by a gap.
    EXPECT_EQ(Pixel(image, 56, base), 0x010101u);
    EXPECT_EQ(Pixel(image, 143, base), 0x010101u);
}

TEST(ChartDrawing, NegativeLimitValuesAreMissingInBars)
{
    // A value at -8.5e307 is not counted, so it must not be drawn either:
    // the one real value takes the whole width.
    const QImage with = Chart(GIS_CHART_BAR, {0, 10, -8.5e307, 10});
    const QImage without = Chart(GIS_CHART_BAR, {0, 10, 9e307, 10});
    EXPECT_EQ(with, without);
    EXPECT_GT(drawingtest::CountColor(with, kLime), 1000);
    EXPECT_EQ(drawingtest::CountColor(with, kRed), 0);
}

TEST(ChartDrawing, OtherStylesAreInternalErrors)
{
    drawingtest::EnsureGui();
    QImage image = drawingtest::WhiteImage(10, 10);
    TGIS_GDI gdi(&image);
    EXPECT_THROW(GisDrawChart(gdi, QPoint(5, 5), 8, 2, {0, 0, 1}), EAssertionFailed);
}

} // namespace
