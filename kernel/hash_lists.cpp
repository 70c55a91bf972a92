/*
 * Implements two keyed lists that share one hash, whose low 8 bits choose a bucket.
 * TGIS_HashStringList keeps its entries in one vector in the order added and indexes them by
 * bucket once there are more than 24; TGIS_HashList puts its entries straight into 256 buckets.
 * Both visit buckets in ascending order and, within a bucket, the last added first. While ForEach
 * runs, a lock flag makes Add, Delete and Clear raise EAssertionFailed, since they would move the
 * entries being walked.
 */
#include "kernel/hash_lists.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text.h"
#include "platform/errors.h"

namespace {

// A power of two lets BucketOf mask instead of divide, and the numbers 0 to 255 fit the
// std::uint8_t the string list casts them to.
constexpr std::size_t kBucketCount = 256; // 2^8, fixed for the map's life

const std::array<std::uint32_t, 256>& CrcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // One step per bit of the index: 128 is shifted seven times down to 1, and the eighth
            // step turns it into 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The buckets come with the first entry, so that an empty map costs no
// 256 bucket vectors.
template <typename Buckets>
void AllocateBuckets(Buckets& buckets)
{
    if (buckets.empty())
        buckets.resize(kBucketCount);
}

std::size_t BucketOf(const std::string& text) { return GisHashKey(text) & (kBucketCount - 1); }

// Restores the previous lock state also when the callback throws.
class LockGuard {
public:
    explicit LockGuard(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    // In a nested ForEach the previous state is already locked, so only the outermost guard
    // unlocks.
    ~LockGuard() { flag_ = previous_; }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace

std::uint32_t GisHashKey(const std::string& text)
{
    const auto& table = CrcTable();
    // Starts at 0 and is not inverted at the end, so the results are not the usual CRC-32
    // checksums.
    std::uint32_t h = 0;
    for (unsigned char c : text)
        h = table[(c ^ h) & 0xFF] ^ (h >> 8);
    return h;
}

// ---- TGIS_HashStringList --------------------------------------------------

TGIS_HashStringList::TGIS_HashStringList() = default;

TGIS_HashStringList::~TGIS_HashStringList() = default;

namespace {
// Up to this many entries a scan of the list is quicker than an index.
constexpr std::size_t kIndexedFrom = 24;
} // namespace

void TGIS_HashStringList::CheckUnlocked() const
{
    if (locked_)
        throw EAssertionFailed("List is locked");
}

// Entries store the form folded when they were added, so CaseSensitive has to be settled before
// the first Add: abc stored as ABC is not found by a later case-sensitive search for abc.
std::string TGIS_HashStringList::Fold(const std::string& key) const { return CaseSensitive ? key : Utf8Upper(key); }

void TGIS_HashStringList::RebuildIndex()
{
    index_.clear();
    // An empty index_ tells Lookup to scan entries_ instead.
    if (entries_.size() <= kIndexedFrom)
        return;
    index_.resize(kBucketCount);
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
        index_[entries_[i].bucket].push_back(i);
}

TGIS_HashStringList::Entry* TGIS_HashStringList::Lookup(const std::string& folded)
{
    return const_cast<Entry*>(std::as_const(*this).Lookup(folded));
}

// Expects text that went through Fold. The pointer returned is good only until entries_ changes.
const TGIS_HashStringList::Entry* TGIS_HashStringList::Lookup(const std::string& folded) const
{
    const auto bucket = static_cast<std::uint8_t>(BucketOf(folded));
    if (!index_.empty()) {
        for (std::uint32_t i : index_[bucket])
            if (entries_[i].folded == folded)
                return &entries_[i];
        return nullptr;
    }
    // Comparing the bucket number first spares most string comparisons.
    for (const Entry& e : entries_)
        if (e.bucket == bucket && e.folded == folded)
            return &e;
    return nullptr;
}

void TGIS_HashStringList::Add(const std::string& key, const std::string& value)
{
    CheckUnlocked();
    std::string folded = Fold(key);
    if (Entry* e = Lookup(folded)) {
        // A known key keeps its place and its first spelling; only the value changes.
        e->value = value;
        return;
    }
    // Computed before folded is moved into the entry.
    const auto bucket = static_cast<std::uint8_t>(BucketOf(folded));
    entries_.push_back(Entry{key, std::move(folded), value, bucket});
    // An existing index just gets the new position; the 25th entry creates the index for all of
    // them.
    if (!index_.empty())
        index_[bucket].push_back(static_cast<std::uint32_t>(entries_.size() - 1));
    else if (entries_.size() > kIndexedFrom)
        RebuildIndex();
}

// Ignores an unknown key and does not check the lock, as no entry is added or moved.
void TGIS_HashStringList::SetValue(const std::string& key, const std::string& value)
{
    if (Entry* e = Lookup(Fold(key)))
        e->value = value;
}

bool TGIS_HashStringList::Find(const std::string& key, std::string& value) const
{
    if (const Entry* e = Lookup(Fold(key))) {
        value = e->value;
        return true;
    }
    value.clear();
    return false;
}

std::string TGIS_HashStringList::Delete(const std::string& key)
{
    CheckUnlocked();
    Entry* e = Lookup(Fold(key));
    if (!e)
        return {};
    // Taken out before erase, which invalidates e.
    std::string value = std::move(e->value);
    entries_.erase(entries_.begin() + (e - entries_.data()));
    // Later entries moved down by one, so their indexed positions are stale. Going from 25 to 24
    // entries drops the index.
    RebuildIndex();
    return value;
}

void TGIS_HashStringList::Clear()
{
    CheckUnlocked();
    entries_.clear();
    entries_.shrink_to_fit();
    index_.clear();
}

bool TGIS_HashStringList::ForEach(const ForEachCallback& callback)
{
    LockGuard guard(locked_);
    // Buckets in index order, within a bucket the last added first.
    std::vector<std::uint32_t> order(entries_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Entries 0, 1, 2 in buckets 7, 3, 7 are visited as 1, 2, 0.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto ba = entries_[a].bucket, bb = entries_[b].bucket;
        return ba != bb ? ba < bb : a > b;
    });
    bool cont = true;
    for (std::uint32_t i : order) {
        callback(entries_[i].key, entries_[i].value, cont);
        if (!cont)
            return false;
    }
    return cont;
}

// ---- TGIS_HashList --------------------------------------------------------

TGIS_HashList::TGIS_HashList() = default;

TGIS_HashList::~TGIS_HashList() = default;

void TGIS_HashList::CheckUnlocked() const
{
    if (locked_)
        throw EAssertionFailed("List is locked");
}

// Sets *bucket even when nothing is found or no buckets exist yet, so that Add need not hash
// again.
const TGIS_HashList::Entry* TGIS_HashList::Lookup(const std::string& text, std::size_t* bucket) const
{
    std::size_t b = BucketOf(text);
    if (bucket)
        *bucket = b;
    if (buckets_.empty())
        return nullptr;
    for (const Entry& e : buckets_[b])
        if (e.text == text)
            return &e;
    return nullptr;
}

void TGIS_HashList::Add(const Variant& key, TObject* object)
{
    CheckUnlocked();
    std::string text = VarToStr(key);
    std::size_t b = 0;
    // Unlike the string list, a duplicate is refused, before anything is changed. Keys count as
    // equal when their VarToStr texts are.
    if (Lookup(text, &b))
        throw EAbort();
    AllocateBuckets(buckets_);
    buckets_[b].push_back(Entry{key, std::move(text), object});
    ++count_;
}

// Null can mean a missing key or a stored null; Find tells the two apart.
TObject* TGIS_HashList::Get(const Variant& key) const
{
    const Entry* e = Lookup(VarToStr(key), nullptr);
    return e ? e->object : nullptr;
}

bool TGIS_HashList::Find(const Variant& key, TObject*& object) const
{
    const Entry* e = Lookup(VarToStr(key), nullptr);
    object = e ? e->object : nullptr;
    return e != nullptr;
}

TObject* TGIS_HashList::Delete(const Variant& key)
{
    CheckUnlocked();
    if (buckets_.empty())
        return nullptr;
    std::string text = VarToStr(key);
    auto& bucket = buckets_[BucketOf(text)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->text == text) {
            // The list does not destroy the object; it is handed back to the caller.
            TObject* object = it->object;
            bucket.erase(it);
            --count_;
            return object;
        }
    }
    return nullptr;
}

void TGIS_HashList::Clear()
{
    CheckUnlocked();
    // The 256 bucket vectors stay, empty, and the objects are not destroyed.
    for (auto& bucket : buckets_) {
        bucket.clear();
        bucket.shrink_to_fit();
    }
    count_ = 0;
}

// Returns False as soon as the callback clears cont, even at the last entry, and True for an empty
// list.
bool TGIS_HashList::ForEach(const ForEachCallback& callback)
{
    LockGuard guard(locked_);
    bool cont = true;
    for (const auto& bucket : buckets_) {
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            callback(it->key, it->object, cont);
            if (!cont)
                return false;
        }
    }
    return cont;
}
