// The page's closing (its page number and the templates' footer) never
// ends a print on a sheet of its own. The family: every shipped template
// with data, over North Carolina's counties (as the sf package ships them)
// with an object count and a paper drawn from a seeded generator, and
// before the closing as many lines of a word each and as much blank space
// as put the end of the sheet the page number stands on through the middle
// of its line, where the closing alone would go over onto a sheet of its
// own. Each is printed by the page
// printer the print window prints with and judged on the PDF: no sheet
// holds the closing alone (pdftotext's words, pdftoppm's ink), the page
// number and the footer are printed once each, and every selected
// county once and in order.
#include "printing/page_breaks.h"
#include "printing/page_floats.h"
#include "printing/print_layout.h"

#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "platform/program_folder.h"
#include "support/fake_ui_services.h"
#include "support/model/package_layer.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRectF>
#include <QSizeF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The print window's margins (millimetres).
const QMarginsF kMarginesy(20, 15, 20, 20);
const char* const kNumer = "Strona 1 z 1";
const char* const kOdstep = "<!-- odstep -->";
// The look of the lines that stand before the closing in place of the gap.
const char* const kWypelnienie = "margin-bottom:0px; font-family:Verdana; font-size:12px";

// The page's closing after its table: the gap that leaves the closing
// alone, the page number and the footer.
std::string Zamkniecie()
{
    return std::string(kOdstep) +
           "<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>"
           "<!--#GEVRA_NUMERSTRONY format='Strona %Nr1 z %NrN' czcionka='Verdana' rozmiar=10 kolor=404040 "
           "wyrownanie=right GEVRA_NUMERSTRONY--></td></tr></table>" +
           kStopkaSzablonu + "</body></html>";
}

struct TPapier {
    QPageSize::PageSizeId papier;
    QPageLayout::Orientation orientacja;
};

class PageClosing : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        SetProgramFolder(GEVRA_BINARY_DIR);
        ASSERT_EQ(nc.warstwa->PobierzWarstweGIS() ? uidy.GetCount() : 0, 100);
    }
    void TearDown() override { SetProgramFolder(""); }

    // The template `nazwa` over the layer's first `obiekty`, expanded, with
    // a blank gap of `odstep` pixels before the table of its page number.
    struct TStrona {
        explicit TStrona(PageClosing& t, const std::string& szablon, int obiekty) : strona(zbior)
        {
            zbior.Raport = t.nc.raport;
            zbior.Warstwa = t.nc.warstwa;
            for (int i = 0; i < obiekty; ++i)
                zaznaczone.Add(t.uidy.Get(i));
            strona.Zaznaczone = &zaznaczone;
            strona.WybranePolaDanych =
                std::string(static_cast<size_t>(t.nc.warstwa->GetZrodloDanych()->GetPola()->Count()), '1');
            tekst = strona.Rozwin(szablon, "szablon").Tekst;
        }
        // With `odstep` pixels of blank space before the closing and then
        // `linie` lines of a word each (kWypelnienie).
        std::unique_ptr<TDokumentWydruku> Dokument(double odstep, int linie)
        {
            std::string html = tekst;
            const size_t i = html.find(kOdstep);
            EXPECT_NE(i, std::string::npos);
            std::string wypelnienie =
                "<p style=\"margin-top:" + std::to_string(std::lround(odstep)) + "px; " + kWypelnienie + "\">&nbsp;";
            for (int w = 0; w < linie; ++w)
                wypelnienie += "<br>wypelnienie" + std::to_string(w);
            if (i != std::string::npos)
                html.replace(i, std::string(kOdstep).size(), wypelnienie + "</p>");
            auto d = std::make_unique<TDokumentWydruku>(strona);
            d->setDefaultFont(QFont("Verdana"));
            d->setDocumentMargin(0);
            EXPECT_TRUE(d->UstawStrone(html)) << d->Odmowa();
            return d;
        }
        TObiektyWydruk zbior;
        TStronaWydruku strona;
        IntList::TIntList zaznaczone;
        std::string tekst;
    };

    FakeUiServices ui;
    IntList::TIntList uidy;
    TWarstwaPakietu nc{"/usr/lib/R/site-library/sf/shape/nc", uidy};
    const testsupport::TempDir& dir = nc.dir;
};

// The document laid out as the page printer lays it out on `papier` (a page
// wider than the paper shrunk to its width), its sheets into `granice`; the
// sheets' height in the document's pixels.
double UlozNaArkusze(QTextDocument& d, const TPapier& p, std::vector<double>& granice)
{
    const QPageLayout uklad(QPageSize(p.papier), p.orientacja, kMarginesy, QPageLayout::Millimeter);
    const QSizeF arkusz = uklad.paintRect(QPageLayout::Inch).size() * 96.0;
    d.setTextWidth(arkusz.width());
    UlozTabeleObokPlywajacych(d);
    double zmniejszenie = 1;
    const double szerokosc = d.documentLayout()->documentSize().width();
    if (szerokosc > arkusz.width() + 0.5) {
        zmniejszenie = arkusz.width() / szerokosc;
        d.setTextWidth(arkusz.width() / zmniejszenie);
        UlozTabeleObokPlywajacych(d);
    }
    granice = GraniceArkuszy(d, arkusz.height() / zmniejszenie);
    return arkusz.height() / zmniejszenie;
}

// How far apart the lines before the closing stand.
double WysokoscLinii()
{
    QTextDocument d;
    d.setDefaultFont(QFont("Verdana"));
    d.setHtml(QString("<p style=\"margin-top:0px; %1\">a<br>b</p>").arg(kWypelnienie));
    d.documentLayout()->documentSize();
    const QTextLayout* l = d.begin().layout();
    return l && l->lineCount() == 2 ? l->lineAt(1).y() - l->lineAt(0).y() : 0;
}

// The document printed into the PDF `pdf` on `papier` between the print
// window's margins, by the page printer the window prints with.
bool Drukuj(TDokumentWydruku& dokument, const TPapier& papier, const std::string& pdf)
{
    QPrinter drukarka(QPrinter::HighResolution);
    drukarka.setOutputFormat(QPrinter::PdfFormat);
    drukarka.setOutputFileName(QString::fromStdString(pdf));
    drukarka.setPageLayout(
        QPageLayout(QPageSize(papier.papier), papier.orientacja, kMarginesy, QPageLayout::Millimeter));
    return DrukujDokument(dokument, drukarka, kMarginesy);
}

// The printed sheets against the closing (tests/support/closing_sheets.py).
struct TArkusze {
    int Liczba = 0, Same = -1, Numery = -1, Stopki = -1;
    std::string Tekst;
};

TArkusze Arkusze(const std::string& pdf)
{
    TArkusze a;
    a.Tekst = testsupport::RunSupportScript("closing_sheets.py", {pdf, kNumer, "Wydrukowano programem GEVRA"});
    std::istringstream wynik(a.Tekst);
    std::string pierwsze;
    wynik >> a.Liczba >> a.Same >> pierwsze >> a.Numery >> a.Stopki;
    return a;
}

// The gap that puts the end of the sheet the page number stands on through
// the middle of its line, measured on the page without a gap.
double OdstepPodNumer(QTextDocument& d, const TPapier& p)
{
    std::vector<double> granice;
    const double wysokosc = UlozNaArkusze(d, p, granice);
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        if (b.text().trimmed() != kNumer || !b.layout() || b.layout()->lineCount() == 0)
            continue;
        const QRectF linia = b.layout()->lineAt(0).rect();
        const double srodek = d.documentLayout()->blockBoundingRect(b).top() + linia.center().y();
        size_t k = 0;
        while (k + 2 < granice.size() && granice[k + 1] <= srodek)
            ++k;
        return granice[k] + wysokosc - srodek;
    }
    ADD_FAILURE() << "no page number";
    return 0;
}

TEST_F(PageClosing, NoTemplateAndCountEndsOnASheetOfItsClosingAlone)
{
    const std::vector<TPapier> papiery[2] = {{{QPageSize::A4, QPageLayout::Portrait},
                                              {QPageSize::Letter, QPageLayout::Portrait},
                                              {QPageSize::A3, QPageLayout::Portrait},
                                              {QPageSize::A5, QPageLayout::Portrait}},
                                             {{QPageSize::A4, QPageLayout::Landscape},
                                              {QPageSize::Letter, QPageLayout::Landscape},
                                              {QPageSize::A3, QPageLayout::Landscape},
                                              {QPageSize::A5, QPageLayout::Landscape}}};
    std::mt19937 los(126);
    const double linia = WysokoscLinii();
    for (int grupa = 2; grupa <= 3; ++grupa)
        for (int indeks = 0; !NazwaSzablonuWydruku(grupa, indeks).empty(); ++indeks) {
            const std::string nazwa = NazwaSzablonuWydruku(grupa, indeks);
            const bool poziomo = nazwa.ends_with("_poziom.html");
            std::string szablon, powod;
            ASSERT_TRUE(CzytajSzablon(KatalogSzablonow() + "/" + nazwa, szablon, powod)) << powod;
            // The gap stands before the table that holds the page number.
            const size_t numer = szablon.find("<!--#GEVRA_NUMERSTRONY");
            ASSERT_NE(numer, std::string::npos);
            szablon.insert(szablon.rfind("<table", numer), kOdstep);
            const TPapier papier = papiery[poziomo][los() % 4];
            const int obiekty = 1 + static_cast<int>(los() % 24);
            TStrona s(*this, szablon, obiekty);
            const double odstep = OdstepPodNumer(*s.Dokument(0, 0), papier);
            const int linie = static_cast<int>(odstep / linia);
            SCOPED_TRACE(nazwa + " " + std::to_string(obiekty) + " obiektów, papier " +
                         QPageSize::name(papier.papier).toStdString() + (poziomo ? " poziomo" : " pionowo") +
                         ", odstęp " + std::to_string(odstep));
            const std::string pdf = dir.file("wydruk.pdf");
            ASSERT_TRUE(Drukuj(*s.Dokument(odstep - linie * linia, linie), papier, pdf));
            const TArkusze arkusze = Arkusze(pdf);
            EXPECT_GT(arkusze.Liczba, 0);
            EXPECT_EQ(arkusze.Same, 0) << arkusze.Tekst;
            EXPECT_EQ(arkusze.Numery, 1) << arkusze.Tekst;
            EXPECT_EQ(arkusze.Stopki, 1) << arkusze.Tekst;
            const std::string wartosci = testsupport::RunSupportScript(
                "values_in_pdf.py", {dir.file("warstwa.shp"), "NAME", pdf, "ciagle", std::to_string(obiekty)});
            EXPECT_TRUE(wartosci.ends_with(" " + std::to_string(obiekty) + "\n")) << wartosci;
        }
}

// Where shrinking the page cannot bring its closing onto the last sheet of
// its content (rows of pictures, three to a sheet of A4, then a blank gap),
// the sheet before ends a row higher, so that the row goes with the
// closing; where no row can go (the gap alone more than the room a sheet
// ends with), the closing is left out rather than printed alone. Each
// picture is printed once, on one sheet (pdfimages).
TEST_F(PageClosing, WhereShrinkingCannotHelpARowGoesWithTheClosingOrTheClosingIsLeftOut)
{
    struct TPrzypadek {
        int wiersze, odstep;
        std::vector<int> obrazy;
        int numery;
    };
    for (const TPrzypadek& p : {TPrzypadek{6, 150, {3, 2, 1}, 1}, TPrzypadek{3, 700, {3}, 0}}) {
        SCOPED_TRACE(std::to_string(p.wiersze) + " wierszy, odstęp " + std::to_string(p.odstep));
        std::string szablon = "<html><body><table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";
        for (int w = 0; w < p.wiersze; ++w)
            szablon += "<tr><td><img src=\"logo.png\" width=\"600\" height=\"300\"></td></tr>";
        szablon += std::string("</table>") + Zamkniecie();
        TStrona s(*this, szablon, 0);
        const std::string pdf = dir.file("wydruk.pdf");
        ASSERT_TRUE(Drukuj(*s.Dokument(p.odstep, 0), {QPageSize::A4, QPageLayout::Portrait}, pdf));
        const TArkusze arkusze = Arkusze(pdf);
        EXPECT_EQ(arkusze.Liczba, static_cast<int>(p.obrazy.size())) << arkusze.Tekst;
        EXPECT_EQ(arkusze.Same, 0) << arkusze.Tekst;
        EXPECT_EQ(arkusze.Numery, p.numery) << arkusze.Tekst;
        EXPECT_EQ(arkusze.Stopki, p.numery) << arkusze.Tekst;
        // pdfimages -list: two header lines, then a picture a line with its
        // sheet first.
        std::string lista;
        ASSERT_EQ(testsupport::Run("pdfimages -list " + testsupport::ShellQuote(pdf), &lista), 0);
        std::vector<int> obrazy;
        std::istringstream linie(lista);
        std::string linia;
        for (int i = 0; std::getline(linie, linia); ++i) {
            std::istringstream pola(linia);
            size_t arkusz = 0;
            if (i < 2 || !(pola >> arkusz) || arkusz == 0)
                continue;
            obrazy.resize(std::max(obrazy.size(), arkusz));
            ++obrazy[arkusz - 1];
        }
        EXPECT_EQ(obrazy, p.obrazy) << lista;
    }
}

// Where the sheet before the last ends higher so that the closing has some
// of the page with it, it ends between rows, never through one a sheet can
// hold: nine rows of a column of one-word lines beside a cell of one word,
// three to a sheet of A4 (shrunk by a tenth, still three: about 300
// pixels each), then a blank gap that leaves the closing alone on the last
// sheet. Each row's words stand on one sheet, each once (pdftotext, a sheet
// a form feed).
TEST_F(PageClosing, TheSheetBeforeTheClosingEndsBetweenRowsNeverThroughOne)
{
    for (const int linie : {16, 17}) {
        SCOPED_TRACE(std::to_string(linie) + " linii w wierszu");
        const int wiersze = 9;
        std::string szablon = "<html><body><table width=\"600\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">";
        for (int w = 0; w < wiersze; ++w) {
            szablon += "<tr><td>";
            for (int l = 0; l < linie; ++l)
                szablon += (l > 0 ? "<br>" : "") + ("w" + std::to_string(w) + "l" + std::to_string(l) + "x");
            szablon += "</td><td>w" + std::to_string(w) + "obokx</td></tr>";
        }
        szablon += std::string("</table>") + Zamkniecie();
        TStrona s(*this, szablon, 0);
        const std::string pdf = dir.file("wydruk.pdf");
        ASSERT_TRUE(Drukuj(*s.Dokument(250, 0), {QPageSize::A4, QPageLayout::Portrait}, pdf));
        const TArkusze arkusze = Arkusze(pdf);
        EXPECT_EQ(arkusze.Liczba, 4) << arkusze.Tekst;
        EXPECT_EQ(arkusze.Same, 0) << arkusze.Tekst;
        EXPECT_EQ(arkusze.Numery, 1) << arkusze.Tekst;
        std::string tekst;
        ASSERT_EQ(testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(pdf) + " -", &tekst), 0);
        // Of each row, the sheets its words stand on, and how often each
        // word is printed.
        std::vector<std::set<int>> arkuszeWiersza(static_cast<size_t>(wiersze));
        std::map<std::string, int> ile;
        std::istringstream strony(tekst);
        std::string strona;
        for (int numer = 1; std::getline(strony, strona, '\f'); ++numer) {
            std::istringstream slowa(strona);
            for (std::string slowo; slowa >> slowo;)
                if (slowo.size() > 2 && slowo[0] == 'w' && slowo.back() == 'x') {
                    ++ile[slowo];
                    arkuszeWiersza[static_cast<size_t>(std::stoi(slowo.substr(1)))].insert(numer);
                }
        }
        for (int w = 0; w < wiersze; ++w)
            EXPECT_EQ(arkuszeWiersza[static_cast<size_t>(w)].size(), 1u) << "wiersz " << w << "\n" << tekst;
        EXPECT_EQ(ile.size(), static_cast<size_t>(wiersze * (linie + 1))) << tekst;
        for (const auto& [slowo, n] : ile)
            EXPECT_EQ(n, 1) << slowo;
    }
}

} // namespace
