// What a PostgreSQL layer sends besides its open stays under the open's
// guards, and unsaved edits never pass for saved: the re-read of a record
// after a conflict runs read-only as the open does, a connection lost amid
// edits is reported as their loss until they are given up, a write meant
// for one row that meets several is undone alone, and the session's
// advisory locks a query took end with its read. psql is the referee.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;

struct Postgres {
    Postgres() : db(pg.CreateDatabase())
    {
        pg.Psql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text);"
                "INSERT INTO gminy VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                "CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);"
                "CREATE SEQUENCE t6seq;"
                "CREATE FUNCTION t6_write() RETURNS integer LANGUAGE plpgsql AS "
                "$$BEGIN DELETE FROM ofiara; RETURN 1; END$$;",
                db);
    }
    std::string Odbc() const { return pg.OdbcConnectionString(db) + "Uid=postgres;"; }
    std::string Sql(const std::string& sql) const { return pg.Psql(sql, db); }
    PostgresServer& pg = PostgresServer::Shared();
    std::string db;
};

struct Warstwa {
    Warstwa(const Postgres& baza, const std::string& zapytanie, FakeUiServices& ui) : warstwa("Gminy"), zrodlo(&warstwa)
    {
        zrodlo.ODBC = baza.Odbc();
        zrodlo.Zapytanie = zapytanie;
        EXPECT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(zrodlo, warstwa);
    }
    std::string Nazwa(int32_t rekord)
    {
        return zrodlo.GetPola()->ZnajdzPole("nazwa")->OdczytajZapisanaWartosc(zrodlo.PobierzUID(rekord)).AsString();
    }
    TTestowaWarstwa warstwa;
    TODBCBazaDanych zrodlo;
};

bool Zawiera(const FakeUiServices& ui, const std::string& tekst)
{
    return TekstyKomunikatow(ui).find(tekst) != std::string::npos;
}

// The query reads harmlessly where it runs read-only; anywhere else it
// resets a sequence and deletes a table's rows. The record that met
// someone else's change is read again, with no edit pending (autocommit)
// and amid one (inside the user's transaction), and nothing is written.
TEST(DatabaseSourcePostgresEdits, TheReReadOfARecordRunsReadOnly)
{
    const char* const zapytanie =
        "SELECT g.*, CASE WHEN current_setting('transaction_read_only') = 'on' THEN 0 ELSE setval('t6seq', 424242) "
        "+ t6_write() END AS x FROM gminy g ORDER BY g.id";
    Postgres baza;
    for (const bool edycja : {false, true}) {
        SCOPED_TRACE(edycja ? "amid an unsaved edit" : "no edit pending");
        FakeUiServices ui;
        Warstwa w(baza, zapytanie, ui);
        if (edycja) {
            ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 3, Variant("trzecia"))) << TekstyKomunikatow(ui);
        }
        const std::string cudza = "cudza" + std::to_string(edycja);
        baza.Sql("UPDATE gminy SET nazwa = '" + cudza + "' WHERE id = 1");
        ui.OczekujPytania("Czy odczytać ten rekord ponownie z bazy danych?", true);
        EXPECT_FALSE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja")));
        EXPECT_TRUE(ui.WszystkiePytaniaZadane());
        // Read again: someone else's value, the computed column as the open
        // computed it.
        EXPECT_EQ(w.Nazwa(1), cudza) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Sql("SELECT last_value, is_called FROM t6seq"), "1|f\n");
        EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
        EXPECT_EQ(w.zrodlo.IstniejaNiezapisaneZmiany(), edycja);
        EXPECT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Sql("SELECT last_value, is_called FROM t6seq"), "1|f\n");
        EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), cudza + "\nb\n" + (edycja ? "trzecia\n" : "c\n"));
    }
}

// A session-level advisory lock outlives a rollback: the one a query took
// is released when its read ends, at the open and at a record's re-read,
// with and without an edit pending. Another session's pg_locks tells.
TEST(DatabaseSourcePostgresEdits, AnAdvisoryLockEndsWithTheRead)
{
    FakeUiServices ui;
    Postgres baza;
    const std::string zablokowane = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4242";
    {
        TTestowaWarstwa warstwa("Gminy");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc();
        zrodlo.Zapytanie = "SELECT pg_advisory_lock(4242)";
        zrodlo.OdczytajPola();
        EXPECT_EQ(baza.Sql(zablokowane), "0\n");
    }
    for (const bool edycja : {false, true}) {
        SCOPED_TRACE(edycja ? "amid an unsaved edit" : "no edit pending");
        ui.Komunikaty.clear();
        Warstwa w(baza, "SELECT g.*, pg_advisory_lock(4242)::text AS l FROM gminy g ORDER BY g.id", ui);
        EXPECT_EQ(baza.Sql(zablokowane), "0\n");
        if (edycja) {
            ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 3, Variant("trzecia"))) << TekstyKomunikatow(ui);
            // Amid the edit the layer reads again.
            EXPECT_TRUE(w.zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
            EXPECT_EQ(baza.Sql(zablokowane), "0\n");
        }
        baza.Sql("UPDATE gminy SET nazwa = 'cudza" + std::to_string(edycja) + "' WHERE id = 1");
        ui.OczekujPytania("Czy odczytać ten rekord ponownie", true);
        EXPECT_FALSE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("moja")));
        EXPECT_EQ(w.Nazwa(1), "cudza" + std::to_string(edycja)) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Sql(zablokowane), "0\n");
        EXPECT_TRUE(w.zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
    }
}

// Edits are pending when the connection goes: ended by another session,
// by a restart of the server, or by the server's limit on a transaction
// left idle. The user hears that they are lost at the first read, again
// at the second (the program does not connect anew over them), at a write
// that finds the connection gone, and at the save, which does not pass
// (nor does a later write); once the user gives them up, the layer reads
// afresh, and the database never held them.
TEST(DatabaseSourcePostgresEdits, EditsLostWithTheConnectionAreNeverSaved)
{
    enum class Utrata { Przerwane, Restart, Bezczynnosc };
    for (const Utrata utrata : {Utrata::Przerwane, Utrata::Restart, Utrata::Bezczynnosc}) {
        SCOPED_TRACE(static_cast<int>(utrata));
        FakeUiServices ui;
        Postgres baza;
        if (utrata == Utrata::Bezczynnosc)
            baza.Sql("ALTER DATABASE " + baza.db + " SET idle_in_transaction_session_timeout = 300");
        Warstwa w(baza, "SELECT id, nazwa FROM gminy ORDER BY id", ui);
        ASSERT_TRUE(w.zrodlo.ZapiszWartosc("nazwa", 1, Variant("niezapisana"))) << TekstyKomunikatow(ui);
        switch (utrata) {
        case Utrata::Przerwane:
            baza.Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + baza.db +
                     "' AND pid <> pg_backend_pid()");
            break;
        case Utrata::Restart: baza.pg.Restart(); break;
        case Utrata::Bezczynnosc: std::this_thread::sleep_for(std::chrono::milliseconds(1000)); break;
        }
        if (utrata == Utrata::Przerwane) {
            // A write that finds the connection gone says the same.
            EXPECT_FALSE(w.zrodlo.ZapiszWartosc("nazwa", 2, Variant("po utracie")));
            EXPECT_TRUE(Zawiera(ui, "zostały one utracone i nie zostały zapisane")) << TekstyKomunikatow(ui);
        }
        for (int odczyt = 0; odczyt < 2; ++odczyt) {
            SCOPED_TRACE(odczyt);
            ui.Komunikaty.clear();
            EXPECT_FALSE(w.zrodlo.OdczytajPola());
            EXPECT_TRUE(Zawiera(ui, "zostały one utracone i nie zostały zapisane")) << TekstyKomunikatow(ui);
            EXPECT_TRUE(w.zrodlo.IstniejaNiezapisaneZmiany());
        }
        EXPECT_FALSE(w.zrodlo.ZapiszWartosc("nazwa", 2, Variant("po utracie")));
        ui.Komunikaty.clear();
        EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(Zawiera(ui, "zostały one utracone i nie zostały zapisane")) << TekstyKomunikatow(ui);
        // A second save is no success either.
        EXPECT_FALSE(w.zrodlo.ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(w.zrodlo.CofnijNiezapisaneZmiany());
        ui.Komunikaty.clear();
        EXPECT_TRUE(w.zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_FALSE(w.zrodlo.IstniejaNiezapisaneZmiany());
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy ORDER BY id"), "a\nb\nc\n");
    }
}

// A parent table whose child holds a row with the same key and values (the
// layer reads both): the change or delete of one record would meet both
// rows. It is undone
// alone, to its own savepoint, and refused with a message; the edit pending
// before it is saved, and neither table holds anything else.
TEST(DatabaseSourcePostgresEdits, AWriteThatMeetsSeveralRowsIsUndone)
{
    FakeUiServices ui;
    Postgres baza;
    baza.Sql("CREATE TABLE par (id integer PRIMARY KEY, v text); CREATE TABLE chi () INHERITS (par);"
             "INSERT INTO par VALUES (1, 'a'), (2, 'b'); INSERT INTO chi VALUES (1, 'a');");
    const std::string tabele = "SELECT 'par', id, v FROM ONLY par UNION ALL SELECT 'chi', id, v FROM chi ORDER BY 1, 2";
    // The layer over the parent table, its objects built.
    struct Warstwa {
        TTestowaWarstwa warstwa{"Par"};
        TODBCBazaDanych zrodlo{&warstwa};
    };
    const auto otworz = [&](Warstwa& w) {
        w.zrodlo.ODBC = baza.Odbc();
        w.zrodlo.Zapytanie = "SELECT id, v FROM par ORDER BY id";
        ASSERT_TRUE(w.zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(w.zrodlo, w.warstwa);
    };
    for (const bool usun : {false, true}) {
        SCOPED_TRACE(usun ? "delete" : "change");
        ui.Komunikaty.clear();
        Warstwa w;
        ASSERT_NO_FATAL_FAILURE(otworz(w));
        TODBCBazaDanych& zrodlo = w.zrodlo;
        // One row: written.
        const std::string wartosc = usun ? "trzecia" : "druga";
        ASSERT_TRUE(zrodlo.ZapiszWartosc("v", 3, Variant(wartosc))) << TekstyKomunikatow(ui);
        // Two rows: undone and refused.
        EXPECT_FALSE(usun ? zrodlo.WykonajOperacjeRekordu(1, 2) : zrodlo.ZapiszWartosc("v", 1, Variant("obie")));
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find("więcej wierszy niż jeden (2)"), std::string::npos)
            << ui.Komunikaty[0].Tekst;
        EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Sql(tabele), "chi|1|a\npar|1|a\npar|2|" + wartosc + "\n");
    }
    // No row: someone else's change, the conflict it always was.
    Warstwa w;
    ASSERT_NO_FATAL_FAILURE(otworz(w));
    TODBCBazaDanych& zrodlo = w.zrodlo;
    baza.Sql("UPDATE ONLY par SET v = 'cudza' WHERE id = 2");
    ui.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
    EXPECT_FALSE(zrodlo.ZapiszWartosc("v", 3, Variant("moja")));
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_EQ(baza.Sql(tabele), "chi|1|a\npar|1|a\npar|2|cudza\n");
}

} // namespace
