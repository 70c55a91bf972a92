/*
 * Measures text, breaks it into lines and draws it, upright or turned, with or without a halo.
 * DrawText sets the font's angle, takes running widths from a metric, then tries to paint from
 * cached glyph masks and otherwise sends each line through textLine. Measuring and both ways of
 * drawing get their lines from GisLayoutText. These steps share the buffers in text_, which are
 * refilled on each call. What is set on the painter is remembered in penSet_, textColorSet_ and
 * modeSet_, so a step that changes the painter must update them too. TextOut skips the layout and
 * draws a single line.
 */
#include "kernel/gdi.h"

#include "kernel/gis_log.h"
#include "kernel/glyph_cache.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace {

// The edge just past the rectangle. QRect::right() is one less: for x 10 and width 5 it gives 14,
// where this gives 15.
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

// Measures with the glyph font's advances: measuring each character shapes
// text anew, and a map's labels measure the same few characters over and over.
class QtTextMetric final : public TGIS_TextMetric {
public:
    // Keeps references only, so the metric must not outlive the glyph font and the QFont; DrawText
    // makes one for each call.
    QtTextMetric(TGIS_GlyphFont& glyphs, const QFont& font) : glyphs_(glyphs), font_(font) {}
    int LineHeight() override { return glyphs_.LineHeight(); }
    void Extents(const std::u32string& text, std::vector<int>& extents) override
    {
        // Fills in running sums, not single widths: advances of 7, 7 and 4 give 7, 14 and 18, so a
        // stretch of text is measured by one subtraction.
        extents.resize(text.size());
        int sum = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            sum += glyphs_.Advance(text[i]);
            extents[i] = sum;
        }
    }
    bool TrueType() override { return font_.styleStrategy() != QFont::PreferBitmap; }

private:
    TGIS_GlyphFont& glyphs_;
    const QFont& font_;
};

// Labels are mostly ASCII: those are widened as they stand, anything else
// goes through Qt's decoder (which replaces malformed sequences).
void toUcs4(const std::string& text, std::u32string& out)
{
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass as ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        out.assign(text.begin(), text.end());
    else
        out = QString::fromStdString(text).toStdU32String();
}

// The line's characters are those in [from, to); the next line starts at resume, which lies beyond
// to when blanks or a line break are swallowed between them.
struct NextLine {
    bool any = false; // False: no line at all
    std::size_t from = 0, to = 0, resume = 0;
};

// Takes the next line from p. Line breaks and spaces are break opportunities.
NextLine takeLine(const std::u32string& text, std::size_t n, const std::vector<int>& e, std::size_t p,
                  long long available)
{
    auto ext = [&](std::size_t i) { return (long long)e[i]; };
    // Extents run from the start of the whole text, so the width before p is taken off to measure
    // this line alone.
    const long long before = p == 0 ? 0 : ext(p - 1);
    // The last break opportunity seen, with 0 standing for none.
    std::size_t b = 0;
    auto resumeAfterBreak = [&](std::size_t at) {
        // Swallows the blanks at the break and then at most one line break, with CR LF counted as
        // one. A second line break is left for the next call and becomes an empty line.
        while (at < n && (text[at] == U' ' || text[at] == U'\t'))
            ++at;
        if (at < n && text[at] == U'\r') {
            ++at;
            if (at < n && text[at] == U'\n')
                ++at;
        } else if (at < n && text[at] == U'\n') {
            ++at;
        }
        return at;
    };
    for (std::size_t i = p; i < n; ++i) {
        const char32_t c = text[i];
        bool hard = false;
        if (c == U' ' || c == U'\t')
            b = i;
        else if (c == U'\r' || c == U'\n') {
            b = i;
            hard = true;
        }
        // With characters 10 wide and 35 available, "ab cd" overflows at 'c' (40 > 35); the last
        // break is 2, so the line is "ab" and the next one starts at 3.
        if (ext(i) - before > available || hard) {
            NextLine line;
            if (b > 0 || (hard && i == 0)) {
                // A text that begins with a line break starts with an empty line.
                line.from = p;
                line.to = std::max(p, b);
                line.resume = resumeAfterBreak(b);
            } else if (i == p && p > 0) {
                // A single character wider than the space: it takes a line of its own.
                line.from = p;
                // Taking the character although it does not fit moves the layout on; a line that
                // ended at p would make the caller's loop spin for ever.
                line.to = p + 1;
                line.resume = p + 1;
            } else {
                // No break opportunity in this line: the word is cut before the character that
                // overflows.
                line.from = p;
                line.to = i;
                line.resume = i;
            }
            // False only when the very first character of the text is already too wide. Later
            // lines, and an empty first line made by a line break, do count.
            line.any = !(line.to == line.from && p == 0 && !(hard && i == 0));
            return line;
        }
    }
    return NextLine{true, p, n, n};
}

} // namespace

bool GisLayoutText(const std::u32string& text, const std::vector<int>& extents, int lineHeight, QRect& r, int alignment,
                   bool draw, std::vector<TGIS_TextLine>& lines)
{
    // Alignment 4, and alignment 0 when measuring, never wrap for width. The limit of 2 to the
    // power 62 is beyond what int extents can reach.
    const bool unlimited = alignment == 4 || (!draw && alignment == 0);
    const long long available = unlimited ? (1LL << 62) : (long long)r.width();
    const std::size_t n = std::min(text.size(), extents.size());
    int widest = 0;
    int y = r.y();
    std::size_t p = 0;
    bool laidOut = false;
    while (p < n) {
        // A line that would cross the bottom edge is left out whole, not clipped. Alignment 4 is
        // exempt.
        if (draw && alignment != 4 && y + lineHeight > bottomOf(r))
            break;
        const NextLine line = takeLine(text, n, extents, p, available);
        if (!line.any)
            return laidOut;
        // Width as the difference of two running sums. For "cd" at 3 to 5 with extents 10, 20, 30,
        // 40, 50 it is 50 - 30 = 20; centred in a width of 35 it starts 7 pixels in.
        const int w = line.to == line.from ? 0 : extents[line.to - 1] - (line.from == 0 ? 0 : extents[line.from - 1]);
        widest = std::max(widest, w);
        int x = r.x();
        if (alignment == 2)
            x = r.x() + (r.width() - w) / 2;
        else if (alignment == 3)
            x = rightOf(r) - w;
        lines.push_back(TGIS_TextLine{x, y, text.substr(line.from, line.to - line.from)});
        laidOut = true;
        y += lineHeight;
        p = line.resume;
        // These two alignments lay out one line at most; the rest of the text is dropped.
        if (alignment == 0 || alignment == 4)
            break;
    }
    if (!draw) {
        // Measuring shrinks or grows the rectangle to the text and keeps its top left corner. The
        // early return above leaves it as it was.
        r.setWidth(widest);
        r.setHeight(y - r.y());
    }
    return laidOut;
}

int TGIS_GDI::TextHeight(const std::string& text)
{
    try {
        useFont();
        return QFontMetrics(Font.Select()).size(Qt::TextSingleLine, QString::fromStdString(text)).height();
    } catch (const std::exception& e) {
        // Measuring never fails its caller: the text counts as empty.
        GisLog("The text \"" + text + "\" could not be measured: " + e.what());
        return 0;
    } catch (...) {
        return 0;
    }
}

int TGIS_GDI::TextWidth(const std::string& text)
{
    try {
        useFont();
        return QFontMetrics(Font.Select()).horizontalAdvance(QString::fromStdString(text));
    } catch (const std::exception& e) {
        // Measuring never fails its caller: the text counts as empty.
        GisLog("The text \"" + text + "\" could not be measured: " + e.what());
        return 0;
    } catch (...) {
        return 0;
    }
}

// Places one line with (x, y) as the reference point of the text alignment. While a path is
// recorded, the outlines are added to path_ and the painter's state stays as it is.
void TGIS_GDI::textLine(int x, int y, const QString& text)
{
    QPainter* p = GetCanvas();
    useFont();
    const QFont& font = Font.Select();
    // The metrics are kept per font handle, so the lines of a label, and labels in the same font,
    // ask Qt for them once.
    if (metricsFor_ != Font.Handle()) {
        const QFontMetrics fm(font);
        ascent_ = fm.ascent();
        descent_ = fm.descent();
        cellHeight_ = fm.height();
        metricsFor_ = Font.Handle();
    }
    // The width is needed only to align or to fill the background.
    const bool needWidth = (textAlign_ & TA_RIGHT) || bkMode_ == OPAQUE || recording_;
    const int w = needWidth ? QFontMetrics(font).horizontalAdvance(text) : 0;
    int dx = 0;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so all its bits are compared, and before
    // TA_RIGHT; otherwise centred text would be taken as right aligned.
    if ((textAlign_ & TA_CENTER) == TA_CENTER)
        dx = -w / 2;
    else if (textAlign_ & TA_RIGHT)
        dx = -w;
    int baseline = ascent_;
    // The same holds here: TA_BASELINE (24) contains TA_BOTTOM (8) and has to be tested first.
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (textAlign_ & TA_BOTTOM)
        baseline = -descent_;
    const bool turned = Font.Angle() != 0;
    if (recording_) {
        QTransform frame;
        frame.translate(x, y);
        // Font angles run counterclockwise in tenths of a degree, while QPainter and QTransform
        // turn clockwise in degrees. The offsets are applied before the turn, so the text swings
        // about (x, y).
        if (turned)
            frame.rotate(-Font.Angle() / 10.0);
        QPainterPath glyphs;
        glyphs.addText(dx, baseline, font, text);
        path_.addPath(frame.map(glyphs));
        return;
    }
    if (modeSet_ != int(pmCopy)) {
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        modeSet_ = int(pmCopy);
    }
    // Text is drawn with the font colour as the painter's pen.
    if (penSet_ != kTextPen || textColorSet_ != Font.Color()) {
        p->setPen(GisQColor(Font.Color()));
        penSet_ = kTextPen;
        textColorSet_ = Font.Color();
    }
    const Qt::LayoutDirection direction = (textAlign_ & TA_RTLREADING) ? Qt::RightToLeft : Qt::LeftToRight;
    if (p->layoutDirection() != direction)
        p->setLayoutDirection(direction);
    int x0 = x, y0 = y;
    if (turned) {
        p->save();
        p->translate(x, y);
        p->rotate(-Font.Angle() / 10.0);
        x0 = y0 = 0;
    }
    // The background is filled here as one cell of the font's full height, so Qt's own background
    // is switched off while the text is drawn.
    if (bkMode_ == OPAQUE) {
        p->fillRect(QRect(x0 + dx, y0 + baseline - ascent_, w, cellHeight_), GisQColor(bkColor_));
        p->setBackgroundMode(Qt::TransparentMode);
    }
    p->drawText(x0 + dx, y0 + baseline, text);
    if (bkMode_ == OPAQUE)
        p->setBackgroundMode(Qt::OpaqueMode);
    if (turned) {
        p->restore();
        // Zero handles and mode -1 mark the painter's state as unknown after the restore, so that
        // the next drawing sets it anew.
        penSet_ = brushSet_ = fontSet_ = 0;
        modeSet_ = -1;
    }
}

void TGIS_GDI::TextOut(int x, int y, const std::string& text) { TextOut(x, y, QString::fromStdString(text)); }

void TGIS_GDI::TextOut(int x, int y, const QString& text)
{
    // The brush serves as the text background: a clear brush leaves it transparent, another one
    // fills it with the brush colour. The context's own settings are put back afterwards.
    const bool clear = Brush.GetStyle() == bsClear;
    const int oldMode = SetBkMode(clear ? TRANSPARENT : OPAQUE);
    const TColor oldColor = SetBkColor(Brush.Color());
    textLine(x, y, text);
    SetBkColor(oldColor);
    SetBkMode(oldMode);
}

void TGIS_GDI::layoutAndDraw(const std::u32string& text, const std::vector<int>& extents, int lineHeight, QRect& rect,
                             int alignment, bool draw, int dx, int dy)
{
    std::vector<TGIS_TextLine>& lines = text_.Lines;
    lines.clear();
    QRect r = rect.translated(dx, dy);
    GisLayoutText(text, extents, lineHeight, r, alignment, draw, lines);
    if (!draw) {
        // Only measuring writes to the caller's rectangle, with the shift taken out again; drawing
        // works on the shifted copy.
        rect = r.translated(-dx, -dy);
        return;
    }
    for (const TGIS_TextLine& line : lines)
        textLine(line.X, line.Y, QString::fromStdU32String(line.Text));
}

TGIS_GlyphFont& TGIS_GDI::glyphFont()
{
    // Select comes before the comparison because it may remake the font and so change the handle.
    const QFont& font = Font.Select();
    if (!glyphFont_ || glyphFontFor_ != Font.Handle()) {
        glyphFont_ = GisGlyphFont(font);
        glyphFontFor_ = Font.Handle();
    }
    return *glyphFont_;
}

namespace {

using PlacedMask = TGIS_TextScratch::PlacedMask;

// Paints the mask's coverage in an opaque colour over premultiplied pixels
// (the canvas's first pixel and its stride in pixels).
void blendMask(QRgb* canvas, qsizetype stride, const PlacedMask& placed, QRgb color)
{
    const TGIS_GlyphMask& m = *placed.Mask;
    const int r = qRed(color), g = qGreen(color), b = qBlue(color);
    const QRgb solid = qRgba(r, g, b, 255);
    for (int y = 0; y < m.Height; ++y) {
        // Nothing is clipped here: the caller must have placed the mask wholly inside the canvas.
        QRgb* line = canvas + (placed.Y + m.Top + y) * stride + placed.X + m.Left;
        const std::uint8_t* coverage = m.Coverage.data() + std::size_t(y) * m.Width;
        for (int x = 0; x < m.Width; ++x) {
            const int c = coverage[x];
            if (c == 255) {
                line[x] = solid;
            } else if (c != 0) {
                // Source-over on premultiplied values. A red of 200 at coverage 128 over an empty
                // pixel gives 200 * 128 / 255 = 100, with alpha 128.
                const QRgb d = line[x];
                const int rest = 255 - c;
                line[x] = qRgba((r * c + qRed(d) * rest) / 255, (g * c + qGreen(d) * rest) / 255,
                                (b * c + qBlue(d) * rest) / 255, c + qAlpha(d) * rest / 255);
            }
        }
    }
}

} // namespace

// Draws a label's lines from the glyph font's cached pixels: the halo first,
// then the text, put together aside and drawn at once. Answers False, having
// drawn nothing, where the text or the context is not one that the cached
// pixels reproduce; the caller then draws it through Qt's text drawing.
bool TGIS_GDI::drawTextFromGlyphs(const std::u32string& text, const std::vector<int>& extents, int lineHeight,
                                  const QRect& rect, int alignment, bool outline, bool trueType)
{
    // Printers and recordings keep text as text.
    if (onMetafile() || !device_ || device_->devType() != QInternal::Image || !painter_ || !painter_->isActive() ||
        Font.Angle() != 0 || (outline && (!trueType || Pen.GetMode() != pmCopy)))
        return false;
    QPainter* p = GetCanvas();
    const QTransform& world = p->transform();
    // Cached pixels fit only a shift by whole pixels; a scaled, turned or fractionally shifted
    // painter would need other ones.
    if (world.type() > QTransform::TxTranslate || world.dx() != std::floor(world.dx()) ||
        world.dy() != std::floor(world.dy()) || p->opacity() != 1.0)
        return false;
    TGIS_GlyphFont& glyphs = glyphFont();
    std::vector<TGIS_TextLine>& lines = text_.Lines;
    std::vector<PlacedMask>& halos = text_.Halos;
    std::vector<PlacedMask>& fills = text_.Fills;
    std::vector<int>& kernings = text_.Kernings;
    lines.clear();
    halos.clear();
    fills.clear();
    kernings.clear();
    QRect r = rect;
    GisLayoutText(text, extents, lineHeight, r, alignment, true, lines);
    for (const TGIS_TextLine& line : lines)
        for (std::size_t i = 0; i < line.Text.size(); ++i) {
            int kerning = 0;
            // All characters are checked before the pen is touched or anything is painted, so the
            // caller can still start over. The first character of a line has no kerning, but gets
            // an entry to keep the list in step with the text.
            if (!glyphs.Simple(line.Text[i]) || (i > 0 && !glyphs.Pair(line.Text[i - 1], line.Text[i], kerning)))
                return false;
            kernings.push_back(kerning);
        }

    QPen halo;
    if (outline) {
        // Whole multiples of 96 pixels per inch: 96 gives a halo pen of 3 pixels, 300 gives k = 3
        // and a pen of 9. Pen keeps this style and width afterwards.
        const int k = std::max(1, Font.PixelsPerInch() / 96);
        Pen.SetStyle(psSolid);
        Pen.SetWidth(3 * k);
        halo = Pen.SelectCosmetic();
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    auto place = [&](std::vector<PlacedMask>& into, const TGIS_GlyphMask& m, int x, int y) {
        if (m.Empty())
            return;
        // Only the mask's address is kept, so it has to stay in place until the blending below.
        into.push_back(PlacedMask{&m, x, y});
        const int l = x + m.Left, t = y + m.Top;
        if (!any) {
            left = l, top = t, right = l + m.Width, bottom = t + m.Height;
            any = true;
        } else {
            left = std::min(left, l), top = std::min(top, t);
            right = std::max(right, l + m.Width), bottom = std::max(bottom, t + m.Height);
        }
    };
    // Qt moves on by fractional advances; a character's pixels depend on the
    // fraction of a pixel it starts at.
    std::size_t at = 0;
    for (const TGIS_TextLine& line : lines) {
        // The pen position counts in 64ths of a pixel. From X 10 (640), an advance of 480 leads to
        // 1120, which is pixel 17 and fraction 32. Shift and mask also agree below zero: -10 is
        // pixel -1 and fraction 54.
        long long pen = 64LL * line.X;
        const int baseline = line.Y + glyphs.Ascent();
        for (char32_t c : line.Text) {
            pen += kernings[at++];
            const int x = int(pen >> 6), fraction = int(pen & 63);
            if (outline)
                place(halos, glyphs.Halo(c, fraction, halo), x, baseline);
            place(fills, glyphs.Fill(c, fraction), x, baseline);
            pen += glyphs.Advance64(c);
        }
    }
    // Text without visible pixels, such as blanks, counts as drawn; False would send it through
    // Qt's drawing as well.
    if (!any)
        return true;
    // A view painted with a margin places labels beyond the image as well;
    // those leave no pixel, so they are not put together at all.
    const double dx = world.dx(), dy = world.dy();
    if (right + dx <= 0 || bottom + dy <= 0 || left + dx >= device_->width() || top + dy >= device_->height())
        return true;

    const int w = right - left, h = bottom - top;
    QImage& glyphCanvas = text_.Canvas;
    // The canvas is kept between labels and grows in each direction by itself: 200 x 20 becomes
    // 200 x 30 for a label of 120 x 30. Rows must therefore be stepped by its stride, not by w.
    if (glyphCanvas.width() < w || glyphCanvas.height() < h)
        glyphCanvas = QImage(std::max(w, glyphCanvas.width()), std::max(h, glyphCanvas.height()),
                             QImage::Format_ARGB32_Premultiplied);
    auto* canvas = reinterpret_cast<QRgb*>(glyphCanvas.bits());
    const qsizetype stride = glyphCanvas.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int y = 0; y < h; ++y)
        std::fill_n(canvas + y * stride, w, QRgb(0));
    // All halos go in before the first fill, so that a character's halo cannot cover its
    // neighbour. Each mask is copied and moved so that the label's corner is the canvas origin.
    for (PlacedMask m : halos) {
        m.X -= left, m.Y -= top;
        blendMask(canvas, stride, m, halo.color().rgb());
    }
    const QRgb textColor = GisQColor(Font.Color()).rgb();
    for (PlacedMask m : fills) {
        m.X -= left, m.Y -= top;
        blendMask(canvas, stride, m, textColor);
    }
    if (modeSet_ != int(pmCopy)) {
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        modeSet_ = int(pmCopy);
    }
    // Only the part cleared for this label is drawn, since the rest of the canvas may hold earlier
    // ones. The painter adds its own shift to the position.
    p->drawImage(QPoint(left, top), glyphCanvas, QRect(0, 0, w, h));
    return true;
}

int TGIS_GDI::KnownLineHeight(const TFont& font) const
{
    // The line height follows from the realised font, or from the metric
    // put in its place.
    const LineHeightSeen& seen = lineHeightSeen_;
    // Only the last upright font is remembered, so a label drawn in another font in between makes
    // the answer -1 again.
    if (seen.Value < 0 || !(Font.KeyAfterAssign(font) == seen.Font))
        return -1;
    return seen.Value;
}

void TGIS_GDI::DrawText(const std::string& text, QRect& rect, int alignment, double angle, bool outline, bool draw)
{
    // Radians become tenths of a degree with the sign reversed: pi / 2 is set as -900. textLine
    // reverses it again, so a positive angle turns the text clockwise.
    Font.SetAngle(-int(std::nearbyint(angle * 180.0 / std::numbers::pi * 10.0)));
    useFont();

    QtTextMetric qtMetric(glyphFont(), Font.Select());
    TGIS_TextMetric& metric = metric_ ? *metric_ : static_cast<TGIS_TextMetric&>(qtMetric);
    const int lineHeight = metric.LineHeight();
    // Turned text is left out because KnownLineHeight compares with the key of an upright font.
    if (Font.Angle() == 0) {
        lineHeightSeen_.Font = Font.Key();
        lineHeightSeen_.Value = lineHeight;
    }
    const bool trueType = metric.TrueType();
    std::u32string& text32 = text_.Text;
    std::vector<int>& extents = text_.Extents;
    toUcs4(text, text32);
    metric.Extents(text32, extents);
    // Measuring draws nothing, so the modes drawing would set do not matter.
    if (!draw) {
        layoutAndDraw(text32, extents, lineHeight, rect, alignment, false, 0, 0);
        return;
    }

    // The realised charset of the default one is the system's (Central European).
    const int charset = Font.Charset() == 1 ? 238 : Font.Charset();
    const bool rtl = charset == 1 || charset == 13 || charset == 41;
    // The cached pixels are placed strictly from left to right, so right-to-left text goes through
    // Qt.
    if (!rtl && drawTextFromGlyphs(text32, extents, lineHeight, rect, alignment, outline, trueType))
        return;
    const int oldGraphics = SetGraphicsMode(GM_ADVANCED);
    const int oldBk = SetBkMode(TRANSPARENT);
    const int oldAlign = SetTextAlign(TA_LEFT | TA_TOP | (rtl ? TA_RTLREADING : 0));
    if (draw && outline) {
        const int k = std::max(1, Font.PixelsPerInch() / 96);
        if (trueType) {
            // Between BeginPath and EndPath the lines are collected as outlines. Stroking them
            // gives the halo, of which the text drawn last leaves the outer half visible.
            BeginPath();
            QRect r = rect;
            layoutAndDraw(text32, extents, lineHeight, r, alignment, true, 0, 0);
            EndPath();
            Pen.SetStyle(psSolid);
            Pen.SetWidth(3 * k);
            StrokePath();
        } else {
            const TColor fontColor = Font.Color();
            // Without outlines the halo is made of shifted copies in the pen's colour: 9 of them
            // for k = 1, 49 for k = 3. The rectangle moves along, so each copy breaks into the
            // same lines.
            Font.SetColor(Pen.Color());
            for (int dx = -k; dx <= k; ++dx)
                for (int dy = -k; dy <= k; ++dy) {
                    QRect r = rect;
                    layoutAndDraw(text32, extents, lineHeight, r, alignment, true, dx, dy);
                }
            Font.SetColor(fontColor);
        }
    }
    // The text itself comes last, on top of the halo.
    layoutAndDraw(text32, extents, lineHeight, rect, alignment, true, 0, 0);

    SetTextAlign(oldAlign);
    SetBkMode(oldBk);
    SetGraphicsMode(oldGraphics);
}
