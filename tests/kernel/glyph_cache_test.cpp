#include "kernel/glyph_cache.h"

#include "kernel/drawing_fixture.h"
#include "kernel/gdi.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace drawingtest;

namespace {

constexpr TColor kText = 0x202020, kHalo = 0x00FFFF;

// The label as Qt draws it line by line: the outline of all lines stroked
// with a three-pixel pen, then the text on top.
QImage DrawnByQt(const QFont& font, const std::string& text, QRect rect, int alignment, bool outline, QSize size,
                 QPoint offset = QPoint(), QRect clip = QRect())
{
    const QFontMetrics fm(font);
    const std::u32string text32 = QString::fromStdString(text).toStdU32String();
    std::vector<int> extents;
    int sum = 0;
    for (char32_t c : text32)
        extents.push_back(sum += fm.horizontalAdvance(QString::fromUcs4(&c, 1)));
    std::vector<TGIS_TextLine> lines;
    GisLayoutText(text32, extents, fm.height(), rect, alignment, true, lines);

    QImage image = WhiteImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    if (!clip.isNull())
        p.setClipRect(clip);
    p.translate(offset);
    if (outline) {
        QPainterPath path;
        for (const TGIS_TextLine& line : lines)
            path.addText(QPointF(line.X, line.Y + fm.ascent()), font, QString::fromStdU32String(line.Text));
        p.strokePath(path, QPen(QBrush(GisQColor(kHalo)), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.setFont(font);
    p.setPen(GisQColor(kText));
    for (const TGIS_TextLine& line : lines)
        p.drawText(line.X, line.Y + fm.ascent(), QString::fromStdU32String(line.Text));
    return image;
}

int Differences(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// Labels put together from cached glyph pixels look exactly as Qt draws the
// text and its stroked outline, wherever the label starts, for text the cache
// takes (digits, Latin with kerned pairs, Greek, Cyrillic) and text it leaves
// to Qt (ligatures, Hebrew).
TEST(GlyphCache, LabelsLookAsQtDrawsThem)
{
    EnsureGui();
    struct Case {
        const char* text;
        int points;
        TFontStyles style;
        int alignment;
        int width;
    };
    const Case cases[] = {
        {"0123456789", 7, 0, 0, 300},
        {"104729 88", 10, fsBold, 0, 300},
        {"Warszawa-Praga 12", 9, fsItalic, 0, 300},
        {"AVATAR office Tokyo", 12, 0, 0, 300},
        {"Twój Wrocław, LTV. Yr", 16, fsBold, 0, 300},
        {"Łódź Żółć Gdańsk", 8, 0, 0, 300},
        {"Москва Αθήνα", 11, fsBold, 0, 300},
        {"שלום 12", 10, 0, 0, 300},
        {"12\u2028"
         "34\u00AD5",
         10, 0, 0, 300},
        {"alpha beta gamma delta epsilon", 8, 0, 1, 70},
        {"alpha beta gamma delta epsilon", 8, 0, 2, 70},
        {"alpha beta gamma delta epsilon", 8, 0, 3, 70},
    };
    const QSize size(320, 90);
    for (const Case& c : cases)
        for (bool outline : {false, true})
            for (int shift = 0; shift < 3; ++shift) {
                QImage image = WhiteImage(size.width(), size.height());
                QFont font;
                {
                    TGIS_GDI gdi(&image);
                    gdi.Font.SetName(kFontName);
                    gdi.Font.SetSize(c.points);
                    gdi.Font.SetStyle(c.style);
                    gdi.Font.SetColor(kText);
                    gdi.Pen.SetColor(kHalo);
                    font = gdi.Font.Select();
                    QRect box(7 + shift, 9 + 2 * shift, c.width, 70);
                    gdi.DrawText(c.text, box, c.alignment, 0, outline, true);
                    EXPECT_EQ(box, QRect(7 + shift, 9 + 2 * shift, c.width, 70)) << "drawing leaves the box";
                }
                const QImage expected =
                    DrawnByQt(font, c.text, QRect(7 + shift, 9 + 2 * shift, c.width, 70), c.alignment, outline, size);
                EXPECT_GT(CountColor(image, kText), 10) << c.text;
                EXPECT_EQ(CountColor(image, kHalo) > 10, outline) << c.text;
                EXPECT_EQ(Differences(image, expected), 0)
                    << c.text << " at " << c.points << " pt, outline " << outline << ", shift " << shift;
            }
}

// A label under a whole-pixel world offset and a clip: the pixels land and are
// cut where Qt's would be, also where the label starts beyond the image.
TEST(GlyphCache, LabelsKeepTheOffsetAndClipOfTheContext)
{
    EnsureGui();
    const QSize size(200, 60);
    const QRect clip(30, 12, 70, 20);
    for (const QPoint offset : {QPoint(0, 0), QPoint(13, -4), QPoint(-9, 7), QPoint(-40, -6)}) {
        QImage image = WhiteImage(size.width(), size.height());
        QFont font;
        {
            TGIS_GDI gdi(&image);
            gdi.Font.SetName(kFontName);
            gdi.Font.SetSize(12);
            gdi.Font.SetColor(kText);
            gdi.Pen.SetColor(kHalo);
            font = gdi.Font.Select();
            gdi.IntersectClipRect(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
            gdi.SetGraphicsMode(GM_ADVANCED);
            gdi.SetWorldTransform(TGIS_XForm{1, 0, 0, 1, float(offset.x()), float(offset.y())});
            QRect box(20, 10, 150, 40);
            gdi.DrawText("1024 Tokyo", box, 0, 0, true, true);
        }
        const QImage expected = DrawnByQt(font, "1024 Tokyo", QRect(20, 10, 150, 40), 0, true, size, offset, clip);
        EXPECT_GT(CountColor(image, kText, clip), 10);
        EXPECT_EQ(CountNot(image, 0xFFFFFF) - CountNot(image, 0xFFFFFF, clip), 0) << "nothing outside the clip";
        EXPECT_EQ(Differences(image, expected), 0) << offset.x() << "," << offset.y();
    }
}

// What the cache decides for itself: digits stand alone, a kerned pair stands
// closer, a letter of a script shaped in context is left to Qt.
TEST(GlyphCache, TakesOnlyWhatDrawsCharacterByCharacter)
{
    EnsureGui();
    QFont font(kFontName);
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    TGIS_GlyphFont& glyphs = *GisGlyphFont(font);
    int kerning = 99;
    EXPECT_TRUE(glyphs.Pair(U'1', U'2', kerning));
    EXPECT_EQ(kerning, 0);
    EXPECT_TRUE(glyphs.Pair(U'A', U'V', kerning));
    EXPECT_LT(kerning, 0) << "kerned in this font";
    EXPECT_EQ(kerning, qRound(QFontMetricsF(font).horizontalAdvance(QStringLiteral("AV")) * 64) -
                           glyphs.Advance64(U'A') - glyphs.Advance64(U'V'));
    EXPECT_FALSE(glyphs.Pair(U'A', U'\u05E9', kerning)) << "Hebrew after Latin";
    EXPECT_FALSE(glyphs.Simple(U'\u05E9')) << "Hebrew";
    EXPECT_FALSE(glyphs.Simple(U'\u0301')) << "a combining accent";
    EXPECT_EQ(glyphs.Advance(U'0'), QFontMetrics(font).horizontalAdvance(QStringLiteral("0")));
    EXPECT_EQ(glyphs.Advance64(U'0') * 10,
              qRound(QFontMetricsF(font).horizontalAdvance(QStringLiteral("0000000000")) * 64));
    EXPECT_EQ(GisGlyphFont(font).get(), &glyphs) << "one glyph font for one font";
    font.setBold(true);
    EXPECT_NE(GisGlyphFont(font).get(), &glyphs);
}

// A halo is kept by everything of its pen that changes the stroke, not only
// by its whole width and its ends: a pen met after another with the same
// rounded width but a dash pattern or a fractional width gets the halo that
// a fresh font strokes with it.
TEST(GlyphCache, HalosOfPensThatStrokeDifferentlyAreKeptApart)
{
    EnsureGui();
    QFont font(kFontName);
    font.setPixelSize(24);
    font.setStyleStrategy(QFont::NoAntialias);
    const QPen solid(QBrush(Qt::red), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    QPen fractional = solid;
    fractional.setWidthF(3.4);
    for (const QPen& pen : {dashed, fractional}) {
        SCOPED_TRACE(pen.style() == Qt::DashLine ? "dashed" : "fractional");
        TGIS_GlyphFont used(font), fresh(font);
        for (const char32_t c : {U'W', U'g'}) {
            const TGIS_GlyphMask& before = used.Halo(c, 16, solid);
            const TGIS_GlyphMask& expected = fresh.Halo(c, 16, pen);
            const TGIS_GlyphMask& after = used.Halo(c, 16, pen);
            ASSERT_FALSE(expected.Empty());
            EXPECT_NE(expected.Coverage, before.Coverage) << "the pens stroke differently";
            EXPECT_EQ(after.Left, expected.Left);
            EXPECT_EQ(after.Top, expected.Top);
            EXPECT_EQ(after.Width, expected.Width);
            EXPECT_EQ(after.Height, expected.Height);
            EXPECT_EQ(after.Coverage, expected.Coverage);
        }
    }
}
