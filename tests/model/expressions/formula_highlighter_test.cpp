#include "model/expressions/formula_highlighter.h"
#include "platform/text.h"
#include "model/expressions/formula_tokenizer.h"

#include <gtest/gtest.h>

#include "kernel/drawing_fixture.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

struct Token {
    int kind;
    std::string text;
    bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) { return os << "{" << t.kind << ", \"" << t.text << "\"}"; }

std::vector<Token> Tokens(TTokenizerFormuly& t, std::string_view line)
{
    std::vector<Token> out;
    for (t.StartLine(line); !t.AtLineEnd(); t.NextToken())
        out.push_back({t.GetCurrentTokenKind(), std::string(t.TokenText())});
    return out;
}

TEST(FormulaTokenizer, ScanningRules)
{
    const struct {
        std::string line;
        int rangeBefore;
        std::vector<Token> tokens;
        int rangeAfter;
    } cases[] = {
        {"POP*2", 0, {{1, "POP"}, {7, "*"}, {7, "2"}}, 0},
        {"Sum('LUDNOSC')", 0, {{2, "Sum"}, {7, "("}, {7, "'"}, {1, "LUDNOSC"}, {7, "'"}, {7, ")"}}, 0},
        {"a \t\x01 b", 0, {{1, "a"}, {5, " \t\x01 "}, {1, "b"}}, 0},
        {"a\nb\r\nc\rd", 0, {{1, "a"}, {5, "\n"}, {1, "b"}, {5, "\r\n"}, {1, "c"}, {5, "\r"}, {1, "d"}}, 0},
        {"\"s { x\" + 1", 0, {{6, "\"s { x\""}, {5, " "}, {7, "+"}, {5, " "}, {7, "1"}}, 0},
        {"\"open", 0, {{6, "\"open"}}, 3},
        {"1 / 2", 0, {{7, "1"}, {5, " "}, {1, "/"}, {5, " "}, {7, "2"}}, 0},
        {"x /* c */ y", 0, {{1, "x"}, {5, " "}, {0, "/* c */"}, {5, " "}, {1, "y"}}, 0},
        {"x /* open", 0, {{1, "x"}, {5, " "}, {0, "/* open"}}, 2},
        {"still */ y", 2, {{0, "still */"}, {5, " "}, {1, "y"}}, 0},
        {"still", 2, {{0, "still"}}, 2},
        {"{ a } b {", 0, {{0, "{ a }"}, {5, " "}, {1, "b"}, {5, " "}, {0, "{"}}, 1},
        {"more } z", 1, {{0, "more }"}, {5, " "}, {1, "z"}}, 0},
        {"", 1, {}, 1},
        // A line that begins inside a string is scanned as normal.
        {"x\"", 3, {{1, "x"}, {6, "\""}}, 3},
        // Identifiers are runs of letters and '_'; digits and Polish
        // letters are other characters, one whole character each.
        {"Pole1_x", 0, {{1, "Pole"}, {7, "1"}, {1, "_x"}}, 0},
        {"ŁÓDŹ", 0, {{7, "Ł"}, {7, "Ó"}, {1, "D"}, {7, "Ź"}}, 0},
        // Code 0 ends the line.
        {std::string("a\0b", 3), 0, {{1, "a"}}, 0},
    };
    for (const auto& c : cases) {
        TTokenizerFormuly t;
        t.SetCurrentRange(c.rangeBefore);
        EXPECT_EQ(Tokens(t, c.line), c.tokens) << c.line;
        EXPECT_EQ(t.CurrentRange(), c.rangeAfter) << c.line;
    }
    TTokenizerFormuly t;
    t.SetCurrentRange(2);
    t.ClearRange();
    EXPECT_EQ(t.CurrentRange(), 0);
    t.StartLine("ab cd");
    t.NextToken();
    t.NextToken();
    EXPECT_EQ(t.TokenPosition(), 3u);
}

TEST(FormulaTokenizer, Keywords)
{
    for (const char* word : {"SUM", "Sum", "sum", "Avg", "Stddev", "degreetometer", "SUMOFSQUARES", "Median", "xor",
                             "popnstddev", "Count"})
        EXPECT_TRUE(TTokenizerFormuly::JestSlowoKluczowe(word)) << word;
    for (const char* word : {"VarianceP", "StddevP", "Sums", "su", "", "pi", "random", "power"})
        EXPECT_FALSE(TTokenizerFormuly::JestSlowoKluczowe(word)) << word;
    TTokenizerFormuly t;
    EXPECT_EQ(Tokens(t, "VarianceP"), (std::vector<Token>{{1, "VarianceP"}}));
    EXPECT_EQ(Tokens(t, "Stddev"), (std::vector<Token>{{2, "Stddev"}}));

    // The original looks keywords up in 175 slots by the sum of the letter
    // values (a = 1 ... z = 26, '_' = 31), and no identifier summing to 175
    // or more is a keyword: a plain set matches it only while no keyword
    // reaches that sum.
    ASSERT_EQ(TTokenizerFormuly::SlowaKluczowe().size(), 42u);
    for (std::string_view word : TTokenizerFormuly::SlowaKluczowe()) {
        int sum = 0;
        for (char c : word)
            sum += c == '_' ? 31 : (c | 0x20) - 'a' + 1;
        EXPECT_LT(sum, 175) << word;
    }
}

// The binary's one application, a widget one whichever test made it, so
// that the tests with windows after these find what they need.
QGuiApplication& App()
{
    drawingtest::EnsureGui();
    return *static_cast<QGuiApplication*>(QGuiApplication::instance());
}

// The formats the highlighter left on the document, per block, as (start,
// length, attribute name) in UTF-16 units.
std::vector<std::vector<std::tuple<int, int, std::string>>> Formats(QTextDocument& doc)
{
    std::vector<std::vector<std::tuple<int, int, std::string>>> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out.emplace_back();
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            out.back().emplace_back(r.start, r.length,
                                    r.format.property(QTextFormat::UserProperty).toString().toStdString());
    }
    return out;
}

TEST(FormulaHighlighter, FormatsOfADocumentFollowTheTokens)
{
    App();
    QTextDocument doc;
    TSynHighlighterGEVRA h(&doc);
    doc.setPlainText(QString::fromUtf8("Sum('POP') { uwaga\nciąg } + \"tekst\"\nŁ/*x"));
    // A highlighter set on a document highlights it from the event loop;
    // here at once.
    h.rehighlight();
    using F = std::tuple<int, int, std::string>;
    const auto formats = Formats(doc);
    ASSERT_EQ(formats.size(), 3u);
    // Neighbouring tokens of one format make one range.
    EXPECT_EQ(formats[0], (std::vector<F>{{0, 3, "Reserved Word"},
                                          {3, 2, "Miscellaneous"},
                                          {5, 3, "Identifier"},
                                          {8, 2, "Miscellaneous"},
                                          {10, 1, "Space"},
                                          {11, 7, "Comment"}}));
    // "ciąg }" continues the comment: 6 UTF-16 units.
    EXPECT_EQ(formats[1],
              (std::vector<F>{
                  {0, 6, "Comment"}, {6, 1, "Space"}, {7, 1, "Miscellaneous"}, {8, 1, "Space"}, {9, 7, "String"}}));
    EXPECT_EQ(formats[2], (std::vector<F>{{0, 1, "Miscellaneous"}, {1, 3, "Comment"}}));
    EXPECT_EQ(doc.begin().userState(), 1);
    EXPECT_EQ(doc.lastBlock().userState(), 2);

    // The looks of the attributes.
    EXPECT_TRUE(h.CommentAttri.fontItalic());
    EXPECT_EQ(h.CommentAttri.foreground().color(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(h.IdentifierAttri.fontWeight(), QFont::Bold);
    EXPECT_EQ(h.IdentifierAttri.foreground().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(h.KeyAttri.fontWeight(), QFont::Bold);
    EXPECT_EQ(h.KeyAttri.foreground().color(), QColor(0, 0, 0xFF));
    EXPECT_EQ(h.StringAttri.foreground().color(), QColor(0, 0x80, 0));
    EXPECT_EQ(h.DefaultAttribute(3), &h.StringAttri);
    EXPECT_EQ(h.DefaultAttribute(4), &h.SpaceAttri);
    EXPECT_EQ(h.DefaultAttribute(5), nullptr);

    // Closing the comment in the first block carries over to the next one.
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("}");
    h.rehighlightBlock(doc.begin());
    EXPECT_EQ(std::get<2>(Formats(doc)[1][0]), "Identifier");
}

TEST(FormulaHighlighter, DynamicShowsFieldNamesAsKeywords)
{
    App();
    QTextDocument doc;
    TSynHighlighterGEVRADynamic h(&doc);
    doc.setPlainText("LUDNOSC + powierzchnia + Inne");
    h.rehighlight();
    EXPECT_EQ(std::get<2>(Formats(doc)[0][0]), "Identifier");
    h.UstawPola({"Ludnosc", "POWIERZCHNIA"});
    const auto formats = Formats(doc)[0];
    EXPECT_EQ(std::get<2>(formats[0]), "Reserved Word");
    EXPECT_EQ(std::get<2>(formats[4]), "Reserved Word");
    EXPECT_EQ(std::get<2>(formats[8]), "Identifier");
}

// The look-up of field names against the plain rule it stands in for: a
// pass over the names with Utf8SameText.
TEST(FormulaHighlighter, FieldLookupAgreesWithTheCaseBlindComparison)
{
    App();
    QTextDocument doc;
    TSynHighlighterGEVRADynamic h(&doc);
    const std::vector<std::string> pola = {"Ludnosc", "ŻÓŁW_ąę", "Straße", "Pole 1", "ΣΊΣΥΦΟΣ", "a"};
    h.UstawPola(pola);
    const char* teksty[] = {"LUDNOSC", "ludnosc", "Ludnos",  "żółw_ĄĘ", "ŻÓŁW_ĄĘ", "zolw_ae", "STRASSE", "straße",
                            "STRAẞE",  "pole 1",  "σίσυφος", "A",       "",        "{a}",     "Ludnosc "};
    for (const char* t : teksty) {
        bool plain = false;
        for (const std::string& p : pola)
            plain = plain || Utf8SameText(p, t);
        EXPECT_EQ(h.JestPolem(t), plain) << t;
    }
}

TEST(FormulaHighlighter, HostileTextNeitherHangsNorCrashes)
{
    App();
    QTextDocument doc;
    TSynHighlighterGEVRA h(&doc);
    std::string text(200000, 'a');
    text += "{ never closed";
    for (int c = 1; c < 32; ++c)
        text += char(c);
    text += "\"unclosed\n/* open\n\xF0\x9F\x98\x80 \x01";
    doc.setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    h.rehighlight();
    EXPECT_GE(doc.blockCount(), 3);
    // The brace comment never closes: everything after it is comment.
    EXPECT_EQ(doc.lastBlock().userState(), 1);
    EXPECT_EQ(std::get<2>(Formats(doc).back().front()), "Comment");
}

} // namespace
