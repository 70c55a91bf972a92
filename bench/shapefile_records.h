#pragma once
// The shapefile that the file-streams benchmark reads and its plain record
// read, shared by the benchmarks that measure themselves against that read.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vector/shape.h"
#include "vector/shp_file.h"

namespace bench {

// The values of the grid benchmarks' rows: a text key of kGridKeys
// distinct Polish place names with numbers, and an amount with two decimals.
constexpr std::int32_t kGridKeys = 1000;

inline std::string GridKey(std::int32_t i)
{
    static const char* const words[] = {"Łódź", "Kraków", "Gdańsk", "Żabno", "Ścinawa", "Wrocław", "Poznań", "Zgierz"};
    // In 64 bits: i * 7919 passes INT32_MAX above 271,189 rows.
    const std::int32_t k = std::int32_t((std::int64_t(i) * 7919) % kGridKeys);
    return std::string(words[k % 8]) + " " + std::to_string(k);
}

inline double GridAmount(std::int32_t i) { return double((std::int64_t(i) * 104729) % 100000) / 100.0; }

// base.shp and base.shx of `count` points on a grid of 1000 columns, record
// i + 1 at (i % 1000, i / 1000), for the benchmarks whose table is the
// subject.
inline void WriteGridPoints(const std::string& base, std::int32_t count)
{
    TGIS_FileSHP shp(base + ".shp", true);
    TGIS_FileSHX shx(base + ".shx", true);
    shp.HeaderShapeType = shx.HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(gisShapeTypePoint);
    shp.HeaderExtent = shx.HeaderExtent = TGIS_Extent{0, 0, 1000, 1000};
    shp.WriteHeader();
    shx.WriteHeader();
    constexpr std::int32_t length = (4 + 16) / 2;
    for (std::int32_t i = 0; i < count; ++i) {
        const double xy[2] = {double(i % 1000), double(i / 1000)};
        shx.WriteEntry(shp.Position(), length);
        shp.WriteRecordHeader(i + 1, length, gisShapeTypePoint);
        shp.WriteRecordContent(xy, 16, nullptr, 0);
    }
    shp.WriteHeader();
    shx.WriteHeader();
}

// base.shp and base.shx of polygons, as they are written one by one; the
// headers are written again by Finish, with the files' final lengths.
class PolygonShapefileWriter {
public:
    PolygonShapefileWriter(const std::string& base, const TGIS_Extent& extent)
        : shp_(base + ".shp", true), shx_(base + ".shx", true)
    {
        shp_.HeaderShapeType = shx_.HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(5);
        shp_.HeaderExtent = shx_.HeaderExtent = extent;
        shp_.WriteHeader();
        shx_.WriteHeader();
    }

    // The next record: its bounding box, where each part starts among the
    // points, and the points as x, y pairs.
    void Write(const TGIS_Extent& box, const std::vector<std::int32_t>& parts, const std::vector<double>& xy)
    {
        header_.resize(40 + 4 * parts.size());
        const double corners[4] = {box.XMin, box.YMin, box.XMax, box.YMax};
        std::memcpy(header_.data(), corners, 32);
        const auto points = static_cast<std::int32_t>(xy.size() / 2);
        const std::int32_t counts[2] = {static_cast<std::int32_t>(parts.size()), points};
        std::memcpy(header_.data() + 32, counts, 8);
        std::memcpy(header_.data() + 40, parts.data(), 4 * parts.size());
        const auto headerSize = static_cast<std::int32_t>(header_.size());
        const std::int32_t pointsSize = 16 * points;
        const std::int32_t length = (headerSize + pointsSize + 4) / 2;
        shx_.WriteEntry(shp_.Position(), length);
        shp_.WriteRecordHeader(++record_, length, 5);
        shp_.WriteRecordContent(header_.data(), headerSize, xy.data(), pointsSize);
    }

    void Finish()
    {
        shp_.WriteHeader();
        shx_.WriteHeader();
    }

private:
    TGIS_FileSHP shp_;
    TGIS_FileSHX shx_;
    std::vector<std::uint8_t> header_;
    std::int32_t record_ = 0;
};

// base.shp and base.shx with `records` polygons, each one ring of `points`
// points (`growBy` more for each record after the first) around a random
// centre in 0..1000 (radius 1).
inline void WriteRingShapefile(const std::string& base, std::int32_t records, std::int32_t points,
                               std::int32_t growBy = 0)
{
    PolygonShapefileWriter file(base, TGIS_Extent{-1, -1, 1001, 1001});
    const std::vector<std::int32_t> onePart = {0};
    std::vector<double> xy;
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> pos(0, 1000);
    for (std::int32_t i = 0; i < records; ++i, points += growBy) {
        xy.resize(2 * static_cast<std::size_t>(points));
        const double cx = pos(gen), cy = pos(gen);
        for (std::int32_t k = 0; k < points; ++k) {
            const double a = 2 * M_PI * k / (points - 1);
            xy[2 * static_cast<std::size_t>(k)] = cx + std::cos(a);
            xy[2 * static_cast<std::size_t>(k) + 1] = cy + std::sin(a);
        }
        file.Write(TGIS_Extent{cx - 1, cy - 1, cx + 1, cy + 1}, onePart, xy);
    }
    file.Finish();
}

// base.shp and base.shx with one polygon: the square 0..1000 with `holes`
// 3 x 3 square holes on a grid inside it (the outer ring clockwise, the
// holes counter-clockwise, as the format has them).
inline void WriteHolesShapefile(const std::string& base, std::int32_t holes)
{
    PolygonShapefileWriter file(base, TGIS_Extent{0, 0, 1000, 1000});
    const auto side = static_cast<std::int32_t>(std::ceil(std::sqrt(double(holes))));
    const double step = 1000.0 / (side + 1);
    std::vector<std::int32_t> parts;
    std::vector<double> xy;
    auto ring = [&](double x0, double y0, double x1, double y1, bool clockwise) {
        parts.push_back(static_cast<std::int32_t>(xy.size() / 2));
        const double cw[] = {x0, y0, x0, y1, x1, y1, x1, y0, x0, y0};
        const double ccw[] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
        xy.insert(xy.end(), clockwise ? cw : ccw, (clockwise ? cw : ccw) + 10);
    };
    ring(0, 0, 1000, 1000, true);
    for (std::int32_t i = 0; i < holes; ++i) {
        const double x = step * (1 + i % side), y = step * (1 + i / side);
        ring(x - 1.5, y - 1.5, x + 1.5, y + 1.5, false);
    }
    file.Write(TGIS_Extent{0, 0, 1000, 1000}, parts, xy);
    file.Finish();
}

// base.shp and base.shx with `records` polygons, each an archipelago of
// `islands` round islands of `points` points around an empty lagoon (so
// that its centroid lies in the water), every fourth island with a lake;
// the polygons lie on a grid over 0..1000.
inline void WriteArchipelagoShapefile(const std::string& base, std::int32_t records, std::int32_t islands,
                                      std::int32_t points)
{
    PolygonShapefileWriter file(base, TGIS_Extent{0, 0, 1000, 1000});
    const auto side = static_cast<std::int32_t>(std::ceil(std::sqrt(double(records))));
    const double cell = 1000.0 / side;
    std::vector<std::int32_t> parts;
    std::vector<double> xy;
    // Clockwise for an island, counter-clockwise for a lake, as the format
    // has them.
    auto circle = [&](double cx, double cy, double r, bool clockwise) {
        parts.push_back(static_cast<std::int32_t>(xy.size() / 2));
        for (std::int32_t k = 0; k < points; ++k) {
            const double a = 2 * M_PI * (k == points - 1 ? 0 : k) / (points - 1) * (clockwise ? -1 : 1);
            xy.push_back(cx + r * std::cos(a));
            xy.push_back(cy + r * std::sin(a));
        }
    };
    for (std::int32_t i = 0; i < records; ++i) {
        parts.clear();
        xy.clear();
        const double x0 = cell * (i % side), y0 = cell * (i / side);
        const double cx = x0 + cell / 2, cy = y0 + cell / 2, ring = cell * 0.4;
        const double r = 0.8 * M_PI * ring / islands;
        for (std::int32_t k = 0; k < islands; ++k) {
            const double a = 2 * M_PI * k / islands;
            const double ix = cx + ring * std::cos(a), iy = cy + ring * std::sin(a);
            circle(ix, iy, r, true);
            if (k % 4 == 0)
                circle(ix, iy, r / 2, false);
        }
        file.Write(TGIS_Extent{cx - ring - r, cy - ring - r, cx + ring + r, cy + ring + r}, parts, xy);
    }
    file.Finish();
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

// base.dbf for a shapefile of `records` records: one numeric field, ID,
// the record number (for labels), and with `values` (one a record) a second,
// V, each value with two decimals.
inline void WriteIdTable(const std::string& path, std::uint32_t records, const std::vector<double>* values = nullptr)
{
    std::ofstream f(path, std::ios::binary);
    const int idWidth = 7, valueWidth = values ? 12 : 0, fields = values ? 2 : 1;
    const int recordSize = 1 + idWidth + valueWidth, headerSize = 32 + 32 * fields + 1;
    unsigned char header[32] = {3, 126, 12, 13};
    std::memcpy(header + 4, &records, 4);
    const std::uint16_t hs = headerSize, rs = recordSize;
    std::memcpy(header + 8, &hs, 2);
    std::memcpy(header + 10, &rs, 2);
    f.write(reinterpret_cast<const char*>(header), 32);
    unsigned char field[32] = {'I', 'D'};
    field[11] = 'N';
    field[16] = idWidth;
    f.write(reinterpret_cast<const char*>(field), 32);
    if (values) {
        unsigned char value[32] = {'V'};
        value[11] = 'N';
        value[16] = valueWidth;
        value[17] = 2;
        f.write(reinterpret_cast<const char*>(value), 32);
    }
    f.put(0x0D);
    char row[32];
    for (std::uint32_t i = 1; i <= records; ++i) {
        if (values)
            std::snprintf(row, sizeof row, " %7u%12.2f", i, (*values)[i - 1]);
        else
            std::snprintf(row, sizeof row, " %7u", i);
        f.write(row, recordSize);
    }
    f.put(0x1A);
}

} // namespace bench
