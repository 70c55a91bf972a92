#include "vector/layer_shp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/gis_exception.h"
#include "layer/walk_step.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_log.h"
#include "kernel/gis_paths.h"
#include "platform/codec.h"
#include "platform/file_io.h"
#include "platform/path_compat.h"
#include "platform/scope_guard.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/rtree.h"
#include "vector/shape_polygon.h"
#include "vector/shp_record_check.h"
#include "vector/shp_zm_values.h"
#include "vector/write_behind_stream.h"

namespace {

// New field names are made this long at most: a DBF descriptor holds eleven
// bytes, and readers expect a terminating zero in them (ogr2ogr and pyshp
// write ten characters). Names already in a table are left as they are.
constexpr int kDbfNameLength = 10;

const char* const kWalkedLayerNotSaved =
    "Layer \"%s\" is being walked by another operation and cannot be saved until it ends";

std::string WithoutExtension(const std::string& path)
{
    const std::filesystem::path p(path);
    return p.has_extension() ? (p.parent_path() / p.stem()).string() : path;
}

} // namespace

std::string GisPrjBesideLayer(const TGIS_LayerVector* layer)
{
    if (!layer || layer->Path.empty())
        return {};
    std::filesystem::path prj(layer->Path);
    prj.replace_extension(".prj");
    const std::string path = PathResolveCase(prj.string());
    std::error_code ec;
    std::string text;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > (1u << 20) ||
        !ReadWholeFile(path, text) || text.find('\0') != std::string::npos)
        return {};
    return text;
}

namespace {

// The ".prj" text of a new set: the one its maker named, else that beside
// the files it is made from.
std::string PrjOfNewSet(const TGIS_LayerSHP& target, const TGIS_LayerVector* source, bool inPlace)
{
    if (!target.CoordinateSystemWkt.empty())
        return target.CoordinateSystemWkt;
    return inPlace ? std::string() : GisPrjBesideLayer(source);
}

// The code page a ".cpg" file names, or 0 when there is none or it names
// one that cannot be read.
int CodePageOfCpg(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    char buffer[64] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const int page = CodePageFromName(std::string_view(buffer, n));
    return CodePageSupported(page) ? page : 0;
}

std::int64_t BigEndianWord(const std::uint8_t* p)
{
    return (std::int64_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::int32_t LittleEndianWord(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

int TGIS_LayerSHP::PutOnDisk(const std::string&, int handle, std::int64_t offset, std::int64_t count, bool wait)
{
    if (!wait)
        return ::sync_file_range(handle, offset, count, SYNC_FILE_RANGE_WRITE) == 0 ? 0 : errno;
    return ::fsync(handle) == 0 ? 0 : errno;
}

void TGIS_LayerSHP::SyncNewFiles(const std::vector<std::string>& paths)
{
    // A written file goes on the disk before it replaces anything: a rename
    // that outlives a crash must not point at data that did not.
    auto sync = [this](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, errno);
        const int error = PutOnDisk(path, fd, 0, 0, true);
        ::close(fd);
        if (error != 0)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path, error);
    };
    // The files go to the disk together; one after another, each would wait
    // for a journal commit of its own.
    std::vector<std::future<void>> others;
    for (std::size_t i = 1; i < paths.size(); ++i)
        others.push_back(std::async(std::launch::async, sync, paths[i]));
    std::exception_ptr failure;
    try {
        if (!paths.empty())
            sync(paths[0]);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& f : others)
        try {
            f.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    if (failure)
        std::rethrow_exception(failure);
}

int TGIS_LayerSHP::SyncFolder(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = PutOnDisk(folder, fd, 0, 0, true);
    ::close(fd);
    return error;
}

std::int64_t TGIS_LayerSHP::IndexedEnd(bool allEntries)
{
    // The last entry ends where the records do in files written in order;
    // only when it does not are all entries read.
    std::int64_t end = TGIS_FileSHP::HeaderSize;
    const std::int32_t count = shx_->EntryCount;
    constexpr std::int32_t Chunk = 1 << 16;
    std::vector<TGIS_SHXEntry> entries(static_cast<std::size_t>(std::min(count, allEntries ? Chunk : 1)));
    for (std::int32_t first = allEntries ? 1 : count; first >= 1 && first <= count; first += Chunk) {
        const std::int32_t got = shx_->ReadEntries(
            first, std::min<std::int32_t>(static_cast<std::int32_t>(entries.size()), count - first + 1),
            entries.data());
        for (std::int32_t i = 0; i < got; ++i)
            end = std::max(end, entries[i].Offset + 8 + 2 * static_cast<std::int64_t>(entries[i].ContentLength));
        if (!allEntries)
            break;
    }
    return end;
}

void TGIS_LayerSHP::RecoverInterruptedSave()
{
    // A save swaps its files in by renames: all old files to their backups,
    // then all new ones in place. Killed in between, it leaves a file of the
    // set missing and its new version still beside it. The new set was on
    // the disk before the first rename, so it is completed; the old files
    // still in place, if any, go to their backups. Without a new file left
    // beside them nothing here was a save's.
    const std::vector<std::string> files = {GetSHPPath(), GetSHXPath(), GetDBFPath()};
    bool missing = false, anyTemp = false, allTemps = true;
    for (const std::string& f : files) {
        const bool temp = Exists(GisTempFileName(f));
        missing = missing || (!Exists(f) && f != GetSHXPath());
        anyTemp = anyTemp || temp;
        allTemps = allTemps && temp;
    }
    if (!missing || !anyTemp)
        return;
    for (const std::string& f : files) {
        const std::string temp = GisTempFileName(f);
        if (!Exists(temp))
            continue;
        if (allTemps && Exists(f)) {
            const std::string backup = GisBackupFileName(f);
            std::remove(backup.c_str());
            if (const int error = RenameFile(f, backup))
                throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, f, error);
        }
        if (const int error = RenameFile(temp, f))
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, f, error);
    }
    SyncFolder(files[0]);
    GisLog("Layer \"" + Name() + "\": a save of \"" + GetSHPPath() +
           "\" was interrupted while its files were swapped; the new files were put in place");
}

TGIS_LayerSHP::BusyPhase::BusyPhase(TGIS_ViewerLink* viewer, TObject* sender, const std::string& text)
    : viewer_(viewer), sender_(sender)
{
    if (viewer_)
        viewer_->BusyPrepare(sender_, text);
}

TGIS_LayerSHP::BusyPhase::~BusyPhase()
{
    if (viewer_)
        try {
            viewer_->BusyRelease(sender_);
        } catch (...) {
        }
}

bool TGIS_LayerSHP::BusyPhase::Shake(int position, int end)
{
    bool abort = false;
    if (viewer_)
        viewer_->BusyShake(sender_, position, end, abort);
    return abort;
}

EGIS_IncompleteSave::EGIS_IncompleteSave(const std::string& path, std::int32_t written, std::int32_t held)
    : EGIS_Exception("The save of \"%s\" would write " + std::to_string(written) + " of the layer's " +
                         std::to_string(held) + " records; the files were left as they were",
                     path, 0),
      Written(written), Held(held)
{
}

TGIS_LayerSHP::TGIS_LayerSHP()
    : point_(std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, -1, nullptr)),
      multiPoint_(std::make_unique<TGIS_ShapeMultiPoint>(nullptr, nullptr, 0, false, -1, nullptr)),
      arc_(std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, -1, nullptr)),
      polygon_(std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, -1, nullptr))
{
    Capabilities |= 1u;
}

TGIS_LayerSHP::~TGIS_LayerSHP() = default;

std::string TGIS_LayerSHP::GetSHPPath() const { return PathResolveCase(Path); }
std::string TGIS_LayerSHP::GetDBFPath() const { return SideFilePath(GetDBFExtension()); }
std::string TGIS_LayerSHP::GetSHXPath() const { return SideFilePath(GetSHXExtension()); }
std::string TGIS_LayerSHP::GetRTreePath() const { return PathResolveCase(GetSHPPath() + ".rtree"); }

std::string TGIS_LayerSHP::SideFilePath(std::string extension) const
{
    const std::string main = GetSHPPath();
    const std::string own = std::filesystem::path(main).extension().string();
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (std::any_of(own.begin(), own.end(), upper) && std::none_of(own.begin(), own.end(), lower))
        for (char& c : extension)
            if (lower(c))
                c = static_cast<char>(c - 'a' + 'A');
    return PathResolveCase(WithoutExtension(main) + extension);
}

TGIS_SHPFilesStamp TGIS_LayerSHP::FilesStamp() const { return {shp_->Stamp(), shx_->EntryCount}; }

void TGIS_LayerSHP::DropFound()
{
    replay_.Forget();
    PassRecords(PassRecordsStep::Forget);
}

void TGIS_LayerSHP::PassRecords(PassRecordsStep step)
{
    keptUsable_ = false;
    switch (step) {
    case PassRecordsStep::Keep:
        kept_.Forget();
        // Only a walk by the records found before keeps them: at most
        // those, and the records of the in-memory shapes; the list itself
        // takes no more than a quarter of what may be kept.
        if (shp_ && shx_ && replay_.HasFound()) {
            const std::size_t most = std::min({replay_.FoundCount() + static_cast<std::size_t>(MemoryCount()),
                                               static_cast<std::size_t>(shx_->EntryCount),
                                               PassRecordsBudget / 4 / sizeof(TGIS_SHPKeptRecords::Record)});
            kept_.Start(FilesStamp(), most, PassRecordsBudget); // without, the later passes read the files
        }
        break;
    case PassRecordsStep::Use: kept_.Stop(); break;
    case PassRecordsStep::Forget: kept_.Forget(); break;
    }
}

TGIS_Shape* TGIS_LayerSHP::TakeKept(const TGIS_SHPKeptRecords::Record& kept)
{
    HourglassShake();
    current_ = nullptr;
    const std::uint8_t* content = shp_->TakeRecord(kept.Header, kept.Content, kept.Size);
    return TakeCurrent(kept.Header, content, kept.Size, kept.Uid);
}

void TGIS_LayerSHP::CloseFiles()
{
    recordOffsets_.clear();
    DropFound();
    census_ = {};
    current_ = nullptr;
    currentShape_ = nullptr;
    shp_.reset();
    shx_.reset();
    dbf_.reset();
}

void TGIS_LayerSHP::Setup()
{
    TGIS_LayerVector::Setup();
    lastUid_ = -1;
    fileRecords_ = 0;
    CloseFiles();
    // Files found damaged stay closed: nothing reads what was refused.
    ScopeFail closeOnFailure([this] { CloseFiles(); });
    RecoverInterruptedSave();
    shp_ = std::make_unique<TGIS_FileSHP>(GetSHPPath(), false, OnRead, OnWrite);
    shp_->ReadHeader();
    SupportedShapeTypes = 0;
    switch (shp_->HeaderShapeType) {
    case 1:
    case 11:
    case 21: SupportedShapeTypes = 1u << gisShapeTypePoint; break;
    case 3:
    case 13:
    case 23: SupportedShapeTypes = 1u << gisShapeTypeArc; break;
    case 5:
    case 15:
    case 25: SupportedShapeTypes = 1u << gisShapeTypePolygon; break;
    case 8:
    case 18:
    case 28: SupportedShapeTypes = 1u << gisShapeTypeMultiPoint; break;
    default: break;
    }
    if (GisFileExists(GetSHXPath())) {
        shx_ = std::make_unique<TGIS_FileSHX>(GetSHXPath(), false, OnRead, OnWrite);
        shx_->ReadHeader();
        // An index that ends before the records do would hide the rest, and
        // the next save would drop them: the records are walked instead.
        const std::int64_t records = std::min<std::int64_t>(shp_->Size(), shp_->HeaderFileLength);
        if (IndexedEnd(false) < records && IndexedEnd(true) < records) {
            GisLog("Layer \"" + Name() + "\": the index \"" + GetSHXPath() + "\" does not cover every record of \"" +
                   GetSHPPath() + "\"; the records are read without it");
            shx_.reset();
        }
    }
    // A layer is read whole or refused: a record that does not fit its
    // files (cut short, an index entry past the end, a length, type or
    // count that lies) is found now, not by the walk of a later command.
    const std::int32_t records = GisCheckSHPRecords(*shp_, shx_.get());
    // The header's box is only a hint: one that no map can hold is replaced
    // by the extent of the records.
    const TGIS_Extent box = shp_->HeaderExtent;
    auto sane = [](double v) { return std::isfinite(v) && std::fabs(v) <= 1e100; };
    if (sane(box.XMin) && sane(box.YMin) && sane(box.XMax) && sane(box.YMax))
        SetExtent(box);
    else {
        TGIS_Extent extent = GisEmptyExtent();
        bool any = false;
        ForEachOwnRecord([&](std::int32_t, const TGIS_Shape& record) {
            const TGIS_Extent e = record.GetExtent();
            if (!record.IsEmpty && sane(e.XMin) && sane(e.YMin) && sane(e.XMax) && sane(e.YMax)) {
                extent = any ? GisExtentUnion(extent, e) : e;
                any = true;
            }
        });
        SetExtent(extent);
        GisLog("Layer \"" + Name() + "\": the extent in the header of \"" + GetSHPPath() +
               "\" is unusable; it was computed from the records");
    }
    // Text is read as the files declare it: a ".cpg" beside the table,
    // else the table's language byte (which the table reads).
    FileCodePage = CodePageOfCpg(SideFilePath(".cpg"));
    DataCodePage = 0;
    dbf_ = std::make_unique<TGIS_FileDBF>(GetDBFPath(), false, OnRead, OnWrite, this);
    // Objects past the table's last whole record would read as blanks.
    GisCheckDBFRecords(*dbf_, records);
    DataAge = GisFileAge(GetSHPPath());
    DriverInfo = "ArcView Shape Files (SHP)";
}

TGIS_Shape* TGIS_LayerSHP::ReadCurrent(std::int32_t uid)
{
    HourglassShake();
    current_ = nullptr;
    readContent_ = nullptr;
    readSize_ = 0;
    const TGIS_SHPRecordHeader header = shp_->ReadRecordHeader();
    std::int32_t size = 0;
    const std::uint8_t* content = shp_->ReadRecordContent(&size);
    readContent_ = content;
    readSize_ = size;
    return TakeCurrent(header, content, size, uid);
}

TGIS_Shape* TGIS_LayerSHP::ReadCurrentAt(const TGIS_SHXEntry& entry, std::int32_t uid)
{
    const std::uint8_t* content = nullptr;
    std::int32_t size = 0;
    if (!shp_->ReadRecordAt(entry.Offset, entry.ContentLength, content, size)) {
        shp_->SetPosition(entry.Offset);
        return ReadCurrent(uid);
    }
    HourglassShake();
    current_ = nullptr;
    readContent_ = content;
    readSize_ = size;
    return TakeCurrent(shp_->LastRecord, content, size, uid);
}

TGIS_Shape* TGIS_LayerSHP::TakeCurrent(const TGIS_SHPRecordHeader& header, const std::uint8_t* content,
                                       std::int32_t size, std::int32_t uid)
{
    // A record that is not the one its index entry or its place names
    // would show another record's geometry.
    if (uid >= 0 && header.RecordNumber != uid)
        shp_->RaiseCorrupted();
    currentType_ = header.ShapeType;
    // What a record without a shape is: a null one, which a file of any
    // type may hold, or one of a kind not read here.
    currentNull_ = header.FileType == 0 || header.ContentLength <= 2;
    TGIS_Shape* reusable = nullptr;
    switch (header.ShapeType) {
    case gisShapeTypePoint: reusable = point_.get(); break;
    case gisShapeTypeMultiPoint: reusable = multiPoint_.get(); break;
    case gisShapeTypeArc: reusable = arc_.get(); break;
    case gisShapeTypePolygon: reusable = polygon_.get(); break;
    default: currentType_ = 0; return nullptr;
    }
    if (!content) {
        currentType_ = 0;
        return nullptr;
    }
    const std::int32_t id = uid < 0 ? header.RecordNumber : uid;
    try {
        reusable->Initialize(nullptr, content, static_cast<std::size_t>(size), true, id, this);
    } catch (const EGIS_Exception&) {
        throw EGIS_Exception(GIS_RS_ERR_GEOMETRY + ": \"%s\", record %d", shp_->Path(), id);
    }
    std::int32_t index = 0;
    current_ = FindMemoryShape(id, index) ? MemoryShape(index) : reusable;
    return reusable;
}

TGIS_Shape* TGIS_LayerSHP::TakeNullRecord(std::int32_t uid)
{
    TGIS_Shape* reusable = nullptr;
    switch (TGIS_FileSHPInternal::KernelShapeType(shp_->HeaderShapeType)) {
    case gisShapeTypePoint: reusable = point_.get(); break;
    case gisShapeTypeMultiPoint: reusable = multiPoint_.get(); break;
    case gisShapeTypePolygon: reusable = polygon_.get(); break;
    default: reusable = arc_.get(); break;
    }
    reusable->Initialize(nullptr, nullptr, 0, true, uid, this);
    return reusable;
}

std::int32_t TGIS_LayerSHP::NextRecord(std::int32_t last)
{
    if (!replay_.Replaying())
        return last + 1;
    // Only the records found before can meet the extent; an in-memory shape
    // stands for its record wherever it now lies, so its record is read too.
    std::int32_t next = replay_.Next(last, shx_->EntryCount + 1);
    std::int32_t index = 0;
    FindMemoryShape(last + 1, index);
    if (index < MemoryCount())
        next = std::min(next, MemoryShape(index)->Uid);
    return std::max(next, last + 1);
}

void TGIS_LayerSHP::NoteFound(const TGIS_Shape* record, std::int32_t uid)
{
    if (!replay_.Noting() || !record)
        return;
    const TGIS_Extent e = record->GetExtent();
    const TGIS_Point& m = replay_.Margin();
    if (MeetsCursorExtent(GisExtent(e.XMin - m.X, e.YMin - m.Y, e.XMax + m.X, e.YMax + m.Y)))
        replay_.Note(uid);
}

void TGIS_LayerSHP::MoveFirst(const TGIS_Extent& extent, const std::string& query, bool skipDeleted,
                              const std::string& pattern, const TGIS_Shape* shape)
{
    if (TGIS_WalkStep::Running(*this))
        return;
    current_ = nullptr;
    PrepareCursor(extent, query, skipDeleted, pattern, shape);
    if (shp_) {
        shp_->Rewind();
        shp_->ReadHeader();
    }
    if (dbf_)
        dbf_->Rewind();
    if (shx_)
        shx_->Rewind();
    ordinalValid_ = false;
    lastOrdinal_ = 0;
    filePartOver_ = !shp_;
    // The records of a walk are read through the index, and which of them
    // can meet the extent is known from the record's extent alone. What an
    // earlier walk found or kept holds only for the files it read.
    replay_.Stop();
    keptUsable_ = false;
    if (shp_ && shx_) {
        const TGIS_SHPFilesStamp stamp = FilesStamp();
        if (!census_.Complete || !(census_.Stamp == stamp))
            census_ = {stamp};
        keptUsable_ = kept_.Bind(stamp);
        TGIS_Point margin;
        if (!GisIsEmptyExtent(CursorExtent()) && !IsWholeLayerWalk() && FindsByOwnExtent(margin))
            replay_.Begin(stamp, CursorExtent(), margin);
    }
    MoveNext();
}

void TGIS_LayerSHP::MoveNext()
{
    if (TGIS_WalkStep::Running(*this))
        return;
    for (;;) {
        std::int32_t next = ordinalValid_ ? NextRecord(lastOrdinal_) : (current_ ? current_->Uid + 1 : 1);
        current_ = nullptr;
        currentShape_ = nullptr;
        currentType_ = 0;
        bool readRecord = false;
        std::int64_t offset = 0;
        if (!filePartOver_ && shp_) {
            if (shx_) {
                if (!ordinalValid_ && replay_.Replaying())
                    next = NextRecord(0);
                if (next <= shx_->EntryCount) {
                    const TGIS_SHPKeptRecords::Record* kept = keptUsable_ ? kept_.Find(next) : nullptr;
                    const TGIS_SHXEntry entry = kept ? kept->Entry : shx_->ReadEntry(next);
                    offset = entry.Offset;
                    // A record right after the one before is in the stream's
                    // block, or soon will be; one far off is read alone.
                    const TGIS_Shape* record = nullptr;
                    if (kept)
                        NoteFound(record = TakeKept(*kept), next);
                    else if (replay_.Replaying() && !replay_.Follows(entry.Offset))
                        record = ReadCurrentAt(entry, next);
                    else {
                        shp_->SetPosition(entry.Offset);
                        NoteFound(record = ReadCurrent(next), next);
                    }
                    NoteCensus(next, record);
                    // Kept are the records that a walk by the found ones
                    // reads one by one, as the later passes will again; a
                    // walk straight through the file costs them little.
                    if (kept_.Keeping() && replay_.Replaying() && !kept)
                        kept_.Keep(next, entry, shp_->LastRecord, readContent_, readSize_);
                    replay_.Read(entry.Offset + 8 + 2 * static_cast<std::int64_t>(entry.ContentLength));
                    lastOrdinal_ = next;
                    ordinalValid_ = true;
                    readRecord = true;
                } else {
                    filePartOver_ = true;
                    replay_.End(CursorExtent());
                    census_.Complete = census_.Next > shx_->EntryCount;
                }
            } else if (shp_->Position() < shp_->Size()) {
                offset = shp_->Position();
                ReadCurrent(next);
                lastOrdinal_ = next;
                ordinalValid_ = true;
                readRecord = true;
            } else
                filePartOver_ = true;
        }
        if (!current_ && readRecord && currentType_ == 0) {
            // A walk of the whole layer meets a null record as a shape
            // without geometry, with its row, as it meets such a shape held
            // in memory; an edited copy stands for it in any walk.
            std::int32_t index = 0;
            if (currentNull_ && FindMemoryShape(next, index))
                current_ = MemoryShape(index);
            else if (currentNull_ && IsWholeLayerWalk())
                current_ = TakeNullRecord(next);
            else {
                if (noteSkipped_)
                    skipped_.push_back({next, offset});
                continue; // a null or unknown record still takes its number
            }
        }
        if (!current_) {
            filePartOver_ = true;
            if (MemoryEof())
                return;
            current_ = MemoryCurrent();
            MemoryNext();
        }
        if (current_ && !((skipDeleted_ && current_->IsDeleted) || !MatchesFilter(current_))) {
            currentShape_ = current_;
            return;
        }
        if (filePartOver_ && MemoryEof()) {
            current_ = nullptr;
            return;
        }
    }
}

bool TGIS_LayerSHP::Eof() { return TGIS_WalkStep::Running(*this) || current_ == nullptr; }

void TGIS_LayerSHP::NoteCensus(std::int32_t uid, const TGIS_Shape* record)
{
    if (census_.Complete || uid != census_.Next)
        return;
    ++census_.Next;
    // Only the shapes' own coordinates say what a plain walk finds.
    census_.FoundAll = census_.FoundAll && !NeedsTransform() && FoundByPlainWalk(record);
}

std::int32_t TGIS_LayerSHP::PlainWalkRecordCount()
{
    if (!shp_ || !shx_ || !census_.Complete || !census_.FoundAll || !(census_.Stamp == FilesStamp()))
        return -1;
    if (MemoryCount() > 0 || !Scope.empty() || !GisIsEmptyExtent(ScopeExtent) || IsPainting || NeedsTransform())
        return -1;
    return shx_->EntryCount;
}

void TGIS_LayerSHP::RevertShape(std::int32_t uid)
{
    if (current_ && current_->IsInMemory && current_->Uid == uid)
        current_ = nullptr;
    TGIS_LayerVector::RevertShape(uid);
}

TGIS_Shape* TGIS_LayerSHP::GetCurrentShape()
{
    if (TGIS_WalkStep::Running(*this))
        return nullptr;
    return current_ ? current_ : TGIS_LayerVector::GetCurrentShape();
}

void TGIS_LayerSHP::CurrentMadeEditable(const TGIS_Shape* replaced, TGIS_Shape* copy)
{
    TGIS_LayerVector::CurrentMadeEditable(replaced, copy);
    // The walk goes on from the record's number, whatever shape stands for it.
    if (current_ == replaced)
        current_ = copy;
}

TGIS_Shape* TGIS_LayerSHP::GetShape(std::int32_t uid)
{
    if (uid < 1 || TGIS_WalkStep::Running(*this))
        return nullptr;
    // The shape returned is the current one, as when it is read from the
    // files: a walk through the R-tree finds its shapes here.
    std::int32_t index = 0;
    if (FindMemoryShape(uid, index))
        return current_ = MemoryShape(index);
    if (!shp_)
        return nullptr;
    if (current_ && current_->Uid == uid)
        return current_;
    if (!shx_) {
        // Without a viewer there is no full extent to walk; the whole plane
        // holds every shape.
        MoveFirst(GisMaxExtent(), {}, true);
        while (!Eof()) {
            if (current_->Uid == uid)
                return current_;
            MoveNext();
        }
        return nullptr;
    }
    if (uid > shx_->EntryCount)
        return nullptr;
    // The entry and the record read where they lie, each in one read: a
    // search through the index asks for records all over the file.
    TGIS_SHXEntry entry;
    if (shx_->ReadEntries(uid, 1, &entry) == 1 && entry.Offset >= 0) {
        ReadCurrentAt(entry, uid);
        return current_;
    }
    entry = shx_->ReadEntry(uid);
    shp_->SetPosition(entry.Offset);
    ReadCurrent(uid);
    return current_;
}

std::int32_t TGIS_LayerSHP::GetLastUid()
{
    if (lastUid_ >= 0)
        return lastUid_;
    // What a walk over every shape would end with, found with a cursor of
    // its own: the caller's current shape and any walk in progress must
    // come through untouched.
    std::int32_t last = 0;
    for (std::int32_t i = MemoryCount() - 1; i >= 0; --i)
        if (WalkYields(MemoryShape(i))) {
            last = MemoryShape(i)->Uid;
            break;
        }
    if (shp_) {
        std::vector<std::uint8_t> buffer;
        std::int32_t index = 0;
        auto yields = [&](std::int64_t offset, std::int32_t uid) {
            if (FindMemoryShape(uid, index))
                return false; // its in-memory version stands for it, counted above
            const std::unique_ptr<TGIS_Shape> record = ReadOwnRecord(offset, uid, buffer);
            return WalkYields(record.get());
        };
        if (shx_) {
            // From the end: a walk of a large layer would read all of it for
            // one number.
            for (std::int32_t n = shx_->EntryCount; n > last; --n)
                if (yields(shx_->ReadEntry(n).Offset, n)) {
                    last = n;
                    break;
                }
        } else {
            fileRecords_ = ForEachOwnRecord([&](std::int32_t n, const TGIS_Shape& record) {
                if (n > last && !FindMemoryShape(n, index) && WalkYields(&record))
                    last = n;
            });
        }
    }
    lastUid_ = last;
    return lastUid_;
}

template <class Visit>
std::int32_t TGIS_LayerSHP::ForEachOwnRecord(Visit&& visit)
{
    std::vector<std::uint8_t> buffer;
    std::int64_t offset = TGIS_FileSHP::HeaderSize;
    std::uint8_t header[8];
    std::int32_t n = 1;
    for (; shp_->ReadBytesAt(offset, header, 8) == 8; ++n) {
        if (const std::unique_ptr<TGIS_Shape> record = ReadOwnRecord(offset, n, buffer))
            visit(n, *record);
        const std::int64_t words = BigEndianWord(header + 4);
        if (words < 2)
            break;
        offset += 8 + 2 * words;
    }
    return n - 1;
}

bool TGIS_LayerSHP::WalkYields(const TGIS_Shape* shape) const
{
    return shape && !shape->IsEmpty &&
           (GisIsEmptyExtent(ScopeExtent) || GisExtentsIntersect(shape->GetProjectedExtent(), ScopeExtent));
}

std::unique_ptr<TGIS_Shape> TGIS_LayerSHP::ReadOwnRecord(std::int64_t offset, std::int32_t uid,
                                                         std::vector<std::uint8_t>& buffer)
{
    std::uint8_t header[12];
    if (shp_->ReadBytesAt(offset, header, 12) != 12)
        return nullptr;
    const std::int64_t bytes = 2 * BigEndianWord(header + 4) - 4;
    if (bytes <= 0 || bytes > TGIS_FileSHP::MaxContentBytes || bytes > shp_->Size() - offset - 12)
        return nullptr;
    buffer.resize(static_cast<std::size_t>(bytes));
    if (shp_->ReadBytesAt(offset + 12, buffer.data(), static_cast<std::int32_t>(bytes)) != bytes)
        return nullptr;
    const std::int32_t fileType = LittleEndianWord(header + 8);
    const auto size = static_cast<std::size_t>(bytes);
    switch (TGIS_FileSHP::KernelShapeType(fileType)) {
    case gisShapeTypePoint: return std::make_unique<TGIS_ShapePoint>(nullptr, buffer.data(), size, true, uid, this);
    case gisShapeTypeMultiPoint:
        return std::make_unique<TGIS_ShapeMultiPoint>(nullptr, buffer.data(), size, true, uid, this);
    case gisShapeTypeArc: return std::make_unique<TGIS_ShapeArc>(nullptr, buffer.data(), size, true, uid, this);
    case gisShapeTypePolygon: return std::make_unique<TGIS_ShapePolygon>(nullptr, buffer.data(), size, true, uid, this);
    default: return nullptr;
    }
}

bool TGIS_LayerSHP::OwnRecord(std::int32_t uid, std::vector<std::uint8_t>& record)
{
    record.clear();
    if (!shp_ || uid < 1)
        return false;
    std::int64_t offset = 0;
    if (shx_) {
        TGIS_SHXEntry entry;
        if (shx_->ReadEntries(uid, 1, &entry) != 1)
            return false;
        offset = entry.Offset;
    } else {
        // Without an index, the records are found once by their lengths.
        if (recordOffsets_.empty()) {
            std::int64_t at = TGIS_FileSHP::HeaderSize;
            std::uint8_t header[8];
            while (shp_->ReadBytesAt(at, header, 8) == 8) {
                const std::int64_t words = BigEndianWord(header + 4);
                if (words < 2)
                    break;
                recordOffsets_.push_back(at);
                at += 8 + 2 * words;
            }
        }
        if (static_cast<std::size_t>(uid) > recordOffsets_.size())
            return false;
        offset = recordOffsets_[static_cast<std::size_t>(uid) - 1];
    }
    std::uint8_t header[12];
    if (offset < TGIS_FileSHP::HeaderSize || shp_->ReadBytesAt(offset, header, 12) != 12)
        return false;
    const std::int64_t bytes = 8 + 2 * BigEndianWord(header + 4);
    if (bytes < 12 || bytes - 12 > TGIS_FileSHP::MaxContentBytes || bytes > shp_->Size() - offset)
        return false;
    record.resize(static_cast<std::size_t>(bytes));
    return shp_->ReadBytesAt(offset, record.data(), static_cast<std::int32_t>(bytes)) == bytes;
}

TGIS_SHPExtra TGIS_LayerSHP::ExtraOfNewFiles(const TGIS_LayerSHP* sourceShp)
{
    if (shp_)
        return GisSHPExtraOfFileType(shp_->HeaderShapeType);
    // A set built for a kind of its own, not opened since.
    if (GisFileExists(GetSHPPath()))
        try {
            TGIS_FileSHP built(GetSHPPath(), false, OnRead, OnWrite);
            built.ReadHeader();
            return GisSHPExtraOfFileType(built.HeaderShapeType);
        } catch (const std::exception&) {
            // Unreadable: it is replaced whole, by the source's kind.
        }
    return sourceShp && sourceShp->shp_ ? GisSHPExtraOfFileType(sourceShp->shp_->HeaderShapeType) : TGIS_SHPExtra::None;
}

std::int32_t TGIS_LayerSHP::GetNewUid()
{
    GetLastUid();
    // A new shape never takes the number of a record of the files that no
    // walk yields (a null record at the end, one outside the scope): its
    // unset values would read that record's row, and a save keeps both.
    if (shp_)
        lastUid_ = std::max(lastUid_, shx_ ? shx_->EntryCount : fileRecords_);
    return ++lastUid_;
}

Variant TGIS_LayerSHP::GetRecordFieldValue(std::int32_t record, const std::string& name)
{
    Variant v;
    if (dbf_)
        dbf_->GetValue(record, name, -1, v);
    return v;
}

TGIS_LayerSHP::StoredFieldsReader TGIS_LayerSHP::ReadStoredFields(const std::vector<int>& indexes)
{
    // The table's field of each, as GetRecordFieldAt finds it by name;
    // -1 for a field the files do not hold, which reads as unassigned.
    std::vector<int> columns(indexes.size(), -1);
    for (std::size_t k = 0; k < indexes.size(); ++k)
        if (indexes[k] >= 0)
            if (const TGIS_FieldInfo* f = FieldInfo(indexes[k]); f->Saved)
                columns[k] = FindFieldByOriginalName(f->Name);
    return [this, columns](std::int32_t uid, std::size_t k, Variant& value) {
        if (columns[k] < 0 || !dbf_)
            value = Variant();
        else
            dbf_->ReadValueOrNone(uid, columns[k], value);
    };
}

Variant TGIS_LayerSHP::GetStoredValue(TGIS_Shape* shape, int index)
{
    Variant v;
    if (shape && dbf_)
        dbf_->GetValue(shape->Uid, {}, index, v);
    return v;
}

void TGIS_LayerSHP::Build(const std::string& path, const TGIS_Extent& extent, std::uint8_t shapeType)
{
    TGIS_LayerVector::Build(path, extent, shapeType);
    PrepareExportNames(kDbfNameLength, false);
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
    MemoryListChanged();
    fields_.clear();
    DropNameIndexes();
    current_ = nullptr;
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

int TGIS_LayerSHP::RenameFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void TGIS_LayerSHP::ImportLayer(TGIS_LayerVector* source, const TGIS_Extent& extent, bool clip,
                                const std::string& query, std::uint8_t shapeType)
{
    if (!source)
        return;
    if (TGIS_WalkStep::Running(*this) || TGIS_WalkStep::Running(*source))
        throw EGIS_Exception(kWalkedLayerNotSaved, source->Name(), 0);
    // An in-memory source has no path and is never this layer's files.
    const bool inPlace = source == this || (!source->Path.empty() && std::filesystem::absolute(source->Path).string() ==
                                                                         std::filesystem::absolute(Path).string());
    const std::int32_t end = source->GetLastUid();
    BusyPhase busy(source->Viewer, this, GisFormatMessage(GIS_RS_BUSY_SAVE, Name(), 0));
    // A new set made from another holds its text in the source's code page,
    // unless the caller chose one, and says so in a ".cpg" of its own.
    if (!inPlace) {
        // A ".cpg" of files about to be replaced says nothing of the new set.
        FileCodePage = 0;
        if (CodePage <= 0)
            DataCodePage = source->GetCodePage();
    }
    ImportStructure(source);
    PrepareExportNames(kDbfNameLength, false);

    const bool sourceUsedRTree = source->IsRTreeUsed();
    std::vector<std::string> files = {GetSHPPath(), GetSHXPath(), GetDBFPath()};
    if (sourceUsedRTree)
        files.push_back(GetRTreePath());
    // A new set (made from another layer, or a layer's first save) names
    // its code page, and its coordinate system where one is known, as other
    // writers' sets do; a set saved over itself keeps its side files.
    const bool newSet = !inPlace || !Exists(files[0]);
    if (newSet) {
        files.push_back(SideFilePath(".cpg"));
        if (!PrjOfNewSet(*this, source, inPlace).empty())
            files.push_back(SideFilePath(".prj"));
    }
    // A file that may not be written is refused before anything is; a link
    // is followed, so that its target gets the new file and the link stays.
    for (std::string& f : files) {
        struct stat st;
        if (::stat(f.c_str(), &st) != 0)
            continue;
        if ((st.st_mode & 0222) == 0 || ::access(f.c_str(), W_OK) != 0)
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, f, EACCES);
        std::error_code ec;
        if (std::filesystem::is_symlink(f, ec))
            if (const std::filesystem::path target = std::filesystem::canonical(f, ec); !ec)
                f = target.string();
    }
    std::vector<std::string> temps;
    for (const std::string& f : files)
        temps.push_back(GisTempFileName(f));

    if (!WriteTemporaryFiles(source, extent, clip, query, shapeType, inPlace, end, temps, sourceUsedRTree, busy))
        return; // aborted: the edits are still only in memory and stay reported
    SwapInFiles(files, temps, inPlace, sourceUsedRTree);
    DataModified = false;
    if (!IsOpened) {
        // A fresh export target reads its fields from the table it got: the
        // structure imported to write that table would otherwise stand
        // beside them, renamed.
        fields_.clear();
        DropNameIndexes();
    }
    Open();
}

struct TGIS_LayerSHP::SaveState {
    TGIS_FileSHP& Shp;
    TGIS_FileSHX& Shx;
    TGIS_RTree* RTree;
    BusyPhase& Busy;
    // The layer walked, whose cursor the walk holds through its steps.
    TGIS_LayerAbstract& Source;
    std::int32_t End;
    std::uint8_t Filter;
    std::int32_t Record = 1;
    TGIS_Extent Written = GisEmptyExtent();
    std::int32_t Count = 0;
    bool AnyShape = false;
    bool Aborted = false;

    // After each shape written as `Record`.
    void Wrote(const TGIS_Extent& extent)
    {
        Written = AnyShape ? GisExtentUnion(Written, extent) : extent;
        AnyShape = true;
        if (RTree)
            RTree->Insert(extent, Record);
        ++Record;
    }
    // After a record that holds no shape: no walk or index finds it.
    void WroteNoShape() { ++Record; }
    // A null record, which a file of any shape type may hold.
    void WriteNull()
    {
        std::uint8_t record[12];
        TGIS_FileSHP::PutNullRecord(record, Record);
        Shx.WriteEntry(Shp.Position(), 2);
        Shp.Write(record, 12);
        WroteNoShape();
    }
    // After each shape walked; true once the user asked to stop.
    bool Walked(std::int32_t uid)
    {
        if (Count++ % 100 == 0) {
            const TGIS_WalkStep step(Source);
            if (Busy.Shake(uid, End))
                Aborted = true;
        }
        return Aborted;
    }
};

std::int32_t TGIS_LayerSHP::CopyPlainRecords(std::int32_t first, std::int32_t last, SaveState& state)
{
    // Pieces of about a megabyte, read in one call each, so that the writer
    // passes them on without gathering them.
    constexpr std::int32_t EntriesPerRead = 1 << 16;
    constexpr std::int64_t PieceBytes = 1 << 20;
    const TGIS_Extent bounds = CursorExtent();
    auto within = [&bounds, this](const TGIS_Extent& e) {
        return IsWholeLayerWalk() || (!GisIsEmptyExtent(e) && GisIsExtentInside(e, bounds));
    };
    std::vector<TGIS_SHXEntry> entries;
    std::vector<std::uint8_t> piece;
    std::vector<std::uint8_t> index;
    std::int32_t uid = first;
    while (uid <= last) {
        entries.resize(static_cast<std::size_t>(std::min(EntriesPerRead, last - uid + 1)));
        const std::int32_t got = shx_->ReadEntries(uid, static_cast<std::int32_t>(entries.size()), entries.data());
        for (std::int32_t i = 0; i < got;) {
            // Records that lie one after another in the main file.
            const std::int64_t start = entries[i].Offset;
            std::int64_t end = start;
            std::int32_t j = i;
            while (j < got && entries[j].Offset == end && end - start < PieceBytes && entries[j].ContentLength >= 2 &&
                   entries[j].ContentLength <= TGIS_FileSHP::MaxContentBytes / 2) {
                end += 8 + 2 * static_cast<std::int64_t>(entries[j].ContentLength);
                ++j;
            }
            if (j == i || start < TGIS_FileSHP::HeaderSize)
                return uid - first;
            piece.resize(static_cast<std::size_t>(end - start));
            const std::int32_t read = shp_->ReadBytesAt(start, piece.data(), static_cast<std::int32_t>(piece.size()));
            const std::int64_t at = state.Shp.Position();
            index.resize(static_cast<std::size_t>(j - i) * 8);
            std::int64_t done = 0;
            std::int32_t k = i;
            for (; k < j; ++k) {
                const std::int64_t bytes = 8 + 2 * static_cast<std::int64_t>(entries[k].ContentLength);
                std::int32_t type = 0;
                TGIS_Extent e;
                if (done + bytes > read || !TGIS_FileSHP::PlainRecord(piece.data() + done, bytes, type, e) ||
                    !within(e) || (state.Filter != gisShapeTypeNone && type != state.Filter))
                    break;
                state.Filter = static_cast<std::uint8_t>(type);
                TGIS_FileSHP::PutRecordNumber(piece.data() + done, state.Record);
                TGIS_FileSHX::PutEntry(index.data() + 8 * (k - i), at + done, entries[k].ContentLength);
                state.Wrote(e);
                done += bytes;
                if (state.Walked(uid + k - i)) {
                    ++k;
                    break;
                }
            }
            state.Shp.Write(piece.data(), static_cast<std::int32_t>(done));
            state.Shx.Write(index.data(), 8 * (k - i));
            uid += k - i;
            if (k < j || state.Aborted)
                return uid - first;
            i = j;
        }
        if (got < static_cast<std::int32_t>(entries.size()))
            break;
    }
    return uid - first;
}

bool TGIS_LayerSHP::CopySkippedRecord(const SkippedRecord& skipped, SaveState& state, std::uint8_t filter)
{
    std::uint8_t header[12] = {};
    if (shp_->ReadBytesAt(skipped.Offset, header, 12) < 8)
        shp_->RaiseCorrupted(); // the walk read it a moment ago
    const std::int64_t words = BigEndianWord(header + 4);
    const std::int32_t fileType = words >= 2 ? LittleEndianWord(header + 8) : 0;
    if (fileType == 0 || words <= 2) {
        // Nothing a reader could take for a shape: a plain null record.
        state.WriteNull();
        return true;
    }
    if (filter != gisShapeTypeNone)
        return false;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(8 + 2 * words));
    if (shp_->ReadBytesAt(skipped.Offset, record.data(), static_cast<std::int32_t>(record.size())) !=
        static_cast<std::int32_t>(record.size()))
        shp_->RaiseCorrupted();
    TGIS_FileSHP::PutRecordNumber(record.data(), state.Record);
    state.Shx.WriteEntry(state.Shp.Position(), static_cast<std::int32_t>(record.size() / 2 - 4));
    state.Shp.Write(record.data(), static_cast<std::int32_t>(record.size()));
    state.WroteNoShape();
    return true;
}

bool TGIS_LayerSHP::WriteTemporaryFiles(TGIS_LayerVector* source, const TGIS_Extent& extent, bool clip,
                                        const std::string& query, std::uint8_t shapeType, bool inPlace,
                                        std::int32_t end, const std::vector<std::string>& temps, bool withRTree,
                                        BusyPhase& busy)
{
    auto dropTemps = [&temps]() {
        for (const std::string& t : temps)
            std::remove(t.c_str());
    };
    // The walk reads the source's files while the new ones are written: an
    // unedited record of a shapefile with the same table layout keeps its
    // attribute bytes as they are.
    auto* sourceShp = dynamic_cast<TGIS_LayerSHP*>(source);
    const std::string scope = source->Scope;
    // A walk that fails leaves the source scoped as it was and no half-written
    // files behind; the streams, made after this guard, are closed before it
    // runs.
    ScopeFail onFailure([&] {
        source->Scope = scope;
        dropTemps();
    });
    auto startWriting = [this](const std::string& path) {
        return [this, path](int handle, std::int64_t offset, std::int64_t count) {
            PutOnDisk(path, handle, offset, count, false);
        };
    };
    auto shp = std::make_unique<TGIS_WriteBehindStream<TGIS_FileSHP>>(temps[0], true, OnRead, OnWrite);
    shp->OnPassedOn = startWriting(temps[0]);
    shp->HeaderExtent = GisEmptyExtent();
    shp->WriteHeader();
    auto shx = std::make_unique<TGIS_WriteBehindStream<TGIS_FileSHX>>(temps[1], true, OnRead, OnWrite);
    shx->OnPassedOn = startWriting(temps[1]);
    shx->WriteHeader();
    auto dbf = std::make_unique<TGIS_WriteBehindStream<TGIS_FileDBF>>(temps[2], true, OnRead, OnWrite, this);
    dbf->OnPassedOn = startWriting(temps[2]);
    // The new table says what the old one said of its text; a new set names
    // its page as other writers do.
    dbf->SetLanguageByte(inPlace && dbf_ ? dbf_->LanguageByte() : TGIS_FileDBF::LanguageOfCodePage(GetCodePage()));
    dbf->WriteHeader();
    dbf->WriteFields();
    // Temporary files past the data files are a new set's side files: its
    // ".cpg", then its ".prj".
    const std::size_t dataFiles = withRTree ? 4 : 3;
    for (std::size_t at = dataFiles; at < temps.size(); ++at) {
        const int page = GetCodePage();
        const std::string text = at > dataFiles                    ? PrjOfNewSet(*this, source, inPlace)
                                 : page == kCodePageUtf8            ? std::string("UTF-8")
                                 : page >= 28591 && page <= 28605 ? CodePageName(page)
                                                                  : std::to_string(page);
        if (!ReplaceFileSafely(temps[at], text))
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, temps[at], errno);
    }
    std::unique_ptr<TGIS_RTree> rtree;
    if (withRTree) {
        // A stale index left by a crashed save must not be taken over.
        std::remove(temps[3].c_str());
        rtree = std::make_unique<TGIS_RTree>(temps[3]);
    }
    const bool copyRecords = sourceShp && sourceShp->dbf_ && dbf->SameRecordLayout(*sourceShp->dbf_);

    if (inPlace)
        source->Scope.clear();
    // The records a save of the whole layer must write: every one of the
    // files and every new shape, but those the user deleted.
    std::int32_t held = -1;
    if (inPlace && sourceShp && sourceShp->shp_ && query.empty() && shapeType == gisShapeTypeNone && !clip &&
        GisIsSameExtent(extent, GisMaxExtent()) && GisIsEmptyExtent(source->ScopeExtent)) {
        held = sourceShp->shx_ ? sourceShp->shx_->EntryCount
                               : sourceShp->ForEachOwnRecord([](std::int32_t, const TGIS_Shape&) {});
        for (std::int32_t i = 0; i < sourceShp->MemoryCount(); ++i) {
            const TGIS_Shape* s = sourceShp->MemoryShape(i);
            if (s->IsNew != s->IsDeleted)
                held += s->IsNew ? 1 : -1;
        }
    }
    // Unedited records in a row are copied in one piece.
    std::int32_t runFirst = 0;
    std::int32_t runCount = 0;
    auto copyRun = [&]() {
        if (runCount > 0)
            dbf->AppendRecordsFrom(*sourceShp->dbf_, runFirst, runCount);
        runCount = 0;
    };
    // A record the table says it has but the file was cut before would
    // be saved blank: the save fails instead.
    auto checkRowHeld = [&](std::int32_t uid) {
        if (sourceShp && sourceShp->dbf_ && uid <= sourceShp->dbf_->RecordCount() && !sourceShp->dbf_->HoldsRecord(uid))
            throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, sourceShp->GetDBFPath(), 0);
    };
    // Whether the row of the source's record `uid`, unedited, is copied
    // as it stands; when not, the caller writes its values.
    auto copyRow = [&](std::int32_t uid) {
        if (!copyRecords || !sourceShp->dbf_->HoldsRecord(uid)) {
            copyRun();
            return false;
        }
        if (runCount > 0 && uid == runFirst + runCount)
            ++runCount;
        else {
            copyRun();
            runFirst = uid;
            runCount = 1;
        }
        return true;
    };
    // The row of the record just written for `original` (`shape`, clipped):
    // true when copied as it stands.
    // The deletion flag of the source's row `uid`, which goes with the row:
    // rows other programs take as deleted stay so.
    auto flagOf = [&](std::int32_t uid) {
        return sourceShp && sourceShp->dbf_ ? sourceShp->dbf_->DeletionFlag(uid) : ' ';
    };
    auto writeRow = [&](const TGIS_Shape* original, TGIS_Shape* shape) {
        if (!original->IsNew)
            checkRowHeld(original->Uid);
        if (!original->IsInMemory && !original->FieldValues && copyRow(original->Uid))
            return true;
        // Attribute values are read by the field's new name: give the table
        // the shape as the source layer sees it.
        copyRun();
        if (copyRecords && !original->IsNew)
            dbf->AppendRecordKeeping(shape, *sourceShp->dbf_, original->Uid, flagOf(original->Uid));
        else
            dbf->AppendRecord(shape, original->IsNew ? ' ' : flagOf(original->Uid));
        return false;
    };
    SaveState state{*shp, *shx, rtree.get(), busy, *source, end, shapeType};
    // Z and M values: the new files hold the kind the set holds (a save, or
    // an export into a set made for a kind), else the source's. A record
    // whose geometry was not edited is written as it stands; an edited one
    // keeps the values of the vertices it still has.
    const TGIS_SHPExtra extra = ExtraOfNewFiles(sourceShp);
    TGIS_SHPRanges ranges;
    bool rebuiltValues = false;
    std::vector<std::uint8_t> record;
    TGIS_SHPVertices kept, written;
    auto writeWithValues = [&](const TGIS_Shape* original, const TGIS_Shape& shape, bool clippedShape) {
        const std::int32_t fileType = GisSHPFileType(shape.ShapeType, extra);
        const std::size_t headerSize = shape.GetHeaderSize(), pointsSize = shape.GetPointsSize();
        const TGIS_SHPVertices* values = nullptr;
        const std::uint8_t* content = nullptr;
        std::size_t size = 0;
        if (sourceShp && original && !original->IsNew && sourceShp->OwnRecord(original->Uid, record)) {
            const std::int32_t ownType = LittleEndianWord(record.data() + 8);
            const std::uint8_t* own = record.data() + 12;
            const std::size_t ownSize = record.size() - 12;
            if (kept.Read(ownType, own, static_cast<std::int64_t>(ownSize)))
                values = &kept;
            if (values && ownType == fileType && !clippedShape && ownSize >= headerSize + pointsSize &&
                (headerSize == 0 || std::memcmp(own, shape.Header(), headerSize) == 0) &&
                (pointsSize == 0 || std::memcmp(own + headerSize, shape.Points(), pointsSize) == 0)) {
                content = own;
                size = ownSize;
            }
        }
        std::vector<std::uint8_t> composed;
        if (!content) {
            composed = GisSHPComposeZM(fileType, shape.Header(), headerSize, shape.Points(), pointsSize, values);
            content = composed.data();
            size = composed.size();
            rebuiltValues = true;
        }
        if (written.Read(fileType, content, static_cast<std::int64_t>(size)))
            ranges.Add(written);
        const auto length = static_cast<std::int32_t>((size + 4) / 2);
        shx->WriteEntry(shp->Position(), length);
        shp->WriteFileRecordHeader(state.Record, length, fileType);
        shp->Write(content, static_cast<std::int32_t>(size));
    };
    const bool wholeLayer = !clip && GisIsSameExtent(extent, GisMaxExtent()) && GisIsEmptyExtent(source->ScopeExtent);
    const TGIS_LayerVector::WholeLayerWalk whole(*source, wholeLayer);
    // Records that hold no shape are no walk's, but a save of the whole
    // layer keeps them, their rows too, where they stood among the rest.
    struct NoteSkipped {
        TGIS_LayerSHP* layer;
        explicit NoteSkipped(TGIS_LayerSHP* l) : layer(l)
        {
            if (layer) {
                layer->skipped_.clear();
                layer->noteSkipped_ = true;
            }
        }
        ~NoteSkipped()
        {
            if (layer) {
                layer->noteSkipped_ = false;
                layer->skipped_.clear();
            }
        }
    } noteSkipped(sourceShp);
    source->MoveFirst(extent, query, true);
    const bool keepSkipped =
        sourceShp && wholeLayer && source->CursorQuery().empty() && source->Scope.empty() && !source->IsPainting;
    auto writeSkipped = [&](std::int32_t before) {
        if (!sourceShp)
            return;
        std::vector<SkippedRecord>& list = sourceShp->skipped_;
        std::size_t i = 0;
        for (; i < list.size() && list[i].Uid < before; ++i)
            if (keepSkipped && sourceShp->CopySkippedRecord(list[i], state, shapeType)) {
                checkRowHeld(list[i].Uid);
                if (!copyRow(list[i].Uid))
                    dbf->AppendRecordOf(*sourceShp, list[i].Uid, flagOf(list[i].Uid));
            }
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i));
    };
    // When every record of the source's files passes the walk's filter,
    // unedited shapes need no shape: their records are copied as they
    // stand, only renumbered.
    const bool plainRecords = copyRecords && sourceShp->shx_ && !clip && source->CursorQuery().empty() &&
                              !source->IsPainting && !source->NeedsTransform() && extra == TGIS_SHPExtra::None &&
                              GisSHPExtraOfFileType(sourceShp->shp_->HeaderShapeType) == TGIS_SHPExtra::None;
    const std::int32_t heldRecords = copyRecords ? sourceShp->dbf_->HeldRecordCount() : 0;
    while (!source->Eof()) {
        TGIS_Shape* original = source->GetCurrentShape();
        TGIS_Shape* shape = original;
        std::unique_ptr<TGIS_Shape> clipped;
        if (clip && shape) {
            clipped = shape->ClipToExtent(extent);
            shape = clipped.get();
        }
        bool fromFile = false;
        if (original)
            writeSkipped(original->Uid);
        if (shape && !shape->IsDeleted && shape->IsEmpty) {
            // Only a save of the whole layer walks a shape without geometry
            // (a record without coordinates): its row stays, in a null record.
            state.WriteNull();
            fromFile = writeRow(original, shape);
        } else if (shape && !shape->IsDeleted &&
                   (state.Filter == gisShapeTypeNone || shape->ShapeType == state.Filter)) {
            state.Filter = shape->ShapeType;
            const TGIS_Extent e = shape->GetExtent();
            const auto headerSize = static_cast<std::int32_t>(shape->GetHeaderSize());
            const auto pointsSize = static_cast<std::int32_t>(shape->GetPointsSize());
            if (extra == TGIS_SHPExtra::None) {
                const std::int32_t length = (headerSize + pointsSize + 4) / 2;
                shx->WriteEntry(shp->Position(), length);
                shp->WriteRecordHeader(state.Record, length, shape->ShapeType);
                shp->WriteRecordContent(shape->Header(), headerSize, shape->Points(), pointsSize);
            } else
                writeWithValues(original, *shape, clipped != nullptr);
            state.Wrote(e);
            fromFile = writeRow(original, shape);
        }
        if (state.Walked(original ? original->Uid : 0))
            break;
        if (plainRecords && fromFile && sourceShp->ordinalValid_ && !sourceShp->filePartOver_ &&
            !sourceShp->replay_.Replaying() && sourceShp->lastOrdinal_ == original->Uid) {
            // The records copied unread are not judged by extent.
            sourceShp->replay_.Stop();
            // Up to the next shape held in memory, which stands for its
            // record.
            std::int32_t last = std::min(sourceShp->shx_->EntryCount, heldRecords);
            std::int32_t next = 0;
            sourceShp->FindMemoryShape(original->Uid + 1, next);
            if (next < sourceShp->MemoryCount())
                last = std::min(last, sourceShp->MemoryShape(next)->Uid - 1);
            const std::int32_t copied = sourceShp->CopyPlainRecords(original->Uid + 1, last, state);
            runCount += copied;
            sourceShp->lastOrdinal_ += copied;
            if (state.Aborted)
                break;
        }
        source->MoveNext();
    }
    const bool aborted = state.Aborted;
    if (!aborted) {
        writeSkipped(std::numeric_limits<std::int32_t>::max());
        copyRun();
    }
    source->Scope = scope;
    if (!aborted && held >= 0 && state.Record - 1 < held)
        throw EGIS_IncompleteSave(GetSHPPath(), state.Record - 1, held);

    if (aborted) {
        shp.reset();
        shx.reset();
        dbf.reset();
        rtree.reset();
        dropTemps();
        return false;
    }

    if (!state.AnyShape && shp_) {
        shp->HeaderExtent = shp_->HeaderExtent;
        shp->HeaderShapeType = shp_->HeaderShapeType;
    } else {
        shp->HeaderExtent = state.Written;
        // A new layer saved empty names the one kind of shape it takes, so
        // that other programs read it as a layer of that kind.
        std::uint8_t type = state.Filter;
        const std::uint8_t types = source->ShapeTypeSet();
        if (!state.AnyShape && type == gisShapeTypeNone && types != 0 && (types & (types - 1)) == 0)
            type = source->GetDefaultShapeType();
        shp->HeaderShapeType = GisSHPFileType(type, extra);
    }
    // What the header keeps besides: the words of the set saved as read,
    // and the Z and M ranges as read while no record had to be rebuilt.
    const TGIS_FileSHP* read = sourceShp && sourceShp->shp_ ? sourceShp->shp_.get() : nullptr;
    if (inPlace && shp_)
        shp->HeaderUnused = shp_->HeaderUnused;
    if (extra != TGIS_SHPExtra::None)
        shp->HeaderZM = rebuiltValues || !read ? ranges.HeaderWords() : read->HeaderZM;
    else if (inPlace && shp_)
        shp->HeaderZM = shp_->HeaderZM;
    shp->WriteHeader();
    shp->Flush();
    shx->HeaderShapeType = shp->HeaderShapeType;
    shx->HeaderUnused = shp->HeaderUnused;
    shx->HeaderZM = shp->HeaderZM;
    shx->HeaderExtent = shp->HeaderExtent;
    shx->WriteHeader();
    shx->Flush();
    dbf->WriteHeader();
    dbf->WriteEndMark();
    dbf->Flush();
    shp.reset();
    shx.reset();
    dbf.reset();
    if (rtree) {
        rtree->SetClean(true);
        rtree.reset();
    }
    SyncNewFiles(temps);
    return true;
}

void TGIS_LayerSHP::SwapInFiles(const std::vector<std::string>& files, const std::vector<std::string>& temps,
                                bool inPlace, bool sourceUsedRTree)
{
    // Nothing moves until every old backup is gone, and every step that
    // fails puts back what the earlier steps moved. The layer keeps its own
    // files open meanwhile: a rename leaves an open file readable, so a
    // failed swap leaves the layer reading the old files with its edits.
    const std::size_t n = files.size();
    // The new files take the permission bits of those they replace.
    for (std::size_t i = 0; i < n; ++i) {
        struct stat st;
        if (::stat(files[i].c_str(), &st) == 0)
            ::chmod(temps[i].c_str(), st.st_mode & 07777);
    }
    std::vector<std::string> backups;
    for (const std::string& f : files)
        backups.push_back(GisBackupFileName(f));
    for (const std::string& b : backups)
        if (std::remove(b.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            for (const std::string& t : temps)
                std::remove(t.c_str());
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, b, error);
        }
    std::vector<bool> moved(n, false);
    std::vector<bool> placed(n, false);
    auto fail = [&](const std::string& name, int error) {
        for (std::size_t i = 0; i < n; ++i) {
            if (placed[i])
                RenameFile(files[i], temps[i]);
            if (moved[i])
                RenameFile(backups[i], files[i]);
        }
        for (const std::string& t : temps)
            std::remove(t.c_str());
        SyncFolder(files[0]);
        throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, name, error);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!Exists(files[i]))
            continue;
        if (const int error = RenameFile(files[i], backups[i]))
            fail(files[i], error);
        moved[i] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (const int error = RenameFile(temps[i], files[i]))
            fail(files[i], error);
        placed[i] = true;
    }
    // Renames that may not outlive a crash are no save.
    if (const int error = SyncFolder(files[0]))
        fail(std::filesystem::path(files[0]).parent_path().string(), error);

    lastUid_ = -1;
    if (inPlace) {
        // Shapes may have left the old area as well as entered the new one.
        const TGIS_Extent before = ProjectExtent(Extent);
        CloseFiles();
        rtree_.reset();
        ReopenAfterSave(sourceUsedRTree);
        if (Viewer)
            Viewer->InvalidateExtent(GisExtentUnion(before, ProjectExtent(Extent)), true);
    }
}
