#include "vector/shape_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "kernel/arc_label.h"
#include "kernel/chart_drawing.h"
#include "kernel/gdi.h"
#include "kernel/labels_area.h"
#include "kernel/params.h"
#include "kernel/symbol_viewer.h"
#include "kernel/symbols.h"
#include "layer/paint_context.h"
#include "platform/errors.h"
#include "platform/scope_guard.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/shape_arc.h"
#include "vector/shape_polygon.h"

namespace {

bool isHatch(TBrushStyle style) { return style != bsSolid && style != bsClear; }

bool usableBitmap(const TGIS_Bitmap* bitmap) { return bitmap && !bitmap->Empty(); }

// Int of the design: the fraction dropped toward zero.
double intPart(double v) { return std::trunc(v); }

int roundEven(double v) { return int(std::nearbyint(GisScreenClip(v))); }

// Where v lies within a run of tiles `step` wide: v - Int(v / step) * step,
// which far from 0 (beyond a double's whole numbers) is the remainder.
double phase(double v, int step)
{
    const double m = v - intPart(v / step) * step;
    return std::abs(m) <= 2.0 * step ? m : std::fmod(v, double(step));
}

// A label's smart size read from a field: the leading whole number of the
// text after blanks (with its sign), the rest ignored; 0 when the text starts
// with no number or one beyond a long. Larger values are cut to an int.
int smartSizeOf(const std::string& text)
{
    const char* first = text.data();
    const char* const last = first + text.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    if (first != last && *first == '+' && ++first != last && *first == '-')
        return 0;
    long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() ? int(value) : 0;
}

// The point a label or chart stands on; a polygon's search keeps its
// memory in the pass for the next shape.
TGIS_Point interiorPoint(const TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (const auto* polygon = dynamic_cast<const TGIS_ShapePolygon*>(&shape))
        return polygon->GetInteriorPoint(st.InteriorPoints);
    return shape.GetInteriorPoint();
}

std::vector<QPoint>& screenBuffer(TGIS_DrawState& st)
{
    if (!st.ScreenPoints)
        st.ScreenPoints = &st.Scratch;
    return *st.ScreenPoints;
}

// One thinning pass over a part into the buffer from `at`: the first and
// last points stay, an inner point only when it lies more than `tolerance`
// pixels (Manhattan) from the last kept one.
int thinPart(const TGIS_Shape& shape, TGIS_DrawState& st, std::int32_t part, int tolerance, std::size_t at)
{
    std::vector<QPoint>& buf = screenBuffer(st);
    const std::int32_t n = shape.GetPartSize(part);
    if (buf.size() < at + std::size_t(n))
        buf.resize(at + std::size_t(n));
    QPoint* out = buf.data() + at;
    int kept = 0;
    std::int32_t i = 0;
    QPoint last;
    shape.ForEachPartPoint(part, [&](double x, double y) {
        const QPoint q = st.ToScreen(x, y);
        if (i == 0 || i == n - 1 || std::abs(q.x() - last.x()) + std::abs(q.y() - last.y()) > tolerance) {
            out[kept++] = q;
            last = q;
        }
        ++i;
    });
    return kept;
}

// The part's thinned points, repeated with a growing tolerance until fewer
// than GisMaxScreenPoints remain.
bool preparePart(const TGIS_Shape& shape, TGIS_DrawState& st, int tolerance, std::int32_t part, int& count,
                 std::size_t at = 0)
{
    count = 0;
    if (shape.GetPartSize(part) <= 0)
        return false;
    for (int t = tolerance;; ++t) {
        count = thinPart(shape, st, part, t, at);
        if (count < GisMaxScreenPoints)
            return true;
    }
}

// All parts behind each other; PartLengths and PartDrawn tell which.
int prepareAll(const TGIS_Shape& shape, TGIS_DrawState& st, int tolerance)
{
    const std::int32_t parts = shape.GetNumParts();
    st.PartLengths.assign(std::size_t(std::max(parts, 0)), 0);
    st.PartDrawn.assign(std::size_t(std::max(parts, 0)), 0);
    std::size_t at = 0;
    int written = 0;
    for (std::int32_t p = 0; p < parts; ++p) {
        int count = 0;
        if (!preparePart(shape, st, tolerance, p, count, at))
            continue;
        st.PartLengths[std::size_t(written)] = count;
        st.PartDrawn[std::size_t(p)] = 1;
        at += std::size_t(count);
        ++written;
    }
    return written;
}

// Brush origin that keeps hatches and bitmaps fixed to the shape while the
// map moves.
void setPatternOrigin(const TGIS_Shape& shape, TGIS_DrawState& st, TBrushStyle pattern, const TGIS_Bitmap* bitmap)
{
    int w, h;
    const bool hatch = isHatch(pattern);
    if (hatch)
        w = h = 8;
    else if (usableBitmap(bitmap)) {
        w = bitmap->Width();
        h = bitmap->Height();
    } else
        return;
    const TGIS_Extent e = GisInvalidateExtent(shape, st);
    double sx, sy;
    st.ToScreenF(e.XMin, e.YMax, sx, sy);
    int ox = roundEven(phase(sx, w));
    int oy = hatch ? roundEven(phase(sy, h)) : int(GisScreenClip(phase(sy, h)));
    if (sx < 0)
        ox -= w;
    if (sy < 0)
        oy -= h;
    st.Gdi->SetBrushOrigin(ox, oy);
}

TColor nz(TColor c) { return GisNonZeroColor(c); }

// The section a shape draws with.
TGIS_ParamsSectionVector& sectionOf(TGIS_Shape& shape) { return *shape.GetParams(); }

// The left or top of a tile grid that starts on the shape's extent and
// never lies further left or up than one tile before the device.
int gridStart(double v, int step)
{
    if (v >= 0)
        return roundEven(v);
    return int(GisScreenClip(phase(v, step)));
}

void selectionFrame(TGIS_Shape& shape, TGIS_DrawState& st, int s, QPoint p)
{
    TGIS_GDI& gdi = *st.Gdi;
    const int w = st.Pixels(st.SelectionWidth) / 2;
    QRect r(QPoint(p.x() - s / 2 - w, p.y() - s / 2 - w), QPoint(p.x() + s / 2 + w, p.y() + s / 2 + w));
    gdi.Pen.SetColor(st.SelectionColor == 0xFFFFFF ? 0x0000FF : nz(st.SelectionColor));
    gdi.Pen.SetBrush(BS_SOLID, GisColorToRGB(gdi.Pen.Color()), 0);
    gdi.PreparePen(1, psDot);
    gdi.Brush.SetStyle(bsClear);
    gdi.Rectangle(r.left(), r.top(), r.right(), r.bottom());
    const int oldFill = gdi.SetPolyFillMode(WINDING);
    gdi.BeginPath();
    gdi.Rectangle(r.left() + 1, r.top() + 1, r.right(), r.bottom());
    gdi.EndPath();
    gdi.AddSelectionRegion(st.SelectionOutlineOnly, std::nullopt, true);
    gdi.SetPolyFillMode(oldFill);
    (void)shape;
}

void drawMarker(TGIS_Shape& shape, TGIS_DrawState& st, TGIS_MarkerStyle style, int s, QPoint p, bool selectionOnly)
{
    if (s == 0)
        return;
    if (!selectionOnly) {
        const int old = st.Gdi->SetBkMode(TRANSPARENT);
        GisDrawMarkerFigure(*st.Gdi, style, s, p.x(), p.y());
        st.Gdi->SetBkMode(old);
    }
    if (selectionOnly || shape.IsSelected)
        selectionFrame(shape, st, s, p);
}

void markerOrigin(TGIS_Shape& shape, TGIS_DrawState& st, TGIS_ParamsMarker& m)
{
    if (!isHatch(m.GetPattern()) && !m.GetBitmap())
        return;
    const TGIS_Extent e = GisInvalidateExtent(shape, st);
    double fx, fy;
    st.ToScreenF(e.XMin, e.YMax, fx, fy);
    const int sx = roundEven(fx), sy = roundEven(fy);
    const TGIS_Bitmap* b = m.GetBitmap();
    if (b && b->Width() * b->Height() > 0)
        st.Gdi->SetBrushOrigin(sx % b->Width(), sy % b->Height());
    else
        st.Gdi->SetBrushOrigin(sx % 8, sy % 8);
}

void drawPoints(TGIS_Shape& shape, TGIS_DrawState& st)
{
    TGIS_ParamsMarker& m = *sectionOf(shape).GetMarker();
    if (m.GetSize() == 0)
        return;
    std::unique_ptr<TGIS_Shape> owner;
    TGIS_Shape* draw = &shape;
    if (shape.ShapeType == gisShapeTypeMultiPoint) {
        draw = GisDrawableShape(shape, st, 0, owner);
        if (!draw)
            return;
    }
    st.CheckView();
    const int size = st.Pixels(m.GetSize());
    const std::int32_t n = draw->GetNumPoints();
    if (const auto& symbol = m.GetSymbol()) {
        symbol->Prepare(st.Symbols, m.GetSize(), m.GetColor(), m.GetOutlineColor(), m.GetSymbolRotate(), 0, 4, st.Gdi);
        const ScopeExit unprepare([&] { symbol->Unprepare(); });
        for (std::int32_t i = 0; i < n; ++i) {
            const TGIS_Point pt = draw->GetPoint(0, i);
            const QPoint p = st.ToScreen(pt.X, pt.Y);
            symbol->Draw(p.x(), p.y());
            if (shape.IsSelected)
                drawMarker(shape, st, m.GetStyle(), size, p, true);
        }
        return;
    }
    markerOrigin(shape, st, m);
    st.Gdi->PrepareBrush(nz(m.GetColor()), m.GetBitmap(), m.GetPattern());
    st.Gdi->PrepareOutlinePen(nz(m.GetOutlineColor()), m.GetOutlineStyle(), m.GetOutlineBitmap(), m.GetOutlinePattern(),
                              st.Pixels(m.GetOutlineWidth()), false);
    for (std::int32_t i = 0; i < n; ++i) {
        const TGIS_Point pt = draw->GetPoint(0, i);
        drawMarker(shape, st, m.GetStyle(), size, st.ToScreen(pt.X, pt.Y), false);
    }
}

// Region of a widened polyline; with `pad` a tiny square around the first
// point is added when the region is narrower or lower than twice the width,
// so that very short lines stay selectable.
TGIS_Region widenedRegion(TGIS_GDI& gdi, const QPoint* pts, int count, int w, bool pad)
{
    gdi.BeginPath();
    gdi.Polyline(pts, count);
    gdi.EndPath();
    gdi.WidenPath();
    TGIS_Region region = gdi.PathToRegion();
    QRect box = region ? region->boundingRect() : QRect();
    if (box.width() < 2 * w || box.height() < 2 * w) {
        if (!pad)
            return std::nullopt;
        const QPoint c = pts[0];
        const QPoint square[5] = {{c.x() - 1, c.y() - 1},
                                  {c.x() - 1, c.y() + 1},
                                  {c.x() + 1, c.y() + 1},
                                  {c.x() + 1, c.y() - 1},
                                  {c.x() - 1, c.y() - 1}};
        gdi.BeginPath();
        gdi.Polyline(square, 5);
        gdi.EndPath();
        gdi.WidenPath();
        TGIS_Region extra = gdi.PathToRegion();
        TGIS_GDI::CombineRegion(region, region, extra, RGN_OR);
    }
    return region;
}

int selectionTolerance(const TGIS_Shape& shape, const TGIS_DrawState& st, int s)
{
    if (st.SelectionOutlineOnly)
        return 0;
    const TGIS_Extent e = GisExtentIntersection(shape.GetProjectedExtent(), st.Visible);
    const double m = std::max(e.XMax - e.XMin, e.YMax - e.YMin);
    return int(GisScreenClip(std::max(std::min(m * st.Zoom / 10, double(s / 4)), 2.0)));
}

void drawArc(TGIS_Shape& shape, TGIS_DrawState& st)
{
    std::unique_ptr<TGIS_Shape> owner;
    TGIS_Shape* draw = GisDrawableShape(shape, st, 1, owner);
    if (!draw)
        return;
    TGIS_ParamsLine& l = *sectionOf(shape).GetLine();
    TGIS_GDI& gdi = *st.Gdi;
    st.CheckView();
    const std::int32_t parts = draw->GetNumParts();
    const auto& symbol = l.GetSymbol();
    const int width = st.Pixels(l.GetWidth());
    std::vector<QPoint>& buf = screenBuffer(st);
    for (std::int32_t i = 0; i < parts; ++i) {
        int count = 0;
        if (!preparePart(*draw, st, 0, i, count))
            continue;
        if (l.GetOutlineWidth() != 0) {
            setPatternOrigin(shape, st, l.GetOutlinePattern(), l.GetOutlineBitmap());
            if (!symbol || st.IncrementalPainting) {
                gdi.PrepareOutlinePen(nz(l.GetOutlineColor()), l.GetOutlineStyle(), l.GetOutlineBitmap(),
                                      l.GetOutlinePattern(), width + 2 * st.Pixels(l.GetOutlineWidth()), false);
                gdi.PolylinePart(buf.data(), count, 0);
            }
        }
        if (symbol) {
            symbol->Prepare(st.Symbols, l.GetWidth(), l.GetColor(), l.GetOutlineColor(), l.GetSymbolRotate(),
                            l.GetSymbolGap(), 4, st.Gdi);
            const ScopeExit unprepare([&] { symbol->Unprepare(); });
            GisDrawLineSymbol(st.Symbols, symbol.get(), count);
        } else {
            setPatternOrigin(shape, st, l.GetPattern(), l.GetBitmap());
            gdi.PrepareLinePen(nz(l.GetColor()), l.GetStyle(), l.GetBitmap(), l.GetPattern(), width, false);
            const int old = gdi.SetBkMode(TRANSPARENT);
            gdi.PolylinePart(buf.data(), count, 0);
            gdi.SetBkMode(old);
        }
    }
    if (!shape.IsSelected)
        return;
    owner.reset();
    draw = GisDrawableShape(shape, st, 1, owner);
    if (!draw)
        return;
    const int s = st.Pixels(st.SelectionWidth);
    const int written = prepareAll(*draw, st, selectionTolerance(shape, st, s));
    const int oldFill = gdi.SetPolyFillMode(WINDING);
    const int w = width + s;
    gdi.PreparePen(std::max(2, w), psSolid);
    std::size_t at = 0;
    for (int p = 0; p < written; ++p) {
        const int count = st.PartLengths[std::size_t(p)];
        TGIS_Region region = widenedRegion(gdi, buf.data() + at, count, w, true);
        gdi.AddSelectionRegion(true, region, true);
        at += std::size_t(count);
    }
    gdi.Flush();
    gdi.SetPolyFillMode(oldFill);
}

// The XOR of the drawn rings' regions: holes cut out, islands filled again.
TGIS_Region ringsRegion(TGIS_DrawState& st, int written)
{
    TGIS_GDI& gdi = *st.Gdi;
    TGIS_Region result = QRegion();
    const std::vector<QPoint>& buf = screenBuffer(st);
    std::size_t at = 0;
    for (int p = 0; p < written; ++p) {
        const int count = st.PartLengths[std::size_t(p)];
        const QRegion r(
            QPolygon(QList<QPoint>(buf.begin() + std::ptrdiff_t(at), buf.begin() + std::ptrdiff_t(at + count))),
            Qt::OddEvenFill);
        at += std::size_t(count);
        const QRect box = r.boundingRect();
        if (box.isEmpty() || (box.width() <= 1 && box.height() <= 1))
            continue;
        TGIS_GDI::CombineRegion(result, result, r, RGN_XOR);
    }
    (void)gdi;
    return result;
}

// Region of the rings with their outlines widened by w; used to clip the
// pattern fills and to mark the selection.
TGIS_Region polygonRegion(TGIS_DrawState& st, int written, int w, bool selection)
{
    TGIS_GDI& gdi = *st.Gdi;
    gdi.PreparePen(0, psClear);
    TGIS_Region region = ringsRegion(st, written);
    if (selection)
        gdi.AddSelectionRegion(st.SelectionOutlineOnly, region, false);
    if (w > 0) {
        gdi.PreparePen(w, psSolid);
        const std::vector<QPoint>& buf = screenBuffer(st);
        std::size_t at = 0;
        for (int p = 0; p < written; ++p) {
            const int count = st.PartLengths[std::size_t(p)];
            TGIS_Region outline = widenedRegion(gdi, buf.data() + at, count, w, selection);
            at += std::size_t(count);
            if (!outline)
                continue;
            const QRect box = outline->boundingRect();
            if (box.width() <= 1 && box.height() <= 1)
                continue;
            TGIS_GDI::CombineRegion(region, region, outline, RGN_OR);
        }
    }
    if (selection) {
        gdi.AddSelectionRegion(st.SelectionOutlineOnly, region, true);
        return std::nullopt;
    }
    return region;
}

// The clipping a drawing started with, put back after a region clip.
struct ClipState {
    QRect Rect;
    bool Clipped = false;
};

ClipState currentClip(TGIS_GDI& gdi)
{
    ClipState c;
    gdi.GetClipRect(c.Rect);
    c.Clipped = gdi.GetCanvas()->hasClipping();
    return c;
}

// Clip to the region, narrowed by the clip rectangle the drawing started
// with; released by releaseClip.
void selectClip(TGIS_GDI& gdi, const TGIS_Region& region, const ClipState& clip)
{
    gdi.SelectClipRegion(region);
    gdi.IntersectClipRect(clip.Rect.left(), clip.Rect.top(), clip.Rect.left() + clip.Rect.width(),
                          clip.Rect.top() + clip.Rect.height());
}

void releaseClip(TGIS_GDI& gdi, const ClipState& clip)
{
    gdi.SelectClipRegion(std::nullopt);
    if (clip.Clipped)
        gdi.IntersectClipRect(clip.Rect.left(), clip.Rect.top(), clip.Rect.left() + clip.Rect.width(),
                              clip.Rect.top() + clip.Rect.height());
}

void polygonOutlinePen(TGIS_DrawState& st, TGIS_ParamsArea& a, bool withSymbol)
{
    st.Gdi->PrepareOutlinePen(nz(a.GetOutlineColor()), a.GetOutlineStyle(), a.GetOutlineBitmap(), a.GetOutlinePattern(),
                              withSymbol ? 0 : st.Pixels(a.GetOutlineWidth()), false);
}

void outlineOrigin(TGIS_Shape& shape, TGIS_DrawState& st, TGIS_ParamsArea& a)
{
    const TBrushStyle p = a.GetOutlinePattern();
    if ((p == bsSolid || p == bsClear) && usableBitmap(a.GetOutlineBitmap()))
        setPatternOrigin(shape, st, bsSolid, a.GetOutlineBitmap());
    else if (isHatch(p))
        setPatternOrigin(shape, st, p, nullptr);
}

void drawRingOutlines(TGIS_DrawState& st, int written)
{
    const std::vector<QPoint>& buf = screenBuffer(st);
    std::size_t at = 0;
    for (int p = 0; p < written; ++p) {
        st.Gdi->PolygonPart(buf.data(), st.PartLengths[std::size_t(p)], int(at));
        at += std::size_t(st.PartLengths[std::size_t(p)]);
    }
}

// The screen rectangle of the shape's extent for tiling, starting on the
// tile grid that passes through the extent's top-left corner.
QRect tileRect(const TGIS_Shape& shape, const TGIS_DrawState& st, int w, int h, const QRect& clip)
{
    const TGIS_Extent e = shape.GetProjectedExtent();
    double l, t, r, b;
    st.ToScreenF(e.XMin, e.YMax, l, t);
    st.ToScreenF(e.XMax, e.YMin, r, b);
    const int left = gridStart(l, w), top = gridStart(t, h);
    const int right = std::min(roundEven(r), clip.left() + clip.width()) + 1;
    const int bottom = std::min(roundEven(b), clip.top() + clip.height()) + 1;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void drawPolygon(TGIS_Shape& shape, TGIS_DrawState& st)
{
    std::unique_ptr<TGIS_Shape> owner;
    TGIS_Shape* draw = GisDrawableShape(shape, st, 1, owner);
    if (!draw)
        return;
    TGIS_ParamsArea& a = *sectionOf(shape).GetArea();
    TGIS_GDI& gdi = *st.Gdi;
    st.CheckView();
    const int written = prepareAll(*draw, st, 0);
    if (written == 0)
        return;
    const auto& symbol = a.GetSymbol();
    // Only the pattern fills clip; a colour fill of one ring needs nothing.
    const bool patterned = symbol || usableBitmap(a.GetBitmap()) || isHatch(a.GetPattern());
    const ClipState clip = patterned ? currentClip(gdi) : ClipState{};
    const auto& outlineSymbol = a.GetOutlineSymbol();
    bool outlineAfter = true;
    if (!symbol && usableBitmap(a.GetBitmap())) {
        const TGIS_Bitmap& bitmap = *a.GetBitmap();
        TGIS_Region region = polygonRegion(st, written, 0, false);
        selectClip(gdi, region, clip);
        const QRect r = tileRect(shape, st, bitmap.Width(), bitmap.Height(), clip.Rect);
        {
            const GdiLock lock(gdi);
            gdi.TileBitmap(r, bitmap);
        }
        releaseClip(gdi, clip);
    } else if (!symbol && isHatch(a.GetPattern())) {
        gdi.PrepareBrush(nz(a.GetColor()), a.GetBitmap(), a.GetPattern());
        TGIS_Region region = polygonRegion(st, written, 0, false);
        if (region && !region->isEmpty()) {
            selectClip(gdi, region, clip);
            setPatternOrigin(shape, st, a.GetPattern(), nullptr);
            const QRect r = tileRect(shape, st, 8, 8, clip.Rect);
            gdi.PreparePen(0, psClear);
            const int old = gdi.SetBkMode(TRANSPARENT);
            gdi.Polygon({r.topLeft(), QPoint(r.right() + 1, r.top()), QPoint(r.right() + 1, r.bottom() + 1),
                         QPoint(r.left(), r.bottom() + 1)});
            gdi.SetBkMode(old);
            releaseClip(gdi, clip);
        }
    } else if (symbol) {
        symbol->Prepare(st.Symbols, a.GetSymbolSize(), a.GetColor(), a.GetColor(), a.GetSymbolRotate(), 0, 4, st.Gdi);
        const ScopeExit unprepare([&] { symbol->Unprepare(); });
        TGIS_Region region = polygonRegion(st, written, 0, false);
        if (region && !region->isEmpty()) {
            selectClip(gdi, region, clip);
            const ScopeExit unclip([&] { releaseClip(gdi, clip); });
            const int gap = st.Pixels(a.GetSymbolGap());
            const int sx = gap + symbol->Width, sy = gap + symbol->Height;
            if (a.GetSymbolSize() != 0 && sx > 0 && sy > 0) {
                const QRect r = tileRect(shape, st, sx, sy, clip.Rect);
                const int right = std::min(clip.Rect.left() + clip.Rect.width(), r.right());
                const int bottom = std::min(clip.Rect.top() + clip.Rect.height(), r.bottom());
                for (int y = r.top(); y <= bottom + sy / 2; y += sy)
                    for (int x = r.left(); x <= right + sx / 2; x += sx)
                        symbol->Draw(x, y);
            }
        }
        outlineAfter = !outlineSymbol;
    } else {
        gdi.PrepareBrush(nz(a.GetColor()), a.GetBitmap(), a.GetPattern());
        polygonOutlinePen(st, a, bool(outlineSymbol));
        outlineOrigin(shape, st, a);
        const int oldFill = gdi.SetPolyFillMode(WINDING);
        const int oldBk = gdi.SetBkMode(TRANSPARENT);
        GisFillRings(gdi, screenBuffer(st).data(), st.PartLengths.data(), written);
        gdi.SetBkMode(oldBk);
        gdi.SetPolyFillMode(oldFill);
        outlineAfter = false;
    }
    if (outlineSymbol) {
        outlineSymbol->Prepare(st.Symbols, a.GetOutlineWidth(), a.GetOutlineColor(), a.GetOutlineColor(),
                               a.GetOutlineRotate(), a.GetOutlineGap(), 5, st.Gdi);
        const ScopeExit unprepare([&] { outlineSymbol->Unprepare(); });
        for (std::int32_t i = 0; i < draw->GetNumParts(); ++i) {
            const int count = thinPart(*draw, st, i, 1, 0);
            if (count > 0)
                GisDrawLineSymbol(st.Symbols, outlineSymbol.get(), count);
        }
    } else if (outlineAfter) {
        gdi.Brush.SetStyle(bsClear);
        polygonOutlinePen(st, a, false);
        outlineOrigin(shape, st, a);
        // The buffers may have been reused by a symbol; lay the rings out again.
        const int again = prepareAll(*draw, st, 0);
        drawRingOutlines(st, again);
    }
    if (!shape.IsSelected)
        return;
    owner.reset();
    draw = GisDrawableShape(shape, st, 1, owner);
    if (!draw)
        return;
    const int s = st.Pixels(st.SelectionWidth);
    const int sel = prepareAll(*draw, st, selectionTolerance(shape, st, s));
    const int oldFill = gdi.SetPolyFillMode(WINDING);
    polygonRegion(st, sel, st.Pixels(a.GetOutlineWidth()) + s, true);
    gdi.SetPolyFillMode(oldFill);
}

bool textDiffers(TColor a, TColor b) { return GisColorToRGB(a) != GisColorToRGB(b); }

struct LabelBox {
    int W = 0, H = 0, D = 0;
    int X0 = 0, Y0 = 0;
    bool Rotated = false;
    double Cos = 1, Sin = 0;
};

TGIS_Point labelCornerToMap(const TGIS_DrawState& st, const LabelBox& b, int x, int y)
{
    if (!b.Rotated)
        return st.ToMap(x, y);
    return st.ToMap(b.X0 + x * b.Cos - y * b.Sin, b.Y0 + x * b.Sin + y * b.Cos);
}

// Where a label lies around its reference point: its sides of the point
// (-1 left or up, 0 centred on it, 1 right or down) and its box in pixels,
// right and bottom one past the last pixel.
struct LabelRect {
    int Across = 0, UpDown = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The box of a label of w x h pixels at one of the nine positions around
// the reference point, d pixels off it. A size that is not known (below 0)
// leaves along its axis only the pixel that every box of that position
// holds: the side facing the reference point, or the reference point itself
// for a centred box. False for a position that is not one of the nine.
bool labelRect(TGIS_LabelPosition position, QPoint ref, int w, int h, int d, LabelRect& rect)
{
    // The nine lie row by row, up to down, each row left to right.
    static_assert(gisLabelPositionUpLeft == 0 && gisLabelPositionMiddleCenter == 4 && gisLabelPositionDownRight == 8);
    if (position < gisLabelPositionUpLeft || position > gisLabelPositionDownRight)
        return false;
    rect.Across = position % 3 - 1;
    rect.UpDown = position / 3 - 1;
    const auto span = [d](int at, int side, int size, int& from, int& to) {
        if (size < 0)
            from = to = at + side * d;
        else {
            from = side < 0 ? at - size - d : side == 0 ? at - size / 2 : at + d;
            to = from + size;
        }
    };
    span(ref.x(), rect.Across, w, rect.Left, rect.Right);
    span(ref.y(), rect.UpDown, h, rect.Top, rect.Bottom);
    return true;
}

bool tryLabelPosition(TGIS_Shape& shape, TGIS_DrawState& st, TGIS_ParamsLabel& l, const std::string& text,
                      const LabelBox& b, TGIS_LabelPosition position)
{
    const int W = b.W, H = b.H;
    LabelRect rect;
    if (!labelRect(position, b.Rotated ? QPoint(0, 0) : QPoint(b.X0, b.Y0), W, H, b.D, rect))
        return false;
    int x = rect.Left, y = rect.Top;
    if (shape.Layer && shape.Layer->OnLabelPosition) {
        QSize size(W, H);
        QPoint point(x, y);
        TGIS_PaintContext* viewer = shape.Layer->Viewer ? shape.Layer->Viewer->GetPaintContext() : nullptr;
        shape.Layer->OnLabelPosition(viewer ? viewer->EventSender() : nullptr, &shape, size, point, position);
        x = point.x();
        y = point.y();
    }
    if (l.GetAllocator() && st.Labels &&
        !st.Labels->AllocateCorners(labelCornerToMap(st, b, x, y), labelCornerToMap(st, b, x + W, y),
                                    labelCornerToMap(st, b, x + W, y + H), labelCornerToMap(st, b, x, y + H)))
        return false;
    if (!l.GetDuplicates() && st.Labels)
        st.Labels->AddText(text);
    TGIS_GDI& gdi = *st.Gdi;
    gdi.PrepareBrush(nz(l.GetColor()), l.GetBitmap(), l.GetPattern());
    gdi.PrepareOutlinePen(nz(l.GetOutlineColor()), l.GetOutlineStyle(), l.GetOutlineBitmap(), l.GetOutlinePattern(),
                          st.Pixels(l.GetOutlineWidth()), false);
    const int e = st.Pixels(l.GetOutlineWidth()) / 2;
    gdi.Polygon({QPoint(x - e - 3, y - e - 1), QPoint(x + W + e + 3, y - e - 1), QPoint(x + W + e + 3, y + H + e + 1),
                 QPoint(x - e - 3, y + H + e + 1)});
    const bool outline = l.GetPattern() == bsClear && !l.GetBitmap() && textDiffers(l.GetColor(), gdi.Font.Color());
    if (outline)
        gdi.Pen.SetColor(nz(l.GetColor()));
    QRect drawn;
    TGIS_LabelsArea::DrawText(gdi, text, QRect(x, y, W, H), outline, l.GetAlignment(), drawn);
    return true;
}

// The order in which the positions of a label are tried.
constexpr TGIS_LabelPosition kLabelOrder[] = {
    gisLabelPositionMiddleCenter, gisLabelPositionMiddleRight, gisLabelPositionMiddleLeft,
    gisLabelPositionUpCenter,     gisLabelPositionDownCenter,  gisLabelPositionUpRight,
    gisLabelPositionUpLeft,       gisLabelPositionDownRight,   gisLabelPositionDownLeft};

// Pixels between the reference point and a label beside it: the marker of a
// point, a chart, and the label's own outline.
int labelOffset(const TGIS_Shape& shape, const TGIS_DrawState& st, TGIS_ParamsSectionVector& section,
                const TGIS_ParamsLabel& l)
{
    TGIS_ParamsMarker& m = *section.GetMarker();
    int d = 0;
    if (shape.ShapeType == gisShapeTypePoint || shape.ShapeType == gisShapeTypeMultiPoint)
        d = st.Pixels(m.GetSize()) / 2 + st.Pixels(m.GetOutlineWidth());
    TGIS_ParamsChart& c = *section.GetChart();
    if (c.GetSize() != 0 && !c.Values().empty())
        d = std::max(d, st.Pixels(c.GetSize()) / 2);
    return d + st.Pixels(l.GetOutlineWidth());
}

// Whether every position the label may take is certain to be refused by the
// labels area whatever width its text turns out to have, so that the text is
// not measured (or, while its height H is not known yet, not even read). An
// upright label's box holds a column of pixels known beforehand: the one at
// the reference point for a centred label, at the offset from it for one
// beside it. Its rows are known with its height; without it only a corner
// position fixes one, that next to the reference point.
bool labelSurelyRefused(const TGIS_DrawState& st, const TGIS_ParamsLabel& l, const QPoint& p0, int d, int H)
{
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    bool tried = false;
    for (const TGIS_LabelPosition position : kLabelOrder) {
        if (!l.GetPosition().Contains(position))
            continue;
        // The width is never known here: the box's column is the one at the
        // reference point or facing it. Pixels as tryLabelPosition reaches
        // them, so that the map sides are the very numbers it gives the
        // labels area.
        LabelRect rect;
        if (!labelRect(position, p0, -1, H, d, rect))
            return false;
        if (H < 0 && (rect.Across == 0 || rect.UpDown == 0))
            return false;
        const double x = st.ToMap(rect.Left, 0).X;
        const double yTop = st.ToMap(0, rect.Top).Y, yBottom = st.ToMap(0, rect.Bottom).Y;
        TGIS_Extent within;
        within.XMin = within.XMax = x;
        within.YMin = std::min(yTop, yBottom);
        within.YMax = std::max(yTop, yBottom);
        TGIS_Extent known;
        known.XMin = rect.Across > 0 ? x : unknown;
        known.XMax = rect.Across < 0 ? x : unknown;
        known.YMin = H >= 0 || rect.UpDown < 0 ? within.YMin : unknown;
        known.YMax = H >= 0 || rect.UpDown > 0 ? within.YMax : unknown;
        if (!st.Labels->IsSurelyRefused(within, known))
            return false;
        tried = true;
    }
    return tried;
}

// Whether the label's text is the number of a field of the layer: such a
// text always lays out one line.
bool labelTextIsNumber(const TGIS_Shape& shape, const TGIS_ParamsLabel& l)
{
    const std::string& field = l.GetField();
    if (!l.GetValue().empty() || field.empty() || field[0] == ':' || !shape.Layer)
        return false;
    const int i = shape.Layer->FindField(field);
    const TGIS_FieldInfo* f = i >= 0 ? shape.Layer->FieldInfo(i) : nullptr;
    return f && !f->Computed && (f->FieldType == gisFieldTypeNumber || f->FieldType == gisFieldTypeFloat);
}

TFont labelFont(const TGIS_ParamsLabel& l)
{
    TFont font;
    font.Name = l.Font.Name;
    font.Size = l.Font.Size;
    font.Style = l.Font.Style;
    font.Color = nz(l.Font.Color);
    return font;
}

// Whether the early refusal stage takes the label: an upright label that
// the labels area places, with no application event that could move it.
// Flowing labels, turned ones and all while the stage is switched off take
// the full placement.
bool refusedEarlyApplies(const TGIS_Shape& shape, const TGIS_DrawState& st, const TGIS_ParamsLabel& l, bool flow)
{
    return GisLabelsRefusedEarly && !flow && l.Rotate == 0 && l.GetAllocator() && st.Labels &&
           !(shape.Layer && shape.Layer->OnLabelPosition);
}

void drawBaseLabel(TGIS_Shape& shape, TGIS_DrawState& st)
{
    TGIS_ParamsSectionVector& section = sectionOf(shape);
    TGIS_ParamsLabel& l = *section.GetLabel();
    if (!l.GetVisible())
        return;
    st.CheckView();
    const bool flow = st.FullPaint && l.GetPosition().Contains(gisLabelPositionFlow);
    // Most labels of a crowded map are refused for want of room; where that
    // is certain already, the text is not read, measured or laid out.
    bool early = false;
    // The height the early test went by, -1 where it did not know it.
    int earlyHeight = -1;
    TGIS_Point ref;
    if (refusedEarlyApplies(shape, st, l, flow)) {
        ref = interiorPoint(shape, st);
        if (GisIsOutsideView(st, ref, 0))
            return;
        // The height of a number's label is known before it is read (see
        // below): its whole column of pixels is tested at once, which
        // refuses all that its corner alone would.
        const int most = st.Pixels(l.GetHeight());
        if (most > 0 && labelTextIsNumber(shape, l)) {
            earlyHeight = TGIS_LabelsArea::KnownTextHeight(*st.Gdi, labelFont(l), "0", l.GetAlignment());
            if (earlyHeight >= 0)
                earlyHeight = std::min(earlyHeight, most);
        }
        if (labelSurelyRefused(st, l, st.ToScreen(ref.X, ref.Y), labelOffset(shape, st, section, l), earlyHeight))
            return;
        early = true;
    }
    const std::string text = shape.GetLabelText(l.GetValue(), l.GetField());
    if (text.empty() || (!l.GetDuplicates() && st.Labels && st.Labels->IsDuplicate(text)))
        return;
    if (shape.ShapeType != gisShapeTypePoint) {
        int limit = l.GetSmartSize();
        if (!l.GetSmartSizeField().empty()) {
            limit = smartSizeOf(shape.GetField(l.GetSmartSizeField()).AsString());
        }
        const TGIS_Extent e = shape.GetProjectedExtent();
        if (limit > 0 && ((e.XMax - e.XMin) + (e.YMax - e.YMin)) * st.Zoom <= st.Pixels(limit))
            return;
    }
    LabelBox b;
    b.W = st.Pixels(l.GetWidth());
    b.H = st.Pixels(l.GetHeight());
    if (b.W <= 0 || b.H <= 0)
        return;
    if (flow) {
        std::unique_ptr<TGIS_Shape> owner;
        const TGIS_Shape* copy = GisDrawableShape(shape, st, 2, owner);
        if (!copy)
            return;
        ref = interiorPoint(*copy, st);
    } else if (!early) {
        ref = interiorPoint(shape, st);
        if (GisIsOutsideView(st, ref, 0))
            return;
    }
    const QPoint p0 = st.ToScreen(ref.X, ref.Y);
    b.X0 = p0.x();
    b.Y0 = p0.y();

    TGIS_GDI& gdi = *st.Gdi;
    TFont font = labelFont(l);
    // Once a label in its font was measured, the height of most is known
    // beforehand, and most of the rest of a crowded map is refused then
    // before its text is measured.
    if (early && earlyHeight < 0) {
        const int height = TGIS_LabelsArea::KnownTextHeight(gdi, font, text, l.GetAlignment());
        if (height >= 0 && labelSurelyRefused(st, l, p0, labelOffset(shape, st, section, l), std::min(height, b.H)))
            return;
    }
    // Given whole, so that a font that stays the same is not made again.
    if (shape.Layer)
        font.Charset = std::uint8_t(shape.Layer->OutCharset());
    gdi.Font.AssignFont(font);
    const int oldMode = gdi.SetGraphicsMode(GM_ADVANCED);
    const TGIS_XForm saved = gdi.GetWorldTransform();
    const ScopeExit restore([&] {
        gdi.SetWorldTransform(saved);
        gdi.SetGraphicsMode(oldMode);
    });
    if (l.Rotate != 0) {
        b.Rotated = true;
        b.Cos = std::cos(l.Rotate);
        b.Sin = std::sin(l.Rotate);
        gdi.ModifyWorldTransform(
            TGIS_XForm{float(b.Cos), float(b.Sin), float(-b.Sin), float(b.Cos), float(b.X0), float(b.Y0)},
            MWT_LEFTMULTIPLY);
    }
    QSize size;
    TGIS_LabelsArea::MeasureText(gdi, text, QSize(b.W, b.H), l.GetAlignment(), size);
    b.W = std::min(size.width(), b.W);
    b.H = std::min(size.height(), b.H);
    b.D = labelOffset(shape, st, section, l);
    for (TGIS_LabelPosition p : kLabelOrder)
        if (l.GetPosition().Contains(p) && tryLabelPosition(shape, st, l, text, b, p))
            break;
}

void drawArcLabel(TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (shape.IsEmpty)
        return;
    TGIS_ParamsLabel& l = *sectionOf(shape).GetLabel();
    const bool placedByApplication = shape.Layer && shape.Layer->OnLabelPosition;
    if (!(st.FullPaint && l.GetAlignment() == gisLabelAlignmentFollow) || placedByApplication) {
        drawBaseLabel(shape, st);
        return;
    }
    if (!l.GetVisible())
        return;
    std::unique_ptr<TGIS_Shape> owner;
    TGIS_Shape* copy = GisDrawableShape(shape, st, 2, owner);
    if (!copy)
        return;
    const std::string text = shape.GetLabelText(l.GetValue(), l.GetField());
    for (std::int32_t i = 0; i < copy->GetNumParts(); ++i) {
        if (l.GetDuplicates()) {
            GisDrawArcLabel(shape, *copy, i, text, st);
            continue;
        }
        if (st.Labels && st.Labels->IsDuplicate(text))
            break;
        if (GisDrawArcLabel(shape, *copy, i, text, st) && st.Labels)
            st.Labels->AddText(text);
    }
}

// Vertex markers of the parts, thinned by pixel distance.
void vertexMarkers(const TGIS_Shape& shape, TGIS_DrawState& st, std::int32_t part, std::int32_t last,
                   QPoint& lastMarked, bool numbers, QPoint& lastNumbered, int fontHeight)
{
    TGIS_GDI& gdi = *st.Gdi;
    const int r = st.Pixels(-3);
    for (std::int32_t i = 0; i < last; ++i) {
        const TGIS_Point p = shape.GetPoint(part, i);
        if (!GisPointInExtent(p, st.Visible))
            continue;
        const QPoint q = st.ToScreen(p.X, p.Y);
        if (std::abs(q.x() - lastMarked.x()) + std::abs(q.y() - lastMarked.y()) < 2 * r)
            continue;
        gdi.Ellipse(q.x() - r, q.y() - r, q.x() + r, q.y() + r);
        lastMarked = q;
        if (numbers && std::abs(q.x() - lastNumbered.x()) + std::abs(q.y() - lastNumbered.y()) >= 2 * fontHeight) {
            gdi.TextOut(q.x() + r, q.y() + r, std::to_string(i));
            lastNumbered = q;
        }
    }
}

void vertexPreset(TGIS_GDI& gdi, TColor brush, TColor pen, TPenStyle style)
{
    gdi.Brush.SetStyle(bsSolid);
    gdi.Brush.SetColor(nz(brush));
    gdi.PrepareSolidPen(nz(pen), 1, true);
    gdi.PreparePen(1, style);
}

bool drawable(const TGIS_Shape& shape) { return !shape.IsHidden && !shape.IsDeleted && !shape.IsEmpty; }

} // namespace

// --------------------------------------------------------------------------- state

TGIS_Extent TGIS_DrawState::ScreenToMapRect(int left, int top, int right, int bottom) const
{
    const TGIS_Point a = ToMap(left, bottom), b = ToMap(right, top);
    return GisExtent(a.X, a.Y, b.X, b.Y);
}

int TGIS_DrawState::Pixels(int twips) const
{
    if (Symbols)
        return Symbols->TwipsToPixels(twips);
    if (twips < 0)
        return -twips;
    if (twips == 0)
        return 0;
    const long long product = (long long)twips * 96;
    return product > 1440 ? int(std::llround(double(product) / 1440)) : 1;
}

void TGIS_DrawState::CheckView() const
{
    if (!(Zoom > 0))
        throw EAbort();
    GisAssert(!GisIsEmptyExtent(Extent));
}

// --------------------------------------------------------------------------- helpers

bool GisPreparePartScreenPoints(const TGIS_Shape& shape, TGIS_DrawState& st, int tolerance, std::int32_t part,
                                int& count)
{
    st.CheckView();
    return preparePart(shape, st, tolerance, part, count);
}

void GisDrawMarkerFigure(TGIS_GDI& gdi, TGIS_MarkerStyle style, int s, int x, int y)
{
    auto pt = [&](int a, int b) { return QPoint(x + (a ? s / a : 0), y - (b ? s / b : 0)); };
    switch (style) {
    case gisMarkerStyleBox: gdi.Rectangle(x - s / 2, y - s / 2, x + s / 2, y + s / 2); break;
    case gisMarkerStyleCircle: gdi.Ellipse(x - s / 2, y - s / 2, x + s / 2, y + s / 2); break;
    case gisMarkerStyleCross:
        gdi.Polygon({pt(-8, -2), pt(-8, -8), pt(-2, -8), pt(-2, 8), pt(-8, 8), pt(-8, 2), pt(8, 2), pt(8, 8), pt(2, 8),
                     pt(2, -8), pt(8, -8), pt(8, -2)});
        break;
    case gisMarkerStyleDiagCross:
        gdi.Polygon({pt(-4, -2), pt(-2, -4), pt(-4, 0), pt(-2, 4), pt(-4, 2), pt(0, 4), pt(4, 2), pt(2, 4), pt(4, 0),
                     pt(2, -4), pt(4, -2), pt(0, -4)});
        break;
    case gisMarkerStyleTriangleUp: gdi.Polygon({pt(-2, -2), pt(0, 2), pt(2, -2)}); break;
    case gisMarkerStyleTriangleDown: gdi.Polygon({pt(0, -2), pt(-2, 2), pt(2, 2)}); break;
    case gisMarkerStyleTriangleLeft: gdi.Polygon({pt(-2, 0), pt(2, 2), pt(2, -2)}); break;
    case gisMarkerStyleTriangleRight: gdi.Polygon({pt(-2, 2), pt(2, 0), pt(-2, -2)}); break;
    }
}

namespace {

// Each ring's own region, in order, the tiny ones left out.
template <class Take>
void forEachRingRegion(const QPoint* points, const int* counts, int parts, Take take)
{
    int at = 0;
    for (int p = 0; p < parts; ++p) {
        QRegion r(QPolygon(QList<QPoint>(points + at, points + at + counts[p])), Qt::OddEvenFill);
        at += counts[p];
        const QRect box = r.boundingRect();
        if (box.width() > 1 || box.height() > 1)
            take(std::move(r));
    }
}

} // namespace

QRegion GisRingsRegionPlain(const QPoint* points, const int* counts, int parts)
{
    QRegion region;
    forEachRingRegion(points, counts, parts, [&region](QRegion r) { region = region.xored(r); });
    return region;
}

QRegion GisRingsRegion(const QPoint* points, const int* counts, int parts)
{
    // Exclusive or is associative and commutative, so the rings may be
    // combined in pairs, then pairs of pairs: each combination costs the
    // size of both sides, and one region grown ring by ring makes every
    // ring pay for all before it (one square with 16,000 holes filled at
    // 1920 x 1080: 8.6 s one by one, 0.025 s in pairs).
    std::vector<QRegion> regions;
    regions.reserve(static_cast<std::size_t>(parts));
    forEachRingRegion(points, counts, parts, [&regions](QRegion r) { regions.push_back(std::move(r)); });
    while (regions.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i + 1 < regions.size(); i += 2)
            regions[kept++] = regions[i].xored(regions[i + 1]);
        if (regions.size() % 2 != 0)
            regions[kept++] = std::move(regions.back());
        regions.resize(kept);
    }
    return regions.empty() ? QRegion() : std::move(regions.front());
}

void GisFillRings(TGIS_GDI& gdi, const QPoint* points, const int* counts, int parts)
{
    if (parts <= 0)
        return;
    if (parts == 1 || gdi.Brush.GetStyle() == bsClear) {
        int at = 0;
        for (int p = 0; p < parts; ++p) {
            gdi.PolygonPart(points, counts[p], at);
            at += counts[p];
        }
        return;
    }
    // Holes are cut with an even-odd region of all rings, the fill painted
    // through it, then the outlines drawn over with a clear brush.
    const TGIS_Brush brush = gdi.Brush;
    const TGIS_Pen pen = gdi.Pen;
    const ClipState clip = currentClip(gdi);
    selectClip(gdi, GisRingsRegion(points, counts, parts), clip);
    gdi.FillRect(clip.Rect);
    releaseClip(gdi, clip);
    gdi.Flush();
    gdi.Pen = pen;
    gdi.Brush = brush;
    gdi.Brush.SetStyle(bsClear);
    int at = 0;
    for (int p = 0; p < parts; ++p) {
        gdi.PolygonPart(points, counts[p], at);
        at += counts[p];
    }
    gdi.Brush = brush;
}

TGIS_Shape* GisDrawableShape(const TGIS_Shape& shape, const TGIS_DrawState& st, int mode,
                             std::unique_ptr<TGIS_Shape>& owner)
{
    owner.reset();
    st.CheckView();
    TGIS_Extent e;
    if (mode == 1) {
        const double m = st.Pixels(1440) / st.Zoom;
        e = GisExtent(st.Visible.XMin - m, st.Visible.YMin - m, st.Visible.XMax + m, st.Visible.YMax + m);
    } else if (mode == 2) {
        e = st.Visible;
    } else {
        const TGIS_Extent p = shape.GetProjectedExtent();
        if ((p.XMax - p.XMin) * st.Zoom < 16000 && (p.YMax - p.YMin) * st.Zoom < 16000)
            return const_cast<TGIS_Shape*>(&shape);
        e = st.ScreenToMapRect(-16000, -16000, 16000, 16000);
    }
    if (shape.IsInsideExtent(e, 0))
        return const_cast<TGIS_Shape*>(&shape);
    owner = shape.ClipToExtentEx(e, true);
    return owner.get();
}

bool GisIsOutsideView(const TGIS_DrawState& st, const TGIS_Point& point, int mode)
{
    TGIS_Extent e;
    if (mode == 1) {
        const double m = st.Pixels(1440) / st.Zoom;
        e = GisExtent(st.Visible.XMin - m, st.Visible.YMin - m, st.Visible.XMax + m, st.Visible.YMax + m);
    } else if (mode == 2)
        e = st.Visible;
    else
        e = st.ScreenToMapRect(-16000, -16000, 16000, 16000);
    return !GisPointInExtent(point, e);
}

TGIS_Point GisSymbolMargins(TGIS_ParamsSectionVector& section, std::uint8_t shapeType, const TGIS_DrawState& st)
{
    if (!(st.Zoom > 0))
        return TGIS_Point{0, 0};
    TGIS_ParamsLabel& l = *section.GetLabel();
    const bool labelled = !l.GetValue().empty() || !l.GetField().empty();
    const double z = st.Zoom;
    if (shapeType == gisShapeTypePoint || shapeType == gisShapeTypeMultiPoint) {
        TGIS_ParamsMarker& m = *section.GetMarker();
        const bool point = shapeType == gisShapeTypePoint;
        auto value = [&](std::int32_t v) { return point && v == GIS_RENDER_SIZE ? -1000 : v; };
        int q;
        if (const auto& symbol = m.GetSymbol())
            q = 3 * value(symbol->Size);
        else
            q = st.Pixels(3 * value(m.GetSize()));
        const int b = st.Pixels(3 * value(m.GetOutlineWidth()));
        const int mm = b + q / 4 + 1;
        double dx = 0, dy = 0;
        if (labelled) {
            const double v = q / z / 2 + b + 1;
            dx = (st.Pixels(l.GetWidth() + l.GetOutlineWidth() + mm) + v) / z;
            dy = (st.Pixels(l.GetHeight() + l.GetOutlineWidth() + mm) + v) / z;
        }
        return TGIS_Point{mm / z + dx, mm / z + dy};
    }
    double m = (st.Pixels(-3) + 1) / z;
    for (int w :
         {section.GetLine()->GetWidth(), section.GetLine()->GetOutlineWidth(), section.GetArea()->GetOutlineWidth()})
        m = std::max(m, st.Pixels(w * 3 / 4 + 1) / z);
    double dx = 0, dy = 0;
    if (labelled) {
        dx = st.Pixels(l.GetWidth() + l.GetOutlineWidth() + 1) / z;
        dy = st.Pixels(l.GetHeight() + l.GetOutlineWidth() + 1) / z;
    }
    return TGIS_Point{dx + m, dy + m};
}

TGIS_Extent GisExtentWithSymbols(const TGIS_Shape& shape, const TGIS_DrawState& st)
{
    const TGIS_Extent base = shape.Layer ? shape.Layer->ProjectExtent(shape.GetExtent()) : shape.GetExtent();
    if (!(st.Zoom > 0))
        return base;
    const TGIS_Point d = GisSymbolMargins(*const_cast<TGIS_Shape&>(shape).GetParams(), shape.ShapeType, st);
    return GisExtent(base.XMin - d.X, base.YMin - d.Y, base.XMax + d.X, base.YMax + d.Y);
}

bool GisInvalidatesWithSymbols(const TGIS_DrawState& st) { return st.IsPainting && (!st.FullPaint || st.OverlayPhase); }

TGIS_Extent GisInvalidateExtent(const TGIS_Shape& shape, const TGIS_DrawState& st)
{
    if (GisInvalidatesWithSymbols(st))
        return GisExtentWithSymbols(shape, st);
    return shape.Layer ? shape.Layer->ProjectExtent(shape.GetExtent()) : shape.GetExtent();
}

bool GisDrawArcLabel(TGIS_Shape& arc, const TGIS_Shape& followed, std::int32_t part, const std::string& text,
                     TGIS_DrawState& st)
{
    GisAssert(dynamic_cast<TGIS_ShapeArc*>(&arc) != nullptr);
    if (text.empty() || followed.IsEmpty)
        return false;
    TGIS_ParamsSectionVector& section = sectionOf(arc);
    TGIS_ParamsLabel& l = *section.GetLabel();
    TGIS_ParamsLine& line = *section.GetLine();
    // The viewer's MapToScreen rounds, unlike the shapes' own pixels.
    std::vector<QPoint>& all = st.Scratch;
    all.clear();
    followed.ForEachPartPoint(part, [&](double x, double y) {
        all.emplace_back(int(std::lround(GisScreenClip((x - st.Extent.XMin - st.Origin.X) * st.Zoom))) +
                             st.PageOffset.x(),
                         int(std::lround(GisScreenClip((st.Extent.YMax - y - st.Origin.Y) * st.Zoom))) +
                             st.PageOffset.y());
    });
    std::vector<QPoint> points;
    GisArcLabelScreenPoints(all, points);
    TGIS_ArcLabelStyle style;
    style.Font.Name = l.Font.Name;
    style.Font.Size = l.Font.Size;
    style.Font.Style = l.Font.Style;
    style.Font.Color = l.Font.Color;
    style.Charset = arc.Layer ? std::uint8_t(arc.Layer->OutCharset()) : 1;
    style.Font.Charset = style.Charset;
    style.HaloColor = nz(l.GetColor());
    style.HalfLineWidth = st.Pixels(line.GetWidth() + 2 * line.GetOutlineWidth()) / 2;
    style.MiddleCenter = l.GetPosition().Contains(gisLabelPositionMiddleCenter);
    if (l.GetAllocator() && st.Labels)
        style.Allocate = [&st](QPoint s, QPoint p, QPoint c1, QPoint c2) {
            return st.Labels->AllocateCorners(st.ToMap(s.x(), s.y()), st.ToMap(p.x(), p.y()), st.ToMap(c1.x(), c1.y()),
                                              st.ToMap(c2.x(), c2.y()));
        };
    T_arcLabel worker(points, text, style);
    return worker.Draw(*st.Gdi);
}

// --------------------------------------------------------------------------- drawing

void GisDrawShape(TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (!drawable(shape) || !st.Gdi)
        return;
    switch (shape.ShapeType) {
    case gisShapeTypePoint:
    case gisShapeTypeMultiPoint: drawPoints(shape, st); break;
    case gisShapeTypeArc: drawArc(shape, st); break;
    case gisShapeTypePolygon: drawPolygon(shape, st); break;
    default: break;
    }
}

void GisDrawShapeLabel(TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (!drawable(shape) || !st.Gdi)
        return;
    if (shape.ShapeType == gisShapeTypeArc)
        drawArcLabel(shape, st);
    else
        drawBaseLabel(shape, st);
}

void GisDrawShapeChart(TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (!drawable(shape) || !st.Gdi)
        return;
    TGIS_ParamsSectionVector& section = sectionOf(shape);
    TGIS_Point centre;
    if (st.FullPaint && section.GetLabel()->GetPosition().Contains(gisLabelPositionFlow)) {
        std::unique_ptr<TGIS_Shape> owner;
        const TGIS_Shape* copy = GisDrawableShape(shape, st, 2, owner);
        if (!copy)
            return;
        centre = interiorPoint(*copy, st);
    } else {
        centre = interiorPoint(shape, st);
        if (!(st.Zoom > 0))
            return;
        if (GisIsOutsideView(st, centre, 0))
            return;
    }
    if (!(st.Zoom > 0))
        return;
    GisAssert(!GisIsEmptyExtent(st.Extent));
    TGIS_ParamsChart& c = *section.GetChart();
    GisDrawChart(*st.Gdi, st.ToScreen(centre.X, centre.Y), st.Pixels(c.GetSize()), int(c.GetStyle()), c.Values());
}

void GisDrawVertexMarkers(TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (!drawable(shape) || !st.Gdi)
        return;
    st.CheckView();
    vertexPreset(*st.Gdi, 0x00FFFF, 0x010101, psSolid);
    QPoint lastMarked(-1000, -1000), lastNumbered(-1000, -1000);
    for (std::int32_t p = 0; p < shape.GetNumParts(); ++p)
        vertexMarkers(shape, st, p, shape.GetPartSize(p), lastMarked, false, lastNumbered, 0);
}

void GisDrawShapeEditing(TGIS_Shape& shape, TGIS_DrawState& st)
{
    if (!drawable(shape) || !st.Gdi)
        return;
    st.CheckView();
    TGIS_GDI& gdi = *st.Gdi;
    const bool lines = shape.ShapeType == gisShapeTypeArc || shape.ShapeType == gisShapeTypePolygon;
    if (lines) {
        std::unique_ptr<TGIS_Shape> owner;
        TGIS_Shape* copy = GisDrawableShape(shape, st, 0, owner);
        if (copy) {
            const int written = prepareAll(*copy, st, 0);
            vertexPreset(gdi, 0x00FFFF, 0x00FFFF, psDot);
            gdi.PolyPolyline(screenBuffer(st).data(), st.PartLengths.data(), written);
        }
    }
    TFont font;
    font.Name = "Arial";
    font.Size = lines ? 7 : 6;
    font.Color = 0xFFFFFF;
    gdi.Font.AssignFont(font);
    const int fontHeight = gdi.TextHeight("0");
    vertexPreset(gdi, 0x008000, 0x010101, psSolid);
    QPoint lastMarked(-1000, -1000), lastNumbered(-1000, -1000);
    for (std::int32_t p = 0; p < shape.GetNumParts(); ++p) {
        const std::int32_t n = shape.GetPartSize(p);
        if (n <= 0)
            continue;
        vertexMarkers(shape, st, p, shape.ShapeType == gisShapeTypePolygon ? n - 1 : n, lastMarked,
                      st.Editor.ShowPointsNumbers, lastNumbered, fontHeight);
    }
    const std::int32_t part = st.Editor.Part, current = st.Editor.CurrentPoint;
    if (part >= 0 && part < shape.GetNumParts() && current >= 0 && current < shape.GetPartSize(part)) {
        vertexPreset(gdi, 0x0000FF, 0x010101, psSolid);
        const TGIS_Point pt = shape.GetPoint(part, current);
        const QPoint q = st.ToScreen(pt.X, pt.Y);
        const int r = st.Pixels(-3);
        gdi.Ellipse(q.x() - r, q.y() - r, q.x() + r, q.y() + r);
    }
}

void GisDrawShapeOnBitmap(const TGIS_Shape& shape, QImage& bitmap, int margin, TGIS_Point& scale)
{
    scale = TGIS_Point{0, 0};
    if (shape.ShapeType != gisShapeTypeArc && shape.ShapeType != gisShapeTypePolygon)
        return;
    const TGIS_Extent e = shape.GetProjectedExtent();
    if (e.XMax - e.XMin == 0 || e.YMax - e.YMin == 0)
        return;
    const double sx = (bitmap.width() - 2 * margin) / (e.XMax - e.XMin);
    const double sy = (bitmap.height() - 2 * margin) / (e.YMax - e.YMin);
    scale = TGIS_Point{sx, sy};
    QPainter painter(&bitmap);
    // The topology engine reads the picture as an index: a pixel that is
    // not silver must lie clear of every edge. So, as on GDI, vertex (i, j)
    // is the centre of pixel (i, j) (Qt's pixel i spans i to i + 1), and the
    // pen's band is the union of each edge's own band with round ends: Qt
    // strokes a whole ring as one outline, whose loops at sharp turns leave
    // unpainted pixels inside the band.
    painter.translate(0.5, 0.5);
    QPen pen(QColor(0xC0, 0xC0, 0xC0));
    pen.setWidth(3);
    pen.setCapStyle(Qt::RoundCap);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    QVector<QLine> edges;
    for (std::int32_t p = 0; p < shape.GetNumParts(); ++p) {
        QPolygon poly;
        shape.ForEachPartPoint(p, [&](double x, double y) {
            poly << QPoint(int(std::nearbyint((x - e.XMin) * sx)) + margin,
                           int(std::nearbyint((y - e.YMin) * sy)) + margin);
        });
        for (int i = 0; i + 1 < poly.size(); ++i)
            edges << QLine(poly[i], poly[i + 1]);
        if (shape.ShapeType == gisShapeTypePolygon) {
            if (poly.size() > 1 && poly.front() != poly.back())
                edges << QLine(poly.back(), poly.front());
            path.addPolygon(QPolygonF(poly));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(path);
    painter.setPen(pen);
    for (const QLine& edge : edges)
        painter.drawLine(edge);
}

void GisSetFlashStyle(TGIS_ParamsSectionVector& section, bool highlight, TGIS_SymbolViewer* viewer)
{
    auto px = [&](int twips) {
        if (viewer)
            return viewer->TwipsToPixels(twips);
        return twips < 0 ? -twips : twips * 96 / 1440;
    };
    const TColor fill = highlight ? 0x0000FF : 0x00FFFF;
    const TColor outline = highlight ? 0x00FFFF : 0x0000FF;
    auto feature = [&](TGIS_ParamsFeature& f) {
        f.SetColor(fill);
        f.SetPattern(bsSolid);
        f.SetBitmap(nullptr);
        f.SetOutlineColor(outline);
    };
    TGIS_ParamsLine& line = *section.GetLine();
    if (highlight && (line.GetWidth() == GIS_RENDER_SIZE || px(line.GetWidth()) < 3))
        line.SetWidth(-3);
    feature(line);
    line.SetSymbol(nullptr);
    TGIS_ParamsArea& area = *section.GetArea();
    feature(area);
    area.SetSymbol(nullptr);
    TGIS_ParamsMarker& marker = *section.GetMarker();
    feature(marker);
    marker.SetSymbol(nullptr);
    if (!highlight)
        marker.SetSize(-8);
    else if (marker.GetSize() == GIS_RENDER_SIZE || px(marker.GetSize()) < 5)
        marker.SetSize(-5);
}
