#pragma once
// Reading one section of a Windows INI file, as the platform's INI reader
// does: section names compare without regard to case, lines are trimmed,
// lines starting with ';' are comments, the first '=' separates name and
// value. The file is read as UTF-8 when it is valid UTF-8, otherwise in the
// system code page (CP1250).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using IniLines = std::vector<std::pair<std::string, std::string>>;

// The name=value pairs of the section in file order; empty when the file or
// the section does not exist. Lines without '=' are kept with an empty value.
IniLines ReadIniSection(const std::string& path, std::string_view section);
