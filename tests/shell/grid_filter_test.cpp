// The filter builder's tree as kernel query text: the rows the dataset keeps
// equal sqlite3's WHERE on the same table, for nested AND/OR groups,
// apostrophes, LIKE, NOT LIKE, BETWEEN and IN; where the kernel's rules
// differ from SQLite's (letter case of LIKE, Polish letters) the oracle
// applies the kernel's rule and the case says so. Saved filters reopen as
// they were built; broken files are refused with the reason.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/grid_filter.h"
#include "support/test_support.h"
#include "vector/layer_dataset.h"
#include "vector/layer_shp.h"

namespace {

// The argument is a path without extension, so the writer's files and the .cpg share one base
// name. The table is stored as cp1250 and the .cpg names that code page, which lets the layer read
// the Polish letters. Zgierz has a blank UDZ and O'Brien a blank LUD, while O'Brien and o'brien
// differ only in case; the cases rely on these rows. Row order counts too, because kept names are
// compared as one joined string.
const char* kFixture = R"PY(
import sys, shapefile, datetime
path = sys.argv[1]
w = shapefile.Writer(path, shapeType=shapefile.POINT, encoding='cp1250')
w.field('NAZWA', 'C', 30)
w.field('WOJ', 'C', 20)
w.field('LUD', 'N', 10, 0)
w.field('UDZ', 'N', 10, 3)
rows = [
    ("Łódź", "łódzkie", 670000, 1.5),
    ("Zgierz", "łódzkie", 55000, None),
    ("O'Brien", "mazowieckie", None, -2.25),
    ("Warszawa", "mazowieckie", 1860000, 10.126),
    ("Radom", "mazowieckie", 200000, 0.5),
    ("Żabno", "Małopolskie", 4000, 0.001),
    ("Kraków", "Małopolskie", 800000, 3.0),
    ("o'brien", "MAZOWIECKIE", 1, 0.0),
]
for i, r in enumerate(rows):
    w.point(float(i), float(i))
    w.record(*r)
w.close()
open(path + '.cpg', 'w').write('1250')
)PY";

// Each WHERE clause on its own line; the answer is the names kept, in order.
// KUPPER is the kernel's upper-casing (Unicode-aware) and PL its order of texts.
const char* kOracle = R"PY(
import sys, sqlite3, dbfread
path, wheres = sys.argv[1], sys.argv[2]
db = sqlite3.connect(':memory:')
db.create_function('KUPPER', 1, lambda s: None if s is None else s.upper())
ALPHABET = 'aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż'
def key(s):
    return [ALPHABET.index(c) if c in ALPHABET else 1000 + ord(c) for c in s.lower()]
def pl(a, b):
    return (key(a) > key(b)) - (key(a) < key(b))
db.create_collation('PL', pl)
db.execute('CREATE TABLE t (n INTEGER, NAZWA TEXT, WOJ TEXT, LUD INTEGER, UDZ REAL)')
for i, r in enumerate(dbfread.DBF(path + '.dbf', encoding='cp1250')):
    db.execute('INSERT INTO t VALUES (?,?,?,?,?)', (i, r['NAZWA'], r['WOJ'], r['LUD'], r['UDZ']))
for where in open(wheres, encoding='utf-8').read().splitlines():
    print('|'.join(r[0] for r in db.execute('SELECT NAZWA FROM t WHERE ' + where + ' ORDER BY n')))
)PY";

// One filter written twice: the tree goes to the dataset as query text, the clause goes to SQLite,
// and both must keep the same names in the same order.
struct FilterCase {
    std::string name;
    TFilterNode tree;
    // Must stay on a single line: the oracle reads one clause per line, so a line break would
    // split it and shift the answers that follow.
    std::string where; // sqlite's
};

// Each case has to keep at least one row, which the test checks, and the first case is used again
// by its index under the selection rule.
std::vector<FilterCase> Cases()
{
    using O = TFilterOperator;
    // In "or of ands" the first group keeps O'Brien (UDZ -2.25) and the second keeps Zgierz (LUD
    // 55000) and Żabno (4000), so the answer is Zgierz|O'Brien|Żabno. Without the groups, and with
    // OR binding tighter, no row would pass. The clause for IN has no KUPPER, so its answer leaves
    // out o'brien, while the first case keeps both spellings.
    return {
        {"apostrophe; texts compare without case (the kernel's rule)",
         FilterGroup(false, {FilterCondition("NAZWA", O::Eq, {Variant("O'Brien")})}),
         "KUPPER(NAZWA) = KUPPER('O''Brien')"},
        {"and of or: the groups keep their meaning although OR binds tighter",
         FilterGroup(false, {FilterCondition("LUD", O::Gt, {Variant(100000)}),
                             FilterGroup(true, {FilterCondition("WOJ", O::Eq, {Variant("łódzkie")}),
                                                FilterCondition("UDZ", O::Ge, {Variant(3.0)})})}),
         "LUD > 100000 AND (WOJ = 'łódzkie' OR UDZ >= 3.0)"},
        {"or of ands",
         FilterGroup(true, {FilterGroup(false, {FilterCondition("WOJ", O::Eq, {Variant("mazowieckie")}),
                                                FilterCondition("UDZ", O::Lt, {Variant(0)})}),
                            FilterGroup(false, {FilterCondition("WOJ", O::Ne, {Variant("mazowieckie")}),
                                                FilterCondition("LUD", O::Le, {Variant(55000)})})}),
         "(KUPPER(WOJ) = 'MAZOWIECKIE' AND UDZ < 0) OR (KUPPER(WOJ) <> 'MAZOWIECKIE' AND LUD <= 55000)"},
        {"between", FilterGroup(false, {FilterCondition("UDZ", O::Between, {Variant(0.5), Variant(3.0)})}),
         "UDZ BETWEEN 0.5 AND 3.0"},
        {"a blank is less than nothing",
         FilterGroup(true, {FilterCondition("LUD", O::Lt, {Variant(100000)}),
                            FilterCondition("UDZ", O::Le, {Variant(-3.0)})}),
         "LUD < 100000 OR UDZ <= -3.0"},
        {"in",
         FilterGroup(false,
                     {FilterCondition("NAZWA", O::In, {Variant("Radom"), Variant("Żabno"), Variant("O'Brien")})}),
         "NAZWA IN ('Radom', 'Żabno', 'O''Brien')"},
        {"like ignores case, Polish letters too (the kernel's rule)",
         FilterGroup(false, {FilterCondition("NAZWA", O::Like, {Variant("ł%")})}), "KUPPER(NAZWA) LIKE KUPPER('ł%')"},
        {"like with an apostrophe and one character",
         FilterGroup(false, {FilterCondition("NAZWA", O::Like, {Variant("o'b_ien")})}),
         "KUPPER(NAZWA) LIKE KUPPER('o''b_ien')"},
        {"not like",
         FilterGroup(false, {FilterCondition("WOJ", O::NotLike, {Variant("MAZ%")}),
                             FilterCondition("LUD", O::Gt, {Variant(0)})}),
         "NOT (KUPPER(WOJ) LIKE 'MAZ%') AND LUD > 0"},
        {"texts order by the Polish alphabet without case (the kernel's rule)",
         FilterGroup(false, {FilterCondition("WOJ", O::Lt, {Variant("mazowieckie")})}),
         "WOJ < 'mazowieckie' COLLATE PL"},
    };
}

TEST(GridFilter, RowsEqualSqliteWhere)
{
    // Declared before the layer and the dataset, so it is destroyed after them.
    testsupport::TempDir dir;
    // No extension here: the oracle adds .dbf and the layer .shp to the same base.
    const std::string base = dir.file("miasta");
    testsupport::RunPythonIn(dir, kFixture, {base});
    const auto cases = Cases();
    std::string wheres;
    for (const auto& c : cases)
        wheres += c.where + "\n";
    testsupport::WriteFile(dir.file("wheres.txt"), wheres);
    // One Python run answers all the clauses, so the answers match the cases by position alone.
    const std::string out = testsupport::RunPythonIn(dir, kOracle, {base, dir.file("wheres.txt")});
    std::vector<std::string> expected;
    std::istringstream lines(out);
    // A clause that keeps nothing still prints an empty line, so the positions hold.
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);
    // Stops the test here if the oracle gave fewer or more lines, since the loop below indexes
    // both lists with the same i.
    ASSERT_EQ(expected.size(), cases.size());

    TGIS_LayerSHP layer;
    layer.Path = base + ".shp";
    layer.Open();
    TGIS_DataSet ds;
    ds.OpenLayer(&layer, GisMaxExtent(), "");
    // The dataset stays open through all the cases; each turn replaces the filter of the one
    // before.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string query = FilterQueryText(cases[i].tree);
        ds.SetFilter(query);
        ds.SetFiltered(true);
        std::string names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names += (names.empty() ? "" : "|") + ds.GetFieldValue("NAZWA").AsString();
        EXPECT_EQ(names, expected[i]) << query;
        // Two empty answers would also be equal, so a case that keeps no row proves nothing and
        // fails here.
        EXPECT_FALSE(expected[i].empty());

        // Saved and opened again: the same tree, the same rows.
        const TFilterNode back = FilterFromXml(FilterToXml(cases[i].tree), {"NAZWA", "WOJ", "LUD", "UDZ"});
        EXPECT_TRUE(back == cases[i].tree);
        // Equal text on the same dataset means equal rows, so the rows need no second walk.
        EXPECT_EQ(FilterQueryText(back), query);
    }
    // Within the selection rule, as the data window applies it.
    ds.OpenLayer(&layer, GisMaxExtent(), "GIS_SELECTED=True");
    // Set again after the reopening. On its own this filter keeps O'Brien and o'brien; with no
    // shape selected the count must drop to zero, which shows that the filter narrows the rule and
    // does not replace it.
    ds.SetFilter(FilterQueryText(cases[0].tree));
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(GridFilter, BrokenFilesAreRefusedWithTheReason)
{
    // The columns a saved filter may name; BRAK is not among them.
    const std::vector<std::string> columns = {"NAZWA", "LUD"};
    // Left open on purpose: each case adds its group and the closing tag. A group without an
    // operator is accepted, as the last check shows, so the cases with a bare Group are refused
    // for their condition.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GevraFilter version=\"1\">";
    const struct {
        std::string bytes;
        // A fragment the error message must contain, so rewording a message can break this test.
        // BETWEEN with one value, for example, must be refused for its number of values.
        std::string reason;
    } cases[] = {
        {"not xml at all <", "nie jest plikiem filtra"},
        {"<?xml version=\"1.0\"?><Other/>", "GevraFilter"},
        {"<GevraFilter version=\"7\"/>", "wersja"},
        {head + "<Group operator=\"AND\"><Condition column=\"BRAK\" operator=\"=\"><Value>1</Value></Condition>"
                "</Group></GevraFilter>",
         "BRAK"},
        {head + "<Group operator=\"AND\"><Condition column=\"LUD\" operator=\"~\"><Value>1</Value></Condition>"
                "</Group></GevraFilter>",
         "~"},
        {head + "<Group operator=\"XOR\"/></GevraFilter>", "XOR"},
        {head + "<Group><Condition column=\"LUD\" operator=\"BETWEEN\"><Value type=\"Integer\">1</Value>"
                "</Condition></Group></GevraFilter>",
         "liczbę wartości"},
        {head + "<Group><Condition column=\"LUD\" operator=\"=\"><Value type=\"Integer\">x1</Value>"
                "</Condition></Group></GevraFilter>",
         "x1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            FilterFromXml(c.bytes, columns);
            // Reached only when nothing was thrown; it records the failure and the loop goes on to
            // the next case.
            ADD_FAILURE() << "accepted";
        } catch (const EFilterError& e) {
            // Only EFilterError counts as a refusal; an exception of another type leaves the loop
            // and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Column names compare without regard to case.
    EXPECT_NO_THROW(FilterFromXml(head + "<Group><Condition column=\"nazwa\" operator=\"like\"><Value>a%</Value>"
                                         "</Condition></Group></GevraFilter>",
                                  columns));
}

} // namespace
