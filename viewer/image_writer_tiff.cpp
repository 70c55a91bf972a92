/*
 * Writes a TIFF whose directory comes after the pixels. Create lays down a 38-byte head and
 * chooses row size and palette, WriteTile converts tiles and passes them on, and Close fills gaps,
 * appends the directory and points the head at it. Uncompressed rows have a fixed place in one
 * strip that covers the whole image. LZW data is appended as it comes, so the chunk vectors
 * remember where each piece lies until the directory is written.
 */
#include "viewer/image_writer_tiff.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "platform/scope_guard.h"
#include "viewer/lzw_encoder.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The head is 8 bytes of file header, two resolution fractions of 8 bytes, three 16-bit sample
// sizes and 8 characters: 8 + 16 + 6 + 8 = 38. writeDirectory refers to the places 8, 16, 24 and
// 30 inside it, so both must change together.
constexpr std::int64_t kDataStart = 38;
constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2, kDouble = 12 };

// value holds the data itself if it fits into 4 bytes, otherwise its position in the file. A
// 16-bit value written by Put32 lands in the first two bytes, where a little-endian TIFF expects
// it.
struct DirEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutDouble(std::vector<std::uint8_t>& out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Index 0 is black in both palettes, so zero bytes in the file read as black. Other formats get an
// empty palette, and writeDirectory then leaves out the colour map.
std::vector<QRgb> PaletteFor(int pixelFormat)
{
    std::vector<QRgb> palette;
    if (pixelFormat == 2) {
        // The sixteen colours of the standard VGA palette.
        static const QRgb vga[16] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                                     qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                                     qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                                     qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
        palette.assign(vga, vga + 16);
    } else if (pixelFormat == 3) {
        // A 6x6x6 colour cube and 40 further grey levels.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(qRgb(r * 51, g * 51, b * 51));
        // 216 cube colours and 40 greys, from 6 to 240 in steps of 6, make up the 256 entries of
        // an 8-bit palette.
        for (int i = 0; i < 40; ++i) {
            const int level = 6 + i * 6;
            palette.push_back(qRgb(level, level, level));
        }
    }
    return palette;
}

} // namespace

// Defined here because the unique_ptr member needs the complete TGIS_LzwEncoder, which the header
// only declares.
TGIS_FileTIFF::TGIS_FileTIFF() = default;

TGIS_FileTIFF::~TGIS_FileTIFF()
{
    try {
        Close();
    } catch (...) {
    }
}

void TGIS_FileTIFF::PrepareCapabilities()
{
    TGIS_FilePixel::PrepareCapabilities();
    // The same four pixel formats appear twice, plain and with compression 6, which Create takes
    // as LZW.
    Capabilities.emplace_back(6, 0, 0, 0);
    Capabilities.emplace_back(3, 0, 1, 0);
    Capabilities.emplace_back(2, 0, 2, 0);
    Capabilities.emplace_back(1, 0, 3, 0);
    Capabilities.emplace_back(6, 0, 100, 6);
    Capabilities.emplace_back(3, 0, 101, 6);
    Capabilities.emplace_back(2, 0, 102, 6);
    Capabilities.emplace_back(1, 0, 103, 6);
}

void TGIS_FileTIFF::Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                           int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    PixelFormat = Capability->PixelFormat;
    lzw_ = Capability->Compression == 6;
    // Rows fill whole bytes: 10 pixels take 2 bytes in format 1, 5 in format 2, 10 in format 3 and
    // 30 in format 6.
    switch (PixelFormat) {
    case 1: bytesPerRow_ = (width + 7LL) / 8; break;
    case 2: bytesPerRow_ = (width + 1LL) / 2; break;
    case 3: bytesPerRow_ = width; break;
    case 6: bytesPerRow_ = width * 3LL; break;
    default: throw EGIS_Exception(GIS_RS_ERR_BADPIXELFORMAT, path, 0);
    }
    // Offsets are 32-bit; LZW can grow the data by half in the worst case,
    // and the tags need room after it.
    const std::int64_t dataSize = bytesPerRow_ * height;
    const std::int64_t worst = lzw_ ? dataSize + dataSize / 2 : dataSize;
    if (kDataStart + worst + (16 << 20) > kMaxOffset)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);
    palette_ = PaletteFor(PixelFormat);

    std::vector<std::uint8_t> head;
    head.insert(head.end(), {'I', 'I', 42, 0});
    // The directory's position is not known yet; writeDirectory overwrites these four bytes at the
    // end.
    Put32(head, 8);
    for (int i = 0; i < 2; ++i) {
        Put32(head, static_cast<std::uint32_t>(Resolution) * 10);
        Put32(head, 10);
    }
    for (int i = 0; i < 3; ++i)
        Put16(head, 8);
    for (char c : std::string("Orvemark"))
        head.push_back(static_cast<std::uint8_t>(c));

    file_.setFileName(QString::fromStdString(path));
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);
    writeAt(0, head.data(), static_cast<std::int64_t>(head.size()));
    // Rows never sent (an interrupted export) read as zeros.
    if (!lzw_ && !file_.resize(kDataStart + dataSize))
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, 0);
    if (lzw_)
        encoder_ = std::make_unique<TGIS_LzwEncoder>();
    WriteWorldFile(Extent, ".TFW");
}

void TGIS_FileTIFF::writeAt(std::int64_t position, const void* data, std::int64_t size)
{
    // The check keeps positions within 32 bits, so casting them to uint32 after a write loses
    // nothing.
    if (position + size > kMaxOffset || !file_.seek(position) ||
        file_.write(static_cast<const char*>(data), size) != size)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
}

std::int64_t TGIS_FileTIFF::append(const void* data, std::int64_t size)
{
    const std::int64_t position = file_.size();
    writeAt(position, data, size);
    return position;
}

QImage TGIS_FileTIFF::toPixelFormat(const QImage& tile) const
{
    // ThresholdDither takes the nearest colour for each pixel by itself, so the result does not
    // depend on where tile borders fall.
    switch (PixelFormat) {
    case 1: return tile.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, Qt::ThresholdDither);
    case 2:
    case 3:
        return tile.convertToFormat(QImage::Format_Indexed8, QList<QRgb>(palette_.begin(), palette_.end()),
                                    Qt::ThresholdDither);
    default: return tile.convertToFormat(QImage::Format_RGB888);
    }
}

int TGIS_FileTIFF::WriteLine(const std::uint8_t* buffer, int row, int offset, int count)
{
    auto bytesFor = [this](std::int64_t pixels) -> std::int64_t {
        switch (PixelFormat) {
        case 1: return (pixels + 7) / 8;
        case 2: return (pixels + 1) / 2;
        case 3: return pixels;
        default: return pixels * 3;
        }
    };
    const std::int64_t size = bytesFor(count);
    row_.assign(buffer, buffer + size);
    if (lzw_) {
        if (PixelFormat == 6) {
            // Stores each byte as the difference from the pixel on its left, as tag 317 announces.
            // Going from right to left keeps that neighbour unchanged until it has been used: reds
            // of 10, 12, 15 become 10, 2, 3. The first pixel stays as it is.
            for (std::int64_t i = size - 1; i >= 3; --i)
                row_[i] = static_cast<std::uint8_t>(row_[i] - row_[i - 3]);
        }
        // row and offset play no part in LZW mode: rows must come in order, between the Begin and
        // End of compressChunk.
        encoder_->Encode(row_.data(), row_.size());
        auto& coded = encoder_->Output();
        if (!coded.empty())
            append(coded.data(), static_cast<std::int64_t>(coded.size()));
        coded.clear();
    } else {
        const std::int64_t start = bytesFor(offset);
        if (row < 0 || row >= Height || start + size > bytesPerRow_)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
        writeAt(kDataStart + row * bytesPerRow_ + start, row_.data(), size);
    }
    return static_cast<int>(size);
}

namespace {
// One row of an image in the file's pixel format: four-bit indexes are packed
// two to a byte, and bits past the row's end are cleared.
const std::uint8_t* PackedRow(const QImage& image, int row, int pixels, int pixelFormat,
                              std::vector<std::uint8_t>& scratch)
{
    const std::uint8_t* line = image.constScanLine(row);
    if (pixelFormat == 2) {
        scratch.assign((pixels + 1) / 2, 0);
        // The left pixel of a pair takes the high half, so indexes 5 and 9 give 0x59.
        for (int i = 0; i < pixels; ++i)
            scratch[i / 2] |= static_cast<std::uint8_t>((line[i] & 0x0F) << (i % 2 ? 0 : 4));
        return scratch.data();
    }
    if (pixelFormat == 1 && pixels % 8 != 0) {
        scratch.assign(line, line + (pixels + 7) / 8);
        // With 10 pixels, two bits of the second byte count and the mask is 0xC0.
        scratch.back() &= static_cast<std::uint8_t>(0xFF << (8 - pixels % 8));
        return scratch.data();
    }
    return line;
}
} // namespace

// Encodes one tile or strip at the end of the file and records where it lies. WriteLine appends
// the output row by row, so the size is taken from the growth of the file. A chunk that is already
// written is left alone, and a repeated one is ignored.
void TGIS_FileTIFF::compressChunk(int index, const QImage& rows, int rowCount, int pixelWidth)
{
    if (index < 0 || index >= static_cast<int>(chunkOffsets_.size()) || chunkWritten_[index])
        return;
    // Each chunk is an LZW stream of its own, since readers decode chunks independently.
    encoder_->Begin();
    const std::int64_t start = file_.size();
    std::vector<std::uint8_t> scratch;
    for (int r = 0; r < rowCount; ++r)
        WriteLine(PackedRow(rows, r, pixelWidth, PixelFormat, scratch), r, 0, pixelWidth);
    encoder_->End();
    auto& coded = encoder_->Output();
    append(coded.data(), static_cast<std::int64_t>(coded.size()));
    coded.clear();
    chunkOffsets_[index] = static_cast<std::uint32_t>(start);
    chunkCounts_[index] = static_cast<std::uint32_t>(file_.size() - start);
    chunkWritten_[index] = true;
}

void TGIS_FileTIFF::WriteTile(int x, int y, const QImage& tile)
{
    if (!file_.isOpen() || x < 0 || y < 0 || x >= Width || y >= Height || tile.isNull())
        return;
    if (tileW_ == 0) {
        // The first tile fixes the tile size.
        tileW_ = tile.width();
        tileH_ = tile.height();
        tilesAcross_ = (Width + tileW_ - 1) / tileW_;
        tilesDown_ = (Height + tileH_ - 1) / tileH_;
        // Tiles are only valid TIFF tiles in multiples of 16; a single column
        // or row is written as strips, which any reader takes.
        tiled_ = lzw_ && tilesAcross_ > 1 && tilesDown_ > 1;
        // Without LZW no chunks are recorded, as the one strip has a known place and size.
        // Otherwise there is one for each tile, or one for each row of tiles when strips are
        // written.
        const int chunks = !lzw_ ? 0 : tiled_ ? tilesAcross_ * tilesDown_ : tilesDown_ == 1 ? 1 : tilesDown_;
        chunkOffsets_.assign(chunks, 0);
        chunkCounts_.assign(chunks, 0);
        chunkWritten_.assign(chunks, false);
        if (lzw_ && !tiled_ && tilesDown_ == 1 && tilesAcross_ > 1) {
            strip_ = QImage(Width, Height, QImage::Format_RGB32);
            strip_.fill(Qt::black);
        }
    }
    const int width = std::min(tile.width(), Width - x);
    const int height = std::min(tile.height(), Height - y);

    if (!lzw_) {
        const QImage rows = toPixelFormat(tile);
        std::vector<std::uint8_t> scratch;
        for (int r = 0; r < height; ++r)
            WriteLine(PackedRow(rows, r, width, PixelFormat, scratch), y + r, x, width);
        return;
    }
    if (!strip_.isNull()) {
        {
            QPainter painter(&strip_);
            painter.drawImage(x, 0, tile, 0, 0, width, height);
        }
        // The widths are added up to tell when the strip is full, so tiles may come in any order,
        // but each should come once.
        stripPixels_ += width;
        if (stripPixels_ >= Width) {
            compressChunk(0, toPixelFormat(strip_), Height, Width);
            strip_ = QImage();
        }
        return;
    }
    if (tiled_) {
        if (x % tileW_ != 0 || y % tileH_ != 0)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
        // Tiles past the image's edge are written whole, as TIFF tiles are.
        QImage whole(tileW_, tileH_, QImage::Format_RGB32);
        whole.fill(Qt::black);
        {
            QPainter painter(&whole);
            painter.drawImage(0, 0, tile);
        }
        // Chunks are numbered row by row: with 4 columns of 256 × 256 tiles, x = 512 and y = 256
        // give 1 * 4 + 2 = 6.
        compressChunk((y / tileH_) * tilesAcross_ + x / tileW_, toPixelFormat(whole), tileH_, tileW_);
        return;
    }
    if (y % tileH_ != 0)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
    // A strip spans the full image width, so a narrower tile is extended with black on the right.
    QImage rows = tile;
    if (tile.width() < Width) {
        rows = QImage(Width, height, QImage::Format_RGB32);
        rows.fill(Qt::black);
        QPainter painter(&rows);
        painter.drawImage(0, 0, tile);
    }
    compressChunk(y / tileH_, toPixelFormat(rows), height, Width);
}

// Chunks that never came (an interrupted export) are written black, so that
// the file stays readable.
void TGIS_FileTIFF::fillMissingChunks()
{
    if (!lzw_)
        return;
    // If no tile came at all, the grid is not set up yet; one black tile does that, and the steps
    // below write the rest.
    if (tileW_ == 0) {
        QImage black(TileWidth, TileHeight, QImage::Format_RGB32);
        black.fill(Qt::black);
        WriteTile(0, 0, black);
    }
    if (!strip_.isNull()) {
        compressChunk(0, toPixelFormat(strip_), Height, Width);
        strip_ = QImage();
    }
    for (int i = 0; i < static_cast<int>(chunkWritten_.size()); ++i) {
        if (chunkWritten_[i])
            continue;
        const int chunkW = tiled_ ? tileW_ : Width;
        // The last strip is cut to the image while tiles keep their full size: a height of 1000 in
        // strips of 256 leaves 232.
        const int chunkH = tiled_ ? tileH_ : std::min(tileH_, Height - i * tileH_);
        QImage black(chunkW, chunkH, QImage::Format_RGB32);
        black.fill(Qt::black);
        compressChunk(i, toPixelFormat(black), chunkH, chunkW);
    }
}

void TGIS_FileTIFF::writeDirectory()
{
    std::vector<DirEntry> entries;
    auto add = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        entries.push_back({tag, type, count, value});
    };
    // Blocks of tag data go after the image data, each on a word boundary.
    auto block = [&](const std::vector<std::uint8_t>& bytes) -> std::uint32_t {
        if (file_.size() % 2 != 0)
            append("", 1);
        return static_cast<std::uint32_t>(append(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    };

    const bool colour = PixelFormat == 6;
    const int bits = PixelFormat == 1 ? 1 : PixelFormat == 2 ? 4 : 8;
    add(254, kLong, 1, 0);
    add(256, kLong, 1, static_cast<std::uint32_t>(Width));
    add(257, kLong, 1, static_cast<std::uint32_t>(Height));
    // Three sample sizes do not fit into the entry, so colour images point to those at 24 in the
    // head.
    add(258, kShort, colour ? 3 : 1, colour ? 24 : static_cast<std::uint32_t>(bits));
    add(259, kShort, 1, lzw_ ? 5 : 1);
    // 2 is RGB, 1 is one channel with 0 as black, and 3 looks colours up in the map.
    add(262, kShort, 1, colour ? 2 : PixelFormat == 1 ? 1 : 3);
    add(277, kShort, 1, colour ? 3 : 1);
    add(282, kRational, 1, 8);
    add(283, kRational, 1, 16);
    add(284, kShort, 1, 1);
    add(296, kShort, 1, 2);
    add(305, kAscii, 8, 30);
    // Must go with the differencing in WriteLine, which is done in exactly this case.
    if (colour && lzw_)
        add(317, kShort, 1, 2);

    if (!palette_.empty()) {
        // 65535 is full intensity, so 8-bit levels are scaled by 257.
        std::vector<std::uint8_t> map;
        for (int channel = 0; channel < 3; ++channel)
            for (QRgb c : palette_) {
                const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
                Put16(map, static_cast<std::uint16_t>(v * 257));
            }
        add(320, kShort, static_cast<std::uint32_t>(3 * palette_.size()), block(map));
    }

    const auto chunks = static_cast<std::uint32_t>(chunkOffsets_.size());
    if (!lzw_) {
        add(278, kLong, 1, static_cast<std::uint32_t>(Height));
        add(279, kLong, 1, static_cast<std::uint32_t>(bytesPerRow_ * Height));
        add(273, kLong, 1, static_cast<std::uint32_t>(kDataStart));
    } else if (chunks == 1) {
        // One position and one size fit into their entries; several need blocks of their own.
        add(278, kLong, 1, static_cast<std::uint32_t>(Height));
        add(279, kLong, 1, chunkCounts_[0]);
        add(273, kLong, 1, chunkOffsets_[0]);
    } else {
        std::vector<std::uint8_t> offsets, counts;
        for (std::uint32_t i = 0; i < chunks; ++i) {
            Put32(offsets, chunkOffsets_[i]);
            Put32(counts, chunkCounts_[i]);
        }
        const std::uint32_t offsetsAt = block(offsets);
        const std::uint32_t countsAt = block(counts);
        if (tiled_) {
            add(322, kShort, 1, static_cast<std::uint32_t>(tileW_));
            add(323, kShort, 1, static_cast<std::uint32_t>(tileH_));
            add(324, kLong, chunks, offsetsAt);
            add(325, kLong, chunks, countsAt);
        } else {
            add(278, kLong, 1, static_cast<std::uint32_t>(tileH_));
            add(279, kLong, chunks, countsAt);
            add(273, kLong, chunks, offsetsAt);
        }
    }

    std::vector<std::uint8_t> keys;
    // A GeoTIFF key directory without keys: the file tells where the image lies, but not in which
    // coordinate system.
    for (std::uint16_t v : {1, 1, 2, 0, 0, 0})
        Put16(keys, v);
    add(34735, kShort, 4, block(keys));
    std::vector<std::uint8_t> tie;
    // Ties pixel 0, 0, the top left corner, to XMin and YMax of the extent.
    for (double v : {0.0, 0.0, 0.0, Extent.XMin, Extent.YMax, 0.0})
        PutDouble(tie, v);
    add(33922, kDouble, 6, block(tie));
    std::vector<std::uint8_t> scale;
    // Map units per pixel; an extent 2000 wide over 1000 pixels gives 2.
    for (double v : {(Extent.XMax - Extent.XMin) / Width, (Extent.YMax - Extent.YMin) / Height, 0.0})
        PutDouble(scale, v);
    add(33550, kDouble, 3, block(scale));

    // TIFF requires ascending tags, so the entries above can be added in any order.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.tag < b.tag; });
    std::vector<std::uint8_t> directory;
    Put16(directory, static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) {
        Put16(directory, e.tag);
        Put16(directory, e.type);
        Put32(directory, e.count);
        Put32(directory, e.value);
    }
    Put32(directory, 0);
    const std::uint32_t directoryAt = block(directory);
    std::vector<std::uint8_t> pointer;
    Put32(pointer, directoryAt);
    // Comes last, so the head is pointed at the directory only once that is in the file.
    writeAt(4, pointer.data(), 4);
}

void TGIS_FileTIFF::Close()
{
    if (!file_.isOpen())
        return;
    {
        // If a step below throws, the file is closed, and the destructor's Close then returns at
        // once. Gaps are filled first because the directory lists the position and size of each
        // chunk.
        const ScopeFail close([this] { file_.close(); });
        fillMissingChunks();
        writeDirectory();
    }
    const bool flushed = file_.flush();
    file_.close();
    if (!flushed)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, Path, 0);
}
