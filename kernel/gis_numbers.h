#pragma once
// Numbers as text in configuration files and SQL, independent of the user's
// locale: written with '.', read with '.' or ','. Nothing here changes the
// process locale or any process-wide separator.
#include <cstdint>
#include <string>
#include <string_view>

// Reads a number written with '.' or ',' as decimal separator (no thousands
// separators). The convention that worked last is tried first. A text that
// is no number either way raises EConvertError.
double GisStrToFloat(std::string_view text);
// As GisStrToFloat, returning false instead of raising.
bool GisTryStrToFloat(std::string_view text, double& value);
// Raises GisStrToFloat's EConvertError for `text`.
[[noreturn]] void GisRaiseNotANumber(std::string_view text);

// The general format with '.': up to 15 significant digits, no trailing
// zeros, scientific ("1E16", "1E-6") when the integer part needs more than
// 15 digits or the magnitude is below 0.00001.
std::string GisFloatToStr(double value);

// Milliseconds of a monotonic clock, wrapping after about 49.7 days.
std::uint32_t GisTickCount();

// The system message of the calling thread's last error (errno), trailing
// blanks, line breaks and full stops removed, as "message (errno N)".
std::string GisLastErrorText();
