/*
 * Finds where a text fits along a polyline in screen pixels and draws it there. Draw sets up the
 * font and measures the text, and Place then tries one starting vertex after another: FindRun
 * gives a chord at least as long as the text, and the first chord that the line follows closely
 * enough, and that Allocate does not refuse, carries the text. The label keeps references to the
 * points and the style, so both must outlive it.
 */
#include "kernel/arc_label.h"

#include <cmath>
#include <cstdlib>

int GisScreenDistance(QPoint a, QPoint b)
{
    if (a == b)
        return 0;
    return int(std::lround(std::hypot(double(b.x() - a.x()), double(b.y() - a.y()))));
}

// Distances are taken from the last point kept: of x = 0, 3, 5, 9, 10 on a level line, 0, 5 and 10
// stay. `out` is cleared first, so it must not be the same vector as `part`.
void GisArcLabelScreenPoints(const std::vector<QPoint>& part, std::vector<QPoint>& out)
{
    out.clear();
    if (part.empty())
        return;
    out.push_back(part.front());
    for (const QPoint& q : part)
        if (GisScreenDistance(out.back(), q) > 4)
            out.push_back(q);
}

T_arcLabel::T_arcLabel(const std::vector<QPoint>& points, std::string text, const TGIS_ArcLabelStyle& style)
    : points_(points), text_(std::move(text)), style_(style)
{
}

// Signed distance of q from the line through s and p, positive on the left as seen on the screen:
// for s (0,0), p (10,0) and q (5,-3) it is 3.
int T_arcLabel::Deviation(QPoint s, QPoint p, QPoint q)
{
    if (s == p)
        return GisScreenDistance(s, q);
    const double dx = p.x() - s.x(), dy = p.y() - s.y();
    const double l2 = dx * dx + dy * dy;
    const double u = ((q.x() - s.x()) * dx + (q.y() - s.y()) * dy) / l2;
    // A point beside the chord's ends always rejects the run.
    if (u < 0 || u > 1)
        return 16777215;
    return int(std::lround(((q.x() - s.x()) * dy - (q.y() - s.y()) * dx) / std::sqrt(l2)));
}

// q moved d pixels to the left of the direction s → p as seen on the screen.
QPoint T_arcLabel::Shift(QPoint s, QPoint p, QPoint q, int d)
{
    const double dx = p.x() - s.x(), dy = p.y() - s.y();
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return q;
    return QPoint(q.x() + int(std::lround(d * dy / len)), q.y() - int(std::lround(d * dx / len)));
}

// The distance is not held to the chord's length. From (0,0) towards (-30,40), 10 pixels give
// (-6,8).
QPoint T_arcLabel::PointAlong(QPoint s, QPoint p, int distance)
{
    const double dx = p.x() - s.x(), dy = p.y() - s.y();
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return s;
    const int ox = int(std::lround(distance * std::abs(dx) / len));
    const int oy = int(std::lround(distance * std::abs(dy) / len));
    return QPoint(s.x() + (dx < 0 ? -ox : ox), s.y() + (dy < 0 ? -oy : oy));
}

// Takes the first vertex at least `width` from vertex i in a straight line as p, and the largest
// distance of the vertices between from that chord as the deviation. Fails when the line ends
// first, or when the walk passes `limit` while still too short.
bool T_arcLabel::FindRun(int i, int width, int limit, QPoint& s, QPoint& p, int& deviation) const
{
    s = points_[i];
    int walked = 0;
    for (int j = i + 1; j < int(points_.size()); ++j) {
        // The point that ends the run counts before the walk's limit: a
        // straight two-point line long enough for the text takes it.
        walked += GisScreenDistance(points_[j - 1], points_[j]);
        if (GisScreenDistance(s, points_[j]) < width) {
            if (walked > limit)
                return false;
            continue;
        }
        p = points_[j];
        deviation = 0;
        for (int k = i; k <= j; ++k)
            deviation = std::max(deviation, std::abs(Deviation(s, p, points_[k])));
        return true;
    }
    return false;
}

bool T_arcLabel::Place(int w, int h, Placement& placement)
{
    const int n = int(points_.size());
    int total = 0;
    for (int k = 1; k < n; ++k)
        total += GisScreenDistance(points_[k - 1], points_[k]);
    // Skips a quarter of the spare length at the start: a line of 300 and a text of 100 give 50,
    // and a limit of 250.
    const int start = std::max(0, (2 * ((total - w) / 2)) / 4);
    const int limit = total - start;

    int i = -1;
    int along = 0;
    // Picks the vertex that begins the segment reaching past `start`.
    for (int k = 0; k + 1 < n; ++k) {
        along += GisScreenDistance(points_[k], points_[k + 1]);
        if (along > start) {
            i = k;
            break;
        }
    }
    if (i < 0)
        return false;

    // Each pass moves one vertex on. FindRun fails at the last vertex, so i never leaves the list.
    for (;;) {
        QPoint s, p;
        int deviation = 0;
        if (!FindRun(i, w, limit, s, p, deviation))
            return false;
        ++i;
        if (deviation > h / 2)
            continue;

        const int d = style_.MiddleCenter ? -h / 2 : deviation + style_.HalfLineWidth;
        // Both ends must shift by the same original direction, and s is overwritten first.
        const QPoint s0 = s, p0 = p;
        s = Shift(s0, p0, s0, d);
        p = Shift(s0, p0, p0, d);
        bool flipped = false;
        // Swapping makes the text read left to right; a vertical chord is swapped too.
        if (s.x() >= p.x()) {
            std::swap(s, p);
            flipped = true;
        }
        // Centres the text: on a chord of 140 a text of 100 starts 20 in and ends 20 before the
        // far end.
        const QPoint far = p;
        s = PointAlong(s, far, (GisScreenDistance(s, far) - w) / 2);
        p = PointAlong(s, far, w);
        // For a swapped chord the box hangs below it, so s itself is the top left corner;
        // otherwise the box stands on the chord and c1 is.
        const int up = flipped ? -h : h;
        const QPoint c1 = Shift(s, p, s, up), c2 = Shift(s, p, p, up);
        if (style_.Allocate && !style_.Allocate(s, p, c1, c2))
            continue;

        placement.TopLeft = flipped ? s : c1;
        placement.Angle = -std::atan2(double(s.y() - p.y()), double(p.x() - s.x()));
        placement.Flipped = flipped;
        return true;
    }
}

bool T_arcLabel::Draw(TGIS_GDI& gdi)
{
    if (text_.empty() || points_.size() < 2)
        return false;
    // The font must be set before the text is measured, since Place works from that size.
    gdi.Font.AssignFont(style_.Font);
    gdi.Font.SetCharset(style_.Charset);
    gdi.Font.SetColor(GisNonZeroColor(style_.Font.Color));
    gdi.Brush.SetStyle(bsClear);
    gdi.Pen.SetColor(style_.HaloColor);
    const int w = gdi.TextWidth(text_), h = gdi.TextHeight(text_);

    Placement placement;
    if (!Place(w, h, placement))
        return false;
    QRect r(placement.TopLeft, QSize(w, h));
    gdi.DrawText(text_, r, 4, placement.Angle, style_.HaloColor != gdi.Font.Color(), true);
    return true;
}
