#pragma once
// Little-endian TIFF writer with GeoTIFF placement: uncompressed rows go
// straight to their place; LZW data is written chunk by chunk as tiles arrive.
#include "viewer/file_pixel.h"

#include <QFile>

#include <memory>

class TGIS_LzwEncoder;

class TGIS_FileTIFF : public TGIS_FilePixel {
public:
    TGIS_FileTIFF();
    ~TGIS_FileTIFF() override;

    void PrepareCapabilities() override;
    void Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                int subFormat, int resolution) override;
    // `offset` is the tile's x position and `count` the tile row's width,
    // both in pixels.
    int WriteLine(const std::uint8_t* buffer, int row, int offset, int count) override;
    void WriteTile(int x, int y, const QImage& tile) override;
    void Close() override;

private:
    QImage toPixelFormat(const QImage& tile) const;
    void writeAt(std::int64_t position, const void* data, std::int64_t size);
    std::int64_t append(const void* data, std::int64_t size);
    void compressChunk(int index, const QImage& rows, int rowCount, int pixelWidth);
    void fillMissingChunks();
    void writeDirectory();

    QFile file_;
    bool lzw_ = false;
    std::int64_t bytesPerRow_ = 0;
    std::vector<QRgb> palette_;
    int tileW_ = 0;
    int tileH_ = 0;
    int tilesAcross_ = 0;
    int tilesDown_ = 0;
    bool tiled_ = false;
    std::vector<std::uint32_t> chunkOffsets_;
    std::vector<std::uint32_t> chunkCounts_;
    std::vector<bool> chunkWritten_;
    // One tile row over several columns: the tiles are gathered into one strip.
    QImage strip_;
    int stripPixels_ = 0;
    std::unique_ptr<TGIS_LzwEncoder> encoder_;
    std::vector<std::uint8_t> row_;
};
