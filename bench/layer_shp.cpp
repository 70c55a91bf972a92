// Reading every attribute of a 1,000,000-record shapefile through the layer
// against GDAL reading the same file, and saving an edited copy against a
// plain buffered copy of its three files: the save as users get it against
// the copy put on the disk as the save puts its files, and the save's own
// work against the copy that does not wait for the disk.
#include "vector/layer_shp.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vector/shape.h"
#include "vector/shp_file.h"
#include "vector/shp_record_check.h"

#ifdef GEVRA_BENCH_HAVE_GDAL
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

constexpr int Records = 1000000;
const char* const kExtensions[] = {".shp", ".shx", ".dbf"};

#ifdef GEVRA_BENCH_HAVE_GDAL
// Writes the shapefile that the later reads, the record check and the copies all work on. The
// dataset is closed at the end, which makes GDAL write out what it still holds, so the files are
// complete before anything else opens them.
void Generate(const std::string& path)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset* ds = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer* layer = ds->CreateLayer("big", nullptr, wkbPoint, nullptr);
    // The order of the calls fixes each field's index, and the SetField calls below address the
    // fields by that index (0 is NAME, 9 is DAY). A field added or moved here must be moved there
    // too.
    auto add = [&](const char* name, OGRFieldType type, int width, int precision, OGRFieldSubType sub = OFSTNone) {
        OGRFieldDefn f(name, type);
        f.SetWidth(width);
        f.SetPrecision(precision);
        f.SetSubType(sub);
        (void)layer->CreateField(&f);
    };
    add("NAME", OFTString, 20, 0);
    add("CITY", OFTString, 16, 0);
    add("CODE", OFTString, 8, 0);
    add("POP", OFTInteger, 9, 0);
    add("HOUSES", OFTInteger, 9, 0);
    add("ID", OFTInteger64, 12, 0);
    add("AREA", OFTReal, 12, 3);
    add("SHARE", OFTReal, 10, 4);
    add("OK", OFTInteger, 1, 0, OFSTBoolean);
    add("DAY", OFTDate, 8, 0);
    if (layer->StartTransaction() != OGRERR_NONE)
        throw std::runtime_error("GDAL refused a transaction on " + path);
    // Every value follows from the record number, so each run writes the same table. Record 12345
    // gets "name 12345", "Kraków", CODE 2372, POP 12345, HOUSES 690, ID 12345000, AREA 1543.125,
    // SHARE 0.2345, OK true and the day 2005-10-26. The decimals fit the declared precisions:
    // eighths need three places, ten-thousandths four.
    for (int i = 0; i < Records; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(0, ("name " + std::to_string(i)).c_str());
        f.SetField(1, (i % 2) ? "Kraków" : "Gdańsk");
        f.SetField(2, std::to_string(i % 9973).c_str());
        f.SetField(3, i % 1000000);
        f.SetField(4, i % 777);
        f.SetField(5, static_cast<GIntBig>(i) * 1000);
        f.SetField(6, i * 0.125);
        f.SetField(7, (i % 10000) / 10000.0);
        f.SetField(8, i % 2);
        // The day runs from 1 to 28, so that it exists in every month, February included.
        f.SetField(9, 2000 + i % 20, 1 + i % 12, 1 + i % 28);
        // Integer division puts the points on a grid of 1000 by 1000: record 12345 lies at (345,
        // 12).
        OGRPoint p(i % 1000, i / 1000);
        f.SetGeometry(&p);
        if (layer->CreateFeature(&f) != OGRERR_NONE)
            throw std::runtime_error("GDAL refused record " + std::to_string(i) + " of " + path);
    }
    if (layer->CommitTransaction() != OGRERR_NONE)
        throw std::runtime_error("GDAL refused to commit " + path);
    GDALClose(ds);
}

// Opening and closing the dataset count in the time. The checksum takes something from each field
// of each record, so that no read can be dropped as unused.
double ReadWithGdal(const std::string& path, double& checksum)
{
    const auto t = Clock::now();
    auto* ds = static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayer* layer = ds->GetLayer(0);
    const int n = layer->GetLayerDefn()->GetFieldCount();
    OGRFeature* f;
    // GetNextFeature hands over a feature the caller owns, hence the DestroyFeature at the end of
    // each turn. Without it a million features would stay in memory.
    while ((f = layer->GetNextFeature()) != nullptr) {
        for (int i = 0; i < n; ++i) {
            switch (f->GetFieldDefnRef(i)->GetType()) {
            // A string adds its length in bytes, not in characters, the same measure that
            // ReadWithLayer takes with size().
            case OFTString: checksum += static_cast<double>(std::strlen(f->GetFieldAsString(i))); break;
            case OFTReal: checksum += f->GetFieldAsDouble(i); break;
            case OFTDate: {
                int y, m, d, h, mi, tz;
                float s;
                f->GetFieldAsDateTime(i, &y, &m, &d, &h, &mi, &s, &tz);
                checksum += d;
                break;
            }
            default: checksum += static_cast<double>(f->GetFieldAsInteger64(i)); break;
            }
        }
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
    return Seconds(t);
}

// Counterpart of ReadWithGdal: the layer is created and opened inside the timed part, then each
// field of each record is fetched as a Variant and added to the checksum. The clock is read before
// the layer's destructor runs.
double ReadWithLayer(const std::string& path, double& checksum)
{
    const auto t = Clock::now();
    TGIS_LayerSHP layer;
    layer.Path = path;
    layer.Open();
    const int n = layer.FieldsCount();
    for (layer.MoveFirst(GisMaxExtent()); !layer.Eof(); layer.MoveNext()) {
        TGIS_Shape* s = layer.GetCurrentShape();
        for (int i = 0; i < n; ++i) {
            const Variant v = layer.GetStoredValue(s, i);
            switch (v.Type()) {
            case VariantType::String: checksum += static_cast<double>(v.AsString().size()); break;
            // A boolean adds 1 or 0, which matches the GDAL side, where the same field is an
            // integer and goes through the default case. Null and empty values add nothing.
            case VariantType::Boolean: checksum += v.AsBoolean() ? 1 : 0; break;
            case VariantType::Date: checksum += v.AsDate(); break;
            case VariantType::Null:
            case VariantType::Empty: break;
            default: checksum += v.AsDouble(); break;
            }
        }
    }
    return Seconds(t);
}
#endif

// With `durable`, each copy is also put on the disk before the time is
// taken, as the layer's save does with its new files before they replace
// the old ones.
double PlainCopy(const std::string& from, const std::string& to, bool durable)
{
    // Copies the three files one after another through one 64 KiB buffer and returns the time for
    // all of them.
    const auto t = Clock::now();
    std::vector<char> buffer(1 << 16);
    for (const char* ext : kExtensions) {
        {
            std::ifstream in(from + ext, std::ios::binary);
            std::ofstream out(to + ext, std::ios::binary);
            // The last read usually comes up short and sets the stream's end and fail flags, so
            // the write takes gcount() and not the buffer's size. A file of 150,000 bytes goes as
            // 65,536, 65,536 and 18,928. When the size is an exact multiple, one more read of zero
            // bytes writes nothing and ends the loop.
            while (in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                out.write(buffer.data(), in.gcount());
            }
        }
        if (durable) {
            // The inner block has closed the output stream by now, so its buffered bytes have
            // reached the system; fsync before that would miss them. A descriptor opened for
            // reading is enough, since fsync works on the file and not on what this descriptor
            // wrote.
            const int fd = ::open((to + ext).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
    }
    return Seconds(t);
}

// The save with every wait for the disk left out: what the save itself
// costs, against a copy that does not wait either.
class LayerWithoutDiskWaits : public TGIS_LayerSHP {
protected:
    // Returns 0 at once and touches no file. SaveData otherwise runs the inherited code, so the
    // difference between the two saves is the work done in this one method.
    int PutOnDisk(const std::string&, int, std::int64_t, std::int64_t, bool) override { return 0; }
};

// One field of one record changed, the rest as it stands.
template <class Layer>
double SaveEditedCopy(const std::string& from, const std::string& to)
{
    // The save works on a copy, so the generated files stay as they were for the next measurement.
    // Copying, opening and editing all come before the clock starts; only SaveData is timed.
    PlainCopy(from, to, false);
    Layer layer;
    layer.Path = to + ".shp";
    layer.Open();
    layer.GetShape(10)->MakeEditable()->SetField("POP", 42);
    const auto t = Clock::now();
    layer.SaveData();
    return Seconds(t);
}

} // namespace

int main()
{
    const auto dir = std::filesystem::temp_directory_path() / "gevra_bench_layer_shp";
    // Clears what an interrupted run may have left, so that the files start from nothing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "big").string();
#ifdef GEVRA_BENCH_HAVE_GDAL
    GDALAllRegister();
    CPLSetConfigOption("SHAPE_ENCODING", "");
    {
        const auto t = Clock::now();
        Generate(base + ".shp");
        std::printf("generated %d records with 10 fields in %.2f s\n", Records, Seconds(t));
    }
    double gevraSum = 0, gdalSum = 0;
    const double ours = ReadWithLayer(base + ".shp", gevraSum);
    const double gdal = ReadWithGdal(base + ".shp", gdalSum);
    std::printf("read all attributes: layer %.3f s, GDAL %.3f s, GDAL/layer %.2f (checksums %.6g / %.6g)\n", ours, gdal,
                gdal / ours, gevraSum, gdalSum);

    {
        // What checking every record costs a layer's opening, beside the
        // whole opening and the read of every attribute.
        TGIS_FileSHP shp(base + ".shp", false);
        // Both headers are read before the clock starts, so the first time covers the record check
        // alone. The same clock variable is then started again for a complete opening by a new
        // layer.
        shp.ReadHeader();
        TGIS_FileSHX shx(base + ".shx", false);
        shx.ReadHeader();
        auto t = Clock::now();
        const std::int32_t checked = GisCheckSHPRecords(shp, &shx);
        const double check = Seconds(t);
        t = Clock::now();
        TGIS_LayerSHP layer;
        layer.Path = base + ".shp";
        layer.Open();
        const double open = Seconds(t);
        // The percentage sets the opening against the full attribute read above: an opening of
        // 0.05 s beside a read of 0.5 s prints 10%.
        std::printf("record check of %d records %.3f s; the whole open %.3f s (%.0f%% of reading every attribute)\n",
                    checked, check, open, 100 * open / ours);
    }

    // Each of the four measurements writes under its own base name, so none overwrites files
    // another has produced. The durable copy is the yardstick for the ordinary save, the plain
    // copy for the save without disk waits.
    const double plain = PlainCopy(base, (dir / "plain").string(), false);
    const double durable = PlainCopy(base, (dir / "durable").string(), true);
    const double save = SaveEditedCopy<TGIS_LayerSHP>(base, (dir / "saved").string());
    const double work = SaveEditedCopy<LayerWithoutDiskWaits>(base, (dir / "worked").string());
    std::printf("save edited copy as users get it %.3f s; plain copy fsynced like the save %.3f s (ratio %.2f)\n", save,
                durable, save / durable);
    std::printf("save's own work without waiting for the disk %.3f s; plain copy of the three files %.3f s "
                "(ratio %.2f)\n",
                work, plain, work / plain);
#else
    std::printf("GDAL not available; nothing to compare against\n");
#endif
    // The layers and streams above have gone out of scope by now, so the directory can be removed
    // with everything in it.
    std::filesystem::remove_all(dir);
    return 0;
}
