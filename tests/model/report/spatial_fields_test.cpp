// Spatially dependent fields against shapely and geopandas: every relation
// with the aggregations on a 3 x 3 polygon grid, scattered points and
// shifted polygons written by pyshp, the circles drawn and removed, and
// the field in a report file.
#include "model/report/spatial_fields.h"

#include "kernel/params.h"
#include "model/report/report.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

// siatka: 3 x 3 cells of 100 with V; punkty: 80 scattered points with VAL,
// a weight W, BIG beyond 32 bits and an all-zero weight ZERO; przesuniete:
// four cells shifted by half a cell and one over the corner, with V and W;
// pusta: a point layer without objects.
const char* kFixture = R"(import random, shapefile, sys
d = sys.argv[1]
random.seed(11)
def box(x0, y0, x1, y1):
    return [[[x0, y0], [x0, y1], [x1, y1], [x1, y0], [x0, y0]]]
w = shapefile.Writer(d + '/siatka', shapeType=shapefile.POLYGON)
w.field('ID', 'N', 5, 0)
w.field('V', 'N', 10, 0)
for j in range(3):
    for i in range(3):
        w.poly(box(i * 100, j * 100, i * 100 + 100, j * 100 + 100))
        w.record(j * 3 + i + 1, (j * 3 + i + 1) * 10)
w.close()
w = shapefile.Writer(d + '/punkty', shapeType=shapefile.POINT)
for name, width in (('VAL', 10), ('W', 10), ('BIG', 18), ('ZERO', 5)):
    w.field(name, 'N', width, 0)
for k in range(80):
    w.point(random.uniform(1, 299), random.uniform(1, 299))
    w.record(random.randint(1, 100), random.randint(0, 5),
             random.choice([-1, 1]) * (5000000000 + random.randint(0, 10 ** 6)), 0)
w.close()
w = shapefile.Writer(d + '/przesuniete', shapeType=shapefile.POLYGON)
w.field('V', 'N', 10, 0)
w.field('W', 'N', 10, 0)
for k, (x, y) in enumerate([(50, 50), (150, 50), (50, 150), (150, 150)]):
    w.poly(box(x, y, x + 100, y + 100))
    w.record(7 * k + 3, k + 1)
w.poly(box(-30, -30, 30, 30))
w.record(1000, 2)
w.close()
w = shapefile.Writer(d + '/pusta', shapeType=shapefile.POINT)
w.field('VAL', 'N', 10, 0)
w.close()
)";

// Each case line: name, target, relation, aggregation, searched layer,
// value field, weight field, radius, only whole. Circles (radius, uid and
// the ring) are the program's own, so both sides judge the same polygon.
const char* kOracle = R"(import sys
import geopandas as gpd
import numpy as np
import shapefile
from shapely.geometry import Polygon, shape
d = sys.argv[1]
def load(name):
    r = shapefile.Reader(d + '/' + name)
    names = [f[0] for f in r.fields[1:]]
    return [shape(s.__geo_interface__) for s in r.shapes()], [dict(zip(names, list(x))) for x in r.records()]
circles = {}
for line in open(d + '/kola.txt'):
    p = line.split()
    xy = list(map(float, p[2:]))
    circles.setdefault(p[0], {})[int(p[1])] = Polygon(list(zip(xy[0::2], xy[1::2])))
grid = gpd.read_file(d + '/siatka.shp')
points = gpd.read_file(d + '/punkty.shp')
joined = gpd.sjoin(points, grid, predicate='within')
sj_count = joined.groupby('index_right').size()
sj_sum = joined.groupby('index_right')['VAL'].sum()
for line in open(d + '/przypadki.txt'):
    name, target, rel, agg, searched, vf, wf, radius, whole = line.split()
    T, _ = load(target)
    S, R = load(searched)
    out = []
    for i, g in enumerate(T):
        ref = g
        if rel == 'rwZawiera':
            related = [k for k, s in enumerate(S) if g.contains(s)]
        elif rel == 'rwPrzecina':
            related = [k for k, s in enumerate(S) if g.intersects(s)]
        elif rel == 'rwZawieraSie':
            related = [k for k, s in enumerate(S) if g.within(s)]
        elif rel == 'rwZawieraWKole':
            ref = circles[radius][i + 1]
            related = [k for k, s in enumerate(S) if (ref.contains(s) if whole == '1' else ref.intersects(s))]
        if rel == 'rwNajblizszy':
            if not S:
                out.append('null')
                continue
            c = np.array([[s.centroid.x, s.centroid.y] for s in S])
            dist = np.hypot(c[:, 0] - g.centroid.x, c[:, 1] - g.centroid.y)
            out.append(repr(float(R[int(np.argmin(dist))][vf])))
            continue
        v = [float(R[k][vf]) for k in related] if vf != '-' else []
        w = [float(R[k][wf]) for k in related] if wf != '-' else []
        part = [ref.intersection(S[k]).area for k in related]
        area = [S[k].area for k in related]
        if agg == 'agBrak':
            r = v[0] if v else None
        elif agg == 'agLiczbaElementow':
            r = len(related)
            if rel == 'rwZawiera' and searched == 'punkty':
                assert r == int(sj_count.get(i, 0))
        elif agg == 'agSuma':
            r = sum(v)
            if rel == 'rwZawiera' and searched == 'punkty':
                assert r == float(sj_sum.get(i, 0))
        elif agg == 'agSrednia':
            r = sum(v) / len(v) if v else 0
        elif agg == 'agMinimum':
            r = min(v) if v else 0
        elif agg == 'agMaksimum':
            r = max(v) if v else 0
        elif agg == 'agSredniaWazona':
            r = sum(a * b for a, b in zip(v, w)) / sum(w) if sum(w) else 0
        elif agg == 'agSumaProporcjonalna':
            r = sum(a * p / s for a, p, s in zip(v, part, area) if s)
        elif agg == 'agSredniaProporcjonalna':
            r = sum(a * p for a, p in zip(v, part)) / sum(part) if sum(part) else 0
        elif agg == 'agSredniaWazonaProporcjonalna':
            den = sum(b * p / s for b, p, s in zip(w, part, area) if s)
            r = sum(a * b * p / s for a, b, p, s in zip(v, w, part, area) if s) / den if den else 0
        out.append('null' if r is None else repr(float(r)))
    print(name, ' '.join(out))
)";

// Indexed by the value of t_RodzajWyznaczaniaZaleznoscPola when the case list is written, so the
// order here must follow the enum's values. The oracle branches on these words: a swapped pair
// would make it judge a relation other than the one the field computed.
const char* const kRelacje[] = {"rwZawiera", "rwPrzecina", "rwZawieraSie", "rwZawieraWKole", "rwNajblizszy"};
// Indexed by t_Agregacja in the same way. Each word must also match a branch of the oracle's
// aggregation chain letter for letter, because that chain has no final else to catch an unknown
// one.
const char* const kAgregacje[] = {"agBrak",
                                  "agLiczbaElementow",
                                  "agSuma",
                                  "agSrednia",
                                  "agMinimum",
                                  "agMaksimum",
                                  "agSredniaWazona",
                                  "agSumaProporcjonalna",
                                  "agSredniaProporcjonalna",
                                  "agSredniaWazonaProporcjonalna"};

// A report with the four fixture layers loaded, built afresh for each test that changes them.
// Members are destroyed in reverse order of declaration, so the report goes first, while the
// directory object and the fake services still exist.
struct Layers {
    // Runs the pyshp script on the temporary directory, then loads each shapefile it wrote as a
    // file layer. The checks are EXPECT because gtest's fatal ASSERT cannot be used in a
    // constructor. A failed script is therefore reported and the loading still goes on.
    Layers()
    {
        testsupport::WriteFile(dir.file("fixture.py"), kFixture);
        std::string err;
        EXPECT_EQ(testsupport::Run(Python() + " " + dir.file("fixture.py") + " " + ShellQuote(dir.path().string()),
                                   nullptr, &err),
                  0)
            << err;
        // One word is both the layer's name in the report and the base name of the file. That lets
        // a single word in a case name the searched layer for the program and the shapefile for
        // the oracle.
        for (const char* name : {"siatka", "punkty", "przesuniete", "pusta"}) {
            TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
            layer->SetTypWarstwy(twWarstwaPlikowa);
            layer->SetNazwa(name);
            layer->SetSciezkaDoPliku(dir.file(std::string(name) + ".shp"));
            layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
            layer->Zaladuj();
            EXPECT_FALSE(layer->BladLadowania) << name;
        }
    }
    TWarstwaCollectionItem* Layer(const std::string& name) { return report.GetWarstwy()->ZnajdzWarstwe(name); }
    // Adds a spatial field definition to the target layer's data source and hands it back for the
    // test to fill in. The cast relies on AddItem creating an item of the class whose class info
    // it is given.
    TPoleZaleznePrzestrzennieCollectionItem* Field(const std::string& target, const std::string& name)
    {
        TZrodloDanych* source = Layer(target)->GetZrodloDanych();
        auto* f = static_cast<TPoleZaleznePrzestrzennieCollectionItem*>(
            source->GetPola()->AddItem(TPoleZaleznePrzestrzennieCollectionItem::StaticClassInfo()));
        f->SetNazwa(name);
        f->SetTypGIS(gisFieldTypeFloat);
        // Count is read after the item has been added, so it includes the new field: the third
        // item of a collection gets 3. Fields added later to the same source get higher numbers as
        // long as none is deleted.
        f->KolejnoscWyznaczania = source->GetPola()->Count();
        return f;
    }
    // Synchronises the source's fields with the layer before computing, since Field has only added
    // an item to the source's collection and the computation asks for the field by name.
    void Compute(const std::string& target, const std::string& name)
    {
        Layer(target)->GetZrodloDanych()->SynchronizujPolaWarstwy();
        Layer(target)->WyznaczPole(name);
    }
    // Collects the field's value for each record, in the order the source walks them; -1 ends the
    // walk. The oracle prints its results in shapefile order and the two lists are compared by
    // index, so the orders have to agree.
    std::vector<Variant> Values(const std::string& target, const std::string& name)
    {
        TZrodloDanych* source = Layer(target)->GetZrodloDanych();
        std::vector<Variant> values;
        for (int32_t r = source->PobierzPierwszy(); r != -1; r = source->PobierzNastepny()) {
            // A fresh Variant for each record keeps one record's value from being carried into the
            // next. The push is unconditional, so the result has one entry per record even where
            // there is no value.
            Variant v;
            source->PobierzWartosc(name, r, v);
            values.push_back(v);
        }
        return values;
    }
    // Counts the shapes in the report's own layer, where the circles of computed fields are
    // expected. The search position is kept by the layer and not by the caller, so another search
    // of the same layer must not be started inside this loop.
    int OwnShapes()
    {
        int n = 0;
        TGIS_LayerVector* own = report.GetWarstwaWlasna();
        for (TGIS_Shape* s = own->FindFirst(GisMaxExtent()); s; s = own->FindNext())
            ++n;
        return n;
    }
    FakeUiServices ui;
    testsupport::TempDir dir;
    TRaportCollectionItem report;
};

// Maps both null and empty to the word the oracle prints for a missing value. Otherwise 17
// significant digits are used, enough to identify any double exactly.
std::string Text(const Variant& v)
{
    if (v.IsNull() || v.IsEmpty())
        return "null";
    std::ostringstream s;
    s.precision(17);
    s << v.AsDouble();
    return s.str();
}

// The program and the oracle work from the same shapefiles. The test configures a field per case
// and lists the cases in a text file, writes out the circles, computes the fields, runs the oracle
// and matches its lines to the cases by name. Both text files have to be complete before the
// oracle starts.
TEST(SpatialFields, RelationsAndAggregationsEqualShapelyAndGeopandas)
{
    Layers l;
    struct Case {
        const char* name;
        const char* target;
        t_RodzajWyznaczaniaZaleznoscPola relation;
        t_Agregacja aggregation;
        const char* searched;
        const char* value;
        const char* weight;
        int radius;
        bool whole;
    };
    // Names must be unique, as results are looked up by them, and "-" stands for no field because
    // the oracle splits lines on spaces. Take the first cell, 0 to 100 both ways: it meets the
    // square with V 3, W 1 over 2500 of 10000 and the corner box with V 1000, W 2 over 900 of
    // 3600. PRZEC gives 1003, SPROP 0.25 * 3 + 0.25 * 1000 = 250.75, APROP 907500 / 3400, about
    // 266.9, and WPROP 500.75 / 0.75, about 667.7. WAZ0 expects 0 for a zero weight sum, PUNKTPROP
    // 0 because points have no area, and NAJBLP null.
    const Case cases[] = {
        {"LICZ", "siatka", rwZawiera, agLiczbaElementow, "punkty", "-", "-", 0, false},
        {"SUMA", "siatka", rwZawiera, agSuma, "punkty", "VAL", "-", 0, false},
        {"SRED", "siatka", rwZawiera, agSrednia, "punkty", "VAL", "-", 0, false},
        {"PIERW", "siatka", rwZawiera, agBrak, "punkty", "VAL", "-", 0, false},
        {"MIN", "siatka", rwZawiera, agMinimum, "punkty", "BIG", "-", 0, false},
        {"MAX", "siatka", rwZawiera, agMaksimum, "punkty", "BIG", "-", 0, false},
        {"WAZ", "siatka", rwZawiera, agSredniaWazona, "punkty", "VAL", "W", 0, false},
        {"WAZ0", "siatka", rwZawiera, agSredniaWazona, "punkty", "VAL", "ZERO", 0, false},
        {"PRZEC", "siatka", rwPrzecina, agSuma, "przesuniete", "V", "-", 0, false},
        {"SPROP", "siatka", rwPrzecina, agSumaProporcjonalna, "przesuniete", "V", "-", 0, false},
        {"APROP", "siatka", rwPrzecina, agSredniaProporcjonalna, "przesuniete", "V", "-", 0, false},
        {"WPROP", "siatka", rwPrzecina, agSredniaWazonaProporcjonalna, "przesuniete", "V", "W", 0, false},
        {"PUNKTPROP", "siatka", rwZawiera, agSumaProporcjonalna, "punkty", "VAL", "-", 0, false},
        {"KOMORKA", "punkty", rwZawieraSie, agBrak, "siatka", "V", "-", 0, false},
        {"NAJBL", "punkty", rwNajblizszy, agBrak, "siatka", "V", "-", 0, false},
        {"NAJBLP", "siatka", rwNajblizszy, agBrak, "pusta", "VAL", "-", 0, false},
        {"KOLO", "siatka", rwZawieraWKole, agSuma, "punkty", "VAL", "-", 120, false},
        {"KOLOLICZ", "siatka", rwZawieraWKole, agLiczbaElementow, "przesuniete", "-", "-", 150, true},
        {"KOLOPROP", "siatka", rwZawieraWKole, agSumaProporcjonalna, "przesuniete", "V", "-", 150, false},
        {"KOLOWPROP", "siatka", rwZawieraWKole, agSredniaWazonaProporcjonalna, "przesuniete", "V", "W", 120, false},
    };
    std::ofstream list(l.dir.file("przypadki.txt"));
    // Used as a sorted set: four cases use circles but only the radii 120 and 150 occur, and each
    // ring needs writing once.
    std::map<int, bool> radii;
    for (const Case& c : cases) {
        TPoleZaleznePrzestrzennieCollectionItem* f = l.Field(c.target, c.name);
        f->RodzajRelacji = c.relation;
        f->Agregacja = c.aggregation;
        f->WarstwaPrzeszukiwana = c.searched;
        // The dash exists only for the text file; the field itself gets an empty name.
        f->PoleWartosci = std::string(c.value) == "-" ? "" : c.value;
        f->PoleWag = std::string(c.weight) == "-" ? "" : c.weight;
        f->Promien = c.radius;
        f->TylkoCalkowicieZawarteWKole = c.whole;
        list << c.name << ' ' << c.target << ' ' << kRelacje[c.relation] << ' ' << kAgregacje[c.aggregation] << ' '
             << c.searched << ' ' << c.value << ' ' << c.weight << ' ' << c.radius << ' ' << (c.whole ? 1 : 0) << '\n';
        if (c.relation == rwZawieraWKole)
            radii[c.radius] = true;
    }
    // Closing flushes the list, which another process is going to read.
    list.close();

    // The circles each object gets, as the oracle's reference shapes.
    std::ofstream circles(l.dir.file("kola.txt"));
    // Circles are made for siatka alone, as the circle cases all target it. The oracle finds a
    // circle by radius and object number, with no layer name, so a circle case on another target
    // would need the file format extended as well.
    TGIS_LayerVector* grid = l.Layer("siatka")->PobierzWarstweGIS();
    for (const auto& [radius, unused] : radii) {
        // The probe needs only a radius to build circles. It stays in siatka's collection
        // afterwards, under a name no case uses.
        TPoleZaleznePrzestrzennieCollectionItem* probe = l.Field("siatka", "PROBE" + std::to_string(radius));
        probe->Promien = radius;
        // A separate layer takes the circles, so they do not land in the report's own layer, and
        // adding them does not disturb the search running over the grid. Each ring is written out
        // while this layer is still alive.
        TGIS_LayerVector scratch;
        scratch.Open();
        for (TGIS_Shape* s = grid->FindFirst(GisMaxExtent()); s; s = grid->FindNext()) {
            TGIS_Shape* circle = probe->UtworzKoloObiektu(&scratch, s);
            ASSERT_NE(circle, nullptr);
            // The oracle looks circles up by position plus one, which requires the uids to run
            // from 1 in the order of the shapefile.
            circles << radius << ' ' << s->Uid;
            // With 17 digits the vertices read back as the same doubles. A rounded ring could put
            // a point near the edge on the other side and change a sum.
            circles.precision(17);
            for (int i = 0; i < circle->GetPartSize(0); ++i)
                circles << ' ' << circle->GetPoint(0, i).X << ' ' << circle->GetPoint(0, i).Y;
            circles << '\n';
        }
    }
    circles.close();

    for (const Case& c : cases)
        l.Compute(c.target, c.name);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(l.ui.Komunikaty.empty()) << l.ui.Teksty().front();
    // The searched layers are only read.
    for (const char* name : {"przesuniete", "pusta"})
        EXPECT_FALSE(l.Layer(name)->PobierzWarstweGIS()->IsModified()) << name;

    testsupport::WriteFile(l.dir.file("oracle.py"), kOracle);
    std::string out, err;
    // Fatal, because without the oracle's output there is nothing to compare against.
    ASSERT_EQ(testsupport::Run(Python() + " " + l.dir.file("oracle.py") + " " + ShellQuote(l.dir.path().string()), &out,
                               &err),
              0)
        << err;
    std::istringstream lines(out);
    // The loop is driven by the lines the oracle printed, so missing lines would go unnoticed. The
    // count compared after the loop makes sure that every case was judged.
    int judged = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        const Case* c = nullptr;
        for (const Case& k : cases)
            if (name == k.name)
                c = &k;
        ASSERT_NE(c, nullptr) << name;
        const std::vector<Variant> values = l.Values(c->target, name);
        std::vector<std::string> expected;
        for (std::string w; words >> w;)
            expected.push_back(w);
        // Fatal, since the loop below uses one index for both lists.
        ASSERT_EQ(values.size(), expected.size()) << name;
        for (size_t i = 0; i < values.size(); ++i) {
            // The oracle expects null in two situations: no aggregation with no related object,
            // and the nearest object of a layer that has none. The other aggregations give 0 when
            // nothing is related.
            if (expected[i] == "null") {
                EXPECT_EQ(Text(values[i]), "null") << name << " object " << i + 1;
                continue;
            }
            const double want = std::stod(expected[i]);
            // Keeps null apart from 0, so a null where the oracle has the 0 of an empty mean is a
            // failure.
            ASSERT_FALSE(values[i].IsNull()) << name << " object " << i + 1;
            // The tolerance is relative above 1 and absolute below it: 1e-9 for an expected 0,
            // about 2.5e-7 for 250.75.
            EXPECT_NEAR(values[i].AsDouble(), want, 1e-9 * std::max(1.0, std::fabs(want)))
                << name << " object " << i + 1;
        }
        ++judged;
    }
    EXPECT_EQ(judged, int(std::size(cases)));
    // Beyond 32 bits the extremes are the values themselves.
    const std::vector<Variant> big = l.Values("siatka", "MAX");
    // BIG starts at 5000000000 in magnitude with either sign, hence fabs. One large value is
    // enough, because a cell without points would correctly hold 0.
    EXPECT_TRUE(std::any_of(big.begin(), big.end(), [](const Variant& v) { return std::fabs(v.AsDouble()) > 4e9; }));
}

// Follows the circles from one built directly, through the preview, to those a computation leaves
// in the report's own layer. Each later step relies on the state left by the one before it, so the
// order of the blocks matters.
TEST(SpatialFields, CirclesAreStyledDrawnReplacedAndRemoved)
{
    Layers l;
    TPoleZaleznePrzestrzennieCollectionItem* f = l.Field("siatka", "KOLO");
    f->RodzajRelacji = rwZawieraWKole;
    f->Agregacja = agLiczbaElementow;
    f->WarstwaPrzeszukiwana = "punkty";
    f->KolorKola = 0x00FF00;

    // Radius 0 draws a circle of radius 1, outlined in the field's colour
    // and not filled.
    TGIS_LayerVector scratch;
    scratch.Open();
    // Object 5 is the middle cell, 100 to 200 both ways, which is why the centroid is expected at
    // 150. The radius has not been set at this point.
    TGIS_Shape* circle = f->UtworzKoloObiektu(&scratch, l.Layer("siatka")->PobierzWarstweGIS()->GetShape(5));
    ASSERT_NE(circle, nullptr);
    // The circle is a polygon, so its area only approaches pi. With this tolerance an inscribed
    // regular polygon of 21 sides, area about 3.095, would pass and one of 20 sides, about 3.090,
    // would not.
    EXPECT_NEAR(circle->GetArea(), M_PI, 0.05);
    EXPECT_NEAR(circle->GetCentroid().X, 150, 1e-9);
    // The style must sit on the shape itself. Fatal, because the next checks go through
    // OwnParams().
    ASSERT_TRUE(circle->HasOwnParams());
    EXPECT_EQ(circle->OwnParams()->GetArea()->GetOutlineColor(), TColor(0x00FF00));
    EXPECT_EQ(circle->OwnParams()->GetArea()->GetPattern(), bsClear);

    // RysujKola previews a circle per object.
    f->RysujKola(&scratch);
    int previewed = 0;
    for (TGIS_Shape* s = scratch.FindFirst(GisMaxExtent()); s; s = scratch.FindNext())
        ++previewed;
    // Nine circles for the nine cells, plus the one built above, which is still in the scratch
    // layer: RysujKola adds to the layer it is given and does not empty it.
    EXPECT_EQ(previewed, 10);

    f->Promien = 60;
    f->RysujPromien = true;
    l.Compute("siatka", "KOLO");
    EXPECT_EQ(l.OwnShapes(), 9);
    // The field's links are counted along with the shapes, so that a circle the field has lost
    // track of, or a link without a circle, shows up as a difference between the two numbers.
    EXPECT_EQ(f->LiczbaPowiazan(), 9u);
    // Recomputing replaces every circle; computing one record again
    // replaces that object's.
    l.Compute("siatka", "KOLO");
    EXPECT_EQ(l.OwnShapes(), 9);
    // Computes record 3 alone, without going through the layer. An unchanged total means the old
    // circle went when the new one came; a plain addition would give 10.
    f->WyznaczWartosc(3);
    EXPECT_EQ(l.OwnShapes(), 9);
    // Turning drawing off does not remove anything by itself in this test; the recomputation that
    // follows is what has to clear both the nine shapes and their links.
    f->RysujPromien = false;
    l.Compute("siatka", "KOLO");
    EXPECT_EQ(l.OwnShapes(), 0);
    EXPECT_EQ(f->LiczbaPowiazan(), 0u);
}

// Computes the field once with valid settings, then breaks one thing at a time and checks that a
// recomputation leaves these first values in place. The values are compared with themselves, so
// the default relation of the field does not matter here.
TEST(SpatialFields, MissingLayersAndFieldsKeepTheValueAsItWas)
{
    Layers l;
    TPoleZaleznePrzestrzennieCollectionItem* f = l.Field("siatka", "WYNIK");
    f->Agregacja = agSuma;
    f->WarstwaPrzeszukiwana = "punkty";
    f->PoleWartosci = "VAL";
    l.Compute("siatka", "WYNIK");
    const std::vector<Variant> computed = l.Values("siatka", "WYNIK");
    // The kept values have to be real ones: if the first were null, a field that had been wiped
    // could look the same as one left alone.
    ASSERT_FALSE(computed.front().IsNull());

    // The user is told which field was not computed and why.
    const auto told = [&](const std::string& why) {
        const std::string text =
            "Pole \"WYNIK\" nie zostało wyznaczone: " + why + ". Zachowuje wcześniejsze wartości, które mogą być "
            "nieaktualne.";
        // Comparing the whole list demands exactly one message, neither none nor a repeat.
        // Clearing it afterwards lets the next round start from an empty list.
        EXPECT_EQ(l.ui.Teksty(), std::vector<std::string>{text});
        l.ui.Komunikaty.clear();
    };
    // Each row has a single fault: the first names an absent layer with a valid field name, the
    // second an existing layer with an absent field. The reason in the message can therefore come
    // from only one cause.
    for (const auto& [layer, field, why] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"brak", "VAL", "w raporcie nie ma warstwy \"brak\""},
             {"punkty", "BRAK", "warstwa \"punkty\" nie ma pola \"BRAK\""}}) {
        f->WarstwaPrzeszukiwana = layer;
        f->PoleWartosci = field;
        l.Compute("siatka", "WYNIK");
        EXPECT_EQ(l.Values("siatka", "WYNIK"), computed) << layer << "." << field;
        told(why);
    }
    // A searched layer removed from the report is not reached through a
    // kept pointer.
    f->WarstwaPrzeszukiwana = "punkty";
    // Both settings are valid again before the layer is deleted, so its removal is the only fault
    // left. The field belongs to siatka's source, so f remains usable after punkty is gone.
    f->PoleWartosci = "VAL";
    l.report.GetWarstwy()->Delete(l.Layer("punkty")->GetIndex());
    l.Compute("siatka", "WYNIK");
    EXPECT_EQ(l.Values("siatka", "WYNIK"), computed);
    told("w raporcie nie ma warstwy \"punkty\"");
}

// Writes a report with one spatial field, checks the properties in the text, then reads it into a
// second collection and compares. The layer is never loaded, so no shapefile is needed behind its
// path.
TEST(SpatialFields, TheFieldRoundTripsThroughTheReportFile)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    const std::string path = dir.file("raport.gvr");
    TRaportyCollection raporty;
    TRaportCollectionItem* r = raporty.DodajRaport();
    r->Nazwa = "Sklepy";
    TWarstwaCollectionItem* layer = r->GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa("Gminy");
    layer->SetSciezkaDoPliku("gminy.shp");
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    auto* f = static_cast<TPoleZaleznePrzestrzennieCollectionItem*>(
        layer->GetZrodloDanych()->GetPola()->AddItem(TPoleZaleznePrzestrzennieCollectionItem::StaticClassInfo()));
    f->SetNazwa("SKLEPY");
    f->WarstwaPrzeszukiwana = "Sklepy";
    f->PoleWartosci = "OBROT";
    f->RodzajRelacji = rwZawieraWKole;
    f->Promien = 2500;
    f->KolorKola = 0x0000FF;
    f->RysujPromien = true;
    f->Agregacja = agSredniaWazonaProporcjonalna;
    f->PoleWag = "POW";
    f->TylkoCalkowicieZawarteWKole = true;
    f->UzywajKola = false;
    f->GetStrefaDojazdu()->Rozmiar = 900;
    f->GetStrefaDojazdu()->StrefaWyznaczanaWgOdleglosci = false;
    // The nested zone object must point back to the field that holds it. The same check is
    // repeated on the field that was read, where the owner has to be the new object.
    EXPECT_EQ(f->GetStrefaDojazdu()->GetOwner(), f);
    r->UstawSciezkePliku(path);
    r->Zapisz();
    const std::string written = testsupport::ReadFile(path);
    // The search starts at the field's own element, so properties of the report or the layer
    // written earlier cannot satisfy the checks below.
    size_t at = written.find("classname=\"TPoleZaleznePrzestrzennieCollectionItem\"");
    ASSERT_NE(at, std::string::npos);
    // This list is in the order expected in the file. Each search begins where the previous
    // property was found, so a property written out of order fails as a missing one does.
    for (const char* p :
         {"WarstwaPrzeszukiwana", "PoleWartosci", "RodzajRelacji", "Promien", "KolorKola", "RysujPromien", "Agregacja",
          "PoleWag", "TylkoCalkowicieZawarteWKole", "StrefaDojazdu", "UzywajKola"}) {
        // The quotes on both sides make the match exact: a search for Promien does not stop at
        // RysujPromien.
        const size_t found = written.find(std::string("<property name=\"") + p + "\"", at);
        ASSERT_NE(found, std::string::npos) << p;
        at = found;
    }

    TRaportyCollection inne;
    TRaportCollectionItem* kopia = inne.DodajRaport();
    kopia->UstawSciezkePliku(path);
    ASSERT_TRUE(kopia->Wczytaj());
    // Writing the report that was read must give the same text, which covers every written
    // property without naming it.
    EXPECT_EQ(kopia->TekstXML(), written);
    // The dynamic_cast also verifies the class: a field restored as a plain base item would give
    // null here.
    auto* read = dynamic_cast<TPoleZaleznePrzestrzennieCollectionItem*>(
        kopia->GetWarstwy()->PobierzWarstwe(0)->GetZrodloDanych()->GetPola()->ZnajdzPole("SKLEPY"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Agregacja, agSredniaWazonaProporcjonalna);
    EXPECT_FALSE(read->UzywajKola);
    EXPECT_EQ(read->GetStrefaDojazdu()->Rozmiar, 900);
    EXPECT_EQ(read->GetStrefaDojazdu()->GetOwner(), read);
}

} // namespace
