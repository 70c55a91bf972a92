#pragma once
// Hotine oblique Mercator in its two-point, azimuth-centre and natural-origin
// forms, the Swiss oblique Mercator and the New Zealand map grid (PROJ's
// omerc, somerc and nzmg).
#include <string>

#include "crs/crs_proj_formula.h"

class TGIS_CSProjHotineObliqueMercatorTwoPoint : public TGIS_CSProjFormula {
public:
    TGIS_CSProjHotineObliqueMercatorTwoPoint(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

    bool azimuthMode_ = false; // false: two points, true: centre and azimuth
    double offsetX_ = 0, offsetY_ = 0;
    double u0_ = 0;

private:
    double al_ = 0, bl_ = 0, el_ = 0, singam_ = 0, cosgam_ = 1, sinal_ = 0, cosal_ = 1;
    double arb_ = 0, bra_ = 0; // al / bl and bl / al
};

class TGIS_CSProjHotineObliqueMercatorAzimuthCenter : public TGIS_CSProjHotineObliqueMercatorTwoPoint {
public:
    TGIS_CSProjHotineObliqueMercatorAzimuthCenter(int code, std::string name);
};

// The azimuth form measured from the natural origin: u0 is 0.
class TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin : public TGIS_CSProjHotineObliqueMercatorAzimuthCenter {
public:
    TGIS_CSProjHotineObliqueMercatorAzimuthNaturalOrigin(int code, std::string name);
    void Prepare() override;
};

class TGIS_CSProjSwissObliqueMercator : public TGIS_CSProjFormula {
public:
    TGIS_CSProjSwissObliqueMercator(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double hlfE_ = 0, c_ = 0, sinp0_ = 0, cosp0_ = 1, k_ = 0, kR_ = 0;
};

// Fixed parameters; SetUp changes nothing.
class TGIS_CSProjNewZealandMapGrid : public TGIS_CSProjFormula {
public:
    TGIS_CSProjNewZealandMapGrid(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};
