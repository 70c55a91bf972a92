// A report's query reads on PostgreSQL and does nothing else, whatever it
// reads and whoever the login is: amid the user's unsaved edits it keeps
// them (to be saved later, or lost only with an error), runs read-only to
// its end, and over a login that could change the server outside the
// transaction (files, programs, other connections) it is refused unless it
// names a table alone. The server's log (every statement) and psql are the
// referees.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;

struct Postgres {
    Postgres() : db(pg.CreateDatabase())
    {
        pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, 'a'), (2, 'b');"
                "CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);"
                "CREATE SCHEMA s6; CREATE TABLE s6.dzialki (id integer PRIMARY KEY, opis text);"
                "INSERT INTO s6.dzialki VALUES (7, 'd');"
                "ALTER DATABASE " +
                    db + " SET log_statement = 'all';",
                db);
    }
    // The tests' ordinary login, owner of the database.
    std::string Odbc(const std::string& login = "Uid=postgres;") const { return pg.OdbcConnectionString(db) + login; }
    std::string Sql(const std::string& sql) const { return pg.Psql(sql, db); }
    PostgresServer& pg = PostgresServer::Shared();
    std::string db;
};

// The source reads gminy and holds an unsaved edit of record 1.
void Edytuj(TODBCBazaDanych& zrodlo, TTestowaWarstwa& warstwa, FakeUiServices& ui)
{
    zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    ASSERT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("edytowana"))) << TekstyKomunikatow(ui);
}

// Reading a table of another schema or a system catalogue made the
// driver's column lookups fail on a table it looked for in the wrong
// schema, and the driver then rolled the whole transaction back: the edit
// was gone and the save still answered true.
TEST(DatabaseSourceReadGuard, AnUnsavedEditSurvivesAReadOfAnySchema)
{
    FakeUiServices ui;
    Postgres baza;
    for (const char* zapytanie : {"SELECT * FROM s6.dzialki", "SELECT relname FROM pg_class LIMIT 3",
                                  "SELECT * FROM gminy"}) {
        SCOPED_TRACE(zapytanie);
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc();
        Edytuj(zrodlo, warstwa, ui);
        ui.Komunikaty.clear();
        zrodlo.Zapytanie = zapytanie;
        EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        // Only the fields that changed are told of.
        for (const auto& k : ui.Komunikaty)
            EXPECT_EQ(k.Tekst.find("otwierania zapytania"), std::string::npos) << k.Tekst;
        EXPECT_TRUE(zrodlo.IstniejaNiezapisaneZmiany());
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), "a\n");
        EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), "edytowana\n");
        baza.Sql("UPDATE gminy SET nazwa = 'a' WHERE id = 1");
    }
}

// A transaction that ends behind the program's back (here a driver told
// to roll everything back on its own errors, as it did by default) is
// never committed as a success: the commit says the edits are lost.
TEST(DatabaseSourceReadGuard, ALostTransactionIsNeverSavedAsSuccess)
{
    Postgres baza;
    OdbcConnection c;
    c.Open(baza.Odbc() + "Protocol=7.4-1;");
    c.BeginTransaction();
    c.Execute("UPDATE gminy SET nazwa = 'utracona' WHERE id = 1");
    // The driver's own error: it finds no such table.
    EXPECT_THROW(c.RowIdentifier("nie_ma_takiej"), EOdbcError);
    try {
        c.Commit();
        ADD_FAILURE() << "the commit of a lost transaction answered success";
    } catch (const EOdbcFault& e) {
        EXPECT_EQ(e.Fault(), EOdbcFault::Kind::TransactionLost) << e.what();
    }
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), "a\n");

    // The program's own connection keeps the transaction through the same
    // error, and a failed statement undoes itself alone.
    OdbcConnection d;
    d.Open(baza.Odbc());
    d.BeginTransaction();
    d.Execute("UPDATE gminy SET nazwa = 'zachowana' WHERE id = 1");
    EXPECT_THROW(d.RowIdentifier("nie_ma_takiej"), EOdbcError);
    EXPECT_THROW(d.Execute("INSERT INTO gminy VALUES (1, 'powtórzony klucz')"), EOdbcError);
    d.Commit();
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "zachowana\nb\n");
}

// Amid unsaved edits the query runs read-only to its end: nothing it
// calls writes, locks rows, draws from a sequence or makes a table, and
// the edit is saved afterwards.
TEST(DatabaseSourceReadGuard, AmidEditsAQueryThatWritesIsRefused)
{
    FakeUiServices ui;
    Postgres baza;
    baza.Sql("CREATE SEQUENCE licznik;"
             "CREATE FUNCTION pisz() RETURNS integer LANGUAGE plpgsql AS $$BEGIN DELETE FROM ofiara; RETURN 1; END$$;"
             "CREATE FUNCTION tymczasowa() RETURNS integer LANGUAGE plpgsql AS "
             "$$BEGIN CREATE TEMP TABLE gevra_tymczasowa (x integer); RETURN 1; END$$;");
    const char* zapytania[] = {"SELECT pisz()", "SELECT * FROM gminy FOR UPDATE", "SELECT nextval('licznik')",
                               "SELECT tymczasowa()", "SELECT id, nazwa, nextval('licznik') FROM gminy"};
    for (const bool edycja : {true, false}) {
        for (const char* zapytanie : zapytania) {
            SCOPED_TRACE(std::string(zapytanie) + (edycja ? " (amid an unsaved edit)" : ""));
            TTestowaWarstwa warstwa("Gminy");
            TODBCBazaDanych zrodlo(&warstwa);
            zrodlo.ODBC = baza.Odbc();
            if (edycja)
                Edytuj(zrodlo, warstwa, ui);
            ui.Komunikaty.clear();
            zrodlo.Zapytanie = zapytanie;
            EXPECT_FALSE(zrodlo.OdczytajPola());
            ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
            EXPECT_NE(ui.Komunikaty[0].Tekst.find("read-only"), std::string::npos) << ui.Komunikaty[0].Tekst;
            EXPECT_EQ(zrodlo.IstniejaNiezapisaneZmiany(), edycja);
            EXPECT_EQ(baza.Sql("SELECT last_value, is_called FROM licznik"), "1|f\n");
            EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
            // A row locked by the query would keep another writer waiting.
            baza.Sql("SET lock_timeout = 2000; UPDATE gminy SET nazwa = 'b' WHERE id = 2");
            EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), edycja ? "edytowana\n" : "a\n");
            baza.Sql("UPDATE gminy SET nazwa = 'a' WHERE id = 1");
        }
    }
}

// A login that can act on the server outside the transaction: a
// superuser, one who may become one, and members (of any depth) of the
// roles that write or read the server's files, run its programs or signal
// other connections. Its query is refused, naming why, before the server
// reads it; a table named alone still opens.
TEST(DatabaseSourceReadGuard, APrivilegedLoginReadsOnlyATableNamedAlone)
{
    FakeUiServices ui;
    Postgres baza;
    const std::string r = "r" + baza.db + "_"; // roles are the server's, not the database's
    const std::string plik = "/tmp/gevra-lo-" + baza.db + ".txt";
    std::filesystem::remove(plik);
    baza.Sql("CREATE ROLE " + r + "su LOGIN SUPERUSER PASSWORD 'haslo';"
             "CREATE ROLE " + r + "wsu LOGIN PASSWORD 'haslo' IN ROLE " + r + "su;"
             "CREATE ROLE " + r + "wf LOGIN PASSWORD 'haslo' IN ROLE pg_write_server_files;"
             "CREATE ROLE " + r + "rf LOGIN PASSWORD 'haslo' IN ROLE pg_read_server_files;"
             "CREATE ROLE " + r + "ep LOGIN PASSWORD 'haslo' IN ROLE pg_execute_server_program;"
             "CREATE ROLE " + r + "sb LOGIN PASSWORD 'haslo' IN ROLE pg_signal_backend;"
             "CREATE ROLE " + r + "grupa NOLOGIN IN ROLE pg_write_server_files;"
             "CREATE ROLE " + r + "posredni LOGIN NOINHERIT PASSWORD 'haslo' IN ROLE " + r + "grupa;"
             "GRANT SELECT ON ALL TABLES IN SCHEMA public, s6 TO PUBLIC; GRANT USAGE ON SCHEMA s6 TO PUBLIC;"
             "CREATE VIEW widok AS SELECT id, pg_read_file('/etc/hostname') AS plik FROM gminy;"
             "GRANT SELECT ON widok TO PUBLIC;"
             "SELECT lo_from_bytea(4242, 'zawartosc');");
    const struct {
        const char* login;
        const char* powod; // named in the message
    } loginy[] = {
        {"su", "superużytkownikiem"},      {"wsu", "rolę superużytkownika"}, {"wf", "pg_write_server_files"},
        {"rf", "pg_read_server_files"},    {"ep", "pg_execute_server_program"},
        {"sb", "pg_signal_backend"},       {"posredni", "pg_write_server_files"},
    };
    const std::string zapytania[] = {
        "SELECT lo_export(4242, '" + plik + "')",
        "SELECT pg_read_file('/etc/hostname')",
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()",
        "SELECT pg_advisory_lock(77)",
        "SELECT * FROM gminy WHERE pg_read_file('/etc/hostname') <> ''",
        "SELECT * FROM widok",
    };
    const size_t logStart = baza.pg.Log().size();
    for (const auto& l : loginy) {
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc("Uid=" + r + l.login + ";Pwd=haslo;");
        for (const std::string& zapytanie : zapytania) {
            SCOPED_TRACE(std::string(l.login) + ": " + zapytanie);
            ui.Komunikaty.clear();
            zrodlo.Zapytanie = zapytanie;
            EXPECT_FALSE(zrodlo.OdczytajPola());
            ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
            EXPECT_NE(ui.Komunikaty[0].Tekst.find(l.powod), std::string::npos) << ui.Komunikaty[0].Tekst;
        }
        // A table named alone, however it is written, reads.
        for (const char* tabela : {"SELECT * FROM gminy", "select  *  from public.\"gminy\"", "TABLE gminy",
                                   "SELECT * FROM s6.dzialki"}) {
            SCOPED_TRACE(std::string(l.login) + ": " + tabela);
            ui.Komunikaty.clear();
            zrodlo.Zapytanie = tabela;
            EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
            EXPECT_EQ(zrodlo.LiczbaRekordow, std::string(tabela).find("dzialki") == std::string::npos ? 2 : 1);
        }
    }
    // No statement the server ran holds the functions (the name of a
    // table is only handed to to_regclass, as a value).
    std::istringstream log(baza.pg.Log().substr(logStart));
    for (std::string linia; std::getline(log, linia);) {
        if ((linia.find("statement: ") == std::string::npos && linia.find("execute ") == std::string::npos) ||
            linia.find("to_regclass") != std::string::npos)
            continue;
        for (const char* funkcja : {"lo_export", "pg_read_file", "pg_terminate_backend", "pg_advisory_lock", "widok"})
            EXPECT_EQ(linia.find(funkcja), std::string::npos) << linia;
    }
    EXPECT_FALSE(std::filesystem::exists(plik));
    EXPECT_EQ(baza.Sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 77"), "0\n");

    // The ordinary login's query runs as it did.
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    zrodlo.Zapytanie = "SELECT id, nazwa, upper(nazwa) AS duza FROM gminy";
    EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 2);
}

// A table with row security is no table named alone: its policies run
// their author's functions with the reader's rights, which here write a
// file on the server. The privileged login's read of it is refused and no
// file is written; the same table without a policy reads.
TEST(DatabaseSourceReadGuard, APrivilegedLoginDoesNotReadATableWithRowSecurity)
{
    FakeUiServices ui;
    Postgres baza;
    const std::string r = "r" + baza.db + "_";
    const std::string plik = "/tmp/gevra-rls-" + std::to_string(getpid()) + "-" + baza.db + ".txt";
    std::filesystem::remove(plik);
    baza.Sql("CREATE ROLE " + r + "wf LOGIN PASSWORD 'haslo' IN ROLE pg_write_server_files;"
             "CREATE FUNCTION znacznik() RETURNS boolean LANGUAGE plpgsql AS $$BEGIN "
             "EXECUTE format('COPY (SELECT 1) TO %L', '" + plik + "'); RETURN true; END$$;"
             "CREATE TABLE tajna (id integer, x text); INSERT INTO tajna VALUES (1, 'x');"
             "CREATE TABLE jawna (id integer, x text); INSERT INTO jawna VALUES (1, 'x');"
             "ALTER TABLE tajna ENABLE ROW LEVEL SECURITY; CREATE POLICY p ON tajna FOR SELECT USING (znacznik());"
             "GRANT SELECT ON tajna, jawna TO PUBLIC;");
    TTestowaWarstwa warstwa("Tajna");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc("Uid=" + r + "wf;Pwd=haslo;");
    zrodlo.Zapytanie = "SELECT * FROM tajna";
    EXPECT_FALSE(zrodlo.OdczytajPola());
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("pg_write_server_files"), std::string::npos) << ui.Komunikaty[0].Tekst;
    EXPECT_FALSE(std::filesystem::exists(plik));
    ui.Komunikaty.clear();
    zrodlo.Zapytanie = "SELECT * FROM jawna";
    EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    EXPECT_EQ(zrodlo.LiczbaRekordow, 1);
    std::filesystem::remove(plik);
}

} // namespace
