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
