// A database data source against the tools and the C API of its databases.
//
// "read": 1,000,000 rows of five columns read by the source (connect, run
// the query, hold its rows), and read whole as a report's layer opens them
// (the source, then an object per record with its values), beside the same rows written out by the sqlite3
// shell and by psql's \copy, in alternating rounds: wall and CPU time and
// memory of each, the source in a child process of its own so that its
// peak is its own. The targets: at most twice the tool's time, and a growth
// of memory while reading of at most four times the raw bytes of the result
// (4 bytes an integer, 8 a double, the bytes of a text). Beside them, the
// driver's own share: a bare ODBC loop over the same driver and options
// (columns bound, blocks of 256 rows, nothing kept), which no code of the
// program can go below.
//
// "fetch" and "update": over SQLite's ODBC driver against SQLite's own C API
// in the same run, in process CPU time: fetching the rows (the C API reads
// the same rows into the same values), and 100,000 single-row updates in one
// transaction (the source's ZapiszWartosc against a prepared UPDATE). Target:
// a ratio within 2.
//
// "save": 10,000 edits of one value each saved to PostgreSQL by the source
// (ZapiszWartosc, then ZapiszTrwaleZmiany), against psql running the same
// UPDATEs from a script in one transaction, in alternating rounds, wall
// time (the server's work counts for both). Target: a ratio within 2.
//
// "walk": the layer read as a report opens it, then walked reading two
// fields of each record: its peak memory after building the objects and
// after the walk (target: the walk adds under 10 %), its resident memory
// at both points (what a walk keeps may stay under the read's peak), and
// the walk's time.
// Twice: with objects that hold no values (built as the layer builder
// makes them, one point per row and its uid; the values stay in the
// query's rows, and a walk once left each value read on its object, +330
// MB at 10^6), and with objects built holding their values.
//
// "judge": SQLite's judging of the file's schema at a connection's open,
// and its share of the layer's open.
//
// No argument runs all but "walk"; the load of the machine is printed with
// them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "harness/bare_odbc.h"
#include "harness/postgres_server.h"
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/sqlite_schema_judge.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/database_source.h"
#include "platform/variant.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

// GEVRA_BENCH_ROWS sets fewer rows for a quick look.
const int kRows = [] {
    const char* rows = std::getenv("GEVRA_BENCH_ROWS");
    return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 1'000'000;
}();
constexpr int kUpdates = 100'000;
constexpr int kRounds = 3;
const char* const kSelect = "SELECT id, name, pop, area, code FROM t";

// The process's CPU time: the machine is shared, and wall time would count
// the waits for a core with the work.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(double start) { return CpuSeconds() - start; }

double WallSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double StatusMB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return 0;
}

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMB = 0;  // the process's highest resident memory
    double grownMB = 0; // of which the read added (the source only)
    long rows = 0;
    double builtMB = 0;  // the peak once the layer's objects are built
    double walkedMB = 0; // and after a walk over its records
    double walkSeconds = 0;
    double builtRssMB = 0;  // the resident memory once the objects are built
    double walkedRssMB = 0; // and after the walk
};

// Set by a layer's read in the child, for InChild to report.
double g_builtMB = 0;
double g_walkedMB = 0;
double g_walkSeconds = 0;
double g_builtRssMB = 0;
double g_walkedRssMB = 0;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A tool run with its output thrown away; its peak from the system.
Measure RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = WallSeconds(start);
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    m.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
    return m;
}

// `fetch` in a child process, which reports its time, its rows and its
// memory before and at the peak.
template <class Fetch>
Measure InChild(Fetch fetch)
{
    int channel[2];
    if (pipe(channel) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        Measure m;
        const double before = StatusMB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        m.rows = fetch();
        m.seconds = WallSeconds(start);
        m.cpuSeconds = Seconds(cpuStart);
        m.peakMB = StatusMB("VmHWM");
        m.grownMB = m.peakMB - before;
        m.builtMB = g_builtMB;
        m.walkedMB = g_walkedMB;
        m.walkSeconds = g_walkSeconds;
        m.builtRssMB = g_builtRssMB;
        m.walkedRssMB = g_walkedRssMB;
        if (write(channel[1], &m, sizeof(m)) != sizeof(m))
            _exit(1);
        _exit(0);
    }
    close(channel[1]);
    Measure m;
    if (read(channel[0], &m, sizeof(m)) != sizeof(m))
        m.rows = -1;
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return m;
}

Measure RunSource(const std::string& odbc)
{
    return InChild([&]() -> long {
        TODBCBazaDanych source;
        source.ODBC = odbc;
        source.Zapytanie = kSelect;
        return source.OdczytajPola() ? source.LiczbaRekordow : -1;
    });
}

// The objects of a layer whose values stay in the query's rows: one point
// a row, its uid in the record table, as the layer builder makes them.
bool BuildWithoutValues(TZrodloDanych& source, TGIS_LayerVector* gis)
{
    if (!gis)
        return false;
    source.SynchronizujPolaWarstwy();
    source.WyczyscTabeleRekordow();
    for (int32_t r = 0; r < source.LiczbaRekordow; ++r) {
        TGIS_Shape* shape = gis->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(r, r));
        source.DodajWierszRekordu(shape->Uid, kStatusZbudowany);
    }
    return true;
}

// The whole read of a database layer as a report opens it: the source's
// rows, then an object for each record, holding its values or none.
Measure RunLayer(const std::string& odbc, bool values = true)
{
    return InChild([&]() -> long {
        TRaportCollectionItem report;
        TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetNazwa("t");
        layer->SetTypWarstwy(twWarstwaBazodanowa);
        auto source = std::make_unique<TODBCBazaDanych>();
        source->ODBC = odbc;
        source->Zapytanie = kSelect;
        TZrodloDanych* read = source.get();
        layer->UstawZrodloDanych(std::move(source));
        layer->Zaladuj();
        if (layer->BladLadowania)
            return -1;
        if (values)
            layer->UtworzObiekty();
        else if (!BuildWithoutValues(*read, layer->PobierzWarstweGIS()))
            return -1;
        if (!layer->PobierzWarstweGIS() || layer->PobierzWarstweGIS()->GetLastUid() != read->LiczbaRekordow)
            return -1;
        // A walk over the records as a statistic or a ranking makes it,
        // reading a text and a number of each.
        g_builtMB = StatusMB("VmHWM");
        g_builtRssMB = StatusMB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        long walked = 0;
        Variant name, area;
        for (int32_t r = read->PobierzPierwszy(); r != -1; r = read->PobierzNastepny(), ++walked) {
            read->PobierzWartosc("name", r, name);
            read->PobierzWartosc("area", r, area);
            if (name.IsNull() || area.IsNull())
                return -1;
        }
        g_walkSeconds = WallSeconds(start);
        g_walkedMB = StatusMB("VmHWM");
        g_walkedRssMB = StatusMB("VmRSS");
        return walked == read->LiczbaRekordow ? walked : -1;
    });
}

// The rows fetched by ODBC alone: the connection text tuned as the source
// tunes it, the columns bound to arrays, the values looked at and dropped.
Measure RunBareOdbc(const std::string& odbc, OdbcDriverKind kind)
{
    return InChild([&]() -> long {
        constexpr SQLULEN kBlock = 256;
        constexpr SQLLEN kText = 64;
        harness::BareOdbc bare;
        if (!bare.Connect(OdbcTunedConnectionString(odbc, kind, OdbcLimits{})))
            return -1;
        SQLHSTMT stmt = bare.Statement();
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        std::vector<SQLCHAR> select(kSelect, kSelect + std::char_traits<char>::length(kSelect) + 1);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, select.data(), SQL_NTS)))
            return -1;
        std::vector<SQLBIGINT> id(kBlock), pop(kBlock);
        std::vector<double> area(kBlock);
        std::vector<char> name(kBlock * kText), code(kBlock * kText);
        std::vector<SQLLEN> indicators(5 * kBlock);
        SQLBindCol(stmt, 1, SQL_C_SBIGINT, id.data(), 0, &indicators[0]);
        SQLBindCol(stmt, 2, SQL_C_CHAR, name.data(), kText, &indicators[kBlock]);
        SQLBindCol(stmt, 3, SQL_C_SBIGINT, pop.data(), 0, &indicators[2 * kBlock]);
        SQLBindCol(stmt, 4, SQL_C_DOUBLE, area.data(), 0, &indicators[3 * kBlock]);
        SQLBindCol(stmt, 5, SQL_C_CHAR, code.data(), kText, &indicators[4 * kBlock]);
        long rows = 0;
        double sum = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt)))
            for (SQLULEN r = 0; r < fetched; ++r, ++rows)
                sum += static_cast<double>(id[r] + pop[r] + name[r * kText] + code[r * kText]) + area[r];
        return sum > 0 ? rows : -1;
    });
}

void CompareReads(const char* tool, const std::vector<std::string>& args, const std::string& odbc, OdbcDriverKind kind,
                  double rawMB)
{
    std::vector<Measure> tools, sources, layers, bares;
    for (int round = 0; round < kRounds; ++round) {
        tools.push_back(RunTool(args));
        layers.push_back(RunLayer(odbc));
        sources.push_back(RunSource(odbc));
        bares.push_back(RunBareOdbc(odbc, kind));
    }
    auto median = [](const std::vector<Measure>& all, double Measure::*of) {
        std::vector<double> values;
        for (const Measure& m : all)
            values.push_back(m.*of);
        return Median(values);
    };
    const Measure t{median(tools, &Measure::seconds), median(tools, &Measure::cpuSeconds),
                    median(tools, &Measure::peakMB), 0, 0};
    const Measure s{median(sources, &Measure::seconds), median(sources, &Measure::cpuSeconds),
                    median(sources, &Measure::peakMB), median(sources, &Measure::grownMB), sources.back().rows};
    const Measure b{median(bares, &Measure::seconds), median(bares, &Measure::cpuSeconds),
                    median(bares, &Measure::peakMB), 0, bares.back().rows};
    const Measure l{median(layers, &Measure::seconds),  median(layers, &Measure::cpuSeconds),
                    median(layers, &Measure::peakMB),   median(layers, &Measure::grownMB),
                    layers.back().rows,                 median(layers, &Measure::builtMB),
                    median(layers, &Measure::walkedMB)};
    std::printf("read %d x 5 beside %s (median of %d alternating rounds):\n"
                "  %s %.3f s wall, %.3f s CPU, peak %.1f MB\n"
                "  data source %.3f s wall, %.3f s CPU (%ld rows), peak %.1f MB, grown by %.1f MB while reading\n"
                "  bare ODBC loop %.3f s wall, %.3f s CPU (%ld rows)\n"
                "  whole read of the layer (source and objects) %.3f s wall, %.3f s CPU (%ld rows), peak %.1f MB "
                "(target <= 200), %.2f x the tool's time (target <= 2)\n"
                "  time %.2f x the tool (CPU %.2f x; target <= 2; the bare ODBC loop alone %.2f x, CPU %.2f x)\n"
                "  memory %.2f x the %.1f MB of raw values (target <= 4)\n"
                "  layer's peak after building the objects %.1f MB, after a walk reading two fields per record "
                "%.1f MB: the walk adds %.1f %% (target < 10)\n",
                kRows, tool, kRounds, tool, t.seconds, t.cpuSeconds, t.peakMB, s.seconds, s.cpuSeconds, s.rows,
                s.peakMB, s.grownMB, b.seconds, b.cpuSeconds, b.rows, l.seconds, l.cpuSeconds, l.rows, l.peakMB,
                l.seconds / t.seconds, s.seconds / t.seconds,
                s.cpuSeconds / t.cpuSeconds, b.seconds / t.seconds, b.cpuSeconds / t.cpuSeconds, s.grownMB / rawMB,
                rawMB, l.builtMB, l.walkedMB, (l.walkedMB / l.builtMB - 1) * 100);
}

#ifdef GEVRA_BENCH_HAVE_SQLITE
// The rows of the SQLite database in a table of the server, made by the
// server itself.
void MakeTable(harness::PostgresServer& pg, const std::string& db)
{
    pg.Psql("CREATE TABLE t AS SELECT g AS id, 'town' || (g % 9973) AS name, g % 50000 AS pop, "
            "g * 0.25::float8 AS area, 'C' || (g % 101) AS code FROM generate_series(1, " +
                std::to_string(kRows) + ") g",
            db);
}

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
}

void MakeDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, pop INTEGER, area REAL, code TEXT);"
             "BEGIN;");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= kRows; ++i) {
        const std::string name = "town" + std::to_string(i % 9973);
        const std::string code = "C" + std::to_string(i % 101);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, i % 50000);
        sqlite3_bind_double(insert, 4, i * 0.25);
        sqlite3_bind_text(insert, 5, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT;");
    sqlite3_close(db);
}

// The raw bytes of the result: 4 for each integer, 8 for each double, the
// bytes of each text.
double RawMB(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* sum = nullptr;
    sqlite3_prepare_v2(db, "SELECT sum(length(name) + length(code)) + 16 * count(*) FROM t", -1, &sum, nullptr);
    sqlite3_step(sum);
    const double bytes = sqlite3_column_double(sum, 0);
    sqlite3_finalize(sum);
    sqlite3_close(db);
    return bytes / 1024.0 / 1024.0;
}

double FetchWithCApi(const std::string& path, size_t& rows)
{
    const auto start = CpuSeconds();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
    std::vector<std::vector<Variant>> result;
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<Variant> row(5);
        row[0] = Variant(sqlite3_column_int(select, 0));
        row[1] = Variant(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
        row[2] = Variant(sqlite3_column_int(select, 2));
        row[3] = Variant(sqlite3_column_double(select, 3));
        row[4] = Variant(reinterpret_cast<const char*>(sqlite3_column_text(select, 4)));
        result.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    rows = result.size();
    return Seconds(start);
}

double UpdateWithCApi(const std::string& path)
{
    const auto start = CpuSeconds();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "BEGIN;");
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE t SET pop = ? WHERE id = ?", -1, &update, nullptr);
    for (int i = 1; i <= kUpdates; ++i) {
        sqlite3_bind_int(update, 1, i + 7);
        sqlite3_bind_int(update, 2, i);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    Exec(db, "COMMIT;");
    sqlite3_close(db);
    return Seconds(start);
}

constexpr int kSavedEdits = 10'000;

// The saves of edits against psql's UPDATEs, the best of the rounds of
// each.
void CompareSaves()
{
    harness::PostgresServer pg;
    const std::string db = pg.CreateDatabase();
    pg.Psql("CREATE TABLE s AS SELECT g AS id, 'town' || g AS name, g AS pop FROM generate_series(1, " +
                std::to_string(kSavedEdits) + ") g; ALTER TABLE s ADD PRIMARY KEY (id); ANALYZE s",
            db);
    const std::string script =
        (std::filesystem::temp_directory_path() / ("gevra_bench_save_" + std::to_string(getpid()) + ".sql")).string();
    double source = 1e9, psql = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        {
            TODBCBazaDanych zrodlo;
            zrodlo.ODBC = pg.OdbcConnectionString(db) + "Uid=postgres;";
            zrodlo.Zapytanie = "SELECT id, name, pop FROM s ORDER BY id";
            if (!zrodlo.OdczytajPola())
                std::exit(1);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 1; i <= kSavedEdits; ++i)
                if (!zrodlo.ZapiszWartosc("pop", i, Variant(i + 2 * round + 1)))
                    std::exit(1);
            if (!zrodlo.ZapiszTrwaleZmiany(false))
                std::exit(1);
            source = std::min(source, WallSeconds(start));
            zrodlo.ZamknijPolaczenie();
        }
        {
            std::ofstream out(script, std::ios::trunc);
            out << "BEGIN;\n";
            for (int i = 1; i <= kSavedEdits; ++i)
                out << "UPDATE s SET pop = " << i + 2 * round + 2 << " WHERE id = " << i << ";\n";
            out << "COMMIT;\n";
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string command = pg.PsqlPath() + " -X -q -h " + pg.SocketDir() + " -U postgres -d " + db +
                                    " -v ON_ERROR_STOP=1 -f " + script + " > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::exit(1);
        psql = std::min(psql, WallSeconds(start));
    }
    std::filesystem::remove(script);
    std::printf("%d edits saved to PostgreSQL (wall time): data source %.3f s, psql's UPDATEs in one transaction "
                "%.3f s, ratio %.2f (target <= 2)\n",
                kSavedEdits, source, psql, source / psql);
}

// SQLite's judging of the file's schema, which every connection's open
// runs (the driver's functions listed, the stand-ins' connection opened,
// the schema read, each table's statements compiled), against the open of
// the layer as a whole (connect, run the query, hold its rows): wall time,
// the best of the rounds.
void MeasureJudging(const std::string& path)
{
    const std::string odbc = "Driver=SQLite3;Database=" + path;
    double judge = 1e9, layer = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        {
            OdbcConnection connection;
            connection.Open(odbc);
            const auto start = std::chrono::steady_clock::now();
            SqliteJudgeSchema(connection);
            judge = std::min(judge, WallSeconds(start));
        }
        TODBCBazaDanych source;
        source.ODBC = odbc;
        source.Zapytanie = kSelect;
        const auto start = std::chrono::steady_clock::now();
        if (!source.OdczytajPola())
            std::exit(1);
        layer = std::min(layer, WallSeconds(start));
    }
    std::printf("judging the schema at open (%d rows): %.4f s of the layer's open %.3f s (%.2f %%)\n", kRows, judge,
                layer, judge / layer * 100);
}

// Fetch and updates against the C API, the best of the rounds of each.
void CompareWithCApi(const std::string& path, const std::string& only)
{
    double cFetch = 1e9, odbcFetch = 1e9, cUpdate = 1e9, odbcUpdate = 1e9;
    size_t cRows = 0;
    int32_t odbcRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        TODBCBazaDanych source;
        source.ODBC = "Driver=SQLite3;Database=" + path;
        source.Zapytanie = kSelect;
        if (only == "update") // only the rows updated, so that a profile shows the updates
            source.Zapytanie += " WHERE id <= " + std::to_string(kUpdates);
        if (only != "update") {
            cFetch = std::min(cFetch, FetchWithCApi(path, cRows));
            auto start = CpuSeconds();
            if (!source.OdczytajPola())
                std::exit(1);
            odbcFetch = std::min(odbcFetch, Seconds(start));
            odbcRows = source.LiczbaRekordow;
        } else if (!source.OdczytajPola()) {
            std::exit(1);
        }
        if (only == "fetch")
            continue;
        const auto start = CpuSeconds();
        for (int i = 1; i <= kUpdates; ++i)
            if (!source.ZapiszWartosc("pop", i, Variant(i + 3 + round)))
                std::exit(1);
        if (!source.ZapiszTrwaleZmiany(false))
            std::exit(1);
        odbcUpdate = std::min(odbcUpdate, Seconds(start));
        source.ZamknijPolaczenie();
        cUpdate = std::min(cUpdate, UpdateWithCApi(path));
    }
    if (only != "update")
        std::printf("fetch %d rows x 5 columns (CPU time): data source %.3f s, C API %.3f s (%zu rows), ratio %.2f "
                    "(target <= 2)\n",
                    odbcRows, odbcFetch, cFetch, cRows, odbcFetch / cFetch);
    if (only != "fetch")
        std::printf("%d single-row updates in one transaction (CPU time): data source %.3f s, C API %.3f s, ratio "
                    "%.2f (target <= 2)\n",
                    kUpdates, odbcUpdate, cUpdate, odbcUpdate / cUpdate);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifndef GEVRA_BENCH_HAVE_SQLITE
    std::printf("SQLite's development files are missing: nothing to compare with\n");
    return 0;
#else
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "read", "fetch", "update", "save", "judge" or "walk" (the layer's
    // read and walk) runs only that part.
    const std::string only = argc > 1 ? argv[1] : "";
    // A name of its own: two runs at once (from two worktrees) would
    // replace each other's database.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("gevra_bench_database_" + std::to_string(getpid()) + ".db"))
            .string();
    std::filesystem::remove(path);
    MakeDatabase(path);
    std::printf("load before: %s\n", Load().c_str());

    if (only.empty() || only == "read") {
        // Before this process uses ODBC itself: the children start clean.
        const double rawMB = RawMB(path);
        CompareReads("sqlite3 shell", {"/usr/bin/sqlite3", path, kSelect}, "Driver=SQLite3;Database=" + path,
                     OdbcDriverKind::SQLite, rawMB);
        harness::PostgresServer pg;
        const std::string db = pg.CreateDatabase();
        MakeTable(pg, db);
        pg.Psql("VACUUM ANALYZE t", db);
        CompareReads("psql \\copy",
                     {pg.PsqlPath(), "-X", "-q", "-h", pg.SocketDir(), "-U", "postgres", "-d", db, "-c",
                      std::string("\\copy (") + kSelect + ") TO '/dev/null'"},
                     pg.OdbcConnectionString(db) + "Uid=postgres;", OdbcDriverKind::PostgreSQL, rawMB);
    }
    if (only == "walk") {
        // The layer's read and walk alone, alternating over both databases.
        harness::PostgresServer pg;
        const std::string db = pg.CreateDatabase();
        MakeTable(pg, db);
        const std::string sqlite = "Driver=SQLite3;Database=" + path;
        const std::string postgres = pg.OdbcConnectionString(db) + "Uid=postgres;";
        for (int round = 0; round < kRounds; ++round)
            for (const bool values : {false, true})
                for (const auto& [name, odbc] : {std::pair{"SQLite", sqlite}, std::pair{"PostgreSQL", postgres}}) {
                    const Measure m = RunLayer(odbc, values);
                    std::printf("%s %d rows, objects %s: peak after building %.1f MB, after the walk %.1f MB "
                                "(+%.1f %%; target < 10); resident %.1f -> %.1f MB; walk %.2f s, in all %.2f s\n",
                                name, static_cast<int>(m.rows), values ? "holding values" : "without values",
                                m.builtMB, m.walkedMB, (m.walkedMB / m.builtMB - 1) * 100, m.builtRssMB,
                                m.walkedRssMB, m.walkSeconds, m.seconds);
                }
    } else if (only == "judge") {
        MeasureJudging(path);
    } else if (only == "save") {
        CompareSaves();
    } else if (only != "read") {
        CompareWithCApi(path, only);
    }
    if (only.empty()) {
        CompareSaves();
        MeasureJudging(path);
    }
    std::printf("load after: %s\n", Load().c_str());
    std::filesystem::remove(path);
    return 0;
#endif
}
