// Thematic maps of a polygon layer against an independent classification:
// numpy's quantiles and a Fisher-Jenks written here in Python give the
// ranges and each object's class, and the painted map is probed at each
// polygon's interior point (shapely's representative_point) for the colour
// of that class, or for the renderer's colour recomputed in Python.
#include "maps/natural_breaks.h"
#include "model/sources/map_data_source.h"
#include "model/report/report_layer.h"
#include "vector/drawing_viewer.h"
#include "vector/layer_vector.h"

#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 200;
constexpr TColor kStart = 0x2060E0, kEnd = 0xE0A020;
const std::vector<TColor> kRangeColours = {0x0000C0, 0x00A000, 0xC00000, 0x00C0C0, 0xC000C0, 0xC0C000, 0x606060};

// A 20 x 20 grid of 10 x 10 squares, written by pyshp with a float field V of
// seeded random quarters (many repeated, so that several objects lie on each
// quantile bound). Prints, one keyword a line: each record's interior point, the
// quantile bounds and classes, the natural-breaks classes and bounds, and
// the renderer's colour of each record.
const char* const kOracle = R"(import sys
import numpy as np
import shapefile
from shapely.geometry import Polygon

base, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(29)
# Quarters, so that many objects share a value and so lie on a bound.
v = np.round(rng.gamma(2.0, 4.0, 400) * 4) / 4
w = shapefile.Writer(base, shapeType=shapefile.POLYGON)
w.field('V', 'N', 12, 2)
points = []
for i, value in enumerate(v):
    x0, y0 = 10 * (i % 20), 10 * (i // 20)
    ring = [[x0, y0], [x0, y0 + 10], [x0 + 10, y0 + 10], [x0 + 10, y0], [x0, y0]]
    w.poly([ring])
    w.record(float(value))
    points.append(Polygon(ring).representative_point())
w.close()

def line(key, values, kind=float):
    print(key, ' '.join(repr(kind(x)) for x in values))

line('X', [p.x for p in points])
line('Y', [p.y for p in points])
# Five ranges sharing their bounds; a value on a bound is in the later range.
q = np.quantile(v, np.linspace(0, 1, 6), method='inverted_cdf')
line('QB', q)
line('QC', np.searchsorted(q[1:-1], v, side='right'), int)

# Fisher-Jenks: the least within-class sum of squares over sorted values.
def jenks(x, k):
    n = len(x)
    s1 = np.concatenate(([0.0], np.cumsum(x)))
    s2 = np.concatenate(([0.0], np.cumsum(x * x)))
    def ssd(i, j):  # x[i..j], arrays of i for one j
        m = j - i + 1
        return s2[j + 1] - s2[i] - (s1[j + 1] - s1[i]) ** 2 / m
    cost = np.full((k, n), np.inf)
    start = np.zeros((k, n), dtype=int)
    cost[0] = ssd(np.zeros(n, dtype=int), np.arange(n))
    for c in range(1, k):
        for j in range(c, n):
            i = np.arange(c, j + 1)
            total = cost[c - 1][i - 1] + ssd(i, j)
            best = int(np.argmin(total))
            cost[c][j], start[c][j] = total[best], i[best]
    starts, j = [], n - 1
    for c in range(k - 1, 0, -1):
        starts.append(start[c][j])
        j = start[c][j] - 1
    return [0] + starts[::-1]

x = np.sort(v)
starts = jenks(x, 7)
ends = starts[1:] + [len(x)]
lower = [x[s] for s in starts]
upper = [x[e - 1] for e in ends]
line('FL', lower)
line('FU', upper)
line('FC', [max(c for c in range(7) if lower[c] <= value) for value in v], int)

# The renderer: each byte from start to end by the value's place between
# the field's minimum and maximum, halves to even.
def byte(c, shift):
    return (c >> shift) & 0xFF
t, u = v.min(), v.max()
rendered = []
for value in v:
    c = 0
    for shift in (0, 8, 16):
        a, b = byte(start, shift), byte(end, shift)
        c |= int(min(255, max(0, a + np.rint((value - t) * (b - a) / (u - t))))) << shift
    rendered.append(c)
line('RC', rendered, int)
)";

struct Oracle {
    std::map<std::string, std::vector<double>> lines;
    const std::vector<double>& operator[](const std::string& key) const { return lines.at(key); }
};

Oracle RunOracle(const testsupport::TempDir& dir, const std::string& base)
{
    testsupport::WriteFile(dir.file("oracle.py"), kOracle);
    std::string out, err;
    const int status =
        testsupport::Run(testsupport::Python() + " " + dir.file("oracle.py") + " " + testsupport::ShellQuote(base) +
                             " " + std::to_string(kStart) + " " + std::to_string(kEnd),
                         &out, &err);
    EXPECT_EQ(status, 0) << err;
    Oracle oracle;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream words(text);
        std::string key;
        words >> key;
        for (double d; words >> d;)
            oracle.lines[key].push_back(d);
    }
    return oracle;
}

// The layer loaded from the grid with its map file as data source, shown
// one map unit a pixel.
struct GridMap {
    explicit GridMap(const std::string& shp)
    {
        drawingtest::EnsureGui();
        layer = report.GetWarstwy()->DodajWarstwe();
        layer->SetTypWarstwy(twWarstwaPlikowa);
        layer->SetNazwa("Siatka");
        layer->SetSciezkaDoPliku(shp);
        layer->UstawZrodloDanych(std::make_unique<TMapaZrodloDanych>());
        layer->Zaladuj();
        viewer.AddLayer(layer->PobierzWarstweGIS());
        viewer.Show(GisExtent(0, 0, kSide, kSide));
        form = layer->GetFormaWizualizacji();
        form->PoleWartosci = "V";
        form->TypWizualizacji = Bit(twTematyczna);
    }
    // The colours painted at the interior points.
    std::vector<unsigned> Paint(const Oracle& o)
    {
        viewer.Clear();
        layer->PobierzWarstweGIS()->Draw();
        std::vector<unsigned> probed;
        for (std::size_t i = 0; i < o["X"].size(); ++i)
            probed.push_back(drawingtest::Pixel(viewer.Picture(), int(o["X"][i]), kSide - int(o["Y"][i])));
        return probed;
    }
    void SetRanges(const std::vector<double>& lower, const std::vector<double>& upper)
    {
        TPrzedzialyMapyTematycznejCollection* ranges = form->GetPrzedzialyMapyTematycznej();
        ranges->Clear();
        for (std::size_t i = 0; i < lower.size(); ++i) {
            TPrzedzialyMapyTematycznejCollectionItem* r = ranges->DodajPrzedzial();
            r->PoczatekPrzedzialu = lower[i];
            r->KoniecPrzedzialu = upper[i];
            r->Kolor = kRangeColours[i];
        }
    }

    FakeUiServices ui;
    TTestowyRaport report;
    TWarstwaCollectionItem* layer;
    TFormaWizualizacji* form;
    drawingtest::ImageViewer viewer{kSide, kSide};
};

std::vector<unsigned> ColoursOf(const std::vector<double>& classes)
{
    std::vector<unsigned> colours;
    for (double c : classes)
        colours.push_back(kRangeColours[std::size_t(c)]);
    return colours;
}

} // namespace

TEST(ThematicMapTest, RangesAndRendererPaintEachObjectAsTheIndependentClassificationSays)
{
    testsupport::TempDir dir;
    const Oracle o = RunOracle(dir, dir.file("siatka"));
    ASSERT_EQ(o["X"].size(), 400u);
    GridMap map(dir.file("siatka.shp"));
    ASSERT_FALSE(map.layer->BladLadowania);
    ASSERT_EQ(map.layer->PobierzWarstweGIS()->GetLastUid(), 400);

    // Quantile ranges share their bounds, which are values of the layer: an
    // object on a bound is painted with the later range.
    const std::vector<double>& q = o["QB"];
    map.SetRanges(std::vector<double>(q.begin(), q.end() - 1), std::vector<double>(q.begin() + 1, q.end()));
    map.form->ZastosujMapeTematyczna();
    ASSERT_EQ(map.layer->GetPodWarstwy()->Count(), 5);
    bool nonInteger = false;
    for (int i = 0; i < 5; ++i)
        nonInteger = nonInteger || map.layer->GetPodWarstwy()->PobierzPodwarstwe(i)->GetKryteriaPrzynaleznosci().find(
                                       ',') != std::string::npos;
    EXPECT_TRUE(nonInteger) << "bounds with decimals are written with ','";
    EXPECT_EQ(map.Paint(o), ColoursOf(o["QC"]));

    // Natural breaks of the layer's values, as the wizard asks for them.
    TTablica values;
    TMapaZrodloDanych* source = static_cast<TMapaZrodloDanych*>(map.layer->GetZrodloDanych());
    for (int32_t r = source->PobierzPierwszy(); r != -1; r = source->PobierzNastepny()) {
        Variant v;
        source->PobierzWartosc("V", r, v);
        values.push_back({std::to_string(r), v.AsDouble()});
    }
    std::vector<TElementTablicy*> list;
    for (TElementTablicy& e : values)
        list.push_back(&e);
    TTablica lower, upper;
    ASSERT_TRUE(TFisher_Jenks_Optymalization().WyznaczPrzedzialy(list, 7, lower, upper));
    std::vector<double> lo, hi;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        lo.push_back(lower[i].Wartosc);
        hi.push_back(upper[i].Wartosc);
    }
    EXPECT_EQ(lo, o["FL"]);
    EXPECT_EQ(hi, o["FU"]);
    map.SetRanges(lo, hi);
    map.form->ZastosujMapeTematyczna();
    ASSERT_EQ(map.layer->GetPodWarstwy()->Count(), 7);
    EXPECT_EQ(map.Paint(o), ColoursOf(o["FC"]));

    // The renderer: the colour follows the value from the first colour at
    // the field's minimum to the last at its maximum.
    map.form->UzywajPrzedzialowMapyTematycznej = false;
    map.form->KolorPoczatkowy = kStart;
    map.form->KolorKoncowy = kEnd;
    map.form->ZastosujMapeTematyczna();
    EXPECT_EQ(map.layer->GetPodWarstwy()->Count(), 0);
    std::vector<unsigned> rendered;
    for (double c : o["RC"])
        rendered.push_back(unsigned(c));
    EXPECT_EQ(map.Paint(o), rendered);
    EXPECT_TRUE(map.ui.Komunikaty.empty());
}
