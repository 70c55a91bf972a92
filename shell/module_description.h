#pragma once
// What a plug-in module says of itself: its commands, each with a ribbon
// button (caption, screen tip, pictures, tab and group) and the context
// modes it is offered in. Read from the XML text the module answers.
#include "model/base/object_collection.h"
#include "model/base/picture.h"
#include "shell/ribbon_switcher.h"

#include <memory>
#include <set>
#include <string>

class TPrzycisk : public TPersistent {
    GEVRA_PERSISTENT(TPrzycisk)
public:
    TPrzycisk() = default;
    std::string Opis;
    std::string TipNaglowek;
    std::string TipOpis;
    TPicture* GetIkona32() const { return ikona32_.get(); }
    TPicture* GetIkona16() const { return ikona16_.get(); }
    TPicture* GetMaska32() const { return maska32_.get(); }
    TPicture* GetMaska16() const { return maska16_.get(); }
    std::string Zakladka;
    std::string Grupa;

private:
    std::unique_ptr<TPicture> ikona32_ = std::make_unique<TPicture>();
    std::unique_ptr<TPicture> ikona16_ = std::make_unique<TPicture>();
    std::unique_ptr<TPicture> maska32_ = std::make_unique<TPicture>();
    std::unique_ptr<TPicture> maska16_ = std::make_unique<TPicture>();
};

class TFunkcjaCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TFunkcjaCollectionItem)
public:
    explicit TFunkcjaCollectionItem(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}
    std::string Nazwa;
    TPrzycisk* GetPrzycisk() const { return przycisk_.get(); }
    TDostepnoscFunkcji DostepnaDlaElementow{zoRaport, zoWarstwa, zoPodwarstwa, zoObiektMapy};
    std::uint16_t GetDostepnosc() const { return DostepnaDlaElementow.ToBits(); }
    void SetDostepnosc(std::uint16_t bity) { DostepnaDlaElementow = TDostepnoscFunkcji::FromBits(bity); }

private:
    std::unique_ptr<TPrzycisk> przycisk_ = std::make_unique<TPrzycisk>();
};

class TFunkcjeCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TFunkcjeCollection)
public:
    explicit TFunkcjeCollection(TPersistent* opis = nullptr)
        : TObjectCollection(TFunkcjaCollectionItem::StaticClassInfo(), opis)
    {
    }
    TFunkcjaCollectionItem* Funkcja(int i) const { return Item<TFunkcjaCollectionItem>(i); }
};

enum t_TypModulu : std::uint8_t { tm_NoweFunkcje, tm_ZrodloDanych };

class TOpisModulu : public TPersistent {
    GEVRA_PERSISTENT(TOpisModulu)
public:
    TOpisModulu() = default;
    std::string Nazwa;
    TFunkcjeCollection* GetFunkcje() const { return funkcje_.get(); }
    t_TypModulu Typ = tm_NoweFunkcje;
    // Pictures given in the text that did not decode; the button that
    // shows one refuses to be made.
    std::set<const TPicture*> UszkodzoneObrazy;
    // Commands whose text names no DostepnaDlaElementow (they keep the
    // default set).
    std::set<const TFunkcjaCollectionItem*> BezDostepnosci;

private:
    std::unique_ptr<TFunkcjeCollection> funkcje_ = std::make_unique<TFunkcjeCollection>(this);
};

// The description in `xml` (UTF-8, as the module answered it). A text that
// is not XML or names a class or value the description does not have
// raises an exception with the cause.
std::unique_ptr<TOpisModulu> CzytajOpisModulu(const std::string& xml);

// A picture with its mask applied: white mask pixels become transparent.
// No mask leaves the picture opaque.
QImage ObrazZMaska(const TPicture& obraz, const TPicture& maska);
