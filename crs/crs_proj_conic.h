#pragma once
// Conic and pseudoconic projections (PROJ's aea, leac, bonne, eqdc, lcc,
// the spherical conics of the Euler family and poly).
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

class TGIS_CSProjAlbers : public TGIS_CSProjFormula {
public:
    TGIS_CSProjAlbers(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    std::array<double, 5> en_{};
    double n_ = 0, n2_ = 0, c_ = 0, dd_ = 0, rho0_ = 0, ec_ = 0;
};

// Albers with its second parallel at a pole: the sign of StandardParallel_2
// picks which.
class TGIS_CSProjLambert : public TGIS_CSProjAlbers {
public:
    TGIS_CSProjLambert(int code, std::string name);
    void Prepare() override;
};

class TGIS_CSProjBonne : public TGIS_CSProjFormula {
public:
    TGIS_CSProjBonne(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    std::array<double, 5> en_{};
    double phi1_ = 0, m1_ = 0, am1_ = 0, cphi1_ = 0;
};

// Bonne with its standard parallel at the pole.
class TGIS_CSProjWerner : public TGIS_CSProjBonne {
public:
    TGIS_CSProjWerner(int code, std::string name);
};

class TGIS_CSProjEquidistantConic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjEquidistantConic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    std::array<double, 5> en_{};
    double n_ = 0, c_ = 0, rho0_ = 0;
    bool ellipsoid_ = false;
};

// Points within 1e-10 of the apex pole lie on the apex; of the other pole
// they fail with −20.
class TGIS_CSProjLambertConformalConic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLambertConformalConic(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double n_ = 0, c_ = 0, rho0_ = 0;
};

// The spherical conics of PROJ's sconics, chosen by Kind: 0 Euler,
// 1 Murdoch I, 2 Murdoch II, 3 Murdoch III, 4 perspective conic, 5 Tissot,
// 6 Vitkovsky I.
class TGIS_CSProjEuler : public TGIS_CSProjFormula {
public:
    TGIS_CSProjEuler(int code, std::string name);
    void Prepare() override;

    int Kind = 0;

protected:
    void Forward() override;
    void Inverse() override;

    // The defaults of a family member: its parallels and kind.
    void SetKind(int kind, double parallel1Degrees, double parallel2Degrees);

private:
    double n_ = 0, rhoc_ = 0, rho0_ = 0, sig_ = 0, c1_ = 0, c2_ = 0;
};

class TGIS_CSProjTissot : public TGIS_CSProjEuler {
public:
    TGIS_CSProjTissot(int code, std::string name);
};
class TGIS_CSProjMurdoch_I : public TGIS_CSProjEuler {
public:
    TGIS_CSProjMurdoch_I(int code, std::string name);
};
class TGIS_CSProjMurdoch_II : public TGIS_CSProjEuler {
public:
    TGIS_CSProjMurdoch_II(int code, std::string name);
};
class TGIS_CSProjMurdoch_III : public TGIS_CSProjEuler {
public:
    TGIS_CSProjMurdoch_III(int code, std::string name);
};
class TGIS_CSProjVitkovsky_I : public TGIS_CSProjEuler {
public:
    TGIS_CSProjVitkovsky_I(int code, std::string name);
};
class TGIS_CSProjPerspectiveConic : public TGIS_CSProjEuler {
public:
    TGIS_CSProjPerspectiveConic(int code, std::string name);
};

// Computes on the sphere although its header says ellipsoidal.
class TGIS_CSProjPolyconicAmerican : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPolyconicAmerican(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double ml0_ = 0;
};
