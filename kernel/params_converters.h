#pragma once
// Readers and writers of the values stored in layer configuration files.
//
// Every reader takes the raw text of a key and a default. A missing key
// arrives as the text "nil" (compared case-sensitively), and every reader
// then returns the default its caller passes, as a rule the current value;
// most readers also give the default for an empty or unreadable text.
// Keywords are compared ASCII case-insensitively; writers produce the upper
// case keywords. Sets are member keywords joined by ':'.
//
// Writers raise EAssertionFailed("Unsupported Case") for enumeration values
// that have no keyword; readers never raise.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/gis_types.h"

enum TPenStyle : std::uint8_t;
enum TBrushStyle : std::uint8_t;
using TFontStyles = std::uint8_t;
class TGIS_Bitmap;
class TGIS_SymbolAbstract;
class TGIS_Units;

enum TGIS_ChartStyle : int {
    gisChartStylePie,
    gisChartStyleBar,
};

// How eagerly a layer releases its resources while it is not painted.
enum TGIS_DormantMode : int {
    gisDormantOff,
    gisDormantStandard,
    gisDormantAggressive,
};

// The value of an integer size or width that is taken from the section's
// renderer; written "RENDER".
constexpr std::int32_t GIS_RENDER_SIZE = static_cast<std::int32_t>(0xF0000001u);
// The colour that is taken from the section's renderer; written "RENDER".
constexpr TColor GIS_RENDER_COLOR = 0xFF00000D;

// The text of a missing key.
inline constexpr std::string_view GIS_PARAM_NIL = "nil";

// The parts of a ':'-joined value; an empty text is one empty part.
std::vector<std::string_view> ParamSplit(std::string_view text);

// The runtime's integer conversion: optional blanks and sign, then decimal
// digits or '$' and hexadecimal digits. Hexadecimal takes up to 32 bits and
// wraps into the signed range ("$FF00000D" is -16777203); decimal must fit
// a 32-bit integer.
bool GisTryStrToInt(std::string_view text, std::int32_t& value);

bool ParamToBoolean(std::string_view text, bool defaultValue);
std::string BooleanToParam(bool value);

std::int32_t ParamToInteger(std::string_view text, std::int32_t defaultValue);
std::string IntegerToParam(std::int32_t value);

double ParamToFloat(std::string_view text, double defaultValue);
std::string FloatToParam(double value);

// Unescapes "\n" into CR LF and "\\" into one backslash.
std::string ParamToString(std::string_view text, const std::string& defaultValue);
// Escapes a backslash as "\\" and every line break (CR LF, a lone CR or a
// lone LF) as "\n", so that the value stays on one line.
std::string StringToParam(std::string_view text);

TColor ParamToColor(std::string_view text, TColor defaultValue);
std::string ColorToParam(TColor value);

TPenStyle ParamToPenStyle(std::string_view text, TPenStyle defaultValue);
std::string PenStyleToParam(TPenStyle value);

TBrushStyle ParamToPattern(std::string_view text, TBrushStyle defaultValue);
std::string PatternToParam(TBrushStyle value);

TGIS_MarkerStyle ParamToMarkerStyle(std::string_view text, TGIS_MarkerStyle defaultValue);
std::string MarkerStyleToParam(TGIS_MarkerStyle value);

TGIS_LabelAlignment ParamToLabelAlignment(std::string_view text, TGIS_LabelAlignment defaultValue);
std::string LabelAlignmentToParam(TGIS_LabelAlignment value);

TGIS_LabelPositions ParamToLabelPosition(std::string_view text, TGIS_LabelPositions defaultValue);
std::string LabelPositionToParam(TGIS_LabelPositions value);

TGIS_ChartStyle ParamToChartStyle(std::string_view text, TGIS_ChartStyle defaultValue);
std::string ChartStyleToParam(TGIS_ChartStyle value);

TGIS_DormantMode ParamToDormantMode(std::string_view text, TGIS_DormantMode defaultValue);
std::string DormantModeToParam(TGIS_DormantMode value);

TFontStyles ParamToFontStyle(std::string_view text, TFontStyles defaultValue);
std::string FontStyleToParam(TFontStyles value);

// A character-set keyword ("EASTEUROPE") or its number; anything else, "nil"
// included, gives the default.
std::uint8_t ParamToCharset(std::string_view text, std::uint8_t defaultValue);

// A new bitmap loaded from the file the text names; for "nil", an empty text
// or a file that cannot be loaded, a copy of the default (none when the
// default is none). The caller owns the result.
std::unique_ptr<TGIS_Bitmap> ParamToBitmap(std::string_view text, const TGIS_Bitmap* defaultValue);

// "nil" gives the default, an empty text none; any other text is a symbol
// of the global symbol list (none when no symbol can be made of it).
std::shared_ptr<TGIS_SymbolAbstract> ParamToSymbol(std::string_view text,
                                                   std::shared_ptr<TGIS_SymbolAbstract> defaultValue);

// Changes `units` in place and returns it: a keyword sets that type, a
// positive number custom linear units, a negative one custom angular units
// of its absolute value; "nil", an empty text, 0 and unreadable text leave
// the units as they are.
TGIS_Units& ParamToUnits(std::string_view text, TGIS_Units& units);
std::string UnitsToParam(const TGIS_Units& units);
