// Printing a page taller than a sheet: the sheets end above the lines and
// pictures they would cut, so the PDF (read back by pdftotext and drawn
// by pdftoppm) holds every word once and every picture on one sheet; and
// no sheet holds the template's footer alone.
#include "printing/page_breaks.h"
#include "printing/print_layout.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

namespace {

std::string Uruchom(const std::string& polecenie)
{
    std::string wynik;
    EXPECT_EQ(testsupport::Run(polecenie, &wynik), 0) << polecenie;
    return wynik;
}

int LiczbaStron(const std::string& pdf)
{
    std::smatch m;
    const std::string info = Uruchom("pdfinfo " + testsupport::ShellQuote(pdf));
    return std::regex_search(info, m, std::regex("Pages:\\s+([0-9]+)")) ? std::stoi(m[1]) : -1;
}

// The page through the program's own document: read and judged as the
// print window reads it, the pictures its own.
struct TStrona {
    explicit TStrona(const std::string& html, std::map<QString, QImage> obrazy = {})
        : strona(obiekty), dokument(strona, std::move(obrazy))
    {
        dokument.setDefaultFont(QFont("Verdana"));
        dokument.setDocumentMargin(0);
        EXPECT_TRUE(dokument.UstawStrone(html)) << dokument.Odmowa();
    }
    class TDokument : public TDokumentWydruku {
    public:
        TDokument(TStronaWydruku& s, std::map<QString, QImage> o) : TDokumentWydruku(s), obrazy_(std::move(o)) {}

    protected:
        QVariant loadResource(int type, const QUrl& name) override
        {
            const auto o = obrazy_.find(name.toString());
            return type == QTextDocument::ImageResource && o != obrazy_.end()
                       ? QVariant(o->second)
                       : TDokumentWydruku::loadResource(type, name);
        }

    private:
        std::map<QString, QImage> obrazy_;
    };
    TObiektyWydruk obiekty;
    TStronaWydruku strona;
    TDokument dokument;
};

// A long table as a data template holds it, inside the page's table, its
// cells wrapping over three lines: every word is printed once, and none
// runs into the margins (10 mm on A4, 28.35 points), where a line cut by
// a sheet's end, or drawn again hidden above the next sheet, would show.
// Some fifteen sheets give as many ends at unlike places in the rows; each
// sheet more costs the PDF writer more than the layout.
TEST(PageBreaks, EveryWordOfALongWrappedTablePrintsOnceAndWhole)
{
    uitest::EnsureApp();
    constexpr int kWiersze = 250;
    std::string wiersze;
    for (int w = 0; w < kWiersze; ++w) {
        wiersze += "<tr>";
        for (int k = 0; k < 3; ++k) {
            wiersze += "<td width=\"100\">";
            for (int s = 0; s < 3; ++s)
                wiersze +=
                    (s > 0 ? " w" : "w") + std::to_string(w) + "k" + std::to_string(k) + "s" + std::to_string(s) + "x";
            wiersze += "</td>";
        }
        wiersze += "</tr>";
    }
    TStrona s("<html><body><table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
              "<td valign=\"top\"><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"330\">" +
              wiersze + "</table></td></tr></table>" + kStopkaSzablonu + "</body></html>");
    testsupport::TempDir dir;
    const std::string pdf = dir.file("tabela.pdf");
    ASSERT_TRUE(DrukujDoPdf(s.dokument, pdf));
    EXPECT_GT(LiczbaStron(pdf), 10);
    testsupport::WriteFile(dir.file("slowa.py"), R"PY(
import re, sys
from collections import Counter
html = open(sys.argv[1], encoding='utf-8').read()
slowa = Counter()
poza = []
for strona in re.findall(r'<page .*?</page>', html, re.S):
    wys = float(re.search(r'height="([0-9.]+)"', strona).group(1))
    for y0, y1, s in re.findall(r'yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)<', strona):
        slowa[s] += 1
        if float(y0) < 28.35 - 0.5 or float(y1) > wys - 28.35 + 0.5:
            poza.append(s)
oczekiwane = Counter()
for w in range(int(sys.argv[2])):
    for k in range(3):
        for s in range(3):
            oczekiwane['w%dk%ds%dx' % (w, k, s)] = 1
rozne = sorted(s for s in set(slowa) | set(oczekiwane) if slowa[s] != oczekiwane[s] and s[0] == 'w')
print(len(rozne), rozne[:5], len(poza), poza[:5], slowa['Wydrukowano'])
)PY");
    Uruchom("pdftotext -bbox " + testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s.html")));
    EXPECT_EQ(Uruchom(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("slowa.py")) + " " +
                      testsupport::ShellQuote(dir.file("s.html")) + " " + std::to_string(kWiersze)),
              "0 [] 0 [] 1\n");
}

// A picture that would run over a sheet's end goes to the next sheet
// whole, alone in its paragraph and inside a cell aligned to the middle
// of a row that Qt paginated before moving the cell: its red is on one
// sheet, as tall as the picture, and nothing of it on the sheet before.
TEST(PageBreaks, APictureCrossingASheetsEndIsDrawnOnOneSheet)
{
    uitest::EnsureApp();
    QImage czerwony(8, 8, QImage::Format_RGB32);
    czerwony.fill(Qt::red);
    const std::string akapity = [] {
        std::string a;
        for (int i = 0; i < 44; ++i)
            a += "<p>akapit " + std::to_string(i) + "</p>";
        return a;
    }();
    std::string tekst;
    for (int i = 0; i < 38; ++i)
        tekst += "linia " + std::to_string(i) + "<br>";
    const struct {
        const char* nazwa;
        std::string html;
    } przypadki[] = {
        {"w akapicie",
         "<html><body>" + akapity + "<p><img src=\"c.png\" width=\"200\" height=\"300\"></p></body></html>"},
        {"w komorce",
         "<html><body>" + akapity.substr(0, akapity.size() / 2) +
             "<table border=\"1\" cellspacing=\"0\"><tr valign=\"middle\"><td><img src=\"c.png\" width=\"200\" "
             "height=\"150\"></td><td>" +
             tekst + "</td></tr></table></body></html>"},
    };
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("czerwien.py"), R"PY(
import sys
from PIL import Image
wynik = []
for plik in sys.argv[1:]:
    im = Image.open(plik).convert('RGB')
    px = im.load()
    w, h = im.size
    wiersze = [y for y in range(h) if any(px[x, y][0] > 150 and px[x, y][1] < 110 for x in range(0, w, 2))]
    wynik.append(str(len(wiersze)))
print(' '.join(wynik))
)PY");
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        TStrona s(p.html, {{"c.png", czerwony}});
        const std::string pdf = dir.file("obraz.pdf");
        ASSERT_TRUE(DrukujDoPdf(s.dokument, pdf));
        ASSERT_EQ(LiczbaStron(pdf), 2);
        const std::string png = dir.file("s");
        Uruchom("pdftoppm -r 96 -png " + testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(png));
        const std::string wiersze =
            Uruchom(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("czerwien.py")) + " " +
                    testsupport::ShellQuote(png + "-1.png") + " " + testsupport::ShellQuote(png + "-2.png"));
        const int wysokosc = std::string(p.nazwa) == "w akapicie" ? 300 : 150;
        // The picture at 96 dpi over 96: its height, give or take its
        // edges' antialiasing.
        std::smatch m;
        ASSERT_TRUE(std::regex_match(wiersze, m, std::regex("([0-9]+) ([0-9]+)\n"))) << wiersze;
        EXPECT_EQ(m[1], "0") << wiersze;
        EXPECT_NEAR(std::stoi(m[2]), wysokosc, 2) << wiersze;
    }
}

// A page a footer's height taller than its sheet prints on one sheet,
// footer and all, a little smaller; as the print window prints it, on A4
// with its margins.
TEST(PageBreaks, TheFooterNeverPrintsAloneOnASheet)
{
    uitest::EnsureApp();
    QImage niebieski(8, 8, QImage::Format_RGB32);
    niebieski.fill(Qt::blue);
    testsupport::TempDir dir;
    // 262 mm of paper between the print window's margins: 990 pixels.
    for (const int wysokosc : {940, 975}) {
        SCOPED_TRACE(wysokosc);
        TStrona s("<html><body><table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
                  "<img src=\"n.png\" width=\"600\" height=\"" +
                      std::to_string(wysokosc) + "\"></td></tr></table>" + kStopkaSzablonu + "</body></html>",
                  {{"n.png", niebieski}});
        QPrinter drukarka(QPrinter::HighResolution);
        drukarka.setOutputFormat(QPrinter::PdfFormat);
        const std::string pdf = dir.file("stopka.pdf");
        drukarka.setOutputFileName(QString::fromStdString(pdf));
        drukarka.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 15, 20, 20),
                                           QPageLayout::Millimeter));
        ASSERT_TRUE(DrukujDokument(s.dokument, drukarka, QMarginsF(20, 15, 20, 20)));
        EXPECT_EQ(LiczbaStron(pdf), 1);
        EXPECT_NE(Uruchom("pdftotext " + testsupport::ShellQuote(pdf) + " -").find("Wydrukowano programem GEVRA"),
                  std::string::npos);
    }
}

} // namespace
