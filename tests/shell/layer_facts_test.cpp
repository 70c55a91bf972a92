/*
 * Checks how CzytajWarstweGIS turns the shape types of a kernel layer into the facts about points,
 * lines and polygons. One test sets the types by hand on a layer in memory and also passes a null
 * layer. The other lets the kernel find them by opening shapefiles that a Python script has just
 * written. Both fill a fresh TCechyWarstwy for each table row and compare it with that row.
 */
#include "shell/layer_facts.h"

#include "vector/layer_shp.h"
#include "vector/shape.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LayerFactsTest, KindsOfShapesOfTheKernelLayer)
{
    const struct {
        unsigned types;
        bool points, lines, polygons;
    } cases[] = {
        {0, false, false, false},
        {1u << gisShapeTypePoint, true, false, false},
        {1u << gisShapeTypeMultiPoint, true, false, false},
        {1u << gisShapeTypeArc, false, true, false},
        {1u << gisShapeTypePolygon, false, false, true},
        {(1u << gisShapeTypePoint) | (1u << gisShapeTypePolygon), true, false, true},
    };
    for (const auto& c : cases) {
        TGIS_LayerVector layer;
        // The set is a mask with bit 1 << type, so point and polygon together give two facts;
        // multipoints count as points.
        layer.SetShapeTypeSet(static_cast<std::uint8_t>(c.types));
        TCechyWarstwy f;
        CzytajWarstweGIS(f, &layer);
        EXPECT_TRUE(f.maWarstweGIS);
        EXPECT_EQ(f.punkty, c.points) << c.types;
        EXPECT_EQ(f.linie, c.lines) << c.types;
        EXPECT_EQ(f.poligony, c.polygons) << c.types;
    }
    TCechyWarstwy none;
    // A fact set beforehand must be cleared: a null layer resets it rather than leaving what an
    // earlier layer gave.
    none.punkty = true;
    CzytajWarstweGIS(none, nullptr);
    EXPECT_FALSE(none.maWarstweGIS);
    EXPECT_FALSE(none.punkty);
}

// Shapefiles written by pyshp, opened by the kernel: the facts follow the
// file's own shape type.
TEST(LayerFactsTest, ShapefilesOfAnotherWriter)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("w.py"), R"(import shapefile, sys
for name, kind in (('p', shapefile.POINT), ('m', shapefile.MULTIPOINT), ('l', shapefile.POLYLINE), ('g', shapefile.POLYGON)):
    w = shapefile.Writer(sys.argv[1] + '/' + name, shapeType=kind)
    w.field('N', 'N', 5, 0)
    if kind == shapefile.POINT: w.point(1, 2)
    elif kind == shapefile.MULTIPOINT: w.multipoint([[1, 2], [3, 4]])
    elif kind == shapefile.POLYLINE: w.line([[[0, 0], [1, 1]]])
    else: w.poly([[[0, 0], [0, 1], [1, 1], [0, 0]]])
    w.record(1)
    w.close()
)");
    // Python ends with a non-zero code when the script fails, for instance when shapefile cannot
    // be imported, and the test then stops here rather than open files that were not written.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("w.py") + " " +
                               testsupport::ShellQuote(dir.path().string())),
              0);
    const struct {
        const char* file;
        bool points, lines, polygons;
    } cases[] = {{"p.shp", true, false, false},
                 {"m.shp", true, false, false},
                 {"l.shp", false, true, false},
                 {"g.shp", false, false, true}};
    for (const auto& c : cases) {
        TGIS_LayerSHP layer;
        layer.Path = dir.file(c.file);
        layer.Open();
        TCechyWarstwy f;
        CzytajWarstweGIS(f, &layer);
        EXPECT_EQ(f.punkty, c.points) << c.file;
        EXPECT_EQ(f.linie, c.lines) << c.file;
        EXPECT_EQ(f.poligony, c.polygons) << c.file;
    }
}

} // namespace
