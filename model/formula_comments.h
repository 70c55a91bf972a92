#pragma once
// Formula texts may carry comments, {like this} or /* like this */, over
// several lines; the expression language knows none (and refuses braces), so
// they are dropped before a formula is compiled.
#include <string>
#include <string_view>

// The formula without its comments, its lines joined without separators.
// Double-quoted text is kept as it stands, braces and all.
std::string RemoveFormulaComments(std::string_view text);
