#include "vector/layer_shp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_paths.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

namespace {

std::string WithoutExtension(const std::string& path)
{
    const std::filesystem::path p(path);
    return p.has_extension() ? (p.parent_path() / p.stem()).string() : path;
}

// Puts a written file on the disk before it replaces anything: a rename that
// outlives a crash must not point at data that did not.
void SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, errno);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, error);
}

void SyncFolder(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TGIS_LayerSHP::TGIS_LayerSHP()
    : FPoint(std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, -1, nullptr)),
      FMultiPoint(std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, -1, nullptr)),
      FArc(std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, -1, nullptr)),
      FPolygon(std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, -1, nullptr))
{
    Capabilities |= 1u;
}

TGIS_LayerSHP::~TGIS_LayerSHP() = default;

std::string TGIS_LayerSHP::GetDBFPath() const { return WithoutExtension(Path) + GetDBFExtension(); }
std::string TGIS_LayerSHP::GetSHXPath() const { return WithoutExtension(Path) + GetSHXExtension(); }

void TGIS_LayerSHP::CloseFiles()
{
    FCurrent = nullptr;
    currentShape_ = nullptr;
    FSHP.reset();
    FSHX.reset();
    FDBF.reset();
}

void TGIS_LayerSHP::Setup()
{
    TGIS_LayerVector::Setup();
    FLastUid = -1;
    CloseFiles();
    FSHP = std::make_unique<TGIS_FileSHP>(GetSHPPath(), false, OnRead, OnWrite);
    FSHP->ReadHeader();
    SupportedShapeTypes = 0;
    switch (FSHP->HeaderShapeType) {
    case 1: case 11: case 21: SupportedShapeTypes = 1u << gisShapeTypePoint; break;
    case 3: case 13: case 23: SupportedShapeTypes = 1u << gisShapeTypeArc; break;
    case 5: case 15: case 25: SupportedShapeTypes = 1u << gisShapeTypePolygon; break;
    case 8: case 18: case 28: SupportedShapeTypes = 1u << gisShapeTypeMultiPoint; break;
    default: break;
    }
    SetExtent(FSHP->HeaderExtent);
    if (GisFileExists(GetSHXPath())) {
        FSHX = std::make_unique<TGIS_FileSHX>(GetSHXPath(), false, OnRead, OnWrite);
        FSHX->ReadHeader();
    }
    FDBF = std::make_unique<TGIS_FileDBF>(GetDBFPath(), false, OnRead, OnWrite, this);
    DataAge = GisFileAge(GetSHPPath());
    DriverInfo = "ArcView Shape Files (SHP)";
}

void TGIS_LayerSHP::ReadCurrent(std::int32_t uid)
{
    HourglassShake();
    FCurrent = nullptr;
    const TGIS_SHPRecordHeader header = FSHP->ReadRecordHeader();
    std::int32_t size = 0;
    const std::uint8_t* content = FSHP->ReadRecordContent(&size);
    FCurrentType = header.ShapeType;
    TGIS_Shape* reusable = nullptr;
    switch (header.ShapeType) {
    case gisShapeTypePoint: reusable = FPoint.get(); break;
    case gisShapeTypeMultiPoint: reusable = FMultiPoint.get(); break;
    case gisShapeTypeArc: reusable = FArc.get(); break;
    case gisShapeTypePolygon: reusable = FPolygon.get(); break;
    default: FCurrentType = 0; return;
    }
    if (!content) {
        FCurrentType = 0;
        return;
    }
    const std::int32_t id = uid < 0 ? header.RecordNumber : uid;
    reusable->Initialize(nullptr, content, static_cast<std::size_t>(size), true, id, this);
    std::int32_t index = 0;
    FCurrent = FindMemoryShape(id, index) ? MemoryShape(index) : reusable;
}

void TGIS_LayerSHP::MoveFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                              const std::string& pattern, const TGIS_Shape* shape)
{
    FCurrent = nullptr;
    PrepareCursor(extent, query, skipDeleted, pattern, shape);
    if (FSHP) {
        FSHP->Rewind();
        FSHP->ReadHeader();
    }
    if (FDBF)
        FDBF->Rewind();
    if (FSHX)
        FSHX->Rewind();
    FOrdinalValid = false;
    FLastOrdinal = 0;
    FFilePartOver = !FSHP;
    MoveNext();
}

void TGIS_LayerSHP::MoveNext()
{
    for (;;) {
        std::int32_t next = FOrdinalValid ? FLastOrdinal + 1 : (FCurrent ? FCurrent->Uid + 1 : 1);
        FCurrent = nullptr;
        currentShape_ = nullptr;
        FCurrentType = 0;
        bool readRecord = false;
        if (!FFilePartOver && FSHP) {
            if (FSHX) {
                if (next <= FSHX->EntryCount) {
                    const TGIS_SHXEntry entry = FSHX->ReadEntry(next);
                    FSHP->SetPosition(entry.Offset);
                    ReadCurrent(next);
                    FLastOrdinal = next;
                    FOrdinalValid = true;
                    readRecord = true;
                } else
                    FFilePartOver = true;
            } else if (FSHP->Position() < FSHP->Size()) {
                ReadCurrent(next);
                FLastOrdinal = next;
                FOrdinalValid = true;
                readRecord = true;
            } else
                FFilePartOver = true;
        }
        if (!FCurrent && readRecord && FCurrentType == 0)
            continue; // a null or unknown record still takes its number
        if (!FCurrent) {
            FFilePartOver = true;
            if (MemoryEof())
                return;
            FCurrent = MemoryCurrent();
            MemoryNext();
        }
        if (FCurrent && !((skipDeleted_ && FCurrent->IsDeleted) || !MatchesFilter(FCurrent))) {
            currentShape_ = FCurrent;
            return;
        }
        if (FFilePartOver && MemoryEof()) {
            FCurrent = nullptr;
            return;
        }
    }
}

bool TGIS_LayerSHP::Eof() { return FCurrent == nullptr; }

TGIS_Shape* TGIS_LayerSHP::GetCurrentShape()
{
    return FCurrent ? FCurrent : TGIS_LayerVector::GetCurrentShape();
}

TGIS_Shape* TGIS_LayerSHP::GetShape(std::int32_t uid)
{
    if (uid < 1)
        return nullptr;
    std::int32_t index = 0;
    if (FindMemoryShape(uid, index))
        return MemoryShape(index);
    if (!FSHP)
        return nullptr;
    if (FCurrent && FCurrent->Uid == uid)
        return FCurrent;
    if (!FSHX) {
        // Without a viewer there is no full extent to walk; the whole plane
        // holds every shape.
        MoveFirst(GisMaxExtent(), {}, true);
        while (!Eof()) {
            if (FCurrent->Uid == uid)
                return FCurrent;
            MoveNext();
        }
        return nullptr;
    }
    if (uid > FSHX->EntryCount)
        return nullptr;
    const TGIS_SHXEntry entry = FSHX->ReadEntry(uid);
    FSHP->SetPosition(entry.Offset);
    ReadCurrent(uid);
    return FCurrent;
}

std::int32_t TGIS_LayerSHP::GetLastUid()
{
    if (FLastUid >= 0)
        return FLastUid;
    const std::string scope = Scope;
    Scope.clear();
    std::int32_t last = 0;
    try {
        for (MoveFirst(GisMaxExtent(), {}, false); !Eof(); MoveNext())
            last = std::max(last, FCurrent->Uid);
    } catch (...) {
        Scope = scope;
        throw;
    }
    Scope = scope;
    FLastUid = last;
    return FLastUid;
}

std::int32_t TGIS_LayerSHP::GetNewUid()
{
    GetLastUid();
    return ++FLastUid;
}

Variant TGIS_LayerSHP::GetRecordFieldValue(std::int32_t record, const std::string& name)
{
    Variant v;
    if (FDBF)
        FDBF->GetValue(record, name, -1, v);
    return v;
}

Variant TGIS_LayerSHP::GetStoredValue(TGIS_Shape* shape, int index)
{
    Variant v;
    if (shape && FDBF)
        FDBF->GetValue(shape->Uid, {}, index, v);
    return v;
}

void TGIS_LayerSHP::Build(const std::string& path, const TGIS_Extent& extent, std::uint8_t shapeType)
{
    TGIS_LayerVector::Build(path, extent, shapeType);
    PrepareExportNames(11, false);
    for (const std::string& p : {GetSHPPath(), GetDBFPath()})
        if (GisFileExists(p))
            throw EGIS_Exception(GIS_RS_ERR_FILEEXIST, p, 0);
    {
        TGIS_FileSHP shp(GetSHPPath(), true, OnRead, OnWrite);
        shp.HeaderExtent = extent;
        shp.HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(shapeType);
        shp.WriteHeader();
    }
    TGIS_FileDBF dbf(GetDBFPath(), true, OnRead, OnWrite, this);
    dbf.WriteHeader();
    dbf.WriteFields();
    dbf.WriteHeader();
}

void TGIS_LayerSHP::SaveData()
{
    if (IsModified())
        ImportLayer(this, GisMaxExtent(), false, {}, gisShapeTypeNone);
}

void TGIS_LayerSHP::ReopenAfterSave(bool sourceUsedRTree)
{
    // Fields the owner keeps outside the table (computed or not stored) are
    // not in the new table; carry them over the re-open.
    std::vector<std::unique_ptr<TGIS_FieldInfo>> kept;
    for (auto& f : fields_)
        if (!f->Deleted && (f->NotStored || f->Computed))
            kept.push_back(std::move(f));
    items_.clear();
    fields_.clear();
    DropNameIndexes();
    FCurrent = nullptr;
    currentShape_ = nullptr;
    memoryIndex_ = 0;
    if (IsOpened)
        Setup();
    for (auto& f : kept)
        if (FindField(f->NewName) < 0)
            fields_.push_back(std::move(f));
    DropNameIndexes();
    SetUseRTree(sourceUsedRTree);
}

void TGIS_LayerSHP::ImportLayer(TGIS_LayerVector* source, const TGIS_Extent& extent, bool clip,
                                const std::string& query, std::uint8_t shapeType)
{
    if (!source)
        return;
    const bool inPlace = source == this || std::filesystem::absolute(source->Path).string() ==
                                                std::filesystem::absolute(Path).string();
    source->GetLastUid();
    ImportStructure(source);
    PrepareExportNames(11, false);

    const std::string files[3] = {GetSHPPath(), GetSHXPath(), GetDBFPath()};
    std::string temps[3];
    for (int i = 0; i < 3; ++i)
        temps[i] = GisTempFileName(files[i]);
    auto dropTemps = [&temps]() {
        for (const std::string& t : temps)
            std::remove(t.c_str());
    };

    bool aborted = false;
    const std::string scope = source->Scope;
    try {
        auto shp = std::make_unique<TGIS_FileSHP>(temps[0], true, OnRead, OnWrite);
        shp->HeaderExtent = GisEmptyExtent();
        shp->WriteHeader();
        auto shx = std::make_unique<TGIS_FileSHX>(temps[1], true, OnRead, OnWrite);
        shx->WriteHeader();
        auto dbf = std::make_unique<TGIS_FileDBF>(temps[2], true, OnRead, OnWrite, this);
        dbf->WriteHeader();
        dbf->WriteFields();

        if (inPlace)
            source->Scope.clear();
        std::uint8_t filter = shapeType;
        std::int32_t record = 1;
        TGIS_Extent written = GisEmptyExtent();
        std::int32_t count = 0;
        source->MoveFirst(extent, query, true);
        while (!source->Eof()) {
            TGIS_Shape* shape = source->GetCurrentShape();
            std::unique_ptr<TGIS_Shape> clipped;
            if (clip && shape) {
                clipped = shape->ClipToExtent(extent);
                shape = clipped.get();
            }
            if (shape && !shape->IsDeleted && (filter == gisShapeTypeNone || shape->ShapeType == filter)) {
                filter = shape->ShapeType;
                const TGIS_Extent e = shape->GetExtent();
                written = record == 1 ? e : GisExtentUnion(written, e);
                const auto headerSize = static_cast<std::int32_t>(shape->GetHeaderSize());
                const auto pointsSize = static_cast<std::int32_t>(shape->GetPointsSize());
                const std::int32_t length = (headerSize + pointsSize + 4) / 2;
                shx->WriteEntry(shp->Position(), length);
                shp->WriteRecordHeader(record, length, shape->ShapeType);
                shp->WriteRecordContent(shape->Header(), headerSize, shape->Points(), pointsSize);
                // Attribute values are read by the field's new name: give the
                // table the shape as the source layer sees it.
                dbf->AppendRecord(shape);
                ++record;
            }
            if (count++ % 100 == 0 && source->HourglassShake()) {
                aborted = true;
                break;
            }
            source->MoveNext();
        }
        source->Scope = scope;

        if (aborted) {
            shp.reset();
            shx.reset();
            dbf.reset();
            dropTemps();
            // The edits are still only in memory: keep them reported.
            return;
        }

        if (record == 1 && FSHP) {
            shp->HeaderExtent = FSHP->HeaderExtent;
            shp->HeaderShapeType = FSHP->HeaderShapeType;
        } else {
            shp->HeaderExtent = written;
            shp->HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(filter);
        }
        shp->WriteHeader();
        shx->HeaderShapeType = TGIS_FileSHPInternal::FileShapeType(filter);
        if (record == 1 && FSHP)
            shx->HeaderShapeType = FSHP->HeaderShapeType;
        shx->HeaderExtent = shp->HeaderExtent;
        shx->WriteHeader();
        dbf->WriteHeader();
        shp.reset();
        shx.reset();
        dbf.reset();
        for (const std::string& t : temps)
            SyncFile(t);
    } catch (...) {
        source->Scope = scope;
        dropTemps();
        throw;
    }

    // Swap: nothing moves until every old backup is gone, and every step
    // that fails puts back what the earlier steps moved.
    std::string backups[3];
    for (int i = 0; i < 3; ++i)
        backups[i] = GisBackupFileName(files[i]);
    for (const std::string& b : backups)
        if (std::remove(b.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            dropTemps();
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, b, error);
        }
    if (inPlace)
        CloseFiles();
    bool moved[3] = {false, false, false};
    bool placed[3] = {false, false, false};
    auto rollBack = [&]() {
        for (int i = 0; i < 3; ++i) {
            if (placed[i])
                std::rename(files[i].c_str(), temps[i].c_str());
            if (moved[i])
                std::rename(backups[i].c_str(), files[i].c_str());
        }
        SyncFolder(files[0]);
    };
    auto fail = [&](const std::string& name, int error) {
        rollBack();
        if (inPlace)
            try {
                ReopenAfterSave(source->IsRTreeUsed());
            } catch (...) {
            }
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, name, error);
    };
    for (int i = 0; i < 3; ++i) {
        if (!Exists(files[i]))
            continue;
        if (std::rename(files[i].c_str(), backups[i].c_str()) != 0)
            fail(files[i], errno);
        moved[i] = true;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::rename(temps[i].c_str(), files[i].c_str()) != 0)
            fail(files[i], errno);
        placed[i] = true;
    }
    SyncFolder(files[0]);

    FLastUid = -1;
    if (inPlace)
        ReopenAfterSave(source->IsRTreeUsed());
    DataModified = false;
    Open();
}
