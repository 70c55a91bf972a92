/*
 * Tests the projection prototypes, their configuration keys and the services that hand projections
 * to layers. Settings travel from a projection through SaveToIni or WriteConfig into a
 * MemoryConfig, back through LoadFromIni or ReadConfig, and on into a copy. LoadFromIni configures
 * the shared prototype itself, so state would leak from test to test if the fixture did not renew
 * the prototypes. Projected coordinates are compared with PROJ's or with those of the projection
 * that was saved. Angles are radians in the projections and degrees for PROJ.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/gis_exception.h"
#include "memory_config.h"
#include "proj_oracle.h"
#include "projections/projection_list.h"
#include "projections/projection_oblique.h"
#include "projections/projection_services.h"
#include "projections/projection_transverse_mercator.h"
#include "projections/projection_utm.h"

namespace {

// Radians in one degree: 19 * kDeg is about 0.3316.
constexpr double kDeg = std::numbers::pi / 180;

// Returns the text of the kernel exception that the action raises. An action that finishes gives
// "<no error>", which matches none of the expected messages; an exception of another type passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EGIS_Exception& e) {
        return e.what();
    }
    return "<no error>";
}

// The order counts: Keys() gives keys in the order of their first write and is compared with this
// list as a whole. The spelling is that of the stored keys.
const std::vector<std::string> kProjectionKeys = {
    "Projection.Code",
    "Projection.Datum",
    "Projection.CentralMeridian",
    "Projection.OriginLatitude",
    "Projection.FalseEasting",
    "Projection.FalseNorthing",
    "Projection.StandardParalell_1",
    "Projection.StandardParalell_2",
    "Projection.Zone",
    "Projection.ScaleFactor",
    "Projection.LongitudeOfCenter",
    "Projection.LatitudeOfCenter",
    "Projection.Azimuth",
    "Projection.LongitudeOfPoint_1",
    "Projection.LatitudeOfPoint_1",
    "Projection.LongitudeOfPoint_2",
    "Projection.LatitudeOfPoint_2",
};

class LegacyProjectionList : public ::testing::Test {
protected:
    void SetUp() override { BuildProjectionList(); }
    // Prototypes are shared; put back fresh ones, as other tests expect.
    void TearDown() override
    {
        TGIS_ProjectionList& list = ProjectionList();
        // AddPrototype replaces the entry that has the same code, so the count and the positions
        // hold while the loop runs. Create gives a new object without the parameters and datum
        // that a test has set. Pointers from FindByCode must therefore be fetched anew in each
        // test.
        for (int i = 0; i < list.Count(); ++i)
            list.AddPrototype(list.Items(i)->Create());
    }
};

// A projection that takes every parameter, so that each key can be seen to
// reach its own field.
class EveryParameter : public TGIS_ProjectionAbstract {
public:
    EveryParameter() { Prepare(); }
    std::string GetCode() const override { return "TST"; }
    std::string GetDescription() const override { return "test"; }
    // Sets all sixteen low bits; the largest mask in the table of prototypes, 3215, fits inside
    // them.
    TGIS_ProjectionParameterSet GetUsedParameters() const override { return 0xFFFF; }
    std::unique_ptr<TGIS_ProjectionAbstract> Create() const override { return std::make_unique<EveryParameter>(); }
    void SetUp(const TGIS_ProjectionParameters& p) override
    {
        TGIS_ProjectionAbstract::SetUp(p);
        StoreUsedParameters(p);
        Prepare();
    }
    // Plain assignment also works when in and out are the same point.
    void Project(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override { out = in; }
    void Unproject(const TGIS_ProjectionPoint& in, TGIS_ProjectionPoint& out) override { out = in; }
};

} // namespace

// Each parameter gets a value of its own, so a key tied to the wrong field shows up as a wrong
// number. The values are followed from WriteConfig to the stored text, then through ReadConfig and
// CreateCopy.
TEST_F(LegacyProjectionList, EveryKeyReachesItsOwnParameter)
{
    EveryParameter source;
    TGIS_ProjectionParameters p;
    p.CentralMeridian = 0.11;
    p.OriginLatitude = 0.12;
    p.FalseEasting = 13;
    p.FalseNorthing = 14;
    p.StandardParallel1 = 0.15;
    p.StandardParallel2 = 0.16;
    p.Zone = 17;
    p.ScaleFactor = 0.18;
    p.Azimuth = 0.21;
    p.LongitudeOfPoint1 = 0.22;
    p.LatitudeOfPoint1 = 0.23;
    p.LongitudeOfPoint2 = 0.24;
    p.LatitudeOfPoint2 = 0.25;
    source.SetUp(p);
    source.SetDatum(GisDatumList().FindByCode("CH1903"));

    MemoryConfig config;
    source.WriteConfig(config);
    EXPECT_EQ(config.Keys(), kProjectionKeys);
    // Listed in the order of kProjectionKeys. The two "0" texts belong to LongitudeOfCenter and
    // LatitudeOfCenter, which are written although the test sets nothing for them.
    const std::vector<std::string> values = {"TST",  "CH1903", "0.11", "0.12", "13",   "14",   "0.15", "0.16", "17",
                                             "0.18", "0",      "0",    "0.21", "0.22", "0.23", "0.24", "0.25"};
    for (size_t i = 0; i < kProjectionKeys.size(); ++i)
        EXPECT_EQ(config.Text(kProjectionKeys[i]), values[i]) << kProjectionKeys[i];

    EveryParameter read;
    read.ReadConfig(config);
    const std::unique_ptr<TGIS_ProjectionAbstract> copy = read.CreateCopy();
    // The projection that was read and its copy go through the same checks, so a field that
    // CreateCopy drops is caught as well. Exact comparison is possible because WriteFloat's text
    // reads back as the same double.
    const TGIS_ProjectionAbstract* const readBack[] = {&read, copy.get()};
    for (const TGIS_ProjectionAbstract* q : readBack) {
        const TGIS_ProjectionParameters got = q->Parameters();
        EXPECT_EQ(got.CentralMeridian, 0.11);
        EXPECT_EQ(got.OriginLatitude, 0.12);
        EXPECT_EQ(got.FalseEasting, 13);
        EXPECT_EQ(got.FalseNorthing, 14);
        EXPECT_EQ(got.StandardParallel1, 0.15);
        EXPECT_EQ(got.StandardParallel2, 0.16);
        EXPECT_EQ(got.Zone, 17);
        EXPECT_EQ(got.ScaleFactor, 0.18);
        EXPECT_EQ(got.Azimuth, 0.21);
        EXPECT_EQ(got.LongitudeOfPoint1, 0.22);
        EXPECT_EQ(got.LatitudeOfPoint1, 0.23);
        EXPECT_EQ(got.LongitudeOfPoint2, 0.24);
        EXPECT_EQ(got.LatitudeOfPoint2, 0.25);
        EXPECT_EQ(q->Datum->Code, "CH1903");
        // The configuration names only the datum; the ellipsoid has to follow from it.
        EXPECT_EQ(q->Ellipsoid->Code, "BR");
    }
}

// Fixes what callers can rely on: the codes, the descriptions to the letter, the parameter masks
// and the default datums, each prototype starting with an empty Warning.
TEST_F(LegacyProjectionList, HoldsThePrototypesByCode)
{
    struct Row {
        const char* code;
        const char* description;
        int mask;
        const char* datum;
    };
    // The mask is a sum of one-bit flags, one bit for each parameter or point the class takes: 63
    // is 15 + 16 + 32, 143 is 15 + 128, and 3215 is 15 + 128 + 1024 + 2048.
    const Row rows[] = {
        {"GED", "Geodetic (unprojected)", 0, "WGE"},
        {"GEC", "Geocentic (unprojected)", 0, "WGE"},
        {"ALB", "Albers Equal Area Conic", 63, "WGE"},
        {"MER", "Mercator", 15, "WGE"},
        {"ROB", "Robinson", 13, "WGE"},
        {"BON", "Bonne", 15, "WGE"},
        {"CAS", "Cassini", 15, "WGE"},
        {"CEA", "Cylindrical Equal Area", 15, "WGE"},
        {"TCE", "Transverse Cylindrical Equal Area", 143, "WGE"},
        {"EQC", "Equidistant Cylindrical", 15, "WGE"},
        {"MIL", "Miller Cylindrical", 13, "WGE"},
        {"MOL", "Mollweide Pseudocylindrical", 13, "WGE"},
        {"EC4", "Eckert IV", 13, "WGE"},
        {"EC6", "Eckert VI", 13, "WGE"},
        {"WA4", "Wagner IV", 13, "WGE"},
        {"WA7", "Wagner VII", 13, "WGE"},
        {"GRI", "Van der Grinten", 13, "WGE"},
        {"LAM", "Lambert Conformal Conic", 63, "WGE"},
        {"ORT", "Orthographic", 15, "WGE"},
        {"POL", "Polar Stereographic", 15, "WGE"},
        {"PLC", "Polyconic", 15, "WGE"},
        {"SIN", "Sinusoid", 13, "WGE"},
        {"TMR", "Transverse Mercator", 143, "WGE"},
        {"UTM", "Universal Transverse Mercator (UTM)", 64, "WGE"},
        {"HOT", "Hotine Olique Mercator Azimuth Center", 655, "WGE"},
        {"HT2", "Hotine Olique Mercator Two Point", 3215, "WGE"},
        {"NZMG", "New Zealand Map Grid", 0, "GEO"},
    };
    // Together with the lookups below this proves that no other code is registered. A new
    // projection needs a row above and a higher count here.
    EXPECT_EQ(ProjectionList().Count(), 27);
    for (const Row& r : rows) {
        TGIS_ProjectionAbstract* p = ProjectionList().FindByCode(r.code);
        ASSERT_NE(p, nullptr) << r.code;
        EXPECT_EQ(p->GetCode(), r.code);
        EXPECT_EQ(p->GetDescription(), r.description);
        EXPECT_EQ(p->GetUsedParameters(), r.mask);
        EXPECT_EQ(p->Datum->Code, r.datum);
        EXPECT_EQ(p->Warning, "") << r.code;
    }
    // Equal pointers show that the case of the letters does not matter and that both spellings
    // reach one object.
    EXPECT_EQ(ProjectionList().FindByCode("utm"), ProjectionList().FindByCode("UTM"));
    EXPECT_EQ(ProjectionList().FindByCode("XYZ"), nullptr);

    TGIS_ProjectionList own;
    own.AddPrototype(std::make_unique<TGIS_ProjectionGeodetic>());
    auto second = std::make_unique<TGIS_ProjectionGeodetic>();
    // Taken before the move, which leaves second empty. The list owns the object from then on, and
    // the pointer only serves to tell which of the two was kept.
    TGIS_ProjectionAbstract* kept = second.get();
    own.AddPrototype(std::move(second));
    EXPECT_EQ(own.Count(), 1);
    EXPECT_EQ(own.FindByCode("ged"), kept);
}

TEST_F(LegacyProjectionList, GeodeticAndGeocentricPrototypes)
{
    TGIS_ProjectionAbstract& ged = *ProjectionList().FindByCode("GED");
    // The longitude of 4.0 lies beyond pi on purpose: GED hands it through, while GEC refuses 3.5
    // at the end of this test.
    TGIS_ProjectionPoint pt = {4.0, -1.0, 123.25};
    // Input and output are the same object, so the conversion has to work in place.
    ged.Project(pt, pt);
    EXPECT_EQ(pt.X, 4.0);
    EXPECT_EQ(pt.Y, -1.0);
    EXPECT_EQ(pt.Z, 123.25);
    ged.Unproject(pt, pt);
    EXPECT_EQ(pt.Z, 123.25);

    // GEC works on its datum's ellipsoid.
    std::unique_ptr<TGIS_ProjectionAbstract> gec = ProjectionList().FindByCode("GEC")->CreateCopy();
    // Done on a copy, so the prototype keeps its datum. PROJ is given the Krassowsky ellipsoid
    // below; a GEC that stayed on its default WGE would miss the expected values.
    gec->SetDatum(GisDatumList().FindByCode("PUK"));
    const auto expected = ProjOracle("+proj=cart +ellps=krass", {{37.6, 55.75, 150}});
    TGIS_ProjectionPoint xyz;
    gec->Project({37.6 * kDeg, 55.75 * kDeg, 150}, xyz);
    EXPECT_NEAR(xyz.X, expected[0][0], 1e-3);
    EXPECT_NEAR(xyz.Y, expected[0][1], 1e-3);
    EXPECT_NEAR(xyz.Z, expected[0][2], 1e-3);
    TGIS_ProjectionPoint geo;
    gec->Unproject(xyz, geo);
    // One degree of latitude is about 111 km, so 1e-9 degrees is about 0.1 mm and 1e-7 about 1 cm.
    EXPECT_NEAR(geo.X / kDeg, 37.6, 1e-9);
    EXPECT_NEAR(geo.Y / kDeg, 55.75, 1e-7); // Toms' closed form: a few millimetres
    // Longitudes beyond pi that other projections take fail here.
    EXPECT_EQ(ErrorOf([&] { gec->Project({3.5, 0, 0}, xyz); }), "0211 Longitude 3.5 out of scope");
}

// Follows a Transverse Mercator through the list's own SaveToIni and LoadFromIni, then checks what
// a load leaves alone when keys are absent.
TEST_F(LegacyProjectionList, WritesAndReadsEveryProjectionKey)
{
    TGIS_ProjectionTransverseMercator tm;
    tm.SetDatum(GisDatumList().FindByCode("EUR-M"));
    TGIS_ProjectionParameters p;
    p.CentralMeridian = 19 * kDeg;
    p.OriginLatitude = 0.1;
    p.FalseEasting = 500000;
    p.FalseNorthing = -5300000;
    p.ScaleFactor = 0.9993;
    p.StandardParallel1 = 0.7; // outside the mask: ignored
    tm.SetUp(p);

    MemoryConfig config;
    ProjectionList().SaveToIni(config, &tm);
    EXPECT_EQ(config.Keys(), kProjectionKeys);
    EXPECT_EQ(config.Text("Projection.Code"), "TMR");
    EXPECT_EQ(config.Text("Projection.Datum"), "EUR-M");
    EXPECT_EQ(config.Text("Projection.Zone"), "0");
    // The default of -1 tells a key that holds 0 from one that is absent. The 0 shows that the 0.7
    // set above was not taken, yet its key was still written.
    EXPECT_EQ(config.ReadFloat("Projection.StandardParalell_1", -1), 0);

    TGIS_ProjectionAbstract* read = ProjectionList().LoadFromIni(config);
    // No new object is made: the list returns its own prototype, now carrying the settings read.
    ASSERT_EQ(read, ProjectionList().FindByCode("TMR"));
    EXPECT_EQ(read->Datum->Code, "EUR-M");
    // Compared with tm and not with a literal, as 19 * kDeg has no short decimal form; the text
    // must still give back the same double.
    EXPECT_EQ(read->CentralMeridian, tm.CentralMeridian);
    EXPECT_EQ(read->OriginLatitude, 0.1);
    EXPECT_EQ(read->FalseEasting, 500000);
    EXPECT_EQ(read->FalseNorthing, -5300000);
    EXPECT_EQ(read->ScaleFactor, 0.9993);

    std::unique_ptr<TGIS_ProjectionAbstract> copy = read->CreateCopy();
    TGIS_ProjectionPoint a, b;
    tm.Project({21 * kDeg, 52 * kDeg, 0}, a);
    copy->Project({21 * kDeg, 52 * kDeg, 0}, b);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    // Datums are shared entries of the datum list, so the pointers themselves must be equal.
    EXPECT_EQ(copy->Datum, tm.Datum);
    EXPECT_NE(copy.get(), read);

    // Lower-case codes are found, and a missing datum key keeps the datum.
    MemoryConfig utmConfig;
    utmConfig.Set("Projection.Code", "utm");
    utmConfig.Set("Projection.Zone", "-34");
    TGIS_ProjectionAbstract* utm = ProjectionList().LoadFromIni(utmConfig);
    ASSERT_NE(utm, nullptr);
    EXPECT_EQ(utm->GetCode(), "UTM");
    // The sign belongs to the zone and must survive the reading.
    EXPECT_EQ(utm->Zone, -34);
    EXPECT_EQ(utm->Datum, GisDatumList().WGS84());
    utm->SetDatum(GisDatumList().FindByCode("ADI-M"));
    utmConfig.Set("Projection.Zone", "35");
    // A second load changes only what its keys name: the zone becomes 35 and ADI-M stays. Loads
    // thus build on whatever the prototype held before, which is why the fixture renews it.
    ProjectionList().LoadFromIni(utmConfig);
    EXPECT_EQ(utm->Datum->Code, "ADI-M");
    EXPECT_EQ(utm->Zone, 35);
}

// Separates the two outcomes without a projection: an empty code gives null quietly, while an
// unknown code or a refused value raises a kernel error.
TEST_F(LegacyProjectionList, ConfigurationFailures)
{
    MemoryConfig empty;
    empty.Set("Projection.Code", "");
    EXPECT_EQ(ProjectionList().LoadFromIni(empty), nullptr);
    // Every legacy code is registered: an unknown one is named, not ignored.
    MemoryConfig unknown;
    unknown.Set("Projection.Code", "XYZ");
    EXPECT_EQ(ErrorOf([&] { ProjectionList().LoadFromIni(unknown); }),
              "0110 Invalid parameter \"Projection.Code=XYZ\"");
    EXPECT_EQ(ErrorOf([&] { GisProjectionServices()->ReadProjection(unknown); }),
              "0110 Invalid parameter \"Projection.Code=XYZ\"");

    // Saving no projection writes one empty code, the very form that reads as null above.
    MemoryConfig written;
    ProjectionList().SaveToIni(written, nullptr);
    EXPECT_EQ(written.Keys(), std::vector<std::string>{"Projection.Code"});
    EXPECT_EQ(written.Text("Projection.Code"), "");

    MemoryConfig badDatum;
    badDatum.Set("Projection.Code", "TMR");
    badDatum.Set("Projection.Datum", "NO-SUCH-DATUM");
    EXPECT_EQ(ErrorOf([&] { ProjectionList().LoadFromIni(badDatum); }), "0003 Ini params are incorrect");

    MemoryConfig badZone;
    badZone.Set("Projection.Code", "UTM");
    badZone.Set("Projection.Datum", "nas-c");
    // UTM has 60 zones, so 75 is refused. The datum before it is valid, lower case included, and
    // has been applied by the time the zone fails.
    badZone.Set("Projection.Zone", "75");
    EXPECT_EQ(ErrorOf([&] { ProjectionList().LoadFromIni(badZone); }), "0003 Ini params are incorrect");
    // What came before the failure stays.
    EXPECT_EQ(ProjectionList().FindByCode("UTM")->Datum->Code, "NAS-C");

    // A prototype asked to read another projection's keys refuses.
    MemoryConfig other;
    other.Set("Projection.Code", "GED");
    EXPECT_EQ(ErrorOf([&] { ProjectionList().FindByCode("UTM")->ReadConfig(other); }), "0003 Ini params are incorrect");
}

// Reads a section that defines its own ellipsoid and datum, writes the result into a second
// section and reads that again. The fixture renews only projections, so the invented datum and
// ellipsoid need codes that no other test uses.
TEST_F(LegacyProjectionList, ServicesReadAndWriteALayersCoordinateSystem)
{
    TGIS_ProjectionServices* services = GisProjectionServices();
    ASSERT_NE(services, nullptr);

    // The datum, and its ellipsoid, are defined in the same section that
    // names them.
    MemoryConfig config;
    config.Set("Ellipsoid.Code", "TEST-SVC-E");
    config.Set("Ellipsoid.Description", "test ellipsoid");
    config.Set("Ellipsoid.SemiMajor", "6378388");
    config.Set("Ellipsoid.Flattering", "297");
    config.Set("Datum.Code", "TEST-SVC-D");
    config.Set("Datum.Ellipsoid", "TEST-SVC-E");
    config.Set("Datum.Delta.X", "-87");
    config.Set("Datum.Delta.Y", "-98");
    config.Set("Datum.Delta.Z", "-121");
    config.Set("Datum.Validity.XMin", "5");
    config.Set("Datum.Validity.XMax", "33");
    config.Set("Datum.Validity.YMin", "30");
    config.Set("Datum.Validity.YMax", "80");
    config.Set("Projection.Code", "UTM");
    // Lower case here, while the datum was defined in upper case: the reference must be found all
    // the same.
    config.Set("Projection.Datum", "test-svc-d");
    config.Set("Projection.Zone", "34");
    std::unique_ptr<TGIS_ProjectionAbstract> layer = services->ReadProjection(config);
    ASSERT_NE(layer, nullptr);
    // The services return a separate object that the caller owns, so changing a layer's projection
    // cannot reach the prototype.
    EXPECT_NE(layer.get(), ProjectionList().FindByCode("UTM"));
    EXPECT_EQ(layer->Datum->Code, "TEST-SVC-D");
    EXPECT_EQ(layer->Ellipsoid->Code, "TEST-SVC-E");
    EXPECT_EQ(layer->Zone, 34);

    MemoryConfig written;
    services->WriteProjection(written, layer.get());
    // The ellipsoid comes first, then the datum that names it, then the projection that names the
    // datum. The writer puts out its full set, including keys the first section never had, such as
    // Datum.Sigma.X and Datum.Scale.
    std::vector<std::string> keys = {
        "Ellipsoid.Code",      "Ellipsoid.Description", "Ellipsoid.SemiMajor", "Ellipsoid.Flattering",
        "Datum.Code",          "Datum.Description",     "Datum.Ellipsoid",     "Datum.Delta.X",
        "Datum.Delta.Y",       "Datum.Delta.Z",         "Datum.Sigma.X",       "Datum.Sigma.Y",
        "Datum.Sigma.Z",       "Datum.Rotation.X",      "Datum.Rotation.Y",    "Datum.Rotation.Z",
        "Datum.Validity.YMin", "Datum.Validity.YMax",   "Datum.Validity.XMin", "Datum.Validity.XMax",
        "Datum.Scale"};
    keys.insert(keys.end(), kProjectionKeys.begin(), kProjectionKeys.end());
    EXPECT_EQ(written.Keys(), keys);
    // Read as a number, since only the value matters here and not how it is spelled.
    EXPECT_EQ(written.ReadFloat("Datum.Validity.XMax", 0), 33);
    EXPECT_EQ(written.Text("Projection.Datum"), "TEST-SVC-D");

    std::unique_ptr<TGIS_ProjectionAbstract> again = services->ReadProjection(written);
    ASSERT_NE(again, nullptr);
    // The section defines the datum a second time, yet the result must be the object already in
    // use and no duplicate.
    EXPECT_EQ(again->Datum, layer->Datum);
    EXPECT_EQ(again->Zone, 34);

    // A section without any keys counts as having no coordinate system, just like one with an
    // empty code.
    MemoryConfig none;
    EXPECT_EQ(services->ReadProjection(none), nullptr);
    MemoryConfig noneWritten;
    services->WriteProjection(noneWritten, nullptr);
    EXPECT_EQ(noneWritten.Keys(), std::vector<std::string>{"Projection.Code"});
}

// Layer to map: the layer's inverse, its datum to WGS 84, WGS 84 to the
// viewer's datum and the viewer's forward projection; PROJ chains the same
// steps.
TEST_F(LegacyProjectionList, ServicesReprojectThroughWgs84)
{
    TGIS_ProjectionServices& services = *GisProjectionServices();
    TGIS_ProjectionUTM layerPrototype;
    layerPrototype.SetDatum(GisDatumList().FindByCode("NAS-C"));
    TGIS_ProjectionParameters p;
    p.Zone = 18;
    layerPrototype.SetUp(p);
    // The copy must carry both the datum and zone 18, or the points below would miss PROJ's.
    std::unique_ptr<TGIS_ProjectionAbstract> layer = services.CopyProjection(layerPrototype);
    TGIS_ProjectionTransverseMercator viewer;
    // The parameters are built in place. The datum is not set, so the viewer stays on its default,
    // WGS 84, and PROJ's last step uses that ellipsoid.
    viewer.SetUp([] {
        TGIS_ProjectionParameters v;
        v.CentralMeridian = -74 * kDeg;
        v.FalseEasting = 300000;
        v.ScaleFactor = 0.9999;
        return v;
    }());

    const TGIS_Ellipsoid& cc = *GisEllipsoidList().FindByCode("CC");
    const TGIS_Ellipsoid& we = *GisEllipsoidList().WGS84();
    char pipeline[1024];
    // The differences are target minus source: with the semi-major axes 6378137 and 6378206.4, da
    // is -69.4. The +approx flag selects PROJ's shorter series for utm and tmerc in place of its
    // default algorithm.
    std::snprintf(pipeline, sizeof pipeline,
                  "+proj=pipeline +step +inv +proj=utm +approx +zone=18 +ellps=clrk66 "
                  "+step +proj=molodensky +ellps=clrk66 +dx=-8 +dy=160 +dz=176 +da=%.6f +df=%.17g "
                  "+step +proj=tmerc +approx +lon_0=-74 +x_0=300000 +k_0=0.9999 +ellps=WGS84",
                  static_cast<double>(we.A - cc.A), static_cast<double>(we.F - cc.F));
    // The pipeline starts with an inverse projection, so these are eastings and northings in
    // metres, not degrees.
    const std::vector<OracleRow> points = {{583960, 4507523, 0}, {400000, 4000000, 0}, {700000, 5500000, 0}};
    const auto expected = ProjOracle(pipeline, points);
    for (size_t i = 0; i < points.size(); ++i) {
        TGIS_ProjectionPoint pt = {points[i][0], points[i][1], 0};
        // Reproject overwrites the point it is given, so each round starts from a fresh one.
        ASSERT_TRUE(services.Reproject(*layer, viewer, pt));
        EXPECT_NEAR(pt.X, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(pt.Y, expected[i][1], 1e-3) << i;
    }

    // Outside NAS-C's validity box (north of 60 N) nothing moves.
    TGIS_ProjectionPoint far = {500000, 7000000, 5};
    EXPECT_FALSE(services.Reproject(*layer, viewer, far));
    EXPECT_EQ(far.X, 500000);
    EXPECT_EQ(far.Y, 7000000);
    EXPECT_EQ(far.Z, 5);
}

// Every class survives write, read and copy with parameters other than its
// defaults, and the copy projects as the original does.
TEST_F(LegacyProjectionList, EveryProjectionSurvivesItsConfiguration)
{
    // Takes the angles in degrees and stores radians; the false easting and northing go in as they
    // are.
    const auto params = [](double lon0, double lat0, double fe, double fn) {
        TGIS_ProjectionParameters p;
        p.CentralMeridian = lon0 * kDeg;
        p.OriginLatitude = lat0 * kDeg;
        p.FalseEasting = fe;
        p.FalseNorthing = fn;
        return p;
    };
    struct Row {
        const char* code;
        TGIS_ProjectionParameters parameters;
        const char* datum;
        TGIS_ProjectionPoint probe; // radians
    };
    // Gets 25 rows, one for each of the 27 registered codes except GED and GEC. Seventeen of them
    // share one set of parameters; the others need values of their own.
    std::vector<Row> rows;
    for (const char* code : {"MER", "ROB", "BON", "CAS", "CEA", "EQC", "MIL", "MOL", "EC4", "EC6", "WA4", "WA7", "GRI",
                             "ORT", "PLC", "SIN", "TMR"})
        rows.push_back({code, params(12, 20, 1234.5, -678.25), "EUR-M", {14 * kDeg, 25 * kDeg, 3}});
    // The parallels lie on either side of the origin at 30 degrees and differ in size, so they
    // cannot cancel each other as the refused pair at the end of this test does.
    TGIS_ProjectionParameters conic = params(-96, 30, 1000, 2000);
    conic.StandardParallel1 = 25 * kDeg;
    conic.StandardParallel2 = 35 * kDeg;
    rows.push_back({"ALB", conic, "NAS-C", {-90 * kDeg, 33 * kDeg, 0}});
    rows.push_back({"LAM", conic, "NAS-C", {-90 * kDeg, 33 * kDeg, 0}});
    TGIS_ProjectionParameters tce = params(20, 10, 100, 200);
    tce.ScaleFactor = 0.98;
    rows.push_back({"TCE", tce, "WGE", {25 * kDeg, 12 * kDeg, 0}});
    rows.push_back({"POL", params(-100, -71, 6000000, 6000000), "WGE", {150 * kDeg, -75 * kDeg, 0}});
    TGIS_ProjectionParameters utm;
    utm.Zone = -33;
    // Zone 33 has its central meridian at 33 * 6 - 183 = 15 degrees east, so the probe lies one
    // degree off it. The southern probe goes with the negative zone.
    rows.push_back({"UTM", utm, "WGE", {16 * kDeg, -40 * kDeg, 0}});
    TGIS_ProjectionParameters hot = params(10, 45, 500000, 200000);
    hot.ScaleFactor = 0.9996;
    hot.Azimuth = 30 * kDeg; // the natural origin's meridian differs from the centre's
    rows.push_back({"HOT", hot, "WGE", {12 * kDeg, 46 * kDeg, 0}});
    // No azimuth is given: the class works it out from the two points, and the checks below expect
    // the copy to arrive at the same one.
    TGIS_ProjectionParameters ht2 = params(0, 45, 10, 20);
    ht2.ScaleFactor = 0.999;
    ht2.LongitudeOfPoint1 = 5 * kDeg;
    ht2.LatitudeOfPoint1 = 40 * kDeg;
    ht2.LongitudeOfPoint2 = 15 * kDeg;
    ht2.LatitudeOfPoint2 = 50 * kDeg;
    rows.push_back({"HT2", ht2, "WGE", {10 * kDeg, 44 * kDeg, 0}});
    rows.push_back({"NZMG", TGIS_ProjectionParameters(), "GEO", {174 * kDeg, -40 * kDeg, 0}});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // A new object keeps the source apart from the prototype, which LoadFromIni overwrites
        // below. Were they one, the comparison would be of an object with itself.
        std::unique_ptr<TGIS_ProjectionAbstract> source = ProjectionList().FindByCode(row.code)->Create();
        source->SetDatum(GisDatumList().FindByCode(row.datum));
        source->SetUp(row.parameters);
        // Makes sure that this row does its work: if Lambda0 equalled the central meridian, saving
        // one in place of the other would go unnoticed.
        if (std::string(row.code) == "HOT") {
            EXPECT_NE(static_cast<double>(dynamic_cast<TGIS_ProjectionHotine&>(*source).Lambda0),
                      source->CentralMeridian);
        }
        TGIS_ProjectionPoint expected;
        source->Project(row.probe, expected);

        MemoryConfig config;
        ProjectionList().SaveToIni(config, source.get());
        TGIS_ProjectionAbstract* read = ProjectionList().LoadFromIni(config);
        ASSERT_NE(read, nullptr);
        const std::unique_ptr<TGIS_ProjectionAbstract> copy = read->CreateCopy();
        const TGIS_ProjectionAbstract* const readBack[] = {read, copy.get()};
        for (const TGIS_ProjectionAbstract* q : readBack) {
            // The parameters the class takes; UTM's others are the working
            // values of its last conversion.
            const TGIS_ProjectionParameters a = source->Parameters();
            const TGIS_ProjectionParameters b = q->Parameters();
            const TGIS_ProjectionParameterSet used = source->GetUsedParameters();
            // A field counts only if the class takes it. Each point has a single bit for its
            // longitude and latitude together, so that bit is passed twice.
            const auto same = [used](TGIS_ProjectionParameterSet bit, double x, double y) {
                if (used & bit) {
                    EXPECT_EQ(x, y) << bit;
                }
            };
            same(gisPrjCentralMeridian, a.CentralMeridian, b.CentralMeridian);
            same(gisPrjOriginLatitude, a.OriginLatitude, b.OriginLatitude);
            same(gisPrjFalseEasting, a.FalseEasting, b.FalseEasting);
            same(gisPrjFalseNorthing, a.FalseNorthing, b.FalseNorthing);
            same(gisPrjStandardParallel1, a.StandardParallel1, b.StandardParallel1);
            same(gisPrjStandardParallel2, a.StandardParallel2, b.StandardParallel2);
            same(gisPrjZone, a.Zone, b.Zone);
            same(gisPrjScaleFactor, a.ScaleFactor, b.ScaleFactor);
            same(gisPrjAzimuth, a.Azimuth, b.Azimuth);
            same(gisPrjPoint1, a.LongitudeOfPoint1, b.LongitudeOfPoint1);
            same(gisPrjPoint1, a.LatitudeOfPoint1, b.LatitudeOfPoint1);
            same(gisPrjPoint2, a.LongitudeOfPoint2, b.LongitudeOfPoint2);
            same(gisPrjPoint2, a.LatitudeOfPoint2, b.LatitudeOfPoint2);
            EXPECT_EQ(b.Azimuth, a.Azimuth); // derived by HT2
            EXPECT_EQ(q->Datum, source->Datum);
        }
        // Projecting with the copy covers the whole chain, as it was made from the prototype that
        // had just been read.
        TGIS_ProjectionPoint got;
        copy->Project(row.probe, got);
        EXPECT_NEAR(got.X, expected.X, 1e-6);
        EXPECT_NEAR(got.Y, expected.Y, 1e-6);
    }

    // A refused configuration reaches the caller as 0003.
    MemoryConfig bad;
    // For a conic on a sphere the cone constant is (sin 0.5 + sin(-0.5)) / 2 = 0. Parallels of
    // equal size on both sides of the equator leave no cone, so SetUp has to refuse them.
    bad.Set("Projection.Code", "ALB");
    bad.Set("Projection.StandardParalell_1", "0.5");
    bad.Set("Projection.StandardParalell_2", "-0.5");
    EXPECT_EQ(ErrorOf([&] { ProjectionList().LoadFromIni(bad); }), "0003 Ini params are incorrect");
    EXPECT_EQ(ErrorOf([&] { GisProjectionServices()->ReadProjection(bad); }), "0003 Ini params are incorrect");
}
