#include "vector/layer_shp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "vector/shape.h"

namespace {

using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

// Four unit squares at x = 0, 10, 20, 30 with NAME and POP, made by ogr2ogr.
std::string MakeSquares(const TempDir& dir)
{
    std::string json = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < 4; ++i) {
        const int x = 10 * i;
        json += (i ? "," : "");
        json += R"({"type":"Feature","properties":{"NAME":"sq)" + std::to_string(i) + R"(","POP":)" +
                std::to_string(100 * i + 5) + R"(},"geometry":{"type":"Polygon","coordinates":[[[)" +
                std::to_string(x) + ",0],[" + std::to_string(x) + ",1],[" + std::to_string(x + 1) + ",1],[" +
                std::to_string(x + 1) + ",0],[" + std::to_string(x) + ",0]]]}}";
    }
    json += "]}";
    testsupport::WriteFile(dir.file("in.geojson"), json);
    const std::string shp = dir.file("sq.shp");
    EXPECT_EQ(Run("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(shp) + " " + ShellQuote(dir.file("in.geojson")) +
                  " -lco ENCODING=CP1250 2>&1"),
              0);
    return shp;
}

std::vector<std::pair<std::int32_t, std::string>> Walk(TGIS_LayerSHP& layer)
{
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
        TGIS_Shape* s = layer.GetCurrentShape();
        out.emplace_back(s->Uid, s->GetField("NAME").AsString());
    }
    return out;
}

std::string OgrInfo(const std::string& path)
{
    std::string out;
    EXPECT_EQ(Run("ogrinfo -ro -al -q " + ShellQuote(path), &out), 0);
    return out;
}

} // namespace

TEST(LayerShp, ReadsOgrShapefileWithAndWithoutIndex)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    for (const bool withIndex : {true, false}) {
        if (!withIndex)
            std::filesystem::remove(dir.file("sq.shx"));
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        EXPECT_EQ(layer.DriverInfo, "ArcView Shape Files (SHP)");
        EXPECT_EQ(layer.SupportedShapeTypes, 1u << gisShapeTypePolygon);
        EXPECT_DOUBLE_EQ(layer.Extent.XMax, 31);
        const auto walked = Walk(layer);
        ASSERT_EQ(walked.size(), 4u) << withIndex;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(walked[static_cast<std::size_t>(i)].first, i + 1);
            EXPECT_EQ(walked[static_cast<std::size_t>(i)].second, "sq" + std::to_string(i));
        }
        TGIS_Shape* third = layer.GetShape(3);
        ASSERT_NE(third, nullptr) << withIndex;
        EXPECT_EQ(third->GetField("POP").AsInteger(), 205);
        EXPECT_DOUBLE_EQ(third->GetExtent().XMin, 20);
        EXPECT_EQ(layer.GetShape(5), nullptr);
        EXPECT_EQ(layer.GetShape(0), nullptr);
        EXPECT_EQ(layer.GetLastUid(), 4);
        EXPECT_EQ(layer.GetNewUid(), 5);
        EXPECT_EQ(layer.GetNewUid(), 6);
        EXPECT_EQ(layer.GetRecordFieldValue(2, "name").AsString(), "sq1");
    }
}

TEST(LayerShp, MissingFilesAreOpenErrors)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    std::filesystem::remove(dir.file("sq.dbf"));
    TGIS_LayerSHP layer;
    layer.Path = shp;
    EXPECT_ANY_THROW(layer.Open());
    TGIS_LayerSHP none;
    none.Path = dir.file("nothing.shp");
    EXPECT_ANY_THROW(none.Open());
}

TEST(LayerShp, SaveInPlaceRewritesAllFilesAndKeepsBackups)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    const std::string originalDbf = ReadFile(dir.file("sq.dbf"));
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    layer.AddField("CALC", gisFieldTypeNumber, 5, 0);
    layer.FieldInfo(layer.FindField("CALC"))->NotStored = true;

    TGIS_Shape* moved = layer.GetShape(1)->MakeEditable();
    moved->SetPoint(0, 0, GisPoint(-5, -5));
    moved->SetField("POP", 999);
    moved->SetField("NAME", std::string("moved"));
    layer.GetShape(2)->MakeEditable()->Delete();
    TGIS_Shape* added = layer.CreateShape(gisShapeTypePolygon);
    added->AddPart();
    for (const auto& p : {GisPoint(50, 0), GisPoint(50, 2), GisPoint(52, 2), GisPoint(50, 0)})
        added->AddPoint(p);
    added->SetField("NAME", std::string("new"));
    added->SetField("POP", 7);
    EXPECT_TRUE(layer.IsModified());

    layer.SaveData();
    EXPECT_FALSE(layer.IsModified());
    EXPECT_EQ(ReadFile(dir.file("sq.~dbf")), originalDbf);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sq.~shp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("sq.~shx")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("sq.shp~tmp")));
    EXPECT_GE(layer.FindField("CALC"), 0);

    const auto walked = Walk(layer);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[0], std::make_pair(1, std::string("moved")));
    EXPECT_EQ(walked[1], std::make_pair(2, std::string("sq2")));
    EXPECT_EQ(walked[3], std::make_pair(4, std::string("new")));

    const std::string info = OgrInfo(shp);
    EXPECT_NE(info.find("OGRFeature(sq):3"), std::string::npos) << info;
    EXPECT_EQ(info.find("OGRFeature(sq):4"), std::string::npos) << info;
    EXPECT_NE(info.find("POP (Integer) = 999"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = moved"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = new"), std::string::npos) << info;
    EXPECT_EQ(info.find("sq1"), std::string::npos) << info;
    EXPECT_NE(info.find("-5 -5"), std::string::npos) << info;
    EXPECT_NE(info.find("52 2"), std::string::npos) << info;
}

TEST(LayerShp, FailedSaveLeavesFilesAndEdits)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    const std::string before[3] = {ReadFile(dir.file("sq.shp")), ReadFile(dir.file("sq.shx")),
                                   ReadFile(dir.file("sq.dbf"))};
    auto intact = [&]() {
        EXPECT_EQ(ReadFile(dir.file("sq.shp")), before[0]);
        EXPECT_EQ(ReadFile(dir.file("sq.shx")), before[1]);
        EXPECT_EQ(ReadFile(dir.file("sq.dbf")), before[2]);
        EXPECT_FALSE(std::filesystem::exists(dir.file("sq.dbf~tmp")));
    };
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    layer.GetShape(1)->MakeEditable()->SetField("POP", 1);

    // An old backup that cannot be deleted stops the save before any file
    // has moved.
    std::filesystem::create_directories(dir.file("sq.~dbf") + "/keep");
    EXPECT_THROW(layer.SaveData(), EGIS_Exception);
    intact();
    EXPECT_TRUE(layer.IsModified());
    std::filesystem::remove_all(dir.file("sq.~dbf"));

    // A temporary file that cannot be created.
    std::filesystem::create_directories(dir.file("sq.shx~tmp") + "/keep");
    EXPECT_ANY_THROW(layer.SaveData());
    intact();
    EXPECT_TRUE(layer.IsModified());
    std::filesystem::remove_all(dir.file("sq.shx~tmp"));

    EXPECT_EQ(layer.GetShape(1)->GetField("POP").AsInteger(), 1);
    layer.SaveData();
    EXPECT_NE(OgrInfo(shp).find("POP (Integer) = 1\n"), std::string::npos);
}

TEST(LayerShp, BuildCreatesEmptyFiles)
{
    TempDir dir;
    TGIS_LayerSHP layer;
    layer.AddField("Name", gisFieldTypeString, 10, 0);
    layer.Build(dir.file("roads.shp"), GisExtent(0, 0, 10, 10), gisShapeTypeArc);
    EXPECT_EQ(std::filesystem::file_size(dir.file("roads.shp")), 100u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("roads.shx")));
    const std::string shpBytes = ReadFile(dir.file("roads.shp"));
    EXPECT_EQ(shpBytes[32], 3);
    // GDAL opens no ".shp" without its ".shx"; dbfread judges the table.
    std::string info;
    EXPECT_EQ(testsupport::Run(testsupport::Python() +
                                   " -c 'import dbfread,sys; t=dbfread.DBF(sys.argv[1]); "
                                   "print(len(t), [(f.name, f.type, f.length) for f in t.fields])' " +
                                   ShellQuote(dir.file("roads.dbf")),
                               &info),
              0);
    EXPECT_EQ(info, "0 [('NAME', 'C', 10)]\n");
    TGIS_LayerSHP again;
    again.AddField("Name", gisFieldTypeString, 10, 0);
    try {
        again.Build(dir.file("roads.shp"), GisExtent(0, 0, 1, 1), gisShapeTypeArc);
        FAIL();
    } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.what()).find("0033"), std::string::npos);
    }
}
