#pragma once
// Spherical world projections inside a circle or an oval (PROJ's vandg,
// vandg2, vandg3, vandg4, bacon, apian, ortel, nicol and lagrng). Only van
// der Grinten I has an inverse.
#include <string>

#include "crs/crs_proj_formula.h"

class TGIS_CSProjVanDerGritten_I : public TGIS_CSProjFormula {
public:
    TGIS_CSProjVanDerGritten_I(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// Forward only.
class TGIS_CSProjVanDerGritten_II : public TGIS_CSProjFormula {
public:
    TGIS_CSProjVanDerGritten_II(int code, std::string name);

protected:
    void Forward() override;
    bool variantIII_ = false;
};

class TGIS_CSProjVanDerGritten_III : public TGIS_CSProjVanDerGritten_II {
public:
    TGIS_CSProjVanDerGritten_III(int code, std::string name);
};

// Forward only.
class TGIS_CSProjVanDerGritten_IV : public TGIS_CSProjFormula {
public:
    TGIS_CSProjVanDerGritten_IV(int code, std::string name);

protected:
    void Forward() override;
};

// One forward for the Bacon, Apian and Ortelius projections; their tolerance
// is 1e-7 where PROJ's is 1e-10.
class TGIS_CSProjBaconGlobular : public TGIS_CSProjFormula {
public:
    TGIS_CSProjBaconGlobular(int code, std::string name);

protected:
    void Forward() override;
    bool bacon_ = true;
    bool ortelius_ = false;
};

class TGIS_CSProjApianGlobular_I : public TGIS_CSProjBaconGlobular {
public:
    TGIS_CSProjApianGlobular_I(int code, std::string name);
};

class TGIS_CSProjOrteliusOval : public TGIS_CSProjBaconGlobular {
public:
    TGIS_CSProjOrteliusOval(int code, std::string name);
};

// Forward only.
class TGIS_CSProjNicolosiGlobular : public TGIS_CSProjFormula {
public:
    TGIS_CSProjNicolosiGlobular(int code, std::string name);

protected:
    void Forward() override;
};

// Forward only; W = 2 and φ1 = 0.5 rad are fixed.
class TGIS_CSProjLagrange : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLagrange(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;

private:
    double rw_ = 0.5, hrw_ = 0.25, a1_ = 0;
};
