#pragma once
// The frame most projection classes share: the class header given as one
// record, a Prepare that takes the working origin from the parameters, and
// Project and Unproject that run the base's frame around one formula each.
// A concrete class writes only its constants and its formulas.
#include <string>

#include "crs/crs_proj_abstract.h"

// The class header of a projection.
struct TGIS_CSProjHeader {
    std::uint8_t Family = 0;
    TGIS_CSProjParameterSet ParameterSet = 0;
    bool HasInverse = true;
    bool IsEllipsoidal = false;
    const char* DescriptionSuffix = "";
};

// Parameter sets the classes share.
constexpr TGIS_CSProjParameterSet CSPROJ_SET_ORIGIN = CSPROJ_BITS_0_3; // λ0, φ0, false origin
constexpr TGIS_CSProjParameterSet CSPROJ_SET_MERIDIAN =
    CSProjParameterBit(csCentralMeridian) | CSProjParameterBit(csFalseEasting) | CSProjParameterBit(csFalseNorthing);
constexpr TGIS_CSProjParameterSet CSPROJ_SET_TWO_POINTS =
    CSPROJ_BITS_0_3 | CSProjParameterBit(csLongitudeOfPoint_1) | CSProjParameterBit(csLatitudeOfPoint_1) |
    CSProjParameterBit(csLongitudeOfPoint_2) | CSProjParameterBit(csLatitudeOfPoint_2);

class TGIS_CSProjFormula : public TGIS_CSProjAbstract {
public:
    TGIS_CSProjFormula(int code, std::string name, const TGIS_CSProjHeader& header);
    // The base's Prepare and the working origin.
    void Prepare() override;
    TGIS_Point Project(const TGIS_Point& point) override;
    // A class without inverse hands the point back as the base does.
    TGIS_Point Unproject(const TGIS_Point& point) override;

protected:
    void SetHeader(const TGIS_CSProjHeader& header);
    // (lam, phi) to (x, y) on the unit sphere; a failure sets ErrorNumber.
    virtual void Forward() = 0;
    // (x, y) to (lam, phi); called only when HasInverse.
    virtual void Inverse() {}
    // ±π/2 by the sign of v for 1 < |v| ≤ bound, asin v within 1, −20
    // beyond.
    double ClampedAsin(double v, double bound);
};
