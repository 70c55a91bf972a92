// Printing a page taller than a sheet: the sheets end above the lines and
// pictures they would cut, so the PDF (read back by pdftotext and drawn
// by pdftoppm) holds every word once and every picture on one sheet; and
// no sheet holds the template's footer alone.
#include "printing/page_breaks.h"
#include "printing/print_layout.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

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

// The document printed into the PDF `pdf` on `papier` turned `orientacja`,
// between `marginesy` (millimetres), as the print window prints it.
bool DrukujNaPapierze(QTextDocument& dokument, const std::string& pdf, QPageSize::PageSizeId papier,
                      QPageLayout::Orientation orientacja, const QMarginsF& marginesy)
{
    QPrinter drukarka(QPrinter::HighResolution);
    drukarka.setOutputFormat(QPrinter::PdfFormat);
    drukarka.setOutputFileName(QString::fromStdString(pdf));
    drukarka.setPageLayout(QPageLayout(QPageSize(papier), orientacja, marginesy, QPageLayout::Millimeter));
    return DrukujDokument(dokument, drukarka, marginesy);
}

// A paper of the cases a page is printed on.
struct TPapier {
    const char* nazwa;
    QPageSize::PageSizeId papier;
    QPageLayout::Orientation orientacja;
};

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
            const std::string pdf = dir.file("arkusze.pdf");
            ASSERT_TRUE(DrukujNaPapierze(s.dokument, pdf, papier.papier, papier.orientacja, papier.marginesy));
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

// Pages with a table row taller than a sheet: a narrow column breaks its
// cell a letter a line, beside cells of other font sizes whose lines stand
// at heights of their own, a nested table (with a narrow column of its
// own) and pictures, under a floating picture; on A3 and A4 landscape, A4
// portrait and A5 landscape with margins of 25 mm. The sheets end between
// the row's lines: no sheet is almost blank (under 150 dark pixels at 30
// dpi) but the last, every word and every letter of the narrow columns is
// in the PDF's text once and within the printable area, no two words are
// drawn over each other, and every picture is whole on one sheet (its
// colour's extent has the picture's proportions).
TEST(PageBreaks, ARowTallerThanASheetBreaksBetweenItsLines)
{
    uitest::EnsureApp();
    const auto obraz = [](QColor kolor) {
        QImage o(8, 8, QImage::Format_RGB32);
        o.fill(kolor);
        return o;
    };
    // Words no other word contains: the prefix, the row, the column and
    // the word's number.
    const auto slowa = [](const std::string& prefiks, int w, int k, int ile) {
        std::string t;
        for (int s = 0; s < ile; ++s)
            t += (s > 0 ? " " : "") + prefiks + std::to_string(w) + "k" + std::to_string(k) + "s" +
                 std::to_string(s) + "x";
        return t;
    };
    // A word of capitals V to Z only, which no column this narrow holds on
    // one line.
    const auto litery = [](int ile, int od) {
        std::string t;
        for (int i = 0; i < ile; ++i)
            t += static_cast<char>('V' + (i + od) % 5);
        return t;
    };
    const char* const ramka = "border=\"1\" bordercolor=\"#808080\" cellspacing=\"0\" cellpadding=\"2\"";
    // Rows of a line or three a cell; the narrow column's cell holds a
    // few letters.
    const auto zwykle = [&](const std::string& prefiks, int od, int ile, int waskaKolumna) {
        std::string t;
        for (int w = od; w < od + ile; ++w) {
            t += "<tr>";
            for (int k = 0; k < 4; ++k)
                t += "<td>" + (k == waskaKolumna ? litery(1 + w % 4, w) : slowa(prefiks, w, k, 1 + (w + k) % 3)) +
                     "</td>";
            t += "</tr>";
        }
        return t;
    };
    const std::string zagniezdzona = "<table " + std::string(ramka) + ">" + [&] {
        std::string t;
        for (int w = 0; w < 3; ++w)
            t += "<tr><td>" + slowa("n", w, 0, 2) + "</td><td>" + (w == 1 ? "<img src=\"z.png\" width=\"60\" "
                                                                              "height=\"45\">" : slowa("n", w, 1, 1)) +
                 "</td></tr>";
        return t;
    }() + "</table>";
    // The letters run through a sheet's end on every paper; a second
    // narrow column inside a nested table, aligned to the bottom.
    const std::string waska =
        "<html><body><p>" + slowa("p", 0, 0, 12) + "</p>" +
        "<table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\"><table " + ramka +
        " width=\"660\">" + zwykle("a", 0, 6, 3) + "<tr valign=\"middle\"><td>" + slowa("b", 0, 0, 9) + "</td><td>" +
        zagniezdzona + "</td><td valign=\"top\"><img src=\"n.png\" width=\"90\" height=\"70\"> " +
        slowa("b", 0, 2, 3) + "</td><td width=\"6\">" + litery(260, 0) + "</td></tr>" + zwykle("c", 0, 12, 3) +
        "<tr><td>" + slowa("d", 0, 0, 2) + "</td><td valign=\"bottom\"><table " + ramka + "><tr><td>" +
        slowa("e", 0, 0, 2) + "</td><td width=\"6\">" + litery(90, 2) + "</td></tr></table></td><td>" +
        slowa("d", 0, 2, 1) + "</td><td width=\"6\">" + litery(40, 4) + "</td></tr>" + zwykle("f", 0, 8, 3) +
        "</table></td></tr></table>" + kStopkaSzablonu + "</body></html>";
    // Beside the letters, a cell of large type and one of small type run
    // the row's whole height, their lines at heights of their own, under a
    // floating picture.
    std::string akapity;
    for (int i = 0; i < 14; ++i)
        akapity += "<p>" + slowa("q", i, 0, 5) + "</p>";
    const std::string mieszana =
        "<html><body style=\"font-size:16pt\">" + std::string("<img src=\"c.png\" width=\"150\" height=\"210\" "
                                                              "align=\"left\">") +
        akapity + "<table " + ramka + " width=\"640\">" + zwykle("g", 0, 4, 0) +
        "<tr valign=\"top\"><td width=\"6\" style=\"font-size:11px\">" + litery(150, 1) +
        "</td><td width=\"150\" style=\"font-size:21px\">" + slowa("h", 0, 1, 70) +
        "</td><td width=\"200\" style=\"font-size:9px\">" + slowa("h", 0, 2, 160) + "</td><td>" + zagniezdzona +
        " <img src=\"n.png\" width=\"90\" height=\"70\"></td></tr>" + zwykle("i", 0, 10, 0) + "</table>" +
        kStopkaSzablonu + "</body></html>";
    const struct {
        const char* nazwa;
        const std::string& html;
    } strony[] = {{"waska", waska}, {"mieszana", mieszana}};
    const TPapier papiery[] = {
        {"A3 poziomo", QPageSize::A3, QPageLayout::Landscape},
        {"A4", QPageSize::A4, QPageLayout::Portrait},
        {"A4 poziomo", QPageSize::A4, QPageLayout::Landscape},
        {"A5 poziomo", QPageSize::A5, QPageLayout::Landscape},
    };
    const QMarginsF marginesy(25, 25, 25, 25);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("sprawdz.py"), R"PY(
import re, sys, glob
import numpy
from collections import Counter
from PIL import Image
bbox, png, margines, oczekiwane = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
obrazy = {'c': ((255, 0, 0), 150 / 210), 'n': ((0, 0, 255), 90 / 70), 'z': ((0, 160, 0), 60 / 45)}
html = open(bbox, encoding='utf-8').read()
slowa, litery = Counter(), Counter()
poza, nalozone, prawie_puste, kolory = [], [], [], {k: [] for k in obrazy}
strony = re.findall(r'<page .*?</page>', html, re.S)
pngi = sorted(glob.glob(png + '-*.png'), key=lambda p: int(re.search(r'-([0-9]+)\.png$', p).group(1)))
for numer, (strona, plik) in enumerate(zip(strony, pngi)):
    wys = float(re.search(r'height="([0-9.]+)"', strona).group(1))
    pola = []
    for x0, y0, x1, y1, s in re.findall(
            r'xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<', strona):
        x0, y0, x1, y1 = float(x0), float(y0), float(x1), float(y1)
        if re.fullmatch(r'[V-Z]+', s):
            litery.update(s)
        else:
            slowa[s] += 1
        if y0 < margines - 0.5 or y1 > wys - margines + 0.5:
            poza.append(s)
        pola.append((y0, y1, x0, x1, s))
    pola.sort()
    for i, (y0, y1, x0, x1, s) in enumerate(pola):
        for v0, v1, u0, u1, t in pola[i + 1:]:
            if v0 >= y1:
                break
            if min(y1, v1) - max(y0, v0) > 0.3 * min(y1 - y0, v1 - v0) and min(x1, u1) - max(x0, u0) > 0.5:
                nalozone.append(s + '/' + t)
    px = numpy.asarray(Image.open(plik).convert('RGB')).astype(int)
    if (px.sum(axis=2) < 3 * 160).sum() < 150 and numer + 1 < len(strony):
        prawie_puste.append(numer + 1)
    for k, (kolor, proporcja) in obrazy.items():
        ys, xs = numpy.nonzero((abs(px - numpy.array(kolor)) < 60).all(axis=2))
        if len(xs):
            kolory[k].append((numer + 1, int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1)))
exp_slowa, exp_litery = Counter(), Counter()
for s in open(oczekiwane).read().split():
    if re.fullmatch(r'[V-Z]+', s):
        exp_litery.update(s)
    elif re.fullmatch(r'[a-q][0-9]+k[0-9]s[0-9]+x', s):
        exp_slowa[s] += 1
rozne = sorted(s for s in set(exp_slowa) | set(k for k in slowa if re.fullmatch(r'[a-q][0-9]+k[0-9]s[0-9]+x', k))
               if slowa[s] != exp_slowa[s])
# Each picture on one sheet only, its extent in its proportions (a pixel
# of give at 30 dpi each way).
niecale = []
for k, (kolor, proporcja) in obrazy.items():
    if len(kolory[k]) > 1:
        niecale.append((k, [s for s, _, _ in kolory[k]]))
    for strona, w, h in kolory[k]:
        if abs(w - proporcja * h) > 1.5 + 1.5 * proporcja:
            niecale.append((k, strona, w, h))
print(len(rozne), litery == exp_litery, len(poza), len(nalozone), len(prawie_puste), len(niecale), len(strony))
print([(s, slowa[s], exp_slowa[s]) for s in rozne[:6]], sum(litery.values()), sum(exp_litery.values()),
      poza[:6], nalozone[:6], prawie_puste[:10], niecale[:6], kolory)
)PY");
    for (const auto& strona : strony)
        for (const auto& papier : papiery) {
            SCOPED_TRACE(std::string(strona.nazwa) + " " + papier.nazwa);
            TStrona s(strona.html,
                      {{"c.png", obraz(Qt::red)}, {"n.png", obraz(Qt::blue)}, {"z.png", obraz(QColor(0, 160, 0))}});
            testsupport::WriteFile(dir.file("slowa.txt"), s.dokument.toPlainText().toStdString());
            const std::string pdf = dir.file("arkusze.pdf");
            ASSERT_TRUE(DrukujNaPapierze(s.dokument, pdf, papier.papier, papier.orientacja, marginesy));
            ASSERT_GT(LiczbaStron(pdf), 1);
            Uruchom("pdftotext -bbox " + testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s.html")));
            Uruchom("rm -f " + testsupport::ShellQuote(dir.file("s")) + "-*.png; pdftoppm -r 30 -png " +
                    testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s")));
            const std::string wynik =
                Uruchom(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("sprawdz.py")) + " " +
                        testsupport::ShellQuote(dir.file("s.html")) + " " + testsupport::ShellQuote(dir.file("s")) +
                        " " + std::to_string(25 * 72 / 25.4) + " " + testsupport::ShellQuote(dir.file("slowa.txt")));
            std::smatch m;
            ASSERT_TRUE(std::regex_search(wynik, m, std::regex(R"(^(\d+) (\w+) (\d+) (\d+) (\d+) (\d+) (\d+)\n)")))
                << wynik;
            EXPECT_EQ(m[1], "0") << "words not printed once: " << wynik;
            EXPECT_EQ(m[2], "True") << "letters of the narrow columns lost or repeated: " << wynik;
            EXPECT_EQ(m[3], "0") << "words cut by a sheet's end: " << wynik;
            EXPECT_EQ(m[4], "0") << "words drawn over each other: " << wynik;
            EXPECT_EQ(m[5], "0") << "sheets almost blank: " << wynik;
            EXPECT_EQ(m[6], "0") << "pictures cut: " << wynik;
        }
}

// Pictures taller than a sheet, one in a table's cell between rows of
// text and one floating beside paragraphs, on A5 landscape and A4 portrait
// with margins of 25 mm: each is scaled down onto one sheet and printed
// there once, whole (its top band, its body and its bottom band on that
// sheet and on no other, their extent in the picture's proportions, and
// in the PDF there only), and no sheet is almost blank but the last;
// every word is in the PDF's text once.
TEST(PageBreaks, APictureTallerThanASheetIsScaledOntoOneSheet)
{
    uitest::EnsureApp();
    const auto pasy = [](QColor gora, QColor srodek, QColor dol) {
        QImage o(30, 150, QImage::Format_RGB32);
        o.fill(srodek);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < o.width(); ++x) {
                o.setPixelColor(x, y, gora);
                o.setPixelColor(x, o.height() - 1 - y, dol);
            }
        return o;
    };
    const auto slowa = [](const std::string& prefiks, int od, int ile) {
        std::string t;
        for (int s = od; s < od + ile; ++s)
            t += (s > od ? " " : "") + prefiks + std::to_string(s) + "x";
        return t;
    };
    std::string html = "<html><body><p>" + slowa("p", 0, 12) +
                       "</p><img src=\"f.png\" width=\"160\" height=\"1100\" align=\"left\">";
    for (int i = 0; i < 6; ++i)
        html += "<p>" + slowa("q", i * 6, 6) + "</p>";
    html += "<table border=\"1\" bordercolor=\"#808080\" cellspacing=\"0\" cellpadding=\"2\" width=\"600\">";
    for (int w = 0; w < 7; ++w)
        html += "<tr><td>" + slowa("a", w * 10, 4) + "</td><td>" +
                (w == 3 ? std::string("<img src=\"k.png\" width=\"300\" height=\"1400\">") : slowa("b", w * 10, 2)) +
                "</td><td>" + slowa("c", w * 10, 3) + "</td></tr>";
    html += "</table>" + std::string(kStopkaSzablonu) + "</body></html>";
    const TPapier papiery[] = {
        {"A5 poziomo", QPageSize::A5, QPageLayout::Landscape},
        {"A4", QPageSize::A4, QPageLayout::Portrait},
    };
    const QMarginsF marginesy(25, 25, 25, 25);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("sprawdz.py"), R"PY(
import re, sys, glob
import numpy
from collections import Counter
from PIL import Image
bbox, png, oczekiwane = sys.argv[1], sys.argv[2], sys.argv[3]
# Each picture's top, body and bottom colours, and its width over height.
obrazy = {'f': (((255, 0, 0), (0, 160, 0), (0, 0, 255)), 160 / 1100),
          'k': (((255, 0, 255), (255, 160, 0), (0, 200, 200)), 300 / 1400)}
strony = re.findall(r'<page .*?</page>', open(bbox, encoding='utf-8').read(), re.S)
slowa = Counter(s for strona in strony for s in re.findall(r'yMax="[0-9.]+">([^<]*)<', strona))
rozne = sorted(s for s in set(slowa) | set(open(oczekiwane).read().split())
               if re.fullmatch(r'[a-q][0-9]+x', s) and slowa[s] != 1)
pngi = sorted(glob.glob(png + '-*.png'), key=lambda p: int(re.search(r'-([0-9]+)\.png$', p).group(1)))
prawie_puste, widoczne, niecale = [], {k: [] for k in obrazy}, []
for numer, plik in enumerate(pngi):
    px = numpy.asarray(Image.open(plik).convert('RGB')).astype(int)
    if (px.sum(axis=2) < 3 * 160).sum() < 150 and numer + 1 < len(pngi):
        prawie_puste.append(numer + 1)
    for k, (kolory, proporcja) in obrazy.items():
        maski = [(abs(px - numpy.array(kolor)) < 60).all(axis=2) for kolor in kolory]
        if not any(m.any() for m in maski):
            continue
        widoczne[k].append(numer + 1)
        if not all(m.any() for m in maski):
            niecale.append((k, numer + 1, 'bez pasa'))
            continue
        ys, xs = numpy.nonzero(maski[0] | maski[1] | maski[2])
        w, h = xs.max() - xs.min() + 1, ys.max() - ys.min() + 1
        # The top band at the top, the bottom band at the bottom, and the
        # extent in proportion (two pixels of give each way).
        if (numpy.nonzero(maski[0])[0].min() > ys.min() + 2 or numpy.nonzero(maski[2])[0].max() < ys.max() - 2 or
                abs(w - proporcja * h) > 2 + 2 * proporcja):
            niecale.append((k, numer + 1, int(w), int(h)))
razy = sum(1 for k in obrazy if len(widoczne[k]) != 1)
print(len(rozne), len(prawie_puste), razy, len(niecale), len(pngi))
print(rozne[:6], prawie_puste[:10], widoczne, niecale[:6])
)PY");
    for (const auto& papier : papiery) {
        SCOPED_TRACE(papier.nazwa);
        TStrona s(html, {{"f.png", pasy(Qt::red, QColor(0, 160, 0), Qt::blue)},
                         {"k.png", pasy(Qt::magenta, QColor(255, 160, 0), QColor(0, 200, 200))}});
        testsupport::WriteFile(dir.file("slowa.txt"), s.dokument.toPlainText().toStdString());
        const std::string pdf = dir.file("obrazy.pdf");
        ASSERT_TRUE(DrukujNaPapierze(s.dokument, pdf, papier.papier, papier.orientacja, marginesy));
        Uruchom("pdftotext -bbox " + testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s.html")));
        Uruchom("rm -f " + testsupport::ShellQuote(dir.file("s")) + "-*.png; pdftoppm -r 30 -png " +
                testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(dir.file("s")));
        const std::string wynik =
            Uruchom(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("sprawdz.py")) + " " +
                    testsupport::ShellQuote(dir.file("s.html")) + " " + testsupport::ShellQuote(dir.file("s")) + " " +
                    testsupport::ShellQuote(dir.file("slowa.txt")));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(wynik, m, std::regex(R"(^(\d+) (\d+) (\d+) (\d+) (\d+)\n)"))) << wynik;
        EXPECT_EQ(m[1], "0") << "words not printed once: " << wynik;
        EXPECT_EQ(m[2], "0") << "sheets almost blank: " << wynik;
        EXPECT_EQ(m[3], "0") << "pictures not on exactly one sheet: " << wynik;
        EXPECT_EQ(m[4], "0") << "pictures not whole: " << wynik;
        EXPECT_GT(std::stoi(m[5]), 1) << wynik;
        // Each picture goes into the PDF on its sheet only, not clipped
        // away on the others: two pictures, two images drawn.
        const std::string lista = Uruchom("pdfimages -list " + testsupport::ShellQuote(pdf));
        EXPECT_EQ(std::count(lista.begin(), lista.end(), '\n'), 2 + 2) << lista;
    }
}

// A page a footer's height taller than its sheet prints on one sheet,
// footer and all, a little smaller; as the print window prints it, on A4
// with its margins.
// A table whose first cell is aligned to the middle or the foot of a
// taller row (a map beside its data, as the grouped templates print each
// object), on the page or inside a cell of the page's table, the text
// ending about a tenth of a sheet above the sheet's end: one sheet, its
// whole text on it. Qt puts such a table's rectangle down by its first
// cell's offset, which once made a blank sheet after the text.
TEST(PageBreaks, ATableWhoseFirstCellIsCentredEndsWithItsRows)
{
    uitest::EnsureApp();
    QImage niebieski(8, 8, QImage::Format_RGB32);
    niebieski.fill(Qt::blue);
    testsupport::TempDir dir;
    for (const bool zagniezdzona : {false, true})
        for (const char* wyrownanie : {"middle", "bottom"}) {
            SCOPED_TRACE(std::string(zagniezdzona ? "nested, " : "on the page, ") + wyrownanie);
            const std::string tabela =
                std::string("<table width=\"600\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                            "<tr valign=\"middle\"><td width=\"200\" valign=\"") +
                wyrownanie +
                "\"><img src=\"n.png\" width=\"200\" height=\"100\"></td>"
                "<td width=\"400\" valign=\"top\"><img src=\"n.png\" width=\"400\" height=\"840\"></td></tr>"
                "</table>";
            TStrona s("<html><body>" +
                          (zagniezdzona ? "<table width=\"640\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"
                                          "<tr><td valign=\"top\">" +
                                              tabela + "</td></tr></table>"
                                        : tabela) +
                          "<p>Koniec strony</p></body></html>",
                      {{"n.png", niebieski}});
            const std::string pdf = dir.file("tabela.pdf");
            ASSERT_TRUE(
                DrukujNaPapierze(s.dokument, pdf, QPageSize::A4, QPageLayout::Portrait, QMarginsF(20, 15, 20, 20)));
            // 262 mm between the margins: 990 pixels; the text ends near 890.
            const double koniec = s.dokument.documentLayout()->documentSize().height();
            EXPECT_GT(koniec, 850);
            EXPECT_LT(koniec, 940);
            EXPECT_EQ(GraniceArkuszy(s.dokument, 990), (std::vector<double>{0, 990}));
            EXPECT_EQ(LiczbaStron(pdf), 1);
            EXPECT_NE(Uruchom("pdftotext " + testsupport::ShellQuote(pdf) + " -").find("Koniec strony"),
                      std::string::npos);
        }
}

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
        const std::string pdf = dir.file("stopka.pdf");
        ASSERT_TRUE(DrukujNaPapierze(s.dokument, pdf, QPageSize::A4, QPageLayout::Portrait, QMarginsF(20, 15, 20, 20)));
        EXPECT_EQ(LiczbaStron(pdf), 1);
        EXPECT_NE(Uruchom("pdftotext " + testsupport::ShellQuote(pdf) + " -").find("Wydrukowano programem GEVRA"),
                  std::string::npos);
    }
}

} // namespace
