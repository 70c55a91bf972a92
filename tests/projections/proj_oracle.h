#pragma once
// PROJ's cct as the independent judge of the legacy datums and projections.
#include <array>
#include <string>
#include <vector>

class TGIS_Ellipsoid;

using OracleRow = std::array<double, 3>;

// Runs the PROJ operation (a "+proj=..." string) over the rows, forward or
// inverse. Angular input and output are in degrees, as cct gives them. A row
// that PROJ cannot transform comes back as NaN.
std::vector<OracleRow> ProjOracle(const std::string& operation, const std::vector<OracleRow>& rows,
                                  bool inverse = false);

// PROJ's ellipsoid parameters for one of ours: "+a= +rf=".
std::string ProjEllipsoid(const TGIS_Ellipsoid& ellipsoid);
