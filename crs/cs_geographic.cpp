/*
 * Builds geographic coordinate systems by resolving three codes into pointers, and fills their
 * list from the built-in table. The lookups happen once, in the constructor, so the global datum,
 * prime meridian and units lists have to be filled before this one.
 */
#include "crs/cs_geographic.h"

#include "crs/crs_catalogue.h"
#include "crs/crs_tables.h"

TGIS_CSGeographicCooordinateSystem::TGIS_CSGeographicCooordinateSystem(int code, std::string name, int datumCode,
                                                                       int primeMeridianCode, int unitsCode)
    : TGIS_CSAbstract(code, std::move(name))
{
    // A list that does not exist yet counts like an unknown code: the part stays null.
    Datum = CSDatumList ? CSDatumList->ByCode(datumCode) : nullptr;
    PrimeMeridian = CSPrimeMeridianList ? CSPrimeMeridianList->ByCode(primeMeridianCode) : nullptr;
    Units = CSUnitsList ? CSUnitsList->ByCode(unitsCode) : nullptr;
}

void TGIS_CSGeographicCooordinateSystemList::Init()
{
    Clear();
    for (const CrsGeographicRow& row : CrsGeographicTable())
        Add(row.Code, row.Name, row.DatumCode, row.PrimeMeridianCode, row.UnitsCode);
}

void TGIS_CSGeographicCooordinateSystemList::Add(int code, std::string_view name, int datumCode, int primeMeridianCode,
                                                 int unitsCode)
{
    TGIS_CSAbstractList::Add(std::make_unique<TGIS_CSGeographicCooordinateSystem>(
        CSAssignCode(code), std::string(name), datumCode, primeMeridianCode, unitsCode));
}
