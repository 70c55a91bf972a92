// The visualisation wizard's range proposal over a layer of 1,000,000
// records: a Float field V with 100,000 distinct values (each ten times),
// held on the shapes of an in-memory kernel layer as a report layer holds
// what its source read, walked through the map-attribute data source.
// Ours: the whole proposal of the range page (the walk, the conversion of
// each value, the natural-breaks classes and the merge) for 8 classes.
// Against: TFisher_Jenks_Optymalization::WyznaczPrzedzialy alone on the
// same values prepared beforehand (the copy is not timed). Target: the
// whole proposal at most 1.3 times the classification alone. The rounds
// alternate and the best of each is kept; the load is printed.
#include "maps/natural_breaks.h"
#include "model/sources/layer_base.h"
#include "model/sources/map_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "wizards/value_ranges.h"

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

int main()
{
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
    return 0;
}
