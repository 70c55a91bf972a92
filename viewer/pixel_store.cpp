/*
 * Keeps a raster in a database as square cells, each a blob found by level, row and column, with
 * one row in a main table giving the layer's extent, pixel size, encoding and highest level.
 * Create makes the tables through a second store object and then reads the layer back into this
 * one. Reading runs from BeginRead through NextCell to LoadCurrentCell; writing uses the same
 * iterator to pick a cell and ends in WriteCurrentCell. Finish averages cells four to one into
 * ever coarser levels. All these paths share iterator_ and cell_, so each one overwrites the
 * position and pixels left by another.
 */
#include "viewer/pixel_store.h"

#include <QBuffer>
#include <QPainter>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/gis_paths.h"
#include "kernel/params_converters.h"
#include "kernel/odbc/sql_dialect.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "viewer/image_codecs.h"

namespace {

constexpr int kCell = GIS_PIXELSTORE_CELLSIZE;
constexpr int kGridHeader = 8;
// One uncompressed grid cell: the header, then four bytes for each value. The cast widens the
// product before it is multiplied out.
constexpr qsizetype kGridBytes = kGridHeader + qsizetype(kCell) * kCell * 4;

// The templates of the store's statements. Values travel as bound
// parameters ('?'); "%s" stands only for the layer name, which is checked to
// be a plain identifier, and "%d" for the integer keys of a cell.
const char* const kTemplates[] = {
    /* 0 */ "CREATE TABLE <#orvGISPixelStore2#> ( <#NAME#> <#VARCHAR#>(64),<#XMIN#> <#DOUBLE#>, <#XMAX#> "
            "<#DOUBLE#>,<#YMIN#> <#DOUBLE#>, <#YMAX#> <#DOUBLE#>,<#PIXELSIZE#> <#DOUBLE#>, <#IMAGETYPE#> "
            "<#SMALLINT#>,<#NCOMPRESS#> <#SMALLINT#>, <#NLEVEL#> <#SMALLINT#>,<#SRTEXT#> <#VARCHAR(2048)#>)",
    /* 1 */ "CREATE TABLE %s (<#NLEVEL#> <#INTEGER#>, <#NROW#> <#INTEGER#>, <#NCOL#> <#INTEGER#>,<#CELL#> <#BLOB#> )",
    /* 2 */ "DROP TABLE %s",
    /* 3 */ "CREATE UNIQUE INDEX <#orvGISPixelStore2#><#_IDX_#><#NAME#> ON <#orvGISPixelStore2#> (<#NAME#>)",
    /* 4 */ "CREATE INDEX %s<#_IDX_#><#NLEVEL#> ON %s (<#NLEVEL#>)",
    /* 5 */ "CREATE INDEX %s<#_IDX_#><#NROW#> ON %s (<#NROW#>)",
    /* 6 */ "CREATE INDEX %s<#_IDX_#><#NCOL#> ON %s (<#NCOL#>)",
    /* 7 */ "INSERT INTO <#orvGISPixelStore2#> VALUES(?,?,?,?,?,?,?,?,?,?)",
    /* 8 */ "UPDATE <#orvGISPixelStore2#> SET <#NLEVEL#>=? WHERE <#NAME#>=?",
    /* 9 */ "SELECT * FROM <#orvGISPixelStore2#> WHERE <#NAME#>=?",
    /* 10 */ "DELETE FROM <#orvGISPixelStore2#> WHERE <#NAME#>=?",
    /* 11 */ "SELECT * FROM %s",
    /* 12 */ "SELECT * FROM %s WHERE %s",
    /* 13 */ "<#NLEVEL#>,<#NROW#>,<#NCOL#>,<#CELL#>",
    /* 14 */ "?,?,?,?",
    /* 15 */ "INSERT INTO %s ( %s ) VALUES ( %s ) %s",
    /* 16 */ "<#CELL#>=?",
    /* 17 */ "returning <#CELL#> into :<#CELL#>",
    /* 18 */ "UPDATE %s SET %s WHERE ((<#NLEVEL#>=?) AND  (<#NROW#>=?) AND  (<#NCOL#>=? )) %s",
    /* 19 */ "(<#NLEVEL#>=%d) AND (<#NCOL#>=%d) AND (<#NROW#>=%d)",
    /* 20 */ "<#orvGISPixelStore2#>",
    /* 21 */ "<#NAME#>",
    /* 22 */ "<#XMIN#>",
    /* 23 */ "<#XMAX#>",
    /* 24 */ "<#YMIN#>",
    /* 25 */ "<#YMAX#>",
    /* 26 */ "<#PIXELSIZE#>",
    /* 27 */ "<#IMAGETYPE#>",
    /* 28 */ "<#NCOMPRESS#>",
    /* 29 */ "<#NLEVEL#>",
    /* 30 */ "<#WKT#>",
    /* 31 */ "<#NCOL#>",
    /* 32 */ "<#NROW#>",
    /* 33 */ "<#CELL#>",
};
// Cmd holds plain indexes into this array. The check catches an added or lost entry but not two
// that have changed places, so a new template belongs at the end or needs Cmd renumbered.
static_assert(std::size(kTemplates) == 34);

enum Cmd {
    cmdCreateMain = 0,
    cmdCreateCells = 1,
    cmdDropCells = 2,
    cmdMainIndex = 3,
    cmdLevelIndex = 4,
    cmdRowIndex = 5,
    cmdColumnIndex = 6,
    cmdInsertMain = 7,
    cmdUpdateLevel = 8,
    cmdSelectMain = 9,
    cmdDeleteMain = 10,
    cmdSelectAll = 11,
    cmdSelectWhere = 12,
    cmdCellColumns = 13,
    cmdCellValues = 14,
    cmdInsert = 15,
    cmdCellSet = 16,
    cmdReturning = 17,
    cmdUpdate = 18,
    cmdCellWhere = 19,
    cmdXMin = 22,
    cmdXMax = 23,
    cmdYMin = 24,
    cmdYMax = 25,
    cmdPixelSize = 26,
    cmdImageType = 27,
    cmdCompress = 28,
    cmdLevel = 29,
    cmdColumn = 31,
    cmdRow = 32,
    cmdCell = 33,
};

// "%s" replaced by the texts in order and "%d" by the integers in order.
std::string Fill(const std::string& text, std::initializer_list<std::string> strings,
                 std::initializer_list<int> numbers = {})
{
    std::string out;
    auto s = strings.begin();
    auto n = numbers.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // A single pass over the template: inserted text is not scanned again, so a percent sign
        // inside a condition stays as it is. A placeholder left over after its list has run out is
        // copied unchanged.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && s != strings.end()) {
            out += *s++;
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && n != numbers.end()) {
            out += std::to_string(*n++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Nearest integer below v, forgiving v a hair above an integer; and the
// nearest above, forgiving a hair above one.
int Lower(double v)
{
    // Rounding first and stepping down only for a real shortfall absorbs floating-point noise: 2.6
    // rounds to 3 and steps back to 2, while 2.99999999 stays 3.
    const double o = std::nearbyint(v);
    return static_cast<int>(v - o < -1e-7 ? o - 1 : o);
}

int Upper(double v)
{
    // Here 3.2 gives 4, but 3.00000001 gives 3, so noise in a division does not add a cell at the
    // edge of a range. A negative value such as -1.5 truncates to -1, which is already the integer
    // above it.
    const double u = std::trunc(v);
    return static_cast<int>(v - u > 1e-7 ? u + 1 : u);
}

QImage BlackCell()
{
    QImage image(kCell, kCell, QImage::Format_RGB888);
    image.fill(Qt::black);
    return image;
}

void PutLe32(char* at, std::uint32_t v)
{
    // The lowest byte goes first whatever the byte order of the machine, so a stored grid can be
    // read on another platform.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>(v >> (8 * i));
}

std::uint32_t GetLe32(const char* at)
{
    std::uint32_t v = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise widen to a negative number and set all the higher bits.
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return v;
}

// A 2 × 2 average of the work image into one half its size: each parent
// pixel is the mean of the four below it.
QImage Shrink(const QImage& work)
{
    QImage half(work.width() / 2, work.height() / 2, QImage::Format_RGB888);
    for (int y = 0; y < half.height(); ++y) {
        const uchar* a = work.constScanLine(2 * y);
        const uchar* b = work.constScanLine(2 * y + 1);
        uchar* out = half.scanLine(y);
        for (int x = 0; x < half.width() * 3; x += 3) {
            // x counts bytes in the half-size row, so the source offset is twice that: x = 3, the
            // second pixel, reads from byte 6, the third source pixel, and from its right
            // neighbour at byte 9. Adding 2 before the division rounds to nearest, so 1, 1, 1 and
            // 0 give 1 rather than 0.
            const int i = 2 * x;
            for (int k = 0; k < 3; ++k)
                out[x + k] = static_cast<uchar>((a[i + k] + a[i + 3 + k] + b[i + k] + b[i + 3 + k] + 2) / 4);
        }
    }
    return half;
}

// The mean of the measured values among four, or no data.
float MeanOfMeasured(std::initializer_list<float> values)
{
    double sum = 0;
    int n = 0;
    // Values equal to the no-data mark count neither in the sum nor in the divisor: 2, 4 and two
    // unmeasured values give 3, not a figure pulled towards the mark.
    for (float v : values)
        if (v != GIS_PIXELSTORE_NODATA) {
            sum += v;
            ++n;
        }
    return n ? static_cast<float>(sum / n) : GIS_PIXELSTORE_NODATA;
}

} // namespace

// ---- The cache ---------------------------------------------------------------------

const T_lruList::T_lruItem* T_lruList::Find(int level, int column, int row)
{
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->Level == level && it->Column == column && it->Row == row) {
            // Relinking the node keeps the list ordered from most to least recently used without
            // copying its content. The returned pointer holds only until a later Store drops or
            // rewrites the item.
            items_.splice(items_.begin(), items_, it);
            return &items_.front();
        }
    return nullptr;
}

void T_lruList::Store(int level, int column, int row, QByteArray content)
{
    // A successful Find has already moved the item to the front, so replacing the front content
    // updates the right entry and no key appears twice.
    if (Find(level, column, row)) {
        items_.front().Content = std::move(content);
        return;
    }
    // At capacity the back item goes, the one unused for longest, before the new one is added.
    if (items_.size() >= Capacity)
        items_.pop_back();
    items_.push_front({level, column, row, std::move(content)});
}

// ---- Cell encodings -----------------------------------------------------------------

QByteArray GisGridCellBytes(const std::vector<float>& grid)
{
    // The layout is a 32-bit 1, the cell size twice as 16-bit numbers, then the values row by row,
    // all with the low byte first. A grid longer than one cell is cut off, and a shorter one
    // leaves zero bytes at the end, which read back as 0.0 and not as no data.
    QByteArray bytes(kGridBytes, '\0');
    char* data = bytes.data();
    PutLe32(data, 1);
    data[4] = static_cast<char>(kCell & 0xFF);
    data[5] = static_cast<char>(kCell >> 8);
    data[6] = static_cast<char>(kCell & 0xFF);
    data[7] = static_cast<char>(kCell >> 8);
    for (size_t i = 0; i < grid.size() && i < size_t(kCell) * kCell; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &grid[i], 4);
        PutLe32(data + kGridHeader + 4 * i, bits);
    }
    return bytes;
}

// Gives the blob to be stored for a cell in the layer's encoding. Failure in the BMP and grid
// branches shows as an empty result, which WriteCurrentCell turns into an exception, while an
// unknown image type throws here.
QByteArray GisEncodePixelStoreCell(const TGIS_PixelStoreCell2& cell, int imageType, int compression)
{
    QByteArray out;
    switch (imageType) {
    case gisPixelStoreBmp: {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        if (!cell.Bitmap.save(&buffer, "BMP"))
            out.clear();
        break;
    }
    case gisPixelStoreJpeg:
    case gisPixelStoreJpegGrey:
        out = GisJpegBytes(cell.Bitmap.convertToFormat(QImage::Format_RGB888), std::max(std::min(compression, 100), 10),
                           imageType == gisPixelStoreJpegGrey);
        break;
    case gisPixelStorePng24:
    case gisPixelStorePng8:
    case gisPixelStorePng1: {
        const int format = imageType == gisPixelStorePng1 ? 1 : imageType == gisPixelStorePng8 ? 3 : 6;
        // For PNG the stored compression figure runs the other way from the zlib level: 75 gives
        // 25 / 10 = 2, while 5 gives 95, cut to 90, and so level 9. The limits keep the level
        // within 0 to 9.
        out = GisPngBytes(GisPngImage(cell.Bitmap, format), std::min(std::max(100 - compression, 0), 90) / 10);
        break;
    }
    case gisPixelStoreGrid: {
        // A Stream of full length wins over Grid, so code that changes Grid must rebuild Stream as
        // well or the old values are stored.
        const QByteArray raw = cell.Stream.size() == kGridBytes ? cell.Stream : GisGridCellBytes(cell.Grid);
        // compressBound gives the largest size the output can need; compress2 then sets size to
        // the bytes really used, and the array is cut to that.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        out.resize(static_cast<qsizetype>(size));
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                      static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
            out.clear();
        else
            out.resize(static_cast<qsizetype>(size));
        break;
    }
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
    return out;
}

void GisDecodePixelStoreCell(const QByteArray& blob, int imageType, TGIS_PixelStoreCell2& cell,
                             const std::string& cellName)
{
    const auto bad = [&] { return EGIS_Exception(GIS_RS_ERR_LAYERBADFORMAT, cellName, 0); };
    switch (imageType) {
    case gisPixelStoreBmp:
    case gisPixelStoreJpeg:
    case gisPixelStoreJpegGrey:
    case gisPixelStorePng24:
    case gisPixelStorePng8:
    case gisPixelStorePng1: {
        // The comparison relies on the order of the constants: both JPEG kinds must lie at or
        // below gisPixelStoreJpegGrey and the PNG kinds above it.
        const char* format = imageType == gisPixelStoreBmp ? "BMP" : imageType <= gisPixelStoreJpegGrey ? "JPG" : "PNG";
        QImage image;
        if (!image.loadFromData(blob, format))
            throw bad();
        // An image of another size is drawn at its own size, clipped to the cell.
        if (image.size() == QSize(kCell, kCell)) {
            cell.Bitmap = image.convertToFormat(QImage::Format_RGB888);
        } else {
            cell.Bitmap = BlackCell();
            QPainter painter(&cell.Bitmap);
            painter.drawImage(0, 0, image);
        }
        break;
    }
    case gisPixelStoreGrid: {
        QByteArray raw(kGridBytes, '\0');
        uLongf size = static_cast<uLongf>(raw.size());
        const int rc = uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                                  reinterpret_cast<const Bytef*>(blob.constData()), static_cast<uLong>(blob.size()));
        // Z_BUF_ERROR is let through because zlib reports it when the data is longer than the
        // buffer, which has been filled by then. The later test for exactly kGridBytes still
        // rejects a blob that yields less than a whole cell.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || size < kGridHeader)
            throw bad();
        const char* data = raw.constData();
        const int rows = static_cast<unsigned char>(data[4]) | static_cast<unsigned char>(data[5]) << 8;
        const int columns = static_cast<unsigned char>(data[6]) | static_cast<unsigned char>(data[7]) << 8;
        // The header must carry the same 1 and cell size that GisGridCellBytes writes. A grid made
        // with another cell size is refused, not rescaled.
        if (GetLe32(data) != 1 || rows != kCell || columns != kCell || size != uLongf(kGridBytes))
            throw bad();
        cell.Grid.assign(size_t(kCell) * kCell, GIS_PIXELSTORE_NODATA);
        for (size_t i = 0; i < cell.Grid.size(); ++i) {
            const std::uint32_t bits = GetLe32(data + kGridHeader + 4 * i);
            std::memcpy(&cell.Grid[i], &bits, 4);
        }
        break;
    }
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

// ---- The store --------------------------------------------------------------------------

TGIS_FilePixelStoreAbstract2::TGIS_FilePixelStoreAbstract2() { Init(); }

TGIS_FilePixelStoreAbstract2::~TGIS_FilePixelStoreAbstract2() = default;

void TGIS_FilePixelStoreAbstract2::Init()
{
    // Bitmap and Grid both have full cell size from the start, whichever of them the layer will
    // use.
    cell_.Bitmap = BlackCell();
    cell_.Grid.assign(size_t(kCell) * kCell, GIS_PIXELSTORE_NODATA);
    TileWidth = kCell;
    TileHeight = kCell;
}

void TGIS_FilePixelStoreAbstract2::PrepareCapabilities()
{
    TGIS_FilePixel::PrepareCapabilities();
    Capabilities.emplace_back(6, 0, 0, 1);
    Capabilities.emplace_back(3, 1, 1, 1);
    Capabilities.emplace_back(6, 0, 100, 2);
    Capabilities.emplace_back(3, 0, 101, 2);
    Capabilities.emplace_back(1, 0, 102, 2);
    Capabilities.emplace_back(8, 0, 103, 0);
}

std::string TGIS_FilePixelStoreAbstract2::GetParameter(const std::string& name) const
{
    return GisStorageValue(parameters_, name);
}

void TGIS_FilePixelStoreAbstract2::SetParameter(const std::string& name, const std::string& value)
{
    // An existing name is updated in place and keeps its first spelling, so the list holds one
    // value for a name and GetParameter cannot meet an outdated duplicate.
    for (auto& [key, v] : parameters_)
        if (Utf8SameText(key, name)) {
            v = value;
            return;
        }
    parameters_.emplace_back(name, value);
}

int TGIS_FilePixelStoreAbstract2::StorageKind(const std::string& path)
{
    std::string storage;
    // A path naming an existing file is not accepted as ADO by this first test; it still has to
    // declare PixelStore2 storage. In that case a non-empty ADO entry selects the ADO back end and
    // its absence the DBX one.
    if (GisStorageParam(path, "Storage", storage) == gisStorageAdo && !GisFileExists(path))
        return gisStorageAdo;
    if (!Utf8SameText(storage, "PixelStore2"))
        return gisStorageNone;
    std::string ado;
    GisStorageParam(path, "ADO", ado);
    return ado.empty() ? gisStorageDbx : gisStorageAdo;
}

void TGIS_FilePixelStoreAbstract2::Create(const std::string& path, const TGIS_Extent& extent, int width, int height,
                                          int compression, int subFormat, int resolution)
{
    TGIS_FilePixel::Create(path, extent, width, height, compression, subFormat, resolution);
    path_ = path;
    TileWidth = kCell;
    TileHeight = kCell;
    PixelFormat = Capability->PixelFormat;
    // Pixels are taken as square, with the size coming from the width alone: an extent 1000 units
    // wide over 500 pixels gives 2 units a pixel.
    pixelSize_ = (extent.XMax - extent.XMin) / width;
    // BMP is what remains when no other rule applies. Pixel format 8 selects the grid encoding
    // before compression is looked at; otherwise compression 1 means JPEG, grey or colour by its
    // option, and 2 means PNG with the depth set by the pixel format.
    int type = gisPixelStoreBmp;
    if (Capability->PixelFormat == 8) {
        type = gisPixelStoreGrid;
    } else if (Capability->Compression == 1) {
        GisAssert(Capability->CompressionOption <= 1, GIS_RS_ERR_UNTESTED.c_str());
        type = Capability->CompressionOption == 0 ? gisPixelStoreJpeg : gisPixelStoreJpegGrey;
    } else if (Capability->Compression == 2) {
        GisAssert(PixelFormat == 1 || PixelFormat == 3 || PixelFormat == 6, GIS_RS_ERR_UNTESTED.c_str());
        type = PixelFormat == 1 ? gisPixelStorePng1 : PixelFormat == 3 ? gisPixelStorePng8 : gisPixelStorePng24;
    }
    CreateStore(type);
    ReadLayerInfo();
}

void TGIS_FilePixelStoreAbstract2::CreateStore(int imageType)
{
    // The tables are made over a separate store with its own connection state, marked as allowed
    // to make the database. This object connects only afterwards, when Create calls ReadLayerInfo.
    std::unique_ptr<TGIS_FilePixelStoreAbstract2> store = NewStore();
    store->parameters_ = parameters_;
    store->path_ = path_;
    store->makesDatabase_ = true;
    store->Open();
    try {
        store->CreateMainTable();
    } catch (const Exception&) {
        // The main table may be there already.
    }
    // Dropping first makes Create replace a layer of the same name. On a new database there is
    // nothing to drop, and DropLayer swallows that failure.
    store->DropLayer();
    store->CreateLayer(Extent, imageType, "", pixelSize_, std::max(1, CompressionLevel));
    store->Close();
}

std::string TGIS_FilePixelStoreAbstract2::DescriptorFolder() const
{
    if (GisFileExists(path_))
        return GisFileFolder(GisExpandFileName(path_));
    return {};
}

void TGIS_FilePixelStoreAbstract2::Open()
{
    TGIS_StorageLines descriptor;
    GisStorageType(path_, &descriptor, false);
    // The descriptor only fills gaps: a parameter set beforehand keeps its value. Tokens are
    // expanded after this, so they work in values from either source.
    for (const auto& [name, value] : descriptor)
        if (GetParameter(name).empty())
            SetParameter(name, Trim(value));
    for (auto& [name, value] : parameters_)
        value = GisExpandTemplate(value, nullptr, [this](const std::string& token) { return ResolveToken(token); });

    dialect_ = GisSqlDialect(AsciiUpper(GetParameter("Dialect")));
    maxNameLength_ = ParamToInteger(GisStorageValue(dialect_, "MAX_NAMELENGTH"), 32);
    layerName_ = GetParameter("Layer");
    // The layer name is a table name in every statement: only a plain
    // identifier may stand there.
    if (!GisIsSafeSqlName(layerName_, maxNameLength_))
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "Layer=" + layerName_, 0);
    readOnly_ = ParamToBoolean(GetParameter("ReadOnly"), false);
    // The statements are built once for each object and survive Close, so a parameter changed
    // between two Open calls does not alter them.
    if (commands_.empty())
        BuildCommands();
    engineOptions_ = ParamToInteger(GisStorageValue(dialect_, "ENGINEOPTIONS"), 0);
    // The dialect supplies the default and the layer's own parameter overrides it. The value is a
    // set of bits: 1 puts cell writes in a transaction and 4 does the same for table changes, so 5
    // asks for both.
    engineOptions_ = ParamToInteger(GetParameter("ENGINEOPTIONS"), engineOptions_);
    engine_ = AsciiUpper(GisStorageValue(dialect_, "ENGINE"));
    Connect();
    // Passwords gathered by ResolveToken reach the shared list only after Connect has returned, so
    // a failed connection adds none of them.
    GisPasswordList().Merge(&ownPasswords_);
}

std::string TGIS_FilePixelStoreAbstract2::ResolveToken(const std::string& name)
{
    std::string value = GisPasswordList().GetPassword(layerName_, name);
    // An unknown token resolves to its own name, and that result is recorded as well.
    if (value.empty())
        value = name;
    ownPasswords_.SetPassword(layerName_, name, value);
    return value;
}

void TGIS_FilePixelStoreAbstract2::BuildCommands()
{
    // Parameters and dialect entries form one list, so a token in a template may be defined by
    // either of them.
    TGIS_StorageLines lines = parameters_;
    lines.insert(lines.end(), dialect_.begin(), dialect_.end());
    commands_.clear();
    for (const char* text : kTemplates)
        commands_.push_back(GisExpandTemplate(text, &lines));
}

const std::string& TGIS_FilePixelStoreAbstract2::Command(int index) const
{
    GisAssert(index >= 0 && index < static_cast<int>(commands_.size()), "no such command");
    return commands_[index];
}

std::string TGIS_FilePixelStoreAbstract2::SelectSql(const std::string& table, const std::string& condition) const
{
    if (condition.empty())
        return Fill(Command(cmdSelectAll), {table});
    return Fill(Command(cmdSelectWhere), {table, condition});
}

std::string TGIS_FilePixelStoreAbstract2::CellWhere(int level, int column, int row) const
{
    // The order level, column, row follows the "%d" places of this template. The update template
    // takes its bound keys as level, row, column, so the two orders must not be mixed up.
    return Fill(Command(cmdCellWhere), {}, {level, column, row});
}

std::string TGIS_FilePixelStoreAbstract2::InsertSql(const std::string& table) const
{
    return Fill(Command(cmdInsert), {table, Command(cmdCellColumns), Command(cmdCellValues), ""});
}

std::string TGIS_FilePixelStoreAbstract2::UpdateSql(const std::string& table) const
{
    return Fill(Command(cmdUpdate), {table, Command(cmdCellSet), ""});
}

// Runs work inside a transaction if the engine options ask for one. Both outcomes end in Commit,
// so a failed statement does not leave the transaction open for the next one. With swallow set the
// failure ends here; without it the same exception goes on to the caller.
template <class Work>
void TGIS_FilePixelStoreAbstract2::InTableTransaction(Work work, bool swallow)
{
    const bool transaction = (engineOptions_ & 4) != 0;
    if (transaction)
        StartTransaction();
    try {
        work();
    } catch (const Exception&) {
        if (transaction)
            Commit();
        if (!swallow)
            throw;
        return;
    }
    if (transaction)
        Commit();
}

void TGIS_FilePixelStoreAbstract2::CreateMainTable()
{
    if (readOnly_)
        return;
    InTableTransaction(
        [&] {
            ExecuteSql(Command(cmdCreateMain));
            ExecuteSql(Command(cmdMainIndex));
        },
        false);
}

void TGIS_FilePixelStoreAbstract2::CreateLayer(const TGIS_Extent& extent, int imageType,
                                               const std::string& coordinateText, double pixelSize, int compression)
{
    if (readOnly_)
        return;
    InTableTransaction(
        [&] {
            ExecuteSql(Fill(Command(cmdCreateCells), {layerName_}));
            for (int index : {cmdLevelIndex, cmdRowIndex, cmdColumnIndex})
                ExecuteSql(Fill(Command(index), {layerName_, layerName_}));
            // The insert statement names no columns, so these values must stand in exactly the
            // column order of the main table. The 1 is the highest level, as a new layer has no
            // pyramid yet.
            const Variant values[] = {Variant(layerName_),    Variant(extent.XMin), Variant(extent.XMax),
                                      Variant(extent.YMin),   Variant(extent.YMax), Variant(pixelSize),
                                      Variant(imageType),     Variant(compression), Variant(1),
                                      Variant(coordinateText)};
            ExecuteSql(Command(cmdInsertMain), values);
        },
        false);
}

void TGIS_FilePixelStoreAbstract2::DropLayer()
{
    if (readOnly_)
        return;
    // Either part may be missing: a raster never stored, or half removed.
    InTableTransaction([&] { ExecuteSql(Fill(Command(cmdDropCells), {layerName_})); }, true);
    // The row is deleted in a second transaction, so a missing cell table does not keep the
    // description from being removed.
    const Variant name(layerName_);
    InTableTransaction([&] { ExecuteSql(Command(cmdDeleteMain), {&name, 1}); }, true);
}

void TGIS_FilePixelStoreAbstract2::ReadLayerInfo()
{
    Open();
    const Variant name(layerName_);
    OpenQuery(Command(cmdSelectMain), {&name, 1});
    struct QueryCloser {
        TGIS_FilePixelStoreAbstract2& Store;
        ~QueryCloser() { Store.CloseQuery(); }
    } closer{*this};
    // Without a row for the layer, the fields keep the values they had and no error is raised.
    if (QueryEof())
        return;
    storeExtent_ = GisExtent(QueryValue(Command(cmdXMin)).AsDouble(), QueryValue(Command(cmdYMin)).AsDouble(),
                             QueryValue(Command(cmdXMax)).AsDouble(), QueryValue(Command(cmdYMax)).AsDouble());
    pixelSize_ = QueryValue(Command(cmdPixelSize)).AsDouble();
    compression_ = QueryValue(Command(cmdCompress)).AsInteger();
    imageType_ = QueryValue(Command(cmdImageType)).AsInteger();
    // BeginRead starts from this level and halves it, so it must not be below 1.
    maxLevel_ = std::max(1, QueryValue(Command(cmdLevel)).AsInteger());
    gridMode_ = imageType_ == gisPixelStoreGrid;
}

void TGIS_FilePixelStoreAbstract2::Close() { Disconnect(); }

// ---- Cells --------------------------------------------------------------------------------

void TGIS_FilePixelStoreAbstract2::CellRange(int level, const TGIS_Extent& e, int& cMin, int& cMax, int& rMin,
                                             int& rMax) const
{
    // Turns a distance in map units into a count of cells at the given level. The ranges include
    // the minimum and exclude the maximum, and rows are counted downwards from the top edge. A
    // store five cells wide at level 1 measures 2.5 at level 2, so its columns run from 0 up to
    // but not including 3.
    const auto m = [&](double v) { return v / pixelSize_ / kCell / level; };
    cMin = Lower(m(e.XMin - storeExtent_.XMin));
    cMax = Upper(m(e.XMax - storeExtent_.XMin));
    rMin = Lower(m(storeExtent_.YMax - e.YMax));
    rMax = Upper(m(storeExtent_.YMax - e.YMin));
}

void TGIS_FilePixelStoreAbstract2::BeginRead(const TGIS_Extent& extent, double scale)
{
    // Written as a negated test so that a NaN coordinate, for which every comparison is false, is
    // refused too.
    if (!(extent.XMax >= extent.XMin && extent.YMax >= extent.YMin))
        throw EAssertionFailed("BeginRead: invalid extent");
    iterator_.Eof = true;
    if (extent.XMax == extent.XMin || extent.YMax == extent.YMin || pixelSize_ <= 0)
        return;
    int level;
    double b;
    if (scale > 0) {
        // A positive scale is combined with the pixel size and looks only among existing levels:
        // with pixel size 0.5 and scale 0.5, b is 0.25, so the search comes down from 8 to 4.
        level = maxLevel_;
        b = scale * pixelSize_;
    } else {
        // A negative scale is free of the pixel size, so -0.25 stops at level 4. Starting at twice
        // the highest level lets Finish address the next level, which does not exist yet.
        level = 2 * maxLevel_;
        b = std::fabs(scale);
    }
    while (level > 1 && level > 1 / b)
        level /= 2;
    iterator_.Level = level;
    CellRange(level, extent, iterator_.ColumnMin, iterator_.ColumnMax, iterator_.RowMin, iterator_.RowMax);
    // One step before the first cell, because NextCell moves on before it loads.
    iterator_.Column = iterator_.ColumnMin - 1;
    iterator_.Row = iterator_.RowMin;
    iterator_.Eof = false;
}

bool TGIS_FilePixelStoreAbstract2::NextCell()
{
    if (iterator_.Eof)
        return false;
    if (++iterator_.Column >= iterator_.ColumnMax) {
        iterator_.Column = iterator_.ColumnMin;
        ++iterator_.Row;
    }
    // The column test is needed for a range without columns: the wrap above would otherwise
    // present a cell outside the range as valid.
    if (iterator_.Row >= iterator_.RowMax || iterator_.ColumnMin >= iterator_.ColumnMax) {
        iterator_.Eof = true;
        return false;
    }
    LoadCurrentCell();
    return true;
}

std::string TGIS_FilePixelStoreAbstract2::CellName(int level, int column, int row) const
{
    return layerName_ + " cell level " + std::to_string(level) + " column " + std::to_string(column) + " row " +
           std::to_string(row);
}

void TGIS_FilePixelStoreAbstract2::LoadCurrentCell()
{
    const int level = iterator_.Level, column = iterator_.Column, row = iterator_.Row;
    // A cell of level 4 covers four times the width of a level 1 cell, since its pixels are four
    // times as large. Columns grow to the right from XMin and rows downwards from YMax.
    const double span = double(kCell) * pixelSize_ * level;
    cell_.Extent = GisExtent(storeExtent_.XMin + column * span, storeExtent_.YMax - (row + 1) * span,
                             storeExtent_.XMin + (column + 1) * span, storeExtent_.YMax - row * span);
    const std::string name = CellName(level, column, row);
    QByteArray blob;
    // The cache holds encoded blobs, so a hit is decoded just like a row from the table. A blob
    // read from the table is not added to it here; WriteCurrentCell does the filling.
    if (const T_lruList::T_lruItem* cached = cache_.Find(level, column, row)) {
        blob = cached->Content;
    } else {
        OpenQuery(SelectSql(layerName_, CellWhere(level, column, row)));
        struct QueryCloser {
            TGIS_FilePixelStoreAbstract2& Store;
            ~QueryCloser() { Store.CloseQuery(); }
        } closer{*this};
        if (!QueryEof())
            blob = QueryBlob(Command(cmdCell));
    }
    // A missing or empty blob is no error. The cell is reset to black or no data so that the
    // pixels of the cell loaded before do not show through, and cellLoaded_ tells the pyramid that
    // nothing was there.
    cellLoaded_ = !blob.isEmpty();
    if (cellLoaded_) {
        GisDecodePixelStoreCell(blob, imageType_, cell_, name);
    } else if (gridMode_) {
        cell_.Grid.assign(size_t(kCell) * kCell, GIS_PIXELSTORE_NODATA);
    } else {
        cell_.Bitmap = BlackCell();
    }
    cell_.Stream.clear();
    if (gridMode_)
        cell_.Stream = GisGridCellBytes(cell_.Grid);
}

void TGIS_FilePixelStoreAbstract2::WriteTile(int x, int y, const QImage& tile)
{
    if (readOnly_)
        return;
    const double span = kCell * pixelSize_;
    const double xmin = x * pixelSize_ + storeExtent_.XMin;
    // x and y are pixel offsets from the top left corner, while map coordinates grow upwards, so
    // the lower edge lies kCell + y pixels below YMax. Only the first cell of the resulting extent
    // is written, so both offsets should be multiples of kCell.
    const double ymin = storeExtent_.YMax - (kCell + y) * pixelSize_;
    WriteCellBitmap(tile, GisExtent(xmin, ymin, xmin + span, ymin + span));
}

void TGIS_FilePixelStoreAbstract2::WriteGrid(int x, int y, const std::vector<float>& grid, int width, int height)
{
    if (readOnly_)
        return;
    const double span = kCell * pixelSize_;
    const double xmin = x * pixelSize_ + storeExtent_.XMin;
    const double ymin = storeExtent_.YMax - (kCell + y) * pixelSize_;
    WriteCellGrid(grid, width, height, GisExtent(xmin, ymin, xmin + span, ymin + span));
}

void TGIS_FilePixelStoreAbstract2::WriteCellBitmap(const QImage& tile, const TGIS_Extent& extent)
{
    BeginRead(extent, 1);
    if (!FirstCell())
        return;
    // Compared after the cell has been loaded, which gives the bitmap its full cell size, so a
    // smaller tile from the raster's edge must be padded by the caller.
    if (tile.size() != cell_.Bitmap.size())
        throw EGIS_Exception(GIS_RS_ERR_PIXELSTORE_WRONGSOURCE, "", 0);
    cell_.Bitmap = tile.convertToFormat(QImage::Format_RGB888);
    WriteCurrentCell();
}

void TGIS_FilePixelStoreAbstract2::WriteCellGrid(const std::vector<float>& grid, int width, int height,
                                                 const TGIS_Extent& extent)
{
    BeginRead(extent, 1);
    if (!FirstCell())
        return;
    if (width != kCell || height != kCell || grid.size() != size_t(kCell) * kCell)
        throw EGIS_Exception(GIS_RS_ERR_PIXELSTORE_WRONGSOURCE, "", 0);
    cell_.Grid = grid;
    // Loading the cell has filled Stream with the old values, and the encoder prefers Stream, so
    // it is rebuilt from the new grid.
    cell_.Stream = GisGridCellBytes(cell_.Grid);
    WriteCurrentCell();
}

void TGIS_FilePixelStoreAbstract2::WriteCurrentCell()
{
    if (readOnly_)
        return;
    const int level = iterator_.Level, column = iterator_.Column, row = iterator_.Row;
    PrepareCellUpdate(layerName_, CellWhere(level, column, row));
    const bool transaction = (engineOptions_ & 1) != 0;
    if (transaction)
        StartTransaction();
    // Ends the write on every way out of this method, including an exception. The destructor may
    // run while another exception is in flight, when a second one leaving it would end the
    // program, hence the catch around the commit.
    struct TableCloser {
        TGIS_FilePixelStoreAbstract2& Store;
        bool Commit;
        ~TableCloser()
        {
            try {
                if (Commit)
                    Store.Commit();
            } catch (const Exception&) {
                // The write's own failure is the one that propagates.
            }
            Store.CloseTable();
        }
    } closer{*this, transaction};
    // The update is prepared first, and only a cell without a row becomes an insert. The new row
    // needs its three keys set before the blob is posted.
    if (CellMissing()) {
        PrepareCellInsert(layerName_);
        try {
            SetCellValue(Command(cmdLevel), Variant(level));
            SetCellValue(Command(cmdColumn), Variant(column));
            SetCellValue(Command(cmdRow), Variant(row));
        } catch (const Exception&) {
            // A back end that keys its rows otherwise may refuse the presets.
        }
    }
    // Only a completely encoded cell reaches the cache, so a failed write
    // never feeds the pyramid with half a cell.
    const QByteArray encoded = GisEncodePixelStoreCell(cell_, imageType_, compression_);
    if (encoded.isEmpty())
        throw EGIS_Exception(GIS_RS_ERR_LAYERBADFORMAT, CellName(level, column, row), 0);
    cache_.Store(level, column, row, encoded);
    SetCellBlob(Command(cmdCell), encoded);
    PostCell();
    // Cleared before the commit, so that a commit which throws is not tried again by the
    // destructor.
    closer.Commit = false;
    if (transaction)
        Commit();
    UpdateMaxLevel();
}

void TGIS_FilePixelStoreAbstract2::UpdateMaxLevel()
{
    // The stored level only ever rises. Finish depends on this, as BeginRead goes no further than
    // twice maxLevel_ when it looks for the next parents.
    if (iterator_.Level <= maxLevel_)
        return;
    maxLevel_ = iterator_.Level;
    const Variant values[] = {Variant(maxLevel_), Variant(layerName_)};
    ExecuteSql(Command(cmdUpdateLevel), values);
}

// ---- The pyramid -----------------------------------------------------------------------------

int TGIS_FilePixelStoreAbstract2::CountPyramidCells(int a, int b, int c, int d) const
{
    int total = 0;
    // Each round halves the ranges; a range of one cell ends the pyramid.
    for (int guard = 0; guard < 64; ++guard) {
        // The ranges are inclusive here, unlike those of CellRange. Columns 0 to 4 and rows 0 to 2
        // give 3 * 2 parents, then 2 * 1, then 1, in total 9. The sum serves as the progress total
        // in Finish.
        const int e = d / 2 - c / 2 + 1;
        const int f = b / 2 - a / 2 + 1;
        total += e * f;
        if (e * f == 1)
            break;
        a /= 2;
        b /= 2;
        c /= 2;
        d /= 2;
    }
    return total;
}

bool TGIS_FilePixelStoreAbstract2::SetQuad(int level, int column, int row, QImage& work, std::vector<float>& workGrid,
                                           int done, int total, bool& abort)
{
    // Loads the four cells under one parent into the work buffer, left to right and then top to
    // bottom. Absent cells arrive as black or no data and so overwrite what the previous parent
    // left in their quarter. iterator_ and cell_ are changed on the way, and the caller has to set
    // them again.
    bool any = false;
    int child = 0;
    for (int r = 2 * row; r <= 2 * row + 1; ++r)
        for (int c = 2 * column; c <= 2 * column + 1; ++c, ++child) {
            GisAssert(child < 4, "Prepare Quads - to many cells in quad");
            if (OnBusy) {
                OnBusy(nullptr, std::min(done, total), total, abort);
                if (abort)
                    return false;
            }
            iterator_.Level = level;
            iterator_.Column = c;
            iterator_.Row = r;
            LoadCurrentCell();
            any = any || cellLoaded_;
            // The child number gives the quarter: 2 is the lower left one, with ox = 0 and oy =
            // kCell.
            const int ox = (child % 2) * kCell, oy = (child / 2) * kCell;
            if (gridMode_) {
                for (int y = 0; y < kCell; ++y)
                    std::copy_n(cell_.Grid.begin() + size_t(y) * kCell, kCell,
                                workGrid.begin() + size_t(oy + y) * 2 * kCell + ox);
            } else {
                for (int y = 0; y < kCell; ++y)
                    std::memcpy(work.scanLine(oy + y) + ox * 3, cell_.Bitmap.constScanLine(y), kCell * 3);
            }
        }
    return any;
}

void TGIS_FilePixelStoreAbstract2::Finish()
{
    if (readOnly_ || pixelSize_ == 0)
        return;
    bool abort = false;
    // Sends the closing -1, -1 progress call on every exit from here on, whether finished, aborted
    // or thrown. It refers to abort, which is therefore declared before it and outlives it.
    struct BusyEnd {
        TGIS_FilePixelStoreAbstract2& Store;
        bool& Abort;
        ~BusyEnd()
        {
            if (Store.OnBusy)
                Store.OnBusy(nullptr, -1, -1, Abort);
        }
    } busyEnd{*this, abort};
    QImage work(2 * kCell, 2 * kCell, QImage::Format_RGB888);
    std::vector<float> workGrid(gridMode_ ? size_t(4) * kCell * kCell : 0, GIS_PIXELSTORE_NODATA);
    int a, b, c, d;
    CellRange(1, storeExtent_, a, b, c, d);
    const int total = CountPyramidCells(a, b - 1, c, d - 1);
    if (OnBusy) {
        OnBusy(nullptr, 0, total, abort);
        if (abort)
            return;
    }
    // Each round halves s, and the parents lie at level 1 / s: 0.5 builds level 2 from level 1,
    // then 0.25 builds level 4 from level 2.
    double s = 0.5;
    int previous = -1;
    int done = 0;
    for (int round = 0; round < 64; ++round) {
        BeginRead(storeExtent_, -s);
        const Iterator parents = iterator_;
        int count = 0;
        for (int row = parents.RowMin; row < parents.RowMax && !parents.Eof; ++row)
            for (int column = parents.ColumnMin; column < parents.ColumnMax; ++column) {
                const int childLevel = static_cast<int>(std::nearbyint(1 / (2 * s)));
                const bool any = SetQuad(childLevel, column, row, work, workGrid, done, total, abort);
                if (abort)
                    return;
                // SetQuad has left the iterator on the last child, so it is put back on the parent
                // that WriteCurrentCell is to store.
                iterator_ = parents;
                iterator_.Column = column;
                iterator_.Row = row;
                // A parent with no stored child is not written, so empty areas take no rows at the
                // coarser levels either.
                if (any) {
                    if (gridMode_) {
                        for (int y = 0; y < kCell; ++y)
                            for (int x = 0; x < kCell; ++x) {
                                // The work grid is 2 * kCell values wide, so the parent value at
                                // x, y starts at row 2 * y and column 2 * x; the other three lie
                                // one to the right, one row down, and both.
                                const size_t i = size_t(2 * y) * 2 * kCell + 2 * x;
                                cell_.Grid[size_t(y) * kCell + x] =
                                    MeanOfMeasured({workGrid[i], workGrid[i + 1], workGrid[i + 2 * kCell],
                                                    workGrid[i + 2 * kCell + 1]});
                            }
                        cell_.Stream = GisGridCellBytes(cell_.Grid);
                    } else {
                        cell_.Bitmap = Shrink(work);
                    }
                    WriteCurrentCell();
                }
                ++count;
                ++done;
            }
        s /= 2;
        // One parent is the top of the pyramid. A repeated count means that the round wrote
        // nothing: maxLevel_ did not rise, so BeginRead gave the same level again and further
        // rounds would change nothing.
        if (count <= 1 || count == previous)
            break;
        previous = count;
    }
}
