#pragma once
// The reason of a failed database operation as the user reads it: the
// program's own refusals (a stale row, a value its column cannot hold, a
// row that no key tells apart, a stopped login, a layer's query that
// SQLite's parser did not let through) in Polish, one sentence a line; a
// refusal of the driver or the database itself in its own words, quoted
// after the program's.
#include "kernel/odbc/odbc_connection.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

// Text of someone else's (a database's message, a query, a name) as one
// line of a message box: line breaks and other control characters are
// shown as escapes (\r, \n, \x1B), so that none makes a line that looks
// like the program's own.
std::string Widoczny(std::string_view tekst);

// A sentence of the program's own raised where a database's error may be:
// shown as it stands.
class EKomunikatProgramu : public EOdbcError {
public:
    EKomunikatProgramu(std::string tekst, std::string sqlState) : EOdbcError(std::move(tekst), std::move(sqlState), 0)
    {
    }
};

std::string OpisBleduBazy(const std::exception& e);

// What edits given up with their connection are by a later use (a save, a
// write, a read): the user's stop was told when it came, and what holds
// now is said instead. Empty for a fault that is no such loss.
std::string OpisPorzuconychWczesniej(const EOdbcFault& e);
