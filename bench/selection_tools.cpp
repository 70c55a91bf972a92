// The selection tools on a shapefile of 100,000 polygons of 64 points (the
// map-rendering benchmark's generator; the R-tree built before timing), shown on a
// 1920 x 1080 main map: the hit search for rectangles over 0.1 %, 1 % and
// 10 % of the extent, a 12-vertex polygon over about 1 % and a 5-pixel
// click at 8 times the full-extent zoom, each against shapely's STRtree
// query and prepared intersects of the same shapes (read with pyshp, best
// of five, run by bench/selection_reference.py; both timed in processor
// time, which other work on the machine does not add to), over several rounds that
// alternate the plain search (every candidate read and tested), ours and
// shapely's, each round with the load; the whole selection (hits,
// marking under one lock, status, post) for the click and up to 2,000 hits;
// the repaint that follows against the plain paint of the same view; the
// hover hint over this layer under four small ones, its label drawn; and
// the heap that marking 20,000 objects adds, beside their records' bytes.
#include <QApplication>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/shapefile_records.h"
#include "bench/topology_clock.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "mapview/overlay_manager.h"
#include "mapview/status_bar.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr std::int32_t Polygons = 100000, PointsPerPolygon = 64;
constexpr int Width = 1920, Height = 1080;
constexpr int Runs = 5, Rounds = 5;
// The bytes of one record in the file: its header, box, counts, one part
// and the points.
constexpr double RecordBytes = 8 + 32 + 8 + 4 + 16.0 * PointsPerPolygon;

struct Search {
    const char* name;
    std::uint8_t kind;
    std::vector<TGIS_Point> points;
    double zoom; // times the full-extent zoom
};

std::vector<TGIS_Point> Box(double share)
{
    const double side = 1000 * std::sqrt(share);
    return {GisPoint(500 - side / 2, 500 - side / 2), GisPoint(500 + side / 2, 500 + side / 2)};
}

// A regular 12-gon of the area's share of the extent around the centre.
std::vector<TGIS_Point> Dodecagon(double share)
{
    const double r = std::sqrt(share * 1e6 / 3);
    std::vector<TGIS_Point> out;
    for (int i = 0; i < 12; ++i)
        out.push_back(GisPoint(500 + r * std::cos(i * M_PI / 6), 500 + r * std::sin(i * M_PI / 6)));
    return out;
}

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

std::string Load()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path folder = fs::temp_directory_path() / ("gevra_selection_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string base = (folder / "polygons").string(), shp = base + ".shp";
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);

    TGEVRA_ViewerWnd glowna, nawigator;
    glowna.SetBorderStyle(bsNone);
    glowna.resize(Width, Height);
    glowna.SetIncrementalPaint(false);
    nawigator.resize(200, 150);
    glowna.show();
    nawigator.show();
    TPasekStatusu pasek;
    for (int width : {200, 150, 150})
        pasek.DodajPanelTekstowy(width);
    int posts = 0;
    TManagerMapy manager(&nawigator, {}, &pasek, &glowna);
    manager.UstawKomunikator([&](std::uint8_t, std::uint8_t) { ++posts; });
    std::vector<std::string> shapes;
    manager.OnKsztaltWyboru = [&](const TGIS_Shape& s) { shapes.push_back(s.ExportToWKT()); };

    TRaportCollectionItem raport;
    TWarstwaCollectionItem* warstwa = raport.GetWarstwy()->DodajWarstwe();
    warstwa->SetTypWarstwy(twWarstwaPlikowa);
    warstwa->SetNazwa("polygons");
    warstwa->SetSciezkaDoPliku(shp);
    warstwa->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    warstwa->PobierzWarstweGIS()->Path = shp;
    warstwa->Zaladuj();
    manager.ZaladujWarstwe(warstwa, true);
    manager.UstawAktualnaWarstwe(warstwa);
    QApplication::processEvents();
    // The index is built here, not inside the first timed search.
    warstwa->PobierzWarstweGIS()->SetUseRTree(true);
    std::printf("R-tree %s\n", warstwa->PobierzWarstweGIS()->RTree() ? "built" : "missing");
    const TGIS_Extent full = glowna.GetVisibleExtent();
    const double fullZoom = glowna.Zoom();
    // The click lands inside a polygon near the middle: the generator
    // leaves gaps between its rings.
    const TGIS_Point klik = GisExtentCenter(warstwa->PobierzWarstweGIS()->GetShape(Polygons / 2)->GetExtent());

    const Search searches[] = {
        {"rectangle 0.1 %", 3, Box(0.001), 1}, {"rectangle 1 %", 3, Box(0.01), 1},
        {"rectangle 10 %", 3, Box(0.1), 1},    {"12-vertex polygon 1 %", 5, Dodecagon(0.01), 1},
        {"5-pixel click at 8x", 1, {klik}, 8},
    };
    // Each search once to write its shape for shapely, then rounds that
    // alternate the plain search, ours and shapely's.
    const auto search = [&](const Search& s, bool plain, int& count) {
        glowna.SetVisibleExtent(full);
        if (s.zoom != 1)
            glowna.SetZoom(fullZoom * s.zoom);
        manager.UstawProsteWyszukiwanie(plain);
        manager.TrybZaznaczania = s.kind;
        manager.Operacja = 1;
        manager.PunktyKlikniec = s.points;
        if (s.kind == 5)
            manager.PunktyKlikniec.push_back(s.points.front());
        double best = 1e9;
        for (int run = 0; run < Runs; ++run) {
            shapes.clear();
            const double start = bench::CpuNow();
            const TIntList found = manager.ZnajdzObiekty(warstwa);
            best = std::min(best, bench::CpuNow() - start);
            count = found.GetCount();
        }
        manager.UstawProsteWyszukiwanie(false);
        return best;
    };
    for (const Search& s : searches) {
        int count = 0;
        search(s, false, count);
        std::ofstream(folder / "searches.wkt", std::ios::app) << shapes.back() << "\n";
    }
    const std::size_t n = std::size(searches);
    std::vector<double> ours(n, 1e9), plainBest(n, 1e9), anchor(n, 1e9);
    std::vector<int> hits(n), plainHits(n), anchorHits(n, -1);
    std::printf("hit search, best of %d a round, against the plain search and shapely's STRtree query and prepared "
                "intersects:\n",
                Runs);
    for (int round = 0; round < Rounds; ++round) {
        const std::string load = Load();
        std::vector<double> plainRound(n), oursRound(n), anchorRound(n, -1);
        for (std::size_t i = 0; i < n; ++i) {
            plainRound[i] = search(searches[i], true, plainHits[i]);
            oursRound[i] = search(searches[i], false, hits[i]);
        }
        const std::string reference = Run("/usr/bin/python3 " GEVRA_SOURCE_DIR "/bench/selection_reference.py '" +
                                          shp + "' '" + (folder / "searches.wkt").string() + "'");
        std::size_t i = 0;
        for (const char* p = reference.c_str(); *p && i < n; ++i) {
            double seconds = 0;
            int count = 0, used = 0;
            if (std::sscanf(p, "%lf %d%n", &seconds, &count, &used) != 2)
                break;
            anchorRound[i] = seconds;
            anchorHits[i] = count;
            p += used;
            while (*p == '\n')
                ++p;
        }
        std::printf(" round %d (load %s):\n", round + 1, load.c_str());
        for (std::size_t k = 0; k < n; ++k) {
            std::printf("  %-24s %6d hits %8.3f ms, plain %6d hits %8.3f ms", searches[k].name, hits[k],
                        oursRound[k] * 1e3, plainHits[k], plainRound[k] * 1e3);
            if (anchorRound[k] > 0)
                std::printf("; shapely %6d hits %8.3f ms; ratio ours/shapely %.2f\n", anchorHits[k],
                            anchorRound[k] * 1e3, oursRound[k] / anchorRound[k]);
            else
                std::printf("; shapely gave no figure\n");
            ours[k] = std::min(ours[k], oursRound[k]);
            plainBest[k] = std::min(plainBest[k], plainRound[k]);
            if (anchorRound[k] > 0)
                anchor[k] = std::min(anchor[k], anchorRound[k]);
        }
    }
    std::printf("hit search, best of all rounds:\n");
    for (std::size_t k = 0; k < n; ++k)
        std::printf("  %-24s ours %8.3f ms, plain %8.3f ms, shapely %8.3f ms; ratio ours/shapely %.2f%s\n",
                    searches[k].name, ours[k] * 1e3, plainBest[k] * 1e3, anchor[k] * 1e3, ours[k] / anchor[k],
                    k == 0 ? " (target <= 1.5)" : "");

    // The whole selection: hits, marking under one lock, the status and the
    // post; the repaint it asks for follows in the event loop.
    std::printf("whole selection (best of %d), plain search and ours alternating:\n", Runs);
    for (std::size_t i : {std::size_t(4), std::size_t(0), std::size_t(1)}) {
        const Search& s = searches[i];
        for (int round = 0; round < 2 * 3; ++round) {
            const bool plain = round % 2 == 0;
            const std::string load = Load();
            glowna.SetVisibleExtent(full);
            if (s.zoom != 1)
                glowna.SetZoom(fullZoom * s.zoom);
            manager.UstawProsteWyszukiwanie(plain);
            double best = 1e9, first = 0;
            for (int run = 0; run < Runs; ++run) {
                manager.WyczyscZaznaczenie(warstwa);
                QApplication::processEvents();
                manager.TrybZaznaczania = s.kind;
                manager.PunktyKlikniec = s.points;
                const auto start = Clock::now();
                manager.Zaznacz(warstwa, false);
                best = std::min(best, Seconds(start));
                if (run == 0)
                    first = best;
            }
            manager.UstawProsteWyszukiwanie(false);
            // Marking keeps the marked shapes in memory, so the later runs
            // read them from there: the first run is the one a user meets.
            std::printf("  %-24s %-5s %6d selected %9.3f ms (first run %.3f ms)%s; load %s\n", s.name,
                        plain ? "plain" : "ours", manager.LiczbaZaznaczonych(), best * 1e3, first * 1e3,
                        i == 4 && !plain ? " (target <= 2 ms)" : "", load.c_str());
        }
    }

    // The repaint after a 1 % selection against the plain paint of the same
    // view with nothing selected.
    glowna.SetVisibleExtent(full);
    const auto paint = [&] {
        double best = 1e9;
        for (int run = 0; run < Runs; ++run) {
            glowna.InvalidateAll();
            const auto start = Clock::now();
            glowna.viewport()->repaint();
            best = std::min(best, Seconds(start));
        }
        return best;
    };
    manager.WyczyscZaznaczenie(warstwa);
    const double plain = paint();
    manager.TrybZaznaczania = 3;
    manager.PunktyKlikniec = searches[1].points;
    manager.Zaznacz(warstwa, false);
    const double selected = paint();
    std::printf("repaint with %d selected %.3f s, plain paint %.3f s, ratio %.2f\n", manager.LiczbaZaznaczonych(),
                selected, plain, selected / plain);

    // The hover hint: four small layers over the big one, each with its
    // fields shown in hints, and the mouse over a big polygon that none of
    // them covers, so that the search passes all four first.
    manager.WyczyscZaznaczenie(warstwa);
    TManagerWizualizacji wizualizacja;
    wizualizacja.UstawKontrolke(&glowna);
    manager.UstawManagerWizualizacji(&wizualizacja);
    manager.AktualnyRaportDrzewa = [&] { return &raport; };
    const auto podpowiedzi = [](TWarstwaCollectionItem* w) {
        TPoleZrodlaDanychCollection* pola = w->GetZrodloDanych()->GetPola();
        for (int i = 0; i < pola->Count(); ++i)
            static_cast<TPoleZrodlaDanychCollectionItem*>(pola->GetItem(i))->SetWyswietlajWPodpowiedzi(true);
        w->MaPolaPodpowiedzi = true;
    };
    podpowiedzi(warstwa);
    for (int i = 0; i < 4; ++i) {
        // The same generator as the big layer's: these are its first 50
        // polygons again, with 16 points.
        const std::string small = (folder / ("small" + std::to_string(i))).string();
        bench::WriteRingShapefile(small, 50, 16);
        bench::WriteIdTable(small + ".dbf", 50);
        TWarstwaCollectionItem* w = raport.GetWarstwy()->DodajWarstwe();
        w->SetTypWarstwy(twWarstwaPlikowa);
        w->SetNazwa("small" + std::to_string(i));
        w->SetSciezkaDoPliku(small + ".shp");
        w->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        w->PobierzWarstweGIS()->Path = small + ".shp";
        w->Zaladuj();
        manager.ZaladujWarstwe(w, true);
        podpowiedzi(w);
    }
    manager.UstawAktualnaWarstwe(warstwa);
    glowna.SetVisibleExtent(full);
    glowna.viewport()->repaint();
    const TGIS_Point nad = GisExtentCenter(warstwa->PobierzWarstweGIS()->GetShape(1000)->GetExtent());
    const TPoint piksel = glowna.MapToScreen(nad);
    manager.OstatniaPozycjaMyszy = QPoint(piksel.X, piksel.Y);
    double hint = 1e9, hintPainted = 1e9, overlayPaint = 1e9;
    std::size_t rows = 0;
    for (int run = 0; run < Runs; ++run) {
        wizualizacja.UsunEtykiety(false);
        glowna.viewport()->repaint();
        auto start = Clock::now();
        glowna.viewport()->repaint();
        overlayPaint = std::min(overlayPaint, Seconds(start));
        start = Clock::now();
        manager.PokazPodpowiedz();
        hint = std::min(hint, Seconds(start));
        glowna.viewport()->repaint();
        hintPainted = std::min(hintPainted, Seconds(start));
        rows = wizualizacja.WizualizacjaEtykiet().Etykiety().empty()
                   ? 0
                   : wizualizacja.WizualizacjaEtykiet().Etykiety()[0]->Pola.size();
    }
    std::printf("hover hint over 5 layers (%zu rows): search and label %.3f ms, with the repaint that draws it "
                "%.3f ms (the same repaint without a label %.3f ms)\n",
                rows, hint * 1e3, hintPainted * 1e3, overlayPaint * 1e3);
    wizualizacja.UsunEtykiety(false);
    manager.UstawManagerWizualizacji(nullptr);

    // Marking 20,000 objects: the heap it adds beside their records' bytes.
    manager.WyczyscZaznaczenie(warstwa);
    manager.TrybZaznaczania = 3;
    manager.PunktyKlikniec = searches[2].points;
    const TIntList many = manager.ZnajdzObiekty(warstwa);
    TIntList marked;
    for (int i = 0; i < std::min(20000, many.GetCount()); ++i)
        marked.Add(many.Get(i));
    const std::size_t heapBefore = mallinfo2().uordblks;
    manager.ZaznaczObiekty(warstwa, marked, true);
    const double added = double(mallinfo2().uordblks) - double(heapBefore);
    std::printf("marking %d objects adds %.1f MB of heap, %.2f times their records' %.1f MB; peak %.0f MB\n",
                marked.GetCount(), added / 1e6, added / (marked.GetCount() * RecordBytes),
                marked.GetCount() * RecordBytes / 1e6, PeakKilobytes() / 1024.0);

    manager.WyczyscZaznaczenie(warstwa);
    manager.WyczyscMapy();
    fs::remove_all(folder);
    return 0;
}
