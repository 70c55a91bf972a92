#pragma once
// Geographic coordinate systems of the catalogue: a datum, a prime meridian
// and an angular unit under one code and name.
#include <string>
#include <string_view>

#include "crs/cs_abstract.h"

class TGIS_CSDatum;
class TGIS_CSPrimeMeridian;
class TGIS_CSUnits;

// The class name keeps its original spelling.
class TGIS_CSGeographicCooordinateSystem : public TGIS_CSAbstract {
public:
    // Each part is looked up in its global list; an unknown code leaves the
    // part empty without a report.
    TGIS_CSGeographicCooordinateSystem(int code, std::string name, int datumCode, int primeMeridianCode, int unitsCode);

    TGIS_CSDatum* Datum = nullptr;                 // referenced
    TGIS_CSPrimeMeridian* PrimeMeridian = nullptr; // referenced
    TGIS_CSUnits* Units = nullptr;                 // referenced
};

class TGIS_CSGeographicCooordinateSystemList : public TGIS_CSAbstractList {
public:
    TGIS_CSGeographicCooordinateSystemList() { Init(); }
    void Init() override;
    void Add(int code, std::string_view name, int datumCode, int primeMeridianCode, int unitsCode);
    using TGIS_CSAbstractList::Add;
    TGIS_CSGeographicCooordinateSystem* ByCode(int code)
    {
        return static_cast<TGIS_CSGeographicCooordinateSystem*>(FindByCode(code));
    }
    TGIS_CSGeographicCooordinateSystem* ByName(std::string_view name)
    {
        return static_cast<TGIS_CSGeographicCooordinateSystem*>(FindByName(name));
    }
};
