// Generated pages of the widened family (harness/generated_page.h), the
// first 40 prints of the sheet-end sweep (harness::WidenedSweepPrint) and
// three past them, printed through the print window's page printer on A3,
// A4, A5 and Letter, each upright and turned, between margins of 10 to 30
// mm, equal and unequal, in type of 8 to 16 points and every face the
// gallery's templates name: every word in the PDF's text once and within
// its sheet's printable area, every glyph whole inside one sheet's
// printable area, no sheet without ink or almost blank but the last, none
// holding the footer alone, every picture drawn once, whole on one sheet
// and inside its printable area, no two words over each other, no grid
// line or picture over a word.
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"
#include "printing/frame_bounds.h"
#include "printing/page_breaks.h"
#include "printing/print_layout.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWydruki = 40;

std::string Nazwa(const ::testing::TestParamInfo<int>& i)
{
    const harness::SweepPrint w = harness::WidenedSweepPrint(i.param);
    std::string nazwa = "print" + std::to_string(i.param) + "_" + w.paper.name + "_" + w.family + "_" +
                        std::to_string(w.pointSize) + "pt";
    for (char& c : nazwa)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return nazwa;
}

class GeneratedPages : public ::testing::TestWithParam<int> {};

// Each print a test of its own so that the shards share them.
TEST_P(GeneratedPages, PrintEveryWordOnceEveryGlyphAndPictureOnOneSheetAndNoBlankSheet)
{
    uitest::EnsureApp();
    const harness::SweepPrint w = harness::WidenedSweepPrint(GetParam());
    const harness::GeneratedPage strona =
        harness::GeneratePage(w.seed, w.family, w.pointSize, kStopkaSzablonu, w.widened);
    SCOPED_TRACE(std::string("seed ") + std::to_string(w.seed) + ", " + w.paper.name + ", " + w.marginsName + ", " +
                 w.family + " " + std::to_string(w.pointSize) + " pt");
    testsupport::TempDir dir;
    const std::string pdf = dir.file("strona.pdf");
    ASSERT_TRUE(harness::PrintGeneratedPage(strona, pdf, w.paper, w.margins));
    const harness::PrintCheck wynik = harness::CheckPrint(pdf, strona, w.margins);
    EXPECT_GT(wynik.sheets, 0);
    EXPECT_TRUE(wynik.Passed()) << wynik.Summary();
}

INSTANTIATE_TEST_SUITE_P(Papers, GeneratedPages, ::testing::Range(0, kWydruki), Nazwa);

// Prints of the sweep past the first 40 that laid a paragraph's lines
// out against floats as they stood before a line was moved to a sheet's
// end, some of its words under them: 348 (A5, DejaVu Serif 12 pt) 9 words,
// 540 (A5, Arial 12 pt) 11.
INSTANTIATE_TEST_SUITE_P(FloatsAboveAMovedLine, GeneratedPages, ::testing::Values(348, 540), Nazwa);

// A print of the sweep whose sheets, sought again after the last split of
// the paragraphs at their ends, ended elsewhere once more: a narrow
// column's paragraph ran over two ends unsplit, and the line above each
// went into the PDF on the next sheet too, past its top: 531 (A4
// landscape, Courier 11 pt).
INSTANTIATE_TEST_SUITE_P(SplitAtTheLastEnds, GeneratedPages, ::testing::Values(531), Nazwa);

// Prints of the sweep that drew a floating picture on two sheets: 339 (A4
// landscape, sans-serif 11 pt), where a float beginning at a sheet's end
// went down with its anchor's line and took the float above it, that
// ended at the end, over it; 338 (A4, Helvetica 10 pt), where the lines
// moved beside floats left a group of floats on one side placed
// otherwise than Qt places them laid out afresh, so that the sheets found
// there no longer fitted the page once the next move laid it out again
// (a float over an end, and an almost blank sheet).
INSTANTIATE_TEST_SUITE_P(FloatsDrawnOnce, GeneratedPages, ::testing::Values(338, 339), Nazwa);

// The 40 prints hold every shape of the widened family and every face.
TEST(GeneratedPagesFamily, TheTestPrintsHoldEveryShapeAndFace)
{
    uitest::EnsureApp();
    std::set<harness::Shape> ksztalty;
    std::set<std::string> kroje;
    for (int n = 0; n < kWydruki; ++n) {
        const harness::SweepPrint w = harness::WidenedSweepPrint(n);
        const harness::GeneratedPage strona =
            harness::GeneratePage(w.seed, w.family, w.pointSize, kStopkaSzablonu, w.widened);
        ksztalty.insert(strona.shapes.begin(), strona.shapes.end());
        kroje.insert(w.family);
    }
    EXPECT_EQ(ksztalty.size(), static_cast<std::size_t>(harness::kShapes));
    EXPECT_EQ(kroje.size(), harness::GeneratedFaces().size());
}

// Where the printed page's layout puts every line (in tables too) and
// every frame, one entry each, in document order.
std::vector<std::string> Uklad(const QTextDocument& d)
{
    QAbstractTextDocumentLayout* uklad = d.documentLayout();
    std::vector<std::string> wynik;
    const auto dodaj = [&](const char* co, int pozycja, const QRectF& r) {
        char tekst[160];
        std::snprintf(tekst, sizeof tekst, "%s %d: %.3f %.3f %.3f %.3f", co, pozycja, r.left(), r.top(), r.width(),
                      r.height());
        wynik.emplace_back(tekst);
    };
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        const QRectF blok = uklad->blockBoundingRect(b);
        dodaj("block", b.position(), blok);
        for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i)
            dodaj("line", b.position(), b.layout()->lineAt(i).rect().translated(blok.topLeft()));
    }
    const std::function<void(QTextFrame*)> ramki = [&](QTextFrame* ramka) {
        for (QTextFrame* dziecko : ramka->childFrames()) {
            dodaj("frame", dziecko->firstPosition(), ProstokatRamki(d, dziecko));
            ramki(dziecko);
        }
    };
    ramki(d.rootFrame());
    return wynik;
}

// The generated page of print `n` printed as the print window prints it
// (harness::PrintGeneratedPage), into `pdf`; the layout it was printed
// from.
std::vector<std::string> UkladWydruku(int n, const std::string& pdf)
{
    const harness::SweepPrint w = harness::WidenedSweepPrint(n);
    const harness::GeneratedPage strona =
        harness::GeneratePage(w.seed, w.family, w.pointSize, kStopkaSzablonu, w.widened);
    TObiektyWydruk obiekty;
    TStronaWydruku stronaWydruku(obiekty);
    harness::GeneratedPageDocument dokument(stronaWydruku, strona);
    dokument.setDefaultFont(QFont("Verdana"));
    dokument.setDocumentMargin(0);
    if (!dokument.UstawStrone(strona.html))
        return {};
    QPrinter drukarka(QPrinter::HighResolution);
    drukarka.setOutputFormat(QPrinter::PdfFormat);
    drukarka.setOutputFileName(QString::fromStdString(pdf));
    drukarka.setPageLayout(
        QPageLayout(QPageSize(w.paper.size), w.paper.orientation, w.margins, QPageLayout::Millimeter));
    if (!DrukujDokument(dokument, drukarka, w.margins))
        return {};
    return Uklad(dokument);
}

class GeneratedPageLayouts : public ::testing::TestWithParam<int> {};

// An edit of a page with floats lays out again only the part the floats
// take part in, and moves the rest as it stands: the page printed so is
// laid out line for line as the page laid out again from the first
// float's anchor to its end after each edit.
TEST_P(GeneratedPageLayouts, EditsBesideFloatsLayThePageOutAsLayingItAllOutAgainDoes)
{
    uitest::EnsureApp();
    testsupport::TempDir dir;
    const std::vector<std::string> czesc = UkladWydruku(GetParam(), dir.file("czesc.pdf"));
    std::vector<std::string> calosc;
    {
        const TPelnyUkladPoEdycji pelny;
        calosc = UkladWydruku(GetParam(), dir.file("calosc.pdf"));
    }
    ASSERT_FALSE(calosc.empty());
    ASSERT_EQ(czesc.size(), calosc.size());
    for (std::size_t i = 0; i < czesc.size(); ++i)
        ASSERT_EQ(czesc[i], calosc[i]) << "entry " << i << " of " << czesc.size();
}

// 73: one float at the page's top, lines moved to 16 sheet ends far below
// it; 348 and 540: floats above a moved line; 339: a float moved with its
// anchor line; 414, 273, 189 and 261: lines moved in a table far below the
// floats, which Qt left at its old height; 6: a line moved just above the
// first float's anchor.
INSTANTIATE_TEST_SUITE_P(Sweep, GeneratedPageLayouts, ::testing::Values(73, 348, 540, 339, 414, 273, 189, 261, 6),
                         [](const ::testing::TestParamInfo<int>& i) { return "print" + std::to_string(i.param); });

} // namespace
