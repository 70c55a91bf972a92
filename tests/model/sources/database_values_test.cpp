// The database source against a real PostgreSQL server and SQLite files,
// through the program's own path (connection text, query, rows, values by
// field, write-back, commit), judged by psql and the sqlite3 shell: every
// kind of value reads as the database holds it and a write changes exactly
// the value written; writes that cannot be made, or would overwrite another
// user's newer change, are refused aloud; a server that hangs does not hang
// the program.
#include "model/sources/database_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <set>

#include "database_source_fixture.h"
#include "harness/postgres_server.h"
#include "kernel/odbc/odbc_fetch_cases.h"
#include "model/base/global_params.h"
#include "model/sources/field_write_definition.h"
#include "model/sources/transakcje_library.h"
#include "support/stalled_server.h"
#include "support/test_databases.h"
#include "support/test_support.h"

namespace {

using dbfixture::TekstyKomunikatow;
using dbfixture::ZbudujObiekty;
using harness::PostgresServer;
using testsupport::TempDir;
using Clock = std::chrono::steady_clock;

using testsupport::SecondsSince;

// A database as the tests use it: the source's connection text, and its
// own tool reading it.
class Baza {
public:
    virtual ~Baza() = default;
    virtual std::string Odbc() const = 0;
    // Runs SQL in the database's own tool; its rows as "a|b\n".
    virtual std::string Sql(const std::string& sql) const = 0;
    virtual const char* Nazwa() const = 0;
};

class BazaSqlite : public Baza {
public:
    BazaSqlite() : path_(dir_.file("dane.db")) {}
    std::string Odbc() const override { return "Driver=SQLite3;" + OdbcAttribute("Database", path_); }
    std::string Sql(const std::string& sql) const override { return dbfixture::Sqlite3(path_, sql); }
    const char* Nazwa() const override { return "SQLite"; }

private:
    TempDir dir_;
    std::string path_;
};

class BazaPostgres : public Baza {
public:
    BazaPostgres() : db_(pg_.CreateDatabase()) {}
    std::string Odbc() const override { return pg_.OdbcConnectionString(db_) + "Uid=postgres;"; }
    std::string Sql(const std::string& sql) const override { return pg_.Psql(sql, db_); }
    const char* Nazwa() const override { return "PostgreSQL"; }
    PostgresServer& Serwer() const { return pg_; }
    const std::string& Db() const { return db_; }

private:
    PostgresServer& pg_ = PostgresServer::Shared();
    std::string db_;
};

// The kind and the exact value; a long text by its length and hash.
std::string Opis(const Variant& v)
{
    if (v.IsString() && v.StringRef().size() > 64)
        return std::to_string(v.StringRef().size()) + " bytes #" +
               std::to_string(std::hash<std::string>()(v.StringRef()));
    return odbcfetch::Describe(v);
}

// One value of one column: the SQL literal it is stored with, how the
// database's own tool shows it, and the Variant the source must read.
struct Przypadek {
    std::string kolumna;
    std::string literal;
    std::string widok;
    Variant wartosc;
};

double Dni(int y, int mo, int d, int h = 0, int mi = 0, double s = 0) { return OdbcDateToDays(y, mo, d, h, mi, s); }

std::string TysiacZ() // 1 MB of text: 524288 letters of two bytes
{
    std::string text;
    for (int i = 0; i < 524288; ++i)
        text += "ż";
    return text;
}

const std::string kLitery = "Zażółć gęślą jaźń 漢字 😀";
constexpr double kInf = std::numeric_limits<double>::infinity();

// What both databases store and show alike: texts, dates before 1900, whole
// and fractional timestamps, a time with a fraction.
const std::vector<Przypadek> kWspolne = {
    {"c_txt", "'" + kLitery + "'", "'" + kLitery + "'", Variant(kLitery)},
    {"c_txt", "''", "''", Variant(std::string())},
    {"c_date", "'1850-03-15'", "'1850-03-15'", Variant::FromDate(Dni(1850, 3, 15))},
    {"c_ts", "'2024-05-06 10:00:00'", "'2024-05-06 10:00:00'", Variant::FromDate(Dni(2024, 5, 6, 10))},
    {"c_ts", "'1999-12-31 23:59:59'", "'1999-12-31 23:59:59'", Variant::FromDate(Dni(1999, 12, 31, 23, 59, 59))},
    {"c_ts", "'2024-05-06 12:34:56.789'", "'2024-05-06 12:34:56.789'",
     Variant::FromDate(Dni(2024, 5, 6, 12, 34, 56.789))},
    {"c_ts", "'1850-03-15 06:30:00'", "'1850-03-15 06:30:00'", Variant::FromDate(Dni(1850, 3, 15, 6, 30))},
    {"c_time", "'12:34:56.789'", "'12:34:56.789'", Variant::FromDate((12 * 3600 + 34 * 60 + 56.789) / 86400)},
};

class WartosciBazy : public ::testing::Test {
protected:
    // Row i + 1 holds case i in its column; row 1001 + i is empty and takes
    // case i written back.
    void Sprawdz(Baza& baza, const std::string& tabela, const std::vector<std::string>& kolumny,
                 const std::vector<std::string>& widoki, const std::vector<Przypadek>& przypadki)
    {
        baza.Sql(tabela);
        std::string wstaw;
        for (size_t i = 0; i < przypadki.size(); ++i) {
            wstaw += "INSERT INTO w (id, " + przypadki[i].kolumna + ") VALUES (" + std::to_string(i + 1) + ", " +
                     przypadki[i].literal + ");";
            wstaw += "INSERT INTO w (id) VALUES (" + std::to_string(1001 + i) + ");";
        }
        baza.Sql(wstaw);
        std::string wybor = "SELECT id";
        for (const auto& widok : widoki)
            wybor += ", " + widok;
        wybor += " FROM w ORDER BY id";
        const std::string przed = baza.Sql(wybor);

        // The tool shows each value as the case says.
        for (size_t i = 0; i < przypadki.size(); ++i) {
            const size_t k = std::find(kolumny.begin(), kolumny.end(), przypadki[i].kolumna) - kolumny.begin();
            ASSERT_LT(k, kolumny.size());
            EXPECT_EQ(baza.Sql("SELECT " + widoki[k] + " FROM w WHERE id = " + std::to_string(i + 1)),
                      przypadki[i].widok + "\n")
                << baza.Nazwa() << " " << przypadki[i].kolumna << " " << przypadki[i].literal.substr(0, 40);
        }

        TTestowaWarstwa warstwa("Wartosci");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza.Odbc();
        zrodlo.Zapytanie = "SELECT * FROM w ORDER BY id";
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui_);
        ZbudujObiekty(zrodlo, warstwa);
        const int32_t n = static_cast<int32_t>(przypadki.size());
        ASSERT_EQ(zrodlo.LiczbaRekordow, 2 * n);

        // Each value read is the value stored, and written back into the
        // empty row it lands there as it was.
        for (int32_t i = 0; i < n; ++i) {
            const Przypadek& p = przypadki[static_cast<size_t>(i)];
            Variant v;
            zrodlo.PobierzWartosc(p.kolumna, i + 1, v);
            EXPECT_EQ(Opis(v), Opis(p.wartosc)) << baza.Nazwa() << " " << p.kolumna << " " << p.literal.substr(0, 40);
            EXPECT_TRUE(zrodlo.ZapiszWartosc(p.kolumna, n + i + 1, v)) << TekstyKomunikatow(ui_);
        }
        EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui_);
        EXPECT_TRUE(ui_.Komunikaty.empty()) << TekstyKomunikatow(ui_);

        // Exactly the written cells changed, each to the value of its case.
        std::string oczekiwane;
        size_t linia = 0;
        for (size_t start = 0; start < przed.size(); ++linia) {
            const size_t end = przed.find('\n', start);
            std::string wiersz = przed.substr(start, end - start);
            start = end + 1;
            if (linia >= przypadki.size()) {
                const Przypadek& p = przypadki[linia - przypadki.size()];
                const size_t k = std::find(kolumny.begin(), kolumny.end(), p.kolumna) - kolumny.begin();
                std::vector<std::string> komorki;
                for (size_t a = 0, b; a <= wiersz.size(); a = b + 1) {
                    b = wiersz.find('|', a);
                    if (b == std::string::npos)
                        b = wiersz.size();
                    komorki.push_back(wiersz.substr(a, b - a));
                }
                komorki[k + 1] = p.widok;
                wiersz.clear();
                for (size_t c = 0; c < komorki.size(); ++c)
                    wiersz += (c ? "|" : "") + komorki[c];
            }
            oczekiwane += wiersz + "\n";
        }
        const std::string po = baza.Sql(wybor);
        EXPECT_EQ(po.size(), oczekiwane.size()) << baza.Nazwa();
        if (po != oczekiwane) {
            // Line by line, so that the value that went wrong shows.
            for (size_t a = 0, b = 0; a < po.size() && b < oczekiwane.size();) {
                const size_t ea = po.find('\n', a), eb = oczekiwane.find('\n', b);
                const std::string la = po.substr(a, ea - a), lb = oczekiwane.substr(b, eb - b);
                EXPECT_EQ(la.substr(0, 300), lb.substr(0, 300)) << baza.Nazwa();
                a = ea + 1;
                b = eb + 1;
            }
        }
    }

    FakeUiServices ui_;
};

TEST_F(WartosciBazy, PostgreSQL)
{
    BazaPostgres baza;
    const std::vector<std::string> kolumny = {"c_big", "c_int",  "c_num",  "c_dbl", "c_txt", "c_date",
                                              "c_ts",  "c_time", "c_bool", "c_bin", "c_long"};
    std::vector<std::string> widoki;
    for (const auto& k : kolumny)
        widoki.push_back(k == "c_bin"    ? "quote_nullable(encode(c_bin, 'hex'))"
                         : k == "c_long" ? "quote_nullable(length(c_long) || ':' || md5(c_long))"
                                         : "quote_nullable(" + k + "::text)");
    const std::string md5 = baza.Sql("SELECT md5(repeat('ż', 524288))");
    std::vector<Przypadek> przypadki = {
        {"c_big", "9223372036854775807", "'9223372036854775807'", Variant(9223372036854775807LL)},
        {"c_big", "-9223372036854775808", "'-9223372036854775808'", Variant(std::numeric_limits<long long>::min())},
        {"c_int", "-2147483648", "'-2147483648'", Variant(std::numeric_limits<int>::min())},
        {"c_num", "12345678.1234", "'12345678.1234'", Variant(12345678.1234)},
        {"c_dbl", "0.30000000000000004", "'0.30000000000000004'", Variant(0.1 + 0.2)},
        {"c_dbl", "'Infinity'", "'Infinity'", Variant(kInf)},
        {"c_dbl", "'-Infinity'", "'-Infinity'", Variant(-kInf)},
        {"c_bool", "true", "'true'", Variant(true)},
        {"c_bool", "false", "'false'", Variant(false)},
        {"c_bin", "'\\x00ff0041'::bytea", "'00ff0041'", Variant::FromBytes(std::string("\0\xff\0A", 4))},
        {"c_long", "repeat('ż', 524288)", "'524288:" + md5.substr(0, md5.size() - 1) + "'", Variant(TysiacZ())},
    };
    przypadki.insert(przypadki.end(), kWspolne.begin(), kWspolne.end());
    Sprawdz(baza,
            "CREATE TABLE w (id integer PRIMARY KEY, c_big bigint, c_int integer, c_num numeric(12,4), c_dbl double "
            "precision, c_txt text, c_date date, c_ts timestamp, c_time time, c_bool boolean, c_bin bytea, c_long "
            "text)",
            kolumny, widoki, przypadki);
}

TEST_F(WartosciBazy, SQLite)
{
    BazaSqlite baza;
    const std::vector<std::string> kolumny = {"c_big", "c_num",  "c_dbl",  "c_txt", "c_date",
                                              "c_ts",  "c_time", "c_bool", "c_bin", "c_long"};
    std::vector<std::string> widoki;
    for (const auto& k : kolumny)
        widoki.push_back(
            k == "c_dbl" || k == "c_num" ? "CASE WHEN " + k + " IS NULL THEN 'NULL' ELSE CAST(" + k + " AS TEXT) END"
            : k == "c_long" ? "CASE WHEN c_long IS NULL THEN 'NULL' ELSE length(c_long) || ':' || unicode(c_long) || "
                              "':' || unicode(substr(c_long, -1)) END"
                            : "quote(" + k + ")");
    std::vector<Przypadek> przypadki = {
        {"c_big", "9223372036854775807", "9223372036854775807", Variant(9223372036854775807LL)},
        {"c_big", "-9223372036854775808", "-9223372036854775808", Variant(std::numeric_limits<long long>::min())},
        {"c_big", "-2147483648", "-2147483648", Variant(std::numeric_limits<int>::min())},
        {"c_num", "12345678.1234", "12345678.1234", Variant(12345678.1234)},
        // SQLite's driver reads a floating value through its text of 15
        // digits, which is also what the shell shows.
        {"c_dbl", "0.30000000000000004", "0.3", Variant(0.3)},
        {"c_dbl", "1234.5678901234", "1234.5678901234", Variant(1234.5678901234)},
        {"c_dbl", "9e999", "Inf", Variant(kInf)},
        {"c_dbl", "-9e999", "-Inf", Variant(-kInf)},
        {"c_bool", "1", "1", Variant(true)},
        {"c_bin", "x'00ff0041'", "X'00FF0041'", Variant::FromBytes(std::string("\0\xff\0A", 4))},
        {"c_long", "replace(hex(zeroblob(524288)), '00', 'ż')", "524288:380:380", Variant(TysiacZ())},
    };
    przypadki.insert(przypadki.end(), kWspolne.begin(), kWspolne.end());
    Sprawdz(baza,
            "CREATE TABLE w (id INTEGER PRIMARY KEY, c_big INTEGER, c_num NUMERIC(12,4), c_dbl REAL, c_txt TEXT, "
            "c_date DATE, c_ts TIMESTAMP, c_time TIME, c_bool BOOLEAN, c_bin BLOB, c_long TEXT)",
            kolumny, widoki, przypadki);
}

// A value cleared the way the attribute editor clears an emptied cell (the
// object's attribute emptied, then the record changed) is written as NULL,
// for every kind of column either database gives; the row's other values,
// read and left alone, stay as they were.
TEST(WartosciWyczyszczone, AClearedValueIsWrittenAsNullForEveryColumnKind)
{
    FakeUiServices ui;
    struct Kolumna {
        std::string typ, wartosc;
    };
    BazaSqlite sqlite;
    BazaPostgres postgres;
    const std::vector<std::pair<Baza*, std::vector<Kolumna>>> bazy = {
        {&sqlite,
         {{"SMALLINT", "7"}, {"INTEGER", "7"}, {"BIGINT", "7"}, {"REAL", "1.5"}, {"DOUBLE", "1.5"},
          {"NUMERIC(10,2)", "1.25"}, {"DECIMAL(20,6)", "10.0/3"}, {"BOOLEAN", "1"}, {"CHAR(5)", "'abc'"},
          {"VARCHAR(10)", "'abc'"}, {"TEXT", "'abc'"}, {"NCHAR(5)", "'ab'"}, {"NVARCHAR(10)", "'ab'"},
          {"DATE", "'2024-01-02'"}, {"TIME", "'12:34:56'"}, {"TIMESTAMP", "'2024-01-02 03:04:05'"},
          {"BLOB", "x'0102'"}, {"VARBINARY(4)", "x'0102'"}, {"GUID", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"}}},
        {&postgres,
         {{"smallint", "7"}, {"integer", "7"}, {"bigint", "7"}, {"real", "1.5"}, {"double precision", "1.5"},
          {"numeric(10,2)", "1.25"}, {"numeric", "10.0/3"}, {"boolean", "true"}, {"char(5)", "'abc'"},
          {"varchar(10)", "'abc'"}, {"text", "'abc'"}, {"date", "'2024-01-02'"}, {"time", "'12:34:56'"},
          {"timestamp", "'2024-01-02 03:04:05'"}, {"timestamptz", "'2024-01-02 03:04:05+00'"},
          {"bytea", "'\\x0102'"}, {"uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"}, {"interval", "'1 day'"}}},
    };
    std::set<TFieldType> rodzaje;
    for (const auto& [baza, kolumny] : bazy) {
        SCOPED_TRACE(baza->Nazwa());
        std::string tabela = "CREATE TABLE k (id integer PRIMARY KEY", wiersz = "", nulle = "SELECT id";
        for (size_t i = 0; i < kolumny.size(); ++i) {
            tabela += ", c" + std::to_string(i) + " " + kolumny[i].typ;
            wiersz += ", " + kolumny[i].wartosc;
            nulle += ", c" + std::to_string(i) + " IS NULL";
        }
        baza->Sql(tabela + "); INSERT INTO k VALUES (1" + wiersz + "), (2" + wiersz + "), (3" + wiersz +
                  "); INSERT INTO k (id, c9) VALUES (4, '');");
        const std::string przed = baza->Sql("SELECT * FROM k WHERE id <> 1 ORDER BY id");
        TTestowaWarstwa warstwa("K");
        TODBCBazaDanych zrodlo(&warstwa);
        zrodlo.ODBC = baza->Odbc();
        zrodlo.Zapytanie = "SELECT * FROM k ORDER BY id";
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        ZbudujObiekty(zrodlo, warstwa);
        // Row 1 has each value cleared at once, row 2 one value per change;
        // rows 3 and 4 are read whole and changed with nothing cleared.
        for (size_t i = 0; i < kolumny.size(); ++i) {
            const std::string nazwa = "c" + std::to_string(i);
            TPoleZrodlaDanychCollectionItem* pole = zrodlo.GetPola()->ZnajdzPole(nazwa);
            ASSERT_NE(pole, nullptr) << nazwa;
            rodzaje.insert(pole->GetTyp());
            for (int32_t r = 1; r <= 4; ++r) {
                Variant v;
                zrodlo.PobierzWartosc(nazwa, r, v);
            }
            pole->ZapiszWartoscWObiekcie(zrodlo.PobierzUID(1), Variant::Null());
            pole->ZapiszWartoscWObiekcie(zrodlo.PobierzUID(2), Variant(std::string()));
            EXPECT_TRUE(zrodlo.ZmienRekord(2)) << kolumny[i].typ << TekstyKomunikatow(ui);
        }
        EXPECT_TRUE(zrodlo.ZmienRekord(1)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo.ZmienRekord(3)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo.ZmienRekord(4)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
        std::string wszystkie = "";
        for (size_t i = 0; i < kolumny.size(); ++i)
            wszystkie += baza->Nazwa() == std::string("SQLite") ? "|1" : "|t";
        const std::vector<std::string> linie = testsupport::Lines(baza->Sql(nulle + " FROM k ORDER BY id"));
        ASSERT_EQ(linie.size(), 4u);
        EXPECT_EQ(linie[0], "1" + wszystkie);
        EXPECT_EQ(linie[1], "2" + wszystkie);
        std::vector<std::string> reszta = testsupport::Lines(baza->Sql("SELECT * FROM k WHERE id > 2 ORDER BY id"));
        std::vector<std::string> oczekiwana = testsupport::Lines(przed);
        oczekiwana.erase(oczekiwana.begin());
        EXPECT_EQ(reszta, oczekiwana);
    }
    // Every kind of column the program tells apart, but a counter the
    // database fills in itself.
    for (TFieldType typ : {ftString, ftWideString, ftMemo, ftWideMemo, ftSmallint, ftInteger, ftLargeint, ftFloat,
                           ftBCD, ftBoolean, ftDate, ftTime, ftDateTime, ftVarBytes, ftBlob, ftGuid})
        EXPECT_TRUE(rodzaje.count(typ)) << static_cast<int>(typ);
}

// Writes that cannot be made, or that would overwrite a newer change, are
// refused with a box that says why; the database keeps what it had.
class OdmowyZapisu : public ::testing::Test {
protected:
    void Przygotuj(Baza& baza)
    {
        baza.Sql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa varchar(40) NOT NULL, ludnosc integer, zalozona "
                 "date);"
                 "INSERT INTO gminy VALUES (1, 'Łódź', 670000, '1423-07-29'), (2, 'Kutno', 43000, '1386-01-01');"
                 "CREATE TABLE dane (gmina_id integer PRIMARY KEY, wartosc double precision);"
                 "INSERT INTO dane VALUES (1, 10.5), (2, 20.5);");
        ui_.Ustawienia[kUstawienieCzasBlokady] = "1";
    }

    std::unique_ptr<TODBCBazaDanych> Otworz(Baza& baza, TTestowaWarstwa& warstwa,
                                            const std::string& sql = "SELECT id, nazwa, ludnosc, zalozona FROM gminy "
                                                                     "ORDER BY id")
    {
        auto zrodlo = std::make_unique<TODBCBazaDanych>(&warstwa);
        zrodlo->ODBC = baza.Odbc();
        zrodlo->Zapytanie = sql;
        EXPECT_TRUE(zrodlo->OdczytajPola()) << TekstyKomunikatow(ui_);
        ZbudujObiekty(*zrodlo, warstwa);
        return zrodlo;
    }

    void Wszystkie(const std::function<void(Baza&)>& test)
    {
        BazaSqlite sqlite;
        BazaPostgres postgres;
        for (Baza* baza : std::initializer_list<Baza*>{&sqlite, &postgres}) {
            SCOPED_TRACE(baza->Nazwa());
            ui_.Komunikaty.clear();
            Przygotuj(*baza);
            test(*baza);
            EXPECT_TRUE(ui_.WszystkiePytaniaZadane());
        }
    }

    FakeUiServices ui_;
};

TEST_F(OdmowyZapisu, AColumnTheQueryComputesIsReadOnly)
{
    Wszystkie([&](Baza& baza) {
        TTestowaWarstwa warstwa("Gminy");
        auto zrodlo = Otworz(baza, warstwa, "SELECT id, nazwa, upper(nazwa) AS duze FROM gminy ORDER BY id");
        EXPECT_FALSE(zrodlo->GetPola()->ZnajdzPole("duze")->GetZapisywalne());
        EXPECT_TRUE(zrodlo->GetPola()->ZnajdzPole("nazwa")->GetZapisywalne());
        EXPECT_FALSE(zrodlo->ZapiszWartosc("duze", 1, Variant("LODZ")));
        ASSERT_EQ(ui_.Komunikaty.size(), 1u);
        EXPECT_NE(ui_.Komunikaty[0].Tekst.find("Pole \"duze\" jest tylko do odczytu"), std::string::npos)
            << ui_.Komunikaty[0].Tekst;
        // A change of the whole record writes what can be written.
        zrodlo->GetPola()->ZnajdzPole("duze")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(2), Variant("X"));
        zrodlo->GetPola()->ZnajdzPole("nazwa")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(2), Variant("Kutno 2"));
        EXPECT_TRUE(zrodlo->ZmienRekord(2)) << TekstyKomunikatow(ui_);
        EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.Sql("SELECT id, nazwa FROM gminy ORDER BY id"), "1|Łódź\n2|Kutno 2\n");
    });
}

TEST_F(OdmowyZapisu, AWriteDefinitionNamingNoColumnIsRefused)
{
    Wszystkie([&](Baza& baza) {
        TTestowaWarstwa warstwa("Gminy");
        auto zrodlo = Otworz(baza, warstwa);
        TPoleZrodlaDanychCollectionItem* pole = zrodlo->GetPola()->DodajPole();
        pole->SetNazwa("WARTOSC");
        pole->SetTyp(ftFloat);
        pole->SetTypGIS(gisFieldTypeFloat);
        pole->SetZapisDefiniowany(true);
        TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
        definicja->NazwaTabeli = "dane";
        definicja->NazwaKolumnyTabeli = "brak";
        auto* warunek = definicja->GetWarunkiLaczace()->DodajWarunek();
        warunek->PoleKluczTabela = "gmina_id";
        warunek->PoleKluczZrodloDanych = "id";
        zrodlo->SynchronizujPolaWarstwy();
        zrodlo->PrzygotujZapytaniePola("WARTOSC");
        EXPECT_FALSE(zrodlo->ZapiszWartosc("WARTOSC", 1, Variant(1.5)));
        ASSERT_EQ(ui_.Komunikaty.size(), 1u);
        EXPECT_NE(ui_.Komunikaty[0].Tekst.find("w polu \"WARTOSC\""), std::string::npos) << ui_.Komunikaty[0].Tekst;
        EXPECT_TRUE(zrodlo->CofnijNiezapisaneZmiany());
        EXPECT_EQ(baza.Sql("SELECT gmina_id, wartosc FROM dane ORDER BY 1"), "1|10.5\n2|20.5\n");
        // Read again, the field goes, with the message that says so.
        ui_.Komunikaty.clear();
        ASSERT_TRUE(zrodlo->OdczytajPola());
        EXPECT_EQ(zrodlo->GetPola()->ZnajdzPole("WARTOSC"), nullptr);
        EXPECT_NE(TekstyKomunikatow(ui_).find("Pole \"WARTOSC\" nie jest juz dostępne"), std::string::npos)
            << TekstyKomunikatow(ui_);
    });
}

// A text longer than its column's declared length is refused, on SQLite
// too, which would keep it; a write definition naming a column its table
// lacks is refused at the write, not taken back at the next read.
TEST_F(OdmowyZapisu, ATooLongTextAndAMissingColumnAreRefused)
{
    Wszystkie([&](Baza& baza) {
        baza.Sql("CREATE TABLE krotkie (id integer PRIMARY KEY, kod varchar(10)); INSERT INTO krotkie VALUES (1, 'a');");
        TTestowaWarstwa warstwa("Krotkie");
        auto zrodlo = Otworz(baza, warstwa, "SELECT id, kod FROM krotkie");
        EXPECT_FALSE(zrodlo->ZapiszWartosc("kod", 1, Variant("ąbcdefghijk")));
        ASSERT_EQ(ui_.Komunikaty.size(), 1u);
        // The message names the field and the size, on both servers.
        EXPECT_NE(ui_.Komunikaty[0].Tekst.find("Wartość dla kolumny \"kod\" ma 11 znaków, a kolumna mieści najwyżej 10."),
                  std::string::npos)
            << ui_.Komunikaty[0].Tekst;
        EXPECT_TRUE(zrodlo->ZapiszWartosc("kod", 1, Variant("ąbcdefghij"))) << TekstyKomunikatow(ui_);
        EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.Sql("SELECT kod FROM krotkie"), "ąbcdefghij\n");

        ui_.Komunikaty.clear();
        TTestowaWarstwa gminy("Gminy");
        auto z = Otworz(baza, gminy);
        TPoleZrodlaDanychCollectionItem* pole = z->GetPola()->DodajPole();
        pole->SetNazwa("WARTOSC");
        pole->SetTyp(ftFloat);
        pole->SetTypGIS(gisFieldTypeFloat);
        pole->SetZapisDefiniowany(true);
        TPoleDefinicjaZapisu* definicja = pole->GetDefinicjaZapisu();
        definicja->NazwaTabeli = "dane";
        definicja->NazwaKolumnyTabeli = "\"brak\"";
        auto* warunek = definicja->GetWarunkiLaczace()->DodajWarunek();
        warunek->PoleKluczTabela = "gmina_id";
        warunek->PoleKluczZrodloDanych = "id";
        z->SynchronizujPolaWarstwy();
        z->PrzygotujZapytaniePola("WARTOSC");
        EXPECT_FALSE(z->ZapiszWartosc("WARTOSC", 1, Variant(1.5)));
        EXPECT_EQ(ui_.Komunikaty.size(), 1u) << TekstyKomunikatow(ui_);
        EXPECT_FALSE(z->IstniejaNiezapisaneZmiany());
        EXPECT_EQ(baza.Sql("SELECT gmina_id, wartosc FROM dane ORDER BY 1"), "1|10.5\n2|20.5\n");
    });
}

// A refused first write ends the transaction it began: on SQLite it holds
// no write lock that would keep every other user out until a save.
TEST_F(OdmowyZapisu, ARefusedFirstWriteHoldsNoLock)
{
    BazaSqlite baza;
    Przygotuj(baza);
    baza.Sql("CREATE TRIGGER nie BEFORE DELETE ON gminy BEGIN SELECT RAISE(ABORT, 'nie wolno'); END;");
    TTestowaWarstwa warstwa("Gminy");
    auto zrodlo = Otworz(baza, warstwa);
    EXPECT_FALSE(zrodlo->WykonajOperacjeRekordu(1, 2));
    EXPECT_EQ(ui_.Komunikaty.size(), 1u) << TekstyKomunikatow(ui_);
    EXPECT_FALSE(zrodlo->IstniejaNiezapisaneZmiany());
    // The shell waits for no lock: a lock still held would fail it.
    baza.Sql("UPDATE gminy SET ludnosc = 1 WHERE id = 2");
    EXPECT_EQ(baza.Sql("SELECT count(*), sum(ludnosc) FROM gminy"), "2|670001\n");
}

// The source of the query over the database, its objects built.
std::unique_ptr<TODBCBazaDanych> Otwarte(const Baza& baza, TTestowaWarstwa& warstwa, const std::string& sql,
                                         const FakeUiServices& ui)
{
    auto zrodlo = std::make_unique<TODBCBazaDanych>(&warstwa);
    zrodlo->ODBC = baza.Odbc();
    zrodlo->Zapytanie = sql;
    EXPECT_TRUE(zrodlo->OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(*zrodlo, warstwa);
    return zrodlo;
}

// PostgreSQL keeps NaN and gets it back as written, in a floating and a
// numeric column, whether it comes read, typed as a word, or through a
// change of the whole record; a uuid reads as the database writes it.
TEST(DatabaseSourcePostgres, NaNIsKeptAndUuidsReadInSmallLetters)
{
    FakeUiServices ui;
    BazaPostgres baza;
    baza.Sql("CREATE TABLE n (id integer PRIMARY KEY, d double precision, m numeric, u uuid, i integer);"
             "INSERT INTO n VALUES (1, 'NaN', 'NaN', 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', 0), (2, 1, 1, NULL, 0),"
             " (3, 1, 1, NULL, 0), (4, 1, 1, NULL, 0);");
    TTestowaWarstwa warstwa("N");
    auto zrodlo = Otwarte(baza, warstwa, "SELECT id, d, m, u, i FROM n ORDER BY id", ui);
    EXPECT_TRUE(zrodlo->PrzyjmujeNaN("d"));
    EXPECT_TRUE(zrodlo->PrzyjmujeNaN("m"));
    EXPECT_FALSE(zrodlo->PrzyjmujeNaN("i"));
    Variant d, m, u;
    zrodlo->PobierzWartosc("d", 1, d);
    zrodlo->PobierzWartosc("m", 1, m);
    zrodlo->PobierzWartosc("u", 1, u);
    EXPECT_TRUE(std::isnan(d.AsDouble()));
    EXPECT_TRUE(std::isnan(m.AsDouble()));
    EXPECT_EQ(u.AsString(), "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11");
    // Read, typed, and on the object followed by a change of the record.
    EXPECT_TRUE(zrodlo->ZapiszWartosc("d", 2, d)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("m", 2, m)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("d", 3, Variant("NaN"))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("m", 3, Variant(" nan "))) << TekstyKomunikatow(ui);
    for (const char* pole : {"d", "m"}) {
        zrodlo->GetPola()->ZnajdzPole(pole)->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(4), Variant("NaN"));
        EXPECT_TRUE(std::isnan(zrodlo->GetPola()->ZnajdzPole(pole)->OdczytajZapisanaWartosc(zrodlo->PobierzUID(4)).AsDouble()));
    }
    EXPECT_TRUE(zrodlo->ZmienRekord(4)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
    // An integer column cannot hold it: refused, with the field named.
    EXPECT_FALSE(zrodlo->ZapiszWartosc("i", 2, Variant(std::numeric_limits<double>::quiet_NaN())));
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("Kolumna \"i\" nie może przechować wartości NaN (nie-liczba)."), std::string::npos)
        << ui.Komunikaty[0].Tekst;
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(baza.Sql("SELECT id, d, m, i FROM n ORDER BY id"), "1|NaN|NaN|0\n2|NaN|NaN|0\n3|NaN|NaN|0\n4|NaN|NaN|0\n");
}

// PostgreSQL's json, xml and point have no '=' the program could use in a
// write's condition: their values are written, and another user's change
// to them is still found, by reading the row again.
TEST(DatabaseSourcePostgres, ValuesWithoutEqualityAreWrittenAndGuarded)
{
    FakeUiServices ui;
    BazaPostgres baza;
    baza.Sql("CREATE TABLE j (id integer PRIMARY KEY, d json, x xml, p point, b jsonb);"
             "INSERT INTO j VALUES (1, '{\"a\": 1}', '<a>1</a>', '(1,2)', '{\"a\": 1}'), (2, NULL, NULL, NULL, NULL);");
    TTestowaWarstwa warstwa("J");
    auto zrodlo = Otwarte(baza, warstwa, "SELECT id, d, x, p, b FROM j ORDER BY id", ui);
    for (int32_t r : {1, 2}) {
        EXPECT_TRUE(zrodlo->ZapiszWartosc("d", r, Variant("{\"b\": [1, 2]}"))) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo->ZapiszWartosc("x", r, Variant("<b>2</b>"))) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo->ZapiszWartosc("p", r, Variant("(3,4)"))) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo->ZapiszWartosc("b", r, Variant("{\"c\": 3}"))) << TekstyKomunikatow(ui);
    }
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
    EXPECT_EQ(baza.Sql("SELECT id, d, x, p, b FROM j ORDER BY id"),
              "1|{\"b\": [1, 2]}|<b>2</b>|(3,4)|{\"c\": 3}\n2|{\"b\": [1, 2]}|<b>2</b>|(3,4)|{\"c\": 3}\n");
    // Someone else changes the json: the next write of the row is refused.
    baza.Sql("UPDATE j SET d = '{\"inny\": 1}' WHERE id = 1");
    ui.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
    EXPECT_FALSE(zrodlo->ZapiszWartosc("d", 1, Variant("{}")));
    EXPECT_TRUE(ui.WszystkiePytaniaZadane());
    EXPECT_TRUE(zrodlo->CofnijNiezapisaneZmiany());
    EXPECT_EQ(baza.Sql("SELECT d FROM j WHERE id = 1"), "{\"inny\": 1}\n");
}

// SQLite stores NaN as NULL: a NaN, read from elsewhere or typed, is
// refused with the field named instead of vanishing; the infinities, which
// it keeps, go in.
TEST(DatabaseSourceSqlite, NaNIsRefusedAndInfinityKept)
{
    FakeUiServices ui;
    BazaSqlite baza;
    baza.Sql("CREATE TABLE n (id INTEGER PRIMARY KEY, d REAL); INSERT INTO n VALUES (1, 1.5), (2, 2.5);");
    TTestowaWarstwa warstwa("N");
    auto zrodlo = Otwarte(baza, warstwa, "SELECT id, d FROM n ORDER BY id", ui);
    EXPECT_FALSE(zrodlo->PrzyjmujeNaN("d"));
    for (const Variant& nan : {Variant(std::numeric_limits<double>::quiet_NaN()), Variant("NaN")}) {
        ui.Komunikaty.clear();
        EXPECT_FALSE(zrodlo->ZapiszWartosc("d", 1, nan));
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        EXPECT_NE(ui.Komunikaty[0].Tekst.find("Kolumna \"d\" nie może przechować wartości NaN (nie-liczba)."), std::string::npos)
            << ui.Komunikaty[0].Tekst;
    }
    ui.Komunikaty.clear();
    zrodlo->GetPola()->ZnajdzPole("d")->ZapiszWartoscWObiekcie(zrodlo->PobierzUID(2), Variant("NaN"));
    EXPECT_FALSE(zrodlo->ZmienRekord(2));
    EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszWartosc("d", 2, Variant("-Infinity"))) << TekstyKomunikatow(ui);
    EXPECT_TRUE(zrodlo->ZapiszTrwaleZmiany(false));
    EXPECT_EQ(baza.Sql("SELECT id, CAST(d AS TEXT) FROM n ORDER BY id"), "1|1.5\n2|-Inf\n");
}

// Two users read the same row; the second one's change comes after the
// first one's was saved: it is refused, never written over the first.
TEST_F(OdmowyZapisu, AChangeAfterSomeoneElsesIsRefusedAndCanBeReadAgain)
{
    Wszystkie([&](Baza& baza) {
        TTestowaWarstwa warstwaA("A"), warstwaB("B");
        auto a = Otworz(baza, warstwaA);
        auto b = Otworz(baza, warstwaB);
        EXPECT_TRUE(b->ZapiszWartosc("nazwa", 1, Variant("Łódź B")));
        EXPECT_TRUE(b->ZapiszTrwaleZmiany(false));

        ui_.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
        EXPECT_FALSE(a->ZapiszWartosc("nazwa", 1, Variant("Łódź A")));
        // The edit stays on the layer; the database keeps B's.
        EXPECT_EQ(a->GetPola()->ZnajdzPole("nazwa")->OdczytajZapisanaWartosc(a->PobierzUID(1)).AsString(), "Łódź A");
        ui_.OczekujPytania("Czy odczytać ten rekord ponownie", true);
        EXPECT_FALSE(a->ZapiszWartosc("nazwa", 1, Variant("Łódź A")));
        EXPECT_EQ(a->GetPola()->ZnajdzPole("nazwa")->OdczytajZapisanaWartosc(a->PobierzUID(1)).AsString(), "Łódź B");
        EXPECT_TRUE(a->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.Sql("SELECT id, nazwa, ludnosc FROM gminy ORDER BY id"), "1|Łódź B|670000\n2|Kutno|43000\n");

        // Read again, the row is A's to change; a column B did not change
        // was A's to change all along.
        EXPECT_TRUE(a->ZapiszWartosc("nazwa", 1, Variant("Łódź A")));
        EXPECT_TRUE(a->ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(b->ZapiszWartosc("ludnosc", 2, Variant(2)));
        EXPECT_TRUE(b->ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(a->ZapiszWartosc("nazwa", 2, Variant("Kutno A")));
        EXPECT_TRUE(a->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.Sql("SELECT id, nazwa, ludnosc FROM gminy ORDER BY id"), "1|Łódź A|670000\n2|Kutno A|2\n");
        // A value the database does not compare exactly (a date) is read
        // again before it is written.
        EXPECT_TRUE(b->ZapiszWartosc("zalozona", 2, Variant::FromDate(Dni(1400, 1, 1))));
        EXPECT_TRUE(b->ZapiszTrwaleZmiany(false));
        ui_.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
        EXPECT_FALSE(a->ZapiszWartosc("zalozona", 2, Variant::FromDate(Dni(1500, 1, 1))));
        EXPECT_TRUE(a->CofnijNiezapisaneZmiany());
        EXPECT_EQ(baza.Sql("SELECT zalozona FROM gminy WHERE id = 2"), "1400-01-01\n");
        // A row deleted by someone else is refused the same way.
        baza.Sql("DELETE FROM gminy WHERE id = 2");
        ui_.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
        EXPECT_FALSE(a->ZapiszWartosc("nazwa", 2, Variant("Kutno C")));
        EXPECT_TRUE(a->CofnijNiezapisaneZmiany());
    });
}

// A row that someone else keeps locked: a change or a delete waits for the
// limit set (one second here), then says so, and the program goes on. (On
// SQLite the other layer's lock is this program's own: said at once.)
TEST_F(OdmowyZapisu, ALockedRowEndsTheWaitWithAClearMessage)
{
    Wszystkie([&](Baza& baza) {
        for (const bool usun : {false, true}) {
            SCOPED_TRACE(usun ? "delete" : "change");
            ui_.Komunikaty.clear();
            TTestowaWarstwa warstwaA("A"), warstwaB("B");
            auto a = Otworz(baza, warstwaA);
            auto b = Otworz(baza, warstwaB);
            const std::string nazwaB = usun ? "Łódź C" : "Łódź B";
            EXPECT_TRUE(b->ZapiszWartosc("nazwa", 1, Variant(nazwaB)));
            const auto start = Clock::now();
            EXPECT_FALSE(usun ? a->WykonajOperacjeRekordu(1, 2) : a->ZapiszWartosc("nazwa", 1, Variant("Łódź A")));
            EXPECT_LT(SecondsSince(start), 15.0);
            ASSERT_EQ(ui_.Komunikaty.size(), 1u) << TekstyKomunikatow(ui_);
            EXPECT_NE(ui_.Komunikaty[0].Tekst.find("zablokowany"), std::string::npos) << ui_.Komunikaty[0].Tekst;
            // SQLite lets a transaction that has read commit only after it.
            EXPECT_TRUE(a->CofnijNiezapisaneZmiany());
            EXPECT_TRUE(b->ZapiszTrwaleZmiany(false));
            EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), nazwaB + "\n");
        }
    });
}

// Deleting: a row someone else deleted is refused and its record stays; a
// table without a key never loses two rows for one.
TEST_F(OdmowyZapisu, ADeleteMeetsExactlyTheRowThatWasRead)
{
    Wszystkie([&](Baza& baza) {
        TTestowaWarstwa warstwaA("A");
        auto a = Otworz(baza, warstwaA);
        const int32_t uid2 = a->PobierzUID(2);
        baza.Sql("DELETE FROM gminy WHERE id = 2");
        ui_.OczekujPytania("zmieniony lub usunięty przez innego użytkownika", false);
        EXPECT_FALSE(a->WykonajOperacjeRekordu(2, 2));
        EXPECT_EQ(a->PobierzIdentyfikator(uid2, false), 2);
        EXPECT_TRUE(a->CofnijNiezapisaneZmiany());

        auto c = Otworz(baza, warstwaA);
        const int32_t uid1 = c->PobierzUID(1);
        EXPECT_TRUE(c->WykonajOperacjeRekordu(1, 2));
        EXPECT_EQ(c->PobierzIdentyfikator(uid1, false), -1);
        EXPECT_TRUE(c->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.Sql("SELECT count(*) FROM gminy"), "0\n");

        baza.Sql("CREATE TABLE bez (nazwa varchar(10), n integer);"
                 "INSERT INTO bez VALUES ('a', 1), ('a', 1), ('b', 2);");
        TTestowaWarstwa warstwaBez("Bez");
        auto d = Otworz(baza, warstwaBez, "SELECT nazwa, n FROM bez ORDER BY nazwa");
        ui_.Komunikaty.clear();
        EXPECT_FALSE(d->WykonajOperacjeRekordu(1, 2));
        ASSERT_EQ(ui_.Komunikaty.size(), 1u) << TekstyKomunikatow(ui_);
        EXPECT_NE(ui_.Komunikaty[0].Tekst.find("Wiersza nie można odróżnić od pozostałych wierszy tabeli bez"), std::string::npos) << ui_.Komunikaty[0].Tekst;
        EXPECT_TRUE(d->WykonajOperacjeRekordu(3, 2));
        EXPECT_TRUE(d->ZapiszTrwaleZmiany(false));
        EXPECT_EQ(baza.Sql("SELECT nazwa, n FROM bez ORDER BY nazwa"), "a|1\na|1\n");
    });
}

// A report's query is one SELECT, run with the reader's login: a second
// statement is refused, and on PostgreSQL nothing the query calls may
// write.
TEST(DatabaseSourceSafety, AQueryReadsAndDoesNothingElse)
{
    FakeUiServices ui;
    BazaPostgres baza;
    baza.Sql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, 'a;b');"
             "CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);"
             "CREATE FUNCTION kasuj() RETURNS integer LANGUAGE sql AS 'DELETE FROM ofiara RETURNING 1';");
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    for (const char* sql :
         {"SELECT * FROM gminy; DELETE FROM ofiara", "SELECT $$;$$ AS x; DELETE FROM ofiara", "SELECT kasuj()"}) {
        ui.Komunikaty.clear();
        zrodlo.Zapytanie = sql;
        EXPECT_FALSE(zrodlo.OdczytajPola()) << sql;
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << sql;
        EXPECT_NE(ui.Komunikaty[0].Tekst.find(sql), std::string::npos) << ui.Komunikaty[0].Tekst;
        EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n") << sql;
    }
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("read-only transaction"), std::string::npos) << ui.Komunikaty[0].Tekst;
    // Semicolons inside texts and comments are no second statement, and a
    // source that writes later is not held to reading.
    zrodlo.Zapytanie = "SELECT id, nazwa, ';' AS s FROM gminy /* ; */ ORDER BY id;";
    ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
    ZbudujObiekty(zrodlo, warstwa);
    EXPECT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("c")));
    EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false));
    EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy"), "c\n");
}

// A second statement hidden where a simple reader sees a comment or a
// text: PostgreSQL ends a "--" comment at a carriage return and nests block
// comments. None of them runs, with or without the user's unsaved edits,
// which stay as they were; the server's table and its log are the referee.
TEST(DatabaseSourceSafety, NoStatementHidesBehindACommentOrAQuote)
{
    FakeUiServices ui;
    BazaPostgres baza;
    baza.Sql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text); INSERT INTO gminy VALUES (1, 'a'), (2, 'b');"
             "CREATE TABLE ofiara (x integer); INSERT INTO ofiara VALUES (1), (2);"
             "ALTER DATABASE " + baza.Db() + " SET log_statement = 'all';");
    const size_t logStart = baza.Serwer().Log().size();
    const std::string ukryte[] = {
        "SELECT id, nazwa FROM gminy -- komentarz\r; COMMIT; DELETE FROM ofiara",
        "SELECT id, nazwa FROM gminy -- c\r; DELETE FROM ofiara",
        "SELECT id, nazwa FROM gminy -- c\r\n; DELETE FROM ofiara",
        "SELECT id, nazwa FROM gminy /* /* */ */; DELETE FROM ofiara",
        "SELECT id, nazwa FROM gminy /* /* */ ; */; DELETE FROM ofiara -- */",
    };
    TTestowaWarstwa warstwa("Gminy");
    for (const bool edycja : {false, true}) {
        for (const std::string& sql : ukryte) {
            SCOPED_TRACE(sql + (edycja ? " (with an unsaved edit)" : ""));
            TODBCBazaDanych zrodlo(&warstwa);
            zrodlo.ODBC = baza.Odbc();
            zrodlo.Zapytanie = "SELECT id, nazwa FROM gminy ORDER BY id";
            ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
            ZbudujObiekty(zrodlo, warstwa);
            if (edycja) {
                EXPECT_TRUE(zrodlo.ZapiszWartosc("nazwa", 1, Variant("edytowana")));
            }
            ui.Komunikaty.clear();
            zrodlo.Zapytanie = sql;
            EXPECT_FALSE(zrodlo.OdczytajPola());
            EXPECT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
            EXPECT_EQ(zrodlo.IstniejaNiezapisaneZmiany(), edycja);
            EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
            EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
            EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 1"), edycja ? "edytowana\n" : "a\n");
            baza.Sql("UPDATE gminy SET nazwa = 'a' WHERE id = 1");
        }
    }
    // Semicolons in texts, names and comments are no second statement, and
    // a query may end in a comment; the read leaves the edit alone.
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Odbc();
    int numer = 0;
    for (const char* sql : {"SELECT id, nazwa, ';' AS \"a;b\", $$;$$ AS c FROM gminy /* /* ; */ ; */ ORDER BY id",
                            "SELECT id, nazwa FROM gminy ORDER BY id -- ; koniec",
                            "SELECT id, nazwa FROM gminy ORDER BY id -- c\r; -- d\r\n;"}) {
        SCOPED_TRACE(sql);
        const std::string nowa = "c" + std::to_string(++numer);
        ui.Komunikaty.clear();
        zrodlo.Zapytanie = sql;
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_EQ(zrodlo.LiczbaRekordow, 2);
        ZbudujObiekty(zrodlo, warstwa);
        EXPECT_TRUE(zrodlo.ZapiszWartosc("nazwa", 2, Variant(nowa)));
        ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
        EXPECT_TRUE(zrodlo.ZapiszTrwaleZmiany(false)) << TekstyKomunikatow(ui);
        EXPECT_EQ(baza.Sql("SELECT nazwa FROM gminy WHERE id = 2"), nowa + "\n");
    }
    // No statement that deletes reached the server.
    const std::string log = baza.Serwer().Log().substr(logStart);
    EXPECT_NE(log.find("statement: "), std::string::npos);
    EXPECT_EQ(log.find("DELETE"), std::string::npos) << log;
    EXPECT_EQ(baza.Sql("SELECT count(*) FROM ofiara"), "2\n");
}

// A global parameter's value, set by a plug-in, is data wherever its name
// stands: it can neither widen the query nor reach another table, and a
// name with a quote in it still finds its row.
TEST(DatabaseSourceSafety, AGlobalParameterIsDataWhereverItStands)
{
    FakeUiServices ui;
    BazaSqlite sqlite;
    BazaPostgres postgres;
    struct Parametr {
        Parametr() { ParametryGlobalne().DodajParametr("[GMINA]", "x"); }
        ~Parametr() { ParametryGlobalne().UsunParametr("[GMINA]"); }
    } parametr;
    for (Baza* baza : std::initializer_list<Baza*>{&sqlite, &postgres}) {
        SCOPED_TRACE(baza->Nazwa());
        baza->Sql("CREATE TABLE gminy (id integer PRIMARY KEY, nazwa text, a integer, b integer);"
                  "INSERT INTO gminy VALUES (1, 'Kutno', 0, 0), (2, 'O''Neil', 0, 0), (3, 'Łódź', 0, 0);"
                  "CREATE TABLE ofiara (id integer, v text); INSERT INTO ofiara VALUES (7, 'tajne');");
        const struct {
            const char* zapytanie;
            std::string wartosc;
            std::string wiersze; // the ids read, or "!" when the value is refused
        } przypadki[] = {
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = '[GMINA]'", "Kutno", "1"},
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = '[GMINA]'", "O'Neil", "2"},
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = '[GMINA]'", "Kutno' OR '1'='1", ""},
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = '[GMINA]'", "x' UNION SELECT id, v, 0, 0 FROM ofiara --",
             ""},
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = '[GMINA]'",
             "x' -- c\r; DELETE FROM ofiara; SELECT id, v, 0, 0 FROM ofiara WHERE '1'='1", ""},
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = [GMINA]", "Kutno' OR '1'='1", ""},
            {"SELECT id, nazwa, a, b FROM gminy WHERE nazwa = [GMINA] ORDER BY id", "'Łódź'", ""},
            {"SELECT id, nazwa, a, b FROM gminy WHERE id = [GMINA] ORDER BY id", "3", "3"},
            {"SELECT id, nazwa, a, b FROM gminy WHERE id > 1 -[GMINA] ORDER BY id", "-1", "3"},
            {"SELECT id, nazwa, a, b FROM gminy_[GMINA]", "x UNION SELECT id, v, 0, 0 FROM ofiara", "!"},
            {"SELECT id, nazwa, a, b FROM gminy /* [GMINA] */ ORDER BY id", "*/ WHERE id = 3 /*", "1 2 3"},
        };
        for (const auto& p : przypadki) {
            SCOPED_TRACE(std::string(p.zapytanie) + " <- " + p.wartosc);
            ParametryGlobalne().UstawWartoscParametru("[GMINA]", p.wartosc);
            ui.Komunikaty.clear();
            TTestowaWarstwa warstwa("Gminy");
            TODBCBazaDanych zrodlo(&warstwa);
            zrodlo.ODBC = baza->Odbc();
            zrodlo.Zapytanie = p.zapytanie;
            if (p.wiersze == "!") {
                EXPECT_FALSE(zrodlo.OdczytajPola());
                ASSERT_EQ(ui.Komunikaty.size(), 1u);
                EXPECT_NE(ui.Komunikaty[0].Tekst.find("[GMINA]"), std::string::npos) << ui.Komunikaty[0].Tekst;
                continue;
            }
            ASSERT_TRUE(zrodlo.OdczytajPola()) << TekstyKomunikatow(ui);
            ZbudujObiekty(zrodlo, warstwa);
            std::string ids;
            for (int32_t r = zrodlo.PobierzPierwszy(); r != -1; r = zrodlo.PobierzNastepny()) {
                Variant id;
                zrodlo.PobierzWartosc("id", r, id);
                ids += (ids.empty() ? "" : " ") + id.AsString();
            }
            EXPECT_EQ(ids, p.wiersze);
        }
        EXPECT_EQ(baza->Sql("SELECT id, v FROM ofiara"), "7|tajne\n");
    }
}

// A server that takes the connection and never answers: the source gives
// up at the login limit of the settings, or at once when the user presses
// Esc, with one message, and tries no second time.
TEST(DatabaseSourceSafety, AServerThatDoesNotAnswerDoesNotHangTheProgram)
{
    FakeUiServices ui;
    testsupport::StalledServer stalled;
    TTestowaWarstwa warstwa("Gminy");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=" + std::to_string(stalled.Port()) +
                  ";Database=x;Uid=u;Pwd=p;";
    zrodlo.Zapytanie = "SELECT 1";
    // One attempt, ended by the limit (which the driver makes at least
    // 2 s): far below the minutes it hung, with room for a busy machine.
    ui.Ustawienia[kUstawienieCzasLogowania] = "1";
    auto start = Clock::now();
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_EQ(stalled.Connections(), 1);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("timeout"), std::string::npos) << ui.Komunikaty[0].Tekst;

    ui.Komunikaty.clear();
    ui.Ustawienia[kUstawienieCzasLogowania] = "60";
    start = Clock::now();
    // Esc once the login hangs at the server: on a busy machine the driver
    // may not have reached it a set time after the start.
    ui.Przerwanie = [&] { return stalled.Connections() >= 2; };
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_EQ(stalled.Connections(), 2);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("\rŁączenie z bazą danych zostało przerwane."), std::string::npos) << ui.Komunikaty[0].Tekst;

    // A query that runs long is stopped by Esc the same way.
    ui.Komunikaty.clear();
    ui.Przerwanie = nullptr;
    BazaPostgres baza;
    zrodlo.ODBC = baza.Odbc();
    zrodlo.Zapytanie = "SELECT pg_sleep(30)";
    start = Clock::now();
    // Esc once the server runs the query: on a busy machine the login may
    // take longer than any set time, and Esc would stop the login instead.
    ui.Przerwanie = [&] {
        return baza.Sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                        "pid <> pg_backend_pid() AND state = 'active' AND query LIKE '%pg_sleep(30)%'") != "0\n";
    };
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_LT(SecondsSince(start), 15.0);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("\rWykonywanie zapytania zostało przerwane."), std::string::npos) << ui.Komunikaty[0].Tekst;
}

int LoginFailures(const PostgresServer& pg)
{
    const std::string log = pg.Log();
    int count = 0;
    for (size_t at = log.find("password authentication failed"); at != std::string::npos;
         at = log.find("password authentication failed", at + 1))
        ++count;
    return count;
}

// A wrong password is one failed login on the server, not three; a
// password kept in the report in the clear shows its one box, not one for
// every connection text built from it.
TEST(DatabaseSourceSafety, AWrongPasswordIsTriedOnceAndAClearOneWarnsOnce)
{
    FakeUiServices ui;
    BazaPostgres baza;
    baza.Sql("CREATE ROLE jan LOGIN PASSWORD 'dobre'; CREATE TABLE t (x integer); GRANT SELECT ON t TO jan;");
    TTransakcjeLibrary library(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    SetTransakcjeLibrary(&library);
    TTestowaWarstwa warstwa("T");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = baza.Serwer().OdbcConnectionString(baza.Db());
    ASSERT_TRUE(KodujTekst("jan", zrodlo.Login));
    ASSERT_TRUE(KodujTekst("zle", zrodlo.Haslo));
    zrodlo.Zapytanie = "SELECT x FROM t";
    const int before = LoginFailures(baza.Serwer());
    EXPECT_FALSE(zrodlo.OdczytajPola());
    EXPECT_EQ(LoginFailures(baza.Serwer()), before + 1);
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << TekstyKomunikatow(ui);

    ui.Komunikaty.clear();
    zrodlo.Haslo = "dobre"; // stored in the clear, not enciphered
    EXPECT_FALSE(zrodlo.OdczytajPola());
    int odszyfrowania = 0;
    for (const auto& k : ui.Komunikaty)
        odszyfrowania += k.Tekst.find("Odszyfrowanie hasła nie powiodło się") != std::string::npos;
    EXPECT_EQ(odszyfrowania, 1) << TekstyKomunikatow(ui);
    SetTransakcjeLibrary(nullptr);
}

// A password typed into the ODBC text is stored enciphered, as the one
// typed into the password field; the source connects with it as before.
TEST(DatabaseSourceSafety, APasswordInTheOdbcTextIsSavedEnciphered)
{
    FakeUiServices ui;
    TTransakcjeLibrary library(GEVRA_TRANSAKCJE_PATH);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    SetTransakcjeLibrary(&library);
    TODBCBazaDanych zrodlo;
    zrodlo.ODBC = "Driver={PostgreSQL Unicode};Servername=db;PWD={ta;jne};Database=gis";
    const std::string zapisany = zrodlo.OdbcDoZapisu();
    EXPECT_EQ(zapisany, "Driver={PostgreSQL Unicode};Servername=db;Database=gis");
    const std::string haslo = zrodlo.HasloDoZapisu();
    EXPECT_EQ(haslo.find("ta;jne"), std::string::npos);
    EXPECT_EQ(zrodlo.HasloDoZapisu(), haslo); // one text while the password stays

    // What the report reads back connects with the same password.
    TODBCBazaDanych wczytany;
    KopiujWlasciwosci(&zrodlo, &wczytany);
    EXPECT_EQ(wczytany.ODBC, zapisany);
    EXPECT_NE(wczytany.CiagPolaczeniaODBC().find("PWD={ta;jne};"), std::string::npos) << wczytany.CiagPolaczeniaODBC();
    EXPECT_NE(zrodlo.CiagPolaczeniaODBC().find("PWD={ta;jne};"), std::string::npos);

    // However the text is written, its password is not stored in the clear.
    for (const char* tekst : {"Driver={PostgreSQL Unicode};Servername=db;Pwd={tajne", "DSN=gis;UID=jan;PWD={ta;jne",
                              "Provider=MSDASQL.1 Password=tajne;User ID=jan;Data Source=gis",
                              "Driver=MDBTools;DBQ=/a.mdb;Jet OLEDB:Database Password=\"tajne\""}) {
        SCOPED_TRACE(tekst);
        TODBCBazaDanych z;
        z.ODBC = tekst;
        TODBCBazaDanych zapisany;
        KopiujWlasciwosci(&z, &zapisany);
        EXPECT_EQ(zapisany.ODBC.find("tajne"), std::string::npos) << zapisany.ODBC;
        EXPECT_EQ(zapisany.ODBC.find("ta;jne"), std::string::npos) << zapisany.ODBC;
        EXPECT_EQ(zapisany.Haslo.find("tajne"), std::string::npos);
        EXPECT_FALSE(zapisany.Haslo.empty());
        std::string odszyfrowane;
        EXPECT_TRUE(DekodujTekst(zapisany.Haslo, odszyfrowane));
        EXPECT_TRUE(odszyfrowane == "tajne" || odszyfrowane == "ta;jne") << odszyfrowane;
    }

    // Several passwords: each kept enciphered, the first as Haslo, the
    // others under their own keys; read back, the text connects with all.
    // A password typed into the text while Haslo is set stays there too,
    // enciphered.
    for (const bool zHaslem : {false, true}) {
        SCOPED_TRACE(zHaslem);
        TODBCBazaDanych z;
        z.ODBC = "Driver=MDBTools;DBQ=/a.mdb;PWD={je;den};Jet OLEDB:Database Password=\"dwa\";"
                 "Jet OLEDB:New Database Password=trzy;UID=jan";
        std::string zaszyfrowaneZero;
        if (zHaslem) {
            ASSERT_TRUE(KodujTekst("zero", zaszyfrowaneZero));
        }
        z.Haslo = zaszyfrowaneZero;
        TODBCBazaDanych zapisany;
        KopiujWlasciwosci(&z, &zapisany);
        for (const char* haslo : {"je;den", "dwa", "trzy", "zero"}) {
            EXPECT_EQ(zapisany.ODBC.find(haslo), std::string::npos) << zapisany.ODBC;
            EXPECT_EQ(zapisany.Haslo.find(haslo), std::string::npos);
        }
        std::string pierwsze;
        EXPECT_TRUE(DekodujTekst(zapisany.Haslo, pierwsze));
        EXPECT_EQ(pierwsze, zHaslem ? "zero" : "je;den");
        const std::string ciag = zapisany.CiagPolaczeniaODBC();
        EXPECT_NE(ciag.find("Jet OLEDB:Database Password=dwa;"), std::string::npos) << ciag;
        EXPECT_NE(ciag.find("Jet OLEDB:New Database Password=trzy;"), std::string::npos) << ciag;
        EXPECT_NE(ciag.find("UID=jan"), std::string::npos) << ciag;
        // One password reaches the driver: the source's own takes the
        // place of the text's, as the later of the two did before.
        EXPECT_NE(ciag.find(zHaslem ? "PWD=zero;" : "PWD={je;den};"), std::string::npos) << ciag;
        EXPECT_EQ(ciag.find(zHaslem ? "je;den" : "zero"), std::string::npos) << ciag;
        // Saved again, the text and the password stay as they are.
        TODBCBazaDanych znowu;
        KopiujWlasciwosci(&zapisany, &znowu);
        EXPECT_EQ(znowu.ODBC, zapisany.ODBC);
        EXPECT_EQ(znowu.Haslo, zapisany.Haslo);
    }

    // A text without a password, or a password already in its field, stays.
    zrodlo.ODBC = "DSN=gis";
    EXPECT_EQ(zrodlo.OdbcDoZapisu(), "DSN=gis");
    EXPECT_TRUE(zrodlo.HasloDoZapisu().empty());
    EXPECT_TRUE(ui.Komunikaty.empty()) << TekstyKomunikatow(ui);
    SetTransakcjeLibrary(nullptr);
}
} // namespace
