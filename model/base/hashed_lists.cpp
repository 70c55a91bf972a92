/*
 * Stores entries in a vector of numbered slots, with a hash map from the folded key to the slot
 * number. Insert and Delete keep the map, the stack of free slots and the live count in agreement;
 * the typed lists only fill or read their own field of the slot that Insert or LiveSlot hands
 * them. Reads by slot number are checked and throw EDIContainerError for a number out of range or
 * a deleted entry.
 */
#include "model/base/hashed_lists.h"

#include "model/base/list_errors.h"

#include "platform/text.h"

std::string GVFoldKey(std::string_view key) { return Utf8Lower(key); }

TGVHashedList::TGVHashedList(int capacity)
{
    if (capacity > 0) {
        slots_.reserve(static_cast<size_t>(capacity));
        index_.reserve(static_cast<size_t>(capacity));
    }
}

TGVHashedList::~TGVHashedList() = default;

void TGVHashedList::Clear()
{
    slots_.clear();
    index_.clear();
    free_.clear();
    live_ = 0;
}

void TGVHashedList::CheckSlot(int slot) const
{
    if (slot < 0 || slot >= GetCount())
        throw EDIContainerError("List index out of bounds (" + std::to_string(slot) + ")");
}

bool TGVHashedList::IsDeleted(int slot) const
{
    CheckSlot(slot);
    return slots_[static_cast<size_t>(slot)].deleted;
}

const TGVHashedList::Slot& TGVHashedList::LiveSlot(int slot) const
{
    CheckSlot(slot);
    const Slot& s = slots_[static_cast<size_t>(slot)];
    if (s.deleted)
        throw EDIContainerError("Item is deleted");
    return s;
}

std::string TGVHashedList::GetKey(int slot) const { return LiveSlot(slot).key; }

int TGVHashedList::IndexOf(std::string_view key) const
{
    const auto it = index_.find(GVFoldKey(key));
    return it == index_.end() ? -1 : it->second;
}

// One try_emplace both tests for the key and reserves its map entry; the 0 is a placeholder until
// the slot is chosen. The returned pointer goes into the vector, so it must be used before the
// next addition, which may reallocate.
TGVHashedList::Slot* TGVHashedList::Insert(std::string_view key)
{
    auto [it, inserted] = index_.try_emplace(GVFoldKey(key), 0);
    if (!inserted)
        return nullptr;
    int slot;
    if (!free_.empty()) {
        // The slot deleted last is reused first, so slot order need not be the order of addition.
        slot = free_.back();
        free_.pop_back();
        slots_[static_cast<size_t>(slot)] = Slot{};
    } else {
        slot = GetCount();
        slots_.emplace_back();
    }
    it->second = slot;
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.key = std::string(key);
    ++live_;
    return &s;
}

void TGVHashedList::Delete(std::string_view key)
{
    const auto it = index_.find(GVFoldKey(key));
    if (it == index_.end())
        return;
    // The slot number is copied out first, because erasing the map entry invalidates the iterator.
    const int slot = it->second;
    index_.erase(it);
    Slot& s = slots_[static_cast<size_t>(slot)];
    s = Slot{};
    s.deleted = true;
    free_.push_back(slot);
    --live_;
    // Compact only once most slots are dead, so that a few deletions keep
    // the slot numbers of the other entries.
    if (GetCount() > 32 && live_ < GetCount() / 4)
        Compact();
}

// Live entries keep their relative order but get new numbers, so the free slots are forgotten and
// the map is rebuilt. With 40 slots this runs once 9 entries are left, as 9 < 40 / 4.
void TGVHashedList::Compact()
{
    std::vector<Slot> kept;
    kept.reserve(static_cast<size_t>(live_));
    for (Slot& s : slots_)
        if (!s.deleted)
            kept.push_back(std::move(s));
    slots_ = std::move(kept);
    free_.clear();
    index_.clear();
    for (size_t i = 0; i < slots_.size(); ++i)
        index_.emplace(GVFoldKey(slots_[i].key), static_cast<int>(i));
}

void TGVHashedStringList::Add(std::string_view key, std::string_view value)
{
    if (Slot* s = Insert(key))
        s->text = std::string(value);
}

void TGVHashedIntegerList::Add(std::string_view key, int32_t value)
{
    if (Slot* s = Insert(key))
        s->integer = value;
}

void TGVHashedObjectList::Add(std::string_view key, void* object)
{
    if (Slot* s = Insert(key))
        s->object = object;
}

// Null means either that the key is absent or that a null object was stored under it; Exists tells
// which.
void* TGVHashedObjectList::FindObject(std::string_view key) const
{
    const int slot = IndexOf(key);
    return slot < 0 ? nullptr : LiveSlot(slot).object;
}
