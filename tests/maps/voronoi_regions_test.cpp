// Voronoi regions of labelled points against shapely's Voronoi diagram,
// per-label union and clip; the grid regions of the drive-time outline; and
// what bad inputs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "maps/voronoi_regions.h"
#include "support/test_support.h"
#include "vector/layer_vector.h"
#include "vector/shape_polygon.h"

using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// Runs the Python script and returns its standard output. The caller quotes the arguments itself.
// A non-zero exit is recorded together with the script's error output, but execution goes on,
// since a fatal assertion can't be used in a function that returns a value; the caller then works
// with whatever was printed.
std::string Oracle(const std::string& args)
{
    std::string out, err;
    const std::string cmd = testsupport::Python() + " " +
                            ShellQuote(testsupport::SourcePath("tests/maps/voronoi_regions_oracle.py")) + " " + args;
    EXPECT_EQ(testsupport::Run(cmd, &out, &err), 0) << err;
    return out;
}

// Only the quote and the backslash are escaped: a"b becomes "a\"b". Letters beyond ASCII pass as
// they stand, and so would a line break or a tab, which JSON doesn't allow inside a string, so
// texts passed here must hold no control characters.
std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Seventeen significant digits bring a double back to the same value when it is parsed, so the
// oracle works on the very coordinates given to the layer. Infinities turn into NaN as well, which
// leaves one spelling for a coordinate that is no number.
std::string Num(double v)
{
    if (!std::isfinite(v))
        return "NaN";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The same points held twice in the same order: the code under test reads the layer, the oracle
// reads the list. Add keeps the two in step; a shape created straight in the layer is unknown to
// the oracle.
struct Sites {
    Sites()
    {
        layer.Open();
        layer.SupportedShapeTypes = 1u << gisShapeTypePoint;
        layer.AddField("ETYK", gisFieldTypeString, 60, 0);
    }
    void Add(double x, double y, const std::string& label)
    {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(x, y));
        s->SetField("ETYK", Variant(label));
        list.push_back({x, y, label});
    }
    // Gives [[x,y,"label"],...]. The comma goes before each item except the first, so an empty
    // list gives [].
    std::string JsonSites() const
    {
        std::string out = "[";
        for (std::size_t i = 0; i < list.size(); ++i)
            out += (i ? "," : "") + std::string("[") + Num(list[i].X) + "," + Num(list[i].Y) + "," +
                   Json(list[i].Label) + "]";
        return out + "]";
    }
    struct Site {
        double X, Y;
        std::string Label;
    };
    TGIS_LayerVector layer;
    std::vector<Site> list;
};

// The layer the regions are written to. Its label field has another name than the one in Sites, so
// the source and target field arguments can't stand in for each other.
struct Target {
    Target()
    {
        layer.Open();
        layer.SupportedShapeTypes = 1u << gisShapeTypePolygon;
        layer.AddField("NAZWA", gisFieldTypeString, 60, 0);
    }
    // Shapes without geometry included: a region wholly outside the clip
    // stays as one.
    std::map<std::string, double> Areas()
    {
        TGIS_LayerVector::WholeLayerWalk whole(layer, true);
        std::map<std::string, double> areas;
        for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent()); s; s = layer.FindNext())
            areas[s->GetField("NAZWA").AsString()] += s->GetArea();
        return areas;
    }
    int Count()
    {
        TGIS_LayerVector::WholeLayerWalk whole(layer, true);
        int n = 0;
        for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent()); s; s = layer.FindNext())
            ++n;
        return n;
    }
    TGIS_LayerVector layer;
};

// Makes a polygon of one part from the ring as given. Nothing closes it here: Circle leaves its
// ring open, while the rings written out in the tests repeat their first point.
std::unique_ptr<TGIS_Shape> Polygon(const std::vector<TGIS_Point>& ring)
{
    auto p = std::make_unique<TGIS_ShapePolygon>();
    p->AddPart();
    for (const TGIS_Point& q : ring)
        p->AddPoint(q);
    return p;
}

// Corners of a regular n-gon, anticlockwise from (cx + r, cy), without the first repeated at the
// end. They lie on the circle, so the area is less than the circle's: with r = 1 and n = 4 it is
// 2, not 3.14.
std::vector<TGIS_Point> Circle(double cx, double cy, double r, int n)
{
    std::vector<TGIS_Point> ring;
    for (int i = 0; i < n; ++i)
        ring.push_back(GisPoint(cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n)));
    return ring;
}

// Writes the sites, the clip and the extra shapes to regions.json in the given directory, runs the
// oracle on it and reads back one "label, tab, area" line per region. Areas of the extra shapes
// are kept apart, in the order printed, or dropped when no vector is given. A second call with the
// same directory overwrites the file.
std::map<std::string, double> ShapelyAreas(const TempDir& dir, const Sites& sites, const TGIS_Shape& clip,
                                           const std::vector<std::string>& extra, bool allLabels,
                                           std::vector<double>* extraAreas = nullptr)
{
    std::string json = "{\"sites\": " + sites.JsonSites() + ", \"clip\": " + Json(clip.ExportToWKT()) +
                       ", \"all_labels\": " + (allLabels ? "true" : "false") + ", \"extra\": [";
    for (std::size_t i = 0; i < extra.size(); ++i)
        json += (i ? "," : "") + Json(extra[i]);
    json += "]}";
    testsupport::WriteFile(dir.file("regions.json"), json);
    std::map<std::string, double> areas;
    std::istringstream in(Oracle("regions " + ShellQuote(dir.file("regions.json"))));
    for (std::string line; std::getline(in, line);) {
        // The area is what follows the last tab, so "Alfa\t12.5" gives Alfa and 12.5, and a line
        // that begins with its only tab gives the empty label.
        const std::size_t tab = line.rfind('\t');
        // A search from the back limited to position 0 is a test for a prefix. It follows that no
        // site may be labelled "extra": its region would be taken for an extra shape.
        if (line.rfind("extra\t", 0) == 0) {
            if (extraAreas)
                extraAreas->push_back(std::stod(line.substr(tab + 1)));
            continue;
        }
        areas[line.substr(0, tab)] = std::stod(line.substr(tab + 1));
    }
    return areas;
}

// Equal sizes and each wanted label found mean that the two sets of labels are the same. The
// tolerance is 1e-9 of the area, with a floor for tiny or empty regions: for scale 420 * 420 =
// 176400 the floor is 0.1764, so no tolerance falls below about 1.8e-10. A fatal failure leaves
// this helper only; the test that called it goes on.
void ExpectAreas(const std::map<std::string, double>& got, const std::map<std::string, double>& want, double scale)
{
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [label, area] : want) {
        ASSERT_TRUE(got.count(label)) << label;
        EXPECT_NEAR(got.at(label), area, 1e-9 * std::max(area, scale * 1e-6)) << label;
    }
}

// Labels of 4 x 4 patches of 200 x 200 over (100, 100)-(900, 900): two
// that differ only in case side by side, two that share their first 20
// characters, one shared by three patches apart, and letters beyond ASCII.
// Sites of one patch make a region of few parts, whose part with the most
// sites is seldom tied.
const std::vector<std::string> kPatchLabels = {"Alfa",
                                               "alfa",
                                               "Beta",
                                               "Gamma ŁÓDŹ",
                                               "Strefa przemysłowa północ",
                                               "Strefa przemysłowa południe",
                                               "wspólna",
                                               "Delta",
                                               "Epsilon",
                                               "wspólna",
                                               "Zeta",
                                               "Eta",
                                               "wspólna",
                                               "Theta",
                                               "Iota",
                                               "Kappa"};

// The generator repeats its numbers for the same seed, but the distribution may differ between
// standard libraries. Expected areas therefore come from the oracle, fed with the points really
// drawn, and aren't written down in the tests.
void AddRandomSites(Sites& sites, unsigned seed, int n)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> coord(100, 900);
    for (int i = 0; i < n; ++i) {
        const double x = coord(gen), y = coord(gen);
        // The column of the patch picks a group of four labels and the row picks one of them:
        // (350, 720) gives column 1 and row 3, index 7, "Delta". The minimum keeps a coordinate
        // that comes out as 900 in the last patch instead of a fifth one.
        const int patch =
            std::min(3, static_cast<int>((x - 100) / 200)) * 4 + std::min(3, static_cast<int>((y - 100) / 200));
        sites.Add(x, y, kPatchLabels[static_cast<std::size_t>(patch)]);
    }
}

} // namespace

TEST(VoronoiRegions, RegionsMatchShapely)
{
    TempDir dir;
    Sites sites;
    AddRandomSites(sites, 3, 260);
    // Repeats by key (dropped from the diagram, still counted as points),
    // and a site without a label.
    sites.Add(sites.list[10].X + 0.001, sites.list[10].Y, "Delta");
    // The offset is small enough to count as a repeat of site 20, yet the label is set anew, so a
    // repeat that got into the diagram could shift area from one label to another.
    sites.Add(sites.list[20].X, sites.list[20].Y - 0.002, "Beta");
    // It stands in the middle of the clip, so whether it takes part or not changes the areas of
    // the regions around it.
    sites.Add(500.5, 500.5, "");
    const auto clip = Polygon(Circle(500, 500, 420, 90));
    Target target;
    // A shape of the target that stays until the clear.
    target.layer.AddShape(Polygon(Circle(0, 0, 50, 8)).get());
    std::vector<std::string> names;
    // One object serves both calls of this test; the second shows whether anything of the first is
    // left in it.
    TGEVRAVoronoi voronoi(500000);
    ASSERT_TRUE(
        voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", clip.get(), &target.layer, "NAZWA", true, &names));
    const auto want = ShapelyAreas(dir, sites, *clip, {}, false);
    const auto got = target.Areas();
    ExpectAreas(got, want, 420 * 420);
    // Whole labels: the two that share 20 characters are two regions.
    EXPECT_TRUE(got.count("Strefa przemysłowa północ"));
    EXPECT_TRUE(got.count("Strefa przemysłowa południe"));
    EXPECT_TRUE(got.count("alfa") && got.count("Alfa"));
    // The oracle gives one entry per label, so the three patches of "wspólna" must come out as a
    // single shape. The count would also be one too high if the circle put in beforehand had
    // outlived the clear.
    EXPECT_EQ(target.Count(), static_cast<int>(want.size()));
    EXPECT_EQ(names.size(), want.size());

    // The same object again: earlier sites are forgotten, keys included.
    Target again;
    ASSERT_TRUE(
        voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", clip.get(), &again.layer, "NAZWA", true, nullptr));
    ExpectAreas(again.Areas(), want, 420 * 420);
}

TEST(VoronoiRegions, ExistingShapesAreClippedWhenTheTargetIsKept)
{
    TempDir dir;
    Sites sites;
    AddRandomSites(sites, 8, 60);
    const auto clip = Polygon(Circle(500, 500, 380, 72));
    Target target;
    // Two pieces of which only one meets the clip, and one reaching out of it.
    auto both = std::make_unique<TGIS_ShapePolygon>();
    // The first circle lies well inside the clip. The centre of the second is about 650 from the
    // clip's centre, more than 380 + 20, so that part has to vanish as a whole.
    for (const auto& ring : {Circle(450, 450, 60, 12), Circle(960, 960, 20, 12)}) {
        both->AddPart();
        for (const TGIS_Point& p : ring)
            both->AddPoint(p);
    }
    // The Uid comes from the shape the layer hands back and is used to find the clipped shape
    // later. The object made here keeps its full outline, which the oracle needs as its input.
    const std::int32_t bothUid = target.layer.AddShape(both.get())->Uid;
    // The centre is 380 from the clip's centre, just the clip's radius, so roughly half of this
    // circle is cut off.
    const std::int32_t outUid = target.layer.AddShape(Polygon(Circle(880, 500, 40, 16)).get())->Uid;
    TGEVRAVoronoi voronoi(1000);
    ASSERT_TRUE(
        voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", clip.get(), &target.layer, "NAZWA", false, nullptr));
    std::vector<double> extra;
    // The outlines go to the oracle as they were before clipping, so it clips them itself and the
    // two results are independent.
    const auto want = ShapelyAreas(
        dir, sites, *clip, {both->ExportToWKT(), Polygon(Circle(880, 500, 40, 16))->ExportToWKT()}, false, &extra);
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_NEAR(target.layer.GetShape(bothUid)->GetArea(), extra[0], 1e-9 * extra[0]);
    EXPECT_NEAR(target.layer.GetShape(outUid)->GetArea(), extra[1], 1e-9 * extra[1]);
    // An equal area alone wouldn't show an empty part left behind.
    EXPECT_EQ(target.layer.GetShape(bothUid)->GetNumParts(), 1);
    auto areas = target.Areas();
    // The two shapes kept have no label and are summed under the empty one. The oracle's map holds
    // regions only, so that entry has to go before the comparison.
    areas.erase("");
    ExpectAreas(areas, want, 380 * 380);
}

TEST(VoronoiRegions, ListedSitesIncludingOnesOutsideTheClip)
{
    TempDir dir;
    Sites sites;
    AddRandomSites(sites, 12, 80);
    sites.Add(1400, 300, "Daleko");             // beyond the clip's extent
    sites.Add(std::nan(""), 300, "Nie liczba"); // skipped
    // Num writes this as NaN too, so the oracle sees both sites with a coordinate that isn't
    // finite in the same way.
    sites.Add(300, std::numeric_limits<double>::infinity(), "Nieskonczony");
    sites.Add(650.25, 410.75, ""); // listed: takes part with no label
    TIntList uids;
    // Uids start at 1, so the list names each point added above, the ones that can't be used
    // included. With a list given, the site without a label makes a region of its own, hence the
    // oracle is asked for all labels below.
    for (std::int32_t uid = 1; uid <= sites.layer.GetLastUid(); ++uid)
        uids.Add(uid);
    uids.Add(9999); // no such object
    // The corner (500, 700) dents the upper side, so the clip is concave and may cut one region
    // into separate pieces.
    const auto clip = Polygon({GisPoint(50, 50), GisPoint(950, 120), GisPoint(880, 900), GisPoint(500, 700),
                               GisPoint(120, 950), GisPoint(50, 50)});
    Target target;
    TGEVRAVoronoi voronoi(100);
    ASSERT_TRUE(
        voronoi.WyznaczPoligony(&sites.layer, &uids, "ETYK", clip.get(), &target.layer, "NAZWA", true, nullptr));
    const auto want = ShapelyAreas(dir, sites, *clip, {}, true);
    ExpectAreas(target.Areas(), want, 900 * 900);
    // These two look at the oracle's map, not at the result: they make sure the comparison above
    // did cover the distant site and did leave out the one that is no number.
    EXPECT_TRUE(want.count("Daleko"));
    EXPECT_FALSE(want.count("Nie liczba"));
}

TEST(VoronoiRegions, MissingOrWrongInputsChangeNothing)
{
    Sites sites;
    AddRandomSites(sites, 1, 20);
    const auto clip = Polygon(Circle(500, 500, 300, 24));
    Target target;
    target.layer.AddShape(Polygon(Circle(100, 100, 30, 8)).get());
    TGEVRAVoronoi voronoi(100);
    // Each case spoils one argument and leaves the others valid, so a refusal can only come from
    // that argument. The clear is asked for in all of them, which makes a deletion before the
    // check visible.
    struct Case {
        TGIS_LayerVector* source;
        TGIS_Shape* clip;
        TGIS_LayerVector* target;
        const char* sourceField;
        const char* targetField;
    };
    for (const Case& c : {Case{nullptr, clip.get(), &target.layer, "ETYK", "NAZWA"},
                          Case{&sites.layer, nullptr, &target.layer, "ETYK", "NAZWA"},
                          Case{&sites.layer, clip.get(), nullptr, "ETYK", "NAZWA"},
                          Case{&sites.layer, clip.get(), &target.layer, "", "NAZWA"},
                          Case{&sites.layer, clip.get(), &target.layer, "ETYK", ""}}) {
        EXPECT_FALSE(
            voronoi.WyznaczPoligony(c.source, nullptr, c.sourceField, c.clip, c.target, c.targetField, true, nullptr));
        EXPECT_EQ(target.Count(), 1);
        EXPECT_FALSE(target.layer.GetShape(1)->IsDeleted);
    }
    // A clip shape that is no polygon, a target that takes none: an error
    // before anything is deleted.
    TGIS_Shape* line = sites.layer.CreateShape(gisShapeTypePoint);
    line->AddPart();
    line->AddPoint(GisPoint(5, 5));
    // Missing arguments give false, arguments of the wrong kind throw.
    EXPECT_THROW(voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", line, &target.layer, "NAZWA", true, nullptr),
                 EObszaryVoronoi);
    EXPECT_EQ(target.Count(), 1);
    TGIS_LayerVector points;
    points.Open();
    points.SupportedShapeTypes = 1u << gisShapeTypePoint;
    points.AddField("NAZWA", gisFieldTypeString, 20, 0);
    points.AddShape(line);
    EXPECT_THROW(voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", clip.get(), &points, "NAZWA", true, nullptr),
                 EObszaryVoronoi);
    EXPECT_FALSE(points.GetShape(1)->IsDeleted);
}

TEST(VoronoiRegions, CollinearAndRepeatedSitesGiveValidPolygons)
{
    TempDir dir;
    Sites sites;
    // Twelve sites 60 apart on one line: the borders between neighbours are parallel and don't
    // meet, so these sites alone form no triangle.
    for (int i = 0; i < 12; ++i)
        sites.Add(100 + i * 60.0, 500, "L" + std::to_string(i));
    // These lie 0.001 and 0.003 off the first six sites, near enough to be repeats. Their label
    // must therefore get no region, as checked at the end.
    for (int i = 0; i < 6; ++i)
        sites.Add(100 + i * 60.0 + 0.001, 500.003, "Powtorka");
    for (int i = 0; i < 3; ++i)
        sites.Add(400 + i * 100.0, 100 + i * 100.0, "Ukos" + std::to_string(i));
    const auto clip =
        Polygon({GisPoint(0, 0), GisPoint(1000, 0), GisPoint(1000, 1000), GisPoint(0, 1000), GisPoint(0, 0)});
    Target target;
    TGEVRAVoronoi voronoi(100);
    ASSERT_TRUE(
        voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", clip.get(), &target.layer, "NAZWA", true, nullptr));
    std::string input;
    for (TGIS_Shape* s = target.layer.FindFirst(GisMaxExtent()); s; s = target.layer.FindNext())
        input += s->GetField("NAZWA").AsString() + "\t" + s->ExportToWKT() + "\n";
    testsupport::WriteFile(dir.file("check.txt"), input);
    const std::string out = Oracle("check " + ShellQuote(dir.file("check.txt")));
    EXPECT_NE(out.find("valid 0\n"), std::string::npos) << out;
    // Twelve sites on the line and three on the slope, each with its own label.
    EXPECT_EQ(target.Count(), 15);
    // The regions tile the clip square.
    double area = 0;
    for (const auto& [label, a] : target.Areas())
        area += a;
    // The sum must be that of the 1000 x 1000 square to one part in 1e12. A gap or an overlap
    // would change it, unless the two cancelled out.
    EXPECT_NEAR(area, 1e6, 1e-6);
    EXPECT_FALSE(target.Areas().count("Powtorka"));
}

TEST(VoronoiRegions, GridRegionsSeparateInsideFromOutside)
{
    TempDir dir;
    // Points on a 40 x 40 lattice of 50 m, jittered; inside a blob of two
    // discs, outside elsewhere.
    std::mt19937 gen(6);
    std::uniform_real_distribution<double> jitter(-12, 12);
    // The records own the points and the grid cells hold bare pointers to them. Separate
    // allocations keep those addresses valid while the vector grows, and the vector must outlive
    // the use of the grid.
    std::vector<std::unique_ptr<TPunktSiatki>> records;
    const int side = 40;
    const double cell = 500;
    TSiatka grid(4, std::vector<TKomorkaSiatki>(4));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double x = i * 50 + jitter(gen), y = j * 50 + jitter(gen);
            const bool in = std::hypot(x - 800, y - 900) < 450 || std::hypot(x - 1300, y - 1000) < 300;
            records.push_back(std::make_unique<TPunktSiatki>(TPunktSiatki{x, y, in ? "0Strefa" : "1PozaStrefa"}));
            // Four cells of 500 span 0 to 2000, while jittered points run from about -12 to 1962.
            // The clamp puts x = -7 into cell 0; x = 1962 gives 3.92, clamped to 3.
            TKomorkaSiatki& c = grid[static_cast<std::size_t>(std::clamp(x / cell, 0.0, 3.0))]
                                    [static_cast<std::size_t>(std::clamp(y / cell, 0.0, 3.0))];
            c.Punkty.push_back(records.back().get());
            (in ? c.ZawieraPunktyWewnetrzne : c.ZawieraPunktyZewnetrzne) = true;
        }
    for (auto& column : grid)
        for (auto& c : column)
            c.KomorkaGraniczna = true;
    // A cell that is no boundary gives no site.
    grid[0][0].KomorkaGraniczna = false;
    TGEVRAVoronoi voronoi(static_cast<int>(records.size()));
    std::vector<std::unique_ptr<TGIS_Shape>> regions;
    // The extent leaves a margin around the outermost points, so none of them lies on its edge.
    ASSERT_TRUE(voronoi.WyznaczObszarySiatki(grid, regions, GisExtent(-100, -100, 2100, 2100)));
    ASSERT_EQ(regions.size(), 2u);
    std::string input = "0Strefa\t" + regions[0]->ExportToWKT() + "\n";
    std::vector<const TPunktSiatki*> checked;
    for (const auto& r : records) {
        // The same split as in filling the grid: a coordinate below 500, negative ones included,
        // went to index 0. These points gave no sites, so nothing is promised about the region
        // they fall in.
        if (r->X < cell && r->Y < cell)
            continue; // the cell left out
        checked.push_back(r.get());
        input += "points\tPOINT (" + Num(r->X) + " " + Num(r->Y) + ")\n";
    }
    testsupport::WriteFile(dir.file("grid.txt"), input);
    std::istringstream out(Oracle("check " + ShellQuote(dir.file("grid.txt"))));
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "valid 0");
    // The second line of the answer is passed over; the lines for the points follow, in the order
    // they were written.
    std::getline(out, line);
    for (const TPunktSiatki* r : checked) {
        ASSERT_TRUE(std::getline(out, line));
        // Only the inside region was sent, so a point from outside must be found in no region at
        // all.
        EXPECT_EQ(line, r->Etykieta == "0Strefa" ? "inside 0Strefa" : "inside -") << r->X << " " << r->Y;
    }
}

TEST(VoronoiRegions, RegionsStayAPartitionFarFromTheOrigin)
{
    TempDir dir;
    Sites near;
    AddRandomSites(near, 11, 200);
    const auto nearClip = Polygon(Circle(500, 500, 420, 90));
    // shapely's regions by the origin: moving the sites moves the regions,
    // and scaling them scales the areas.
    const auto want = ShapelyAreas(dir, near, *nearClip, {}, false);
    // Each coordinate v becomes offset + scale * v, so with {1e12, 1e3} the value 500 moves to
    // 1e12 + 5e5. In the last case neighbouring doubles are 0.125 apart, which is about 1.25e-6 in
    // the units of the original picture.
    const struct {
        double offset;
        double scale;
    } cases[] = {{1e10, 1}, {-3e10, 1}, {0, 1e8}, {1e12, 1e3}, {1e15, 1e5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Num(c.offset) + " + " + Num(c.scale) + " x");
        auto far = [&](double v) { return c.offset + c.scale * v; };
        Sites sites;
        for (const auto& s : near.list)
            sites.Add(far(s.X), far(s.Y), s.Label);
        std::vector<TGIS_Point> ring;
        for (const TGIS_Point& p : Circle(500, 500, 420, 90))
            ring.push_back(GisPoint(far(p.X), far(p.Y)));
        const auto clip = Polygon(ring);
        Target target;
        TGEVRAVoronoi voronoi(500000);
        ASSERT_TRUE(
            voronoi.WyznaczPoligony(&sites.layer, nullptr, "ETYK", clip.get(), &target.layer, "NAZWA", true, nullptr));
        // Areas measured back by the origin, where the sums keep their digits.
        auto areaBack = [&](const TGIS_Shape& s) {
            // Undoes the move and the scaling point by point and keeps the parts, so the area
            // comes out in the units of the oracle's regions. Subtracting the offset first
            // matters: products of coordinates near 1e15 would swallow the digits of the area.
            TGIS_ShapePolygon back;
            for (int part = 0; part < s.GetNumParts(); ++part) {
                back.AddPart();
                for (int i = 0; i < s.GetPartSize(part); ++i) {
                    const TGIS_Point p = s.GetPoint(part, i);
                    back.AddPoint(GisPoint((p.X - c.offset) / c.scale, (p.Y - c.offset) / c.scale));
                }
            }
            return back.GetArea();
        };
        std::map<std::string, double> got;
        double sum = 0;
        {
            // Regions left without geometry are walked too. They add 0 to the sum but put their
            // label in the map, which the comparison of sizes below relies on.
            TGIS_LayerVector::WholeLayerWalk whole(target.layer, true);
            for (TGIS_Shape* s = target.layer.FindFirst(GisMaxExtent()); s; s = target.layer.FindNext()) {
                got[s->GetField("NAZWA").AsString()] += areaBack(*s);
                sum += areaBack(*s);
            }
        }
        // A partition of the clip shape as it stands there (its corners
        // rounded to the doubles of that magnitude).
        const double clipArea = areaBack(*clip);
        EXPECT_NEAR(sum, clipArea, 1e-9 * clipArea);
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [label, area] : want) {
            ASSERT_TRUE(got.count(label)) << label;
            // Looser than the check of the sum: rounding the sites shifts the borders between
            // regions, which moves area from one label to another without changing the total.
            EXPECT_NEAR(got.at(label), area, 1e-7 * clipArea) << label;
        }
    }
}
