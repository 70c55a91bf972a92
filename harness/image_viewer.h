#pragma once
// Helpers that both the tests and the benchmarks build on; nothing here is
// part of the program.
//
// A viewer that paints its screen target into an image of a fixed size, so
// that drawing can be probed and timed without a window.
#include <QImage>

#include <memory>

#include "kernel/gdi.h"
#include "viewer/viewer.h"

namespace harness {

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

} // namespace harness
