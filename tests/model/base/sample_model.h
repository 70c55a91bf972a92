/*
 * Declares a report that owns a style, a collection of fields, notes and a picture; a field also
 * has a derived kind that owns a formula text. The owned parts sit in unique_ptr members and are
 * handed out as plain pointers, which callers must not delete. GEVRA_PERSISTENT in each class goes
 * with a GEVRA_PUBLISH block in sample_model.cpp, so a new property has to be added in both files.
 */
#pragma once
// A small tree of model classes with every kind of published property, for
// the serializer and deep-copy tests.
#include "model/base/object_collection.h"
#include "model/base/picture.h"
#include "model/base/string_list.h"

#include <memory>
#include <string>

// The published names are listed in this order, so a change here must be made there too.
enum TProbaRodzaj { rpTekst, rpLiczba, rpData };

class TProbaStyl : public TPersistent {
    GEVRA_PERSISTENT(TProbaStyl)
public:
    int32_t Kolor = 0x00FF0000;
    int32_t Szerokosc = 1;
    // Published as a set with three named elements, not as a plain number.
    uint32_t Opcje = 0;
    double Skala = 1.0;
};

class TProbaPole : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TProbaPole)
public:
    // The default lets a field exist outside a collection, as when a test declares one on the
    // stack.
    explicit TProbaPole(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}
    // Public, so a direct assignment bypasses SetNazwa and is not counted in setterCalls.
    std::string Nazwa;
    TProbaRodzaj Rodzaj = rpTekst;
    bool Widoczne = true;
    // Counts setter calls, so tests see that values go through setters.
    int setterCalls = 0;
    void SetNazwa(const std::string& v)
    {
        Nazwa = v;
        ++setterCalls;
    }
    const std::string& GetNazwa() const { return Nazwa; }
};

class TProbaPoleFormula : public TProbaPole {
    GEVRA_PERSISTENT(TProbaPoleFormula)
public:
    explicit TProbaPoleFormula(TObjectCollection* collection = nullptr) : TProbaPole(collection) {}
    TStringList* GetFormula() const { return formula_.get(); }

private:
    // Created with the object and not replaced later, so GetFormula does not return null.
    std::unique_ptr<TStringList> formula_ = std::make_unique<TStringList>();
};

class TProbaPola : public TObjectCollection {
    GEVRA_PERSISTENT(TProbaPola)
public:
    // Names TProbaPole as the item class: Add creates that class, and AddItem also takes classes
    // derived from it.
    explicit TProbaPola(TPersistent* owner = nullptr) : TObjectCollection(TProbaPole::StaticClassInfo(), owner) {}
};

class TProbaRaport : public TPersistent {
    GEVRA_PERSISTENT(TProbaRaport)
public:
    TProbaRaport();
    std::string Nazwa;
    std::string Tytul;
    int64_t Licznik = 0;
    char16_t Separator = u';';
    bool Aktywny = false;
    double Data = 0;
    TProbaStyl* GetStyl() const { return styl_.get(); }
    TProbaPola* GetPola() const { return pola_.get(); }
    TStringList* GetNotatki() const { return notatki_.get(); }
    TPicture* GetLogo() const { return logo_.get(); }
    // A reference that is not set (none): never written.
    TProbaStyl* GetBrak() const { return nullptr; }

private:
    // Members are initialised in this order, which the constructor's list repeats.
    std::unique_ptr<TProbaStyl> styl_;
    std::unique_ptr<TProbaPola> pola_;
    std::unique_ptr<TStringList> notatki_;
    std::unique_ptr<TPicture> logo_;
};
