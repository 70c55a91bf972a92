/*
 * Prepares the export of a map to an image: it completes the pixel size, fits the extent to it,
 * refuses unusable sizes, picks the writer for a path and cuts the page into tiles. The size and
 * tile functions work on their arguments alone. The choice of writer also depends on a
 * process-wide list of pixel stores, which is reached under one lock.
 */
#include "viewer/image_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "viewer/image_writer_bmp.h"
#include "viewer/image_writer_jpeg.h"
#include "viewer/image_writer_png.h"
#include "viewer/image_writer_tiff.h"
#include "viewer/pixel_store_odbc.h"

// A zero side is derived from the other by the extent's ratio. With an extent of 200 by 100 and
// both sides zero, height becomes 1024 and width 2048; two given sides stay as they are. The clamp
// comes before the cast because converting an out-of-range double to int is undefined.
void GisExportImageSize(const TGIS_Extent& extent, int& width, int& height)
{
    if (width == 0 && height == 0)
        height = 1024;
    const double w = extent.XMax - extent.XMin;
    const double h = extent.YMax - extent.YMin;
    // A ratio that cannot be taken leaves the zero for the validation to refuse.
    if (width == 0 && h > 0)
        width = static_cast<int>(std::clamp(std::nearbyint(w / h * height), 0.0, 2147483647.0));
    else if (height == 0 && w > 0)
        height = static_cast<int>(std::clamp(std::nearbyint(h / w * width), 0.0, 2147483647.0));
}

// The smaller scale wins, so the whole extent fits with a pixel free on each side. For 100 by 50
// units on 202 by 202 pixels the scales are 2 and 4; 2 is taken and the fitted extent is 101 by
// 101 units about the same centre. An extent flat in one direction is scaled by the other.
double GisExportFitExtent(const TGIS_Extent& extent, int width, int height, TGIS_Extent& fitted)
{
    const double w = extent.XMax - extent.XMin;
    const double h = extent.YMax - extent.YMin;
    double zoom = 0;
    if (w != 0)
        zoom = (width - 2) / w;
    if (h != 0) {
        const double zy = (height - 2) / h;
        zoom = w != 0 ? std::min(zoom, zy) : zy;
    }
    GisAssert(zoom > 0);
    const TGIS_Point centre = GisExtentCenter(extent);
    const double halfW = width / zoom / 2;
    const double halfH = height / zoom / 2;
    fitted = GisExtent(centre.X - halfW, centre.Y - halfH, centre.X + halfW, centre.Y + halfH);
    return zoom;
}

void GisValidateExport(const TGIS_Extent& extent, int width, int height, bool wholeImageInMemory)
{
    const double w = extent.XMax - extent.XMin;
    const double h = extent.YMax - extent.YMin;
    if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0))
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "extent", 0);
    // The map is fitted with a pixel to spare on each side.
    if (width < 3)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "width", width);
    if (height < 3)
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "height", height);
    // Counted as four bytes a pixel in 64 bits: 40000 by 40000 pixels need 6.4 billion bytes,
    // which would overflow an int.
    if (wholeImageInMemory && static_cast<long long>(width) * height * 4 > GIS_EXPORT_MEMORY_CAP)
        throw EGIS_Exception(GIS_RS_ERR_IMAGETOBIG, "", 0);
}

namespace {

std::mutex& StoresLock()
{
    static std::mutex lock;
    return lock;
}

// The database stores are there from the start, ADO before dbExpress.
std::vector<TGIS_PixelStoreFactory*>& Stores()
{
    static std::vector<TGIS_PixelStoreFactory*> stores = GisDatabasePixelStores();
    return stores;
}

} // namespace

// A null or already listed factory is ignored. The list keeps bare pointers, so a factory must
// stay alive while it is registered.
void GisRegisterPixelStore(TGIS_PixelStoreFactory* factory)
{
    std::lock_guard guard(StoresLock());
    auto& stores = Stores();
    if (factory && std::find(stores.begin(), stores.end(), factory) == stores.end())
        stores.push_back(factory);
}

void GisUnregisterPixelStore(TGIS_PixelStoreFactory* factory)
{
    std::lock_guard guard(StoresLock());
    auto& stores = Stores();
    stores.erase(std::remove(stores.begin(), stores.end(), factory), stores.end());
}

std::unique_ptr<TGIS_FilePixel> GisCreateImageWriter(const std::string& path)
{
    const std::string extension = AsciiLower(std::filesystem::path(path).extension().string());
    if (extension == ".bmp")
        return std::make_unique<TGIS_FileBMP>();
    if (extension == ".tif")
        return std::make_unique<TGIS_FileTIFF>();
    if (extension == ".png")
        return std::make_unique<TGIS_FilePNG>();
    if (extension == ".jpg")
        return std::make_unique<TGIS_FileJPEG>();
    // The list is copied so that the factories run without the lock; one that registers a store
    // from CanOpen would otherwise block on it. The first store that accepts the path wins.
    std::vector<TGIS_PixelStoreFactory*> stores;
    {
        std::lock_guard guard(StoresLock());
        stores = Stores();
    }
    for (auto* store : stores)
        if (store->CanOpen(path))
            return store->CreateWriter(path);
    throw EGIS_Exception(GIS_RS_ERR_FILEEXTENSION, path, 0);
}

bool GisWriterHoldsImage(const TGIS_FilePixel& writer)
{
    return dynamic_cast<const TGIS_FilePNG*>(&writer) || dynamic_cast<const TGIS_FileJPEG*>(&writer);
}

std::vector<QRect> GisPaintTiles(const QRect& page, int tileWidth, int tileHeight)
{
    std::vector<QRect> tiles;
    if (page.width() <= 0 || page.height() <= 0 || tileWidth <= 0 || tileHeight <= 0)
        return tiles;
    // Rounds up: a page 2500 wide with tiles of 1024 gives 2499 / 1024 + 1 = 3 columns. Tiles run
    // row by row and keep their full size, so the last ones may reach past the page.
    const int rows = (page.height() - 1) / tileHeight + 1;
    const int columns = (page.width() - 1) / tileWidth + 1;
    tiles.reserve(static_cast<std::size_t>(rows) * columns);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            tiles.emplace_back(page.left() + column * tileWidth, page.top() + row * tileHeight, tileWidth, tileHeight);
    return tiles;
}
