/*
 * Collects the image on a canvas in memory and encodes it once, at Close. Create allocates the
 * canvas and writes the world files, and WriteTile then paints onto it in whatever order the tiles
 * come. A null canvas means that nothing is open, and WriteTile and Close then do nothing.
 */
#include "viewer/image_writer_jpeg.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "viewer/image_codecs.h"

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

TGIS_FileJPEG::~TGIS_FileJPEG()
{
    // An exception leaving a destructor would end the program, so a failure of this late write is
    // dropped.
    try {
        Close();
    } catch (...) {
    }
}

void TGIS_FileJPEG::PrepareCapabilities()
{
    TGIS_FilePixel::PrepareCapabilities();
    Capabilities.emplace_back(6, 0, 0, 1);
    Capabilities.emplace_back(3, 1, 1, 1);
}

void TGIS_FileJPEG::Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                           int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    PixelFormat = Capability->PixelFormat;
    if (PixelFormat != 3 && PixelFormat != 6)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    // JPEG sizes are 16-bit.
    if (width > 65500 || height > 65500)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    canvas_ = QImage(width, height, QImage::Format_RGB32);
    // A canvas the memory cannot hold is no fault of the file.
    if (canvas_.isNull())
        throw std::bad_alloc();
    canvas_.fill(Qt::black);
    WriteWorldFile(Extent, ".JFW");
    WriteWorldFile(Extent, ".JGW");
}

// Level 0 becomes quality 1; positive levels pass unchanged.
int TGIS_FileJPEG::Quality() const { return std::max(1, CompressionLevel); }

void TGIS_FileJPEG::WriteTile(int x, int y, const QImage& tile)
{
    if (canvas_.isNull())
        return;
    QPainter painter(&canvas_);
    painter.drawImage(x, y, tile);
}

void TGIS_FileJPEG::Close()
{
    if (canvas_.isNull())
        return;
    const bool grey = Capability && Capability->CompressionOption == 1;
    const QImage image = canvas_.convertToFormat(QImage::Format_RGB888);
    // Emptied before encoding, which releases the canvas and keeps the destructor from writing
    // again after a failure.
    canvas_ = QImage();
    if (!GisWriteJpegFile(Path, image, Quality(), grey))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, errno);
}
