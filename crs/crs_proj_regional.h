#pragma once
// Projections of one country, continent or map series (PROJ's krovak, bipc,
// labrd and imw_p).
#include <array>
#include <string>

#include "crs/crs_proj_formula.h"

// Krovak on the datum's ellipsoid, with X and Y scales (ExtraParameter_1
// and 2) and a plane rotation (ExtraParameter_3); no false origin, no sign
// reversal: x is the westing, y the southing.
class TGIS_CSProjKrovak : public TGIS_CSProjFormula {
public:
    TGIS_CSProjKrovak(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double alfa_ = 0, k_ = 0, n_ = 0, ro0_ = 0, s0_ = 0, tanS0_ = 0, sinAd_ = 0, cosAd_ = 0, lamc_ = 0;
    double sx_ = 1, sy_ = 1, sinRot_ = 0, cosRot_ = 1;
};

// The bipolar oblique conic of the western hemisphere, always rotated.
class TGIS_CSProjBipolarConic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjBipolarConic(int code, std::string name);
    // v := acos v within ±1; ±1 itself (no acos, as PROJ has it) up to 1e-10
    // beyond; false further out.
    static bool TakeCosine(double& v);

protected:
    void Forward() override;
    void Inverse() override;
};

// Laborde's oblique Mercator for Madagascar: φ0 π/4 and azimuth 0.5 rad
// fixed, the rotation always applied. It computes with es 0 but with the
// datum's e and 1 − e², as the Part's class has always done.
class TGIS_CSProjLabordeMadagaskar : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLabordeMadagaskar(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    double kRg_ = 0, p0s_ = 0, a_ = 0, c_ = 0, ca_ = 0, cb_ = 0, cc_ = 0, cd_ = 0, oneEs_ = 1;
};

// The International Map of the World polyconic of the 4° sheet band that
// holds LatitudeOfOrigin; ellipsoidal only (a spherical datum fails with
// −34).
class TGIS_CSProjInternationalMapWorldPolyconic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjInternationalMapWorldPolyconic(int code, std::string name);
    void Prepare() override;

    // The bounding latitudes of the sheet in use, radians.
    double SouthernLatitude() const { return phi1_; }
    double NorthernLatitude() const { return phi2_; }

protected:
    void Forward() override;
    void Inverse() override;

private:
    // The point construction: (x, y) of (lam, phi) and yc.
    void Locate(double l, double p, double& px, double& py, double& yc) const;
    std::array<double, 5> en_{};
    double phi1_ = 0, phi2_ = 0, lam1_ = 0;
    double p_ = 0, q_ = 0, pp_ = 0, qp_ = 0, r1_ = 0, r2_ = 0, sphi1_ = 0, sphi2_ = 0, c2_ = 0;
    int mode_ = 0;
};
