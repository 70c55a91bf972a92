// Zones computed for every object of a layer or for the selected ones, on a
// jittered road grid written by pyshp: the outlines drawn and saved with
// their objects' values (read back by pyshp and judged by shapely), the
// progress of the run, one box for all the objects that failed, the zones
// recomputed when a report is loaded, and the cached network dropped before
// its road layer is freed.
#include "maps/drive_time_zone_outline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/report/report.h"
#include "model/sources/map_data_source.h"
#include "model/sources/map_manager_link.h"
#include "road_network_fixtures.h"
#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_databases.h"
#include "vector/shape.h"

using namespace roadtest;
using testsupport::ShellQuote;
using testsupport::TempDir;

namespace {

// Centres inside the grid and, when asked, one far from every road (NR 4)
// and one without a shape (NR 5).
const char* kLayers = R"(import shapefile, sys
d = sys.argv[1]
far = len(sys.argv) > 2
w = shapefile.Writer(d + '/centra', shapeType=shapefile.POINT)
w.field('NR', 'N', 5, 0)
w.field('NAZWA', 'C', 20)
pts = [(305, 410), (720, 690), (1010, 220)] + ([(90000, 90000), None] if far else [])
for k, p in enumerate(pts):
    if p is None:
        w.null()
    else:
        w.point(*p)
    w.record(k + 1, 'centrum %d' % (k + 1))
w.close()
for name in ('strefy', 'strefy2'):
    w = shapefile.Writer(d + '/' + name, shapeType=shapefile.POLYGON)
    w.field('STARE', 'C', 10)
    w.close()
)";

// The saved outlines as pyshp reads them: per record its values and
// whether the polygon holds the centre of that number.
const char* kSaved = R"(import shapefile, sys
from shapely.geometry import Point, shape
d = sys.argv[1]
centres = {r[0]: Point(s.points[0]) for s, r in zip(shapefile.Reader(d + '/centra').shapes(),
                                                 shapefile.Reader(d + '/centra').records())}
r = shapefile.Reader(d + '/strefy')
print('fields', ','.join(f[0] for f in r.fields[1:]))
for s, rec in zip(r.shapes(), r.records()):
    g = shape(s.__geo_interface__)
    print(s.shapeType, int(rec['NR']), rec['NAZWA'], 1 if g.contains(centres[int(rec['NR'])]) else 0)
)";

// Hands out a fixed selection, as the map manager does.
class WybranyManager : public TManagerMapyModelu {
public:
    // Registers itself as the global map manager for as long as it lives. The destructor sets that
    // to null and does not put an earlier manager back, so a test holds one at a time. Runs
    // started before it is constructed do not see it.
    explicit WybranyManager(std::vector<int32_t> uidy) : uidy_(std::move(uidy)) { UstawManagerMapy(this); }
    ~WybranyManager() override { UstawManagerMapy(nullptr); }
    bool ZapiszWarstwe(TWarstwaCollectionItem*, bool) override { return true; }
    void OdszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
    void ZaszyfrujBufor(TGIS_StreamAbstract*, int32_t, int32_t, void*) override {}
    // Only counted, so a test can tell how many times a run asked for the hints to be removed.
    void UsunPodpowiedzi() override { ++usunieciaPodpowiedzi; }
    std::vector<int32_t> ZaznaczoneObiekty() const override { return uidy_; }
    int usunieciaPodpowiedzi = 0;

private:
    std::vector<int32_t> uidy_;
};

// Installs a fresh outline provider globally and takes it out again on destruction. A new one per
// test means the network's build count starts over, so tests can compare it with exact numbers.
struct Zainstalowane {
    Zainstalowane() { UstawObrysyStref(&obrysy); }
    ~Zainstalowane() { UstawObrysyStref(nullptr); }
    TObrysyStrefSieci obrysy;
};

// Counts by walking the layer over the largest extent. Shapes the walk passes by, such as one
// without points, are not in the result, so this can be lower than the number of records.
int LiczbaKsztaltow(TGIS_LayerVector* layer)
{
    int n = 0;
    for (TGIS_Shape* s = layer->FindFirst(GisMaxExtent()); s; s = layer->FindNext())
        ++n;
    return n;
}

class ZoneRuns : public ::testing::Test {
protected:
    // Writes the layers to the temporary directory, adds them to the report and defines one zone
    // over them. With daleki the centres also get NR 4 and NR 5; with zaladuj false the layers
    // stay unloaded for a test that loads them through the report. An ASSERT here only leaves this
    // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Przygotuj(bool daleki = false, bool zaladuj = true)
    {
        WriteGrid(dir, "drogi", 15, 15, 8);
        testsupport::WriteFile(dir.file("layers.py"), kLayers);
        // The script looks only at the number of its arguments: with " far" sys.argv has three
        // entries, which passes its "> 2" test, and without it two.
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("layers.py") + " " +
                                   ShellQuote(dir.path().string()) + (daleki ? " far" : "")),
                  0);
        // Each name serves twice, as the shapefile's base name and as the layer's name in the
        // report, which is how the zone refers to its layers.
        for (const char* name : {"drogi", "centra", "strefy", "strefy2"}) {
            TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
            layer->SetTypWarstwy(twWarstwaPlikowa);
            layer->SetNazwa(name);
            layer->SetSciezkaDoPliku(dir.file(std::string(name) + ".shp"));
            layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
            if (zaladuj) {
                layer->Zaladuj();
                ASSERT_FALSE(layer->BladLadowania) << name;
            }
        }
        // The report owns the zone; the fixture only keeps a pointer to it. Drawing and saving are
        // not set here, so a test that depends on either sets it or relies on what a new zone
        // starts with.
        zone = report.GetStrefyDojazdu()->DodajStrefe();
        zone->Nazwa = "Dojazd";
        zone->NazwaWarstwy = "centra";
        zone->NazwaWarstwyDrog = "drogi";
        zone->NazwaWarstwyZZapisanymiStrefami = "strefy";
        zone->Rozmiar = 400;
    }
    // Looks the layer up anew at each call, so no pointer outlives a deleted layer. The name must
    // be one the report holds, because the result is dereferenced at once.
    TGIS_LayerVector* Gis(const char* name) { return report.GetWarstwy()->ZnajdzWarstwe(name)->PobierzWarstweGIS(); }

    // Members are destroyed in reverse order, so the order here matters: the report and its layers
    // go first, while the outline provider is still installed and the directory with their files
    // still exists.
    FakeUiServices ui;
    TempDir dir;
    Zainstalowane zainstalowane;
    TRaportCollectionItem report;
    TStrefaDojazduItems* zone = nullptr;
};

} // namespace

// Goes through the four combinations of drawing and saving on the same zone, so each case also
// shows that the one before left nothing behind.
TEST_F(ZoneRuns, DrawnAndSavedOutlinesAsTheTwoChoicesSay)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    const std::string roads = Gis("drogi")->Path;
    // Taken before the first run, to be compared with the file after the last one.
    const std::string roadsDigest = testsupport::Md5Sum(roads);
    struct Case {
        bool rysuj, zapisz;
        int drawn, saved;
        bool computed;
    };
    // The order carries part of the check. The third case expects 0 drawn right after the second
    // drew 3, so old drawings are removed even when none are added. The fourth expects 3 saved
    // after the third saved 3, so saving replaces and does not add up to 6. It also leaves the
    // saved outlines that pyshp reads below.
    for (const Case c : {Case{false, false, 0, 0, false}, Case{true, false, 3, 0, true}, Case{false, true, 0, 3, true},
                         Case{true, true, 3, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.rysuj) + " " + std::to_string(c.zapisz));
        ui.Postep.clear();
        zone->RysujStrefe = c.rysuj;
        zone->ZapiszStrefe = c.zapisz;
        zone->WyznaczStrefe(false);
        // The streamed text is evaluated only when the expectation fails, that is when the list
        // has entries, so front() is not called on an empty one.
        EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
        EXPECT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), c.drawn);
        // This count follows the drawn outlines and not the saved ones: in the third case it is 0
        // although three were saved.
        EXPECT_EQ(zone->LiczbaWyznaczonychStref(), size_t(c.drawn));
        EXPECT_EQ(LiczbaKsztaltow(Gis("strefy")), c.saved);
        // The second number of Rozpocznij is the count of objects, and one position counted from 0
        // follows for each. With both choices off the progress is not even started.
        const std::vector<std::string> progress =
            c.computed
                ? std::vector<std::string>{"Rozpocznij(5,3)", "Pozycja(0)", "Pozycja(1)", "Pozycja(2)", "Zakoncz"}
                : std::vector<std::string>{};
        EXPECT_EQ(ui.Postep, progress);
        for (int i = 0; i < report.GetWarstwy()->Count(); ++i)
            EXPECT_FALSE(report.GetWarstwy()->PobierzWarstwe(i)->PobierzWarstweGIS()->IsLocked) << i;
    }
    EXPECT_EQ(ui.Kursor(), crDefault);
    // The roads are only read: never modified, their files as they were.
    EXPECT_FALSE(Gis("drogi")->IsModified());
    EXPECT_EQ(testsupport::Md5Sum(roads), roadsDigest);
    // Three computing runs of three objects each ask for nine outlines, and one network served
    // them, as the roads did not change in between.
    EXPECT_EQ(zainstalowane.obrysy.Siec().LiczbaBudowan(), 1);

    // The last run saved each outline with its object's values; pyshp
    // reads them back after the layer is saved.
    Gis("strefy")->SaveData();
    testsupport::WriteFile(dir.file("saved.py"), kSaved);
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("saved.py") + " " + ShellQuote(dir.path().string()),
                         &out, &err),
        0)
        << err;
    const std::vector<std::string> lines = Lines(out);
    // One line of field names and one for each of the three records.
    ASSERT_EQ(lines.size(), 4u) << out;
    // The saved layer took the centres' fields in place of its own.
    EXPECT_EQ(lines[0], "fields NR,NAZWA");
    // Reads as shape type 5, a polygon in the shapefile format, then NR 1, then the name "centrum
    // 1", and a final 1 because the polygon contains centre 1.
    EXPECT_EQ(lines[1], "5 1 centrum 1 1");
    EXPECT_EQ(lines[2], "5 2 centrum 2 1");
    EXPECT_EQ(lines[3], "5 3 centrum 3 1");
}

// Both whole-layer runs finish before the manager with the selection exists, so its counter sees
// just the third run.
TEST_F(ZoneRuns, ASecondRunReplacesTheFirstsOutlinesAndSelectionLimitsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    zone->RysujStrefe = true;
    zone->ZapiszStrefe = false;
    zone->WyznaczStrefe(false);
    ASSERT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), 3);
    zone->WyznaczStrefe(false);
    EXPECT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), 3);

    // The selection lists shape Uids, here that of a single centre.
    WybranyManager manager({2});
    ui.Postep.clear();
    zone->WyznaczStrefe(true);
    // One and not three: a run limited to the selection still removes the outlines of objects
    // outside it.
    EXPECT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), 1);
    EXPECT_EQ(zone->LiczbaWyznaczonychStref(), 1u);
    EXPECT_EQ(ui.Postep, (std::vector<std::string>{"Rozpocznij(5,1)", "Pozycja(0)", "Zakoncz"}));
    EXPECT_EQ(manager.usunieciaPodpowiedzi, 1);
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
}

// Three runs over the same objects, each with a different reason to fail. Messages are cleared
// between them so that each run can be held to exactly one box.
TEST_F(ZoneRuns, FailedObjectsAreCountedInOneBoxAfterTheRun)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj(true));
    // And an object whose shape has no point at all (walks pass it by).
    TGIS_Shape* empty = Gis("centra")->CreateShape(gisShapeTypePoint);
    ASSERT_NE(empty, nullptr);
    // Kept as a number because the last part of the test selects the object by it.
    const int32_t emptyUid = empty->Uid;
    zone->RysujStrefe = true;
    zone->ZapiszStrefe = true;
    zone->WyznaczStrefe(false);
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    // The total is 4: the three centres on the grid and the far one. The shapeless objects are not
    // met by the walk, so they count neither as failed nor as tried. Only the first error's text
    // is quoted after the counts.
    EXPECT_EQ(ui.Komunikaty[0].Tekst,
              "Strefa dojazdu \"Dojazd\" nie została wyznaczona dla 1 z 4 obiektów.\rPierwszy błąd: Nie udało się "
              "ustalić najbliższego węzła w sieci dróg dla punktu o współrzędnych: x = 90000.00;y = 90000.00");
    // The far object's failure does not cost the other three their outlines, drawn or saved.
    EXPECT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), 3);
    EXPECT_EQ(LiczbaKsztaltow(Gis("strefy")), 3);
    EXPECT_EQ(ui.Postep.back(), "Zakoncz");

    // A missing road layer fails every object, still in one box.
    ui.Komunikaty.clear();
    zone->NazwaWarstwyDrog = "brak";
    zone->WyznaczStrefe(false);
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tekst, "Strefa dojazdu \"Dojazd\" nie została wyznaczona dla 4 z 4 obiektów.\rPierwszy "
                                      "błąd: W raporcie nie istnieje warstwa dróg o nazwie brak");
    // The three outlines of the previous run are gone even though this run produced none to
    // replace them.
    EXPECT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), 0);

    // Selected, the shapeless object fails with its own message.
    ui.Komunikaty.clear();
    zone->NazwaWarstwyDrog = "drogi";
    // A selection reaches the object by its Uid and not by a walk, so the shapeless one is now
    // tried, and the box says 1 of 1.
    WybranyManager manager({emptyUid});
    zone->WyznaczStrefe(true);
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Tekst, "Strefa dojazdu \"Dojazd\" nie została wyznaczona dla 1 z 1 obiektów.\rPierwszy "
                                      "błąd: Obiekt o identyfikatorze " +
                                          std::to_string(emptyUid) +
                                          " nie ma położenia, od którego można wyznaczyć strefę dojazdu");
}

// Two kinds of ending: a missing layer stops the run before any object and gives a message without
// counts, while a bad size is reported as the failure of each of the 3 objects.
TEST_F(ZoneRuns, MissingLayersAndBadLimitsEndTheRunWithTheirMessage)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    zone->RysujStrefe = true;
    struct Case {
        std::string obiekty, zapisane;
        double rozmiar;
        std::string tekst;
    };
    // NaN needs its own case because its comparisons with numbers are false: a check written as
    // "size <= 0" would catch 0 but let NaN through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             Case{"brak", "strefy", 400,
                  "Strefa dojazdu nie może być wyznaczona, ponieważ w aktualnym raporcie nie występuje już warstwa o "
                  "nazwie \"brak\".\rProszę zmienić definicję strefy."},
             Case{"centra", "inne", 400, "W aktywnym raporcie nie istnieje warstwa o nazwie \"inne\""},
             Case{"centra", "strefy", 0,
                  "Strefa dojazdu \"Dojazd\" nie została wyznaczona dla 3 z 3 obiektów.\rPierwszy błąd: Strefa "
                  "dojazdu \"Dojazd\" ma rozmiar, który nie jest liczbą dodatnią"},
             Case{"centra", "strefy", nan,
                  "Strefa dojazdu \"Dojazd\" nie została wyznaczona dla 3 z 3 obiektów.\rPierwszy błąd: Strefa "
                  "dojazdu \"Dojazd\" ma rozmiar, który nie jest liczbą dodatnią"},
         }) {
        SCOPED_TRACE(c.tekst);
        ui.Komunikaty.clear();
        zone->NazwaWarstwy = c.obiekty;
        zone->NazwaWarstwyZZapisanymiStrefami = c.zapisane;
        zone->Rozmiar = c.rozmiar;
        zone->WyznaczStrefe(false);
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        EXPECT_EQ(ui.Komunikaty[0].Tekst, c.tekst);
        EXPECT_EQ(LiczbaKsztaltow(report.GetWarstwaWlasna()), 0);
        EXPECT_EQ(ui.Kursor(), crDefault);
    }
}

TEST_F(ZoneRuns, ALoadedReportRecomputesOnlyItsMarkedZones)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj(false, false));
    // The saving choice is not touched in this test, so the three outlines expected below rest on
    // a new zone having it switched on.
    zone->OdswiezPodczasLadowaniaRaportu = true;
    TStrefaDojazduItems* other = report.GetStrefyDojazdu()->DodajStrefe();
    // Source first, target second. The copy gets the centres, the roads and the size, and then
    // differs in its mark and its target layer.
    KopiujWlasciwosci(zone, other);
    other->OdswiezPodczasLadowaniaRaportu = false;
    // A layer of its own shows which zone ran; with a shared one the result of either would look
    // the same.
    other->NazwaWarstwyZZapisanymiStrefami = "strefy2";
    report.ZaladujWarstwy();
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    EXPECT_EQ(LiczbaKsztaltow(Gis("strefy")), 3);
    EXPECT_EQ(LiczbaKsztaltow(Gis("strefy2")), 0);

    // Called with false, this computes the unmarked zone too. The marked one runs again and still
    // has 3 outlines, not 6.
    report.GetStrefyDojazdu()->PrzeliczStrefy(false);
    EXPECT_EQ(LiczbaKsztaltow(Gis("strefy")), 3);
    EXPECT_EQ(LiczbaKsztaltow(Gis("strefy2")), 3);
}

TEST_F(ZoneRuns, TheNetworkGoesBeforeItsRoadLayerIsFreed)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    zone->RysujStrefe = true;
    zone->WyznaczStrefe(false);
    // The network outlives the run that built it, which is why deleting its layer has to reach it.
    ASSERT_TRUE(zainstalowane.obrysy.Siec().Zbudowana());
    // Another layer going leaves the network alone.
    report.GetWarstwy()->Delete(report.GetWarstwy()->ZnajdzWarstwe("strefy2")->GetIndex());
    EXPECT_TRUE(zainstalowane.obrysy.Siec().Zbudowana());
    // The index is looked up after the first deletion, since removing a layer may shift the
    // others.
    report.GetWarstwy()->Delete(report.GetWarstwy()->ZnajdzWarstwe("drogi")->GetIndex());
    EXPECT_FALSE(zainstalowane.obrysy.Siec().Zbudowana());
}

namespace {

// An outline that fails in a way no object's failure does.
class Wybuch : public TObrysyStref {
public:
    // Throws a plain int, which is not a std::exception, so handling meant for an object's own
    // error does not count it as one more failed object and it leaves the run.
    std::unique_ptr<TGIS_Shape> Obrys(TStrefaDojazduItems&, TGIS_LayerVector*, const TGIS_Point&) override { throw 7; }
    void ZapomnijWarstwe(const TGIS_LayerVector*) override {}
};

} // namespace

TEST_F(ZoneRuns, ProgressLocksAndCursorAreRestoredWhenTheRunRaises)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    Wybuch wybuch;
    // Takes the place of the fixture's provider for one call. The local object dies before the
    // fixture's report does, so the fixture's provider has to be back before the test ends.
    UstawObrysyStref(&wybuch);
    zone->RysujStrefe = true;
    EXPECT_THROW(zone->WyznaczStrefe(false), int);
    UstawObrysyStref(&zainstalowane.obrysy);
    // The position is reported before the outline is asked for, so Pozycja(0) appears although the
    // first object throws. Zakoncz still closes the progress and no second object is tried.
    EXPECT_EQ(ui.Postep, (std::vector<std::string>{"Rozpocznij(5,3)", "Pozycja(0)", "Zakoncz"}));
    EXPECT_EQ(ui.Kursor(), crDefault);
    for (int i = 0; i < report.GetWarstwy()->Count(); ++i)
        EXPECT_FALSE(report.GetWarstwy()->PobierzWarstwe(i)->PobierzWarstweGIS()->IsLocked) << i;
}

TEST_F(ZoneRuns, ARoadEditedSinceTheLastZoneIsUsedByTheNext)
{
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    zone->RysujStrefe = true;
    zone->ZapiszStrefe = false;
    // The direction value that marks a road as closed; the edit below writes the same "Z" into the
    // roads.
    zone->GetKierunkowosc()->DrogaZamknietaWartosc = "Z";
    // Sums the areas of the drawn outlines, so it reflects the latest run only, because each run
    // replaces the drawings.
    const auto area = [this] {
        double a = 0;
        TGIS_LayerVector* own = report.GetWarstwaWlasna();
        for (TGIS_Shape* s = own->FindFirst(GisMaxExtent()); s; s = own->FindNext())
            a += s->GetArea();
        return a;
    };
    zone->WyznaczStrefe(false);
    const double before = area();
    ASSERT_GT(before, 0);
    // The user closes the roads of the grid's eastern half.
    TGIS_LayerVector* roads = Gis("drogi");
    // Uids are gathered first and the shapes edited afterwards, so the layer is not changed while
    // it is being walked.
    std::vector<int32_t> east;
    // A road's first point decides, so one that starts west of 650 and crosses it stays open. Of
    // the centres, 720 and 1010 lie in the closed half and 305 outside it.
    for (TGIS_Shape* s = roads->FindFirst(GisMaxExtent()); s; s = roads->FindNext())
        if (s->GetPoint(0, 0).X > 650)
            east.push_back(s->Uid);
    ASSERT_FALSE(east.empty());
    for (const int32_t uid : east)
        roads->GetShape(uid)->MakeEditable()->SetField("DIR", Variant("Z"));
    zone->WyznaczStrefe(false);
    // One build for each run: the edit made the cached network out of date, whereas unchanged
    // roads would have left the count at 1.
    EXPECT_EQ(zainstalowane.obrysy.Siec().LiczbaBudowan(), 2);
    // Asks for a drop of more than a tenth, so that a tiny numerical difference does not pass for
    // the effect of the closed roads.
    EXPECT_LT(area(), before * 0.9);
}

namespace {

// The saved outlines of objects of a table: the fields, and per record its
// values and whether the polygon holds the point the values name.
const char* kSavedRows = R"(import shapefile, sys
from shapely.geometry import Point, shape
r = shapefile.Reader(sys.argv[1] + '/strefy')
print('fields', ','.join(f[0].lower() for f in r.fields[1:]))
for s, rec in zip(r.shapes(), r.records()):
    g = shape(s.__geo_interface__)
    print(s.shapeType, int(rec[0]), rec[1], 1 if g.contains(Point(rec[2], rec[3])) else 0)
)";

// Adds the database's name as a parameter to the same fixture, so the roads and the target layers
// are set up as in the other tests.
class ZoneRunsOverATable : public ZoneRuns, public ::testing::WithParamInterface<std::string> {};

} // namespace

TEST_P(ZoneRunsOverATable, SavedOutlinesTakeTheTablesFieldsAndEachObjectsRow)
{
    // The objects are rows of a table placed by their x and y columns; the
    // saved-zones layer, a shapefile, takes the table source's fields in
    // place of its own and each outline its object's row.
    ASSERT_NO_FATAL_FAILURE(Przygotuj());
    const testsupport::TestDatabase baza = testsupport::OpenTestDatabase(GetParam(), dir.path().string());
    // The points repeat the coordinates of the three centres, which are known to lie within the
    // road grid.
    ASSERT_TRUE(baza.Klient("CREATE TABLE miejsca (id integer PRIMARY KEY, nazwa varchar(20), x double precision, "
                            "y double precision);"
                            "INSERT INTO miejsca VALUES (1, 'pierwsze', 305, 410);"
                            "INSERT INTO miejsca VALUES (2, 'drugie', 720, 690);"
                            "INSERT INTO miejsca VALUES (3, 'trzecie', 1010, 220);"));
    TWarstwaCollectionItem* miejsca = WarstwaPunktowZTabeli(*report.GetWarstwy(), baza.Polaczenie, "miejsca");
    ASSERT_FALSE(miejsca->BladLadowania);
    zone->NazwaWarstwy = "miejsca";
    zone->RysujStrefe = false;
    zone->ZapiszStrefe = true;
    // Twice: the second run replaces what the first saved.
    for (int run = 0; run < 2; ++run) {
        zone->WyznaczStrefe(false);
        EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
        TGIS_LayerVector* strefy = report.GetWarstwy()->ZnajdzWarstwe("strefy")->PobierzWarstweGIS();
        EXPECT_EQ(LiczbaKsztaltow(strefy), 3);
    }
    // The table is only read.
    EXPECT_EQ(baza.Wynik("SELECT id, nazwa FROM miejsca ORDER BY id"), "1|pierwsze\n2|drugie\n3|trzecie\n");
    report.GetWarstwy()->ZnajdzWarstwe("strefy")->PobierzWarstweGIS()->SaveData();
    testsupport::WriteFile(dir.file("saved.py"), kSavedRows);
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("saved.py") + " " + ShellQuote(dir.path().string()),
                         &out, &err),
        0)
        << err;
    // The script lowers the field names, so their case in the saved file does not matter. For the
    // first record, "5 1 pierwsze 1" is the polygon type, id 1, the name, and a 1 because the
    // outline contains (305, 410), the x and y saved in that same record.
    EXPECT_EQ(out, "fields id,nazwa,x,y\n5 1 pierwsze 1\n5 2 drugie 1\n5 3 trzecie 1\n");
}

// The parameter is the name handed to OpenTestDatabase, so the same expectations are held against
// both databases.
INSTANTIATE_TEST_SUITE_P(Bazy, ZoneRunsOverATable, ::testing::Values("SQLite", "PostgreSQL"));
