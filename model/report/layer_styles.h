#pragma once
// The styles of a layer or sub-layer: shapes (TKsztalty), an outline
// (TObramowanie), labels (TEtykiety) and the label font (TCzcionkaOpis).
// A setter with a kernel counterpart stores the value and writes it at once
// into the owner's section of its kernel layer: section 0 for a layer, the
// sub-layer's own section for a sub-layer. A style whose owner is neither
// only stores. Styles keep no pointer into the params list, whose sections
// are replaced; each write looks its section up.
#include "kernel/gdi.h"
#include "kernel/gis_types.h"
#include "model/base/published_properties.h"
#include "platform/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TGIS_ParamsFeature;
class TGIS_ParamsSectionVector;
class TGIS_Shape;
class TGIS_SymbolAbstract;
struct TGIS_LabelFont;

// What a style needs of its owner (a layer or a sub-layer): the kernel layer
// and the section it writes.
class TWlascicielStylu {
public:
    virtual ~TWlascicielStylu() = default;
    virtual TGIS_LayerVector* WarstwaGISStylu() const = 0;
    // -1 when the owner has no section to write (a sub-layer outside a
    // layer's collection).
    virtual int SekcjaStylu() const = 0;
};

// The owner's section, selected in its kernel layer's params list; none
// when `owner` is not a style owner or has no kernel layer.
TGIS_ParamsSectionVector* WybierzSekcjeStylu(const TPersistent* owner);

enum t_TrybWyswietlaniaEtykiet : int { tweWlaczone, tweWylaczone, tweDomyslny };

class TObramowanie : public TPersistent {
    GEVRA_PERSISTENT(TObramowanie)
public:
    // The owner is a TKsztalty or a TEtykiety (its width starts at 1 for
    // shapes, 0 for labels).
    explicit TObramowanie(TPersistent* owner = nullptr, int32_t szerokosc = 1);
    TPersistent* GetOwner() const override { return owner_; }

    TPenStyle GetStyl() const { return styl_; }
    void SetStyl(TPenStyle v);
    int32_t GetSzerokosc() const { return szerokosc_; }
    void SetSzerokosc(int32_t v);
    TColor GetKolor() const { return kolor_; }
    void SetKolor(TColor v);
    std::string Bitmapa;
    TBrushStyle Wzor = bsSolid;
    std::string Symbol;
    double RotacjaSymbolu = 0;
    int32_t OdstepSymbolu = 0;

    void ZastosujUstawienia();

private:
    bool DlaEtykiet() const;
    void ZapiszObrys(const std::function<void(TGIS_ParamsFeature&)>& write);

    TPersistent* owner_;
    TPenStyle styl_ = psSolid;
    int32_t szerokosc_;
    TColor kolor_ = 0;
};

class TKsztalty : public TPersistent {
    GEVRA_PERSISTENT(TKsztalty)
public:
    explicit TKsztalty(TPersistent* owner = nullptr);
    ~TKsztalty() override;
    TPersistent* GetOwner() const override { return owner_; }

    bool ZawszeWidoczne = true;
    double PowiekszenieMin = 0;
    double PowiekszenieMax = 0;
    TColor GetKolor() const { return kolor_; }
    void SetKolor(TColor v);
    TGIS_MarkerStyle GetMarker() const { return marker_; }
    void SetMarker(TGIS_MarkerStyle v);
    TColor KolorPoczatkowyMapyTematycznej = 0x8000;
    TColor KolorKoncowyMapyTematycznej = 0xFF;
    TBrushStyle GetWzor() const { return wzor_; }
    void SetWzor(TBrushStyle v);
    const std::string& GetBitmapa() const { return bitmapa_; }
    void SetBitmapa(const std::string& v);
    const std::string& GetSymbol() const { return symbol_; }
    void SetSymbol(const std::string& v);
    double GetRotacjaSymbolu() const { return rotacjaSymbolu_; }
    void SetRotacjaSymbolu(double v);
    int32_t GetOdstepSymbolu() const { return odstepSymbolu_; }
    void SetOdstepSymbolu(int32_t v);
    int32_t GetWielkoscSymbolu() const { return wielkoscSymbolu_; }
    void SetWielkoscSymbolu(int32_t v);
    TObramowanie* GetObramowanie() const { return obramowanie_.get(); }
    TPenStyle GetStylLinii() const { return stylLinii_; }
    void SetStylLinii(TPenStyle v);
    int32_t GetSzerokoscLinii() const { return szerokoscLinii_; }
    void SetSzerokoscLinii(int32_t v);
    int32_t GetWielkoscMarkera() const { return wielkoscMarkera_; }
    void SetWielkoscMarkera(int32_t v);

    void ZastosujUstawienia();

    // None for "", "nil" or a name that makes no symbol.
    static std::shared_ptr<TGIS_SymbolAbstract> PobierzSymbol(const std::string& nazwa);
    // "font:character" followed by ":bold", ":italic", ":underline",
    // ":strikeout" for the style bits 1, 2, 4 and 8.
    static std::string UtworzNazweSymboluCzcionki(const std::string& czcionka, const std::string& znak, int32_t styl);

    // ------------------------------------------------ shape builders
    // Each locks the layer for the change (unless it is locked already) and
    // unlocks it on every way out; the shape made by the layer is answered.
    static TGIS_Shape* UtworzPunkt(const TGIS_Point& punkt, TGIS_LayerVector* warstwa);
    static TGIS_Shape* UtworzPunktXY(TGIS_LayerVector* warstwa, const Variant& x, const Variant& y);
    static TGIS_Shape* UtworzProstokat(const TGIS_Point& a, const TGIS_Point& b, TGIS_LayerVector* warstwa);
    // A point at the centre buffered by the geometry engine, 9 points to a
    // quarter circle; the radius is |promien|, and 1 for 0.
    static TGIS_Shape* UtworzKolo(const TGIS_Point& srodek, TGIS_LayerVector* warstwa, double promien);
    static TGIS_Shape* UtworzKoloPrzezPunkt(const TGIS_Point& srodek, const TGIS_Point& punkt,
                                            TGIS_LayerVector* warstwa);
    static TGIS_Shape* UtworzWielokat(const std::vector<TGIS_Point>& punkty, TGIS_LayerVector* warstwa);
    static TGIS_Shape* UtworzLinie(const std::vector<TGIS_Point>& punkty, TGIS_LayerVector* warstwa);
    // Nothing for Null; an empty string is stored as one blank.
    static void UstawWartoscAtrybutu(TGIS_Shape* ksztalt, TGIS_FieldType typ, const Variant& wartosc,
                                     const std::string& pole);
    // The value UstawWartoscAtrybutu sets for a value that is not Null.
    static Variant WartoscAtrybutu(TGIS_FieldType typ, const Variant& wartosc);
    static void ZostawNajwiekszaCzesc(TGIS_Shape* ksztalt, bool zawsze);
    // A point in the style's kernel layer; none without one.
    TGIS_Shape* DodajPunkt(double x, double y);

private:
    TPersistent* owner_;
    TColor kolor_ = 0x808080;
    TGIS_MarkerStyle marker_ = gisMarkerStyleBox;
    TBrushStyle wzor_ = bsSolid;
    std::string bitmapa_;
    std::string symbol_;
    double rotacjaSymbolu_ = 0;
    int32_t odstepSymbolu_ = 120;
    int32_t wielkoscSymbolu_ = 120;
    std::unique_ptr<TObramowanie> obramowanie_;
    TPenStyle stylLinii_ = psSolid;
    int32_t szerokoscLinii_ = 1;
    int32_t wielkoscMarkera_ = 150;
};

class TCzcionkaOpis : public TPersistent {
    GEVRA_PERSISTENT(TCzcionkaOpis)
public:
    explicit TCzcionkaOpis(TPersistent* owner = nullptr) : owner_(owner) {}
    TPersistent* GetOwner() const override { return owner_; }

    const std::string& GetNazwa() const { return nazwa_; }
    void SetNazwa(const std::string& v);
    int32_t GetRozmiar() const { return rozmiar_; }
    void SetRozmiar(int32_t v);
    // Words NORMAL, BOLD, ITALIC, UNDERLINE, STRIKEOUT joined by ':'.
    const std::string& GetStyl() const { return styl_; }
    void SetStyl(const std::string& v);
    TColor GetKolor() const { return kolor_; }
    void SetKolor(TColor v);

    void ZastosujUstawienia();
    // Nothing for an empty name; else name, size, style and colour.
    void PrzypiszDoCzcionki(TGIS_LabelFont& czcionka) const;

private:
    TPersistent* owner_;
    std::string nazwa_ = "Arial";
    int32_t rozmiar_ = 8;
    std::string styl_ = "NORMAL";
    TColor kolor_ = 0;
};

class TEtykiety : public TPersistent {
    GEVRA_PERSISTENT(TEtykiety)
public:
    explicit TEtykiety(TPersistent* owner = nullptr);
    ~TEtykiety() override;
    TPersistent* GetOwner() const override { return owner_; }

    bool ZawszeWidoczne = false;
    double PowiekszenieMin = 0;
    double PowiekszenieMax = 0;
    TColor GetKolor() const { return kolor_; }
    void SetKolor(TColor v);
    t_TrybWyswietlaniaEtykiet TrybWyswietlania = tweWlaczone;
    int32_t GetSzerokosc() const { return szerokosc_; }
    void SetSzerokosc(int32_t v);
    int32_t GetWysokosc() const { return wysokosc_; }
    void SetWysokosc(int32_t v);
    std::string Bitmapa;
    TBrushStyle Wzor = bsSolid;
    std::string Wartosc;
    TObramowanie* GetObramowanie() const { return obramowanie_.get(); }
    TGIS_LabelPositions GetPozycjeWzgledemKsztaltu() const { return pozycje_; }
    // An empty set becomes [UpCenter]; without an owner nothing is stored.
    void SetPozycjeWzgledemKsztaltu(TGIS_LabelPositions v);
    // The set as a report file holds it. A stored set is kept as it stands,
    // the empty one too (a new sub-layer's labels hold it until they are
    // given a style), so that a file read and written again is unchanged.
    uint16_t GetPozycjeBity() const { return pozycje_.ToBits(); }
    void SetPozycjeBity(uint16_t v) { UstawPozycje(TGIS_LabelPositions::FromBits(v)); }
    // What the kernel draws with: never the empty set, which places no label.
    TGIS_LabelPositions PozycjeRysowane() const;
    TGIS_LabelAlignment GetWyrownanie() const { return wyrownanie_; }
    void SetWyrownanie(TGIS_LabelAlignment v);
    bool GetWykluczajNakladanie() const { return wykluczajNakladanie_; }
    void SetWykluczajNakladanie(bool v);
    bool GetPowtarzanie() const { return powtarzanie_; }
    void SetPowtarzanie(bool v);
    bool Widoczne = false;
    TCzcionkaOpis* GetCzcionka() const { return czcionka_.get(); }

    void ZastosujUstawienia();
    // The defaults a layer's label style gets when the layer's kind is set.
    void UstawDomyslne();

private:
    void UstawPozycje(TGIS_LabelPositions v);

    TPersistent* owner_;
    TColor kolor_ = 0;
    int32_t szerokosc_ = 0;
    int32_t wysokosc_ = 0;
    std::unique_ptr<TObramowanie> obramowanie_;
    TGIS_LabelPositions pozycje_;
    TGIS_LabelAlignment wyrownanie_ = gisLabelAlignmentSingle;
    bool wykluczajNakladanie_ = false;
    bool powtarzanie_ = false;
    std::unique_ptr<TCzcionkaOpis> czcionka_;
};
