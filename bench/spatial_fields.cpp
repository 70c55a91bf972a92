// Spatially dependent fields on 10^5 points and 10^4 polygons (a 100 x 100
// grid of squares), both written by pyshp: (i) each polygon gets the sum of
// the points it contains (contains, sum), (ii) each point gets the number
// of its polygon (lies in, no aggregation); each a whole field computed by
// the layer, beside geopandas sjoin + groupby on the same files.
// Times are processor time; peak memory from /proc.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/topology_clock.h"
#include "model/report/report.h"
#include "model/report/spatial_fields.h"
#include "model/sources/data_source.h"
#include "model/sources/map_data_source.h"

namespace {

namespace fs = std::filesystem;

// Times two whole-field computations over a pair of shapefiles against a reference script run on
// the same files. The files stay in a temporary directory and are reused by later runs. Each of
// three rounds builds a fresh report, loads both layers, defines both fields, times each
// computation and then runs the script. Medians over the rounds decide the verdicts, while the
// printed totals come from the last round.
const fs::path kData = fs::temp_directory_path() / "gevra-bench-spatial-fields";

// The first figure tagged so in the reference script's output.
double Tagged(const std::string& text, const std::string& tag, int column)
{
    const std::vector<double> all = bench::TaggedColumn(text, tag, column);
    // A tag absent from the output gives 0, since front() on an empty vector would be undefined.
    return all.empty() ? 0 : all.front();
}

// The fixed seed makes the points repeatable, and the squares cover exactly their 0 to 10000
// range. NR is i * 100 + j + 1, so i = 2, j = 3 gives square 204 with its corner at (200, 300).
const char* kWrite = R"(import random, shapefile, sys
d = sys.argv[1]
random.seed(7)
w = shapefile.Writer(d + '/punkty', shapeType=shapefile.POINT)
w.field('VAL', 'N', 10, 0)
for k in range(100000):
    w.point(random.uniform(0, 10000), random.uniform(0, 10000))
    w.record(random.randint(1, 100))
w.close()
w = shapefile.Writer(d + '/kwadraty', shapeType=shapefile.POLYGON)
w.field('NR', 'N', 10, 0)
n = 0
for i in range(100):
    for j in range(100):
        x, y = i * 100.0, j * 100.0
        w.poly([[(x, y), (x, y + 100), (x + 100, y + 100), (x + 100, y), (x, y)]])
        n += 1
        w.record(n)
w.close()
)";

TWarstwaCollectionItem* AddLayer(TRaportCollectionItem& report, const char* name)
{
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetTypWarstwy(twWarstwaPlikowa);
    layer->SetNazwa(name);
    // The name doubles as the file's stem, and AddField refers to the searched layer by the same
    // name.
    layer->SetSciezkaDoPliku((kData / (std::string(name) + ".shp")).string());
    layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
    layer->Zaladuj();
    return layer;
}

TPoleZaleznePrzestrzennieCollectionItem* AddField(TWarstwaCollectionItem& layer, const char* name,
                                                  t_RodzajWyznaczaniaZaleznoscPola relation, t_Agregacja aggregation,
                                                  const char* searched, const char* value)
{
    TZrodloDanych* source = layer.GetZrodloDanych();
    // The cast relies on AddItem creating the class whose info it is given.
    auto* f = static_cast<TPoleZaleznePrzestrzennieCollectionItem*>(
        source->GetPola()->AddItem(TPoleZaleznePrzestrzennieCollectionItem::StaticClassInfo()));
    f->SetNazwa(name);
    f->SetTypGIS(gisFieldTypeFloat);
    // Count is read after AddItem, so it includes the new field and numbers it last.
    f->KolejnoscWyznaczania = source->GetPola()->Count();
    f->RodzajRelacji = relation;
    f->Agregacja = aggregation;
    f->WarstwaPrzeszukiwana = searched;
    f->PoleWartosci = value;
    source->SynchronizujPolaWarstwy();
    return f;
}

double Total(TWarstwaCollectionItem& layer, const char* field)
{
    double total = 0;
    TZrodloDanych* source = layer.GetZrodloDanych();
    Variant v;
    for (int32_t r = source->PobierzPierwszy(); r != -1; r = source->PobierzNastepny()) {
        source->PobierzWartosc(field, r, v);
        // Records without a value add nothing, and the walk ends at record -1.
        if (!v.IsNull() && !v.IsEmpty())
            total += v.AsDouble();
    }
    return total;
}

} // namespace

int main()
{
    fs::create_directories(kData);
    // If either file is missing both are written again; a change to kWrite takes effect only once
    // one of them is deleted.
    if (!fs::exists(kData / "punkty.shp") || !fs::exists(kData / "kwadraty.shp")) {
        std::printf("writing the layers with pyshp (once) ...\n");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before python reads it.
        std::ofstream(kData / "write.py") << kWrite;
        bench::RunCommand("/usr/bin/python3 " + (kData / "write.py").string() + " " + kData.string());
    }
    const std::string reference = "/usr/bin/python3 " + std::string(GEVRA_SOURCE_DIR) +
                                  "/bench/spatial_fields_reference.py " + (kData / "punkty.shp").string() + " " +
                                  (kData / "kwadraty.shp").string();
    std::vector<double> ours1, ours2, theirs1, theirs2;
    double sum = 0, theirSum = 0, matched = 0;
    for (int round = 0; round < 3; ++round) {
        TRaportCollectionItem report;
        TWarstwaCollectionItem* points = AddLayer(report, "punkty");
        TWarstwaCollectionItem* squares = AddLayer(report, "kwadraty");
        AddField(*squares, "SUMA", rwZawiera, agSuma, "punkty", "VAL");
        AddField(*points, "NRP", rwZawieraSie, agBrak, "kwadraty", "NR");
        // Loading and field setup lie before the clock starts, so the figure covers WyznaczPole
        // alone.
        double t0 = bench::CpuNow();
        squares->WyznaczPole("SUMA");
        ours1.push_back(bench::CpuNow() - t0);
        t0 = bench::CpuNow();
        points->WyznaczPole("NRP");
        ours2.push_back(bench::CpuNow() - t0);
        // Totals are read outside the timed stretches.
        sum = Total(*squares, "SUMA");
        matched = Total(*points, "NRP");
        const std::string out = bench::RunCommand(reference);
        theirs1.push_back(Tagged(out, "contains", 1));
        theirSum = Tagged(out, "contains", 2);
        theirs2.push_back(Tagged(out, "within", 1));
    }
    const double a = bench::Median(ours1), b = bench::Median(ours2), ta = bench::Median(theirs1),
                 tb = bench::Median(theirs2);
    // A ratio below 1 means the layer was faster: 0.5 s against 2.0 s prints 0.25x, and a tie
    // counts as met.
    std::printf("(i) polygons <- sum of contained points: %.3f s (sum %.0f); geopandas sjoin + groupby %.3f s (sum "
                "%.0f); %.2fx its time (target at most 1x: %s)\n",
                a, sum, ta, theirSum, a / ta, a <= ta ? "met" : "MISSED");
    // With every point in one square, the sum should lie near 100000 * 5000.5, about 500 million.
    std::printf("(ii) points <- their polygon: %.3f s (sum of numbers %.0f); geopandas sjoin %.3f s; %.2fx its time "
                "(target at most 1x: %s)\n",
                b, matched, tb, b / tb, b <= tb ? "met" : "MISSED");
    std::printf("    both: %.3f s against %.3f s (geopandas' 3.3 s on the reference machine)\n", a + b, ta + tb);
    // VmHWM is this process's high-water mark over all rounds; the python children are not in it.
    std::printf("peak memory: %.0f MB resident at most\n", bench::StatusMB("VmHWM"));
    return 0;
}
