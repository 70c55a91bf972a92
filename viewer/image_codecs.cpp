/*
 * Encodes images as JPEG through libjpeg and as PNG through libpng, into a named file or a byte
 * array. Both encoders write to a C stream, so the file and memory forms differ only in the stream
 * that ToFile or ToMemory opens and in how the result is handed back. Library errors arrive as
 * long jumps, end inside the encoder as a false result, and reach the caller as false or as an
 * empty array. PNG input should already be in one of the three formats GisPngImage produces.
 */
#include "viewer/image_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// The manager must stay the first member: libjpeg hands back only a pointer to it, and OnJpegError
// casts that pointer to the whole record to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// libjpeg's default error handler ends the process; ours jumps back here.
// Nothing with a destructor may live between the setjmp and its end.
bool EncodeJpeg(std::FILE* out, const QImage& image, int quality, bool grey)
{
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation itself
    // fails.
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // Volatile, because a plain local changed after setjmp has no defined value once a long jump
    // returns here.
    volatile bool ok = false;
    if (setjmp(error.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = static_cast<JDIMENSION>(image.width());
        info.image_height = static_cast<JDIMENSION>(image.height());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; the grey and quality
        // settings follow because this call would overwrite them.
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
    // Reached after success and after a jump alike, so the compressor's memory is released on both
    // paths.
    jpeg_destroy_compress(&info);
    return ok;
}

// libpng reports errors by long jumps; nothing with a destructor may live
// between the setjmp and the end of the encoding, so the palette and the
// rows are made by the caller, outside this frame.
[[gnu::noinline]] bool WritePng(std::FILE* out, const QImage& image, int level, int colourType, int depth,
                                const std::vector<png_color>& palette, const std::vector<png_const_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    // The jump buffer lives inside png, so it can be set only once both structures exist. A later
    // libpng error returns here with a non-zero value and falls through to the cleanup with ok
    // still false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_compression_level(png, level);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
                     depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_write_info(png, info);
        png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(rows.size()));
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool EncodePng(std::FILE* out, const QImage& image, int level)
{
    const int colourType = image.format() == QImage::Format_RGB888 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE;
    const int depth = image.format() == QImage::Format_Mono ? 1 : 8;
    std::vector<png_color> palette;
    for (QRgb c : image.colorTable())
        palette.push_back(
            {static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)), static_cast<png_byte>(qBlue(c))});
    // The rows point into the image's own scan lines, so the image must outlive the WritePng call.
    // Separate pointers also step over the padding QImage may put at the end of a line.
    std::vector<png_const_bytep> rows(image.height());
    for (int r = 0; r < image.height(); ++r)
        rows[r] = image.constScanLine(r);
    return WritePng(out, image, level, colourType, depth, palette, rows);
}

// Runs an encoder into a file, closing it whatever happens.
template <class Encode>
bool ToFile(const std::string& path, Encode encode)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = encode(out);
    // Buffered bytes may be written only at this point, so a full disk can show up here after the
    // encoder has reported success.
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

template <class Encode>
QByteArray ToMemory(Encode encode)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (!out)
        return {};
    const bool ok = encode(out);
    // The stream settles buffer and size when it is closed, so closing comes before the copy. The
    // block belongs to this function and is freed on failure too.
    const bool closed = std::fclose(out) == 0;
    QByteArray bytes;
    if (ok && closed)
        bytes = QByteArray(buffer, static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

} // namespace

QImage GisPngImage(const QImage& source, int pixelFormat)
{
    // Black is index 0 and white index 1 in the two-colour case; EncodePng later copies the
    // image's colour table into the PNG palette.
    switch (pixelFormat) {
    case 1:
        return source.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, Qt::ThresholdDither);
    case 3: return source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    default: return source.convertToFormat(QImage::Format_RGB888);
    }
}

bool GisWriteJpegFile(const std::string& path, const QImage& rgb888, int quality, bool grey)
{
    return ToFile(path, [&](std::FILE* out) { return EncodeJpeg(out, rgb888, quality, grey); });
}

bool GisWritePngFile(const std::string& path, const QImage& image, int zlibLevel)
{
    return ToFile(path, [&](std::FILE* out) { return EncodePng(out, image, zlibLevel); });
}

QByteArray GisJpegBytes(const QImage& rgb888, int quality, bool grey)
{
    return ToMemory([&](std::FILE* out) { return EncodeJpeg(out, rgb888, quality, grey); });
}

QByteArray GisPngBytes(const QImage& image, int zlibLevel)
{
    return ToMemory([&](std::FILE* out) { return EncodePng(out, image, zlibLevel); });
}
