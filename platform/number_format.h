#pragma once
// Number texts that never depend on the process locale: the separator is
// always passed in, so no call changes process-wide state.
#include <cstdint>
#include <string>
#include <string_view>

// The general format of the original runtime (FloatToStr): at most
// `precision` significant digits, no trailing zeros; scientific notation
// ("1.5E20", "1E-6": mantissa, E, exponent with a sign only when negative)
// when the integer part needs more than `precision` digits or the magnitude
// is below 0.00001. Zero (also -0) is "0"; NaN and infinities are "NAN",
// "INF" and "-INF".
std::string FormatFloatGeneral(double value, int precision = 15, char decimal = '.');
// The same form with the fewest significant digits (at most 17) that read
// back as the very same double; exponent form where the 15-digit form has
// it, so that a number of at most 15 digits is written as before.
std::string FormatFloatShortest(double value, char decimal = '.');

// Fixed notation with exactly `decimals` digits after the separator.
std::string FormatFloatFixed(double value, int decimals, char decimal = '.');

// Reads a decimal number: optional blanks, sign, digits with at most one
// `decimal` separator, optional exponent (E or e, optional sign, digits),
// optional blanks. No thousands separators, no hexadecimal, no INF or NAN.
// Returns false (and leaves `out` alone) when the text is not such a number
// or lies outside the range of a double.
bool TryParseFloat(std::string_view text, char decimal, double& out);

// Optional blanks, sign and decimal digits that fit in 64 bits.
bool TryParseInt64(std::string_view text, std::int64_t& out);
