// A page wider than the paper is shrunk to the sheet's width down to the
// smallest readable type and no further: just above that bound it prints
// every word (pdftotext reads them back), just below it is refused before
// anything is written, in words naming the row too wide.
#include "printing/page_width.h"
#include "printing/print_layout.h"
#include "printing/print_object_set.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// A4 between 10-mm margins, as wide in pixels of 96 to the inch as the
// sheet DrukujDokument lays the page out on.
double SzerokoscArkusza(QPrinter& drukarka)
{
    const QPageLayout p = drukarka.pageLayout();
    return p.paintRect(QPageLayout::Inch).width() * 96.0;
}

TEST(PageWidth, ShrunkToTheSheetDownToTheSmallestReadableTypeAndNoFurther)
{
    uitest::EnsureApp();
    const QMarginsF marginesy(10, 10, 10, 10);
    // Type of 10 pixels (7.5 points) may shrink to 1 point: by 2/15. Text
    // the page sets below a point is left as small as it is and bounds
    // nothing.
    constexpr double kNajmniej = 1.0 / 7.5;
    for (const double ponad : {1.02, 0.98}) {
        SCOPED_TRACE(ponad);
        testsupport::TempDir dir;
        const std::string pdf = dir.file("strona.pdf");
        QPrinter drukarka(QPrinter::HighResolution);
        drukarka.setOutputFormat(QPrinter::PdfFormat);
        drukarka.setOutputFileName(QString::fromStdString(pdf));
        drukarka.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, marginesy, QPageLayout::Millimeter));
        const int szerokosc = static_cast<int>(SzerokoscArkusza(drukarka) / (kNajmniej * ponad));
        std::string html = "<html><body><p style=\"font-size:1px\">drobny</p><table width=\"" +
                           std::to_string(szerokosc) + "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr>";
        std::set<std::string> slowa{"drobny"};
        for (int k = 0; k < 30; ++k) {
            const std::string slowo = "w" + std::to_string(k) + "x";
            html += "<td style=\"font-size:10px\">" + slowo + "</td>";
            slowa.insert(slowo);
        }
        html += "</tr></table></body></html>";
        TObiektyWydruk obiekty;
        TStronaWydruku strona(obiekty);
        TDokumentWydruku dokument(strona);
        dokument.setDefaultFont(QFont("Verdana"));
        dokument.setDocumentMargin(0);
        ASSERT_TRUE(dokument.UstawStrone(html)) << dokument.Odmowa();
        EXPECT_NEAR(NajmniejszeZmniejszenie(dokument), kNajmniej, 1e-9);
        if (ponad > 1) {
            ASSERT_TRUE(DrukujDokument(dokument, drukarka, marginesy));
            std::string tekst;
            ASSERT_EQ(testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(pdf) + " -", &tekst), 0);
            std::istringstream s(tekst);
            EXPECT_EQ(std::set<std::string>(std::istream_iterator<std::string>(s), {}), slowa);
        } else {
            try {
                DrukujDokument(dokument, drukarka, marginesy);
                ADD_FAILURE() << "printed";
            } catch (const EStronaNieczytelna& e) {
                EXPECT_TRUE(std::regex_match(
                    e.what(), std::regex("Strona nie mieści się na arkuszu w czytelnej wielkości: wiersz tabeli o 30 "
                                         "komórkach \\(\"w0x w1x w2x …\"\\) ma [0-9]+ px szerokości przy [0-9]+ px "
                                         "arkusza, a jej tekst zmniejszony do szerokości arkusza miałby 0,98 pt "
                                         "\\(najmniej 1 pt\\)\\.")))
                    << e.what();
            }
            EXPECT_FALSE(std::filesystem::exists(pdf));
        }
    }
}

} // namespace
