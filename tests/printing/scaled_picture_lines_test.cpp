// Generated pages whose pictures, taller than a sheet, are scaled onto one
// and then stand in a paragraph split at a sheet's end: the split gives the
// picture's line the paragraph's end and the descent of its type, and a
// picture scaled to the line as it stood grew past what a sheet holds and
// was printed on two sheets. Printed as bench_print_sheet_ends prints its
// print number (harness::SweepPrintNumber) and judged by the same property
// check as GeneratedPages.
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"
#include "printing/print_layout.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScaledPictureLines : public ::testing::TestWithParam<int> {};

// Print 110: Letter, 25 mm, 12 pt, a 1104-pixel picture in a cell with two
// words wrapped below it; print 133: A5 turned, 25 mm, 16 pt. Before the
// picture's line was scaled for what it may take, each printed a picture
// on two sheets. About a second each in the sanitized build.
TEST_P(ScaledPictureLines, PrintEveryPictureWholeOnOneSheet)
{
    uitest::EnsureApp();
    const harness::SweepPrint w = harness::SweepPrintNumber(GetParam());
    const harness::GeneratedPage strona = harness::GeneratePage(w.seed, w.family, w.pointSize, kStopkaSzablonu);
    SCOPED_TRACE(w.family);
    testsupport::TempDir dir;
    const std::string pdf = dir.file("strona.pdf");
    ASSERT_TRUE(harness::PrintGeneratedPage(strona, pdf, w.paper, w.margins));
    const harness::PrintCheck wynik = harness::CheckPrint(pdf, strona, w.margins.top(), w.margins.bottom());
    EXPECT_GT(wynik.sheets, 0);
    EXPECT_TRUE(wynik.Passed()) << wynik.Summary();
}

INSTANTIATE_TEST_SUITE_P(Papers, ScaledPictureLines, ::testing::Values(110, 133),
                         [](const ::testing::TestParamInfo<int>& i) { return "print" + std::to_string(i.param); });

} // namespace
