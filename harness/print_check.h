#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// What a print of a generated page (generated_page.h) shows, judged by
// independent readers of its PDF: pdftotext's words with their boxes, and
// pdftoppm's pictures of its sheets.
#include "harness/generated_page.h"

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
    // darker than kDark at 30 dpi (a line, a sliver of glyphs or a strip),
    // but for one a picture follows that would not fit in the rest of it.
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

    static constexpr int kDarkPixels = 150;
    static constexpr int kDark = 160;

    bool Passed() const;
    // The counts of every kind and the first few of each.
    std::string Summary() const;
};

// Reads the PDF `pdf`, printed from `page` with the top and bottom margins
// given (millimetres), and judges it. The tools' files go to a folder of
// its own.
PrintCheck CheckPrint(const std::string& pdf, const GeneratedPage& page, double topMargin, double bottomMargin);

} // namespace harness
