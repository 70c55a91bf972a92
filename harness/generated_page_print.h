#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// A generated page (generated_page.h) printed as the print window prints
// it. Inline: it calls the program's printing, which the harness library
// itself does not link.
#include "harness/generated_page.h"
#include "printing/print_layout.h"
#include "printing/print_object_set.h"

#include <QFont>
#include <QFontDatabase>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace harness {

struct Paper {
    const char* name;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
};

// Prints `page` into the PDF `pdf` on `paper` between `margins`
// (millimetres) through the print window's page printer, on a document
// of its own set up as the window sets up the one it prints: its default
// font, no document margin, the page judged and set by UstawStrone. False
// when the page is refused or the PDF cannot be written.
// The print window's document of a page, its pictures the page's own.
class GeneratedPageDocument : public TDokumentWydruku {
public:
    GeneratedPageDocument(TStronaWydruku& strona, const GeneratedPage& page) : TDokumentWydruku(strona), page_(page) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource)
            for (const GeneratedPicture& p : page_.pictures)
                if (name.toString().toStdString() == p.name)
                    return p.image;
        return TDokumentWydruku::loadResource(type, name);
    }

private:
    const GeneratedPage& page_;
};

// The sweep's print number `n` (bench_print_sheet_ends): seed 1000 + n on
// A3, A4, A5 and Letter, upright and turned, between margins of 10 mm,
// 25 mm and 10/30/20/15 mm (left, top, right, bottom), in type of 8, 12
// and 16 points, each going round with n, and the families in turn:
// DejaVu Sans and Serif, and Verdana where it is installed.
struct SweepPrint {
    std::uint32_t seed;
    Paper paper;
    std::string marginsName;
    QMarginsF margins;
    int pointSize;
    std::string family;
    bool widened = false; // of the widened family (GeneratePage)
};

inline const Paper* SweepPapers()
{
    static const Paper papers[] = {
        {"A3", QPageSize::A3, QPageLayout::Portrait},         {"A3 landscape", QPageSize::A3, QPageLayout::Landscape},
        {"A4", QPageSize::A4, QPageLayout::Portrait},         {"A4 landscape", QPageSize::A4, QPageLayout::Landscape},
        {"A5", QPageSize::A5, QPageLayout::Portrait},         {"A5 landscape", QPageSize::A5, QPageLayout::Landscape},
        {"Letter", QPageSize::Letter, QPageLayout::Portrait}, {"Letter landscape", QPageSize::Letter, QPageLayout::Landscape},
    };
    return papers;
}

inline SweepPrint SweepPrintNumber(int n)
{
    const Paper* papers = SweepPapers();
    static const struct {
        const char* name;
        QMarginsF margins;
    } margins[] = {{"10 mm", {10, 10, 10, 10}}, {"25 mm", {25, 25, 25, 25}}, {"10/30/20/15 mm", {10, 30, 20, 15}}};
    static const int sizes[] = {8, 12, 16};
    std::vector<std::string> families = {"DejaVu Sans", "DejaVu Serif"};
    if (QFontDatabase::families().contains("Verdana"))
        families.push_back("Verdana");
    const auto& m = margins[(n / 8) % 3];
    return {1000 + static_cast<std::uint32_t>(n), papers[n % 8], m.name, m.margins, sizes[(n / 24) % 3],
            families[static_cast<std::size_t>(n) % families.size()]};
}

// The widened sweep's print number `n` (bench_print_sheet_ends; the
// generated pages' test prints its first 40): a page of the widened family
// of seed 5000 + n, whose shape goes round every eight prints, on the eight
// papers in turn, in type of 8 to 16 points going round every eight prints
// and each of the faces (GeneratedFaces) in turn, between margins drawn
// from the print number, 10 to 30 mm each, all four the same in a third
// of the prints.
inline SweepPrint WidenedSweepPrint(int n)
{
    std::mt19937 random(static_cast<std::uint32_t>(n));
    const auto between = [&](int from, int to) {
        return from + static_cast<int>(random() % static_cast<std::uint32_t>(to - from + 1));
    };
    double side[4];
    side[0] = between(10, 30);
    const bool equal = between(0, 2) == 0;
    for (int i = 1; i < 4; ++i)
        side[i] = equal ? side[0] : between(10, 30);
    const QMarginsF margins(side[0], side[1], side[2], side[3]);
    const std::string name =
        equal ? std::to_string(static_cast<int>(side[0])) + " mm"
              : std::to_string(static_cast<int>(side[0])) + "/" + std::to_string(static_cast<int>(side[1])) + "/" +
                    std::to_string(static_cast<int>(side[2])) + "/" + std::to_string(static_cast<int>(side[3])) + " mm";
    const auto& faces = GeneratedFaces();
    return {5000 + static_cast<std::uint32_t>(n),
            SweepPapers()[n % 8],
            name,
            margins,
            8 + (n / 8 + n) % 9,
            faces[static_cast<std::size_t>(n) % faces.size()],
            true};
}

inline bool PrintGeneratedPage(const GeneratedPage& page, const std::string& pdf, const Paper& paper,
                               const QMarginsF& margins)
{
    TObiektyWydruk obiekty;
    TStronaWydruku strona(obiekty);
    GeneratedPageDocument dokument(strona, page);
    dokument.setDefaultFont(QFont("Verdana"));
    dokument.setDocumentMargin(0);
    if (!dokument.UstawStrone(page.html))
        return false;
    QPrinter drukarka(QPrinter::HighResolution);
    drukarka.setOutputFormat(QPrinter::PdfFormat);
    drukarka.setOutputFileName(QString::fromStdString(pdf));
    drukarka.setPageLayout(QPageLayout(QPageSize(paper.size), paper.orientation, margins, QPageLayout::Millimeter));
    return DrukujDokument(dokument, drukarka, margins);
}

} // namespace harness
