#pragma once
// Base of the raster writers that turn rendered tiles into an image file,
// with the world file and raster table that place the image on a map again.
#include "kernel/gis_types.h"
#include "kernel/pixel_capabilities.h"

#include "layer/busy_event.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class TGIS_FilePixel {
public:
    // Plain creation: no file yet, tile sizes 0, the writer's capabilities.
    TGIS_FilePixel() = default;
    virtual ~TGIS_FilePixel() = default;
    TGIS_FilePixel(const TGIS_FilePixel&) = delete;
    TGIS_FilePixel& operator=(const TGIS_FilePixel&) = delete;

    std::string Path;
    int Width = 0;
    int Height = 0;
    int TileWidth = 0;
    int TileHeight = 0;
    TGIS_Extent Extent;
    int CompressionLevel = 0;
    int Resolution = 0;
    int PixelFormat = 6;
    std::vector<TGIS_PixelCapabilities> Capabilities;
    TGIS_BusyEvent OnBusy;
    const TGIS_PixelCapabilities* Capability = nullptr;

    // Writes `count` bytes of image row `row` starting at byte `offset`;
    // returns the bytes written.
    virtual int WriteLine(const std::uint8_t* buffer, int row, int offset, int count);
    virtual void PrepareCapabilities();
    // Raises 0120 when no capability has `subFormat`.
    virtual void Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                        int subFormat, int resolution);
    // Stores a rendered tile whose top-left pixel is (x, y).
    virtual void WriteTile(int x, int y, const QImage& tile);
    virtual void Finish();
    // Completes the file; the writers that write at the end do it here. Safe
    // to call more than once. The destructors call it and swallow its errors,
    // so callers that must know of a failure call it themselves.
    virtual void Close() {}

    void WriteWorldFile(const TGIS_Extent& extent, const std::string& extension);
};
