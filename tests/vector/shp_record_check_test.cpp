// A shapefile damaged inside one record, or a table shorter than its map,
// is refused when the layer opens, naming the file and the record, instead
// of opening whole and failing later in a walk. The files are written by
// pyshp and ogr2ogr and patched here; a record is damaged first, in the
// middle (past the first pieces the check reads) and last.
#include "vector/shp_record_check.h"

#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr std::int32_t kObiekty = 1200;

// kObiekty polygons, each a ring of 31 vertices with a hole of 5, record 2
// a null shape; NAZWA "Obiekt <i>". Some 750 kB of records.
std::string WritePolygons(const TempDir& dir, const std::string& stem)
{
    const std::string skrypt = R"py(
import math, sys, shapefile
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field('NAZWA', 'C', 20)
for i in range(int(sys.argv[2])):
    if i == 1:
        w.null()
    else:
        cx, cy = (i % 40) * 3.0, (i // 40) * 3.0
        ring = [(cx + math.cos(a * math.pi / 15), cy + math.sin(a * math.pi / 15)) for a in range(30, -1, -1)]
        hole = [(cx - 0.2, cy - 0.2), (cx - 0.2, cy + 0.2), (cx + 0.2, cy + 0.2), (cx + 0.2, cy - 0.2), (cx - 0.2, cy - 0.2)]
        w.poly([ring, hole[::-1]])
    w.record('Obiekt %d' % i)
w.close()
)py";
    testsupport::RunPythonIn(dir, skrypt, {dir.file(stem), std::to_string(kObiekty)});
    return dir.file(stem + ".shp");
}

std::int32_t GetBig(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

void PutBig(std::string& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (24 - 8 * i)) & 0xFF);
}

void PutLittle(std::string& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
}

std::int32_t GetLittle(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

// The main and index files' bytes, patched in place by a case.
struct Pliki {
    std::string shp;
    std::string shx;
    // Where record n's header starts in the main file, by its index entry.
    std::size_t Rekord(std::int32_t n) const { return 2 * static_cast<std::size_t>(GetBig(shx, Wpis(n))); }
    static std::size_t Wpis(std::int32_t n) { return 100 + 8 * static_cast<std::size_t>(n - 1); }
};

// How the layer's opening ended: the damaged file's name and record, or
// "" for an opening that read every record.
std::string Otworz(const std::string& path)
{
    TGIS_LayerSHP layer;
    layer.Path = path;
    try {
        layer.Open();
    } catch (const EGIS_DamagedRecord& e) {
        EXPECT_NE(std::string(e.what()).find(e.File), std::string::npos) << e.what();
        return std::filesystem::path(e.File).filename().string() + " " + std::to_string(e.Record);
    }
    std::int32_t n = 0;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext())
        ++n;
    EXPECT_EQ(n, kObiekty - 1) << "every shape but the null one";
    return "";
}

} // namespace

TEST(ShpRecordCheck, ADamagedRecordIsFoundWhenTheLayerOpens)
{
    struct Case {
        const char* name;
        std::function<void(Pliki&, std::int32_t)> patch;
        const char* file; // the file blamed, or nullptr for a file still whole
        // An index whose entries end before the records do is set aside
        // and the records walked: so it goes when the last entry is moved
        // back into the file's start.
        bool lastReadAround = false;
    };
    const std::vector<Case> cases = {
        {"the index entry points past the end",
         [](Pliki& p, std::int32_t n) { PutBig(p.shx, Pliki::Wpis(n), static_cast<std::int32_t>(p.shp.size() / 2 + 4)); },
         "pl.shx"},
        {"the index entry points into the header",
         [](Pliki& p, std::int32_t n) { PutBig(p.shx, Pliki::Wpis(n), 20); }, "pl.shx", true},
        {"the index entry's length reaches one word past the end",
         [](Pliki& p, std::int32_t n) {
             PutBig(p.shx, Pliki::Wpis(n) + 4,
                    static_cast<std::int32_t>((p.shp.size() - p.Rekord(n) - 8) / 2 + 1));
         },
         "pl.shx"},
        {"the record's length one word over its index's",
         [](Pliki& p, std::int32_t n) { PutBig(p.shp, p.Rekord(n) + 4, GetBig(p.shp, p.Rekord(n) + 4) + 1); },
         "pl.shp"},
        {"the record's length one word under its index's",
         [](Pliki& p, std::int32_t n) { PutBig(p.shp, p.Rekord(n) + 4, GetBig(p.shp, p.Rekord(n) + 4) - 1); },
         "pl.shp"},
        {"the record's number is another's",
         [](Pliki& p, std::int32_t n) { PutBig(p.shp, p.Rekord(n), n + 1); }, "pl.shp"},
        {"the record is a point in a polygon file",
         [](Pliki& p, std::int32_t n) { PutLittle(p.shp, p.Rekord(n) + 8, 1); }, "pl.shp"},
        {"the record's type is none there is",
         [](Pliki& p, std::int32_t n) { PutLittle(p.shp, p.Rekord(n) + 8, 7); }, "pl.shp"},
        {"the part count is far too large",
         [](Pliki& p, std::int32_t n) { PutLittle(p.shp, p.Rekord(n) + 12 + 32, 1000); }, "pl.shp"},
        {"the part count is negative",
         [](Pliki& p, std::int32_t n) { PutLittle(p.shp, p.Rekord(n) + 12 + 32, -1); }, "pl.shp"},
        {"one point more than the record holds",
         [](Pliki& p, std::int32_t n) {
             const std::size_t at = p.Rekord(n) + 12 + 36;
             PutLittle(p.shp, at, GetLittle(p.shp, at) + 1);
         },
         "pl.shp"},
        {"one point fewer still fits",
         [](Pliki& p, std::int32_t n) {
             const std::size_t at = p.Rekord(n) + 12 + 36;
             PutLittle(p.shp, at, GetLittle(p.shp, at) - 1);
         },
         nullptr},
        {"the second part starts past the points",
         [](Pliki& p, std::int32_t n) {
             const std::size_t at = p.Rekord(n) + 12;
             PutLittle(p.shp, at + 44, GetLittle(p.shp, at + 36) + 1);
         },
         "pl.shp"},
    };
    TempDir dir;
    const std::string shp = WritePolygons(dir, "pl");
    const Pliki whole{ReadFile(shp), ReadFile(dir.file("pl.shx"))};
    ASSERT_GT(whole.shp.size(), 600000u);
    EXPECT_EQ(Otworz(shp), "");
    for (const Case& c : cases)
        for (const std::int32_t n : {1, kObiekty / 2, kObiekty}) {
            SCOPED_TRACE(std::string(c.name) + ", record " + std::to_string(n));
            Pliki p = whole;
            c.patch(p, n);
            WriteFile(shp, p.shp);
            WriteFile(dir.file("pl.shx"), p.shx);
            const bool blamed = c.file && !(c.lastReadAround && n == kObiekty);
            EXPECT_EQ(Otworz(shp), blamed ? std::string(c.file) + " " + std::to_string(n) : std::string());
        }
    // A main file cut short is the main file's fault, not its index's.
    WriteFile(dir.file("pl.shx"), whole.shx);
    WriteFile(shp, whole.shp.substr(0, whole.Rekord(kObiekty / 2) + 20));
    EXPECT_EQ(Otworz(shp), "pl.shp " + std::to_string(kObiekty / 2));
}

// Without an index the records are chained by their own lengths: one that
// lies breaks the chain at it, and a file cut inside a record is cut there.
TEST(ShpRecordCheck, WithoutAnIndexTheChainOfRecordsIsChecked)
{
    TempDir dir;
    const std::string shp = WritePolygons(dir, "pl");
    const Pliki whole{ReadFile(shp), ReadFile(dir.file("pl.shx"))};
    std::filesystem::remove(dir.file("pl.shx"));
    EXPECT_EQ(Otworz(shp), "");
    const std::int32_t n = kObiekty / 2;
    std::string bytes = whole.shp;
    PutBig(bytes, whole.Rekord(n) + 4, GetBig(bytes, whole.Rekord(n) + 4) + 8);
    WriteFile(shp, bytes);
    EXPECT_EQ(Otworz(shp), "pl.shp " + std::to_string(n + 1));
    for (const std::size_t cut : {whole.Rekord(n) + 4, whole.Rekord(n) + 20, whole.shp.size() - 1}) {
        WriteFile(shp, whole.shp.substr(0, cut));
        const std::int32_t at = cut == whole.shp.size() - 1 ? kObiekty : n;
        EXPECT_EQ(Otworz(shp), "pl.shp " + std::to_string(at)) << cut;
    }
}

// A file that another writer made whole opens whole: ogr2ogr's copy of the
// polygons, with and without its index.
TEST(ShpRecordCheck, FilesOfAnotherWriterOpenWhole)
{
    TempDir dir;
    const std::string shp = WritePolygons(dir, "pl");
    ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' " + testsupport::ShellQuote(dir.file("og.shp")) + " " +
                               testsupport::ShellQuote(shp) + " 2>&1"),
              0);
    EXPECT_EQ(Otworz(dir.file("og.shp")), "");
    std::filesystem::remove(dir.file("og.shx"));
    EXPECT_EQ(Otworz(dir.file("og.shp")), "");
}

// Index entries damaged in many ways over a main file left whole: a seeded
// generator picks the kind and the entry (often the first and the last).
// The index is blamed, with the entry's number, never the main file; an
// index whose last entry no longer reaches the records' end is set aside
// and the records walked whole.
TEST(ShpRecordCheck, AnIndexEntryThatDoesNotMatchAWholeMainFileBlamesTheIndex)
{
    TempDir dir;
    const std::string shp = WritePolygons(dir, "pl");
    const Pliki whole{ReadFile(shp), ReadFile(dir.file("pl.shx"))};
    const auto offset = [&](std::int32_t n) { return GetBig(whole.shx, Pliki::Wpis(n)); };
    const auto length = [&](std::int32_t n) { return GetBig(whole.shx, Pliki::Wpis(n) + 4); };
    const auto endWords = static_cast<std::int32_t>(whole.shp.size() / 2);
    struct Kind {
        const char* name;
        // Patches entry n (another entry m where it needs one); gives the
        // number of the entry that no longer matches.
        std::function<std::int32_t(std::string&, std::int32_t, std::int32_t, std::mt19937&)> patch;
    };
    const std::vector<Kind> kinds = {
        {"offset one word short",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937&) {
             PutBig(x, Pliki::Wpis(n), offset(n) - 1);
             return n;
         }},
        {"offset one word over",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937&) {
             PutBig(x, Pliki::Wpis(n), offset(n) + 1);
             return n;
         }},
        {"offset of another record",
         [&](std::string& x, std::int32_t n, std::int32_t m, std::mt19937&) {
             PutBig(x, Pliki::Wpis(n), offset(m));
             PutBig(x, Pliki::Wpis(n) + 4, length(m));
             return n;
         }},
        {"length one word short",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937&) {
             PutBig(x, Pliki::Wpis(n) + 4, length(n) - 1);
             return n;
         }},
        {"length one word over",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937&) {
             PutBig(x, Pliki::Wpis(n) + 4, length(n) + 1);
             return n;
         }},
        {"offset past the end",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937& g) {
             PutBig(x, Pliki::Wpis(n), endWords + static_cast<std::int32_t>(g() % 1000));
             return n;
         }},
        {"offset into the header",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937& g) {
             PutBig(x, Pliki::Wpis(n), static_cast<std::int32_t>(g() % 50));
             return n;
         }},
        {"two entries swapped",
         [&](std::string& x, std::int32_t n, std::int32_t m, std::mt19937&) {
             x.replace(Pliki::Wpis(n), 8, whole.shx, Pliki::Wpis(m), 8);
             x.replace(Pliki::Wpis(m), 8, whole.shx, Pliki::Wpis(n), 8);
             return std::min(n, m);
         }},
        {"an entry more, another's",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937&) {
             x += whole.shx.substr(Pliki::Wpis(n), 8);
             return kObiekty + 1;
         }},
        {"random bytes",
         [&](std::string& x, std::int32_t n, std::int32_t, std::mt19937& g) {
             for (std::size_t i = 0; i < 8; ++i)
                 x[Pliki::Wpis(n) + i] = static_cast<char>(g());
             return n;
         }},
    };
    std::mt19937 g(127);
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        const Kind& kind = kinds[static_cast<std::size_t>(round) % kinds.size()];
        const auto pick = [&] {
            const std::uint32_t r = g() % 4;
            return r == 0 ? 1 : r == 1 ? kObiekty : 1 + static_cast<std::int32_t>(g() % kObiekty);
        };
        const std::int32_t n = pick();
        std::int32_t m = pick();
        // The null record 2 has a length of its own; any other shares it.
        if (m == n)
            m = n == 1 ? 3 : 1;
        Pliki p = whole;
        const std::int32_t blamed = kind.patch(p.shx, n, m, g);
        std::ostringstream trace;
        trace << kind.name << ", entry " << n << " (other " << m << "), round " << round;
        SCOPED_TRACE(trace.str());
        if (p.shx == whole.shx)
            continue;
        WriteFile(dir.file("pl.shx"), p.shx);
        const std::string result = Otworz(shp);
        if (result.empty()) {
            // Set aside only when its last entry ends before the records.
            EXPECT_LT(2 * static_cast<std::int64_t>(GetBig(p.shx, p.shx.size() - 8)) + 8 +
                          2 * static_cast<std::int64_t>(GetBig(p.shx, p.shx.size() - 4)),
                      static_cast<std::int64_t>(whole.shp.size()));
        } else {
            EXPECT_EQ(result, "pl.shx " + std::to_string(blamed));
            ++refused;
        }
    }
    EXPECT_GE(refused, 30) << "the generator damages entries the check meets";
}

namespace {

// Three 3D or measured files by pyshp, three objects each, of 5 to 9
// vertices, every one with its Z and its measure: pz (PolygonZ), lm
// (PolylineM, two parts) and mz (MultiPointZ with measures); and ogr2ogr's
// copies of pz with Z alone (ogz) and with measures alone (ogm).
void WriteZM(const TempDir& dir)
{
    const std::string skrypt = R"py(
import sys, shapefile
d = sys.argv[1]
def ring(i, k):
    return [(i * 10 + x, y, i + x * 0.5) for x, y in [(0, 0), (0, 5), (5, 5), (5, 0)][:3] + [(k, 1), (0, 0)]]
w = shapefile.Writer(d + '/pz', shapeType=shapefile.POLYGONZ)
w.field('ID', 'N', 9, 0)
for i in range(3):
    pts = [(x, y, z, 100 + j) for j, (x, y, z) in enumerate(ring(i, 1 + i))]
    w.polyz([pts])
    w.record(i + 1)
w.close()
w = shapefile.Writer(d + '/lm', shapeType=shapefile.POLYLINEM)
w.field('ID', 'N', 9, 0)
for i in range(3):
    w.linem([[(i, 0, 1), (i, 1, 2), (i + 1, 2, 3)], [(i, 5, 4)] + [(i + j, 6, 5 + j) for j in range(1 + i)]])
    w.record(i + 1)
w.close()
w = shapefile.Writer(d + '/mz', shapeType=shapefile.MULTIPOINTZ)
w.field('ID', 'N', 9, 0)
for i in range(3):
    w.multipointz([(i + j, j * 2, j * 3, j * 4) for j in range(5 + 2 * i)])
    w.record(i + 1)
w.close()
)py";
    testsupport::RunPythonIn(dir, skrypt, {dir.path().string()});
    for (const auto& [out, dim] : {std::pair{"ogz", "XYZ"}, std::pair{"ogm", "XYM"}})
        ASSERT_EQ(testsupport::Run("ogr2ogr -f 'ESRI Shapefile' -dim " + std::string(dim) + " " +
                                   testsupport::ShellQuote(dir.file(std::string(out) + ".shp")) + " " +
                                   testsupport::ShellQuote(dir.file("pz.shp")) + " 2>&1"),
                  0);
}

// What the layer reads of a file: each object's vertex count, as Python
// prints a list.
std::string LayerReads(const std::string& path)
{
    TGIS_LayerSHP layer;
    layer.Path = path;
    layer.Open();
    std::string counts;
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext())
        counts += (counts.empty() ? "" : ", ") + std::to_string(layer.GetCurrentShape()->GetNumPoints());
    return "[" + counts + "]";
}

} // namespace

// Valid 3D and measured files of two writers open whole, each object with
// the vertices pyshp reads. One vertex more in the count of any record
// (first, middle, last) takes the bytes of its Z or M values for its points:
// pyshp, which does not measure the values, reads that vertex from the
// first range after the points, or fails at the end of the file. The layer
// is refused naming the record, with its index and without it.
TEST(ShpRecordCheck, ZAndMRecordsAreMeasuredWholeAgainstTheirLength)
{
    TempDir dir;
    WriteZM(dir);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"pz", "15"}, {"lm", "23"}, {"mz", "18"}, {"ogz", "15"}, {"ogm", "25"}};
    std::string stems, expected;
    for (const auto& [stem, type] : files) {
        stems += " " + stem;
        expected += type + " " + LayerReads(dir.file(stem + ".shp")) + "\n";
    }
    EXPECT_EQ(testsupport::RunPythonIn(dir,
                                       "import os, sys, shapefile\n"
                                       "for s in sys.argv[2].split():\n"
                                       "    r = shapefile.Reader(os.path.join(sys.argv[1], s))\n"
                                       "    print(r.shapeType, [len(x.points) for x in r.shapes()])",
                                       {dir.path().string(), stems.substr(1)}),
              expected);
    // Each record's count raised in a copy of its own, with where pyshp
    // would take the vertex added from.
    std::string referee;
    for (const auto& [stem, type] : files) {
        const Pliki whole{ReadFile(dir.file(stem + ".shp")), ReadFile(dir.file(stem + ".shx"))};
        for (std::int32_t n = 1; n <= 3; ++n) {
            const std::string copy = stem + "_" + std::to_string(n);
            SCOPED_TRACE(copy);
            std::string bytes = whole.shp;
            const std::size_t content = whole.Rekord(n) + 12;
            const std::size_t count = content + (stem == "mz" ? 32 : 36);
            const std::int32_t points = GetLittle(bytes, count);
            PutLittle(bytes, count, points + 1);
            const std::size_t range =
                content + (stem == "mz" ? 36 : 40 + 4 * static_cast<std::size_t>(GetLittle(bytes, content + 32))) +
                16 * static_cast<std::size_t>(points);
            WriteFile(dir.file(copy + ".shp"), bytes);
            WriteFile(dir.file(copy + ".shx"), whole.shx);
            std::filesystem::copy_file(dir.file(stem + ".dbf"), dir.file(copy + ".dbf"));
            // The same without its index: the records are chained instead.
            WriteFile(dir.file(copy + "_bez.shp"), bytes);
            std::filesystem::copy_file(dir.file(stem + ".dbf"), dir.file(copy + "_bez.dbf"));
            referee += " " + copy + ":" + std::to_string(n) + ":" + std::to_string(range);
        }
    }
    const std::string pyshp =
        "\n" + testsupport::RunPythonIn(dir,
                                        "import os, struct, sys, shapefile\n"
                                        "for a in sys.argv[2].split():\n"
                                        "    f, n, o = a.split(':')\n"
                                        "    f = os.path.join(sys.argv[1], f)\n"
                                        "    b = open(f + '.shp', 'rb').read()\n"
                                        "    try:\n"
                                        "        p = shapefile.Reader(f).shape(int(n) - 1).points[-1]\n"
                                        "        t = tuple(p) == struct.unpack('<2d', b[int(o):int(o) + 16])\n"
                                        "        print(os.path.basename(f), 'range' if t else p)\n"
                                        "    except struct.error:\n"
                                        "        print(os.path.basename(f), 'fails')",
                                        {dir.path().string(), referee.substr(1)});
    // Each copy is damaged as meant (an independent reader takes a vertex
    // from the values after the points, or fails at the end of the file),
    // and the program refuses it, with its index and without, naming the
    // file and the record, where it would read a wrong vertex.
    for (const auto& [stem, type] : files)
        for (std::int32_t n = 1; n <= 3; ++n) {
            const std::string copy = stem + "_" + std::to_string(n);
            SCOPED_TRACE(copy);
            const bool range = pyshp.find("\n" + copy + " range\n") != std::string::npos;
            const bool fails = n == 3 && pyshp.find("\n" + copy + " fails\n") != std::string::npos;
            EXPECT_TRUE(range || fails) << "the copy is not damaged as meant\n" << pyshp;
            EXPECT_EQ(Otworz(dir.file(copy + ".shp")), copy + ".shp " + std::to_string(n));
            EXPECT_EQ(Otworz(dir.file(copy + "_bez.shp")), copy + "_bez.shp " + std::to_string(n));
        }
}

// A MultiPatch file (pyshp's) is refused in words naming it, with its index
// and without it, where it would open as a map without objects.
TEST(ShpRecordCheck, AMultiPatchFileIsRefusedNamingIt)
{
    TempDir dir;
    testsupport::RunPythonIn(
        dir,
        "import sys, shapefile\nw = shapefile.Writer(sys.argv[1], shapeType=shapefile.MULTIPATCH)\n"
        "w.field('ID', 'N', 9, 0)\n"
        "w.multipatch([[(0, 0, 0), (0, 1, 0), (1, 1, 1), (0, 0, 0)]], partTypes=[shapefile.RING])\n"
        "w.record(1)\nw.close()\n",
        {dir.file("mp")});
    for (const bool indeks : {true, false}) {
        SCOPED_TRACE(indeks ? "with its index" : "without its index");
        if (!indeks)
            std::filesystem::remove(dir.file("mp.shx"));
        TGIS_LayerSHP layer;
        layer.Path = dir.file("mp.shp");
        try {
            layer.Open();
            ADD_FAILURE() << "opened with " << layer.GetLastUid() << " objects";
        } catch (const EGIS_UnsupportedShapeType& e) {
            EXPECT_EQ(e.File, dir.file("mp.shp"));
            EXPECT_EQ(e.FileType, 31);
            EXPECT_NE(std::string(e.what()).find("MultiPatch"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(dir.file("mp.shp")), std::string::npos) << e.what();
        }
    }
}

// A table cut inside a record, one whose header counts one record more
// than it holds, and one whole but shorter or longer than its map: refused
// with what was read; a table whole to its last byte but its end mark opens.
TEST(ShpRecordCheck, ATableShorterThanItsMapIsRefusedWithTheRecordsRead)
{
    TempDir dir;
    const std::string shp = WritePolygons(dir, "pl");
    const std::string dbf = dir.file("pl.dbf");
    const std::string table = ReadFile(dbf);
    const std::size_t header = static_cast<std::uint8_t>(table[8]) | static_cast<std::uint8_t>(table[9]) << 8;
    const std::size_t record = static_cast<std::uint8_t>(table[10]) | static_cast<std::uint8_t>(table[11]) << 8;
    ASSERT_GE(table.size(), header + record * kObiekty);
    ASSERT_LE(table.size(), header + record * kObiekty + 1) << "at most the end mark after the records";
    const auto counted = [](std::string bytes, std::int32_t count) {
        PutLittle(bytes, 4, count);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::array<std::int32_t, 3>> refused; // read, counted, objects
    };
    const std::vector<Case> cases = {
        {"cut inside record 31", table.substr(0, header + record * 30 + 5), std::array{30, kObiekty, kObiekty}},
        {"cut one byte short of the last record", table.substr(0, header + record * kObiekty - 1),
         std::array{kObiekty - 1, kObiekty, kObiekty}},
        {"its header counts one record more", counted(table, kObiekty + 1),
         std::array{kObiekty, kObiekty + 1, kObiekty}},
        {"whole, one record fewer than the map",
         counted(table.substr(0, header + record * (kObiekty - 1)), kObiekty - 1),
         std::array{kObiekty - 1, kObiekty - 1, kObiekty}},
        {"whole, one record more than the map",
         counted(table.substr(0, header + record * kObiekty) + table.substr(header + record * (kObiekty - 1), record),
                 kObiekty + 1),
         std::array{kObiekty + 1, kObiekty + 1, kObiekty}},
        {"whole without its end mark", table.substr(0, header + record * kObiekty), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dbf, c.bytes);
        TGIS_LayerSHP layer;
        layer.Path = shp;
        try {
            layer.Open();
            EXPECT_FALSE(c.refused.has_value());
            layer.MoveFirst(GisMaxExtent());
            EXPECT_EQ(layer.GetCurrentShape()->GetField("NAZWA").AsString(), "Obiekt 0");
        } catch (const EGIS_ShortTable& e) {
            ASSERT_TRUE(c.refused.has_value()) << e.what();
            EXPECT_EQ(e.File, dbf);
            EXPECT_EQ((std::array{e.Read, e.Counted, e.Objects}), *c.refused);
        }
    }
}
