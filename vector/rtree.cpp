#include "vector/rtree.h"

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Where the pages live: a file, or memory grown in chunks (so that a large
// index does not pay for a doubling vector's slack).
class TGIS_RTreeStorage {
public:
    virtual ~TGIS_RTreeStorage() = default;
    virtual int64_t Size() const = 0;
    // Both move whole pages; false on a short transfer.
    virtual bool Read(int64_t offset, uint8_t* buffer) = 0;
    virtual bool Write(int64_t offset, const uint8_t* buffer) = 0;
    virtual bool Truncate() = 0;
};

namespace {

constexpr int32_t PageSize = TGIS_RTree::PageSize;
constexpr int32_t HeaderTextOffset = 12;
constexpr int32_t HeaderTextSize = 256;
constexpr char HeaderText[] = "Orvemark GVL RTree";
constexpr int32_t EntrySize = 36;

class MemoryStorage final : public TGIS_RTreeStorage {
public:
    static constexpr int64_t PagesPerChunk = 128;

    int64_t Size() const override { return size_; }

    bool Read(int64_t offset, uint8_t* buffer) override
    {
        if (offset < 0 || offset + PageSize > size_)
            return false;
        std::memcpy(buffer, At(offset), PageSize);
        return true;
    }

    bool Write(int64_t offset, const uint8_t* buffer) override
    {
        if (offset < 0 || offset > size_)
            return false;
        if (offset == size_) {
            const int64_t chunkBytes = PagesPerChunk * PageSize;
            if (size_ / chunkBytes >= static_cast<int64_t>(chunks_.size()))
                chunks_.push_back(std::make_unique<uint8_t[]>(chunkBytes));
            size_ += PageSize;
        }
        std::memcpy(At(offset), buffer, PageSize);
        return true;
    }

    bool Truncate() override
    {
        chunks_.clear();
        size_ = 0;
        return true;
    }

private:
    uint8_t* At(int64_t offset)
    {
        const int64_t chunkBytes = PagesPerChunk * PageSize;
        return chunks_[static_cast<size_t>(offset / chunkBytes)].get() + offset % chunkBytes;
    }

    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    int64_t size_ = 0;
};

class FileStorage final : public TGIS_RTreeStorage {
public:
    // `sole`: no one else writes the file while it is open here (this
    // object holds its write lock), so the pages it keeps stay the file's.
    FileStorage(int handle, bool sole) : handle_(handle), keeps_(sole)
    {
        struct stat st {};
        if (::fstat(handle_, &st) == 0)
            size_ = st.st_size;
    }
    ~FileStorage() override { ::close(handle_); }

    int64_t Size() const override { return size_; }

    bool Read(int64_t offset, uint8_t* buffer) override
    {
        const int64_t number = offset / PageSize;
        Slot* slot = keeps_ && offset % PageSize == 0 ? SlotOf(number) : nullptr;
        if (slot && slot->Number == number) {
            std::memcpy(buffer, slot->Bytes, PageSize);
            return true;
        }
        if (!ReadFile(offset, buffer))
            return false;
        if (slot) {
            slot->Number = number;
            std::memcpy(slot->Bytes, buffer, PageSize);
        }
        return true;
    }

    bool Write(int64_t offset, const uint8_t* buffer) override
    {
        // What is written is what a later read gets; a page that cannot be
        // written is read again from the file.
        const int64_t number = offset / PageSize;
        Slot* slot = keeps_ && offset % PageSize == 0 ? SlotOf(number) : nullptr;
        if (slot)
            slot->Number = -1;
        if (!WriteFile(offset, buffer))
            return false;
        if (slot) {
            slot->Number = number;
            std::memcpy(slot->Bytes, buffer, PageSize);
        }
        return true;
    }

    bool Truncate() override
    {
        slots_.clear();
        if (::ftruncate(handle_, 0) != 0)
            return false;
        size_ = 0;
        return true;
    }

private:
    // Every search reads the pages from the root down; a system call for
    // each cost more than the search itself (10^5 point searches of the
    // index of 10^4 polygons). Pages read or written are kept in slots
    // chosen by page number, at most MaxSlots of them (2 MB).
    static constexpr int64_t MaxSlots = 4096;
    struct Slot {
        int64_t Number = -1;
        uint8_t Bytes[PageSize];
    };

    Slot* SlotOf(int64_t number)
    {
        // As many slots as the file has pages, up to the most: a small
        // index is kept whole, a large one in part.
        const int64_t wanted = std::clamp<int64_t>(std::max(size_, (number + 1) * PageSize) / PageSize, 64, MaxSlots);
        if (int64_t(slots_.size()) < wanted)
            Grow(wanted);
        return &slots_[size_t(number % int64_t(slots_.size()))];
    }

    // A file being built grows a page at a time: growing the slots to the
    // page count each time zeroed them over and over (a third of the time
    // of building an index of 10^6 entries in a file). They double instead,
    // and the pages kept move with them; a page whose new slot is taken is
    // simply read again.
    void Grow(int64_t wanted)
    {
        const int64_t count = std::min(MaxSlots, std::max(wanted, int64_t(slots_.size()) * 2));
        std::vector<Slot> grown(static_cast<size_t>(count));
        for (const Slot& slot : slots_)
            if (slot.Number >= 0)
                grown[size_t(slot.Number % count)] = slot;
        slots_ = std::move(grown);
    }

    bool ReadFile(int64_t offset, uint8_t* buffer)
    {
        int32_t done = 0;
        while (done < PageSize) {
            const ssize_t got = ::pread(handle_, buffer + done, PageSize - done, offset + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<int32_t>(got);
        }
        return true;
    }

    bool WriteFile(int64_t offset, const uint8_t* buffer)
    {
        int32_t done = 0;
        while (done < PageSize) {
            const ssize_t put = ::pwrite(handle_, buffer + done, PageSize - done, offset + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += static_cast<int32_t>(put);
        }
        size_ = std::max(size_, offset + PageSize);
        return true;
    }

    int handle_;
    int64_t size_ = 0;
    bool keeps_;
    std::vector<Slot> slots_;
};

int32_t GetInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v; // the index is little-endian, as is every machine we build for
}

void PutInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

double GetReal(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

void PutReal(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

bool Overlaps(const TGIS_Extent& a, const TGIS_Extent& b)
{
    return a.XMin <= b.XMax && a.XMax >= b.XMin && a.YMin <= b.YMax && a.YMax >= b.YMin;
}

bool Contains(const TGIS_Extent& outer, const TGIS_Extent& inner)
{
    return outer.XMin <= inner.XMin && outer.YMin <= inner.YMin && outer.XMax >= inner.XMax && outer.YMax >= inner.YMax;
}

bool SameExtent(const TGIS_Extent& a, const TGIS_Extent& b)
{
    return a.XMin == b.XMin && a.YMin == b.YMin && a.XMax == b.XMax && a.YMax == b.YMax;
}

TGIS_Extent Union(const TGIS_Extent& a, const TGIS_Extent& b)
{
    TGIS_Extent u;
    u.XMin = std::min(a.XMin, b.XMin);
    u.YMin = std::min(a.YMin, b.YMin);
    u.XMax = std::max(a.XMax, b.XMax);
    u.YMax = std::max(a.YMax, b.YMax);
    return u;
}

double Area(const TGIS_Extent& e) { return (e.XMax - e.XMin) * (e.YMax - e.YMin); }

// Entries stand a hair wider than their shapes so that rounding in a later
// comparison never loses a shape that lies exactly on the search border.
double Widen(double c) { return std::fabs(std::min(1e-12, c * 1e-12)); }

TGIS_Extent Widened(const TGIS_Extent& e)
{
    TGIS_Extent w;
    w.XMin = e.XMin - Widen(e.XMin);
    w.YMin = e.YMin - Widen(e.YMin);
    w.XMax = e.XMax + Widen(e.XMax);
    w.YMax = e.YMax + Widen(e.YMax);
    return w;
}

std::chrono::system_clock::time_point ModificationTime(const struct stat& st)
{
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace

TGIS_Extent TGIS_RTreePage::Bounds() const
{
    if (Count == 0)
        return TGIS_Extent{};
    TGIS_Extent b = Entries[0].Extent;
    for (int32_t i = 1; i < Count; ++i)
        b = Union(b, Entries[i].Extent);
    return b;
}

int32_t TGIS_RTreePage::IndexOf(int32_t value) const
{
    for (int32_t i = 0; i < Count; ++i)
        if (Entries[i].Value == value)
            return i;
    return -1;
}

TGIS_RTree::TGIS_RTree(const std::string& path) : path_(path)
{
    search_.reserve(MaxDepth + 2);
    Open();
}

TGIS_RTree::~TGIS_RTree()
{
    try {
        SaveHeader();
    } catch (...) {
        // A header that cannot be written leaves the index marked as being
        // changed, so it is rebuilt at the next opening: nothing is lost.
    }
}

void TGIS_RTree::RaiseCorrupted() const { throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT, path_, 0); }

void TGIS_RTree::OpenStorage()
{
    readOnly_ = false;
    inMemory_ = path_.empty();
    if (inMemory_) {
        timeStamp_ = std::chrono::system_clock::now();
        storage_ = std::make_unique<MemoryStorage>();
        Initialize();
        return;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        timeStamp_ = ModificationTime(st);
        int handle = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        // Another program writing the same index would corrupt it: the
        // second one to come gets it read-only.
        if (handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            ::close(handle);
            handle = -1;
        }
        if (handle < 0) {
            handle = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (handle < 0)
                throw EGIS_Exception(GIS_RS_ERR_FILEMAPPING, path_, errno);
            readOnly_ = true;
        }
        storage_ = std::make_unique<FileStorage>(handle, !readOnly_);
        return;
    }
    const int handle = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle < 0)
        throw EGIS_Exception(GIS_RS_ERR_FILEMAPPING, path_, errno);
    const bool locked = ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    timeStamp_ = std::chrono::system_clock::now();
    storage_ = std::make_unique<FileStorage>(handle, locked);
    Initialize();
}

void TGIS_RTree::Open()
{
    OpenStorage();
    for (;;) {
        try {
            if (ReadHeader())
                return;
        } catch (const EGIS_Exception&) {
            throw;
        } catch (const std::exception&) {
            // No usable header (an empty or emptied file): start afresh.
            if (readOnly_)
                throw;
            timeStamp_ = std::chrono::system_clock::now();
            Initialize();
            if (!ReadHeader())
                RaiseCorrupted();
            return;
        }
    }
}

bool TGIS_RTree::TruncateStorage() { return !readOnly_ && storage_->Truncate(); }

bool TGIS_RTree::ReadHeader()
{
    uint8_t h[PageSize];
    if (!storage_->Read(0, h))
        throw ERTreeIOError("RTIndex:" + path_);
    const int64_t size = storage_->Size();
    if (GetInt(h) != Magic || size < 2 * PageSize || size % PageSize != 0)
        RaiseCorrupted();
    const int32_t version = GetInt(h + 4);
    if (version > Version)
        throw EGIS_Exception(GIS_RS_ERR_FILENEWERVERSION, path_, 0);
    if (version < Version || GetInt(h + 8) < SubVersion) {
        // An index of an older layout is rebuilt, not converted. One that
        // cannot be emptied would come back here for ever.
        if (!TruncateStorage())
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path_, 0);
        return false;
    }
    const int32_t state = GetInt(h + 268);
    if (state != StateClean) {
        if (!TruncateStorage())
            throw EGIS_Exception(GIS_RS_ERR_FILEWRITE, path_, 0);
        return false;
    }
    state_ = state;
    pagesInUse_ = GetInt(h + 272);
    entries_ = GetInt(h + 276);
    freePage_ = GetInt(h + 280);
    root_ = GetInt(h + 284);
    headerModified_ = false;
    // A clean header still has to describe this file: every page number it
    // gives must lie inside it.
    const int64_t pages = size / PageSize;
    if (pagesInUse_ < 2 || pagesInUse_ > pages || entries_ < 0 || root_ < 1 || root_ >= pages || freePage_ < 0 ||
        freePage_ >= pages)
        RaiseCorrupted();
    return true;
}

void TGIS_RTree::SaveHeader()
{
    if (!headerModified_ || readOnly_ || !storage_)
        return;
    uint8_t h[PageSize] = {};
    PutInt(h, Magic);
    PutInt(h + 4, Version);
    PutInt(h + 8, SubVersion);
    std::memcpy(h + HeaderTextOffset, HeaderText, sizeof HeaderText - 1);
    static_assert(sizeof HeaderText <= HeaderTextSize);
    PutInt(h + 268, state_);
    PutInt(h + 272, pagesInUse_);
    PutInt(h + 276, entries_);
    PutInt(h + 280, freePage_);
    PutInt(h + 284, root_);
    if (!storage_->Write(0, h))
        throw ERTreeIOError("RTIndex:" + path_);
    headerModified_ = false;
}

void TGIS_RTree::SetHeaderField(int32_t& field, int32_t value)
{
    if (field != value) {
        field = value;
        headerModified_ = true;
    }
}

void TGIS_RTree::MarkClean()
{
    SetHeaderField(state_, StateClean);
    SaveHeader();
}

void TGIS_RTree::MarkDirty()
{
    SetHeaderField(state_, StateDirty);
    SaveHeader();
}

void TGIS_RTree::Initialize()
{
    state_ = StateDirty;
    pagesInUse_ = 0;
    entries_ = 0;
    freePage_ = 0;
    root_ = 0;
    headerModified_ = true;
    AllocatePage(false); // the header's own page
    pagesInUse_ = 1;
    headerModified_ = true;
    AllocatePage(true);
    MarkClean();
}

void TGIS_RTree::ReadPage(int32_t number, TGIS_RTreePage& page)
{
    if (number <= 0 || number >= storage_->Size() / PageSize)
        RaiseCorrupted();
    uint8_t b[PageSize];
    if (!storage_->Read(int64_t(number) * PageSize, b))
        throw ERTreeIOError("RTIndex:" + path_);
    page.Number = number;
    page.Type = GetInt(b);
    page.Count = GetInt(b + 4);
    // Pages at rest hold at most 13 entries: a fourteenth splits the page.
    if ((page.Type != 1 && page.Type != 2) || page.Count < 0 || page.Count >= TGIS_RTreePage::Capacity)
        RaiseCorrupted();
    const uint8_t* p = b + 8;
    for (int32_t i = 0; i < page.Count; ++i, p += EntrySize) {
        TGIS_RTreeEntry& e = page.Entries[i];
        e.Extent.XMin = GetReal(p);
        e.Extent.YMin = GetReal(p + 8);
        e.Extent.XMax = GetReal(p + 16);
        e.Extent.YMax = GetReal(p + 24);
        e.Value = GetInt(p + 32);
    }
}

void TGIS_RTree::WritePage(const TGIS_RTreePage& page)
{
    if (page.Number <= 0)
        RaiseCorrupted();
    uint8_t b[PageSize] = {};
    PutInt(b, page.Type);
    PutInt(b + 4, page.Count);
    uint8_t* p = b + 8;
    for (int32_t i = 0; i < page.Count; ++i, p += EntrySize) {
        const TGIS_RTreeEntry& e = page.Entries[i];
        PutReal(p, e.Extent.XMin);
        PutReal(p + 8, e.Extent.YMin);
        PutReal(p + 16, e.Extent.XMax);
        PutReal(p + 24, e.Extent.YMax);
        PutInt(p + 32, e.Value);
    }
    if (!storage_->Write(int64_t(page.Number) * PageSize, b))
        throw ERTreeIOError("RTIndex:" + path_);
}

int32_t TGIS_RTree::AllocatePage(bool makeRoot)
{
    SetHeaderField(pagesInUse_, pagesInUse_ + 1);
    int32_t number;
    if (freePage_ != 0) {
        number = freePage_;
        uint8_t b[PageSize];
        if (!storage_->Read(int64_t(number) * PageSize, b))
            throw ERTreeIOError("RTIndex:" + path_);
        const int32_t next = GetInt(b);
        if (next < 0 || next >= storage_->Size() / PageSize)
            RaiseCorrupted();
        SetHeaderField(freePage_, next);
    } else {
        number = pagesInUse_ - 1;
        if (storage_->Size() < int64_t(pagesInUse_) * PageSize) {
            uint8_t b[PageSize] = {};
            PutInt(b, 2);
            if (!storage_->Write(int64_t(number) * PageSize, b))
                throw ERTreeIOError("RTIndex:" + path_);
        }
    }
    if (makeRoot)
        SetHeaderField(root_, number);
    MarkDirty();
    return number;
}

void TGIS_RTree::FreePage(int32_t number)
{
    uint8_t b[PageSize] = {};
    PutInt(b, freePage_);
    if (!storage_->Write(int64_t(number) * PageSize, b))
        throw ERTreeIOError("RTIndex:" + path_);
    SetHeaderField(freePage_, number);
    SetHeaderField(pagesInUse_, pagesInUse_ - 1);
}

int32_t TGIS_RTree::ChooseEntry(const TGIS_RTreePage& page, const TGIS_Extent& extent) const
{
    int32_t best = 0;
    double bestGrowth = 1.7e308;
    for (int32_t i = 0; i < page.Count; ++i) {
        const TGIS_Extent& e = page.Entries[i].Extent;
        const double growth = Area(Union(e, extent)) - Area(e);
        if (growth < bestGrowth) {
            bestGrowth = growth;
            best = i;
        }
    }
    return best;
}

void TGIS_RTree::Insert(const TGIS_Extent& extent, int32_t value)
{
    if (readOnly_)
        return;
    const TGIS_Extent ext = Widened(extent);
    std::vector<int32_t> path;
    TGIS_RTreePage page;
    ReadPage(root_, page);
    while (!page.IsLeaf()) {
        if (path.size() >= MaxDepth || page.Count == 0)
            RaiseCorrupted();
        path.push_back(page.Number);
        const int32_t child = page.Entries[ChooseEntry(page, ext)].Value;
        ReadPage(child, page);
    }
    int32_t at = page.Count;
    for (int32_t i = 0; i < page.Count; ++i)
        if (Contains(page.Entries[i].Extent, ext)) {
            at = i;
            break;
        }
    std::move_backward(page.Entries + at, page.Entries + page.Count, page.Entries + page.Count + 1);
    page.Entries[at] = TGIS_RTreeEntry{ext, value};
    ++page.Count;
    if (page.Count == TGIS_RTreePage::Capacity) {
        // The split brings every extent above it up to date.
        SplitPage(page, path);
    } else {
        WritePage(page);
        AdjustUp(page, path);
    }
    SetHeaderField(entries_, entries_ + 1);
    MarkDirty();
}

void TGIS_RTree::SplitPage(TGIS_RTreePage& page, std::vector<int32_t>& path)
{
    constexpr int32_t keep = TGIS_RTreePage::Capacity / 2;
    // The halves are cut across the axis on which the entries' centres
    // spread most: cutting by position in the page would give both halves
    // the extent of the whole page as soon as shapes arrive out of spatial
    // order, and every search would then visit every page. Each half keeps
    // the entries' order, so containing entries still follow contained ones.
    const TGIS_Extent all = page.Bounds();
    const bool alongX = (all.XMax - all.XMin) >= (all.YMax - all.YMin);
    auto centre = [alongX](const TGIS_RTreeEntry& e) {
        return alongX ? e.Extent.XMin + e.Extent.XMax : e.Extent.YMin + e.Extent.YMax;
    };
    int32_t order[TGIS_RTreePage::Capacity];
    for (int32_t i = 0; i < page.Count; ++i)
        order[i] = i;
    std::stable_sort(order, order + page.Count,
                     [&](int32_t a, int32_t b) { return centre(page.Entries[a]) < centre(page.Entries[b]); });
    bool moves[TGIS_RTreePage::Capacity] = {};
    for (int32_t i = keep; i < page.Count; ++i)
        moves[order[i]] = true;

    TGIS_RTreePage sibling;
    sibling.Type = page.Type;
    sibling.Number = AllocatePage(false);
    int32_t kept = 0;
    for (int32_t i = 0; i < page.Count; ++i) {
        if (moves[i])
            sibling.Entries[sibling.Count++] = page.Entries[i];
        else
            page.Entries[kept++] = page.Entries[i];
    }
    page.Count = kept;
    WritePage(page);
    WritePage(sibling);
    const TGIS_RTreeEntry left{page.Bounds(), page.Number};
    const TGIS_RTreeEntry right{sibling.Bounds(), sibling.Number};

    TGIS_RTreePage parent;
    parent.Type = 1;
    if (path.empty()) {
        parent.Number = AllocatePage(true);
        parent.Count = 2;
        parent.Entries[0] = left;
        parent.Entries[1] = right;
        WritePage(parent);
        return;
    }
    ReadPage(path.back(), parent);
    path.pop_back();
    const int32_t at = parent.IndexOf(page.Number);
    if (at < 0 || parent.IsLeaf())
        RaiseCorrupted();
    std::move_backward(parent.Entries + at + 1, parent.Entries + parent.Count, parent.Entries + parent.Count + 1);
    parent.Entries[at] = left;
    parent.Entries[at + 1] = right;
    ++parent.Count;
    if (parent.Count == TGIS_RTreePage::Capacity) {
        SplitPage(parent, path);
    } else {
        WritePage(parent);
        AdjustUp(parent, path);
    }
}

void TGIS_RTree::AdjustUp(TGIS_RTreePage page, std::vector<int32_t>& path)
{
    while (!path.empty()) {
        const int32_t parentNumber = path.back();
        path.pop_back();
        if (parentNumber == page.Number)
            RaiseCorrupted();
        const TGIS_Extent bounds = page.Bounds();
        TGIS_RTreePage parent;
        ReadPage(parentNumber, parent);
        const int32_t at = parent.IndexOf(page.Number);
        if (at < 0 || parent.IsLeaf())
            RaiseCorrupted();
        if (SameExtent(parent.Entries[at].Extent, bounds))
            return;
        parent.Entries[at].Extent = bounds;
        WritePage(parent);
        page = parent;
    }
}

void TGIS_RTree::DeleteEntry(TGIS_RTreePage& page, int32_t index, std::vector<int32_t>& path)
{
    std::move(page.Entries + index + 1, page.Entries + page.Count, page.Entries + index);
    --page.Count;
    if (page.Count > 0) {
        WritePage(page);
        AdjustUp(page, path);
        return;
    }
    if (path.empty()) {
        page.Type = 2;
        WritePage(page);
        return;
    }
    TGIS_RTreePage parent;
    ReadPage(path.back(), parent);
    path.pop_back();
    FreePage(page.Number);
    const int32_t at = parent.IndexOf(page.Number);
    if (at < 0 || parent.IsLeaf())
        RaiseCorrupted();
    DeleteEntry(parent, at, path);
}

bool TGIS_RTree::Delete(const TGIS_Extent& extent, int32_t value)
{
    if (readOnly_)
        return false;
    int32_t found = FindFirst(Widened(extent), value);
    while (found != -1 && found != value) // only a negative value can differ
        found = FindNext();
    if (found == -1)
        return false;
    std::vector<int32_t> path;
    path.reserve(search_.size());
    for (size_t i = 0; i + 1 < search_.size(); ++i)
        path.push_back(search_[i].Page.Number);
    TGIS_RTreePage leaf = search_.back().Page;
    const int32_t index = search_.back().Next - 1;
    search_.clear();
    DeleteEntry(leaf, index, path);
    SetHeaderField(entries_, entries_ - 1);
    MarkDirty();
    return true;
}

int32_t TGIS_RTree::FindFirst(const TGIS_Extent& extent, int32_t filter)
{
    search_.clear();
    searchExtent_ = extent;
    searchFilter_ = filter;
    search_.emplace_back();
    ReadPage(root_, search_.back().Page);
    return FindNext();
}

int32_t TGIS_RTree::FindNext()
{
    // Each level remembers the position after the entry it last took, so a
    // walk moves strictly forward even over entries with equal values.
    while (!search_.empty()) {
        SearchFrame& frame = search_.back();
        const TGIS_RTreePage& page = frame.Page;
        const bool leaf = page.IsLeaf();
        int32_t i = frame.Next;
        for (; i < page.Count; ++i) {
            const TGIS_RTreeEntry& e = page.Entries[i];
            if (!Overlaps(e.Extent, searchExtent_))
                continue;
            if (leaf && searchFilter_ >= 0 && e.Value != searchFilter_)
                continue;
            break;
        }
        if (i >= page.Count) {
            search_.pop_back();
            continue;
        }
        frame.Next = i + 1;
        const int32_t value = page.Entries[i].Value;
        if (leaf) {
            foundExtent_ = page.Entries[i].Extent;
            return value;
        }
        if (search_.size() > MaxDepth)
            RaiseCorrupted();
        search_.emplace_back();
        ReadPage(value, search_.back().Page);
    }
    return -1;
}

void TGIS_RTree::SetClean(bool flag)
{
    if (flag)
        MarkClean();
}

void TGIS_RTree::Clear()
{
    if (IsEmpty() || readOnly_)
        return;
    MarkClean();
    search_.clear();
    storage_.reset();
    if (!inMemory_) {
        std::error_code ec;
        if (!std::filesystem::remove(path_, ec))
            path_.clear();
    }
    Open();
}

int64_t TGIS_RTree::StorageSize() const { return storage_ ? storage_->Size() : 0; }
