/*
 * Draws characters with Qt into coverage masks, keeps the masks, and decides which characters and
 * pairs can be put together from them. GisGlyphFont keeps the recently used fonts of each thread.
 * Fill and Halo find the character's Glyph, then its mask, which is rendered on the first request
 * only. Pair builds on the same fills: it draws two characters as one text and compares the pixels
 * with the two masks laid side by side. Masks are kept by 64ths of a pixel and, for halos, by a
 * number given to the pen.
 */
#include "kernel/glyph_cache.h"

#include <QChar>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

QString textOf(char32_t c) { return QString::fromUcs4(&c, 1); }

// Draws the text (or strokes its outline with the pen) the way the drawing
// context does, unantialiased, and keeps the pixels it covered.
TGIS_GlyphMask render(const QFont& font, const QString& text, int fraction, int advance, int ascent, int lineHeight,
                      const QPen* halo)
{
    // Ink may overhang the advance box, so each side gets a margin of a line height, the pen width
    // and 4 pixels. With line height 16 and no halo that is 20, and an advance of 10 gives an
    // image 50 wide and 56 high.
    const int pad = lineHeight + (halo ? halo->width() : 0) + 4;
    const int w = std::max(advance, 0) + 2 * pad, h = lineHeight + 2 * pad;
    const QPointF origin(pad + fraction / 64.0, pad + ascent);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        if (halo) {
            QPainterPath path;
            path.addText(origin, font, text);
            QPen pen = *halo;
            // Only alpha is read back, so opaque black gives the same mask for a pen of any colour
            // or transparency.
            pen.setColor(Qt::black);
            p.strokePath(path, pen);
        } else {
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(origin, text);
        }
    }
    // Inverted bounds: right stays -1 when nothing was drawn, as for a space, and the mask is
    // returned empty.
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    TGIS_GlyphMask mask;
    if (right < 0)
        return mask;
    // Offsets count from the whole pixel of the pen position, without the fraction. With pad 20
    // and ascent 12, ink starting at column 21 and row 22 gives Left 1 and Top -10.
    mask.Left = left - pad;
    mask.Top = top - (pad + ascent);
    mask.Width = right - left + 1;
    mask.Height = bottom - top + 1;
    mask.Coverage.resize(std::size_t(mask.Width) * mask.Height);
    for (int y = 0; y < mask.Height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(top + y));
        for (int x = 0; x < mask.Width; ++x)
            mask.Coverage[std::size_t(y) * mask.Width + x] = std::uint8_t(qAlpha(line[left + x]));
    }
    return mask;
}

// Outside the mask the coverage is 0, so masks of different sizes can be compared over one
// rectangle.
std::uint8_t coverageAt(const TGIS_GlyphMask& m, int x, int y)
{
    x -= m.Left;
    y -= m.Top;
    if (x < 0 || y < 0 || x >= m.Width || y >= m.Height)
        return 0;
    return m.Coverage[std::size_t(y) * m.Width + x];
}

bool simpleCharacter(char32_t c)
{
    // Also keeps the cast to char16_t below lossless.
    if (c >= 0x10000 || (c >= 0xD800 && c < 0xE000))
        return false;
    const QChar ch{char16_t(c)};
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return false;
    default: break;
    }
    // Scripts whose letters stand alone; others are shaped in context.
    switch (ch.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic: return true;
    default: return false;
    }
}

} // namespace

// Null in direct_ and kUnknown in directPairs_ mean not asked yet. The pair table takes 256 * 256
// cells of 2 bytes, 128 KB per font.
TGIS_GlyphFont::TGIS_GlyphFont(const QFont& font)
    : font_(font), direct_(kDirect, nullptr), directPairs_(kDirectPairs * kDirectPairs, kUnknown)
{
    const QFontMetrics fm(font_);
    ascent_ = fm.ascent();
    descent_ = fm.descent();
    height_ = fm.height();
}

TGIS_GlyphFont::Glyph& TGIS_GlyphFont::lookUp(char32_t c)
{
    auto [found, added] = glyphs_.try_emplace(c);
    Glyph& g = found->second;
    if (added) {
        const QString text = textOf(c);
        g.Advance = QFontMetrics(font_).horizontalAdvance(text);
        const double advance64 = QFontMetricsF(font_).horizontalAdvance(text) * 64;
        g.Advance64 = int(std::lround(advance64));
        // The advance has to be a whole number of 64ths: 7.25 pixels are 464 and pass, 7.3 are
        // 467.2, round to 467 and fail.
        g.Simple = simpleCharacter(c) && !font_.underline() && !font_.strikeOut() && advance64 == g.Advance64 &&
                   g.Advance64 >= 0;
    }
    return g;
}

TGIS_GlyphFont::Glyph& TGIS_GlyphFont::glyph(char32_t c)
{
    if (c >= kDirect)
        return lookUp(c);
    Glyph*& g = direct_[c];
    if (!g)
        g = &lookUp(c);
    return *g;
}

int TGIS_GlyphFont::Advance(char32_t c) { return glyph(c).Advance; }

int TGIS_GlyphFont::Advance64(char32_t c) { return glyph(c).Advance64; }

bool TGIS_GlyphFont::Simple(char32_t c) { return glyph(c).Simple; }

const TGIS_GlyphMask& TGIS_GlyphFont::mask(Glyph& g, char32_t c, int fraction, std::uint64_t pen, const QPen* qpen)
{
    // The fraction takes the low 6 bits and the pen's number starts at bit 32, so they cannot
    // overlap. References to stored masks survive later insertions, which the pointers in Fills
    // and Halos depend on.
    const std::uint64_t key = std::uint64_t(fraction) | pen;
    auto found = g.Masks.find(key);
    if (found == g.Masks.end())
        found = g.Masks.emplace(key, render(font_, textOf(c), fraction, g.Advance, ascent_, height_, qpen)).first;
    return found->second;
}

const TGIS_GlyphMask& TGIS_GlyphFont::Fill(char32_t c, int fraction)
{
    Glyph& g = glyph(c);
    // Wraps into 0..63; whole pixels are dropped and left to the caller, so 70 gives the mask for
    // 6.
    fraction &= 63;
    const TGIS_GlyphMask*& m = g.Fills[std::size_t(fraction)];
    if (!m)
        m = &mask(g, c, fraction, 0, nullptr);
    return *m;
}

std::uint64_t TGIS_GlyphFont::outlineKey(const QPen& pen)
{
    // A label's characters share one pen, which compares equal to the last
    // at once.
    if (lastOutlineKey_ != 0 && pen == lastOutline_)
        return lastOutlineKey_;
    // Pens that differ in colour alone share one entry. Entries are only appended, so a key once
    // given out keeps its meaning: the first pen is 1 << 32, the second 2 << 32.
    QPen black = pen;
    black.setColor(Qt::black);
    auto found = std::find(outlines_.begin(), outlines_.end(), black);
    if (found == outlines_.end())
        found = outlines_.insert(outlines_.end(), black);
    lastOutline_ = pen;
    // Above the fraction's bits, and never 0, which marks a fill.
    lastOutlineKey_ = std::uint64_t(found - outlines_.begin() + 1) << 32;
    return lastOutlineKey_;
}

const TGIS_GlyphMask& TGIS_GlyphFont::Halo(char32_t c, int fraction, const QPen& pen)
{
    Glyph& g = glyph(c);
    fraction &= 63;
    const std::uint64_t key = outlineKey(pen);
    // The array serves one pen at a time. After a change of pen the old masks remain in Masks, so
    // going back costs a lookup, not a new rendering.
    if (g.HalosPen != key) {
        g.Halos.fill(nullptr);
        g.HalosPen = key;
    }
    const TGIS_GlyphMask*& m = g.Halos[std::size_t(fraction)];
    if (!m)
        m = &mask(g, c, fraction, key, &pen);
    return *m;
}

bool TGIS_GlyphFont::Pair(char32_t a, char32_t b, int& kerning)
{
    std::int16_t known = kUnknown;
    if (a < kDirectPairs && b < kDirectPairs) {
        // Row a, column b: A followed by V is cell 65 * 256 + 86 = 16726.
        std::int16_t& cell = directPairs_[a * kDirectPairs + b];
        if (cell == kUnknown)
            cell = pair(a, b);
        known = cell;
    } else {
        const std::uint64_t key = (std::uint64_t(a) << 32) | b;
        if (const auto found = pairs_.find(key); found != pairs_.end()) {
            known = found->second;
        } else {
            known = pair(a, b);
            // Bounds the memory at about a million pairs; the result just measured is already in
            // known and goes into the emptied map.
            if (pairs_.size() > (1u << 20))
                pairs_.clear();
            pairs_.emplace(key, known);
        }
    }
    // kerning is left untouched when the pair does not qualify.
    if (known == kNotSimple)
        return false;
    kerning = known;
    return true;
}

std::int16_t TGIS_GlyphFont::pair(char32_t a, char32_t b)
{
    if (!Simple(a) || !Simple(b))
        return kNotSimple;
    const char32_t both[] = {a, b};
    const QString text = QString::fromUcs4(both, 2);
    const double pair64 = QFontMetricsF(font_).horizontalAdvance(text) * 64;
    // What the pair's advance differs by from the two single ones: 1184 against 640 + 576 gives
    // -32, half a pixel closer.
    const double kerning = pair64 - Advance64(a) - Advance64(b);
    // The limit of 64 pixels keeps the value within 16 bits and clear of kUnknown and kNotSimple.
    if (kerning != std::floor(kerning) || std::abs(kerning) > 4096)
        return kNotSimple;
    const int second64 = Advance64(a) + int(kerning);
    const TGIS_GlyphMask drawn = render(font_, text, 0, Advance(a) + Advance(b), ascent_, height_, nullptr);
    const TGIS_GlyphMask& first = Fill(a, 0);
    // A copy, since Left is moved and the cached mask must stay as it is. With second64 = 640 - 32
    // = 608 the fraction is 32 and the shift 9 pixels; a negative position rounds down, so -10
    // becomes pixel -1 and fraction 54.
    TGIS_GlyphMask second = Fill(b, second64 & 63);
    second.Left += second64 >> 6;
    const int left = std::min({drawn.Left, first.Left, second.Left});
    const int top = std::min({drawn.Top, first.Top, second.Top});
    const int right = std::max({drawn.Left + drawn.Width, first.Left + first.Width, second.Left + second.Width});
    const int bottom = std::max({drawn.Top + drawn.Height, first.Top + first.Height, second.Top + second.Height});
    // Compares the whole union of the three masks, so ink present on one side only also
    // disqualifies the pair. Where the characters overlap the stronger coverage counts.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (coverageAt(drawn, x, y) != std::max(coverageAt(first, x, y), coverageAt(second, x, y)))
                return kNotSimple;
    return std::int16_t(kerning);
}

std::shared_ptr<TGIS_GlyphFont> GisGlyphFont(const QFont& font)
{
    // A thematic map may label in a font for every size of its range; the
    // fonts used last are kept and the longest unused one makes room.
    struct Entry {
        QString Key;
        std::shared_ptr<TGIS_GlyphFont> Font;
        std::uint64_t Used = 0;
    };
    constexpr std::size_t kFonts = 32;
    // One list per thread, so neither the list nor the glyph fonts in it need a lock.
    static thread_local std::vector<Entry> fonts;
    static thread_local std::uint64_t clock = 0;
    const QString key = font.key();
    ++clock;
    for (Entry& e : fonts)
        if (e.Key == key) {
            e.Used = clock;
            return e.Font;
        }
    // The 33rd font pushes out the entry with the smallest Used. Holders of its shared pointer
    // keep the object alive.
    if (fonts.size() >= kFonts)
        fonts.erase(std::min_element(fonts.begin(), fonts.end(),
                                     [](const Entry& a, const Entry& b) { return a.Used < b.Used; }));
    fonts.push_back(Entry{key, std::make_shared<TGIS_GlyphFont>(font), clock});
    return fonts.back().Font;
}
