#pragma once
// An image viewer with one in-memory layer, so that drawing tests can probe
// pixels without a window.
#include <string>

#include "tests/kernel/drawing_fixture.h"
#include "harness/image_viewer.h"
#include "kernel/params.h"
#include "vector/layer_vector.h"

namespace drawingtest {

using harness::ImageViewer;

// An in-memory layer of any shape kind in a 100 x 100 image showing the map
// (0, 0) - (100, 100), one unit a pixel: map (x, y) lands on pixel
// (x, 100 - y). Sections are set after Show, which opens the layer (and so
// reads its configuration into them).
struct LayerScene {
    ImageViewer viewer{100, 100};
    TGIS_LayerVector layer;

    explicit LayerScene(const std::string& name)
    {
        EnsureGui();
        layer.SupportedShapeTypes = 0xFF;
        layer.SetName(name);
    }
    void Show()
    {
        layer.SetExtent(GisExtent(0, 0, 100, 100));
        viewer.AddLayer(&layer);
        viewer.Show(GisExtent(0, 0, 100, 100));
    }
    unsigned At(int x, int y) const { return Pixel(viewer.Picture(), x, y); }
};

} // namespace drawingtest
