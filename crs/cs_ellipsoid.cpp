#include "crs/cs_ellipsoid.h"

#include <cmath>
#include <numbers>

#include "crs/crs_tables.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "platform/errors.h"
#include "platform/number_format.h"

TGIS_CSEllipsoid::TGIS_CSEllipsoid(int code, std::string name, double semiMajor, double inverseFlattening)
    : TGIS_CSAbstract(code, std::move(name))
{
    GisAssert(semiMajor > 0);
    // An inverse flattening of 0 is a sphere; one of 1 or less (b ≤ 0), a
    // negative one (e² < 0) or one that is not a number defines no
    // ellipsoid, and every conversion and projection on it would give
    // numbers all the same.
    if (!std::isfinite(semiMajor))
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "semi-major axis " + FormatFloatGeneral(semiMajor), 0);
    if (!(inverseFlattening == 0 || inverseFlattening > 1))
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "inverse flattening " + FormatFloatGeneral(inverseFlattening), 0);
    SemiMajor = semiMajor;
    Flattening = inverseFlattening == 0 ? 0.0L : 1.0L / inverseFlattening;
    SemiMinor = SemiMajor - Flattening * SemiMajor;
    SemiMajor2 = SemiMajor * SemiMajor;
    SemiMinor2 = SemiMinor * SemiMinor;
    Eccentricity2 = (SemiMajor2 - SemiMinor2) / SemiMajor2;
    Eccentricity = std::sqrt(Eccentricity2);
    SecondEccentricity2 = (SemiMajor2 - SemiMinor2) / SemiMinor2;
    SecondEccentricity = std::sqrt(SecondEccentricity2);
    a_ = static_cast<double>(SemiMajor);
    b_ = static_cast<double>(SemiMinor);
    e2_ = static_cast<double>(Eccentricity2);
    ep2_ = static_cast<double>(SecondEccentricity2);
}

void TGIS_CSEllipsoid::ToGeocentric(const TGIS_Point3D& in, TGIS_Point3D& out) const
{
    const double lam = in.X;
    const double phi = in.Y;
    // Written so that NaN fails both tests.
    if (!(phi >= -std::numbers::pi / 2 && phi <= std::numbers::pi / 2))
        throw EGIS_Exception(GIS_RS_ERR_LATITUDE_INVALID, FormatFloatGeneral(phi), 0);
    if (!(lam >= -std::numbers::pi && lam <= std::numbers::pi))
        throw EGIS_Exception(GIS_RS_ERR_LONGITUDE_INVALID, FormatFloatGeneral(lam), 0);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double n = a_ / std::sqrt(1 - e2_ * sinPhi * sinPhi);
    const double h = in.Z;
    out.X = (n + h) * cosPhi * std::cos(lam);
    out.Y = (n + h) * cosPhi * std::sin(lam);
    out.Z = (n * (1 - e2_) + h) * sinPhi;
}

void TGIS_CSEllipsoid::ToGeodetic(const TGIS_Point3D& in, TGIS_Point3D& out) const
{
    constexpr double kAdc = 1.0026;                  // Toms' constant
    constexpr double kCos67p5 = 0.38268343236508977; // cos 67.5°
    const double x = in.X;
    const double y = in.Y;
    const double z = in.Z;
    double lam;
    bool onAxis = false;
    double phi = 0;
    if (x != 0) {
        lam = std::atan2(y, x);
    } else if (y > 0) {
        lam = std::numbers::pi / 2;
    } else if (y < 0) {
        lam = -std::numbers::pi / 2;
    } else {
        lam = 0;
        onAxis = true;
        if (z > 0) {
            phi = std::numbers::pi / 2;
        } else if (z < 0) {
            phi = -std::numbers::pi / 2;
        } else {
            out.X = 0;
            out.Y = std::numbers::pi / 2;
            out.Z = -b_;
            return;
        }
    }
    const double w = std::sqrt(x * x + y * y);
    const double t0 = z * kAdc;
    const double s0 = std::sqrt(t0 * t0 + w * w);
    const double sinB0 = t0 / s0;
    const double cosB0 = w / s0;
    const double t1 = z + b_ * ep2_ * sinB0 * sinB0 * sinB0;
    const double s = w - a_ * e2_ * cosB0 * cosB0 * cosB0;
    const double s1 = std::sqrt(t1 * t1 + s * s);
    const double sinPhi1 = t1 / s1;
    const double cosPhi1 = s / s1;
    const double rn = a_ / std::sqrt(1 - e2_ * sinPhi1 * sinPhi1);
    double h;
    if (cosPhi1 >= kCos67p5)
        h = w / cosPhi1 - rn;
    else if (cosPhi1 <= -kCos67p5)
        h = w / -cosPhi1 - rn;
    else
        h = z / sinPhi1 + rn * (e2_ - 1);
    // Toms' latitude is some 5e-10 off, which his height formulas turn into
    // 2 to 7 mm. One Bowring step, tan φ = (Z + e²·N(φ1)·sin φ1)/W, divides
    // the latitude's error by about 1/e² (150), and the height measured
    // along the normal, W·cos φ + Z·sin φ − a²/N, does not feel what is left
    // to first order: ToGeodetic(ToGeocentric(p)) returns the height to
    // 4e-9 m and the latitude to 2e-5 m for heights of ±10 km on WGS 84
    // (0.1 mm was the aim). Deep inside the ellipsoid the step no longer
    // contracts, and Toms' values stand.
    if (h > -0.5 * a_) {
        const double t = z + e2_ * rn * sinPhi1;
        const double r = std::hypot(t, w);
        const double sinPhi = t / r;
        const double cosPhi = w / r;
        h = w * cosPhi + z * sinPhi - a_ * std::sqrt(1 - e2_ * sinPhi * sinPhi);
        if (!onAxis)
            phi = std::atan2(sinPhi, cosPhi);
    } else if (!onAxis) {
        phi = std::atan(sinPhi1 / cosPhi1);
    }
    out.X = lam;
    out.Y = phi;
    out.Z = h;
}

void TGIS_CSEllipsoidList::Init()
{
    Clear();
    for (const CrsEllipsoidRow& row : CrsEllipsoidTable())
        Add(row.Code, row.Name, row.SemiMajor, row.InverseFlattening);
}

void TGIS_CSEllipsoidList::Add(int code, std::string_view name, double semiMajor, double inverseFlattening)
{
    TGIS_CSAbstractList::Add(
        std::make_unique<TGIS_CSEllipsoid>(CSAssignCode(code), std::string(name), semiMajor, inverseFlattening));
}

TGIS_CSEllipsoid* TGIS_CSEllipsoidList::FindOrAdd(int code, std::string_view name, double semiMajor,
                                                  double inverseFlattening)
{
    return CSFindOrAdd<TGIS_CSEllipsoid>(
        *this, code, name, true, [this](const std::string& n) { return ByName(n); },
        [&](const TGIS_CSEllipsoid& e) {
            return std::fabs(static_cast<double>(e.SemiMajor) - semiMajor) <= 1e-10 &&
                   std::fabs(static_cast<double>(e.InverseFlattening()) - inverseFlattening) <= 1e-10;
        },
        [&](int c, const std::string& n) { Add(c, n, semiMajor, inverseFlattening); });
}
