/*
 * Checks the conversions between text, numbers, colours and names, along with the MD5 digest and
 * the field names proposed for DBF files. Most checks pair an input with a result worked out by
 * hand. Where the result depends on the system or is random, the test computes it separately or
 * matches its shape.
 */
#include "model/base/text_conversions.h"
#include "model/base/value_checks.h"
#include "kernel/gdi.h"
#include "platform/errors.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <clocale>

namespace {

// The pattern must cover the whole text, so extra characters around a GUID make the match fail.
bool Matches(const std::string& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
        .match(QString::fromStdString(text))
        .hasMatch();
}

} // namespace

TEST(TextConversionsTest, TextNumbersAndColours)
{
    // The process locale plays no part, whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    double v = 0;
    // A comma and a dot both serve as the decimal separator.
    EXPECT_TRUE(WariantNaLiczbe(Variant("1,5"), v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(WariantNaLiczbe(Variant("-2.25"), v));
    EXPECT_EQ(v, -2.25);
    EXPECT_TRUE(WariantNaLiczbe(Variant(7), v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(WariantNaLiczbe(Variant("abc"), v));
    EXPECT_FALSE(WariantNaLiczbe(Variant::Null(), v));

    EXPECT_EQ(KolorNaHTML(0x0000FF), "#FF0000");
    // TColor keeps red in the lowest byte while HTML writes red first, so 0x10A0FF becomes FF, A0,
    // 10.
    EXPECT_EQ(KolorNaHTML(0x10A0FF), "#FFA010");
    // A system colour can differ between machines, so the expected text is built from its present
    // RGB value.
    const TColor rgb = GisColorToRGB(clHighlight);
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%.2X%.2X%.2X", unsigned(rgb & 0xFF), unsigned((rgb >> 8) & 0xFF),
                  unsigned((rgb >> 16) & 0xFF));
    EXPECT_EQ(KolorNaHTML(clHighlight), expected);
    EXPECT_EQ(TekstHexNaKolor("FFA010"), 0x10A0FFu);
    // Only the first six characters are read and the rest is ignored; five characters, or a letter
    // beyond F, throw.
    EXPECT_EQ(TekstHexNaKolor("ff0000xyz"), 0x0000FFu);
    EXPECT_THROW(TekstHexNaKolor("FFA01"), EConvertError);
    EXPECT_THROW(TekstHexNaKolor("GGA010"), EConvertError);

    std::string city = "Łódź, Żółć i gęś — ĄĆĘŃŚŹ";
    UsunPolskieZnaki(city);
    EXPECT_EQ(city, "Lodz, Zolc i ges — ACENSZ");

    // Starts at a value other than zero to prove that a valid name resets it.
    char32_t bad = 1;
    EXPECT_TRUE(SprawdzZnakiNazwy("Pole_1", bad));
    EXPECT_EQ(bad, 0u);
    EXPECT_FALSE(SprawdzZnakiNazwy("Pole ą", bad));
    // The first wrong character is reported: the space stands before the "ą".
    EXPECT_EQ(bad, U' ');
    EXPECT_FALSE(SprawdzZnakiNazwy("Poleą", bad));
    // The answer is a whole code point, although "ą" takes two bytes in UTF-8.
    EXPECT_EQ(bad, U'ą');
    char32_t key = U'x';
    // A key outside the allowed set becomes 0; an allowed one is left as it is.
    FiltrujZnak(key, U"0123456789");
    EXPECT_EQ(key, 0u);
    key = U'5';
    FiltrujZnak(key, U"0123456789");
    EXPECT_EQ(key, U'5');
    EXPECT_EQ(LogicznaNaLiczbe(true), 1);

    const std::string guid = NowyGUID();
    EXPECT_TRUE(Matches(guid, R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")) << guid;
    EXPECT_NE(guid, NowyGUID());
}

TEST(TextConversionsTest, Md5EqualsMd5sumOfTheSameBytes)
{
    testsupport::TempDir dir;
    // The explicit length 8 keeps the zero byte and the "x" after it, so the digest is seen to
    // cover embedded zeros.
    for (const std::string& bytes : {std::string(), std::string("abc"), std::string("\xA3\xF3\x64\x9F\r\n\0x", 8)}) {
        testsupport::WriteFile(dir.file("f"), bytes);
        std::string out;
        ASSERT_EQ(testsupport::Run("md5sum " + testsupport::ShellQuote(dir.file("f")), &out), 0);
        // The tool prints 32 lower-case hex digits ahead of the file name, while SkrotMD5Tekstu
        // answers in capitals.
        std::string expected = out.substr(0, 32);
        for (char& c : expected)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(SkrotMD5Tekstu(bytes), expected);
    }
}

TEST(TextConversionsTest, AProposedFieldNameIsOneADbfHolds)
{
    // Names are cut to ten characters, and taken ones are compared without case. A number then
    // replaces the end: "Ranking_PK" and "Ranking_P1" are taken, so "Ranking_P2" is proposed. A
    // leading digit gets a "P" in front, and empty text becomes "P".
    const struct {
        const char* text;
        std::vector<std::string> taken;
        const char* want;
    } cases[] = {
        {"Ranking PKB", {}, "Ranking_PK"},
        {"  Łódź   ", {}, "Lodz"},
        {"Wynik", {"WYNIK"}, "Wynik1"},
        {"Ranking PKB", {"ranking_pk", "Ranking_P1"}, "Ranking_P2"},
        {"2024 - ocena", {}, "P2024___oc"},
        {"", {}, "P"},
        {"Żółć/gęś", {}, "Zolc_ges"},
    };
    for (const auto& c : cases) {
        const std::string name = NazwaPolaDBF(c.text, c.taken);
        EXPECT_EQ(name, c.want) << c.text;
        char32_t bad = 0;
        // The proposal must also pass the program's own name check, which ties the two functions
        // together.
        EXPECT_TRUE(SprawdzZnakiNazwy(name, bad)) << name;
        EXPECT_LE(name.size(), 10u) << name;
    }
}
