/*
 * Implements two separate integer lists. The 32-bit one is a thin layer over a vector. The 64-bit
 * one manages its own capacity and pairs each value with an object pointer; its edits run between
 * Changing and Changed, so handlers see the list before and after. In sorted mode Add places
 * values by binary search and IndexOf relies on that order. Its stream form is a little-endian
 * 32-bit count followed by the 64-bit values.
 */
#include "model/base/int_lists.h"

#include "model/base/list_errors.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <ostream>

namespace IntList {

void TIntList::CheckIndex(int index) const
{
    if (index < 0 || index >= GetCount())
        throw EListError("Invalid list index.");
}

int TIntList::Add(int32_t value)
{
    items_.push_back(value);
    return GetCount() - 1;
}

void TIntList::Clear() { items_.clear(); }

void TIntList::Delete(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    items_.erase(items_.begin() + index);
}

int TIntList::IndexOf(int32_t value) const
{
    const auto it = std::find(items_.begin(), items_.end(), value);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TIntList::Sort()
{
    // A plain comparison: subtracting the values overflows for identifiers of
    // opposite sign far apart and would put them in the wrong order.
    std::sort(items_.begin(), items_.end());
}

int32_t TIntList::Get(int index) const
{
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

void TIntList::Put(int index, int32_t value)
{
    CheckIndex(index);
    items_[static_cast<size_t>(index)] = value;
}

} // namespace IntList

namespace UIntList {

namespace {

// Shifting out the bytes, lowest first, makes the output independent of the machine's byte order:
// 0x0102 in 4 bytes is written as 02 01 00 00. The buffer limits bytes to 8.
void WriteLE(std::ostream& out, uint64_t value, int bytes)
{
    char buf[8];
    for (int i = 0; i < bytes; ++i)
        buf[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.write(buf, bytes);
}

uint64_t ReadLE(std::istream& in, int bytes)
{
    unsigned char buf[8] = {};
    in.read(reinterpret_cast<char*>(buf), bytes);
    // A short read leaves fewer bytes than asked for, so truncated data throws instead of passing
    // as a number padded with zeros.
    if (in.gcount() != bytes)
        throw EListError("Stream read error");
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(buf[i]) << (8 * i);
    return value;
}

} // namespace

void TIntList::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TIntList::Changing()
{
    if (OnChanging)
        OnChanging(this);
}

void TIntList::CheckIndex(int index) const
{
    if (index < 0 || index >= count_)
        throw EListError("List index Error");
}

// The capacity runs 0, 4, 8, 12, 28, 44, 60, 76, 95: steps of 4 up to 8 entries, of 16 up to 64,
// then a quarter of the current size. Resizing may move the entries, so references to them do not
// survive it.
void TIntList::Grow()
{
    const int capacity = GetCapacity();
    int delta = 4;
    if (capacity > 64)
        delta = capacity / 4;
    else if (capacity > 8)
        delta = 16;
    entries_.resize(static_cast<size_t>(capacity + delta));
}

// The index must lie in 0..count_ and is not checked here; Add passes either count_ or the
// position from Find.
void TIntList::InsertAt(int index, int64_t value)
{
    Changing();
    if (count_ == GetCapacity())
        Grow();
    // The tail shifts one place up, copied from its end so that no entry is overwritten before it
    // has moved. This needs the spare entry that Grow guarantees.
    std::move_backward(entries_.begin() + index, entries_.begin() + count_, entries_.begin() + count_ + 1);
    entries_[static_cast<size_t>(index)] = Entry{value, nullptr};
    ++count_;
    Changed();
}

// The duplicates setting counts only in sorted mode; an unsorted list appends whatever it is
// given. With dupIgnore the index of the existing entry is returned and no event fires. With
// dupAccept the new value goes in front of its equals.
int TIntList::Add(int64_t value)
{
    int index = count_;
    if (sorted_) {
        if (Find(value, index)) {
            if (duplicates_ == dupIgnore)
                return index;
            if (duplicates_ == dupError)
                throw EListError("Cannot add integer because it already exists");
        }
    }
    InsertAt(index, value);
    return index;
}

// When Add ignores a duplicate, the object replaces the one held by the existing entry. For a new
// entry the change events fire twice, once for the value and once for the object.
int TIntList::AddObject(int64_t value, void* object)
{
    const int index = Add(value);
    PutObject(index, object);
    return index;
}

// Needs entries in ascending order. The index is set even when the result is false, to the place
// where the value belongs: in 10, 20, 30 a search for 25 gives false and 2. Among equal values it
// is the first.
bool TIntList::Find(int64_t value, int& index) const
{
    const auto begin = entries_.begin();
    const auto it =
        std::lower_bound(begin, begin + count_, value, [](const Entry& e, int64_t v) { return e.value < v; });
    index = static_cast<int>(it - begin);
    return index < count_ && it->value == value;
}

int TIntList::IndexOf(int64_t value) const
{
    if (sorted_) {
        int index = -1;
        return Find(value, index) ? index : -1;
    }
    for (int i = 0; i < count_; ++i)
        if (entries_[static_cast<size_t>(i)].value == value)
            return i;
    return -1;
}

int64_t TIntList::Get(int index) const
{
    CheckIndex(index);
    return entries_[static_cast<size_t>(index)].value;
}

void* TIntList::GetObject(int index) const
{
    CheckIndex(index);
    return entries_[static_cast<size_t>(index)].object;
}

void TIntList::PutObject(int index, void* object)
{
    CheckIndex(index);
    Changing();
    entries_[static_cast<size_t>(index)].object = object;
    Changed();
}

void TIntList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    --count_;
    // The vacated last entry is reset so that the spare capacity keeps no stale object pointer.
    entries_[static_cast<size_t>(count_)] = Entry{};
    Changed();
}

// An already empty list returns early: no events fire and its capacity is kept.
void TIntList::Clear()
{
    if (count_ == 0)
        return;
    Changing();
    entries_.clear();
    entries_.shrink_to_fit();
    count_ = 0;
    Changed();
}

void TIntList::Sort()
{
    CustomSort([](TIntList* list, int a, int b) {
        const int64_t va = list->Get(a);
        const int64_t vb = list->Get(b);
        return va < vb ? -1 : (va > vb ? 1 : 0);
    });
}

// A list in sorted mode is left alone, since another order would break the binary search in Find.
void TIntList::CustomSort(const TCompare& compare)
{
    if (sorted_ || count_ < 2)
        return;
    Changing();
    QuickSort(0, count_ - 1, compare);
    Changed();
}

void TIntList::QuickSort(int lo, int hi, const TCompare& compare)
{
    // The compare function works on positions, so the entries are swapped in
    // place while it runs; a pivot's position is tracked as it moves.
    while (lo < hi) {
        int i = lo;
        int j = hi;
        // The middle is computed from the difference, so that lo + hi cannot overflow.
        int pivot = lo + (hi - lo) / 2;
        while (i <= j) {
            while (compare(this, i, pivot) < 0)
                ++i;
            while (compare(this, j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(j)]);
                    // The pivot entry may itself have been swapped, and its position must follow
                    // it, or later comparisons would use a different value.
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                --j;
            }
        }
        // Recurse into the smaller half to keep the stack shallow.
        if (j - lo < hi - i) {
            if (lo < j)
                QuickSort(lo, j, compare);
            lo = i;
        } else {
            if (i < hi)
                QuickSort(i, hi, compare);
            hi = j;
        }
    }
}

void TIntList::SetSorted(bool sorted)
{
    if (sorted == sorted_)
        return;
    // The sort must come before the flag is set: with sorted_ already true, CustomSort would
    // return without doing anything. Switching the mode off leaves the order as it is.
    if (sorted)
        Sort();
    sorted_ = sorted;
}

// Only the values are written, not the objects: three entries take 4 + 3 * 8 = 28 bytes.
void TIntList::SaveToStream(std::ostream& stream) const
{
    WriteLE(stream, static_cast<uint32_t>(count_), 4);
    for (int i = 0; i < count_; ++i)
        WriteLE(stream, static_cast<uint64_t>(entries_[static_cast<size_t>(i)].value), 8);
    if (!stream)
        throw EListError("Stream write error");
}

void TIntList::SaveToFile(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EListError("Cannot create file \"" + path + "\"");
    SaveToStream(out);
    // Closing flushes what is still buffered, so a failed write, as on a full disk, may show only
    // in the check after it.
    out.close();
    if (!out)
        throw EListError("Stream write error");
}

// The old contents go first, so a read error leaves the list with just the values read so far.
// Values pass through Add: a sorted list orders them and applies its duplicates setting, so it may
// end up shorter than the stored count. Each value added fires the change events, and its object
// is null.
void TIntList::LoadFromStream(std::istream& stream)
{
    Clear();
    const int32_t count = static_cast<int32_t>(ReadLE(stream, 4));
    if (count < 0)
        throw EListError("Stream read error");
    // The count comes from the file: values are read one by one, so a count
    // larger than the file ends in a read error, not in a huge allocation.
    for (int32_t i = 0; i < count; ++i)
        Add(static_cast<int64_t>(ReadLE(stream, 8)));
}

void TIntList::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EListError("Cannot open file \"" + path + "\"");
    LoadFromStream(in);
}

} // namespace UIntList
