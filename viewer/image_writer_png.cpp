/*
 * Gathers tiles on a full-size canvas and compresses them when closed. Create must come first,
 * since tiles that arrive without a canvas are dropped. The canvas is 32-bit whatever the pixel
 * format, and Close passes that format on for the whole image at once.
 */
#include "viewer/image_writer_png.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "viewer/image_codecs.h"

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

TGIS_FilePNG::~TGIS_FilePNG()
{
    try {
        Close();
    } catch (...) {
    }
}

void TGIS_FilePNG::PrepareCapabilities()
{
    TGIS_FilePixel::PrepareCapabilities();
    Capabilities.emplace_back(3, 0, 0, 2);
    Capabilities.emplace_back(6, 0, 1, 2);
    Capabilities.emplace_back(1, 0, 2, 2);
}

void TGIS_FilePNG::Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                          int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    PixelFormat = Capability->PixelFormat;
    if (PixelFormat != 1 && PixelFormat != 3 && PixelFormat != 6)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    canvas_ = QImage(width, height, QImage::Format_RGB32);
    // A canvas the memory cannot hold is no fault of the file.
    if (canvas_.isNull())
        throw std::bad_alloc();
    canvas_.fill(Qt::black);
    WriteWorldFile(Extent, ".PGW");
}

// Runs the other way from zlib's scale: 100 gives 0, 75 gives 25 / 10 = 2, and levels up to 10
// give the maximum of 9.
int TGIS_FilePNG::ZlibLevel() const { return std::min(std::max(100 - CompressionLevel, 0), 90) / 10; }

void TGIS_FilePNG::WriteTile(int x, int y, const QImage& tile)
{
    if (canvas_.isNull())
        return;
    QPainter painter(&canvas_);
    painter.drawImage(x, y, tile);
}

void TGIS_FilePNG::Close()
{
    if (canvas_.isNull())
        return;
    const QImage image = GisPngImage(canvas_, PixelFormat);
    // With the canvas cleared first, the destructor does not try the file again if the write below
    // fails.
    canvas_ = QImage();
    if (!GisWritePngFile(Path, image, ZlibLevel()))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, errno);
}
