#pragma once
// The range corrections that the legacy projections share: out-of-range
// input is replaced by the bound it crossed and the matching message is left
// in the projection's Warning; NaN, which every comparison lets through, is
// refused instead.
#include <cmath>
#include <numbers>
#include <string>

#include "projections/projection_abstract.h"

namespace gisprj {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kTwoPi = 2 * kPi;
inline constexpr double kDegree = 0.017453292519943295;

// The value limited to [low, high]; a correction leaves `warning`.
inline double Correct(TGIS_ProjectionAbstract& projection, double value, double low, double high,
                      const std::string& warning)
{
    if (value < low) {
        projection.AddWarning(warning);
        return low;
    }
    if (value > high) {
        projection.AddWarning(warning);
        return high;
    }
    return value;
}

// Project's input: NaN raises 0210 / 0211; the latitude is limited to
// +-latLimit and the longitude to -pi .. 2 pi (0240, 0241).
void CorrectGeodetic(TGIS_ProjectionAbstract& projection, double& lon, double& lat, double latLimit = kHalfPi);

// Unproject's input: NaN raises 0215 / 0216.
void RefuseNaNPlane(double east, double north);

// A longitude difference of -3 pi .. 3 pi brought into -pi .. pi.
inline double ReduceLongitude(double dLon)
{
    if (dLon > kPi)
        return dLon - kTwoPi;
    if (dLon < -kPi)
        return dLon + kTwoPi;
    return dLon;
}

// Unproject's output, without a warning: the latitude limited to
// -pi/2 .. pi/2, the longitude reduced by one turn and limited to -pi .. pi.
inline void LimitGeodetic(double& lon, double& lat)
{
    lon = ReduceLongitude(lon);
    lon = lon < -kPi ? -kPi : (lon > kPi ? kPi : lon);
    lat = lat < -kHalfPi ? -kHalfPi : (lat > kHalfPi ? kHalfPi : lat);
}

// SetUp's corrections of the origin latitude (0244) and of the central
// meridian (0245): below -pi it becomes `belowPi`, either -pi or the same
// meridian pi, above 2 pi it becomes 2 pi.
double CorrectOriginLatitude(TGIS_ProjectionAbstract& projection, double value, double limit = kHalfPi);
double CorrectCentralMeridian(TGIS_ProjectionAbstract& projection, double value, double belowPi);

// An argument of asin or acos limited to -1 .. 1.
inline double Unit(double value) { return value < -1 ? -1 : (value > 1 ? 1 : value); }

// Keeps a projection's Warning across probes that Prepare projects to
// measure its windows: their corrections say nothing about the caller's data.
class WarningGuard {
public:
    explicit WarningGuard(TGIS_ProjectionAbstract& projection) : projection_(projection), warning_(projection.Warning)
    {
    }
    ~WarningGuard() { projection_.Warning = std::move(warning_); }
    WarningGuard(const WarningGuard&) = delete;
    WarningGuard& operator=(const WarningGuard&) = delete;

private:
    TGIS_ProjectionAbstract& projection_;
    std::string warning_;
};

} // namespace gisprj
