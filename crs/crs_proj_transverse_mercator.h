#pragma once
// Transverse Mercator (Snyder's series on the ellipsoid, the exact formulas
// on the sphere), the Universal Transverse Mercator that derives everything
// from its zone, and the UTM projection of degrees that the expression
// calculator's DegreeToMeter uses.
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

class TGIS_CSProjTransverseMercator : public TGIS_CSProjFormula {
public:
    TGIS_CSProjTransverseMercator(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

    std::array<double, 5> en_{};
    double ml0_ = 0;
    double esp_ = 0;
    double meridianQuadrant_ = 0; // equator to pole, on the unit ellipsoid
};

// Zones 1 to 60 (negative: southern hemisphere, false northing 10000000);
// no special zones for Norway or Svalbard. A zone beyond ±60 is clamped.
// Zone 0 chooses the zone by the first projected point and keeps it.
class TGIS_CSProjUniversalTransverseMercator : public TGIS_CSProjTransverseMercator {
public:
    // Zone 0: ErrorNumber −35 until a zone is set or chosen; a spherical
    // datum: −34.
    TGIS_CSProjUniversalTransverseMercator(int code, std::string name);
    void Prepare() override;
    TGIS_Point Project(const TGIS_Point& point) override;

protected:
    // The automatic zone of a point, or false for a point that cannot have
    // one (non-finite, or beyond the frame's range).
    static bool ZoneOf(double longitude, int& zone);
};

class TGV_CSProjUniversalTransverseMercatorZone : public TGIS_CSProjUniversalTransverseMercator {
public:
    TGV_CSProjUniversalTransverseMercatorZone(int code, std::string name);
    // Longitude and latitude in degrees to UTM metres. The first call fixes
    // the zone: `zone` when not 0, else the point's, clamped to 1..60 and
    // negated south of the equator; later calls keep it.
    TGIS_Point ProjectDegrees(const TGIS_Point& point, int zone);
};
