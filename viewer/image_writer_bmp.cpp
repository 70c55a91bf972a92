/*
 * Builds the file in place: Create writes a 54-byte header and sizes the file for the whole image,
 * after which WriteLine can put down pieces of rows in whatever order they come. Rows are numbered
 * from the top, while the file stores the bottom row first. Close flushes, so that a write failure
 * held back by buffering is still reported.
 */
#include "viewer/image_writer_bmp.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"

#include <cstring>
#include <limits>

namespace {
// Writes the low size bytes of value, lowest first, whatever the machine's byte order; 54 in 4
// bytes becomes 54, 0, 0, 0.
void PutLE(std::uint8_t* at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

void TGIS_FileBMP::PrepareCapabilities()
{
    TGIS_FilePixel::PrepareCapabilities();
    Capabilities.emplace_back(6, 0, 0, 0);
}

void TGIS_FileBMP::Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                          int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    if (Capability->PixelFormat != 6)
        throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    PixelFormat = 6;
    // Rows are padded to a multiple of 4 bytes, so 5 pixels make 15 bytes of colour and take 16.
    rowSize_ = (static_cast<std::int64_t>(width) * 3 + 3) / 4 * 4;
    const std::int64_t imageSize = rowSize_ * height;
    // The header holds the file size in 32 bits.
    if (imageSize + 54 > std::numeric_limits<std::uint32_t>::max())
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);

    std::uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLE(header + 2, static_cast<std::uint32_t>(54 + imageSize), 4);
    PutLE(header + 10, 54, 4);
    PutLE(header + 14, 40, 4);
    PutLE(header + 18, static_cast<std::uint32_t>(width), 4);
    // A positive height tells readers that rows run from the bottom up, which has to match
    // WriteLine.
    PutLE(header + 22, static_cast<std::uint32_t>(height), 4);
    PutLE(header + 26, 1, 2);
    PutLE(header + 28, 24, 2);
    PutLE(header + 34, static_cast<std::uint32_t>(imageSize), 4);

    file_.setFileName(QString::fromStdString(path));
    // Rows not written (an interrupted export) stay black, and the padding
    // at the end of each row is zero.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file_.write(reinterpret_cast<const char*>(header), 54) != 54 || !file_.resize(54 + imageSize))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);
    WriteWorldFile(Extent, ".BPW");
}

int TGIS_FileBMP::WriteLine(const std::uint8_t* buffer, int row, int offset, int count)
{
    // offset and count are bytes here, and a piece may not run over into the next row.
    if (row < 0 || row >= Height || offset < 0 || count < 0 || offset + static_cast<std::int64_t>(count) > rowSize_)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
    // With 10 rows of 16 bytes, row 0 starts at 198 and row 9 at 54, right after the header.
    const std::int64_t at = 54 + rowSize_ * Height + offset - (row + 1LL) * rowSize_;
    if (!file_.isOpen() || !file_.seek(at) || file_.write(reinterpret_cast<const char*>(buffer), count) != count)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
    return count;
}

void TGIS_FileBMP::Close()
{
    if (file_.isOpen()) {
        const bool flushed = file_.flush();
        file_.close();
        if (!flushed)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
    }
}
