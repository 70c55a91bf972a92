#pragma once
// The owned, ordered collections of the report model and their items, and
// the deep copy of model objects through their published properties.
#include "model/base/published_properties.h"

#include <cstdint>
#include <memory>
#include <vector>

class TObjectCollectionItem;

class TObjectCollection : public TPersistent {
    GEVRA_PERSISTENT(TObjectCollection)
public:
    // owner: the object that several model collections answer as their
    // owner (the report for its layers, for example); none by default.
    explicit TObjectCollection(const TClassInfo& itemClass, TPersistent* owner = nullptr);
    ~TObjectCollection() override;
    TObjectCollection(const TObjectCollection&) = delete;
    TObjectCollection& operator=(const TObjectCollection&) = delete;

    const TClassInfo& ItemClass() const { return *itemClass_; }
    TPersistent* GetOwner() const override { return owner_; }

    // A new item of the item class at the end.
    TObjectCollectionItem* Add();
    // A new item of the given class (the item class or one derived from it)
    // at the end: the virtual constructor with this collection.
    TObjectCollectionItem* AddItem(const TClassInfo& itemClass);
    // Takes over a free-standing item and appends it.
    TObjectCollectionItem* Insert(std::unique_ptr<TObjectCollectionItem> item);
    int Count() const { return static_cast<int>(items_.size()); }
    TObjectCollectionItem* GetItem(int index) const;
    template <class T>
    T* Item(int index) const
    {
        return static_cast<T*>(GetItem(index));
    }
    void Delete(int index);
    void Clear();
    int IndexOf(const TObjectCollectionItem* item) const;

private:
    friend class TObjectCollectionItem;
    std::unique_ptr<TObjectCollectionItem> Extract(int index);

    const TClassInfo* itemClass_;
    TPersistent* owner_;
    std::vector<std::unique_ptr<TObjectCollectionItem>> items_;
};

class TObjectCollectionItem : public TPersistent {
    GEVRA_PERSISTENT(TObjectCollectionItem)
public:
    // The item learns its collection at once, so a constructor can reach the
    // collection's owner; the collection takes the item over when the
    // constructor has finished (TObjectCollection::AddItem, TClassInfo::Create
    // with Insert). With none it is a free-standing item.
    explicit TObjectCollectionItem(TObjectCollection* collection = nullptr);
    ~TObjectCollectionItem() override;
    TObjectCollectionItem(const TObjectCollectionItem&) = delete;
    TObjectCollectionItem& operator=(const TObjectCollectionItem&) = delete;

    TObjectCollection* GetCollection() const { return collection_; }
    // Moves the item from its collection to the end of another one. The
    // item must be in a collection; a free-standing item joins one through
    // TObjectCollection::Insert.
    void SetCollection(TObjectCollection* collection);
    // The position in the collection; -1 for a free-standing item.
    int GetIndex() const;
    // Moves the item to that position, the others closing up; a position
    // outside the collection raises the collection's index error and moves
    // nothing.
    void SetIndex(int index);

    // A number no other item of this run has had. Windows keep it in place
    // of the item's address and find the item again through ZIdentyfikatora,
    // which answers none once the item is gone, so a view never reaches a
    // freed item nor one that happens to take a freed item's address.
    std::uint64_t Identyfikator() const { return identyfikator_; }
    static TObjectCollectionItem* ZIdentyfikatora(std::uint64_t identyfikator);

private:
    friend class TObjectCollection;
    TObjectCollection* collection_;
    std::uint64_t identyfikator_;
};

// An item that others watch; the watchers are referred to, not owned.
class TObjectObserveCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TObjectObserveCollectionItem)
public:
    explicit TObjectObserveCollectionItem(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection)
    {
    }
    std::vector<TPersistent*>& Obserwatorzy() { return observers_; }
    virtual void Aktualizuj() = 0;

private:
    std::vector<TPersistent*> observers_;
};

// Copies the published properties of source into target (of the same class,
// or one that has every published property of it), recursing into owned
// objects; a collection target ends with new items of the source items'
// kinds, a string list with the source's lines. Raises EPropertyError when
// the target lacks a property or cannot set it; what was copied before stays.
void KopiujWlasciwosci(const TPersistent* source, TPersistent* target);
