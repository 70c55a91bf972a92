#pragma once
// The table-driven check of CRS projection classes against PROJ's cct. Each
// row names a class, its datum and SetUp record, the equivalent PROJ
// operation and the points to try; the runner checks the forward against
// cct, the inverse against cct -I where both have one, the round trip, the
// error number of good points, and the failing points with their numbers.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crs/crs_proj_abstract.h"

struct CrsOracleFailure {
    std::array<double, 2> Point; // degrees: longitude, latitude
    int ErrorNumber;
};

struct CrsOracleRow {
    std::string Label;
    std::function<std::unique_ptr<TGIS_CSProjAbstract>()> Make;
    int Datum = 6030;
    std::optional<TGIS_CSProjParameters> SetUp; // none: the class defaults
    std::string Proj;                           // "+proj=..." for cct
    std::vector<std::array<double, 2>> Points;  // degrees: longitude, latitude
    double ForwardTolerance = 1e-3;             // metres
    double InverseTolerance = 1e-9;             // degrees
    std::vector<CrsOracleFailure> Failing;
    // Where the class departs from PROJ on purpose: why. Such a row checks
    // the round trip and the failures, not PROJ's values.
    std::string Departure;
};

// A row with the usual tolerances and no failing points.
inline CrsOracleRow CrsRow(std::string label, std::function<std::unique_ptr<TGIS_CSProjAbstract>()> make, int datum,
                           std::optional<TGIS_CSProjParameters> setUp, std::string proj,
                           std::vector<std::array<double, 2>> points)
{
    CrsOracleRow row;
    row.Label = std::move(label);
    row.Make = std::move(make);
    row.Datum = datum;
    row.SetUp = std::move(setUp);
    row.Proj = std::move(proj);
    row.Points = std::move(points);
    return row;
}

// Runs the rows with gtest expectations, naming the row in each failure.
void RunCrsOracleRows(const std::vector<CrsOracleRow>& rows);

// "+a=… +rf=…" (or "+R=…") of a datum's ellipsoid.
std::string CrsProjEllipsoid(int datumCode);

template <class T>
std::function<std::unique_ptr<TGIS_CSProjAbstract>()> CrsMake()
{
    return [] { return std::make_unique<T>(0, "Test"); };
}

// Points over the whole globe, poles and antimeridian included, in degrees.
inline std::vector<std::array<double, 2>> CrsWorldPoints()
{
    return {{0, 0},     {-170, -80},  {170, 80},  {45, 30},    {-100, -45}, {10, 89},     {-30, 60},  {120, -10},
            {179.5, 1}, {-60, -89.5}, {5, 40.01}, {-5, -44.9}, {90, 84.99}, {-179.9, 12}, {33, -62.5}};
}

// A SetUp record: the central meridian and standard parallel in degrees,
// the false origin in metres.
inline TGIS_CSProjParameters CrsOrigin(double lon0, double fe = 0, double fn = 0, double sp1 = 0)
{
    TGIS_CSProjParameters p;
    p.CentralMeridian = lon0 * 3.14159265358979323846 / 180;
    p.FalseEasting = fe;
    p.FalseNorthing = fn;
    p.StandardParallel_1 = sp1 * 3.14159265358979323846 / 180;
    return p;
}

// The PROJ options of CrsOrigin(10, 1000, -2000) on the sphere of datum 6030.
inline const char* CrsOriginProj() { return " +lon_0=10 +x_0=1000 +y_0=-2000 +R=6378137"; }
