/*
 * Checks the MGRS, F16 and GEOREF grid classes in both directions, from point to text and from
 * text to point. Two tests use GeographicLib as the reference: MGRS goes through the GeoConvert
 * command in one batch per precision, GEOREF through direct library calls. SplitReference cuts
 * both sides' texts apart, so that letters must match exactly while digits may differ by one unit.
 * The other tests pin down precision limits, polar switches and spelling, and check that bad texts
 * or points end in EAbort instead of a result built from the 1e300 error value.
 */
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <GeographicLib/Georef.hpp>
#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs/crs_grids.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "crs_test_support.h"
#include "platform/errors.h"
#include "support/test_support.h"

namespace {

// The tables hold degrees and the projection classes take radians: multiply on the way in, divide
// on the way out.
constexpr double kDeg = std::numbers::pi / 180;

using CrsGrids = CrsCatalogueTest;

// Longitude, latitude in degrees: UTM on both hemispheres and UPS at both
// poles, away from the Norway and Svalbard zones where GeographicLib
// departs from the plain zones.
const std::vector<std::array<double, 2>> kPoints = {
    {10.3, 45.2},     {-75.55, 40.71}, {151.21, -33.87}, {-58.38, -34.61}, {37.62, 55.75}, {139.69, 35.69},
    {-122.42, 37.77}, {18.42, -33.93}, {100.52, 13.75},  {-43.2, -22.91},  {2.35, 48.86},  {-170.3, 12.1},
    {175.1, -41.3},   {60.4, 5.3},     {-3.7, 40.42},    {120.1, -79.5},   {-150.2, 83.5}, {45.3, 86.2},
    {-120.7, 88.5},   {170.2, -85.3},  {-20.6, -82.4},   {100.9, 84.6},    {-95.1, -81.2}, {0.4, -87.7}};

// GeoConvert over all points at once: one line out per line in.
std::vector<std::string> GeoConvert(const std::string& options, const std::string& input)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("in.txt");
    testsupport::WriteFile(file, input);
    std::string out;
    std::string err;
    // The points go in by redirection, so one process serves the whole batch. The path is quoted
    // because it becomes part of a shell command, and the tool's error text is shown if the status
    // is not 0.
    const int status = testsupport::Run("GeoConvert " + options + " < " + testsupport::ShellQuote(file), &out, &err);
    EXPECT_EQ(status, 0) << err;
    std::vector<std::string> lines;
    std::istringstream stream(out);
    // Line i of the output belongs to line i of the input; callers check the count before they
    // index.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The letters of a reference and its two digit groups.
struct Split {
    std::string letters;
    // Both stay 0 when the reference has no digits, so precision 0 passes the digit comparison by
    // its letters alone.
    long easting = 0, northing = 0;
};
Split SplitReference(const std::string& text)
{
    Split s;
    size_t i = text.find_first_of("ABCDEFGHJKLMNPQRSTUVWXYZ");
    i = text.find_first_of("0123456789", i);
    // No digit follows the letters, so the whole text counts as letters and the digit part is
    // empty.
    if (i == std::string::npos)
        i = text.size();
    s.letters = text.substr(0, i);
    const std::string digits = text.substr(i);
    // The first half of the digits is the easting, the second half the northing. Leading zeros
    // vanish in the conversion, so 00123 compares as 123.
    const size_t n = digits.size() / 2;
    if (n > 0) {
        s.easting = std::stol(digits.substr(0, n));
        s.northing = std::stol(digits.substr(n));
    }
    return s;
}

// Digits padded to five for each axis: GeographicLib then reads the
// centre of a 1 m square, half a metre from the corner this system reads.
std::string PadToMetres(const std::string& text)
{
    const Split s = SplitReference(text);
    // The count covers both axes together. It must be even and at most ten, or the number of zeros
    // below would be wrong; the references made here at precisions 0, 2 and 5 keep to that.
    const size_t n = text.size() - s.letters.size();
    if (n == 0)
        return text + "0000000000";
    const std::string digits = text.substr(s.letters.size());
    const std::string zeros(5 - n / 2, '0');
    // Each half is padded on its own, because zeros only at the end would shift the split between
    // the axes: "33UXP1234" becomes "33UXP1200034000".
    return s.letters + digits.substr(0, n / 2) + zeros + digits.substr(n / 2) + zeros;
}

// Each precision makes two comparisons: the texts written for the same points, then the positions
// read back from this system's own texts. The second pass sends all references to GeoConvert at
// once, after the first loop has collected them.
TEST_F(CrsGrids, MgrsAgreesWithGeographicLib)
{
    TGIS_CSProjMGRS mgrs(0, "m");
    std::string input;
    for (const auto& p : kPoints)
        input += std::to_string(p[1]) + " " + std::to_string(p[0]) + "\n";
    for (const int precision : {0, 2, 5}) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        // GeoConvert counts precision from one metre while PointToGridText counts digits per axis,
        // hence the shift by 5: 5 becomes 0 (1 m), 2 becomes -3 (1 km) and 0 becomes -5 (100 km).
        const std::vector<std::string> theirs = GeoConvert("-m -p " + std::to_string(precision - 5), input);
        ASSERT_EQ(theirs.size(), kPoints.size());
        std::string references;
        std::vector<std::string> ours;
        for (size_t i = 0; i < kPoints.size(); ++i) {
            ours.push_back(mgrs.PointToGridText({kPoints[i][0] * kDeg, kPoints[i][1] * kDeg}, precision));
            const Split a = SplitReference(ours[i]);
            const Split b = SplitReference(theirs[i]);
            // GeographicLib cuts the exact position; this system rounds to
            // whole metres first: one unit in the last digit.
            EXPECT_EQ(a.letters, b.letters) << ours[i] << " " << theirs[i];
            // A unit here is the last digit written, so the slack is 1 m at precision 5 but 1 km
            // at precision 2.
            EXPECT_LE(std::labs(a.easting - b.easting), 1) << ours[i] << " " << theirs[i];
            EXPECT_LE(std::labs(a.northing - b.northing), 1) << ours[i] << " " << theirs[i];
            // UPS references have three letters and no zone; UTM ones have two zone digits and
            // three letters. Longitude -170.3 lies in zone 2, so its zone must be written as 02 to
            // reach five characters.
            EXPECT_EQ(ours[i].size(), (kPoints[i][1] > 84 || kPoints[i][1] < -80 ? 3u : 5u) + 2 * precision);
            references += PadToMetres(ours[i]) + "\n";
        }
        const std::vector<std::string> back = GeoConvert("-p 3", references);
        ASSERT_EQ(back.size(), kPoints.size());
        for (size_t i = 0; i < kPoints.size(); ++i) {
            // The unpadded text is read here and the padded one by GeoConvert; both name the same
            // lower corner, apart from the half metre.
            const TGIS_Point corner = mgrs.GridTextToPoint(ours[i]);
            double lat = 0, lon = 0;
            std::istringstream(back[i]) >> lat >> lon;
            // Degrees become metres at 111320 m per degree, which is close enough for a difference
            // of about a metre.
            const double north = (lat - corner.Y / kDeg) * 111320;
            // The remainder folds a difference near 360 degrees back to a small one, and the
            // cosine shrinks a degree of longitude with latitude, which matters for the points
            // near the poles.
            const double east = std::remainder(lon - corner.X / kDeg, 360) * 111320 * std::cos(lat * kDeg);
            // Half a metre on each axis is about 0.71 m on the diagonal; the rest of the limit is
            // slack for rounding and for the fixed metres per degree.
            EXPECT_LT(std::hypot(north, east), 1.5) << ours[i] << " " << back[i];
        }
    }
}

TEST_F(CrsGrids, GeorefAgreesWithGeographicLib)
{
    TGIS_CSProjGEOREF georef(0, "g");
    // The fixed seed repeats the same sequence of points on each run with the same library.
    std::mt19937_64 random(40);
    std::uniform_real_distribution<double> lon(-180, 180);
    std::uniform_real_distribution<double> lat(-89.9, 89.9);
    for (int i = 0; i < 200; ++i) {
        const double x = lon(random);
        const double y = lat(random);
        for (const int precision : {0, 2, 3, 4, 5}) {
            const std::string ours = georef.PointToGridText({x * kDeg, y * kDeg}, precision);
            std::string theirs;
            // GeographicLib takes latitude first, the opposite of TGIS_Point.
            GeographicLib::Georef::Forward(y, x, precision, theirs);
            const Split a = SplitReference(ours);
            const Split b = SplitReference(theirs);
            EXPECT_EQ(a.letters, b.letters) << x << " " << y;
            EXPECT_LE(std::labs(a.easting - b.easting), 1) << ours << " " << theirs;
            EXPECT_LE(std::labs(a.northing - b.northing), 1) << ours << " " << theirs;
            double rlat = 0, rlon = 0;
            int rprec = 0;
            // The false asks for the south-west corner of the square instead of its centre, which
            // is what GridTextToPoint returns.
            GeographicLib::Georef::Reverse(ours, rlat, rlon, rprec, false);
            const TGIS_Point back = georef.GridTextToPoint(ours);
            EXPECT_NEAR(back.X / kDeg, rlon, 1e-9) << ours;
            EXPECT_NEAR(back.Y / kDeg, rlat, 1e-9) << ours;
        }
    }
}

TEST_F(CrsGrids, EdgeCases)
{
    TGIS_CSProjMGRS mgrs(0, "m");
    TGIS_CSProjF16GRS f16(0, "f");
    TGIS_CSProjGEOREF georef(0, "g");
    const TGIS_Point p{15.3 * kDeg, 51.2 * kDeg};
    // A precision outside 0 to 5 is pulled to the nearer limit and is not an error.
    EXPECT_EQ(mgrs.PointToGridText(p, -3), mgrs.PointToGridText(p, 0));
    EXPECT_EQ(mgrs.PointToGridText(p, 9), mgrs.PointToGridText(p, 5));
    // Two zone digits, three letters and five digits per axis make 15; precision 0 leaves the five
    // leading characters.
    EXPECT_EQ(mgrs.PointToGridText(p, 5).size(), 15u);
    EXPECT_EQ(mgrs.PointToGridText(p, 0).size(), 5u);
    // The F16 form does not go below one digit per axis: at precision 0 it adds a zero for each.
    // From there on it can equal MGRS, as at precision 3.
    EXPECT_EQ(f16.PointToGridText(p, 0), mgrs.PointToGridText(p, 0) + "00");
    EXPECT_EQ(f16.PointToGridText(p, 3), mgrs.PointToGridText(p, 3));
    EXPECT_EQ(mgrs.PointToGridText({20 * kDeg, 86 * kDeg}, 0).size(), 3u);

    // The switches to UPS.
    EXPECT_EQ(mgrs.PointToGridText({10 * kDeg, 84 * kDeg}, 0).substr(2, 1), "X");
    // Latitude 84 itself still belongs to UTM band X, and -80 to band C; only beyond them does UPS
    // begin. There the first letter tells the hemisphere, Z or Y in the north and B or A in the
    // south, the former of each pair for eastern longitudes.
    EXPECT_EQ(mgrs.PointToGridText({10 * kDeg, 84.0001 * kDeg}, 0).substr(0, 1), "Z");
    EXPECT_EQ(mgrs.PointToGridText({-10 * kDeg, 84.0001 * kDeg}, 0).substr(0, 1), "Y");
    EXPECT_EQ(mgrs.PointToGridText({10 * kDeg, -80 * kDeg}, 0).substr(2, 1), "C");
    EXPECT_EQ(mgrs.PointToGridText({10 * kDeg, -80.0001 * kDeg}, 0).substr(0, 1), "B");
    EXPECT_EQ(mgrs.PointToGridText({-10 * kDeg, -80.0001 * kDeg}, 0).substr(0, 1), "A");
    // No Norway zone.
    EXPECT_EQ(mgrs.PointToGridText({5.3 * kDeg, 60.4 * kDeg}, 0).substr(0, 3), "31V");

    // Blanks and case.
    const TGIS_Point a = mgrs.GridTextToPoint("33UXP12345678");
    const TGIS_Point b = mgrs.GridTextToPoint(" 33 u xp 1234 5678 ");
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    // Read back: the point's metres, rounded, cut to the precision.
    const std::string text = mgrs.PointToGridText(p, 3);
    const TGIS_Point corner = mgrs.GridTextToPoint(text);
    TGIS_CSProjUniversalTransverseMercator utm(0, "u");
    TGIS_CSProjParameters zone;
    zone.Zone = 33;
    utm.SetUp(zone);
    const TGIS_Point exact = utm.Project(p);
    const TGIS_Point cut = utm.Project(corner);
    // Precision 3 means squares of 100 m. The order of rounding and cutting shows near an edge:
    // 499999.6 rounds to 500000 and stays there, while cutting it directly would give 499900.
    EXPECT_NEAR(cut.X, std::floor(std::round(exact.X) / 100) * 100, 1e-6);
    EXPECT_NEAR(cut.Y, std::floor(std::round(exact.Y) / 100) * 100, 1e-6);

    // GEOREF.
    EXPECT_EQ(georef.PointToGridText({-0.5 * kDeg, 0.25 * kDeg}, 2), "MGQA3015");
    for (const char* t : {"MGQA3015", "mgqa3015", " m g q a 30 15 "}) {
        // Traced for M, G, Q, A: longitude -0.5 is 179.5 degrees from the west edge, 11 steps of
        // 15 (M) plus 14 degrees (Q) and 30 minutes. Latitude 0.25 is 90.25 from the south, 6
        // steps (G) plus 0 degrees (A) and 15 minutes.
        const TGIS_Point g = georef.GridTextToPoint(t);
        EXPECT_NEAR(g.X, -0.5 * kDeg, 1e-15) << t;
        EXPECT_NEAR(g.Y, 0.25 * kDeg, 1e-15) << t;
    }
    // Longitude 180 does not wrap to the first square but falls into the last one: Z is 23 steps
    // of 15 degrees, Q adds 14, and 59.999 minutes reach the final thousandth.
    EXPECT_EQ(georef.PointToGridText({std::numbers::pi, 0}, 5), "ZGQA5999900000");
    // A third letter beyond Q is taken as it stands.
    EXPECT_NEAR(georef.GridTextToPoint("AAZA").X / kDeg, -180 + 23, 1e-12);
}

TEST_F(CrsGrids, BadTextsGiveTheSilentError)
{
    TGIS_CSProjMGRS mgrs(0, "m");
    TGIS_CSProjGEOREF georef(0, "g");
    for (const char* t : {"",
                          "33",
                          "33UXP123",
                          "33UXP1234A",
                          "33UXP12345678901",
                          "33IXP1234",
                          "33UOP1234",
                          "33UXI12",
                          "33XP1234",
                          "61UXP1234",
                          "33YXP1234",
                          "33AXP1234",
                          "33BXP",
                          "33ZXP",
                          "1234567890123456789012345UXP1234",
                          "QXP1234",
                          "CXP12",
                          "33U-XP12",
                          "33UXPQ12",
                          "33UX",
                          "3 3 U X P 1 2 3"}) {
        EXPECT_THROW(mgrs.GridTextToPoint(t), EAbort) << t;
    }
    // GEOREF needs exactly four letters, then an even number of digits up to ten, so 301512345678
    // is too long with its twelve.
    for (const char* t : {"", "MGQ", "MGQAB", "MGQA301", "MGQA30150A", "MGQA301512345678", "MIQA", "MGQ1A"})
        EXPECT_THROW(georef.GridTextToPoint(t), EAbort) << t;
    // The pole letters read without a zone.
    EXPECT_NO_THROW(mgrs.GridTextToPoint("ZGC"));
    // A zone of 0 counts as no zone, so the polar letters accept it.
    EXPECT_NO_THROW(mgrs.GridTextToPoint("0ZGC"));
    EXPECT_THROW(georef.PointToGridText({NAN, 0}, 2), EAbort);
    EXPECT_THROW(mgrs.PointToGridText({0, INFINITY}, 2), EAbort);
    // The latitude is in radians, so 2 lies beyond the pole at about 1.57.
    EXPECT_THROW(mgrs.PointToGridText({0, 2}, 2), EAbort);
    try {
        mgrs.GridTextToPoint("61UXP1234");
    } catch (const EAbort& e) {
        // The message must be the one of a default-built EAbort, with nothing added about the text
        // that failed.
        EXPECT_STREQ(e.what(), EAbort().what());
    }
}

TEST_F(CrsGrids, RandomTextsGiveAPointOrTheSilentError)
{
    TGIS_CSProjMGRS mgrs(0, "m");
    TGIS_CSProjF16GRS f16(0, "f");
    TGIS_CSProjGEOREF georef(0, "g");
    std::mt19937_64 random(7);
    const std::string alphabet = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz-.\t\xc3";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    // Most purely random texts fail at the first letters; these beginnings bring more of them as
    // far as the later checks. The index i % 8 relies on there being eight.
    const std::string prefixes[] = {"", "33U", "1", "Z", "60X", "0A", "MG", "12S"};
    int points = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string t = prefixes[i % 8];
        for (int n = length(random); n > 0; --n)
            t += alphabet[pick(random)];
        for (TGIS_CSProjGridAbstract* g :
             {static_cast<TGIS_CSProjGridAbstract*>(&mgrs), static_cast<TGIS_CSProjGridAbstract*>(&f16),
              static_cast<TGIS_CSProjGridAbstract*>(&georef)}) {
            try {
                const TGIS_Point p = g->GridTextToPoint(t);
                EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << t;
                // The projections mark failure with 1e300, which is finite, so the check above
                // would let it through.
                EXPECT_LT(std::fabs(p.X), 1e299) << t;
                ++points;
            } catch (const EAbort&) {
            }
        }
    }
    // Without this the test would also pass if every text were refused.
    EXPECT_GT(points, 100);
    // Points anywhere give a reference or the silent error; never digits of
    // an error value.
    std::uniform_real_distribution<double> angle(-4, 4);
    // Longitudes reach 4 and latitudes 2 radians, past pi and pi/2, so both valid and impossible
    // points occur.
    for (int i = 0; i < 5000; ++i) {
        const TGIS_Point p{angle(random), angle(random) / 2};
        for (TGIS_CSProjGridAbstract* g :
             {static_cast<TGIS_CSProjGridAbstract*>(&mgrs), static_cast<TGIS_CSProjGridAbstract*>(&georef)}) {
            try {
                const std::string t = g->PointToGridText(p, 5);
                // An exponent would show that a huge value such as 1e300 had been printed as
                // digits.
                EXPECT_EQ(t.find("e+"), std::string::npos);
                EXPECT_LE(t.size(), 15u) << t;
            } catch (const EAbort&) {
            }
        }
    }
}

} // namespace
