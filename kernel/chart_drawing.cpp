/*
 * Draws a small pie or bar chart around a point. GisDrawChart sets the pen and brush and hands
 * over to DrawPie or DrawBars, which both go through the values twice: once for the total or the
 * scale, once to draw. Skipped values still use up their palette place, so a colour belongs to a
 * position in the list.
 */
#include "kernel/chart_drawing.h"

#include <cmath>
#include <numbers>

#include "kernel/gdi.h"
#include "platform/errors.h"

// Black is drawn as $010101: pure black marks transparent pixels.
const TColor GIS_CHART_PALETTE[8] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x008000, 0xFFFFFF, 0x010101};

namespace {

constexpr int kFirstValue = 2;
constexpr int kMaxValues = 8;

bool Missing(double v) { return v >= GIS_MAX_DOUBLE; }

// Stops at index 10 at the latest, which keeps i - kFirstValue within the palette's eight colours.
int ValueEnd(const std::vector<double>& values) { return std::min<int>(int(values.size()), kFirstValue + kMaxValues); }

// Only positive values get a slice, and each takes its share of their sum. The points handed to
// Pie lie d from the centre, outside the box of half that size, so rounding to pixels turns the
// slice edges less.
void DrawPie(TGIS_GDI& gdi, QPoint c, int d, const std::vector<double>& values)
{
    const int end = ValueEnd(values);
    double total = 0;
    int last = -1;
    for (int i = kFirstValue; i < end; ++i)
        if (values[i] > 0 && !Missing(values[i])) {
            total += values[i];
            last = i;
        }
    if (total == 0)
        return;

    const int h = d / 2;
    const QRect box(QPoint(c.x() - h, c.y() - h), QPoint(c.x() + h, c.y() + h));
    // Straight up, as y grows downwards; growing angles run clockwise. Values 1 and 3 give a first
    // slice from the top to the right, then the rest.
    double a = -std::numbers::pi / 2;
    const QPoint start(c.x() + int(std::lround(d * std::cos(a))), c.y() + int(std::lround(d * std::sin(a))));
    QPoint prev = start;
    for (int i = kFirstValue; i < end; ++i) {
        const double v = values[i];
        if (!(v > 0) || Missing(v))
            continue;
        gdi.Brush.SetColor(GIS_CHART_PALETTE[i - kFirstValue]);
        const double na = a + 2 * std::numbers::pi * v / total;
        // The last slice closes the circle exactly, whatever rounding did before.
        const QPoint next =
            i == last ? start
                      : QPoint(c.x() + int(std::lround(d * std::cos(na))), c.y() + int(std::lround(d * std::sin(na))));
        // A slice too thin to move the point lends its share to the next one.
        if (next != prev || v / total >= 0.5) {
            // A lone value has next equal to prev, but its share of 1 passes the test and it is
            // still drawn.
            gdi.Pie(box.left(), box.top(), box.right(), box.bottom(), next.x(), next.y(), prev.x(), prev.y());
            a = na;
            prev = next;
        }
    }
}

void DrawBars(TGIS_GDI& gdi, QPoint c, int d, const std::vector<double>& values)
{
    if (values.size() < 2)
        return;
    const int end = ValueEnd(values);
    // The given bounds are the least extent of the scale; values beyond them widen it.
    double lower = values[0], upper = values[1];
    int n = 0;
    for (int i = kFirstValue; i < end; ++i) {
        const double v = values[i];
        // Written as a negation so that NaN is skipped as well.
        if (!(std::abs(v) < GIS_MAX_DOUBLE))
            continue;
        if (v > 0 && v > upper)
            upper = v;
        if (v <= 0 && v < lower)
            lower = v;
        ++n;
    }
    const double range = std::abs(lower) + upper;
    if (range == 0 || n == 0)
        return;

    // Each counted value gets an equal slot, a fifth of it gap: size 40 with 4 values gives a gap
    // of 2 and bars of 8.
    const double w = double(d) / n;
    const int gap = int(std::lround(w / 5));
    const int bar = int(std::lround(w - gap));
    const int left = c.x() - d / 2;
    // The zero line. With bounds -10 and 30 and size 40 it lies 10 below the centre, so a bar of
    // 30 ends 20 above the centre and one of -10 ends 20 below.
    const int base = c.y() + d / 2 + int(std::lround(lower / range * d));

    // Drawn before the pen may be switched to clear for narrow bars, which would hide it.
    gdi.MoveTo(c.x() - d / 2 - gap, base);
    gdi.LineTo(c.x() + d / 2 + gap, base);

    gdi.Pen.SetStyle(bar > 3 ? psSolid : psClear);
    int m = 0;
    for (int i = kFirstValue; i < end; ++i) {
        const double v = values[i];
        // Values at the negative limit are missing too: counting skipped
        // them, so drawing them would overrun the n slots of the width.
        if (!(std::abs(v) < GIS_MAX_DOUBLE))
            continue;
        // Negative for a negative value, so the polygon then reaches down from the base.
        const int h = int(std::lround(v / range * d));
        const int x0 = left + m * (bar + gap);
        gdi.Brush.SetColor(GIS_CHART_PALETTE[i - kFirstValue]);
        gdi.Polygon({QPoint(x0, base - h), QPoint(x0 + bar, base - h), QPoint(x0 + bar, base), QPoint(x0, base)});
        ++m;
    }
}

} // namespace

void GisDrawChart(TGIS_GDI& gdi, QPoint centre, int size, int style, const std::vector<double>& values)
{
    GisAssert(style == GIS_CHART_PIE || style == GIS_CHART_BAR, "Assertion failure: chart style");
    // Two bounds and at least one value are needed.
    if (values.size() < 3)
        return;
    gdi.Pen.SetColor(GisNonZeroColor(0));
    gdi.Pen.SetWidth(1);
    gdi.Pen.SetStyle(psSolid);
    gdi.Brush.SetStyle(bsSolid);
    if (style == GIS_CHART_PIE)
        DrawPie(gdi, centre, size, values);
    else
        DrawBars(gdi, centre, size, values);
}
