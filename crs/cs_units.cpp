/*
 * Fills the lists of units and prime meridians from the built-in tables. Both FindOrAdd methods
 * hand CSFindOrAdd three callbacks: a search by name, a test for equal values, and an adder that
 * goes through the list's own Add.
 */
#include "crs/cs_units.h"

#include <cmath>
#include <numbers>

#include "crs/crs_tables.h"
#include "platform/errors.h"

TGIS_CSUnits::TGIS_CSUnits(int code, std::string name, std::uint8_t kind, double factor)
    : TGIS_CSAbstract(code, std::move(name)), Kind(kind), Factor(factor)
{
    // NaN fails here like zero and negatives, since comparing it gives false.
    GisAssert(factor > 0);
}

TGIS_CSPrimeMeridian::TGIS_CSPrimeMeridian(int code, std::string name, double longitude)
    : TGIS_CSAbstract(code, std::move(name)), Longitude(longitude)
{
}

void TGIS_CSUnitsList::Init()
{
    Clear();
    for (const CrsUnitRow& row : CrsUnitTable())
        Add(row.Code, row.Name, static_cast<std::uint8_t>(row.Kind), row.Factor);
}

void TGIS_CSUnitsList::Add(int code, std::string_view name, std::uint8_t kind, double factor)
{
    TGIS_CSAbstractList::Add(std::make_unique<TGIS_CSUnits>(CSAssignCode(code), std::string(name), kind, factor));
}

TGIS_CSUnits* TGIS_CSUnitsList::FindOrAdd(int code, std::string_view name, std::uint8_t kind, double factor)
{
    // The kind must be equal, so an angular and a linear unit of factor 1 stay apart. The
    // tolerance is absolute: 0.30480000005 matches 0.3048, 0.3048001 does not.
    return CSFindOrAdd<TGIS_CSUnits>(
        *this, code, name, true, [this](const std::string& n) { return ByName(n); },
        [&](const TGIS_CSUnits& u) { return u.Kind == kind && std::fabs(u.Factor - factor) <= 1e-10; },
        [&](int c, const std::string& n) { Add(c, n, kind, factor); });
}

void TGIS_CSPrimeMeridianList::Init()
{
    Clear();
    // The table holds degrees and Add takes radians: a row of 90 is stored as about 1.5708.
    for (const CrsPrimeMeridianRow& row : CrsPrimeMeridianTable())
        Add(row.Code, row.Name, row.LongitudeDegrees * std::numbers::pi / 180);
}

void TGIS_CSPrimeMeridianList::Add(int code, std::string_view name, double longitude)
{
    TGIS_CSAbstractList::Add(std::make_unique<TGIS_CSPrimeMeridian>(CSAssignCode(code), std::string(name), longitude));
}

TGIS_CSPrimeMeridian* TGIS_CSPrimeMeridianList::FindOrAdd(int code, std::string_view name, double longitude)
{
    return CSFindOrAdd<TGIS_CSPrimeMeridian>(
        *this, code, name, true, [this](const std::string& n) { return ByName(n); },
        [&](const TGIS_CSPrimeMeridian& m) { return std::fabs(m.Longitude - longitude) <= 1e-10; },
        [&](int c, const std::string& n) { Add(c, n, longitude); });
}
