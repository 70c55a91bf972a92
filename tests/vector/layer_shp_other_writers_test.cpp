// Files that other programs write, saved in place and exported: numbers
// stored with fewer decimals than declared, text in the code page the files
// declare, sets named in upper case, rows flagged deleted, and 3D and
// measured records. pyshp and ogr2ogr write the fixtures; pyshp and dbfread
// read back every row (deleted ones included), vertex, Z and M, and all that
// the edit did not touch must read back identical.
#include "vector/layer_shp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/gis_exception.h"
#include "dump_reader.h"
#include "support/test_support.h"
#include "vector/shape.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;
using testsupport::TempDir;

// write KIND PATH...: fixtures (below) as pyshp writes them.
// dump ENCODING PATH...: per file "== " and the shape type, then one line per
// row of the table in file order: its deletion flag, its values (pyshp for
// live rows, dbfread for deleted ones), parts, points, Z and M.
constexpr const char* kTool = R"(import sys, shapefile
from dbfread import DBF
cmd = sys.argv[1]
def write(kind, path):
    if kind in ('decimals', 'deleted', 'upper'):
        w = shapefile.Writer(path, shapeType=shapefile.POINT)
        w.field('NAME', 'C', 10)
        w.field('VAL', 'N', 24, 15)
        for i, v in enumerate([-123456789.125, 318622525.0, 0.5, 1e-7]):
            w.point(i, 2 * i)
            w.record('p%d' % i, v)
        w.close()
        if kind == 'deleted':
            with open(path + '.dbf', 'r+b') as f:
                d = f.read(12)
                f.seek((d[8] | d[9] << 8) + (d[10] | d[11] << 8))
                f.write(b'*')
    elif kind == 'text1252':
        w = shapefile.Writer(path, shapeType=shapefile.POINT, encoding='cp1252')
        w.field('NAME', 'C', 30)
        for i, t in enumerate(['Alto da Nação', 'São João', 'x']):
            w.point(i, i)
            w.record(t)
        w.close()
        with open(path + '.dbf', 'r+b') as f:
            f.seek(29)
            f.write(bytes([0x57]))
    elif kind == 'polylinez':
        w = shapefile.Writer(path, shapeType=shapefile.POLYLINEZ)
        w.field('NAME', 'C', 10)
        w.linez([[[0, 0, 1.5, 10], [1, 1, 2.5, 11], [2, 0, 3.5, None]]])
        w.record('a')
        w.linez([[[5, 5, -1, 0], [6, 6, -2, 1]], [[7, 7, 100, 2], [8, 8, 200, 3]]])
        w.record('b')
        w.close()
    elif kind == 'pointm':
        w = shapefile.Writer(path, shapeType=shapefile.POINTM)
        w.field('NAME', 'C', 10)
        w.pointm(1, 2, 3.25)
        w.record('a')
        w.pointm(4, 5, None)
        w.record('b')
        w.pointm(6, 7, -8.5)
        w.record('c')
        w.close()
if cmd == 'write':
    for kind, path in zip(sys.argv[2::2], sys.argv[3::2]):
        write(kind, path)
else:
    enc = sys.argv[2]
    for path in sys.argv[3:]:
        r = shapefile.Reader(path, encoding=enc)
        dbf = r.dbf.name
        raw = open(dbf, 'rb').read()
        hs, rs, n = raw[8] | raw[9] << 8, raw[10] | raw[11] << 8, int.from_bytes(raw[4:8], 'little')
        flags = [chr(raw[hs + i * rs]) for i in range(n)]
        live = [list(rec) for rec in r.iterRecords()]
        gone = [list(rec.values()) for rec in DBF(dbf, encoding=enc).deleted]
        shapes = r.shapes()
        print('== %d' % r.shapeType)
        for i, flag in enumerate(flags):
            vals = gone.pop(0) if flag == '*' else live.pop(0)
            s = shapes[i]
            pts = ';'.join('%r,%r' % (p[0], p[1]) for p in s.points)
            zs = repr(list(getattr(s, 'z', [])))
            ms = repr(list(getattr(s, 'm', [])))
            print('|'.join([flag] + [repr(v) for v in vals] + [','.join(map(str, s.parts)), pts, zs, ms]))
)";

using Rows = std::vector<std::vector<std::string>>;

// The heading of a file's dump is its shape type.
using Dump = TestDump;

std::string Tool(const TempDir& dir)
{
    const std::string path = dir.file("writers_tool.py");
    if (!fs::exists(path))
        testsupport::WriteFile(path, kTool);
    return path;
}

std::vector<Dump> ReadBack(const TempDir& dir, const std::string& encoding, const std::vector<std::string>& files)
{
    std::string command = testsupport::Python() + " " + ShellQuote(Tool(dir)) + " dump " + encoding;
    for (const std::string& f : files)
        command += " " + ShellQuote(f);
    return RunDump(command, files.size());
}

// The cells of a dumped row, from the end: M, Z, points, parts.
std::string& M(std::vector<std::string>& row) { return row[row.size() - 1]; }
std::string& Z(std::vector<std::string>& row) { return row[row.size() - 2]; }
std::string& Points(std::vector<std::string>& row) { return row[row.size() - 3]; }
// The row's values.
std::string& Value(std::vector<std::string>& row, int field) { return row[1 + static_cast<std::size_t>(field)]; }

// The fixtures, each `kind` as the files `stem`.* (pairs in `made`): by
// pyshp, or by ogr2ogr from GeoJSON ("ogr-utf8", UTF-8 text that CP1250
// cannot hold all of). Answers the main file of each.
std::vector<std::string> WriteFixtures(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& made)
{
    std::string err;
    std::string pyshp = testsupport::Python() + " " + ShellQuote(Tool(dir)) + " write";
    std::vector<std::string> shp;
    for (const auto& [kind, stem] : made) {
        shp.push_back(dir.file(stem + (kind == "upper" ? ".SHP" : ".shp")));
        if (kind != "ogr-utf8") {
            pyshp += " " + kind + " " + ShellQuote(dir.file(stem));
            continue;
        }
        testsupport::WriteFile(
            dir.file(stem + ".geojson"),
            R"({"type":"FeatureCollection","features":[)"
            R"({"type":"Feature","properties":{"NAME":"Alto da Nação Ω"},"geometry":{"type":"Point","coordinates":[1,2]}},)"
            R"({"type":"Feature","properties":{"NAME":"€ Żółw"},"geometry":{"type":"Point","coordinates":[3,4]}}]})");
        EXPECT_EQ(Run("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 " + ShellQuote(dir.file(stem + ".shp")) + " " +
                          ShellQuote(dir.file(stem + ".geojson")),
                      nullptr, &err),
                  0)
            << err;
    }
    EXPECT_EQ(Run(pyshp, nullptr, &err), 0) << err;
    // Upper-case sets, written so by older programs on disks blind to case.
    for (const auto& [kind, stem] : made)
        if (kind == "upper")
            for (const char* ext : {"shp", "shx", "dbf"}) {
                std::string upper = ext;
                std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c - 'a' + 'A'; });
                fs::rename(dir.file(stem + "." + ext), dir.file(stem + "." + upper));
            }
    return shp;
}

std::string WriteFixture(const TempDir& dir, const std::string& kind, const std::string& stem)
{
    return WriteFixtures(dir, {{kind, stem}}).front();
}

// Each file as the readers read it, with one interpreter per encoding.
std::vector<Dump> ReadBack(const TempDir& dir, const std::vector<std::string>& encodings,
                           const std::vector<std::string>& files)
{
    std::map<std::string, std::vector<std::size_t>> byEncoding;
    for (std::size_t i = 0; i < files.size(); ++i)
        byEncoding[encodings[i]].push_back(i);
    std::vector<Dump> dumps(files.size());
    for (const auto& [encoding, indexes] : byEncoding) {
        std::vector<std::string> some;
        for (std::size_t i : indexes)
            some.push_back(files[i]);
        const std::vector<Dump> read = ReadBack(dir, encoding, some);
        for (std::size_t k = 0; k < indexes.size(); ++k)
            dumps[indexes[k]] = read[k];
    }
    return dumps;
}

void Rename(TGIS_LayerSHP& l, int uid, const char* name)
{
    l.GetShape(uid)->MakeEditable()->SetField("NAME", std::string(name));
}

struct Case {
    const char* what;
    const char* fixture;
    const char* encoding; // how the readers read the table
    std::function<void(TGIS_LayerSHP&)> edit;
    // The rows read before, changed as the edit should change them.
    std::function<void(Rows&)> expect;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        // Numbers GDAL and pyshp stored with fewer decimals than N(24,15)
        // declares: rewriting their rows must write them again, not refuse.
        {"text beside numbers stored with fewer decimals", "decimals", "utf-8", [](auto& l) { Rename(l, 2, "e"); },
         [](Rows& r) { Value(r[1], 0) = "'e'"; }},
        {"a wide number edited", "decimals", "utf-8",
         [](auto& l) { l.GetShape(3)->MakeEditable()->SetField("VAL", 987654321.5); },
         [](Rows& r) { Value(r[2], 1) = "987654321.5"; }},
        {"a field added beside them", "decimals", "utf-8",
         [](auto& l) { l.AddField("EXTRA", gisFieldTypeString, 4, 0); },
         [](Rows& r) {
             for (auto& row : r)
                 row.insert(row.begin() + 3, "''");
         }},
        // Text in the page the files declare (a language byte of CP1252; a
        // UTF-8 ".cpg" from GDAL): an export keeps the source's page.
        {"text in CP1252", "text1252", "cp1252", [](auto& l) { Rename(l, 3, "Ação"); },
         [](Rows& r) { Value(r[2], 0) = "'Ação'"; }},
        {"text in UTF-8", "ogr-utf8", "utf-8", [](auto& l) { Rename(l, 2, "Ω ∑"); },
         [](Rows& r) { Value(r[1], 0) = "'Ω ∑'"; }},
        // A set named in upper case is opened and saved under its names.
        {"a set named in upper case", "upper", "utf-8", [](auto& l) { Rename(l, 1, "u"); },
         [](Rows& r) { Value(r[0], 0) = "'u'"; }},
        // A row flagged deleted stays flagged, wherever it moves.
        {"another row than the deleted one", "deleted", "utf-8", [](auto& l) { Rename(l, 3, "e"); },
         [](Rows& r) { Value(r[2], 0) = "'e'"; }},
        {"the deleted row itself", "deleted", "utf-8", [](auto& l) { Rename(l, 2, "e"); },
         [](Rows& r) { Value(r[1], 0) = "'e'"; }},
        {"a shape before the deleted row removed", "deleted", "utf-8",
         [](auto& l) { l.GetShape(1)->MakeEditable()->Delete(); }, [](Rows& r) { r.erase(r.begin()); }},
        // 3D and measured records keep their type and values; an edited
        // geometry keeps those of the vertices it still has.
        {"an attribute of a 3D line", "polylinez", "utf-8", [](auto& l) { Rename(l, 1, "e"); },
         [](Rows& r) { Value(r[0], 0) = "'e'"; }},
        {"a vertex of a 3D line moved", "polylinez", "utf-8",
         [](auto& l) { l.GetShape(1)->MakeEditable()->SetPoint(0, 1, GisPoint(1.5, 1.25)); },
         [](Rows& r) {
             Points(r[0]) = "0.0,0.0;1.5,1.25;2.0,0.0";
             Z(r[0]) = "[1.5, 0.0, 3.5]";
             M(r[0]) = "[10.0, None, None]";
         }},
        {"a vertex added to a 3D line", "polylinez", "utf-8",
         [](auto& l) { l.GetShape(2)->MakeEditable()->AddPoint(GisPoint(9, 9)); },
         [](Rows& r) {
             Points(r[1]) += ";9.0,9.0";
             Z(r[1]) = "[-1.0, -2.0, 100.0, 200.0, 0.0]";
             M(r[1]) = "[0.0, 1.0, 2.0, 3.0, None]";
         }},
        {"a 3D line created", "polylinez", "utf-8",
         [](auto& l) {
             TGIS_Shape* s = l.CreateShape(gisShapeTypeArc);
             s->AddPart();
             s->AddPoint(GisPoint(0, 0));
             s->AddPoint(GisPoint(5, 5));
             s->SetField("NAME", std::string("new"));
         },
         [](Rows& r) {
             r.push_back({" ", "'new'", "0", "0.0,0.0;5.0,5.0", "[0.0, 0.0]", "[None, None]"});
         }},
        {"an attribute of a measured point", "pointm", "utf-8", [](auto& l) { Rename(l, 3, "e"); },
         [](Rows& r) { Value(r[2], 0) = "'e'"; }},
        {"a measured point moved", "pointm", "utf-8",
         // A point takes its new position from AddPoint.
         [](auto& l) { l.GetShape(1)->MakeEditable()->AddPoint(GisPoint(1.5, 2)); },
         [](Rows& r) {
             Points(r[0]) = "1.5,2.0";
             M(r[0]) = "[None]";
         }},
    };
    return cases;
}

TEST(LayerShpOtherWriters, EveryValueAndVertexNotEditedReadsBackIdentical)
{
    TempDir dir;
    struct Save {
        const Case* c;
        bool inPlace;
        std::string stem, shp, saved, trace;
    };
    std::vector<Save> runs;
    std::vector<std::pair<std::string, std::string>> made;
    for (const Case& c : Cases())
        for (const bool inPlace : {true, false}) {
            const std::string stem = "f" + std::to_string(runs.size() + 1);
            runs.push_back({&c, inPlace, stem, {}, {}, std::string(c.what) + (inPlace ? ", in place" : ", exported")});
            made.emplace_back(c.fixture, stem);
        }
    const std::vector<std::string> shp = WriteFixtures(dir, made);
    std::vector<std::string> encodings;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].shp = shp[i];
        runs[i].saved = runs[i].inPlace ? shp[i] : dir.file(runs[i].stem + "_out.shp");
        encodings.push_back(runs[i].c->encoding);
    }
    const std::vector<Dump> before = ReadBack(dir, encodings, shp);
    std::vector<std::string> saved;
    for (const Save& r : runs) {
        SCOPED_TRACE(r.trace);
        TGIS_LayerSHP layer;
        layer.Path = r.shp;
        layer.Open();
        r.c->edit(layer);
        if (r.inPlace) {
            ASSERT_TRUE(layer.IsModified());
            layer.SaveData();
        } else {
            TGIS_LayerSHP target;
            target.Path = r.saved;
            target.ImportLayer(&layer, GisMaxExtent(), false, {}, gisShapeTypeNone);
        }
        saved.push_back(r.saved);
    }
    const std::vector<Dump> after = ReadBack(dir, encodings, saved);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Save& r = runs[i];
        SCOPED_TRACE(r.trace);
        ASSERT_FALSE(before[i].rows.empty());
        Rows expected = before[i].rows;
        r.c->expect(expected);
        EXPECT_EQ(after[i].heading, before[i].heading);
        EXPECT_EQ(after[i].rows, expected);
        ExpectTableEndMark(r.saved);
        const std::string what = r.c->fixture;
        if (what == "upper") {
            // The set keeps its names; no second set in lower case.
            for (const char* ext : {".shp", ".shx", ".dbf"})
                EXPECT_FALSE(fs::exists(dir.file(r.stem + ext))) << ext;
            for (const char* ext : {".SHP", ".SHX", ".DBF"})
                EXPECT_TRUE(fs::exists(dir.file(r.stem + ext))) << ext;
        }
        if (!r.inPlace && (what == "text1252" || what == "ogr-utf8")) {
            // The new set declares its page: a ".cpg", and the language
            // byte where one exists.
            EXPECT_EQ(ReadFile(dir.file(r.stem + "_out.cpg")), what == "text1252" ? "1252" : "UTF-8");
            EXPECT_EQ(static_cast<unsigned char>(ReadFile(dir.file(r.stem + "_out.dbf"))[29]),
                      what == "text1252" ? 0x57 : 0);
            // And the coordinate system of the set it was made from, where
            // that set names one (GDAL's does, pyshp's not).
            EXPECT_EQ(fs::exists(dir.file(r.stem + "_out.prj")), what == "ogr-utf8");
            if (what == "ogr-utf8") {
                EXPECT_EQ(ReadFile(dir.file(r.stem + "_out.prj")), ReadFile(dir.file(r.stem + ".prj")));
            }
        }
    }
}

// GDAL, reading what was saved, sees the same kind of geometry as in the
// file the save started from.
TEST(LayerShpOtherWriters, GdalSeesThe3DAndMeasuredTypesKept)
{
    TempDir dir;
    for (const char* fixture : {"polylinez", "pointm"}) {
        SCOPED_TRACE(fixture);
        const std::string shp = WriteFixture(dir, fixture, fixture);
        std::string before, after, err;
        ASSERT_EQ(testsupport::Run("ogrinfo -ro -so -al " + ShellQuote(shp) + " | grep '^Geometry:'", &before, &err), 0)
            << err;
        {
            TGIS_LayerSHP layer;
            layer.Path = shp;
            layer.Open();
            Rename(layer, 1, "e");
            layer.SaveData();
        }
        ASSERT_EQ(testsupport::Run("ogrinfo -ro -so -al " + ShellQuote(shp) + " | grep '^Geometry:'", &after, &err), 0)
            << err;
        EXPECT_EQ(after, before);
        EXPECT_NE(before.find("Measured"), std::string::npos) << before;
    }
}

// An export into a set built for a plain type writes plain records: the
// vertices of the 3D source, without their Z and M.
TEST(LayerShpOtherWriters, AnExportIntoASetBuiltPlainIsPlain)
{
    TempDir dir;
    const std::string shp = WriteFixture(dir, "polylinez", "z");
    TGIS_LayerSHP source;
    source.Path = shp;
    source.Open();
    TGIS_LayerSHP target;
    target.Build(dir.file("plain.shp"), source.Extent, gisShapeTypeArc);
    target.ImportLayer(&source, GisMaxExtent(), false, {}, gisShapeTypeNone);
    Dump before = ReadBack(dir, "utf-8", {shp}).front();
    const Dump after = ReadBack(dir, "utf-8", {dir.file("plain.shp")}).front();
    EXPECT_EQ(after.heading, "3");
    for (auto& row : before.rows) {
        Z(row) = "[]";
        M(row) = "[]";
    }
    EXPECT_EQ(after.rows, before.rows);
}

// An export whose target cannot hold a character of the source's text (the
// caller chose the page) fails naming the field and the record, and leaves
// no files of the target.
TEST(LayerShpOtherWriters, TextTheTargetsPageCannotHoldFailsTheExport)
{
    TempDir dir;
    const std::string shp = WriteFixture(dir, "ogr-utf8", "u");
    TGIS_LayerSHP layer;
    layer.Path = shp;
    layer.Open();
    TGIS_LayerSHP target;
    target.Path = dir.file("out.shp");
    target.CodePage = 1250;
    try {
        target.ImportLayer(&layer, GisMaxExtent(), false, {}, gisShapeTypeNone);
        ADD_FAILURE() << "exported";
    } catch (const EGIS_Exception& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("0011", 0), 0u) << message;
        EXPECT_NE(message.find("\"NAME\" in record 1"), std::string::npos) << message;
        EXPECT_NE(message.find("windows-1250"), std::string::npos) << message;
    }
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
        EXPECT_FALSE(fs::exists(dir.file(std::string("out") + ext))) << ext;
    // Saving the source in place writes the edit in its own page.
    Rename(layer, 1, "Ω");
    layer.SaveData();
    EXPECT_EQ(ReadBack(dir, "utf-8", {shp}).front().rows.at(0).at(1), "'Ω'");
}

} // namespace
