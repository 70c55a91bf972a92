/*
 * Writes a UTM coordinate system into a layer's configuration file, checks the text on disk and
 * reads it back through a second TGIS_Ini. TGIS_ProjectionIniConfig stands between the projection
 * services and the ini object, so Save has to follow WriteProjection for the keys to reach the
 * file. The test ends by resetting the UTM prototype, which all users of the list share.
 */
#include "projections/projection_ini_config.h"

#include <gtest/gtest.h>

#include "kernel/gis_ini.h"
#include "kernel/ini_file.h"
#include "projections/projection_list.h"
#include "projections/projection_services.h"
#include "support/test_support.h"

namespace {

// A layer's coordinate system goes through its configuration file and comes
// back with the same projection, zone and datum.
TEST(ProjectionIniConfig, CoordinateSystemThroughALayerFile)
{
    BuildProjectionList();
    TGIS_ProjectionServices* services = GisProjectionServices();
    ASSERT_NE(services, nullptr);

    // Zone 34 is set on a copy, so the prototype keeps its own parameters.
    std::unique_ptr<TGIS_ProjectionAbstract> utm = services->CopyProjection(*services->FindPrototype("UTM"));
    TGIS_ProjectionParameters parameters = utm->Parameters();
    parameters.Zone = 34;
    utm->SetUp(parameters);

    testsupport::TempDir dir;
    const std::string path = dir.file("roads.shp.ini");
    {
        // The block ends the writer's life before the file is read, so what follows can rely only
        // on what was saved.
        TGIS_Ini ini(nullptr, path);
        ini.WriteString("Caption", "Roads");
        TGIS_ProjectionIniConfig config(ini);
        services->WriteProjection(config, utm.get());
        ini.Save();
    }
    const std::string text = testsupport::ReadFile(path);
    EXPECT_NE(text.find("Projection.Code=UTM\r\n"), std::string::npos) << text;
    // The line end belongs to the pattern: without it a zone of 340 would match too.
    EXPECT_NE(text.find("Projection.Zone=34\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Datum.Code="), std::string::npos) << text;

    TGIS_Ini ini(nullptr, path);
    TGIS_ProjectionIniConfig config(ini);
    std::unique_ptr<TGIS_ProjectionAbstract> read = services->ReadProjection(config);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCode(), "UTM");
    EXPECT_EQ(read->Parameters().Zone, 34);
    ASSERT_NE(read->Datum, nullptr);
    EXPECT_EQ(read->Datum->Code, utm->Datum->Code);
    // The projection keys must leave the layer's other keys in place.
    EXPECT_EQ(ini.ReadString("Caption", ""), "Roads");

    // Without a coordinate system only an empty code is written.
    TGIS_Ini none(nullptr, "");
    TGIS_ProjectionIniConfig noneConfig(none);
    services->WriteProjection(noneConfig, nullptr);
    std::vector<std::string> lines;
    none.File().ReadSection("Orvemark Layer", lines);
    // Comparing the whole list also proves that no datum key was written.
    EXPECT_EQ(lines, std::vector<std::string>{"Projection.Code="});
    EXPECT_EQ(services->ReadProjection(noneConfig), nullptr);

    // Restore the shared prototype for other tests.
    TGIS_ProjectionAbstract* prototype = ProjectionList().FindByCode("UTM");
    prototype->SetDatum(GisDatumList().WGS84());
    prototype->SetUp(TGIS_ProjectionParameters());
}

} // namespace
