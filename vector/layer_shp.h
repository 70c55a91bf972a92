#pragma once
// The shapefile layer: ".shp", ".shx" and ".dbf" read on demand, edits kept
// in memory by the vector layer, and saving by writing a complete new set of
// files beside the old one and swapping them in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_exception.h"
#include "vector/dbf_file.h"
#include "vector/layer_vector.h"
#include "vector/shp_file.h"
#include "vector/shp_kept_records.h"
#include "vector/shp_record_replay.h"
#include "vector/shp_zm_values.h"

// A save refused because it would write fewer records than the layer
// holds (the user deleted none of the missing ones); the files are left as
// they were and the edits stay.
class EGIS_IncompleteSave : public EGIS_Exception {
public:
    EGIS_IncompleteSave(const std::string& path, std::int32_t written, std::int32_t held);
    std::int32_t Written;
    std::int32_t Held;
};

class TGIS_ShapePoint;
class TGIS_ShapeMultiPoint;
class TGIS_ShapeArc;
class TGIS_ShapePolygon;

class TGIS_LayerSHP : public TGIS_LayerVector {
public:
    TGIS_LayerSHP();
    ~TGIS_LayerSHP() override;

    // Hooks passed to every stream the layer opens, for enciphered files.
    TGIS_ReadWriteEvent OnRead;
    TGIS_ReadWriteEvent OnWrite;

    void Setup() override;
    void SaveData() override;
    std::string GetRTreePath() const override;
    Variant GetRecordFieldValue(std::int32_t record, const std::string& name) override;
    Variant GetStoredValue(TGIS_Shape* shape, int index) override;
    // Reads stored fields of many records: read(uid, k, value) sets value
    // to GetRecordFieldAt(uid, indexes[k]), for a k whose index is not
    // negative. The names are resolved once, so the fields must stay as
    // they are while it is used; a record's fields read one after another
    // read the record once.
    using StoredFieldsReader = std::function<void(std::int32_t uid, std::size_t k, Variant& value)>;
    StoredFieldsReader ReadStoredFields(const std::vector<int>& indexes);
    void Build(const std::string& path, const TGIS_Extent& extent, std::uint8_t shapeType) override;
    void ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, bool clip, const std::string& query,
                     std::uint8_t shapeType) override;
    void MoveFirst(const TGIS_Extent& extent, const std::string& query = {}, bool skipDeleted = true,
                   const std::string& pattern = {}, const TGIS_Shape* shape = nullptr) override;
    void MoveNext() override;
    bool Eof() override;
    TGIS_Shape* GetCurrentShape() override;
    TGIS_Shape* GetShape(std::int32_t uid) override;
    std::int32_t GetLastUid() override;
    std::int32_t GetNewUid() override;
    // Known once a walk has read every record of the files as they are now,
    // in order, and found each of them; without in-memory shapes, scope or
    // a changed coordinate system.
    std::int32_t PlainWalkRecordCount() override;

    // The files of the set by the names they have: a set written on a disk
    // blind to case may name them in any case ("ROADS.SHP", "ROADS.DBF").
    // A file not there yet takes its extension in the case of the main
    // file's.
    virtual std::string GetDBFPath() const;
    virtual std::string GetSHPPath() const;
    virtual std::string GetSHXPath() const;
    virtual std::string GetDBFExtension() const { return ".dbf"; }
    virtual std::string GetSHXExtension() const { return ".shx"; }

protected:
    // The side file of the set with the extension `extension` (".dbf").
    std::string SideFilePath(std::string extension) const;
    // Every rename of a save goes through here; 0 or the system's error code.
    virtual int RenameFile(const std::string& from, const std::string& to);
    // Every request of a save to put written bytes on the disk goes through
    // here, from several threads at once. With `wait` false it sets the disk
    // writing `count` bytes from `offset` of the open file and its result is
    // only a hint; with `wait` true the whole file or folder must be on the
    // disk when it returns 0, else it returns the system's error code.
    virtual int PutOnDisk(const std::string& path, int handle, std::int64_t offset, std::int64_t count, bool wait);
    void PassRecords(PassRecordsStep step) override;
    void CurrentMadeEditable(const TGIS_Shape* replaced, TGIS_Shape* copy) override;
    // The record's shape read last may be the in-memory copy that goes.
    void RevertShape(std::int32_t uid) override;
    // The most bytes of records kept from a shape pass for the passes after
    // it; beyond them the later passes read the files again.
    static constexpr std::size_t PassRecordsBudget = std::size_t(64) << 20;

private:
    // The viewer's busy phase of a save, ended on every way out.
    class BusyPhase {
    public:
        BusyPhase(TGIS_ViewerLink* viewer, TObject* sender, const std::string& text);
        ~BusyPhase();
        BusyPhase(const BusyPhase&) = delete;
        BusyPhase& operator=(const BusyPhase&) = delete;
        // Reports progress; true when the user asked to stop.
        bool Shake(int position, int end);

    private:
        TGIS_ViewerLink* viewer_;
        TObject* sender_;
    };

    // False when the user stopped the walk; the temporary files are gone then.
    bool WriteTemporaryFiles(TGIS_LayerVector* source, const TGIS_Extent& extent, bool clip, const std::string& query,
                             std::uint8_t shapeType, bool inPlace, std::int32_t end,
                             const std::vector<std::string>& temps, bool withRTree, BusyPhase& busy);
    void SwapInFiles(const std::vector<std::string>& files, const std::vector<std::string>& temps, bool inPlace,
                     bool sourceUsedRTree);
    // Where the walk of a save stands in the new files.
    struct SaveState;
    // A record a walk passed over as no shape (a null or unknown record),
    // noted while a save walks the layer, which keeps it.
    struct SkippedRecord {
        std::int32_t Uid;
        std::int64_t Offset;
    };
    // Copies the records from `first` to at most `last` of this layer's
    // files as they stand, up to the first that a shape must rewrite;
    // returns how many it copied.
    std::int32_t CopyPlainRecords(std::int32_t first, std::int32_t last, SaveState& state);
    void SyncNewFiles(const std::vector<std::string>& paths);
    // Puts the renames in the folder of `path` on the disk; 0 or the
    // system's error code.
    int SyncFolder(const std::string& path);
    // Where the records that the index points at end in the main file: by
    // its last entry, or by all of them.
    std::int64_t IndexedEnd(bool allEntries);
    // Completes the swap of a save that was killed in the middle of it.
    void RecoverInterruptedSave();
    void CloseFiles();
    // The record's own shape (not the in-memory one that may stand for it),
    // or nil for a null or unknown record.
    TGIS_Shape* ReadCurrent(std::int32_t uid);
    // The same for the record an index entry points at, read in one piece.
    TGIS_Shape* ReadCurrentAt(const TGIS_SHXEntry& entry, std::int32_t uid);
    TGIS_Shape* TakeCurrent(const TGIS_SHPRecordHeader& header, const std::uint8_t* content, std::int32_t size,
                            std::int32_t uid);
    // Null record `uid` as a shape without geometry, of the files' kind.
    TGIS_Shape* TakeNullRecord(std::int32_t uid);
    // The record number a walk reads next, after `last`; past the end of the
    // files' records when there is none.
    std::int32_t NextRecord(std::int32_t last);
    void NoteFound(const TGIS_Shape* record, std::int32_t uid);
    // Every record of the main file in order, its number and shape, read
    // as ReadOwnRecord reads them; returns how many records it passed.
    template <class Visit>
    std::int32_t ForEachOwnRecord(Visit&& visit);
    // Whether a walk over every shape without a query yields `shape`.
    bool WalkYields(const TGIS_Shape* shape) const;
    // The record at `offset` as a shape of its own on `buffer`, read without
    // moving the stream or touching the reusable shapes; nil for a null or
    // unreadable record.
    std::unique_ptr<TGIS_Shape> ReadOwnRecord(std::int64_t offset, std::int32_t uid, std::vector<std::uint8_t>& buffer);
    void ReopenAfterSave(bool sourceUsedRTree);
    // The whole record `uid` of the main file (header, shape type and
    // content) as it stands; false when the files do not hold it.
    bool OwnRecord(std::int32_t uid, std::vector<std::uint8_t>& record);
    // Without an index: where each record begins, found once.
    std::vector<std::int64_t> recordOffsets_;
    // The Z and M values the files of a save or an export hold (see there).
    TGIS_SHPExtra ExtraOfNewFiles(const TGIS_LayerSHP* sourceShp);
    // Writes a record of these files that a save's walk passed over as no
    // shape: a null record as one, an unknown one as it stands unless only
    // `filter` shapes are written. False when it is not written.
    bool CopySkippedRecord(const SkippedRecord& record, SaveState& state, std::uint8_t filter);

    std::unique_ptr<TGIS_FileSHP> shp_;
    std::unique_ptr<TGIS_FileSHX> shx_;
    std::unique_ptr<TGIS_FileDBF> dbf_;
    std::unique_ptr<TGIS_ShapePoint> point_;
    std::unique_ptr<TGIS_ShapeMultiPoint> multiPoint_;
    std::unique_ptr<TGIS_ShapeArc> arc_;
    std::unique_ptr<TGIS_ShapePolygon> polygon_;
    TGIS_Shape* current_ = nullptr;
    std::int32_t currentType_ = 0;
    // Whether the record read last, holding no shape, is a null record.
    bool currentNull_ = false;
    std::int32_t lastOrdinal_ = 0;
    bool ordinalValid_ = false;
    bool filePartOver_ = false;
    std::int32_t lastUid_ = -1;
    // Without an index: the records of the main file, counted with lastUid_.
    std::int32_t fileRecords_ = 0;
    // Whether the walk notes in skipped_ the records it passes over.
    bool noteSkipped_ = false;
    std::vector<SkippedRecord> skipped_;

    // What the walk that reads the records in order from the first has found
    // of them so far: whether a plain walk would find every one. Complete
    // once it has read them all; it holds for the files it read.
    struct PlainWalkCensus {
        TGIS_SHPFilesStamp Stamp;
        std::int32_t Next = 1;
        bool FoundAll = true;
        bool Complete = false;
    };
    PlainWalkCensus census_;
    // Record `uid` read by a walk as `record` (nil for a null or unknown one).
    void NoteCensus(std::int32_t uid, const TGIS_Shape* record);

    TGIS_SHPRecordReplay replay_;
    TGIS_SHPKeptRecords kept_;
    // Whether the walk that runs may take kept records.
    bool keptUsable_ = false;
    TGIS_SHPFilesStamp FilesStamp() const;
    void DropFound();
    // The content of the record read last, as the reusable shape borrows it.
    const std::uint8_t* readContent_ = nullptr;
    std::int32_t readSize_ = 0;
    TGIS_Shape* TakeKept(const TGIS_SHPKeptRecords::Record& kept);
};
