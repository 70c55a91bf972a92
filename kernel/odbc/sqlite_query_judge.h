#pragma once
// A query on SQLite that someone else wrote (a report's layer query) judged
// by SQLite's own parser, the one its ODBC driver hands the text to: the
// text is compiled, never run, on a connection of its own to the same
// database file opened read-only, and passes when it is one statement that
// only reads, gives columns and calls no function but those that reading
// needs (an allow-list: no load_extension, fts3_tokenizer, nor the
// driver's own blob_import and blob_export). What passes is the text the
// driver then gets, so that nothing reads it apart from what was judged.
//
// SQLite's driver rewrites the text before SQLite sees it: what follows a
// '{' that it takes for an ODBC escape ({fn ...}, {d ...}) loses its first
// word and the closing '}', and the driver does not know SQLite's comments
// or [names], so a '{' there changes what SQLite reads. A text with a '{'
// is therefore refused; without one the driver passes it unchanged.
#include "kernel/odbc/odbc_connection.h"

#include <string>
#include <string_view>

class ESqliteQueryRefused : public EOdbcError {
public:
    enum class Kind {
        Unreadable,      // SQLite did not compile it: Detail is its own message
        NoStatement,     // blanks and comments only
        SecondStatement, // a statement follows the first
        Function,        // Detail: a function that is not for reading
        Writes,          // Detail: the table it changes
        ChangesSchema,   // creates, drops or alters
        Transaction,     // BEGIN, COMMIT, ROLLBACK, SAVEPOINT
        Attach,          // ATTACH, DETACH
        Pragma,          // Detail: the pragma's name
        OtherAction,     // Detail: SQLite's number of the action
        Explain,         // EXPLAIN
        NoColumns,       // a read-only statement that gives no columns
        Brace,           // a '{', which the driver rewrites
        NulCharacter,    // a NUL, where the driver and SQLite end the text
        CannotCheck,     // the file did not open for the check: Detail says why
        // The driver, which knows quotes but not comments or [names], reads
        // outside quotes:
        QuestionMark, // a '?' as a parameter
        Semicolon,    // a ';' as the end of a statement
    };
    ESqliteQueryRefused(Kind kind, std::string detail = {});
    Kind Why() const noexcept { return kind_; }
    const std::string& Detail() const noexcept { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

struct SqliteJudgedQuery {
    // What the driver is given: the statement as SQLite read it, without
    // the ';' that ended it and what followed, then a line break, so that
    // a line comment at its end takes in nothing appended after it.
    std::string Text;
    // The columns SQLite gives.
    int Columns = 0;
};

// The text judged against the database file `file` (its full path; empty
// for a database that lives in memory or in a temporary file, whose
// schema the check cannot see). Waits for a locked file up to
// `lockWaitMilliseconds`. Raises ESqliteQueryRefused.
SqliteJudgedQuery SqliteJudgeQuery(const std::string& file, std::string_view sql, int lockWaitMilliseconds);
// The same for the database of a connection through SQLite's driver, as
// the connection names its main file (PRAGMA database_list).
SqliteJudgedQuery SqliteJudgeQuery(OdbcConnection& connection, std::string_view sql);

// The main database file of a connection through SQLite's driver, as the
// connection names it (PRAGMA database_list); empty for a database in
// memory or in a temporary file.
std::string SqliteMainFile(OdbcConnection& connection);

// A judged VALUES statement as a SELECT of its rows: SQLite's driver
// reports the columns of no statement that starts with VALUES. The result
// is judged again.
SqliteJudgedQuery SqliteQueryAsSelect(OdbcConnection& connection, const SqliteJudgedQuery& judged);

// Raises EOdbcValueTooLarge, naming the column, when the judged query
// makes a value longer than the connection's limit (OdbcLimits::ValueBytes),
// and EOdbcReadTooLarge when its values add up past OdbcLimits::ReadBytes,
// run by SQLite on a connection of its own that refuses such a value before
// it allocates it. SQLite makes a value whole before it gives it, and its
// driver spells a binary one out in hexadecimal digits before it hands the
// row over, beyond the reach of a cancel. The user's abort check stops the
// run (EOdbcFault QueryCancelled). Only a quicker refusal that names the
// column: the driver's own connection refuses such a value too, whatever
// its settings make of the query (OdbcConnection::LimitValueLength).
void SqliteRefuseLongValues(OdbcConnection& connection, const SqliteJudgedQuery& judged);
