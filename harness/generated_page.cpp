#include "harness/generated_page.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

#include <cstddef>
#include <random>

namespace harness {

const std::vector<QRgb>& GeneratedPage::PictureColours()
{
    // Two colours on each side of the hue hexagon, none at its corners.
    static const std::vector<QRgb> colours = [] {
        std::vector<QRgb> c;
        for (const int m : {70, 185}) {
            c.push_back(qRgb(255, m, 0));
            c.push_back(qRgb(m, 255, 0));
            c.push_back(qRgb(0, 255, m));
            c.push_back(qRgb(0, m, 255));
            c.push_back(qRgb(m, 0, 255));
            c.push_back(qRgb(255, 0, m));
        }
        return c;
    }();
    return colours;
}

const char* ShapeName(Shape s)
{
    switch (s) {
    case Shape::InlineBesideDescenders: return "inline pictures beside descenders";
    case Shape::TallPicturesInARow: return "tall pictures in a row";
    case Shape::FloatBelowItsText: return "float below its text";
    case Shape::SeveralFloatsOnOneSide: return "several floats on one side";
    }
    return "?";
}

const std::vector<std::string>& GeneratedFaces()
{
    static const std::vector<std::string> faces = {"Verdana",     "Arial",        "Helvetica", "sans-serif",
                                                   "DejaVu Sans", "DejaVu Serif", "Courier"};
    return faces;
}

namespace {

const char* const kGrid = "border=\"1\" bordercolor=\"#808080\" cellspacing=\"0\"";

class PageBuilder {
public:
    PageBuilder(std::uint32_t seed, GeneratedPage& page, bool widened) : random_(seed), page_(page), widened_(widened)
    {
    }

    // Drawn from the engine's own numbers, which the standard fixes, not
    // through its distributions, which each library makes its own way.
    int Between(int from, int to) { return from + static_cast<int>(random_() % static_cast<std::uint32_t>(to - from + 1)); }
    bool Chance(double p) { return random_() % 1000 < static_cast<std::uint32_t>(p * 1000); }
    template <typename T, std::size_t N>
    const T& OneOf(const T (&items)[N])
    {
        return items[static_cast<std::size_t>(Between(0, static_cast<int>(N) - 1))];
    }

    // A word no other word of the page is or holds: its kind's letter, a
    // number of its own and an x.
    std::string Word(char kind, const char* end = "x")
    {
        std::string w = kind + std::to_string(next_++) + end;
        page_.words.push_back(w);
        return w;
    }
    std::string Words(char kind, int count, const char* between = " ")
    {
        std::string t;
        for (int i = 0; i < count; ++i)
            t += (i > 0 ? between : "") + Word(kind);
        return t;
    }
    // Words that reach below the baseline at both ends (q, p, g, y, j): a
    // line cut at its descent loses their tails.
    std::string Descending(int count)
    {
        static const char kinds[] = "qpgyj";
        std::string t;
        for (int i = 0; i < count; ++i) {
            const char kind = kinds[Between(0, 4)];
            t += (i > 0 ? " " : "") + Word(kind, "gy");
        }
        return t;
    }

    // A run of capitals with no place to break, which a narrow column
    // breaks a letter a line. Only the capitals that Qt's layout breaks
    // there in DejaVu Sans and Serif alike: a run of Serif's A, K, L, P,
    // R, T, V, W, X or Y it lays out unbroken past the cell's edge (a
    // layout no sheet end could mend).
    std::string Letters(int count)
    {
        static const char breakable[] = "BCDEFGHIJMNOQSUZ";
        const int first = Between(0, 11);
        std::string t;
        for (int i = 0; i < count; ++i) {
            const char c = breakable[first + Between(0, 4)];
            ++page_.letters[c];
            t += c;
        }
        return t;
    }

    // A picture of a height from a line's to more than the tallest sheet
    // printed (A3 portrait between 10 mm margins is about 1,510 pixels), at
    // most `widest` wide; a word when every colour is taken.
    std::string Picture(int widest, const char* attributes = "")
    {
        const int kind = Between(0, 9);
        const int height = kind < 4 ? Between(8, 80) : kind < 7 ? Between(80, 400) : kind < 9 ? Between(400, 1000)
                                                                                          : Between(1000, 1800);
        return Picture(widest, height, attributes);
    }
    // The family before it was widened drew twelve pictures at most, one a
    // colour, and a word for each past them.
    std::string Picture(int widest, int height, const char* attributes)
    {
        const auto& colours = GeneratedPage::PictureColours();
        if (!widened_ && page_.pictures.size() >= colours.size())
            return Words('g', 1);
        GeneratedPicture p;
        p.name = "obraz" + std::to_string(page_.pictures.size()) + ".png";
        p.width = Between(16, widest);
        p.height = height;
        p.image = QImage(8 + static_cast<int>(page_.pictures.size()), 8, QImage::Format_RGB32);
        p.image.fill(QColor(colours[page_.pictures.size() % colours.size()]));
        page_.pictures.push_back(p);
        return "<img src=\"" + p.name + "\" width=\"" + std::to_string(p.width) + "\" height=\"" +
               std::to_string(p.height) + "\"" + attributes + ">";
    }

    std::string Paragraph()
    {
        std::string t = "<p>" + Words('p', Between(1, 40));
        if (Chance(0.25)) {
            t += " " + Picture(240);
            t += " " + Words('p', Between(1, 12));
        }
        return t + "</p>";
    }

    // Paragraphs beside a picture floating to the left or right.
    std::string Floating()
    {
        std::string t = Picture(240, Chance(0.5) ? " align=\"left\"" : " align=\"right\"");
        for (int i = Between(1, 8); i > 0; --i)
            t += Paragraph();
        return t;
    }

    // The widened family's cells take any of its faces now and then.
    std::string Face()
    {
        if (!widened_ || !Chance(0.3))
            return "";
        const auto& faces = GeneratedFaces();
        return "font-family:'" + faces[static_cast<std::size_t>(Between(0, static_cast<int>(faces.size()) - 1))] + "'";
    }

    // The shapes of the widened family (Shape).
    std::string InlineBesideDescenders()
    {
        page_.shapes.insert(Shape::InlineBesideDescenders);
        // Heights stepping by a few pixels from one paragraph to the next,
        // so that some picture's foot, or its line's, stands near a sheet's
        // end wherever the run begins.
        int height = Between(10, 300);
        const int step = Between(3, 40);
        std::string t;
        // Every draw in a statement of its own (Cell).
        for (int i = Between(3, 8); i > 0; --i, height += step) {
            t += "<p>" + Descending(Between(1, 6));
            t += " " + Picture(240, height, "");
            t += " " + Descending(Between(1, 6));
            if (Chance(0.4))
                t += "<br>" + Descending(Between(1, 4));
            t += "</p>";
        }
        return t;
    }
    std::string TallPicturesInARow()
    {
        page_.shapes.insert(Shape::TallPicturesInARow);
        std::string t;
        const bool oneParagraph = Chance(0.3);
        if (oneParagraph)
            t += "<p>";
        for (int i = Between(2, 4); i > 0; --i) {
            const std::string picture = Picture(600, Between(1000, 2400), "");
            std::string lines = Descending(Between(1, 5));
            if (Chance(0.5))
                lines += "<br>" + Descending(Between(1, 5));
            t += oneParagraph ? picture + "<br>" + lines + "<br>" : "<p>" + picture + "</p><p>" + lines + "</p>";
        }
        return t + (oneParagraph ? Descending(1) + "</p>" : "");
    }
    std::string FloatBelowItsText()
    {
        page_.shapes.insert(Shape::FloatBelowItsText);
        const int height = Between(60, 900);
        const char* side = Chance(0.5) ? " align=\"left\"" : " align=\"right\"";
        std::string t = "<p>" + Picture(240, height, side);
        t += Descending(Between(1, 4)) + "</p>";
        for (int i = Between(0, 2); i > 0; --i)
            t += Paragraph();
        return t;
    }
    std::string SeveralFloatsOnOneSide()
    {
        page_.shapes.insert(Shape::SeveralFloatsOnOneSide);
        const char* side = Chance(0.5) ? " align=\"left\"" : " align=\"right\"";
        std::string t = "<p>";
        for (int i = Between(2, 4); i > 0; --i)
            t += Picture(200, Between(40, 700), side);
        const std::size_t first = page_.words.size();
        t += Descending(Between(5, 60)) + "</p>";
        page_.underFloats.insert(page_.words.begin() + static_cast<std::ptrdiff_t>(first), page_.words.end());
        return t;
    }
    std::string ShapeBlock(Shape s)
    {
        switch (s) {
        case Shape::InlineBesideDescenders: return InlineBesideDescenders();
        case Shape::TallPicturesInARow: return TallPicturesInARow();
        case Shape::FloatBelowItsText: return FloatBelowItsText();
        case Shape::SeveralFloatsOnOneSide: return SeveralFloatsOnOneSide();
        }
        return "";
    }

    std::string FontSize()
    {
        static const char* const sizes[] = {"", "", "", " style=\"font-size:7pt\"", " style=\"font-size:11pt\"",
                                            " style=\"font-size:18pt\""};
        return OneOf(sizes);
    }
    std::string Alignment(const char* what)
    {
        static const char* const alignments[] = {"", "top", "middle", "bottom"};
        const std::string a = OneOf(alignments);
        return a.empty() ? a : std::string(" ") + what + "=\"" + a + "\"";
    }

    // What a table's column holds, the same in every row, and its width.
    // Every column but the narrow one is wide enough for the longest word
    // at the largest type (about 90 pixels), so that only the narrow
    // column breaks words: a word broken by its column is no fault of the
    // print. A row of a table wider than the sheet shrinks the whole page.
    enum class Column { Lines, Words, Narrow, Pictures, Nested };
    struct ColumnPlan {
        Column kind;
        int width;
        int nested = 0; // a nested table's columns
    };
    ColumnPlan PlanColumn(bool nestedAllowed)
    {
        const int kind = Between(0, nestedAllowed ? 9 : 7);
        if (kind < 2)
            return {Column::Lines, Between(110, 160)};
        if (kind < 4)
            return {Column::Words, Between(110, 220)};
        if (kind < 6)
            return {Column::Narrow, 6};
        if (kind < 8)
            return {Column::Pictures, Between(110, 250)};
        const int nested = Between(1, 3);
        return {Column::Nested, nested * 130 + 20, nested};
    }

    std::string Cell(const ColumnPlan& c, bool tall)
    {
        // Every draw in a statement of its own: the order in which the
        // operands of one expression are evaluated is the compiler's.
        std::string open = "<td width=\"" + std::to_string(c.width) + "\"" + Alignment("valign");
        std::string style = FontSize();
        std::string face = Face();
        // The narrow column's capitals break a letter a line in DejaVu
        // alone (Letters).
        if (widened_ && c.kind == Column::Narrow)
            face = "font-family:'DejaVu Sans'";
        if (!face.empty())
            style = style.empty() ? " style=\"" + face + "\"" : style.substr(0, style.size() - 1) + "; " + face + "\"";
        open += style;
        switch (c.kind) {
        case Column::Lines: {
            // Many one-word lines: now and then a row taller than any sheet.
            const int lines = tall && Chance(0.4) ? Between(40, 160) : Between(1, 30);
            return open + ">" + Words('r', lines, "<br>") + "</td>";
        }
        case Column::Words:
            return open + ">" + Words('c', Between(1, 14)) + "</td>";
        case Column::Narrow:
            return open + ">" + Letters(tall && Chance(0.4) ? Between(60, 260) : Between(1, 40)) + "</td>";
        case Column::Pictures: {
            if (Chance(0.25))
                return open + ">" + Words('c', Between(1, 4)) + "</td>";
            std::string t = open + ">" + Picture(c.width - 10);
            if (Chance(0.3))
                t += " " + Words('c', Between(1, 4));
            return t + "</td>";
        }
        case Column::Nested:
            return open + ">" + Table(c.nested, Between(1, 4), false) + "</td>";
        }
        return open + "></td>";
    }

    // A table of `columns` columns and `rows` rows, grid lines grey; tables
    // nest one deep.
    std::string Table(int columns, int rows, bool top)
    {
        std::vector<ColumnPlan> plan;
        for (int c = 0; c < columns; ++c)
            plan.push_back(PlanColumn(top));
        std::string t = std::string("<table ") + kGrid + " cellpadding=\"" + std::to_string(Between(2, 4)) + "\">";
        for (int r = 0; r < rows; ++r) {
            t += "<tr" + Alignment("valign") + ">";
            for (const ColumnPlan& c : plan)
                t += Cell(c, top);
            t += "</tr>";
        }
        t += "</table>";
        // As the templates hold their tables: in a cell of the page's own.
        if (top && Chance(0.4))
            t = "<table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">" + t +
                "</td></tr></table>";
        return t;
    }
    std::string Table()
    {
        const int columns = Between(2, 4);
        return Table(columns, Between(1, 7), true);
    }

    std::string Block()
    {
        const int kind = Between(0, widened_ ? 13 : 9);
        if (kind >= 10)
            return ShapeBlock(static_cast<Shape>(kind - 10));
        return kind < 3 ? Paragraph() : kind < 5 ? Floating() : Table();
    }

private:
    std::mt19937 random_;
    GeneratedPage& page_;
    bool widened_;
    int next_ = 0;
};

} // namespace

GeneratedPage GeneratePage(std::uint32_t seed, const std::string& fontFamily, int pointSize,
                           const std::string& footerHtml, bool widened)
{
    GeneratedPage page;
    PageBuilder b(seed, page, widened);
    // A table always, with paragraphs before and after it.
    std::string body = b.Paragraph();
    const int blocks = b.Between(3, 7);
    // The widened family's page holds its seed's shape among its blocks.
    const int shape = widened ? b.Between(0, blocks) : -1;
    for (int i = 0; i < blocks; ++i) {
        if (i == shape)
            body += b.ShapeBlock(static_cast<Shape>(seed / 8 % kShapes));
        body += b.Block();
    }
    if (shape == blocks)
        body += b.ShapeBlock(static_cast<Shape>(seed / 8 % kShapes));
    body += b.Table();
    body += b.Paragraph();
    page.html = "<html><body style=\"font-family:'" + fontFamily + "'; font-size:" + std::to_string(pointSize) +
                "pt\">" + body + footerHtml + "</body></html>";
    const QString footer = QTextDocumentFragment::fromHtml(QString::fromStdString(footerHtml)).toPlainText();
    for (const QString& w : footer.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        page.footerWords.insert(w.toStdString());
    return page;
}

} // namespace harness
