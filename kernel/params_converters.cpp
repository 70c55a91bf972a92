/*
 * Converts rendering parameters between the text held in configuration files and typed values,
 * mostly as pairs of a ParamTo reader and a ToParam writer. Readers take a default and fall back
 * to it when the text is GIS_PARAM_NIL or cannot be understood, so bad input does not raise an
 * error from the parsing code here; the units reader instead leaves the object it was given
 * unchanged. Writers of enumerated values throw EAssertionFailed for a value that has no keyword.
 * Fixed keyword tables serve both directions, and lists such as label positions, font styles and
 * r:g:b colours are cut at ':' by ParamSplit. The functions keep no state between calls.
 */
#include "kernel/params_converters.h"

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/bitmap.h"
#include "kernel/gis_codepage.h"
#include "kernel/gis_numbers.h"
#include "kernel/gis_units.h"
#include "kernel/symbols.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {

constexpr const char* kUnsupportedCase = "Unsupported Case";

// An exact comparison, unlike the keyword lookups, which go through AsciiSameText.
bool IsNil(std::string_view text) { return text == GIS_PARAM_NIL; }

// Keyword tables in ordinal order; a reader finds the ordinal of a keyword,
// a writer the keyword of an ordinal.
template <std::size_t N>
int FindKeyword(const char* const (&table)[N], std::string_view text)
{
    // A linear scan that returns the array index, which callers cast straight to an enum value or
    // use as a bit number. Reordering a table or inserting in its middle therefore changes what
    // existing files mean.
    for (std::size_t i = 0; i < N; ++i)
        if (AsciiSameText(table[i], text))
            return static_cast<int>(i);
    return -1;
}

// Nil text needs no test of its own here: like any word missing from the table it gives the
// default.
template <class E, std::size_t N>
E ReadKeyword(const char* const (&table)[N], std::string_view text, E defaultValue)
{
    const int i = FindKeyword(table, text);
    return i < 0 ? defaultValue : static_cast<E>(i);
}

template <std::size_t N>
std::string KeywordOf(const char* const (&table)[N], int ordinal)
{
    // The negative test must come first, because the cast to size_t would turn -1 into a huge
    // number. Throwing keeps an unknown value from being written as some other keyword.
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= N)
        throw EAssertionFailed(kUnsupportedCase);
    return table[ordinal];
}

// Indexed by the enum's ordinal: entry i must be the keyword of the value whose integer is i.
const char* const kPenStyles[] = {"SOLID", "DASH", "DOT", "DASHDOT", "DASHDOTDOT", "CLEAR"};
const char* const kPatterns[] = {"SOLID",     "TRANSPARENT", "HORIZONTAL", "VERTICAL",
                                 "FDIAGONAL", "BDIAGONAL",   "CROSS",      "DIAGCROSS"};
const char* const kMarkerStyles[] = {"BOX",        "CIRCLE",       "CROSS",        "DIAGCROSS",
                                     "TRIANGLEUP", "TRIANGLEDOWN", "TRIANGLELEFT", "TRIANGLERIGHT"};
const char* const kLabelAlignments[] = {"SINGLE", "LEFTJUSTIFY", "CENTER", "RIGHTJUSTIFY", "FOLLOW"};
// The index is also the bit number in a position set: UPLEFT is bit 0, UPRIGHT bit 2 and FLOW bit
// 9.
const char* const kLabelPositions[] = {"UPLEFT",      "UPCENTER", "UPRIGHT",    "MIDDLELEFT", "MIDDLECENTER",
                                       "MIDDLERIGHT", "DOWNLEFT", "DOWNCENTER", "DOWNRIGHT",  "FLOW"};
const char* const kChartStyles[] = {"PIE", "BAR"};
// "AGRESSIVE" is the spelling files have always carried.
const char* const kDormantModes[] = {"OFF", "STANDARD", "AGRESSIVE"};
// Bit values 1, 2, 4, 8 in this order.
const char* const kFontStyles[] = {"BOLD", "ITALIC", "UNDERLINE", "STRIKEOUT"};

struct ColorKeyword {
    const char* name;
    TColor value;
};
// Values carry red in the low byte and blue in the third, so RED is 0x0000FF and BLUE is 0xFF0000.
// The table is searched by name when reading and by value when writing.
const ColorKeyword kColors[] = {
    {"BLACK", 0x000000},  {"MAROON", 0x000080},         {"GREEN", 0x008000}, {"OLIVE", 0x008080},   {"NAVY", 0x800000},
    {"PURPLE", 0x800080}, {"TEAL", 0x808000},           {"GRAY", 0x808080},  {"SILVER", 0xC0C0C0},  {"RED", 0x0000FF},
    {"LIME", 0x00FF00},   {"YELLOW", 0x00FFFF},         {"BLUE", 0xFF0000},  {"FUCHSIA", 0xFF00FF}, {"AQUA", 0xFFFF00},
    {"WHITE", 0xFFFFFF},  {"RENDER", GIS_RENDER_COLOR},
};

// Pairs each keyword with its type explicitly, so the order of the units table carries no meaning,
// unlike the ordinal tables above.
struct UnitsKeyword {
    const char* name;
    TGIS_UnitsType type;
};
// "LINKSERAS" is the spelling files have always carried for Sears links.
const UnitsKeyword kUnits[] = {
    {"METER", gisUnitsTypeMeter},
    {"KILOMETER", gisUnitsTypeKilometer},
    {"FOOT", gisUnitsTypeFoot},
    {"FOOTUS", gisUnitsTypeFootUS},
    {"FOOTMODIFIEDAMERICAN", gisUnitsTypeFootModifiedAmerican},
    {"FOOTCLARKES", gisUnitsTypeFootClarkes},
    {"FOOTINDIAN", gisUnitsTypeFootIndian},
    {"LINK", gisUnitsTypeLink},
    {"LINKBENOIT", gisUnitsTypeLinkBenoit},
    {"LINKSERAS", gisUnitsTypeLinkSears},
    {"CHAINBENOIT", gisUnitsTypeChainBenoit},
    {"CHAINSEARS", gisUnitsTypeChainSears},
    {"YARDINDIAN", gisUnitsTypeYardIndian},
    {"YARDSEARS", gisUnitsTypeYardSears},
    {"FATHOM", gisUnitsTypeFathom},
    {"MILENAUTICAL", gisUnitsTypeMileNautical},
    {"RADIAN", gisUnitsTypeRadian},
    {"DEGREEDECIMAL", gisUnitsTypeDegreeDecimal},
    {"MINUTEDECIMAL", gisUnitsTypeMinuteDecimal},
    {"SECONDDECIMAL", gisUnitsTypeSecondDecimal},
    {"GON", gisUnitsTypeGon},
    {"GRAD", gisUnitsTypeGrad},
};

} // namespace

// Gives at least one part: empty text yields one empty part and "a::b" yields "a", "" and "b". The
// parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> ParamSplit(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

// Accepts leading spaces, one optional sign, then decimal digits or '$' with hexadecimal digits;
// anything after the digits, even a space, makes it fail. The value is written only on success, so
// a caller may leave it uninitialised and test the result first.
bool GisTryStrToInt(std::string_view text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Rejects empty text, blanks and a lone sign, and makes the read of the next character valid.
    if (i >= text.size())
        return false;
    std::uint64_t magnitude = 0;
    if (text[i] == '$') {
        ++i;
        if (i >= text.size())
            return false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so the magnitude never exceeds 32 bits before the next
            // multiplication and the 64-bit sum cannot overflow. Leading zeros are harmless, since
            // the value is limited and not the length.
            if (magnitude > 0xFFFFFFFFull)
                return false;
        }
        // Hexadecimal fills all 32 bits, so "$FF00000D" wraps to a negative.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Negates in unsigned arithmetic, where wrapping is defined: "-$1" becomes 0xFFFFFFFF,
        // which is -1.
        if (negative)
            bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Lets 2147483648 through at this point, because it is valid with a minus sign; the check
        // after the loop refuses it without one.
        if (magnitude > 0x80000000ull)
            return false;
    }
    if (!negative && magnitude > 0x7FFFFFFFull)
        return false;
    // The negation is done in 64 bits because 2147483648 has no positive 32-bit form.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

// Text outside the six accepted spellings, nil and empty included, gives the default.
bool ParamToBoolean(std::string_view text, bool defaultValue)
{
    if (AsciiSameText(text, "YES") || AsciiSameText(text, "TRUE") || text == "1")
        return true;
    if (AsciiSameText(text, "NO") || AsciiSameText(text, "FALSE") || text == "0")
        return false;
    return defaultValue;
}

std::string BooleanToParam(bool value) { return value ? "YES" : "NO"; }

std::int32_t ParamToInteger(std::string_view text, std::int32_t defaultValue)
{
    if (IsNil(text))
        return defaultValue;
    // The keyword stands for the marker GIS_RENDER_SIZE; it has to be tested before the number
    // parser, which would reject the word.
    if (AsciiSameText(text, "RENDER"))
        return GIS_RENDER_SIZE;
    std::int32_t value;
    // Empty text also ends here with the default, since the parser refuses it.
    return GisTryStrToInt(text, value) ? value : defaultValue;
}

std::string IntegerToParam(std::int32_t value) { return std::to_string(value); }

double ParamToFloat(std::string_view text, double defaultValue)
{
    if (IsNil(text) || text.empty())
        return defaultValue;
    double value;
    return GisTryStrToFloat(text, value) ? value : defaultValue;
}

std::string FloatToParam(double value) { return GisFloatToStr(value); }

// Undoes StringToParam: backslash-n becomes a CR LF pair and a doubled backslash becomes one. Nil
// and empty text both give the default, so an empty string cannot be read as a value of its own.
std::string ParamToString(std::string_view text, const std::string& defaultValue)
{
    if (IsNil(text) || text.empty())
        return defaultValue;
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash before any other character, or at the very end, is kept as it is. Both
        // escapes skip their second character, so in a doubled backslash followed by n the n stays
        // a letter and no line break appears.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                result += "\r\n";
                ++i;
                continue;
            }
            if (next == '\\') {
                result += '\\';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// Puts the text on one line. CR LF, a lone CR and a lone LF each become a single backslash-n, so
// after reading back every break is CR LF whatever it was before.
std::string StringToParam(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            result += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            // A lone line feed is the line break typed on this system.
            result += "\\n";
        } else if (c == '\\') {
            // Doubling is what keeps a backslash that happens to stand before an n from being read
            // back as a line break.
            result += "\\\\";
        } else {
            result += c;
        }
    }
    return result;
}

// Tries a colour keyword, then a single number, then r:g:b. Nil returns the default untouched,
// while every other result, the default included, passes through GisNonZeroColor.
TColor ParamToColor(std::string_view text, TColor defaultValue)
{
    if (IsNil(text))
        return defaultValue;
    for (const ColorKeyword& k : kColors)
        if (AsciiSameText(k.name, text))
            return GisNonZeroColor(k.value);

    // Only text without a colon can be a single number. If it fails to parse, it falls through to
    // the split, which finds one part and returns the default.
    if (text.find(':') == std::string_view::npos) {
        std::int32_t number;
        if (GisTryStrToInt(TrimView(text), number)) {
            TColor color = static_cast<TColor>(number);
            // A system colour number 13 in any encoding is the renderer marker.
            if ((color & 0xFF000000u) != 0 && (color & 0x00FFFFFFu) == 13)
                color = GIS_RENDER_COLOR;
            return GisNonZeroColor(color);
        }
    }

    // r:g:b, each part keeping its low 8 bits; a fourth part is ignored.
    const std::vector<std::string_view> parts = ParamSplit(text);
    if (parts.size() < 3)
        return GisNonZeroColor(defaultValue);
    TColor color = 0;
    for (int i = 0; i < 3; ++i) {
        std::int32_t number;
        if (!GisTryStrToInt(parts[static_cast<std::size_t>(i)], number))
            return GisNonZeroColor(defaultValue);
        // The first part lands in the low byte: "255:128:0" gives 0xFF, then 0x8000, together
        // 0x0080FF. A part of 300 keeps 300 & 0xFF, which is 44.
        color |= (static_cast<TColor>(number) & 0xFFu) << (8 * i);
    }
    return GisNonZeroColor(color);
}

std::string ColorToParam(TColor value)
{
    // Only an exact value gets a keyword: 0x0000FF is written as "RED", but 0x010101 is not in the
    // table and becomes "$10101".
    for (const ColorKeyword& k : kColors)
        if (k.value == value)
            return k.name;
    static const char* const hex = "0123456789ABCDEF";
    std::string digits;
    TColor v = value;
    // Takes the lowest hexadecimal digit first and inserts it in front, so no leading zeros are
    // written. The reader accepts the '$' form at any length up to 32 bits.
    do {
        digits.insert(digits.begin(), hex[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "$" + digits;
}

TPenStyle ParamToPenStyle(std::string_view text, TPenStyle defaultValue)
{
    return ReadKeyword(kPenStyles, text, defaultValue);
}

std::string PenStyleToParam(TPenStyle value) { return KeywordOf(kPenStyles, static_cast<int>(value)); }

TBrushStyle ParamToPattern(std::string_view text, TBrushStyle defaultValue)
{
    return ReadKeyword(kPatterns, text, defaultValue);
}

std::string PatternToParam(TBrushStyle value) { return KeywordOf(kPatterns, static_cast<int>(value)); }

TGIS_MarkerStyle ParamToMarkerStyle(std::string_view text, TGIS_MarkerStyle defaultValue)
{
    return ReadKeyword(kMarkerStyles, text, defaultValue);
}

std::string MarkerStyleToParam(TGIS_MarkerStyle value) { return KeywordOf(kMarkerStyles, static_cast<int>(value)); }

TGIS_LabelAlignment ParamToLabelAlignment(std::string_view text, TGIS_LabelAlignment defaultValue)
{
    return ReadKeyword(kLabelAlignments, text, defaultValue);
}

std::string LabelAlignmentToParam(TGIS_LabelAlignment value)
{
    return KeywordOf(kLabelAlignments, static_cast<int>(value));
}

// Parts are applied from left to right. A known position is added, while "ANY" or an unknown word
// replaces everything gathered so far: "ANY:FLOW" keeps FLOW, but "FLOW:ANY" drops it. Empty text
// is one unknown part and gives the default.
TGIS_LabelPositions ParamToLabelPosition(std::string_view text, TGIS_LabelPositions defaultValue)
{
    if (IsNil(text))
        return defaultValue;
    // Every position but UpLeft and Flow.
    constexpr std::uint16_t kAny = 0x01FE;
    TGIS_LabelPositions result;
    for (std::string_view part : ParamSplit(text)) {
        const int i = FindKeyword(kLabelPositions, part);
        if (i >= 0)
            result.Include(static_cast<TGIS_LabelPosition>(i));
        else if (AsciiSameText(part, "ANY"))
            result = TGIS_LabelPositions::FromBits(kAny);
        else
            result = defaultValue;
    }
    return result;
}

// Lists positions in table order, not in the order they were once read. An empty set gives empty
// text.
std::string LabelPositionToParam(TGIS_LabelPositions value)
{
    std::string result;
    for (int i = 0; i < static_cast<int>(std::size(kLabelPositions)); ++i) {
        if (!value.Contains(static_cast<TGIS_LabelPosition>(i)))
            continue;
        if (!result.empty())
            result += ':';
        result += kLabelPositions[i];
    }
    return result;
}

TGIS_ChartStyle ParamToChartStyle(std::string_view text, TGIS_ChartStyle defaultValue)
{
    return ReadKeyword(kChartStyles, text, defaultValue);
}

std::string ChartStyleToParam(TGIS_ChartStyle value) { return KeywordOf(kChartStyles, static_cast<int>(value)); }

TGIS_DormantMode ParamToDormantMode(std::string_view text, TGIS_DormantMode defaultValue)
{
    return ReadKeyword(kDormantModes, text, defaultValue);
}

std::string DormantModeToParam(TGIS_DormantMode value) { return KeywordOf(kDormantModes, static_cast<int>(value)); }

// Combines keywords as bits: "BOLD:UNDERLINE" gives 1 | 4 = 5. "NORMAL" clears the parts before
// it, so "BOLD:NORMAL:ITALIC" leaves only italic, and an unknown word puts the default in their
// place.
TFontStyles ParamToFontStyle(std::string_view text, TFontStyles defaultValue)
{
    if (IsNil(text))
        return defaultValue;
    TFontStyles result = 0;
    for (std::string_view part : ParamSplit(text)) {
        const int i = FindKeyword(kFontStyles, part);
        if (i >= 0)
            result = static_cast<TFontStyles>(result | (1u << i));
        else if (AsciiSameText(part, "NORMAL"))
            result = 0;
        else
            result = defaultValue;
    }
    return result;
}

std::string FontStyleToParam(TFontStyles value)
{
    std::string result;
    // Looks only at the four bits that have keywords; a value with none of them set is written as
    // "NORMAL".
    for (int i = 0; i < static_cast<int>(std::size(kFontStyles)); ++i) {
        if ((value & (1u << i)) == 0)
            continue;
        if (!result.empty())
            result += ':';
        result += kFontStyles[i];
    }
    return result.empty() ? "NORMAL" : result;
}

std::uint8_t ParamToCharset(std::string_view text, std::uint8_t defaultValue)
{
    return static_cast<std::uint8_t>(GisCharsetFromName(text, defaultValue));
}

// The result is a new bitmap owned by the caller, or null. The default is copied and not handed
// on, so the caller's own bitmap stays separate from the result.
std::unique_ptr<TGIS_Bitmap> ParamToBitmap(std::string_view text, const TGIS_Bitmap* defaultValue)
{
    if (!IsNil(text) && !text.empty()) {
        auto bitmap = std::make_unique<TGIS_Bitmap>();
        try {
            bitmap->LoadFromFile(std::string(text));
            return bitmap;
        } catch (const std::exception&) {
            // An unreadable picture keeps the current one.
        }
    }
    if (defaultValue == nullptr)
        return nullptr;
    auto copy = std::make_unique<TGIS_Bitmap>();
    copy->Assign(*defaultValue);
    return copy;
}

std::shared_ptr<TGIS_SymbolAbstract> ParamToSymbol(std::string_view text,
                                                   std::shared_ptr<TGIS_SymbolAbstract> defaultValue)
{
    // Nil and empty differ here: nil keeps the current symbol, while empty text removes it by
    // returning null.
    if (IsNil(text))
        return defaultValue;
    if (text.empty())
        return nullptr;
    return GisSymbolList().GetSymbol(std::string(text));
}

// Changes the given units in place and returns the same object. The text is a unit keyword or a
// custom factor whose sign selects the kind: "0.5" sets a linear unit of 0.5, "-0.5" an angular
// unit of 0.5.
TGIS_Units& ParamToUnits(std::string_view text, TGIS_Units& units)
{
    if (IsNil(text) || text.empty())
        return units;
    for (const UnitsKeyword& k : kUnits) {
        if (AsciiSameText(k.name, text)) {
            units.SetUnitsType(k.type);
            return units;
        }
    }
    double factor;
    // Zero, infinity and NaN are refused before anything is set, so the units keep their previous
    // state.
    if (!GisTryStrToFloat(text, factor) || factor == 0 || !std::isfinite(factor))
        return units;
    if (factor > 0)
        units.SetCustom(gisUnitsTypeLinear, factor);
    else
        units.SetCustom(gisUnitsTypeAngular, -factor);
    return units;
}

std::string UnitsToParam(const TGIS_Units& units)
{
    // The custom kinds have no keyword and are written as a bare factor, the angular one negated
    // to match the sign rule of ParamToUnits. Undefined units become empty text, which that reader
    // takes as no change.
    switch (units.UnitsType()) {
    case gisUnitsTypeUndefined: return {};
    case gisUnitsTypeLinear: return GisFloatToStr(static_cast<double>(units.Factor()));
    case gisUnitsTypeAngular: return GisFloatToStr(-static_cast<double>(units.Factor()));
    default: break;
    }
    for (const UnitsKeyword& k : kUnits)
        if (k.type == units.UnitsType())
            return k.name;
    // Reached when a units type is neither handled in the switch nor listed in the table, so a
    // newly added type needs an entry there before it can be saved.
    throw EAssertionFailed(kUnsupportedCase);
}
