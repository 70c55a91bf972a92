// The overlays over the main map and the legend window.
//
// Overlays: the overlay phase of a 1920 x 1080 view holding three plain
// routes of 10,000 road vertices each that share the first half of their
// road, 20 described routes (500 vertices each) with the route legend, and
// 200 captioned lines. Anchor, in the same run: the same vertices drawn as
// plain antialiased polylines of width 6 and the same lines with drawLine.
// Targets: within 4 times the anchor and under 16 ms (and at most 50 ms
// with the picture of the routes and lines kept between frames); the plain
// drawing on every paint and the kept picture alternate over several
// rounds, each with the load. Then the plain
// routes with 100,000 vertices each over a ten times larger map shown whole
// (about ten times the nodes): at most 12 times the 10,000-vertex time.
// And the memory of 100 paints in a row against one.
//
// Legend: a legend window refill for a report of 20 layers (thematic ramps,
// pie and bar charts of eight series, 50 groups each), under 16 ms, and its
// ratio to the heights alone.
//
// Every figure is the least of several runs: other work on the machine only
// ever adds to a run.
#include <QApplication>
#include <QPainter>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "harness/image_viewer.h"
#include "kernel/gdi.h"
#include "maps/legend_drawing.h"
#include "mapview/overlay_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
#include "shell/legend_window.h"
#include "shell/side_bar.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

constexpr int Width = 1920, Height = 1080;
constexpr int Runs = 15;

// A meander of rows from `left` to `right` and back, stepping `step`
// pixels, its rows spread over the band from `top` down `height` pixels.
std::vector<QPointF> Meander(int vertices, double top, double height, double step, double left, double right)
{
    std::vector<QPointF> p;
    p.reserve(static_cast<std::size_t>(vertices));
    const double rows = std::ceil(vertices * step / (right - left));
    const double gap = rows > 1 ? height / (rows - 1) : 0;
    double x = left, y = top;
    int direction = 1;
    while (static_cast<int>(p.size()) < vertices) {
        p.emplace_back(x, y + 2 * std::sin(x / 17));
        x += direction * step;
        if (x > right || x < left) {
            x = std::clamp(x, left, right);
            direction = -direction;
            y += gap;
        }
    }
    return p;
}

// A route over map points where map (x, y) is pixel (x / scale, height - y / scale).
std::unique_ptr<TParametryWizualizacjiTras> Route(const std::vector<QPointF>& road, double scale, TColor colour)
{
    auto t = std::make_unique<TParametryWizualizacjiTras>();
    auto shape = std::make_unique<TGIS_ShapeArc>();
    shape->AddPart();
    for (std::size_t i = 0; i < road.size(); i += road.size() / 10)
        shape->AddPoint(GisPoint(road[i].x() * scale, (Height - road[i].y()) * scale));
    shape->AddPart();
    for (const QPointF& p : road)
        shape->AddPoint(GisPoint(p.x() * scale, (Height - p.y()) * scale));
    t->Trasa = std::move(shape);
    t->Kolor = colour;
    return t;
}

struct Scene {
    harness::ImageViewer viewer{Width, Height};
    TGIS_LayerVector layer;
    TManagerWizualizacji overlays;
    std::vector<std::vector<QPointF>> plain, described;
    std::vector<std::pair<QPointF, QPointF>> lines;
    double last = 0;

    // Plain routes of `vertices` each over a map `scale` times the view.
    Scene(int vertices, double scale, bool extras)
    {
        layer.SupportedShapeTypes = 0xFF;
        layer.SetName("background");
        layer.SetExtent(GisExtent(0, 0, Width * scale, Height * scale));
        viewer.AddLayer(&layer);
        viewer.Show(GisExtent(0, 0, Width * scale, Height * scale));
        // Half the road shared; each route's own half in a band of its own.
        // Ten times the vertices come a third as far apart, on more rows.
        const double step = 3.0 / std::sqrt(scale);
        const std::vector<QPointF> shared = Meander(vertices / 2, 20, 480, step, 60, 1860);
        for (int r = 0; r < 3; ++r) {
            std::vector<QPointF> road = shared;
            const std::vector<QPointF> own = Meander(vertices - vertices / 2, 540 + 180 * r, 150, step, 60, 1860);
            road.insert(road.end(), own.begin(), own.end());
            plain.push_back(road);
            std::unique_ptr<TParametryWizualizacjiTras> t = Route(road, scale, TColor(0x0000FF) << (8 * r));
            overlays.WizualizacjaTras().DodajTrase(t);
        }
        if (extras) {
            std::mt19937 random(54);
            std::uniform_real_distribution<double> x(0, Width), y(0, Height);
            for (int d = 0; d < 20; ++d) {
                described.push_back(Meander(500, 30 + 50 * d, 40, 25, 100, 700));
                auto t = Route(described.back(), scale, 0x405060 + 0x0A0B0C * d);
                t->Opis = "Trasa " + std::to_string(d + 1);
                t->Wartosc = 3;
                overlays.WizualizacjaTras().DodajTraseZOpisem(std::move(t));
            }
            overlays.UstawLegendeTras(true);
            for (int l = 0; l < 200; ++l) {
                const QPointF a(x(random), y(random)), b(x(random), y(random));
                lines.emplace_back(a, b);
                auto line = std::make_unique<TParametryLini>();
                line->Poczatek = GisPoint(a.x() * scale, (Height - a.y()) * scale);
                line->Koniec = GisPoint(b.x() * scale, (Height - b.y()) * scale);
                line->KolorPoczatku = 0x0000FF;
                line->KolorKonca = 0xFF0000;
                line->Szerokosc = 3;
                line->Opis = "Przepływ " + std::to_string(l);
                overlays.WizualizacjaLini().Dodaj(std::move(line));
            }
        }
        overlays.UstawKontrolke(&viewer);
        // The map manager's paint handler: the layers, then the overlays
        // outside the cached phase, timed.
        viewer.OnPaint = [this](TObject*) {
            viewer.DrawLayers();
            if (viewer.PaintPhase() == TGIS_Viewer::TGIS_PaintPhase::CachedLayers)
                return;
            const auto start = Clock::now();
            overlays.RysujNakladki(viewer);
            last = Ms(start);
        };
    }
    ~Scene() { viewer.ClearLayers(); }

    double Overlays(int runs = Runs)
    {
        double best = 1e9;
        for (int run = 0; run < runs; ++run) {
            viewer.PaintNow();
            best = std::min(best, last);
        }
        return best;
    }

    // The same vertices and lines drawn plainly, antialiased.
    double Anchor()
    {
        QImage image(Width, Height, QImage::Format_RGB32);
        double best = 1e9;
        for (int run = 0; run < Runs; ++run) {
            image.fill(Qt::white);
            const auto start = Clock::now();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::blue, 6));
            for (const auto* set : {&plain, &described})
                for (const std::vector<QPointF>& road : *set)
                    p.drawPolyline(road.data(), static_cast<int>(road.size()));
            p.setPen(QPen(Qt::red, 3));
            for (const auto& [a, b] : lines)
                p.drawLine(a, b);
            p.end();
            best = std::min(best, Ms(start));
        }
        return best;
    }
};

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

// A report of 20 layers: thematic ramps, pie and bar charts of eight
// series, each with 50 groups.
void Report(TRaportCollectionItem& report)
{
    for (int i = 0; i < 20; ++i) {
        TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetNazwa("Warstwa " + std::to_string(i + 1));
        auto source = std::make_unique<TMapaZrodloDanych>();
        TMapaZrodloDanych* s = source.get();
        layer->UstawZrodloDanych(std::move(source));
        for (const char* name : {"V", "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7"}) {
            TPoleZrodlaDanychCollectionItem* field = s->GetPola()->DodajPole();
            field->SetNazwa(name);
            field->UstawMinMax(-12.5, 1500 + i, true);
        }
        TFormaWizualizacji* form = layer->GetFormaWizualizacji();
        form->TytulMapy = "Mapa " + std::to_string(i + 1) + ": ludność gmin według stanu na koniec roku";
        form->PoleWartosci = "V";
        form->KolorPoczatkowy = 0x00FFFF;
        form->KolorKoncowy = 0x0000A0;
        if (i % 3 == 0) {
            form->TypWizualizacji = Bit(twTematyczna);
            form->UzywajPrzedzialowMapyTematycznej = false;
        } else {
            form->TypWizualizacji = Bit(i % 3 == 1 ? twWykresCiastkowy : twWykresSlupkowy);
            for (int k = 0; k < 8; ++k) {
                TSerieCollectionItem* series = form->GetSerie()->DodajSerie();
                series->PoleWartosci = "S" + std::to_string(k);
                series->Opis = "Seria " + std::to_string(k + 1);
            }
        }
        form->PolaGrupujace = i % 3 == 0 ? "" : "GRUPA";
        for (int g = 0; g < 50; ++g)
            layer->GetPodWarstwy()->DodajPodwarstwe()->Opis = "Grupa " + std::to_string(g + 1);
    }
}

void Legend()
{
    TRaportyCollection reports;
    TRaportCollectionItem* report = reports.DodajRaport();
    Report(*report);
    TF_Legenda window(nullptr, nullptr);
    window.show();
    QApplication::processEvents();
    double refill = 1e9, heights = 1e9;
    for (int run = 0; run < Runs; ++run) {
        auto start = Clock::now();
        window.PokazLegende(report);
        refill = std::min(refill, Ms(start));
        QImage scratch(window.mxSideBarPro_Legenda()->width(), 10, QImage::Format_RGB32);
        TGIS_GDI canvas(&scratch);
        canvas.Font.SetName("Arial");
        canvas.Font.SetSize(8);
        start = Clock::now();
        long total = 0;
        for (int i = 0; i < report->GetWarstwy()->Count(); ++i)
            total += TLegendaFunkcjeRysujace::WysokoscLegendy(report->GetWarstwy()->PobierzWarstwe(i), canvas);
        heights = std::min(heights, Ms(start));
        if (run == 0)
            std::printf("legend: %d panels, %ld pixels of legend in all\n", window.mxSideBarPro_Legenda()->Liczba(),
                        total);
    }
    std::printf("legend window refill of 20 layers: %.2f ms (target < 16); heights alone %.3f ms; ratio %.1f\n", refill,
                heights, refill / heights);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    double overlays10k = 0;
    {
        Scene scene(10000, 1, true);
        const double anchor = scene.Anchor();
        std::printf("overlay phase, 1920 x 1080: 3 plain routes of 10,000 vertices (half shared), 20 described "
                    "routes with the legend, 200 captioned lines; drawn afresh on every paint against the kept "
                    "picture, alternating (best of 3 and of %d paints a round):\n",
                    Runs);
        double plainBest = 1e9, firstBest = 1e9;
        overlays10k = 1e9;
        for (int round = 0; round < 5; ++round) {
            const std::string load = Load();
            scene.overlays.UstawProsteRysowanie(true);
            const double plain = scene.Overlays(3);
            // Switching forgets the picture: the next paint draws it.
            scene.overlays.UstawProsteRysowanie(false);
            scene.viewer.PaintNow();
            const double first = scene.last;
            const double kept = scene.Overlays();
            std::printf("  round %d (load %s): plain %.2f ms; kept picture %.2f ms (%s), its first paint %.2f ms; "
                        "ratio plain/kept %.1f\n",
                        round + 1, load.c_str(), plain, kept, scene.overlays.OstatnioZObrazu() ? "laid" : "drawn",
                        first, plain / kept);
            plainBest = std::min(plainBest, plain);
            firstBest = std::min(firstBest, first);
            overlays10k = std::min(overlays10k, kept);
        }
        std::printf("overlay phase: kept picture %.2f ms (target <= 50, and < 16), plain %.2f ms, the picture's first "
                    "paint %.2f ms\n",
                    overlays10k, plainBest, firstBest);
        std::printf("anchor, antialiased drawPolyline width 6 of the same vertices and drawLine of the lines: "
                    "%.2f ms; ratio %.2f (target <= 4)\n",
                    anchor, overlays10k / anchor);

        // Memory: 100 paints against one.
        malloc_trim(0);
        const long before = PeakKilobytes();
        scene.viewer.PaintNow();
        const long one = PeakKilobytes();
        for (int i = 0; i < 100; ++i)
            scene.viewer.PaintNow();
        const long hundred = PeakKilobytes();
        std::printf("peak memory: before %ld kB, after one paint %ld kB, after 100 more %ld kB (%+ld kB)\n", before,
                    one, hundred, hundred - one);
    }
    {
        // The drawing itself: every paint draws afresh.
        Scene small(10000, 1, false);
        Scene large(100000, 10, false);
        small.overlays.UstawProsteRysowanie(true);
        large.overlays.UstawProsteRysowanie(true);
        const double a = small.Overlays(), b = large.Overlays();
        std::printf("plain routes alone: 10,000 vertices %.2f ms (%d nodes), 100,000 vertices over a 10x map %.2f ms "
                    "(%d nodes); ratio %.1f (target <= 12)\n",
                    a, small.overlays.WizualizacjaTras().Wezly().LiczbaWezlow(), b,
                    large.overlays.WizualizacjaTras().Wezly().LiczbaWezlow(), b / a);
    }
    Legend();
    return 0;
}
