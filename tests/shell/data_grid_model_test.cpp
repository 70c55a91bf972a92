// The data window's grid model over a shapefile written by pyshp in CP1250:
// rows against dbfread, sort, groups and their footers against sqlite3's
// GROUP BY on the same values, the aggregate rules by column type, and the
// export walk with collapsed groups and selected rows.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <map>
#include <sstream>

#include "shell/data_grid_model.h"
#include "shell/data_grid_summaries.h"
#include "support/test_support.h"
#include "vector/layer_dataset.h"
#include "vector/layer_shp.h"

namespace {

// Seven towns in three voivodeships of 2, 2 and 3 rows. The third record has no number of people,
// date or logical value and the second no UDZIAL, so the aggregates must skip nulls. The .cpg file
// beside the shapefile names the code page of the Polish letters.
const char* kFixture = R"PY(
import sys, shapefile, datetime
path = sys.argv[1]
w = shapefile.Writer(path, shapeType=shapefile.POINT, encoding='cp1250')
w.field('NAZWA', 'C', 30)
w.field('WOJ', 'C', 20)
w.field('LUDNOSC', 'N', 10, 0)
w.field('UDZIAL', 'N', 10, 3)
w.field('ZALOZONO', 'D')
w.field('MIASTO', 'L')
rows = [
    ("Łódź", "łódzkie", 670000, 1.5, datetime.date(1423, 7, 29), True),
    ("Zgierz", "łódzkie", 55000, None, datetime.date(1420, 1, 1), True),
    ("O'Brien", "mazowieckie", None, -2.25, None, None),
    ("Warszawa", "mazowieckie", 1860000, 10.126, datetime.date(1300, 1, 1), True),
    ("Radom", "mazowieckie", 200000, 0.5, datetime.date(1364, 3, 9), True),
    ("Żabno", "Małopolskie", 4000, 0.001, datetime.date(1985, 12, 31), False),
    ("Kraków", "Małopolskie", 800000, 3.0, datetime.date(1257, 6, 5), True),
]
for i, r in enumerate(rows):
    w.point(float(i), float(i))
    w.record(*r)
w.close()
open(path + '.cpg', 'w').write('1250')
)PY";

// sqlite3's view of the same records, read by dbfread.
const char* kOracle = R"PY(
import sys, sqlite3, dbfread, datetime
path = sys.argv[1]
db = sqlite3.connect(':memory:')
# The grid's order of texts: the Polish alphabet.
ALPHABET = 'aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż'
def key(s):
    return [ALPHABET.index(c) if c in ALPHABET else 1000 + ord(c) for c in s.lower()]
db.create_collation('PL', lambda a, b: (key(a) > key(b)) - (key(a) < key(b)))
db.execute('CREATE TABLE t (n INTEGER, nazwa TEXT, woj TEXT, lud INTEGER, udz REAL, zal REAL)')
for i, r in enumerate(dbfread.DBF(path + '.dbf', encoding='cp1250')):
    zal = None if r['ZALOZONO'] is None else (r['ZALOZONO'] - datetime.date(1899, 12, 30)).days
    db.execute('INSERT INTO t VALUES (?,?,?,?,?,?)', (i, r['NAZWA'], r['WOJ'], r['LUDNOSC'], r['UDZIAL'], zal))
for row in db.execute('SELECT woj, count(*), sum(lud), avg(lud), min(udz), max(udz), sum(udz), avg(udz), '
                      'min(zal), max(zal) FROM t GROUP BY woj ORDER BY woj COLLATE PL'):
    print('G', *['' if v is None else v if isinstance(v, str) else repr(v) for v in row], sep='|')
for row in db.execute('SELECT count(*), sum(lud), sum(udz), min(zal) FROM t'):
    print('T', *['' if v is None else repr(v) for v in row], sep='|')
for row in db.execute('SELECT nazwa FROM t ORDER BY lud IS NOT NULL, lud, n'):
    print('S', row[0], sep='|')
)PY";

// Member order matters: base is built from dir, and destruction runs backwards, so the model goes
// before the data set it was given, and the data set before its layer.
struct Fixture {
    testsupport::TempDir dir;
    // A path without extension; the scripts and the constructor add .shp, .dbf and .cpg
    // themselves.
    std::string base = dir.file("miasta");
    // The oracle's lines without their leading letter. A group holds name, count, sum and average
    // of LUDNOSC, minimum, maximum, sum and average of UDZIAL, then the first and last date; total
    // holds count, both sums and the first date.
    std::vector<std::vector<std::string>> groups, total;
    std::vector<std::string> sortedByPopulation;
    TGIS_LayerSHP layer;
    TGIS_DataSet ds;
    TDataGridModel model;

    Fixture()
    {
        // The fixture script must finish first, as the oracle reads the .dbf it writes.
        testsupport::RunPythonIn(dir, kFixture, {base});
        std::istringstream lines(testsupport::RunPythonIn(dir, kOracle, {base}));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            // The added separator keeps an empty last field: getline would drop the null at the
            // end of "a|", but gives it for "a||". It also means f has at least one element, so
            // f[0] below is valid.
            std::istringstream cells(line + "|");
            for (std::string c; std::getline(cells, c, '|');)
                f.push_back(c);
            if (f[0] == "G")
                groups.emplace_back(f.begin() + 1, f.end());
            else if (f[0] == "T")
                total.emplace_back(f.begin() + 1, f.end());
            else if (f[0] == "S")
                sortedByPopulation.push_back(f[1]);
        }
        layer.Path = base + ".shp";
        layer.Open();
        ds.OpenLayer(&layer, GisMaxExtent(), "");
        std::vector<TGridColumnInfo> columns;
        for (const auto& f : ds.Fields()) {
            const int fi = layer.FindField(f.Name);
            // Fields that the layer does not know by name, such as the uid, have no field
            // description to ask, so their decimals are -1.
            columns.push_back({f.Name, f.Name, f.Type, fi >= 0 ? layer.FieldInfo(fi)->Decimal : -1});
        }
        model.SetDataSet(&ds, columns);
    }

    // The model's columns were pushed in the order of the data set's fields, so one index serves
    // for both.
    int Col(const std::string& name) const { return ds.FindField(name); }
};

// "SUMA: " and a number with two decimals and a comma, from sqlite's value.
std::string Expected(const std::string& prefix, const std::string& value, int decimals = 2)
{
    // The oracle prints a null as nothing, and such a cell has to be blank, without even the
    // prefix.
    if (value.empty())
        return {};
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    // Rounding happens here, to the given decimals: the value 8.376 becomes "8,38" once the point
    // is replaced.
    s << std::stod(value);
    std::string text = s.str();
    std::replace(text.begin(), text.end(), '.', ',');
    return prefix + text;
}

std::string Display(const QAbstractItemModel& m, const QModelIndex& i) { return m.data(i).toString().toStdString(); }

// One model goes through sorting, grouping and each kind of summary in turn, so every step starts
// from the state the one before left.
TEST(DataGridModel, RowsSortAndGroupsAgreeWithSqlite)
{
    Fixture fx;
    // Qt's tester listens to the model's signals for the rest of the test and checks its indexes
    // and row counts. In Warning mode it logs a broken rule instead of aborting. Being declared
    // after the fixture, it is gone before the model is.
    QAbstractItemModelTester tester(&fx.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(fx.model.rowCount(), 7);
    EXPECT_EQ(Display(fx.model, fx.model.index(0, fx.Col("NAZWA"))), "Łódź");
    EXPECT_EQ(Display(fx.model, fx.model.index(0, fx.Col("UDZIAL"))), "1,500");
    EXPECT_EQ(Display(fx.model, fx.model.index(0, fx.Col("ZALOZONO"))), "1423-07-29");
    EXPECT_EQ(Display(fx.model, fx.model.index(2, fx.Col("LUDNOSC"))), "");
    // Rows count from 0 and uids from 1, so the fourth row has uid 4.
    EXPECT_EQ(fx.model.Uid(fx.model.index(3, 0)), 4);

    // A stable sort with nulls first, as sqlite orders them.
    fx.model.sort(fx.Col("LUDNOSC"), Qt::AscendingOrder);
    // The size is asserted before the loop indexes the vector.
    ASSERT_EQ(fx.sortedByPopulation.size(), 7u);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(Display(fx.model, fx.model.index(r, fx.Col("NAZWA"))),
                  fx.sortedByPopulation[static_cast<std::size_t>(r)]);
    // Descending order must also move the row without a population away from the top, where it
    // stood a moment ago.
    fx.model.sort(fx.Col("LUDNOSC"), Qt::DescendingOrder);
    EXPECT_EQ(Display(fx.model, fx.model.index(0, fx.Col("NAZWA"))), "Warszawa");

    // Grouped by the voivodeship: one group row per sqlite group, in its
    // order, with the count; the group footers carry the summaries.
    fx.model.SetGrouping({fx.Col("WOJ")});
    const int woj = fx.Col("WOJ"), lud = fx.Col("LUDNOSC"), udz = fx.Col("UDZIAL"), zal = fx.Col("ZALOZONO");
    // One summary to check: its kind, the column it is read from, and the position of sqlite's
    // answer in a groups entry, where 2 is the sum of LUDNOSC.
    struct KindCase {
        int kind;
        int column;
        std::size_t sqlite; // the oracle's field
        std::string prefix;
    };
    const KindCase kinds[] = {
        {skSum, lud, 2, "SUMA: "}, {skAverage, lud, 3, "ŚRED: "}, {skMin, udz, 4, "MIN: "},
        {skMax, udz, 5, "MAX: "},  {skSum, udz, 6, "SUMA: "},     {skAverage, udz, 7, "ŚRED: "},
    };
    // The columns in display order, as the summaries are handed out along them; for the count this
    // order decides which column gets it.
    std::vector<int> walk;
    for (int c = 0; c < fx.model.columnCount(); ++c)
        walk.push_back(c);
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::to_string(k.kind) + " on " + std::to_string(k.column));
        UstawAgregacjeSiatki(fx.model, k.kind, walk);
        // With grouping on, the top level holds the group rows and no data rows, so 3 is expected
        // here and not 7.
        ASSERT_EQ(fx.model.rowCount(), static_cast<int>(fx.groups.size()));
        for (int g = 0; g < fx.model.rowCount(); ++g) {
            const auto& want = fx.groups[static_cast<std::size_t>(g)];
            const QModelIndex group = fx.model.index(g, 0);
            ASSERT_TRUE(fx.model.IsGroup(group));
            // The group order relies on the Polish collation in the oracle: łódzkie, Małopolskie,
            // mazowieckie, with ł before m and before z, and case ignored.
            EXPECT_EQ(fx.model.GroupText(group), "WOJ: " + want[0] + " (" + want[1] + ")");
            const int n = fx.model.rowCount(group);
            // A group's children are its data rows and then one footer. For łódzkie that is 2 + 1,
            // with the footer at row 2.
            ASSERT_EQ(n, std::stoi(want[1]) + 1);
            const QModelIndex footer = fx.model.index(n - 1, k.column, group);
            EXPECT_TRUE(fx.model.IsGroupFooter(footer));
            // For mazowieckie the sum of UDZIAL is -2.25 + 10.126 + 0.5 = 8.376, shown as "SUMA:
            // 8,38". Its average population divides by 2 and not by 3, as the null is left out.
            EXPECT_EQ(Display(fx.model, footer), Expected(k.prefix, want[k.sqlite]));
            // Sum and average leave the text column empty.
            EXPECT_EQ(Display(fx.model, fx.model.index(n - 1, woj, group)), "");
        }
    }
    // Dates: minimum and maximum as dates.
    UstawAgregacjeSiatki(fx.model, skMin, walk);
    // The footer follows the data rows, so it is row 2 in the groups of two towns and row 3 in the
    // group of three.
    EXPECT_EQ(Display(fx.model, fx.model.index(2, zal, fx.model.index(0, 0))), "MIN: 1420-01-01");
    EXPECT_EQ(Display(fx.model, fx.model.index(2, zal, fx.model.index(1, 0))), "MIN: 1257-06-05");
    EXPECT_EQ(Display(fx.model, fx.model.index(3, zal, fx.model.index(2, 0))), "MIN: 1300-01-01");
    EXPECT_EQ(fx.model.FooterText(zal), "MIN: 1257-06-05");
    // The count on the first column, moving off a grouped one.
    UstawAgregacjeSiatki(fx.model, skCount, walk);
    EXPECT_EQ(fx.model.FooterText(0), "Lp: " + fx.total[0][0]);
    fx.model.SetGrouping({0, woj});
    UstawAgregacjeSiatki(fx.model, skCount, walk);
    // Column 0 is now a grouping column, so the count passes to column 1. Column 2 is checked as
    // well, to show that the count lands on a single column.
    EXPECT_EQ(fx.model.Summary(0), skNone);
    EXPECT_EQ(fx.model.FooterText(1), "Lp: 7");
    EXPECT_EQ(fx.model.Summary(2), skNone);
    // Switching off hides the footers.
    UstawAgregacjeSiatki(fx.model, skNone, walk);
    EXPECT_FALSE(fx.model.FooterShown());
    EXPECT_FALSE(fx.model.GroupFootersShown());
    EXPECT_EQ(fx.model.FooterText(1), "");
    EXPECT_EQ(fx.model.rowCount(fx.model.index(0, 0)), 1); // Kraków alone, no footer row
}

// Three ways of reading must agree: ReadColumns over the whole set, ReadRows for a list of rows,
// and GetFieldValue after moving the cursor, which serves as the reference.
TEST(DataGridModel, TheColumnWalkReadsWhatTheRowReadsRead)
{
    Fixture f;
    // Every field, kernel ones too (read from the shapes), and the uid with
    // the stored fields backwards (read by record number while the files
    // hold every record as it is).
    std::vector<int> wszystkie, zapisane{0};
    for (int i = 0; i < static_cast<int>(f.ds.Fields().size()); ++i)
        wszystkie.push_back(i);
    // The loop stops before 0, because the uid already stands first in the list.
    for (int i = static_cast<int>(f.ds.Fields().size()) - 1; i > 0; --i)
        if (f.layer.FindField(f.ds.Fields()[static_cast<std::size_t>(i)].Name) >= 0)
            zapisane.push_back(i);
    // Six stored fields and the uid are expected; a list that came out nearly empty would make the
    // later comparisons prove little.
    ASSERT_GT(zapisane.size(), 5u);
    // Each value as the row-by-row reads give it, and as the walk does.
    const auto porownaj = [&](const std::string& opis, const std::vector<int>& pola) {
        SCOPED_TRACE(opis);
        const int n = f.ds.RecordCount();
        ASSERT_GT(n, 0);
        // The type's name is part of the text, so a number returned as a string fails even if it
        // prints alike, and a null differs from an empty text.
        auto tekst = [](const Variant& v) {
            return v.IsNull() ? std::string("<null>") : std::string(Variant::TypeName(v.Type())) + ":" + VarToStr(v);
        };
        // A flat table, row by row: the cell for row r and k-th field is r * pola.size() + k. The
        // "?" stays wherever the walk delivers nothing, and then fails the comparison.
        std::vector<std::string> wiersze(static_cast<std::size_t>(n) * pola.size(), "?");
        // The cursor is put on the second record, so a walk that leaves it at the start or the end
        // is noticed.
        f.ds.SetRecNo(2);
        const std::int32_t kursor = f.ds.CurrentUid();
        // The callback gets the row from 0 and the position within pola, not the field's own
        // index.
        f.ds.ReadColumns(pola, [&](int r, std::size_t k, Variant&& v) {
            wiersze[static_cast<std::size_t>(r) * pola.size() + k] = tekst(v);
        });
        EXPECT_EQ(f.ds.CurrentUid(), kursor) << "the cursor stays";
        // The rows read as a block, listed against the record order and
        // with a row twice.
        std::vector<int> blok;
        for (int r = n - 1; r >= 0; --r)
            blok.push_back(r);
        // With 7 rows the block is 6, 5, 4, 3, 2, 1, 0, 3.
        blok.push_back(n / 2);
        std::vector<std::string> bloku(blok.size() * pola.size(), "?");
        // Here i is the position in blok, not the row number, so the repeated row has two places
        // to fill.
        f.ds.ReadRows(blok, pola,
                      [&](std::size_t i, std::size_t k, Variant&& v) { bloku[i * pola.size() + k] = tekst(v); });
        EXPECT_EQ(f.ds.CurrentUid(), kursor) << "the cursor stays";
        for (int r = 0; r < n; ++r) {
            // SetRecNo counts from 1. These reads move the cursor, so they come after the checks
            // that it stayed.
            f.ds.SetRecNo(r + 1);
            for (std::size_t k = 0; k < pola.size(); ++k) {
                const std::string& nazwa = f.ds.Fields()[static_cast<std::size_t>(pola[k])].Name;
                const std::string v = tekst(f.ds.GetFieldValue(nazwa));
                EXPECT_EQ(wiersze[static_cast<std::size_t>(r) * pola.size() + k], v) << "row " << r << ", " << nazwa;
                // The whole block is searched without stopping at the first hit, because one row
                // is in it twice.
                for (std::size_t i = 0; i < blok.size(); ++i)
                    if (blok[i] == r) {
                        EXPECT_EQ(bloku[i * pola.size() + k], v) << "block row " << r << ", " << nazwa;
                    }
            }
        }
    };
    const auto obie = [&](const std::string& opis) {
        porownaj(opis + ", every field", wszystkie);
        porownaj(opis + ", stored fields", zapisane);
    };
    // The layer answers with its record count as long as reading by number is possible, and with
    // -1 once it is not, as after the edit below.
    EXPECT_EQ(f.layer.PlainWalkRecordCount(), 7) << "the stored values are read by record number";
    obie("every row");
    // Four of the seven towns pass, and the null population does not. From here a row's position
    // no longer equals its record number, which a walk by number has to allow for.
    f.ds.SetFilter("LUDNOSC > 100000");
    f.ds.SetFiltered(true);
    ASSERT_LT(f.ds.RecordCount(), 7);
    obie("filtered rows");
    // A value edited in memory: the shapes' values again.
    f.ds.SetFiltered(false);
    f.ds.SetRecNo(3);
    ASSERT_TRUE(f.ds.SetFieldValue("WOJ", Variant("zmienione")));
    // The new value is in memory and not in the files, so reading by record number would return
    // the old one.
    EXPECT_EQ(f.layer.PlainWalkRecordCount(), -1);
    obie("an edited row");
    // The edited third record has no population, so the earlier filter leaves it out, yet the
    // layer as a whole still has to be read through its shapes.
    f.ds.SetFiltered(true);
    obie("an edited row, filtered");
}

TEST(DataGridModel, ExportsReadInBlocksWriteTheFilesTheCellReadsWrite)
{
    Fixture fx;
    const int woj = fx.Col("WOJ"), nazwa = fx.Col("NAZWA");
    fx.model.SetGrouping({woj});
    // Sorting by name makes the rows of a group run out of record order, so a block cannot simply
    // be a run of neighbouring records.
    fx.model.sort(nazwa, Qt::DescendingOrder);
    std::vector<int> walk;
    for (int c = 0; c < fx.model.columnCount(); ++c)
        walk.push_back(c);
    UstawAgregacjeSiatki(fx.model, skSum, walk);
    // Drops data rows 1 and 4, which leaves gaps for the blocks to step over; the next predicate
    // collapses the second group.
    auto selected = [&](const QModelIndex& i) { return fx.model.DataRow(i) % 3 != 1; };
    auto expanded = [](const QModelIndex& i) { return i.row() != 1; };
    struct Case {
        const char* name;
        TGridExportFormat format;
        bool native;
    };
    // Each file as the cell-by-cell reads write it (blocks of 0) and as
    // blocks of 1, 3 and 1024 rows do, across groups, footers and the rows
    // left out.
    const auto porownaj = [&](const std::string& opis, const std::vector<int>& exported) {
        // The column descriptions must be in the same order as the columns given to ExportWalk, as
        // cells and headings are matched by position.
        std::vector<TGridColumnInfo> infos;
        for (int c : exported)
            infos.push_back(fx.model.Columns()[static_cast<std::size_t>(c)]);
        for (const Case& c : {Case{"xls", TGridExportFormat::Excel, true}, Case{"xls", TGridExportFormat::Excel, false},
                              Case{"html", TGridExportFormat::Html, false}, Case{"xml", TGridExportFormat::Xml, false},
                              Case{"txt", TGridExportFormat::Text, false}}) {
            for (int subset = 0; subset < 2; ++subset) {
                SCOPED_TRACE(opis + ", " + c.name + (c.native ? " native" : "") +
                             (subset ? ", selected rows, a group collapsed" : ""));
                TGridExportOptions options;
                options.Format = c.format;
                options.NativeFormats = c.native;
                options.Title = "miasta";
                // File contents by block size; the entry for 0 is the reference the others are
                // held against.
                std::map<std::size_t, std::string> files;
                for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1024}}) {
                    // Set before the walk is created, and each file gets a walk of its own, since
                    // reading a walk uses it up.
                    fx.model.ExportBlockRows = block;
                    const std::string path = fx.dir.file("out" + std::to_string(block) + "." + c.name);
                    auto rows = subset ? fx.model.ExportWalk(exported, expanded, selected)
                                       : fx.model.ExportWalk(exported, nullptr, nullptr);
                    const TGridExportResult result = ExportGrid(path, infos, *rows, options);
                    ASSERT_TRUE(result.Ok) << result.Error;
                    // Read at once, because the native and the plain Excel cases write to the same
                    // file names and the second overwrites the first.
                    files[block] = testsupport::ReadFile(path);
                    // Without a minimum size, four equally empty files would pass as equal.
                    ASSERT_GT(files[block].size(), 200u);
                }
                // The entry for 0 exists by now, so the lookup inside the loop adds nothing to the
                // map. EXPECT_TRUE on the comparison keeps whole files out of the failure message.
                for (const auto& [block, bytes] : files)
                    EXPECT_TRUE(bytes == files[0]) << "blocks of " << block << " rows write other bytes";
            }
        }
        fx.model.ExportBlockRows = 1024;
    };
    // The stored columns backwards, read by record number.
    std::vector<int> stored;
    // Column 0 is the uid, which the layer does not list as a field, so it is let in by its index.
    for (int c = fx.model.columnCount() - 1; c >= 0; --c)
        if (c == 0 || fx.layer.FindField(fx.model.Columns()[static_cast<std::size_t>(c)].Name) >= 0)
            stored.push_back(c);
    // Makes sure that this pass really takes the way by record number; otherwise both passes would
    // test the same reading.
    ASSERT_GE(fx.layer.PlainWalkRecordCount(), 0);
    porownaj("stored columns", stored);
    // An edited value, with every column, kernel fields too, read from the
    // shapes.
    fx.ds.SetRecNo(4);
    // The value has quotes, angle brackets and a Polish letter, so the HTML and XML writers must
    // escape it alike whichever way it was read.
    ASSERT_TRUE(fx.ds.SetFieldValue("NAZWA", Variant("Zmieniona \"nazwa\" <Ł>")));
    // The edit went to the data set directly, not through the model, so the model is reloaded
    // before it is exported.
    fx.model.Reload();
    ASSERT_EQ(fx.layer.PlainWalkRecordCount(), -1);
    porownaj("an edited row, every column", std::vector<int>(walk.rbegin(), walk.rend()));
}

TEST(DataGridModel, ExportWalkFollowsCollapsedGroupsAndSelection)
{
    Fixture fx;
    const int woj = fx.Col("WOJ"), nazwa = fx.Col("NAZWA");
    fx.model.SetGrouping({woj});
    std::vector<int> walk;
    for (int c = 0; c < fx.model.columnCount(); ++c)
        walk.push_back(c);
    UstawAgregacjeSiatki(fx.model, skSum, walk);
    // Writes one letter per row by the numeric value of its kind: D for data, G for a group, F for
    // a group's footer, T for the total. It reads the source to its end, so each walk can be
    // passed once.
    auto kinds = [](TGridRowSource& src) {
        std::string s;
        TGridExportRow row;
        while (src.Next(row))
            s += "DGFT"[static_cast<int>(row.Kind)];
        return s;
    };
    // Everything: three groups of 2, 2 and 3 rows (łódzkie, Małopolskie,
    // mazowieckie), each with its footer.
    auto all = fx.model.ExportWalk({nazwa, woj}, nullptr, nullptr);
    // 3 group rows, 7 data rows, 3 group footers and the total make 14.
    EXPECT_EQ(all->RowCount(), 14u);
    EXPECT_EQ(kinds(*all), "GDDFGDDFGDDDFT");
    // The first group collapsed.
    auto collapsed = fx.model.ExportWalk(
        {nazwa, woj}, [](const QModelIndex& i) { return i.row() != 0; }, nullptr);
    // The collapsed group keeps its own row but loses its two data rows and its footer: 14 - 3 =
    // 11.
    EXPECT_EQ(collapsed->RowCount(), 11u);
    EXPECT_EQ(kinds(*collapsed), "GGDDFGDDDFT");
    // Only Warszawa selected: its group alone.
    auto selected = fx.model.ExportWalk({nazwa}, nullptr, [&](const QModelIndex& i) {
        // The predicate gets a model index, and DataRow turns that into the row number that Text
        // expects.
        return fx.model.Text(fx.model.DataRow(i), nazwa) == "Warszawa";
    });
    TGridExportRow row;
    std::vector<std::string> texts;
    while (selected->Next(row))
        texts.push_back(row.Kind == TGridRowKind::Group ? row.GroupText : row.Texts[0]);
    // Groups without a selected row disappear completely, while the remaining one still shows its
    // full count of 3. The two empty texts are the group's footer and the total, as a sum leaves
    // the name column blank.
    EXPECT_EQ(texts, (std::vector<std::string>{"WOJ: mazowieckie (3)", "Warszawa", "", ""}));
}

} // namespace
