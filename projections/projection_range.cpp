/*
 * Screens coordinates and setup values before projection formulas use them: NaN coordinates raise
 * an error, while a value outside its range is replaced by a bound and leaves a warning in the
 * projection.
 */
#include "projections/projection_range.h"

#include "projections/projection_errors.h"

namespace gisprj {

void CorrectGeodetic(TGIS_ProjectionAbstract& projection, double& lon, double& lat, double latLimit)
{
    // Both NaN tests precede the corrections, so a NaN longitude raises before an out-of-range
    // latitude can leave a warning.
    if (std::isnan(lat))
        GisProjectionRaiseValue(GIS_RS_ERR_LATITUDE_INVALID, lat);
    if (std::isnan(lon))
        GisProjectionRaiseValue(GIS_RS_ERR_LONGITUDE_INVALID, lon);
    lat = Correct(projection, lat, -latLimit, latLimit, GIS_RS_ERR_LATITUDE_FIXED);
    lon = Correct(projection, lon, -kPi, kTwoPi, GIS_RS_ERR_LONGITUDE_FIXED);
}

void RefuseNaNPlane(double east, double north)
{
    if (std::isnan(east))
        GisProjectionRaiseValue(GIS_RS_ERR_EASTING_INVALID, east);
    if (std::isnan(north))
        GisProjectionRaiseValue(GIS_RS_ERR_NORTHING_INVALID, north);
}

double CorrectOriginLatitude(TGIS_ProjectionAbstract& projection, double value, double limit)
{
    return Correct(projection, value, -limit, limit, GIS_RS_ERR_ORIGINLATITUDE_FIXED);
}

double CorrectCentralMeridian(TGIS_ProjectionAbstract& projection, double value, double belowPi)
{
    // With belowPi = pi, -3.5 becomes pi, where Correct would give -pi.
    if (value < -kPi) {
        projection.AddWarning(GIS_RS_ERR_CENTRALMERIDIAN_FIXED);
        return belowPi;
    }
    return Correct(projection, value, -kPi, kTwoPi, GIS_RS_ERR_CENTRALMERIDIAN_FIXED);
}

} // namespace gisprj
