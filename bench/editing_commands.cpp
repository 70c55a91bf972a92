// The map manager's editing commands against the plain work they add to, in
// the same run, the rounds alternating and the best of each kept:
// - ZapiszWarstwe after one vertex moved, against the kernel's SaveData of
//   the same change, on the map-rendering benchmark's shapefile (200,000
//   polygons of 64 points); target within 1.2;
// - starting and ending the edit of one point of a SQLite-backed layer,
//   the record change included; target under 16 ms;
// - the attribute editor on a layer of 200 fields: showing it, and OK with
//   one field changed, each under 16 ms, OK within 2 of the same one-row
//   UPDATE through the ODBC layer;
// - PolaczObiekty of 100 overlapping polygons against shapely's
//   unary_union of the same polygons; target within 2;
// - UsunZaznaczoneObiekty of 10,000 points of a SQLite-backed layer
//   against 10,000 DELETEs through the ODBC layer in one transaction;
//   target within 2.
// Also prints the peak memory of the process.
#include <QApplication>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/shapefile_records.h"
#include "kernel/odbc/odbc_connection.h"
#include "mapview/attribute_editor.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/base/ui_services.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "model/sources/database_source.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"

namespace {

using Clock = std::chrono::steady_clock;
// Reads a monotonic clock, so a change of the system time cannot bend a measurement. The result is
// elapsed time, waits on disk included, not processor time.
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }
// Rounds of Save and Merge, also handed to the Python reference as its repeat count. The point and
// editor parts take 50 and 20 rounds of their own.
constexpr int Runs = 3;

// On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls. The difference of
// two readings therefore shows only growth beyond the earlier peak, and 0 when later work stays
// under it.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The user says Yes to every question; boxes go to standard error.
class Tak : public UiServices {
public:
    void PokazKomunikat(const TKomunikat& k) override { std::fprintf(stderr, "%s\n", k.Tekst.c_str()); }
    // Answering at once lets a command that asks for confirmation run on unattended, so no wait
    // for a person gets into the times.
    bool ZadajPytanie(const TKomunikat&) override { return true; }
    TKursor AktualnyKursor() override { return crDefault; }
    void UstawKursor(TKursor) override {}
    void PrzywrocKursor(TKursor) override {}
    bool MoznaDrukowac() override { return false; }
};

// Feeds the statements to the sqlite3 shell through a file, since a script of 10,000 INSERTs is
// too long for a command line. A failing shell ends the whole process here: there would be no
// table to measure, and main's handler, which catches exceptions, is not reached.
void Sql(const std::string& db, const std::string& sql)
{
    const std::string path = db + ".sql";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(sql.c_str(), f);
    std::fclose(f);
    if (std::system(("sqlite3 '" + db + "' < '" + path + "'").c_str()) != 0) {
        std::fprintf(stderr, "sqlite3 failed\n");
        std::exit(1);
    }
}

// The working set of one part: two viewers, a report and the manager that joins them. Plikowa and
// Bazodanowa each add a layer to the report, load it and make it the manager's current one, ready
// for Wybierz and a command.
struct Maps {
    Maps()
    {
        for (TGEVRA_ViewerWnd* v : {&glowna, &nawigator}) {
            v->resize(800, 600);
            v->show();
        }
        manager = std::make_unique<TManagerMapy>(&nawigator, nullptr, nullptr, &glowna);
        manager->UstawKomunikator([](std::uint8_t, std::uint8_t) {});
    }
    // The manager was given the addresses of both viewers, so it has to go before them. Being
    // declared last it would do so anyway; the explicit reset keeps that order if the members are
    // ever rearranged.
    ~Maps() { manager.reset(); }
    TWarstwaCollectionItem* Plikowa(const std::string& shp)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa(std::filesystem::path(shp).stem().string());
        w->SetSciezkaDoPliku(shp);
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = shp;
        w->Zaladuj();
        Pokaz(w);
        return w;
    }
    TWarstwaCollectionItem* Bazodanowa(const std::string& db, const std::string& table)
    {
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaBazodanowa);
        w->SetNazwa(table);
        auto z = std::make_unique<TODBCBazaDanych>();
        z->ODBC = "Driver=SQLite3;Database=" + db;
        // The order by id ties record numbers to ids: the tables are filled with ids from 1 up, so
        // record i is the row with id i. AttributeEditor relies on this when its plain UPDATE
        // addresses the same row by id.
        z->Zapytanie = "SELECT * FROM " + table + " ORDER BY id";
        w->UstawZrodloDanych(std::move(z));
        TFormaWizualizacji* forma = w->GetFormaWizualizacji();
        forma->TypWizualizacji = Bit(twPunktowa);
        forma->PoleWspolrzednejX = "x";
        forma->PoleWspolrzednejY = "y";
        w->Zaladuj();
        w->UtworzObiekty();
        Pokaz(w);
        return w;
    }
    void Pokaz(TWarstwaCollectionItem* w)
    {
        manager->ZaladujWarstwe(w, true);
        manager->UstawAktualnaWarstwe(w);
    }
    // Replaces the selection instead of adding to it. The uids go straight into Zaznaczenie, the
    // list Merge also reads its result from.
    void Wybierz(TWarstwaCollectionItem* w, const std::vector<int>& uids)
    {
        manager->OdznaczObiekty(w);
        for (int uid : uids)
            manager->Zaznaczenie.Add(uid);
    }
    TGEVRA_ViewerWnd glowna;
    TGEVRA_ViewerWnd nawigator;
    TRaportCollectionItem raport;
    std::unique_ptr<TManagerMapy> manager;
};

// Takes seconds and prints milliseconds: 0.012 against 0.010 gives 12.000 ms, 10.000 ms and ratio
// 1.20. The target is only printed; missing it does not change the exit code. `plain` must not be
// 0.
void Ratio(const char* what, double ours, double plain, double target)
{
    std::printf("%-44s %10.3f ms  plain %10.3f ms  ratio %.2f (target %.1f)\n", what, ours * 1e3, plain * 1e3,
                ours / plain, target);
}

void Save(Maps& m, const std::string& folder)
{
    const std::string base = folder + "/rings";
    bench::WriteRingShapefile(base, 200000, 64);
    bench::WriteIdTable(base + ".dbf", 200000);
    TWarstwaCollectionItem* w = m.Plikowa(base + ".shp");
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    const auto size = std::filesystem::file_size(base + ".shp") + std::filesystem::file_size(base + ".dbf");
    double ours = 1e9, plain = 1e9;
    // Taken after the layer is loaded, so the growth printed below leaves out the peak that
    // writing and loading the files had already reached.
    const long before = PeakKilobytes();
    for (int run = 0; run < Runs; ++run)
        for (bool command : {true, false}) {
            TGIS_Editor& e = m.glowna.Editor();
            // Both ways of saving get the same edit of the same shape, and the next round moves on
            // to another shape. The clock starts after EndEdit, so only the save is timed.
            e.StartEdit(gis, 1 + run, 0);
            e.MovePoint(1, GisPoint(500 + run, 500));
            e.EndEdit();
            const auto start = Clock::now();
            if (command)
                m.manager->ZapiszWarstwe(w, false);
            else
                gis->SaveData();
            (command ? ours : plain) = std::min(command ? ours : plain, Seconds(start));
        }
    Ratio("ZapiszWarstwe, one vertex moved", ours, plain, 1.2);
    std::printf("%-44s %10.1f MB  files %.1f MB\n", "peak memory growth of the saves",
                (PeakKilobytes() - before) / 1024.0, size / 1048576.0);
}

// One table serves two measurements, the edits and then the deletion of every record. The unsaved
// changes are withdrawn in between, so the deletion starts from the rows as they were inserted.
void EditOnePoint(Maps& m, const std::string& folder)
{
    const std::string db = folder + "/punkty.db";
    // The explicit transaction makes the 10,000 INSERTs one commit; otherwise SQLite would commit
    // each of them separately.
    std::string sql = "CREATE TABLE punkty (id INTEGER PRIMARY KEY, nazwa TEXT, x REAL, y REAL); BEGIN;";
    for (int i = 1; i <= 10000; ++i)
        // No coordinate is 0: a point layer reads a 0 as a missing one.
        sql += "INSERT INTO punkty VALUES (" + std::to_string(i) + ", 'p" + std::to_string(i) + "', " +
               std::to_string(1 + i % 1000) + ", " + std::to_string(1 + i / 10) + ");";
    Sql(db, sql + "COMMIT;");
    TWarstwaCollectionItem* w = m.Bazodanowa(db, "punkty");
    auto* zrodlo = w->GetZrodloDanych();
    double best = 1e9;
    for (int i = 1; i <= 50; ++i) {
        // Selecting the point stays outside the timed span, which covers starting the edit, the
        // move and ending it.
        m.Wybierz(w, {zrodlo->PobierzUID(i)});
        const auto start = Clock::now();
        m.manager->RozpocznijEdycjeObiektu(w);
        // i starts at 1, so the moved point also keeps clear of the coordinate 0.
        m.glowna.Editor().MovePoint(1, GisPoint(i, i));
        m.manager->ZakonczEdycjeObiektu(w);
        best = std::min(best, Seconds(start));
    }
    zrodlo->CofnijNiezapisaneZmiany();
    std::printf("%-44s %10.3f ms  (target under 16 ms)\n", "edit of one point, SQLite, record included", best * 1e3);

    // 10,000 deletes, and the same DELETEs straight through the ODBC layer.
    std::vector<int> all;
    for (int r = 1; r <= zrodlo->LiczbaRekordow; ++r)
        all.push_back(zrodlo->PobierzUID(r));
    m.Wybierz(w, all);
    auto start = Clock::now();
    m.manager->UsunZaznaczoneObiekty(w);
    const double ours = Seconds(start);
    // Has to come before the second connection starts deleting: it brings the rows back and ends
    // the source's hold on the database file.
    zrodlo->CofnijNiezapisaneZmiany();
    OdbcConnection c;
    c.Open("Driver=SQLite3;Database=" + db);
    // Begun before the clock starts, and rolled back after it stops, so the plain time holds the
    // DELETEs alone, without a commit.
    c.BeginTransaction();
    start = Clock::now();
    for (int i = 1; i <= 10000; ++i)
        c.Execute("DELETE FROM punkty WHERE id = ?", {Variant(i)});
    const double plain = Seconds(start);
    c.Rollback();
    Ratio("UsunZaznaczoneObiekty of 10,000, SQLite", ours, plain, 2);
}

void AttributeEditor(Maps& m, const std::string& folder)
{
    const std::string db = folder + "/pola.db";
    std::string sql = "CREATE TABLE pola (id INTEGER PRIMARY KEY, x REAL, y REAL";
    // With id, x and y these 197 columns make the 200 fields. The rows fill only c1 of them; the
    // rest stay NULL.
    for (int f = 1; f <= 197; ++f)
        sql += ", c" + std::to_string(f) + " REAL";
    sql += "); BEGIN;";
    for (int i = 1; i <= 100; ++i)
        sql += "INSERT INTO pola (id, x, y, c1) VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ", " +
               std::to_string(i) + ", 1.5);";
    Sql(db, sql + "COMMIT;");
    TWarstwaCollectionItem* w = m.Bazodanowa(db, "pola");
    auto* zrodlo = w->GetZrodloDanych();
    OdbcConnection c;
    c.Open("Driver=SQLite3;Database=" + db);
    double show = 1e9, ok = 1e9, plain = 1e9;
    for (int i = 1; i <= 20; ++i) {
        TFEdycjaDanych okno;
        okno.Warstwa = w;
        okno.Uid = zrodlo->PobierzUID(i);
        auto start = Clock::now();
        okno.show();
        // show() leaves layout and painting to queued events, so handling them belongs to the
        // timed span; without this the figure would miss most of what the user waits for.
        QApplication::processEvents();
        show = std::min(show, Seconds(start));
        // Counted from 0 the columns run id, x, y, c1, c2, c3, so 5 is c3, the column the plain
        // UPDATE below sets. The value is entered before the clock starts; only OK is timed.
        okno.Model().setData(okno.Model().index(5, TModelAtrybutow::KolumnaWartosc), QString::number(i + 0.25));
        {
            // The session's first change begins its transaction; the timed
            // one, like the plain UPDATE, runs inside it.
            TFEdycjaDanych pierwsza;
            pierwsza.Warstwa = w;
            // Rows 51 to 70, apart from the rows 1 to 20 of the timed window, so this change never
            // touches the record being measured.
            pierwsza.Uid = zrodlo->PobierzUID(i + 50);
            pierwsza.show();
            QApplication::processEvents();
            pierwsza.Model().setData(pierwsza.Model().index(5, TModelAtrybutow::KolumnaWartosc), "7.5");
            pierwsza.A_OK()->trigger();
        }
        start = Clock::now();
        okno.A_OK()->trigger();
        ok = std::min(ok, Seconds(start));
        // The source's transaction holds the file's lock.
        zrodlo->CofnijNiezapisaneZmiany();
        c.BeginTransaction();
        start = Clock::now();
        c.Execute("UPDATE pola SET c3 = ? WHERE id = ?", {Variant(i + 0.5), Variant(i)});
        plain = std::min(plain, Seconds(start));
        // Leaves the row unchanged and frees the file for the next round, in which the layer's
        // source writes to it again.
        c.Rollback();
    }
    zrodlo->CofnijNiezapisaneZmiany();
    std::printf("%-44s %10.3f ms  (target under 16 ms)\n", "attribute editor of 200 fields shown", show * 1e3);
    std::printf("%-44s %10.3f ms  (target under 16 ms)\n", "attribute editor OK, one field changed", ok * 1e3);
    Ratio("attribute editor OK against one UPDATE", ok, plain, 2);
}

// Merges a chain of circles that is bound to give one connected shape: the radius is 10, and
// neighbouring centres lie 3 apart in x and less than 10 in y, so each circle overlaps the next.
void Merge(Maps& m, const std::string& folder)
{
    const std::string base = folder + "/kola";
    {
        bench::PolygonShapefileWriter file(base, TGIS_Extent{0, 0, 1000, 1000});
        // 64 distinct vertices and a 65th that closes the ring: k = 64 is a full turn and lands on
        // the point of k = 0.
        std::vector<double> xy(2 * 65);
        for (int i = 0; i < 100; ++i) {
            const double cx = 100 + 3 * i, cy = 500 + 10 * std::sin(i);
            for (int k = 0; k < 65; ++k) {
                // The minus sign runs the ring clockwise, the direction the shapefile format asks
                // of outer rings.
                const double a = -2 * M_PI * k / 64;
                xy[2 * k] = cx + 10 * std::cos(a);
                xy[2 * k + 1] = cy + 10 * std::sin(a);
            }
            file.Write(TGIS_Extent{cx - 10, cy - 10, cx + 10, cy + 10}, {0}, xy);
        }
        file.Finish();
        bench::WriteIdTable(base + ".dbf", 100);
    }
    TWarstwaCollectionItem* w = m.Plikowa(base + ".shp");
    double ours = 1e9, area = 0;
    for (int run = 0; run < Runs; ++run) {
        std::vector<int> uids;
        for (int i = 1; i <= 100; ++i)
            uids.push_back(i);
        m.Wybierz(w, uids);
        const auto start = Clock::now();
        m.manager->PolaczObiekty(w, false);
        ours = std::min(ours, Seconds(start));
        // The area is read only when the merge leaves a single object selected, and before the
        // undo below takes that object away.
        if (m.manager->LiczbaZaznaczonych() == 1) {
            TGIS_Shape* s = w->PobierzWarstweGIS()->GetShape(m.manager->Zaznaczenie.Get(0));
            area = 0;
            for (int p = 0; p < s->GetNumParts(); ++p)
                area += std::fabs(s->GetPartArea(p));
        }
        // Brings the 100 polygons back, since the next run selects uids 1 to 100 again.
        m.manager->CofnijWszystko(w);
    }
    const std::string command = std::string("/usr/bin/python3 ") + GEVRA_SOURCE_DIR +
                                "/bench/editing_commands_reference.py '" + base + ".shp' " + std::to_string(Runs);
    double plain = 0, shapelyArea = 0;
    if (FILE* p = popen(command.c_str(), "r")) {
        // The script must print two numbers, seconds and area. Anything less sets the time to 0,
        // which the check below turns into a message instead of a division by zero. That return is
        // not counted as a failure in main.
        if (std::fscanf(p, "%lf %lf", &plain, &shapelyArea) != 2)
            plain = 0;
        pclose(p);
    }
    if (plain <= 0) {
        std::printf("shapely reference failed\n");
        return;
    }
    Ratio("PolaczObiekty of 100 against unary_union", ours, plain, 2);
    // The two areas are printed side by side for the reader to compare; nothing here tests them.
    std::printf("%-44s %.6f against shapely %.6f\n", "merged area", area, shapelyArea);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is built, which picks its platform then. The offscreen one
    // needs no display; a value already set by the user is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Tak ui;
    SetUiServices(&ui);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gevra_bench_editing";
    // Clears what an interrupted run may have left: CREATE TABLE fails on a database that already
    // has the table, and Sql would then end the process.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Line buffering shows each result as soon as it is printed, even when the output goes to a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int failures = 0;
    // Parts named on the command line run alone (editor, point, merge,
    // save); none named, all of them.
    const std::pair<const char*, void (*)(Maps&, const std::string&)> parts[] = {
        {"editor", AttributeEditor}, {"point", EditOnePoint}, {"merge", Merge}, {"save", Save}};
    // Parts run in the order of the table, not of the arguments: "save point" runs point first. A
    // name that matches nothing runs nothing and still exits with 0.
    for (const auto& [name, part] : parts) {
        bool wanted = argc < 2;
        for (int a = 1; a < argc; ++a)
            wanted = wanted || std::string(argv[a]) == name;
        if (!wanted)
            continue;
        // Fresh for each part and gone before the next, so no layer, selection or open source
        // carries over.
        Maps m;
        try {
            part(m, folder.string());
        } catch (const std::exception& e) {
            std::printf("failed: %s\n", e.what());
            // A part that throws is reported and counted, and the remaining parts still run; the
            // count only decides the exit code.
            ++failures;
        }
    }
    // `ui` lives on this stack frame, so the global pointer to it is cleared before it goes.
    SetUiServices(nullptr);
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
