#pragma once
// The two real databases that database tests run on, each with its own
// client as the independent reader: SQLite in a file through the sqlite3
// shell, and a fresh database on the shared throwaway PostgreSQL server
// through psql.
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct TestDatabase {
    // "SQLite" or "PostgreSQL".
    std::string Nazwa;
    // The ODBC connection string, login included.
    std::string Polaczenie;
    // Runs SQL through the database's own client; false when it refuses.
    std::function<bool(const std::string& sql)> Klient;
    // What the client prints for a query, rows in lines, columns split by '|'.
    std::function<std::string(const std::string& sql)> Wynik;
    // The table's columns as the database's own catalogue lists them
    // (PRAGMA table_info, information_schema).
    std::function<std::vector<std::string>(const std::string& tabela)> Kolumny;
};

// A new empty database of that kind; an SQLite file goes into the folder.
TestDatabase OpenTestDatabase(const std::string& rodzaj, const std::string& folder);

// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& tekst);

} // namespace testsupport
