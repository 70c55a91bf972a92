// The vector layer's passes, its renderer and locating shapes at a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kernel/drawing_fixture.h"
#include "kernel/gis_exception.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "vector/drawing_viewer.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape_drawing.h"

using drawingtest::CountColor;
using drawingtest::CountNot;
using drawingtest::ImageViewer;
using drawingtest::Pixel;

namespace {

constexpr unsigned kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

struct Scene : drawingtest::LayerScene {
    Scene() : LayerScene("roads") { layer.AddField("V", gisFieldTypeNumber, 10, 0); }
    TGIS_Shape* Square(double x0, double y0, double x1, double y1, int v)
    {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        for (const TGIS_Point& p : {GisPoint(x0, y0), GisPoint(x0, y1), GisPoint(x1, y1), GisPoint(x1, y0)})
            s->AddPoint(p);
        s->SetField("V", Variant(v));
        return s;
    }
    TGIS_ParamsSectionVector& Section(int i)
    {
        return *static_cast<TGIS_ParamsSectionVector*>(layer.ParamsList()->GetItem(i));
    }
};

} // namespace

TEST(LayerVectorDrawing, SectionsAreChosenByTheirQueryFromTheLast)
{
    Scene scene;
    scene.Square(10, 10, 40, 90, 1);
    scene.Square(60, 10, 90, 90, 10);
    scene.Show(); // opening reads the (empty) configuration into the sections
    scene.Section(0).GetArea()->SetColor(kRed);
    scene.layer.ParamsList()->Add();
    scene.Section(1).SetQuery("V > 5");
    scene.Section(1).GetArea()->SetColor(kBlue);
    EXPECT_TRUE(scene.layer.Draw());
    EXPECT_EQ(scene.At(25, 50), kRed);
    EXPECT_EQ(scene.At(75, 50), kBlue);
    EXPECT_FALSE(scene.layer.IsPainting) << "pass flags are cleared";
}

TEST(LayerVectorDrawing, AShapeMatchingOverlappingQueriesTakesTheLastSectionWhateverCameBefore)
{
    // Ranges sharing a bound, as thematic maps build them. The shape with 5
    // is walked first and matches section 1 only; the shapes on the shared
    // bound still take section 2, in the shape pass and in Locate alike.
    Scene scene;
    scene.Square(5, 10, 30, 90, 5);
    scene.Square(40, 10, 60, 90, 10);
    scene.Square(70, 10, 95, 90, 10);
    scene.Show();
    scene.layer.ParamsList()->Add();
    scene.Section(1).SetQuery("V >= 0 and V <= 10");
    scene.Section(1).GetArea()->SetColor(kRed);
    scene.layer.ParamsList()->Add();
    scene.Section(2).SetQuery("V >= 10 and V <= 20");
    scene.Section(2).GetArea()->SetColor(kBlue);
    EXPECT_TRUE(scene.layer.Draw());
    EXPECT_EQ(scene.At(17, 50), kRed);
    EXPECT_EQ(scene.At(50, 50), kBlue);
    EXPECT_EQ(scene.At(80, 50), kBlue);
    // Locating visible shapes walks all three: those on the bound have a
    // hidden section now, so the nearest visible one is the shape with 5.
    scene.Section(2).SetVisible(false);
    TGIS_Shape* found = scene.layer.Locate(GisPoint(50, 50), 100, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetField("V").AsInteger(), 5);
}

TEST(LayerVectorDrawing, AnOnlyInvisibleSectionDrawsNothing)
{
    Scene scene;
    scene.Square(10, 10, 90, 90, 1);
    scene.Show();
    scene.Section(0).SetVisible(false);
    int painted = 0;
    scene.layer.OnPaintShape = [&](TGIS_Viewer*, TGIS_Shape*) { ++painted; };
    EXPECT_FALSE(scene.layer.Draw());
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(CountNot(scene.viewer.Picture(), kWhite), 0);
}

TEST(LayerVectorDrawing, PassEventsReplaceTheShapesOwnDrawing)
{
    Scene scene;
    scene.Square(10, 10, 40, 40, 1);
    scene.Square(60, 60, 90, 90, 2);
    scene.Show();
    scene.Section(0).GetLabel()->SetField("V");
    scene.Section(0).GetChart()->SetValues("0:0:1:2");
    std::vector<std::int32_t> shapes, labels, charts;
    scene.layer.OnPaintShape = [&](TGIS_Viewer* v, TGIS_Shape* s) {
        EXPECT_EQ(v, &scene.viewer);
        shapes.push_back(s->Uid);
    };
    scene.layer.OnPaintShapeLabel = [&](TGIS_Viewer*, TGIS_Shape* s) { labels.push_back(s->Uid); };
    scene.layer.OnPaintShapeChart = [&](TGIS_Viewer*, TGIS_Shape* s) { charts.push_back(s->Uid); };
    scene.layer.Paint();
    scene.layer.PaintLabels();
    scene.layer.PaintCharts();
    EXPECT_EQ(shapes.size(), 2u);
    EXPECT_EQ(labels, shapes);
    EXPECT_EQ(charts, shapes);
    EXPECT_EQ(CountNot(scene.viewer.Picture(), kWhite), 0);
    EXPECT_FALSE(scene.layer.LabelsPending);
    EXPECT_FALSE(scene.layer.ChartsPending);
}

// A label or chart pass asked for (as an export or a print asks) is left out
// only when no section could draw: a section chosen by its query still draws.
TEST(LayerVectorDrawing, AskedPassesDrawWhereOnlyAQuerySectionHasLabelsOrCharts)
{
    Scene scene;
    scene.Square(5, 55, 45, 95, 1);
    scene.Square(55, 5, 95, 45, 10);
    scene.Show();
    scene.layer.ParamsList()->Add();
    scene.Section(1).SetQuery("V > 5");
    const auto region = [&](int x0, int y0, int x1, int y1) {
        return CountNot(scene.viewer.Picture().copy(x0, y0, x1 - x0, y1 - y0), kWhite);
    };
    for (const bool labels : {true, false}) {
        SCOPED_TRACE(labels ? "labels" : "charts");
        scene.viewer.Clear();
        if (labels) {
            scene.Section(1).GetLabel()->SetField("V");
            scene.Section(1).GetChart()->SetValues("");
        } else {
            scene.Section(1).GetLabel()->SetField("");
            scene.Section(1).GetChart()->SetValues("0:0:1:2");
            scene.Section(1).GetChart()->SetSize(400);
        }
        scene.layer.LabelsPending = scene.layer.ChartsPending = true;
        EXPECT_TRUE(labels ? scene.layer.DrawLabels() : scene.layer.DrawCharts());
        // The square of V = 10 (map 55..95 x 5..45) got it, the other not.
        EXPECT_GT(region(55, 55, 95, 95), 0);
        EXPECT_EQ(region(5, 5, 45, 45), 0);

        scene.Section(1).SetVisible(false);
        scene.viewer.Clear();
        scene.layer.LabelsPending = scene.layer.ChartsPending = true;
        EXPECT_FALSE(labels ? scene.layer.DrawLabels() : scene.layer.DrawCharts());
        EXPECT_EQ(CountNot(scene.viewer.Picture(), kWhite), 0);
        EXPECT_FALSE(labels ? scene.layer.LabelsPending : scene.layer.ChartsPending);
        scene.Section(1).SetVisible(true);
    }
}

TEST(LayerVectorDrawing, AnErrorInAPassKeepsMessage0084AndItsCause)
{
    Scene scene;
    scene.Square(10, 10, 40, 40, 1);
    scene.layer.OnPaintShape = [](TGIS_Viewer*, TGIS_Shape*) { throw std::runtime_error("disk gone at 100%"); };
    scene.Show();
    try {
        scene.layer.Draw();
        FAIL() << "no error";
    } catch (const EGIS_Exception& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("0084 Layer \"roads\""), std::string::npos) << text;
        EXPECT_NE(text.find("disk gone at 100%"), std::string::npos) << text;
        EXPECT_EQ(e.Value(), 1);
    }
    EXPECT_FALSE(scene.layer.IsPainting);
}

TEST(LayerVectorDrawing, RendererValuesByRange)
{
    struct Case {
        const char* what;
        int zones;
        double minVal, maxVal, value;
        std::int32_t size;
    } cases[] = {
        {"linear, half-way", 5, 0, 100, 50, 241},
        {"logarithmic, a third of the way", -1, 1, 1000, 10, 161},
        {"below the range: the default", 5, 0, 100, -5, 120},
    };
    for (const Case& c : cases) {
        TGIS_LayerVector layer;
        TGIS_ParamsSectionVector& section = *layer.GetParams();
        TGIS_ParamsRender& r = *section.GetRender();
        r.SetExpression("V");
        r.SetZones(c.zones);
        r.SetMinVal(c.minVal);
        r.SetMaxVal(c.maxVal);
        r.SetStartSize(1);
        r.SetEndSize(481);
        r.SetStartColor(0x0A0A0A);
        r.SetEndColor(0xD2D2D2);
        r.SetSizeDefault(120);
        section.GetLine()->SetWidth(GIS_RENDER_SIZE);
        section.GetArea()->SetColor(GIS_RENDER_COLOR);
        const std::int32_t counter = section.ChangeCounter();
        ASSERT_TRUE(layer.RenderShape(nullptr, c.value)) << c.what;
        EXPECT_EQ(section.GetLine()->GetWidth(), c.size) << c.what;
        if (c.zones == 5 && c.value == 50) {
            EXPECT_EQ(section.GetArea()->GetColor(), 0x6E6E6Eu) << "colour half-way";
        }
        layer.RestoreRenderedParams();
        EXPECT_EQ(section.GetLine()->GetWidth(), GIS_RENDER_SIZE) << c.what;
        EXPECT_EQ(section.GetArea()->GetColor(), GIS_RENDER_COLOR) << c.what;
        EXPECT_EQ(section.ChangeCounter(), counter) << c.what;
    }
}

TEST(LayerVectorDrawing, RenderedShapesAreDrawnWithTheirOwnColour)
{
    Scene scene;
    scene.Square(10, 10, 40, 90, 0);
    scene.Square(60, 10, 90, 90, 100);
    scene.Show();
    TGIS_ParamsSectionVector& section = scene.Section(0);
    TGIS_ParamsRender& r = *section.GetRender();
    r.SetExpression("V");
    r.SetZones(2);
    r.SetMinVal(0);
    r.SetMaxVal(100);
    r.SetStartColor(kRed);
    r.SetEndColor(kBlue);
    section.GetArea()->SetColor(GIS_RENDER_COLOR);
    section.GetArea()->SetOutlineWidth(0);
    scene.layer.Draw();
    EXPECT_EQ(scene.At(25, 50), kRed);
    EXPECT_EQ(scene.At(75, 50), kBlue);
    EXPECT_EQ(section.GetArea()->GetColor(), GIS_RENDER_COLOR);
}

TEST(LayerVectorDrawing, LocateRanksPointsBeforeLinesAndSkipsTheExcluded)
{
    Scene scene;
    TGIS_Shape* line = scene.layer.CreateShape(gisShapeTypeArc);
    line->AddPart();
    line->AddPoint(GisPoint(0, 0));
    line->AddPoint(GisPoint(10, 0));
    TGIS_Shape* point = scene.layer.CreateShape(gisShapeTypePoint);
    point->AddPart();
    point->AddPoint(GisPoint(5, 1));
    const std::int32_t lineUid = line->Uid, pointUid = point->Uid;

    // Without a viewer there is no pixel tolerance: points rank at 0.9 d.
    TGIS_Point nearest;
    std::int32_t part = -7;
    double d = 0;
    TGIS_Shape* found = scene.layer.LocateEx(GisPoint(5, 0.5), -1, false, 2, nearest, part, d);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Uid, pointUid);
    EXPECT_DOUBLE_EQ(d, 0.5);
    EXPECT_EQ(part, 0);

    found = scene.layer.LocateEx(GisPoint(5, 0.5), pointUid, false, 2, nearest, part, d);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Uid, lineUid);
    EXPECT_DOUBLE_EQ(nearest.X, 5);
    EXPECT_DOUBLE_EQ(nearest.Y, 0);

    found = scene.layer.Locate(GisPoint(3, 0), 0, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Uid, lineUid) << "distance 0 on the line";
    EXPECT_EQ(scene.layer.Locate(GisPoint(50, 50), 1, false), nullptr);

    // In a viewer the tolerance is three pixels.
    scene.Show();
    found = scene.layer.Locate(GisPoint(5, 0.5), 2, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Uid, pointUid);
    scene.Section(0).SetVisible(false);
    EXPECT_EQ(scene.layer.Locate(GisPoint(5, 0.5), 2, true), nullptr) << "nothing visible";
}

TEST(LayerVectorDrawing, LocateFindsAPolygonAnywhereInsideItButNotInItsHole)
{
    Scene scene;
    // A field with a pond in its middle, a road across it and a small plot
    // lying on it.
    TGIS_Shape* field = scene.Square(0, 0, 100, 100, 1);
    field->AddPart();
    for (const TGIS_Point& p : {GisPoint(40, 40), GisPoint(60, 40), GisPoint(60, 60), GisPoint(40, 60)})
        field->AddPoint(p);
    TGIS_Shape* road = scene.layer.CreateShape(gisShapeTypeArc);
    road->AddPart();
    road->AddPoint(GisPoint(10, 30));
    road->AddPoint(GisPoint(90, 30));
    TGIS_Shape* plot = scene.Square(10, 70, 30, 90, 2);
    const std::int32_t fieldUid = field->Uid, roadUid = road->Uid, plotUid = plot->Uid;

    struct Case {
        const char* name;
        TGIS_Point at;
        double distance;
        std::int32_t uid; // -1: none
        double outDistance;
    };
    const std::vector<Case> cases = {
        {"deep inside, its outline far beyond the distance", GisPoint(20, 15), 1, fieldUid, 0.95 * 15},
        {"in the pond, its shore beyond the distance", GisPoint(50, 50), 1, -1, 0},
        {"in the pond, its shore within the distance", GisPoint(50, 50), 15, fieldUid, 10},
        {"outside everything", GisPoint(150, 50), 1, -1, 0},
        {"the road nearer than the field's outline", GisPoint(50, 30.5), 1, roadUid, 0.5},
        {"the plot lying on the field", GisPoint(20, 80), 1, plotUid, 0.95 * 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIS_Point nearest;
        std::int32_t part = -7;
        double d = 0;
        const TGIS_Shape* found = scene.layer.LocateEx(c.at, -1, false, c.distance, nearest, part, d);
        EXPECT_EQ(found ? found->Uid : -1, c.uid);
        if (found) {
            EXPECT_DOUBLE_EQ(d, c.outDistance);
        }
    }
    // With the plot excluded, the field under it is found.
    TGIS_Point nearest;
    std::int32_t part;
    double d;
    const TGIS_Shape* found = scene.layer.LocateEx(GisPoint(20, 80), plotUid, false, 1, nearest, part, d);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Uid, fieldUid);
}

TEST(LayerVectorDrawing, AChangeAfterAPassGoesToTheLayerNotToTheLastShape)
{
    Scene scene;
    TGIS_Shape* last = scene.Square(10, 10, 40, 40, 1);
    scene.Show();
    TGIS_ParamsSectionVector& section = *scene.layer.GetParams();
    scene.layer.Draw();
    section.GetArea()->SetColor(kBlue);
    EXPECT_FALSE(last->HasOwnParams());
    EXPECT_EQ(scene.layer.GetParams()->GetArea()->GetColor(), kBlue);
}

namespace {

// Points on a grid of 100 map units from -3000 to 3100 either way, made by
// ogr2ogr; the view shows (0, 0) - (100, 100) and a pass that is not a full
// paint walks 512 pixels beyond it, so many points lie outside what it walks.
std::string MakeGridPoints(const testsupport::TempDir& dir)
{
    std::string json = R"({"type":"FeatureCollection","features":[)";
    int n = 0;
    for (int x = -3000; x <= 3100; x += 100)
        for (int y = -3000; y <= 3100; y += 100) {
            ++n;
            json += (n > 1 ? "," : "") + std::string(R"({"type":"Feature","properties":{"NAME":"n)") +
                    std::to_string(n) + R"("},"geometry":{"type":"Point","coordinates":[)" + std::to_string(x) + "," +
                    std::to_string(y) + "]}}";
        }
    json += "]}";
    testsupport::WriteFile(dir.file("grid.geojson"), json);
    const std::string shp = dir.file("grid.shp");
    EXPECT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + testsupport::ShellQuote(shp) + " " +
                               testsupport::ShellQuote(dir.file("grid.geojson")) + " 2>&1"),
              0);
    return shp;
}

struct ShpScene {
    ImageViewer viewer{100, 100};
    TGIS_LayerSHP layer;
    std::int64_t bytes = 0;
    // Of the records of the main and index files alone.
    std::int64_t shapeFileBytes = 0;
    explicit ShpScene(const std::string& path)
    {
        drawingtest::EnsureGui();
        layer.Path = path;
        layer.OnRead = [this](TGIS_StreamAbstract* sender, std::int32_t offset, void*, std::int32_t count) {
            bytes += count;
            if (offset >= TGIS_FileSHPInternal::HeaderSize &&
                (sender->Path().ends_with(".shp") || sender->Path().ends_with(".shx")))
                shapeFileBytes += count;
        };
        viewer.AddLayer(&layer);
        viewer.Show(GisExtent(0, 0, 100, 100));
        layer.GetParams()->GetLabel()->SetField("NAME");
        layer.GetParams()->GetMarker()->SetSize(-40);
    }
    // The shapes the label pass of a paint that is not a full one visits.
    std::vector<std::int32_t> LabelPass()
    {
        std::vector<std::int32_t> uids;
        layer.OnPaintShapeLabel = [&uids](TGIS_Viewer*, TGIS_Shape* s) { uids.push_back(s->Uid); };
        viewer.SetPainting(true);
        layer.LabelsPending = true;
        layer.DrawLabels();
        viewer.SetPainting(false);
        layer.OnPaintShapeLabel = nullptr;
        return uids;
    }
};

} // namespace

TEST(LayerVectorDrawing, ALabelPassAfterTheShapePassOfAShapefileFindsWhatItFindsAlone)
{
    testsupport::TempDir dir;
    const std::string shp = MakeGridPoints(dir);
    const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(shp));
    // Label widths in pixels: a label reaches that far beyond its point, so
    // that points outside the walked extent are still seen.
    struct Case {
        const char* name;
        int widthBefore; // during the shape pass
        int widthAfter;  // during the label pass
        bool readsLess;  // the label pass reads only what the shape pass found
    };
    const std::vector<Case> cases = {
        {"the same sections", -100, -100, true},
        {"labels reaching farther", -50, -300, false},
        {"labels reaching less far", -300, -50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShpScene alone(shp);
        alone.layer.GetParams()->GetLabel()->SetWidth(c.widthAfter);
        const std::vector<std::int32_t> expected = alone.LabelPass();

        ShpScene walked(shp);
        walked.layer.GetParams()->GetLabel()->SetWidth(c.widthBefore);
        walked.viewer.SetPainting(true);
        walked.layer.Draw();
        walked.viewer.SetPainting(false);
        walked.layer.GetParams()->GetLabel()->SetWidth(c.widthAfter);
        walked.bytes = 0;
        EXPECT_EQ(walked.LabelPass(), expected);
        EXPECT_EQ(walked.bytes < size / 2, c.readsLess) << walked.bytes << " of " << size;
        // Points beyond the walked extent whose labels reach into it.
        TGIS_Extent walkedExtent = walked.layer.GetDrawExtent();
        const auto beyond = std::count_if(expected.begin(), expected.end(), [&](std::int32_t uid) {
            const TGIS_Extent e = walked.layer.GetShape(uid)->GetExtent();
            return e.XMax < walkedExtent.XMin || e.XMin > walkedExtent.XMax || e.YMax < walkedExtent.YMin ||
                   e.YMin > walkedExtent.YMax;
        });
        EXPECT_GT(beyond, 0);
    }
}

namespace {

// A paint of the grid's shapefile layer with its labels; what it leaves in
// the labels area, and how many bytes of the shape files each pass read.
struct LabelledPaint {
    std::vector<TGIS_Extent> labels;
    std::int64_t shapeBytes = 0, labelBytes = 0;
};

struct LabelledShpScene : ShpScene {
    using ShpScene::ShpScene;
    // `between` runs after the shape pass, before the label pass.
    LabelledPaint Paint(const std::function<void(TGIS_LayerSHP&)>& between = {})
    {
        LabelledPaint out;
        viewer.Clear();
        viewer.LabelsArea().Reset();
        viewer.SetPainting(true);
        shapeFileBytes = 0;
        layer.Draw();
        out.shapeBytes = shapeFileBytes;
        if (between)
            between(layer);
        shapeFileBytes = 0;
        layer.DrawLabels();
        out.labelBytes = shapeFileBytes;
        viewer.SetPainting(false);
        out.labels = viewer.LabelsArea().Occupied();
        return out;
    }
};

bool SameExtents(const std::vector<TGIS_Extent>& a, const std::vector<TGIS_Extent>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), GisIsSameExtent);
}

void MovePoint(TGIS_LayerSHP& layer, std::int32_t uid, double x, double y)
{
    TGIS_Shape* s = layer.GetShape(uid)->MakeEditable();
    s->Reset();
    s->AddPart();
    s->AddPoint(GisPoint(x, y));
}

// Rewrites the coordinates of a point record in the main file, in place.
void MovePointOnDisk(const std::string& shp, std::int32_t uid, double x, double y)
{
    const std::string shx = shp.substr(0, shp.size() - 4) + ".shx";
    const std::string index = testsupport::ReadFile(shx);
    std::int64_t words = 0;
    for (int i = 0; i < 4; ++i)
        words = words << 8 | static_cast<std::uint8_t>(index[100 + 8 * std::size_t(uid - 1) + std::size_t(i)]);
    std::fstream f(shp, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2 * words + 12);
    const double xy[2] = {x, y};
    f.write(reinterpret_cast<const char*>(xy), sizeof xy);
}

} // namespace

TEST(LayerVectorDrawing, TheLabelPassTakesTheRecordsTheShapePassReadAndSeesChangesMadeBetween)
{
    testsupport::TempDir dir;
    const std::string shp = MakeGridPoints(dir);
    // Point 1891 lies at (0, 0), at a corner of the view; 1892 at (0, 100).
    struct Case {
        const char* name;
        std::function<void(TGIS_LayerSHP&)> change;
        bool onDisk = false;
    };
    const std::vector<Case> cases = {
        {"nothing", [](TGIS_LayerSHP&) {}},
        {"a point moved in memory", [](TGIS_LayerSHP& l) { MovePoint(l, 1891, 50, 50); }},
        {"a label changed in memory",
         [](TGIS_LayerSHP& l) { l.GetShape(1892)->MakeEditable()->SetField("NAME", "a much longer label"); }},
        {"a shape deleted", [](TGIS_LayerSHP& l) { l.GetShape(1891)->MakeEditable()->Delete(); }},
        {"a point moved in the file", [&shp](TGIS_LayerSHP&) { MovePointOnDisk(shp, 1891, 50, 50); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelledShpScene kept(shp);
        // The first paint finds the records; the second goes to them alone.
        const LabelledPaint first = kept.Paint();
        ASSERT_FALSE(first.labels.empty());
        EXPECT_GT(first.labelBytes, 0);
        const LabelledPaint second = kept.Paint();
        EXPECT_TRUE(SameExtents(second.labels, first.labels));
        EXPECT_GT(second.shapeBytes, 0);
        EXPECT_EQ(second.labelBytes, 0);

        // The system stamps a change of a file by a coarse clock.
        if (c.onDisk)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const LabelledPaint changed = kept.Paint(c.change);
        EXPECT_EQ(changed.labelBytes > 0, c.onDisk);
        // A layer that never kept anything sees the same change.
        LabelledShpScene fresh(shp);
        if (!c.onDisk)
            c.change(fresh.layer);
        fresh.layer.Draw(); // finds the records, as the kept layer did
        const LabelledPaint expected = fresh.Paint();
        EXPECT_TRUE(SameExtents(changed.labels, expected.labels));
        EXPECT_EQ(changed.labels.size() == first.labels.size() && SameExtents(changed.labels, first.labels),
                  std::string(c.name) == "nothing");
        if (c.onDisk)
            MovePointOnDisk(shp, 1891, 0, 0);

        // What was kept goes with the label pass: another reads the files.
        kept.viewer.SetPainting(true);
        kept.shapeFileBytes = 0;
        kept.layer.LabelsPending = true;
        kept.layer.DrawLabels();
        kept.viewer.SetPainting(false);
        EXPECT_GT(kept.shapeFileBytes, 0);
    }
}
