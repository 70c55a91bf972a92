// Raster writers, judged by independent readers: GDAL (size, bands, placement,
// pixels), libtiff's tiffinfo and PIL.
#include "kernel/gis_exception.h"
#include "platform/file_io.h"
#include "support/test_support.h"
#include "viewer/image_writer_bmp.h"
#include "viewer/image_writer_jpeg.h"
#include "viewer/image_writer_png.h"
#include "viewer/image_writer_tiff.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

using testsupport::Python;
using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// Both origins are non-zero and differ, so a swapped axis or a lost offset shows in the
// geotransform. Each side is 300 units, which makes a pixel 0.2 units wide at 1500 pixels.
const TGIS_Extent kExtent{100, 200, 400, 500};

// Colours a writer of the pixel format keeps exactly: black and white, the
// VGA colours, the colour cube, or anything.
QRgb PatternColour(int x, int y, int pixelFormat)
{
    const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    // Smooth areas with some noise, so that LZW meets both long and short runs.
    const unsigned v = ((x / 7 + y / 5) % 2 == 0) ? static_cast<unsigned>(x / 13 + y / 11) : (h >> 7);
    switch (pixelFormat) {
    case 1: return (v & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    case 2: {
        static const QRgb vga[4] = {qRgb(128, 0, 0), qRgb(0, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
        return vga[v % 4];
    }
    // Six levels per channel in steps of 51, 216 colours in all: v = 100 gives the levels 4, 4, 2
    // and so the colour (204, 204, 102).
    case 3: return qRgb((v % 6) * 51, ((v / 6) % 6) * 51, ((v / 36) % 6) * 51);
    default: return qRgb(v & 0xFF, (v * 7) & 0xFF, (x + y) & 0xFF);
    }
}

QImage Pattern(int width, int height, int pixelFormat)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, PatternColour(x, y, pixelFormat));
    return image;
}

// Sends the image as the export does: tiles of the writer's size, row by
// row, left to right. `stopAfter` tiles simulate an interrupted export.
void SendTiles(TGIS_FilePixel& writer, const QImage& image, int stopAfter = -1)
{
    int sent = 0;
    for (int y = 0; y < writer.Height; y += writer.TileHeight)
        for (int x = 0; x < writer.Width; x += writer.TileWidth) {
            // The count is compared before it grows: stopAfter 1 sends the tile at (0, 0) and
            // returns at the next, while the default -1 matches no count and the whole image goes
            // out.
            if (sent++ == stopAfter)
                return;
            // QImage::copy fills what lies outside the image with zero pixels, so tiles at the
            // right and bottom edges still have full size and the writer has to cut them. The tile
            // size is settled by Create, which must have run before.
            writer.WriteTile(x, y, image.copy(x, y, writer.TileWidth, writer.TileHeight));
        }
}

// Reads a raster with GDAL: "w h bands gt0..gt5" and then the pixels as RGB
// hex (palette expanded).
const char* kGdalDump = R"(
import sys
import numpy
from osgeo import gdal
gdal.UseExceptions()
ds = gdal.Open(sys.argv[1])
gt = ds.GetGeoTransform()
print(ds.RasterXSize, ds.RasterYSize, ds.RasterCount, ' '.join(repr(v) for v in gt))
bands = [ds.GetRasterBand(i + 1) for i in range(ds.RasterCount)]
data = [b.ReadAsArray().astype(numpy.uint8).ravel() for b in bands]
ct = bands[0].GetColorTable()
if ct is not None:
    table = numpy.array([ct.GetColorEntry(i)[:3] for i in range(ct.GetCount())], dtype=numpy.uint8)
    rgb = table[data[0]]
elif len(bands) == 1:
    v = data[0] * 255 if data[0].max() <= 1 else data[0]
    rgb = numpy.stack([v, v, v], axis=1)
else:
    rgb = numpy.stack(data[:3], axis=1)
print(rgb.astype(numpy.uint8).tobytes().hex())
)";

struct GdalRead {
    int width = 0, height = 0, bands = 0;
    double gt[6] = {};
    std::string rgbHex;
};

// Runs the dump script on the file in a separate Python process and parses its standard output. A
// failed run is reported with the script's error text but doesn't stop the caller.
GdalRead ReadWithGdal(const TempDir& dir, const std::string& path)
{
    const std::string script = dir.file("gdal_dump.py");
    testsupport::WriteFile(script, kGdalDump);
    std::string out, err;
    const int status = testsupport::Run(Python() + " " + ShellQuote(script) + " " + ShellQuote(path), &out, &err);
    EXPECT_EQ(status, 0) << err;
    GdalRead read;
    std::istringstream lines(out);
    // Extraction skips spaces and line ends alike, so just the order of values must match the
    // script's print calls. The pixel hex has no spaces and arrives as one string.
    lines >> read.width >> read.height >> read.bands;
    for (double& v : read.gt)
        lines >> v;
    lines >> read.rgbHex;
    return read;
}

// Builds the same text as the scripts print: rows from the top, six lower-case digits per pixel,
// red first. A channel value of 204 splits into 12 and 12 and gives "cc".
std::string ExpectedHex(const QImage& image, int width, int height)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = image.pixel(x, y);
            for (int v : {qRed(c), qGreen(c), qBlue(c)}) {
                hex += digits[v >> 4];
                hex += digits[v & 15];
            }
        }
    return hex;
}

void ExpectSamePixels(const std::string& got, const std::string& want, int width)
{
    // The std::mismatch below reads as many characters from want as got has, so equal lengths must
    // be settled first. A failed ASSERT_EQ leaves this helper, but the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    if (at < static_cast<std::ptrdiff_t>(got.size())) {
        // Six hex digits make a pixel. In an image 1030 wide, a first difference at digit 6190
        // falls in pixel 1031, reported as (1,1).
        const auto pixel = at / 6;
        ADD_FAILURE() << "pixel (" << pixel % width << "," << pixel / width << ") is " << got.substr(pixel * 6, 6)
                      << ", expected " << want.substr(pixel * 6, 6);
    }
}

void ExpectPlacement(const GdalRead& read, int width, int height, int bands)
{
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    EXPECT_EQ(read.bands, bands);
    // A geotransform starts at the upper left corner of the image, hence XMin and YMax, and its y
    // step is negative because rows run downwards. At 1500 by 20 pixels the steps are 0.2 and -15.
    const double sx = (kExtent.XMax - kExtent.XMin) / width;
    const double sy = (kExtent.YMax - kExtent.YMin) / height;
    const double expected[6] = {kExtent.XMin, sx, 0, kExtent.YMax, 0, -sy};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(read.gt[i], expected[i], 1e-9) << "geotransform " << i;
}

} // namespace

TEST(FilePixel, CreateStoresClampedValuesAndPicksTheCapability)
{
    TempDir dir;
    // The writers are declared after dir, so they are destroyed before it.
    TGIS_FileTIFF tiff;
    tiff.Create(dir.file("a.tif"), kExtent, 500, 2000, 250, 102, 3);
    // Both cases here give square tiles with the image width as their side, up to 1024: 500 for
    // this image, and 1024 for the 3000 by 10 one below, although it has just 10 rows. Compression
    // 250 is cut to 100 and resolution 3 raised to 10.
    EXPECT_EQ(tiff.TileWidth, 500);
    EXPECT_EQ(tiff.TileHeight, 500);
    EXPECT_EQ(tiff.CompressionLevel, 100);
    EXPECT_EQ(tiff.Resolution, 10);
    EXPECT_EQ(tiff.PixelFormat, 2);
    ASSERT_NE(tiff.Capability, nullptr);
    EXPECT_EQ(tiff.Capability->Compression, 6);

    TGIS_FileBMP bmp;
    bmp.Create(dir.file("b.bmp"), kExtent, 3000, 10, -5, 0, 300);
    EXPECT_EQ(bmp.TileWidth, 1024);
    EXPECT_EQ(bmp.TileHeight, 1024);
    EXPECT_EQ(bmp.CompressionLevel, 0);
    EXPECT_EQ(bmp.Resolution, 300);
}

TEST(FilePixel, UnsupportedSubFormatOrSizeIsRefusedWithoutAFile)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TGIS_FilePixel>()> make;
        int subFormat;
        int width, height;
        const char* message;
    };
    // At 3 bytes a pixel, 40000 * 40000 is 4.8e9 bytes, above the 4294967296 that 32-bit offsets
    // can address. 36000 * 36000 takes 3.888e9 and would fit, but half as much again is 5.832e9.
    const Case cases[] = {
        {"bmp", [] { return std::make_unique<TGIS_FileBMP>(); }, 1, 10, 10, "0120"},
        {"tif", [] { return std::make_unique<TGIS_FileTIFF>(); }, 4, 10, 10, "0120"},
        {"png", [] { return std::make_unique<TGIS_FilePNG>(); }, 3, 10, 10, "0120"},
        {"jpg", [] { return std::make_unique<TGIS_FileJPEG>(); }, 2, 10, 10, "0120"},
        // Beyond the 32-bit offsets of the formats.
        {"bmp", [] { return std::make_unique<TGIS_FileBMP>(); }, 0, 40000, 40000, "0032"},
        {"tif", [] { return std::make_unique<TGIS_FileTIFF>(); }, 0, 40000, 40000, "0032"},
        // Fits uncompressed, but LZW may grow it by half.
        {"tif", [] { return std::make_unique<TGIS_FileTIFF>(); }, 100, 36000, 36000, "0032"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string("refused.") + c.name);
        auto writer = c.make();
        try {
            writer->Create(path, kExtent, c.width, c.height, 50, c.subFormat, 96);
            ADD_FAILURE() << c.name << " " << c.subFormat << " accepted";
        } catch (const EGIS_Exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, 4), c.message) << e.what();
        }
        // The writer is still alive here, so the file has to be absent before its destructor runs.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name << " " << c.subFormat;
    }
}

TEST(FilePixel, WorldFileAndRasterTable)
{
    TempDir dir;
    // Side files replace older ones whole, without syncing the disk.
    testsupport::WriteFile(dir.file("map.BPW"), "an older, longer world file\r\n");
    int syncs = 0;
    const DiskSyncOverride counting([&](const std::string&, int) {
        ++syncs;
        return 0;
    });
    {
        TGIS_FileBMP bmp;
        bmp.Create(dir.file("map.bmp"), TGIS_Extent{0, 0, 10, 10}, 100, 100, 0, 0, 96);
    }
    // The pixel size is 10 / 100 = 0.1. A world file gives the centre of the upper left pixel,
    // half a pixel in from the corner (0, 10), hence 0.05 and 9.95. The table below pairs map
    // corners with pixel corners instead, such as (10,0) with (100,100).
    EXPECT_EQ(ReadFile(dir.file("map.BPW")), "0.1\r\n0\r\n0\r\n-0.1\r\n0.05\r\n9.95\r\n");
    EXPECT_EQ(ReadFile(dir.file("map.tab")), "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\n"
                                             "Definition Table\r\n  File \"map.bmp\"\r\n  Type \"RASTER\"\r\n"
                                             "  (0,10) (0,0) Label \"Pt1\",\r\n"
                                             "  (10,10) (100,0) Label \"Pt2\",\r\n"
                                             "  (10,0) (100,100) Label \"Pt3\"\r\n"
                                             "  CoordSys Earth Projection 0, 0");
    EXPECT_EQ(syncs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("map.BPW~tmp")));
}

TEST(FilePixel, BmpIsReadBackByGdal)
{
    TempDir dir;
    const std::string path = dir.file("img.bmp");
    // A row is 1030 * 3 = 3090 bytes, stored as 3092. The second tile column carries just 6 image
    // columns, and tiles are 1024 rows high for 37 rows of image, so the surplus must be dropped.
    const QImage image = Pattern(1030, 37, 6); // rows padded to a word, two tile columns
    {
        TGIS_FileBMP writer;
        writer.Create(path, kExtent, image.width(), image.height(), 0, 0, 96);
        SendTiles(writer, image);
        writer.Close();
    }
    const GdalRead read = ReadWithGdal(dir, path);
    ExpectPlacement(read, image.width(), image.height(), 3);
    ExpectSamePixels(read.rgbHex, ExpectedHex(image, image.width(), image.height()), image.width());
}

TEST(FilePixel, BmpRowWriteFailureIsAWriteError)
{
    TempDir dir;
    TGIS_FileBMP writer;
    writer.Create(dir.file("img.bmp"), kExtent, 4, 4, 0, 0, 96);
    const std::uint8_t row[12] = {};
    try {
        // Rows count from 0, so row 4 is the first past the image; 12 bytes is one line of 4
        // pixels.
        writer.WriteLine(row, 4, 0, 12);
        ADD_FAILURE() << "row past the image accepted";
    } catch (const EGIS_Exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 4), "0032") << e.what();
    }
}

TEST(FilePixel, TiffEveryFormatAndLayoutIsReadBackExactly)
{
    TempDir dir;
    struct Size {
        int width, height;
    };
    // One tile; one tile row over two columns (gathered into a strip); one
    // narrow column of several tiles (strips); and true 1024-pixel tiles.
    const Size sizes[] = {{37, 23}, {1500, 20}, {300, 700}, {1030, 1030}};
    const int subFormats[] = {0, 1, 2, 3, 100, 101, 102, 103};
    for (const Size& size : sizes)
        for (int subFormat : subFormats) {
            // The limit takes in 300 by 700 (210000 pixels) as well as 1030 by 1030. These two run
            // with sub-formats 100 and 103, the two smaller sizes with all eight.
            if (size.width * size.height > 200000 && subFormat != 100 && subFormat != 103)
                continue; // true tiles exist only with LZW; colour and one bit suffice
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " sub " +
                         std::to_string(subFormat));
            const std::string path = dir.file("img.tif");
            TGIS_FileTIFF writer;
            writer.Create(path, kExtent, size.width, size.height, 0, subFormat, 96);
            // PixelFormat is known after Create, so the pattern can't be made earlier. A colour
            // the format can't hold would break the exact comparison.
            const QImage image = Pattern(size.width, size.height, writer.PixelFormat);
            SendTiles(writer, image);
            // The writer lives until the end of the loop body, so it has to be closed before other
            // programs read the file.
            writer.Close();

            std::string out, err;
            // With -D tiffinfo also decodes the image data, so damaged strips or tiles are
            // reported. Searching for "rror" matches the word with a capital or a small first
            // letter.
            EXPECT_EQ(testsupport::Run("tiffinfo -D " + ShellQuote(path), &out, &err), 0) << err;
            EXPECT_EQ(err.find("rror"), std::string::npos) << err;
            EXPECT_NE(out.find("Orvemark"), std::string::npos) << out;
            const GdalRead read = ReadWithGdal(dir, path);
            ExpectPlacement(read, size.width, size.height, writer.PixelFormat == 6 ? 3 : 1);
            ExpectSamePixels(read.rgbHex, ExpectedHex(image, size.width, size.height), size.width);
            std::filesystem::remove(path);
        }
}

TEST(FilePixel, TiffOneBitLzwHasNoColourMap)
{
    TempDir dir;
    const std::string path = dir.file("mono.tif");
    {
        // There is no Close call: leaving the block destroys the writer, and the file must be
        // complete by then.
        TGIS_FileTIFF writer;
        writer.Create(path, kExtent, 50, 40, 0, 103, 96);
        SendTiles(writer, Pattern(50, 40, 1));
    }
    std::string out;
    ASSERT_EQ(testsupport::Run("tiffinfo " + ShellQuote(path), &out), 0);
    EXPECT_NE(out.find("min-is-black"), std::string::npos) << out;
    EXPECT_NE(out.find("LZW"), std::string::npos) << out;
    EXPECT_EQ(out.find("Color Map"), std::string::npos) << out;
}

TEST(FilePixel, InterruptedExportStillGivesAReadableFile)
{
    TempDir dir;
    for (int subFormat : {0, 100}) {
        const std::string path = dir.file("cut.tif");
        const QImage image = Pattern(1100, 1100, 6);
        {
            TGIS_FileTIFF writer;
            writer.Create(path, kExtent, 1100, 1100, 0, subFormat, 96);
            // Four tiles of 1024 pixels cover 1100 by 1100, and just the first is sent. The writer
            // is then destroyed without Close, so its destructor has to finish a file whose other
            // parts never came.
            SendTiles(writer, image, 1);
        }
        const GdalRead read = ReadWithGdal(dir, path);
        ExpectPlacement(read, 1100, 1100, 3);
        // The tile that came is in place; the rest is black.
        QImage expected(1100, 1100, QImage::Format_RGB32);
        expected.fill(Qt::black);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
                expected.setPixel(x, y, image.pixel(x, y));
        ExpectSamePixels(read.rgbHex, ExpectedHex(expected, 1100, 1100), 1100);
        std::filesystem::remove(path);
    }
}

// PIL decodes PNG and JPEG: "mode w h" then the RGB pixels in hex.
const char* kPilDump = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.mode, im.size[0], im.size[1])
print(im.convert('RGB').tobytes().hex())
)";

TEST(FilePixel, PngFormatsDecodeToTheTiles)
{
    TempDir dir;
    testsupport::WriteFile(dir.file("pil.py"), kPilDump);
    struct Case {
        int subFormat;
        const char* mode;
        int level; // caller's compression
        int zlib;
    };
    // The caller's scale runs against zlib's: 100 gives level 0, no compression, while 0 and 5
    // both give 9, the highest, and 50 gives 5.
    const Case cases[] = {{0, "P", 100, 0}, {1, "RGB", 0, 9}, {1, "RGB", 5, 9}, {2, "P", 50, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFormat);
        const std::string path = dir.file("img.png");
        // The pattern fits what each format can hold: two colours for one bit, the 216-colour cube
        // for the palette, free colours for RGB. At 1100 pixels wide, each PNG row draws on two
        // tiles, so their parts must be joined before encoding.
        const QImage image = Pattern(1100, 30, c.subFormat == 2 ? 1 : c.subFormat == 0 ? 3 : 6);
        {
            TGIS_FilePNG writer;
            writer.Create(path, kExtent, image.width(), image.height(), c.level, c.subFormat, 96);
            EXPECT_EQ(writer.ZlibLevel(), c.zlib);
            SendTiles(writer, image);
        }
        std::string out, err;
        ASSERT_EQ(
            testsupport::Run(Python() + " " + ShellQuote(dir.file("pil.py")) + " " + ShellQuote(path), &out, &err), 0)
            << err;
        std::istringstream lines(out);
        std::string mode, hex;
        int w = 0, h = 0;
        lines >> mode >> w >> h >> hex;
        // A one-bit PNG may open as a palette image or as mode 1; both are accepted, since the
        // pixels are compared after conversion to RGB.
        EXPECT_TRUE(mode == c.mode || (c.subFormat == 2 && mode == "1")) << mode;
        EXPECT_EQ(w, image.width());
        EXPECT_EQ(h, image.height());
        ExpectSamePixels(hex, ExpectedHex(image, image.width(), image.height()), image.width());
        ExpectPlacement(ReadWithGdal(dir, path), image.width(), image.height(), c.subFormat == 1 ? 3 : 1);
    }
}

TEST(FilePixel, JpegColourAndGreyWithinQuality)
{
    TempDir dir;
    testsupport::WriteFile(dir.file("pil.py"), kPilDump);
    for (int subFormat : {0, 1}) {
        SCOPED_TRACE(subFormat);
        const std::string path = dir.file("img.jpg");
        // Smooth colours: what JPEG is for.
        QImage image(120, 80, QImage::Format_RGB32);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                image.setPixel(x, y, qRgb(x * 255 / 120, y * 255 / 80, 128));
        {
            TGIS_FileJPEG writer;
            writer.Create(path, kExtent, 120, 80, 90, subFormat, 96);
            EXPECT_EQ(writer.Quality(), 90);
            SendTiles(writer, image);
        }
        EXPECT_EQ(ReadFile(dir.file("img.JFW")), ReadFile(dir.file("img.JGW")));
        std::string out;
        ASSERT_EQ(testsupport::Run(Python() + " " + ShellQuote(dir.file("pil.py")) + " " + ShellQuote(path), &out), 0);
        std::istringstream lines(out);
        std::string mode, hex;
        int w = 0, h = 0;
        lines >> mode >> w >> h >> hex;
        EXPECT_EQ(mode, subFormat == 1 ? "L" : "RGB");
        // Guards the substr and stoi calls below, which would throw on a short string.
        ASSERT_EQ(hex.size(), 120u * 80u * 6u);
        double error = 0;
        for (int i = 0; i < 120 * 80; ++i) {
            const QRgb c = image.pixel(i % 120, i / 120);
            // Expected luminance with the usual JPEG weights. The pixel at (0, 0) has the colour
            // (0, 0, 128), so 0.114 * 128 = 14.592 rounds to 15, the value wanted in all three
            // channels.
            const int grey = static_cast<int>(std::lround(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)));
            for (int k = 0; k < 3; ++k) {
                const int got = std::stoi(hex.substr(i * 6 + k * 2, 2), nullptr, 16);
                const int want = subFormat == 1 ? grey : (k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c));
                error += std::abs(got - want);
            }
        }
        // JPEG is lossy, so the mean error over the 28800 channel values is limited; a single
        // value may differ by more than 3.
        EXPECT_LT(error / (120 * 80 * 3), 3.0);
        ExpectPlacement(ReadWithGdal(dir, path), 120, 80, subFormat == 1 ? 1 : 3);
    }
    TGIS_FileJPEG low;
    low.Create(dir.file("low.jpg"), kExtent, 10, 10, 0, 0, 96);
    // Quality has a floor of 1, so compression 0 is raised, while the 90 above passes unchanged.
    // Create alone settles the value, so no tile is sent.
    EXPECT_EQ(low.Quality(), 1);
}
