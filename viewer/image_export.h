#pragma once
// What the export of a map view into an image file needs besides the paint
// itself: the image size, the map extent that fills it, the writer chosen by
// the file's name, the checks made before anything is drawn, and the tiles
// that a large image is painted in.
#include <QRect>

#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "viewer/file_pixel.h"

// Writers that keep the whole image in memory until they encode it may use
// at most this much for it.
inline constexpr long long GIS_EXPORT_MEMORY_CAP = 1LL << 30;

// A width and height of 0 give an image 1024 pixels high; a zero side follows
// the other in the extent's proportions (to the nearest pixel).
void GisExportImageSize(const TGIS_Extent& extent, int& width, int& height);

// The map extent drawn into a width × height image: the extent's centre at the
// image's centre, the zoom that fits the extent with one pixel to spare on
// each side. Returns the zoom (pixels per map unit).
double GisExportFitExtent(const TGIS_Extent& extent, int width, int height, TGIS_Extent& fitted);

// Refuses an extent without a positive, finite width and height (0110) and an
// image that is not positive or larger than any writer can take or than the
// memory cap allows for writers that hold the whole image (0130).
void GisValidateExport(const TGIS_Extent& extent, int width, int height, bool wholeImageInMemory);

// A store of pixels that is not an image file (a raster store in a database);
// it is offered every export file name that no image writer recognises.
class TGIS_PixelStoreFactory {
public:
    virtual ~TGIS_PixelStoreFactory() = default;
    virtual bool CanOpen(const std::string& path) = 0;
    virtual std::unique_ptr<TGIS_FilePixel> CreateWriter(const std::string& path) = 0;
};
// Stores are asked in the order of registration; not owned.
void GisRegisterPixelStore(TGIS_PixelStoreFactory* factory);
void GisUnregisterPixelStore(TGIS_PixelStoreFactory* factory);

// The writer for the file by its extension (".bmp", ".tif", ".png", ".jpg",
// in any letter case), else the first pixel store that accepts the name;
// raises 0036 with the file name when nothing does. Not yet created.
std::unique_ptr<TGIS_FilePixel> GisCreateImageWriter(const std::string& path);
// Whether the writer keeps the whole image in memory until it is closed.
bool GisWriterHoldsImage(const TGIS_FilePixel& writer);

// Tiles of tileWidth × tileHeight over the page, row by row from the top;
// the last column and row reach past the page where it does not divide.
std::vector<QRect> GisPaintTiles(const QRect& page, int tileWidth, int tileHeight);
