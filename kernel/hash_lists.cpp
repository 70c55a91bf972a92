#include "kernel/hash_lists.h"

#include <array>
#include <utility>

#include "platform/text.h"
#include "platform/errors.h"

namespace {

constexpr std::size_t kBucketCount = 256;  // 2^8, fixed for the map's life

const std::array<std::uint32_t, 256>& CrcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

std::size_t BucketOf(const std::string& text)
{
    return GisHashKey(text) & (kBucketCount - 1);
}

// Restores the previous lock state also when the callback throws.
class LockGuard {
public:
    explicit LockGuard(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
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
    std::uint32_t h = 0;
    for (unsigned char c : text)
        h = table[(c ^ h) & 0xFF] ^ (h >> 8);
    return h;
}

// ---- TGIS_HashStringList --------------------------------------------------

TGIS_HashStringList::TGIS_HashStringList() : buckets_(kBucketCount) {}

TGIS_HashStringList::~TGIS_HashStringList() = default;

void TGIS_HashStringList::CheckUnlocked() const
{
    if (locked_)
        throw EAssertionFailed("List is locked");
}

std::string TGIS_HashStringList::Fold(const std::string& key) const
{
    return CaseSensitive ? key : Utf8Upper(key);
}

TGIS_HashStringList::Entry* TGIS_HashStringList::Lookup(const std::string& folded)
{
    return const_cast<Entry*>(std::as_const(*this).Lookup(folded));
}

const TGIS_HashStringList::Entry* TGIS_HashStringList::Lookup(const std::string& folded) const
{
    for (const Entry& e : buckets_[BucketOf(folded)])
        if (e.folded == folded)
            return &e;
    return nullptr;
}

void TGIS_HashStringList::Add(const std::string& key, const std::string& value)
{
    CheckUnlocked();
    std::string folded = Fold(key);
    if (Entry* e = Lookup(folded)) {
        e->value = value;
        return;
    }
    buckets_[BucketOf(folded)].push_back(Entry{key, std::move(folded), value});
    ++count_;
}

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
    std::string folded = Fold(key);
    auto& bucket = buckets_[BucketOf(folded)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->folded == folded) {
            std::string value = std::move(it->value);
            bucket.erase(it);
            --count_;
            return value;
        }
    }
    return {};
}

void TGIS_HashStringList::Clear()
{
    CheckUnlocked();
    for (auto& bucket : buckets_) {
        bucket.clear();
        bucket.shrink_to_fit();
    }
    count_ = 0;
}

bool TGIS_HashStringList::ForEach(const ForEachCallback& callback)
{
    LockGuard guard(locked_);
    bool cont = true;
    for (const auto& bucket : buckets_) {
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            callback(it->key, it->value, cont);
            if (!cont)
                return false;
        }
    }
    return cont;
}

// ---- TGIS_HashList --------------------------------------------------------

TGIS_HashList::TGIS_HashList() : buckets_(kBucketCount) {}

TGIS_HashList::~TGIS_HashList() = default;

void TGIS_HashList::CheckUnlocked() const
{
    if (locked_)
        throw EAssertionFailed("List is locked");
}

const TGIS_HashList::Entry* TGIS_HashList::Lookup(const std::string& text, std::size_t* bucket) const
{
    std::size_t b = BucketOf(text);
    if (bucket)
        *bucket = b;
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
    if (Lookup(text, &b))
        throw EAbort();
    buckets_[b].push_back(Entry{key, std::move(text), object});
    ++count_;
}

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
    std::string text = VarToStr(key);
    auto& bucket = buckets_[BucketOf(text)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->text == text) {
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
    for (auto& bucket : buckets_) {
        bucket.clear();
        bucket.shrink_to_fit();
    }
    count_ = 0;
}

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
