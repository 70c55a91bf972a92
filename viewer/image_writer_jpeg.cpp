#include "viewer/image_writer_jpeg.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"

#include <QPainter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// libjpeg's default error handler ends the process; ours jumps back here.
// Nothing with a destructor may live between the setjmp and its end.
bool EncodeJpeg(const std::string& path, const QImage& image, int quality, bool grey)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    volatile bool ok = false;
    if (setjmp(error.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = static_cast<JDIMENSION>(image.width());
        info.image_height = static_cast<JDIMENSION>(image.height());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        // The encoder turns colour into grey with the luma weights of JPEG.
        if (grey)
            jpeg_set_colorspace(&info, JCS_GRAYSCALE);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        ok = true;
    }
    jpeg_destroy_compress(&info);
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

} // namespace

TGIS_FileJPEG::~TGIS_FileJPEG()
{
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

void TGIS_FileJPEG::Create(const std::string& path, const TGIS_Extent& extent, int width,
                           int height, int compression, int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    PixelFormat = Capability->PixelFormat;
    if (PixelFormat != 3 && PixelFormat != 6)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    // JPEG sizes are 16-bit.
    if (width > 65500 || height > 65500)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    canvas_ = QImage(width, height, QImage::Format_RGB32);
    if (canvas_.isNull())
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);
    canvas_.fill(Qt::black);
    WriteWorldFile(Extent, ".JFW");
    WriteWorldFile(Extent, ".JGW");
}

int TGIS_FileJPEG::Quality() const
{
    return std::max(1, CompressionLevel);
}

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
    canvas_ = QImage();
    if (!EncodeJpeg(Path, image, Quality(), grey))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
}
