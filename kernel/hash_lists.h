#pragma once
// Hashed maps of the kernel: string to string (the key lists of INI sections)
// and Variant key to object reference (the section map of an INI file).
//
// The bucket layout is kept as the original built it (256 buckets, a reflected
// CRC-32 table without final inversion, entries appended to their bucket)
// because the walking order of ForEach is observable: an INI file's
// ReadSectionValues lists keys in that order.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/variant.h"

class TGIS_HashStringList : public TObject {
public:
    // Receives each entry; clearing `cont` stops the walk.
    using ForEachCallback = std::function<void(const std::string& key, const std::string& value, bool& cont)>;

    TGIS_HashStringList();
    ~TGIS_HashStringList() override;
    TGIS_HashStringList(const TGIS_HashStringList&) = delete;
    TGIS_HashStringList& operator=(const TGIS_HashStringList&) = delete;

    // When False, keys are found without regard to case (Unicode-aware); a
    // key keeps the spelling it was first added with. Set it before adding.
    bool CaseSensitive = true;

    void Add(const std::string& key, const std::string& value);
    // Replaces the value of an existing key; a missing key stays missing.
    void SetValue(const std::string& key, const std::string& value);
    bool Find(const std::string& key, std::string& value) const;
    // Removes the key and returns its value (empty when it was absent).
    std::string Delete(const std::string& key);
    void Clear();
    // Buckets in index order, within a bucket from the last entry to the
    // first. Returns the final continue flag. The list cannot be changed
    // from inside the callback.
    bool ForEach(const ForEachCallback& callback);

    std::size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        std::string key;
        std::string folded; // the compared form of the key
        std::string value;
        std::uint8_t bucket;
    };
    std::string Fold(const std::string& key) const;
    Entry* Lookup(const std::string& folded);
    const Entry* Lookup(const std::string& folded) const;
    void CheckUnlocked() const;
    void RebuildIndex();

    // The entries in order of addition; the walking order of the buckets is
    // made from it when walked. A list of 256 bucket vectors apiece cost a
    // configuration of 100,000 small sections 600 MB and most of its save.
    std::vector<Entry> entries_;
    // Entry numbers per bucket, kept once a list outgrows a plain scan.
    std::vector<std::vector<std::uint32_t>> index_;
    bool locked_ = false;
};

// Does not own its objects: Clear, Delete and destruction never free them.
// Keys are compared as their text form, so the integer 1 and the text "1"
// are the same key.
class TGIS_HashList : public TObject {
public:
    using ForEachCallback = std::function<void(const Variant& key, TObject* object, bool& cont)>;

    TGIS_HashList();
    ~TGIS_HashList() override;
    TGIS_HashList(const TGIS_HashList&) = delete;
    TGIS_HashList& operator=(const TGIS_HashList&) = delete;

    // A key already present raises the silent abort; nothing is added.
    void Add(const Variant& key, TObject* object);
    TObject* Get(const Variant& key) const;
    bool Find(const Variant& key, TObject*& object) const;
    // Removes the key and returns its object (nullptr when it was absent).
    TObject* Delete(const Variant& key);
    void Clear();
    bool ForEach(const ForEachCallback& callback);

    std::size_t Count() const { return count_; }

private:
    struct Entry {
        Variant key;
        std::string text;
        TObject* object;
    };
    const Entry* Lookup(const std::string& text, std::size_t* bucket) const;
    void CheckUnlocked() const;

    std::vector<std::vector<Entry>> buckets_;
    std::size_t count_ = 0;
    bool locked_ = false;
};

// The hash of both maps: a reflected CRC-32 of the key's bytes without the
// final inversion. Exposed for the tests of the walking order.
std::uint32_t GisHashKey(const std::string& text);
