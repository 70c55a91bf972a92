#pragma once
// How a layer's attribute data become a picture: a point map from two
// coordinate fields, a thematic map by a value field (the kernel's renderer
// or explicit ranges made into sub-layers), and bar or pie charts.
#include "kernel/gis_types.h"
#include "model/base/object_collection.h"

#include <memory>
#include <string>

class TWarstwaCollectionItem;

enum t_TypWizualizacjiWarstwy : int { twPunktowa, twTematyczna, twWykresSlupkowy, twWykresCiastkowy };
// A set of t_TypWizualizacjiWarstwy as its bit mask.
using t_TypyWizualizacjiWarstwy = uint32_t;
constexpr uint32_t Bit(t_TypWizualizacjiWarstwy t) { return 1u << t; }

// Values that make a parameter take its value from the section's renderer.
inline constexpr TColor kKolorRenderera = 0xFF00000D;
inline constexpr int32_t kRozmiarRenderera = int32_t(0xF0000001u);

class TSerieCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TSerieCollectionItem)
public:
    explicit TSerieCollectionItem(TObjectCollection* collection = nullptr) : TObjectCollectionItem(collection) {}
    std::string PoleWartosci;
    std::string Opis;
    bool Widoczna = true;
};

class TSerieCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TSerieCollection)
public:
    TSerieCollection() : TObjectCollection(TSerieCollectionItem::StaticClassInfo()) {}
    TSerieCollectionItem* DodajSerie() { return static_cast<TSerieCollectionItem*>(Add()); }
    TSerieCollectionItem* PobierzSerie(int i) const { return Item<TSerieCollectionItem>(i); }
};

class TFormaWizualizacji;

class TPrzedzialyMapyTematycznejCollectionItem : public TObjectCollectionItem {
    GEVRA_PERSISTENT(TPrzedzialyMapyTematycznejCollectionItem)
public:
    explicit TPrzedzialyMapyTematycznejCollectionItem(TObjectCollection* collection = nullptr)
        : TObjectCollectionItem(collection)
    {
    }
    double PoczatekPrzedzialu = 0;
    double KoniecPrzedzialu = 0;
    TColor Kolor = 0xFF;
    // "\"F\" >= 's' and \"F\" <= 'e'" with the bounds written with ','; a
    // range with its start above its end or a bound that is not finite
    // gives a filter that matches nothing. Over a text field (numbers held
    // as text) the bounds are number constants, "\"F\" >= s and \"F\" <= e"
    // with '.', so that the values compare as numbers.
    std::string UtworzFiltr() const;
};

class TPrzedzialyMapyTematycznejCollection : public TObjectCollection {
    GEVRA_PERSISTENT(TPrzedzialyMapyTematycznejCollection)
public:
    explicit TPrzedzialyMapyTematycznejCollection(TPersistent* owner = nullptr)
        : TObjectCollection(TPrzedzialyMapyTematycznejCollectionItem::StaticClassInfo(), owner)
    {
    }
    TPrzedzialyMapyTematycznejCollectionItem* DodajPrzedzial()
    {
        return static_cast<TPrzedzialyMapyTematycznejCollectionItem*>(Add());
    }
    TPrzedzialyMapyTematycznejCollectionItem* PobierzPrzedzial(int i) const
    {
        return Item<TPrzedzialyMapyTematycznejCollectionItem>(i);
    }
    TPrzedzialyMapyTematycznejCollectionItem* ZnajdzPrzedzial(const std::string& filtr) const;
};

class TFormaWizualizacji : public TPersistent {
    GEVRA_PERSISTENT(TFormaWizualizacji)
public:
    explicit TFormaWizualizacji(TWarstwaCollectionItem* warstwa = nullptr);
    ~TFormaWizualizacji() override;
    TPersistent* GetOwner() const override;
    TWarstwaCollectionItem* PobierzWarstwe() const { return warstwa_; }

    t_TypyWizualizacjiWarstwy TypWizualizacji = 0;
    bool Ma(t_TypWizualizacjiWarstwy t) const { return (TypWizualizacji & Bit(t)) != 0; }
    std::string PoleWspolrzednejX;
    std::string PoleWspolrzednejY;
    std::string PoleWartosci;
    std::string PolaGrupujace;
    std::string PolaOpisuGrup;
    const std::string& GetPoleOpisu() const { return poleOpisu_; }
    // Writes Label.Field of section 0 when the owner is a layer.
    void SetPoleOpisu(const std::string& v);
    TColor KolorPoczatkowy = 0;
    TColor KolorKoncowy = 0;
    TSerieCollection* GetSerie() const { return serie_.get(); }
    int32_t ProcentWielkosciWykresu = 100;
    std::string TytulMapy;
    TPrzedzialyMapyTematycznejCollection* GetPrzedzialyMapyTematycznej() const { return przedzialy_.get(); }
    bool UzywajPrzedzialowMapyTematycznej = true;
    bool ProponujPrzedzialyMapyTematycznej = true;

    void UstawDomyslne();
    void ZastosujUstawienia();
    // Whether the value field is a text field of the layer's source (its
    // values may still all be numbers, as a lookup over a text file gives).
    bool PoleWartosciTekstowe() const;
    // Empties the text settings of section 0's chart, area, render and
    // marker parameters; Marker.Size takes the layer's marker size.
    void PrzywrocDomyslneParametry();
    // The whole style of the layer written into section 0.
    void ZastosujStyl();
    void ZastosujMapePunktowa();
    void ZastosujMapeTematyczna();
    void ZastosujWykres();

private:
    // The value field's extremes; false (after the message) when it holds
    // text. A field without values counts as the single value 0.
    bool ZakresPolaWartosci(double& minimum, double& maksimum, bool pokazBlad = true);

    TWarstwaCollectionItem* warstwa_;
    std::string poleOpisu_;
    std::unique_ptr<TSerieCollection> serie_;
    std::unique_ptr<TPrzedzialyMapyTematycznejCollection> przedzialy_;
};
