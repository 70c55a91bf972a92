#pragma once
// Measure units: which unit a layer or the viewer works in, and the size of
// one such unit in metres (linear) or radians (angular).
#include "platform/object.h"

enum TGIS_UnitsType : int {
    gisUnitsTypeUndefined,
    gisUnitsTypeLinear, // custom linear unit, factor given by the caller
    gisUnitsTypeMeter,
    gisUnitsTypeKilometer,
    gisUnitsTypeFoot,
    gisUnitsTypeFootUS,
    gisUnitsTypeFootModifiedAmerican,
    gisUnitsTypeFootClarkes,
    gisUnitsTypeFootIndian,
    gisUnitsTypeLink,
    gisUnitsTypeLinkBenoit,
    gisUnitsTypeLinkSears,
    gisUnitsTypeChainBenoit,
    gisUnitsTypeChainSears,
    gisUnitsTypeYardIndian,
    gisUnitsTypeYardSears,
    gisUnitsTypeFathom,
    gisUnitsTypeMileNautical,
    gisUnitsTypeAngular, // custom angular unit, factor given by the caller
    gisUnitsTypeRadian,
    gisUnitsTypeDegreeDecimal,
    gisUnitsTypeMinuteDecimal,
    gisUnitsTypeSecondDecimal,
    gisUnitsTypeGon,
    gisUnitsTypeGrad,
};

constexpr int GIS_UNITS_TYPE_COUNT = 25;

// The built-in factor of a unit type (1 for the custom and undefined types
// and for values outside the enumeration), in extended precision.
long double GisUnitsFactor(TGIS_UnitsType type);
// Types 0 to 17 are linear, 18 to 24 angular.
bool GisUnitsIsAngular(TGIS_UnitsType type);

class TGIS_Units : public TObject {
public:
    // Custom types take `factor`; every other type takes its built-in factor
    // and ignores `factor`. A custom type with factor 0 raises
    // EAssertionFailed.
    explicit TGIS_Units(TGIS_UnitsType type = gisUnitsTypeUndefined, long double factor = 1);

    void Assign(const TGIS_Units& source);
    // Stores both as given; a factor of 0 raises EAssertionFailed and
    // changes nothing.
    void SetCustom(TGIS_UnitsType type, long double factor);
    void SetUnitsType(TGIS_UnitsType type);

    TGIS_UnitsType UnitsType() const { return unitsType_; }
    long double Factor() const { return factor_; }

private:
    TGIS_UnitsType unitsType_ = gisUnitsTypeUndefined;
    long double factor_ = 1;
};
