// A long print page over the 200,000-polygon layer of the map-rendering
// benchmark: (a) the template of two maps a row with a table under each,
// for 400 selected objects, and (b) the table page of rows, for 5,000.
// Ours: marker expansion, print objects, map pictures (exported around each
// object's centroid), legend, QTextDocument layout and printing to a PDF;
// also layout and PDF alone. Against LibreOffice converting the same
// expanded page (CP1250, pictures beside it) to PDF, with a fresh profile
// and one untimed warm-up. Prints both page counts and our peak memory.
#include <QApplication>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/shapefile_records.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "platform/codec.h"
#include "platform/program_folder.h"
#include "printing/print_layout.h"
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

int PdfPages(const std::string& pdf)
{
    const std::string command = "pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    int pages = -1;
    if (std::fscanf(p, "%d", &pages) != 1)
        pages = -1;
    pclose(p);
    return pages;
}

struct Result {
    double whole = 0, layout = 0, office = 0;
    int pages = 0, officePages = 0;
};

// One page job: expansion, objects, maps and legend, then layout and PDF.
// Leaves the expanded page and its pictures in `export` for LibreOffice.
Result Ours(const std::string& szablonPlik, TRaportCollectionItem* raport, TWarstwaCollectionItem* warstwa,
            TGIS_Viewer& viewer, const TIntList& zaznaczone, const std::string& folder, bool poziomo)
{
    Result r;
    std::string szablon, powod;
    if (!CzytajSzablon(KatalogSzablonow() + "/" + szablonPlik, szablon, powod)) {
        std::printf("template: %s\n", powod.c_str());
        return r;
    }
    TObiektyWydruk obiekty;
    obiekty.Raport = raport;
    obiekty.Warstwa = warstwa;
    obiekty.WarstwyLegendy = {0};
    TStronaWydruku strona(obiekty);
    strona.Zaznaczone = &zaznaczone;
    strona.WybraneWarstwyLegendy = "1";
    strona.WybranePolaDanych = std::string(static_cast<size_t>(warstwa->GetZrodloDanych()->GetPola()->Count()), '1');
    TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
    // A slot rendered once is served from memory, as the print window
    // serves it at every later layout.
    strona.ObrazMapy = [&](TMapaWydruk& slot) -> const QByteArray* {
        if (!slot.Strumien.isEmpty())
            return &slot.Strumien;
        return RenderujMapeWokolObiektu(viewer, gis, slot);
    };
    const std::string pdf = folder + "/ours.pdf";
    const auto start = Clock::now();
    const TRozwinietaStrona s = strona.Rozwin(szablon, szablonPlik);
    TDokumentWydruku dokument(strona);
    dokument.setHtml(QString::fromStdString(s.Tekst));
    DrukujDoPdf(dokument, pdf, poziomo);
    r.whole = Seconds(start);
    // Layout and PDF alone: the pictures are in memory now.
    const auto again = Clock::now();
    strona.LicznikObrazowMap = 0;
    TDokumentWydruku drugi(strona);
    drugi.setHtml(QString::fromStdString(s.Tekst));
    DrukujDoPdf(drugi, folder + "/ours2.pdf", poziomo);
    r.layout = Seconds(again);
    r.pages = PdfPages(pdf);

    // The same page for LibreOffice: the expanded text in CP1250 with the
    // pictures under the names it uses.
    const std::string eksport = folder + "/export";
    std::filesystem::remove_all(eksport);
    obiekty.ZapiszObrazy(eksport);
    QFile plik(QString::fromStdString(eksport + "/page.html"));
    plik.open(QIODevice::WriteOnly);
    const std::string bajty = EncodeCodePage(s.Tekst, 1250);
    plik.write(bajty.data(), static_cast<qint64>(bajty.size()));
    return r;
}

double Office(const std::string& folder, int& pages)
{
    const std::string command = "cd '" + folder + "/export' && soffice -env:UserInstallation=file://" + folder +
                                "/profile --headless --convert-to pdf:writer_web_pdf_Export page.html >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::printf("soffice failed\n");
        return 0;
    }
    const double t = Seconds(start);
    pages = PdfPages(folder + "/export/page.pdf");
    return t;
}

void Print(const char* name, const Result& r)
{
    std::printf("%s: ours %.2f s whole, %.2f s layout and PDF; LibreOffice %.2f s; layout %.2fx (target 0.5x), "
                "whole %.2fx (target 1x); pages ours %d, LibreOffice %d\n",
                name, r.whole, r.layout, r.office, r.office > 0 ? r.layout / r.office : 0,
                r.office > 0 ? r.whole / r.office : 0, r.pages, r.officePages);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Figures show as they come, also when the run is cut short.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-print-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder + "/Szablony/Temp");
    for (const char* t : {"mapa_dane_grupa_gd_kolumnypoziom_pion.html", "dane_kolumnypoziom_pion.html", "logo.png"})
        std::filesystem::copy_file(std::string(GEVRA_SOURCE_DIR) + "/data/Szablony/" + t, folder + "/Szablony/" + t);
    SetProgramFolder(folder);

    const std::string base = folder + "/big";
    auto start = Clock::now();
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);
    std::printf("print page: %d polygons written in %.2f s\n", Polygons, Seconds(start));
    {
        TRaportyCollection raporty;
        TRaportCollectionItem* raport = raporty.DodajRaport();
        TWarstwaCollectionItem* warstwa = raport->GetWarstwy()->DodajWarstwe();
        warstwa->SetTypWarstwy(twWarstwaPlikowa);
        warstwa->SetNazwa("Duza");
        warstwa->SetSciezkaDoPliku(base + ".shp");
        auto zrodlo = std::make_unique<TMapaZrodloDanych>();
        zrodlo->SetTypZrodlaDanych(tzMapa);
        warstwa->UstawZrodloDanych(std::move(zrodlo));
        raport->ZaladujWarstwy();
        TGIS_LayerVector* gis = warstwa->PobierzWarstweGIS();
        TGIS_Viewer viewer;
        viewer.SetClientSize(800, 600);
        viewer.SetRestrictedDrag(false);
        viewer.AddLayer(gis);
        // Each map shows its object's neighbourhood, as a zoomed main map.
        viewer.SetVisibleExtent(GisExtent(480, 485, 520, 515));

        std::vector<std::int32_t> uidy;
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            uidy.push_back(s->Uid);
        const auto wybor = [&](int n) {
            TIntList l;
            for (int i = 0; i < n; ++i)
                l.Add(uidy[static_cast<size_t>(i) * uidy.size() / static_cast<size_t>(n)]);
            return l;
        };
        const bool jedno = argc > 1;
        for (const auto& [nazwa, szablon, ile] :
             {std::tuple{"(a) maps and data, 400 objects", "mapa_dane_grupa_gd_kolumnypoziom_pion.html", 400},
              std::tuple{"(b) data rows, 5000 objects", "dane_kolumnypoziom_pion.html", 5000}}) {
            if (jedno && std::string(argv[1]) != std::string(nazwa).substr(1, 1))
                continue;
            const TIntList zaznaczone = wybor(ile);
            Result r = Ours(szablon, raport, warstwa, viewer, zaznaczone, folder, false);
            int warmup = 0;
            Office(folder, warmup); // fresh profile: the first start sets it up
            r.office = Office(folder, r.officePages);
            Print(nazwa, r);
        }
        viewer.ClearLayers();
    }
    std::printf("peak memory: %.1f MB (target below 512 MB)\n", PeakKilobytes() * 1024 / 1e6);
    std::filesystem::remove_all(folder);
    SetProgramFolder("");
    return 0;
}
