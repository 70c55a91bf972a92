// A database layer read as a report opens it and then walked record by
// record: every value the walk reads is the value the query gives read
// alone, on the first walk, on a second one, and after an
// edit; and the walk holds no second copy of the values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "kernel/odbc/odbc_connection.h"
#include "model/sources/database_source.h"
#include "../sources/database_source_fixture.h"
#include "support/fake_ui_services.h"
#include "support/live_heap.h"
#include "support/test_databases.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"

namespace {

using testsupport::TempDir;

std::string Shell(const std::string& path, const std::string& sql)
{
    std::string out, err;
    EXPECT_EQ(testsupport::Run("sqlite3 " + testsupport::ShellQuote(path) + " " + testsupport::ShellQuote(sql), &out,
                               &err),
              0)
        << err;
    return out;
}

// A value as text: a NULL as "<NULL>", a number to its last bit.
std::string AsShell(const Variant& v, bool number)
{
    if (v.IsNull() || v.IsEmpty())
        return "<NULL>";
    if (!number)
        return v.AsString();
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v.AsDouble());
    return text;
}

// The rows' names and areas read the plain way: the query alone through
// its own connection, no layer.
std::string Plain(const std::string& odbc, const std::string& sql)
{
    OdbcConnection connection;
    connection.Open(odbc);
    const OdbcResult rows = connection.Query(sql);
    std::string out;
    for (const auto& row : rows.Rows)
        out += AsShell(row[1], false) + "|" + AsShell(row[3], true) + "\n";
    return out;
}

struct Walk {
    std::string text;    // "name|area\n" a record
    long long liveBytes; // the heap the walk left grown, where it can be told
};

long long LiveBytes()
{
#ifdef GEVRA_LIVE_HEAP_BYTES
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return 0;
#endif
}

Walk Przejdz(TZrodloDanych& zrodlo)
{
    const long long before = LiveBytes();
    Walk walk;
    Variant name, area;
    for (int32_t r = zrodlo.PobierzPierwszy(); r != -1; r = zrodlo.PobierzNastepny()) {
        zrodlo.PobierzWartosc("name", r, name);
        zrodlo.PobierzWartosc("area", r, area);
        walk.text += AsShell(name, false) + "|" + AsShell(area, true) + "\n";
    }
    walk.liveBytes = LiveBytes() - before - static_cast<long long>(walk.text.capacity());
    return walk;
}

class DatabaseLayerWalk : public ::testing::Test {
protected:
    static constexpr int kRows = 2000;

    void SetUp() override
    {
        path_ = dir_.file("t.db");
        Shell(path_, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, pop INTEGER, area REAL, code TEXT);"
                     "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < " +
                         std::to_string(kRows) +
                         ") INSERT INTO t SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'town ' || (i % 97) || ' ż' "
                         "END, i % 50, CASE WHEN i % 11 = 0 THEN NULL ELSE i * 0.25 + 1.0 / 3 END, 'C' || (i % 13) "
                         "FROM g;");
        odbc_ = "Driver=SQLite3;" + OdbcAttribute("Database", path_);
    }

    // Walked twice, then after an edit: the values the query gives read
    // alone each time, and no walk leaves the heap grown by a value a
    // record.
    void Sprawdz(TZrodloDanych& zrodlo)
    {
        ASSERT_EQ(zrodlo.LiczbaRekordow, kRows);
        const std::string plain = Plain(odbc_, kSql);
        EXPECT_EQ(testsupport::Lines(plain).size(), static_cast<size_t>(kRows));
        const Walk first = Przejdz(zrodlo);
        EXPECT_EQ(testsupport::Lines(first.text), testsupport::Lines(plain));
        const Walk second = Przejdz(zrodlo);
        EXPECT_EQ(testsupport::Lines(second.text), testsupport::Lines(plain));
#ifdef GEVRA_LIVE_HEAP_BYTES
        // A value kept a second time takes tens of bytes; a walk may leave
        // a few buffers behind, never one for each record.
        EXPECT_LT(first.liveBytes, 10 * kRows) << first.liveBytes;
        EXPECT_LT(second.liveBytes, 10 * kRows) << second.liveBytes;
#endif
        ASSERT_TRUE(zrodlo.ZapiszWartosc("name", 3, Variant("nowa")));
        ASSERT_TRUE(zrodlo.ZapiszWartosc("area", 5, Variant(2.5)));
        ASSERT_TRUE(zrodlo.ZapiszTrwaleZmiany(false));
        EXPECT_TRUE(ui_.Komunikaty.empty());
        const std::string edited = Plain(odbc_, kSql);
        EXPECT_EQ(testsupport::Lines(edited)[2], "nowa|" + testsupport::Lines(plain)[2].substr(
                                                               testsupport::Lines(plain)[2].find('|') + 1));
        EXPECT_EQ(testsupport::Lines(Przejdz(zrodlo).text), testsupport::Lines(edited));
    }

    static constexpr const char* kSql = "SELECT id, name, pop, area, code FROM t ORDER BY id";
    FakeUiServices ui_;
    TempDir dir_;
    std::string path_, odbc_;
};

// The layer as a report opens it: its objects hold the values read.
TEST_F(DatabaseLayerWalk, OfAReportLayer)
{
    TRaportCollectionItem report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetNazwa("t");
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    auto source = std::make_unique<TODBCBazaDanych>();
    source->ODBC = odbc_;
    source->Zapytanie = kSql;
    TZrodloDanych* zrodlo = source.get();
    layer->UstawZrodloDanych(std::move(source));
    layer->Zaladuj();
    ASSERT_FALSE(layer->BladLadowania);
    layer->UtworzObiekty();
    Sprawdz(*zrodlo);
}

// Objects that hold no values: a walk read each value onto its object, a
// second copy of what the query's rows hold.
TEST_F(DatabaseLayerWalk, OfObjectsWithoutValues)
{
    TTestowaWarstwa warstwa("T");
    TODBCBazaDanych zrodlo(&warstwa);
    zrodlo.ODBC = odbc_;
    zrodlo.Zapytanie = kSql;
    ASSERT_TRUE(zrodlo.OdczytajPola());
    dbfixture::ZbudujObiekty(zrodlo, warstwa);
    Sprawdz(zrodlo);
}

} // namespace
