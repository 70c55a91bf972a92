// The visualisation wizard's range proposal over a layer of 1,000,000
// records: a Float field V with 100,000 distinct values (each ten times),
// held on the shapes of an in-memory kernel layer as a report layer holds
// what its source read, walked through the map-attribute data source.
// Ours: the whole proposal of the range page (the walk, the conversion of
// each value, the natural-breaks classes and the merge) for 8 classes.
// Against: TFisher_Jenks_Optymalization::WyznaczPrzedzialy alone on the
// same values prepared beforehand (the copy is not timed). Target: the
// whole proposal at most 1.3 times the classification alone.
//
// The speeds page of the drive-time zone wizard (offscreen) over a report's
// road layer of 1,000,000 records with 50 types in a text field: the page
// as it is entered (the walk, the distinct values, their case-insensitive
// Polish sort, the remembered speeds and the grid's rows) against SQLite
// running SELECT DISTINCT typ FROM r ORDER BY typ COLLATE NOCASE on an
// in-memory table of the same values (loading not timed). Target: ours at
// least as fast. The road-type routine alone is printed beside it, and the
// growth of the peak resident memory during each step.
//
// The rounds alternate and the best of each is kept; the load is printed.
#include "maps/natural_breaks.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/layer_base.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "wizards/road_speeds.h"
#include "wizards/value_ranges.h"
#include "wizards/wizard_controls.h"
#include "wizards/zone_pages.h"
#include "wizards/zone_wizard.h"

#include <QApplication>

#ifdef GEVRA_BENCH_HAVE_SQLITE
#include <sqlite3.h>
#endif

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kRecords = 1'000'000;
constexpr std::int32_t kDistinct = 100'000;
constexpr int kClasses = 8;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Value(std::int32_t i) { return double((std::int64_t(i) * 7919) % kDistinct) / 100.0; }

class Warstwa : public TWarstwaAbstrakcyjna {
public:
    explicit Warstwa(std::unique_ptr<TGIS_LayerVector> layer) : layer_(std::move(layer)) {}
    const std::string& GetNazwa() const override { return nazwa_; }
    TGIS_LayerVector* PobierzWarstweGIS() const override { return layer_.get(); }

private:
    std::string nazwa_ = "Punkty";
    std::unique_ptr<TGIS_LayerVector> layer_;
};

long PeakKB()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

const char* const kRoadWords[] = {"droga", "Ulica", "łącznik", "Żwirowa", "aleja"};

std::string RoadType(std::int32_t i)
{
    const std::int32_t t = (i * 7) % 50;
    return std::string(kRoadWords[t % 5]) + " " + std::to_string(t);
}

// The roads on the report layer's own in-memory kernel layer, read
// through a map source as the report reads them.
TWarstwaCollectionItem* RoadLayer(TRaportCollectionItem& raport)
{
    TWarstwaCollectionItem* warstwa = raport.GetWarstwy()->DodajWarstwe();
    warstwa->SetNazwa("Drogi");
    warstwa->SetTypWarstwy(twWarstwaBazodanowa);
    TGIS_LayerVector* layer = warstwa->PobierzWarstweGIS();
    layer->AddField("TYP", gisFieldTypeString, 40, 0);
    for (std::int32_t i = 0; i < kRecords; ++i) {
        TGIS_Shape* shape = layer->CreateShape(gisShapeTypeArc);
        shape->AddPart();
        shape->AddPoint(GisPoint(double(i % 1000), double(i / 1000)));
        shape->AddPoint(GisPoint(double(i % 1000) + 1, double(i / 1000)));
        shape->SetField("TYP", Variant(RoadType(i)));
    }
    auto source = std::make_unique<TMapaZrodloDanych>();
    source->SetTypZrodlaDanych(tzMapa);
    TPoleZrodlaDanychCollectionItem* field = source->GetPola()->DodajPole();
    field->SetNazwa("TYP");
    field->SetTypGIS(gisFieldTypeString);
    field->SetTyp(ftString);
    warstwa->UstawZrodloDanych(std::move(source));
    return warstwa;
}

void RoadTypes()
{
    TRaportCollectionItem raport;
    TWarstwaCollectionItem* drogi = RoadLayer(raport);
    TStrefaDojazduItems* strefa = raport.GetStrefyDojazdu()->DodajStrefe();
    strefa->NazwaWarstwyDrog = "Drogi";
    strefa->StrefaWyznaczanaWgOdleglosci = false;
    strefa->GetParametryDrog()->PoleTypuDrogi = "TYP";
    TF_WizardStrefyDojazdu kreator;
    kreator.Raport = &raport;
    kreator.Strefa = strefa;
    double ours = 1e300, routine = 1e300;
    std::vector<std::string> types;
    long oursKB = 0, routineKB = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            const long before = PeakKB();
            const auto start = Clock::now();
            types = TypyDrog(*drogi->GetZrodloDanych(), "TYP");
            routine = std::min(routine, Seconds(start));
            routineKB = std::max(routineKB, PeakKB() - before);
        }
        {
            strefa->GetParametryDrog()->Clear();
            const long before = PeakKB();
            const auto start = Clock::now();
            kreator.JvWWP_ParametryDrog()->Wejscie();
            ours = std::min(ours, Seconds(start));
            oursKB = std::max(oursKB, PeakKB() - before);
        }
    }
    if (kreator.StronyStrefy().TabelaPredkosci()->rowCount() != int(types.size()))
        std::fprintf(stderr, "the page shows %d types of %zu\n", kreator.StronyStrefy().TabelaPredkosci()->rowCount(),
                     types.size());
    std::printf("road types, %d records, %zu types: the routine %.3f s (peak grew %ld KB)\n", kRecords, types.size(),
                routine, routineKB);
    std::printf("speeds page entered: %.3f s, %d rows (peak grew %ld KB)\n", ours,
                kreator.StronyStrefy().TabelaPredkosci()->rowCount(), oursKB);
#ifdef GEVRA_BENCH_HAVE_SQLITE
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE r (typ TEXT); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO r VALUES (?)", -1, &insert, nullptr);
    for (std::int32_t i = 0; i < kRecords; ++i) {
        const std::string t = RoadType(i);
        sqlite3_bind_text(insert, 1, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_stmt* distinct = nullptr;
    sqlite3_prepare_v2(db, "SELECT DISTINCT typ FROM r ORDER BY typ COLLATE NOCASE", -1, &distinct, nullptr);
    double reference = 1e300;
    size_t rows = 0;
    long sqliteKB = 0;
    for (int round = 0; round < kRounds; ++round) {
        const long before = PeakKB();
        const auto start = Clock::now();
        sqlite3_reset(distinct);
        rows = 0;
        while (sqlite3_step(distinct) == SQLITE_ROW)
            ++rows;
        reference = std::min(reference, Seconds(start));
        sqliteKB = std::max(sqliteKB, PeakKB() - before);
    }
    sqlite3_finalize(distinct);
    sqlite3_close(db);
    std::printf("road types, SQLite SELECT DISTINCT ... COLLATE NOCASE: %.3f s, %zu rows (peak grew %ld KB)\n",
                reference, rows, sqliteKB);
    std::printf("speeds page / SQLite = %.2f (target <= 1)\n", ours / reference);
#endif
}

std::unique_ptr<TGIS_LayerVector> MemoryLayer()
{
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetName("Punkty");
    layer->Open();
    layer->AddField("V", gisFieldTypeFloat, 10, 2);
    for (std::int32_t i = 0; i < kRecords; ++i) {
        TGIS_Shape* shape = layer->CreateShape(gisShapeTypePoint);
        shape->AddPart();
        shape->AddPoint(GisPoint(double(i % 1000), double(i / 1000)));
        shape->SetField("V", Variant(Value(i)));
    }
    return layer;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("load average %.2f %.2f %.2f on %ld cores\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
    Warstwa warstwa(MemoryLayer());
    TMapaZrodloDanych source(&warstwa);
    TPoleZrodlaDanychCollectionItem* field = source.GetPola()->DodajPole();
    field->SetNazwa("V");
    field->SetTypGIS(gisFieldTypeFloat);
    field->SetTyp(ftFloat);

    const TTablica prepared = WartosciPola(source, "V");
    if (prepared.size() != size_t(kRecords)) {
        std::fprintf(stderr, "the walk gave %zu values\n", prepared.size());
        return 1;
    }
    double whole = 1e300, alone = 1e300;
    std::vector<TPrzedzialWartosci> ranges;
    TTablica lower, upper;
    for (int round = 0; round < kRounds; ++round) {
        {
            const auto start = Clock::now();
            TTablica values = WartosciPola(source, "V");
            ranges = ZaproponujPrzedzialy(values, kClasses);
            whole = std::min(whole, Seconds(start));
        }
        {
            TTablica values = prepared;
            std::vector<TElementTablicy*> pointers;
            pointers.reserve(values.size());
            for (TElementTablicy& e : values)
                pointers.push_back(&e);
            lower.clear();
            upper.clear();
            const auto start = Clock::now();
            TFisher_Jenks_Optymalization classification;
            if (!classification.WyznaczPrzedzialy(pointers, kClasses, lower, upper))
                return 1;
            alone = std::min(alone, Seconds(start));
        }
    }
    std::printf("range proposal, %d records, %d classes: whole %.3f s, classification alone %.3f s, "
                "ratio %.2f (target <= 1.3)\n",
                kRecords, kClasses, whole, alone, whole / alone);
    std::printf("ranges:");
    for (const TPrzedzialWartosci& r : ranges)
        std::printf(" [%g, %g]", r.Poczatek, r.Koniec);
    std::printf("\nclasses:");
    for (size_t i = 0; i < lower.size(); ++i)
        std::printf(" [%g, %g]", lower[i].Wartosc, upper[i].Wartosc);
    std::printf("\n");
    // After the proposal: a road layer built and freed first leaves the
    // proposal's layer scattered over the heap, which its walk then pays.
    RoadTypes();
    return 0;
}
