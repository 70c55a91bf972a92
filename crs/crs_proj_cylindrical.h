#pragma once
// Normal-aspect cylindrical projections and the Cassini projection (PROJ's
// cass, cc, cea, eqc, merc and mill).
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

class TGIS_CSProjCassini : public TGIS_CSProjFormula {
public:
    TGIS_CSProjCassini(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    std::array<double, 5> en_{};
    double m0_ = 0;
};

// Fails with −20 within 10° of a pole.
class TGIS_CSProjCentralCylindrical : public TGIS_CSProjFormula {
public:
    TGIS_CSProjCentralCylindrical(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// StandardParallel_1 is the latitude of true scale.
class TGIS_CSProjEqualAreaCylindrical : public TGIS_CSProjFormula {
public:
    TGIS_CSProjEqualAreaCylindrical(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    std::array<double, 3> apa_{};
    double qp_ = 0;
};

// True scale fixed at 30°.
class TGIS_CSProjBehrmann : public TGIS_CSProjEqualAreaCylindrical {
public:
    TGIS_CSProjBehrmann(int code, std::string name);
};

// True scale fixed at 45°.
class TGIS_CSProjGallOrthographic : public TGIS_CSProjEqualAreaCylindrical {
public:
    TGIS_CSProjGallOrthographic(int code, std::string name);
};

// Equidistant cylindrical; the latitude of origin does not shift it.
class TGIS_CSProjPlateCarree : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPlateCarree(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double rc_ = 1;
};

class TGIS_CSProjMercator : public TGIS_CSProjFormula {
public:
    TGIS_CSProjMercator(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjMillerCylindrical : public TGIS_CSProjFormula {
public:
    TGIS_CSProjMillerCylindrical(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};
