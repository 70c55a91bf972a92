#pragma once
// The locale order of kernel text, used to sort INI keys and to order texts
// in queries.
#include <string_view>

// Orders two UTF-8 texts without regard to case in the Polish collation
// order, the order the program's users work in; fixed so that sorted output
// does not depend on the locale of the machine. Negative, 0 or positive.
int GisCompareText(std::string_view a, std::string_view b);
