// The host interface's selection by a list of values (operation 10): 10^4
// values on a layer of 10^5 objects, the single walk of the layer against
// SQLite's SELECT uid FROM t WHERE f IN (...) on the same data in the same
// run; the plain form (one query walk per value) on a tenth of the values
// for its figure. Alternate runs; the best of each is printed.
//
// Then the start-up with 10 modules: each probed in its own process, then
// opened and started in this one and its description read, against only
// opening and starting them in this process.
#include "bench/bench_clock.h"
#include "kernel/gis_types.h"
#include "platform/variant.h"
#include "shell/module_description.h"
#include "shell/module_library.h"
#include "shell/module_values.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Also the modulus in Wartosc, so the values searched for come from the same range as the objects'
// names.
constexpr int kObiekty = 100000;
// Keep this at or below kObiekty, or Wartosc starts to repeat values; the plain form further down
// takes a hundredth of it.
constexpr int kWartosci = 10000;
constexpr int kProby = 5;

// Scatters the values over the layer instead of taking its first objects: i = 12 gives 95028, i =
// 13 gives 102947 % 100000 = 2947. 7919 shares no factor with 100000, so no value repeats for i
// below kObiekty, and each one names exactly one object. The product stays within an int up to i =
// 271181.
std::string Wartosc(int i) { return "Miasto " + std::to_string(i * 7919 % kObiekty); }

} // namespace

int main()
{
    TGIS_LayerVector warstwa;
    warstwa.SetName("Punkty");
    warstwa.Open();
    warstwa.AddField("F", gisFieldTypeString, 32, 0);
    for (int i = 0; i < kObiekty; ++i) {
        TGIS_Shape* s = warstwa.CreateShape(gisShapeTypePoint);
        s->AddPart();
        // A grid 1000 points wide and 100 high: object 12345 lies at (345, 12). The second
        // division is an integer one, made before the conversion.
        s->AddPoint(GisPoint(double(i % 1000), double(i / 1000)));
        s->SetField("F", Variant("Miasto " + std::to_string(i)));
    }
    std::vector<std::string> wartosci;
    for (int i = 0; i < kWartosci; ++i)
        wartosci.push_back(Wartosc(i));

    // Larger than any real run, so the first measurement replaces it.
    double nasz = 1e9;
    size_t znalezione = 0;
#ifdef GEVRA_BENCH_HAVE_SQLITE
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The transaction stays open until the COMMIT below; otherwise each of the 100,000 inserts
    // would be a transaction of its own.
    sqlite3_exec(db, "CREATE TABLE t (uid INTEGER, f TEXT); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* wstaw = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &wstaw, nullptr);
    for (int i = 0; i < kObiekty; ++i) {
        const std::string f = "Miasto " + std::to_string(i);
        sqlite3_bind_int(wstaw, 1, i + 1);
        // SQLITE_TRANSIENT makes SQLite take its own copy, since f is gone at the end of this
        // pass.
        sqlite3_bind_text(wstaw, 2, f.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(wstaw);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(wstaw);
    }
    sqlite3_finalize(wstaw);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    // The text is built once, outside the timing. The values hold no apostrophes, so plain quotes
    // are enough. Column f has no index, so SQLite too has to go through the whole table.
    std::string zapytanie = "SELECT uid FROM t WHERE f IN (";
    for (int i = 0; i < kWartosci; ++i)
        zapytanie += (i ? ",'" : "'") + wartosci[static_cast<size_t>(i)] + "'";
    zapytanie += ")";
    double sqlite = 1e9;
    size_t znalezioneSqlite = 0;
#endif
    for (int proba = 0; proba < kProby; ++proba) {
        nasz = std::min(nasz, bench::Seconds([&] { znalezione = ObiektyOWartosciach(warstwa, "F", wartosci).size(); }));
#ifdef GEVRA_BENCH_HAVE_SQLITE
        sqlite = std::min(sqlite, bench::Seconds([&] {
                              sqlite3_stmt* s = nullptr;
                              // Parsing the long IN list is part of SQLite's time, as it is part
                              // of answering the query.
                              sqlite3_prepare_v2(db, zapytanie.c_str(), -1, &s, nullptr);
                              // Each run counts afresh; without this the printed count would add
                              // up all five runs.
                              znalezioneSqlite = 0;
                              while (sqlite3_step(s) == SQLITE_ROW)
                                  ++znalezioneSqlite;
                              sqlite3_finalize(s);
                          }));
#endif
    }
    std::printf("operation 10, %d values on %d objects\n", kWartosci, kObiekty);
    std::printf("  one walk of the layer:  %8.1f ms (%zu found)\n", nasz * 1e3, znalezione);
#ifdef GEVRA_BENCH_HAVE_SQLITE
    std::printf("  SQLite IN (...):        %8.1f ms (%zu found)\n", sqlite * 1e3, znalezioneSqlite);
    std::printf("  target met (at least as fast as SQLite): %s\n", nasz <= sqlite ? "yes" : "no");
    sqlite3_close(db);
#endif
    // The first 100 of the 10,000 values, so the printed estimate multiplies by 100: 0.2 s here
    // means about 20 s for all.
    const std::vector<std::string> kilka(wartosci.begin(), wartosci.begin() + kWartosci / 100);
    const double prosto = bench::Seconds([&] { ObiektyOWartosciachProsto(warstwa, "F", kilka); });
    std::printf("  plain form, one walk per value: %.1f ms for %zu values (about %.0f s for all)\n", prosto * 1e3,
                kilka.size(), prosto * 100);

    // ---- start-up with 10 modules
    namespace fs = std::filesystem;
    const fs::path katalog = fs::temp_directory_path() / "gevra-bench-moduly";
    fs::remove_all(katalog);
    fs::create_directories(katalog);
    // Must be even: each half is timed alone and doubled to stand for the whole.
    constexpr int kModuly = 10;
    double zProba = 1e9;
    double bezProby = 1e9;
    for (int proba = 0; proba < 3; ++proba) {
        // Fresh copies each time, so that no run finds a library loaded.
        std::vector<std::string> pliki;
        for (int m = 0; m < kModuly; ++m) {
            const fs::path plik = katalog / ("m" + std::to_string(proba) + "_" + std::to_string(m) + ".so");
            fs::copy_file(GEVRA_BENCH_PLUGIN, plik, fs::copy_options::overwrite_existing);
            pliki.push_back(plik.string());
        }
        // Lives until the end of the pass, so the libraries started successfully are released
        // outside both timings.
        std::vector<std::unique_ptr<TBibliotekaModulu>> otwarte;
        // Opens one library, calls its InicjujModul and reads the description it returns. A
        // library that does not open, lacks the function or returns null gives false and is
        // dropped at once.
        const auto uruchom = [&](const std::string& plik) {
            auto b = std::make_unique<TBibliotekaModulu>();
            if (!b->Otworz(plik))
                return false;
            const auto inicjuj = reinterpret_cast<GevraInicjujModul>(b->Funkcja("InicjujModul"));
            // The null interface is enough only because the benchmark's plug-in ignores both
            // arguments.
            const char* opis = inicjuj ? inicjuj(1, nullptr) : nullptr;
            if (!opis)
                return false;
            CzytajOpisModulu(opis);
            otwarte.push_back(std::move(b));
            return true;
        };
        bool udane = true;
        // Modules 0 to 4 are probed and started here, 5 to 9 only started below, so no file serves
        // both figures. Five modules in 60 ms count as 120 ms for ten.
        zProba = std::min(zProba, bench::Seconds([&] {
                                      // A failed probe skips the start of that module, but udane
                                      // comes last in the condition so that an earlier failure
                                      // does not skip the later modules.
                                      for (int m = 0; m < kModuly / 2; ++m)
                                          udane = SprawdzModul(GEVRA_BENCH_PROBE, pliki[static_cast<size_t>(m)], {},
                                                               std::chrono::milliseconds(10000))
                                                      .Udana &&
                                                  uruchom(pliki[static_cast<size_t>(m)]) && udane;
                                  }) * 2);
        bezProby = std::min(bezProby, bench::Seconds([&] {
                                          for (int m = kModuly / 2; m < kModuly; ++m)
                                              udane = uruchom(pliki[static_cast<size_t>(m)]) && udane;
                                      }) * 2);
        if (!udane)
            std::printf("  a module did not start\n");
    }
    fs::remove_all(katalog);
    std::printf("start-up with %d modules\n", kModuly);
    std::printf("  probe, then open and start: %8.1f ms (%.1f ms a module)\n", zProba * 1e3, zProba * 1e3 / kModuly);
    std::printf("  open and start only:        %8.1f ms (%.1f ms a module)\n", bezProby * 1e3,
                bezProby * 1e3 / kModuly);
    // Only the probed start is judged, in seconds: 0.4 s for ten modules is 0.04 a module and
    // meets the target.
    std::printf("  target met (at most 50 ms a module): %s\n", zProba / kModuly <= 0.05 ? "yes" : "no");
    return 0;
}
