/*
 * Holds model items in an owning, ordered list and copies model objects property by property.
 * Insert sets an item's back pointer and Extract clears it, so pointer and list agree between
 * calls; while an item is being constructed the pointer may already be set although the list does
 * not hold it yet. Separately, item constructors and destructors maintain a table of living items
 * by number. KopiujWlasciwosci walks the class descriptions and rebuilds collections through Add
 * and AddItem.
 */
#include "model/base/object_collection.h"

#include "model/base/string_list.h"

#include <unordered_map>

GEVRA_PUBLISH(TObjectCollection, TPersistent, "TObjectCollection", p) {}
GEVRA_PUBLISH(TObjectCollectionItem, TPersistent, "TObjectCollectionItem", p) {}
GEVRA_PUBLISH(TObjectObserveCollectionItem, TObjectCollectionItem, "TObjectObserveCollectionItem", p) {}

TObjectCollection::TObjectCollection(const TClassInfo& itemClass, TPersistent* owner)
    : itemClass_(&itemClass), owner_(owner)
{
}

TObjectCollection::~TObjectCollection() = default;

TObjectCollectionItem* TObjectCollection::Add() { return AddItem(*itemClass_); }

TObjectCollectionItem* TObjectCollection::AddItem(const TClassInfo& itemClass)
{
    std::unique_ptr<TPersistent> created = itemClass.Create(this);
    auto* item = dynamic_cast<TObjectCollectionItem*>(created.get());
    if (!item)
        throw EPropertyError(itemClass.Name + " is not a collection item class");
    // Ownership passes from the base-class pointer to one of the item type. Until the cast has
    // succeeded, created still owns the object and frees it when the exception leaves.
    created.release();
    return Insert(std::unique_ptr<TObjectCollectionItem>(item));
}

TObjectCollectionItem* TObjectCollection::Insert(std::unique_ptr<TObjectCollectionItem> item)
{
    // An item that was free-standing or extracted from another collection has no valid back
    // pointer yet, so it is set here for every way in.
    item->collection_ = this;
    items_.push_back(std::move(item));
    return items_.back().get();
}

TObjectCollectionItem* TObjectCollection::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EPropertyError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)].get();
}

std::unique_ptr<TObjectCollectionItem> TObjectCollection::Extract(int index)
{
    // Called for its bounds check alone: a bad index throws before anything is moved.
    GetItem(index);
    // The pointer is moved out before the erase, which would otherwise destroy the item along with
    // its slot.
    std::unique_ptr<TObjectCollectionItem> item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    item->collection_ = nullptr;
    return item;
}

// The returned pointer is dropped, which destroys the item after it has left the list and lost its
// back pointer.
void TObjectCollection::Delete(int index) { Extract(index); }

void TObjectCollection::Clear()
{
    // Items may look at their collection while they are destroyed: free them
    // one by one from the end, each already out of the list.
    while (!items_.empty()) {
        std::unique_ptr<TObjectCollectionItem> item = std::move(items_.back());
        items_.pop_back();
        item.reset();
    }
}

int TObjectCollection::IndexOf(const TObjectCollectionItem* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The items alive, by identifier. The model lives on the GUI thread only.
std::unordered_map<std::uint64_t, TObjectCollectionItem*>& ZyweElementy()
{
    // Built on first use, so the table is ready even for an item constructed during static
    // initialisation.
    static std::unordered_map<std::uint64_t, TObjectCollectionItem*> elementy;
    return elementy;
}

std::uint64_t g_ostatniIdentyfikator = 0;

} // namespace

// Numbers start at 1 because the counter is raised before it is read, so 0 finds no item.
TObjectCollectionItem::TObjectCollectionItem(TObjectCollection* collection)
    : collection_(collection), identyfikator_(++g_ostatniIdentyfikator)
{
    ZyweElementy().emplace(identyfikator_, this);
}

TObjectCollectionItem::~TObjectCollectionItem() { ZyweElementy().erase(identyfikator_); }

TObjectCollectionItem* TObjectCollectionItem::ZIdentyfikatora(std::uint64_t identyfikator)
{
    const auto it = ZyweElementy().find(identyfikator);
    return it == ZyweElementy().end() ? nullptr : it->second;
}

void TObjectCollectionItem::SetCollection(TObjectCollection* collection)
{
    if (collection == collection_)
        return;
    if (!collection_ || !collection)
        throw EPropertyError("A collection item can only move between collections");
    // The item is the same object afterwards, with its identifier and address unchanged; only its
    // owner, back pointer and position differ.
    collection->Insert(collection_->Extract(GetIndex()));
}

int TObjectCollectionItem::GetIndex() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TObjectCollectionItem::SetIndex(int index)
{
    if (!collection_)
        return;
    const int current = GetIndex();
    // Raises the index error before the list is touched; past this point the slot of the item is
    // emptied and must be refilled.
    collection_->GetItem(index);
    if (index == current)
        return;
    auto& items = collection_->items_;
    std::unique_ptr<TObjectCollectionItem> self = std::move(items[static_cast<size_t>(current)]);
    items.erase(items.begin() + current);
    // The index counts in the list after the removal, so it is the final position. Moving A from 0
    // to 2 in A B C D leaves B C D, then gives B C A D.
    items.insert(items.begin() + index, std::move(self));
}

namespace {

// The field kinds whose items a copied collection re-creates by kind, the
// derived kinds before their base.
constexpr const char* kCopiedItemKinds[] = {
    "TPoleKalkulowalneCollectionItem",     "TPoleWgladoweCollectionItem",     "TPoleZaleznePrzestrzennieCollectionItem",
    "TPolePlikZrodlaDanychCollectionItem", "TPoleZrodlaDanychCollectionItem",
};

// A property of the same name but another kind counts as missing, since the copy picks the
// target's accessor by the source's kind.
const TPropInfo& TargetProperty(const TPersistent& target, const TPropInfo& sp)
{
    const TPropInfo* tp = target.ClassInfo().FindProperty(sp.Name);
    if (!tp || tp->Kind != sp.Kind)
        throw EPropertyError("Property " + sp.Name + " does not exist");
    return *tp;
}

void RequireSetter(const TPropInfo& tp)
{
    if (!tp.HasSetter())
        throw EPropertyError("Property " + tp.Name + " is read-only");
}

} // namespace

// Works in three steps: the published properties, then the items if the source is a collection,
// then the text if it is a string list. The source's property list drives the walk, so extra
// properties of the target keep their values. A null on either side makes the call do nothing.
void KopiujWlasciwosci(const TPersistent* source, TPersistent* target)
{
    if (!source || !target)
        return;
    for (const TPropInfo* sp : source->ClassInfo().Properties) {
        if (sp->Kind == tkMethod)
            continue;
        const TPropInfo& tp = TargetProperty(*target, *sp);
        switch (sp->Kind) {
        case tkClass: {
            TPersistent* so = sp->GetObject(*source);
            TPersistent* to = tp.GetObject(*target);
            // Sub-objects are filled in place and the reference itself is not replaced, so no
            // setter is required. If either side has none, the target keeps what it had.
            if (so && to)
                KopiujWlasciwosci(so, to);
            break;
        }
        case tkFloat:
            RequireSetter(tp);
            tp.SetFloat(*target, sp->GetFloat(*source));
            break;
        case tkString:
        case tkWString:
            RequireSetter(tp);
            tp.SetStr(*target, sp->GetStr(*source));
            break;
        case tkVariant:
            RequireSetter(tp);
            tp.SetVariant(*target, sp->GetVariant(*source));
            break;
        default:
            // Integers, characters, enumerations, sets and 64-bit integers all travel as an
            // int64_t; for an enumeration the target's setter also checks the range.
            RequireSetter(tp);
            tp.SetOrd(*target, sp->GetOrd(*source));
            break;
        }
    }

    if (const auto* sc = dynamic_cast<const TObjectCollection*>(source)) {
        auto* tc = dynamic_cast<TObjectCollection*>(target);
        if (!tc)
            throw EPropertyError("Cannot assign a " + source->ClassName() + " to a " + target->ClassName());
        tc->Clear();
        for (int i = 0; i < sc->Count(); ++i) {
            const TClassInfo& kind = sc->GetItem(i)->ClassInfo();
            const TClassInfo* chosen = nullptr;
            for (const char* name : kCopiedItemKinds)
                if (kind.InheritsFrom(name)) {
                    chosen = FindClass(name);
                    break;
                }
            // An item matching no listed kind, or one whose listed class is not registered,
            // becomes an item of the target's own item class.
            if (chosen)
                tc->AddItem(*chosen);
            else
                tc->Add();
        }
        // A second pass, so all the new items exist, at their final positions, before the first
        // one is filled.
        for (int i = 0; i < sc->Count(); ++i)
            KopiujWlasciwosci(sc->GetItem(i), tc->GetItem(i));
    }

    if (const auto* ss = dynamic_cast<const TStringList*>(source)) {
        auto* ts = dynamic_cast<TStringList*>(target);
        if (!ts)
            throw EPropertyError("Cannot assign a " + source->ClassName() + " to a " + target->ClassName());
        ts->SetText(ss->GetText());
    }
}
