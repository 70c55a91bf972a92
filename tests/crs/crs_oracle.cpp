/*
 * Runs table rows that compare a projection class with PROJ. For each row a fresh object is built,
 * given its datum and parameters, and sent through four stages: forward for every point,
 * comparison with PROJ both ways, round trip, and points that must fail. The forward results are
 * kept, since the comparison and the round trip both use them.
 */
#include "crs_oracle.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "projections/proj_oracle.h"

namespace {
constexpr double kDeg = std::numbers::pi / 180;
}

std::string CrsProjEllipsoid(int datumCode)
{
    const TGIS_CSEllipsoid& e = *CSDatumList->ByCode(datumCode)->Ellipsoid;
    char text[128];
    // A sphere has no finite inverse flattening, so it is described by its radius alone.
    if (e.Flattening == 0)
        std::snprintf(text, sizeof text, "+R=%.6f", static_cast<double>(e.SemiMajor));
    else
        std::snprintf(text, sizeof text, "+a=%.6f +rf=%.12f", static_cast<double>(e.SemiMajor),
                      static_cast<double>(e.InverseFlattening()));
    return text;
}

namespace {

// Compares longitudes as angles, so that the two sides of the antimeridian count as neighbours:
// 179.9999 and -179.9999 differ by 359.9998, which becomes -0.0002. The remainder keeps the sign
// of a - b, hence a fold for each direction.
double LongitudeDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

// Expectations do not stop the row, so one bad point still leaves the others checked and reported.
void RunRow(const CrsOracleRow& row)
{
    SCOPED_TRACE(row.Label + (row.Departure.empty() ? "" : " (departure: " + row.Departure + ")"));
    std::unique_ptr<TGIS_CSProjAbstract> proj = row.Make();
    proj->SetDatum(CSDatumList->ByCode(row.Datum));
    // Without a record the class keeps the defaults it was built with.
    if (row.SetUp)
        proj->SetUp(*row.SetUp);

    std::vector<TGIS_Point> forward;
    for (const auto& p : row.Points) {
        const TGIS_Point out = proj->Project({p[0] * kDeg, p[1] * kDeg});
        EXPECT_EQ(proj->ErrorNumber, 0) << "forward of " << p[0] << " " << p[1];
        EXPECT_TRUE(std::isfinite(out.X) && std::isfinite(out.Y)) << p[0] << " " << p[1];
        forward.push_back(out);
    }

    // A row with a stated departure, or without a PROJ string, has no reference values and goes
    // straight to the round trip.
    if (row.Departure.empty() && !row.Proj.empty()) {
        std::vector<OracleRow> input;
        for (const auto& p : row.Points)
            input.push_back({p[0], p[1], 0});
        const std::vector<OracleRow> expected = ProjOracle(row.Proj, input);
        for (size_t i = 0; i < input.size(); ++i) {
            EXPECT_NEAR(forward[i].X, expected[i][0], row.ForwardTolerance)
                << "x of " << input[i][0] << " " << input[i][1];
            EXPECT_NEAR(forward[i].Y, expected[i][1], row.ForwardTolerance)
                << "y of " << input[i][0] << " " << input[i][1];
        }
        if (proj->HasInverse) {
            // PROJ inverts its own forward results, and the class is given those same coordinates
            // below. An error in the class's forward therefore cannot hide one in its inverse.
            const std::vector<OracleRow> back = ProjOracle(row.Proj, expected, true);
            for (size_t i = 0; i < input.size(); ++i) {
                if (std::isnan(back[i][1]))
                    continue; // PROJ has no inverse there; the round trip below still checks it
                const TGIS_Point ll = proj->Unproject({expected[i][0], expected[i][1]});
                EXPECT_EQ(proj->ErrorNumber, 0) << "inverse of " << expected[i][0] << " " << expected[i][1];
                // At a pole every longitude names the same point, so only the latitude is compared
                // there.
                if (std::fabs(back[i][1]) < 90 - 1e-9) {
                    EXPECT_NEAR(LongitudeDifference(ll.X / kDeg, back[i][0]), 0, row.InverseTolerance)
                        << "longitude of " << expected[i][0] << " " << expected[i][1];
                }
                EXPECT_NEAR(ll.Y / kDeg, back[i][1], row.InverseTolerance)
                    << "latitude of " << expected[i][0] << " " << expected[i][1];
            }
        }
    }

    if (proj->HasInverse) {
        for (size_t i = 0; i < row.Points.size(); ++i) {
            // Here the class inverts its own output, and the result is held against the original
            // point, not against PROJ.
            const TGIS_Point ll = proj->Unproject(forward[i]);
            EXPECT_EQ(proj->ErrorNumber, 0) << "round trip of " << row.Points[i][0] << " " << row.Points[i][1];
            if (std::fabs(row.Points[i][1]) < 90 - 1e-9) {
                EXPECT_NEAR(LongitudeDifference(ll.X / kDeg, row.Points[i][0]), 0, row.InverseTolerance)
                    << "round trip of " << row.Points[i][0] << " " << row.Points[i][1];
            }
            EXPECT_NEAR(ll.Y / kDeg, row.Points[i][1], row.InverseTolerance)
                << "round trip of " << row.Points[i][0] << " " << row.Points[i][1];
        }
    }

    // A failing point must give 1e300 in both coordinates and the exact error number, not just
    // some error.
    for (const CrsOracleFailure& f : row.Failing) {
        const TGIS_Point out = proj->Project({f.Point[0] * kDeg, f.Point[1] * kDeg});
        EXPECT_EQ(out.X, 1e300) << "failing " << f.Point[0] << " " << f.Point[1];
        EXPECT_EQ(out.Y, 1e300) << "failing " << f.Point[0] << " " << f.Point[1];
        EXPECT_EQ(proj->ErrorNumber, f.ErrorNumber) << "failing " << f.Point[0] << " " << f.Point[1];
    }
}

} // namespace

// Each row makes its own object, so no parameter or error number carries over to the next.
void RunCrsOracleRows(const std::vector<CrsOracleRow>& rows)
{
    for (const CrsOracleRow& row : rows)
        RunRow(row);
}
