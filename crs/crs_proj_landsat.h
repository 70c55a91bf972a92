#pragma once
// The space oblique Mercator projection of a Landsat ground track (PROJ's
// lsat), for satellite 1 and path 150; ellipsoidal.
#include <string>

#include "crs/crs_proj_formula.h"

// CentralMeridian is replaced by the longitude of the ascending node of the
// path. A forward whose ground-track iteration does not settle fails with
// −20, as does an inverse that has not settled in fifty steps.
class TGIS_CSProjLandsat : public TGIS_CSProjFormula {
public:
    TGIS_CSProjLandsat(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    // One term of the Fourier series of the ground track, at λs degrees.
    void Accumulate(double lams, double weight);
    // s of the series at λ″, or at its sine and cosine.
    double S(double lamdp) const;
    double S(double sd, double cd) const;
    int satellite_ = 1;
    int path_ = 150;
    double p22_ = 0, sa_ = 0, ca_ = 0, w_ = 0, q_ = 0, t_ = 0, u_ = 0, xj_ = 0, rlm_ = 0, rlm2_ = 0;
    double a2_ = 0, a4_ = 0, b_ = 0, c1_ = 0, c3_ = 0, oneEs_ = 1, roneEs_ = 1;
};
