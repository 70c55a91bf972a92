/*
 * Copies a shapefile set installed with geopandas into a test's folder, and has pyshp read a
 * shapefile back as text, so that a test can compare with a reader other than the program's own.
 */
#include "support/natural_earth_countries.h"

#include "support/test_support.h"

#include <filesystem>
#include <sstream>

namespace testsupport {

namespace {

const char* const kCountries = "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres";

// The shapefile's path is the one line of the cases file.
const char* const kRead = R"PY(
import shapefile
r = shapefile.Reader(open(sys.argv[1], encoding='utf-8').read(), encoding='latin-1')
for s in r.shapeRecords():
    g = s.shape
    print(repr(list(s.record)), [round(v, 6) for v in g.bbox] if g.points else None, len(g.points), sep='|')
)PY";

} // namespace

void CopyNaturalEarthCountries(const harness::TempDir& dir, const std::string& name)
{
    // copy_file throws when a source file is missing or the target already exists, so each name
    // serves once per folder.
    for (const char* e : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        std::filesystem::copy_file(std::string(kCountries) + e, dir.file(name + e));
}

std::vector<std::string> PyshpRecordLines(const std::string& shp)
{
    std::vector<std::string> lines;
    // The script uses sys without importing it, because RunPythonOnCases puts that import in
    // front.
    std::istringstream in(RunPythonOnCases(kRead, shp));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

} // namespace testsupport
