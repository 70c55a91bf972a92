#pragma once
// The shapefile that the file-streams benchmark reads and its plain record
// read, shared by the benchmarks that measure themselves against that read.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vector/shp_file.h"

namespace bench {

// base.shp and base.shx with `records` polygons, each one ring of `points`
// points around a random centre in 0..1000 (radius 1).
inline void WriteRingShapefile(const std::string& base, std::int32_t records, std::int32_t points)
{
    TGIS_FileSHP shp(base + ".shp", true);
    TGIS_FileSHX shx(base + ".shx", true);
    shp.HeaderShapeType = shx.HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(5);
    shp.HeaderExtent = shx.HeaderExtent = TGIS_Extent{-1, -1, 1001, 1001};
    shp.WriteHeader();
    shx.WriteHeader();
    std::vector<std::uint8_t> header(44);
    std::vector<double> xy(2 * static_cast<std::size_t>(points));
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> pos(0, 1000);
    for (std::int32_t i = 0; i < records; ++i) {
        const double cx = pos(gen), cy = pos(gen);
        for (std::int32_t k = 0; k < points; ++k) {
            const double a = 2 * M_PI * k / (points - 1);
            xy[2 * static_cast<std::size_t>(k)] = cx + std::cos(a);
            xy[2 * static_cast<std::size_t>(k) + 1] = cy + std::sin(a);
        }
        const double box[4] = {cx - 1, cy - 1, cx + 1, cy + 1};
        std::memcpy(header.data(), box, 32);
        const std::int32_t counts[3] = {1, points, 0};
        std::memcpy(header.data() + 32, counts, 12);
        const std::int32_t pointsSize = 16 * points;
        const std::int32_t length = (44 + pointsSize + 4) / 2;
        shx.WriteEntry(shp.Position(), length);
        shp.WriteRecordHeader(i + 1, length, 5);
        shp.WriteRecordContent(header.data(), 44, xy.data(), pointsSize);
    }
    shp.WriteHeader();
    shx.WriteHeader();
}

// Reads every record with the file reader and adds up every coordinate;
// returns the seconds taken.
inline double ReadRecords(const std::string& path, double& checksum)
{
    const auto start = std::chrono::steady_clock::now();
    TGIS_FileSHP shp(path, false);
    shp.ReadHeader();
    double sum = 0;
    while (!shp.Eof()) {
        shp.ReadRecordHeader();
        std::int32_t size = 0;
        const std::uint8_t* content = shp.ReadRecordContent(&size);
        if (!content)
            continue;
        std::int32_t parts, count;
        std::memcpy(&parts, content + 32, 4);
        std::memcpy(&count, content + 36, 4);
        const std::uint8_t* p = content + 40 + 4 * parts;
        for (std::int32_t k = 0; k < count; ++k) {
            double v[2];
            std::memcpy(v, p + 16 * k, 16);
            sum += v[0] + v[1];
        }
    }
    checksum = sum;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
