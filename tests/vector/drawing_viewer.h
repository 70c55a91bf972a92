#pragma once
// A viewer that paints its screen target into an image of a fixed size, so
// that drawing tests can probe pixels without a window.
#include <QImage>

#include <memory>

#include "tests/kernel/drawing_fixture.h"
#include "kernel/gdi.h"
#include "kernel/params.h"
#include "vector/layer_vector.h"
#include "viewer/viewer.h"

namespace drawingtest {

class ImageViewer : public TGIS_Viewer {
public:
    ImageViewer(int width, int height) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        SetClientSize(width, height);
        screenGDI_ = std::make_unique<TGIS_GDI>(&image);
        paintTarget_ = gisPaintTargetScreen;
        // Views beyond the map's extent are shown as asked, not pulled back.
        SetRestrictedDrag(false);
    }
    ~ImageViewer() override
    {
        ClearLayers();
        // The context paints on our image, which goes before the base.
        screenGDI_.reset();
    }

    // Shows exactly this map extent on the image (one map unit per pixel
    // for an extent as large as the image).
    void Show(const TGIS_Extent& extent) { SetVisibleExtent(extent); }
    // The raster engine writes straight into the image, so its pixels can
    // be read while the context keeps painting on it.
    const QImage& Picture() const { return image; }
    void Clear() { screenGDI_->GetCanvas()->fillRect(image.rect(), Qt::white); }
    void SetPainting(bool on) { paintCount_ = on ? 1 : 0; }

    QImage image;
};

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
