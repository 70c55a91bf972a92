// Prints of the sheet-end sweep found at fault where none of the 40
// generated test prints is, printed as bench_print_sheet_ends printed its
// print number before the family was widened (harness::SweepPrintNumber)
// and judged by the same property check as GeneratedPages.
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"
#include "printing/print_layout.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SweepPrints : public ::testing::TestWithParam<int> {};

// Print 110 (Letter, 25 mm, 12 pt: a 1104-pixel picture in a cell, two
// words wrapped below it) and 133 (A5 turned, 25 mm, 16 pt) scale a
// picture onto one sheet and then split its paragraph at a sheet's end,
// which gives its line the paragraph's end and the descent of its type:
// scaled to its line as it stood, the picture grew past a sheet. Print 93
// (A5 turned, 10/30/20/15 mm, 8 pt) ends a sheet exactly at the top of a
// floating picture, whose top the sheet before took as a line of its
// colour. Prints 50, 53, 61, 67 and 197 (16 pt) ended a sheet a blur's
// width below the top of a line moved there, which made a sheet of
// nothing but slivers of borders or the footer before it, and 261 an
// almost blank one. Print 259 (A4 turned, 10/30/20/15 mm, Serif 12 pt)
// moved a line a whole sheet at a time with the floating picture anchored
// in it, to 412 sheets; 187 and 299 left space above a line moved to a
// sheet's end that the sheets before no longer ended at, and cut it; 540
// left a sheet of nothing but that space. In 8 a floating picture
// anchored below a line moved down stood where it was before, over words;
// 23 left sheet 1 almost blank above a picture wrapped to a line of its
// own; 34 and 92 cut two floating pictures beside each other, taller
// together than a sheet; once floating frames were laid out anew, 261
// drew a pixel's strip of a floating picture placed in the descent of a
// line moved down by a fraction of a pixel; 444 (A5) printed a line past
// the bottom margin of the paper as Qt writes it, in whole points. About
// a second each in the sanitized build.
TEST_P(SweepPrints, PrintEveryWordOncePicturesWholeAndNoBlankSheet)
{
    uitest::EnsureApp();
    const harness::SweepPrint w = harness::SweepPrintNumber(GetParam());
    const harness::GeneratedPage strona =
        harness::GeneratePage(w.seed, w.family, w.pointSize, kStopkaSzablonu, w.widened);
    SCOPED_TRACE(w.family);
    testsupport::TempDir dir;
    const std::string pdf = dir.file("strona.pdf");
    ASSERT_TRUE(harness::PrintGeneratedPage(strona, pdf, w.paper, w.margins));
    const harness::PrintCheck wynik = harness::CheckPrint(pdf, strona, w.margins);
    EXPECT_GT(wynik.sheets, 0);
    EXPECT_TRUE(wynik.Passed()) << wynik.Summary();
}

INSTANTIATE_TEST_SUITE_P(Papers, SweepPrints,
                         ::testing::Values(8, 23, 34, 50, 53, 61, 67, 92, 93, 110, 133, 187, 197, 259, 261, 299, 444,
                                           540),
                         [](const ::testing::TestParamInfo<int>& i) { return "print" + std::to_string(i.param); });

} // namespace
