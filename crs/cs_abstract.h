#pragma once
// The base object and base list of the coordinate reference system
// catalogue: EPSG-coded objects with WKT-style names, kept in lists that are
// searched by code or by name.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

class TGIS_CSAbstract {
public:
    TGIS_CSAbstract(int code, std::string name);
    virtual ~TGIS_CSAbstract() = default;
    TGIS_CSAbstract(const TGIS_CSAbstract&) = delete;
    TGIS_CSAbstract& operator=(const TGIS_CSAbstract&) = delete;

    // The name with every "_" turned into a blank.
    virtual std::string GetDescription() const;

    int Code = 0;
    std::string Name;
};

enum class TGIS_CSSortState { Unsorted, ByCode, ByName };

// The list's indexes by code and by name: open addressing with linear
// probing in power-of-two tables at most half full, each slot holding its
// key (for a name, its hash and where its folded bytes lie in one buffer).
// A lookup by code reads one slot, by name one slot and the key's bytes.
// std::unordered_map, used before, read a bucket, a node, the node's key
// and, to find the end of a bucket, rehashed the next node's name: 35 ns a
// lookup on the 355 datums and 494 ns on 100000 objects (bench/crs_utm).
// Where keys are equal, the one added first stays.
class TGIS_CSLookupIndex {
public:
    void Add(int code, std::string_view name, TGIS_CSAbstract* object);
    TGIS_CSAbstract* FindByCode(int code) const;
    // Names compare with the ASCII letters folded, every other byte as is.
    TGIS_CSAbstract* FindByName(std::string_view name) const;
    void Clear();

private:
    struct CodeSlot {
        int code = 0;
        TGIS_CSAbstract* object = nullptr; // null: empty
    };
    struct NameSlot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0, length = 0; // of the folded name in keys_
        TGIS_CSAbstract* object = nullptr;    // null: empty
    };
    void Grow();
    bool KeyEquals(const NameSlot& slot, std::string_view name) const;

    std::vector<CodeSlot> codes_;
    std::vector<NameSlot> names_;
    std::string keys_; // the folded names one after another
    std::size_t count_ = 0;
};

// Owns its objects. Lookups take constant time through the index kept up to
// date by Add and Clear; the order that Items shows is the one the last
// lookup sorted by (insertion order before any), materialised only when
// Items reads it.
//
// Where two objects share a code, or names that compare equal, a lookup
// returns the one added first.
class TGIS_CSAbstractList {
public:
    TGIS_CSAbstractList() = default;
    virtual ~TGIS_CSAbstractList() = default;
    TGIS_CSAbstractList(const TGIS_CSAbstractList&) = delete;
    TGIS_CSAbstractList& operator=(const TGIS_CSAbstractList&) = delete;

    virtual void Add(std::unique_ptr<TGIS_CSAbstract> object);
    virtual TGIS_CSAbstract* FindByCode(int code);
    // Names compare with the ASCII letters folded, every other byte as is.
    virtual TGIS_CSAbstract* FindByName(std::string_view name);
    // Clears the list and adds the rows of its built-in table in order.
    virtual void Init() = 0;

    // The object at that position of the current order; EAssertionFailed
    // ("List index out of bounds") outside 0 .. Count - 1.
    TGIS_CSAbstract* Items(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();
    TGIS_CSSortState SortState() const { return state_; }

private:
    void SetState(TGIS_CSSortState state);

    std::vector<std::unique_ptr<TGIS_CSAbstract>> items_; // insertion order
    TGIS_CSLookupIndex index_;
    TGIS_CSSortState state_ = TGIS_CSSortState::Unsorted;
    std::vector<TGIS_CSAbstract*> order_; // valid while orderValid_
    bool orderValid_ = false;
};

// The name folded the way lookups compare it: "a" to "z" upper-cased, every
// other byte unchanged.
std::string CSFoldName(std::string_view name);
// Byte order of the folded names; a prefix sorts first.
bool CSNameLess(std::string_view a, std::string_view b);

// 0 gives the next automatic code (7000001 first after a reset); any other
// code is returned unchanged. One counter serves the whole catalogue.
int CSAssignCode(int code);
void CSResetCodeCounter();

// Letters, digits and "_" are kept; every run of other characters becomes
// one "_" (unless one ends the result already); one trailing "_" goes.
std::string CSNormalizeName(std::string_view text);

// The inverse of a 3 × 3 matrix by cofactors over the determinant; false
// (and `out` untouched) when the determinant is 0.
bool CSInvertMatrix(const long double (&in)[3][3], long double (&out)[3][3]);

// "%d" directives of a message text filled with the codes in order.
std::string CSFormatCodes(std::string_view text, std::initializer_list<int> codes);

// The family's "find or add" skeleton: find by name, compare the defining
// fields, otherwise add a numbered or scanned-for or new object. `find`
// looks a name up (with the list's name variants), `matches` compares an
// object's defining fields, `add`(code, name) adds one through the typed Add.
template <class T, class List, class Find, class Matches, class AddFn>
T* CSFindOrAdd(List& list, int code, std::string_view name, bool numbered, Find find, Matches matches, AddFn add)
{
    const std::string n = CSNormalizeName(name);
    if (T* e = find(n)) {
        if (!numbered || matches(*e))
            return e;
        for (int i = 1; i <= 9999; ++i) {
            const std::string v = n + "_" + std::to_string(i);
            if (!list.ByName(v)) {
                add(0, v);
                return list.ByName(v);
            }
        }
        // Every numbered name is taken: none of them is known to match.
        throw EAssertionFailed("Assertion failure");
    }
    for (int i = 0; i < list.Count(); ++i) {
        T* item = static_cast<T*>(list.Items(i));
        if (matches(*item))
            return item;
    }
    add(list.ByCode(code) ? 0 : code, n);
    T* added = list.ByName(n);
    if (!added)
        throw EAssertionFailed("Assertion failure");
    return added;
}
