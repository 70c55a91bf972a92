#pragma once
// The one rule by which two field or column names name the same field.
//
// The layer's field lookup, a data source's field search, the check of a
// text file's header and the numbering of new columns all compare names
// through it, so that two names are the same for one of them exactly when
// they are the same for all: a header that passes the check can never hold
// two columns one field would read alike.
//
// Names are the same when they are equal once trimmed of blanks at both
// ends and folded to one case letter by letter (Unicode's simple case
// folding: "Łódź" and "ŁÓDŹ" are one name). Folding never changes a name's
// length in letters, so "Straße" and "STRASSE", or "ﬁeld" and "FIELD", are
// two names, as they are two columns of a file and two fields of a table.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The name as the rule sees it: equal keys, one field.
std::string GisFieldNameKey(std::string_view name);
bool GisSameFieldName(std::string_view a, std::string_view b);

// The first two names of the list (by the later one's place) that the rule
// reads as one name though they are spelt apart: one field would stand for
// both columns, so a list holding them cannot be read by name. Names spelt
// alike, and blank ones, are left to the caller (a header numbers them).
std::optional<std::pair<std::size_t, std::size_t>> GisFieldNamesAlike(const std::vector<std::string>& names);

// The name in capitals, as a table's field descriptors hold it, letter by
// letter and never into another name: a letter whose capital the rule would
// read as another name (the dotless i) stays as it is, and one without a
// single capital (ß) too.
std::string GisFieldNameUpper(std::string_view name);
