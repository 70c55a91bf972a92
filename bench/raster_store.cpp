// Writing a 10,000 × 10,000 image with its pyramid into the raster store in
// SQLite over ODBC, and reading level 1 back decoding every cell, against
// GDAL doing the same with a GeoPackage of JPEG tiles (gdal_translate and
// gdaladdo, then gdalinfo -checksum) on the same image. The image is made
// tile by tile and never held whole; the peak memory of this process is
// printed with the times.
#include <QGuiApplication>
#include <QImage>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "viewer/pixel_store_odbc.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int Size = 10000;
constexpr int Tile = 512;

// A deterministic picture with detail at every scale: rings, stripes and a
// checker over a slow gradient.
void Pixel(int x, int y, unsigned char* rgb)
{
    const int ring = static_cast<int>(std::hypot(x - 4000, y - 6000)) / 9;
    rgb[0] = static_cast<unsigned char>((ring * 37 + x / 40) & 255);
    rgb[1] = static_cast<unsigned char>(((x + 2 * y) / 7 + ((x / 64 + y / 64) % 2) * 60) & 255);
    rgb[2] = static_cast<unsigned char>(((x ^ y) / 3 + y / 50) & 255);
}

int Run(const std::string& command)
{
    const int rc = std::system(command.c_str());
    if (rc != 0)
        std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
    return rc;
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gevra_bench_raster_store";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string raw = (dir / "image.bil").string();

    // The image once as an uncompressed GeoTIFF for GDAL, row by row.
    {
        std::ofstream out(raw, std::ios::binary);
        std::vector<unsigned char> row(size_t(Size) * 3), planes(size_t(Size) * 3);
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x)
                Pixel(x, y, &row[size_t(x) * 3]);
            for (int band = 0; band < 3; ++band)
                for (int x = 0; x < Size; ++x)
                    planes[size_t(band) * Size + x] = row[size_t(x) * 3 + band];
            out.write(reinterpret_cast<const char*>(planes.data()), std::streamsize(planes.size()));
        }
        std::ofstream header((dir / "image.hdr").string());
        header << "BYTEORDER I\nLAYOUT BIL\nNROWS " << Size << "\nNCOLS " << Size
               << "\nNBANDS 3\nNBITS 8\nULXMAP 0.5\nULYMAP " << Size - 0.5 << "\nXDIM 1\nYDIM 1\n";
    }
    const std::string tif = (dir / "image.tif").string();
    if (Run("gdal_translate -q -of GTiff " + raw + " " + tif) != 0)
        return 1;
    std::filesystem::remove(raw);

    // Ours: the store's writes, then its pyramid.
    const std::string descriptor = (dir / "bench.orvps").string();
    auto start = Clock::now();
    {
        TGIS_FilePixelStoreAdo2 store;
        store.Create(descriptor, GisExtent(0, 0, Size, Size), Size, Size, 90, 0, 96);
        QImage tile(Tile, Tile, QImage::Format_RGB888);
        for (int ty = 0; ty < Size; ty += Tile)
            for (int tx = 0; tx < Size; tx += Tile) {
                tile.fill(Qt::black);
                for (int y = 0; y < Tile && ty + y < Size; ++y) {
                    unsigned char* line = tile.scanLine(y);
                    for (int x = 0; x < Tile && tx + x < Size; ++x)
                        Pixel(tx + x, ty + y, line + size_t(x) * 3);
                }
                store.WriteTile(tx, ty, tile);
            }
        store.Finish();
    }
    const double oursWrite = Seconds(start);

    start = Clock::now();
    long checksum = 0;
    int cells = 0;
    {
        TGIS_FilePixelStoreAdo2 store;
        store.SetParameter("ReadOnly", "YES");
        store.Create(descriptor, GisExtent(0, 0, 1, 1), 1, 1, 90, 0, 96);
        store.BeginRead(store.StoreExtent(), 1 / store.PixelSize());
        while (store.NextCell()) {
            ++cells;
            checksum += store.CurrentCell().Bitmap.constBits()[cells % 1000];
        }
    }
    const double oursRead = Seconds(start);
    const long peak = PeakKilobytes();

    // GDAL on the same image.
    const std::string gpkg = (dir / "image.gpkg").string();
    start = Clock::now();
    if (Run("gdal_translate -q -of GPKG -co TILE_FORMAT=JPEG -co QUALITY=90 -co BLOCKSIZE=512 " + tif + " " + gpkg) !=
            0 ||
        Run("gdaladdo -q -r average " + gpkg + " > /dev/null") != 0)
        return 1;
    const double gdalWrite = Seconds(start);
    start = Clock::now();
    if (Run("gdalinfo -checksum " + gpkg + " > /dev/null") != 0)
        return 1;
    const double gdalRead = Seconds(start);

    std::printf("write with pyramid: ours %.2f s, gdal_translate + gdaladdo %.2f s, ratio %.2f (target <= 2)\n",
                oursWrite, gdalWrite, oursWrite / gdalWrite);
    std::printf("read level 1 (%d cells): ours %.2f s, gdalinfo -checksum %.2f s, ratio %.2f (target <= 2)\n", cells,
                oursRead, gdalRead, oursRead / gdalRead);
    std::printf("peak memory of this process: %.1f MB (target < 256 MB)   [%ld]\n", peak / 1024.0, checksum % 10);
    std::filesystem::remove_all(dir);
    return 0;
}
