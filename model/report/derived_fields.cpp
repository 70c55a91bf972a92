#include "model/report/derived_fields.h"

#include "model/expressions/expression_calculator.h"
#include "model/expressions/formula_comments.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/file_data_source.h"
#include "model/base/ui_services.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <vector>

GEVRA_PUBLISH(TPoleKalkulowalneCollectionItem, TPoleWyznaczaneCollectionItem, "TPoleKalkulowalneCollectionItem", p)
{
    p.Owned("Formula", &TPoleKalkulowalneCollectionItem::GetFormula);
}

GEVRA_PUBLISH(TPoleWgladoweCollectionItem, TPoleWyznaczaneCollectionItem, "TPoleWgladoweCollectionItem", p)
{
    using C = TPoleWgladoweCollectionItem;
    p.String("WarstwaObca", &C::WarstwaObca);
    p.String("PoleKluczaGlownego", &C::PoleKluczaGlownego);
    p.String("PoleKluczaObcego", &C::PoleKluczaObcego);
    p.String("PoleWartosci", &C::PoleWartosci);
    PublikujAgregacje(p, &C::Agregacja);
    p.String("PoleWag", &C::PoleWag);
}

// ---------------------------------------------------------------- formula

TPoleKalkulowalneCollectionItem::TPoleKalkulowalneCollectionItem(TObjectCollection* collection)
    : TPoleWyznaczaneCollectionItem(collection), formula_(std::make_unique<TStringList>()),
      kalkulator_(std::make_unique<TKalkulatorWyrazen>())
{
    SposobWyznaczaniaPola = tpFormula;
}

TPoleKalkulowalneCollectionItem::~TPoleKalkulowalneCollectionItem() = default;

void TPoleKalkulowalneCollectionItem::Przygotuj()
{
    auto* pola = dynamic_cast<TPoleZrodlaDanychCollection*>(GetCollection());
    if (!pola)
        return;
    kalkulator_->NazwaPola = GetNazwa();
    kalkulator_->UstawPola(pola);
    kalkulator_->TrybSprawdzania = false;
    bezKomentarzy_ = RemoveFormulaComments(formula_->Lines());
    pelnyTekst_ = formula_->GetText();
    przygotowane_ = true;
    bladKompilacji_.clear();
    try {
        kalkulator_->UstawWyrazenie(bezKomentarzy_);
    } catch (const EParseError& e) {
        bladKompilacji_ = e.what();
    }
}

void TPoleKalkulowalneCollectionItem::NoweObliczenie() { kalkulator_->ZapomnijLiczbeRekordow(); }

Variant TPoleKalkulowalneCollectionItem::WyznaczWartosc(int32_t rekord)
{
    if (!przygotowane_ || (!tekstSprawdzony_ && formula_->GetText() != pelnyTekst_))
        Przygotuj();
    if (!przygotowane_)
        return Variant(int32_t(0));
    if (!bladKompilacji_.empty()) {
        TBledyObliczen::Zglos(bladKompilacji_);
        return Variant(int32_t(0));
    }
    Variant value;
    if (!kalkulator_->Oblicz(value, rekord)) {
        if (!kalkulator_->PierwszyBlad().empty())
            TBledyObliczen::Zglos(kalkulator_->PierwszyBlad());
        return Variant(int32_t(0));
    }
    return value.IsEmpty() ? Variant::Null() : value;
}

namespace {

// The objects of a text file's layer walked in record order, and the
// fields' values held on them. A text source takes a value held on the
// record's object before its file, and computes a derived field only when
// it holds none or is being recomputed: where the object holds a value the
// reader takes it by the field's index, and everything else goes to the
// source's read by name, which follows that rule itself.
class TOdczytZObiektow final : public TOdczytPolKalkulatora {
public:
    TOdczytZObiektow(TZrodloDanych& zrodlo, TGIS_LayerVector& warstwa) : zrodlo_(zrodlo), warstwa_(warstwa) {}

    // Stands on the record: its object, none when the layer has none.
    TGIS_Shape* Rekord(int32_t rekord, int32_t uid)
    {
        rekord_ = rekord;
        uid_ = uid;
        // Records are walked in the order of their objects, which the layer
        // keeps sorted by uid: the next object is the likely one.
        const int32_t count = warstwa_.MemoryCount();
        if (++pozycja_ >= 0 && pozycja_ < count && warstwa_.MemoryShape(pozycja_)->Uid == uid)
            obiekt_ = warstwa_.MemoryShape(pozycja_);
        else if (warstwa_.FindMemoryShape(uid, pozycja_))
            obiekt_ = warstwa_.MemoryShape(pozycja_);
        else {
            pozycja_ = -2;
            obiekt_ = warstwa_.GetShape(uid);
        }
        return obiekt_;
    }
    TGIS_Shape* Obiekt() const { return obiekt_; }

    double Liczba(const TPoleZrodlaDanychCollectionItem& pole, std::int32_t wpis, int32_t rekord) override
    {
        if (rekord == rekord_ && obiekt_) {
            const TPole& p = Pole(pole, wpis);
            const std::vector<Variant>* values = obiekt_->FieldValues.get();
            if (p.indeks >= 0 && !(p.wyznaczane && p.wyznaczane->Przeliczaj) && values &&
                size_t(p.indeks) < values->size()) {
                const Variant& v = (*values)[size_t(p.indeks)];
                if (!v.IsNull() && !v.IsEmpty())
                    return TKalkulatorWyrazen::LiczbaZWartosci(v);
            }
        }
        Variant v;
        zrodlo_.PobierzWartosc(pole.GetNazwa(), rekord, v);
        // The read may have left the value on a new copy of the object.
        if (rekord == rekord_)
            Rekord(rekord_, uid_);
        return TKalkulatorWyrazen::LiczbaZWartosci(v);
    }

private:
    struct TPole {
        bool znane = false;
        int indeks = -1;
        const TPoleWyznaczaneCollectionItem* wyznaczane = nullptr;
    };
    const TPole& Pole(const TPoleZrodlaDanychCollectionItem& pole, std::int32_t wpis)
    {
        if (size_t(wpis) >= pola_.size())
            pola_.resize(size_t(wpis) + 1);
        TPole& p = pola_[size_t(wpis)];
        if (!p.znane) {
            p.znane = true;
            p.indeks = pole.IndeksWWarstwie(warstwa_);
            p.wyznaczane = dynamic_cast<const TPoleWyznaczaneCollectionItem*>(&pole);
        }
        return p;
    }

    TZrodloDanych& zrodlo_;
    TGIS_LayerVector& warstwa_;
    int32_t rekord_ = -1;
    int32_t uid_ = -1;
    int32_t pozycja_ = -2;
    TGIS_Shape* obiekt_ = nullptr;
    std::vector<TPole> pola_;
};

// Sets the calculator's reader, and whether the formula's text stands
// checked, for its lifetime, and then gives the calculator `potem`.
class TOdczytNaCzas {
public:
    TOdczytNaCzas(TKalkulatorWyrazen& kalkulator, bool& tekstSprawdzony, TOdczytPolKalkulatora* odczyt,
                  TOdczytPolKalkulatora* potem)
        : kalkulator_(kalkulator), tekstSprawdzony_(tekstSprawdzony), potem_(potem)
    {
        Ustaw(odczyt);
    }
    ~TOdczytNaCzas() { Ustaw(potem_); }
    TOdczytNaCzas(const TOdczytNaCzas&) = delete;
    TOdczytNaCzas& operator=(const TOdczytNaCzas&) = delete;

private:
    void Ustaw(TOdczytPolKalkulatora* odczyt)
    {
        kalkulator_.UstawOdczyt(odczyt);
        tekstSprawdzony_ = odczyt != nullptr;
    }
    TKalkulatorWyrazen& kalkulator_;
    bool& tekstSprawdzony_;
    TOdczytPolKalkulatora* potem_;
};

} // namespace

bool TPoleKalkulowalneCollectionItem::WyznaczWszystkie(TZrodloDanych& zrodlo)
{
    TGIS_LayerVector* warstwa = PobierzWarstweGIS();
    if (!dynamic_cast<TPlikZrodloDanych*>(&zrodlo) || PobierzZrodloDanych() != &zrodlo || !warstwa || !Przeliczaj)
        return false;
    const int wlasny = IndeksWWarstwie(*warstwa);
    if (wlasny < 0)
        return false;
    if (!przygotowane_ || formula_->GetText() != pelnyTekst_)
        Przygotuj();
    if (!przygotowane_)
        return false;
    // The name the objects hold the field under, as the layer spells it.
    const std::string nazwaWWarstwie = warstwa->FieldInfo(wlasny)->NewName;
    TOdczytZObiektow odczyt(zrodlo, *warstwa);
    TOdczytNaCzas naCzas(*kalkulator_, tekstSprawdzony_, &odczyt, nullptr);
    TPolecenieZapisu polecenie(zrodlo);
    Variant v;
    for (int32_t r = zrodlo.PobierzPierwszy(); r != -1; r = zrodlo.PobierzNastepny()) {
        try {
            odczyt.Rekord(r, zrodlo.PobierzUID(r));
            v = WyznaczBezNawrotu(r);
            if (TGIS_Shape* obiekt = odczyt.Obiekt())
                if ((obiekt = obiekt->MakeEditable()))
                    obiekt->SetField(nazwaWWarstwie, v);
        } catch (const std::exception&) {
            // The read by name computes the record again and reports its
            // error as the walk by name would, or gives the value after all.
            TOdczytNaCzas poNazwie(*kalkulator_, tekstSprawdzony_, nullptr, &odczyt);
            zrodlo.PobierzWartosc(GetNazwa(), r, v);
        }
        if (!polecenie.Zapisz(GetNazwa(), r, v))
            break;
    }
    return true;
}

// ---------------------------------------------------------------- lookup

TPoleWgladoweCollectionItem::TPoleWgladoweCollectionItem(TObjectCollection* collection)
    : TPoleWyznaczaneCollectionItem(collection)
{
    SposobWyznaczaniaPola = tpWglad;
}

Variant TPoleWgladoweCollectionItem::WyznaczWartosc(int32_t rekord)
{
    Variant held;
    if (Agregacja >= agSredniaWazona)
        if (TZrodloDanych* zrodlo = PobierzZrodloDanych())
            held = OdczytajZapisanaWartosc(zrodlo->PobierzUID(rekord));
    return WyznaczWartosc(rekord, held);
}

Variant TPoleWgladoweCollectionItem::WyznaczWartosc(int32_t rekord, const Variant& wartosc)
{
    if (Agregacja >= agSredniaWazona)
        return wartosc;
    TZrodloDanych* zrodlo = PobierzZrodloDanych();
    auto* layer = dynamic_cast<TWarstwaCollectionItem*>(PobierzWarstwe());
    auto* layers = layer ? dynamic_cast<TWarstwaCollection*>(layer->GetCollection()) : nullptr;
    TWarstwaCollectionItem* other = layers ? layers->ZnajdzWarstwe(WarstwaObca) : nullptr;
    TZrodloDanych* obce = other ? other->GetZrodloDanych() : nullptr;

    TIntList matches;
    if (zrodlo && obce) {
        Variant key;
        zrodlo->PobierzWartosc(PoleKluczaGlownego, rekord, key);
        obce->ZnajdzRekordy(PoleKluczaObcego, key, matches);
    }
    const size_t count = size_t(matches.GetCount());
    std::vector<Variant> values;
    if (Agregacja != agLiczbaElementow) {
        // The first match is all that agBrak reads.
        const size_t read = Agregacja == agBrak ? std::min<size_t>(count, 1) : count;
        values.resize(read);
        for (size_t i = 0; i < read; ++i)
            obce->PobierzWartosc(PoleWartosci, matches.Get(int(i)), values[i]);
    }
    return Agreguj(Agregacja, values, count, wartosc);
}

Variant TPoleWgladoweCollectionItem::Agreguj(t_Agregacja agregacja, const std::vector<Variant>& wartosci, size_t liczba,
                                             const Variant& wartosc)
{
    switch (agregacja) {
    case agBrak: return wartosci.empty() ? Variant::Null() : wartosci.front();
    case agLiczbaElementow: return Variant(int32_t(liczba));
    case agSuma:
    case agSrednia: {
        Variant sum(int32_t(0));
        for (const Variant& v : wartosci)
            sum = sum + v;
        if (agregacja == agSuma)
            return sum;
        return wartosci.empty() ? Variant(int32_t(0)) : sum / Variant(int32_t(wartosci.size()));
    }
    case agMinimum:
    case agMaksimum: {
        // From the first match's value: a fixed start of the 32-bit range
        // would be wrong for values beyond it.
        if (wartosci.empty())
            return Variant(int32_t(0));
        Variant best = wartosci.front();
        for (const Variant& v : wartosci)
            if (agregacja == agMinimum ? v < best : v > best)
                best = v;
        return best;
    }
    default: return wartosc;
    }
}
