#pragma once
// The two integer lists of the model. The plain name TIntList is the list of
// 32-bit shape identifiers that selections and searches pass around;
// UIntList::TIntList holds 64-bit keys that each carry an object and can keep
// itself sorted for binary search.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace IntList {

class TIntList {
public:
    TIntList() = default;

    int Add(int32_t value);
    void Clear();
    // An index outside the list is ignored: callers delete by positions they
    // found earlier and may pass -1 for "not found".
    void Delete(int index);
    int IndexOf(int32_t value) const;
    void Sort();
    int GetCount() const { return static_cast<int>(items_.size()); }
    int32_t Get(int index) const;
    void Put(int index, int32_t value);

private:
    void CheckIndex(int index) const;
    std::vector<int32_t> items_;
};

} // namespace IntList

using IntList::TIntList;

namespace UIntList {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TIntList {
public:
    using TNotifyEvent = std::function<void(TIntList* sender)>;
    // Negative when a sorts before b, as the class library's compare functions.
    using TCompare = std::function<int(TIntList* list, int a, int b)>;

    TIntList() = default;
    virtual ~TIntList() = default;
    TIntList(const TIntList&) = delete;
    TIntList& operator=(const TIntList&) = delete;

    int Add(int64_t value);
    virtual int AddObject(int64_t value, void* object);
    virtual bool Find(int64_t value, int& index) const;
    int IndexOf(int64_t value) const;
    int64_t Get(int index) const;
    void* GetObject(int index) const;
    void PutObject(int index, void* object);
    void Delete(int index);
    void Clear();
    int GetCount() const { return count_; }
    int GetCapacity() const { return static_cast<int>(entries_.size()); }

    virtual void Sort();
    virtual void CustomSort(const TCompare& compare);

    virtual void LoadFromFile(const std::string& path);
    virtual void LoadFromStream(std::istream& stream);
    virtual void SaveToFile(const std::string& path) const;
    void SaveToStream(std::ostream& stream) const;

    bool GetSorted() const { return sorted_; }
    // Switching sorted mode on sorts the entries first, so the binary search
    // can rely on the order from then on.
    void SetSorted(bool sorted);
    TDuplicates GetDuplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();

private:
    struct Entry {
        int64_t value = 0;
        void* object = nullptr;
    };
    void CheckIndex(int index) const;
    void Grow();
    void InsertAt(int index, int64_t value);
    void QuickSort(int lo, int hi, const TCompare& compare);

    std::vector<Entry> entries_; // size() is the capacity
    int count_ = 0;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

} // namespace UIntList
