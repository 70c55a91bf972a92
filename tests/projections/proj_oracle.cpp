/*
 * Has PROJ's command line tool cct transform rows of coordinates and parses what it prints. The
 * rows go out through a file in a temporary directory, which must outlive the run. Output lines
 * are matched to input rows by order alone, so a failed row has to keep its place.
 */
#include "proj_oracle.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "projections/datum.h"
#include "support/test_support.h"

std::vector<OracleRow> ProjOracle(const std::string& operation, const std::vector<OracleRow>& rows, bool inverse)
{
    testsupport::TempDir dir;
    std::ostringstream input;
    // Seventeen significant digits carry a double through text without loss.
    input.precision(17);
    for (const OracleRow& row : rows)
        input << row[0] << ' ' << row[1] << ' ' << row[2] << " 0\n";
    const std::string file = dir.file("points.txt");
    testsupport::WriteFile(file, input.str());

    std::string out;
    std::string err;
    const std::string command =
        std::string("cct -d 12 ") + (inverse ? "-I " : "") + operation + " " + testsupport::ShellQuote(file);
    const int status = testsupport::Run(command, &out, &err);
    EXPECT_EQ(status, 0) << command << "\n" << err;

    std::vector<OracleRow> result;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '(')
            continue; // blank, or the reason under an error line
        // A failed row becomes NaN here, so that the rows after it keep their index.
        if (line[0] == '#') {
            result.push_back({NAN, NAN, NAN});
            continue;
        }
        std::istringstream fields(line);
        OracleRow row{};
        fields >> row[0] >> row[1] >> row[2];
        if (!fields)
            row = {NAN, NAN, NAN};
        result.push_back(row);
    }
    EXPECT_EQ(result.size(), rows.size()) << command << "\n" << out << err;
    // The count was checked above without stopping the test; callers can still index one row per
    // input.
    result.resize(rows.size(), {NAN, NAN, NAN});
    return result;
}

// PROJ takes the reciprocal of the flattening: F = 1/297 gives "+rf=297.000000000000".
std::string ProjEllipsoid(const TGIS_Ellipsoid& ellipsoid)
{
    char text[128];
    std::snprintf(text, sizeof text, "+a=%.6f +rf=%.12f", static_cast<double>(ellipsoid.A),
                  static_cast<double>(1 / ellipsoid.F));
    return text;
}
