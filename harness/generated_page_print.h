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
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <string>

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
