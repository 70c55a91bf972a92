// A long print page over the 200,000-polygon layer of the map-rendering
// benchmark: (a) the template of two maps a row with a table under each,
// for 400 selected objects, and (b) the table page of rows, for 5,000.
// Ours: marker expansion, print objects, map pictures (the print window's
// ObrazMapy around each object's centroid), legend, QTextDocument layout and printing to a PDF;
// also layout and PDF alone. Against LibreOffice converting the same
// expanded page (CP1250, pictures beside it) to PDF, with a fresh profile
// and one untimed warm-up. Prints both page counts and our peak memory.
// (c) hostile pages at and past the page bounds: the processor time of
// reading, judging and laying each out, or of refusing it.
#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>

#include "bench/pdf_pages.h"
#include "bench/shapefile_records.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/map_data_source.h"
#include "platform/codec.h"
#include "platform/program_folder.h"
#include "printing/map_picture.h"
#include "printing/page_layout_bounds.h"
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

struct Result {
    double whole = 0, layout = 0, office = 0, writer = 0, expansion = 0, pictures = 0;
    int pages = 0, officePages = 0, writerPages = 0;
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
    // The print window's map pictures: each slot around its object, at the
    // viewer's zoom ratio.
    TRenderMap render;
    render.Viewer = &viewer;
    render.Warstwa = warstwa->PobierzWarstweGIS();
    render.WspolczynnikPowiekszenia = viewer.Zoom() / viewer.GetFullExtentZoom();
    render.Katalog = KatalogTymczasowyWydruku();
    strona.ObrazMapy = [&](TMapaWydruk& slot) { return ObrazMapy(render, slot); };
    const std::string pdf = folder + "/ours.pdf";
    const auto start = Clock::now();
    const TRozwinietaStrona s = strona.Rozwin(szablon, szablonPlik);
    r.expansion = Seconds(start);
    const auto pictures = Clock::now();
    strona.PrzygotujObrazyMap();
    r.pictures = Seconds(pictures);
    TDokumentWydruku dokument(strona);
    dokument.UstawStrone(s.Tekst);
    DrukujDoPdf(dokument, pdf, poziomo);
    r.whole = Seconds(start);
    // Layout and PDF alone: the pictures are in memory now.
    const auto again = Clock::now();
    TDokumentWydruku drugi(strona);
    drugi.UstawStrone(s.Tekst);
    DrukujDoPdf(drugi, folder + "/ours2.pdf", poziomo);
    r.layout = Seconds(again);
    r.pages = bench::PdfPages(pdf);

    // The same page for LibreOffice: the expanded text in CP1250 with the
    // pictures under the names it uses, as it stands (page.html), and on
    // equal terms (rowne.html): our page, A4 with 10 mm margins (its own has
    // 2 cm at top and bottom), and the cells' padding of 3 px stated as
    // paragraph margins. Writer/Web leaves cell padding out of row heights
    // and gives every paragraph of a cell half a centimetre of spacing
    // below instead, so the plain page stands a third taller there than
    // the CSS box model (and our layout) puts it.
    const std::string eksport = folder + "/export";
    std::filesystem::remove_all(eksport);
    obiekty.ZapiszObrazy(eksport);
    const auto zapisz = [&](const std::string& nazwa, const std::string& tekst) {
        QFile plik(QString::fromStdString(eksport + "/" + nazwa));
        plik.open(QIODevice::WriteOnly);
        const std::string bajty = EncodeCodePage(tekst, 1250);
        plik.write(bajty.data(), static_cast<qint64>(bajty.size()));
    };
    zapisz("page.html", s.Tekst);
    std::string rowne = s.Tekst;
    const std::string styl = std::string("<style>@page { size: ") + (poziomo ? "297mm 210mm" : "210mm 297mm") +
                             "; margin: 10mm } p { margin-top: 0.08cm; margin-bottom: 0.08cm }</style>";
    const size_t head = rowne.find("</head>");
    rowne.insert(head == std::string::npos ? 0 : head, styl);
    zapisz("rowne.html", rowne);
    return r;
}

// LibreOffice Writer/Web converting one exported page; its time and pages.
double Office(const std::string& folder, const std::string& nazwa, int& pages)
{
    const std::string command = "cd '" + folder + "/export' && soffice -env:UserInstallation=file://" + folder +
                                "/profile --headless --convert-to pdf:writer_web_pdf_Export " + nazwa +
                                ".html >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::printf("soffice failed\n");
        return 0;
    }
    const double t = Seconds(start);
    pages = bench::PdfPages(folder + "/export/" + nazwa + ".pdf");
    return t;
}

// The profile's first start sets it up: one untimed conversion of a small
// page.
void OfficeWarmUp(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/warm");
    QFile plik(QString::fromStdString(folder + "/warm/page.html"));
    plik.open(QIODevice::WriteOnly);
    plik.write("<html><body><p>warm-up</p></body></html>");
    plik.close();
    const std::string command = "cd '" + folder + "/warm' && soffice -env:UserInstallation=file://" + folder +
                                "/profile --headless --convert-to pdf:writer_web_pdf_Export page.html >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::printf("soffice warm-up failed\n");
}

void Print(const char* name, const Result& r)
{
    std::printf("%s: ours %.2f s whole (expansion %.2f s, map pictures %.2f s), %.2f s layout and PDF, %d pages\n",
                name, r.whole, r.expansion, r.pictures, r.layout, r.pages);
    for (const auto& [anchor, t, pages] : {std::tuple{"LibreOffice, the page as it stands", r.office, r.officePages},
                                           std::tuple{"LibreOffice, on equal terms", r.writer, r.writerPages}})
        std::printf("  %s %.2f s, %d pages (%s within 20 %%): layout %.2fx (target 0.5x), whole %.2fx (target 1x)\n",
                    anchor, t, pages,
                    pages > 0 && std::abs(pages - r.pages) <= 0.2 * std::max(pages, r.pages) ? "" : "NOT",
                    t > 0 ? r.layout / t : 0, t > 0 ? r.whole / t : 0);
}

double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Times(const std::string& s, int n)
{
    std::string w;
    w.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w += s;
    return w;
}

// Tables `levels` deep around a table of `cells` numbers.
std::string Tables(const std::string& open, const std::string& close, int levels, int cells)
{
    std::string rows;
    for (int k = 0; k < cells; k += 4)
        rows += "<tr><td>1517.00</td><td>2851.54</td><td>x</td><td>7</td></tr>";
    return Times(open, levels) + "<table>" + rows + "</table>" + Times(close, levels);
}

void Bounds()
{
    const std::string t = "<table><tr><td>", k = "</td></tr></table>";
    const std::tuple<const char*, std::string> pages[] = {
        {"20 tables nested, '< table>'", Tables("< table><tr><td>", k, 20, 4)},
        {"10 tables nested (the bound)", Tables(t, k, 9, 16)},
        {"2,000 cells in 8 tables", Tables(t, k, 8, 2000)},
        {"2,000 cells in 5 tables", Tables(t, k, 5, 2000)},
        {"4,000 cells in 2 tables", Tables(t, k, 2, 4000)},
        {"5,000 cells in 4 tables", Tables(t, k, 4, 5000)},
        {"40,000 cells (the bound)", Tables(t, k, 0, 40000)},
        {"44,000 cells", Tables(t, k, 0, 44000)},
        {"20,000 cells inside a table (the bound)", Tables(t, k, 1, 20000)},
        {"60,000 '< td>' cells", "<table><tr>" + Times("< td>1", 60000)},
        {"4,800 nested divs (the bound)", Times("<div>", 4800) + "x"},
        {"20,000 nested divs", Times("<div>", 20000) + "x"},
        {"100,000 nested divs", Times("<div>", 100000) + "x"},
        {"1,000 pictures (the bound)", Times("<img src=a.png>", 1000)},
        {"49,000 bold words", Times("<b>x</b>", 49000)},
        {"a megabyte without a blank", std::string(1 << 20, 'T')},
        {"a data table, 300 x 4 numbers", Tables("", "", 0, 1200)},
    };
    for (const auto& [name, html] : pages) {
        TObiektyWydruk objects;
        TStronaWydruku page(objects);
        TDokumentWydruku document(page);
        const double start = ProcessorSeconds();
        const bool laid = document.UstawStrone(html);
        const double judged = ProcessorSeconds() - start;
        document.setTextWidth(700);
        document.documentLayout()->documentSize();
        const TUkladStrony u = ZmierzDokument(document);
        std::printf("(c) %-32s %s: set and judged %.2f s, laid out %.2f s (%d levels, %zu cells)\n", name,
                    laid ? "laid out" : "refused ", judged, ProcessorSeconds() - start - judged, u.Zagniezdzenie,
                    u.Komorki);
    }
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
    if (argc <= 1 || std::string(argv[1]) == "c")
        Bounds();
    if (argc > 1 && std::string(argv[1]) == "c") {
        std::filesystem::remove_all(folder);
        SetProgramFolder("");
        return 0;
    }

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
        // As the map manager does when it puts the layer on the map: the
        // pictures search the layer through its R-tree, not record by record.
        warstwa->ZastosujIndeksyRTree();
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
        bool rozgrzany = false;
        for (const auto& [nazwa, szablon, ile] :
             {std::tuple{"(a) maps and data, 400 objects", "mapa_dane_grupa_gd_kolumnypoziom_pion.html", 400},
              std::tuple{"(b) data rows, 5000 objects", "dane_kolumnypoziom_pion.html", 5000}}) {
            if (jedno && std::string(argv[1]) != std::string(nazwa).substr(1, 1))
                continue;
            const TIntList zaznaczone = wybor(ile);
            Result r = Ours(szablon, raport, warstwa, viewer, zaznaczone, folder, false);
            if (!rozgrzany) {
                OfficeWarmUp(folder);
                rozgrzany = true;
            }
            r.office = Office(folder, "page", r.officePages);
            r.writer = Office(folder, "rowne", r.writerPages);
            Print(nazwa, r);
        }
        viewer.ClearLayers();
    }
    std::printf("peak memory: %.1f MB (target below 512 MB)\n", PeakKilobytes() * 1024 / 1e6);
    // GEVRA_BENCH_KEEP keeps both PDFs and the exported page for a look.
    if (std::getenv("GEVRA_BENCH_KEEP"))
        std::printf("kept in %s\n", folder.c_str());
    else
        std::filesystem::remove_all(folder);
    SetProgramFolder("");
    return 0;
}
