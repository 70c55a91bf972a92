#include "viewer/image_writer_png.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"

#include <QPainter>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// libpng reports errors by long jumps; nothing with a destructor may live
// between the setjmp and the end of the encoding.
bool EncodePng(const std::string& path, const QImage& image, int level)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const int colourType = image.format() == QImage::Format_RGB888 ? PNG_COLOR_TYPE_RGB
                                                                   : PNG_COLOR_TYPE_PALETTE;
    const int depth = image.format() == QImage::Format_Mono ? 1 : 8;
    std::vector<png_color> palette;
    for (QRgb c : image.colorTable())
        palette.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                           static_cast<png_byte>(qBlue(c))});
    std::vector<png_const_bytep> rows(image.height());
    for (int r = 0; r < image.height(); ++r)
        rows[r] = image.constScanLine(r);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_compression_level(png, level);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                     static_cast<png_uint_32>(image.height()), depth, colourType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_write_info(png, info);
        png_write_rows(png, const_cast<png_bytepp>(rows.data()),
                       static_cast<png_uint_32>(rows.size()));
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

} // namespace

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

void TGIS_FilePNG::Create(const std::string& path, const TGIS_Extent& extent, int width,
                          int height, int compression, int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    PixelFormat = Capability->PixelFormat;
    if (PixelFormat != 1 && PixelFormat != 3 && PixelFormat != 6)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    canvas_ = QImage(width, height, QImage::Format_RGB32);
    if (canvas_.isNull())
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);
    canvas_.fill(Qt::black);
    WriteWorldFile(Extent, ".PGW");
}

int TGIS_FilePNG::ZlibLevel() const
{
    return std::min(std::max(100 - CompressionLevel, 0), 90) / 10;
}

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
    QImage image;
    switch (PixelFormat) {
    case 1:
        image = canvas_.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                        Qt::ThresholdDither);
        break;
    case 3:
        image = canvas_.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        break;
    default:
        image = canvas_.convertToFormat(QImage::Format_RGB888);
    }
    canvas_ = QImage();
    if (!EncodePng(Path, image, ZlibLevel()))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
}
