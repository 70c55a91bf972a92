/*
 * Declares a writer that holds no pixels of its own: between calls it keeps just the open file and
 * the row length.
 */
#pragma once
// 24-bit uncompressed BMP writer; rows go straight to the file.
#include "viewer/file_pixel.h"

#include <QFile>

class TGIS_FileBMP : public TGIS_FilePixel {
public:
    TGIS_FileBMP() = default;
    ~TGIS_FileBMP() override = default;

    void PrepareCapabilities() override;
    void Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                int subFormat, int resolution) override;
    int WriteLine(const std::uint8_t* buffer, int row, int offset, int count) override;
    void Close() override;

private:
    QFile file_;
    // Bytes per row in the file, padding included.
    std::int64_t rowSize_ = 0;
};
