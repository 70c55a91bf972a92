/*
 * Two entry classes hold a code, a name and their values, and a list class for each gives typed
 * access over the common base list. A list fills itself when constructed, and Init empties it
 * before loading the table again.
 */
#pragma once
// Units of measure and prime meridians of the catalogue, with their lists.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crs/cs_abstract.h"

class TGIS_CSUnits : public TGIS_CSAbstract {
public:
    // EAssertionFailed when the factor is not positive.
    TGIS_CSUnits(int code, std::string name, std::uint8_t kind, double factor);

    std::uint8_t Kind = 0; // 0 angular, 1 linear
    // Multiplying converts to the base unit: 2 units of factor 0.3048 are 0.6096 metres.
    double Factor = 1;     // metres or radians per unit
};

class TGIS_CSPrimeMeridian : public TGIS_CSAbstract {
public:
    TGIS_CSPrimeMeridian(int code, std::string name, double longitude);

    double Longitude = 0; // radians east of Greenwich
};

class TGIS_CSUnitsList : public TGIS_CSAbstractList {
public:
    // Called from a constructor, Init resolves to this class's version, even if a derived class
    // overrides it.
    TGIS_CSUnitsList() { Init(); }
    void Init() override;
    void Add(int code, std::string_view name, std::uint8_t kind, double factor);
    using TGIS_CSAbstractList::Add;
    TGIS_CSUnits* FindOrAdd(int code, std::string_view name, std::uint8_t kind, double factor);
    // The cast is unchecked, so the list may hold only TGIS_CSUnits objects, also when they come
    // through the inherited Add.
    TGIS_CSUnits* ByCode(int code) { return static_cast<TGIS_CSUnits*>(FindByCode(code)); }
    TGIS_CSUnits* ByName(std::string_view name) { return static_cast<TGIS_CSUnits*>(FindByName(name)); }
};

class TGIS_CSPrimeMeridianList : public TGIS_CSAbstractList {
public:
    TGIS_CSPrimeMeridianList() { Init(); }
    void Init() override;
    void Add(int code, std::string_view name, double longitude);
    using TGIS_CSAbstractList::Add;
    TGIS_CSPrimeMeridian* FindOrAdd(int code, std::string_view name, double longitude);
    TGIS_CSPrimeMeridian* ByCode(int code) { return static_cast<TGIS_CSPrimeMeridian*>(FindByCode(code)); }
    TGIS_CSPrimeMeridian* ByName(std::string_view name) { return static_cast<TGIS_CSPrimeMeridian*>(FindByName(name)); }
};
