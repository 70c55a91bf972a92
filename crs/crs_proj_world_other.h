#pragma once
// Further spherical world projections (PROJ's wag7, wink2, gins8, gall,
// hammer, lask, rpoly and urm5). Only the Gall stereographic has an inverse.
#include <string>

#include "crs/crs_proj_formula.h"

class TGIS_CSProjWagner_VII : public TGIS_CSProjFormula {
public:
    TGIS_CSProjWagner_VII(int code, std::string name);

protected:
    void Forward() override;
};

// StandardParallel_1 is the standard parallel (default 0).
class TGIS_CSProjWinkel_II : public TGIS_CSProjFormula {
public:
    TGIS_CSProjWinkel_II(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;

private:
    double cosphi1_ = 1;
};

class TGIS_CSProjGinsburg_VIII : public TGIS_CSProjFormula {
public:
    TGIS_CSProjGinsburg_VIII(int code, std::string name);

protected:
    void Forward() override;
};

class TGIS_CSProjGallStereographic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjGallStereographic(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// Hammer's W = 0.5 and M = 1 are fixed.
class TGIS_CSProjHammer : public TGIS_CSProjFormula {
public:
    TGIS_CSProjHammer(int code, std::string name);

protected:
    void Forward() override;
};

class TGIS_CSProjLaskowski : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLaskowski(int code, std::string name);

protected:
    void Forward() override;
};

// φ1 = StandardParallel_1 (default 45°) keeps its sign: a negative one turns
// the tangent mode off, where PROJ takes its absolute value.
class TGIS_CSProjRectangularPolyconic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjRectangularPolyconic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;

private:
    double fxa_ = 0, fxb_ = 0;
    bool tangent_ = false;
};

// n = 1, q = 1 and α = 0.5 rad are fixed.
class TGIS_CSProjUrmaev_V : public TGIS_CSProjFormula {
public:
    TGIS_CSProjUrmaev_V(int code, std::string name);

protected:
    void Forward() override;

private:
    double m_ = 1, n_ = 1, q3_ = 0, rmn_ = 1;
};
