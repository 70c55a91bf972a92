/*
 * Opens an empty test database and wraps its command line client in functions, so that a test can
 * check through another program what was written over ODBC. The functions hold copies of the path
 * or database name and so work on after OpenTestDatabase returns.
 */
#include "support/test_databases.h"

#include "harness/postgres_server.h"
#include "support/test_support.h"

#include <sstream>

namespace testsupport {

std::vector<std::string> Lines(const std::string& tekst)
{
    std::vector<std::string> out;
    std::istringstream in(tekst);
    // An empty text gives no lines, and a last line without a line end still counts.
    for (std::string linia; std::getline(in, linia);)
        out.push_back(linia);
    return out;
}

TestDatabase OpenTestDatabase(const std::string& rodzaj, const std::string& folder)
{
    TestDatabase baza;
    baza.Nazwa = rodzaj;
    if (rodzaj == "SQLite") {
        const std::string plik = folder + "/baza.db";
        baza.Polaczenie = "Driver=SQLite3;Database=" + plik;
        // -bail stops at the first error, and any text on the error output counts as a refusal
        // too.
        baza.Klient = [plik](const std::string& sql) {
            std::string out, err;
            return Run("sqlite3 -bail " + ShellQuote(plik) + " " + ShellQuote(sql), &out, &err) == 0 && err.empty();
        };
        baza.Wynik = [plik](const std::string& sql) {
            std::string out;
            Run("sqlite3 " + ShellQuote(plik) + " " + ShellQuote(sql), &out);
            return out;
        };
        // Holds its own copy of Wynik, so it does not depend on where baza is later moved.
        baza.Kolumny = [wynik = baza.Wynik](const std::string& tabela) {
            return Lines(wynik("SELECT name FROM pragma_table_info('" + tabela + "') ORDER BY cid"));
        };
        return baza;
    }
    // Any kind other than "SQLite" comes here.
    harness::PostgresServer& pg = harness::PostgresServer::Shared();
    const std::string db = pg.CreateDatabase();
    baza.Polaczenie = pg.OdbcConnectionString(db) + "Uid=postgres;";
    baza.Klient = [&pg, db](const std::string& sql) {
        // Psql reports a refusal by throwing, which becomes false here; Wynik below lets the
        // exception through to the test.
        try {
            pg.Psql(sql, db);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    baza.Wynik = [&pg, db](const std::string& sql) { return pg.Psql(sql, db); };
    baza.Kolumny = [wynik = baza.Wynik](const std::string& tabela) {
        return Lines(wynik("SELECT column_name FROM information_schema.columns WHERE table_name = '" + tabela +
                           "' ORDER BY ordinal_position"));
    };
    return baza;
}

} // namespace testsupport
