#pragma once
// Ellipsoids of the catalogue and their conversions between geodetic and
// geocentric coordinates.
#include <string>
#include <string_view>

#include "crs/cs_abstract.h"
#include "kernel/gis_types.h"

class TGIS_CSEllipsoid : public TGIS_CSAbstract {
public:
    // An inverse flattening of 0 makes a sphere. EAssertionFailed when the
    // semi-major axis is not positive; EGIS_Exception 0110 for an axis that
    // is not finite and an inverse flattening that is neither 0 nor above 1
    // (no ellipsoid has b ≤ 0 or e² outside [0, 1)).
    TGIS_CSEllipsoid(int code, std::string name, double semiMajor, double inverseFlattening);

    // Geodetic (X longitude, Y latitude in radians, Z height) to geocentric
    // metres. EGIS_Exception 0210 for a latitude outside ±π/2 (checked
    // first), 0211 for a longitude outside ±π; NaN fails too, and `out` is
    // then untouched. M of `out` is kept; `in` and `out` may be one point.
    void ToGeocentric(const TGIS_Point3D& in, TGIS_Point3D& out) const;
    // Geocentric to geodetic by Toms' method and one Bowring step; never
    // fails. M of `out` is kept; `in` and `out` may be one point.
    void ToGeodetic(const TGIS_Point3D& in, TGIS_Point3D& out) const;

    // The inverse flattening the object was made from: 1/f, 0 for a sphere.
    long double InverseFlattening() const { return Flattening == 0 ? 0 : 1 / Flattening; }

    long double SemiMajor = 0;
    long double SemiMinor = 0;
    long double Flattening = 0;
    long double SemiMajor2 = 0;
    long double SemiMinor2 = 0;
    long double Eccentricity2 = 0;
    long double Eccentricity = 0;
    long double SecondEccentricity2 = 0;
    long double SecondEccentricity = 0;

private:
    // The conversions compute in double, which keeps their results to double
    // precision and, against x87 extended arithmetic, halved the time of a
    // datum shift (1.8 µs to 0.8 µs a point there and back with UTM).
    double a_ = 0, b_ = 0, e2_ = 0, ep2_ = 0;
};

class TGIS_CSEllipsoidList : public TGIS_CSAbstractList {
public:
    TGIS_CSEllipsoidList() { Init(); }
    void Init() override;
    void Add(int code, std::string_view name, double semiMajor, double inverseFlattening);
    using TGIS_CSAbstractList::Add;
    TGIS_CSEllipsoid* FindOrAdd(int code, std::string_view name, double semiMajor, double inverseFlattening);
    TGIS_CSEllipsoid* ByCode(int code) { return static_cast<TGIS_CSEllipsoid*>(FindByCode(code)); }
    TGIS_CSEllipsoid* ByName(std::string_view name) { return static_cast<TGIS_CSEllipsoid*>(FindByName(name)); }
};
