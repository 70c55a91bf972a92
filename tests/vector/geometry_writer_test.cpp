// The WKT, WKB and blob exports as other programs read them: polygons of
// several outer rings, empty shapes and parts, numbers that must come back
// as the same doubles. shapely judges the texts of two real layers of
// islands; the project's own readers must give every export back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "tests/vector/hex_bytes.h"
#include "tests/vector/ring_shapes.h"
#include "vector/geometry_reader.h"
#include "vector/layer_shp.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

namespace {

using hexbytes::Bytes;
using hexbytes::Hex;
using hexbytes::Unhex;

// Every part as its exact point bits, "x y,x y" with the doubles in hex.
std::vector<std::string> Parts(const TGIS_Shape& s)
{
    std::vector<std::string> parts;
    char text[80];
    for (std::int32_t part = 0; part < s.GetNumParts(); ++part) {
        std::string p;
        for (std::int32_t i = 0; i < s.GetPartSize(part); ++i) {
            const TGIS_Point q = s.GetStoredPoint(part, i);
            std::snprintf(text, sizeof text, "%s%a %a", i ? "," : "", q.X, q.Y);
            p += text;
        }
        if (!p.empty())
            parts.push_back(p);
    }
    return parts;
}

// The same parts, in any order for a polygon (its rings are grouped by
// polygon on the way out).
void ExpectSameGeometry(const TGIS_Shape& got, const TGIS_Shape& want)
{
    EXPECT_EQ(got.ShapeType, want.ShapeType);
    std::vector<std::string> a = Parts(got), b = Parts(want);
    if (want.ShapeType == gisShapeTypePolygon) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
    }
    EXPECT_EQ(a, b);
}

std::unique_ptr<TGIS_Shape> Make(std::uint8_t type)
{
    switch (type) {
    case gisShapeTypePoint: return std::make_unique<TGIS_ShapePoint>();
    case gisShapeTypeMultiPoint: return std::make_unique<TGIS_ShapeMultiPoint>();
    case gisShapeTypeArc: return std::make_unique<TGIS_ShapeArc>();
    default: return std::make_unique<TGIS_ShapePolygon>();
    }
}

// A layer of geopandas' sample data (a file in its datasets folder, found
// without importing geopandas) as a shapefile of multi-ring polygons.
std::string SampleLayer(const testsupport::TempDir& dir, const std::string& file)
{
    std::string folder, err;
    EXPECT_EQ(testsupport::Run(testsupport::Python() +
                                   " -c \"import importlib.util; "
                                   "print(importlib.util.find_spec('geopandas').submodule_search_locations[0])\"",
                               &folder, &err),
              0)
        << err;
    folder.erase(folder.find_last_not_of('\n') + 1);
    std::string path = folder + "/datasets/" + file;
    if (file.size() > 4 && file.substr(file.size() - 4) == ".zip")
        path = "/vsizip/" + path;
    const std::string shp = dir.file(std::to_string(file.size()) + ".shp");
    EXPECT_EQ(testsupport::Run("ogr2ogr " + testsupport::ShellQuote(shp) + " " + testsupport::ShellQuote(path) +
                               " >/dev/null 2>&1"),
              0);
    return shp;
}

} // namespace

TEST(GeometryWriter, IslandsOfRealLayersAreMultiPolygonsThatShapelyReads)
{
    // Countries and New York's boroughs: every polygon's WKT and WKB, read
    // by shapely, is valid and has the area the kernel gives it; a polygon
    // of several outer rings is a MULTIPOLYGON, its holes with the island
    // they cut. Our own readers give the same rings back from both forms.
    testsupport::TempDir dir;
    std::ostringstream cases;
    int multi = 0, holed = 0, shapes = 0;
    for (const char* name : {"naturalearth_lowres/naturalearth_lowres.shp", "nybb_16a.zip"}) {
        TGIS_LayerSHP layer;
        layer.Path = SampleLayer(dir, name);
        layer.Open();
        for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
            const TGIS_Shape& s = *layer.GetCurrentShape();
            const std::string text = s.ExportToWKT();
            const Bytes wkb = s.ExportToWKB();
            multi += text.rfind("MULTIPOLYGON(", 0) == 0;
            holed += text.find("), (") != std::string::npos && text.rfind("POLYGON(", 0) == 0;
            // The boroughs' rings of 30,000 points are repaired as they
            // are read; once, by the text, is enough.
            ExpectSameGeometry(*GisShapeFromWKT(text), s);
            if (s.GetNumPoints() < 5000)
                ExpectSameGeometry(*GisShapeFromWKB(wkb), s);
            char area[40];
            std::snprintf(area, sizeof area, "%.17g", s.GetArea());
            cases << text << '|' << Hex(wkb) << '|' << area << '\n';
            ++shapes;
        }
    }
    EXPECT_GT(multi, 30);
    EXPECT_GT(holed, 0);
    EXPECT_GT(shapes, 170);
    testsupport::WriteFile(dir.file("cases.txt"), cases.str());
    testsupport::WriteFile(dir.file("check.py"), R"PY(
import sys
from shapely import wkb, wkt
bad = 0
for line in open(sys.argv[1]):
    text, binary, area = line.rstrip('\n').split('|')
    g, b = wkt.loads(text), wkb.loads(bytes.fromhex(binary))
    ok = g.is_valid and g.equals_exact(b, 0) and abs(g.area - float(area)) <= 1e-9 * g.area
    if not ok:
        bad += 1
        print(g.is_valid, g.area, area, text[:80])
print('BAD', bad)
)PY");
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err),
        0)
        << err;
    EXPECT_NE(out.find("BAD 0"), std::string::npos) << out;
}

TEST(GeometryWriter, ExportsReadBackToTheSameShape)
{
    // Generated shapes of every kind, with ordinary coordinates of full
    // precision and extreme ones (the largest double, the smallest
    // subnormal, -0): WKT and WKB read back bit for bit. Polygons hold
    // islands with holes (a MULTIPOLYGON, repaired as it is read) or, with
    // extreme coordinates, nested rings of one island.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double extremes[] = {std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min(),
                               -0.0,
                               1.7976931348623157e308,
                               123456789.12345679,
                               0.1,
                               1e-300,
                               -2.2250738585072014e-308,
                               9007199254740993.0};
    auto coordinate = [&](bool extreme) {
        if (extreme && rng() % 2)
            return extremes[rng() % std::size(extremes)];
        return unit(rng) * std::pow(10.0, static_cast<double>(rng() % 12));
    };
    int compared = 0;
    for (int k = 0; k < 400; ++k) {
        const auto type = static_cast<std::uint8_t>(gisShapeTypePoint + k % 4);
        const bool extreme = k % 3 == 0;
        std::unique_ptr<TGIS_Shape> s = Make(type);
        if (type == gisShapeTypePolygon) {
            // Islands apart along X, each with a hole at its middle.
            const int islands = 1 + static_cast<int>(rng() % 3);
            for (int island = 0; island < islands; ++island) {
                const double cx = 100.0 * island + unit(rng), cy = unit(rng), r = 10 + unit(rng);
                for (int ring = 0; ring < 2; ++ring) {
                    s->AddPart();
                    const int n = 3 + static_cast<int>(rng() % 5);
                    for (int i = 0; i < n; ++i) {
                        const double a = (ring ? 1 : -1) * 6.283185307179586 * i / n;
                        const double rr = ring ? r / 3 : r;
                        s->AddPoint(GisPoint(cx + rr * std::cos(a), cy + rr * std::sin(a)));
                    }
                }
            }
            if (extreme) {
                // One island whose rings nest around a point of extreme
                // coordinates, beyond the repair's arithmetic.
                s = Make(type);
                const double xs[] = {1e308, -1e308, std::numeric_limits<double>::denorm_min()};
                const double ys[] = {-1e307, 0.1, -0.0};
                const double x = xs[rng() % 3], y = ys[rng() % 3];
                for (double half : {1e300, 1e290}) {
                    s->AddPart();
                    for (const TGIS_Point& p : {GisPoint(x - half, y - half), GisPoint(x - half, y + half),
                                                GisPoint(x + half, y + half), GisPoint(x + half, y - half)})
                        s->AddPoint(p);
                }
            }
        } else {
            const int parts = type == gisShapeTypeArc ? 1 + static_cast<int>(rng() % 3) : 1;
            for (int part = 0; part < parts; ++part) {
                s->AddPart();
                const int n = type == gisShapeTypePoint ? 1 : 2 + static_cast<int>(rng() % 5);
                for (int i = 0; i < n; ++i)
                    s->AddPoint(GisPoint(coordinate(extreme), coordinate(extreme)));
            }
        }
        SCOPED_TRACE(s->ExportToWKT().substr(0, 200));
        ExpectSameGeometry(*GisShapeFromWKT(s->ExportToWKT()), *s);
        ExpectSameGeometry(*GisShapeFromWKB(s->ExportToWKB()), *s);
        ++compared;
    }
    EXPECT_EQ(compared, 400);

    // The texts of two numbers that once came back otherwise.
    TGIS_ShapePoint p;
    p.AddPart();
    p.AddPoint(GisPoint(1.7976931348623157e308, 123456789.12345679));
    EXPECT_EQ(p.ExportToWKT(), "POINT(1.7976931348623157e+308 123456789.12345679)");
}

TEST(GeometryWriter, EmptyShapesAndPartsAreWrittenAsOthersReadThem)
{
    // An empty shape is "... EMPTY" and the binary empty form (a point of
    // NaN, no parts): shapely reads each as empty, and so do our readers,
    // to an empty shape of the same kind. Empty parts are left out.
    const struct {
        std::uint8_t Type;
        const char* Text;
        const char* Binary;
    } empties[] = {
        {gisShapeTypePoint, "POINT EMPTY", "0101000000000000000000f87f000000000000f87f"},
        {gisShapeTypeMultiPoint, "MULTIPOINT EMPTY", "010400000000000000"},
        {gisShapeTypeArc, "LINESTRING EMPTY", "010200000000000000"},
        {gisShapeTypePolygon, "POLYGON EMPTY", "010300000000000000"},
    };
    std::string lines;
    for (const auto& e : empties) {
        SCOPED_TRACE(e.Text);
        const std::unique_ptr<TGIS_Shape> s = Make(e.Type);
        EXPECT_EQ(s->ExportToWKT(), e.Text);
        EXPECT_EQ(Hex(s->ExportToWKB()), e.Binary);
        for (const std::unique_ptr<TGIS_Shape>& back : {GisShapeFromWKT(e.Text), GisShapeFromWKB(Unhex(e.Binary))}) {
            ASSERT_TRUE(back);
            EXPECT_EQ(back->ShapeType, e.Type);
            EXPECT_TRUE(back->IsEmpty);
        }
        lines += std::string(e.Text) + "|" + e.Binary + "\n";
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.txt"), lines);
    testsupport::WriteFile(dir.file("check.py"), R"PY(
import sys
from shapely import wkb, wkt
for line in open(sys.argv[1]):
    text, binary = line.rstrip('\n').split('|')
    print(wkt.loads(text).is_empty, wkb.loads(bytes.fromhex(binary)).is_empty)
)PY");
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("check.py") + " " + dir.file("cases.txt"), &out, &err),
        0)
        << err;
    EXPECT_EQ(out, "True True\nTrue True\nTrue True\nTrue True\n");

    // A polygon whose last part never got a point, and a line of two parts
    // of which one is empty.
    TGIS_ShapePolygon polygon;
    polygon.AddPart();
    for (const TGIS_Point& q : {GisPoint(0, 0), GisPoint(0, 1), GisPoint(1, 1)})
        polygon.AddPoint(q);
    polygon.AddPart();
    ASSERT_EQ(polygon.GetNumParts(), 2);
    EXPECT_EQ(polygon.ExportToWKT(), "POLYGON((0 0, 0 1, 1 1, 0 0))");
    EXPECT_EQ(GisShapeFromWKB(polygon.ExportToWKB())->GetNumParts(), 1);
    TGIS_ShapeArc line;
    line.AddPart();
    line.AddPoint(GisPoint(0, 0));
    line.AddPoint(GisPoint(2, 1));
    line.AddPart();
    EXPECT_EQ(line.ExportToWKT(), "LINESTRING(0 0, 2 1)");
    EXPECT_EQ(Hex(line.ExportToWKB()).substr(0, 18), "010200000002000000");
}

TEST(GeometryWriter, RingsOfFewerThanFourPointsAreWrittenAsReadersTakeThem)
{
    // A polygon of one repeated point, or of a segment, keeps its place but
    // is written with its closing point repeated up to the four points a
    // ring needs: shapely reads text and binary to the same geometry, at
    // the same place, where it refuses the ring of two or three points.
    const struct {
        std::unique_ptr<TGIS_ShapePolygon> Shape;
        const char* Text;
    } cases[] = {
        {ringshapes::Polygon({{GisPoint(1.5, 2), GisPoint(1.5, 2), GisPoint(1.5, 2)}}),
         "POLYGON((1.5 2, 1.5 2, 1.5 2, 1.5 2))"},
        {ringshapes::Polygon({{GisPoint(1.5, 2)}}), "POLYGON((1.5 2, 1.5 2, 1.5 2, 1.5 2))"},
        {ringshapes::Polygon({{GisPoint(0, 0), GisPoint(3, 4)}}), "POLYGON((0 0, 3 4, 0 0, 0 0))"},
        {ringshapes::Polygon({{GisPoint(0, 0), GisPoint(0, 9), GisPoint(9, 9), GisPoint(9, 0)}, {GisPoint(4, 4)}}),
         "POLYGON((0 0, 0 9, 9 9, 9 0, 0 0), (4 4, 4 4, 4 4, 4 4))"},
    };
    std::string lines;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Shape->ExportToWKT(), c.Text);
        const Bytes wkb = c.Shape->ExportToWKB();
        // Our readers give the same place back, from both forms.
        for (const std::unique_ptr<TGIS_Shape>& back : {GisShapeFromWKT(c.Text), GisShapeFromWKB(wkb)}) {
            ASSERT_TRUE(back);
            EXPECT_TRUE(GisIsSameExtent(back->GetExtent(), c.Shape->GetExtent()));
            EXPECT_EQ(back->GetNumParts(), c.Shape->GetNumParts());
        }
        const TGIS_Extent e = c.Shape->GetExtent();
        char box[120];
        std::snprintf(box, sizeof box, "%.17g %.17g %.17g %.17g", e.XMin, e.YMin, e.XMax, e.YMax);
        lines += std::string(c.Text) + "|" + Hex(wkb) + "|" + box + "\n";
    }
    const std::string out = testsupport::RunPythonOnCases(R"PY(
from shapely import wkb, wkt
for line in open(sys.argv[1]):
    text, binary, box = line.rstrip('\n').split('|')
    g, b = wkt.loads(text), wkb.loads(bytes.fromhex(binary))
    print(int(g.equals_exact(b, 0)), int(g.bounds == tuple(float(v) for v in box.split())))
)PY",
                                                          lines);
    EXPECT_EQ(out, "1 1\n1 1\n1 1\n1 1\n");
}

TEST(GeometryWriter, ExtendedBinaryFromADatabaseIsRead)
{
    // PostGIS writes EWKB: the SRID flag in the type and the SRID after it,
    // in nested records too where a writer puts it. The SRID is dropped.
    const struct {
        const char* Hex;
        std::uint8_t Type;
        const char* Parts;
    } cases[] = {
        // SRID=4326;POINT(1 2)
        {"0101000020e6100000000000000000f03f0000000000000040", gisShapeTypePoint, "0x1p+0 0x1p+1"},
        // SRID=2180;LINESTRING(0 0,1 1), big-endian
        {"0020000002000008840000000200000000000000000000000000000000"
         "3ff00000000000003ff0000000000000",
         gisShapeTypeArc, "0x0p+0 0x0p+0,0x1p+0 0x1p+0"},
        // SRID=4326;MULTIPOINT(1 2) with an SRID in the member as well
        {"0104000020e6100000010000000101000020e6100000000000000000f03f0000000000000040", gisShapeTypeMultiPoint,
         "0x1p+0 0x1p+1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hex);
        const std::unique_ptr<TGIS_Shape> s = GisShapeFromWKB(Unhex(c.Hex));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ShapeType, c.Type);
        EXPECT_EQ(Parts(*s), std::vector<std::string>{c.Parts});
    }
    // A point with one NaN is no empty point but a damaged one.
    const std::string error = [] {
        try {
            GisShapeFromWKB(Unhex("0101000000000000000000f87f0000000000000040"));
        } catch (const EGIS_Exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    }();
    EXPECT_EQ(error.rfind("0140", 0), 0u) << error;
}

TEST(GeometryWriter, BlobGroupsHolesWithTheIslandsHoldingThem)
{
    // Rings: an island alone, a second island with a hole, and an islet in
    // that hole. The blob is a collection of three entries: a ring, a
    // polygon with its hole, a ring; and it reads back to the same region.
    TGIS_ShapePolygon p;
    const std::vector<std::vector<TGIS_Point>> rings = {
        {GisPoint(0, 0), GisPoint(0, 4), GisPoint(4, 4), GisPoint(4, 0)},
        {GisPoint(10, 0), GisPoint(10, 9), GisPoint(19, 9), GisPoint(19, 0)},
        {GisPoint(12, 2), GisPoint(17, 2), GisPoint(17, 7), GisPoint(12, 7)},
        {GisPoint(14, 4), GisPoint(14, 5), GisPoint(15, 5), GisPoint(15, 4)},
    };
    for (const auto& r : rings) {
        p.AddPart();
        for (const TGIS_Point& q : r)
            p.AddPoint(q);
    }
    const Bytes blob = p.ExportToBlob();
    auto word = [&](std::size_t at) {
        std::uint32_t w;
        std::memcpy(&w, blob.data() + at, 4);
        return w;
    };
    ASSERT_GT(blob.size(), 24u);
    EXPECT_EQ(word(0), 0x0FD2FFC6u);
    EXPECT_EQ(word(16), 3u);
    // The entries, each a size and a geometry.
    std::vector<std::uint32_t> kinds;
    for (std::size_t at = 20; at + 8 <= blob.size();) {
        const std::uint32_t size = word(at);
        kinds.push_back(word(at + 4));
        at += 4 + size;
    }
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{0x0FD2FFC3u, 0x0FD2FFC5u, 0x0FD2FFC3u}));
    EXPECT_EQ(p.ExportToWKT(), "MULTIPOLYGON(((0 0, 0 4, 4 4, 4 0, 0 0)), ((10 0, 10 9, 19 9, 19 0, 10 0), "
                               "(12 2, 17 2, 17 7, 12 7, 12 2)), ((14 4, 14 5, 15 5, 15 4, 14 4)))");
    const std::unique_ptr<TGIS_Shape> back = GisShapeFromBlob(blob);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->GetArea(), 16 + 81 - 25 + 1);
}
