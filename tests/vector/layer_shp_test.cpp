/*
 * Drives TGIS_LayerSHP against real shapefiles in a temporary folder and judges the outcome with
 * outside readers as well as with the layer itself. Test data comes from ogr2ogr or pyshp, and a
 * usual test opens the layer, edits shapes through MakeEditable, calls SaveData and then compares
 * bytes, ogrinfo text or dbfread rows. Failures are provoked from outside the layer, by
 * directories in a file's way, a file size limit or a throwing OnRead hook, or by subclasses that
 * override the rename and disk-sync steps. The later tests compare a repeated walk by extent with
 * that of a layer that has not walked yet. The external tools have to be installed, because
 * helpers check their exit status.
 */
#include "vector/layer_shp.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "layer/fake_viewer_link.h"
#include "vector/rtree.h"
#include "vector/shape.h"

namespace {

using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

// Four unit squares at x = 0, 10, 20, 30 with NAME and POP, made by ogr2ogr.
std::string MakeSquares(const TempDir& dir)
{
    // Feature i becomes record and uid i + 1, since uids count from 1. For i = 2 the record has
    // uid 3, NAME "sq2", POP 205 and the ring (20,0) (20,1) (21,1) (21,0) (20,0), closed by
    // repeating its first point.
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
    // A function that returns a value cannot use the ASSERT macros, so a failed conversion is
    // recorded here and the test runs on until it misses the files.
    EXPECT_EQ(Run("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(shp) + " " + ShellQuote(dir.file("in.geojson")) +
                  " -lco ENCODING=CP1250 2>&1"),
              0);
    return shp;
}

// Collects uid and NAME in walk order over the largest extent, so that a test can check content,
// numbering and order in one comparison. It reads through the layer, so pending edits show up as
// well as stored records.
std::vector<std::pair<std::int32_t, std::string>> Walk(TGIS_LayerSHP& layer)
{
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
        TGIS_Shape* s = layer.GetCurrentShape();
        out.emplace_back(s->Uid, s->GetField("NAME").AsString());
    }
    return out;
}

// Returns ogrinfo's text for the features, an independent reading of what reached the disk. The
// -ro switch keeps the tool from changing the files under test. Callers search the text, often
// with a closing newline so that a number does not match as the start of a longer one.
std::string OgrInfo(const std::string& path)
{
    std::string out;
    EXPECT_EQ(Run("ogrinfo -ro -al -q " + ShellQuote(path), &out), 0);
    return out;
}

// `count` points (i, 2i) with NAME "p<i>", POP i and KIND "k<i>", made by
// ogr2ogr.
std::string MakePoints(const TempDir& dir, int count)
{
    // Counting starts at 1, so uid, POP and the number in the name agree: record 7 is "p7" with
    // POP 7 and KIND "k7" at (7, 14). Tests can then name a record by its uid and know its values.
    std::string json = R"({"type":"FeatureCollection","features":[)";
    for (int i = 1; i <= count; ++i)
        json += (i > 1 ? "," : "") + std::string(R"({"type":"Feature","properties":{"NAME":"p)") + std::to_string(i) +
                R"(","POP":)" + std::to_string(i) + R"(,"KIND":"k)" + std::to_string(i) +
                R"("},"geometry":{"type":"Point","coordinates":[)" + std::to_string(i) + "," + std::to_string(2 * i) +
                "]}}";
    json += "]}";
    testsupport::WriteFile(dir.file("pts.geojson"), json);
    const std::string shp = dir.file("pts.shp");
    EXPECT_EQ(
        Run("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(shp) + " " + ShellQuote(dir.file("pts.geojson")) + " 2>&1"), 0);
    return shp;
}

// The three files of a shapefile as they are now, to tell that a failed
// save left them alone.
struct FileSet {
    // Reads the contents at once, so it has to be constructed when the files exist and before the
    // save under test. The order .shp, .shx, .dbf is relied on by the rename test, which indexes
    // `paths` by the step that failed.
    FileSet(const TempDir& dir, const std::string& stem)
    {
        for (const char* ext : {".shp", ".shx", ".dbf"}) {
            paths.push_back(dir.file(stem + ext));
            bytes.push_back(ReadFile(paths.back()));
        }
    }
    // Checks three things for a save that must have no effect: the bytes are as recorded, no
    // "~tmp" file stays beside them, and ogrinfo can still open the set.
    void ExpectIntact() const
    {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(ReadFile(paths[i]), bytes[i]) << paths[i];
            EXPECT_FALSE(std::filesystem::exists(paths[i] + "~tmp")) << paths[i];
        }
        std::string out;
        EXPECT_EQ(Run("ogrinfo -ro -al -so " + ShellQuote(paths[0]), &out), 0) << out;
    }
    std::vector<std::string> paths;
    std::vector<std::string> bytes;
};

// Fails the rename numbered `failAt` (counted from 1) with EACCES.
class RenameFailingLayer : public TGIS_LayerSHP {
public:
    // Zero fails nothing, because the counter is raised before it is compared and so starts at 1.
    int failAt = 0;
    int renames = 0;

protected:
    int RenameFile(const std::string& from, const std::string& to) override
    {
        // The counter goes on after the failure, so one rename fails and later ones reach the base
        // class. With failAt = 4 the renames 1 to 3 succeed, the fourth returns EACCES, and those
        // that put the backups back work again.
        if (++renames == failAt)
            return EACCES;
        return TGIS_LayerSHP::RenameFile(from, to);
    }
};

} // namespace

TEST(LayerShp, ReadsOgrShapefileWithAndWithoutIndex)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    // The order of the two rounds matters: the second deletes the .shx from the same folder, and
    // nothing makes it again. Both rounds expect the same results, so the layer has to find the
    // records from the main file alone.
    for (const bool withIndex : {true, false}) {
        if (!withIndex)
            std::filesystem::remove(dir.file("sq.shx"));
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        EXPECT_EQ(layer.DriverInfo, "ArcView Shape Files (SHP)");
        // The supported types are a bit mask with one bit for each shape type, and a polygon file
        // sets just the polygon bit.
        EXPECT_EQ(layer.SupportedShapeTypes, 1u << gisShapeTypePolygon);
        // The last square spans x from 30 to 31, so the extent ends at 31.
        EXPECT_DOUBLE_EQ(layer.Extent.XMax, 31);
        const auto walked = Walk(layer);
        ASSERT_EQ(walked.size(), 4u) << withIndex;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(walked[static_cast<std::size_t>(i)].first, i + 1);
            EXPECT_EQ(walked[static_cast<std::size_t>(i)].second, "sq" + std::to_string(i));
        }
        TGIS_Shape* third = layer.GetShape(3);
        ASSERT_NE(third, nullptr) << withIndex;
        // Uid 3 is the feature made with i = 2, hence POP 100 * 2 + 5 = 205 and a left edge at 10
        // * 2 = 20.
        EXPECT_EQ(third->GetField("POP").AsInteger(), 205);
        EXPECT_DOUBLE_EQ(third->GetExtent().XMin, 20);
        // The uids run from 1 to 4; one past the end and zero both give null instead of an
        // exception.
        EXPECT_EQ(layer.GetShape(5), nullptr);
        EXPECT_EQ(layer.GetShape(0), nullptr);
        EXPECT_EQ(layer.GetLastUid(), 4);
        // GetNewUid hands a number out for good: the first call gives the last uid plus one, 5,
        // and the next gives 6 although no shape was created in between.
        EXPECT_EQ(layer.GetNewUid(), 5);
        EXPECT_EQ(layer.GetNewUid(), 6);
        // The field is stored as NAME and asked for as "name", so the lookup must not depend on
        // case. The record is addressed by uid, and uid 2 holds "sq1".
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
    // The error has to name the table, not the main file the caller gave as Path. Code 2 is
    // ENOENT, the system's number for a file that does not exist; the match covers only the start,
    // leaving the rest of the message free.
    EXPECT_THAT([&] { layer.Open(); }, testing::ThrowsMessage<EFOpenError>(testing::StartsWith(
                                           "0030 Error during mapping file \"" + dir.file("sq.dbf") + "\" (code 2)")));
    TGIS_LayerSHP none;
    none.Path = dir.file("nothing.shp");
    EXPECT_THAT([&] { none.Open(); },
                testing::ThrowsMessage<EFOpenError>(testing::StartsWith("0030 Error during mapping file \"" +
                                                                        dir.file("nothing.shp") + "\" (code 2)")));
}

TEST(LayerShp, SaveInPlaceRewritesAllFilesAndKeepsBackups)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    // Taken before the save, so that the backup can be compared byte for byte with the table it
    // replaced.
    const std::string originalDbf = ReadFile(dir.file("sq.dbf"));
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    layer.AddField("CALC", gisFieldTypeNumber, 5, 0);
    // Marks the added column as one that is not stored. The save must not drop it from the open
    // layer, which is checked further down.
    layer.FieldInfo(layer.FindField("CALC"))->NotStored = true;

    TGIS_Shape* moved = layer.GetShape(1)->MakeEditable();
    moved->SetPoint(0, 0, GisPoint(-5, -5));
    moved->SetField("POP", 999);
    moved->SetField("NAME", std::string("moved"));
    // Deleting uid 2 makes the later records move up by one at the save: old 3 becomes 2 and old 4
    // becomes 3. The shape created below therefore ends as uid 4.
    layer.GetShape(2)->MakeEditable()->Delete();
    TGIS_Shape* added = layer.CreateShape(gisShapeTypePolygon);
    added->AddPart();
    // Four points make a closed triangle, its last equal to its first. The corner (52, 2) occurs
    // in no other shape, so its text in the ogrinfo output proves that the new geometry was
    // written.
    for (const auto& p : {GisPoint(50, 0), GisPoint(50, 2), GisPoint(52, 2), GisPoint(50, 0)})
        added->AddPoint(p);
    added->SetField("NAME", std::string("new"));
    added->SetField("POP", 7);
    EXPECT_TRUE(layer.IsModified());

    layer.SaveData();
    EXPECT_FALSE(layer.IsModified());
    // A backup keeps the file's stem and puts a tilde before the extension, sq.dbf to sq.~dbf,
    // while a temporary file appends "~tmp" to the whole name. The backups stay after a successful
    // save and the temporary files do not.
    EXPECT_EQ(ReadFile(dir.file("sq.~dbf")), originalDbf);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sq.~shp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("sq.~shx")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("sq.shp~tmp")));
    EXPECT_GE(layer.FindField("CALC"), 0);

    const auto walked = Walk(layer);
    ASSERT_EQ(walked.size(), 4u);
    // The walk runs on the same layer object after the save, so it shows that the layer was
    // reopened on the new files with the new numbering: uid 2 now answers with "sq2".
    EXPECT_EQ(walked[0], std::make_pair(1, std::string("moved")));
    EXPECT_EQ(walked[1], std::make_pair(2, std::string("sq2")));
    EXPECT_EQ(walked[3], std::make_pair(4, std::string("new")));

    const std::string info = OgrInfo(shp);
    // ogrinfo counts features from 0, so four records are numbers 0 to 3. Finding 3 but not 4
    // fixes the count at four: one deleted, one added.
    EXPECT_NE(info.find("OGRFeature(sq):3"), std::string::npos) << info;
    EXPECT_EQ(info.find("OGRFeature(sq):4"), std::string::npos) << info;
    EXPECT_NE(info.find("POP (Integer) = 999"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = moved"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = new"), std::string::npos) << info;
    // The deleted record's name may not appear at all, so the row has left the table rather than
    // just being flagged.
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
    // Run after each failed attempt. It compares the three files with their first contents and
    // looks for leftover temporary files, skipping directories because the test itself plants one
    // with such a name.
    auto intact = [&]() {
        EXPECT_EQ(ReadFile(dir.file("sq.shp")), before[0]);
        EXPECT_EQ(ReadFile(dir.file("sq.shx")), before[1]);
        EXPECT_EQ(ReadFile(dir.file("sq.dbf")), before[2]);
        // Only the directories the test puts in a file's way may stay.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (!entry.is_directory()) {
                EXPECT_EQ(entry.path().string().find("~tmp"), std::string::npos) << entry.path();
            }
    };
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    layer.GetShape(1)->MakeEditable()->SetField("POP", 1);

    // An old backup that cannot be deleted stops the save before any file
    // has moved.
    std::filesystem::create_directories(dir.file("sq.~dbf") + "/keep");
    // The "keep" entry makes the planted directory non-empty, and deleting such a directory by an
    // ordinary remove call fails.
    EXPECT_THROW(layer.SaveData(), EGIS_Exception);
    intact();
    EXPECT_TRUE(layer.IsModified());
    // The first obstacle has to go before the next is set up, or the second save could fail for
    // the first reason and prove nothing.
    std::filesystem::remove_all(dir.file("sq.~dbf"));

    // A temporary file that cannot be created.
    std::filesystem::create_directories(dir.file("sq.shx~tmp") + "/keep");
    // Code 21 is EISDIR on Linux, what the system answers when a directory is opened for writing.
    // The message names the temporary path, so this failure comes while the new files are being
    // made.
    EXPECT_THAT([&] { layer.SaveData(); },
                testing::ThrowsMessage<EFOpenError>(testing::StartsWith("0030 Error during mapping file \"" +
                                                                        dir.file("sq.shx~tmp") + "\" (code 21)")));
    intact();
    EXPECT_TRUE(layer.IsModified());
    std::filesystem::remove_all(dir.file("sq.shx~tmp"));

    // The same layer object has been through two failed saves. The edit must still be readable,
    // and with both obstacles gone a plain retry must succeed.
    EXPECT_EQ(layer.GetShape(1)->GetField("POP").AsInteger(), 1);
    layer.SaveData();
    // The newline is needed: "sq1" has POP 105, so "POP (Integer) = 1" without it would match that
    // record even if the edit had been lost.
    EXPECT_NE(OgrInfo(shp).find("POP (Integer) = 1\n"), std::string::npos);
}

TEST(LayerShp, SaveThatFailsInTheWalkKeepsTheScopeAndTheFiles)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    const std::string dbfBefore = ReadFile(dir.file("sq.dbf"));
    // Every record but the last becomes unreadable: the save finds the last
    // uid first and fails only in its walk, which it runs with the scope
    // lifted, since it rewrites the layer's own files.
    const std::string shx = ReadFile(dir.file("sq.shx"));
    // The last eight bytes of the index are its last entry, two big-endian 32-bit numbers. The
    // first is the record's offset in 16-bit words, hence the factor 2. Each square takes 136
    // bytes with its 8-byte header, so the fourth starts at 100 + 3 * 136 = 508, stored as 254.
    const auto* last = reinterpret_cast<const unsigned char*>(shx.data() + shx.size() - 8);
    const int32_t lastOffset = 2 * ((last[0] << 24) | (last[1] << 16) | (last[2] << 8) | last[3]);
    bool failReads = false;
    TGIS_LayerSHP layer;
    // The hook throws only for reads of the main file that start past its 100-byte header and
    // before the last record. The header, the last record, the index and the table stay readable.
    // The flag is off while the layer opens and the edit is made, since both need ordinary reads.
    layer.OnRead = [&](TGIS_StreamAbstract* stream, int32_t offset, void*, int32_t) {
        if (failReads && offset >= 100 && offset < lastOffset && stream->Path().ends_with(".shp"))
            throw std::runtime_error("unreadable sector");
    };
    layer.Path = shp;
    layer.Open();
    layer.GetShape(1)->MakeEditable()->SetField("POP", 1);
    // The highest POP is 305, so this scope excludes no shape. It is there as a text that the save
    // has to put back when it leaves by an exception.
    layer.Scope = "POP < 600";
    failReads = true;
    // The hook's own exception type and text must come out of SaveData unchanged, not wrapped in
    // one of the layer's errors.
    EXPECT_THAT([&] { layer.SaveData(); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("unreadable sector")));
    failReads = false;
    // The scope has to be restored on the failing path too. Left empty, later walks would silently
    // cover more shapes than the caller had asked for.
    EXPECT_EQ(layer.Scope, "POP < 600");
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(ReadFile(dir.file("sq.dbf")), dbfBefore);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find("~tmp"), std::string::npos) << entry.path();
}

TEST(LayerShp, BuildCreatesEmptyFiles)
{
    TempDir dir;
    TGIS_LayerSHP layer;
    layer.AddField("Name", gisFieldTypeString, 10, 0);
    layer.Build(dir.file("roads.shp"), GisExtent(0, 0, 10, 10), gisShapeTypeArc);
    // A main file without records is just its fixed header of 100 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.file("roads.shp")), 100u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("roads.shx")));
    const std::string shpBytes = ReadFile(dir.file("roads.shp"));
    // The shape type is a little-endian number at byte 32, so its low byte comes first; 3 is the
    // format's polyline, which the layer calls an arc.
    EXPECT_EQ(shpBytes[32], 3);
    // GDAL opens no ".shp" without its ".shx"; dbfread judges the table.
    std::string info;
    EXPECT_EQ(testsupport::Run(testsupport::Python() +
                                   " -c 'import dbfread,sys; t=dbfread.DBF(sys.argv[1]); "
                                   "print(len(t), [(f.name, f.type, f.length) for f in t.fields])' " +
                                   ShellQuote(dir.file("roads.dbf")),
                               &info),
              0);
    // The table holds no rows, and the field added as "Name" is stored in capitals with its width
    // of 10.
    EXPECT_EQ(info, "0 [('NAME', 'C', 10)]\n");
    TGIS_LayerSHP again;
    again.AddField("Name", gisFieldTypeString, 10, 0);
    // Build must refuse a path that already has a shapefile. FAIL ends the test if the second call
    // returns, and the error is recognised by its number so that the wording stays free.
    try {
        again.Build(dir.file("roads.shp"), GisExtent(0, 0, 1, 1), gisShapeTypeArc);
        FAIL();
    } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.what()).find("0033"), std::string::npos);
    }
}

// Progress is reported at every hundredth record counting from the first, so 250 records give the
// positions 1, 101 and 201. The test aborts one save, checks that it had no effect, then saves the
// same edit again on the same layer.
TEST(LayerShp, SaveReportsProgressAndStopsWhenTheUserAborts)
{
    TempDir dir;
    const std::string shp = MakePoints(dir, 250);
    const FileSet before(dir, "pts");
    FakeViewerLink viewer;
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.SetName("pts");
    layer.Viewer = &viewer;
    layer.Open();
    layer.GetShape(7)->MakeEditable()->SetField("POP", -7);

    viewer.abortAfter = 1;
    // An abort by the user is not an error: SaveData returns without throwing, and the caller
    // learns from IsModified that nothing was stored. The position 201 is not reached.
    layer.SaveData();
    EXPECT_EQ(viewer.busyTexts, std::vector<std::string>{"Saving \"pts\""});
    EXPECT_EQ(viewer.busyPositions, (std::vector<int>{1, 101}));
    EXPECT_EQ(viewer.busyEnd, 250);
    // The viewer must be released on the aborted path as well, or it would stay busy.
    EXPECT_EQ(viewer.releases, 1);
    before.ExpectIntact();
    // No backup means that the swap had not begun when the save stopped.
    EXPECT_FALSE(std::filesystem::exists(dir.file("pts.~dbf")));
    // The edit was not saved and must not be lost at close.
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(layer.GetShape(7)->GetField("POP").AsInteger(), -7);
    EXPECT_TRUE(viewer.invalidations.empty());

    // The last point leaves the area for a new corner: both the old area
    // and the new one are painted again, the cached picture dropped.
    layer.GetShape(250)->MakeEditable()->AddPoint(GisPoint(-100, -100));
    // With -1 the viewer no longer aborts. Only the positions are cleared, so the release count
    // runs on from 1 to 2.
    viewer.abortAfter = -1;
    viewer.busyPositions.clear();
    layer.SaveData();
    EXPECT_EQ(viewer.busyPositions, (std::vector<int>{1, 101, 201}));
    EXPECT_EQ(viewer.releases, 2);
    EXPECT_FALSE(viewer.IsBusy());
    EXPECT_FALSE(layer.IsModified());
    EXPECT_NE(OgrInfo(shp).find("POP (Integer) = -7\n"), std::string::npos);
    ASSERT_EQ(viewer.invalidations.size(), 1u);
    // Before the save the points span (1, 2) to (250, 500), and record 250 alone holds the far
    // corner. Moved to (-100, -100), it leaves an extent up to (249, 498). The repainted area must
    // be the union of both, (-100, -100) to (250, 500), or the old point would stay on the screen.
    const TGIS_Extent repainted = viewer.invalidations[0].first;
    EXPECT_EQ(std::vector<double>({repainted.XMin, repainted.YMin, repainted.XMax, repainted.YMax}),
              std::vector<double>({-100, -100, 250, 500}));
    EXPECT_TRUE(viewer.invalidations[0].second);
    // The viewer is a plain pointer that the test owns. It is taken off before the two objects are
    // destroyed, so the layer's teardown runs without a viewer.
    layer.Viewer = nullptr;
}

TEST(LayerShp, FullDiskDuringSaveLeavesFilesAndEdits)
{
    TempDir dir;
    const std::string shp = MakePoints(dir, 250);
    const FileSet before(dir, "pts");
    // The size limit is set in a child, so that nothing else of the test
    // run is held to it; the child reports through its exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each status stands for one broken expectation: 1 no error, 2 an error with another
        // number, 3 the edit flag lost, 4 the edited value lost, 5 some other exception. The
        // checks run only while it is 0, so the first problem is the one reported.
        int status = 0;
        try {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            layer.GetShape(3)->MakeEditable()->SetField("POP", 33);
            // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the
            // write fail with an error code, which the layer can report as it would a full disk.
            signal(SIGXFSZ, SIG_IGN);
            // The limit is in bytes and is set after the layer is open and edited. The main file
            // needs 100 + 250 * 28 = 7100 bytes, so writing its new copy must cross 2048.
            const rlimit limit{2048, 2048};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                layer.SaveData();
                status = 1; // the failure went unreported
            } catch (const EGIS_Exception& e) {
                if (std::string(e.what()).find("0032") == std::string::npos)
                    status = 2;
            }
            if (status == 0 && !layer.IsModified())
                status = 3;
            if (status == 0 && layer.GetShape(3)->GetField("POP").AsInteger() != 33)
                status = 4;
        } catch (...) {
            status = 5;
        }
        // _exit ends the child without running destructors or exit handlers. The child holds
        // copies of the parent's objects, `dir` among them, and must neither clean up what the
        // parent still checks nor go on through the remaining tests.
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this has to hold before the status is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    before.ExpectIntact();
}

TEST(LayerShp, RenameFailingAtAnyStepOfTheSwapPutsTheOldFilesBack)
{
    // Renames 1-3 move the current files to their backups, 4-6 move the
    // new files into place.
    TempDir made;
    // ogr2ogr runs once; each round then copies the finished files into a folder of its own, so
    // nothing left by one failed swap can affect the next.
    MakeSquares(made);
    for (int failAt = 1; failAt <= 6; ++failAt) {
        SCOPED_TRACE(failAt);
        TempDir dir;
        for (const char* ext : {".shp", ".shx", ".dbf"})
            std::filesystem::copy_file(made.file(std::string("sq") + ext), dir.file(std::string("sq") + ext));
        const std::string shp = dir.file("sq.shp");
        const FileSet before(dir, "sq");
        RenameFailingLayer layer;
        layer.Path = shp;
        layer.Open();
        layer.GetShape(2)->MakeEditable()->SetField("NAME", std::string("edited"));
        layer.failAt = failAt;
        try {
            layer.SaveData();
            // Records the failure without leaving the round, so the state of the files is still
            // checked below.
            ADD_FAILURE() << "no error";
        } catch (const EGIS_Exception& e) {
            // In both halves of the swap the files go in the order .shp, .shx, .dbf, and the
            // message has to name the final path, not a backup or temporary name. For failAt = 5
            // the index is 5 - 4 = 1, the .shx.
            const std::string named = failAt <= 3 ? before.paths[static_cast<std::size_t>(failAt - 1)]
                                                  : before.paths[static_cast<std::size_t>(failAt - 4)];
            EXPECT_NE(std::string(e.what()).find("0032"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
        // After a failure at step 5, for example, three files have been moved to backups and one
        // new file is already in place. Undoing this has to bring back the old contents of the
        // whole set, since files from different saves do not fit together.
        for (std::size_t i = 0; i < before.paths.size(); ++i)
            EXPECT_EQ(ReadFile(before.paths[i]), before.bytes[i]) << before.paths[i];
        EXPECT_EQ(testsupport::Run("ogrinfo -ro -al -so " + ShellQuote(shp)), 0);
        EXPECT_TRUE(layer.IsModified());
        // The layer is open on the old files again, with the edit kept.
        const auto walked = Walk(layer);
        ASSERT_EQ(walked.size(), 4u);
        EXPECT_EQ(walked[1].second, "edited");
        EXPECT_EQ(walked[2].second, "sq2");
    }
}

TEST(LayerShp, SaveKeepsUneditedRecordsAndFollowsChangedColumns)
{
    TempDir dir;
    const std::string shp = MakePoints(dir, 3);
    // A record as another program may write it: the number left-aligned and
    // the name padded with zero bytes. Both read as usual.
    std::string dbf = ReadFile(dir.file("pts.dbf"));
    // The table header stores its own length in bytes 8 and 9 and the record length in bytes 10
    // and 11, low byte first. The casts keep bytes above 127 from turning negative: 0x81 0x00 has
    // to read as 129.
    const std::size_t headerSize = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
    const std::size_t recordSize = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8;
    // Field descriptors are 32 bytes each and start at byte 32, with the field's width at byte 16
    // of each one. The three widths are therefore at bytes 48, 80 and 112.
    const std::size_t nameWidth = static_cast<unsigned char>(dbf[32 + 16]);
    const std::size_t popWidth = static_cast<unsigned char>(dbf[32 + 32 + 16]);
    const std::size_t kindWidth = static_cast<unsigned char>(dbf[32 + 64 + 16]);
    // The extra 1 is the deletion flag in front of each record. If the widths did not add up, the
    // offsets computed next would patch the wrong bytes.
    ASSERT_EQ(recordSize, 1 + nameWidth + popWidth + kindWidth);
    const std::size_t popOffset = nameWidth;
    // Record 1 starts right after the header, so record 2 starts one record length later. Writes
    // into its fields add 1 more to step over the deletion flag.
    const std::size_t second = headerSize + recordSize;
    // Both replacements are as long as what they replace, so the records behind them do not shift.
    dbf.replace(second + 1, nameWidth, std::string("p2") + std::string(nameWidth - 2, '\0'));
    dbf.replace(second + 1 + popOffset, popWidth, "2" + std::string(popWidth - 1, ' '));
    testsupport::WriteFile(dir.file("pts.dbf"), dbf);
    const std::string secondRecord = dbf.substr(second, recordSize);

    {
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        ASSERT_EQ(layer.GetShape(2)->GetField("NAME").AsString(), "p2");
        ASSERT_EQ(layer.GetShape(2)->GetField("POP").AsInteger(), 2);
        layer.GetShape(1)->MakeEditable()->SetField("POP", 10);
        layer.SaveData();
        const std::string saved = ReadFile(dir.file("pts.dbf"));
        // An unedited record must come through byte for byte. Written again from its values it
        // would be padded in the layer's own way, and the zero bytes and the left-aligned number
        // would be gone.
        EXPECT_EQ(saved.substr(second, recordSize), secondRecord);
        // The edited record is written anew, with the number aligned right: for 10 the column
        // holds popWidth - 2 spaces and then the two digits.
        EXPECT_EQ(saved.substr(headerSize + 1 + popOffset, popWidth), std::string(popWidth - 2, ' ') + "10");
    }
    {
        // A renamed field keeps its values; another field of the same type
        // and width in place of the last one lines the columns up without
        // holding the same values.
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        // The rename keeps type and width, so the column's stored bytes still fit. The values have
        // to follow the field under its new name.
        layer.ChangeField("NAME", "TITLE", static_cast<int>(nameWidth), 0);
        layer.DeleteField("KIND");
        // LABEL takes the place and the exact width of KIND, so comparing the layouts alone would
        // make the old bytes look reusable. Only shape 3 gets a value; "k2" turning up later would
        // mean that the old column had been copied.
        layer.AddField("LABEL", gisFieldTypeString, static_cast<int>(kindWidth), 0);
        layer.GetShape(3)->MakeEditable()->SetField("LABEL", std::string("third"));
        layer.SaveData();
    }
    const std::string info = OgrInfo(shp);
    EXPECT_EQ(info.find("KIND"), std::string::npos) << info;
    EXPECT_EQ(info.find("k2"), std::string::npos) << info;
    EXPECT_NE(info.find("TITLE (String) = p2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("LABEL (String) = third"), std::string::npos) << info;
    // The 10 was written by the first save and not touched in the second block, so it shows that
    // values last through a change of columns.
    EXPECT_NE(info.find("POP (Integer) = 10\n"), std::string::npos) << info;
    EXPECT_NE(info.find("POP (Integer) = 2\n"), std::string::npos) << info;
}

// Two new fields whose names cut to the table's ten letters differ only in
// case (population_a, POPULATION_b) are one name to the table's readers, as
// to the layer's own rule: they are saved under two names, each with its
// own values, and both are found by them after the save and in a fresh
// opening.
TEST(LayerShp, NamesCutAlikeBeyondCaseAreSavedApart)
{
    TempDir dir;
    const std::string shp = MakePoints(dir, 3);
    {
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        // Cut to ten letters the names become "population" and "POPULATION", equal apart from
        // case. The second is therefore saved as POPULATI01, eight letters kept and two digits
        // added.
        layer.AddField("population_a", gisFieldTypeNumber, 10, 0);
        layer.AddField("POPULATION_b", gisFieldTypeNumber, 10, 0);
        for (int uid = 1; uid <= 3; ++uid) {
            // The two factors make swapped or merged columns visible: uid 2 has 20 in the first
            // field and 200 in the second.
            TGIS_Shape* s = layer.GetShape(uid)->MakeEditable();
            s->SetField("population_a", 10 * uid);
            s->SetField("POPULATION_b", 100 * uid);
        }
        layer.SaveData();
        // The saved layer holds them under the names saved.
        ASSERT_GE(layer.FindField("POPULATION"), 0);
        // The open layer has to take on the saved names at once, without being reopened, or its
        // next lookups would not agree with the table on disk.
        ASSERT_GE(layer.FindField("POPULATI01"), 0);
        for (int uid = 1; uid <= 3; ++uid) {
            EXPECT_EQ(layer.GetShape(uid)->GetField("POPULATION").AsInteger(), 10 * uid) << uid;
            EXPECT_EQ(layer.GetShape(uid)->GetField("POPULATI01").AsInteger(), 100 * uid) << uid;
        }
    }
    // dbfread's names, then each record's values by them.
    const std::string table = testsupport::RunPythonIn(dir,
                                                       "import sys, dbfread\n"
                                                       "t = dbfread.DBF(sys.argv[1])\n"
                                                       "print(t.field_names)\n"
                                                       "for r in t:\n"
                                                       "    print([r[n] for n in t.field_names[3:]])",
                                                       {dir.file("pts.dbf")});
    // The first line is Python's print of the field names, in table order. The rows after it show
    // only the columns from the fourth on, since the first three came with the source file.
    ASSERT_EQ(table.substr(0, table.find('\n')), "['NAME', 'POP', 'KIND', 'POPULATION', 'POPULATI01']") << table;
    EXPECT_EQ(table.substr(table.find('\n') + 1), "[10, 100]\n[20, 200]\n[30, 300]\n") << table;
    TGIS_LayerSHP again;
    again.Path = shp;
    again.Open();
    for (int uid = 1; uid <= 3; ++uid) {
        EXPECT_EQ(again.GetShape(uid)->GetField("POPULATION").AsInteger(), 10 * uid) << uid;
        EXPECT_EQ(again.GetShape(uid)->GetField("POPULATI01").AsInteger(), 100 * uid) << uid;
    }
}

TEST(LayerShp, EncipheredLayerSavesThroughItsHooks)
{
    TempDir dir;
    const std::string shp = MakePoints(dir, 120);
    // A byte's cipher depends on its offset only, as the hooks require.
    const TGIS_ReadWriteEvent cipher = [](TGIS_StreamAbstract*, int32_t offset, void* buffer, int32_t count) {
        // XOR with a mask undoes itself, so one function both enciphers and deciphers. The mask
        // comes from the absolute offset: byte 10 gets 0x5A ^ 70 = 0x1C whether the call starts at
        // 0 or at 8, so the layer may read and write in blocks of any size.
        auto* b = static_cast<std::uint8_t*>(buffer);
        for (int32_t i = 0; i < count; ++i)
            b[i] ^= static_cast<std::uint8_t>(0x5A ^ ((offset + i) * 7));
    };
    // Works on the whole file from offset 0, so its masks match those the layer's hooks apply at
    // the same positions. A second run on a file gives back the plain bytes.
    auto encipher = [&](const std::string& path) {
        std::string bytes = ReadFile(path);
        cipher(nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
        testsupport::WriteFile(path, bytes);
    };
    for (const char* ext : {".shp", ".shx", ".dbf"})
        encipher(dir.file(std::string("pts") + ext));
    {
        TGIS_LayerSHP layer;
        // Both hooks are set before Open, because opening already reads the enciphered headers.
        layer.OnRead = cipher;
        layer.OnWrite = cipher;
        layer.Path = shp;
        layer.Open();
        layer.GetShape(100)->MakeEditable()->SetField("NAME", std::string("hundred"));
        layer.GetShape(5)->MakeEditable()->Delete();
        layer.SaveData();
        const auto walked = Walk(layer);
        // One of 120 records is gone. Record 100 moves up to uid 99 and is therefore at position
        // 98 of the walk.
        ASSERT_EQ(walked.size(), 119u);
        EXPECT_EQ(walked[98].second, "hundred");
    }
    // Deciphers the saved files so that ogrinfo can read them. Had the save written some stretch
    // without the hook or with a wrong offset, this pass would turn it into noise.
    for (const char* ext : {".shp", ".shx", ".dbf"})
        encipher(dir.file(std::string("pts") + ext));
    const std::string info = OgrInfo(shp);
    EXPECT_NE(info.find("NAME (String) = hundred"), std::string::npos);
    EXPECT_EQ(info.find("NAME (String) = p5\n"), std::string::npos);
    EXPECT_NE(info.find("NAME (String) = p120"), std::string::npos);
    EXPECT_NE(info.find("POINT (120 240)"), std::string::npos);
}

TEST(LayerShp, SaveBuildsTheNewSpatialIndexBesideTheFiles)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    {
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        // Turning the index on creates the ".rtree" file beside the main file, so the save below
        // has an old index to replace.
        layer.SetUseRTree(true);
        ASSERT_TRUE(layer.IsRTreeUsed());
        ASSERT_TRUE(std::filesystem::exists(shp + ".rtree"));
        TGIS_Shape* moved = layer.GetShape(4)->MakeEditable();
        // The fourth square moves from x 30..31 to 130..131 and from y 0..1 to 100..101, far from
        // the other squares, so a search there can meet only this one.
        for (int i = 0; i < moved->GetNumPoints(); ++i) {
            const TGIS_Point p = moved->GetPoint(0, i);
            moved->SetPoint(0, i, GisPoint(p.X + 100, p.Y + 100));
        }
        // Removing the first record moves the rest up, so the index needs new numbers for shapes
        // that were not edited too.
        layer.GetShape(1)->MakeEditable()->Delete();
        layer.SaveData();
        // The index follows the naming of the other backups: the tilde goes in front of the last
        // extension, so sq.shp.rtree becomes sq.shp.~rtree.
        EXPECT_TRUE(std::filesystem::exists(dir.file("sq.shp.~rtree")));
        EXPECT_FALSE(std::filesystem::exists(shp + ".rtree~tmp"));
        EXPECT_TRUE(layer.IsRTreeUsed());
        // Found through the index, under its new record number.
        std::vector<std::int32_t> found;
        for (layer.MoveFirst(GisExtent(129, 99, 132, 102)); !layer.Eof(); layer.MoveNext())
            found.push_back(layer.GetCurrentShape()->Uid);
        EXPECT_EQ(found, std::vector<std::int32_t>{3});
    }
    // Opened without the layer, which was destroyed at the end of the block above, so what is
    // tested is the index file as it stands on disk.
    TGIS_RTree index(shp + ".rtree");
    EXPECT_EQ(index.EntryCount(), 3);
    // The index hands back record numbers, and -1 when there are no more. The moved square answers
    // as 3, and the square at x = 10, once record 2, as 1.
    EXPECT_EQ(index.FindFirst(GisExtent(130.5, 100.5, 130.6, 100.6)), 3);
    EXPECT_EQ(index.FindNext(), -1);
    EXPECT_EQ(index.FindFirst(GisExtent(10.5, 0.5, 10.6, 0.6)), 1);
}

TEST(LayerShp, LastUidIsWhereAWalkOverEveryShapeEnds)
{
    TempDir dir;
    // Four points, then a feature without geometry: a null record at the end.
    testsupport::WriteFile(dir.file("n.geojson"),
                           R"({"type":"FeatureCollection","features":[)"
                           R"({"type":"Feature","properties":{"A":1},"geometry":{"type":"Point","coordinates":[1,1]}},)"
                           R"({"type":"Feature","properties":{"A":2},"geometry":{"type":"Point","coordinates":[2,2]}},)"
                           R"({"type":"Feature","properties":{"A":3},"geometry":{"type":"Point","coordinates":[3,3]}},)"
                           R"({"type":"Feature","properties":{"A":4},"geometry":{"type":"Point","coordinates":[4,4]}},)"
                           R"({"type":"Feature","properties":{"A":5},"geometry":null}]})");
    const std::string shp = dir.file("n.shp");
    ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(shp) + " " +
                               ShellQuote(dir.file("n.geojson")) + " 2>&1"),
              0);
    auto walked = [](TGIS_LayerSHP& layer) {
        // Takes the highest uid met, or 0 if the walk is empty. The third argument of MoveFirst is
        // false so that deleted shapes are walked too: after deleting shape 4 the expected last
        // uid is still 4.
        std::int32_t last = 0;
        for (layer.MoveFirst(GisMaxExtent(), {}, false); !layer.Eof(); layer.MoveNext())
            last = std::max(last, layer.GetCurrentShape()->Uid);
        return last;
    };
    // Each state is the one before with one more change; the expected
    // values are what a walk gives, and are checked against it too.
    const std::vector<std::pair<std::function<void(TGIS_LayerSHP&)>, std::int32_t>> steps = {
        {[](TGIS_LayerSHP&) {}, 4},
        {[](TGIS_LayerSHP& l) { l.GetShape(4)->MakeEditable()->Delete(); }, 4},
        {[](TGIS_LayerSHP& l) { l.GetShape(4)->MakeEditable()->Reset(); }, 3},
        {[](TGIS_LayerSHP& l) { l.GetShape(2)->MakeEditable()->SetField("A", 9); }, 3},
        {[](TGIS_LayerSHP& l) { l.Scope = "A < 2"; }, 3},
    };
    for (const bool withIndex : {true, false}) {
        if (!withIndex)
            std::filesystem::remove(dir.file("n.shx"));
        // Each round opens a new layer and nothing is saved, so the files stay the same and the
        // edits start from scratch.
        for (std::size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(std::to_string(k) + (withIndex ? " with index" : " without index"));
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            // Applies the changes 0 to k in turn. For k = 2 shape 4 is first deleted and then
            // emptied by Reset; without geometry the walk no longer meets it, and the last uid
            // falls to 3.
            for (std::size_t i = 0; i <= k; ++i)
                steps[i].first(layer);
            const std::string scope = layer.Scope;
            // The reference walk must see shapes outside the scope. With "A < 2" in force it would
            // meet only shape 1, while GetLastUid is expected to give 3 whatever the scope is.
            layer.Scope.clear();
            EXPECT_EQ(walked(layer), steps[k].second);
            layer.Scope = scope;
            EXPECT_EQ(layer.GetLastUid(), steps[k].second);
            // GetLastUid may have to lift the scope while it works, so the test makes sure that
            // the caller's text is still there.
            EXPECT_EQ(layer.Scope, scope);
            // New shapes are numbered past every record of the files, the
            // null one at the end included: it keeps its row.
            EXPECT_EQ(layer.GetNewUid(), 6);
            EXPECT_EQ(layer.GetNewUid(), 7);
        }
    }
}

TEST(LayerShp, SaveCopiesLongRunsOfUneditedRecordsInPieces)
{
    // Records of 265 bytes: the unedited runs on either side of the edits
    // span several of the save's megabyte pieces.
    TempDir dir;
    const std::string base = dir.file("wide");
    // The text differs in number and length from row to row, so a record copied twice, skipped or
    // shifted cannot pass for its neighbour. A row takes 1 + 254 + 10 = 265 bytes.
    testsupport::WriteFile(dir.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field('TEXT', 'C', 254)
w.field('NUM', 'N', 10, 0)
for i in range(1, 9001):
    w.point(i, -i)
    w.record('t%d' % i + 'x' * (i % 200), i)
w.close()
)");
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("w.py") + " " + ShellQuote(base)), 0);
    {
        TGIS_LayerSHP layer;
        layer.Path = base + ".shp";
        layer.Open();
        // The 4499 rows in front of this edit take 4499 * 265 = 1,192,235 bytes, more than one
        // piece. The deletion further on then makes the rows behind it land 265 bytes earlier than
        // they were.
        layer.GetShape(4500)->MakeEditable()->SetField("NUM", -1);
        layer.GetShape(7000)->MakeEditable()->Delete();
        layer.SaveData();
    }
    // Pairs each row with the number it should carry once 7000 is left out. The length is asserted
    // first because zip would stop quietly at the shorter list.
    testsupport::WriteFile(dir.file("r.py"), R"(import dbfread, sys
expected = [i for i in range(1, 9001) if i != 7000]
rows = list(dbfread.DBF(sys.argv[1]))
assert len(rows) == len(expected), len(rows)
for i, row in zip(expected, rows):
    assert row['TEXT'] == 't%d' % i + 'x' * (i % 200), (i, row)
    assert row['NUM'] == (-1 if i == 4500 else i), (i, row)
print('ok')
)");
    std::string out;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("r.py") + " " + ShellQuote(base + ".dbf"), &out),
              0);
    EXPECT_EQ(out, "ok\n");
}

namespace {

// Arcs 1..4000 with NAME "a<i>" and NUM i as pyshp writes them, every
// seventh in two parts, record 1500 a null shape; then records 2001..2100
// are moved to the end of the main file, the index following them, as an
// editor that appends changed records leaves a file. `check` walks the
// saved files through the index and compares every record, its number and
// index entry, the header and the table with what the edits should give.
constexpr const char* kArcsScript = R"(import shapefile, struct, sys

def geom(i):
    parts = [[(i + 0.25 * j, -i + j) for j in range(i % 5 + 2)]]
    if i % 7 == 0:
        parts.append([(i + 0.5, 3.0), (i + 1.5, 4.0)])
    return parts

def records(path):
    shx = open(path + '.shx', 'rb').read()
    shp = open(path + '.shp', 'rb').read()
    out = []
    for k in range((len(shx) - 100) // 8):
        offset, length = struct.unpack('>ii', shx[100 + 8 * k:108 + 8 * k])
        number, length2 = struct.unpack('>ii', shp[2 * offset:2 * offset + 8])
        out.append((number, 2 * offset, length, length2, shp[2 * offset + 8:2 * offset + 8 + 2 * length]))
    return shp, shx, out

def write(path):
    w = shapefile.Writer(path, shapeType=shapefile.POLYLINE)
    w.field('NAME', 'C', 12)
    w.field('NUM', 'N', 8, 0)
    for i in range(1, 4001):
        if i == 1500:
            w.null()
        else:
            w.line(geom(i))
        w.record('a%d' % i, i)
    w.close()
    shp, shx, recs = records(path)
    order = [k for k in range(4000) if not 2000 <= k < 2100] + list(range(2000, 2100))
    body, index = b'', b''
    for k in order:
        number, offset, length, _, content = recs[k]
        body += struct.pack('>ii', number, length) + content
    offsets = {}
    at = 100
    for k in order:
        offsets[k] = at
        at += 8 + 2 * recs[k][2]
    for k in range(4000):
        index += struct.pack('>ii', offsets[k] // 2, recs[k][2])
    header = shp[:24] + struct.pack('>i', (100 + len(body)) // 2) + shp[28:100]
    open(path + '.shp', 'wb').write(header + body)
    open(path + '.shx', 'wb').write(shx[:100] + index)

def check(path):
    import dbfread
    expected = []
    for i in range(1, 4001):
        if i == 700:
            continue
        if i == 1500:
            expected.append(('a1500', 1500, None)) # the null record keeps its place and its row
            continue
        parts = geom(i)
        if i == 10:
            parts = [[(x + 1000, y) for x, y in p] for p in parts]
        expected.append(('a%d' % i, 1 if i == 3000 else i, parts))
    expected.append(('new', 5, [[(5000.0, 5000.0), (5001.0, 5002.0)]]))
    shp, shx, recs = records(path)
    assert len(recs) == len(expected), len(recs)
    at = 100
    for k, (number, offset, length, length2, content) in enumerate(recs):
        assert number == k + 1, (k, number)
        assert offset == at and length == length2, (k, offset, at)
        at += 8 + 2 * length
    assert at == len(shp) and struct.unpack('>i', shp[24:28])[0] * 2 == len(shp)
    assert struct.unpack('>i', shx[24:28])[0] * 2 == len(shx)
    r = shapefile.Reader(path)
    boxes = []
    for k, (name, num, parts) in enumerate(expected):
        s = r.shape(k)
        if parts is None:
            assert s.shapeType == shapefile.NULL and recs[k][2] == 2, (k, s.shapeType)
            continue
        assert s.shapeType == shapefile.POLYLINE, (k, s.shapeType)
        got = [[tuple(p) for p in s.points[a:b]] for a, b in zip(s.parts, list(s.parts[1:]) + [len(s.points)])]
        assert got == parts, (k, got, parts)
        xs = [x for p in parts for x, _ in p]
        ys = [y for p in parts for _, y in p]
        tight = [min(xs), min(ys), max(xs), max(ys)]
        # A shape moved point by point only grows its box.
        box = list(s.bbox)
        if k == 9:
            assert box[0] <= tight[0] and box[1] <= tight[1] and box[2] >= tight[2] and box[3] >= tight[3], k
        else:
            assert box == tight, (k, box, tight)
        boxes.append(box)
    assert list(r.bbox) == [min(b[0] for b in boxes), min(b[1] for b in boxes),
                            max(b[2] for b in boxes), max(b[3] for b in boxes)], r.bbox
    rows = list(dbfread.DBF(path + '.dbf'))
    assert [(row['NAME'], row['NUM']) for row in rows] == [(n, v) for n, v, _ in expected]
    print('ok')

{'write': write, 'check': check}[sys.argv[1]](sys.argv[2])
)";

// Records each request to put a file on the disk and the order of the
// renames; fails the wait for one file when told to.
class DiskLoggingLayer : public TGIS_LayerSHP {
public:
    // Guards the lists and the flag, so that sync requests may arrive from more than one thread.
    // The tests read them without it, after SaveData has returned.
    std::mutex lock;
    std::vector<std::string> waited;
    // Stops growing at the first rename, and so holds exactly the waits that came before any file
    // was moved.
    std::vector<std::string> waitedBeforeFirstRename;
    bool renamed = false;
    std::string failFor;

protected:
    // A call with `wait` set asks that the data be on the disk when it returns, and only such
    // calls are logged or made to fail. The others go straight to the base class. Like RenameFile,
    // it reports failure by returning an errno value.
    int PutOnDisk(const std::string& path, int handle, std::int64_t offset, std::int64_t count, bool wait) override
    {
        if (wait) {
            std::lock_guard<std::mutex> guard(lock);
            waited.push_back(path);
            if (!renamed)
                waitedBeforeFirstRename.push_back(path);
            if (path == failFor)
                return EIO;
        }
        return TGIS_LayerSHP::PutOnDisk(path, handle, offset, count, wait);
    }
    // The flag is set before the rename is carried out, so a wait that comes later counts as late
    // even if the rename fails. The inner block frees the lock before the base class is called.
    int RenameFile(const std::string& from, const std::string& to) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            renamed = true;
        }
        return TGIS_LayerSHP::RenameFile(from, to);
    }
};

} // namespace

// The script's `write` mode makes a file whose physical order differs from its index order, and
// `check` knows the edits below by heart. A change to one of these edits needs the same change in
// the script.
TEST(LayerShp, SaveCopiesUneditedRecordsAsTheyStandInIndexOrder)
{
    TempDir dir;
    const std::string base = dir.file("arcs");
    testsupport::WriteFile(dir.file("arcs.py"), kArcsScript);
    const std::string script = testsupport::Python() + " " + ShellQuote(dir.file("arcs.py"));
    ASSERT_EQ(testsupport::Run(script + " write " + ShellQuote(base)), 0);
    {
        TGIS_LayerSHP layer;
        layer.Path = base + ".shp";
        layer.Open();
        TGIS_Shape* moved = layer.GetShape(10)->MakeEditable();
        // SetPoint is used point by point, so the box only grows to cover the new place. This is
        // why the script accepts a box for this record that is larger than its points need.
        for (int part = 0; part < moved->GetNumParts(); ++part)
            for (int i = 0; i < moved->GetPartSize(part); ++i) {
                const TGIS_Point p = moved->GetPoint(part, i);
                moved->SetPoint(part, i, GisPoint(p.X + 1000, p.Y));
            }
        layer.GetShape(700)->MakeEditable()->Delete();
        // Changes only the table value, so the geometry of record 3000 still has to arrive
        // unchanged.
        layer.GetShape(3000)->MakeEditable()->SetField("NUM", 1);
        TGIS_Shape* added = layer.CreateShape(gisShapeTypeArc);
        added->AddPart();
        added->AddPoint(GisPoint(5000, 5000));
        added->AddPoint(GisPoint(5001, 5002));
        added->SetField("NAME", std::string("new"));
        added->SetField("NUM", 5);
        layer.SaveData();
        EXPECT_FALSE(layer.IsModified());
        // With 700 deleted, uid 2050 is the former record 2051. That one lay in the block moved to
        // the end of the main file, so the layer has to follow the index and not the physical
        // order.
        EXPECT_EQ(layer.GetShape(2050)->GetField("NAME").AsString(), "a2051");
    }
    std::string out;
    EXPECT_EQ(testsupport::Run(script + " check " + ShellQuote(base) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "ok\n");
}

TEST(LayerShp, SaveWaitsForEveryNewFileOnTheDiskBeforeTheFirstRename)
{
    TempDir dir;
    const std::string shp = MakeSquares(dir);
    // The temporary names of the main file, the index and the table. Each must have been waited
    // for before a rename, or a power cut could leave a renamed file whose contents never reached
    // the disk.
    const std::vector<std::string> temps = {shp + "~tmp", dir.file("sq.shx~tmp"), dir.file("sq.dbf~tmp")};
    {
        DiskLoggingLayer layer;
        layer.Path = shp;
        layer.Open();
        layer.GetShape(2)->MakeEditable()->SetField("POP", 1);
        layer.SaveData();
        for (const std::string& t : temps)
            EXPECT_NE(std::find(layer.waitedBeforeFirstRename.begin(), layer.waitedBeforeFirstRename.end(), t),
                      layer.waitedBeforeFirstRename.end())
                << t;
        // The folder that holds the renames goes to the disk after them.
        ASSERT_FALSE(layer.waited.empty());
        EXPECT_EQ(layer.waited.back(), dir.path().string());
    }
    // A file that cannot be put on the disk stops the save before anything
    // has moved.
    for (const std::string& t : temps) {
        // Taken anew in each round, because the first save has already changed the files. Since
        // these saves fail, each round starts from the same state.
        const FileSet before(dir, "sq");
        DiskLoggingLayer layer;
        layer.failFor = t;
        layer.Path = shp;
        layer.Open();
        layer.GetShape(3)->MakeEditable()->SetField("POP", 2);
        EXPECT_THROW(layer.SaveData(), EGIS_Exception) << t;
        before.ExpectIntact();
        EXPECT_TRUE(layer.IsModified()) << t;
        // Goes further than intact files: no rename was even tried, so there was nothing to undo.
        EXPECT_FALSE(layer.renamed) << t;
    }
}

namespace {

using WalkResult = std::vector<std::pair<std::int32_t, std::string>>;

// Like Walk, but with a search extent and an optional query, the two inputs of MoveFirst that the
// tests below vary.
WalkResult WalkBy(TGIS_LayerSHP& layer, const TGIS_Extent& extent, const std::string& query = {})
{
    WalkResult out;
    for (layer.MoveFirst(extent, query); !layer.Eof(); layer.MoveNext()) {
        TGIS_Shape* s = layer.GetCurrentShape();
        out.emplace_back(s->Uid, s->GetField("NAME").AsString());
    }
    return out;
}

// Reset drops the old geometry, after which a new part has to be opened before the point is added.
// The attributes stay, so the point keeps its name at the new place.
void MovePoint(TGIS_LayerSHP& layer, std::int32_t uid, double x, double y)
{
    TGIS_Shape* s = layer.GetShape(uid)->MakeEditable();
    s->Reset();
    s->AddPart();
    s->AddPoint(GisPoint(x, y));
}

// Sets the x of point record `uid` in the main file itself, leaving its
// size, its record count and its inode as they were; returns once the
// system's change time of the file has moved, as it does for any writer.
void RewritePointInPlace(const std::string& shp, std::int32_t uid, double x)
{
    // The index entry of a record is 8 bytes at 100 + 8 * (uid - 1), beginning with the offset in
    // 16-bit words, high byte first. For uid 500 among plain points this is byte 4092; the record
    // starts at 100 + 499 * 28 = 14072, stored as 7036.
    const std::string index = ReadFile(std::filesystem::path(shp).replace_extension(".shx").string());
    std::int64_t words = 0;
    for (int i = 0; i < 4; ++i)
        words = words << 8 | static_cast<std::uint8_t>(index[100 + 8 * static_cast<std::size_t>(uid - 1) + i]);
    // Seconds and nanoseconds of the inode's change time are taken together, so that two changes
    // within one second can still be told apart.
    auto changed = [&shp] {
        struct stat st {};
        ::stat(shp.c_str(), &st);
        return std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    };
    const auto before = changed();
    // File times move in coarse steps, so a write soon after the last change can leave the time as
    // it was. The same value is written again until the time differs. The stream closes at the end
    // of each pass, so its data is out before the time is read.
    do {
        std::fstream f(shp, std::ios::in | std::ios::out | std::ios::binary);
        // The record header takes 8 bytes and the shape type 4. For the record at 14072 the x is
        // at 14084.
        f.seekp(2 * words + 12); // past the record header and the shape type
        f.write(reinterpret_cast<const char*>(&x), sizeof x);
    } while (changed() == before);
}

} // namespace

// `count` points (37 i mod count, 2i) named "p<i>", made by ogr2ogr: the
// records in a narrow extent lie far apart in the files.
std::string MakeScatteredPoints(const TempDir& dir, int count)
{
    // 37 and 2000 have no common factor, so with count = 2000 each x from 0 to 1999 occurs once.
    // Record 595 gets 37 * 595 = 22015, which leaves x = 15, while its neighbour 596 is at x = 52.
    std::string json = R"({"type":"FeatureCollection","features":[)";
    for (int i = 1; i <= count; ++i)
        json += (i > 1 ? "," : "") + std::string(R"({"type":"Feature","properties":{"NAME":"p)") + std::to_string(i) +
                R"(","POP":)" + std::to_string(i) + R"(},"geometry":{"type":"Point","coordinates":[)" +
                std::to_string(37 * i % count) + "," + std::to_string(2 * i) + "]}}";
    json += "]}";
    testsupport::WriteFile(dir.file("pts.geojson"), json);
    const std::string shp = dir.file("pts.shp");
    EXPECT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(shp) + " " +
                               ShellQuote(dir.file("pts.geojson")) + " 2>&1"),
              0);
    return shp;
}

TEST(LayerShp, AWalkAfterAWalkByTheSameExtentFindsWhatAFreshLayerFinds)
{
    // The extent holds 11 of 2000 points, scattered over the files.
    TempDir dir;
    const std::string shp = MakeScatteredPoints(dir, 2000);
    const std::string other = dir.file("other.shp");
    ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(other) + " " + ShellQuote(shp) +
                               " -where 'POP % 2 = 0' 2>&1"),
              0);
    // Covers x from 10 to 20 with both ends included, which makes 11 points, and y over the full
    // range of 2 to 4000. The other extent has the same shape and shares no point with it.
    const TGIS_Extent extent = GisExtent(10, 0, 20, 4000);
    const TGIS_Extent elsewhere = GisExtent(30, 0, 40, 4000);

    struct Case {
        const char* name;
        // Applied between the first walk and the second, and to the fresh
        // layer the second walk is compared with.
        std::function<void(TGIS_LayerSHP&)> change;
        // What the second walk asks for.
        TGIS_Extent second;
        // "POP > 600" leaves 8 of the 11 points, since records 487, 541 and 595 fall out. The
        // scope "POP < 600" leaves just those three.
        std::string query;
        // Whether the first walk stops after three shapes.
        bool abortFirst = false;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](TGIS_LayerSHP&) {}, extent, {}},
        {"aborted first walk", [](TGIS_LayerSHP&) {}, extent, {}, true},
        {"another extent", [](TGIS_LayerSHP&) {}, elsewhere, {}},
        {"a query", [](TGIS_LayerSHP&) {}, extent, "POP > 600"},
        {"a scope", [](TGIS_LayerSHP& l) { l.Scope = "POP < 600"; }, extent, {}},
        {"a scope extent", [](TGIS_LayerSHP& l) { l.ScopeExtent = GisExtent(15, 0, 100, 4000); }, extent, {}},
        {"edits in and out of the extent",
         [](TGIS_LayerSHP& l) {
             MovePoint(l, 500, 12.5, 7); // into the extent
             MovePoint(l, 541, 900, 7);  // out of it
             // Record 595 lies at x = 15 inside the extent, so the second walk may not return it
             // from what the first one found.
             l.GetShape(595)->MakeEditable()->Delete();
             // Record 649, at x = 13, stays where it is and only changes its name, so the walk has
             // to show the edited values too.
             l.GetShape(649)->MakeEditable()->SetField("NAME", "changed");
             TGIS_Shape* added = l.CreateShape(gisShapeTypePoint);
             added->AddPart();
             added->AddPoint(GisPoint(11.5, 3));
         },
         extent,
         {}},
        {"a save",
         [](TGIS_LayerSHP& l) {
             // Record 1460 is inside the extent at x = 20, and removing it renumbers those behind
             // it: record 1730, at x = 10, becomes 1729. Uids remembered from the first walk are
             // then wrong.
             l.GetShape(1460)->MakeEditable()->Delete();
             MovePoint(l, 700, 13.5, 1);
             l.SaveData();
         },
         extent,
         {}},
        {"the main file rewritten in place, as large as before",
         [](TGIS_LayerSHP& l) { RewritePointInPlace(l.GetSHPPath(), 500, 12.5); },
         extent,
         {}},
        {"a reopen on other files",
         [&other](TGIS_LayerSHP& l) {
             l.Path = other;
             l.Open();
         },
         extent,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets files of its own, numbered by its place in the list, because some changes
        // save or write into them.
        const std::string copy = dir.file(std::string("copy_") + std::to_string(&c - cases.data()));
        for (const char* ext : {".shp", ".shx", ".dbf"})
            std::filesystem::copy_file(dir.file(std::string("pts") + ext), copy + ext);
        TGIS_LayerSHP fresh;
        fresh.Path = copy + ".shp";
        fresh.Open();
        TGIS_LayerSHP walked;
        walked.Path = copy + ".shp";
        walked.Open();
        // Stops on the third shape with the walk unfinished. What has been gathered by then is
        // incomplete, and the next walk must not take it for the full result.
        if (c.abortFirst) {
            walked.MoveFirst(extent);
            walked.MoveNext();
            walked.MoveNext();
            ASSERT_FALSE(walked.Eof());
        } else
            ASSERT_EQ(WalkBy(walked, extent).size(), 11u);
        c.change(walked);
        const WalkResult second = WalkBy(walked, c.second, c.query);
        // The fresh layer sees the files as the change left them.
        c.change(fresh);
        const WalkResult expected = WalkBy(fresh, c.second, c.query);
        // Two empty results would compare equal, so the reference must contain something for the
        // next check to mean anything.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(second, expected);
        // And a third walk, after one by the same extent, still does.
        EXPECT_EQ(WalkBy(walked, c.second, c.query), expected);
    }
}

TEST(LayerShp, AWalkAfterAWalkByTheSameExtentReadsOnlyTheRecordsFound)
{
    TempDir dir;
    const std::string shp = MakeScatteredPoints(dir, 2000);
    std::int64_t bytes = 0;
    TGIS_LayerSHP layer;
    // Adds up the bytes of each read on the layer's streams and leaves the buffer alone, so the
    // layer behaves as it would without a hook.
    layer.OnRead = [&bytes](TGIS_StreamAbstract*, std::int32_t, void*, std::int32_t count) { bytes += count; };
    layer.Path = shp;
    layer.Open();
    const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(shp));
    const TGIS_Extent extent = GisExtent(10, 0, 20, 4000);
    // Cleared after Open, whose own reads do not belong to the walk.
    bytes = 0;
    const WalkResult first = WalkBy(layer, extent);
    EXPECT_GT(bytes, size); // every record, the index and the table's values
    bytes = 0;
    EXPECT_EQ(WalkBy(layer, extent), first);
    // The main file has 100 + 2000 * 28 = 56,100 bytes, so the limit is 14,025. The 11 records fit
    // in it easily, a pass over the file does not.
    EXPECT_LT(bytes, size / 4);
    // A walk by another extent reads the whole file again.
    bytes = 0;
    // The x values are whole numbers, so this extent holds the same 11 points. It still is another
    // extent, and a result is reused only for an equal one.
    WalkBy(layer, GisExtent(10, 0, 20.5, 4000));
    EXPECT_GT(bytes, size);
}

TEST(LayerShp, ARecordReadAloneIsCheckedAsTheStreamChecksIt)
{
    // Record 595 lies in the extent; its header or its index entry is
    // changed after the first walk, in place, and the second walk must
    // read it as a fresh layer does.
    const TGIS_Extent extent = GisExtent(10, 0, 20, 4000);
    // Stores a 32-bit number high byte first, as the format does in record headers and index
    // entries: 10 becomes 00 00 00 0A. The file's size does not change.
    auto patch = [](const std::string& path, std::int64_t at, std::int32_t value) {
        std::string bytes = ReadFile(path);
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
        testsupport::WriteFile(path, bytes);
    };
    // Turns an error into a result that can be compared, so "both fail" and "both find the same"
    // are one check. A uid of -1 belongs to no record.
    auto walkOrError = [&extent](TGIS_LayerSHP& layer) {
        try {
            WalkResult r = WalkBy(layer, extent);
            return r;
        } catch (const EGIS_Exception&) {
            return WalkResult{{-1, "error"}};
        }
    };
    struct Case {
        const char* name;
        // A point needs 4 bytes for the type and 16 for the coordinates, 20 bytes or 10 words. A
        // claim of 8 words is 16 bytes and cuts into the second coordinate; one of 6 words holds a
        // single coordinate.
        std::int32_t recordLength; // words, in the record's own header
        std::int32_t indexLength;  // words, in the index
        bool fails;
    };
    // A point record holds 10 words.
    const std::vector<Case> cases = {
        {"the record claims less than its index", 8, 10, true},
        {"both claim too little for a point", 6, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string shp = MakeScatteredPoints(dir, 2000);
        const std::string shx = dir.file("pts.shx");
        TGIS_LayerSHP walked;
        walked.Path = shp;
        walked.Open();
        // This walk comes before the damage, so the layer has already found record 595 in good
        // order and may read it alone the next time.
        ASSERT_EQ(WalkBy(walked, extent).size(), 11u);
        const std::string index = ReadFile(shx);
        // Entry 595 starts at byte 100 + 8 * 594 = 4852. Its first four bytes give the record's
        // offset in words, its last four the length.
        const std::size_t entry = 100 + 8 * (595 - 1);
        std::int64_t words = 0;
        for (int i = 0; i < 4; ++i)
            words = words << 8 | static_cast<std::uint8_t>(index[entry + static_cast<std::size_t>(i)]);
        // The record header is the record's number and then its length, so the length sits 4 bytes
        // in. The index entry likewise has its length 4 bytes after its start.
        patch(shp, 2 * words + 4, c.recordLength);
        patch(shx, static_cast<std::int64_t>(entry) + 4, c.indexLength);
        // A fresh layer finds the record damaged as it opens.
        TGIS_LayerSHP fresh;
        fresh.Path = shp;
        // The damage may show at Open or only in the walk, and either way the result is the same
        // marker, so the comparison does not depend on when a new layer notices it.
        const WalkResult expected = [&] {
            try {
                fresh.Open();
            } catch (const EGIS_Exception&) {
                return WalkResult{{-1, "error"}};
            }
            return walkOrError(fresh);
        }();
        // Confirms that the reference behaves as the case says. Without this, two layers that both
        // overlooked the damage would agree and the test would pass.
        EXPECT_EQ(expected.front().first == -1, c.fails);
        EXPECT_EQ(walkOrError(walked), expected);
    }
}
