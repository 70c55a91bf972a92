/*
 * Holds GisCompareText to the order of Qt's collator, set to Polish and blind to letter case. Two
 * tests draw random pairs, one of letters, digits and blanks and one with punctuation, control
 * characters and Polish letters added; the last checks chosen words without the collator.
 */
#include "kernel/text_collation.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>

#include <random>
#include <string>
#include <vector>

namespace {

// The collator promises only the sign of its result. Since the tests compare for equality,
// GisCompareText itself has to return exactly -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int IcuOrder(const std::string& a, const std::string& b)
{
    QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return Sign(c.compare(QString::fromStdString(a), QString::fromStdString(b)));
}

} // namespace

// Letters, digits and blanks take a path of their own; it must order them as
// the collation does.
TEST(TextCollation, PlainAsciiAgreesWithTheCollation)
{
    const std::string alphabet = "aAbBzZ09 ";
    std::mt19937 rng(5);
    auto text = [&] {
        // Lengths run from 0 to 4, short enough for empty texts, equal texts and common prefixes
        // to turn up often.
        std::string s(rng() % 5, ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 2000; ++i) {
        const std::string a = text();
        const std::string b = text();
        ASSERT_EQ(GisCompareText(a, b), IcuOrder(a, b)) << '"' << a << "\" vs \"" << b << '"';
    }
}

// Texts with punctuation, control characters and Polish letters: where the
// comparison decides without the collator, it must agree with it.
TEST(TextCollation, MixedTextsAgreeWithTheCollation)
{
    // Entries are whole strings, so letters of several bytes are never split. The last is an "e"
    // followed by a combining accent.
    const std::vector<std::string> alphabet = {"a", "A", "b", "Z", "0",    "9",  " ", "=", ".", "_",
                                               "-", ",", ";", "/", "\x01", "\t", "ą", "Ł", "ó", "e\xCC\x81"};
    std::mt19937 rng(11);
    auto text = [&](const std::string& start) {
        std::string s = start;
        for (unsigned n = rng() % 5; n > 0; --n)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    const std::vector<std::string> starts = {"", "Key", "key=", "MinZoom=", "a.b"};
    for (int i = 0; i < 5000; ++i) {
        const std::string& start = starts[rng() % starts.size()];
        const std::string a = text(start);
        const std::string b = text(rng() % 2 ? start : starts[rng() % starts.size()]);
        ASSERT_EQ(GisCompareText(a, b), IcuOrder(a, b)) << '"' << a << "\" vs \"" << b << '"';
    }
}

TEST(TextCollation, PolishLettersAndCase)
{
    EXPECT_EQ(GisCompareText("Łódź", "ŁÓDŹ"), 0);
    EXPECT_LT(GisCompareText("Lis", "Łabędź"), 0);
    EXPECT_LT(GisCompareText("Łabędź", "Mysz"), 0);
    // This holds only if "ą" is a letter after "a": as a mere accented "a", "ab" would come before
    // "ala".
    EXPECT_LT(GisCompareText("ala", "ąb"), 0);
    EXPECT_LT(GisCompareText("ąz", "b"), 0);
    EXPECT_EQ(GisCompareText("abc", "ABC"), 0);
    EXPECT_GT(GisCompareText("b", "A"), 0);
}
