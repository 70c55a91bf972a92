// A zone by cost ends at its limit along every road: on a 10 km grid of
// separate roads and on an irregular network (both written by pyshp, in UTM
// 33N), networkx's shortest paths give what lies within the limit, and
// shapely judges the outline against it: no vertex farther from the roads
// within the limit than their buffer, no road within the limit outside.
#include "maps/drive_time_zone_outline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/sources/map_data_source.h"
#include "road_network_fixtures.h"
#include "support/fake_ui_services.h"
#include "vector/shape.h"

using namespace roadtest;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

std::string ZoneOracle(const std::string& args) { return RunScript("tests/maps/zone_limit_oracle.py", args); }

} // namespace

TEST(DriveTimeZoneLimit, AZoneByCostHoldsWhatLiesWithinItsLimitAndNoMore)
{
    TempDir dir;
    ZoneOracle("write " + ShellQuote(dir.path().string()));
    struct Case {
        const char* what;
        const char* roads;
        // The centre as a share of the layer's extent.
        double fx, fy;
        bool byTime;
        double limit;
    };
    const Case cases[] = {
        {"grid, 25 km from a node: roads into a node past the limit from two sides", "siatka", 0.5, 0.5, false,
         25000},
        {"grid, 18 km from beside a road: a road cut from both ends", "siatka", 0.5375, 0.5006, false, 18000},
        {"grid, 7 km from a node", "siatka", 0.5, 0.5, false, 7000},
        {"irregular, 4 km", "siec", 0.5, 0.5, false, 4000},
        {"irregular, 9 km", "siec", 0.3, 0.6, false, 9000},
        {"irregular, 7 minutes by the roads' speeds", "siec", 0.6, 0.4, true, 420},
    };
    const auto grid = OpenShp(dir.file("siatka.shp"));
    const auto network = OpenShp(dir.file("siec.shp"));
    TRaportCollectionItem report;
    TStrefaDojazduItems* zone = report.GetStrefyDojazdu()->DodajStrefe();
    TParametryDrogCollection* speeds = zone->GetParametryDrog();
    speeds->PoleTypuDrogi = "ST_TYPE_1";
    for (const auto& [type, kmh] : {std::pair<const char*, double>{"22", 90}, {"13", 50}}) {
        TParametryDrogCollectionItem* item = speeds->DodajTypDrogi();
        item->TypDrogi = type;
        item->Predkosc = kmh;
    }
    TObrysyStrefSieci program;
    std::string list;
    std::vector<TGIS_Point> corners;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        TGIS_LayerVector* roads = std::string(c.roads) == "siatka" ? grid.get() : network.get();
        const TGIS_Extent e = roads->Extent;
        corners.push_back(GisPoint(e.XMin, e.YMin));
        const TGIS_Point centre = GisPoint(e.XMin + c.fx * (e.XMax - e.XMin), e.YMin + c.fy * (e.YMax - e.YMin));
        zone->StrefaWyznaczanaWgOdleglosci = !c.byTime;
        zone->Rozmiar = c.limit;
        const std::unique_ptr<TGIS_Shape> outline = program.Obrys(*zone, roads, centre);
        ASSERT_NE(outline, nullptr);
        const std::string rings = dir.file("zone" + std::to_string(k) + ".txt");
        WriteRings(rings, *outline);
        char line[512];
        std::snprintf(line, sizeof line, "%s %s %.17g %.17g %.17g %s\n", dir.file(std::string(c.roads) + ".shp").c_str(),
                      c.byTime ? "time" : "distance", c.limit, centre.X, centre.Y, rings.c_str());
        list += line;
    }
    testsupport::WriteFile(dir.file("cases.txt"), list);
    const std::vector<std::string> verdicts = Lines(ZoneOracle("check " + ShellQuote(dir.file("cases.txt"))));
    ASSERT_EQ(verdicts.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        std::istringstream in(verdicts[k]);
        int far = -1;
        double worst = 0, x = 0, y = 0, missing = -1, within = 0;
        in >> far >> worst >> x >> y >> missing >> within;
        EXPECT_EQ(far, 0) << "the worst vertex lies " << worst << " past its buffer, at " << x - corners[k].X << ", "
                          << y - corners[k].Y << " from the corner";
        EXPECT_LT(missing, 0.01) << "m of roads within the limit outside the zone";
        EXPECT_GT(within, cases[k].byTime ? 5000 : cases[k].limit);
    }
}

TEST(DriveTimeZoneLimit, ARoadWithoutASpeedIsDrivenAtFortyAndOneOfNoSpeedIsClosed)
{
    // Speeds missing as pyshp writes them (asterisks), as other writers do
    // (spaces), as empty or other text in a text field; speeds of 0 and
    // below; one-way links. The third centre lies beside a road without a
    // speed.
    FakeUiServices ui;
    TempDir dir;
    const std::vector<std::string> centres = Lines(ZoneOracle("write-speeds " + ShellQuote(dir.path().string())));
    ASSERT_EQ(centres.size(), 3u);
    TRaportCollectionItem report;
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa("drogi");
    layer->SetSciezkaDoPliku(dir.file("predkosci.shp"));
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    layer->Zaladuj();
    ASSERT_FALSE(layer->BladLadowania);
    TGIS_LayerVector* roads = layer->PobierzWarstweGIS();
    TStrefaDojazduItems* zone = report.GetStrefyDojazdu()->DodajStrefe();
    zone->NazwaWarstwyDrog = "drogi";
    zone->StrefaWyznaczanaWgOdleglosci = false;
    zone->Rozmiar = 300;
    zone->GetParametryDrog()->UzywajPoleTypuDrogi = false;
    TObrysyStrefSieci program;
    std::string list;
    std::vector<std::string> what;
    int k = 0;
    for (const char* field : {"V", "VT"})
        for (const bool exact : {true, false})
            for (const std::string& at : centres) {
                zone->GetParametryDrog()->PoleSredniejPredkosciDrogi = field;
                zone->StrefaDokladna = exact;
                std::istringstream xy(at);
                TGIS_Point centre{};
                xy >> centre.X >> centre.Y;
                what.push_back(std::string(field) + (exact ? ", exact" : ", simplified") + ", centre " + at);
                SCOPED_TRACE(what.back());
                const std::unique_ptr<TGIS_Shape> outline = program.Obrys(*zone, roads, centre);
                ASSERT_NE(outline, nullptr);
                const std::string rings = dir.file("zone" + std::to_string(k++) + ".txt");
                WriteRings(rings, *outline);
                char line[512];
                std::snprintf(line, sizeof line, "%s time 300 %.17g %.17g %s %s %s\n",
                              dir.file("predkosci.shp").c_str(), centre.X, centre.Y, rings.c_str(), field,
                              exact ? "exact" : "simplified");
                list += line;
            }
    testsupport::WriteFile(dir.file("cases.txt"), list);
    const std::vector<std::string> verdicts = Lines(ZoneOracle("check " + ShellQuote(dir.file("cases.txt"))));
    ASSERT_EQ(verdicts.size(), what.size());
    for (std::size_t i = 0; i < what.size(); ++i) {
        SCOPED_TRACE(what[i]);
        std::istringstream in(verdicts[i]);
        int far = -1;
        double worst = 0, x = 0, y = 0, missing = -1, within = 0;
        in >> far >> worst >> x >> y >> missing >> within;
        EXPECT_EQ(far, 0) << "the worst vertex lies " << worst << " past its bound, at " << x << ", " << y;
        if (what[i].find("exact") != std::string::npos) {
            EXPECT_LT(missing, 0.01) << "m of roads within the limit outside the zone";
        } else {
            // The grid's regions part a node where a road reached ends and
            // one not reached starts: such a node may lie just outside.
            EXPECT_LT(missing, 50) << "m outside the zone, a node within the limit";
        }
        // At 40 km/h a road is 90 s long: several lie within 5 minutes.
        EXPECT_GT(within, 5000);
    }
}
