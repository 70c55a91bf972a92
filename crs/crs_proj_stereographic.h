#pragma once
// Stereographic projections: the general one in its four aspects (PROJ's
// stere), its polar and universal polar (UPS) variants, the double
// stereographic on the Gauss conformal sphere, and the oblated stereographic
// family with complex-polynomial corrections (PROJ's mil_os, lee_os, gs48,
// gs50, alsk).
#include <string>
#include <vector>

#include "crs/crs_proj_formula.h"
#include "crs/crs_proj_azimuthal.h"

// The polar aspect of this class has true scale at the equator: it does not
// take StandardParallel_1 (PROJ's +lat_ts=0).
class TGIS_CSProjStereographic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjStereographic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    TGIS_CSAspect aspect_ = TGIS_CSAspect::Equatorial;
    double akm1_ = 0, sinX1_ = 0, cosX1_ = 1;
};

// StandardParallel_1 is the latitude of true scale. Needs an ellipsoidal
// datum (−34).
// Needs an ellipsoidal datum (−34); a latitude of true scale beyond a pole
// fails with −24.
class TGIS_CSProjPolarStereographic : public TGIS_CSProjStereographic {
public:
    TGIS_CSProjPolarStereographic(int code, std::string name);
    void Prepare() override;
};

// k0 0.994 and false origin 2000000 at the pole that the sign of
// LatitudeOfOrigin picks. Needs an ellipsoidal datum (−34).
class TGIS_CSProjUniversalPolarStereographic : public TGIS_CSProjStereographic {
public:
    TGIS_CSProjUniversalPolarStereographic(int code, std::string name);
    void Prepare() override;
};

class TGIS_CSProjDoubleStereographic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjDoubleStereographic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    // The conformal latitude's log-tangent, less ln K.
    double Conformal(double phi) const;
    double r_ = 1, c_ = 1, k_ = 1, sinChi0_ = 0, cosChi0_ = 1;
};

// Prepared as on a sphere (the centre's latitude is taken as it stands and
// the sphere's coefficient sets serve every datum), but a point's latitude
// becomes the conformal latitude of the datum's ellipsoid before the
// polynomial, and comes back from it after the inverse.
class TGIS_CSProjMillerOblatedStereographic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjMillerOblatedStereographic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;
    void SetCoefficients(std::vector<TGIS_CSComplex> coefficients, double lon0Degrees, double lat0Degrees);

private:
    std::vector<TGIS_CSComplex> coefficients_;
    double sinChi0_ = 0, cosChi0_ = 1;
};

class TGIS_CSProjLeeOblatedStereographic : public TGIS_CSProjMillerOblatedStereographic {
public:
    TGIS_CSProjLeeOblatedStereographic(int code, std::string name);
};

// Centred at 39°N 96°W, the centre its coefficients fit.
class TGIS_CSProjGS48 : public TGIS_CSProjMillerOblatedStereographic {
public:
    TGIS_CSProjGS48(int code, std::string name);
};

class TGIS_CSProjGS50 : public TGIS_CSProjMillerOblatedStereographic {
public:
    TGIS_CSProjGS50(int code, std::string name);
};

class TGIS_CSProjModifiedStererographicsForAlaska : public TGIS_CSProjMillerOblatedStereographic {
public:
    TGIS_CSProjModifiedStererographicsForAlaska(int code, std::string name);
};
