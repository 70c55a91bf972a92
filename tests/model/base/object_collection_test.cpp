/*
 * Checks the published property tables, the collections that own their items, the item identifiers
 * and TStringList, using the sample classes. Class information looks up properties and creates
 * objects by class; a collection uses it to decide which items it takes. Items move between
 * collections without being copied, so the tests compare pointers as well as positions.
 */
#include "model/base/object_collection.h"

#include "sample_model.h"

#include <gtest/gtest.h>

TEST(PublishedPropertiesTest, OrderKindsAndLookup)
{
    const TClassInfo& info = TProbaPoleFormula::StaticClassInfo();
    std::vector<std::string> names;
    for (const TPropInfo* p : info.Properties)
        names.push_back(p->Name);
    // Properties of the base class come first: three from TProbaPole, then Formula from the
    // derived class.
    EXPECT_EQ(names, (std::vector<std::string>{"Nazwa", "Rodzaj", "Widoczne", "Formula"}));
    EXPECT_EQ(info.FindProperty("rodzaj")->Kind, tkEnumeration);
    EXPECT_EQ(info.FindProperty("Nope"), nullptr);
    EXPECT_TRUE(info.InheritsFrom(TObjectCollectionItem::StaticClassInfo()));
    EXPECT_TRUE(info.InheritsFrom("TProbaPole"));
    // FindClass wants the exact spelling, whereas FindProperty above accepts "rodzaj" for
    // "Rodzaj".
    EXPECT_EQ(FindClass("TProbaPoleFormula"), &info);
    EXPECT_EQ(FindClass("tprobapoleformula"), nullptr);

    TProbaRaport r;
    const TClassInfo& ri = r.ClassInfo();
    EXPECT_EQ(r.ClassName(), "TProbaRaport");
    EXPECT_FALSE(ri.FindProperty("Brak")->HasSetter());
    EXPECT_TRUE(ri.FindProperty("Nazwa")->HasSetter());
    // Enumerations reject ordinals outside their elements.
    TProbaPole pole;
    const TPropInfo* rodzaj = pole.ClassInfo().FindProperty("Rodzaj");
    // The three elements have ordinals 0 to 2. A refused ordinal must also leave the field
    // unchanged, hence the second check for rpData.
    rodzaj->SetOrd(pole, 2);
    EXPECT_EQ(pole.Rodzaj, rpData);
    EXPECT_THROW(rodzaj->SetOrd(pole, -1), EPropertyError);
    EXPECT_THROW(rodzaj->SetOrd(pole, 3), EPropertyError);
    EXPECT_EQ(pole.Rodzaj, rpData);
}

TEST(ObjectCollectionTest, AddDeleteMoveAndVirtualConstructor)
{
    TProbaRaport owner;
    TProbaPola pola(&owner);
    EXPECT_EQ(pola.GetOwner(), &owner);
    auto* a = pola.Item<TProbaPole>(pola.IndexOf(pola.Add()));
    a->Nazwa = "a";
    // Creates the class described at run time, not the collection's default one; the cast fails if
    // a plain TProbaPole was built.
    auto* b = dynamic_cast<TProbaPoleFormula*>(pola.AddItem(TProbaPoleFormula::StaticClassInfo()));
    ASSERT_NE(b, nullptr);
    b->Nazwa = "b";
    EXPECT_EQ(b->GetCollection(), &pola);
    EXPECT_EQ(b->GetIndex(), 1);
    // TProbaStyl does not derive from the item class, so it is refused before the count changes.
    EXPECT_THROW(pola.AddItem(TProbaStyl::StaticClassInfo()), EPropertyError);
    EXPECT_EQ(pola.Count(), 2);

    TProbaPola other;
    // The same object changes owner: it leaves pola, where b moves down to position 0, and becomes
    // item 0 of the other collection.
    a->SetCollection(&other);
    EXPECT_EQ(pola.Count(), 1);
    EXPECT_EQ(pola.Item<TProbaPole>(0)->Nazwa, "b");
    EXPECT_EQ(other.Item<TProbaPole>(0), a);
    EXPECT_EQ(a->GetIndex(), 0);

    // An item outside a collection has index -1 and belongs to this pointer.
    std::unique_ptr<TPersistent> free = TProbaPole::StaticClassInfo().Create();
    auto* item = static_cast<TObjectCollectionItem*>(free.get());
    EXPECT_EQ(item->GetIndex(), -1);
    // SetCollection cannot adopt a loose item; it throws and the item stays with its pointer.
    // Insert is the way in.
    EXPECT_THROW(item->SetCollection(&pola), EPropertyError);
    // Gives up ownership before the same object is wrapped again for Insert. Without this, both
    // the pointer and the collection would delete it.
    free.release();
    pola.Insert(std::unique_ptr<TObjectCollectionItem>(item));
    EXPECT_EQ(item->GetIndex(), 1);

    // Moving within the collection: the others close up; a position past
    // either end moves nothing.
    auto* c = pola.Item<TProbaPole>(pola.IndexOf(pola.Add()));
    // The order goes from b, item, c to c, b, item.
    c->SetIndex(0);
    EXPECT_EQ(c->GetIndex(), 0);
    EXPECT_EQ(pola.Item<TProbaPole>(1)->Nazwa, "b");
    EXPECT_EQ(pola.GetItem(2), item);
    // The target is the final position, giving b, item, c.
    c->SetIndex(2);
    EXPECT_EQ(pola.GetItem(1), item);
    EXPECT_EQ(pola.GetItem(2), c);
    EXPECT_THROW(c->SetIndex(3), EPropertyError);
    EXPECT_THROW(c->SetIndex(-1), EPropertyError);
    EXPECT_EQ(pola.GetItem(2), c);
    pola.Delete(2);

    pola.Delete(0);
    EXPECT_EQ(pola.Item<TObjectCollectionItem>(0), item);
    EXPECT_THROW(pola.Delete(5), EPropertyError);
    pola.Clear();
    EXPECT_EQ(pola.Count(), 0);
    // Having class information does not make a class creatable: Create throws for this one.
    EXPECT_THROW(TObjectObserveCollectionItem::StaticClassInfo().Create(), EPropertyError);
}

TEST(ObjectCollectionTest, IdentifiersFindLiveItemsOnly)
{
    TProbaPola pola;
    TObjectCollectionItem* a = pola.Add();
    TObjectCollectionItem* b = pola.Add();
    // Copied now, because the items are freed below and can no longer be asked for their
    // identifiers.
    const std::uint64_t idA = a->Identyfikator(), idB = b->Identyfikator();
    EXPECT_NE(idA, idB);
    EXPECT_NE(idA, 0u);
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(idA), a);
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(0), nullptr);

    // Moving keeps the identifier; freeing ends it for good, also when a new
    // item takes the freed memory.
    TProbaPola inne;
    a->SetCollection(&inne);
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(idA), a);
    // Frees the item, so the pointer a must not be used from here on; only idA may be.
    inne.Delete(0);
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(idA), nullptr);
    TObjectCollectionItem* c = inne.Add();
    EXPECT_NE(c->Identyfikator(), idA);
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(idA), nullptr);
    pola.Clear();
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(idB), nullptr);
    EXPECT_EQ(TObjectCollectionItem::ZIdentyfikatora(c->Identyfikator()), c);
}

TEST(StringListTest, TextSplitsAnyLineEnd)
{
    TStringList l;
    l.SetText("a\r\nb\nc\rd");
    // CR followed by LF counts as one break, so no empty line appears between "a" and "b".
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Each line is written with CR LF, the last one included, whatever breaks came in.
    EXPECT_EQ(l.GetText(), "a\r\nb\r\nc\r\nd\r\n");
    l.SetText("x\r\n\r\n");
    // A break ends a line instead of opening another, so two breaks make two lines, not three.
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"x", ""}));
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
}
