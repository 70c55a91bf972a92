// The print window over the 200,000-polygon layer of the map-rendering
// benchmark: opening it on the nine-map page with nine selected objects
// until the page is laid out, then one "Powiększenie", each against
// gdal_rasterize of the same shapefile to the nine slots' extents and sizes
// (read from the slots' world files) as GeoTIFF; the HTML export of that
// page (no map rendered again) against the zoom step. Prints the peak
// memory and whether Temp is empty after closing.
// Before that: a data table of every object of a layer of 506 objects with
// 36 fields (ogr2ogr writes it) through two shipped data templates, a row
// per object and a row per field (where the page holds fewer objects),
// each opened until laid out, printed to a PDF and exported; the same
// layer with every object selected through the four grouped templates
// whose tables run across; and a template showing a
// 6000 x 4000 PNG once and five times, opened and printed. With the
// argument "tabela" only these run.
#include <QAction>
#include <QApplication>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTextBrowser>

#include "bench/pdf_pages.h"
#include "bench/shapefile_records.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "platform/program_folder.h"
#include "printing/html_export_dialog.h"
#include "shell/print_window.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

namespace {

constexpr std::int32_t Polygons = 200000, PointsPerPolygon = 64;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// gdal_rasterize of the layer to each slot's extent (from its world file)
// and size; the time of the nine together.
double Rasterize(TF_Wydruk& okno, const std::string& shp, const std::string& folder)
{
    double razem = 0;
    TMapy_MapaWydruk* mapy = okno.ObiektyWydruku().Mapy.get();
    for (int i = 0; mapy && i < mapy->Count(); ++i) {
        TMapaWydruk* slot = mapy->Items(i);
        const std::string jpg = okno.KatalogTymczasowy() + "/" + slot->NazwaPliku();
        std::ifstream world(std::filesystem::path(jpg).replace_extension(".JGW"));
        double sx = 0, r1 = 0, r2 = 0, sy = 0, x = 0, y = 0;
        if (!(world >> sx >> r1 >> r2 >> sy >> x >> y)) {
            std::printf("no world file for %s\n", slot->NazwaPliku().c_str());
            continue;
        }
        const double xmin = x - sx / 2, ymax = y - sy / 2;
        const double xmax = xmin + sx * slot->Szerokosc(), ymin = ymax + sy * slot->Wysokosc();
        char polecenie[1024];
        std::snprintf(polecenie, sizeof polecenie,
                      "gdal_rasterize -q -burn 255 -ot Byte -of GTiff -ts %d %d -te %.17g %.17g %.17g %.17g '%s' "
                      "'%s/slot%d.tif' >/dev/null 2>&1",
                      slot->Szerokosc(), slot->Wysokosc(), xmin, ymin, xmax, ymax, shp.c_str(), folder.c_str(), i);
        const auto start = Clock::now();
        if (std::system(polecenie) != 0)
            std::printf("gdal_rasterize failed\n");
        razem += Seconds(start);
    }
    return razem;
}

// A report of one layer over a shapefile, loaded.
TWarstwaCollectionItem* WarstwaPliku(TRaportyCollection& raporty, const std::string& nazwa, const std::string& shp)
{
    TRaportCollectionItem* raport = raporty.DodajRaport();
    raport->Nazwa = "Bench";
    TWarstwaCollectionItem* warstwa = raport->GetWarstwy()->DodajWarstwe();
    warstwa->SetTypWarstwy(twWarstwaPlikowa);
    warstwa->SetNazwa(nazwa);
    warstwa->SetSciezkaDoPliku(shp);
    auto zrodlo = std::make_unique<TMapaZrodloDanych>();
    zrodlo->SetTypZrodlaDanych(tzMapa);
    warstwa->UstawZrodloDanych(std::move(zrodlo));
    raport->ZaladujWarstwy();
    return warstwa;
}

// The window shown on a template for the report's layer until its page is
// laid out, printed to `pdf`; seconds of each.
struct TCzasyStrony {
    double Otwarcie = 0, Druk = 0, Eksport = 0;
    bool Ostrzezenie = false;
    // The objects the page's data tables hold.
    int Obiekty = 0;
};

TCzasyStrony Strona(const std::string& szablon, TRaportCollectionItem* raport, TWarstwaCollectionItem* warstwa,
                    TGIS_Viewer& viewer, const std::string& folder, bool eksport, const TIntList* wybrane = nullptr)
{
    TCzasyStrony czasy;
    TIntList zaznaczone;
    if (wybrane)
        for (int i = 0; i < wybrane->GetCount(); ++i)
            zaznaczone.Add(wybrane->Get(i));
    TF_Wydruk okno;
    okno.UstawSzablon(szablon);
    okno.Raport = raport;
    okno.Warstwa = warstwa;
    okno.Zaznaczone = &zaznaczone;
    okno.OknoMapy = &viewer;
    okno.WspolczynnikPowiekszenia = 1;
    auto start = Clock::now();
    okno.show();
    okno.HTMLViewer()->document()->documentLayout()->documentSize();
    czasy.Otwarcie = Seconds(start);
    const std::string pdf = folder + "/strona.pdf";
    okno.PokazDialogDrukowania = [&](QPrinter& drukarka) {
        drukarka.setOutputFormat(QPrinter::PdfFormat);
        drukarka.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    start = Clock::now();
    okno.A_Drukuj()->trigger();
    czasy.Druk = Seconds(start);
    if (eksport) {
        std::filesystem::create_directories(folder + "/html");
        okno.PokazEksport = [&](TF_EksportHTML& d) {
            d.UstawKatalogHTML(folder + "/html/");
            d.UstawKatalogObrazow(folder + "/html/");
            return true;
        };
        start = Clock::now();
        okno.A_EksportHTML()->trigger();
        czasy.Eksport = Seconds(start);
    }
    if (const TTabele_DaneWydruk* tabele = okno.ObiektyWydruku().Tabele.get())
        for (int i = 0; i < tabele->Count(); ++i)
            czasy.Obiekty += tabele->Items(i)->WydrukowaneObiekty();
    okno.close();
    return czasy;
}

void TabelaIObrazy(const std::string& folder)
{
    // 506 objects, six text fields and thirty numbers.
    {
        std::ofstream csv(folder + "/trakty.csv");
        csv << "X,Y,TOWN,TOWNNO,TRACT,KOD,DZIELNICA,STREFA";
        for (int i = 0; i < 30; ++i)
            csv << ",N" << (i < 10 ? "0" : "") << i;
        csv << "\n";
        std::mt19937 los(99);
        for (int k = 0; k < 506; ++k) {
            csv << k % 23 << "," << k / 23 << ",Miasto" << k % 37 << "," << k % 100 << "," << 2000 + k << ",K" << k
                << ",D" << k % 9 << ",Z" << k % 4;
            for (int i = 0; i < 30; ++i) {
                if (i % 3 == 0)
                    csv << "," << std::uniform_int_distribution<int>(-5000, 99999)(los);
                else
                    csv << "," << std::uniform_int_distribution<int>(0, 10000000)(los) / 10000.0;
            }
            csv << "\n";
        }
    }
    if (std::system(("ogr2ogr -q -f 'ESRI Shapefile' '" + folder + "/trakty.shp' '" + folder +
                     "/trakty.csv' -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y -oo AUTODETECT_TYPE=YES")
                        .c_str()) != 0) {
        std::printf("ogr2ogr failed\n");
        return;
    }
    TRaportyCollection raporty;
    TWarstwaCollectionItem* warstwa = WarstwaPliku(raporty, "Trakty", folder + "/trakty.shp");
    TRaportCollectionItem* raport = raporty.PobierzRaport(0);
    TGIS_Viewer viewer;
    viewer.SetClientSize(800, 600);
    viewer.AddLayer(warstwa->PobierzWarstweGIS());
    viewer.FullExtent();
    // A row per object (columns across) and a row per field (columns down).
    for (const char* szablon : {"dane_kolumnypoziom_pion.html", "dane_kolumnypion_pion.html"}) {
        const TCzasyStrony t = Strona(szablon, raport, warstwa, viewer, folder, true);
        std::printf("data table 506 x 36 in %s: %d objects laid out; opening %.2f s, printing %.2f s (%d pages), "
                    "HTML export %.2f s\n",
                    szablon, t.Obiekty, t.Otwarcie, t.Druk, bench::PdfPages(folder + "/strona.pdf"), t.Eksport);
    }
    // Every object selected in the grouped templates whose tables run
    // across: a map, its description and a table of one object a group.
    TIntList wszystkie;
    TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
    for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
        wszystkie.Add(s->Uid);
    for (const char* szablon :
         {"mapa_dane_grupa_gd_kolumnypoziom_pion.html", "mapa_dane_grupa_lp_kolumnypoziom_pion.html",
          "mapa_dane_grupa_gd_kolumnypoziom_poziom.html", "mapa_dane_grupa_lp_kolumnypoziom_poziom.html"}) {
        const TCzasyStrony t = Strona(szablon, raport, warstwa, viewer, folder, true, &wszystkie);
        std::printf("%d selected in %s: %d objects laid out; opening %.2f s, printing %.2f s (%d pages), "
                    "HTML export %.2f s\n",
                    wszystkie.GetCount(), szablon, t.Obiekty, t.Otwarcie, t.Druk,
                    bench::PdfPages(folder + "/strona.pdf"), t.Eksport);
    }

    // A 6000 x 4000 picture with some noise in it (under the 64 MB a
    // template's picture may take).
    QImage obraz(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < obraz.height(); ++y) {
        auto* linia = reinterpret_cast<quint32*>(obraz.scanLine(y));
        for (int x = 0; x < obraz.width(); ++x)
            linia[x] = qRgb(x % 256, y % 256, int(QRandomGenerator::global()->generate() % 16));
    }
    obraz.save(QString::fromStdString(folder + "/Szablony/duze.png"));
    std::printf("6000 x 4000 PNG of %.1f MB\n", std::filesystem::file_size(folder + "/Szablony/duze.png") / 1e6);
    for (const int razy : {1, 5}) {
        std::ofstream(folder + "/Szablony/obrazy.html") << "<html><body>";
        for (int i = 0; i < razy; ++i)
            std::ofstream(folder + "/Szablony/obrazy.html", std::ios::app)
                << "<p><img src=\"duze.png\" width=\"300\" height=\"200\"></p>";
        std::ofstream(folder + "/Szablony/obrazy.html", std::ios::app) << "</body></html>";
        const TCzasyStrony p = Strona("obrazy.html", raport, warstwa, viewer, folder, false);
        std::printf("6000 x 4000 PNG shown %d time%s: opening %.2f s, printing %.2f s\n", razy, razy > 1 ? "s" : "",
                    p.Otwarcie, p.Druk);
    }
    viewer.ClearLayers();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-print-window-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder + "/Szablony/Temp");
    for (const char* t : {"mapa_3x3_pion.html", "logo.png"})
        std::filesystem::copy_file(std::string(GEVRA_SOURCE_DIR) + "/data/Szablony/" + t, folder + "/Szablony/" + t);
    for (const char* t : {"dane_kolumnypoziom_pion.html", "dane_kolumnypion_pion.html",
                          "mapa_dane_grupa_gd_kolumnypoziom_pion.html", "mapa_dane_grupa_lp_kolumnypoziom_pion.html",
                          "mapa_dane_grupa_gd_kolumnypoziom_poziom.html", "mapa_dane_grupa_lp_kolumnypoziom_poziom.html"})
        std::filesystem::copy_file(std::string(GEVRA_SOURCE_DIR) + "/data/Szablony/" + t, folder + "/Szablony/" + t);
    SetProgramFolder(folder);
    TabelaIObrazy(folder);
    if (argc > 1 && std::string(argv[1]) == "tabela") {
        std::filesystem::remove_all(folder);
        SetProgramFolder("");
        return 0;
    }

    const std::string base = folder + "/big";
    auto start = Clock::now();
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);
    std::printf("print window: %d polygons written in %.2f s\n", Polygons, Seconds(start));
    bool pusty = false;
    {
        TRaportyCollection raporty;
        TWarstwaCollectionItem* warstwa = WarstwaPliku(raporty, "Duza", base + ".shp");
        TRaportCollectionItem* raport = raporty.PobierzRaport(0);
        TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
        TGIS_Viewer viewer;
        viewer.SetClientSize(800, 600);
        viewer.SetRestrictedDrag(false);
        viewer.AddLayer(gis);
        viewer.SetVisibleExtent(GisExtent(480, 485, 520, 515));

        std::vector<std::int32_t> uidy;
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            uidy.push_back(s->Uid);
        TIntList zaznaczone;
        for (size_t i = 0; i < 9; ++i)
            zaznaczone.Add(uidy[(2 * i + 1) * uidy.size() / 18]);

        TF_Wydruk okno;
        okno.UstawSzablon("mapa_3x3_pion.html");
        okno.Raport = raport;
        okno.Warstwa = warstwa;
        okno.Zaznaczone = &zaznaczone;
        okno.OknoMapy = &viewer;
        okno.WspolczynnikPowiekszenia = viewer.Zoom() / viewer.GetFullExtentZoom();
        start = Clock::now();
        okno.show();
        const double otwarcie = Seconds(start);
        const double rasterOtwarcia = Rasterize(okno, base + ".shp", folder);
        start = Clock::now();
        okno.A_PowiekszPlus()->trigger();
        const double zoom = Seconds(start);
        const double rasterZoomu = Rasterize(okno, base + ".shp", folder);
        okno.PokazEksport = [&](TF_EksportHTML& d) {
            d.UstawKatalogHTML(folder + "/html/");
            d.UstawKatalogObrazow(folder + "/html/");
            return true;
        };
        std::filesystem::create_directories(folder + "/html");
        start = Clock::now();
        okno.A_EksportHTML()->trigger();
        const double eksport = Seconds(start);
        std::printf("opening %.2f s, nine rasterizations %.2f s: %.2fx (target 1.3x)\n", otwarcie, rasterOtwarcia,
                    rasterOtwarcia > 0 ? otwarcie / rasterOtwarcia : 0);
        std::printf("zoom step %.2f s, nine rasterizations %.2f s: %.2fx (target 1.3x)\n", zoom, rasterZoomu,
                    rasterZoomu > 0 ? zoom / rasterZoomu : 0);
        std::printf("HTML export %.3f s: %.1f %% of the zoom step (target 10 %%)\n", eksport,
                    zoom > 0 ? 100 * eksport / zoom : 0);
        okno.close();
        pusty = std::filesystem::is_empty(okno.KatalogTymczasowy());
        viewer.ClearLayers();
    }
    std::printf("peak memory: %.1f MB; Temp %s after closing\n", PeakKilobytes() * 1024 / 1e6,
                pusty ? "empty" : "NOT empty");
    std::filesystem::remove_all(folder);
    SetProgramFolder("");
    return 0;
}
