// The page judged on the document Qt builds from it: tables and cells
// counted as Qt nests them, whatever the spelling; a count of tags from
// above that misses none Qt reads; invisible breaks in what Qt took for one
// paragraph, never inside a letter; and paragraphs too long to lay out cut
// into parts that look like them.
#include "printing/page_layout_bounds.h"

#include "printing/print_layout.h"
#include "printing/print_object_set.h"
#include "support/fake_ui_services.h"
#include "support/ui/ui_test_app.h"

#include <QAbstractTextDocumentLayout>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

QString Razy(const QString& s, int n) { return s.repeated(n); }

// The document's tables, counted by walking its frames.
struct TTabeleQt {
    int Glebokosc = 0;
    std::size_t Komorki = 0;
};

void Przejdz(const QTextFrame* ramka, int glebokosc, TTabeleQt& t)
{
    t.Glebokosc = std::max(t.Glebokosc, glebokosc);
    if (const auto* tabela = qobject_cast<const QTextTable*>(ramka))
        t.Komorki += static_cast<std::size_t>(tabela->rows() * tabela->columns());
    for (const QTextFrame* dziecko : ramka->childFrames())
        Przejdz(dziecko, glebokosc + 1, t);
}

// What a paragraph costs: 2 to the power of the frames around it.
std::size_t KosztAkapitow(const QTextDocument& d)
{
    std::size_t koszt = 0;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        int ramki = 0;
        for (QTextFrame* f = QTextCursor(b).currentFrame(); f && f != d.rootFrame(); f = f->parentFrame())
            ++ramki;
        koszt += std::size_t{1} << ramki;
    }
    return koszt;
}

// Ways to write what opens a table level, what closes one, and what
// stands between: blanks, tabs, line breaks and form feeds after "<" and
// "</", entities in names, "/" before attributes (Qt reads no attribute
// past it, and the tag runs to the next ">" whatever quotes hold),
// comments and declarations with blanks, upper case, attributes holding
// tags.
const QString kOtwarcia[] = {
    "<table><tr><td>",     "< table><tr><td>",     "<\ttable>< tr>< td>", "<\ntable><tr><td>",
    "<t&#97;ble><tr><td>", "<TABLE><TR><TD>",      "<table\f><tr><td>",  "<p / t=\"x><table>\"><tr><td>",
    "<table><td>",         "<\"table\"><tr><t&#x64;>", "<table border='<table>'><tr><td>",
};
const QString kZamkniecia[] = {
    "</td></tr></table>", "</ table>",        "< /table>",         "</TABLE>", "</t&#97;ble>",
    "<!-- </table> -->",  "< !-- </table> -->", "<!DOCTYPE </table>>", "<p title='</table>'>", "",
};
const QString kWypelnienia[] = {
    "x", "1234.56", "<br>", "<div>a</div>", "<b>b</b>", "&amp;", "<img src=a.png>", "\f", "< td>c", "</td><td>",
    "<tr><td>", "</tr>", "<!-- x -->", "<p>", "&lt;table&gt;",
};

TEST(PageLayoutBounds, DepthAndCellsAreThoseOfTheDocumentQtBuilds)
{
    uitest::EnsureApp();
    std::vector<QString> strony;
    // Every opener with every closer, twenty levels deep.
    for (const QString& o : kOtwarcia)
        for (const QString& z : kZamkniecia)
            strony.push_back("<html><body>" + Razy(o, 20) + "x" + Razy(z, 20) + "</body></html>");
    // And generated pages mixing them.
    std::mt19937 los(20261216);
    const auto z = [&](const auto& tablica) {
        return tablica[std::uniform_int_distribution<std::size_t>(0, std::size(tablica) - 1)(los)];
    };
    for (int i = 0; i < 2000; ++i) {
        QString html;
        const int dlugosc = std::uniform_int_distribution<int>(1, 40)(los);
        for (int k = 0; k < dlugosc; ++k) {
            const int rodzaj = std::uniform_int_distribution<int>(0, 2)(los);
            html += rodzaj == 0 ? z(kOtwarcia) : rodzaj == 1 ? z(kZamkniecia) : z(kWypelnienia);
        }
        strony.push_back(html);
    }
    int najglebiej = 0;
    for (const QString& html : strony) {
        SCOPED_TRACE(html.toStdString());
        QTextDocument d;
        d.setHtml(html);
        TTabeleQt qt;
        Przejdz(d.rootFrame(), 0, qt);
        const TUkladStrony u = ZmierzDokument(d);
        EXPECT_EQ(u.Zagniezdzenie, qt.Glebokosc);
        EXPECT_EQ(u.Komorki, qt.Komorki);
        EXPECT_EQ(u.Akapity, static_cast<std::size_t>(d.blockCount()));
        EXPECT_EQ(u.Koszt, KosztAkapitow(d));
        // The reader's count before Qt reads the page is one from above.
        EXPECT_GE(PoliczZnacznikiHtml(html).Zagniezdzenie, static_cast<std::size_t>(qt.Glebokosc));
        najglebiej = std::max(najglebiej, qt.Glebokosc);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GE(najglebiej, 20) << "the pages nest";
}

// Qt's reader walks up the tree for every tag it reads, so what it costs
// is counted before it reads: tags nested as deep as Qt can nest them,
// pictures, tags; never a tag Qt does not read.
TEST(PageLayoutBounds, TheReaderIsCountedFromAbove)
{
    uitest::EnsureApp();
    const struct {
        QString html;
        std::size_t znaczniki, obrazy, glebokosc;
    } przypadki[] = {
        {Razy("<div>", 5) + Razy("</div>", 5), 10, 0, 5},
        {Razy("< div>", 5), 5, 0, 5},
        {Razy("<d&#105;v>", 3) + Razy("</d&#105;v>", 3), 6, 3, 9},
        // Qt closes a paragraph at the next one of its block, inline
        // elements inside it with it; not one that stands in another block.
        {Razy("<p>a", 4), 4, 0, 1},
        {Razy("<p><b>a<i>b", 3), 9, 0, 3},
        {Razy("<div><p>a", 3), 6, 0, 6},
        {Razy("<b>a", 4), 4, 0, 4},
        // A cell ends at the next cell or row, a row at the next row; a
        // list item at the next item.
        {"<table>" + Razy("<tr><td>a<td>b", 3) + "</table>", 11, 0, 3},
        {Razy("<ul><li>a<li>b", 2), 6, 0, 4},
        // Elements that hold nothing nest nothing.
        {Razy("<br><IMG src=a><hr/><meta>", 3), 12, 3, 1},
        // A cell or a row may stand for the table and row Qt adds to it.
        {"<td><tr>", 2, 0, 3},
        {"<td><td><td>", 3, 0, 3},
        // A closing tag closes the nearest of its name and what is inside it.
        {"<div><b><i></div><span>", 5, 0, 3},
        {"<div></nothing><div>", 3, 0, 2},
        // Comments, declarations and quoted values hold no tag; a quote
        // inside an unquoted value is text, and the tag runs to its ">".
        {"<!-- <div><div> --><!x <div>><a title='<div>'><a b=c\"<div>\">", 2, 0, 2},
        {"< !-- <div> -->", 0, 0, 0},
        {"<p / t=\"x><div>\">", 2, 0, 2},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.html.toStdString());
        const TZnacznikiHtml z = PoliczZnacznikiHtml(p.html);
        EXPECT_EQ(z.Znaczniki, p.znaczniki);
        EXPECT_EQ(z.Obrazy, p.obrazy);
        EXPECT_EQ(z.Zagniezdzenie, p.glebokosc);
    }
    // The cost: the depth of every tag.
    const TZnacznikiHtml z = PoliczZnacznikiHtml(Razy("<div>", 1000));
    EXPECT_EQ(z.Koszt, 1000u * 1001u / 2);
}

// Older hand-written pages leave paragraphs and cells unclosed: Qt reads
// them flat and they print, while elements nested as deep as before are
// still refused.
TEST(PageLayoutBounds, UnclosedParagraphsAndCellsPrintNestedElementsAreRefused)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    TObiektyWydruk obiekty;
    TStronaWydruku strona(obiekty);
    const struct {
        QString html;
        int akapity; // at least; 0: refused
    } przypadki[] = {
        {"<html><body>" + Razy("<p>Akapit bez zamknięcia", 5000) + "</body></html>", 5000},
        {"<html><body><table>" + Razy("<tr><td>1<td>2<td>3", 1000) + "</table></body></html>", 3000},
        {"<html><body>" + Razy("<div>", 20000) + "x</body></html>", 0},
        {"<html><body>" + Razy("<ul><li>", 10000) + "x</body></html>", 0},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.html.left(60).toStdString());
        TDokumentWydruku dokument(strona);
        const bool ulozona = dokument.UstawStrone(p.html.toStdString());
        if (p.akapity > 0) {
            EXPECT_TRUE(ulozona) << dokument.Odmowa();
            EXPECT_GE(dokument.blockCount(), p.akapity);
            EXPECT_GT(dokument.documentLayout()->documentSize().height(), 0);
        } else {
            EXPECT_FALSE(ulozona);
            EXPECT_NE(dokument.Odmowa().find("zagnieżdżone zbyt głęboko"), std::string::npos) << dokument.Odmowa();
        }
    }
}

// The bounds hold the optimised program within 5 s; the sanitized build
// runs the same layout about 2.5 times slower (70 against 28 to 39 us a
// unit of its cost), so there it is given that much more.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSekundNaStrone = 5 * 2.5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kSekundNaStrone = 5 * 2.5;
#else
constexpr double kSekundNaStrone = 5;
#endif
#else
constexpr double kSekundNaStrone = 5;
#endif

double SekundyProcesora()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Hostile pages, each laid out whole within 5 s of the processor or
// refused with one message: tables nested in every spelling, big tables
// inside nested tables, cells out of their tables, nested elements,
// pictures side by side, texts without a blank, and a few hundred generated
// mixtures of them. It bounds its own time, so it runs alone.
TEST(PageLayoutBoundsTimed, HostilePagesLayOutWithinSecondsOrAreRefusedWithOneMessage)
{
    uitest::EnsureApp();
    FakeUiServices ui;
    const auto tabele = [](const QString& otwarcie, const QString& zamkniecie, int poziomy, int komorki) {
        QString w;
        for (int k = 0; k < komorki; k += 4)
            w += "<tr><td>1517.00</td><td>2851.54</td><td>x</td><td>7</td></tr>";
        return Razy(otwarcie, poziomy) + "<table>" + w + "</table>" + Razy(zamkniecie, poziomy);
    };
    struct TStrona {
        std::string opis;
        QString html;
    };
    std::vector<TStrona> strony;
    for (const QString& o : kOtwarcia)
        for (const QString& z : {kZamkniecia[0], kZamkniecia[6]})
            strony.push_back({"20 levels " + o.toStdString() + z.toStdString(), tabele(o, z, 20, 4)});
    const QString t = "<table><tr><td>", k = "</td></tr></table>";
    strony.push_back({"2000 cells in 8 levels", tabele(t, k, 8, 2000)});
    strony.push_back({"2000 cells in 6 levels", tabele("< table><tr><td>", k, 6, 2000)});
    strony.push_back({"5000 cells in 4 levels", tabele(t, k, 4, 5000)});
    strony.push_back({"40000 cells, at the bound", tabele(t, k, 0, 40000)});
    strony.push_back({"20000 cells inside a table, at the bound", tabele(t, k, 1, 20000)});
    strony.push_back({"44000 cells, past the bound", tabele(t, k, 0, 44000)});
    strony.push_back({"60000 cells out of a table", "<table><tr>" + Razy("< td>1", 60000)});
    strony.push_back({"20000 nested divs", Razy("<div>", 20000) + "x"});
    strony.push_back({"100000 nested divs", Razy("<div>", 100000) + "x"});
    strony.push_back({"4800 nested b", Razy("<b>", 4800) + "x"});
    strony.push_back({"4800 nested divs", Razy("<div>", 4800) + "x"});
    strony.push_back({"2000 divs around 50000 b", Razy("<div>", 2000) + Razy("<b></b>", 50000)});
    // Legends that are not there: no picture, and no report of one.
    strony.push_back({"1000 pictures, at the bound", Razy("<img src=GEVRALEG_0.jpg>", 1000)});
    strony.push_back({"4000 pictures", Razy("<img src=a.png>", 4000)});
    strony.push_back({"a megabyte without a blank", QString(1 << 20, 'T')});
    strony.push_back({"a megabyte of cells", Razy("<td>", 1 << 18)});
    std::mt19937 los(20261216);
    const auto z = [&](int od, int doo) { return std::uniform_int_distribution<int>(od, doo)(los); };
    for (int i = 0; i < 100; ++i) {
        const int rodzaj = z(0, 3);
        QString html;
        if (rodzaj == 0) {
            // Tables in any spelling, around a table of up to 2048 cells.
            const int poziomy = z(0, 12);
            html = tabele(kOtwarcia[z(0, std::size(kOtwarcia) - 1)], kZamkniecia[z(0, std::size(kZamkniecia) - 1)],
                          poziomy, static_cast<int>(std::pow(2.0, z(0, 11))));
        } else if (rodzaj == 1) {
            // Nested elements, some around a table.
            const char* elementy[] = {"<div>", "<b>", "<span>", "<p>", "< div>", "<ul><li>", "<x>"};
            html = Razy(elementy[z(0, 6)], static_cast<int>(std::pow(2.0, z(4, 16)))) +
                   tabele(t, k, z(0, 3), z(1, 200));
        } else if (rodzaj == 2) {
            // Texts without a blank, in cells and out of them.
            html = Razy("<p>" + QString(z(1, 3000), 'W') + "</p>", z(1, 20)) + tabele(t, k, z(0, 4), z(1, 300));
        } else {
            // Mixtures of every spelling.
            for (int n = z(1, 3000); n > 0; --n) {
                const int r = z(0, 2);
                html += r == 0 ? kOtwarcia[z(0, std::size(kOtwarcia) - 1)]
                        : r == 1 ? kZamkniecia[z(0, std::size(kZamkniecia) - 1)]
                                 : kWypelnienia[z(0, std::size(kWypelnienia) - 1)];
            }
        }
        strony.push_back({"generated " + std::to_string(i), html});
    }
    int odrzucone = 0;
    double razem = 0;
    for (const TStrona& p : strony) {
        SCOPED_TRACE(p.opis);
        TObiektyWydruk obiekty;
        TStronaWydruku strona(obiekty);
        TDokumentWydruku dokument(strona);
        const auto zegar = std::chrono::steady_clock::now();
        const double start = SekundyProcesora();
        const bool ulozona = dokument.UstawStrone(p.html.toStdString());
        dokument.setTextWidth(700);
        dokument.documentLayout()->documentSize();
        const double sekundy = SekundyProcesora() - start;
        razem += sekundy;
        EXPECT_LT(sekundy, kSekundNaStrone) << "by the clock "
                              << std::chrono::duration<double>(std::chrono::steady_clock::now() - zegar).count();
        if (!ulozona) {
            ++odrzucone;
            EXPECT_EQ(strona.Problemy().Liczba(), 1);
            EXPECT_TRUE(dokument.isEmpty());
        } else {
            EXPECT_LE(strona.Problemy().Liczba(), 1);
        }
    }
    std::printf("%zu pages, %d refused, %.1f s of the processor\n", strony.size(), odrzucone, razem);
    EXPECT_GT(odrzucone, 20);
    EXPECT_LT(odrzucone, static_cast<int>(strony.size()) - 20);
}

// Every character of a document in order, the invisible breaks left out.
QString BezPodzialow(const QTextDocument& d)
{
    QString w;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        w += b.text().remove(QChar(0x200B)) + u'\n';
    return w;
}

TEST(PageLayoutBounds, TextsThatRunOnGetInvisibleBreaksWhereQtSeesOneParagraph)
{
    uitest::EnsureApp();
    const QString dlugi(100, 'T');
    const struct {
        QString html;
        std::size_t podzialy;
    } przypadki[] = {
        {"<p>" + dlugi + "</p>", 4},
        {Razy("TTTTTTTTT ", 30) + Razy("x-", 50), 0},
        // Inline tags do not end a run; their attributes are no text.
        {Razy("T<b class='" + dlugi + "'>T</b>", 30), 2},
        // A cell, a row and a paragraph end one: a table of numbers as the
        // data tables write it stays as it is.
        {"<table>" + Razy("<tr>" + Razy("<td>1234.56</td>", 4) + "</tr>", 300) + "</table>", 0},
        {Razy("<p>1234.56</p>", 300), 0},
        // What follows "&" or "&#" is text like any other.
        {"&" + QString(100, 'a'), 5},
        {"&#" + QString(100, '1'), 5},
        // An entity is one character.
        {Razy("&amp;&#261;", 20), 1},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.html.toStdString());
        QTextDocument przed, d;
        przed.setHtml(p.html);
        d.setHtml(p.html);
        EXPECT_EQ(PodzielDlugieSlowa(d, 20), p.podzialy);
        EXPECT_EQ(BezPodzialow(d), BezPodzialow(przed));
        EXPECT_EQ(d.blockCount(), przed.blockCount());
    }
}

// With a bound of 1 a break goes before every letter but the first: at
// every place there is, never between the two code units of one letter.
TEST(PageLayoutBounds, BreaksNeverFallInsideALetter)
{
    uitest::EnsureApp();
    // Letters of one and of two code units, and Polish letters of two bytes.
    const QString litery = QString::fromUtf8("a\xF0\x9D\x92\x9C\xC5\xBC\xC3\xB3\xF0\x9F\x98\x80\xC5\x82" "b");
    const int kodow = static_cast<int>(litery.toUcs4().size());
    for (int bound = 1; bound <= 4; ++bound)
        for (int powtorzenia : {1, 7, 40}) {
            SCOPED_TRACE(std::to_string(bound) + " " + std::to_string(powtorzenia));
            const QString tekst = litery.repeated(powtorzenia);
            QTextDocument d;
            d.setPlainText(tekst);
            const std::size_t podzialy = PodzielDlugieSlowa(d, bound);
            const QString wynik = d.begin().text();
            EXPECT_EQ(QString(wynik).remove(QChar(0x200B)), tekst);
            for (int i = 0; i + 1 < wynik.size(); ++i) {
                if (wynik[i] == QChar(0x200B)) {
                    EXPECT_FALSE(wynik[i + 1].isLowSurrogate()) << i;
                }
            }
            // Each run of `bound` letters ends in a break.
            const int wszystkich = kodow * powtorzenia;
            EXPECT_EQ(podzialy, static_cast<std::size_t>((wszystkich - 1) / bound));
            int bez = 0;
            for (const uint znak : wynik.toUcs4()) {
                bez = znak == 0x200B ? 0 : bez + 1;
                EXPECT_LE(bez, bound);
            }
        }
}

// The document's characters with their formats, paragraph and line ends
// left out: a cut adds the one and may take the other.
struct TZnaki {
    QString Tekst;
    std::vector<QTextCharFormat> Formaty;
};

TZnaki Znaki(const QTextDocument& d)
{
    TZnaki z;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f)
            for (const QChar c : f.fragment().text())
                if (c != QChar::LineSeparator) {
                    z.Tekst += c;
                    z.Formaty.push_back(f.fragment().charFormat());
                }
    return z;
}

constexpr int kGranica = 40;

TEST(PageLayoutBounds, LongParagraphsAreCutIntoPartsThatLookTheSame)
{
    uitest::EnsureApp();
    const QString slowa = "ab cd <b>ef gh</b> <span style='color:#ff0000'>ij kl mn</span> op ";
    const QString piec = QString::fromUtf8("\xF0\x9F\x98\x80"); // one letter of two code units
    const struct {
        const char* opis;
        QString html;
        std::function<void(const QStringList& czesci)> sprawdz; // the parts of the long paragraph
    } przypadki[] = {
        {"words: cut after a blank in the part's second half",
         "<p style='margin-top:7px; margin-bottom:9px; text-indent:5px'>" + slowa.repeated(6) + "</p><p>b</p>",
         [](const QStringList& czesci) {
             for (int i = 0; i + 1 < czesci.size(); ++i) {
                 EXPECT_TRUE(czesci[i].endsWith(' ')) << czesci[i].toStdString();
                 EXPECT_GT(czesci[i].size(), kGranica / 2);
             }
         }},
        {"invisible breaks", "<p>" + (QString(15, 'T') + "&#8203;").repeated(8) + "</p>",
         [](const QStringList& czesci) {
             for (int i = 0; i + 1 < czesci.size(); ++i)
                 EXPECT_TRUE(czesci[i].endsWith(QChar(0x200B)));
         }},
        {"unbroken: cut at the bound", "<p>" + QString(100, 'T') + "&nbsp;" + QString(30, 'T') + "</p>",
         [](const QStringList& czesci) {
             ASSERT_EQ(czesci.size(), 4);
             EXPECT_EQ(czesci[0].size(), kGranica);
             EXPECT_EQ(czesci[1].size(), kGranica);
         }},
        {"letters of two code units", "<p>T" + piec.repeated(45) + "</p>",
         [](const QStringList& czesci) {
             for (const QString& c : czesci)
                 EXPECT_FALSE(c.front().isLowSurrogate());
         }},
        {"line breaks: the cut takes one's place",
         "<p>" + QString("abcdefghijklmnopqrstuvwxyz<br>").repeated(5) + "</p>",
         [](const QStringList& czesci) {
             EXPECT_EQ(czesci.size(), 5);
             for (int i = 0; i + 1 < czesci.size(); ++i)
                 EXPECT_EQ(czesci[i], "abcdefghijklmnopqrstuvwxyz");
         }},
        {"a list item keeps one bullet", "<ul><li>" + slowa.repeated(4) + "</li><li>b</li></ul>",
         [](const QStringList&) {}},
        {"short paragraphs stay", "<p>" + slowa + "</p><p>" + QString(kGranica, 'T') + "</p>", nullptr},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.opis);
        QTextDocument przed, d;
        przed.setHtml(p.html);
        d.setHtml(p.html);
        const std::size_t ciecia = PodzielDlugieAkapity(d, kGranica);
        EXPECT_EQ(d.blockCount(), przed.blockCount() + static_cast<int>(ciecia));
        if (!p.sprawdz) {
            EXPECT_EQ(ciecia, 0u);
            EXPECT_EQ(d.toHtml(), przed.toHtml());
            continue;
        }
        EXPECT_GT(ciecia, 0u);
        // Every character, in its format.
        const TZnaki a = Znaki(przed), b = Znaki(d);
        EXPECT_EQ(b.Tekst, a.Tekst);
        EXPECT_TRUE(b.Formaty == a.Formaty);
        // The long paragraph is the first: its parts, and the rest as it was.
        const QTextBlock dlugi = przed.begin();
        QStringList czesci;
        QTextBlock k = d.begin();
        for (std::size_t i = 0; i <= ciecia; ++i, k = k.next()) {
            EXPECT_LE(k.length() - 1, kGranica) << k.text().toStdString();
            czesci << k.text();
            const QTextBlockFormat f = k.blockFormat(), o = dlugi.blockFormat();
            EXPECT_EQ(f.topMargin(), i == 0 ? o.topMargin() : 0) << i;
            EXPECT_EQ(f.textIndent(), i == 0 ? o.textIndent() : 0) << i;
            EXPECT_EQ(f.bottomMargin(), i == ciecia ? o.bottomMargin() : 0) << i;
            EXPECT_EQ(f.leftMargin(), o.leftMargin()) << i;
            EXPECT_EQ(k.textList() != nullptr, i == 0 && dlugi.textList()) << i;
            if (dlugi.textList() && i > 0) {
                EXPECT_EQ(f.indent(), dlugi.textList()->format().indent()) << "where the item's text stands";
            }
        }
        p.sprawdz(czesci);
        for (QTextBlock r = przed.begin().next(); r.isValid(); r = r.next(), k = k.next()) {
            ASSERT_TRUE(k.isValid());
            EXPECT_EQ(k.text(), r.text());
            EXPECT_TRUE(k.blockFormat() == r.blockFormat());
        }
        if (dlugi.textList()) {
            EXPECT_EQ(d.begin().textList()->count(), dlugi.textList()->count());
        }
    }
}

} // namespace
