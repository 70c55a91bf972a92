// The print check (harness/print_check.h) judged on PDFs drawn by hand, a
// fault each as the print window's printer has printed it: a sheet without
// ink between two with a tall picture, a line cut at a sheet's end (its
// descenders on the next sheet, drawn there above the printable area and
// clipped), a floating picture drawn whole on one sheet and its foot again
// at the top of the next; and the same page drawn right, which passes.
#include "harness/generated_page.h"
#include "harness/print_check.h"

#include "support/test_support.h"
#include "support/ui/ui_test_app.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A5 between margins of 20 mm, drawn in points.
const QMarginsF kMarginesy(20, 20, 20, 20);
constexpr double kMm = 72 / 25.4;

struct TArkusz {
    // Lines of text: the word and its baseline, in points from the
    // sheet's top.
    std::vector<std::pair<std::string, double>> linie;
    // The page's pictures by index, and where each is drawn, in order.
    std::vector<std::pair<int, QRectF>> obrazy;
    // Grid lines, and white boxes drawn over the rest.
    std::vector<QLineF> siatka = {};
    std::vector<QRectF> biale = {};
    // Lines of text at their own x: the word, where its baseline begins.
    std::vector<std::pair<std::string, QPointF>> slowa = {};
};

// Two pictures, each drawn at its size in points.
harness::GeneratedPage Strona(const std::vector<QRectF>& obrazy)
{
    harness::GeneratedPage s;
    s.words = {"q1700962gy", "p1700963gy", "j1700964gy"};
    for (int k = 0; k < static_cast<int>(obrazy.size()); ++k) {
        harness::GeneratedPicture p;
        p.name = "obraz" + std::to_string(k) + ".png";
        p.width = static_cast<int>(obrazy[static_cast<size_t>(k)].width());
        p.height = static_cast<int>(obrazy[static_cast<size_t>(k)].height());
        p.image = QImage(8 + k, 8, QImage::Format_RGB32);
        p.image.fill(QColor(harness::GeneratedPage::PictureColours()[static_cast<size_t>(k)]));
        s.pictures.push_back(p);
    }
    return s;
}

// The sheets drawn as the page printer draws them: clipped to the
// printable area.
void Rysuj(const std::string& pdf, const harness::GeneratedPage& strona, const std::vector<TArkusz>& arkusze)
{
    QPdfWriter pisarz(QString::fromStdString(pdf));
    pisarz.setResolution(72);
    pisarz.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point, QMarginsF()));
    QPainter p(&pisarz);
    const QRectF papier = pisarz.pageLayout().fullRectPoints();
    const QRectF obszar = papier.marginsRemoved(kMarginesy * kMm);
    for (size_t i = 0; i < arkusze.size(); ++i) {
        if (i > 0)
            pisarz.newPage();
        p.setClipRect(obszar);
        p.setFont(QFont("DejaVu Sans", 12));
        for (const auto& [slowo, linia] : arkusze[i].linie)
            p.drawText(QPointF(obszar.left() + 10, linia), QString::fromStdString(slowo));
        for (const auto& [slowo, gdzie] : arkusze[i].slowa)
            p.drawText(gdzie, QString::fromStdString(slowo));
        for (const auto& [k, gdzie] : arkusze[i].obrazy)
            p.drawImage(gdzie, strona.pictures[static_cast<size_t>(k)].image);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        for (const QLineF& l : arkusze[i].siatka)
            p.drawLine(l);
        for (const QRectF& r : arkusze[i].biale)
            p.fillRect(r, Qt::white);
    }
    p.end();
}

TEST(PrintCheck, FindsASheetWithoutInkALineCutAtASheetsEndAndAPictureOnTwoSheets)
{
    uitest::EnsureApp();
    const double gora = kMarginesy.top() * kMm;
    const double dol = QPageSize(QPageSize::A5).sizePoints().height() - kMarginesy.bottom() * kMm;
    // A tall picture filling a sheet but for a line below it, and one of
    // 100 by 200 points; the words by their baselines.
    const double wysokosc = std::floor(dol - gora - 30);
    const QRectF obraz0(gora + 10, gora + 2, std::floor(wysokosc / 2), wysokosc);
    const QRectF obraz1(gora + 10, gora + 60, 100, 200);
    const harness::GeneratedPage strona = Strona({obraz0, obraz1});
    const TArkusz pierwszy{{{"q1700962gy", dol - 10}}, {{0, obraz0}}};
    const TArkusz drugi{{{"p1700963gy", gora + 40}}, {{1, obraz1}}};
    const TArkusz ostatni{{{"j1700964gy", gora + 20}}, {}};
    // The descent of 12-point DejaVu Sans is about 3 points: a baseline a
    // point above the printable area's foot cuts its tails.
    const TArkusz przycietaLinia{{{"q1700962gy", dol - 1}}, {{0, obraz0}}};
    TArkusz ogonyLinii = drugi;
    ogonyLinii.linie.push_back({"q1700962gy", gora - 1});
    TArkusz stopaObrazu = drugi;
    stopaObrazu.obrazy.push_back({0, obraz0.translated(0, gora - obraz0.bottom() + 8)});
    struct TPrzypadek {
        const char* nazwa;
        std::vector<TArkusz> arkusze;
        std::function<bool(const harness::PrintCheck&)> znalezione;
    } przypadki[] = {
        {"drawn right", {pierwszy, drugi, ostatni}, [](const harness::PrintCheck& c) { return c.Passed(); }},
        {"a sheet without ink in the middle",
         {pierwszy, {}, drugi, ostatni},
         [](const harness::PrintCheck& c) { return c.withoutInk == std::vector<int>{2}; }},
        {"a line cut at a sheet's end beside a picture",
         {przycietaLinia, ogonyLinii, ostatni},
         [](const harness::PrintCheck& c) {
             return c.glyphsCrossing.size() >= 2 && c.glyphsCrossing[0].rfind("q1700962gy:", 0) == 0;
         }},
        {"a floating picture drawn on two sheets",
         {pierwszy, stopaObrazu, ostatni},
         [](const harness::PrintCheck& c) {
             return c.picturesDrawn.size() == 2 &&
                    c.picturesDrawn[0].rfind("obraz0.png: past the area of sheet 2", 0) == 0 &&
                    c.picturesDrawn[1].rfind("obraz0.png: drawn 2 times", 0) == 0;
         }},
    };
    testsupport::TempDir dir;
    for (const TPrzypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        const std::string pdf = dir.file("arkusze.pdf");
        Rysuj(pdf, strona, p.arkusze);
        const harness::PrintCheck c = harness::CheckPrint(pdf, strona, kMarginesy);
        EXPECT_EQ(c.sheets, static_cast<int>(p.arkusze.size()));
        EXPECT_TRUE(p.znalezione(c)) << c.Summary();
    }
}

// What Qt lays out the same on screen, and what a sheet's end cannot
// help, passes; the same drawn as a sheet's end would leave it fails.
TEST(PrintCheck, JudgesWhatASheetsEndDoesNotQtsOwnLayoutBesideFloats)
{
    uitest::EnsureApp();
    const double gora = kMarginesy.top() * kMm, lewa = kMarginesy.left() * kMm;
    const double dol = QPageSize(QPageSize::A5).sizePoints().height() - kMarginesy.bottom() * kMm;
    // Two floats, each alone fitting below a line at the top of a sheet,
    // the pair one beside the other's foot not.
    const QRectF obraz0(lewa + 10, gora + 2, 150, 300);
    const QRectF obraz1(lewa + 200, gora + 290, 90, 180);
    harness::GeneratedPage strona = Strona({obraz0, obraz1});
    const TArkusz linia{{{"q1700962gy", gora + 20}}, {}};
    const TArkusz ostatni{{{"j1700964gy", gora + 20}}, {}};
    TArkusz obokSiebie{{{"p1700963gy", dol - 10}}, {{0, obraz0}, {1, obraz1}}};
    TArkusz jedenPodDrugim = obokSiebie;
    jedenPodDrugim.obrazy[1].second.moveTop(obraz0.bottom() + 4);
    // A narrow column's letters, one a line, down a row, and the same
    // letters within a line's height or two.
    TArkusz litery = linia, kilkaLiter = linia;
    for (int i = 0; i < 10; ++i) {
        litery.slowa.push_back({"B", QPointF(lewa + 200, gora + 20 + 16 * i)});
        if (i < 2)
            kilkaLiter.slowa.push_back({"B", QPointF(lewa + 200, gora + 20 + 16 * i)});
    }
    TArkusz drugi{{{"p1700963gy", dol - 10}}, {{0, obraz0}}};
    // The end of a word Qt broke beside floats, under a float's top.
    TArkusz kawalekSlowa{{}, {{1, obraz1}}};
    kawalekSlowa.slowa = {{"p1700963", QPointF(lewa + 200, obraz1.top() - 12)},
                          {"gy", QPointF(lewa + 210, obraz1.top() + 4)}};
    // Letters of two narrow columns on one baseline, the grid line between
    // them, and a grid line through them.
    TArkusz kolumny = drugi;
    kolumny.slowa = {{"DF", QPointF(lewa + 200, gora + 40)}};
    const double srodek = lewa + 200 + QFontMetricsF(QFont("DejaVu Sans", 12)).horizontalAdvance("D");
    TArkusz kolumnyWzdluz = kolumny, kolumnyPrzez = kolumny;
    kolumnyWzdluz.siatka = {QLineF(srodek, gora + 10, srodek, gora + 60)};
    kolumnyPrzez.siatka = {QLineF(lewa + 190, gora + 36, lewa + 240, gora + 36)};
    // A float laid over another's corner, and the corner missing beside it.
    TArkusz przykryty{{{"p1700963gy", dol - 10}}, {{0, obraz0}, {1, obraz1.translated(-100, -100)}}};
    TArkusz uciety = obokSiebie;
    uciety.biale = {QRectF(obraz0.center(), obraz0.bottomRight())};
    const auto bezPustych = [](const harness::PrintCheck& c) { return c.almostBlank.empty(); };
    const auto pusty = [](const harness::PrintCheck& c) { return c.almostBlank == std::vector<int>{1}; };
    const auto nieprzykryte = [](const harness::PrintCheck& c) { return c.covered.empty(); };
    const auto przykryte = [](const harness::PrintCheck& c, const std::string& slowo) {
        return c.covered == std::vector<std::string>{slowo};
    };
    struct TPrzypadek {
        const char* nazwa;
        std::vector<TArkusz> arkusze;
        std::set<std::string> obokPlywajacych;
        std::map<char, int> litery;
        std::function<bool(const harness::PrintCheck&)> znalezione;
    } przypadki[] = {
        {"a line before two floats that do not fit beside each other",
         {linia, obokSiebie, ostatni},
         {},
         {},
         bezPustych},
        {"a line before two floats that fit one below the other", {linia, jedenPodDrugim, ostatni}, {}, {}, pusty},
        {"letters down a row before a row a sheet holds", {litery, drugi, ostatni}, {}, {{'B', 10}}, bezPustych},
        {"a line and two letters", {kilkaLiter, drugi, ostatni}, {}, {{'B', 2}}, pusty},
        {"the end of a word beside floats under a float",
         {linia, kawalekSlowa, ostatni},
         {"p1700963gy"},
         {},
         [](const harness::PrintCheck& c) { return c.covered.empty() && c.lost.empty(); }},
        {"the end of a word under a float",
         {linia, kawalekSlowa, ostatni},
         {},
         {},
         [&](const harness::PrintCheck& c) { return przykryte(c, "gy"); }},
        {"two columns' letters beside their grid line",
         {linia, kolumnyWzdluz, ostatni},
         {},
         {{'D', 1}, {'F', 1}},
         nieprzykryte},
        {"two columns' letters under a grid line",
         {linia, kolumnyPrzez, ostatni},
         {},
         {{'D', 1}, {'F', 1}},
         [&](const harness::PrintCheck& c) { return przykryte(c, "DF"); }},
        {"a float laid over another",
         {linia, przykryty, ostatni},
         {},
         {},
         [](const harness::PrintCheck& c) { return c.picturesCut.empty(); }},
        {"a float with a corner missing",
         {linia, uciety, ostatni},
         {},
         {},
         [](const harness::PrintCheck& c) {
             return c.picturesCut.size() == 1 && c.picturesCut[0].rfind("obraz0.png:", 0) == 0;
         }},
    };
    testsupport::TempDir dir;
    for (const TPrzypadek& p : przypadki) {
        SCOPED_TRACE(p.nazwa);
        strona.underFloats = p.obokPlywajacych;
        strona.letters = p.litery;
        const std::string pdf = dir.file("arkusze.pdf");
        Rysuj(pdf, strona, p.arkusze);
        const harness::PrintCheck c = harness::CheckPrint(pdf, strona, kMarginesy);
        EXPECT_TRUE(p.znalezione(c)) << c.Summary();
    }
}

} // namespace
