#pragma once
// The spatial index of a vector layer: a paged R-tree mapping rectangles to
// 32-bit values, kept in a file beside the layer's data or in memory. The
// file is plain; it never passes through the layer's read and write hooks.
#include "kernel/gis_types.h"
#include "platform/errors.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A page or header transfer that came up short. Not a kernel error: opening
// treats it as "no usable header yet" and starts the index afresh.
class ERTreeIOError : public Exception {
public:
    using Exception::Exception;
};

class TGIS_RTreeStorage;

struct TGIS_RTreeEntry {
    TGIS_Extent Extent;
    int32_t Value = 0; // child page in an inner node, stored value in a leaf
};

struct TGIS_RTreePage {
    static constexpr int32_t Capacity = 14;
    int32_t Number = 0;
    int32_t Type = 2; // 2 leaf, 1 inner node
    int32_t Count = 0;
    TGIS_RTreeEntry Entries[Capacity];

    bool IsLeaf() const { return Type == 2; }
    TGIS_Extent Bounds() const;
    int32_t IndexOf(int32_t value) const;
};

class TGIS_RTree {
public:
    static constexpr int32_t PageSize = 512;
    static constexpr int32_t Magic = 0x04407AAD;
    static constexpr int32_t Version = 6;
    static constexpr int32_t SubVersion = 2;
    static constexpr int32_t StateClean = 73;
    static constexpr int32_t StateDirty = 0;
    // Deeper than any tree of 2^31 entries can grow; anything beyond is a
    // damaged file, most likely a cycle.
    static constexpr size_t MaxDepth = 32;

    // An empty path keeps the index in memory.
    explicit TGIS_RTree(const std::string& path = {});
    ~TGIS_RTree();
    TGIS_RTree(const TGIS_RTree&) = delete;
    TGIS_RTree& operator=(const TGIS_RTree&) = delete;

    void Insert(const TGIS_Extent& extent, int32_t value);
    // True when an entry holding the value and overlapping the extent was
    // found and removed.
    bool Delete(const TGIS_Extent& extent, int32_t value);

    // The first value whose extent overlaps or touches the extent (only
    // entries holding filter when filter >= 0), or -1. One search at a time;
    // no Insert or Delete between the calls of a search that is to go on.
    int32_t FindFirst(const TGIS_Extent& extent, int32_t filter = -1);
    int32_t FindNext();
    // The extent stored with the value FindFirst or FindNext answered last.
    const TGIS_Extent& FoundExtent() const { return foundExtent_; }

    bool IsEmpty() const { return entries_ < 1; }
    void SetClean(bool flag);
    void Clear();

    const std::string& Path() const { return path_; }
    std::chrono::system_clock::time_point TimeStamp() const { return timeStamp_; }
    bool IsReadOnly() const { return readOnly_; }
    bool IsInMemory() const { return inMemory_; }
    int32_t EntryCount() const { return entries_; }
    // Bytes the index occupies in its file or in memory.
    int64_t StorageSize() const;

private:
    struct SearchFrame {
        TGIS_RTreePage Page;
        int32_t Next = 0;
    };

    void Open();
    void OpenStorage();
    void Initialize();
    // Returns false when the file was emptied and opening must start over.
    bool ReadHeader();
    void SaveHeader();
    void MarkClean();
    void MarkDirty();
    void SetHeaderField(int32_t& field, int32_t value);
    bool TruncateStorage();

    void ReadPage(int32_t number, TGIS_RTreePage& page);
    void WritePage(const TGIS_RTreePage& page);
    int32_t AllocatePage(bool makeRoot);
    void FreePage(int32_t number);

    int32_t ChooseEntry(const TGIS_RTreePage& page, const TGIS_Extent& extent) const;
    void SplitPage(TGIS_RTreePage& page, std::vector<int32_t>& path);
    void AdjustUp(TGIS_RTreePage page, std::vector<int32_t>& path);
    void DeleteEntry(TGIS_RTreePage& page, int32_t index, std::vector<int32_t>& path);
    [[noreturn]] void RaiseCorrupted() const;

    std::string path_;
    std::chrono::system_clock::time_point timeStamp_;
    bool readOnly_ = false;
    bool inMemory_ = false;
    std::unique_ptr<TGIS_RTreeStorage> storage_;

    // Header page fields.
    int32_t state_ = StateDirty;
    int32_t pagesInUse_ = 0;
    int32_t entries_ = 0;
    int32_t freePage_ = 0;
    int32_t root_ = 0;
    bool headerModified_ = false;

    // Search state.
    std::vector<SearchFrame> search_;
    TGIS_Extent searchExtent_;
    int32_t searchFilter_ = -1;
    TGIS_Extent foundExtent_ = GisEmptyExtent();
};
