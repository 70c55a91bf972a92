// The data window's grid and exports over a point shapefile of 10^6 records
// with 8 fields written by the kernel:
//  (a) UstawWarstwe up to the first painted frame of an offscreen 1280 x 800
//      window, against a plain walk of the layer's uids and one field in the
//      same run (target: within 2x); the window's memory beyond the opened
//      layer is printed beside;
//  (b) scrolling the window: 100 page-downs, end, home, the thumb to the
//      middle, each event with its frame painted (target: median frame under
//      16 ms, worst under 50 ms);
//  (c) grouping by a text column with the sum footer, against SQLite's
//      SELECT k, count(*), sum(v) FROM t GROUP BY k on the same values in
//      memory (target: within 2x);
//  (d) the grid's memory beyond the opened layer and its dataset, per row
//      (target: at most 24 bytes per row plus 32 MB);
//  (e) the export of 10^5 selected rows in each of the four formats against
//      LibreOffice's conversion of the same rows as CSV to xls and html, net
//      of its start-up (a one-row CSV in the same run); target: each export
//      at least 10x faster (ours the least of three runs). LibreOffice's row
//      count and the exporters' peak memory are printed.
// Letters given as arguments ("c e") run those figures only.
#include <malloc.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "bench/bench_clock.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "shell/data_window.h"
#include "shell/data_grid_model.h"
#include "shell/data_grid_summaries.h"
#include "shell/grid_export.h"
#include "bench/shapefile_records.h"
#include "vector/dbf_file.h"
#include "vector/layer_dataset.h"
#include "vector/layer_shp.h"
#include "vector/shape_point.h"
#include "vector/shp_file.h"

// Heap bytes in use and their peak, for the memory figures.
namespace {
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};
void Count(void* p, long long sign)
{
    const long long now = g_inUse.fetch_add(sign * static_cast<long long>(malloc_usable_size(p))) +
                          sign * static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    Count(p, 1);
    return p;
}
void operator delete(void* p) noexcept
{
    if (p)
        Count(p, -1);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::int32_t kRecords = 1'000'000;
constexpr std::int32_t kExported = 100'000;
constexpr int kKeys = bench::kGridKeys;
using bench::GridAmount;
using bench::GridKey;

void WriteLayer(const std::string& base)
{
    bench::WriteGridPoints(base, kRecords);
    TGIS_LayerVector fields;
    fields.AddField("N", gisFieldTypeNumber, 10, 0);
    fields.AddField("F", gisFieldTypeFloat, 12, 2);
    fields.AddField("C", gisFieldTypeString, 24, 0);
    fields.AddField("D", gisFieldTypeDate, 8, 0);
    fields.AddField("L", gisFieldTypeBoolean, 1, 0);
    fields.AddField("N2", gisFieldTypeNumber, 10, 0);
    fields.AddField("F2", gisFieldTypeFloat, 12, 3);
    fields.AddField("C2", gisFieldTypeString, 30, 0);
    TGIS_ShapePoint row(nullptr, nullptr, 0, false, 0, &fields);
    TGIS_FileDBF dbf(base + ".dbf", true, {}, {}, &fields);
    dbf.WriteHeader();
    dbf.WriteFields();
    for (std::int32_t i = 0; i < kRecords; ++i) {
        row.SetField("N", Variant(i));
        row.SetField("F", Variant(GridAmount(i)));
        row.SetField("C", Variant(GridKey(i)));
        row.SetField("D", Variant::FromDate(40000 + i % 5000));
        row.SetField("L", Variant(i % 3 == 0));
        row.SetField("N2", Variant(i % 777));
        row.SetField("F2", Variant(i * 0.125));
        row.SetField("C2", Variant("żółć \"" + std::to_string(i) + "\"; ok"));
        dbf.AppendRecord(&row);
    }
    dbf.WriteHeader();
    std::ofstream(base + ".cpg") << "UTF-8";
}

double SqliteGroupBy(int rounds)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t (k TEXT, v REAL); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
    for (std::int32_t i = 0; i < kRecords; ++i) {
        const std::string k = GridKey(i);
        sqlite3_bind_text(insert, 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, GridAmount(i));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        int groups = 0;
        best = std::min(best, bench::Seconds([&] {
                            sqlite3_stmt* q = nullptr;
                            sqlite3_prepare_v2(db, "SELECT k, count(*), sum(v) FROM t GROUP BY k", -1, &q, nullptr);
                            while (sqlite3_step(q) == SQLITE_ROW)
                                ++groups;
                            sqlite3_finalize(q);
                        }));
        if (groups != kKeys)
            std::printf("sqlite: %d groups\n", groups);
    }
    sqlite3_close(db);
    return best;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// The window as the user sees it: pending layout and events handled, then
// every widget painted, synchronously.
void Frame(QWidget& window)
{
    QApplication::processEvents();
    window.repaint();
}

// (a) and (b): the window over the layer of the report's layer item.
void WindowFigures(const std::string& shp)
{
    TRaportCollectionItem report;
    report.Nazwa = "bench";
    TWarstwaCollectionItem* item = report.GetWarstwy()->DodajWarstwe();
    item->SetTypWarstwy(twWarstwaPlikowa);
    item->SetNazwa("punkty");
    item->SetSciezkaDoPliku(shp);
    item->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    item->PobierzWarstweGIS()->Path = shp;
    item->Zaladuj();
    TGIS_LayerVector* gis = item->PobierzWarstweGIS();
    if (item->BladLadowania || !gis) {
        std::printf("(a) the layer did not load\n");
        return;
    }
    gis->Open();

    // The plain walk: every uid and one field, as the grid's first frame
    // needs the rows' uids and the shown rows' values.
    double plain = 1e9;
    for (int r = 0; r < 3; ++r) {
        long long sum = 0;
        std::size_t chars = 0;
        plain = std::min(plain, bench::Seconds([&] {
                             for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext()) {
                                 sum += s->Uid;
                                 chars += VarToStr(s->GetField("C")).size();
                             }
                         }));
        if (sum == 0 || chars == 0)
            std::printf("(a) the walk found nothing\n");
    }

    QAction show("Okno danych");
    TF_Dane window(&show, nullptr);
    window.resize(1280, 800);
    window.show();
    Frame(window);
    // The first showing from an empty window holds the memory figure; the
    // time is the least of three.
    double first = 1e9;
    long long grown = -1;
    for (int r = 0; r < 3; ++r) {
        window.UstawWarstwe(nullptr);
        Frame(window);
        const long long before = g_inUse.load();
        first = std::min(first, bench::Seconds([&] {
                             window.UstawWarstwe(item);
                             Frame(window);
                         }));
        if (grown < 0)
            grown = g_inUse.load() - before;
    }
    const int rows = window.Model()->rowCount();
    std::printf("(a) UstawWarstwe to the first frame (1280 x 800, %d rows): %.3f s; plain walk of uids and one "
                "field: %.3f s; ratio %.2f (target <= 2)\n",
                rows, first, plain, first / plain);
    std::printf("(a) the window's memory beyond the opened layer: %.1f MB = %.1f bytes/row\n",
                double(grown) / 1048576.0, double(grown) / std::max(1, rows));

    // (b) one frame per step: the event handled and the grid (its rows,
    // header and scroll bars) painted.
    QTreeView* grid = window.Siatka();
    grid->setFocus();
    struct Step {
        std::string name;
        double seconds;
    };
    std::vector<Step> frames;
    auto step = [&](const std::string& name, const std::function<void()>& event) {
        frames.push_back({name, bench::Seconds([&] {
                              event();
                              QApplication::processEvents();
                              grid->repaint();
                          })});
    };
    auto key = [&](int k) {
        return [grid, k] {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(grid, &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
            QApplication::sendEvent(grid, &release);
        };
    };
    for (int i = 0; i < 100; ++i)
        step("page-down " + std::to_string(i + 1), key(Qt::Key_PageDown));
    const int afterPages = grid->verticalScrollBar()->value();
    step("end", key(Qt::Key_End));
    const int atEnd = grid->verticalScrollBar()->value();
    step("home", key(Qt::Key_Home));
    step("thumb to the middle", [grid] {
        QScrollBar* bar = grid->verticalScrollBar();
        bar->setSliderPosition((bar->minimum() + bar->maximum()) / 2);
    });
    const int middle = grid->verticalScrollBar()->value();
    std::vector<Step> sorted = frames;
    std::sort(sorted.begin(), sorted.end(), [](const Step& a, const Step& b) { return a.seconds < b.seconds; });
    std::printf("(b) scrolling, %zu frames (100 page-downs to row %d, end %d, home, thumb to %d): median %.2f ms "
                "(target < 16), worst %.2f ms (%s; target < 50)\n",
                frames.size(), afterPages, atEnd, middle, sorted[sorted.size() / 2].seconds * 1e3,
                sorted.back().seconds * 1e3, sorted.back().name.c_str());
    for (const char* name : {"page-down 1", "end", "home", "thumb to the middle"})
        for (const Step& f : frames)
            if (f.name == name)
                std::printf("    %s: %.2f ms\n", name, f.seconds * 1e3);
    window.UstawWarstwe(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Each figure shows as soon as it is known, also when a run is cut short.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Letters on the command line ("c e") pick figures; none runs them all.
    std::string parts;
    for (int i = 1; i < argc; ++i)
        parts += argv[i];
    auto wanted = [&](char part) { return parts.empty() || parts.find(part) != std::string::npos; };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_data_window";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "punkty").string();
    WriteLayer(base);
    if (wanted('a') || wanted('b'))
        WindowFigures(base + ".shp");

    TGIS_LayerSHP layer;
    layer.Path = base + ".shp";
    layer.Open();
    TGIS_DataSet ds;
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    std::vector<TGridColumnInfo> columns;
    for (const auto& f : ds.Fields()) {
        const int fi = layer.FindField(f.Name);
        columns.push_back({f.Name, f.Name, f.Type, fi >= 0 ? layer.FieldInfo(fi)->Decimal : -1});
    }
    std::printf("rows: %d, fields: %zu\n", ds.RecordCount(), columns.size());
    const int c = ds.FindField("C"), fcol = ds.FindField("F");

    // (d) the grid's memory beyond the layer and the dataset.
    const long long before = g_inUse.load();
    g_peak = before;
    TDataGridModel model;
    model.SetDataSet(&ds, columns);
    std::vector<int> walk;
    for (int i = 5; i < static_cast<int>(columns.size()); ++i)
        walk.push_back(i);

    // (c) grouping with the sum footer: every group's footer text read.
    double ours = 1e9;
    for (int r = 0; r < (wanted('c') || wanted('d') ? 3 : 0); ++r) {
        model.SetGrouping({});
        UstawAgregacjeSiatki(model, skNone, walk);
        std::size_t texts = 0;
        ours = std::min(ours, bench::Seconds([&] {
                            model.SetGrouping({c});
                            UstawAgregacjeSiatki(model, skSum, walk);
                            for (int g = 0; g < model.rowCount(); ++g) {
                                const QModelIndex group = model.index(g, 0);
                                texts +=
                                    model.data(model.index(model.rowCount(group) - 1, fcol, group)).toString().size();
                            }
                        }));
        if (model.rowCount() != kKeys || texts == 0)
            std::printf("grid: %d groups\n", model.rowCount());
    }
    const long long grown = g_inUse.load() - before;
    const long long peak = g_peak.load() - before;
    const double sqlite = wanted('c') ? SqliteGroupBy(3) : 0;
    if (wanted('c') || wanted('d'))
        std::printf(
            "(c) grouping by C with the sum footer: %.3f s; sqlite GROUP BY: %.3f s; ratio %.2f (target <= 2)\n", ours,
            sqlite, ours / sqlite);
    if (wanted('c') || wanted('d'))
        std::printf("(d) grid memory kept: %lld bytes = %.1f bytes/row (peak while grouping %.1f bytes/row); "
                    "target <= 24 bytes/row + 32 MB\n",
                    grown, double(grown) / kRecords, double(peak) / kRecords);

    if (!wanted('e')) {
        std::filesystem::remove_all(dir);
        return 0;
    }
    // (e) 10^5 selected rows, ungrouped, in each format.
    model.SetGrouping({});
    UstawAgregacjeSiatki(model, skNone, walk);
    std::vector<int> exported;
    for (int i = 5; i < static_cast<int>(columns.size()); ++i)
        exported.push_back(i);
    auto selected = [&](const QModelIndex& index) { return model.DataRow(index) < kExported; };
    struct Format {
        TGridExportFormat format;
        const char* ext;
    } formats[] = {{TGridExportFormat::Excel, "xls"},
                   {TGridExportFormat::Html, "html"},
                   {TGridExportFormat::Xml, "xml"},
                   {TGridExportFormat::Text, "txt"}};
    double exportSeconds[4] = {};
    for (int f = 0; f < 4; ++f) {
        TGridExportOptions options;
        options.Format = formats[f].format;
        options.NativeFormats = true;
        options.Title = "punkty";
        const long long start = g_inUse.load();
        g_peak = start;
        TGridExportResult result;
        // The least of three runs, as for the first frame.
        exportSeconds[f] = 1e9;
        for (int r = 0; r < 3; ++r)
            exportSeconds[f] = std::min(exportSeconds[f], bench::Seconds([&] {
                                            auto walkRows = model.ExportWalk(exported, nullptr, selected);
                                            result =
                                                ExportGrid((dir / (std::string("ours.") + formats[f].ext)).string(),
                                                           columns, *walkRows, options);
                                        }));
        std::printf("(e) export %-4s %zu rows: %.3f s, peak memory %.1f MB%s\n", formats[f].ext, result.Rows,
                    exportSeconds[f], double(g_peak.load() - start) / 1048576.0,
                    result.Ok ? "" : (" FAILED: " + result.Error).c_str());
    }

    // LibreOffice on the same rows as CSV; start-up from a one-row CSV.
    {
        std::ofstream csv(dir / "rows.csv"), one(dir / "one.csv");
        for (std::int32_t i = 0; i < kExported; ++i) {
            ds.SetRecNo(i + 1);
            std::string line;
            for (int col : exported)
                line +=
                    (line.empty() ? "" : ";") + VarToStr(ds.GetFieldValue(columns[static_cast<std::size_t>(col)].Name));
            csv << line << "\n";
            if (i == 0)
                one << line << "\n";
        }
    }
    const std::string profile = (dir / "lo").string();
    auto soffice = [&](const std::string& to, const std::string& file) {
        return bench::Seconds([&] {
            Run("cd '" + dir.string() + "' && HOME='" + profile + "' soffice -env:UserInstallation=file://" + profile +
                " --headless --infilter='CSV:59,34,76,1' --convert-to " + to + " '" + file + "' >/dev/null 2>&1");
        });
    };
    soffice("xls", "one.csv"); // the profile made once, outside the figures
    for (const char* to : {"xls", "html"}) {
        const double startup = soffice(to, "one.csv");
        const double full = soffice(to, "rows.csv");
        const double net = std::max(1e-3, full - startup);
        std::printf("(e) soffice to %-4s: %.2f s, start-up %.2f s, net %.2f s\n", to, full, startup, net);
        for (int f = 0; f < 4; ++f)
            std::printf("    %-4s export %.1fx faster than the net conversion (target >= 10)\n", formats[f].ext,
                        net / exportSeconds[f]);
    }
    std::fflush(stdout);
    Run("/usr/bin/python3 -c \"import xlrd; b = xlrd.open_workbook('" + (dir / "rows.xls").string() +
        "'); print('(e) LibreOffice kept', sum(s.nrows for s in b.sheets()), 'of', " + std::to_string(kExported) +
        ", 'rows in its xls'); b = xlrd.open_workbook('" + (dir / "ours.xls").string() +
        "'); print('(e) our xls holds', sum(s.nrows - 1 for s in b.sheets()), 'rows on', b.nsheets, 'sheets')\"");
    std::filesystem::remove_all(dir);
    return 0;
}
