#pragma once
// Natural Earth's countries as Debian's geopandas ships them: 177 polygons
// that another writer made, numbers and texts in Latin-1, so that a save of
// them passes more than one progress step.
#include "harness/commands.h"

#include <string>
#include <vector>

namespace testsupport {

// Copies the set (.shp, .shx, .dbf, .prj, .cpg) into `dir` as `<name>.*`.
void CopyNaturalEarthCountries(const harness::TempDir& dir, const std::string& name);

// pyshp's reading of a shapefile in Latin-1, one line per record: its
// values, its box (to six decimals) and its point count.
std::vector<std::string> PyshpRecordLines(const std::string& shp);

} // namespace testsupport
