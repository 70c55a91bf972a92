// Progress and abort of the vector layer's long operations through the
// viewer's busy protocol.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "vector/layer_vector.h"
#include "layer/fake_viewer_link.h"

namespace {

// Shapes are expected to get uids 1 to count in creation order, so the tests can read a last uid
// as the number of shapes copied.
void AddPoints(TGIS_LayerVector& layer, int count)
{
    for (int i = 0; i < count; ++i) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(i, i % 17));
    }
}

// A source whose walk breaks down part way.
class BreakingLayer : public TGIS_LayerVector {
public:
    // The test is made before the base call: 150 moves pass and the 151st throws, which in a walk
    // of 250 shapes falls between the reports at 101 and 201.
    int movesLeft = 150;
    void MoveNext() override
    {
        if (--movesLeft < 0)
            throw std::runtime_error("read error");
        TGIS_LayerVector::MoveNext();
    }
};

// The first shape is reported, then each hundredth after it; with 250 shapes the next would be
// 301, past the end.
const std::vector<int> kEvery100th = {1, 101, 201};

} // namespace

TEST(LayerVectorBusy, IndexBuildingReportsEvery100thShapeAndStopsOnAbort)
{
    FakeViewerLink viewer;
    TGIS_LayerVector layer;
    layer.SetName("roads");
    layer.Viewer = &viewer;
    layer.Open();
    AddPoints(layer, 250);
    layer.SetUseRTree(true);
    EXPECT_TRUE(layer.IsRTreeUsed());
    EXPECT_EQ(viewer.busyTexts, std::vector<std::string>{"Building RTree \"roads\""});
    EXPECT_EQ(viewer.busyPositions, kEvery100th);
    EXPECT_EQ(viewer.busyEnd, 250);
    EXPECT_EQ(viewer.releases, 1);
    EXPECT_FALSE(viewer.IsBusy());

    // The tree has to be switched off first, so that switching it on again starts a second build.
    layer.SetUseRTree(false);
    viewer.busyPositions.clear();
    viewer.abortAfter = 1;
    // A scope set by the caller must still be there after the aborted build.
    layer.Scope = "GIS_UID > 0";
    layer.SetUseRTree(true);
    // An aborted build leaves no partial tree behind: the layer reports none in use and hands out
    // none.
    EXPECT_FALSE(layer.IsRTreeUsed());
    EXPECT_EQ(layer.RTree(), nullptr);
    EXPECT_EQ(viewer.busyPositions, (std::vector<int>{1, 101}));
    EXPECT_EQ(viewer.releases, 2);
    EXPECT_EQ(layer.Scope, "GIS_UID > 0");
    layer.Viewer = nullptr;
}

TEST(LayerVectorBusy, ImportReportsThroughTheSourceViewerAndReleasesInEveryCase)
{
    FakeViewerLink viewer;
    TGIS_LayerVector source;
    // Only the source has a viewer, yet the busy text names the target.
    source.Viewer = &viewer;
    source.Open();
    AddPoints(source, 250);

    TGIS_LayerVector target;
    target.SetName("copy");
    target.ImportLayer(&source, GisMaxExtent(), false, {}, gisShapeTypeNone);
    EXPECT_EQ(target.GetLastUid(), 250);
    EXPECT_EQ(viewer.busyTexts, std::vector<std::string>{"Saving \"copy\""});
    EXPECT_EQ(viewer.busyPositions, kEvery100th);
    EXPECT_EQ(viewer.busyEnd, 250);
    EXPECT_EQ(viewer.releases, 1);

    // An abort stops the walk after the shape that was reported.
    viewer.busyPositions.clear();
    viewer.abortAfter = 1;
    TGIS_LayerVector partial;
    source.ExportLayer(&partial, GisMaxExtent(), false, {}, gisShapeTypeNone);
    EXPECT_EQ(partial.GetLastUid(), 101);
    EXPECT_EQ(viewer.releases, 2);

    BreakingLayer broken;
    broken.Viewer = &viewer;
    broken.Open();
    AddPoints(broken, 250);
    broken.Scope = "GIS_UID > 0";
    // Aborting is turned off again; a stop at shape 101 would end the walk before the throwing
    // move.
    viewer.abortAfter = -1;
    TGIS_LayerVector failed;
    EXPECT_THROW(failed.ImportLayer(&broken, GisMaxExtent(), false, {}, gisShapeTypeNone), std::runtime_error);
    // The count runs on over all three imports, so 3 means the one that threw released the viewer
    // too.
    EXPECT_EQ(viewer.releases, 3);
    EXPECT_FALSE(viewer.IsBusy());
    EXPECT_EQ(broken.Scope, "GIS_UID > 0");
    source.Viewer = nullptr;
    broken.Viewer = nullptr;
}
