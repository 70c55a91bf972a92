#pragma once
// The SQLite connection that SQLite's ODBC driver opens, caught as SQLite
// opens it in this process (an automatic extension of SQLite runs for every
// connection it opens), so that SQLite's own limits can be set on it: ODBC
// offers no way to them.
//
//   SqliteOpenedConnections opened;   // notes the connections opened from now
//   SQLDriverConnect(...);            // SQLite's driver opens its database
//   void* db = opened.Single();       // that connection, or null
//   SqliteSetLengthLimit(db, 1 << 20);
#include <cstdint>
#include <functional>
#include <vector>

class SqliteOpenedConnections {
public:
    SqliteOpenedConnections();
    ~SqliteOpenedConnections();
    SqliteOpenedConnections(const SqliteOpenedConnections&) = delete;
    SqliteOpenedConnections& operator=(const SqliteOpenedConnections&) = delete;

    // The one connection (sqlite3*) SQLite opened while this lived; null
    // when it opened none or more than one, which cannot be told apart.
    void* Single() const;

private:
    std::vector<void*> opened_;
};

// SQLite refuses to make a text or blob longer than `bytes` on that
// connection (SQLITE_LIMIT_LENGTH), before it allocates it; at most
// SQLite's own largest length. Nothing for a null connection.
void SqliteSetLengthLimit(void* db, std::int64_t bytes);

// Whether SQLite holds a transaction open on that connection (it is not in
// autocommit mode): what became of a commit or of a failed statement's
// transaction, from SQLite itself. False for a null connection.
bool SqliteInTransaction(void* db);

// While one lives, SQLite asks `stop` every thousand steps of a statement's
// program on that connection, and a true answer interrupts the statement
// (SQLITE_INTERRUPT). The driver sets no such handler of its own. Nothing
// for a null connection.
class SqliteProgressCheck {
public:
    SqliteProgressCheck(void* db, std::function<bool()> stop);
    ~SqliteProgressCheck();
    SqliteProgressCheck(const SqliteProgressCheck&) = delete;
    SqliteProgressCheck& operator=(const SqliteProgressCheck&) = delete;

private:
    void* db_;
    std::function<bool()> stop_;
};
