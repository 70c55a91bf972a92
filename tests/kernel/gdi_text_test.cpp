#include "kernel/gdi.h"

#include "kernel/drawing_fixture.h"

#include <QString>
#include <gtest/gtest.h>

using namespace drawingtest;

namespace {

// Every character 10 pixels wide, except 'W' (30); lines 12 pixels high.
std::vector<int> FixedExtents(const std::u32string& text)
{
    std::vector<int> e;
    int sum = 0;
    for (char32_t c : text) {
        sum += c == U'W' ? 30 : 10;
        e.push_back(sum);
    }
    return e;
}

class FixedMetric : public TGIS_TextMetric {
public:
    int LineHeight() override { return 12; }
    void Extents(const std::u32string& text, std::vector<int>& extents) override { extents = FixedExtents(text); }
};

std::string Join(const std::vector<TGIS_TextLine>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty())
            out += "|";
        out += QString::fromStdU32String(l.Text).toStdString() + "@" + std::to_string(l.X) + "," + std::to_string(l.Y);
    }
    return out;
}

} // namespace

TEST(GdiTextLayout, DrawsLinesByAlignmentWidthAndBreaks)
{
    struct Case {
        const char* text;
        int alignment;
        int width, height;
        const char* lines;
    };
    const Case cases[] = {
        {"ab cd", 1, 100, 100, "ab cd@0,0"},
        {"ab cd ef", 1, 50, 100, "ab cd@0,0|ef@0,12"},
        {"ab cd ef", 2, 50, 100, "ab cd@0,0|ef@15,12"},
        {"ab cd ef", 3, 50, 100, "ab cd@0,0|ef@30,12"},
        {"ab cd ef", 0, 50, 100, "ab cd@0,0"},
        {"ab\ncd", 0, 100, 100, "ab@0,0"},
        {"ab cd ef", 4, 10, 1, "ab cd ef@0,0"},
        // Spaces before a hard break stay in the line (and in its width).
        {"ab  \r\ncd", 3, 100, 100, "ab  @60,0|cd@80,12"},
        {"ab\n\ncd", 1, 100, 100, "ab@0,0|@0,12|cd@0,24"},
        {"abcdefgh", 1, 35, 100, "abc@0,0|def@0,12|gh@0,24"},
        // A rectangle lower than one line draws nothing, except without limits.
        {"ab", 1, 100, 11, ""},
        {"ab cd ef", 1, 50, 12, "ab cd@0,0"},
        // Mended: a leading line break is an empty first line, not nothing.
        {"\nab", 1, 100, 100, "@0,0|ab@0,12"},
        {"\r\nab", 1, 100, 100, "@0,0|ab@0,12"},
        // Mended: a character wider than the width takes a line of its own.
        {"aWb", 1, 25, 100, "a@0,0|W@0,12|b@0,24"},
        // As before: a first character wider than the width lays out nothing.
        {"Wab", 1, 25, 100, ""},
    };
    for (const Case& c : cases) {
        const std::u32string text = QString::fromUtf8(c.text).toStdU32String();
        QRect r(0, 0, c.width, c.height);
        std::vector<TGIS_TextLine> lines;
        GisLayoutText(text, FixedExtents(text), 12, r, c.alignment, true, lines);
        EXPECT_EQ(Join(lines), c.lines) << c.text << " alignment " << c.alignment;
        EXPECT_EQ(r, QRect(0, 0, c.width, c.height)) << "drawing leaves the rectangle";
    }
}

TEST(GdiTextLayout, MeasuresWidestLineAndHeight)
{
    struct Case {
        const char* text;
        int alignment;
        int width;
        QRect measured;
    };
    const Case cases[] = {
        {"ab cd ef", 1, 50, QRect(5, 7, 50, 24)}, {"ab cd ef", 2, 50, QRect(5, 7, 50, 24)},
        {"ab cd ef", 0, 50, QRect(5, 7, 80, 12)}, // one line, no width limit
        {"ab \ncd", 1, 100, QRect(5, 7, 30, 24)}, // the trailing space counts
        {"aWWb", 1, 25, QRect(5, 7, 30, 48)},     // mended: ends, one W a line
        {"\nab", 1, 100, QRect(5, 7, 20, 24)},
    };
    for (const Case& c : cases) {
        const std::u32string text = QString::fromUtf8(c.text).toStdU32String();
        QRect r(5, 7, c.width, 3);
        std::vector<TGIS_TextLine> lines;
        GisLayoutText(text, FixedExtents(text), 12, r, c.alignment, false, lines);
        EXPECT_EQ(r, c.measured) << c.text;
    }
    // A first character wider than the space measures nothing and leaves the rectangle.
    const std::u32string wide = U"Wa";
    QRect r(1, 2, 20, 3);
    std::vector<TGIS_TextLine> lines;
    EXPECT_FALSE(GisLayoutText(wide, FixedExtents(wide), 12, r, 1, false, lines));
    EXPECT_EQ(r, QRect(1, 2, 20, 3));
}

TEST(GdiTextLayout, DrawTextUsesTheInjectedMetricAndDrawsWithAHalo)
{
    EnsureGui();
    QImage image = WhiteImage(200, 80);
    FixedMetric metric;
    QRect measured(10, 10, 60, 0);
    {
        TGIS_GDI gdi(&image);
        gdi.SetTextMetric(&metric);
        gdi.DrawText("ab cd ef", measured, 1, 0, false, false);
        EXPECT_EQ(measured, QRect(10, 10, 50, 24));
        EXPECT_EQ(gdi.Font.Angle(), 0);
        gdi.DrawText("x", measured, 1, 0.5, false, false);
        EXPECT_EQ(gdi.Font.Angle(), -286) << "clockwise angles are negative escapements";

        gdi.SetTextMetric(nullptr);
        gdi.Font.SetName(kFontName);
        gdi.Font.SetSize(16);
        gdi.Font.SetAngle(0);
        gdi.Font.SetColor(0x0000FF);
        gdi.Pen.SetColor(0x00FF00);
        QRect box(10, 10, 180, 60);
        gdi.DrawText("HH", box, 1, 0, true, true);
    }
    EXPECT_GT(CountColor(image, 0x0000FF), 20);
    EXPECT_GT(CountColor(image, 0x00FF00), 20) << "halo in the pen colour";
    EXPECT_EQ(CountNot(image, 0xFFFFFF, QRect(100, 0, 100, 80)), 0);
}

// The line height known beforehand is the one text was last laid out with
// upright in the same font, and only that: another size, name, style or
// pitch, a turned font or another metric is not known.
TEST(GdiTextLayout, KnownLineHeightIsTheLastUprightLayoutsInTheSameFont)
{
    EnsureGui();
    QImage image = WhiteImage(200, 80);
    TGIS_GDI gdi(&image);
    TFont font;
    font.Name = kFontName;
    font.Size = 9;
    EXPECT_EQ(gdi.KnownLineHeight(font), -1) << "nothing laid out yet";

    gdi.Font.AssignFont(font);
    QRect measured(0, 0, 100, 100);
    gdi.DrawText("Ab", measured, 0, 0, false, false);
    ASSERT_GT(measured.height(), 0);
    EXPECT_EQ(gdi.KnownLineHeight(font), measured.height());
    TFont colour = font;
    colour.Color = 0x0000FF;
    EXPECT_EQ(gdi.KnownLineHeight(colour), measured.height()) << "the colour does not make the font";

    const auto other = [&](auto change) {
        TFont f = font;
        change(f);
        return gdi.KnownLineHeight(f);
    };
    EXPECT_EQ(other([](TFont& f) { f.Size = 10; }), -1);
    EXPECT_EQ(other([](TFont& f) { f.Name = "Other"; }), -1);
    EXPECT_EQ(other([](TFont& f) { f.Style = fsBold; }), -1);
    EXPECT_EQ(other([](TFont& f) { f.Pitch = fpFixed; }), -1);

    // Turned text leaves what was known as it was.
    QRect turned(0, 0, 100, 100);
    gdi.Font.SetSize(20);
    gdi.DrawText("Ab", turned, 0, 0.5, false, false);
    EXPECT_EQ(gdi.KnownLineHeight(font), measured.height());

    FixedMetric metric;
    gdi.SetTextMetric(&metric);
    EXPECT_EQ(gdi.KnownLineHeight(font), -1) << "another metric";
    gdi.Font.AssignFont(font);
    gdi.DrawText("Ab", measured, 0, 0, false, false);
    EXPECT_EQ(gdi.KnownLineHeight(font), 12);
    gdi.End();
}
