#include "viewer/file_pixel.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

int TGIS_FilePixel::WriteLine(const std::uint8_t*, int, int, int) { return 0; }

void TGIS_FilePixel::PrepareCapabilities()
{
    Capabilities.clear();
    Capability = nullptr;
}

void TGIS_FilePixel::Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                            int subFormat, int resolution)
{
    if (width <= 0 || height <= 0)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    Path = path;
    Extent = extent;
    Width = width;
    Height = height;
    TileWidth = std::min(1024, width);
    TileHeight = TileWidth;
    CompressionLevel = std::clamp(compression, 0, 100);
    Resolution = std::max(10, resolution);
    PixelFormat = 6;
    PrepareCapabilities();
    for (const auto& capability : Capabilities) {
        if (capability.SubFormat == subFormat) {
            Capability = &capability;
            return;
        }
    }
    throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
}

void TGIS_FilePixel::WriteTile(int x, int y, const QImage& tile)
{
    const int width = std::min(tile.width(), Width - x);
    const int height = std::min(tile.height(), Height - y);
    if (width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    // The file rows are blue-green-red, as a BMP stores them.
    const QImage rows = tile.convertToFormat(QImage::Format_BGR888);
    for (int r = 0; r < height; ++r)
        WriteLine(rows.constScanLine(r), y + r, x * 3, width * 3);
}

void TGIS_FilePixel::Finish() {}

namespace {
// Replaced whole, but not synced to the disk: the image beside them is not
// either, and they are written again with it. Syncing cost more than
// drawing a small picture (eight syncs for a JPEG's two world files and
// their tables; a print page of 400 maps spent most of its time there).
void WriteSideFile(const std::string& path, const std::string& text)
{
    if (!ReplaceFileSafely(path, text, nullptr, false))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, errno);
}
} // namespace

void TGIS_FilePixel::WriteWorldFile(const TGIS_Extent& extent, const std::string& extension)
{
    const double sx = (extent.XMax - extent.XMin) / Width;
    const double sy = (extent.YMax - extent.YMin) / Height;
    std::filesystem::path base(Path);
    std::filesystem::path world = base;
    world.replace_extension(extension);
    const std::string worldText = GisFloatToStr(sx) + "\r\n0\r\n0\r\n" + GisFloatToStr(-sy) + "\r\n" +
                                  GisFloatToStr(extent.XMin + sx / 2) + "\r\n" + GisFloatToStr(extent.YMax - sy / 2) +
                                  "\r\n";
    WriteSideFile(world.string(), worldText);

    // The reference points are the image's corners: pixel (0, 0) is the top
    // left corner of the extent, (w, h) its bottom right corner.
    auto point = [](double x, double y, int col, int row, const char* label) {
        return "  (" + GisFloatToStr(x) + "," + GisFloatToStr(y) + ") (" + std::to_string(col) + "," +
               std::to_string(row) + ") Label \"" + label + "\"";
    };
    std::filesystem::path table = base;
    table.replace_extension(".tab");
    const std::string tableText =
        "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\n"
        "Definition Table\r\n  File \"" +
        base.filename().string() + "\"\r\n  Type \"RASTER\"\r\n" + point(Extent.XMin, Extent.YMax, 0, 0, "Pt1") +
        ",\r\n" + point(Extent.XMax, Extent.YMax, Width, 0, "Pt2") + ",\r\n" +
        point(Extent.XMax, Extent.YMin, Width, Height, "Pt3") + "\r\n  CoordSys Earth Projection 0, 0";
    WriteSideFile(table.string(), tableText);
}
