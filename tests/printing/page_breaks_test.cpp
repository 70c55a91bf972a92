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
#include <QRegularExpression>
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

// Pages whose sheets end among table rows of mixed heights and alignments
// (cells of one row in unlike font sizes and line counts, aligned to the
// top, middle and bottom of the row), in tables nested as the templates
// nest them, beside and under a floating picture, on several papers and
// margins: every word is in the PDF's text once and within the sheet's
// printable area (a line a sheet's end cuts runs into the margin), no
// grid line (grey, #808080) runs through a word as pdftoppm draws it, and
// the floating picture's red is whole on one sheet.
TEST(PageBreaks, NoSheetEndOrBorderCrossesALineOfText)
{
    uitest::EnsureApp();
    QImage czerwony(8, 8, QImage::Format_RGB32);
    czerwony.fill(Qt::red);
    // Rows of unlike heights: the k-th cell of row w in its own font size
    // and line count, aligned as the row says.
    const auto tabela = [](const std::string& prefiks, int wiersze, int szerokosc) {
        static const char* const pionowo[] = {"top", "middle", "bottom"};
        static const char* const poziomo[] = {"left", "center", "right"};
        static const int rozmiary[] = {9, 13, 20, 11};
        std::string t = "<table border=\"1\" bordercolor=\"#808080\" style=\"border-color:#808080\" "
                        "cellspacing=\"0\" cellpadding=\"2\" width=\"" +
                        std::to_string(szerokosc) + "\">";
        for (int w = 0; w < wiersze; ++w) {
            t += std::string("<tr valign=\"") + pionowo[w % 3] + "\">";
            for (int k = 0; k < 3; ++k) {
                t += std::string("<td align=\"") + poziomo[(w + k) % 3] +
                     "\" style=\"border:1px solid #808080;font-size:" + std::to_string(rozmiary[(w + k) % 4]) +
                     "px\">";
                const int slowa = 1 + (w * 7 + k * 3) % 5;
                for (int s = 0; s < slowa; ++s)
                    t += (s > 0 ? " " : "") + prefiks + std::to_string(w) + "k" + std::to_string(k) + "s" +
                         std::to_string(s) + "x";
                t += "</td>";
            }
            t += "</tr>";
        }
        return t + "</table>";
    };
    const auto akapity = [](int od, int ile) {
        std::string a;
        for (int i = od; i < od + ile; ++i)
            a += "<p>p" + std::to_string(i) + "x akapit obok obrazu p" + std::to_string(i) + "y</p>";
        return a;
    };
    // Two tables side by side in a nested table, the shorter one aligned
    // to the middle or the bottom of the row the longer fills.
    const auto zagniezdzone = [&](const std::string& wyrownanie) {
        return "<html><body><table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td "
               "valign=\"top\"><table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr "
               "valign=\"middle\"><td width=\"334\" valign=\"top\">" +
               tabela("b", 70, 330) + "</td><td width=\"12\">&nbsp;</td><td width=\"334\" valign=\"" + wyrownanie +
               "\">" + tabela("c", 45, 330) + "</td></tr></table></td></tr></table>" + kStopkaSzablonu +
               "</body></html>";
    };
    const struct {
        const char* nazwa;
        std::string html;
    } strony[] = {
        {"wiersze", "<html><body>" + tabela("a", 120, 600) + kStopkaSzablonu + "</body></html>"},
        {"pola",
         "<html><body><table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td valign=\"top\">"
         "<table width=\"400\" style=\"border:1px solid #808080\" cellspacing=\"0\" cellpadding=\"3\">" +
             [] {
                 std::string w;
                 for (int i = 0; i < 300; ++i)
                     w += "<tr valign=\"middle\"><td style=\"border:1px solid #808080;font-size:10px\">e" +
                          std::to_string(i) + "k0s0x</td><td style=\"border:1px solid #808080;font-size:10px\" "
                          "align=\"right\">e" + std::to_string(i) + "k1s0x</td></tr>";
                 return w;
             }() +
             "</table></td></tr></table>" + kStopkaSzablonu + "</body></html>"},
        {"zagniezdzone", zagniezdzone("middle")},
        {"zagniezdzone do dolu", zagniezdzone("bottom")},
        {"plywajacy",
         "<html><body>" + akapity(0, 10) + "<img src=\"c.png\" width=\"220\" height=\"360\" align=\"left\">" +
             akapity(10, 30) + tabela("d", 40, 420) +
             kStopkaSzablonu + "</body></html>"},
    };
    const struct {
        const char* nazwa;
        QPageSize::PageSizeId papier;
        QPageLayout::Orientation orientacja;
        QMarginsF marginesy;
    } papiery[] = {
        {"A4", QPageSize::A4, QPageLayout::Portrait, {10, 10, 10, 10}},
        {"A5 poziomo", QPageSize::A5, QPageLayout::Landscape, {15, 12, 15, 14}},
        {"Letter", QPageSize::Letter, QPageLayout::Portrait, {5, 23, 5, 7}},
    };
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("sprawdz.py"), R"PY(
import re, sys, glob
from collections import Counter
from PIL import Image
bbox, png, gora, lewy, dol = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
html = open(bbox, encoding='utf-8').read()
slowa = Counter()
poza, przekreslone = [], []
czerwone = []
obrazy = sorted(glob.glob(png + '-*.png'), key=lambda p: int(re.search(r'-([0-9]+)\.png$', p).group(1)))
for strona, obraz in zip(re.findall(r'<page .*?</page>', html, re.S), obrazy):
    wys = float(re.search(r'height="([0-9.]+)"', strona).group(1))
    im = Image.open(obraz).convert('RGB')
    px = im.load()
    W, H = im.size
    k = W / float(re.search(r'width="([0-9.]+)"', strona).group(1))
    czerwone.append(sum(1 for y in range(H) if any(px[x, y][0] > 150 and px[x, y][1] < 110 for x in range(0, W, 2))))
    for x0, y0, x1, y1, s in re.findall(
            r'xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<', strona):
        slowa[s] += 1
        x0, y0, x1, y1 = float(x0), float(y0), float(x1), float(y1)
        if y0 < gora - 0.5 or y1 > wys - dol + 0.5 or x0 < lewy - 0.5:
            poza.append(s)
        # A grey line across the word: a row of its box grey from end to end.
        a, b = int(x0 * k) + 1, int(x1 * k) - 1
        for y in range(int(y0 * k) + 2, int(y1 * k) - 1):
            if b - a > 4 and all(90 < px[x, y][0] < 200 and abs(px[x, y][0] - px[x, y][2]) < 20 for x in range(a, b)):
                przekreslone.append(s)
                break
oczekiwane = [l.strip() for l in open(sys.argv[6]) if l.strip()]
rozne = sorted(s for s in set(slowa) | set(oczekiwane) if slowa.get(s, 0) != 1 and
               re.fullmatch(r'[a-e][0-9]+k[0-9]s[0-9]x|p[0-9]+[xy]', s))
c = sorted(czerwone)[-2:]
print(len(rozne), len(poza), len(przekreslone), c[0], c[1])
print([(s, slowa.get(s, 0)) for s in rozne[:6]], poza[:6], przekreslone[:6])
)PY");
    for (const auto& strona : strony)
        for (const auto& papier : papiery) {
            SCOPED_TRACE(std::string(strona.nazwa) + " " + papier.nazwa);
            TStrona s(strona.html, {{"c.png", czerwony}});
            std::string slowa;
            for (const QString& slowo : s.dokument.toPlainText().split(QRegularExpression("\\s+")))
                if (QRegularExpression("^([a-e][0-9]+k[0-9]s[0-9]x|p[0-9]+[xy])$").match(slowo).hasMatch())
                    slowa += slowo.toStdString() + "\n";
            testsupport::WriteFile(dir.file("slowa.txt"), slowa);
            QPrinter drukarka(QPrinter::HighResolution);
            drukarka.setOutputFormat(QPrinter::PdfFormat);
            const std::string pdf = dir.file("arkusze.pdf");
            drukarka.setOutputFileName(QString::fromStdString(pdf));
            drukarka.setPageLayout(
                QPageLayout(QPageSize(papier.papier), papier.orientacja, papier.marginesy, QPageLayout::Millimeter));
            ASSERT_TRUE(DrukujDokument(s.dokument, drukarka, papier.marginesy));
            ASSERT_GT(LiczbaStron(pdf), 1);
            Uruchom("pdftotext -bbox " + testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s.html")));
            Uruchom("rm -f " + testsupport::ShellQuote(dir.file("s")) + "-*.png; pdftoppm -r 96 -png " +
                    testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s")));
            const auto pt = [](double mm) { return std::to_string(mm * 72 / 25.4); };
            const std::string wynik =
                Uruchom(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("sprawdz.py")) + " " +
                        testsupport::ShellQuote(dir.file("s.html")) + " " + testsupport::ShellQuote(dir.file("s")) +
                        " " + pt(papier.marginesy.top()) + " " + pt(papier.marginesy.left()) + " " +
                        pt(papier.marginesy.bottom()) + " " + testsupport::ShellQuote(dir.file("slowa.txt")));
            std::smatch m;
            ASSERT_TRUE(std::regex_search(wynik, m, std::regex(R"(^(\d+) (\d+) (\d+) (\d+) (\d+)\n)"))) << wynik;
            EXPECT_EQ(m[1], "0") << "words not printed once: " << wynik;
            EXPECT_EQ(m[2], "0") << "words cut by a sheet's end: " << wynik;
            EXPECT_EQ(m[3], "0") << "words crossed by a grid line: " << wynik;
            // The floating picture on one sheet, none of it on another: 360
            // px, or a little less where the page was shrunk for its footer.
            if (std::string(strona.nazwa) == "plywajacy") {
                EXPECT_GE(std::stoi(m[5]), 360 * 0.9 - 2) << wynik;
                EXPECT_LE(std::stoi(m[5]), 362) << wynik;
                EXPECT_LE(std::stoi(m[4]), 1) << wynik;
            }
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
