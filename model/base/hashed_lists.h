#pragma once
// Lists keyed by text in constant time. Keys compare without regard to case,
// Polish letters included ("ŁÓDŹ" and "łódź" are one key); the original
// spelling of the first key added is the one kept.
//
// Entries live in numbered slots. A deleted entry leaves its slot marked
// deleted until a later addition reuses it or the list compacts itself, which
// moves the remaining entries: never keep a slot number across a Delete.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TGVHashedList {
public:
    virtual ~TGVHashedList();
    TGVHashedList(const TGVHashedList&) = delete;
    TGVHashedList& operator=(const TGVHashedList&) = delete;

    void Clear();
    void Delete(std::string_view key);
    // Slots in use or marked deleted; iterate with IsDeleted.
    int GetCount() const { return static_cast<int>(slots_.size()); }
    bool IsDeleted(int slot) const;
    std::string GetKey(int slot) const;
    int IndexOf(std::string_view key) const;
    bool Exists(std::string_view key) const { return IndexOf(key) >= 0; }

protected:
    // capacity 0 leaves the container at its default size.
    explicit TGVHashedList(int capacity);

    struct Slot {
        std::string key;
        bool deleted = false;
        std::string text;
        int32_t integer = 0;
        void* object = nullptr;
    };
    // The slot for a new key, or nullptr when the key is already present
    // (the first value stays).
    Slot* Insert(std::string_view key);
    const Slot& LiveSlot(int slot) const;

private:
    void CheckSlot(int slot) const;
    void Compact();

    std::vector<Slot> slots_;
    std::unordered_map<std::string, int> index_; // folded key -> slot
    std::vector<int> free_;                      // deleted slots to reuse
    int live_ = 0;
};

class TGVHashedStringList : public TGVHashedList {
public:
    explicit TGVHashedStringList(int capacity = 0) : TGVHashedList(capacity) {}
    void Add(std::string_view key, std::string_view value);
    std::string GetValue(int slot) const { return LiveSlot(slot).text; }
};

class TGVHashedIntegerList : public TGVHashedList {
public:
    explicit TGVHashedIntegerList(int capacity = 0) : TGVHashedList(capacity) {}
    void Add(std::string_view key, int32_t value);
    int32_t GetValue(int slot) const { return LiveSlot(slot).integer; }
};

// Holds references: the list never frees the objects.
class TGVHashedObjectList : public TGVHashedList {
public:
    explicit TGVHashedObjectList(int capacity = 0) : TGVHashedList(capacity) {}
    void Add(std::string_view key, void* object);
    void* GetObject(int slot) const { return LiveSlot(slot).object; }
    void* FindObject(std::string_view key) const;
};

// The fold that the hashed lists apply to their keys (Unicode lower case of
// UTF-8 text), for callers that keep keys of their own beside a list.
std::string GVFoldKey(std::string_view key);
