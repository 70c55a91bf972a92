/*
 * Checks shapefile reading and writing by comparing several independent views of the same records.
 * Geometry from the kernel reader, from pyshp, from a layer's shapes or from a hand-built
 * description is reduced to one `Record` value, so each comparison is a plain equality. The read
 * tests start from fixture files made by an external script, while the write tests produce files
 * through `WriteShapefile` and hand them to ogrinfo, pyshp and the kernel reader. Damage tests
 * then alter bytes of a small valid polygon file and expect either a clean result or an
 * `EGIS_Exception`.
 */
#include "vector/shp_file.h"

#include "vector/layer_shp.h"
#include "vector/shape.h"

#include "kernel/gis_exception.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One record as both sides see it: kernel type, part starts, X Y pairs.
struct Record {
    // Kernel codes here are 2 for points, 3 for multipoints, 4 for arcs, 5 for polygons and 0 for
    // a record without a usable shape. Z and M variants share the code of their plain type.
    int32_t type = 0;
    std::vector<int32_t> parts;
    std::vector<double> coords;
    // Coordinates are compared exactly, without tolerance, so a reader has to deliver the very
    // doubles the file holds.
    bool operator==(const Record&) const = default;
};

// Used by gtest to show mismatches, and by the broken-index test as the text it compares. Doubles
// print with the stream's default six significant digits, so that text is coarser than
// `operator==`.
std::ostream& operator<<(std::ostream& os, const Record& r)
{
    os << "type " << r.type << " parts";
    for (int32_t p : r.parts)
        os << ' ' << p;
    os << " coords";
    for (double c : r.coords)
        os << ' ' << c;
    return os;
}

// The copy through memcpy is needed because record data has no alignment guarantee. The bytes are
// taken in host order, so the little-endian fields of a record come out right on a little-endian
// machine.
int32_t Int(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Points of a one-part polyline start at byte 44, which is not a multiple of 8, so a cast to
// `double*` would be a misaligned read.
double Real(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Takes the content that follows the type word, so offsets here are 4 less than in descriptions
// that count the type. A null `data` gives a record with its type and nothing else, which is also
// what a null shape yields.
Record Decode(int32_t type, const uint8_t* data, int32_t size)
{
    Record r;
    r.type = type;
    if (!data)
        return r;
    int32_t points = 0, at = 0;
    if (type == 2) {
        points = 1;
    } else if (type == 3) {
        // The 32 bytes skipped are the bounding box of four doubles. A multipoint has a point
        // count next and no part table, so its points begin at 36.
        points = Int(data + 32);
        at = 36;
    } else if (type == 4 || type == 5) {
        const int32_t parts = Int(data + 32);
        points = Int(data + 36);
        for (int32_t i = 0; i < parts; ++i)
            r.parts.push_back(Int(data + 40 + 4 * i));
        // The part table holds one int32 per part, which moves the points: two parts put them at
        // 40 + 4 * 2 = 48.
        at = 40 + 4 * parts;
    } else {
        // Types outside 2 to 5 keep their code but no geometry, whatever content came with them.
        return r;
    }
    // The reader promised that the counts fit what it read.
    EXPECT_LE(int64_t(at) + 16 * int64_t(points), size);
    for (int32_t i = 0; i < 2 * points; ++i)
        r.coords.push_back(Real(data + at + 8 * i));
    return r;
}

// Walks the index rather than the data file, so a wrong index entry affects what is read. With
// `strict` the index must agree with each record header. The damage tests switch that off, because
// there a mismatch is allowed and just the exception matters.
std::vector<Record> ReadWithOurReader(const std::string& shpPath, TGIS_ReadWriteEvent hook = {}, bool strict = true)
{
    // Drops the four characters of ".shp", so the path must end in a three-letter extension.
    const std::string base = shpPath.substr(0, shpPath.size() - 4);
    TGIS_FileSHP shp(shpPath, false, hook);
    TGIS_FileSHX shx(base + ".shx", false, hook);
    shp.ReadHeader();
    shx.ReadHeader();
    std::vector<Record> records;
    for (int32_t n = 1; n <= shx.EntryCount; ++n) {
        // Index entries count from 1, as record numbers do. The order below matters: the position
        // comes from the entry, the record header is read there, and the content call relies on
        // the header just read for its length.
        const TGIS_SHXEntry entry = shx.ReadEntry(n);
        shp.SetPosition(entry.Offset);
        const TGIS_SHPRecordHeader h = shp.ReadRecordHeader();
        if (strict) {
            EXPECT_EQ(h.RecordNumber, n);
            EXPECT_EQ(h.ContentLength, entry.ContentLength);
        }
        int32_t size = 0;
        const uint8_t* data = shp.ReadRecordContent(&size);
        records.push_back(Decode(h.ShapeType, data, size));
    }
    return records;
}

std::string Fixtures() { return testsupport::SourcePath("tests/vector/shapefile_fixtures.py"); }

// Each file as pyshp reads it; one interpreter for all of them.
std::map<std::string, std::vector<Record>> ReadWithPyshp(const std::vector<std::string>& paths)
{
    // The dump script prints a line "== path" before the records of a file, then one line per
    // record: file type, part starts, a "|" and the coordinates. For example "3 0 2 | 0 0 1 1 2 2
    // 3 5" is a polyline whose second part starts at point 2.
    std::string command = testsupport::Python() + " " + testsupport::ShellQuote(Fixtures()) + " dump";
    for (const std::string& p : paths)
        command += " " + testsupport::ShellQuote(p);
    std::string out, err;
    const int rc = testsupport::Run(command, &out, &err);
    EXPECT_EQ(rc, 0) << err;
    std::map<std::string, std::vector<Record>> files;
    // Points into the map entry of the current file. Later insertions do not invalidate it, since
    // std::map keeps its elements in place.
    std::vector<Record>* records = nullptr;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("== ", 0) == 0) {
            records = &files[line.substr(3)];
            continue;
        }
        // A record line before the first "== " line belongs to no file, so parsing ends there and
        // the caller sees the files as missing.
        if (!records)
            break;
        std::istringstream in(line);
        Record r;
        int32_t fileType;
        in >> fileType;
        // pyshp reports the code stored in the file, so it is mapped to the kernel's code before
        // comparing. A PointZ, 11, becomes 2 just as in the kernel reader.
        r.type = TGIS_FileSHPInternal::KernelShapeType(fileType);
        std::string word;
        // The "|" ends the part starts and is itself consumed, which leaves the second loop with
        // coordinates alone. Points and multipoints reach it at once and keep an empty part list.
        while (in >> word && word != "|")
            r.parts.push_back(std::stoi(word));
        while (in >> word)
            r.coords.push_back(std::strtod(word.c_str(), nullptr));
        records->push_back(r);
    }
    return files;
}

// The path must come back from the script spelled exactly as passed. Otherwise the lookup creates
// an empty list and the caller's comparison fails.
std::vector<Record> ReadWithPyshp(const std::string& path) { return ReadWithPyshp(std::vector{path})[path]; }

// XORs each byte with a value derived from its absolute file offset: offset 0 uses 17, offset 1
// uses 148, offset 2 uses 279 mod 256 = 23. Applying it twice restores the input, so one function
// serves reading and writing. Because the key depends on the position and not on the call, the
// result is the same however the file is split into blocks.
void Scramble(TGIS_StreamAbstract*, int32_t offset, void* buffer, int32_t count)
{
    auto* b = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i)
        b[i] ^= static_cast<uint8_t>((offset + i) * 131 + 17);
}

// Fixtures written once for the suite by pyshp and ogr2ogr.
class ShapefileFixtures : public ::testing::Test {
protected:
    // The script prints the path of each ".shp" it wrote, one per line, and `names_` keeps them in
    // that order. The directory has to outlive the tests of the suite, which open these files
    // later, so it is held by a static pointer until teardown.
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir;
        std::string out, err;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(Fixtures()) + " write " +
                                       testsupport::ShellQuote(dir_->path().string()),
                                   &out, &err),
                  0)
            << err;
        std::istringstream names(out);
        std::string shp;
        while (std::getline(names, shp))
            names_.push_back(shp);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        names_.clear();
    }
    static testsupport::TempDir* dir_;
    static std::vector<std::string> names_;
};

testsupport::TempDir* ShapefileFixtures::dir_ = nullptr;
std::vector<std::string> ShapefileFixtures::names_;

TEST_F(ShapefileFixtures, IndependentWritersReadAlike)
{
    // Guards the loop below: with a short or empty list the test would compare less, or nothing,
    // and still pass.
    ASSERT_EQ(names_.size(), 24u);
    const auto expected = ReadWithPyshp(names_);
    testsupport::TempDir copies;
    for (const std::string& shp : names_) {
        SCOPED_TRACE(shp);
        const std::vector<Record>& records = expected.at(shp);
        // The pyshp fixtures hold three records and the others two. Checking this first keeps two
        // equally empty readings from counting as a match.
        ASSERT_EQ(records.size(), shp.find("pyshp") != std::string::npos ? 3u : 2u);
        EXPECT_EQ(ReadWithOurReader(shp), records);

        // The same file stored enciphered reads the same through the hook.
        const std::string base = (copies.path() / std::filesystem::path(shp).stem()).string();
        // Both files go through the hook in `ReadWithOurReader`, so both have to be enciphered.
        for (const char* ext : {".shp", ".shx"}) {
            std::string bytes = testsupport::ReadFile(shp.substr(0, shp.size() - 4) + ext);
            // The whole file is enciphered as one block from offset 0, while the reader deciphers
            // it in pieces at their own offsets.
            Scramble(nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
            testsupport::WriteFile(base + ext, bytes);
        }
        EXPECT_EQ(ReadWithOurReader(base + ".shp", Scramble), records);
    }
}

TEST_F(ShapefileFixtures, HeaderTypesAndCounts)
{
    const testsupport::TempDir& dir = *dir_;
    TGIS_FileSHP shp(dir.file("pyshp_pointz.shp"), false);
    shp.ReadHeader();
    EXPECT_EQ(shp.HeaderFileCode, 9994);
    EXPECT_EQ(shp.HeaderVersion, 1000);
    EXPECT_EQ(shp.HeaderShapeType, 11);
    EXPECT_EQ(TGIS_FileSHPInternal::KernelShapeType(shp.HeaderShapeType), 2);
    EXPECT_EQ(shp.HeaderFileLength, shp.Size());
    EXPECT_DOUBLE_EQ(shp.HeaderExtent.XMin, -7.125);
    EXPECT_DOUBLE_EQ(shp.HeaderExtent.YMax, 8);

    // A ".shx" with a torn last entry counts only the whole ones.
    std::string shx = testsupport::ReadFile(dir.file("pyshp_line.shx"));
    // Keeps the 100-byte header and adds 43 bytes. Entries take 8 bytes, so that is five whole
    // entries and 3 bytes left over.
    shx = shx.substr(0, 100) + std::string(8 * 5 + 3, '\0');
    testsupport::WriteFile(dir.file("torn.shx"), shx);
    TGIS_FileSHX torn(dir.file("torn.shx"), false);
    torn.ReadHeader();
    EXPECT_EQ(torn.EntryCount, 5);

    // Pairs of file code and kernel code. Adding 10 or 20 for Z or M does not change the kernel
    // type, and codes without a kernel counterpart, such as 31 or -1, give 0.
    const std::vector<std::pair<int32_t, int32_t>> types = {{1, 2}, {11, 2}, {21, 2}, {3, 4},    {13, 4}, {23, 4},
                                                            {5, 5}, {15, 5}, {25, 5}, {8, 3},    {18, 3}, {28, 3},
                                                            {0, 0}, {31, 0}, {-1, 0}, {12345, 0}};
    for (auto [file, kernel] : types)
        EXPECT_EQ(TGIS_FileSHPInternal::KernelShapeType(file), kernel) << file;
    // The opposite direction, from kernel code to file code. It writes the plain variants, and
    // codes that are none of 3, 4 or 5 come out as 1, the point type, even 0 and 9.
    const std::vector<std::pair<int32_t, int32_t>> written = {{3, 8}, {4, 3}, {5, 5}, {2, 1}, {0, 1}, {9, 1}};
    for (auto [kernel, file] : written)
        EXPECT_EQ(TGIS_FileSHPInternal::FileShapeType(kernel), file) << kernel;
}

// Builds a record content in the file's layout, as a shape keeps it.
struct Geometry {
    // Kernel code, not the file's code. `Header` and `Points` produce the bytes and `Expected` the
    // matching `Record`, so one description drives both sides of a comparison.
    int32_t type;
    std::vector<std::vector<std::pair<double, double>>> parts;

    // Returns what precedes the points, without the type word, which `WriteRecordHeader` receives
    // separately. A point has no such part and gives an empty string.
    std::string Header() const
    {
        std::string h;
        if (type == 2)
            return h;
        // The limits start inverted, so the first point replaces them all.
        double xmin = 1e308, ymin = 1e308, xmax = -1e308, ymax = -1e308;
        int32_t n = 0;
        for (const auto& part : parts)
            for (auto [x, y] : part) {
                xmin = std::min(xmin, x), ymin = std::min(ymin, y);
                xmax = std::max(xmax, x), ymax = std::max(ymax, y);
                ++n;
            }
        auto put = [&h](const void* p, size_t s) { h.append(static_cast<const char*>(p), s); };
        for (double d : {xmin, ymin, xmax, ymax})
            put(&d, 8);
        if (type == 3) {
            put(&n, 4);
            return h;
        }
        const int32_t count = static_cast<int32_t>(parts.size());
        put(&count, 4);
        put(&n, 4);
        // Each start is the number of points in the parts before it. Parts of 2 and 3 points give
        // starts 0 and 2.
        int32_t start = 0;
        for (const auto& part : parts) {
            put(&start, 4);
            start += static_cast<int32_t>(part.size());
        }
        return h;
    }

    std::string Points() const
    {
        std::string p;
        for (const auto& part : parts)
            for (auto [x, y] : part) {
                p.append(reinterpret_cast<const char*>(&x), 8);
                p.append(reinterpret_cast<const char*>(&y), 8);
            }
        return p;
    }

    // Part starts are listed for arcs and polygons alone, matching what `Decode` extracts. A
    // multipoint has its points in one part here but no part table in the file.
    Record Expected() const
    {
        Record r;
        r.type = type;
        int32_t start = 0;
        for (const auto& part : parts) {
            if (type >= 4)
                r.parts.push_back(start);
            start += static_cast<int32_t>(part.size());
            for (auto [x, y] : part) {
                r.coords.push_back(x);
                r.coords.push_back(y);
            }
        }
        return r;
    }
};

// Writes the shapes in the order the layer's save uses.
void WriteShapefile(const std::string& base, int32_t kernelType, const std::vector<Geometry>& shapes,
                    TGIS_ReadWriteEvent hook = {})
{
    TGIS_FileSHP shp(base + ".shp", true, {}, hook);
    TGIS_FileSHX shx(base + ".shx", true, {}, hook);
    shp.HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(kernelType);
    shx.HeaderShapeType = shp.HeaderShapeType;
    // Inverted like the limits of a single shape, so that the extent of the file grows from its
    // first point.
    TGIS_Extent all{1e308, 1e308, -1e308, -1e308};
    for (const Geometry& g : shapes)
        for (const auto& part : g.parts)
            for (auto [x, y] : part) {
                all.XMin = std::min(all.XMin, x), all.YMin = std::min(all.YMin, y);
                all.XMax = std::max(all.XMax, x), all.YMax = std::max(all.YMax, y);
            }
    shp.HeaderExtent = shx.HeaderExtent = all;
    // The first pass puts a 100-byte header in place, so that the records follow at offset 100 and
    // the index entries point to their final positions.
    shp.WriteHeader();
    shx.WriteHeader();
    int32_t number = 0;
    for (const Geometry& g : shapes) {
        const std::string header = g.Header(), points = g.Points();
        // Content length in 16-bit words, with 4 bytes added for the type word. A polygon of two
        // parts and eight points has 48 + 128 + 4 = 180 bytes, which is 90 words.
        const auto length = static_cast<int32_t>((header.size() + points.size() + 4) / 2);
        // The entry has to be written before the record header, while `Position()` still is the
        // start of the record.
        shx.WriteEntry(shp.Position(), length);
        shp.WriteRecordHeader(++number, length, g.type);
        shp.WriteRecordContent(header.data(), static_cast<int32_t>(header.size()), points.data(),
                               static_cast<int32_t>(points.size()));
    }
    // The length field in a header comes from the file's size at the time of writing, so the
    // headers are written again once the records are in place.
    shp.WriteHeader();
    shx.WriteHeader();
}

TEST(ShapefileWrite, FilesPassOgrinfoAndReadBackInPyshp)
{
    using P = std::vector<std::pair<double, double>>;
    struct Layer {
        const char* name;
        int32_t type;
        std::vector<Geometry> shapes;
        std::vector<std::string> wkt;
    };
    // The polygon's outer ring runs clockwise and its hole counter-clockwise, as the shapefile
    // format requires. That orientation is what lets ogrinfo report one POLYGON with two rings.
    const std::vector<Layer> layers = {
        {"points", 2, {{2, {P{{1.5, 2.5}}}}, {2, {P{{-3, 4}}}}}, {"POINT (1.5 2.5)", "POINT (-3 4)"}},
        {"multipoints", 3, {{3, {P{{1, 2}, {3, 4}, {5, 6}}}}}, {"MULTIPOINT ((1 2),(3 4),(5 6))"}},
        {"arcs",
         4,
         {{4, {P{{0, 0}, {1, 1}}, P{{2, 2}, {3, 5}, {4, 4}}}}, {4, {P{{7, 7}, {8, 8}}}}},
         {"MULTILINESTRING ((0 0,1 1),(2 2,3 5,4 4))", "LINESTRING (7 7,8 8)"}},
        {"polygons",
         5,
         {{5, {P{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, P{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}}},
         {"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))"}},
    };
    testsupport::TempDir dir;
    for (const Layer& layer : layers) {
        SCOPED_TRACE(layer.name);
        const std::string base = dir.file(layer.name);
        WriteShapefile(base, layer.type, layer.shapes);

        std::string out, err;
        ASSERT_EQ(testsupport::Run("ogrinfo -al -q " + testsupport::ShellQuote(base + ".shp"), &out, &err), 0);
        // Messages are checked apart from the exit code, so an error that ogrinfo prints while
        // still returning 0 also fails the test.
        EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
        std::vector<std::string> wkt;
        std::istringstream lines(out);
        std::string line;
        // Keeps the indented geometry lines. The feature headings contain a parenthesis too, so
        // they are excluded by their "OGRFeature" prefix.
        while (std::getline(lines, line)) {
            const size_t at = line.find_first_not_of(' ');
            if (at != std::string::npos && line.compare(at, 10, "OGRFeature") != 0 &&
                line.find('(') != std::string::npos)
                wkt.push_back(line.substr(at));
        }
        EXPECT_EQ(wkt, layer.wkt);

        std::vector<Record> expected;
        for (const Geometry& g : layer.shapes)
            expected.push_back(g.Expected());
        EXPECT_EQ(ReadWithPyshp(base + ".shp"), expected);
        EXPECT_EQ(ReadWithOurReader(base + ".shp"), expected);

        // Written through the cipher hook, the files read back through it.
        WriteShapefile(base + "_enc", layer.type, layer.shapes, Scramble);
        // Without this check a hook that is never called would go unnoticed: plain files would be
        // written and read back equal.
        EXPECT_NE(testsupport::ReadFile(base + "_enc.shp"), testsupport::ReadFile(base + ".shp"));
        EXPECT_EQ(ReadWithOurReader(base + "_enc.shp", Scramble), expected);
    }
}

TEST(ShapefileWrite, HeaderRewriteKeepsUnknownFieldsAndTakesLengthFromSize)
{
    testsupport::TempDir dir;
    // Gives the header bytes differing values, so a field that is dropped or moved shows up below.
    // The first four bytes do not form the usual file code, and reading them must not fail.
    std::string header(100, '\0');
    for (int i = 0; i < 100; ++i)
        header[i] = static_cast<char>(i * 7 + 1);
    testsupport::WriteFile(dir.file("in.shp"), header);
    TGIS_FileSHP in(dir.file("in.shp"), false);
    in.ReadHeader();
    TGIS_FileSHP out(dir.file("out.shp"), true);
    out.HeaderUnused = in.HeaderUnused;
    out.HeaderZM = in.HeaderZM;
    out.HeaderShapeType = in.HeaderShapeType;
    out.HeaderExtent = in.HeaderExtent;
    // The file gets its 1000 bytes before its header. `WriteHeader` then has to overwrite the
    // first 100 in place, leaving the size unchanged and taking the length from it.
    const std::string filler(1000, 'x');
    out.Write(filler.data(), 1000);
    out.WriteHeader();
    const std::string written = testsupport::ReadFile(dir.file("out.shp"));
    ASSERT_EQ(written.size(), 1000u);
    // The file code is written as the constant 9994, big-endian 0x270A, and not carried over from
    // the input.
    EXPECT_EQ(written.substr(0, 4), std::string("\0\0\x27\x0A", 4));
    EXPECT_EQ(written.substr(4, 20), header.substr(4, 20));
    EXPECT_EQ(written.substr(24, 4), std::string("\0\0\x01\xF4", 4)); // 500 words
    EXPECT_EQ(written.substr(28, 4), std::string("\xE8\x03\0\0", 4)); // 1000
    // Shape type, extent and Z/M ranges must return bit for bit, even though they went through the
    // fields of two objects.
    EXPECT_EQ(written.substr(32, 68), header.substr(32, 68));
}

// A valid two-record polygon file to damage.
std::string PolygonFile(const std::string& base)
{
    using P = std::vector<std::pair<double, double>>;
    // The first record has two parts of four points and takes bytes 100 to 287, the second takes
    // 288 to 407. The returned string is the ".shp" alone; the matching ".shx" stays on disk for
    // callers to read.
    WriteShapefile(base, 5,
                   {{5, {P{{0, 0}, {0, 1}, {1, 1}, {0, 0}}, P{{5, 5}, {5, 6}, {6, 6}, {5, 5}}}},
                    {5, {P{{2, 2}, {2, 3}, {3, 3}, {2, 2}}}}});
    return testsupport::ReadFile(base + ".shp");
}

// For the big-endian fields: the length in a record header and the values of an index entry.
// Shifting the unsigned copy keeps negative values well defined.
void SetBig(std::string& b, size_t at, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    b[at] = char(u >> 24), b[at + 1] = char(u >> 16), b[at + 2] = char(u >> 8), b[at + 3] = char(u);
}

// For the fields inside the content, such as counts and part starts. It copies in host order, like
// `Int`.
void SetLittle(std::string& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(ShapefileRead, DamagedRecordsRaiseCorruptedFileError)
{
    testsupport::TempDir dir;
    const std::string base = dir.file("damaged");
    const std::string good = PolygonFile(base);
    const std::string goodShx = testsupport::ReadFile(base + ".shx");
    // First record: header at 100, content (after the type word) at 112;
    // part count at 112+32, point count at 112+36, starts at 112+40.
    struct Case {
        const char* name;
        std::function<void(std::string& shp, std::string& shx)> damage;
    };
    // In the first record, byte 104 is the content length, 144 the part count, 148 the point count
    // and 156 the second part start. The true counts are 2 parts and 8 points, so a point count of
    // 9 needs 16 bytes more than the record has, and a start of 9 lies past the last point. In the
    // index, byte 100 is the offset of the first entry.
    const std::vector<Case> cases = {
        {"truncated content", [](std::string& s, std::string&) { s.resize(200); }},
        {"truncated record header", [](std::string& s, std::string&) { s.resize(106); }},
        {"length beyond the file", [](std::string& s, std::string&) { SetBig(s, 104, 100000); }},
        {"length of 0 words", [](std::string& s, std::string&) { SetBig(s, 104, 0); }},
        {"length of 1 word", [](std::string& s, std::string&) { SetBig(s, 104, 1); }},
        {"length above the limit", [](std::string& s, std::string&) { SetBig(s, 104, 16777218); }},
        {"lying part count", [](std::string& s, std::string&) { SetLittle(s, 144, 1000); }},
        {"negative part count", [](std::string& s, std::string&) { SetLittle(s, 144, -1); }},
        {"lying point count", [](std::string& s, std::string&) { SetLittle(s, 148, 9); }},
        {"huge point count", [](std::string& s, std::string&) { SetLittle(s, 148, 0x7FFFFFFF); }},
        {"part starts out of order", [](std::string& s, std::string&) { SetLittle(s, 156, -1); }},
        {"part start past the points", [](std::string& s, std::string&) { SetLittle(s, 156, 9); }},
        {"index offset past the end", [](std::string&, std::string& x) { SetBig(x, 100, 1 << 20); }},
        {"negative index offset", [](std::string&, std::string& x) { SetBig(x, 100, -4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages fresh copies, so a failure is due to that one change.
        std::string shp = good, shx = goodShx;
        c.damage(shp, shx);
        testsupport::WriteFile(base + ".shp", shp);
        testsupport::WriteFile(base + ".shx", shx);
        try {
            ReadWithOurReader(base + ".shp", {}, false);
            ADD_FAILURE() << "read";
        } catch (const EGIS_Exception& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.substr(0, 5), "0034 ");
            // The shortened name matches "damaged.shp" as well as "damaged.shx", since either file
            // may be the one reported.
            EXPECT_NE(what.find("damaged.sh"), std::string::npos) << what;
        }
    }
}

TEST(ShapefileRead, SpecialContentLengths)
{
    testsupport::TempDir dir;
    const std::string base = dir.file("lengths");
    std::string shp = PolygonFile(base);
    // A negative length reads as a record without content; 2 words is the
    // type word alone.
    for (int32_t length : {-5, 2}) {
        SetBig(shp, 104, length);
        testsupport::WriteFile(base + ".shp", shp);
        TGIS_FileSHP file(base + ".shp", false);
        file.SetPosition(100);
        const TGIS_SHPRecordHeader h = file.ReadRecordHeader();
        EXPECT_EQ(h.ShapeType, 5);
        // Starts at -1 so that the check for 0 proves the call sets it.
        int32_t size = -1;
        EXPECT_EQ(file.ReadRecordContent(&size), nullptr);
        EXPECT_EQ(size, 0);
        // 100 plus 8 bytes of record header and 4 of type word: the position stays right behind
        // the type, and the negative length does not move it back.
        EXPECT_EQ(file.Position(), 112);
    }
}

TEST(ShapefileRead, FuzzedFilesNeverReadOutOfBounds)
{
    testsupport::TempDir dir;
    const std::string base = dir.file("fuzz");
    const std::string good = PolygonFile(base);
    const std::string goodShx = testsupport::ReadFile(base + ".shx");
    // The seed is fixed and mt19937 yields the same sequence everywhere, so a failing iteration
    // can be repeated.
    std::mt19937 gen(2024);
    int corrupted = 0, readOk = 0;
    for (int iteration = 0; iteration < 1000; ++iteration) {
        std::string shp = good, shx = goodShx;
        const int flips = 1 + static_cast<int>(gen() % 4);
        for (int i = 0; i < flips; ++i) {
            // About a quarter of the changes hit the index. Positions start at 100 in both files,
            // which leaves the headers intact and spends the mutations on records and entries.
            std::string& target = gen() % 4 == 0 ? shx : shp;
            const size_t at = 100 + gen() % (target.size() - 100);
            // 0xFF is favoured because it turns counts, lengths and offsets into negative or very
            // large numbers.
            target[at] = static_cast<char>(gen() % 5 == 0 ? 0xFF : gen());
        }
        if (gen() % 8 == 0)
            shp.resize(100 + gen() % (shp.size() - 100));
        testsupport::WriteFile(base + ".shp", shp);
        testsupport::WriteFile(base + ".shx", shx);
        try {
            // Damage may leave a readable record, so success is accepted too. An exception of
            // another type is not caught here and fails the test.
            ReadWithOurReader(base + ".shp", {}, false);
            ++readOk;
        } catch (const EGIS_Exception&) {
            ++corrupted;
        }
    }
    // Both outcomes occur, so the mutations reach the checks.
    EXPECT_GT(corrupted, 0);
    EXPECT_GT(readOk, 0);
}

} // namespace

TEST(ShapefileRead, PlainRecordsAreThoseAShapeWritesBackUnchanged)
{
    // A record of the given file type whose content is the given little-endian
    // int32 words and doubles, in that order, with the content length
    // written as `lengthDelta` words more than the content holds.
    auto record = [](int32_t fileType, const std::vector<double>& box, const std::vector<int32_t>& words,
                     const std::vector<double>& coords, int32_t lengthDelta = 0) {
        // Room for the record number, left 0, the content length at byte 4 and the type at byte 8.
        // The length is filled in last, when the size is known.
        std::vector<uint8_t> r(12);
        std::memcpy(r.data() + 8, &fileType, 4);
        auto append = [&r](const void* p, std::size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            r.insert(r.end(), b, b + n);
        };
        for (double d : box)
            append(&d, 8);
        for (int32_t w : words)
            append(&w, 4);
        for (double d : coords)
            append(&d, 8);
        // The 8 header bytes do not count. A point has 12 + 16 = 28 bytes, so its length is (28 -
        // 8) / 2 = 10 words, stored big-endian by the loop below.
        const int32_t length = static_cast<int32_t>(r.size() - 8) / 2 + lengthDelta;
        for (int i = 0; i < 4; ++i)
            r[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (24 - 8 * i));
        return r;
    };
    const std::vector<double> box = {1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t type; // 0: not plain
    };
    // For polygons and polylines the words are part count, point count and part starts: {2, 5, 0,
    // 3} means two parts over five points, starting at 0 and 3. The rejected cases each depart
    // from that in one respect, for instance {1, 2, 1}, whose first part does not start at 0, or a
    // trailing double that the counts do not cover.
    const std::vector<Case> cases = {
        {"point", record(1, {}, {}, {5, 6}), 2},
        {"point with Z", record(11, {}, {}, {5, 6, 7, 0}), 0},
        {"point cut short", record(1, {}, {}, {5}), 0},
        {"multipoint", record(8, box, {2}, {1, 2, 3, 4}), 3},
        {"multipoint without points", record(8, box, {0}, {}), 0},
        {"polygon", record(5, box, {2, 5, 0, 3}, {1, 2, 3, 4, 1, 2, 3, 3, 1, 3}), 5},
        {"polyline", record(3, box, {1, 2, 0}, {1, 2, 3, 4}), 4},
        {"polyline with bytes after its points", record(3, box, {1, 2, 0}, {1, 2, 3, 4, 0}), 0},
        {"polyline whose first part starts late", record(3, box, {1, 2, 1}, {1, 2, 3, 4}), 0},
        {"polyline with parts out of order", record(3, box, {2, 3, 0, 4}, {1, 2, 3, 4, 5, 6}), 0},
        {"polyline without parts", record(3, box, {0, 0}, {}), 0},
        {"polyline with M", record(23, box, {1, 2, 0}, {1, 2, 3, 4}), 0},
        {"length beyond the record", record(3, box, {1, 2, 0}, {1, 2, 3, 4}, 2), 0},
        {"null shape", record(0, {}, {}, {}), 0},
    };
    for (const Case& c : cases) {
        int32_t type = -1;
        TGIS_Extent e{};
        const bool plain =
            TGIS_FileSHPInternal::PlainRecord(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), type, e);
        EXPECT_EQ(plain, c.type != 0) << c.name;
        // Type and extent are compared just for records that are plain and expected to be. A
        // mismatch has already been reported above.
        if (!plain || !c.type)
            continue;
        EXPECT_EQ(type, c.type) << c.name;
        // A point record has no box, so its extent is the point itself on all four sides. The
        // other types are expected to give the box 1, 2, 3, 4.
        if (c.type == 2)
            EXPECT_TRUE(e.XMin == 5 && e.XMax == 5 && e.YMin == 6 && e.YMax == 6) << c.name;
        else
            EXPECT_TRUE(e.XMin == 1 && e.YMin == 2 && e.XMax == 3 && e.YMax == 4) << c.name;
    }
}

namespace {

// A shape of a layer as a record: its kernel type, part starts and X Y.
Record AsRecord(const TGIS_Shape& s)
{
    Record r;
    r.type = s.ShapeType;
    // An empty shape gives its type alone, the same form `Decode` uses for a record without
    // content.
    if (s.IsEmpty)
        return r;
    // The shape is asked for part sizes, not starts, so the starts are rebuilt as a running sum to
    // match the file's part table.
    std::int32_t start = 0;
    for (std::int32_t p = 0; p < s.GetNumParts(); ++p) {
        if (s.ShapeType == gisShapeTypeArc || s.ShapeType == gisShapeTypePolygon)
            r.parts.push_back(start);
        for (std::int32_t i = 0; i < s.GetPartSize(p); ++i) {
            const TGIS_Point pt = s.GetPoint(p, i);
            r.coords.push_back(pt.X);
            r.coords.push_back(pt.Y);
        }
        start += s.GetPartSize(p);
    }
    return r;
}

// Writes an index field in the file's byte order. Negative values work too: -5 becomes FF FF FF
// FB.
void PutBig(std::string& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

} // namespace

TEST_F(ShapefileFixtures, ALayerReadsEachRecordByUidAsPyshpReadsIt)
{
    const auto expected = ReadWithPyshp(names_);
    for (const std::string& shp : names_) {
        SCOPED_TRACE(shp);
        const std::vector<Record>& records = expected.at(shp);
        // Backwards, so that no record follows the one read before it.
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        // The fixture writers spell the field differently, so both spellings are tried. A negative
        // index means the name was not found.
        const int id = layer.FindField("ID") >= 0 ? layer.FindField("ID") : layer.FindField("id");
        ASSERT_GE(id, 0);
        for (auto uid = static_cast<std::int32_t>(records.size()); uid >= 1; --uid) {
            const Record& want = records[static_cast<std::size_t>(uid - 1)];
            const TGIS_Shape* s = layer.GetShape(uid);
            // A null record has no shape, so asking for its uid must return null. The uids of the
            // records after it are not shifted.
            if (want.type == 0) {
                EXPECT_EQ(s, nullptr) << uid;
                continue;
            }
            ASSERT_NE(s, nullptr) << uid;
            Record got = AsRecord(*s);
            // Multipoints carry no part starts in the file.
            if (want.parts.empty())
                got.parts.clear();
            EXPECT_EQ(got.coords, want.coords) << uid;
            EXPECT_EQ(got.parts, want.parts) << uid;
            EXPECT_EQ(s->Uid, uid);
            // The fixtures store a known number in each row, counted from 0 by pyshp and from 1 by
            // the others. This shows that the attributes come from the same row as the geometry.
            EXPECT_EQ(s->GetFieldAt(id).AsInteger(), shp.find("pyshp") != std::string::npos ? uid - 1 : uid);
        }
    }
}

TEST_F(ShapefileFixtures, ARecordByUidWithABrokenIndexEntryReadsAsAWalkReadsIt)
{
    // The lines of pyshp: records 1 and 3 hold two parts each.
    const auto it = std::find_if(names_.begin(), names_.end(),
                                 [](const std::string& n) { return n.find("pyshp_line.shp") != std::string::npos; });
    ASSERT_NE(it, names_.end());
    const std::string base = it->substr(0, it->size() - 4);
    const std::string shx = testsupport::ReadFile(base + ".shx");
    // The index entry of record 3: two entries of 8 bytes lie between it and the header.
    const std::size_t entry = 100 + 8 * 2;
    // Assembles the big-endian offset, in 16-bit words, so that a case can shift it relative to
    // its true value.
    std::int32_t written = 0;
    for (int i = 0; i < 4; ++i)
        written = written << 8 | static_cast<std::uint8_t>(shx[entry + static_cast<std::size_t>(i)]);
    // What a reading gives: the coordinates, "none" or "error".
    auto outcome = [](const std::function<const TGIS_Shape*()>& read) {
        // Turns a reading into text, so that a shape, a missing shape and an exception can be
        // compared as equals or not.
        try {
            const TGIS_Shape* s = read();
            if (!s)
                return std::string("none");
            std::ostringstream out;
            out << AsRecord(*s);
            return out.str();
        } catch (const EGIS_Exception&) {
            return std::string("error");
        }
    };
    struct Case {
        const char* name;
        std::int32_t offsetWords; // -1: as written
        std::int32_t lengthWords; // -1: as written
    };
    // The last case moves the offset back by 4 words, or 8 bytes, which lands in the final bytes
    // of record 2. Because -1 means unchanged, the offset below zero is tested with -5.
    for (const Case& c : {Case{"as written", -1, -1}, Case{"the index gives another length", -1, 6},
                          Case{"an offset below zero", -5, -1}, Case{"an offset past the end", 1 << 24, -1},
                          Case{"an offset inside another record", written - 4, -1}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string copy = (dir.path() / "roads").string();
        std::filesystem::copy_file(base + ".shp", copy + ".shp");
        std::filesystem::copy_file(base + ".dbf", copy + ".dbf");
        std::string bytes = shx;
        if (c.offsetWords != -1)
            PutBig(bytes, entry, c.offsetWords);
        if (c.lengthWords != -1)
            PutBig(bytes, entry + 4, c.lengthWords);
        testsupport::WriteFile(copy + ".shx", bytes);
        // Two separate layers on the same files, so that the walk leaves no state behind that
        // could help the direct read.
        TGIS_LayerSHP walked, read;
        bool opened = true;
        for (TGIS_LayerSHP* layer : {&walked, &read}) {
            layer->Path = copy + ".shp";
            try {
                layer->Open();
            } catch (const EGIS_Exception&) {
                // A file that does not open reads no record either way.
                opened = false;
            }
        }
        if (!opened)
            continue;
        const std::string want = outcome([&]() -> const TGIS_Shape* {
            // Walks from the first record and stops at uid 3, without asking for it by number. If
            // the walk ends first, the outcome is "none".
            for (walked.MoveFirst(GisMaxExtent()); !walked.Eof(); walked.MoveNext())
                if (walked.GetCurrentShape()->Uid == 3)
                    return walked.GetCurrentShape();
            return nullptr;
        });
        EXPECT_EQ(outcome([&] { return read.GetShape(3); }), want);
        if (c.offsetWords == -1) {
            // With the offset intact the walk must succeed, even when the index gives another
            // length. Otherwise the comparison above could pass with an error on both sides.
            EXPECT_NE(want, "error");
        }
    }
}
