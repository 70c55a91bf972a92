// Saving shapefiles that other programs wrote: every value and vertex the
// user did not edit reads back identical through pyshp, and what the save
// cannot write fails it with the old files kept.
#include "vector/layer_shp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/gis_exception.h"
#include "kernel/gis_log.h"
#include "dump_reader.h"
#include "support/test_support.h"
#include "vector/shape.h"

namespace {

using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

// write FILE: four two-part lines with a text, wide and narrow numbers, a
// float, a logical and a date, as pyshp writes them.
// dump FILE...: for each file "== " and its field layout on one line, then
// one line per record:
// its values as Python's repr, its parts and its points.
constexpr const char* kScript = R"(import datetime, shapefile, sys
cmd, paths = sys.argv[1], sys.argv[2:]
if cmd == 'write':
    path = paths[0]
    w = shapefile.Writer(path, shapeType=shapefile.POLYLINE)
    w.field('NAME', 'C', 10)
    w.field('VAL', 'N', 24, 15)
    w.field('NUM', 'N', 5, 0)
    w.field('RATIO', 'F', 19, 11)
    w.field('OK', 'L', 1)
    w.field('DAY', 'D', 8)
    vals = [12345.5, 9999.25, 1.5, -0.125]
    ratios = [0.5, 0.001, 123.456, -7.25]
    oks = [True, False, None, True]
    days = [datetime.date(2020, 1, 31), datetime.date(1999, 12, 1), None, datetime.date(2024, 2, 29)]
    for i in range(4):
        x = i + 1
        w.line([[[x, 0], [x, 1], [x + 0.5, 2]], [[x, 5], [x + 0.25, 6]]])
        w.record('n%d' % x, vals[i], 11 ** i, ratios[i], oks[i], days[i])
    w.close()
else:
  for path in paths:
    r = shapefile.Reader(path)
    print('== ' + ' '.join('%s:%s:%d:%d' % tuple(f) for f in r.fields[1:]))
    for s, rec in zip(r.shapes(), r.records()):
        pts = ';'.join('%r,%r' % (p[0], p[1]) for p in s.points)
        print('|'.join([repr(v) for v in rec] + [','.join(map(str, s.parts)), pts]))
)";

struct Dump {
    std::string layout;
    std::vector<std::vector<std::string>> records; // values, then parts, then points
};

std::string Script(const TempDir& dir)
{
    const std::string path = dir.file("pyshp_tool.py");
    testsupport::WriteFile(path, kScript);
    return path;
}

// Each file as pyshp reads it; one interpreter for all of them.
std::vector<Dump> ReadBack(const TempDir& dir, const std::vector<std::string>& files)
{
    std::string command = testsupport::Python() + " " + ShellQuote(Script(dir)) + " dump";
    for (const std::string& f : files)
        command += " " + ShellQuote(f);
    std::vector<Dump> dumps;
    for (TestDump& d : RunDump(command, files.size()))
        dumps.push_back({std::move(d.heading), std::move(d.rows)});
    return dumps;
}

Dump ReadBack(const TempDir& dir, const std::string& shp) { return ReadBack(dir, std::vector{shp}).front(); }

// A copy of the shapefile `stem` under `copy`.
std::string CopyShapefile(const TempDir& dir, const std::string& stem, const std::string& copy)
{
    for (const char* ext : {".shp", ".shx", ".dbf"})
        std::filesystem::copy_file(dir.file(stem + ext), dir.file(copy + ext));
    return dir.file(copy + ".shp");
}

std::string WriteFixture(const TempDir& dir, const std::string& stem)
{
    const std::string shp = dir.file(stem + ".shp");
    std::string err;
    EXPECT_EQ(Run(testsupport::Python() + " " + ShellQuote(Script(dir)) + " write " + ShellQuote(shp), nullptr, &err),
              0)
        << err;
    return shp;
}

enum Cell { kName, kVal, kNum, kRatio, kOk, kDay, kParts, kPoints };

struct SaveCase {
    const char* what;
    std::function<void(TGIS_LayerSHP&)> edit;
    // The records pyshp read before, changed as the edit should change them.
    std::function<void(std::vector<std::vector<std::string>>&)> expect;
};

const std::vector<SaveCase>& SaveCases()
{
    static const std::vector<SaveCase> cases = {
        {"text of one record",
         [](TGIS_LayerSHP& l) { l.GetShape(3)->MakeEditable()->SetField("NAME", std::string("changed")); },
         [](auto& r) { r[2][kName] = "'changed'"; }},
        {"wide number of one record", [](TGIS_LayerSHP& l) { l.GetShape(1)->MakeEditable()->SetField("VAL", 7.75); },
         [](auto& r) { r[0][kVal] = "7.75"; }},
        {"one vertex only",
         [](TGIS_LayerSHP& l) { l.GetShape(2)->MakeEditable()->SetPoint(0, 1, GisPoint(5.5, 6.25)); },
         [](auto& r) { r[1][kPoints] = "2.0,0.0;5.5,6.25;2.5,2.0;2.0,5.0;2.25,6.0"; }},
        {"delete", [](TGIS_LayerSHP& l) { l.GetShape(4)->MakeEditable()->Delete(); }, [](auto& r) { r.pop_back(); }},
        {"duplicate", [](TGIS_LayerSHP& l) { l.GetShape(2)->Duplicate(); }, [](auto& r) { r.push_back(r[1]); }},
        {"create",
         [](TGIS_LayerSHP& l) {
             TGIS_Shape* s = l.CreateShape(gisShapeTypeArc);
             s->AddPart();
             s->AddPoint(GisPoint(-1, -2));
             s->AddPoint(GisPoint(-3, -4));
             s->SetField("NAME", std::string("new"));
             s->SetField("NUM", 7);
         },
         [](auto& r) {
             r.push_back({"'new'", "None", "7", "None", "None", "None", "0", "-1.0,-2.0;-3.0,-4.0"});
         }},
    };
    return cases;
}

// Each edit alone, saved in place and exported to a new shapefile; pyshp
// must read what it read before, but for the edit.
TEST(LayerShpSave, EveryValueAndVertexNotEditedReadsBackIdentical)
{
    TempDir dir;
    const Dump before = ReadBack(dir, WriteFixture(dir, "t"));
    ASSERT_EQ(before.records.size(), 4u);
    std::vector<std::string> saved;
    std::vector<std::string> traces;
    std::vector<std::vector<std::vector<std::string>>> expected;
    int n = 0;
    for (const bool inPlace : {true, false}) {
        for (const SaveCase& c : SaveCases()) {
            traces.push_back(std::string(c.what) + (inPlace ? " in place" : " exported"));
            SCOPED_TRACE(traces.back());
            const std::string stem = "c" + std::to_string(++n);
            const std::string shp = CopyShapefile(dir, "t", stem);
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            c.edit(layer);
            if (inPlace) {
                ASSERT_TRUE(layer.IsModified());
                layer.SaveData();
                EXPECT_FALSE(layer.IsModified());
                saved.push_back(shp);
            } else {
                saved.push_back(dir.file(stem + "_out.shp"));
                TGIS_LayerSHP target;
                target.Path = saved.back();
                target.ImportLayer(&layer, GisMaxExtent(), false, {}, gisShapeTypeNone);
            }
            expected.push_back(before.records);
            c.expect(expected.back());
        }
    }
    const std::vector<Dump> after = ReadBack(dir, saved);
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(traces[i]);
        EXPECT_EQ(after[i].records, expected[i]);
        ExpectTableEndMark(saved[i]);
        // In place the table keeps its layout: N(24,15) stays wide.
        if (i < SaveCases().size()) {
            EXPECT_EQ(after[i].layout, before.layout);
        }
    }
}

// The rows of a table as stored, and the width of each column.
struct RawTable {
    std::vector<std::string> rows;
    std::vector<int> widths;
};

RawTable ReadRawTable(const std::string& dbf)
{
    const std::string d = ReadFile(dbf);
    auto word = [&](std::size_t at) {
        return std::size_t(std::uint8_t(d[at])) | std::size_t(std::uint8_t(d[at + 1])) << 8;
    };
    const std::size_t count = word(4) | word(6) << 16, header = word(8), size = word(10);
    RawTable t;
    for (std::size_t at = 32; at < header && d[at] != '\x0D'; at += 32)
        t.widths.push_back(std::uint8_t(d[at + 16]));
    for (std::size_t r = 0; r < count; ++r)
        t.rows.push_back(d.substr(header + r * size, size));
    return t;
}

// The columns in which two rows differ.
std::vector<int> ColumnsChanged(const RawTable& t, const std::string& a, const std::string& b)
{
    std::vector<int> out;
    std::size_t at = 1;
    for (std::size_t c = 0; c < t.widths.size(); at += std::size_t(t.widths[c]), ++c)
        if (a.compare(at, std::size_t(t.widths[c]), b, at, std::size_t(t.widths[c])) != 0)
            out.push_back(int(c));
    return out;
}

// An edited record is written again, but its values the edit left alone
// keep their bytes as their writer spelled them: pyshp's 'F', its blank
// logical for nothing, its "****" null numbers and "00000000" null dates.
TEST(LayerShpSave, AnEditedRecordKeepsTheBytesOfEveryValueNotEdited)
{
    struct Case {
        const char* what;
        int uid;
        const char* field;
        Variant value;
        std::vector<int> changed; // columns, as kName...kDay
    };
    const Case cases[] = {
        {"text beside a false logical", 2, "NAME", Variant(std::string("other")), {kName}},
        {"number beside null logical and date", 3, "NUM", Variant(7), {kNum}},
        {"false logical set false again", 2, "OK", Variant(false), {}},
        {"true logical set false", 1, "OK", Variant(false), {kOk}},
        {"wide number set null", 4, "VAL", Variant::Null(), {kVal}},
        {"null date given one", 3, "DAY", Variant::FromDate(45000), {kDay}},
    };
    TempDir dir;
    WriteFixture(dir, "t");
    const RawTable before = ReadRawTable(dir.file("t.dbf"));
    ASSERT_EQ(before.rows.size(), 4u);
    // What the fixture holds that another writer's save would respell.
    ASSERT_EQ(before.rows[1][std::size_t(1 + 10 + 24 + 5 + 19)], 'F');
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "k" + std::to_string(++n);
        const std::string shp = CopyShapefile(dir, "t", stem);
        {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            layer.GetShape(c.uid)->MakeEditable()->SetField(c.field, c.value);
            layer.SaveData();
        }
        const RawTable after = ReadRawTable(dir.file(stem + ".dbf"));
        ASSERT_EQ(after.widths, before.widths);
        ASSERT_EQ(after.rows.size(), before.rows.size());
        for (std::size_t r = 0; r < before.rows.size(); ++r)
            EXPECT_EQ(ColumnsChanged(before, before.rows[r], after.rows[r]),
                      int(r) + 1 == c.uid ? c.changed : std::vector<int>{})
                << "record " << r + 1;
    }
    // The changed values as GDAL reads them.
    std::string out, err;
    ASSERT_EQ(testsupport::Run("ogrinfo -ro -al -q " + ShellQuote(dir.file("k6.shp")) + " -fid 2", &out, &err), 0)
        << err;
    EXPECT_NE(out.find("DAY (Date) = 2023/03/15"), std::string::npos) << out;
    ASSERT_EQ(testsupport::Run("ogrinfo -ro -al -q " + ShellQuote(dir.file("k5.shp")) + " -fid 3", &out, &err), 0)
        << err;
    EXPECT_NE(out.find("VAL (Real) = (null)"), std::string::npos) << out;
}

TEST(LayerShpSave, AMovedVertexIsSavedWithAndWithoutTheSpatialIndex)
{
    TempDir dir;
    WriteFixture(dir, "t");
    std::vector<std::string> saved;
    for (const bool rtree : {false, true}) {
        SCOPED_TRACE(rtree ? "with R-tree" : "without R-tree");
        const std::string shp = CopyShapefile(dir, "t", rtree ? "r" : "p");
        saved.push_back(shp);
        {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            layer.SetUseRTree(rtree);
            ASSERT_EQ(layer.IsRTreeUsed(), rtree);
            layer.GetShape(1)->MakeEditable()->SetPoint(1, 0, GisPoint(9, 9));
            EXPECT_TRUE(layer.IsModified());
            layer.SaveData();
        }
    }
    for (const Dump& d : ReadBack(dir, saved))
        EXPECT_EQ(d.records.at(0)[kPoints], "1.0,0.0;1.0,1.0;1.5,2.0;9.0,9.0;1.25,6.0");
}

// The first new uid of a freshly opened layer is found without the layer's
// reusable shape: the caller's shape and a walk in progress stay as they were.
TEST(LayerShpSave, TheFirstNewUidLeavesTheCallersShapeAndTheWalkAlone)
{
    TempDir dir;
    const std::string shp = WriteFixture(dir, "t");
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        if (!index)
            std::filesystem::remove(dir.file("t.shx"));
        {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            TGIS_Shape* copy = layer.GetShape(2)->Duplicate();
            EXPECT_EQ(copy->Uid, 5);
            EXPECT_EQ(copy->GetField("NAME").AsString(), "n2");
            EXPECT_EQ(copy->GetFirstPoint().X, 2);
        }
        for (const bool create : {false, true}) {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            std::vector<std::string> names;
            for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
                TGIS_Shape* s = layer.GetCurrentShape();
                names.push_back(s->GetField("NAME").AsString());
                if (s->Uid != 2)
                    continue;
                if (create) {
                    TGIS_Shape* made = layer.CreateShape(gisShapeTypeArc);
                    made->AddPart();
                    made->AddPoint(GisPoint(0, 0));
                    made->SetField("NAME", std::string("made"));
                } else
                    EXPECT_EQ(s->Duplicate()->GetField("NAME").AsString(), "n2");
                EXPECT_EQ(layer.GetCurrentShape()->GetField("NAME").AsString(), "n2");
            }
            EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2", "n3", "n4", create ? "made" : "n2"}));
        }
    }
}

// Parts and points asked for that a record does not have are the kernel's
// geometry error, never the assertion kept for programming errors.
TEST(LayerShpSave, EmptyPartsAnswerWithTheGeometryError)
{
    TGIS_LayerVector layer;
    layer.Open();
    TGIS_Shape* none = layer.CreateShape(gisShapeTypeArc);
    EXPECT_THROW(none->GetLastPoint(), EGIS_Exception);
    EXPECT_THROW(none->GetFirstPoint(), EGIS_Exception);
    TGIS_Shape* emptyLast = layer.CreateShape(gisShapeTypePolygon);
    emptyLast->AddPart();
    emptyLast->AddPoint(GisPoint(0, 0));
    emptyLast->AddPoint(GisPoint(1, 0));
    emptyLast->AddPoint(GisPoint(1, 1));
    EXPECT_NO_THROW(emptyLast->GetLastPoint());
    emptyLast->AddPart();
    EXPECT_THROW(emptyLast->GetLastPoint(), EGIS_Exception);
    EXPECT_THROW(emptyLast->GetPoint(1, 0), EGIS_Exception);
    EXPECT_THROW(emptyLast->GetPartSize(5), EGIS_Exception);
    TGIS_Shape* multi = layer.CreateShape(gisShapeTypeMultiPoint);
    EXPECT_THROW(multi->GetLastPoint(), EGIS_Exception);
}

// A new set saved before it holds a shape: a layer that takes one shape
// type only writes that type in the header, so that other readers open it
// as that type; any other keeps the point type such a set always had.
TEST(LayerShpSave, AnEmptyNewSetNamesTheOneShapeTypeItTakes)
{
    TempDir dir;
    const struct {
        std::uint8_t typy;
        const char* pyshp;
    } przypadki[] = {
        {1u << gisShapeTypePolygon, "5 0"},
        {1u << gisShapeTypeArc, "3 0"},
        {(1u << gisShapeTypePolygon) | (1u << gisShapeTypeArc), "1 0"},
        {0, "1 0"},
    };
    int n = 0;
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.pyshp);
        const std::string path = dir.file("nowy" + std::to_string(n++) + ".shp");
        TGIS_LayerSHP layer;
        layer.Path = path;
        layer.UseConfig = false;
        layer.SetShapeTypeSet(p.typy);
        layer.AddField("NAZWA", gisFieldTypeString, 20, 0);
        layer.SaveData();
        std::string out;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " -c " +
                                       ShellQuote("import shapefile, sys; r = shapefile.Reader(sys.argv[1]); "
                                                  "print(r.shapeType, len(r))") +
                                       " " + ShellQuote(path),
                                   &out),
                  0);
        EXPECT_EQ(out, std::string(p.pyshp) + "\n");
    }
}

// Text of files from other writers is read in the code page they declare:
// a ".cpg" first, even over a page the program set, then the page the
// program set, then the table's language byte, then the system's page. A
// save writes the edited text in that page, copies the other records as
// they stand and keeps the declarations.
TEST(LayerShpSave, TextIsReadAndSavedInTheCodePageTheFilesDeclare)
{
    struct Case {
        const char* writer; // "ogr" or a Python codec for pyshp
        const char* ogrEncoding;
        int language;    // patched into the table; -1 leaves the writer's
        const char* cpg; // written beside; nullptr for none
        const char* text;
        const char* edit;
        const char* codec; // how pyshp must read the saved table
        int programPage = 0;
    };
    const Case cases[] = {
        {"ogr", nullptr, -1, nullptr, "Alto da Nação", "Ação", "cp1252"},
        {"ogr", "UTF-8", -1, nullptr, "Alto da Nação Żółw", "€ Ω", "utf-8"},
        {"cp852", nullptr, 0x64, nullptr, "Żółw", "Łódź", "cp852"},
        {"latin1", nullptr, 0, "ISO-8859-1", "Señor", "Olé", "latin1"},
        {"cp1252", nullptr, 0xC8, "1252", "Naïve", "Æble", "cp1252"},
        {"cp1250", nullptr, 0, nullptr, "Żółw", "Gęś", "cp1250"},
        // The program's page (as a report layer sets it) gives way to the
        // ".cpg", and stands where the files name none.
        {"ogr", "UTF-8", -1, nullptr, "Źdźbło żółte", "Gęślą jaźń", "utf-8", 1250},
        {"utf-8", nullptr, 0, "UTF-8", "Łódź Żółw", "Gęś", "utf-8", 1250},
        {"iso-8859-2", nullptr, 0, "ISO-8859-2", "Łódź Żółw", "Gęś", "iso-8859-2", 1250},
        {"cp1250", nullptr, 0x64, nullptr, "Żółw", "Gęś", "cp1250", 1250},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " " + c.text);
        const std::string stem = "cp" + std::to_string(++n);
        const std::string shp = dir.file(stem + ".shp");
        std::string err;
        if (std::string(c.writer) == "ogr") {
            const std::string json =
                std::string(R"({"type":"FeatureCollection","features":[)") +
                R"({"type":"Feature","properties":{"NAME":")" + c.text +
                R"("},"geometry":{"type":"Point","coordinates":[1,2]}},)" +
                R"({"type":"Feature","properties":{"NAME":"x"},"geometry":{"type":"Point","coordinates":[3,4]}}]})";
            testsupport::WriteFile(dir.file(stem + ".geojson"), json);
            ASSERT_EQ(testsupport::Run(
                          "ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(shp) + " " +
                          ShellQuote(dir.file(stem + ".geojson")) +
                          (c.ogrEncoding ? std::string(" -lco ENCODING=") + c.ogrEncoding : std::string()) + " 2>&1"),
                      0);
        } else {
            const std::string script =
                "import shapefile, sys\n"
                "w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT, encoding=sys.argv[2])\n"
                "w.field('NAME', 'C', 30)\n"
                "w.point(1, 2); w.record(sys.argv[3])\n"
                "w.point(3, 4); w.record('x')\n"
                "w.close()\n";
            testsupport::WriteFile(dir.file("cp.py"), script);
            ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(dir.file("cp.py")) + " " +
                                           ShellQuote(shp) + " " + c.writer + " " + ShellQuote(c.text),
                                       nullptr, &err),
                      0)
                << err;
        }
        const std::string dbfPath = dir.file(stem + ".dbf");
        if (c.language >= 0) {
            std::string dbf = ReadFile(dbfPath);
            dbf[29] = static_cast<char>(c.language);
            testsupport::WriteFile(dbfPath, dbf);
        }
        if (c.cpg)
            testsupport::WriteFile(dir.file(stem + ".cpg"), c.cpg);
        const std::string before = ReadFile(dbfPath);
        const bool hasCpg = std::filesystem::exists(dir.file(stem + ".cpg"));
        const std::string cpg = hasCpg ? ReadFile(dir.file(stem + ".cpg")) : std::string();
        {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.CodePage = c.programPage;
            layer.Open();
            EXPECT_EQ(layer.GetShape(1)->GetField("NAME").AsString(), c.text);
            layer.GetShape(2)->MakeEditable()->SetField("NAME", std::string(c.edit));
            layer.SaveData();
        }
        const std::string after = ReadFile(dbfPath);
        const int headerSize = static_cast<unsigned char>(before[8]) | static_cast<unsigned char>(before[9]) << 8;
        const int recordSize = static_cast<unsigned char>(before[10]) | static_cast<unsigned char>(before[11]) << 8;
        EXPECT_EQ(after[29], before[29]);
        EXPECT_EQ(after.substr(headerSize, recordSize), before.substr(headerSize, recordSize));
        EXPECT_EQ(std::filesystem::exists(dir.file(stem + ".cpg")), hasCpg);
        if (hasCpg) {
            EXPECT_EQ(ReadFile(dir.file(stem + ".cpg")), cpg);
        }
        const std::string check = "import shapefile, sys\n"
                                  "r = shapefile.Reader(sys.argv[1], encoding=sys.argv[2])\n"
                                  "sys.stdout.buffer.write('|'.join(rec[0] for rec in r.records()).encode('utf-8'))\n";
        testsupport::WriteFile(dir.file("check.py"), check);
        std::string out;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(dir.file("check.py")) + " " +
                                       ShellQuote(shp) + " " + c.codec,
                                   &out, &err),
                  0)
            << err;
        EXPECT_EQ(out, std::string(c.text) + "|" + c.edit);
    }
}

} // namespace

// Files whose headers contradict themselves or each other: each is refused
// with the file named, or read whole where the records themselves are
// sound, never read as shifted values or another record's geometry.
TEST(LayerShpSave, DamagedHeadersAreRefusedOrReadWhole)
{
    using Damage = std::function<void(std::string & shp, std::string & shx, std::string & dbf)>;
    auto headerSize = [](const std::string& dbf) {
        return static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
    };
    // Records of the fixture are 8 + 132 bytes: type, box, counts, two part
    // starts, five points.
    auto putSecondX = [](std::string& shp, double x) {
        const std::size_t record = 100 + 140;
        for (const std::size_t at : {record + 8 + 4, record + 8 + 4 + 16, record + 8 + 4 + 32 + 4 + 4 + 8})
            shp.replace(at, 8, reinterpret_cast<const char*>(&x), 8);
    };
    struct Case {
        const char* what;
        Damage damage;
        const char* error; // the message's start and the file it names; nullptr: reads all four
        const char* file;
    };
    const Case cases[] = {
        {"record size beyond the fields", [](auto&, auto&, auto& dbf) { dbf[10] = static_cast<char>(dbf[10] + 1); },
         "0034", ".dbf"},
        {"no terminator", [&](auto&, auto&, auto& dbf) { dbf[headerSize(dbf) - 1] = ' '; }, "0034", ".dbf"},
        // The records would be read one byte late: every value shifted.
        {"a header size one byte too large",
         [&](auto&, auto&, auto& dbf) {
             const int size = headerSize(dbf) + 1;
             dbf[8] = static_cast<char>(size & 0xFF);
             dbf[9] = static_cast<char>(size >> 8);
         },
         "0034", ".dbf"},
        {"unknown field type", [](auto&, auto&, auto& dbf) { dbf[32 + 11] = 'X'; }, "0011", "NAME"},
        {"a table cut in a record", [](auto&, auto&, auto& dbf) { dbf.resize(dbf.size() - 20); }, "0034", ".dbf"},
        // The main file is whole: the index is at fault.
        {"an index entry pointing at another record",
         [&](auto&, auto& shx, auto&) { shx.replace(100 + 8, 8, shx.substr(100 + 16, 8)); }, "0034", ".shx"},
        {"a first part start other than 0", [&](auto& shp, auto&, auto&) { shp[152] = 1; }, "0040", ".shp"},
        {"an index of two entries", [](auto&, auto& shx, auto&) { shx.resize(100 + 16); }, nullptr, nullptr},
        {"an index one byte short", [](auto&, auto& shx, auto&) { shx.resize(shx.size() - 1); }, nullptr, nullptr},
        {"a NaN box in the header",
         [](auto& shp, auto&, auto&) { shp.replace(36, 8, std::string("\0\0\0\0\0\0\xF8\x7F", 8)); }, nullptr, nullptr},
        // The first vertex of the second record (its box too, as a writer
        // would have made it); the record is kept as it stands.
        {"a NaN vertex", [&](auto& shp, auto&, auto&) { putSecondX(shp, std::numeric_limits<double>::quiet_NaN()); },
         nullptr, nullptr},
        {"an infinite vertex",
         [&](auto& shp, auto&, auto&) { putSecondX(shp, std::numeric_limits<double>::infinity()); }, nullptr, nullptr},
        {"a vertex beyond the largest extent", [&](auto& shp, auto&, auto&) { putSecondX(shp, 1e308); }, nullptr,
         nullptr},
    };
    TempDir dir;
    WriteFixture(dir, "t");
    std::vector<std::string> logged;
    const TGIS_LogSink previous = GisSetLogSink([&](const std::string& text) { logged.push_back(text); });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "d" + std::to_string(++n);
        const std::string shpPath = CopyShapefile(dir, "t", stem);
        std::string shp = ReadFile(shpPath), shx = ReadFile(dir.file(stem + ".shx")),
                    dbf = ReadFile(dir.file(stem + ".dbf"));
        c.damage(shp, shx, dbf);
        testsupport::WriteFile(shpPath, shp);
        testsupport::WriteFile(dir.file(stem + ".shx"), shx);
        testsupport::WriteFile(dir.file(stem + ".dbf"), dbf);
        logged.clear();
        std::vector<std::string> names;
        try {
            TGIS_LayerSHP layer;
            layer.Path = shpPath;
            layer.Open();
            for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext())
                names.push_back(layer.GetCurrentShape()->GetField("NAME").AsString());
            const bool badVertex = std::string(c.what).find("vertex") != std::string::npos;
            if (!c.error && !badVertex) {
                EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2", "n3", "n4"}));
                EXPECT_EQ(layer.Extent.XMax, 4.5);
                EXPECT_EQ(layer.Extent.YMax, 6);
                EXPECT_FALSE(logged.empty());
            }
            // A save writes every record the files hold, or fails.
            layer.GetShape(1)->MakeEditable()->SetField("NAME", std::string("e1"));
            layer.SaveData();
            if (c.error) {
                ADD_FAILURE() << "read " << names.size() << " records and saved";
                continue;
            }
        } catch (const EGIS_Exception& e) {
            const std::string message = e.what();
            ASSERT_NE(c.error, nullptr) << message;
            EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
            EXPECT_NE(message.find(c.file), std::string::npos) << message;
            continue;
        }
        if (c.error)
            continue;
        const Dump after = ReadBack(dir, shpPath);
        ASSERT_EQ(after.records.size(), 4u);
        EXPECT_EQ(after.records[0][kName], "'e1'");
        if (std::string(c.what).find("vertex") != std::string::npos) {
            // Not edited, so written as it stood.
            EXPECT_EQ(after.records[1][kName], "'n2'");
            const std::string& points = after.records[1][kPoints];
            const std::string what = c.what;
            const char* x = what.find("NaN") != std::string::npos        ? "nan"
                            : what.find("infinite") != std::string::npos ? "inf"
                                                                         : "1e+308";
            EXPECT_EQ(points.substr(0, points.find(',')), x) << points;
        }
    }
    GisSetLogSink(previous);
}

// A save killed at any rename of its swap leaves files that the next open
// completes: the old set or the new one, never a mix, and always readable.
TEST(LayerShpSave, ASaveKilledDuringTheSwapIsCompletedOnTheNextOpen)
{
    struct Killed {};
    class KilledLayer : public TGIS_LayerSHP {
    public:
        int killAt = 0;
        int renames = 0;

    protected:
        int RenameFile(const std::string& from, const std::string& to) override
        {
            if (++renames == killAt)
                throw Killed{};
            return TGIS_LayerSHP::RenameFile(from, to);
        }
    };
    TempDir dir;
    WriteFixture(dir, "t");
    std::vector<std::string> logged;
    const TGIS_LogSink previous = GisSetLogSink([&](const std::string& text) { logged.push_back(text); });
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("killed at rename " + std::to_string(k));
        const std::string shp = CopyShapefile(dir, "t", "k" + std::to_string(k));
        {
            KilledLayer layer;
            layer.Path = shp;
            layer.Open();
            layer.GetShape(1)->MakeEditable()->SetField("NAME", std::string("new"));
            layer.GetShape(4)->MakeEditable()->SetField("NAME", std::string("new4"));
            layer.killAt = k;
            EXPECT_THROW(layer.SaveData(), Killed);
        }
        TGIS_LayerSHP reopened;
        reopened.Path = shp;
        reopened.Open();
        std::vector<std::string> names;
        for (reopened.MoveFirst(GisMaxExtent()); !reopened.Eof(); reopened.MoveNext())
            names.push_back(reopened.GetCurrentShape()->GetField("NAME").AsString());
        const std::vector<std::string> old = {"n1", "n2", "n3", "n4"}, saved = {"new", "n2", "n3", "new4"};
        EXPECT_TRUE(names == old || names == saved) << names.size();
        // The first kill leaves every file in place: nothing to complete.
        EXPECT_EQ(names == saved, k > 1);
    }
    GisSetLogSink(previous);
    EXPECT_EQ(logged.size(), 5u);
}

// A save follows a link to its target, keeps the files' permission bits and
// refuses files that may not be written, leaving them as they were.
TEST(LayerShpSave, ASaveKeepsLinksAndModesAndRefusesReadOnlyFiles)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string real = WriteFixture(dir, "t");
    fs::create_directory(dir.file("links"));
    for (const char* ext : {".shp", ".shx", ".dbf"})
        fs::create_symlink(dir.file(std::string("t") + ext), dir.file(std::string("links/l") + ext));
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir.file("t.dbf"), mode);
    {
        TGIS_LayerSHP layer;
        layer.Path = dir.file("links/l.shp");
        layer.Open();
        layer.GetShape(2)->MakeEditable()->SetField("NAME", std::string("linked"));
        layer.SaveData();
    }
    for (const char* ext : {".shp", ".shx", ".dbf"})
        EXPECT_TRUE(fs::is_symlink(dir.file(std::string("links/l") + ext))) << ext;
    EXPECT_EQ(fs::status(dir.file("t.dbf")).permissions(), mode);
    EXPECT_EQ(ReadBack(dir, real).records.at(1)[kName], "'linked'");

    fs::permissions(dir.file("t.dbf"), fs::perms::owner_read | fs::perms::group_read);
    const std::string before = ReadFile(dir.file("t.dbf"));
    TGIS_LayerSHP layer;
    layer.Path = real;
    layer.Open();
    layer.GetShape(3)->MakeEditable()->SetField("NAME", std::string("refused"));
    EXPECT_THROW(layer.SaveData(), EGIS_Exception);
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(ReadFile(dir.file("t.dbf")), before);
}

namespace {

// write FILE: a line, a null record, a line, a null record.
// dump FILE: one line per record: shape type, values, points.
constexpr const char* kNullScript = R"(import shapefile, sys
cmd, path = sys.argv[1], sys.argv[2]
if cmd == 'write':
    w = shapefile.Writer(path, shapeType=shapefile.POLYLINE)
    w.field('NAME', 'C', 10)
    w.field('VAL', 'N', 10, 2)
    for i, name in enumerate('abcd'):
        if i % 2:
            w.null()
        else:
            w.line([[[i, 0], [i, 1]]])
        w.record(name, i + 0.5)
    w.close()
else:
    r = shapefile.Reader(path)
    for s, rec in zip(r.shapes(), r.records()):
        print('|'.join([str(s.shapeType)] + [repr(v) for v in rec] + [repr(tuple(p)) for p in s.points]))
)";

// The records of a shapefile as the dump of kNullScript prints them.
std::vector<std::string> DumpedRecords(const std::string& script, const std::string& shp)
{
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run(testsupport::Python() + " " + ShellQuote(script) + " dump " + ShellQuote(shp), &out, &err), 0)
        << err;
    std::vector<std::string> records;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        records.push_back(line);
    return records;
}

// The features and the geometries of `kind` (e.g. "POINT") GDAL reads.
std::pair<std::size_t, std::size_t> OgrFeatures(const std::string& shp, const std::string& kind)
{
    std::string out, err;
    EXPECT_EQ(testsupport::Run("ogrinfo -ro -al -q " + ShellQuote(shp), &out, &err), 0) << err;
    std::size_t features = 0, geometries = 0;
    for (std::size_t at = 0; (at = out.find("OGRFeature(", at)) != std::string::npos; ++at)
        ++features;
    for (std::size_t at = 0; (at = out.find(kind + " (", at)) != std::string::npos; ++at)
        ++geometries;
    return {features, geometries};
}

} // namespace

// Null records (no shape, a row of values) of another writer's file keep
// their place and their row through every save, whether the rows are
// copied as they stand or written again from their values.
TEST(LayerShpSave, NullRecordsKeepTheirPlaceAndTheirRows)
{
    struct Case {
        const char* what;
        bool index;   // whether the files keep their ".shx"
        bool export_; // to a new shapefile rather than in place
        std::function<void(TGIS_LayerSHP&)> edit;
        std::vector<std::string> expected; // as the dump prints the records
    };
    const std::string a = "3|'a'|0.5|(0.0, 0.0)|(0.0, 1.0)", b = "0|'b'|1.5", c = "3|'c'|2.5|(2.0, 0.0)|(2.0, 1.0)",
                      d = "0|'d'|3.5";
    const Case cases[] = {
        {"text of the record between them",
         true,
         false,
         [](TGIS_LayerSHP& l) { l.GetShape(3)->MakeEditable()->SetField("NAME", std::string("e")); },
         {a, b, "3|'e'|2.5|(2.0, 0.0)|(2.0, 1.0)", d}},
        {"text, without the index",
         false,
         false,
         [](TGIS_LayerSHP& l) { l.GetShape(1)->MakeEditable()->SetField("NAME", std::string("e")); },
         {"3|'e'|0.5|(0.0, 0.0)|(0.0, 1.0)", b, c, d}},
        {"a field added",
         true,
         false,
         [](TGIS_LayerSHP& l) { l.AddField("MORE", gisFieldTypeNumber, 4, 0); },
         {"3|'a'|0.5|None|(0.0, 0.0)|(0.0, 1.0)", "0|'b'|1.5|None", "3|'c'|2.5|None|(2.0, 0.0)|(2.0, 1.0)",
          "0|'d'|3.5|None"}},
        {"a field renamed", true, false, [](TGIS_LayerSHP& l) { l.RenameField("NAME", "TITLE", 10, 0); }, {a, b, c, d}},
        {"the first record deleted",
         true,
         false,
         [](TGIS_LayerSHP& l) { l.GetShape(1)->MakeEditable()->Delete(); },
         {b, c, d}},
        {"a shape created after the last null record",
         true,
         false,
         [](TGIS_LayerSHP& l) {
             TGIS_Shape* s = l.CreateShape(gisShapeTypeArc);
             EXPECT_EQ(s->Uid, 5);
             s->AddPart();
             s->AddPoint(GisPoint(7, 7));
             s->AddPoint(GisPoint(8, 8));
             s->SetField("NAME", std::string("new"));
             // Not the null record's row.
             EXPECT_TRUE(s->GetFieldEx("VAL").IsNull() || s->GetFieldEx("VAL").IsEmpty());
         },
         {a, b, c, d, "3|'new'|None|(7.0, 7.0)|(8.0, 8.0)"}},
        {"the whole layer exported", true, true, [](TGIS_LayerSHP&) {}, {a, b, c, d}},
        {"text of a null record, met by a walk of the whole layer",
         true,
         false,
         [](TGIS_LayerSHP& l) {
             const TGIS_LayerVector::WholeLayerWalk whole(l, true);
             for (l.MoveFirst(GisMaxExtent()); !l.Eof(); l.MoveNext())
                 if (l.GetCurrentShape()->Uid == 4)
                     l.GetCurrentShape()->MakeEditable()->SetField("NAME", std::string("e"));
         },
         {a, b, c, "0|'e'|3.5"}},
        {"the geometry of a line removed",
         true,
         false,
         [](TGIS_LayerSHP& l) { l.GetShape(3)->MakeEditable()->Reset(); },
         {a, b, "0|'c'|2.5", d}},
    };
    TempDir dir;
    const std::string script = dir.file("nulls.py");
    testsupport::WriteFile(script, kNullScript);
    std::string err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + ShellQuote(script) + " write " + ShellQuote(dir.file("t.shp")),
                         nullptr, &err),
        0)
        << err;
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string stem = "n" + std::to_string(++n);
        std::string saved = CopyShapefile(dir, "t", stem);
        if (!k.index)
            std::filesystem::remove(dir.file(stem + ".shx"));
        {
            TGIS_LayerSHP layer;
            layer.Path = saved;
            layer.Open();
            std::vector<std::int32_t> walked;
            for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext())
                walked.push_back(layer.GetCurrentShape()->Uid);
            EXPECT_EQ(walked, (std::vector<std::int32_t>{1, 3}));
            // A walk of the whole layer meets the null records too, as
            // shapes without geometry that read their rows.
            std::vector<std::string> whole;
            {
                const TGIS_LayerVector::WholeLayerWalk on(layer, true);
                for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
                    TGIS_Shape* s = layer.GetCurrentShape();
                    whole.push_back(std::to_string(s->Uid) + (s->IsEmpty ? " empty " : " ") +
                                    s->GetField("NAME").AsString());
                }
            }
            EXPECT_EQ(whole, (std::vector<std::string>{"1 a", "2 empty b", "3 c", "4 empty d"}));
            k.edit(layer);
            if (k.export_) {
                saved = dir.file(stem + "_out.shp");
                TGIS_LayerSHP target;
                target.Path = saved;
                target.ImportLayer(&layer, GisMaxExtent(), false, {}, gisShapeTypeNone);
            } else {
                ASSERT_TRUE(layer.IsModified());
                layer.SaveData();
            }
        }
        EXPECT_EQ(DumpedRecords(script, saved), k.expected);
        ExpectTableEndMark(saved);
        // GDAL sees the same features, the null ones without a geometry.
        EXPECT_EQ(OgrFeatures(saved, "LINESTRING"),
                  std::make_pair(k.expected.size(), static_cast<std::size_t>(std::count_if(
                                                        k.expected.begin(), k.expected.end(),
                                                        [](const std::string& r) { return r[0] == '3'; }))));
    }
}

// A layer held in memory (a point map built from a table, records without
// coordinates among them) exported whole: each shape without geometry is
// a null record with its row, in its place.
TEST(LayerShpSave, AnInMemoryLayersShapesWithoutGeometryAreNullRecords)
{
    struct Record {
        bool located;
        const char* name;
        int value; // 0: none
    };
    const struct {
        const char* what;
        std::vector<Record> records;
        std::vector<std::string> expected;
    } cases[] = {
        {"the first and the last without coordinates",
         {{false, "a", 1}, {true, "b", 2}, {false, "c", 0}, {true, "d", 0}, {false, "e", 5}},
         {"0|'a'|1", "1|'b'|2|(2.0, 20.0)", "0|'c'|None", "1|'d'|None|(4.0, 40.0)", "0|'e'|5"}},
        {"none with coordinates", {{false, "a", 1}, {false, "b", 0}}, {"0|'a'|1", "0|'b'|None"}},
    };
    TempDir dir;
    const std::string script = dir.file("nulls.py");
    testsupport::WriteFile(script, kNullScript);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGIS_LayerVector source;
        source.SupportedShapeTypes = 1u << gisShapeTypePoint;
        source.AddField("NAME", gisFieldTypeString, 10, 0);
        source.AddField("VAL", gisFieldTypeNumber, 6, 0);
        int i = 0;
        for (const Record& r : c.records) {
            ++i;
            TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
            if (r.located) {
                s->AddPart();
                s->AddPoint(GisPoint(i, 10 * i));
            }
            s->SetField("NAME", std::string(r.name));
            if (r.value)
                s->SetField("VAL", r.value);
        }
        const std::string saved = dir.file("out" + std::to_string(++n) + ".shp");
        TGIS_LayerSHP target;
        target.Path = saved;
        target.ImportLayer(&source, GisMaxExtent(), false, {}, gisShapeTypeNone);
        EXPECT_EQ(DumpedRecords(script, saved), c.expected);
        const auto located = static_cast<std::size_t>(
            std::count_if(c.records.begin(), c.records.end(), [](const Record& r) { return r.located; }));
        EXPECT_EQ(OgrFeatures(saved, "POINT"), std::make_pair(c.records.size(), located));
        // Read back by the kernel: the walk yields the points, a save keeps all.
        std::size_t walked = 0;
        for (target.MoveFirst(GisMaxExtent()); !target.Eof(); target.MoveNext())
            ++walked;
        EXPECT_EQ(walked, located);
    }
}

// A character the table's code page cannot hold is no value of that table:
// the save fails naming the field, the record and the page, and the files
// stay as they were with the edit still in memory.
TEST(LayerShpSave, CharactersOutsideTheCodePageFailTheSave)
{
    TempDir dir;
    const std::string shp = WriteFixture(dir, "t");
    const std::string dbf = ReadFile(dir.file("t.dbf"));
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    layer.GetShape(2)->MakeEditable()->SetField("NAME", std::string("a\u65E5\u672Cb"));
    try {
        layer.SaveData();
        ADD_FAILURE() << "saved";
    } catch (const EGIS_Exception& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("0011", 0), 0u) << message;
        EXPECT_NE(message.find("\"NAME\" in record 2"), std::string::npos) << message;
        EXPECT_NE(message.find("windows-1250"), std::string::npos) << message;
    }
    EXPECT_EQ(ReadFile(dir.file("t.dbf")), dbf);
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.dbf~tmp")));
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(layer.GetShape(2)->GetField("NAME").AsString(), "a\u65E5\u672Cb");
}
// A table larger than the writer's buffer goes to the disk in pieces; it
// still ends with its end-of-file byte, whether its rows are copied as they
// stand or written again.
TEST(LayerShpSave, ATableWrittenInPiecesKeepsItsEndMark)
{
    TempDir dir;
    const std::string script = dir.file("big.py");
    testsupport::WriteFile(script, R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field('NAME', 'C', 250)
for i in range(4500):
    w.point(i, i)
    w.record('n%d' % i)
w.close()
)");
    const std::string shp = dir.file("big.shp");
    std::string err;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(script) + " " + ShellQuote(shp), nullptr, &err),
              0)
        << err;
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "every row written again" : "rows copied");
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        if (rewritten)
            layer.AddField("MORE", gisFieldTypeNumber, 4, 0);
        else
            layer.GetShape(5)->MakeEditable()->SetField("NAME", std::string("x"));
        layer.SaveData();
        ExpectTableEndMark(shp);
    }
}
