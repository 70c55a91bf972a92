#pragma once
// NaN and the infinities written as words, as PostgreSQL and most tools
// write them. Kept apart from the number parser: most stores cannot keep
// such a value, and only a field that can asks for it.
#include <string_view>

// "NaN", "Infinity", "-Infinity", "inf" in any case, blanks around: true
// with the value.
bool GisTryNonFiniteWord(std::string_view text, double& value);
