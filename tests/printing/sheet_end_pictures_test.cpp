// Sheet ends beside pictures scaled onto a sheet: a picture as tall as a
// sheet, with a line of words beside it, stands below a paragraph's or a
// table's margin. Counted with that margin the line does not fit the
// sheet it begins, and was cut at the sheet's end (its descenders printed
// on the next sheet, its words in the PDF's text twice) or left a sheet of
// nothing but the margin's space; a picture floating after such pictures
// was drawn on two sheets. A sheet cut at its full height beside a float
// that cannot fit it still moves the lines beside the float below its
// end, and a sheet whose content moved up since a line was moved to its
// end is not left empty. The pages are printed as the print window
// prints them and judged by the generated pages' property check. So are
// words beside floats that leave too little room for them.
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TPrzypadek {
    const char* nazwa;
    harness::Paper papier;
    QMarginsF marginesy;
    const char* kroj;
    int punkty;
    // The page's body: "@WxH" stands for a picture of that size, "@WxHL"
    // and "@WxHR" for one floating to the left or right; every word is a
    // small letter, a number of its own and an x or a gy. The words of a
    // paragraph that holds several floats are judged by their glyphs only.
    std::string tresc;
};

// The page of `p`: its pictures each of a colour and an image width of
// its own, its words.
harness::GeneratedPage Strona(const TPrzypadek& p)
{
    harness::GeneratedPage strona;
    const auto& kolory = harness::GeneratedPage::PictureColours();
    QString html = QString::fromStdString(p.tresc);
    const QRegularExpression obraz("@([0-9]+)x([0-9]+)([LR]?)");
    for (auto m = obraz.match(html); m.hasMatch(); m = obraz.match(html)) {
        harness::GeneratedPicture g;
        g.name = "obraz" + std::to_string(strona.pictures.size()) + ".png";
        g.width = m.captured(1).toInt();
        g.height = m.captured(2).toInt();
        // Told apart by their images' widths, as the generator's are.
        g.image = QImage(8 + static_cast<int>(strona.pictures.size()), 8, QImage::Format_RGB32);
        g.image.fill(QColor(kolory.at(strona.pictures.size())));
        const QString plywanie = m.captured(3) == "L" ? " align=\"left\"" : m.captured(3) == "R" ? " align=\"right\"" : "";
        html.replace(m.capturedStart(), m.capturedLength(),
                     QString("<img src=\"%1\" width=\"%2\" height=\"%3\"%4>")
                         .arg(QString::fromStdString(g.name))
                         .arg(g.width)
                         .arg(g.height)
                         .arg(plywanie));
        strona.pictures.push_back(std::move(g));
    }
    const QRegularExpression slowo("\\b[a-z][0-9]+(x|gy)\\b");
    // Qt lays a paragraph out beside several floats on one side as it does
    // on screen, some of its words under them: only their glyphs are judged.
    const QRegularExpression akapit("<p>((?:(?!</p>).)*)</p>");
    for (auto a = akapit.globalMatch(html); a.hasNext();) {
        const QString tekst = a.next().captured(1);
        if (tekst.count(" align=") > 1)
            for (auto it = slowo.globalMatch(tekst); it.hasNext();)
                strona.underFloats.insert(it.next().captured(0).toStdString());
    }
    for (auto it = slowo.globalMatch(html); it.hasNext();)
        strona.words.push_back(it.next().captured(0).toStdString());
    strona.html = "<html><body style=\"font-family:'" + std::string(p.kroj) +
                  "'; font-size:" + std::to_string(p.punkty) + "pt\">" + html.toStdString() + "</body></html>";
    return strona;
}

void PrintTo(const TPrzypadek& p, std::ostream* o) { *o << p.nazwa; }

class SheetEndsBesidePictures : public ::testing::TestWithParam<TPrzypadek> {};

TEST_P(SheetEndsBesidePictures, NoLineCutAndNoSheetOfNothing)
{
    uitest::EnsureApp();
    const TPrzypadek& p = GetParam();
    const harness::GeneratedPage strona = Strona(p);
    testsupport::TempDir dir;
    const std::string pdf = dir.file("strona.pdf");
    const QMarginsF& m = p.marginesy;
    ASSERT_TRUE(harness::PrintGeneratedPage(strona, pdf, p.papier, m));
    const harness::PrintCheck wynik = harness::CheckPrint(pdf, strona, m);
    EXPECT_GT(wynik.sheets, 0);
    EXPECT_TRUE(wynik.Passed()) << wynik.Summary();
}

const harness::Paper kA3Poziomo{"A3 landscape", QPageSize::A3, QPageLayout::Landscape};
const harness::Paper kA5{"A5", QPageSize::A5, QPageLayout::Portrait};
const harness::Paper kA5Poziomo{"A5 landscape", QPageSize::A5, QPageLayout::Landscape};
const harness::Paper kLetter{"Letter", QPageSize::Letter, QPageLayout::Portrait};
const harness::Paper kLetterPoziomo{"Letter landscape", QPageSize::Letter, QPageLayout::Landscape};

const char* const kTabela = "<table border=\"1\" cellspacing=\"0\"><tr><td>";

INSTANTIATE_TEST_SUITE_P(
    Papers, SheetEndsBesidePictures,
    ::testing::Values(
        // Each paragraph's margin above its picture's line: the second
        // line was cut at its picture's foot, and the third left a sheet
        // holding its descenders alone.
        TPrzypadek{"paragraphs", kA5Poziomo, QMarginsF(30, 30, 30, 30), "Courier", 10,
                   "<p>@263x2201 q1000x p1001x y1002x</p><p>j1003x q1004x @345x1374</p><p>@544x1103 p1005x</p>"
                   "<p>@532x2459</p><p>j1006x j1007x p1008x</p>"},
        // After a table: the margin is the paragraph's alone.
        TPrzypadek{"after a table", kA5Poziomo, QMarginsF(30, 30, 30, 30), "Verdana", 8,
                   std::string(kTabela) + "@380x1513</td><td>p1031x g1032x j1033x</td></tr></table>"
                                          "<p>@447x1685 j1034x</p>"},
        TPrzypadek{"tables then a paragraph", kA3Poziomo, QMarginsF(25, 25, 25, 25), "DejaVu Serif", 12,
                   std::string(kTabela) + "@380x1760</td><td>j1000x q1001x j1002x p1003x q1004x q1005x y1006x y1007x "
                                          "g1008x p1009x p1010x q1011x p1012x p1013x</td></tr></table>" +
                       kTabela + "@297x1368</td><td>y1014x p1015x p1016x</td></tr></table>"
                                 "<p>@346x1530 j1017x q1018x</p>"},
        TPrzypadek{"words before the picture", kLetterPoziomo, QMarginsF(30, 30, 30, 30), "Courier", 10,
                   std::string("<p>@381x2423 g1000x</p>") + kTabela +
                       "@104x1873</td><td>y1001x y1002x q1003x p1004x q1005x j1006x y1007x j1008x g1009x g1010x "
                       "q1011x y1012x p1013x</td></tr></table>" +
                       kTabela +
                       "@354x2450</td><td>q1014x g1015x g1016x g1017x y1018x p1019x p1020x g1021x q1022x y1023x "
                       "j1024x p1025x p1026x y1027x</td></tr></table><p>g1028x y1029x y1030x @434x1719</p>"},
        // Tall pictures in a row, each scaled onto a sheet, then a picture
        // floating to the right: it was drawn whole at the foot of one sheet,
        // 18 points into its bottom margin, and its foot again on the next.
        TPrzypadek{"a float after tall pictures", kLetter, QMarginsF(26, 28, 17, 25), "Courier", 14,
                   "<p>"
                   "p0x p1x p2x p3x p4x p5x p6x p7x p8x p9x p10x p11x p12x @207x312 p13x p14x p15x p16x p17x p18x p19x p20x p21x</p>"
                   "<p>@548x2389<br>j22gy g23gy q24gy j25gy<br>@254x2096<br>y26gy<br>q27gy g28gy y29gy g30gy<br>"
                   "g31gy</p><p>@17x1931</p><p>q32gy j33gy q34gy y35gy<br>g36gy p37gy q38gy</p><p>@146x1623</p><p>"
                   "j39gy g40gy p41gy p42gy g43gy<br>g44gy p45gy p46gy q47gy j48gy</p>@102x1786R<p>"
                   "p49x p50x p51x p52x p53x p54x p55x p56x</p><p>@208x871Ly57gy p58gy p59gy p60gy</p><p>"
                   "p61x p62x p63x p64x p65x p66x p67x p68x p69x p70x p71x p72x p73x p74x p75x p76x p77x p78x p79x p80x p81x p82x p83x p84x p85x p86x p87x @92x37 p88x p89x</p>"
                   "<table border=\"1\" bordercolor=\"#808080\" cellspacing=\"0\" cellpadding=\"3\">"
                   "<tr valign=\"middle\"><td width=\"211\" valign=\"middle\">"
                   "c90x c91x c92x c93x c94x c95x c96x c97x c98x c99x c100x c101x c102x</td>"
                   "<td width=\"135\" valign=\"middle\">c103x c104x c105x c106x</td></tr></table><p>"
                   "p107x p108x p109x p110x p111x p112x p113x p114x p115x p116x p117x p118x p119x p120x p121x p122x p123x p124x p125x p126x p127x p128x p129x p130x p131x p132x p133x p134x p135x</p>"
                   ""},
        // A picture floating right, scaled onto a sheet, begins at the foot
        // of nested tables that the sheet before ends in, a few pixels too
        // low to fit its own sheet, and nothing else would stay on it: the
        // sheet ends at its full height, and ended there through the line
        // beside the float that holds an inline picture (its words on both
        // sheets, its picture drawn on both).
        TPrzypadek{"a line beside a float cut where the float is", kA3Poziomo, QMarginsF(18, 21, 28, 26), "DejaVu Sans",
                   9,
                   "<p>@174x2211</p><p>@440x2298</p>"
                   "<table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">"
                   "<table border=\"1\" bordercolor=\"#808080\" cellspacing=\"0\" cellpadding=\"2\"><tr>"
                   "<td width=\"150\" valign=\"bottom\">"
                   "<table border=\"1\" bordercolor=\"#808080\" cellspacing=\"0\" cellpadding=\"3\">"
                   "<tr valign=\"middle\"><td width=\"187\" valign=\"bottom\" style=\"font-size:11pt\">@27x1072 </td>"
                   "</tr></table></td></tr></table></td></tr></table>"
                   "@168x1573R<p>@228x552 </p><p>@54x363 p282x</p>"},
        // Several floats on one side of a paragraph, then a tall picture
        // scaled onto a sheet: the picture's paragraph was moved down to a
        // sheet's end, then the paragraphs were split at the sheets' ends
        // and Qt laid the floats' paragraph out again shorter, more than a
        // sheet's blur above where it was. The space left above the
        // picture filled a sheet of its own, without ink.
        TPrzypadek{"a sheet of nothing above a picture moved down", kLetter, QMarginsF(16, 17, 21, 25), "Verdana", 14,
                   "<p>p1x p2x p23x p24x p25x p26x p27x</p>"
                   "<table width=\"680\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\"></td>"
                   "</tr></table><p>@16x280L@50x625L@152x357Lq336gy g337gy q338gy y339gy y340gy g341gy g342gy j343gy "
                   "y344gy g345gy j346gy p347gy y348gy p349gy q350gy g351gy q352gy p353gy j354gy p355gy j356gy p357gy "
                   "g358gy g359gy j360gy j361gy j362gy p363gy g364gy q365gy j366gy p367gy g368gy q369gy g370gy p371gy "
                   "p372gy q373gy</p>@140x44L<p>p374x p377x p378x p379x p380x p381x</p>"
                   "<p>@134x212L@62x509Lj385gy q386gy p395gy y396gy j397gy</p><p>@200x1502</p>"},
        // Two pictures floating left, edge to edge: the rasteriser gives the
        // pixel they share to the later, so the narrow one's right column
        // shows its neighbour down most of its length. It is drawn whole,
        // once, where it belongs, and must not be judged cut.
        TPrzypadek{"pictures edge to edge", kA5, QMarginsF(11, 10, 25, 24), "DejaVu Serif", 12,
                   "<p>@30x667L</p><p>p49x</p>@210x1154L"},
        // Floats on one side leaving a room a few letters wide beside them:
        // Qt broke the words there a few letters a line, their own
        // paragraph's and the next one's, lost to a reader of the PDF.
        TPrzypadek{"words beside several floats", kA5,
                   QMarginsF(25, 25, 25, 25), "sans-serif", 12,
                   "<p>p0x p1x p2x p3x p4x p5x p6x p7x p8x p9x p10x p11x p12x p13x p14x p15x p16x p17x p18x p19x</p>"
                   "<p>@170x150L@170x120Lg68gy</p><p>@10x60Ly91gy q92gy</p><p>p93x p94x p95x p96x p97x p98x p99x "
                   "p100x p101x p102x p103x p104x p105x p106x p107x p108x p109x p110x p111x p112x p113x</p>"},
        // A float that no longer finds room beside the floats before it
        // begins a sheet, and a float anchored in the next paragraph stands
        // beside it, too low to end on that sheet too: the sheet ended
        // above the second, through the first (drawn on both sheets).
        TPrzypadek{"a float beginning a sheet beside a lower one", kA5, QMarginsF(25, 25, 25, 25), "sans-serif", 12,
                   "<p>@133x118L@177x428L@181x614L@87x317Lg68gy y69gy p70gy q71gy q72gy y73gy g74gy p75gy g76gy "
                   "g77gy q78gy j79gy j80gy j81gy y82gy p83gy p84gy g85gy p86gy q87gy g88gy j89gy y90gy</p>"
                   "<p>@41x744Lq91gy p92gy y93gy q94gy</p><p>p95x p96x p97x p98x p99x p100x p101x p102x p103x "
                   "p104x p105x p106x p107x p108x p109x p110x p111x p112x p113x p114x p115x p116x p117x</p>"}),
    [](const ::testing::TestParamInfo<TPrzypadek>& i) {
        std::string n = i.param.nazwa;
        for (char& c : n)
            if (c == ' ')
                c = '_';
        return n;
    });

} // namespace
