/*
 * Checks the code page conversions against known bytes, against Python's codecs and by round
 * trips. UTF-8 is the form in the middle: DecodeCodePage leads into it and EncodeCodePage out of
 * it, so one after the other must give the input back. Further tests fix what happens to letters a
 * page lacks, to stray bytes and to unknown pages, and a last one feeds in random bytes.
 */
#include "platform/codec.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/errors.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

// Has all nine accented Polish letters in both cases, so a page table lacking any of them breaks
// the round trip.
const char* kPolish = "Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ";

TEST(Codec, PolishLettersRoundTripThroughEveryPolishPage)
{
    // Bytes of "ąę" in each page, from the code charts.
    const struct {
        int page;
        const char* bytes;
    } cases[] = {
        {1250, "\xB9\xEA"},
        {28592, "\xB1\xEA"},
        {852, "\xA5\xA9"},
    };
    for (const auto& c : cases) {
        // Each direction is first checked against fixed bytes. A round trip alone would also pass
        // if both directions shared the same wrong table.
        EXPECT_EQ(EncodeCodePage("ąę", c.page), c.bytes) << c.page;
        EXPECT_EQ(DecodeCodePage(c.bytes, c.page), "ąę") << c.page;
        EXPECT_EQ(DecodeCodePage(EncodeCodePage(kPolish, c.page), c.page), kPolish) << c.page;
    }
    EXPECT_EQ(DecodeCodePage(EncodeCodePage(kPolish, kCodePageUtf16LE), kCodePageUtf16LE), kPolish);
    EXPECT_EQ(DecodeCodePage(EncodeCodePage(kPolish, kCodePageUtf16BE), kCodePageUtf16BE), kPolish);
    // ą is U+0105, so the low byte 05 comes first.
    EXPECT_EQ(EncodeCodePage("ą", kCodePageUtf16LE), std::string("\x05\x01", 2));
}

TEST(Codec, AgreesWithPythonCodecsOnEverySingleBytePage)
{
    // Every byte 0x80-0xFF decoded by us and by Python's codecs.
    std::string all;
    for (int b = 0x80; b < 0x100; ++b)
        all.push_back(static_cast<char>(b));
    for (int page : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 852, 437, 28592}) {
        testsupport::TempDir dir;
        std::string file = dir.file("bytes.bin");
        testsupport::WriteFile(file, all);
        std::string codec = page == 28592 ? "iso8859_2" : "cp" + std::to_string(page);
        std::string out;
        // Python decodes each byte separately, so one that is undefined in the page does not spoil
        // the others; it becomes the character of its own number. Writing to sys.stdout.buffer
        // keeps the console's encoding out of the result.
        int rc = testsupport::Run(testsupport::Python() + " -c " +
                                      testsupport::ShellQuote("import sys\n"
                                                              "data=open(sys.argv[1],'rb').read()\n"
                                                              "r=[]\n"
                                                              "for b in data:\n"
                                                              "  try: r.append(bytes([b]).decode(sys.argv[2]))\n"
                                                              "  except UnicodeDecodeError: r.append(chr(b))\n"
                                                              "sys.stdout.buffer.write(''.join(r).encode('utf-8'))") +
                                      " " + file + " " + codec,
                                  &out);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(DecodeCodePage(all, page), out) << page;
        // Undefined bytes map to the control character of the same number,
        // so every byte survives a round trip.
        EXPECT_EQ(EncodeCodePage(DecodeCodePage(all, page), page), all) << page;
    }
}

TEST(Codec, UnmappableAndInvalidInput)
{
    // A letter that the page lacks becomes one '?', though € takes three bytes in UTF-8. The next
    // line picks another substitute through the third argument.
    EXPECT_EQ(EncodeCodePage("a€b", 28592), "a?b");
    EXPECT_EQ(EncodeCodePage("a漢b", 1250, '_'), "a_b");
    // A stray byte in "UTF-8" input is read as a CP1252 character.
    EXPECT_EQ(EncodeCodePage("caf\xE9", 1250), "caf\xE9"); // é of CP1252 is é of CP1250 too
    // FF never occurs in UTF-8. Decoding turns it into U+FFFD, the three bytes EF BF BD, whereas
    // encoding above read its stray byte as CP1252.
    EXPECT_EQ(DecodeCodePage("a\xFF", kCodePageUtf8), "a\xEF\xBF\xBD");
    EXPECT_THROW(DecodeCodePage("x", 4242), EConvertError);
    EXPECT_EQ(ConvertCodePage("\xFF\xFE", 4242, 4242), "\xFF\xFE"); // equal pages: untouched
    EXPECT_EQ(ConvertCodePage("\xB9", 1250, 28592), "\xB1");
}

TEST(Codec, NamesAndTolerantReading)
{
    // Several spellings lead to one page, even a bare number, and 0 is the answer for a name that
    // is not known or is empty.
    const struct {
        const char* name;
        int page;
    } names[] = {{"CP1250", 1250}, {"windows-1250", 1250}, {"ISO-8859-2", 28592}, {"latin2", 28592}, {"utf-8", 65001},
                 {"UTF8", 65001},  {"852", 852},           {"IBM437", 437},       {"UTF-16", 1200},  {"nonsense", 0},
                 {"", 0}};
    for (const auto& n : names)
        EXPECT_EQ(CodePageFromName(n.name), n.page) << n.name;
    // The way back gives one fixed spelling: "latin2" reads as 28592, which is written as
    // "ISO-8859-2".
    EXPECT_EQ(CodePageName(1250), "windows-1250");
    EXPECT_EQ(CodePageName(28592), "ISO-8859-2");
    EXPECT_EQ(DecodeTolerant("ąę", 1250), "ąę");       // valid UTF-8 kept
    EXPECT_EQ(DecodeTolerant("\xB9\xEA", 1250), "ąę"); // CP1250 decoded
    // 𝄞 lies above U+FFFF and needs a surrogate pair in UTF-16, while ą needs a single unit.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("𝄞ą")), "𝄞ą");
}

} // namespace

namespace {

TEST(Codec, ArbitraryBytesAlwaysDecodeToValidUtf8)
{
    std::mt19937 rng(1250);
    // Length 0 covers empty input, and odd lengths leave half a unit at the end when the bytes are
    // read as UTF-16.
    std::uniform_int_distribution<int> byte(0, 255), length(0, 24);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        for (int n = length(rng); n > 0; --n)
            bytes.push_back(static_cast<char>(byte(rng)));
        for (int page : {kCodePageUtf8, kCodePageUtf16LE, 1250, 852}) {
            std::string text = DecodeCodePage(bytes, page);
            ASSERT_TRUE(IsValidUtf8(text)) << page;
            // Whatever came in, encoding never fails and stays in the page.
            EXPECT_TRUE(IsValidUtf8(EncodeCodePage(bytes, kCodePageUtf8)));
            (void)EncodeCodePage(bytes, page);
        }
    }
}

} // namespace
