// The page as the layout's parser reads it: tables counted by their tags,
// never by what a comment or an attribute value holds; invisible breaks in
// texts that run on, never inside a letter, an entity, a tag or a style
// sheet; the cut before the cell past the bound; and paragraphs too long
// to lay out cut into parts that look like them.
#include "printing/page_layout_bounds.h"

#include "support/ui/ui_test_app.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string BezPodzialow(std::string tekst)
{
    for (std::size_t k; (k = tekst.find("&#8203;")) != std::string::npos;)
        tekst.erase(k, 7);
    return tekst;
}

std::string Razy(const std::string& s, int n)
{
    std::string w;
    for (int i = 0; i < n; ++i)
        w += s;
    return w;
}

TEST(PageLayoutBounds, TablesNestAsTheParserReadsThem)
{
    const struct {
        std::string html;
        int glebokosc;
    } przypadki[] = {
        {Razy("<table><tr><td>", 3) + Razy("</td></tr></table>", 3), 3},
        {"<TABLE><Table border=1></tAbLe></TABLE>", 2},
        // What a comment, a declaration or an attribute value holds is no tag.
        {Razy("<table><tr><td><!-- </table> -->", 12), 12},
        {Razy("<table><tr><td title='</table>'>", 12), 12},
        {Razy("<table><tr><td title=\"a'</table>'\">", 12), 12},
        {Razy("<table><tr><td><!DOCTYPE </table>>", 12), 12},
        // A name ends where its letters and digits end.
        {Razy("<table\f><tr><td>", 12), 12},
        {Razy("<table\v border=0><tr><td>", 12), 12},
        {"<tables><tablex></table2><table-1>", 1},
        // A quote inside a word quotes nothing; a closing tag with no open
        // table closes nothing.
        {"<table><td title=a\"</table>\"><table>", 2},
        {"</table></table><table>", 1},
        // An unclosed comment or quote takes the rest.
        {"<table><!-- <table><table>", 1},
        {"<table><td title='<table><table>", 1},
        {"a < table <table>", 1},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.html);
        std::string tekst = p.html;
        const TUkladStrony u = OgraniczUkladStrony(tekst, 1024, 100);
        EXPECT_EQ(u.Zagniezdzenie, p.glebokosc);
        EXPECT_EQ(tekst, p.html);
        EXPECT_FALSE(u.Obciety);
    }
}

TEST(PageLayoutBounds, TextsThatRunOnGetInvisibleBreaks)
{
    const std::string dlugi(100, 'T');
    const std::string litery = Razy("żółć", 30); // two bytes a letter
    const std::string encje = Razy("&amp;&#261;", 20);
    const struct {
        std::string html;
        std::size_t podzialy;
    } przypadki[] = {
        {dlugi, 4},
        {Razy("TTTTTTTTT ", 30) + Razy("x-", 50), 0},
        // Inline tags do not end a word; their attributes are not text.
        {Razy("T<b class='" + dlugi + "'>T</b>", 30), 2},
        {litery, 11},
        {encje, 9},
        // A style sheet and a script go as they stand.
        {"<style>" + dlugi + "</STYLE>" + dlugi, 4},
        {"<script>" + dlugi + dlugi, 0},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.html);
        std::string tekst = p.html;
        const TUkladStrony u = OgraniczUkladStrony(tekst, 20, 100);
        EXPECT_EQ(u.Podzialy, p.podzialy) << tekst;
        EXPECT_EQ(BezPodzialow(tekst), p.html);
        // No break inside a letter or an entity.
        std::size_t od = 0;
        for (std::size_t k; (k = tekst.find("&#8203;", od)) != std::string::npos; od = k + 7) {
            if (k + 7 < tekst.size()) {
                EXPECT_NE(static_cast<unsigned char>(tekst[k + 7]) & 0xC0, 0x80) << k;
            }
            const std::size_t znak = tekst.find_last_of("&;", k - 1);
            EXPECT_TRUE(znak == std::string::npos || tekst[znak] == ';') << k;
        }
    }
}

TEST(PageLayoutBounds, ThePageIsCutBeforeTheCellPastTheBound)
{
    const std::string wiersz = "<tr><td>a</td><th>b</th></tr>";
    std::string tekst = "<table>" + Razy(wiersz, 60) + "</table>";
    TUkladStrony u = OgraniczUkladStrony(tekst, 1024, 100);
    EXPECT_TRUE(u.Obciety);
    EXPECT_EQ(u.Komorki, 100u);
    EXPECT_EQ(tekst, "<table>" + Razy(wiersz, 50) + "<tr>");
    // Cells in comments are not cells.
    tekst = "<table>" + Razy("<tr><td>a</td><!-- <td> --></tr>", 100) + "</table>";
    const std::string przed = tekst;
    u = OgraniczUkladStrony(tekst, 1024, 100);
    EXPECT_FALSE(u.Obciety);
    EXPECT_EQ(tekst, przed);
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
