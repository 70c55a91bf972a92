// The layer dataset over a shapefile written by pyshp with Polish names in
// CP1250: rows, types and values against dbfread, areas against OGR, lengths
// against shapely, and the cursor, locate, lookup, edit and filter rules.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QAbstractItemModelTester>

#include <map>
#include <sstream>

#include "kernel/gis_exception.h"
#include "support/test_support.h"
#include "vector/layer_dataset.h"
#include "vector/layer_dataset_model.h"
#include "vector/layer_shp.h"
#include "vector/shape.h"

namespace {

// Record i, counted from 0, becomes uid i + 1 with POP 1000 * (i + 1) and SHARE i / 7 kept to
// three decimals; record 3 (Wrocław, uid 4) has no SHARE. The shapes stand on a grid four wide
// with a step of 10, as clockwise trapezoids s high with sides s and 1.5 * s, s running 1, 2, 3,
// so their areas are 1.25, 5 and 11.25. The counts and uids expected in the tests below follow
// from these numbers, so a change here moves them.
const char* kFixture = R"PY(
import sys, shapefile, datetime
path = sys.argv[1]
w = shapefile.Writer(path, shapeType=shapefile.POLYGON, encoding='cp1250')
w.field('NAME', 'C', 20)
w.field('POP', 'N', 10, 0)
w.field('SHARE', 'N', 8, 3)
w.field('FOUNDED', 'D')
w.field('CAPITAL', 'L')
names = ['Warszawa', 'Kraków', 'Łódź', 'Wrocław', 'Poznań', 'Gdańsk', 'Szczecin', 'Bydgoszcz', 'Lublin',
         'Białystok', 'Katowice', 'Gdynia']
for i, n in enumerate(names):
    x, y = (i % 4) * 10.0, (i // 4) * 10.0
    s = 1 + i % 3
    ring = [[x, y], [x, y + s], [x + s * 1.5, y + s], [x + s, y], [x, y]]
    w.poly([ring])
    w.record(n, 1000 * (i + 1), None if i == 3 else i / 7.0, datetime.date(1200 + i, 1 + i % 12, 1 + i), i == 0)
w.close()
open(path + '.cpg', 'w').write('1250')
)PY";

// Prints one tagged line per fact: R for a table row with its cells split by '|', L for a length,
// A for an area, E for a record in the box. Dates go out as whole days from 1899-12-30, the form
// AsDate is compared in. The box test counts touching edges as inside and passes records 6 and 7.
const char* kOracle = R"PY(
import sys, subprocess, datetime, dbfread, shapefile
from shapely.geometry import shape as to_shape
path = sys.argv[1]
for r in dbfread.DBF(path + '.dbf', encoding='cp1250'):
    days = (r['FOUNDED'] - datetime.date(1899, 12, 30)).days
    print('R', r['NAME'], r['POP'], r['SHARE'], days, r['CAPITAL'], sep='|')
for s in shapefile.Reader(path).shapes():
    print('L', repr(to_shape(s.__geo_interface__).length))
out = subprocess.run(['ogrinfo', '-q', '-sql', 'SELECT OGR_GEOM_AREA AS a FROM "%s"' % path.split('/')[-1],
                      path + '.shp'], capture_output=True, text=True, check=True).stdout
for line in out.splitlines():
    if 'a (Real)' in line:
        print('A', line.split('=')[1].strip())
# the rows a box scan finds, by their record number from 1
r = shapefile.Reader(path)
for i, s in enumerate(r.shapes()):
    b = s.bbox
    if b[2] >= 5 and b[0] <= 25 and b[3] >= 5 and b[1] <= 15:
        print('E', i + 1)
)PY";

// The written shapefile and what the other readers say of it. dbf, lengths and areas run parallel,
// one entry per record in file order, while inBox holds record numbers from 1. dir must stay
// declared before base, whose initializer uses it.
struct Fixture {
    testsupport::TempDir dir;
    std::string base = dir.file("miasta");
    // The cells of a row without its R tag: NAME, POP, SHARE, days and CAPITAL at 0 to 4, as
    // Python prints them, so a missing value reads "None" and a logical one "True" or "False".
    std::vector<std::vector<std::string>> dbf;
    std::vector<double> lengths, areas;
    std::vector<int> inBox;

    Fixture()
    {
        // The first script writes the files that the second one reads, so their order matters.
        testsupport::RunPythonIn(dir, kFixture, {base});
        std::istringstream lines(testsupport::RunPythonIn(dir, kOracle, {base}));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            // Just the R lines hold a '|'. A line such as "A 11.25" stays one cell, so the
            // branches below test its first two characters and read the number from offset 2.
            for (std::string c; std::getline(cells, c, '|');)
                f.push_back(c);
            if (f[0] == "R")
                dbf.emplace_back(f.begin() + 1, f.end());
            else if (f[0].rfind("L ", 0) == 0)
                lengths.push_back(std::stod(f[0].substr(2)));
            else if (f[0].rfind("A ", 0) == 0)
                areas.push_back(std::stod(f[0].substr(2)));
            else if (f[0].rfind("E ", 0) == 0)
                inBox.push_back(std::stoi(f[0].substr(2)));
        }
    }
};

// Spells Null as Python does, so that a field can be compared with a cell of Fixture::dbf as text.
std::string Text(const Variant& v) { return v.IsNull() ? "None" : v.AsString(); }

} // namespace

TEST(LayerDataSet, RowsAndValuesAgreeWithIndependentReaders)
{
    Fixture fx;
    // Stops the test here if the readers gave another number of rows, as the loop below indexes
    // dbf by the data set's row.
    ASSERT_EQ(fx.dbf.size(), 12u);
    TGIS_LayerSHP layer;
    layer.Path = fx.base + ".shp";
    layer.Open();
    TGIS_DataSet ds;
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    ASSERT_TRUE(ds.Active());
    ASSERT_EQ(ds.RecordCount(), 12);

    // The five GIS_ fields come first, then the table's own columns in file order; types below is
    // matched to this list by index.
    const char* names[] = {"GIS_UID", "GIS_LENGTH", "GIS_AREA", "GIS_SELECTED", "GIS_HIDDEN",
                           "NAME",    "POP",        "SHARE",    "FOUNDED",      "CAPITAL"};
    const TGIS_DataSetFieldType types[] = {TGIS_DataSetFieldType::Integer,  TGIS_DataSetFieldType::Float,
                                           TGIS_DataSetFieldType::Float,    TGIS_DataSetFieldType::Boolean,
                                           TGIS_DataSetFieldType::Boolean,  TGIS_DataSetFieldType::String,
                                           TGIS_DataSetFieldType::LargeInt, TGIS_DataSetFieldType::Float,
                                           TGIS_DataSetFieldType::DateTime, TGIS_DataSetFieldType::Boolean};
    ASSERT_EQ(ds.Fields().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(ds.Fields()[i].Name, names[i]);
        EXPECT_EQ(ds.Fields()[i].Type, types[i]) << names[i];
        // GIS_UID, at index 0, is the one field not marked as required.
        EXPECT_EQ(ds.Fields()[i].Required, i != 0);
    }
    EXPECT_EQ(ds.Fields()[5].Size, 20);

    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
        SCOPED_TRACE(row);
        const auto& r = fx.dbf[static_cast<std::size_t>(row)];
        EXPECT_EQ(ds.RecNo(), row + 1);
        // The lower-case name checks that fields are found whatever the case of their letters.
        EXPECT_EQ(ds.GetFieldValue("gis_uid").AsInteger(), row + 1);
        EXPECT_EQ(ds.GetFieldValue("NAME").AsString(), r[0]);
        EXPECT_EQ(Text(ds.GetFieldValue("POP")), r[1]);
        // Record 4 was written without a SHARE and must read as Null, not as 0. For the others the
        // tolerance is half a unit of the third decimal, the last one the column stores.
        if (r[2] == "None")
            EXPECT_TRUE(ds.GetFieldValue("SHARE").IsNull());
        else
            EXPECT_NEAR(ds.GetFieldValue("SHARE").AsDouble(), std::stod(r[2]), 5e-4);
        const Variant founded = ds.GetFieldValue("FOUNDED");
        ASSERT_EQ(founded.Type(), VariantType::Date);
        // Exact equality holds because both sides are whole days, which a double represents
        // exactly. The dates lie before day zero, so the numbers are negative: 1200-01-01 is
        // -255668.
        EXPECT_EQ(founded.AsDate(), std::stod(r[3]));
        EXPECT_EQ(ds.GetFieldValue("CAPITAL").AsBoolean(), r[4] == "True");
        EXPECT_NEAR(ds.GetFieldValue("GIS_AREA").AsDouble(), fx.areas[static_cast<std::size_t>(row)], 1e-9);
        EXPECT_NEAR(ds.GetFieldValue("GIS_LENGTH").AsDouble(), fx.lengths[static_cast<std::size_t>(row)], 1e-9);
        EXPECT_FALSE(ds.GetFieldValue("GIS_SELECTED").AsBoolean());
    }
    EXPECT_EQ(row, 12);
    // Reading an unknown field throws, while SetFieldValue on one returns false and gives the
    // reason, as the next test shows.
    EXPECT_THAT([&] { ds.GetFieldValue("NO_SUCH_FIELD"); },
                testing::ThrowsMessage<EGIS_Exception>(
                    testing::StrEq("0051 Field \"NO_SUCH_FIELD\" does not exist or is marked as deleted")));

    // The rows for an extent are those a box scan of the file finds.
    TGIS_DataSet box;
    // Records 6 and 7 qualify, with boxes 10 to 14.5 by 10 to 13 and 20 to 21.5 by 10 to 11.
    // Record 5 shares their row of the grid but ends at x = 3, left of the extent.
    box.OpenLayer(&layer, GisExtent(5, 5, 25, 15), "");
    std::vector<int> uids;
    for (box.First(); !box.Eof(); box.Next())
        uids.push_back(box.CurrentUid());
    EXPECT_EQ(uids, fx.inBox);
}

TEST(LayerDataSet, CursorLocateLookupEditAndFilter)
{
    Fixture fx;
    TGIS_LayerSHP layer;
    layer.Path = fx.base + ".shp";
    layer.Open();
    TGIS_DataSet ds;

    // Open with no layer stays closed.
    ds.OpenLayer(nullptr, GisMaxExtent(), "");
    EXPECT_FALSE(ds.Active());
    // Record numbers start at 1, so 0 stands for no current row, both in a closed data set and in
    // an empty one.
    EXPECT_EQ(ds.RecNo(), 0);

    // An empty result: no rows, and the cursor answers stay consistent.
    ds.OpenLayer(&layer, GisExtent(1000, 1000, 1001, 1001), "");
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.First();
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0);
    // With no rows there is nothing to clamp to, so the number stays 0 and does not become 1.
    ds.SetRecNo(5);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.GetFieldValue("NAME").IsNull());
    EXPECT_EQ(ds.CurrentShape(), nullptr);

    ds.OpenLayer(&layer, GisMaxExtent(), "");
    // A number out of range is clamped to the nearest row: 0 gives 1 and 99 gives 12.
    ds.SetRecNo(0);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(99);
    EXPECT_EQ(ds.RecNo(), 12);
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 11);
    ds.Last();
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    // Insert and Delete are refused by their return value, without an exception, and the count
    // below shows that no row came or went.
    EXPECT_FALSE(ds.Insert());
    EXPECT_FALSE(ds.Delete());
    EXPECT_EQ(ds.RecordCount(), 12);

    // Locate on GIS_UID tests only that shape, whatever the other keys.
    EXPECT_FALSE(ds.Locate("GIS_UID;NAME", {Variant(2), Variant("Warszawa")}, 0));
    // The uid picks the shape and the remaining keys must still match it: uid 2 is Kraków, so the
    // call above with Warszawa, which is uid 1, fails.
    EXPECT_TRUE(ds.Locate("GIS_UID;NAME", {Variant(2), Variant("Kraków")}, 0));
    EXPECT_EQ(ds.CurrentUid(), 2);
    // Partial and case-insensitive, Polish letters folded.
    EXPECT_TRUE(ds.Locate("NAME", {Variant("war")}, gisLocatePartialKey | gisLocateCaseInsensitive));
    EXPECT_EQ(ds.CurrentUid(), 1);
    // The same key without case folding fails, since the stored name starts with a capital W.
    EXPECT_FALSE(ds.Locate("NAME", {Variant("war")}, gisLocatePartialKey));
    EXPECT_TRUE(ds.Locate("NAME", {Variant("łÓDŹ")}, gisLocateCaseInsensitive));
    EXPECT_EQ(ds.CurrentUid(), 3);
    EXPECT_TRUE(ds.Locate("POP", {Variant(5000)}, 0));
    EXPECT_EQ(ds.CurrentUid(), 5);

    // Lookup does not move; none, one and two result fields.
    ds.SetRecNo(7);
    // A match with no result fields asked for gives the same empty answer as no match at all, so a
    // caller can't tell the two apart.
    EXPECT_TRUE(ds.Lookup("NAME", {Variant("Gdańsk")}, "").empty());
    EXPECT_TRUE(ds.Lookup("NAME", {Variant("Nowhere")}, "POP").empty());
    const std::vector<Variant> one = ds.Lookup("NAME", {Variant("Gdańsk")}, "POP");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].AsInteger(), 6000);
    // The values come back in the order the result fields are named, not in the order of the
    // columns.
    const std::vector<Variant> two = ds.Lookup("NAME", {Variant("Gdańsk")}, "POP;GIS_UID");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].AsInteger(), 6);
    // Gdańsk is row 6, so a lookup that moved the cursor would show 6 here.
    EXPECT_EQ(ds.RecNo(), 7);

    // Edit, change, cancel: values and selection come back.
    ds.SetRecNo(4);
    ds.Edit();
    EXPECT_TRUE(ds.SetFieldValue("NAME", Variant("Breslau")));
    EXPECT_TRUE(ds.SetFieldValue("GIS_SELECTED", Variant(true)));
    // Reads during an edit already see the new values, before Post or Cancel.
    EXPECT_EQ(ds.GetFieldValue("NAME").AsString(), "Breslau");
    EXPECT_TRUE(ds.GetFieldValue("GIS_SELECTED").AsBoolean());
    ds.Cancel();
    EXPECT_EQ(ds.GetFieldValue("NAME").AsString(), "Wrocław");
    EXPECT_FALSE(ds.GetFieldValue("GIS_SELECTED").AsBoolean());
    // Post keeps what was set.
    ds.Edit();
    EXPECT_TRUE(ds.SetFieldValue("POP", Variant(4242)));
    ds.Post();
    // Read through the layer and not the data set, to show that the posted value reached the
    // layer's shape.
    EXPECT_EQ(layer.GetShape(4)->GetField("POP").AsInteger(), 4242);
    // A value the layer refuses is reported and changes nothing.
    std::string reason;
    EXPECT_FALSE(ds.SetFieldValue("POP", Variant("many"), &reason));
    // The reason must quote the refused value.
    EXPECT_NE(reason.find("many"), std::string::npos) << reason;
    EXPECT_EQ(ds.GetFieldValue("POP").AsInteger(), 4242);
    // The area comes from the geometry, so it can't be set like a stored field.
    EXPECT_FALSE(ds.SetFieldValue("GIS_AREA", Variant(1.0), &reason));
    EXPECT_FALSE(ds.SetFieldValue("NOPE", Variant(1), &reason));
    EXPECT_NE(reason.find("0051"), std::string::npos);

    // The shape kept for a row owns its geometry: reading other records
    // through the layer does not change it.
    ds.SetRecNo(1);
    TGIS_Shape* kept = ds.CurrentShape();
    ASSERT_NE(kept, nullptr);
    const TGIS_Extent before = kept->GetExtent();
    // Reads another record through the same layer while kept is still held; before is a copy, so
    // it can't change along with the shape.
    layer.GetShape(12);
    EXPECT_TRUE(GisIsSameExtent(kept->GetExtent(), before));
    EXPECT_EQ(kept->Uid, 1);

    // Filtering re-reads with the query and the filter joined.
    ds.Open(&layer, GisMaxExtent(), -1, true, {}, nullptr, "POP > 3000");
    // Uids 4 to 12 pass. Uid 4 now has the posted POP of 4242, which is still above 3000.
    EXPECT_EQ(ds.RecordCount(), 9);
    ds.SetFilter("POP < 9000");
    EXPECT_EQ(ds.RecordCount(), 9) << "a filter waits for the switch";
    ds.SetFiltered(true);
    // The query and the filter together leave 4242, 5000, 6000, 7000 and 8000.
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.SetFilter("NAME = 'Warszawa'");
    // With the switch on, a new filter applies at once. Warszawa has a POP of 1000, which the
    // query rejects, so no row passes both.
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 9);

    // A limit caps the rows.
    ds.Open(&layer, GisMaxExtent(), 3, true, {}, nullptr, "");
    EXPECT_EQ(ds.RecordCount(), 3);
}

// The rows of a filter evaluated on each record's stored values (the fast
// path) are those of the layer's walk evaluating it on each shape: stored,
// virtual, missing and empty fields, scaled numbers, Null, a query joined
// with a filter and a limit; and the walk's again once a shape is edited in
// memory.
TEST(LayerDataSet, RecordFilterKeepsTheRowsOfTheWalk)
{
    testsupport::TempDir dir;
    testsupport::RunPythonIn(dir, kFixture, {dir.file("miasta")});
    // Ends the test if running the script recorded a failure, before the layer is opened on its
    // files.
    ASSERT_FALSE(::testing::Test::HasFailure());
    TGIS_LayerSHP layer;
    layer.Path = dir.file("miasta") + ".shp";
    layer.Open();
    TGIS_DataSet fast, plain;
    // plain is the reference: it evaluates filters by the layer's walk, while fast keeps the
    // default setting.
    plain.UseRecordFilter = false;
    // This open over the whole extent, with no query, must come before the cases: the assertion
    // below needs a walk that has seen all 12 records.
    fast.OpenLayer(&layer, GisMaxExtent(), "");
    ASSERT_EQ(layer.PlainWalkRecordCount(), 12) << "the walk found every record: the fast path applies";

    struct Case {
        std::string query, filter;
        int limit;
    };
    // No expected rows are listed, as the two data sets just have to agree. That covers filters
    // that can't be evaluated too, such as the unfinished "POP > " and the unknown field NOPE.
    const Case cases[] = {
        {"", "POP > 3000 AND POP <= 9000", -1},
        {"", "[NAME] LIKE 'G%' OR [NAME] LIKE '%ń%'", -1},
        {"", "([SHARE] * 1E3 < 500)", -1},
        {"", "([SHARE] = NULL)", -1},
        {"", "NOT (([SHARE] = 0) OR [SHARE] = NULL)", -1},
        {"", "[SHARE] BETWEEN (-1) AND 0.5", -1},
        {"", "GIS_UID IN (2, 5, 11) OR CAPITAL = True", -1},
        {"", "GIS_AREA > 3 AND GIS_LENGTH < 9", -1},
        {"", "GIS_SELECTED = False AND FOUNDED > 120000", -1},
        {"", "NOPE = 1", -1},
        {"", "POP > ", -1},
        {"POP > 2000", "[NAME] <> 'Gdynia'", -1},
        // Parts joined by AND, tried one by one: False, Null, other values,
        // a part that fails, a field no layer has, virtual fields.
        {"", "POP > 3000 AND [NAME] LIKE '%a%' AND [SHARE] * 1E3 < 900", -1},
        {"", "([SHARE] = NULL) AND POP > 1000", -1},
        {"", "POP AND CAPITAL", -1},
        {"", "POP > 2000 AND [NAME] + 1 > 0", -1},
        {"", "POP > 2000 AND NOPE = 1", -1},
        {"", "GIS_UID > 3 AND GIS_AREA > 3 AND NOT CAPITAL", -1},
        {"", "(POP > 3000 AND POP < 9000) AND ([SHARE] > 0.2 OR [NAME] LIKE 'K%')", -1},
        {"POP < 11000", "FOUNDED > 120000 AND [NAME] <> 'Gdynia'", 3},
        {"", "POP > 2000", 4},
    };
    // Returns the uids in cursor order, so comparing two results checks the order of the rows as
    // well as the set. It leaves the data set at its end.
    const auto rows = [](TGIS_DataSet& ds) {
        std::vector<std::int32_t> uids;
        for (ds.First(); !ds.Eof(); ds.Next())
            uids.push_back(ds.CurrentUid());
        return uids;
    };
    // The unedited pass must come first, since nothing takes the edit back.
    for (int edited = 0; edited < 2; ++edited) {
        if (edited) {
            // Edited in memory: the stored value no longer holds, and the
            // filter goes back to the walk.
            layer.GetShape(6)->MakeEditable()->SetField("POP", Variant(5));
            // -1 says that the walk's count no longer holds. Uid 6 has 6000 in the file and 5 in
            // memory, so a filter still reading stored values would keep it for "POP > 3000 AND
            // POP <= 9000" and differ from the walk.
            ASSERT_EQ(layer.PlainWalkRecordCount(), -1);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query + " | " + c.filter + " | edited " + std::to_string(edited));
            std::vector<std::int32_t> got[2];
            for (TGIS_DataSet* ds : {&fast, &plain}) {
                ds->Open(&layer, GisMaxExtent(), c.limit, true, {}, nullptr, c.query);
                ds->SetFilter(c.filter);
                ds->SetFiltered(true);
                // The comparison serves as the index: 0 for fast, 1 for plain.
                got[ds == &plain] = rows(*ds);
            }
            EXPECT_EQ(got[0], got[1]);
        }
    }
    // The cases tell rows apart: not every filter keeps all or none.
    plain.Open(&layer, GisMaxExtent(), -1, true, {}, nullptr, "[SHARE] = NULL");
    // Uid 4 is the record without a SHARE. Its POP of 4000 also passes "POP > 2000", the filter of
    // the last case.
    EXPECT_EQ(rows(plain), std::vector<std::int32_t>{4});
}

TEST(LayerDataSet, ProgressAndAbort)
{
    // An in-memory layer of 2500 points: uids 1000 and 2000 report, and an
    // abort at open keeps the rows read so far.
    TGIS_LayerVector layer;
    // The supported types are a bit set, with the type's number as the bit's position.
    layer.SupportedShapeTypes = 1u << gisShapeTypePoint;
    for (int i = 0; i < 2500; ++i) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(i, i));
    }
    TGIS_DataSet ds;
    std::vector<std::pair<int, int>> calls;
    bool abortAt1000 = true;
    // The handler captures abortAt1000 by reference, so clearing the flag further down changes
    // what it does without setting it again.
    ds.OnBusy = [&](TObject*, int pos, int end, bool& abort) {
        calls.emplace_back(pos, end);
        abort = abortAt1000 && pos == 50;
    };
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    // The shape that asks for the abort is not kept: uid 1000 reports as position 50, and uids 1
    // to 999 remain. The closing call with -1, -1 comes even after an abort.
    EXPECT_EQ(ds.RecordCount(), 999);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 100}, {50, 100}, {-1, -1}}));

    abortAt1000 = false;
    calls.clear();
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    EXPECT_EQ(ds.RecordCount(), 2500);
    // Drops the calls made while opening, so that the list checked at the end holds those of the
    // scrolling alone.
    calls.clear();
    int rows = 0;
    ds.OnBusy = [&](TObject*, int pos, int end, bool& abort) {
        calls.emplace_back(pos, end);
        abort = pos == 1000;
    };
    for (ds.First(); !ds.Eof(); ds.Next())
        ++rows;
    // Scrolling reports rows from 0, at every 500th, against the last index 2499. Rows 0 to 1000
    // are counted, so here the row that asked is included, unlike the shape that asked during the
    // open.
    EXPECT_EQ(rows, 1001) << "scrolling stops at the row that asked";
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2499}, {500, 2499}, {1000, 2499}}));
}

TEST(LayerDataSet, QtModelAdaptor)
{
    Fixture fx;
    TGIS_LayerSHP layer;
    layer.Path = fx.base + ".shp";
    layer.Open();
    TGIS_DataSet ds;
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    TGIS_DataSetModel model(&ds);
    // Stays attached to the model for the rest of the test, so the edits and the reload below are
    // checked as well; a broken model rule ends the whole program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 12);
    EXPECT_EQ(model.columnCount(), 10);
    // Model columns are the data set's fields by index, so 5 is NAME, 6 is POP and 7 is SHARE.
    // Model rows count from 0: row 2 is uid 3.
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(model.data(model.index(2, 5)).toString(), QString::fromUtf8("Łódź"));
    EXPECT_TRUE(model.data(model.index(3, 7)).isNull());
    EXPECT_TRUE(model.setData(model.index(2, 5), QString::fromUtf8("Lodz"), Qt::EditRole));
    EXPECT_EQ(model.data(model.index(2, 5)).toString(), "Lodz");
    // Text in a numeric column is refused: setData returns false, the message stays in LastError,
    // and the cell keeps its 3000.
    EXPECT_FALSE(model.setData(model.index(2, 6), QString("lots"), Qt::EditRole));
    EXPECT_FALSE(model.LastError().empty());
    EXPECT_EQ(model.data(model.index(2, 6)).toLongLong(), 3000);
    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 5)) & Qt::ItemIsEditable);
    // Read-only mode also refuses a direct call to setData, not just editing through a view that
    // respects the flags.
    EXPECT_FALSE(model.setData(model.index(2, 5), QString("x"), Qt::EditRole));
    ds.SetFilter("POP > 10000");
    ds.SetFiltered(true);
    // The filter was set on the data set and not through the model, so the model is reloaded
    // before its rows are counted. Those with 11000 and 12000 remain.
    model.Reload();
    EXPECT_EQ(model.rowCount(), 2);
}
