#include "vector/geometry_writer.h"

#include <cstring>

#include "kernel/gis_numbers.h"
#include "vector/shape.h"

void GisWkbPutByte(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void GisWkbPutUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

void GisWkbPutPoint(std::vector<std::uint8_t>& out, const TGIS_Point& point)
{
    std::uint8_t bytes[16];
    std::memcpy(bytes, &point.X, 8);
    std::memcpy(bytes + 8, &point.Y, 8);
    out.insert(out.end(), bytes, bytes + 16);
}

void GisBlobPutIdentifier(std::vector<std::uint8_t>& out, std::uint16_t code)
{
    GisWkbPutUInt32(out, 0x0FD20000u | code);
    GisWkbPutUInt32(out, 0x11CF8CBCu);
    GisWkbPutUInt32(out, 0x0008DEABu);
    GisWkbPutUInt32(out, 0x69B70136u);
}

void GisBlobPutPoint(std::vector<std::uint8_t>& out, const TGIS_Point& point)
{
    GisWkbPutPoint(out, point);
    out.insert(out.end(), 8, 0);
}

void GisBlobPutPartRecord(std::vector<std::uint8_t>& out, const TGIS_Shape& shape, std::int32_t part,
                          std::uint16_t code)
{
    const std::int32_t n = shape.GetPartSize(part);
    GisBlobPutIdentifier(out, code);
    GisWkbPutUInt32(out, static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        GisBlobPutPoint(out, shape.GetPoint(part, i));
}

std::string GisWktPartText(const TGIS_Shape& shape, std::int32_t part)
{
    std::string text;
    for (std::int32_t i = 0; i < shape.GetPartSize(part); ++i) {
        const TGIS_Point p = shape.GetPoint(part, i);
        if (i > 0)
            text += ", ";
        text += GisFloatToStr(p.X);
        text += ' ';
        text += GisFloatToStr(p.Y);
    }
    return text;
}

// The shape's lock is bookkeeping, not geometry: exports of a const shape may
// change it for their duration.
TGIS_ExportLock::TGIS_ExportLock(const TGIS_Shape& shape) : shape_(const_cast<TGIS_Shape&>(shape)) { shape_.Lock(2); }

TGIS_ExportLock::~TGIS_ExportLock()
{
    try {
        shape_.Unlock();
    } catch (...) {
    }
}
