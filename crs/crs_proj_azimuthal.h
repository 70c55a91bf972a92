#pragma once
// Azimuthal projections other than the stereographic ones (PROJ's aeqd,
// airy, gnom, laea and ortho), each in its polar, equatorial or oblique
// aspect chosen from the latitude of origin.
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

enum class TGIS_CSAspect { NorthPole, SouthPole, Equatorial, Oblique };

// The aspect of a latitude of origin: polar within `tolerance` of a pole
// (or up to and including it when `inclusive`), equatorial within it of 0.
TGIS_CSAspect CSAspectOf(double phi0, double tolerance, bool inclusive = false);

// Ellipsoidal oblique and equatorial aspects by Snyder's series, which
// drift from the geodesic with distance from the centre.
class TGIS_CSProjAzimuthalEquidistant : public TGIS_CSProjFormula {
public:
    TGIS_CSProjAzimuthalEquidistant(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    TGIS_CSAspect aspect_ = TGIS_CSAspect::NorthPole;
    std::array<double, 5> en_{};
    double sinph0_ = 0, cosph0_ = 1, mp_ = 0, n1_ = 0, g_ = 0, he_ = 0;
};

// Forward only. Azimuth is the limiting parallel; below 45° it acts as 45°.
class TGIS_CSProjAiry : public TGIS_CSProjFormula {
public:
    TGIS_CSProjAiry(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;

private:
    TGIS_CSAspect aspect_ = TGIS_CSAspect::NorthPole;
    double sinph0_ = 0, cosph0_ = 1, cb_ = 0;
};

// Refuses points beyond about 80° from the centre (−20).
class TGIS_CSProjGnomic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjGnomic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    TGIS_CSAspect aspect_ = TGIS_CSAspect::NorthPole;
    double sinph0_ = 0, cosph0_ = 1;
};

class TGIS_CSProjLambertAzimuthalEqualArea : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLambertAzimuthalEqualArea(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    TGIS_CSAspect aspect_ = TGIS_CSAspect::NorthPole;
    std::array<double, 3> apa_{};
    double qp_ = 0, mmf_ = 0, rq_ = 0, dd_ = 1, xmf_ = 1, ymf_ = 1, sinb1_ = 0, cosb1_ = 1;
};

class TGIS_CSProjOrthographic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjOrthographic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    TGIS_CSAspect aspect_ = TGIS_CSAspect::NorthPole;
    double sinph0_ = 0, cosph0_ = 1;
};
