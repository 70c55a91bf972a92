#pragma once
// The reason of a failed database operation as the user reads it: the
// program's own refusals (a stale row, a value its column cannot hold, a
// row that no key tells apart, a stopped login, a layer's query that
// SQLite's parser did not let through) in Polish, one sentence a line; a
// refusal of the driver or the database itself in its own words.
#include <exception>
#include <string>

std::string OpisBleduBazy(const std::exception& e);
