// Spatially dependent fields over point layers that are not map files: the
// same points held as a shapefile, as a SQLite table with x and y columns
// shown as a point map through ODBC, and as a text file with a header line
// shown as a point map, each in an order of its own. Every county's count,
// sum, mean, minimum, maximum, first and nearest value, and the same in a
// circle around it over the table, equal shapely's, before and after the
// point layers are built again (which numbers their objects on from the
// last uid).
#include "model/report/spatial_fields.h"

#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/visualisation.h"
#include "model/sources/database_source.h"
#include "model/sources/file_data_source.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {


// powiaty: 100 counties on a jittered 10 x 10 grid; each has shapely's
// representative point and up to three more points inside it, with SID74.
// The points go to a shapefile, a SQLite table and a text file, each
// shuffled its own way, so that a record taken for another gives a wrong
// value rather than a lucky right one.
const char* kFixture = R"(import random, sqlite3, sys, shapefile
from shapely.geometry import Point, Polygon
d = sys.argv[1]
random.seed(101)
N, C = 10, 10000.0
def jitter(k):
    return random.uniform(-0.25, 0.25) * C if 0 < k < N else 0.0
corner = {(i, j): (i * C + jitter(i), j * C + jitter(j)) for i in range(N + 1) for j in range(N + 1)}
w = shapefile.Writer(d + '/powiaty', shapeType=shapefile.POLYGON)
w.field('ID', 'N', 5, 0)
points = []
for j in range(N):
    for i in range(N):
        ring = [corner[(i, j)], corner[(i, j + 1)], corner[(i + 1, j + 1)], corner[(i + 1, j)], corner[(i, j)]]
        w.poly([[list(p) for p in ring]])
        w.record(j * N + i + 1)
        county = Polygon(ring)
        inside = [county.representative_point()]
        x0, y0, x1, y1 = county.bounds
        while len(inside) < 1 + (j * N + i) % 4:
            p = Point(random.uniform(x0, x1), random.uniform(y0, y1))
            if county.buffer(-1).contains(p):
                inside.append(p)
        points += [(p.x, p.y, random.randint(0, 60)) for p in inside]
w.close()
rows = [(k + 1, x, y, v) for k, (x, y, v) in enumerate(points)]
def shuffled():
    r = list(rows)
    random.shuffle(r)
    return r
w = shapefile.Writer(d + '/punkty', shapeType=shapefile.POINT)
w.field('ID', 'N', 5, 0)
w.field('SID74', 'N', 5, 0)
for k, x, y, v in shuffled():
    w.point(x, y)
    w.record(k, v)
w.close()
db = sqlite3.connect(d + '/punkty.db')
db.execute('CREATE TABLE punkty (id INTEGER, x DOUBLE PRECISION, y DOUBLE PRECISION, sid74 INTEGER)')
db.executemany('INSERT INTO punkty VALUES (?, ?, ?, ?)', shuffled())
db.commit()
db.close()
with open(d + '/punkty.csv', 'w') as f:
    f.write('ID;X;Y;SID74\n')
    for k, x, y, v in shuffled():
        f.write('%d;%r;%r;%d\n' % (k, x, y, v))
)";

// A line a county: count, sum, mean and nearest value of the points, then
// count, sum and mean of those in the program's circle around it, and
// their ID weighted by SID74; then the minimum and maximum of the points
// inside, and last the value of each of them.
const char* kOracle = R"(import sys, shapefile
from shapely.geometry import Polygon, shape
d = sys.argv[1]
counties = [shape(s.__geo_interface__) for s in shapefile.Reader(d + '/powiaty').shapes()]
r = shapefile.Reader(d + '/punkty')
points = [(shape(s.__geo_interface__), rec['SID74'], rec['ID']) for s, rec in zip(r.shapes(), r.records())]
circles = {}
for line in open(d + '/kola.txt'):
    p = line.split()
    xy = list(map(float, p[1:]))
    circles[int(p[0])] = Polygon(list(zip(xy[0::2], xy[1::2])))
def mean(v):
    return sum(v) / len(v) if v else 0
for i, g in enumerate(counties):
    inside = [v for p, v, k in points if g.contains(p)]
    c = g.centroid
    nearest = min(points, key=lambda pv: pv[0].distance(c))[1]
    ring = [(v, k) for p, v, k in points if circles[i + 1].intersects(p)]
    weights = sum(v for v, k in ring)
    weighted = sum(k * v for v, k in ring) / weights if weights else 0
    ring = [v for v, k in ring]
    print(len(inside), sum(inside), repr(mean(inside)), nearest, len(ring), sum(ring), repr(mean(ring)),
          repr(weighted), min(inside, default=0), max(inside, default=0), *inside)
)";

constexpr int kPromien = 13000;

struct Powiaty {
    Powiaty()
    {
        testsupport::RunPythonIn(dir, kFixture, {dir.path().string()});
        Shapefile("powiaty");
        Shapefile("shp");
        auto baza = std::make_unique<TODBCBazaDanych>();
        baza->ODBC = "Driver=SQLite3;Database=" + dir.file("punkty.db");
        baza->Zapytanie = "SELECT * FROM punkty";
        PointMap("baza", std::move(baza), "x", "y");
        auto csv = std::make_unique<TPlikCSVZrodloDanych>();
        csv->SetSciezka(dir.file("punkty.csv"));
        csv->Naglowek = true;
        PointMap("csv", std::move(csv), "X", "Y");
    }
    void Shapefile(const std::string& name)
    {
        TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetTypWarstwy(twWarstwaPlikowa);
        layer->SetNazwa(name);
        layer->SetSciezkaDoPliku(dir.file(name == "shp" ? "punkty.shp" : name + ".shp"));
        layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        layer->Zaladuj();
        EXPECT_FALSE(layer->BladLadowania) << name;
    }
    void PointMap(const std::string& name, std::unique_ptr<TZrodloDanych> source, const char* x, const char* y)
    {
        TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetTypWarstwy(twWarstwaBazodanowa);
        layer->SetNazwa(name);
        layer->UstawZrodloDanych(std::move(source));
        TFormaWizualizacji* forma = layer->GetFormaWizualizacji();
        forma->TypWizualizacji = Bit(twPunktowa);
        forma->PoleWspolrzednejX = x;
        forma->PoleWspolrzednejY = y;
        layer->Zaladuj();
        layer->UtworzObiekty();
        EXPECT_FALSE(layer->BladLadowania) << name;
    }
    TWarstwaCollectionItem* Layer(const std::string& name) { return report.GetWarstwy()->ZnajdzWarstwe(name); }
    TPoleZaleznePrzestrzennieCollectionItem* Field(const std::string& name, const std::string& searched,
                                                   const std::string& value, t_RodzajWyznaczaniaZaleznoscPola relation,
                                                   t_Agregacja aggregation)
    {
        TZrodloDanych* source = Layer("powiaty")->GetZrodloDanych();
        auto* f = static_cast<TPoleZaleznePrzestrzennieCollectionItem*>(
            source->GetPola()->AddItem(TPoleZaleznePrzestrzennieCollectionItem::StaticClassInfo()));
        f->SetNazwa(name);
        f->SetTypGIS(gisFieldTypeFloat);
        f->KolejnoscWyznaczania = source->GetPola()->Count();
        f->WarstwaPrzeszukiwana = searched;
        f->PoleWartosci = value;
        f->RodzajRelacji = relation;
        f->Agregacja = aggregation;
        f->Promien = kPromien;
        return f;
    }
    std::vector<Variant> Values(const std::string& name)
    {
        TZrodloDanych* source = Layer("powiaty")->GetZrodloDanych();
        std::vector<Variant> values;
        for (int32_t r = source->PobierzPierwszy(); r != -1; r = source->PobierzNastepny()) {
            Variant v;
            source->PobierzWartosc(name, r, v);
            values.push_back(v);
        }
        return values;
    }
    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem report;
};

struct Column {
    std::string field;
    size_t oracle; // the column of the oracle's line
};

// The oracle's columns after the fixed ones: a field without aggregation
// takes the value of one of the points inside, whichever the search
// gives first; a county with one point has that point's.
constexpr size_t kMinimum = 8;
constexpr size_t kMaksimum = 9;
constexpr size_t kJedenZWewnatrz = 10;

TEST(SpatialFieldsOverSources, EveryCountyEqualsShapelyOverEachSourceBeforeAndAfterARebuild)
{
    Powiaty p;
    std::vector<Column> columns;
    for (const auto& [layer, value] :
         std::vector<std::pair<std::string, std::string>>{{"shp", "SID74"}, {"baza", "sid74"}, {"csv", "SID74"}}) {
        const struct {
            const char* prefix;
            t_RodzajWyznaczaniaZaleznoscPola relation;
            t_Agregacja aggregation;
            size_t oracle;
        } kinds[] = {{"LICZ", rwZawiera, agLiczbaElementow, 0},
                     {"SUMA", rwZawiera, agSuma, 1},
                     {"SRED", rwZawiera, agSrednia, 2},
                     {"MIN", rwZawiera, agMinimum, kMinimum},
                     {"MAX", rwZawiera, agMaksimum, kMaksimum},
                     {"PIERW", rwZawiera, agBrak, kJedenZWewnatrz},
                     {"NAJBL", rwNajblizszy, agBrak, 3}};
        for (const auto& k : kinds) {
            columns.push_back({std::string(k.prefix) + "_" + layer, k.oracle});
            p.Field(columns.back().field, layer, value, k.relation, k.aggregation);
        }
    }
    for (const auto& [name, aggregation, oracle] : std::vector<std::tuple<std::string, t_Agregacja, size_t>>{
             {"KLICZ", agLiczbaElementow, 4}, {"KSUMA", agSuma, 5}, {"KSRED", agSrednia, 6}}) {
        columns.push_back({name, oracle});
        p.Field(name, "baza", "sid74", rwZawieraWKole, aggregation);
    }
    columns.push_back({"KWAZ", 7});
    p.Field("KWAZ", "baza", "id", rwZawieraWKole, agSredniaWazona)->PoleWag = "sid74";

    // The circles each county gets, as the oracle's reference shapes.
    {
        std::ofstream circles(p.dir.file("kola.txt"));
        circles.precision(17);
        TPoleZaleznePrzestrzennieCollectionItem* probe =
            p.Field("PROBE", "baza", "sid74", rwZawieraWKole, agLiczbaElementow);
        TGIS_LayerVector* counties = p.Layer("powiaty")->PobierzWarstweGIS();
        TGIS_LayerVector scratch;
        scratch.Open();
        for (TGIS_Shape* s = counties->FindFirst(GisMaxExtent()); s; s = counties->FindNext()) {
            TGIS_Shape* circle = probe->UtworzKoloObiektu(&scratch, s);
            ASSERT_NE(circle, nullptr);
            circles << s->Uid;
            for (int i = 0; i < circle->GetPartSize(0); ++i)
                circles << ' ' << circle->GetPoint(0, i).X << ' ' << circle->GetPoint(0, i).Y;
            circles << '\n';
        }
    }
    std::vector<std::vector<double>> expected;
    {
        std::istringstream lines(testsupport::RunPythonIn(p.dir, kOracle, {p.dir.path().string()}));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            expected.emplace_back();
            for (double d; words >> d;)
                expected.back().push_back(d);
        }
    }
    ASSERT_EQ(expected.size(), 100u);
    for (const std::vector<double>& county : expected)
        ASSERT_EQ(county.size(), kJedenZWewnatrz + size_t(county[0])) << "the oracle's line";

    p.Layer("powiaty")->GetZrodloDanych()->SynchronizujPolaWarstwy();
    const auto judge = [&](const std::string& when) {
        // From blank: a value left "as passed in" must not pass for one
        // computed now.
        TPoleZrodlaDanychCollection* fields = p.Layer("powiaty")->GetZrodloDanych()->GetPola();
        TGIS_LayerVector* counties = p.Layer("powiaty")->PobierzWarstweGIS();
        for (const Column& c : columns)
            for (TGIS_Shape* s = counties->FindFirst(GisMaxExtent()); s; s = counties->FindNext())
                fields->ZnajdzPole(c.field)->ZapiszWartoscWObiekcie(s->Uid, Variant::Null());
        for (const Column& c : columns)
            p.Layer("powiaty")->WyznaczPole(c.field);
        for (const Column& c : columns) {
            const std::vector<Variant> values = p.Values(c.field);
            ASSERT_EQ(values.size(), expected.size()) << c.field;
            for (size_t i = 0; i < values.size(); ++i) {
                ASSERT_FALSE(values[i].IsNull() || values[i].IsEmpty()) << when << c.field << " county " << i + 1;
                if (c.oracle == kJedenZWewnatrz) {
                    const std::vector<double> inside(expected[i].begin() + kJedenZWewnatrz, expected[i].end());
                    EXPECT_NE(std::find(inside.begin(), inside.end(), values[i].AsDouble()), inside.end())
                        << when << c.field << " county " << i + 1 << ": " << values[i].AsDouble();
                    continue;
                }
                const double want = expected[i][c.oracle];
                EXPECT_NEAR(values[i].AsDouble(), want, 1e-9 * std::max(1.0, std::fabs(want)))
                    << when << c.field << " county " << i + 1;
            }
        }
        EXPECT_TRUE(p.ui.Komunikaty.empty()) << when << p.ui.Teksty().front();
    };
    judge("as loaded: ");

    // Built again, the layers' objects take uids after the last ones.
    for (const char* name : {"baza", "csv"}) {
        TZrodloDanych* source = p.Layer(name)->GetZrodloDanych();
        const int32_t before = source->PobierzUID(source->PobierzPierwszy());
        p.Layer(name)->Przeladuj();
        EXPECT_GT(source->PobierzUID(source->PobierzPierwszy()), before + 100) << name;
    }
    // An object the table has no record for, on the first county's
    // centroid and so the nearest to it: left out, no value of another
    // record and no blank.
    TGIS_LayerVector* baza = p.Layer("baza")->PobierzWarstweGIS();
    const TGIS_Point centre = p.Layer("powiaty")->PobierzWarstweGIS()->GetShape(1)->GetCentroid();
    TGIS_Shape* stray = TKsztalty::UtworzPunktXY(baza, Variant(centre.X), Variant(centre.Y));
    ASSERT_NE(stray, nullptr);
    ASSERT_EQ(p.Layer("baza")->GetZrodloDanych()->PobierzIdentyfikator(stray->Uid, false), -1);
    judge("built again: ");
}

// A text file's point layer built again loses the field a ranking wrote
// into it (the file has no such column), and a layer may leave the report.
// "Odśwież wszystkie pola" then tells the user once a run which fields
// cannot be computed and why, and those keep the values they held, the
// message saying they may be out of date; a field whose data are all
// there is computed as before.
TEST(SpatialFieldsOverSources, ARefreshSaysOnceWhichFieldsLostWhatTheySearchAndKeepsTheirValues)
{
    Powiaty p;
    TZrodloDanych* csv = p.Layer("csv")->GetZrodloDanych();
    TPoleZrodlaDanychCollectionItem* ranking = csv->GetPola()->DodajPole();
    ranking->SetNazwa("RANKING");
    ranking->SetTypGIS(gisFieldTypeFloat);
    ranking->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat));
    csv->SynchronizujPolaWarstwy();
    for (int32_t r = csv->PobierzPierwszy(); r != -1; r = csv->PobierzNastepny()) {
        Variant sid;
        csv->PobierzWartosc("SID74", r, sid);
        ranking->ZapiszWartoscWObiekcie(csv->PobierzUID(r), Variant(sid.AsDouble() * 2 + 1));
    }
    p.Field("KRANK", "csv", "RANKING", rwZawieraWKole, agSuma);
    p.Field("KWAGA", "csv", "SID74", rwZawieraWKole, agSredniaWazona)->PoleWag = "RANKING";
    p.Field("SUMA", "csv", "SID74", rwZawiera, agSuma);
    p.Field("BAZA", "baza", "sid74", rwZawiera, agSuma);
    const std::vector<std::string> fields = {"KRANK", "KWAGA", "SUMA", "BAZA"};
    TWarstwaCollectionItem* powiaty = p.Layer("powiaty");
    powiaty->GetZrodloDanych()->SynchronizujPolaWarstwy();
    powiaty->WyznaczPolaWyznaczane(false);
    ASSERT_TRUE(p.ui.Komunikaty.empty()) << p.ui.Teksty().front();
    std::vector<std::vector<Variant>> before;
    for (const std::string& f : fields) {
        before.push_back(p.Values(f));
        ASSERT_FALSE(before.back()[0].IsNull() || before.back()[0].IsEmpty()) << f;
    }

    p.Layer("csv")->Przeladuj();
    ASSERT_EQ(csv->GetPola()->ZnajdzPole("RANKING"), nullptr);
    p.report.GetWarstwy()->Delete(p.Layer("baza")->GetIndex());
    p.ui.Komunikaty.clear();
    const std::string stare = ". Zachowuje wcześniejsze wartości, które mogą być nieaktualne.";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        powiaty->WyznaczPolaWyznaczane(false);
        ASSERT_EQ(p.ui.Komunikaty.size(), 1u);
        EXPECT_EQ(p.ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Ostrzezenie);
        EXPECT_EQ(p.ui.Komunikaty[0].Tekst,
                  "Pole \"KRANK\" nie zostało wyznaczone: warstwa \"csv\" nie ma pola \"RANKING\"" + stare +
                      "\nPole \"KWAGA\" nie zostało wyznaczone: warstwa \"csv\" nie ma pola wag \"RANKING\"" +
                      stare + "\nPole \"BAZA\" nie zostało wyznaczone: w raporcie nie ma warstwy \"baza\"" + stare);
        for (size_t f = 0; f < fields.size(); ++f) {
            const std::vector<Variant> values = p.Values(fields[f]);
            ASSERT_EQ(values.size(), before[f].size());
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(values[i].AsDouble(), before[f][i].AsDouble()) << fields[f] << " county " << i + 1;
        }
        p.ui.Komunikaty.clear();
    }
    // "Odśwież pole" of one such field says so too.
    powiaty->WyznaczPole("KRANK");
    EXPECT_EQ(p.ui.Teksty(),
              std::vector<std::string>{"Pole \"KRANK\" nie zostało wyznaczone: warstwa \"csv\" nie ma pola \"RANKING\"" +
                                       stare});
}

// The counties' fields over the table's points, each written to the
// counties' DBF, as dbfread reads them back after each step: a table whose
// column the query names is dropped (the point layer fails to load), then
// put back, then emptied. A layer that could not be read is no layer of
// zero points: every field keeps what it held, the DBF included, and the
// refresh's one warning names each field and the layer. Mended, the fields
// are computed anew; a table that loads with no rows gives the values of
// no related objects.
TEST(SpatialFieldsOverSources, ALayerThatFailedToLoadLeavesEveryFieldAndTheDbfAsTheyWere)
{
    Powiaty p;
    auto* baza = static_cast<TODBCBazaDanych*>(p.Layer("baza")->GetZrodloDanych());
    baza->Zapytanie = "SELECT id, x, y, sid74 FROM punkty";
    p.Layer("baza")->Przeladuj();
    ASSERT_FALSE(p.Layer("baza")->BladLadowania);
    const struct {
        const char* name;
        t_RodzajWyznaczaniaZaleznoscPola relation;
        t_Agregacja aggregation;
        const char* weight;
    } kinds[] = {{"SUMA", rwZawiera, agSuma, ""},           {"LICZ", rwZawiera, agLiczbaElementow, ""},
                 {"MAKS", rwZawiera, agMaksimum, ""},       {"MINI", rwZawiera, agMinimum, ""},
                 {"SRED", rwZawiera, agSrednia, ""},        {"WAZ", rwZawiera, agSredniaWazona, "id"},
                 {"PRZEC", rwPrzecina, agSuma, ""},         {"KOLO", rwZawieraWKole, agSuma, ""},
                 {"NAJBL", rwNajblizszy, agBrak, ""}};
    for (const auto& k : kinds) {
        TPoleZaleznePrzestrzennieCollectionItem* f = p.Field(k.name, "baza", "sid74", k.relation, k.aggregation);
        f->PoleWag = k.weight;
        f->SetZapisywalne(true);
        f->SetWielkosc(18);
        f->SetPrecyzja(6);
    }
    TWarstwaCollectionItem* powiaty = p.Layer("powiaty");
    powiaty->GetZrodloDanych()->SynchronizujPolaWarstwy();
    const auto dbf = [&] {
        powiaty->PobierzWarstweGIS()->SaveData();
        std::string script = "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1]):\n    print(";
        for (const auto& k : kinds)
            script += std::string("r['") + k.name + "'], ";
        script += ")\n";
        return testsupport::RunPythonIn(p.dir, script, {p.dir.file("powiaty.dbf")});
    };
    const auto sql = [&](const std::string& statements) {
        testsupport::RunPythonIn(p.dir,
                                 "import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\n"
                                 "db.commit()\n",
                                 {p.dir.file("punkty.db"), statements});
    };
    powiaty->WyznaczPolaWyznaczane(false);
    ASSERT_TRUE(p.ui.Komunikaty.empty()) << p.ui.Teksty().front();
    const std::string computed = dbf();
    ASSERT_NE(computed.find("\n"), std::string::npos);

    // Nothing relates: counts, sums, means and extremes are 0, the nearest
    // field keeps what it held.
    std::string none;
    {
        std::istringstream lines(computed);
        for (std::string line; std::getline(lines, line);)
            none += "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 " + line.substr(line.rfind(' ') + 1) + "\n";
    }
    std::string failed;
    for (const auto& k : kinds)
        failed += std::string(failed.empty() ? "" : "\n") + "Pole \"" + k.name +
                  "\" nie zostało wyznaczone: nie udało się wczytać warstwy \"baza\". Zachowuje wcześniejsze "
                  "wartości, które mogą być nieaktualne.";
    const struct {
        const char* step;
        const char* statements;
        bool loads;
        const std::string& dbf;
        std::string warning;
    } steps[] = {
        {"dropped", "CREATE TABLE kopia AS SELECT id, sid74 FROM punkty; ALTER TABLE punkty DROP COLUMN sid74;",
         false, computed, failed},
        {"mended",
         "ALTER TABLE punkty ADD COLUMN sid74 INTEGER;"
         "UPDATE punkty SET sid74 = (SELECT sid74 FROM kopia WHERE kopia.id = punkty.id);",
         true, computed, ""},
        {"emptied", "DELETE FROM punkty;", true, none, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        sql(step.statements);
        p.Layer("baza")->Przeladuj();
        EXPECT_EQ(p.Layer("baza")->BladLadowania, !step.loads);
        EXPECT_EQ(p.ui.Komunikaty.empty(), step.loads) << (p.ui.Komunikaty.empty() ? "" : p.ui.Teksty().front());
        p.ui.Komunikaty.clear();
        powiaty->WyznaczPolaWyznaczane(false);
        if (step.warning.empty())
            EXPECT_TRUE(p.ui.Komunikaty.empty()) << p.ui.Teksty().front();
        else
            EXPECT_EQ(p.ui.Teksty(), std::vector<std::string>{step.warning});
        p.ui.Komunikaty.clear();
        EXPECT_EQ(dbf(), step.dbf);
    }
}

} // namespace
