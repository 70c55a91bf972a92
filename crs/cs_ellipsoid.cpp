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
    SemiMajor = semiMajor;
    Flattening = inverseFlattening == 0 ? 0.0L : 1.0L / inverseFlattening;
    SemiMinor = SemiMajor - Flattening * SemiMajor;
    SemiMajor2 = SemiMajor * SemiMajor;
    SemiMinor2 = SemiMinor * SemiMinor;
    Eccentricity2 = (SemiMajor2 - SemiMinor2) / SemiMajor2;
    Eccentricity = std::sqrt(Eccentricity2);
    SecondEccentricity2 = (SemiMajor2 - SemiMinor2) / SemiMinor2;
    SecondEccentricity = std::sqrt(SecondEccentricity2);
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
    const long double sinPhi = std::sin(static_cast<long double>(phi));
    const long double cosPhi = std::cos(static_cast<long double>(phi));
    const long double n = SemiMajor / std::sqrt(1 - Eccentricity2 * sinPhi * sinPhi);
    const long double h = in.Z;
    out.X = static_cast<double>((n + h) * cosPhi * std::cos(static_cast<long double>(lam)));
    out.Y = static_cast<double>((n + h) * cosPhi * std::sin(static_cast<long double>(lam)));
    out.Z = static_cast<double>((n * (1 - Eccentricity2) + h) * sinPhi);
}

void TGIS_CSEllipsoid::ToGeodetic(const TGIS_Point3D& in, TGIS_Point3D& out) const
{
    constexpr long double kAdc = 1.0026L;           // Toms' constant
    constexpr long double kCos67p5 = 0.38268343236508977L; // cos 67.5°
    const long double x = in.X;
    const long double y = in.Y;
    const long double z = in.Z;
    long double lam;
    bool onAxis = false;
    long double phi = 0;
    if (x != 0) {
        lam = std::atan2(y, x);
    } else if (y > 0) {
        lam = std::numbers::pi_v<long double> / 2;
    } else if (y < 0) {
        lam = -std::numbers::pi_v<long double> / 2;
    } else {
        lam = 0;
        onAxis = true;
        if (z > 0) {
            phi = std::numbers::pi_v<long double> / 2;
        } else if (z < 0) {
            phi = -std::numbers::pi_v<long double> / 2;
        } else {
            out.X = 0;
            out.Y = std::numbers::pi / 2;
            out.Z = static_cast<double>(-SemiMinor);
            return;
        }
    }
    const long double w = std::sqrt(x * x + y * y);
    const long double t0 = z * kAdc;
    const long double s0 = std::sqrt(t0 * t0 + w * w);
    const long double sinB0 = t0 / s0;
    const long double cosB0 = w / s0;
    const long double sin3B0 = sinB0 * sinB0 * sinB0;
    const long double t1 = z + SemiMinor * SecondEccentricity2 * sin3B0;
    const long double s = w - SemiMajor * Eccentricity2 * cosB0 * cosB0 * cosB0;
    const long double s1 = std::sqrt(t1 * t1 + s * s);
    const long double sinPhi1 = t1 / s1;
    const long double cosPhi1 = s / s1;
    const long double rn = SemiMajor / std::sqrt(1 - Eccentricity2 * sinPhi1 * sinPhi1);
    long double h;
    if (cosPhi1 >= kCos67p5)
        h = w / cosPhi1 - rn;
    else if (cosPhi1 <= -kCos67p5)
        h = w / -cosPhi1 - rn;
    else
        h = z / sinPhi1 + rn * (Eccentricity2 - 1);
    if (!onAxis)
        phi = std::atan(sinPhi1 / cosPhi1);
    out.X = static_cast<double>(lam);
    out.Y = static_cast<double>(phi);
    out.Z = static_cast<double>(h);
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
