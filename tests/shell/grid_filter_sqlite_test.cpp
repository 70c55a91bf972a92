// The data window's filter against SQLite on the same rows: negative bounds
// of BETWEEN and IN, LIKE with empty and space-only patterns and values,
// tiny and huge numbers (a layer keeps an empty text as no value, which
// the filter takes as the empty text). Each tree goes through the grid's filter (its query
// text over a layer dataset, as the window applies it) and, as a WHERE
// clause, through sqlite3; the rows kept must be the same. A filter saved to
// its file and read back keeps every value, space-only texts included.
// The rows saved as a shapefile keep the same rows on the filter's fast
// path (stored values read by record) and on its plain one. A blank number
// (NULL to SQLite) passes no comparison but "<>": a blank differs from every
// number, as the kernel's language has it, so "<>" keeps it.
#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <sstream>

#include "shell/grid_filter.h"
#include "support/test_support.h"
#include "vector/layer_dataset.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

struct Row {
    int n;
    int i;
    double f;
    const char* t;
    std::optional<int> b; // none: blank
};

constexpr std::nullopt_t kBlank = std::nullopt;

const Row kRows[] = {
    {0, -3, 0.0, "", 2},         {1, -2, 1e-20, " ", kBlank},  {2, -1, 2e-20, "   ", 0},
    {3, 0, 5e-21, "a", -1},      {4, 1, -1e-20, "A b", kBlank}, {5, 2, 1e300, " x", 5},
    {6, 3, -1e300, "x ", 2},     {7, -5, 3.5, "Zz", kBlank},    {8, 7, -2.0, "", 1},
    {9, -1, 1.5e-7, "%", 0},     {10, 4, -1.5e-7, "b", kBlank}, {11, -4, 0.25, "  a", 3},
};

// The rows in a table whose texts compare without regard to ASCII case, as
// the kernel's do; each WHERE clause on its own line, the answer the row
// numbers kept.
const char* kOracle = R"PY(
import sys, sqlite3
rows, wheres = sys.argv[1], sys.argv[2]
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE t (n INTEGER, I INTEGER, F REAL, T TEXT COLLATE NOCASE, B INTEGER)')
for line in open(rows, encoding='utf-8').read().split('\n')[:-1]:
    n, i, f, t, b = line.split('\t')
    db.execute('INSERT INTO t VALUES (?,?,?,?,?)', (int(n), int(i), float(f), t, int(b) if b else None))
for where in open(wheres, encoding='utf-8').read().splitlines():
    print(','.join(str(r[0]) for r in db.execute('SELECT n FROM t WHERE ' + where + ' ORDER BY n')))
)PY";

struct Case {
    TFilterNode tree;
    std::string where;
};

std::vector<Case> Cases()
{
    using O = TFilterOperator;
    const auto one = [](TFilterNode c) { return FilterGroup(false, {std::move(c)}); };
    return {
        {one(FilterCondition("I", O::Between, {Variant(-3), Variant(-1)})), "I BETWEEN -3 AND -1"},
        {one(FilterCondition("I", O::In, {Variant(-1), Variant(2)})), "I IN (-1, 2)"},
        {one(FilterCondition("I", O::In, {Variant(-5), Variant(-4), Variant(0)})), "I IN (-5, -4, 0)"},
        {one(FilterCondition("I", O::Lt, {Variant(-1)})), "I < -1"},
        {one(FilterCondition("I", O::Ge, {Variant(-2)})), "I >= -2"},
        {one(FilterCondition("F", O::Between, {Variant(-1e301), Variant(-1.0)})), "F BETWEEN -1e301 AND -1.0"},
        {one(FilterCondition("F", O::Between, {Variant(-2.5), Variant(-0.5)})), "F BETWEEN -2.5 AND -0.5"},
        {one(FilterCondition("F", O::In, {Variant(-2.0), Variant(0.25)})), "F IN (-2.0, 0.25)"},
        {one(FilterCondition("F", O::Ge, {Variant(1e-20)})), "F >= 1e-20"},
        {one(FilterCondition("F", O::Eq, {Variant(1e-20)})), "F = 1e-20"},
        {one(FilterCondition("F", O::Lt, {Variant(-5e-21)})), "F < -5e-21"},
        {one(FilterCondition("F", O::Between, {Variant(5e-21), Variant(1.5e-20)})), "F BETWEEN 5e-21 AND 1.5e-20"},
        {one(FilterCondition("F", O::Gt, {Variant(1e-7)})), "F > 1e-7"},
        {one(FilterCondition("F", O::Gt, {Variant(1e299)})), "F > 1e299"},
        {one(FilterCondition("F", O::Le, {Variant(-1e300)})), "F <= -1e300"},
        {one(FilterCondition("T", O::Like, {Variant("")})), "T LIKE ''"},
        {one(FilterCondition("T", O::Like, {Variant("%")})), "T LIKE '%'"},
        {one(FilterCondition("T", O::NotLike, {Variant("")})), "T NOT LIKE ''"},
        {one(FilterCondition("T", O::Like, {Variant(" %")})), "T LIKE ' %'"},
        {one(FilterCondition("T", O::Like, {Variant("% ")})), "T LIKE '% '"},
        {one(FilterCondition("T", O::Eq, {Variant("   ")})), "T = '   '"},
        {one(FilterCondition("T", O::Eq, {Variant("")})), "T = ''"},
        {one(FilterCondition("T", O::Ne, {Variant("")})), "T <> ''"},
        {one(FilterCondition("T", O::In, {Variant(""), Variant(" ")})), "T IN ('', ' ')"},
        {one(FilterCondition("B", O::Lt, {Variant(2)})), "B < 2"},
        {one(FilterCondition("B", O::Le, {Variant(2)})), "B <= 2"},
        {one(FilterCondition("B", O::Le, {Variant(-1)})), "B <= -1"},
        {one(FilterCondition("B", O::Gt, {Variant(0)})), "B > 0"},
        {one(FilterCondition("B", O::Ge, {Variant(0)})), "B >= 0"},
        {one(FilterCondition("B", O::Eq, {Variant(2)})), "B = 2"},
        {one(FilterCondition("B", O::Ne, {Variant(2)})), "(B <> 2 OR B IS NULL)"},
        {one(FilterCondition("B", O::Between, {Variant(0), Variant(2)})), "B BETWEEN 0 AND 2"},
        {one(FilterCondition("B", O::In, {Variant(-1), Variant(5)})), "B IN (-1, 5)"},
        {FilterGroup(true, {FilterCondition("B", O::Le, {Variant(0)}), FilterCondition("B", O::Gt, {Variant(2)})}),
         "B <= 0 OR B > 2"},
        {FilterGroup(true, {FilterCondition("I", O::Between, {Variant(-3), Variant(-1)}),
                            FilterCondition("T", O::Like, {Variant("")})}),
         "I BETWEEN -3 AND -1 OR T LIKE ''"},
        {FilterGroup(false, {FilterCondition("I", O::In, {Variant(-1), Variant(-2)}),
                             FilterCondition("F", O::Gt, {Variant(-1e-30)})}),
         "I IN (-1, -2) AND F > -1e-30"},
    };
}

std::string Exact(double d)
{
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

TEST(GridFilterSqlite, NegativesLikeAndTinyNumbersKeepTheRowsSqliteKeeps)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("N", gisFieldTypeNumber, 10, 0);
    layer.AddField("I", gisFieldTypeNumber, 10, 0);
    layer.AddField("F", gisFieldTypeFloat, 24, 0);
    layer.AddField("T", gisFieldTypeString, 10, 0);
    layer.AddField("B", gisFieldTypeNumber, 10, 0);
    for (const Row& r : kRows) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
        s->AddPart();
        s->AddPoint(GisPoint(r.n, r.n));
        s->SetField("N", r.n);
        s->SetField("I", r.i);
        s->SetField("F", r.f);
        s->SetField("T", std::string(r.t));
        s->SetField("B", r.b ? Variant(*r.b) : Variant::Null());
    }

    const auto cases = Cases();
    testsupport::TempDir dir;
    std::string wheres;
    for (const auto& c : cases)
        wheres += c.where + "\n";
    testsupport::WriteFile(dir.file("wheres.txt"), wheres);
    testsupport::WriteFile(dir.file("oracle.py"), kOracle);
    // What SQLite keeps of the rows, their texts cut of trailing blanks or
    // not: one line of row numbers per case.
    const auto oracle = [&](bool trimmed) {
        std::string rows;
        for (const Row& r : kRows) {
            std::string t = r.t;
            while (trimmed && !t.empty() && t.back() == ' ')
                t.pop_back();
            rows += std::to_string(r.n) + "\t" + std::to_string(r.i) + "\t" + Exact(r.f) + "\t" + t + "\t" +
                    (r.b ? std::to_string(*r.b) : std::string()) + "\n";
        }
        testsupport::WriteFile(dir.file("rows.txt"), rows);
        std::string out, err;
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("oracle.py") + " " + dir.file("rows.txt") +
                                       " " + dir.file("wheres.txt"),
                                   &out, &err),
                  0)
            << err;
        std::vector<std::string> kept;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            kept.push_back(line);
        return kept;
    };
    const std::vector<std::string> expected = oracle(false);
    ASSERT_EQ(expected.size(), cases.size());

    TGIS_DataSet ds;
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    ASSERT_EQ(ds.RecordCount(), static_cast<int>(std::size(kRows)));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].where);
        const std::string query = FilterQueryText(cases[i].tree);
        ds.SetFilter(query);
        ds.SetFiltered(true);
        std::string kept;
        for (ds.First(); !ds.Eof(); ds.Next())
            kept += (kept.empty() ? "" : ",") + ds.GetFieldValue("N").AsString();
        EXPECT_EQ(kept, expected[i]) << query;

        // Saved and opened again: the same tree, space-only texts too.
        const TFilterNode back = FilterFromXml(FilterToXml(cases[i].tree), {"N", "I", "F", "T", "B"});
        EXPECT_TRUE(back == cases[i].tree) << FilterToXml(cases[i].tree);
    }

    // The same rows in a shapefile, filtered on each record's stored values
    // (the fast path) and by the layer's walk (the plain one): both keep
    // the rows SQLite keeps of the texts as the table holds them, without
    // their trailing blanks.
    {
        TGIS_LayerSHP target;
        target.Path = dir.file("rows.shp");
        target.ImportLayer(&layer, GisMaxExtent(), false, {}, gisShapeTypeNone);
    }
    const std::vector<std::string> stored = oracle(true);
    ASSERT_EQ(stored.size(), cases.size());
    TGIS_LayerSHP shp;
    shp.Path = dir.file("rows.shp");
    shp.Open();
    TGIS_DataSet fast, plain;
    plain.UseRecordFilter = false;
    for (TGIS_DataSet* d : {&fast, &plain})
        d->OpenLayer(&shp, GisMaxExtent(), "");
    ASSERT_EQ(shp.PlainWalkRecordCount(), static_cast<int>(std::size(kRows))) << "the fast path applies";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].where);
        for (TGIS_DataSet* d : {&fast, &plain}) {
            d->SetFilter(FilterQueryText(cases[i].tree));
            d->SetFiltered(true);
            std::string kept;
            for (d->First(); !d->Eof(); d->Next())
                kept += (kept.empty() ? "" : ",") + d->GetFieldValue("N").AsString();
            EXPECT_EQ(kept, stored[i]) << (d == &fast ? "fast" : "plain");
        }
    }
}

} // namespace
