#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// Print pages made from a seed, of the shapes whose sheet ends are hard to
// find: table rows taller than a sheet of one-word lines, narrow columns
// broken a letter a line, cells aligned to the top, middle and bottom of
// their rows, nested tables, pictures in cells, in lines and floating
// beside paragraphs, of every height up to taller than a sheet, and
// paragraphs before and after the tables. The widened family adds what a
// template author may write around a sheet's end (Shape): inline pictures
// of every height beside lines of words with descenders, tall pictures in
// a row each scaled onto a sheet with a line or two between them, floating
// pictures hanging below their text, several floats on one side of one
// paragraph, and cells in every face the gallery's templates name. Every
// word is unique, and every picture a solid colour and an image size of
// its own (the colours repeat past twelve pictures; the sizes do not), so
// that a print of the page can be judged by what a reader of its PDF finds
// (print_check.h).
#include <QImage>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace harness {

struct GeneratedPicture {
    std::string name; // the src the page asks for it by
    // One colour (GeneratedPage::PictureColours), 8 pixels tall and 8 +
    // its index wide: what the PDF's drawing commands tell pictures apart by.
    QImage image;
    int width = 0; // as the page shows it, in pixels
    int height = 0;
};

// The shapes of the widened family, each a run of blocks the page holds.
enum class Shape {
    // Paragraphs of words with descenders (q, p, g, y, j), each beside an
    // inline picture, the pictures stepping through heights.
    InlineBesideDescenders,
    // Two to four pictures taller than any sheet, each scaled onto one, a
    // line or two of words between them.
    TallPicturesInARow,
    // A floating picture taller than its paragraph's few words, hanging
    // into what follows.
    FloatBelowItsText,
    // Two to four floating pictures on one side of one paragraph.
    SeveralFloatsOnOneSide,
};
inline constexpr int kShapes = 4;
const char* ShapeName(Shape s);

// The faces the gallery's templates name (Verdana, and after it the
// program's own fall-backs: Arial, Helvetica, sans-serif), with DejaVu Sans
// and Serif and Courier: a print's family, and those its cells may take.
const std::vector<std::string>& GeneratedFaces();

struct GeneratedPage {
    std::string html;
    // The words the page holds once each, in no particular order.
    std::vector<std::string> words;
    // How often each capital stands in the narrow columns, which print
    // those a letter a line.
    std::map<char, int> letters;
    std::vector<GeneratedPicture> pictures;
    // The words of the footer, which are no word of the page's own.
    std::set<std::string> footerWords;
    // The shapes of the widened family the page holds.
    std::set<Shape> shapes;
    // Words of paragraphs beside several floats on one side, which Qt lays
    // out under its floats on screen as on paper: no sheet end's fault.
    std::set<std::string> underFloats;

    // The colours pictures are drawn in. Each has one channel at 0, one at
    // 255 and no third at either end, and no three share a side of the
    // colour cube: a blend of one with white, black, grey or another never
    // matches a third, so a picture's pixels are told apart even at edges.
    static const std::vector<QRgb>& PictureColours();
};

// A page of seed `seed` whose text is in `fontFamily` at `pointSize`
// points, the footer `footerHtml` (a template's own) at its end; `widened`
// adds the shapes of the widened family, one of them (Shape(seed / 8 %
// kShapes), so that eight seeds in a row share it) always. The same arguments give the same page on every
// machine, and without `widened` the page the family made before it was
// widened.
GeneratedPage GeneratePage(std::uint32_t seed, const std::string& fontFamily, int pointSize,
                           const std::string& footerHtml, bool widened = true);

} // namespace harness
