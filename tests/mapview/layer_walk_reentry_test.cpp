// Events run at the progress steps of a save or an export of a shapefile
// layer (the program's status bar repaints the map there): a paint, a
// search and a read of one shape forced at every step must leave the walk
// that writes the files alone. pyshp reads back every record; the paint
// that had to leave the layer out is asked for again once the step ends.
// A save that would still write fewer records than the layer holds is
// refused and leaves the files as they were.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/drawing_fixture.h"
#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/shape.h"
#include "support/natural_earth_countries.h"

namespace {

namespace fs = std::filesystem;

// A layer whose walk ends early, as a walk whose cursor was taken away
// does: after a number of moves, or on reaching a shape.
class ShortWalkLayer : public TGIS_LayerSHP {
public:
    int movesLeft = -1; // -1: the walk is whole
    std::int32_t stopAtUid = 0; // 0: the walk is whole
    void MoveNext() override
    {
        if (movesLeft > 0)
            --movesLeft;
        TGIS_LayerSHP::MoveNext();
    }
    bool Eof() override
    {
        if (movesLeft == 0 || TGIS_LayerSHP::Eof())
            return true;
        const TGIS_Shape* s = stopAtUid > 0 ? GetCurrentShape() : nullptr;
        return s && s->Uid >= stopAtUid;
    }
};

struct Scene {
    testsupport::TempDir dir;
    TGIS_Viewer viewer;
    ShortWalkLayer layer;
    // What the events at the steps did.
    int steps = 0;
    int found = 0;
    bool shapeRead = false;
    // The map as the last step's paint left it.
    QImage stepScreen;

    Scene()
    {
        drawingtest::EnsureGui();
        testsupport::CopyNaturalEarthCountries(dir, "countries");
        viewer.SetClientSize(360, 180);
        viewer.SetRestrictedDrag(false);
        layer.Path = dir.file("countries.shp");
        viewer.AddLayer(&layer);
        viewer.SetVisibleExtent(GisExtent(-180, -90, 180, 90));
        // At each step: the map painted, a search over it and one shape
        // read, as a repaint, a hint and the data window do.
        // The first report (position 0) opens the phase, before the walk.
        viewer.OnBusy = [this](TObject*, int pos, int, bool&) {
            if (pos <= 0)
                return;
            ++steps;
            viewer.InvalidateAll();
            viewer.PaintNow();
            if (viewer.ScreenImage())
                stepScreen = viewer.ScreenImage()->copy();
            for (TGIS_Shape* s = layer.FindFirst(GisExtent(-20, -40, 60, 40)); s; s = layer.FindNext())
                ++found;
            shapeRead = shapeRead || layer.GetShape(5) != nullptr;
        };
    }
    ~Scene() { viewer.ClearLayers(); }

    std::vector<std::string> Records(const std::string& shp) { return testsupport::PyshpRecordLines(shp); }
    // A renamed country and a new square: the save rewrites the files.
    void Edit()
    {
        layer.GetShape(3)->MakeEditable()->SetField("name", Variant(std::string("Renamed")));
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        for (const TGIS_Point& p : {GisPoint(-150, -30), GisPoint(-150, -20), GisPoint(-140, -20), GisPoint(-140, -30)})
            s->AddPoint(p);
    }
};

TEST(LayerWalkReentry, EventsAtEveryStepOfASaveLeaveEveryRecordInTheFiles)
{
    Scene scene;
    const std::vector<std::string> before = scene.Records(scene.layer.Path);
    ASSERT_EQ(before.size(), 177u);
    scene.Edit();
    scene.layer.SaveData();
    EXPECT_GE(scene.steps, 2);
    // Nothing of the layer is walked inside a step: its cursor is the save's.
    EXPECT_EQ(scene.found, 0);
    EXPECT_FALSE(scene.shapeRead);

    const std::vector<std::string> after = scene.Records(scene.layer.Path);
    ASSERT_EQ(after.size(), 178u);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (i == 2)
            EXPECT_NE(after[i].find("'Renamed'"), std::string::npos) << after[i];
        else
            EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(after.back(), "[None, '', '', '', None]|[-150.0, -30.0, -140.0, -20.0]|5");
    EXPECT_FALSE(scene.layer.IsModified());

    // Once the steps are over the layer is walked and painted again.
    int walked = 0;
    for (TGIS_Shape* s = scene.layer.FindFirst(GisMaxExtent()); s; s = scene.layer.FindNext())
        ++walked;
    EXPECT_EQ(walked, 178);
}

TEST(LayerWalkReentry, EventsAtEveryStepOfAnExportLeaveEveryRecordInTheNewFiles)
{
    Scene scene;
    const std::vector<std::string> before = scene.Records(scene.layer.Path);
    TGIS_LayerSHP target;
    target.Path = scene.dir.file("copy.shp");
    scene.layer.ExportLayer(&target, GisMaxExtent(), false, {}, gisShapeTypeNone);
    EXPECT_GE(scene.steps, 2);
    EXPECT_EQ(scene.found, 0);
    EXPECT_EQ(scene.Records(target.Path), before);
}

int PixelsDiffering(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The steps' paints leave the layer out of the map. An export, unlike a
// save in place, asks for no repaint once it is over, so the map gets the
// layer back only because the step asked for it: the next paint, without
// any other cause, must show what a fresh paint shows.
TEST(LayerWalkReentry, TheMapShowsTheLayerAgainOnceAnExportIsOver)
{
    Scene scene;
    scene.viewer.InvalidateAll();
    scene.viewer.PaintNow();
    ASSERT_NE(scene.viewer.ScreenImage(), nullptr);
    const QImage before = scene.viewer.ScreenImage()->copy();
    TGIS_LayerSHP target;
    target.Path = scene.dir.file("copy.shp");
    scene.layer.ExportLayer(&target, GisMaxExtent(), false, {}, gisShapeTypeNone);
    ASSERT_GE(scene.steps, 1);
    EXPECT_GT(PixelsDiffering(scene.stepScreen, before), 1000) << "the steps painted the layer";

    scene.viewer.PaintNow();
    const QImage after = scene.viewer.ScreenImage()->copy();
    scene.viewer.InvalidateAll();
    scene.viewer.PaintNow();
    const QImage fresh = scene.viewer.ScreenImage()->copy();
    EXPECT_EQ(PixelsDiffering(fresh, before), 0);
    EXPECT_EQ(PixelsDiffering(after, fresh), 0);
}

// The files of a refused save are those before it, no backup is left
// beside them and the edits wait unsaved.
void ExpectFilesAsTheyWere(Scene& scene, const std::string& shp, const std::string& dbf)
{
    EXPECT_EQ(testsupport::ReadFile(scene.layer.Path), shp);
    EXPECT_EQ(testsupport::ReadFile(scene.dir.file("countries.dbf")), dbf);
    for (const auto& f : fs::directory_iterator(scene.dir.path()))
        EXPECT_EQ(f.path().filename().string().find(".~"), std::string::npos) << f.path();
    EXPECT_TRUE(scene.layer.IsModified());
}

// A walk that stops early loses records, whether two records in or only
// the last one short (the new square, the last shape it would meet); a
// deletion by the user is no loss.
TEST(LayerWalkReentry, ASaveThatWouldLoseRecordsIsRefusedAndTheFilesStay)
{
    const struct {
        const char* opis;
        int movesLeft;
        std::int32_t stopAtUid;
        int written; // -1: fewer than held
    } przypadki[] = {
        {"two records in", 2, 0, -1},
        {"one record short", -1, 178, 176},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.opis);
        Scene scene;
        scene.viewer.OnBusy = nullptr;
        const std::string shp = testsupport::ReadFile(scene.layer.Path);
        const std::string dbf = testsupport::ReadFile(scene.dir.file("countries.dbf"));
        scene.Edit();
        scene.layer.DeleteShape(7);
        scene.layer.movesLeft = p.movesLeft;
        scene.layer.stopAtUid = p.stopAtUid;
        try {
            scene.layer.SaveData();
            ADD_FAILURE() << "saved";
        } catch (const EGIS_IncompleteSave& e) {
            EXPECT_EQ(e.Held, 177);
            if (p.written < 0) {
                EXPECT_LT(e.Written, 177);
            } else {
                EXPECT_EQ(e.Written, p.written);
            }
        }
        ExpectFilesAsTheyWere(scene, shp, dbf);
        // The edits stayed: a whole walk saves them, the deletion too.
        scene.layer.movesLeft = -1;
        scene.layer.stopAtUid = 0;
        scene.layer.SaveData();
        const std::vector<std::string> after = scene.Records(scene.layer.Path);
        ASSERT_EQ(after.size(), 177u);
        EXPECT_EQ(after.back(), "[None, '', '', '', None]|[-150.0, -30.0, -140.0, -20.0]|5");
    }
}

} // namespace
