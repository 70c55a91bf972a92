#pragma once
// A connection text that comes from outside the program (a report or a
// raster-store descriptor someone else wrote) reaches the driver only with
// the attributes its driver needs to find the database: any other option
// may run SQL at connect (PostgreSQL's ConnSettings), load a library
// (SQLite's LoadExt) or write a file (SAVEFILE). The text is read once,
// judged, and written again from what was judged: the driver manager and
// the driver then read exactly those attributes, however they read texts
// of their own (unixODBC takes the last of two equal keys, SQLite's driver
// the first, and SQLite's driver cuts a braced value at its ';').
#include <string>
#include <string_view>

#include "kernel/odbc/odbc_driver.h"

// Whether the SQLite file a text names may be made by connecting: only
// where the user asked for a new database (a new raster store); a report
// never makes one.
enum class OdbcDatabaseFile { MustExist, MayBeMade };

struct OdbcJudgedText {
    std::string Driver;     // the registered driver's name as odbcinst.ini has it, or empty
    std::string DataSource; // the data source name, or empty
    OdbcDriverKind Kind = OdbcDriverKind::Other;
    // Whether the driver makes the database file it is given (SQLite's).
    bool MakesFiles = false;
    // The attributes the driver is to read, in the text's order, under the
    // names written for them.
    OdbcAttributeList Attributes;
    // The connection string written from Attributes.
    std::string Text;
};

// Reads the text (up to a NUL) by ODBC's grammar and judges it. Raises
// EOdbcError (SQLSTATE "42000") for a brace that is not closed, a part
// without '=' or text after a closing brace; a key given twice (case and
// blanks aside, a synonym such as Password for PWD, and Driver, DSN and
// FILEDSN as one key); no registered driver or defined data source; a key
// the driver does not need; a value the driver would read otherwise than
// it was read here; an SQLite file that does not exist (MustExist). No value
// but a driver's, a data source's or a file's name goes into the message,
// since the text may hold a password. The login keys are left out for
// SQLite's driver, which has no use for them.
OdbcJudgedText OdbcJudgeConnectionText(std::string_view text, OdbcDatabaseFile file = OdbcDatabaseFile::MustExist);

// The connection string to open for the text: OdbcJudgeConnectionText's.
std::string OdbcGuardedConnectionString(std::string_view text, OdbcDatabaseFile file = OdbcDatabaseFile::MustExist);
