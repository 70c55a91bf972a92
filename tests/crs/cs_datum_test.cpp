/*
 * Compares the catalogue's datum transformations with PROJ. One test writes a transformation's own
 * parameters as a PROJ pipeline and converts the same points both ways, which checks the formulas;
 * another runs the EPSG rows against proj.db through a Python script, which checks the parameters.
 * A third covers conversion through datums, two-dimensional use and bad latitudes. The catalogue
 * works in radians while PROJ's side uses degrees, arcseconds and parts per million, so the
 * helpers convert units, and differences are judged in metres on the ground.
 */
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs_test_support.h"
#include "kernel/gis_exception.h"
#include "projections/proj_oracle.h"
#include "support/test_support.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kArcsec = std::numbers::pi / 648000;
// Length of a degree along the equator, rounded. It only turns small angular differences into
// metres, so the Earth's flattening does not matter here.
constexpr double kMetresPerDegree = 111320;

using CsDatum = CrsCatalogueTest;

std::string ProjEllipsoid(const TGIS_CSEllipsoid& e)
{
    char text[128];
    std::snprintf(text, sizeof text, "+a=%.6f +rf=%.12f", static_cast<double>(e.SemiMajor),
                  static_cast<double>(e.InverseFlattening()));
    return text;
}

std::string Num(double v)
{
    char text[64];
    // Seventeen significant digits carry a double through text without loss.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The transformation as a PROJ pipeline from its source datum to WGS 84.
std::string ProjPipeline(TGIS_CSTransform& t)
{
    std::string helmert;
    if (auto* g = dynamic_cast<TGIS_CSTransformGeocentricTranslations*>(&t)) {
        helmert = "+proj=helmert +x=" + Num(g->tX) + " +y=" + Num(g->tY) + " +z=" + Num(g->tZ);
    } else if (auto* h = dynamic_cast<TGIS_CSTransformPositionVector7Params*>(&t)) {
        // Stored units are turned back into PROJ's: radians to arcseconds and the factor to parts
        // per million, so s = 1.0000002263 becomes 0.2263. Rotations keep their stored sign, and
        // the convention tells PROJ how to read it.
        helmert = "+proj=helmert +x=" + Num(h->tX) + " +y=" + Num(h->tY) + " +z=" + Num(h->tZ) +
                  " +rx=" + Num(h->rX / kArcsec) + " +ry=" + Num(h->rY / kArcsec) + " +rz=" + Num(h->rZ / kArcsec) +
                  " +s=" + Num((h->s - 1) * 1e6) +
                  (t.Method == 9606 ? " +convention=position_vector" : " +convention=coordinate_frame");
    } else if (auto* m = dynamic_cast<TGIS_CSTransformMolodenskiBadekas*>(&t)) {
        helmert = "+proj=molobadekas +x=" + Num(m->tX) + " +y=" + Num(m->tY) + " +z=" + Num(m->tZ) +
                  " +rx=" + Num(m->rX / kArcsec) + " +ry=" + Num(m->rY / kArcsec) + " +rz=" + Num(m->rZ / kArcsec) +
                  " +s=" + Num((m->s - 1) * 1e6) + " +px=" + Num(m->pX) + " +py=" + Num(m->pY) + " +pz=" + Num(m->pZ) +
                  " +convention=coordinate_frame";
    } else if (auto* o = dynamic_cast<TGIS_CSTransformGeographicalAndHighOffsets*>(&t)) {
        // The class with a height offset is tried before the one without, so dH cannot be lost to
        // the shorter form. Offsets apply to latitude and longitude directly and need no
        // geocentric steps.
        return "+proj=geogoffset +dlat=" + Num(o->dPhi / kArcsec) + " +dlon=" + Num(o->dLambda / kArcsec) +
               " +dh=" + Num(o->dH);
    } else if (auto* o2 = dynamic_cast<TGIS_CSTransformGeographicalOffsets*>(&t)) {
        return "+proj=geogoffset +dlat=" + Num(o2->dPhi / kArcsec) + " +dlon=" + Num(o2->dLambda / kArcsec);
    }
    return "+proj=pipeline +step +proj=cart " + ProjEllipsoid(*t.Ellipsoid) + " +step " + helmert +
           " +step +inv +proj=cart +ellps=WGS84";
}

// Treats a small difference in degrees as flat. Longitude shrinks with the cosine of latitude: at
// 60 degrees one degree counts as 55660 m.
double Metres(double dLonDeg, double dLatDeg, double latDeg)
{
    return std::hypot(dLonDeg * kMetresPerDegree * std::cos(latDeg * kDeg), dLatDeg * kMetresPerDegree);
}

TEST_F(CsDatum, EachMethodAgreesWithProjBothWays)
{
    // 9603, 9606 (1825 filed so from a coordinate frame row), 9607, 9636,
    // 9618, 9619, with points around each one's area.
    const std::vector<std::pair<int, OracleRow>> cases = {
        {1133, {10, 50, 0}},      {1645, {20, 52, 300}},   {1825, {114.1, 22.3, 0}}, {1308, {-100, 40, 0}},
        {1795, {15, 47.5, 1000}}, {1795, {10, 46, -50}},   {1335, {139.7, 35.7, 0}}, {1447, {-63, 18.2, 0}},
        {1237, {0, -60, 5000}},   {1112, {5.5, 52.1, 10}},
    };
    for (const auto& [code, point] : cases) {
        TGIS_CSTransform& t = *CSTransformList->ByCode(code);
        const std::string op = ProjPipeline(t);
        const OracleRow expected = ProjOracle(op, {point})[0];
        TGIS_Point3D p{point[0] * kDeg, point[1] * kDeg, point[2], 11};
        // The M values 11 and 22 differ so that the check below can show that the target keeps its
        // own M.
        TGIS_Point3D w{0, 0, 0, 22};
        t.ToWGS3D(p, w);
        EXPECT_EQ(w.M, 22);
        EXPECT_LT(Metres(w.X / kDeg - expected[0], w.Y / kDeg - expected[1], point[1]), 0.01) << code << " " << op;
        EXPECT_NEAR(w.Z, expected[2], 0.01) << code;

        // Back: PROJ inverts Helmert with the transposed matrix where the
        // catalogue uses the exact inverse, so within 5 cm of PROJ; back to
        // the start point on its own within the two geocentric round trips
        // (Toms' method is not iterated: up to about 1 cm each).
        const OracleRow back = ProjOracle(op, {expected}, true)[0];
        // Starts from PROJ's forward result, not from w, so that both sides invert the same point.
        TGIS_Point3D q{expected[0] * kDeg, expected[1] * kDeg, expected[2], 0};
        TGIS_Point3D s{};
        t.FromWGS3D(q, s);
        EXPECT_LT(Metres(s.X / kDeg - back[0], s.Y / kDeg - back[1], point[1]), 0.05) << code;
        TGIS_Point3D r = w;
        t.FromWGS3D(w, r);
        const double roundTrip = t.Method == 9618 || t.Method == 9619 ? 1e-6 : 0.02;
        EXPECT_LT(Metres((r.X - p.X) / kDeg, (r.Y - p.Y) / kDeg, point[1]), roundTrip) << code;
        EXPECT_NEAR(r.Z, p.Z, roundTrip) << code;
    }
}

TEST_F(CsDatum, DatumsConvertThroughTheirTransformation)
{
    TGIS_CSDatum& wgs = *CSDatumList->ByCode(6030);
    const TGIS_Point3D p{0.1, 0.2, 30, 4};
    TGIS_Point3D out{};
    // Datum 6030 has no transformation, so the whole point is copied, M included, whereas a
    // transformation leaves the target's M alone.
    wgs.ToWGS3D(p, out);
    EXPECT_EQ(out.X, p.X);
    EXPECT_EQ(out.M, 4);
    wgs.FromWGS3D(p, out);
    EXPECT_EQ(out.Z, 30);
    EXPECT_EQ(out.M, 4);

    // 1149 (all zero) returns the point within the geocentric round trip.
    TGIS_CSDatum& etrs = *CSDatumList->ByCode(6258);
    TGIS_Point q{};
    etrs.ToWGS({0.2, 0.9}, q);
    EXPECT_NEAR(q.X, 0.2, 1e-12);
    // 2e-9 rad of latitude is about 1.3 cm on the ground. Longitude comes back far closer, because
    // the approximation affects latitude and height.
    EXPECT_NEAR(q.Y, 0.9, 2e-9);

    // The Paris datum converts as its parent.
    TGIS_Point a{}, b{};
    // Both get the same longitude and must agree exactly: the datum does not add the 2.34 degrees
    // of the Paris meridian, so a caller has to account for it.
    CSDatumList->ByCode(6807)->ToWGS({0.04, 0.8}, a);
    CSDatumList->ByCode(6275)->ToWGS({0.04, 0.8}, b);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);

    // 2-D computes at height 0 and drops the height change.
    TGIS_CSTransform& t1133 = *CSTransformList->ByCode(1133);
    TGIS_Point3D h3{0.2, 0.9, 0, 0};
    // Source and target are the same object, so the conversion must not read a coordinate it has
    // already overwritten.
    t1133.ToWGS3D(h3, h3);
    TGIS_Point h2{};
    t1133.ToWGS({0.2, 0.9}, h2);
    EXPECT_EQ(h2.X, h3.X);
    EXPECT_EQ(h2.Y, h3.Y);

    // 9606 and 9607 differ by the sign of the rotations only.
    const double pv[10] = {10, 20, 30, 1e-5, -2e-5, 3e-5, 1e-6};
    const double cf[10] = {10, 20, 30, -1e-5, 2e-5, -3e-5, 1e-6};
    CSTransformList->Add(0, 9606, 6230, 1, 1, pv);
    CSTransformList->Add(0, 9607, 6230, 1, 1, cf);
    TGIS_Point r1{}, r2{};
    // These are the first two automatic codes, so nothing may be added with code 0 before them in
    // this test.
    CSTransformList->ByCode(7000001)->ToWGS({0.3, 0.7}, r1);
    CSTransformList->ByCode(7000002)->ToWGS({0.3, 0.7}, r2);
    EXPECT_NEAR(r1.X, r2.X, 1e-15);
    EXPECT_NEAR(r1.Y, r2.Y, 1e-15);

    // Latitude 2 rad: the geocentric methods raise, the offsets do not.
    for (const int code : {1133, 1645, 1308, 1795}) {
        TGIS_Point3D bad{0, 2, 0, 0};
        TGIS_Point3D keep{5, 6, 7, 8};
        EXPECT_THROW(CSTransformList->ByCode(code)->ToWGS3D(bad, keep), EGIS_Exception) << code;
        // A latitude beyond pi / 2, about 1.571, must raise before anything is written to the
        // target.
        EXPECT_EQ(keep.X, 5);
        EXPECT_THROW(CSTransformList->ByCode(code)->FromWGS3D(bad, keep), EGIS_Exception) << code;
    }
    for (const int code : {1335, 1447}) {
        TGIS_Point3D bad{0, 2, 0, 0};
        TGIS_Point3D out2{};
        // Offsets are plain additions without a range check, so even this latitude returns to 2.
        CSTransformList->ByCode(code)->ToWGS3D(bad, out2);
        TGIS_Point3D back{};
        CSTransformList->ByCode(code)->FromWGS3D(out2, back);
        EXPECT_DOUBLE_EQ(back.Y, 2) << code;
    }
}

// Codes DIFFERENCES.md names: transformations whose values are not EPSG's
// as proj.db holds them, and datums and ellipsoids whose are not (which
// their transformations compute on).
std::set<int> ListedDifferences()
{
    std::set<int> codes;
    std::istringstream lines(testsupport::ReadFile(testsupport::SourcePath("crs/data/DIFFERENCES.md")));
    std::string line;
    while (std::getline(lines, line)) {
        int code = 0;
        char kind[64] = {};
        // Takes only table rows that start with a number: "| 1825 | transformation" gives 1825,
        // while headings and separator lines do not match. The width 63 leaves room in kind for
        // the terminating zero.
        if (std::sscanf(line.c_str(), "| %d | %63[^|]", &code, kind) == 2) {
            const std::string k = kind;
            if (k.find("transformation") == 0 || k.find("offset") != std::string::npos ||
                k.find("rotation") != std::string::npos || k.find("datum") == 0 || k.find("ellipsoid") == 0)
                codes.insert(code);
        }
    }
    return codes;
}

TEST_F(CsDatum, EveryEpsgRowAgreesWithProjDb)
{
    std::ostringstream codes;
    int count = 0;
    for (int i = 0; i < CSTransformList->Count(); ++i) {
        const int code = CSTransformList->Items(i)->Code;
        if (code < 100000 && code != 8568) { // the catalogue's own rows are not EPSG's
            codes << code << '\n';
            ++count;
        }
    }
    EXPECT_EQ(count, 478);
    testsupport::TempDir dir;
    const std::string input = dir.file("codes.txt");
    testsupport::WriteFile(input, codes.str());
    std::string out, err;
    const std::string command = testsupport::Python() + " " +
                                testsupport::ShellQuote(testsupport::SourcePath("tests/crs/epsg_operations.py")) +
                                " < " + testsupport::ShellQuote(input);
    ASSERT_EQ(testsupport::Run(command, &out, &err), 0) << err;

    const std::set<int> listed = ListedDifferences();
    // Three known entries show that the table was found and parsed. A change in its layout would
    // otherwise surface as unrelated mismatches.
    EXPECT_TRUE(listed.count(1825) && listed.count(8517) && listed.count(1335));
    std::istringstream lines(out);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int code = 0;
        std::string lonText;
        // Each output line holds the code, then either the word error or the start and expected
        // points as longitude and latitude in degrees.
        fields >> code >> lonText;
        ++seen;
        if (lonText == "error" && listed.count(code)) {
            std::printf("transformation %d: PROJ refuses it (listed)\n", code);
            continue;
        }
        // An unlisted refusal fails here, before std::stod could be given text that is no number.
        ASSERT_NE(lonText, "error") << line;
        const double lon = std::stod(lonText);
        double lat = 0, lon2 = 0, lat2 = 0;
        fields >> lat >> lon2 >> lat2;
        TGIS_Point w{};
        TGIS_CSTransform& t = *CSTransformList->ByCode(code);
        t.ToWGS({lon * kDeg, lat * kDeg}, w);
        // A different datum or ellipsoid also shifts the result, so either being listed excuses
        // the row.
        const bool isListed = listed.count(code) || listed.count(t.Datum->Code) || listed.count(t.Ellipsoid->Code);
        const double miss = Metres(w.X / kDeg - lon2, w.Y / kDeg - lat2, lat);
        // Tested before the listed case, which would accept a miss of any size. Here the gap has
        // to be 7.92 - 0.0022 = 7.9178 degrees.
        if (code == 1335) {
            // proj.db's latitude offset is read as 7.92° where the row means
            // 7.92″: PROJ lands that far north of the catalogue.
            EXPECT_NEAR(lat2 - w.Y / kDeg, 7.92 - 7.92 / 3600, 1e-6);
        } else if (isListed && miss >= 0.01) {
            // A listed difference: the row keeps the catalogue's values.
            std::printf("transformation %d differs from proj.db by %.3f m (listed)\n", code, miss);
        } else {
            // projinfo runs only after a miss, to put PROJ's definition into the failure text. A
            // listed row that agrees within 1 cm also comes here and passes.
            std::string single;
            if (miss >= 0.01)
                testsupport::Run("projinfo -k operation EPSG:" + std::to_string(code) + " -o PROJ --single-line",
                                 &single);
            EXPECT_LT(miss, 0.01) << code << " at " << lon << " " << lat << "\n" << single;
        }
    }
    // Lines with an error are counted too, so a code the script left out would be noticed.
    EXPECT_EQ(seen, 478);
}

} // namespace
