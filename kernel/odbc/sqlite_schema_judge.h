#pragma once
// What an SQLite file stores (generated columns, CHECK constraints,
// DEFAULT values, index expressions and their WHERE, triggers, views)
// judged by SQLite itself before the program runs anything of its own on
// the driver's connection to the file.
//
// SQLite's driver reads the file's schema before it registers its own
// functions (blob_import, blob_export, which read and write any file), so
// SQLite resolves an expression of the schema that calls one of them
// without asking whether the schema may (PRAGMA trusted_schema). A
// connection of the program's own to the same file has stand-ins under the
// names of the functions the driver adds, marked neither harmless nor
// runnable, before it reads the schema: SQLite refuses there what it let
// through on the driver's connection. The statements a write of the program
// may make (an insert, an update of every column, a delete of every table
// and view) are compiled there too, never run, which reaches the DEFAULT
// values and triggers; a file whose schema calls such a function is
// refused at once.
#include "kernel/odbc/odbc_connection.h"

#include <string>
#include <vector>

class ESqliteSchemaRefused : public EOdbcError {
public:
    // `kind` is SQLite's type of the object ("table", "index", "trigger",
    // "view"); `sqliteText` SQLite's own words on the stand-ins' connection.
    ESqliteSchemaRefused(std::string object, std::string kind, std::string function, std::string sqliteText);
    const std::string& Object() const noexcept { return object_; }
    const std::string& ObjectKind() const noexcept { return kind_; }
    const std::string& Function() const noexcept { return function_; }
    // The schema was changed after the connection opened and was judged
    // then: refused before a read or a write, not at the open.
    bool ChangedAfterOpen() const noexcept { return changedAfterOpen_; }
    void MarkChangedAfterOpen() noexcept;

private:
    std::string object_;
    std::string kind_;
    std::string function_;
    bool changedAfterOpen_ = false;
};

// The names of the functions a connection through SQLite's driver has and
// a bare SQLite connection lacks, in SQLite's order.
std::vector<std::string> SqliteDriverFunctions(OdbcConnection& connection);

// Judges the file `file` (a full path) against the functions `functions`,
// with stand-ins marked deterministic and with stand-ins that are not, so
// that SQLite's rules for either leave no stored expression unjudged;
// raises ESqliteSchemaRefused naming the first object that calls one of
// them. Waits for a locked file up to `lockWaitMilliseconds`. A file that
// does not open for the check raises ESqliteQueryRefused (CannotCheck).
void SqliteJudgeSchema(const std::string& file, const std::vector<std::string>& functions, int lockWaitMilliseconds);
// The same for the main database of a connection through SQLite's driver;
// nothing for a database in memory or in a temporary file.
void SqliteJudgeSchema(OdbcConnection& connection);

// The main database of a connection through SQLite's driver, the
// functions its driver adds, and the file's schema version when it was
// last judged: a schema that another process changes (PRAGMA
// schema_version) is judged again before the program runs anything on it.
class SqliteSchemaWatch {
public:
    // Learns the file and the functions of the connection just opened;
    // nothing is watched for a database in memory or in a temporary file,
    // which holds no schema of anyone else's.
    void Start(OdbcConnection& connection);
    // Judges the file when its schema changed since it was last judged (or
    // never was); `version` is the file's schema version now, read within
    // the transaction that the next statements run in.
    void JudgeIfChanged(const std::string& version, int lockWaitMilliseconds);
    bool Watching() const { return !file_.empty() && !functions_.empty(); }

private:
    std::string file_;
    std::vector<std::string> functions_;
    std::string judged_;
    bool judgedOnce_ = false;
};
