#pragma once
// JPEG writer: tiles are drawn onto an image of the whole size, which is
// encoded when the writer is closed.
#include "viewer/file_pixel.h"

class TGIS_FileJPEG : public TGIS_FilePixel {
public:
    TGIS_FileJPEG() = default;
    ~TGIS_FileJPEG() override;

    void PrepareCapabilities() override;
    void Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                int subFormat, int resolution) override;
    void WriteTile(int x, int y, const QImage& tile) override;
    void Close() override;

    int Quality() const;

private:
    QImage canvas_;
};
