#include "harness/print_check.h"

#include "harness/commands.h"

#include <QColor>
#include <QFile>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace harness {

namespace {

struct Word {
    double x0, y0, x1, y1;
    std::string text;
};

struct Sheet {
    double width = 0, height = 0;
    std::vector<Word> words;
};

// A file's bytes, read at its size: a sheet's picture is megabytes, and a
// growing buffer copies them again at each step.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

double Attribute(const std::string& text, std::size_t from, std::size_t to, const char* name)
{
    const std::string key = std::string(name) + "=\"";
    const std::size_t at = text.find(key, from);
    return at == std::string::npos || at > to ? 0 : std::atof(text.c_str() + at + key.size());
}

// pdftotext -bbox: a <page width height> per sheet, a <word xMin yMin xMax
// yMax>text</word> per word, in points from the sheet's top left.
std::vector<Sheet> ReadWords(const std::string& html)
{
    std::vector<Sheet> sheets;
    for (std::size_t at = html.find("<page "); at != std::string::npos; at = html.find("<page ", at + 1)) {
        const std::size_t end = std::min(html.find("</page>", at), html.size());
        Sheet s;
        s.width = Attribute(html, at, end, "width");
        s.height = Attribute(html, at, end, "height");
        for (std::size_t w = html.find("<word ", at); w < end; w = html.find("<word ", w + 1)) {
            const std::size_t open = html.find('>', w);
            const std::size_t close = html.find("</word>", open);
            s.words.push_back({Attribute(html, w, open, "xMin"), Attribute(html, w, open, "yMin"),
                               Attribute(html, w, open, "xMax"), Attribute(html, w, open, "yMax"),
                               html.substr(open + 1, close - open - 1)});
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

// The PDF's drawing commands as print_ink.py reports them, a sheet each.
struct Drawn {
    double x0, y0, x1, y1;
    int width = 0, height = 0; // a picture's image, in pixels
    std::string glyph, word;
};
struct Ink {
    double width = 0, height = 0;
    int glyphs = 0, pictures = 0, paths = 0;
    std::vector<Drawn> crossing; // glyphs not whole inside the area
    std::vector<Drawn> drawn;    // every picture
};

std::string InkReader()
{
    const char* sources = std::getenv("GEVRA_SOURCE_DIR");
    return std::string(sources && *sources ? sources : GEVRA_HARNESS_SOURCE_DIR) + "/harness/print_ink.py";
}

std::vector<Ink> ReadInk(const std::string& report)
{
    std::vector<Ink> sheets;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string kind;
        std::size_t n = 0;
        if (!(f >> kind >> n) || n == 0)
            continue;
        if (sheets.size() < n)
            sheets.resize(n);
        Ink& ink = sheets[n - 1];
        Drawn d{};
        if (kind == "sheet") {
            f >> ink.width >> ink.height;
        } else if (kind == "ink") {
            f >> ink.glyphs >> ink.pictures >> ink.paths;
        } else if (kind == "glyph" && f >> d.x0 >> d.y0 >> d.x1 >> d.y1 >> d.glyph) {
            f >> d.word;
            ink.crossing.push_back(d);
        } else if (kind == "picture" && f >> d.width >> d.height >> d.x0 >> d.y0 >> d.x1 >> d.y1) {
            ink.drawn.push_back(d);
        }
    }
    return sheets;
}

std::string Points(double v)
{
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << v;
    return s.str();
}

// pdftoppm's pictures of the sheets, in sheet order (it numbers them with
// as many digits as the last needs).
std::vector<std::string> SheetFiles(const std::string& folder, const std::string& prefix)
{
    std::map<int, std::string> numbered;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix + "-", 0) == 0)
            numbered[std::atoi(name.c_str() + prefix.size() + 1)] = entry.path().string();
    }
    std::vector<std::string> files;
    for (auto& [n, file] : numbered)
        files.push_back(std::move(file));
    return files;
}

// A picture as pdftoppm writes it: binary PPM (P6) or, gray, PGM (P5),
// with 255 levels. Mapped, not read: a sheet is millions of pixels, and a
// copy of them costs a buffer filled and written once more for each sheet
// of each print (under the sanitizers, most of a print's judging).
struct Raster {
    int width = 0, height = 0, channels = 0;
    QFile file;
    const unsigned char* pixels = nullptr;

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    QRgb At(int x, int y) const
    {
        const unsigned char* p =
            pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                         static_cast<std::size_t>(channels);
        return channels == 3 ? qRgb(p[0], p[1], p[2]) : qRgb(p[0], p[0], p[0]);
    }
};

// A raster it cannot read is 0 by 0: nothing in it.
void ReadRaster(const std::string& path, Raster& r)
{
    r.file.setFileName(QString::fromStdString(path));
    if (!r.file.open(QIODevice::ReadOnly))
        return;
    const qint64 length = r.file.size();
    const uchar* bytes = length > 0 ? r.file.map(0, length) : nullptr;
    if (!bytes)
        return;
    const std::string head(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::min<qint64>(length, 64)));
    std::istringstream header(head);
    std::string magic;
    int width = 0, height = 0, levels = 0;
    header >> magic >> width >> height >> levels;
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t size =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
    if (channels == 0 || levels != 255 || !header || static_cast<std::size_t>(length) < start + size)
        return;
    r.width = width;
    r.height = height;
    r.channels = channels;
    r.pixels = bytes + start;
}

// The picture colour a pixel has, or -1: the palette's colours are the
// only pixels with one channel near 0 and one near 255 (their blends with
// anything else lose one of the two).
int PictureColour(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    // Most of a sheet is white, and most of the rest grey: both fail the
    // first test.
    if ((r > 12 && g > 12 && b > 12) || (r < 243 && g < 243 && b < 243))
        return -1;
    const auto& colours = GeneratedPage::PictureColours();
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (std::abs(qRed(colours[i]) - r) <= 12 && std::abs(qGreen(colours[i]) - g) <= 12 &&
            std::abs(qBlue(colours[i]) - b) <= 12)
            return static_cast<int>(i);
    return -1;
}

// The colour pictures of the sheets are drawn at this many pixels a
// point (144 dpi): type shrunk with a page too wide for its paper stands a
// few points tall.
constexpr int kPikseleNaPunkt = 2;
// What a picture's line and cell add below and above it, in points
// (CheckPrint's allowance for a short sheet before a picture).
constexpr double kDatekLinii = 8;
// What Qt leaves between two paragraphs, in the page's pixels: a picture
// that begins a paragraph stands this far below the line before it, and
// the next sheet, which begins at the picture's line, shows no trace of it.
constexpr double kOdstepAkapitow = 12;

bool Dark(const Raster& image, int x, int y)
{
    if (!image.Inside(x, y))
        return false;
    const QRgb p = image.At(x, y);
    return qRed(p) + qGreen(p) + qBlue(p) < 3 * PrintCheck::kDark;
}

// A grid line or a picture's edge through the word: a row of dark pixels
// across the middle half of its box and three pixels on past both its
// ends, or, with `columns`, such a column down it (glyphs leave a gap: the
// space beside a word, the cell's padding, the line's empty descent or
// ascent), or picture colours over a fifth of the middle half of its box.
bool Covered(const Raster& image, const Word& w, bool columns)
{
    // The pixels wholly inside the box, and the rows and columns beyond
    // them: a border just touching the box runs along the word, not
    // through it.
    const int k = kPikseleNaPunkt;
    const int x0 = static_cast<int>(std::ceil(w.x0 * k)), x1 = static_cast<int>(std::floor(w.x1 * k));
    const int y0 = static_cast<int>(std::ceil(w.y0 * k)), y1 = static_cast<int>(std::floor(w.y1 * k));
    // pdftotext takes a box's ascent and descent from the font, taller
    // than the line Qt lays out: a picture or a border of the next line
    // may begin in them. What runs through the word crosses the middle
    // half of its box.
    const int quarter = (y1 - y0) / 4;
    for (int y = y0 + quarter; y < y1 - quarter; ++y) {
        bool line = true;
        for (int x = x0 - 3; x <= x1 + 3 && line; ++x)
            line = Dark(image, x, y);
        if (line)
            return true;
    }
    for (int x = x0 + 1; x < x1 && columns; ++x) {
        bool line = true;
        for (int y = y0 - 3; y <= y1 + 3 && line; ++y)
            line = Dark(image, x, y);
        if (line)
            return true;
    }
    // A picture over the word fills a good part of its middle half.
    int picture = 0, area = 0;
    for (int y = y0 + quarter; y < y1 - quarter; ++y)
        for (int x = x0 + 1; x < x1; ++x) {
            ++area;
            if (image.Inside(x, y) && PictureColour(image.At(x, y)) >= 0)
                ++picture;
        }
    return picture > area / 5;
}

// The tallest run of pictures standing beside one another, each reaching
// into the height of the one before (`pictures`: their tops and feet, in
// points). Floating pictures whose heights overlap stand on one sheet
// together or one of them is cut: a paragraph's floats on one side, each
// beside the foot of the last, or a float hanging below its text beside
// the next paragraph's, go to the next sheet whole when the run does not
// fit the rest of a sheet, though each alone would.
double TallestGroup(std::vector<std::pair<double, double>> pictures)
{
    std::sort(pictures.begin(), pictures.end());
    double tallest = 0, from = 0, to = -1;
    for (const auto& [y0, y1] : pictures) {
        if (y0 >= to)
            from = y0;
        to = std::max(to, y1);
        tallest = std::max(tallest, to - from);
    }
    return tallest;
}

bool Capitals(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A word beside several floats on one side, or a piece of one: Qt breaks
// a word where the floats leave too little room for it, and lays words
// under the floats, the same on screen; pdftotext finds the pieces as
// words of their own.
bool BesideFloats(const GeneratedPage& page, const std::set<std::string>& expected, const std::string& word)
{
    if (page.underFloats.count(word))
        return true;
    if (word.empty() || expected.count(word) || page.footerWords.count(word) || Capitals(word))
        return false;
    return std::any_of(page.underFloats.begin(), page.underFloats.end(),
                       [&](const std::string& w) { return w.find(word) != std::string::npos; });
}

// Printed points a pixel of the page: the largest of the pictures drawn,
// as a picture scaled onto a sheet is drawn smaller than the page, never
// larger. 0 when no picture of the page is drawn.
double PageScale(const std::vector<Ink>& sheets, const GeneratedPage& page)
{
    double scale = 0;
    for (const Ink& s : sheets)
        for (const Drawn& d : s.drawn) {
            const int k = d.width - 8;
            if (d.height != 8 || k < 0 || static_cast<std::size_t>(k) >= page.pictures.size())
                continue;
            const GeneratedPicture& p = page.pictures[static_cast<std::size_t>(k)];
            if (p.width > 0)
                scale = std::max(scale, (d.x1 - d.x0) / p.width);
        }
    return scale;
}

template <typename T>
std::string FirstFew(const std::vector<T>& items)
{
    std::ostringstream s;
    s << items.size();
    if (!items.empty()) {
        s << " [";
        for (std::size_t i = 0; i < items.size() && i < 5; ++i)
            s << (i > 0 ? " " : "") << items[i];
        s << (items.size() > 5 ? " ...]" : "]");
    }
    return s.str();
}

// The drawing commands judged: every sheet but the last inks its printable
// area, every glyph stands whole inside it, every picture is drawn once,
// inside its sheet's area (the pictures' images are told apart by width).
void JudgeInk(const std::vector<Ink>& sheets, const GeneratedPage& page, const QMarginsF& points, PrintCheck& c)
{
    std::vector<std::vector<std::string>> draws(page.pictures.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Ink& s = sheets[i];
        const std::string sheet = std::to_string(i + 1);
        if (i + 1 < sheets.size() && s.glyphs + s.pictures + s.paths == 0)
            c.withoutInk.push_back(static_cast<int>(i) + 1);
        for (const Drawn& g : s.crossing)
            if (g.x0 < points.left() - PrintCheck::kGlyphGive || g.y0 < points.top() - PrintCheck::kGlyphGive ||
                g.x1 > s.width - points.right() + PrintCheck::kGlyphGive ||
                g.y1 > s.height - points.bottom() + PrintCheck::kGlyphGive)
                c.glyphsCrossing.push_back(g.word + ":" + g.glyph + "@" + sheet + "(" + Points(g.y0) + ".." +
                                           Points(g.y1) + ")");
        for (const Drawn& d : s.drawn) {
            const int k = d.width - 8;
            if (d.height != 8 || k < 0 || static_cast<std::size_t>(k) >= page.pictures.size())
                continue;
            draws[static_cast<std::size_t>(k)].push_back(sheet + "(" + Points(d.y0) + ".." + Points(d.y1) + ")");
            const double g = PrintCheck::kPictureGive;
            if (d.x0 < points.left() - g || d.y0 < points.top() - g || d.x1 > s.width - points.right() + g ||
                d.y1 > s.height - points.bottom() + g)
                c.picturesDrawn.push_back(page.pictures[static_cast<std::size_t>(k)].name +
                                          ": past the area of sheet " + sheet + " at " + Points(d.x0) + "," +
                                          Points(d.y0) + ".." + Points(d.x1) + "," + Points(d.y1));
        }
    }
    for (std::size_t k = 0; k < draws.size(); ++k) {
        const std::string& name = page.pictures[k].name;
        if (draws[k].size() != 1) {
            std::string where;
            for (const std::string& w : draws[k])
                where += (where.empty() ? "" : ",") + w;
            c.picturesDrawn.push_back(name + ": drawn " + std::to_string(draws[k].size()) + " times" +
                                      (where.empty() ? "" : " on " + where));
        }
    }
}

// Whether picture `k`, `seen` points of its colour over `extent` (points)
// on sheet `sheet`, is whole all the same: drawn there once, in its
// proportions, and seen over its drawn box but for what other pictures
// drawn on that sheet cover. Qt lays a floating picture over another when
// a paragraph's floats do not fit beside each other, the same on screen;
// and a picture a few points wide is a sample wider in colour than drawn,
// its edge blending. A sheet's end that cut it would have drawn it past
// the sheet's area (JudgeInk) or clipped what it drew.
bool WholeAsDrawn(const std::vector<Ink>& sheets, std::size_t sheet, std::size_t k, double ratio, int seen,
                  const QRectF& extent)
{
    if (sheet >= sheets.size())
        return false;
    std::vector<QRectF> own, others;
    for (const Drawn& d : sheets[sheet].drawn) {
        const QRectF box(QPointF(d.x0, d.y0), QPointF(d.x1, d.y1));
        (d.height == 8 && d.width - 8 == static_cast<int>(k) ? own : others).push_back(box);
    }
    // Its edges blend with what is beside it: two points of give.
    if (own.size() != 1 || std::abs(own[0].width() - ratio * own[0].height()) > 2 + 2 * ratio ||
        !own[0].adjusted(-2, -2, 2, 2).contains(extent))
        return false;
    // Its colour a point a sample, as `seen` counts it.
    int under = 0, all = 0;
    for (double y = std::ceil(own[0].top()); y < own[0].bottom(); y += 1)
        for (double x = std::ceil(own[0].left()); x < own[0].right(); x += 1) {
            const QPointF point(x, y);
            ++all;
            under += std::any_of(others.begin(), others.end(), [&](const QRectF& o) { return o.contains(point); });
        }
    return seen + under >= 0.95 * all;
}

} // namespace

bool PrintCheck::Passed() const
{
    return lost.empty() && twice.empty() && lettersWrong == 0 && almostBlank.empty() && footerAlone.empty() &&
           picturesCut.empty() && overlapping.empty() && covered.empty() && cutOff.empty() && withoutInk.empty() &&
           glyphsCrossing.empty() && picturesDrawn.empty() && inkUnread.empty();
}

std::string PrintCheck::Summary() const
{
    return "sheets " + std::to_string(sheets) + "; words lost " + FirstFew(lost) + ", twice " + FirstFew(twice) +
           "; letters wrong " + std::to_string(lettersWrong) + "; almost blank " + FirstFew(almostBlank) +
           "; footer alone " + FirstFew(footerAlone) + "; pictures cut " + FirstFew(picturesCut) +
           "; words over words " + FirstFew(overlapping) + "; words covered " + FirstFew(covered) + "; words cut off " +
           FirstFew(cutOff) + "; sheets without ink " + FirstFew(withoutInk) + "; glyphs crossing " +
           FirstFew(glyphsCrossing) + "; pictures drawn " + FirstFew(picturesDrawn) +
           (inkUnread.empty() ? "" : "; the drawing commands unread (" + inkUnread + ")");
}

PrintCheck CheckPrint(const std::string& pdf, const GeneratedPage& page, const QMarginsF& margins)
{
    PrintCheck c;
    TempDir dir;
    const std::string quoted = ShellQuote(pdf);
    const char* python = std::getenv("GEVRA_PYTHON");
    std::string inkReport, inkError;
    const QMarginsF points = margins * (72 / 25.4);
    const int inkStatus =
        Run(std::string(python && *python ? python : "/usr/bin/python3") + " " + ShellQuote(InkReader()) + " " +
                quoted + " " + std::to_string(points.left()) + " " + std::to_string(points.top()) + " " +
                std::to_string(points.right()) + " " + std::to_string(points.bottom()),
            &inkReport, &inkError);
    // A reader that failed would pass every print.
    if (inkStatus != 0 || inkReport.find("sheet 1 ") == std::string::npos)
        c.inkUnread = "exit " + std::to_string(inkStatus) + ": " + inkError.substr(0, 300);
    const std::vector<Ink> ink = ReadInk(inkReport);
    JudgeInk(ink, page, points, c);
    Run("pdftotext -bbox " + quoted + " " + ShellQuote(dir.file("words.html")));
    Run("pdftoppm -r 30 -gray " + quoted + " " + ShellQuote(dir.file("g")));
    Run("pdftoppm -r " + std::to_string(72 * kPikseleNaPunkt) + " " + quoted + " " + ShellQuote(dir.file("c")));
    const std::vector<Sheet> sheets = ReadWords(Contents(dir.file("words.html")));
    const std::vector<std::string> gray = SheetFiles(dir.path().string(), "g");
    const std::vector<std::string> colour = SheetFiles(dir.path().string(), "c");
    c.sheets = static_cast<int>(sheets.size());

    const std::set<std::string> expected(page.words.begin(), page.words.end());
    std::map<std::string, int> printed;
    std::map<char, int> letters;
    const double top = points.top(), bottom = points.bottom();
    const std::size_t colours = GeneratedPage::PictureColours().size();
    // Per picture colour: on each sheet, its pixels and their extent.
    struct Extent {
        int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        // Its samples in each column and row (points), and each column's
        // first and last row, for its interior.
        std::vector<int> columns, rows, columnTop, columnBottom;
    };
    std::vector<std::vector<Extent>> extents(colours, std::vector<Extent>(sheets.size()));
    // Sheets with little ink, and where each sheet's words begin and end
    // (points).
    std::vector<std::size_t> lowInk;
    std::vector<double> wordsEnd(sheets.size(), top), wordsBegin(sheets.size(), 1e9);

    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& s = sheets[i];
        bool content = false;
        for (const Word& w : s.words) {
            if (page.footerWords.count(w.text)) {
                // The template's, not the page's.
            } else if (Capitals(w.text)) {
                for (char l : w.text)
                    ++letters[l];
                content = true;
            } else if (expected.count(w.text)) {
                ++printed[w.text];
                content = true;
            }
            if (w.y0 < top - 0.5 || w.y1 > s.height - bottom + 0.5)
                c.cutOff.push_back(w.text);
            wordsBegin[i] = std::min(wordsBegin[i], w.y0);
            wordsEnd[i] = std::max(wordsEnd[i], w.y1);
        }
        // Boxes over each other: a third of the lower one's height shared,
        // and more than half a point across.
        std::vector<const Word*> byTop;
        for (const Word& w : s.words)
            byTop.push_back(&w);
        std::sort(byTop.begin(), byTop.end(), [](const Word* a, const Word* b) { return a->y0 < b->y0; });
        for (std::size_t a = 0; a < byTop.size(); ++a)
            for (std::size_t b = a + 1; b < byTop.size() && byTop[b]->y0 < byTop[a]->y1; ++b) {
                const Word &u = *byTop[a], &v = *byTop[b];
                if (std::min(u.y1, v.y1) - std::max(u.y0, v.y0) > 0.3 * std::min(u.y1 - u.y0, v.y1 - v.y0) &&
                    std::min(u.x1, v.x1) - std::max(u.x0, v.x0) > 0.5)
                    c.overlapping.push_back(u.text + "/" + v.text);
            }
        if (i < gray.size() && i + 1 < sheets.size()) {
            int dark = 0;
            Raster g;
            ReadRaster(gray[i], g);
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    dark += qRed(g.At(x, y)) < PrintCheck::kDark;
            if (dark < PrintCheck::kDarkPixels)
                lowInk.push_back(i);
        }
        if (i < colour.size()) {
            // The pictures' extents a point apart, at 72 dpi: the sheet's
            // millions of pixels cost, a strip of a picture is a point tall.
            Raster im;
            ReadRaster(colour[i], im);
            for (int y = 0; y < im.height; y += kPikseleNaPunkt)
                for (int x = 0; x < im.width; x += kPikseleNaPunkt) {
                    const int k = PictureColour(im.At(x, y));
                    if (k < 0)
                        continue;
                    Extent& e = extents[static_cast<std::size_t>(k)][i];
                    const int px = x / kPikseleNaPunkt, py = y / kPikseleNaPunkt;
                    const auto column = static_cast<std::size_t>(px);
                    if (e.count == 0) {
                        e.columns.assign(static_cast<std::size_t>(im.width / kPikseleNaPunkt + 1), 0);
                        e.columnTop.assign(e.columns.size(), 1 << 30);
                        e.columnBottom.assign(e.columns.size(), -1);
                        e.rows.assign(static_cast<std::size_t>(im.height / kPikseleNaPunkt + 1), 0);
                    }
                    ++e.columns[column];
                    e.columnTop[column] = std::min(e.columnTop[column], py);
                    e.columnBottom[column] = std::max(e.columnBottom[column], py);
                    ++e.rows[static_cast<std::size_t>(py)];
                    ++e.count;
                    e.x0 = std::min(e.x0, px);
                    e.y0 = std::min(e.y0, py);
                    e.x1 = std::max(e.x1, px);
                    e.y1 = std::max(e.y1, py);
                    content = true;
                }
            // Letters of narrow columns side by side on one baseline are one
            // word to pdftotext, the grid line between the columns running
            // down its middle: a word of capitals is judged by rows alone.
            for (const Word& w : s.words)
                if (!BesideFloats(page, expected, w.text) && Covered(im, w, w.text.size() < 2 || !Capitals(w.text)))
                    c.covered.push_back(w.text);
        }
        if (!content)
            c.footerAlone.push_back(static_cast<int>(i) + 1);
    }

    for (const std::string& w : page.words) {
        // Qt breaks a word that the floats beside it leave too little room
        // for, on screen as on paper: pdftotext finds its parts. Its
        // glyphs are judged all the same.
        if (page.underFloats.count(w))
            continue;
        const auto p = printed.find(w);
        if (p == printed.end())
            c.lost.push_back(w);
        else if (p->second > 1)
            c.twice.push_back(w);
    }
    std::set<char> allLetters;
    for (const auto& [l, n] : page.letters)
        allLetters.insert(l);
    for (const auto& [l, n] : letters)
        allLetters.insert(l);
    for (char l : allLetters) {
        const auto e = page.letters.find(l);
        const auto p = letters.find(l);
        c.lettersWrong += std::abs((e == page.letters.end() ? 0 : e->second) - (p == letters.end() ? 0 : p->second));
    }

    // A sheet may end with little on it only before a picture that would
    // not fit in the rest of it (a picture is never cut, and one scaled
    // onto a sheet fills one). Its line stands with it: a picture in a line
    // of text sits on the baseline with the text's descent below it (up to
    // about a quarter of the largest type the pages use, 18 points), and
    // the cell around it adds its padding: kDatekLinii of give, and the
    // space between paragraphs above it. A picture scaled onto a sheet
    // with its line fills that sheet but for less than that: the sheet
    // before it may end as short as the page lays its first lines out.
    const double allowance = kDatekLinii + kOdstepAkapitow * PageScale(ink, page);
    for (std::size_t i : lowInk) {
        // A picture is ink in whatever colour: a sheet that a light one
        // covers as much as the dark pixels would (a point a sample, 30 dpi
        // for those) is no blank sheet.
        double picture = 0;
        for (std::size_t k = 0; k < colours; ++k)
            picture += extents[k][i].count;
        if (picture * 30 * 30 >= PrintCheck::kDarkPixels * 72.0 * 72.0)
            continue;
        // Little ink down a good part of the sheet is no blank sheet
        // either: a narrow column's letters, one a line, down a row that
        // ends there, before a row that a sheet holds whole.
        const double area = sheets[i].height - top - bottom;
        if (wordsBegin[i] < wordsEnd[i] && wordsEnd[i] - wordsBegin[i] >= PrintCheck::kFilledPart * area)
            continue;
        double end = wordsEnd[i];
        std::vector<std::pair<double, double>> next;
        for (std::size_t k = 0; k < colours; ++k) {
            if (extents[k][i].count > 0)
                end = std::max(end, static_cast<double>(extents[k][i].y1 + 1));
            if (extents[k][i + 1].count > 0)
                next.emplace_back(extents[k][i + 1].y0, extents[k][i + 1].y1 + 1);
        }
        if (TallestGroup(next) + allowance < sheets[i].height - bottom - end)
            c.almostBlank.push_back(static_cast<int>(i) + 1);
    }

    // A picture is on the sheets with three of its pixels or more: one sheet
    // only, where it fills its extent, in its proportions (its edges blend
    // with what is beside it: two pixels of give each way). Only a colour
    // one picture alone has tells it by its pixels.
    for (std::size_t k = 0; k < page.pictures.size() && k < colours && k + colours >= page.pictures.size(); ++k) {
        const GeneratedPicture& p = page.pictures[k];
        std::vector<std::size_t> on;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (extents[k][i].count >= 3)
                on.push_back(i);
        if (on.empty()) {
            c.picturesCut.push_back(p.name + ": on no sheet");
            continue;
        }
        if (on.size() > 1) {
            std::string where;
            for (std::size_t i : on)
                where += (where.empty() ? "" : ",") + std::to_string(i + 1) + "(" +
                         std::to_string(extents[k][i].y1 - extents[k][i].y0 + 1) + " pt)";
            c.picturesCut.push_back(p.name + ": on sheets " + where);
            continue;
        }
        const Extent& e = extents[k][on[0]];
        const int w = e.x1 - e.x0 + 1, h = e.y1 - e.y0 + 1;
        const double ratio = static_cast<double>(p.width) / p.height;
        // The rasteriser snaps each picture to whole pixels, and of two
        // drawn edge to edge the later covers the pixel they share: the
        // outer column or row of a picture may show its neighbour along
        // most of its length (a picture 11 points wide beside another lost
        // a twelfth of its samples so, though drawn whole). Only its
        // interior must be filled: all its samples but those of its outer
        // columns and rows, each corner taken off twice given back once.
        // A picture two points thin or less has no interior: all of it.
        const auto at = [](const std::vector<int>& v, int i) { return v[static_cast<std::size_t>(i)]; };
        const int corners = (at(e.columnTop, e.x0) == e.y0) + (at(e.columnBottom, e.x0) == e.y1) +
                            (at(e.columnTop, e.x1) == e.y0) + (at(e.columnBottom, e.x1) == e.y1);
        const int interior =
            e.count - at(e.columns, e.x0) - at(e.columns, e.x1) - at(e.rows, e.y0) - at(e.rows, e.y1) + corners;
        const bool filled = w > 2 && h > 2 ? interior >= 0.95 * (w - 2) * (h - 2) : e.count >= 0.95 * w * h;
        if ((!filled || std::abs(w - ratio * h) > 2 + 2 * ratio) &&
            !WholeAsDrawn(ink, on[0], k, ratio, e.count, QRectF(QPointF(e.x0, e.y0), QPointF(e.x1 + 1.0, e.y1 + 1.0))))
            c.picturesCut.push_back(p.name + ": " + std::to_string(w) + "x" + std::to_string(h) + " pt of " +
                                    std::to_string(p.width) + "x" + std::to_string(p.height) + " px on sheet " +
                                    std::to_string(on[0] + 1));
    }
    return c;
}

} // namespace harness
