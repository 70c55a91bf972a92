/*
 * Checks the converters that turn parameter texts into colours, numbers, flags, styles, sets,
 * units and bitmaps, and back into text. Tables of texts go through a reader together with a
 * default, and the writers' output is compared with the exact spelling that is stored. On the
 * reading side nil and unreadable text fall back to what the caller passed in; on the writing side
 * a value without a keyword throws. Each test builds its own data, so they share no state and need
 * no order.
 */
#include "kernel/params_converters.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>

#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/gis_units.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

// Red sits in the lowest byte and blue in the third, so 10:20:30, in hexadecimal 0A, 14 and 1E,
// reads as 0x1E140A. A result of 0 is turned into 0x010101, and only nil gets a zero default back
// untouched. -16777203 plus 2 to the power 32 is 0xFF00000D, the value of RENDER.
TEST(ParamsConverters, ColorReading)
{
    const struct {
        const char* text;
        // Handed to the reader as its fallback. With 0x123456 here, the result 0x010101 for BLACK
        // shows that the text was parsed and not skipped.
        TColor defaultValue;
        TColor expected;
    } cases[] = {
        {"nil", 0, 0}, // nil keeps even a black default
        {"nil", 0x123456, 0x123456},
        {"BLACK", 0x123456, 0x010101}, // black never survives reading
        {"red", 0, 0x0000FF},
        {"Navy", 0, 0x800000},
        {"RENDER", 0, 0xFF00000D},
        {"$FF00000D", 0, 0xFF00000D},
        {"-16777203", 0, 0xFF00000D}, // the marker as a signed decimal
        {"$0100000D", 0, 0xFF00000D}, // any system colour 13
        {"$00FF00", 0, 0x00FF00},
        {" 255 ", 0, 0x0000FF},
        {"0", 0x123456, 0x010101},
        {"300:0:0", 0, 0x00002C}, // each part keeps its low 8 bits
        {"10:20:30", 0, 0x1E140A},
        {"10:20:30:40", 0, 0x1E140A},  // a fourth part is ignored
        {"10:20", 0x123456, 0x123456}, // blue missing
        {"10:x:30", 0x123456, 0x123456},
        {"", 0, 0x010101}, // unreadable: the default, corrected
        {"purple-ish", 0x445566, 0x445566},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamToColor(c.text, c.defaultValue), c.expected) << c.text;
}

// Named colours are written by name and the others as $ with hexadecimal digits, without leading
// zeros: 0x010101 gives $10101. 0xFF00000D has the keyword RENDER, but its neighbour 0xFF00000E is
// written as a number.
TEST(ParamsConverters, ColorWriting)
{
    const struct {
        TColor value;
        const char* expected;
    } cases[] = {
        {0x000000, "BLACK"},  {0x010101, "$10101"},   {0x0000FF, "RED"},     {0xFFFFFF, "WHITE"},
        {0xC0C0C0, "SILVER"}, {0xFF00000D, "RENDER"}, {0x123ABC, "$123ABC"}, {0xFF00000E, "$FF00000E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToParam(c.value), c.expected);
        if (c.value != 0) { // black reads back as $010101 by design
            // An unreadable text would come back as $010101, the corrected form of default 0, so a
            // failed read cannot pass for RED or $123ABC.
            EXPECT_EQ(ParamToColor(ColorToParam(c.value), 0), c.value);
        }
    }
}

// Hexadecimal may fill all 32 bits and is then taken as signed, while a decimal has to lie between
// INT_MIN and INT_MAX. A leading blank is accepted and a trailing one is not, unlike in the colour
// reader, which takes " 255 ".
TEST(ParamsConverters, IntegerReadingAndWriting)
{
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"12", 12},
        {"+7", 7},
        {"-45", -45},
        {" 12", 12},
        {"$FF00000D", -16777203}, // hexadecimal wraps into 32 bits
        {"$ff", 255},
        {"-$10", -16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"RENDER", static_cast<std::int32_t>(0xF0000001u)},
        {"render", static_cast<std::int32_t>(0xF0000001u)},
        {"2147483648", 99}, // decimal must fit
        {"$100000000", 99},
        {"12 ", 99},
        {"1.5", 99},
        {"$", 99},
        {"", 99},
        {"nil", 99},
    };
    // None of the readable texts has the value 99, so 99 appears just where the text was refused.
    for (const auto& c : cases)
        EXPECT_EQ(ParamToInteger(c.text, 99), c.expected) << c.text;

    // The integer reader knows RENDER, but the writer gives the decimal: 0xF0000001 less 2 to the
    // power 32 is -268435455. This is a different number from the RENDER of colours, so the two
    // readers cannot be swapped.
    EXPECT_EQ(IntegerToParam(GIS_RENDER_SIZE), "-268435455");
    EXPECT_EQ(ParamToInteger(IntegerToParam(GIS_RENDER_SIZE), 0), GIS_RENDER_SIZE);
    EXPECT_EQ(IntegerToParam(-5), "-5");
}

// In the rows with a readable word the default is the opposite of the expected result, so handing
// back the default would fail. The rows nil, maybe and the empty text expect the default itself.
TEST(ParamsConverters, BooleanAndFloat)
{
    const struct {
        const char* text;
        bool defaultValue;
        bool expected;
    } booleans[] = {
        {"YES", false, true}, {"true", false, true},   {"1", false, true},
        {"no", true, false},  {"FALSE", true, false},  {"0", true, false},
        {"nil", true, true},  {"maybe", false, false}, {"", true, true},
    };
    for (const auto& c : booleans)
        EXPECT_EQ(ParamToBoolean(c.text, c.defaultValue), c.expected) << c.text;
    EXPECT_EQ(BooleanToParam(true), "YES");
    EXPECT_EQ(BooleanToParam(false), "NO");

    // Point and comma both separate decimals on reading; the writer uses the point. Text that
    // holds no number gives the default, here 7.
    EXPECT_DOUBLE_EQ(ParamToFloat("1.5", 0), 1.5);
    EXPECT_DOUBLE_EQ(ParamToFloat("1,5", 0), 1.5);
    EXPECT_DOUBLE_EQ(ParamToFloat("abc", 7), 7);
    EXPECT_DOUBLE_EQ(ParamToFloat("nil", 7), 7);
    EXPECT_DOUBLE_EQ(ParamToFloat("", 7), 7);
    EXPECT_EQ(FloatToParam(0.1), "0.1");
    // The exponent has a capital E and no plus sign. Chart values in params_test.cpp expect the
    // same spelling inside their text.
    EXPECT_EQ(FloatToParam(1.7e308), "1.7E308");
    EXPECT_DOUBLE_EQ(ParamToFloat(FloatToParam(1.7e308), 0), 1.7e308);
}

// CR LF, LF and CR are all written as a backslash and an n, and read back as CR LF, so a lone LF
// does not return byte for byte. Backslashes are doubled; without that, a literal backslash
// followed by n could not be told from a line break.
TEST(ParamsConverters, StringEscapes)
{
    const struct {
        const char* text;
        const char* escaped;
        const char* readBack;
    } cases[] = {
        {"a\r\nb", "a\\nb", "a\r\nb"},
        {"a\nb", "a\\nb", "a\r\nb"}, // a line break typed here is kept
        {"a\rb", "a\\nb", "a\r\nb"},
        {"a\n\nb", "a\\n\\nb", "a\r\n\r\nb"},
        {"C:\\data\\a.bmp", "C:\\\\data\\\\a.bmp", "C:\\data\\a.bmp"},
        {"plain", "plain", "plain"},
        {"a\\nb", "a\\\\nb", "a\\nb"}, // a literal backslash-n survives
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringToParam(c.text), c.escaped) << c.text;
        // Reads the expected text and not the writer's output, so matching errors in the two
        // directions cannot cancel out.
        EXPECT_EQ(ParamToString(c.escaped, "dflt"), c.readBack) << c.escaped;
    }
    EXPECT_EQ(ParamToString("a\\qb", ""), "a\\qb"); // unknown escape stays
    EXPECT_EQ(ParamToString("end\\", ""), "end\\"); // so does a final backslash
    EXPECT_EQ(ParamToString("nil", "dflt"), "dflt");
    // An empty text counts as no value, so an empty string comes back as empty only if the default
    // is empty too.
    EXPECT_EQ(ParamToString("", "dflt"), "dflt");
}

TEST(ParamsConverters, EnumerationKeywords)
{
    // Every keyword reads in any case and writes back; unknown text keeps
    // the default.
    const char* const pens[] = {"SOLID", "DASH", "DOT", "DASHDOT", "DASHDOTDOT", "CLEAR"};
    // The place in the array is the enumerator's number: DASHDOT, at index 3, must read as 3 and
    // be written from 3. The loops below work the same way, so moving an enumerator or adding one
    // in the middle breaks them.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ParamToPenStyle(AsciiLower(pens[i]), psDot), static_cast<TPenStyle>(i));
        EXPECT_EQ(PenStyleToParam(static_cast<TPenStyle>(i)), pens[i]);
    }
    EXPECT_EQ(ParamToPenStyle("WAVY", psDot), psDot);
    EXPECT_EQ(ParamToPenStyle("nil", psDash), psDash);

    const char* const patterns[] = {"SOLID",     "TRANSPARENT", "HORIZONTAL", "VERTICAL",
                                    "FDIAGONAL", "BDIAGONAL",   "CROSS",      "DIAGCROSS"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ParamToPattern(patterns[i], bsCross), static_cast<TBrushStyle>(i));
        EXPECT_EQ(PatternToParam(static_cast<TBrushStyle>(i)), patterns[i]);
    }
    const char* const markers[] = {"BOX",        "CIRCLE",       "CROSS",        "DIAGCROSS",
                                   "TRIANGLEUP", "TRIANGLEDOWN", "TRIANGLELEFT", "TRIANGLERIGHT"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ParamToMarkerStyle(markers[i], gisMarkerStyleCross), static_cast<TGIS_MarkerStyle>(i));
        EXPECT_EQ(MarkerStyleToParam(static_cast<TGIS_MarkerStyle>(i)), markers[i]);
    }
    const char* const alignments[] = {"SINGLE", "LEFTJUSTIFY", "CENTER", "RIGHTJUSTIFY", "FOLLOW"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ParamToLabelAlignment(alignments[i], gisLabelAlignmentCenter), static_cast<TGIS_LabelAlignment>(i));
        EXPECT_EQ(LabelAlignmentToParam(static_cast<TGIS_LabelAlignment>(i)), alignments[i]);
    }
    EXPECT_EQ(ParamToChartStyle("bar", gisChartStylePie), gisChartStyleBar);
    EXPECT_EQ(ParamToChartStyle("donut", gisChartStyleBar), gisChartStyleBar);
    EXPECT_EQ(ChartStyleToParam(gisChartStylePie), "PIE");
    // The dormant keyword keeps the spelling stored files carry.
    EXPECT_EQ(ParamToDormantMode("AGRESSIVE", gisDormantOff), gisDormantAggressive);
    // The usual spelling is no alias and falls back to the default. If the keyword were respelled,
    // files that carry AGRESSIVE would lose their mode in the same way.
    EXPECT_EQ(ParamToDormantMode("AGGRESSIVE", gisDormantOff), gisDormantOff);
    EXPECT_EQ(DormantModeToParam(gisDormantAggressive), "AGRESSIVE");
    EXPECT_EQ(DormantModeToParam(gisDormantStandard), "STANDARD");
}

// Readers forgive unknown text, but writers throw on a value that has no keyword, so no invented
// word can reach a file.
TEST(ParamsConverters, WritersRejectValuesWithoutKeyword)
{
    // Gives true for an EAssertionFailed with exactly this text and false when the call returns.
    // An exception of another type is not caught here and fails the test.
    const auto unsupported = [](auto&& write) {
        try {
            write();
        } catch (const EAssertionFailed& e) {
            return std::string(e.what()) == "Unsupported Case";
        }
        return false;
    };
    // psInsideFrame is a named pen style that none of the six pen keywords stands for.
    EXPECT_TRUE(unsupported([] { PenStyleToParam(psInsideFrame); }));
    // Patterns run from 0 to 7, so 8 is the first value past the end. The alignment check below
    // uses -1 to try the lower end as well.
    EXPECT_TRUE(unsupported([] { PatternToParam(static_cast<TBrushStyle>(8)); }));
    EXPECT_TRUE(unsupported([] { MarkerStyleToParam(static_cast<TGIS_MarkerStyle>(8)); }));
    EXPECT_TRUE(unsupported([] { LabelAlignmentToParam(static_cast<TGIS_LabelAlignment>(-1)); }));
    EXPECT_TRUE(unsupported([] { ChartStyleToParam(static_cast<TGIS_ChartStyle>(2)); }));
    EXPECT_TRUE(unsupported([] { DormantModeToParam(static_cast<TGIS_DormantMode>(3)); }));
}

// A set is a bit mask from UPLEFT at bit 0 to FLOW at bit 9, so UPLEFT:FLOW is 0x0001 + 0x0200 =
// 0x0201. Parts apply from left to right. ANY sets 0x01FE, which lacks UPLEFT, so ANY:UPLEFT adds
// it and gives 0x01FF. One unknown or empty part drops the whole text for the default 0x0080.
TEST(ParamsConverters, LabelPositionSets)
{
    const TGIS_LabelPositions dflt{gisLabelPositionDownCenter};
    const struct {
        const char* text;
        std::uint16_t bits;
    } cases[] = {
        {"UPLEFT:FLOW", 0x0201},     {"upright", 0x0004},    {"ANY", 0x01FE},
        {"ANY:UPLEFT", 0x01FF},      {"UPLEFT:ANY", 0x01FE}, // ANY replaces what came before
        {"UPLEFT:", 0x0080},                                 // the empty last part gives the default
        {"UPLEFT:SIDEWAYS", 0x0080}, {"", 0x0080},           {"nil", 0x0080},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamToLabelPosition(c.text, dflt).ToBits(), c.bits) << c.text;

    // The writer lists positions in bit order and does not shorten them to ANY.
    EXPECT_EQ(LabelPositionToParam(TGIS_LabelPositions::FromBits(0x01FF)),
              "UPLEFT:UPCENTER:UPRIGHT:MIDDLELEFT:MIDDLECENTER:MIDDLERIGHT:DOWNLEFT:DOWNCENTER:DOWNRIGHT");
    EXPECT_EQ(LabelPositionToParam(TGIS_LabelPositions::FromBits(0x0201)), "UPLEFT:FLOW");
    // The empty set becomes an empty text, which the reader turns into the default and not into an
    // empty set.
    EXPECT_EQ(LabelPositionToParam(TGIS_LabelPositions()), "");
}

// NORMAL clears the styles gathered so far and later parts add to that, so order matters:
// BOLD:NORMAL is 0 and NORMAL:ITALIC is italic. An unknown part discards the styles already read,
// and BOLD:HEAVY gives the default.
TEST(ParamsConverters, FontStyleSets)
{
    const TFontStyles dflt = fsUnderline;
    const struct {
        const char* text;
        TFontStyles expected;
    } cases[] = {
        {"BOLD:ITALIC", fsBold | fsItalic},
        {"bold:strikeout", fsBold | fsStrikeOut},
        {"BOLD:NORMAL", 0},
        {"NORMAL:ITALIC", fsItalic},
        {"BOLD:HEAVY", dflt},
        {"BOLD:", dflt},
        {"", dflt},
        {"nil", dflt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamToFontStyle(c.text, dflt), c.expected) << c.text;
    // No style has a word of its own. An empty text would read back as the default instead of 0.
    EXPECT_EQ(FontStyleToParam(0), "NORMAL");
    EXPECT_EQ(FontStyleToParam(fsStrikeOut | fsBold), "BOLD:STRIKEOUT");
    EXPECT_EQ(FontStyleToParam(fsBold | fsItalic | fsUnderline | fsStrikeOut), "BOLD:ITALIC:UNDERLINE:STRIKEOUT");
}

// A charset is read from a keyword in any case or from its number; 204 passes through as it is.
TEST(ParamsConverters, Charsets)
{
    EXPECT_EQ(ParamToCharset("EASTEUROPE", 1), 238);
    EXPECT_EQ(ParamToCharset("easteurope", 1), 238);
    EXPECT_EQ(ParamToCharset("204", 1), 204);
    EXPECT_EQ(ParamToCharset("OEM", 1), 255);
    EXPECT_EQ(ParamToCharset("nil", 7), 7);
    EXPECT_EQ(ParamToCharset("KLINGON", 7), 7);
}

// Units are stored as a keyword or as a bare factor whose sign tells the kind: negative for
// angular, positive for linear.
TEST(ParamsConverters, Units)
{
    const struct {
        const char* keyword;
        TGIS_UnitsType type;
    } keywords[] = {
        {"METER", gisUnitsTypeMeter},
        {"FOOTUS", gisUnitsTypeFootUS},
        {"LINKSERAS", gisUnitsTypeLinkSears}, // the stored spelling, both ways
        {"CHAINSEARS", gisUnitsTypeChainSears},
        {"MILENAUTICAL", gisUnitsTypeMileNautical},
        {"DEGREEDECIMAL", gisUnitsTypeDegreeDecimal},
        {"GRAD", gisUnitsTypeGrad},
    };
    for (const auto& k : keywords) {
        TGIS_Units units;
        ParamToUnits(k.keyword, units);
        EXPECT_EQ(units.UnitsType(), k.type) << k.keyword;
        EXPECT_EQ(units.Factor(), GisUnitsFactor(k.type)) << k.keyword;
        EXPECT_EQ(UnitsToParam(units), k.keyword);
    }

    // Starting from feet shows that these texts leave the units as they were, where a reset would
    // lose them. 0 is treated like unreadable text. The reader returns a reference to the object
    // it was given.
    for (const char* unchanged : {"nil", "", "0", "abc"}) {
        TGIS_Units units(gisUnitsTypeFoot);
        EXPECT_EQ(&ParamToUnits(unchanged, units), &units);
        EXPECT_EQ(units.UnitsType(), gisUnitsTypeFoot) << unchanged;
    }

    TGIS_Units angular;
    // The minus sign picks the angular type and is not kept in the factor, which is positive; the
    // writer puts it back. The number is one degree in radians.
    ParamToUnits("-0.0174532925199433", angular);
    EXPECT_EQ(angular.UnitsType(), gisUnitsTypeAngular);
    EXPECT_DOUBLE_EQ(static_cast<double>(angular.Factor()), 0.0174532925199433);
    EXPECT_EQ(UnitsToParam(angular), "-0.0174532925199433");

    TGIS_Units linear;
    ParamToUnits("0,3048", linear);
    EXPECT_EQ(linear.UnitsType(), gisUnitsTypeLinear);
    EXPECT_EQ(UnitsToParam(linear), "0.3048");

    EXPECT_EQ(UnitsToParam(TGIS_Units()), "");
}

TEST(ParamsConverters, Bitmaps)
{
    testsupport::TempDir dir;
    const std::string png = dir.file("dot.png");
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(png)));

    // With no default to fall back on, a result other than null must come from the file.
    std::unique_ptr<TGIS_Bitmap> loaded = ParamToBitmap(png, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Width(), 3);
    EXPECT_EQ(loaded->FileName(), png);

    // A missing file, nil or an empty text give a copy of the default.
    for (const std::string& text : {dir.file("missing.png"), std::string("nil"), std::string()}) {
        // The caller keeps the default, and the result is a separate object with the same file
        // name. Without a default the same texts give null.
        std::unique_ptr<TGIS_Bitmap> copy = ParamToBitmap(text, loaded.get());
        ASSERT_NE(copy, nullptr) << text;
        EXPECT_NE(copy.get(), loaded.get());
        EXPECT_EQ(copy->FileName(), png);
        EXPECT_EQ(ParamToBitmap(text, nullptr), nullptr);
    }
}

} // namespace
