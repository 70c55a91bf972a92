#pragma once
// Spherical projections set by two points, a point and an azimuth, three
// control points or a transverse aspect (PROJ's tpeqd, ocea, oea, chamb, tcc
// and tcea).
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

// The central meridian is the midpoint of the two points; coinciding points
// fail with −25.
class TGIS_CSProjEquidistantTwoPoint : public TGIS_CSProjFormula {
public:
    TGIS_CSProjEquidistantTwoPoint(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double cp1_ = 0, sp1_ = 0, cp2_ = 0, sp2_ = 0, ccs_ = 0, cs_ = 0, sc_ = 0, r2z0_ = 0, z02_ = 0, dlam2_ = 0;
    double hz0_ = 0, thz0_ = 0, rhshz0_ = 0, ca_ = 0, sa_ = 0, lp_ = 0, lamc_ = 0;
};

// The pole of the oblique aspect from the centre's longitude and the
// azimuth: γ = λc + atan(cot α), a formula of this program's own.
class TGIS_CSProjObliqueCylindricalEqualAreaAzimuth : public TGIS_CSProjFormula {
public:
    TGIS_CSProjObliqueCylindricalEqualAreaAzimuth(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;
    bool twoPoint_ = false;

private:
    double sinphi_ = 0, cosphi_ = 1;
};

// The pole from two points on the central line.
class TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint : public TGIS_CSProjObliqueCylindricalEqualAreaAzimuth {
public:
    TGIS_CSProjObliqueCylindricalEqualAreaTwoPoint(int code, std::string name);
};

// m, n and θ are ExtraParameter_1 to 3; m or n not positive fails with −39.
class TGIS_CSProjOblatedEqualArea : public TGIS_CSProjFormula {
public:
    TGIS_CSProjOblatedEqualArea(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double theta_ = 0, m_ = 1, n_ = 1, two_r_m_ = 0, two_r_n_ = 0, rm_ = 0, rn_ = 0, hm_ = 0, hn_ = 0, cp0_ = 1,
           sp0_ = 0;
};

// Forward only. The three control points are fixed: latitude 0.02 rad,
// longitudes 0.02, 0.07 and 0.12 rad. They lie almost on one great circle,
// so the plane triangle is nearly flat.
class TGIS_CSProjChamberlinTrimetric : public TGIS_CSProjFormula {
public:
    TGIS_CSProjChamberlinTrimetric(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;

private:
    struct Vector {
        double r = 0, az = 0;
    };
    struct Control {
        double phi = 0, lam = 0, cosphi = 1, sinphi = 0;
        Vector v;
        double px = 0, py = 0;
    };
    Vector Distance(double dphi, double c1, double s1, double c2, double s2, double dlam);
    double LawOfCosines(double b, double c, double a);
    std::array<Control, 3> c_{};
    double beta1_ = 0, beta2_ = 0, px_ = 0, py_ = 0;
};

// Forward only; fails with −20 on the meridians 90° from the centre.
class TGIS_CSProjTransverseCentralCylindrical : public TGIS_CSProjFormula {
public:
    TGIS_CSProjTransverseCentralCylindrical(int code, std::string name);

protected:
    void Forward() override;
};

class TGIS_CSProjTransverseCylindricalEqualArea : public TGIS_CSProjFormula {
public:
    TGIS_CSProjTransverseCylindricalEqualArea(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double rk0_ = 1;
};
