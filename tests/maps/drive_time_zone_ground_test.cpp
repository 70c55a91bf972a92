// Road networks on a layer in degrees: roads are measured on the ellipsoid
// and a zone's limits, speeds and buffers are metres on the ground, judged
// by pyproj's Geod on a star of geodesic roads written by pyshp with a .prj
// of WGS 84; and which .prj texts name a geographic system.
#include "maps/drive_time_zone_outline.h"
#include "maps/network_ground.h"
#include "maps/road_network.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "road_network_fixtures.h"
#include "support/test_support.h"
#include "vector/shape.h"

using namespace roadtest;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

constexpr double kLon = 21.0;
constexpr double kLat = 52.2;
// The octagon's area in the last test holds for eight evenly spread roads, so it must change with
// this count.
constexpr int kRoads = 8;

// Runs the oracle script and returns what it printed. The check is an EXPECT because ASSERT needs
// a function returning void; after a failure the caller goes on with whatever output there is.
std::string Geo(const std::string& args)
{
    std::string out, err;
    const std::string cmd = testsupport::Python() + " " +
                            ShellQuote(testsupport::SourcePath("tests/maps/geographic_roads_oracle.py")) + " " + args;
    EXPECT_EQ(testsupport::Run(cmd, &out, &err), 0) << cmd << "\n" << err;
    return out;
}

// Words of the oracle's lines that start with `tag`, by their second word.
std::map<std::string, std::string> Tagged(const std::string& out, const std::string& tag)
{
    std::map<std::string, std::string> rows;
    for (const std::string& line : Lines(out)) {
        std::istringstream words(line);
        std::string first, second, rest;
        words >> first >> second;
        // The remainder keeps its leading space, which stod and stream reads skip.
        std::getline(words, rest);
        // An empty tag equals no first word, so it selects the two-column form: "farthest 21000"
        // is stored as "21000" under "farthest". With a tag, the second word is the key and the
        // rest of the line the value.
        if (first == tag)
            rows[second] = rest;
        else if (tag.empty())
            rows[first] = second;
    }
    return rows;
}

// Writes the star of roads once and shares it among the suite's tests, which also put their
// scratch files in its directory and overwrite them from case to case.
class GroundStar : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        shp_ = dir_->file("star.shp");
        std::ostringstream args;
        args.precision(17);
        args << "star " << ShellQuote(shp_) << ' ' << kLon << ' ' << kLat << ' ' << kRoads << " 50000 5000";
        // The rows come sorted by uid as text, not by azimuth. That does no harm, as the tests use
        // each azimuth on its own.
        for (const auto& [uid, rest] : Tagged(Geo(args.str()), "road")) {
            std::istringstream words(rest);
            double azimuth = 0;
            words >> azimuth;
            azimuths_.push_back(azimuth);
        }
    }
    static void TearDownTestSuite()
    {
        // The suite's directory goes with its last test. Clearing the azimuths as well keeps a
        // repeated run in the same process from appending to the old ones.
        delete dir_;
        dir_ = nullptr;
        azimuths_.clear();
    }

    static TempDir* dir_;
    static std::string shp_;
    static std::vector<double> azimuths_;
};

TempDir* GroundStar::dir_ = nullptr;
std::string GroundStar::shp_;
std::vector<double> GroundStar::azimuths_;

} // namespace

TEST(NetworkGround, APrjInDegreesNamesAGeographicSystem)
{
    // The accepted texts vary in letter case, leading spaces and old or new keywords. The refused
    // ones are a projected system, although it nests a GEOGCS, two earth-centred systems, an empty
    // text and a spheroid with a negative radius.
    const struct {
        const char* wkt;
        bool geographic;
        // The layer's angular unit in degrees: the grad case gives 0.01570796326794897 radians,
        // which is 0.9 of a degree.
        double unitDegrees;
        double inverseFlattening;
    } cases[] = {
        {R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
         R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])",
         true, 1, 298.257223563},
        {R"(  geogcs["Bessel",DATUM["x",SPHEROID["Bessel 1841",6377397.155,299.1528128]],PRIMEM["Greenwich",0],)"
         R"(UNIT["grad",0.01570796326794897],AUTHORITY["EPSG","4314"]])",
         true, 0.9, 299.1528128},
        {R"(GEOGCRS["WGS 84",DATUM["World Geodetic System 1984",ELLIPSOID["WGS 84",6378137,298.257223563,)"
         R"(LENGTHUNIT["metre",1]]],CS[ellipsoidal,2],ANGLEUNIT["degree",0.0174532925199433]])",
         true, 1, 298.257223563},
        {R"(PROJCS["ETRS89 / Poland CS92",GEOGCS["ETRS89",DATUM["x",SPHEROID["GRS 1980",6378137,298.257222101]],)"
         R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
         R"(UNIT["metre",1]])",
         false, 0, 0},
        {R"(GEOCCS["WGS 84",DATUM["x",SPHEROID["WGS 84",6378137,298.257223563]],UNIT["metre",1]])", false, 0, 0},
        {R"(GEODCRS["WGS 84",DATUM["x",ELLIPSOID["WGS 84",6378137,298.257223563]],CS[Cartesian,3]])", false, 0, 0},
        {"", false, 0, 0},
        {R"(GEOGCS["broken",DATUM["x",SPHEROID["y",-5,298]]])", false, 0, 0},
    };
    for (const auto& c : cases) {
        TGIS_GeographicSystem system;
        ASSERT_EQ(GisGeographicSystemOfWkt(c.wkt, system), c.geographic) << c.wkt;
        // The zeros in refused cases are fillers, so there is nothing to compare them with.
        if (!c.geographic)
            continue;
        EXPECT_NEAR(system.UnitDegrees, c.unitDegrees, 1e-12) << c.wkt;
        EXPECT_NEAR(1 / system.Flattening, c.inverseFlattening, 1e-6) << c.wkt;
    }
}

TEST_F(GroundStar, RoadsAndCutsAreMeasuredOnTheEllipsoid)
{
    const auto layer = OpenShp(shp_);
    TGIS_ShortestPath net;
    net.LoadNetwork(layer.get());
    ASSERT_TRUE(net.Ground().IsGeographic());
    // One node in the middle, one at each far end.
    EXPECT_EQ(net.NodeCount(), std::size_t(kRoads + 1));
    ASSERT_EQ(net.LinkCount(), std::size_t(kRoads));
    for (const auto& [uid, rest] : Tagged(Geo("lengths " + ShellQuote(shp_)), "road")) {
        const T_linkObject* link = net.FindLinkByUid(std::stoi(uid));
        ASSERT_NE(link, nullptr) << uid;
        // The tolerance is a millionth of the length, 5 cm on 50 km.
        EXPECT_NEAR(link->Length, std::stod(rest), 1e-6 * std::stod(rest)) << uid;
        // No cost hook was given to LoadNetwork, so the cost is the measured length itself, to the
        // last bit.
        EXPECT_EQ(link->ForwardCost, link->Length);
    }

    // The reach stops on every road at the limit on the ground.
    for (const double limit : {1234.5, 20000.0, 49000.0}) {
        // Reset, solve, collect is the order for each limit; the reset drops the costs left by the
        // limit before.
        net.ResetSearch(true, true);
        ASSERT_NE(net.SolveFromPoint(GisPoint(kLon, kLat), net.AverageLinkLength()), nullptr);
        std::vector<std::unique_ptr<TGIS_Point>> points;
        TLinkOdlegloscList links;
        net.CollectReachable(false, points, limit, &links);
        ASSERT_EQ(points.size(), std::size_t(kRoads + 1)) << limit;
        std::ofstream list(dir_->file("points.txt"));
        list.precision(17);
        // The first point is the start, whose distance is 0 and not the limit, so the list begins
        // with the second.
        for (std::size_t i = 1; i < points.size(); ++i)
            list << points[i]->X << ' ' << points[i]->Y << '\n';
        // Closing flushes the points to disk before the oracle opens the file.
        list.close();
        std::ostringstream args;
        args.precision(17);
        args << "distances " << kLon << ' ' << kLat << ' ' << ShellQuote(dir_->file("points.txt"));
        const std::vector<std::string> metres = Lines(Geo(args.str()));
        ASSERT_EQ(metres.size(), std::size_t(kRoads));
        for (const std::string& m : metres)
            EXPECT_NEAR(std::stod(m), limit, 1e-6 * limit);
        // Each reached piece runs from the middle (0) to its cut (limit).
        ASSERT_EQ(links.GetCount(), kRoads);
        // A piece's distance is the mean of the costs at its two ends: for 20000 m, (0 + 20000) /
        // 2 = 10000.
        for (int i = 0; i < links.GetCount(); ++i)
            EXPECT_NEAR(links.Pobierz(i)->Distance, limit / 2, 1e-9 * limit);
    }
}

TEST_F(GroundStar, AZonesReachAndBuffersAreMetresOnTheGround)
{
    const auto layer = OpenShp(shp_);
    const TGIS_ShortestPath::TLinkCostEvent time = CostHook("time");
    const struct {
        const char* name;
        bool byDistance;
        double size;
        double reach; // metres along each road
        // The limit less the piece's mean cost, times the factor of the zone's kind: (20000 -
        // 10000) x 0.1 = 1000, and (600 - 300) x 1.1111111111111111, about 333.
        double width; // metres of the buffer of each reached piece
    } cases[] = {
        {"20 km", true, 20000, 20000, 1000},
        // Type 25 at 60 km/h: 600 s are 10 km; the piece's mean time 300 s.
        {"10 min", false, 600, 10000, 300 * 1.1111111111111111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSiecDrogStref cache;
        // For distance zones the hook leaves both costs as they came in, which are the lengths
        // measured on the ground.
        auto koszt = [&](TGIS_Shape* s, double& f, double& r) {
            if (!c.byDistance)
                time(nullptr, s, f, r);
        };
        // Naming the costs in the last argument goes with the compact search expected below; the
        // call without a name in the outline tests ends in the slow walk.
        TGIS_ShortestPath& net = cache.Siec(
            layer.get(), koszt, [](TGIS_Shape*, bool& a) { a = true; }, c.name);
        TParametryObrysu p;
        p.Rozmiar = c.size;
        p.WgOdleglosci = c.byDistance;
        const std::unique_ptr<TGIS_Shape> outline = WyznaczObrysStrefy(net, GisPoint(kLon, kLat), p);
        ASSERT_NE(outline, nullptr);
        EXPECT_TRUE(net.LastSearchCompact());
        WriteRings(dir_->file("outline.txt"), *outline);
        // Along each road: within 1 % of the reach and its end cap; across
        // it halfway: within 5 % of the buffer's width.
        std::map<std::string, int> want;
        {
            // The inner block closes the file before the oracle reads it.
            std::ofstream probes(dir_->file("probes.txt"));
            probes.precision(17);
            // The rounded cap adds the buffer's width past the cut: 20000 + 1000 = 21000, so the
            // probes at 20900 and 21210 must fall in and out.
            const double end = c.reach + c.width;
            for (std::size_t i = 0; i < azimuths_.size(); ++i) {
                const std::string n = std::to_string(i);
                const double a = azimuths_[i];
                // A probe is an azimuth, a distance along it and an offset to the side, negative
                // for the other side. With a width of 1000 the offsets are 950, -950 and 1050.
                const std::pair<std::string, std::array<double, 3>> rows[] = {
                    {"end-in" + n, {a, c.reach + 0.9 * c.width, 0}},
                    {"end-out" + n, {a, 1.01 * end, 0}},
                    {"mid-in" + n, {a, c.reach / 2, 0.95 * c.width}},
                    {"mid-in-left" + n, {a, c.reach / 2, -0.95 * c.width}},
                    {"mid-out" + n, {a, c.reach / 2, 1.05 * c.width}},
                    {"start-in" + n, {a, 0.99 * c.reach, 0}},
                };
                for (const auto& [name, v] : rows) {
                    probes << name << ' ' << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
                    // The name carries the expected answer, so a new probe needs "-in" in its name
                    // if it should lie inside.
                    want[name] = name.find("-in") != std::string::npos ? 1 : 0;
                }
            }
        }
        std::ostringstream args;
        args.precision(17);
        args << "probe " << ShellQuote(dir_->file("outline.txt")) << ' ' << kLon << ' ' << kLat << ' '
             << ShellQuote(dir_->file("probes.txt"));
        const auto got = Tagged(Geo(args.str()), "");
        for (const auto& [name, inside] : want) {
            ASSERT_TRUE(got.count(name)) << name;
            EXPECT_EQ(std::stoi(got.at(name)), inside) << name;
        }
        // The two bounds hold the farthest vertex to within 1 % of the end cap, 20790 to 21210 m
        // for the 20 km zone.
        EXPECT_LE(std::stod(got.at("farthest")), 1.01 * (c.reach + c.width));
        EXPECT_GE(std::stod(got.at("farthest")), 0.99 * (c.reach + c.width));
    }
}

TEST_F(GroundStar, ASimplifiedZoneIsGriddedInMetres)
{
    const auto layer = OpenShp(shp_);
    TSiecDrogStref cache;
    TGIS_ShortestPath& net = cache.Siec(
        layer.get(), [](TGIS_Shape*, double&, double&) {}, [](TGIS_Shape*, bool& a) { a = true; }, "lengths");
    TParametryObrysu p;
    p.Rozmiar = 20000;
    // Takes the simplified outline, made from a grid and cut to the hull of the reached points, so
    // it has no end caps past the limit.
    p.Dokladny = false;
    const std::unique_ptr<TGIS_Shape> outline = WyznaczObrysStrefy(net, GisPoint(kLon, kLat), p);
    ASSERT_NE(outline, nullptr);
    WriteRings(dir_->file("outline.txt"), *outline);
    {
        std::ofstream probes(dir_->file("probes.txt"));
        probes.precision(17);
        probes << "centre 0 0 0\n";
        // These probes lie 200 m beyond the 20 km cuts, one on each road's azimuth.
        for (std::size_t i = 0; i < azimuths_.size(); ++i)
            probes << "beyond" << i << ' ' << azimuths_[i] << ' ' << 1.01 * p.Rozmiar << " 0\n";
    }
    std::ostringstream args;
    args.precision(17);
    args << "probe " << ShellQuote(dir_->file("outline.txt")) << ' ' << kLon << ' ' << kLat << ' '
         << ShellQuote(dir_->file("probes.txt"));
    const auto got = Tagged(Geo(args.str()), "");
    EXPECT_EQ(got.at("centre"), "1");
    for (std::size_t i = 0; i < azimuths_.size(); ++i)
        EXPECT_EQ(got.at("beyond" + std::to_string(i)), "0") << i;
    // Cut by the hull of the eight cut points: an octagon of 20 km.
    const double octagon = 2 * std::sqrt(2.0) * p.Rozmiar * p.Rozmiar;
    EXPECT_LE(std::stod(got.at("area")), 1.01 * octagon);
    // A loose floor, since the grid need not fill the space between the roads; it rules out a zone
    // that has all but vanished.
    EXPECT_GE(std::stod(got.at("area")), 0.05 * octagon);
    EXPECT_LE(std::stod(got.at("farthest")), 1.01 * p.Rozmiar);
}
