#pragma once
// World-map projections (PROJ's aitoff, wintri, august, eck1 to eck6,
// putp1, wag6, kav7, sinu, mbtfps, larr, loxim, moll, wag4, wag5, robin).
// All compute on the sphere except the sinusoidal projection itself.
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

// Forward only.
class TGIS_CSProjAitof : public TGIS_CSProjFormula {
public:
    TGIS_CSProjAitof(int code, std::string name);

protected:
    void Forward() override;

    bool winkel_ = false;
    double cosphi1_ = 0;
};

// Aitoff averaged with the equirectangular of StandardParallel_1 (default
// 50°28′); a parallel at ±90° fails with −22.
class TGIS_CSProjWinkelTripel : public TGIS_CSProjAitof {
public:
    TGIS_CSProjWinkelTripel(int code, std::string name);
    void Prepare() override;
};

// Forward only.
class TGIS_CSProjAugust : public TGIS_CSProjFormula {
public:
    TGIS_CSProjAugust(int code, std::string name);

protected:
    void Forward() override;
};

// The spherical world projections share the class header.
class TGIS_CSProjWorldSphere : public TGIS_CSProjFormula {
public:
    TGIS_CSProjWorldSphere(int code, std::string name);
};

class TGIS_CSProjEckert_I : public TGIS_CSProjWorldSphere {
public:
    TGIS_CSProjEckert_I(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjEckert_II : public TGIS_CSProjWorldSphere {
public:
    TGIS_CSProjEckert_II(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjEckert_III : public TGIS_CSProjWorldSphere {
public:
    TGIS_CSProjEckert_III(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    double cx_ = 0, cy_ = 0, ca_ = 0, cb_ = 0;
};

class TGIS_CSProjPutnins_P1 : public TGIS_CSProjEckert_III {
public:
    TGIS_CSProjPutnins_P1(int code, std::string name);
};

class TGIS_CSProjWagner_VI : public TGIS_CSProjEckert_III {
public:
    TGIS_CSProjWagner_VI(int code, std::string name);
};

class TGIS_CSProjKavraisky_VII : public TGIS_CSProjEckert_III {
public:
    TGIS_CSProjKavraisky_VII(int code, std::string name);
};

class TGIS_CSProjEckert_IV : public TGIS_CSProjWorldSphere {
public:
    TGIS_CSProjEckert_IV(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjEckert_V : public TGIS_CSProjWorldSphere {
public:
    TGIS_CSProjEckert_V(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// Ellipsoidal on an ellipsoidal datum (meridian distance); its Eckert VI
// and flat-polar subclasses always compute on the sphere.
class TGIS_CSProjSinusoidal : public TGIS_CSProjFormula {
public:
    TGIS_CSProjSinusoidal(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;
    double m_ = 0, n_ = 1;
    bool forceSphere_ = false;

private:
    std::array<double, 5> en_{};
    double cx_ = 0, cy_ = 0;
};

class TGIS_CSProjEckert_VI : public TGIS_CSProjSinusoidal {
public:
    TGIS_CSProjEckert_VI(int code, std::string name);
};

class TGIS_CSProjFlatPolarSinusoidal : public TGIS_CSProjSinusoidal {
public:
    TGIS_CSProjFlatPolarSinusoidal(int code, std::string name);
};

// Forward only.
class TGIS_CSProjLarrivee : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLarrivee(int code, std::string name);

protected:
    void Forward() override;
};

// StandardParallel_1 is the central latitude; ±90° fails with −22.
class TGIS_CSProjLoximuthal : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLoximuthal(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double phi1_ = 0, cosphi1_ = 1, tanphi1_ = 1;
};

class TGIS_CSProjMollweide : public TGIS_CSProjFormula {
public:
    TGIS_CSProjMollweide(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // Cx, Cy and Cp of the auxiliary angle p.
    void SetConstants(double p);
    double cx_ = 0, cy_ = 0, cp_ = 0;
};

class TGIS_CSProjWagner_IV : public TGIS_CSProjMollweide {
public:
    TGIS_CSProjWagner_IV(int code, std::string name);
};

class TGIS_CSProjWagner_V : public TGIS_CSProjMollweide {
public:
    TGIS_CSProjWagner_V(int code, std::string name);
};

// The coefficients of both tables are PROJ's robin, derived by
// scripts/derive_robinson_coefficients.py.
class TGIS_CSProjRobinson : public TGIS_CSProjWorldSphere {
public:
    TGIS_CSProjRobinson(int code, std::string name);

protected:
    void Forward() override;
    // Fails with −20 beyond the map: above the poles and east or west of it.
    void Inverse() override;

private:
    void RefuseBeyondMap();
};
