/*
 * Keeps catalogue objects that have a code and a name, and finds them by either. The list owns the
 * objects; a hash index beside it answers lookups through raw pointers, while Items serves a
 * sorted view that is rebuilt only when needed. The kind of the last lookup decides that view's
 * order, and Add returns it to insertion order. The free functions below assign codes, normalise
 * and compare names, invert 3×3 matrices and fill codes into text.
 */
#include "crs/cs_abstract.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/errors.h"

TGIS_CSAbstract::TGIS_CSAbstract(int code, std::string name) : Code(code), Name(std::move(name)) {}

std::string TGIS_CSAbstract::GetDescription() const
{
    std::string text = Name;
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Folds ASCII letters only, regardless of locale; other bytes, such as those of UTF-8 sequences,
// pass unchanged. It must agree with FoldAscii, since KeyEquals compares its stored output with
// bytes folded there.
std::string CSFoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

namespace {
inline unsigned char FoldAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}
} // namespace

namespace {
// Hashes the folded bytes, so spellings that differ only in ASCII case get the same hash.
std::uint64_t NameHash(std::string_view name)
{
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : name) {
        h ^= FoldAscii(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::uint64_t CodeHash(int code)
{
    // Going through 32 unsigned bits keeps a negative code from being sign-extended. The
    // multiplier carries differences between nearby codes into the top bits, which Home uses.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) * 0x9E3779B97F4A7C15ull;
}

// The slot a hash starts probing at: its top bits, which mix best.
std::size_t Home(std::uint64_t hash, std::size_t capacity)
{
    // The capacity must be a power of two above 1: 16 slots give a shift of 60 and a result of 0
    // to 15, while 1 would shift by 64, which is undefined.
    return static_cast<std::size_t>(hash >> (64 - std::countr_zero(capacity)));
}
} // namespace

// The stored key is already folded, so only the argument is folded here.
bool TGIS_CSLookupIndex::KeyEquals(const NameSlot& slot, std::string_view name) const
{
    if (slot.length != name.size())
        return false;
    const char* key = keys_.data() + slot.offset;
    for (size_t i = 0; i < name.size(); ++i)
        if (FoldAscii(name[i]) != static_cast<unsigned char>(key[i]))
            return false;
    return true;
}

void TGIS_CSLookupIndex::Add(int code, std::string_view name, TGIS_CSAbstract* object)
{
    // Keeps both tables at most half full, so every probe loop meets an empty slot and ends. With
    // 16 slots the ninth Add sees 18 > 16 and grows to 32. count_ also counts duplicates, so it
    // can only overestimate the load.
    if (2 * (count_ + 1) > codes_.size())
        Grow();
    ++count_;
    const std::size_t mask = codes_.size() - 1;
    for (std::size_t i = Home(CodeHash(code), codes_.size());; i = (i + 1) & mask) {
        CodeSlot& slot = codes_[i];
        // A null object marks a free slot, so the object passed in must not be null.
        if (!slot.object) {
            slot = {code, object};
            break;
        }
        // The first object added under a code keeps it. The name is still entered below, so a
        // later object with the same code can be found by name.
        if (slot.code == code)
            break;
    }
    const std::uint64_t hash = NameHash(name);
    for (std::size_t i = Home(hash, names_.size());; i = (i + 1) & mask) {
        NameSlot& slot = names_[i];
        if (!slot.object) {
            // The offset is read before the name is appended, so it points at where the name will
            // start. An offset stays valid when keys_ reallocates; a pointer would not.
            slot = {hash, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(name.size()), object};
            keys_ += CSFoldName(name);
            break;
        }
        if (slot.hash == hash && KeyEquals(slot, name))
            break;
    }
}

void TGIS_CSLookupIndex::Grow()
{
    std::vector<CodeSlot> codes(std::max<std::size_t>(16, 2 * codes_.size()));
    std::vector<NameSlot> names(codes.size());
    const std::size_t mask = codes.size() - 1;
    // Slots must be placed anew because Home depends on the capacity. Keys within a table are
    // already distinct, so finding a free slot is enough.
    for (const CodeSlot& slot : codes_) {
        if (!slot.object)
            continue;
        std::size_t i = Home(CodeHash(slot.code), codes.size());
        while (codes[i].object)
            i = (i + 1) & mask;
        codes[i] = slot;
    }
    for (const NameSlot& slot : names_) {
        if (!slot.object)
            continue;
        std::size_t i = Home(slot.hash, names.size());
        while (names[i].object)
            i = (i + 1) & mask;
        names[i] = slot;
    }
    codes_ = std::move(codes);
    names_ = std::move(names);
}

TGIS_CSAbstract* TGIS_CSLookupIndex::FindByCode(int code) const
{
    // Before the first Add there are no slots, and the mask would wrap round to the largest
    // size_t.
    if (codes_.empty())
        return nullptr;
    const std::size_t mask = codes_.size() - 1;
    for (std::size_t i = Home(CodeHash(code), codes_.size());; i = (i + 1) & mask) {
        const CodeSlot& slot = codes_[i];
        // One return serves both ends: a free slot yields its null object, a match its own. This
        // relies on entries never being removed singly, as a gap would cut a probe chain short.
        if (!slot.object || slot.code == code)
            return slot.object;
    }
}

TGIS_CSAbstract* TGIS_CSLookupIndex::FindByName(std::string_view name) const
{
    if (names_.empty())
        return nullptr;
    const std::uint64_t hash = NameHash(name);
    const std::size_t mask = names_.size() - 1;
    for (std::size_t i = Home(hash, names_.size());; i = (i + 1) & mask) {
        const NameSlot& slot = names_[i];
        if (!slot.object || (slot.hash == hash && KeyEquals(slot, name)))
            return slot.object;
    }
}

void TGIS_CSLookupIndex::Clear()
{
    codes_.clear();
    names_.clear();
    keys_.clear();
    count_ = 0;
}

// Orders by folded bytes, with a prefix before the longer name. Folding to upper case puts '_'
// after the letters, so "WGSA" comes before "wgs_84".
bool CSNameLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u;
        };
        const unsigned x = fold(a[i]);
        const unsigned y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void TGIS_CSAbstractList::Add(std::unique_ptr<TGIS_CSAbstract> object)
{
    // Taken before the move, which leaves object null.
    TGIS_CSAbstract* raw = object.get();
    items_.push_back(std::move(object));
    index_.Add(raw->Code, raw->Name, raw);
    SetState(TGIS_CSSortState::Unsorted);
    // Needed besides SetState, which does nothing if the list is already unsorted and would leave
    // the new object out of the view.
    orderValid_ = false;
}

TGIS_CSAbstract* TGIS_CSAbstractList::FindByCode(int code)
{
    // The index needs no sorting; this only makes the following Items calls run in code order.
    SetState(TGIS_CSSortState::ByCode);
    return index_.FindByCode(code);
}

TGIS_CSAbstract* TGIS_CSAbstractList::FindByName(std::string_view name)
{
    SetState(TGIS_CSSortState::ByName);
    return index_.FindByName(name);
}

void TGIS_CSAbstractList::SetState(TGIS_CSSortState state)
{
    // Repeated lookups of the same kind keep the sorted view.
    if (state_ != state) {
        state_ = state;
        orderValid_ = false;
    }
}

// An index is a position in the current order, so a lookup of another kind between two calls can
// change which object it names.
TGIS_CSAbstract* TGIS_CSAbstractList::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EAssertionFailed("List index out of bounds (" + std::to_string(index) + ")");
    if (!orderValid_) {
        order_.clear();
        order_.reserve(items_.size());
        for (const auto& item : items_)
            order_.push_back(item.get());
        // Stable, so that of equal keys the one added first comes first, as
        // the lookups return it.
        if (state_ == TGIS_CSSortState::ByCode)
            std::stable_sort(order_.begin(), order_.end(),
                             [](const TGIS_CSAbstract* a, const TGIS_CSAbstract* b) { return a->Code < b->Code; });
        else if (state_ == TGIS_CSSortState::ByName)
            std::stable_sort(order_.begin(), order_.end(), [](const TGIS_CSAbstract* a, const TGIS_CSAbstract* b) {
                return CSNameLess(a->Name, b->Name);
            });
        orderValid_ = true;
    }
    return order_[static_cast<size_t>(index)];
}

void TGIS_CSAbstractList::Clear()
{
    // The index and the view point into the items, so all three are emptied together. The sort
    // state stays as it was.
    items_.clear();
    index_.Clear();
    order_.clear();
    orderValid_ = false;
}

namespace {
int g_codeCounter = 7000000;
}

// Zero asks for a fresh code, the first being 7000001. After a reset the same codes are handed out
// again.
int CSAssignCode(int code) { return code != 0 ? code : ++g_codeCounter; }

void CSResetCodeCounter() { g_codeCounter = 7000000; }

// Turns each run of other characters into one underscore and drops one at the end: "NAD 27 (Ohio)"
// becomes "NAD_27_Ohio". Underscores already in the text are kept, even doubled.
std::string CSNormalizeName(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (word)
            result += c;
        else if (result.empty() || result.back() != '_')
            result += '_';
    }
    if (!result.empty() && result.back() == '_')
        result.pop_back();
    return result;
}

bool CSInvertMatrix(const long double (&in)[3][3], long double (&out)[3][3])
{
    long double cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cyclic indices give each cofactor its sign, so no alternating factor is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = in[r1][c1] * in[r2][c2] - in[r1][c2] * in[r2][c1];
        }
    const long double det = in[0][0] * cof[0][0] + in[0][1] * cof[0][1] + in[0][2] * cof[0][2];
    // Only an exact zero is refused, leaving out untouched; a nearly singular matrix is still
    // inverted, with large entries.
    if (det == 0)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = cof[c][r] / det; // the adjugate is the transposed cofactors
    return true;
}

std::string CSFormatCodes(std::string_view text, std::initializer_list<int> codes)
{
    std::string out;
    auto next = codes.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // Once the codes run out, a remaining %d is copied as it is: "%d to %d" with only 4326
        // gives "4326 to %d". Surplus codes are ignored.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != codes.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
