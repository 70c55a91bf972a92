// The page as the layout's parser reads it: tables counted by their tags,
// never by what a comment or an attribute value holds; invisible breaks in
// texts that run on, never inside a letter, an entity, a tag or a style
// sheet; and the cut before the cell past the bound.
#include "printing/page_layout_bounds.h"

#include <gtest/gtest.h>

#include <string>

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
            if (k + 7 < tekst.size())
                EXPECT_NE(static_cast<unsigned char>(tekst[k + 7]) & 0xC0, 0x80) << k;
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

} // namespace
