// The main window's commands as a user clicks them, offscreen, on a report
// of 20 layers, one of them the map-rendering benchmark's 200,000 polygons:
// - a tool click (the action, the map's mode, the post 2/1 and the ribbon's
//   refresh), against a bare post 2/1 with the ribbon's mode switch;
// - the field, ranking and zone menus rebuilt for a layer of 300 fields and
//   a report of 100 rankings and 100 zones;
// - the big layer moved closer: the action up to its post, then the
//   repaints that follow, against the viewer's plain repaint of the view.
// Targets: a click under 16 ms; the three menu rebuilds under 16 ms
// together; the move under 16 ms up to its post, followed by exactly one
// repaint within 1.05 times the plain one.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/quiet_ui.h"
#include "bench/shapefile_records.h"
#include "crs/crs_catalogue.h"
#include "kernel/params.h"
#include "mapview/gevra_viewer_wnd.h"
#include "model/base/ui_services.h"
#include "model/report/derived_fields.h"
#include "model/report/drive_time_zones.h"
#include "model/report/rankings.h"
#include "model/report/report.h"
#include "model/sources/map_data_source.h"
#include "projections/datum.h"
#include "projections/projection_list.h"
#include "shell/main_window.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon_switcher.h"
#include "ui_base/message_posts.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int Width = 1600, Height = 900;
constexpr std::int32_t BigPolygons = 200000, BigPoints = 64;
constexpr int SmallLayers = 19, SmallPolygons = 200;
constexpr int Fields = 300, Rankings = 100, Zones = 100;

// The least of the runs: other work on a shared machine only lengthens one.
template <class F>
double Best(int runs, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, Seconds(start));
    }
    return best;
}

void WriteReport(const std::string& path, const std::string& folder)
{
    TRaportyCollection reports;
    TRaportCollectionItem* report = reports.DodajRaport();
    report->Nazwa = "Dwadziescia warstw";
    const auto add = [&](const std::string& name, const std::string& shp) {
        TWarstwaCollectionItem* layer = report->GetWarstwy()->DodajWarstwe();
        layer->SetTypWarstwy(twWarstwaPlikowa);
        layer->SetNazwa(name);
        layer->SetSciezkaDoPliku(shp);
        layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    };
    add("Wielokaty", folder + "/big.shp");
    for (int i = 0; i < SmallLayers; ++i)
        add("Warstwa " + std::to_string(i + 1), folder + "/small" + std::to_string(i) + ".shp");
    report->ZaladujWarstwy();
    report->UstawSciezkePliku(path);
    report->Zapisz();
}

// The map's complete paints, each timed from its start to its end.
struct PaintLog {
    explicit PaintLog(TGEVRA_ViewerWnd& map) : map_(map)
    {
        map_.OnBeforePaint = [this](TObject*) {
            partial_ = map_.IncrementalPainting();
            start_ = Clock::now();
        };
        map_.OnAfterPaint = [this](TObject*) {
            if (partial_)
                ++incremental;
            else
                seconds.push_back(Seconds(start_));
        };
    }
    ~PaintLog()
    {
        map_.OnBeforePaint = nullptr;
        map_.OnAfterPaint = nullptr;
    }
    // Runs the event loop until a complete paint has ended and nothing more
    // came for a quarter of a second.
    void Settle()
    {
        QElapsedTimer quiet;
        quiet.start();
        size_t seen = seconds.size();
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < limit) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (seconds.size() != seen) {
                seen = seconds.size();
                quiet.restart();
            }
            if (!seconds.empty() && quiet.elapsed() > 250)
                return;
        }
    }
    void Clear()
    {
        seconds.clear();
        incremental = 0;
    }
    std::vector<double> seconds;
    int incremental = 0;

private:
    TGEVRA_ViewerWnd& map_;
    bool partial_ = false;
    Clock::time_point start_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BuildProjectionList();
    BuildCrsCatalogue();
    QApplication app(argc, argv);
    bench::QuietUi ui;
    SetUiServices(&ui);

    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-actions-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    bench::WriteRingShapefile(folder + "/big", BigPolygons, BigPoints);
    bench::WriteIdTable(folder + "/big.dbf", BigPolygons);
    for (int i = 0; i < SmallLayers; ++i) {
        const std::string base = folder + "/small" + std::to_string(i);
        bench::WriteRingShapefile(base, SmallPolygons, 16);
        bench::WriteIdTable(base + ".dbf", SmallPolygons);
    }
    const std::string path = folder + "/report.gvr";
    WriteReport(path, folder);

    {
        TMainForm window({path});
        window.resize(Width, Height);
        window.show();
        TGEVRA_ViewerWnd& map = *window.MainGISViewer();
        PaintLog paints(map);
        paints.Settle();
        TRaportCollectionItem* report = window.Raporty()->Count() ? window.Raporty()->PobierzRaport(0) : nullptr;
        if (!report || report->GetWarstwy()->Count() != 1 + SmallLayers) {
            std::printf("the report did not open: %s\n", path.c_str());
            return 1;
        }
        TWarstwaCollectionItem* big = report->GetWarstwy()->ZnajdzWarstwe("Wielokaty");
        TWarstwaCollectionItem* small = report->GetWarstwy()->ZnajdzWarstwe("Warstwa 1");

        // 1. Tool clicks, two tools in turn, each with what the event loop
        // does after it.
        window.F_RaportyTree()->UstawAktualnaWarstwe(small);
        QAction* tools[] = {window.Akcja("A_Przesuwanie"), window.Akcja("A_Powieksz")};
        for (QAction* a : tools) {
            a->setVisible(true);
            a->setEnabled(true);
        }
        constexpr int Clicks = 200;
        const double clicks = Best(5, [&] {
            for (int i = 0; i < Clicks; ++i) {
                tools[i % 2]->trigger();
                QApplication::processEvents();
            }
        });
        const double bare = Best(5, [&] {
            for (int i = 0; i < Clicks; ++i) {
                window.ManagerFunkcji()->UstawTryb(zoWarstwa);
                window.Komunikaty().Wyslij(posty::NarzedzieMapy);
                QApplication::processEvents();
            }
        });
        const double click = clicks / Clicks, post = bare / Clicks;
        std::printf("tool click: %.3f ms (target < 16 ms: %s); bare post 2/1 with the ribbon's mode switch %.3f ms; "
                    "ratio %.2f\n",
                    click * 1e3, click < 0.016 ? "met" : "NOT met", post * 1e3, click / post);

        // 2. The menus: 300 derived fields the user added, 100 rankings and
        // 100 zones.
        TPoleZrodlaDanychCollection* fields = small->GetZrodloDanych()->GetPola();
        for (int i = 0; i < Fields; ++i) {
            auto* f = static_cast<TPoleKalkulowalneCollectionItem*>(
                fields->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
            f->SetNazwa("POLE_" + std::to_string(i));
            f->SetAlias("Pole " + std::to_string(i));
            f->SetTypGIS(gisFieldTypeFloat);
            f->GetFormula()->SetText("1");
            f->SetPoleDodanePrzezUzytkownika(true);
        }
        for (int i = 0; i < Rankings; ++i) {
            TRankingCollectionItem* r = report->GetRankingi()->DodajRanking();
            r->Nazwa = "Ranking " + std::to_string(i);
            r->NazwaWarstwy = small->GetNazwa();
        }
        for (int i = 0; i < Zones; ++i) {
            TStrefaDojazduItems* z = report->GetStrefyDojazdu()->DodajStrefe();
            z->Nazwa = "Strefa " + std::to_string(i);
            z->NazwaWarstwy = small->GetNazwa();
        }
        window.F_RaportyTree()->UstawAktualnaWarstwe(small);
        const double menus = Best(20, [&] {
            window.OdswiezMenuPol();
            window.OdswiezMenuRankingow();
            window.OdswiezMenuStref();
            // The items taken out go once the event loop runs.
            QApplication::processEvents();
        });
        std::printf("menus of %d fields, %d rankings and %d zones rebuilt: %.3f ms together (target < 16 ms: %s); "
                    "items: %lld fields to edit, %lld rankings to change, %lld zones to change\n",
                    Fields, Rankings, Zones, menus * 1e3, menus < 0.016 ? "met" : "NOT met",
                    static_cast<long long>(window.MenuWstazki("A_EdytujPole")->actions().size()),
                    static_cast<long long>(window.MenuWstazki("dxBarButton_ZmienRanking")->actions().size()),
                    static_cast<long long>(window.MenuWstazki("dxBarButton_ZmienStrefe")->actions().size()));

        // 3. The big layer moved closer and back, and the viewer's plain
        // repaint of the same view between the moves.
        window.F_RaportyTree()->UstawAktualnaWarstwe(big);
        QAction* closer = window.Akcja("A_PrzesunBlizejWarstwe");
        QAction* further = window.Akcja("A_PrzesunDalejWarstwe");
        double action = 1e30, moved = 1e30, plain = 1e30;
        int mostPaints = 0, fewestPaints = 1 << 30;
        for (int run = 0; run < 3; ++run) {
            for (QAction* a : {closer, further}) {
                a->setVisible(true);
                a->setEnabled(true);
                paints.Settle();
                paints.Clear();
                const auto start = Clock::now();
                a->trigger();
                action = std::min(action, Seconds(start));
                paints.Settle();
                mostPaints = std::max(mostPaints, static_cast<int>(paints.seconds.size()));
                fewestPaints = std::min(fewestPaints, static_cast<int>(paints.seconds.size()));
                if (!paints.seconds.empty())
                    moved = std::min(moved, paints.seconds.front());
            }
            paints.Clear();
            map.InvalidateAll();
            paints.Settle();
            if (!paints.seconds.empty())
                plain = std::min(plain, paints.seconds.front());
        }
        std::printf("moving the %d-polygon layer: %.3f ms up to its post (target < 16 ms: %s); %d to %d complete "
                    "repaints followed (target exactly 1: %s); its repaint %.3f s, the viewer's plain repaint of "
                    "the view %.3f s, ratio %.3f (target <= 1.05: %s)\n",
                    BigPolygons, action * 1e3, action < 0.016 ? "met" : "NOT met", fewestPaints, mostPaints,
                    fewestPaints == 1 && mostPaints == 1 ? "met" : "NOT met", moved, plain, moved / plain,
                    moved <= 1.05 * plain ? "met" : "NOT met");
        window.close();
    }
    std::filesystem::remove_all(folder);
    SetUiServices(nullptr);
    FreeCrsCatalogue();
    FreeProjectionList();
    GisDatumsFree();
    return 0;
}
