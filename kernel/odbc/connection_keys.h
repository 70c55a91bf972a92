#pragma once
// A connection text that comes from outside the program (a report someone
// else wrote) reaches the driver only with the attributes a data source
// needs: its driver or data source name, server, port, database, user and
// passwords, and the options the program sets itself. Any other driver
// option may run SQL at connect (PostgreSQL's ConnSettings), load a
// library (SQLite's LoadExt) or write a file (SAVEFILE), so it is refused
// by name. A driver is one registered with the driver manager by name,
// never a library's path.
#include <string>
#include <string_view>

// The connection string to open for the text: its attributes, each quoted
// as a driver that reads braces takes it. Raises EOdbcError (SQLSTATE
// "42000") naming the attributes refused, an unregistered driver, or the
// key of a value that the text's driver would read apart (a ';' in a value
// for a driver that takes braces literally; such a password is left out
// instead, as SQLite's driver ignores it); puts no value of the text but
// a driver's name into the message, since the text may hold a password.
std::string OdbcGuardedConnectionString(std::string_view text);
