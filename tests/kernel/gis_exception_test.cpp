/*
 * Checks how a name and an integer are put into the numbered error texts, how an exception takes
 * its text, and how a provider can translate the messages. The texts live in global variables, so
 * a test that changes one has to restore it, by assignment or by a reload without a provider, or
 * later tests would read the changed text. The formatter is tried with a table of exact results
 * and then with random texts.
 */
#include "kernel/gis_exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "kernel/gis_messages.h"

namespace {

TEST(GisException, EveryNumberedMessageFormatsWithNameAndInteger)
{
    // Each numbered message: the directives it holds decide what must appear.
    int numbered = 0;
    // The numbers have gaps: an unused one gives an empty text and is skipped. The total after the
    // loop catches a message that disappears or is added.
    for (int number = 1; number <= 248; ++number) {
        const std::string& text = GisErrorText(number);
        if (text.empty())
            continue;
        ++numbered;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%04d ", number);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EGIS_Exception e(number, "NAME", 77);
        std::string msg = e.what();
        bool hasS = text.find("%s") != std::string::npos;
        bool hasD = text.find("%d") != std::string::npos;
        if (number == 6) {
            EXPECT_EQ(msg, text); // the lone trailing '%' keeps it raw
            continue;
        }
        EXPECT_EQ(msg.find('%'), std::string::npos) << msg;
        // Comparing two booleans fails in both directions: when a directive is not filled in, and
        // when the name turns up in a text that never asked for it.
        EXPECT_EQ(msg.find("NAME") != std::string::npos, hasS) << msg;
        EXPECT_EQ(msg.find("77") != std::string::npos, hasD) << msg;
        EXPECT_EQ(e.Name(), "NAME");
        EXPECT_EQ(e.Value(), 77);
    }
    EXPECT_EQ(numbered, 72);
}

TEST(GisException, FormatterTable)
{
    // A text that does not fit the arguments comes back whole, without an exception. Index 0 is
    // the name and 1 the value: for "ab" and 255, %1:.4d gives 0255, %1:x gives FF and %0:.1s cuts
    // the name to a.
    const struct {
        const char* text;
        const char* name;
        int value;
        const char* expected;
    } cases[] = {
        {"0030 Error during mapping file \"%s\" (code %d)", "a.shp", 5,
         "0030 Error during mapping file \"a.shp\" (code 5)"},
        {"0040 Error in geometry data", "x", 1, "0040 Error in geometry data"},
        {"0006 Improper call of the method (bad parameters?) %", "x", 1,
         "0006 Improper call of the method (bad parameters?) %"},
        {"0225 Zone \"%s%d\" out of scope", "N", 34, "0225 Zone \"N34\" out of scope"},
        {"100%% of %s", "all", 0, "100% of all"},
        {"%d before %s", "n", 3, "%d before %s"}, // wrong order: stays raw
        {"%s and %s", "n", 3, "%s and %s"},       // two names for one name
        {"%s %d %d", "n", 3, "%s %d %d"},         // more directives than arguments
        {"%f", "n", 3, "%f"},                     // a directive of another kind
        {"%1:d then %0:s", "n", 3, "3 then n"},   // explicit indexes
        {"[%-4s][%4d]", "ab", 255, "[ab  ][ 255]"},
        {"[%1:.4d][%1:x][%0:.1s]", "ab", 255, "[0255][FF][a]"},
        {"name %s with %%s inside", "%s%d", 1, "name %s%d with %s inside"}, // a name is never re-read
        {"%", "n", 1, "%"},
        {"%5", "n", 1, "%5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GisFormatMessage(c.text, c.name, c.value), c.expected) << c.text;
}

TEST(GisException, ReadsTheVariableAtTheMomentOfUse)
{
    std::string saved = GIS_RS_ERR_FILEREAD;
    GIS_RS_ERR_FILEREAD = "Błąd odczytu \"%s\" (%d)";
    EXPECT_STREQ(EGIS_Exception(31, "f", 2).what(), "Błąd odczytu \"f\" (2)");
    GIS_RS_ERR_FILEREAD = saved;
    // Given a text in place of a number, the exception formats that text directly.
    EXPECT_STREQ(EGIS_Exception(GIS_RS_ERR_FILEREAD, "f", 2).what(), "0031 Error during reading file \"f\" (code 2)");
    // A number without a message yields just its four digits.
    EXPECT_STREQ(EGIS_Exception(999, "f", 2).what(), "0999");
    // Caught as the common base of all program errors.
    try {
        throw EGIS_Exception(GIS_RS_ERR_GEOMETRY, "", 0);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "0040 Error in geometry data");
    }
}

TEST(GisMessages, LocalizeReloadsInTableOrderAndNotifies)
{
    std::vector<std::string> seen;
    int notified = 0;
    // Adds 100, so a call to the cleared subscription would show in the sum, which must be 1 after
    // the first reload.
    static int hundred = 100;
    GisLocalizedNotification().Add([&](void* data) { notified += *static_cast<int*>(data); }, &hundred);
    GisLocalizedNotification().Clear(); // a cleared subscription is never called
    int one = 1;
    GisLocalizedNotification().Add([&](void* data) { notified += *static_cast<int*>(data); }, &one);

    // A provider that changes nothing still notifies.
    GisLocalizeMessages([&](void*, std::string&, const std::string& id) { seen.push_back(id); }, nullptr);
    EXPECT_EQ(notified, 1);
    ASSERT_GE(seen.size(), 100u);
    EXPECT_EQ(seen, GisMessageIdentifiers());
    EXPECT_EQ(seen[0], "GIS_RS_CHARSET");
    EXPECT_EQ(seen[1], "GIS_RS_NOT_IMPLEMENTED");
    EXPECT_EQ(seen[2], "GIS_RS_SHOULD_NOT_BE_CALLED");
    // An identifier that was not seen gives seen.size(), so a missing LAYERMISSED fails the order
    // check below.
    auto pos = [&](const char* id) { return std::find(seen.begin(), seen.end(), id) - seen.begin(); };
    EXPECT_LT(pos("GIS_RS_ERR_LAYERMISSED"), pos("GIS_RS_ERR_LAYERSQLERROR"));
    EXPECT_EQ(pos("GIS_RS_ERR_LAYERBADEXTENT"), pos("GIS_RS_ERR_LAYERSQLERROR") + 1);
    EXPECT_EQ(GIS_RS_ERR_GEOMETRY, "0040 Error in geometry data");

    // A provider that translates; then the defaults come back without one.
    GisLocalizeMessages(
        [](void* data, std::string& text, const std::string& id) {
            // The provider gets the default text by reference; leaving it alone keeps the default,
            // as BUSY_SAVE shows.
            if (id == "GIS_RS_BUSY_PAINT")
                text = static_cast<const char*>(data);
        },
        const_cast<char*>("Rysowanie"));
    EXPECT_EQ(GIS_RS_BUSY_PAINT, "Rysowanie");
    EXPECT_EQ(GIS_RS_BUSY_SAVE, "Saving \"%s\"");
    GisLocalizeMessages();
    EXPECT_EQ(GIS_RS_BUSY_PAINT, "Painting");
    // One notification for each of the three reloads so far, with or without a provider.
    EXPECT_EQ(notified, 3);
    // The subscription refers to locals of this test, so it must go before they do.
    GisLocalizedNotification().Clear();

    EXPECT_EQ(GisResourceCharset(), 1);
    GIS_RS_CHARSET = "EASTEUROPE";
    EXPECT_EQ(GisResourceCharset(), 238);
    GIS_RS_CHARSET = "Klingon";
    EXPECT_EQ(GisResourceCharset(), 1);
    // Restores the charset name for the tests that follow.
    GisLocalizeMessages();
}

TEST(GisMessages, FreeObjectClearsTheOwner)
{
    auto p = std::make_unique<int>(5);
    GisFreeObject(p);
    EXPECT_EQ(p, nullptr);
    GisFreeObject(p); // an empty owner is left alone
    EXPECT_EQ(p, nullptr);
}

} // namespace

namespace {

TEST(GisException, FormatterSurvivesArbitraryTexts)
{
    // Translations are outside input: no text may crash the formatter, and
    // a text without '%' always comes back as it is.
    const char alphabet[] = "%%%sdux:-.0123456789 ab*";
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 rng(102);
    // sizeof counts the closing zero, so the last usable index is two less. The repeated % in the
    // alphabet makes directives frequent, and length 0 includes the empty text.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2), length(0, 16);
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        for (size_t n = length(rng); n > 0; --n)
            text.push_back(alphabet[pick(rng)]);
        std::string out = GisFormatMessage(text, "NAME", -12);
        if (text.find('%') == std::string::npos) {
            EXPECT_EQ(out, text);
        }
    }
}

} // namespace
