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
// The points of one part as "X Y, X Y, ..." in stored coordinates.
std::string GisWktPartText(const TGIS_Shape& shape, std::int32_t part);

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
