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

// A table cut inside a record, one whose header counts one record more
// than it holds, and one whole but shorter than its map: refused with what
// was read; a table whole to its last byte but its end mark opens.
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
        {"whole, one record fewer than the map", counted(table.substr(0, header + record * (kObiekty - 1)), kObiekty - 1),
         std::array{kObiekty - 1, kObiekty - 1, kObiekty}},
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
