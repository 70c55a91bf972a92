#include "kernel/gis_units.h"

#include "platform/errors.h"

namespace {

// The feet, links, chains and yards are the stored values of the original
// (not those of any one published table), so results match its files.
constexpr long double kFactors[GIS_UNITS_TYPE_COUNT] = {
    1.0L,                             // undefined
    1.0L,                             // custom linear
    1.0L,                             // meter
    1000.0L,                          // kilometer
    0.3048L,                          // foot
    0.3048006096012192L,              // US survey foot
    0.3048122529845060L,              // modified American foot
    0.3047972651150996L,              // Clarke's foot
    0.3047995179900422L,              // Indian foot
    0.2011661949759657L,              // link
    0.2011678249437587L,              // Benoit link
    0.2011676512155263L,              // Sears link
    20.11678249437587L,               // Benoit chain
    20.11676512155263L,               // Sears chain
    0.9143985539701268L,              // Indian yard
    0.9143984146160288L,              // Sears yard
    1.8288L,                          // fathom
    1852.0L,                          // nautical mile
    1.0L,                             // custom angular
    1.0L,                             // radian
    3.14159265358979323846L / 180,    // degree
    3.14159265358979323846L / 10800,  // minute
    3.14159265358979323846L / 648000, // second
    3.14159265358979323846L / 200,    // gon
    3.14159265358979323846L / 200,    // grad
};

} // namespace

long double GisUnitsFactor(TGIS_UnitsType type)
{
    int i = static_cast<int>(type);
    return i >= 0 && i < GIS_UNITS_TYPE_COUNT ? kFactors[i] : 1.0L;
}

bool GisUnitsIsAngular(TGIS_UnitsType type) { return type >= gisUnitsTypeAngular && type <= gisUnitsTypeGrad; }

TGIS_Units::TGIS_Units(TGIS_UnitsType type, long double factor)
{
    if (type == gisUnitsTypeLinear || type == gisUnitsTypeAngular)
        SetCustom(type, factor);
    else
        SetUnitsType(type);
}

void TGIS_Units::Assign(const TGIS_Units& source) { SetCustom(source.unitsType_, source.factor_); }

void TGIS_Units::SetCustom(TGIS_UnitsType type, long double factor)
{
    GisAssert(factor != 0, "Units factor must not be 0");
    unitsType_ = type;
    factor_ = factor;
}

void TGIS_Units::SetUnitsType(TGIS_UnitsType type)
{
    unitsType_ = type;
    factor_ = GisUnitsFactor(type);
}
