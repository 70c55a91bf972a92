#include "harness/print_check.h"

#include "harness/commands.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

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

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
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

// pdftoppm's pictures of the sheets, in sheet order (it numbers them with
// as many digits as the last needs).
std::vector<QImage> ReadSheets(const std::string& folder, const std::string& prefix)
{
    std::map<int, QImage> numbered;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix + "-", 0) == 0)
            numbered[std::atoi(name.c_str() + prefix.size() + 1)] = QImage(QString::fromStdString(entry.path().string()));
    }
    std::vector<QImage> sheets;
    for (auto& [n, image] : numbered)
        sheets.push_back(std::move(image));
    return sheets;
}

// The picture colour a pixel has, or -1: the palette's colours are the
// only pixels with one channel near 0 and one near 255 (their blends with
// anything else lose one of the two).
int PictureColour(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (std::min({r, g, b}) > 12 || std::max({r, g, b}) < 243)
        return -1;
    const auto& colours = GeneratedPage::PictureColours();
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (std::abs(qRed(colours[i]) - r) <= 12 && std::abs(qGreen(colours[i]) - g) <= 12 &&
            std::abs(qBlue(colours[i]) - b) <= 12)
            return static_cast<int>(i);
    return -1;
}

bool Dark(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    const QRgb p = image.pixel(x, y);
    return qRed(p) + qGreen(p) + qBlue(p) < 3 * PrintCheck::kDark;
}

// A grid line or a picture's edge through the word: a row of dark pixels
// across its box and three pixels on past both its ends, or such a column
// down it (glyphs leave a gap: the space beside a word, the cell's padding,
// the line's empty descent or ascent), or picture colours over a fifth of
// its box.
// The picture is at 72 dpi, a pixel a point.
bool Covered(const QImage& image, const Word& w)
{
    // The pixels wholly inside the box, and the rows and columns beyond
    // them: a border just touching the box runs along the word, not
    // through it.
    const int x0 = static_cast<int>(std::ceil(w.x0)), x1 = static_cast<int>(std::floor(w.x1));
    const int y0 = static_cast<int>(std::ceil(w.y0)), y1 = static_cast<int>(std::floor(w.y1));
    for (int y = y0 + 1; y < y1; ++y) {
        bool line = true;
        for (int x = x0 - 3; x <= x1 + 3 && line; ++x)
            line = Dark(image, x, y);
        if (line)
            return true;
    }
    for (int x = x0 + 1; x < x1; ++x) {
        bool line = true;
        for (int y = y0 - 3; y <= y1 + 3 && line; ++y)
            line = Dark(image, x, y);
        if (line)
            return true;
    }
    // A picture's edge may touch the box (a picture in the line above
    // stands on its line's descent); one over the word fills a good part
    // of it.
    int picture = 0, area = 0;
    for (int y = y0 + 1; y < y1; ++y)
        for (int x = x0 + 1; x < x1; ++x) {
            ++area;
            if (x < image.width() && y < image.height() && PictureColour(image.pixel(x, y)) >= 0)
                ++picture;
        }
    return picture > area / 5;
}

bool Capitals(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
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

} // namespace

bool PrintCheck::Passed() const
{
    return lost.empty() && twice.empty() && lettersWrong == 0 && almostBlank.empty() && footerAlone.empty() &&
           picturesCut.empty() && overlapping.empty() && covered.empty() && cutOff.empty();
}

std::string PrintCheck::Summary() const
{
    return "sheets " + std::to_string(sheets) + "; words lost " + FirstFew(lost) + ", twice " + FirstFew(twice) +
           "; letters wrong " + std::to_string(lettersWrong) + "; almost blank " + FirstFew(almostBlank) +
           "; footer alone " + FirstFew(footerAlone) + "; pictures cut " + FirstFew(picturesCut) +
           "; words over words " + FirstFew(overlapping) + "; words covered " + FirstFew(covered) +
           "; words cut off " + FirstFew(cutOff);
}

PrintCheck CheckPrint(const std::string& pdf, const GeneratedPage& page, double topMargin, double bottomMargin)
{
    PrintCheck c;
    TempDir dir;
    const std::string quoted = ShellQuote(pdf);
    Run("pdftotext -bbox " + quoted + " " + ShellQuote(dir.file("words.html")));
    Run("pdftoppm -r 30 -gray " + quoted + " " + ShellQuote(dir.file("g")));
    Run("pdftoppm -r 72 " + quoted + " " + ShellQuote(dir.file("c")));
    const std::vector<Sheet> sheets = ReadWords(Contents(dir.file("words.html")));
    const std::vector<QImage> gray = ReadSheets(dir.path().string(), "g");
    const std::vector<QImage> colour = ReadSheets(dir.path().string(), "c");
    c.sheets = static_cast<int>(sheets.size());

    const std::set<std::string> expected(page.words.begin(), page.words.end());
    std::map<std::string, int> printed;
    std::map<char, int> letters;
    const double top = topMargin * 72 / 25.4, bottom = bottomMargin * 72 / 25.4;
    const std::size_t colours = GeneratedPage::PictureColours().size();
    // Per picture colour: on each sheet, its pixels and their extent.
    struct Extent {
        int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    };
    std::vector<std::vector<Extent>> extents(colours, std::vector<Extent>(sheets.size()));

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
            const QImage& g = gray[i];
            for (int y = 0; y < g.height(); ++y)
                for (int x = 0; x < g.width(); ++x)
                    dark += qGray(g.pixel(x, y)) < PrintCheck::kDark;
            if (dark < PrintCheck::kDarkPixels)
                c.almostBlank.push_back(static_cast<int>(i) + 1);
        }
        if (i < colour.size()) {
            const QImage& im = colour[i];
            for (int y = 0; y < im.height(); ++y)
                for (int x = 0; x < im.width(); ++x) {
                    const int k = PictureColour(im.pixel(x, y));
                    if (k < 0)
                        continue;
                    Extent& e = extents[static_cast<std::size_t>(k)][i];
                    ++e.count;
                    e.x0 = std::min(e.x0, x);
                    e.y0 = std::min(e.y0, y);
                    e.x1 = std::max(e.x1, x);
                    e.y1 = std::max(e.y1, y);
                    content = true;
                }
            for (const Word& w : s.words)
                if (Covered(im, w))
                    c.covered.push_back(w.text);
        }
        if (!content)
            c.footerAlone.push_back(static_cast<int>(i) + 1);
    }

    for (const std::string& w : page.words) {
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

    // A picture is on the sheets with two of its pixels or more: one sheet
    // only, where it fills its extent, in its proportions (its edges blend
    // with what is beside it: two pixels of give each way).
    for (std::size_t k = 0; k < page.pictures.size() && k < colours; ++k) {
        const GeneratedPicture& p = page.pictures[k];
        std::vector<std::size_t> on;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (extents[k][i].count >= 2)
                on.push_back(i);
        if (on.empty()) {
            c.picturesCut.push_back(p.name + ": on no sheet");
            continue;
        }
        if (on.size() > 1) {
            std::string where;
            for (std::size_t i : on)
                where += (where.empty() ? "" : ",") + std::to_string(i + 1) + "(" +
                         std::to_string(extents[k][i].y1 - extents[k][i].y0 + 1) + "px)";
            c.picturesCut.push_back(p.name + ": on sheets " + where);
            continue;
        }
        const Extent& e = extents[k][on[0]];
        const int w = e.x1 - e.x0 + 1, h = e.y1 - e.y0 + 1;
        const double ratio = static_cast<double>(p.width) / p.height;
        if (e.count < 0.95 * w * h || std::abs(w - ratio * h) > 2 + 2 * ratio)
            c.picturesCut.push_back(p.name + ": " + std::to_string(w) + "x" + std::to_string(h) + " of " +
                                    std::to_string(p.width) + "x" + std::to_string(p.height) + " on sheet " +
                                    std::to_string(on[0] + 1));
    }
    return c;
}

} // namespace harness
