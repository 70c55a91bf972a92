// Generated pages (harness/generated_page.h) printed through the print
// window's page printer on A3, A4, A5 and Letter, each upright and turned,
// between margins of 10 mm, 25 mm and unequal ones, in type of 8, 12 and
// 16 points: every word in the PDF's text once and within its sheet's
// printable area, no sheet almost blank but the last, none holding the
// footer alone, every picture whole on one sheet and on no other, no two
// words over each other, no grid line or picture over a word.
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"
#include "printing/print_layout.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QFontDatabase>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

const harness::Paper kPapiery[] = {
    {"A3", QPageSize::A3, QPageLayout::Portrait},      {"A3_poziomo", QPageSize::A3, QPageLayout::Landscape},
    {"A4", QPageSize::A4, QPageLayout::Portrait},      {"A4_poziomo", QPageSize::A4, QPageLayout::Landscape},
    {"A5", QPageSize::A5, QPageLayout::Portrait},      {"A5_poziomo", QPageSize::A5, QPageLayout::Landscape},
    {"Letter", QPageSize::Letter, QPageLayout::Portrait}, {"Letter_poziomo", QPageSize::Letter, QPageLayout::Landscape},
};
const std::uint32_t kZiarna[] = {3, 42, 101, 256, 977};
const struct {
    const char* nazwa;
    QMarginsF marginesy; // left, top, right, bottom
} kMarginesy[] = {{"10mm", {10, 10, 10, 10}}, {"25mm", {25, 25, 25, 25}}, {"10_30_20_15mm", {10, 30, 20, 15}}};
const int kRozmiary[] = {8, 12, 16};

// One print: a seed on a paper; the margins, the type size and the family
// go round with both, so that every paper meets every margin and size.
struct TWydruk {
    std::uint32_t ziarno;
    int papier, marginesy, rozmiar, krojPisma;
};

std::vector<TWydruk> Wydruki()
{
    std::vector<TWydruk> w;
    for (int z = 0; z < static_cast<int>(std::size(kZiarna)); ++z)
        for (int p = 0; p < static_cast<int>(std::size(kPapiery)); ++p)
            w.push_back({kZiarna[z], p, (z + p) % 3, (z + 2 * p) % 3, z * 3 + p});
    return w;
}

// DejaVu Sans and Serif, and Verdana, the print window's own, where it is
// installed (elsewhere a stand-in would repeat DejaVu Sans).
std::vector<std::string> KrojePisma()
{
    std::vector<std::string> k = {"DejaVu Sans", "DejaVu Serif"};
    if (QFontDatabase::families().contains("Verdana"))
        k.push_back("Verdana");
    return k;
}

class GeneratedPages : public ::testing::TestWithParam<TWydruk> {};

// 40 prints, each a test of its own so that the shards share them: about
// 5 s of processor time a print in the sanitized build (printing, then
// pdftotext and pdftoppm at 30 and 144 dpi read back), less as the
// prints hold fewer sheets.
TEST_P(GeneratedPages, PrintEveryWordOncePicturesWholeAndNoBlankSheet)
{
    uitest::EnsureApp();
    const TWydruk& w = GetParam();
    const std::vector<std::string> kroje = KrojePisma();
    const std::string kroj = kroje[static_cast<std::size_t>(w.krojPisma) % kroje.size()];
    const harness::GeneratedPage strona = harness::GeneratePage(w.ziarno, kroj, kRozmiary[w.rozmiar], kStopkaSzablonu);
    const QMarginsF& marginesy = kMarginesy[w.marginesy].marginesy;
    SCOPED_TRACE(kroj);
    testsupport::TempDir dir;
    const std::string pdf = dir.file("strona.pdf");
    ASSERT_TRUE(harness::PrintGeneratedPage(strona, pdf, kPapiery[w.papier], marginesy));
    const harness::PrintCheck wynik = harness::CheckPrint(pdf, strona, marginesy.top(), marginesy.bottom());
    EXPECT_GT(wynik.sheets, 0);
    EXPECT_TRUE(wynik.Passed()) << wynik.Summary();
}

INSTANTIATE_TEST_SUITE_P(Papers, GeneratedPages, ::testing::ValuesIn(Wydruki()),
                         [](const ::testing::TestParamInfo<TWydruk>& i) {
                             return "seed" + std::to_string(i.param.ziarno) + "_" + kPapiery[i.param.papier].name +
                                    "_" + kMarginesy[i.param.marginesy].nazwa + "_" +
                                    std::to_string(kRozmiary[i.param.rozmiar]) + "pt";
                         });

} // namespace
