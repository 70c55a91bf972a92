#pragma once
// Formula texts may carry comments, {like this} or /* like this */, over
// several lines; the expression language knows none (and refuses braces), so
// they are dropped before a formula is compiled. The formula tokenizer
// decides what a comment is.
#include <string>
#include <string_view>
#include <vector>

// The formula's tokens without its comments, the lines joined with one
// blank: blanks between tokens mean nothing, and without one two names on
// consecutive lines would run together. Double-quoted text is kept as it
// stands, braces and all.
std::string RemoveFormulaComments(const std::vector<std::string>& lines);
// The same over a text split into lines at CR LF, LF or CR (a line break at
// the very end starts no further line).
std::string RemoveFormulaComments(std::string_view text);
