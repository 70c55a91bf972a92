#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// What a print of a generated page (generated_page.h) shows, judged by
// independent readers of its PDF: pdftotext's words with their boxes,
// pdftoppm's pictures of its sheets, and the PDF's own drawing commands as
// MuPDF reads them (print_ink.py): every glyph, picture and path drawn.
#include "harness/generated_page.h"

#include <QMarginsF>

#include <string>
#include <vector>

namespace harness {

struct PrintCheck {
    int sheets = 0;
    // The page's words not in the PDF's text, and those in it more than once.
    std::vector<std::string> lost, twice;
    // Capitals of the narrow columns lost or printed again, summed over the
    // letters.
    int lettersWrong = 0;
    // Sheets (from 1) but the last with fewer than kDarkPixels pixels
    // darker than kDark at 30 dpi (a line, a sliver of glyphs or a strip)
    // whose words stand within kFilledPart of its printable height, but
    // for one a picture, or a run of pictures beside one another, follows
    // that would not fit in the rest of it.
    std::vector<int> almostBlank;
    // Sheets holding none of the page's words and pictures: the footer or
    // the page number alone, slivers of borders, or nothing.
    std::vector<int> footerAlone;
    // Pictures on no sheet, on more than one (a strip of it counts), or not
    // whole on the one: "name: what".
    std::vector<std::string> picturesCut;
    // Pairs of words whose boxes stand over each other: "a/b".
    std::vector<std::string> overlapping;
    // Words a grid line or a picture runs through.
    std::vector<std::string> covered;
    // Words reaching past a sheet's printable area: a line a sheet's end cut.
    std::vector<std::string> cutOff;
    // From the drawing commands. Sheets (from 1) but the last on whose
    // printable area no glyph, picture or path is drawn.
    std::vector<int> withoutInk;
    // Glyphs whose box, from their font's ascent to its descent, is not
    // whole inside their sheet's printable area: "word:glyph@sheet".
    std::vector<std::string> glyphsCrossing;
    // Pictures not drawn exactly once, or drawn reaching past their sheet's
    // printable area: "name: what".
    std::vector<std::string> picturesDrawn;
    // Why print_ink.py read nothing, when it did not.
    std::string inkUnread;

    static constexpr int kDarkPixels = 150;
    static constexpr int kDark = 160;
    static constexpr double kFilledPart = 0.25;
    // How far past the printable area a glyph's box may reach (points): the
    // font's ascent and descent as MuPDF and Qt read them differ by less.
    static constexpr double kGlyphGive = 0.5;
    // How far a picture may be drawn into the margin (points): one cut by a
    // sheet's end by a pixel and a half is drawn whole on the sheet holding
    // the rest of it, that far into its margin.
    static constexpr double kPictureGive = 1.5;

    bool Passed() const;
    // The counts of every kind and the first few of each.
    std::string Summary() const;
};

// Reads the PDF `pdf`, printed from `page` between `margins` (millimetres),
// and judges it. The tools' files go to a folder of its own.
PrintCheck CheckPrint(const std::string& pdf, const GeneratedPage& page, const QMarginsF& margins);

} // namespace harness
