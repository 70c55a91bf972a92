#pragma once
// Byte and text writers shared by the shapes' WKT and WKB exports.
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/gis_types.h"

class TGIS_Shape;

void GisWkbPutByte(std::vector<std::uint8_t>& out, std::uint8_t value);
void GisWkbPutUInt32(std::vector<std::uint8_t>& out, std::uint32_t value);
void GisWkbPutPoint(std::vector<std::uint8_t>& out, const TGIS_Point& point);
// GDO geometry blobs: each geometry opens with the 16-byte identifier
// {0FD2FFxx-8CBC-11CF-ABDE-08003601B769} of its kind, and a point is X, Y
// and a Z that the kernel writes as 0.
constexpr std::size_t kGisBlobIdSize = 16;
constexpr std::size_t kGisBlobPointSize = 24;
void GisBlobPutIdentifier(std::vector<std::uint8_t>& out, std::uint16_t code);
void GisBlobPutPoint(std::vector<std::uint8_t>& out, const TGIS_Point& point);
// A one-part record of `code` (line or ring): identifier, point count and
// the part's points as GetPoint gives them; 20 + 24 x n bytes.
void GisBlobPutPartRecord(std::vector<std::uint8_t>& out, const TGIS_Shape& shape, std::int32_t part,
                          std::uint16_t code);
inline std::uint32_t GisBlobPartRecordSize(std::int32_t points)
{
    return static_cast<std::uint32_t>(kGisBlobIdSize + 4 + kGisBlobPointSize * static_cast<std::size_t>(points));
}

// The shortest text that reads back to the same double ("0.1", "1e+308",
// "123456789.12345679"): what is written is what is read.
std::string GisWktNumber(double value);
// The points of one part as "X Y, X Y, ..." in stored coordinates.
std::string GisWktPartText(const TGIS_Shape& shape, std::int32_t part);
// The parts that hold points, in order: empty parts are written by no
// format (other readers refuse "()"), and read back as no part anyway.
std::vector<std::int32_t> GisNonEmptyParts(const TGIS_Shape& shape);

// The rings of a polygon grouped into simple polygons, as other programs
// read them: each group is an outer ring followed by its holes. A ring
// inside an odd number of others is a hole of the innermost ring holding
// it; every other ring is an outer ring. Groups follow their outer rings'
// order, holes their own; empty rings are left out.
std::vector<std::vector<std::int32_t>> GisPolygonRingGroups(const TGIS_Shape& polygon);

// Locks a shape at level 2 for an export and restores it afterwards, also
// when the export fails.
class TGIS_ExportLock {
public:
    explicit TGIS_ExportLock(const TGIS_Shape& shape);
    ~TGIS_ExportLock();
    TGIS_ExportLock(const TGIS_ExportLock&) = delete;
    TGIS_ExportLock& operator=(const TGIS_ExportLock&) = delete;

private:
    TGIS_Shape& shape_;
};
