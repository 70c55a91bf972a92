#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// Print pages made from a seed, of the shapes whose sheet ends are hard to
// find: table rows taller than a sheet of one-word lines, narrow columns
// broken a letter a line, cells aligned to the top, middle and bottom of
// their rows, nested tables, pictures in cells, in lines and floating
// beside paragraphs, of every height up to taller than a sheet, and
// paragraphs before and after the tables. Every word is unique and every
// picture one solid colour of its own, so that a print of the page can be
// judged by what a reader of its PDF finds (print_check.h).
#include <QImage>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace harness {

struct GeneratedPicture {
    std::string name; // the src the page asks for it by
    QImage image;     // one colour (GeneratedPage::PictureColours)
    int width = 0;    // as the page shows it, in pixels
    int height = 0;
};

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

    // The colours pictures are drawn in. Each has one channel at 0, one at
    // 255 and no third at either end, and no three share a side of the
    // colour cube: a blend of one with white, black, grey or another never
    // matches a third, so a picture's pixels are told apart even at edges.
    static const std::vector<QRgb>& PictureColours();
};

// A page of seed `seed` whose text is in `fontFamily` at `pointSize`
// points, the footer `footerHtml` (a template's own) at its end. The same
// arguments give the same page on every machine.
GeneratedPage GeneratePage(std::uint32_t seed, const std::string& fontFamily, int pointSize,
                           const std::string& footerHtml);

} // namespace harness
