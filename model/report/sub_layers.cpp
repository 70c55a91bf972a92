/*
 * Keeps a layer's sub-layers and the params sections of the kernel layer in step, and builds
 * sub-layers by grouping the layer's records on the values of chosen fields. Each distinct
 * combination of values becomes a criteria text, which serves both as the section's query and as
 * the key that tells whether the group already has a sub-layer. A refresh records the known
 * criteria, walks the records to mark or add groups, then deletes the sub-layers left unmarked.
 * Writing to a section moves the list's selection, so the operations end by selecting section 0,
 * the layer's own style.
 */
#include "model/report/sub_layers.h"

#include "kernel/params.h"
#include "kernel/params_list.h"
#include "model/report/report_layer.h"
#include "model/base/ui_services.h"
#include "platform/text.h"
#include "vector/layer_dataset.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <algorithm>

// The size 23 is also written out as a number in DodajGrupe and NastepnyKolor, so a longer or
// shorter table means changing the limits and modulus there too.
const TColor kKoloryPodwarstw[23] = {
    0xFF,     0xB87E37, 0x4AAF4D, 0xA34E98, 0x7FFF,   0xFFFF00, 0xFF00,   0x33FFFF,
    0x2856A6, 0xBF81F7, 0xAEB4DB, 0x7F02F0, 0xC7D38D, 0xB3FFFF, 0xDABABE, 0x7280FB,
    0xD3B180, 0x62B4FD, 0x69DEB3, 0xE5CDFC, 0xD9D9D9, 0xBD80BC, 0x6FEDFF,
};

GEVRA_PUBLISH(TFormaWizualizacjiPodwarstwy, TPersistent, "TFormaWizualizacjiPodwarstwy", p)
{
    using C = TFormaWizualizacjiPodwarstwy;
    p.String("PoleWartosci", &C::PoleWartosci);
    p.String("PoleOpisu", &C::GetPoleOpisu, &C::SetPoleOpisu);
}

GEVRA_PUBLISH(TPodWarstwaCollectionItem, TObjectCollectionItem, "TPodWarstwaCollectionItem", p)
{
    using C = TPodWarstwaCollectionItem;
    p.String("Nazwa", &C::Nazwa);
    p.String("Opis", &C::Opis);
    p.Boolean("Aktywna", &C::GetAktywna, &C::SetAktywna);
    p.String("KryteriaPrzynaleznosci", &C::GetKryteriaPrzynaleznosci, &C::SetKryteriaPrzynaleznosci);
    p.Enum("Rodzaj", "t_TypPodWarstwy",
           {"tpwPodwarstwyDefiniowane", "tpwPodwarstwyAutomatyczne", "tpwPodwarstwyMapyTematycznej"}, &C::Rodzaj);
    p.Integer("GruboscLini", &C::GruboscLini);
    p.Owned("Etykiety", &C::GetEtykiety);
    p.Owned("Ksztalty", &C::GetKsztalty);
    p.Integer("IndeksWWarstwieGIS", &C::GetIndeksWWarstwieGIS, &C::SetIndeksWWarstwieGIS);
    p.Owned("FormaWizualizacji", &C::GetFormaWizualizacji);
}

GEVRA_PUBLISH(TPodWarstwaCollection, TObjectCollection, "TPodWarstwaCollection", p) {}

void TFormaWizualizacjiPodwarstwy::SetPoleOpisu(const std::string& v)
{
    poleOpisu_ = v;
    // The text is kept even when there is no section to write to. ZastosujUstawienia passes it
    // through here again once there is one.
    if (dynamic_cast<TPodWarstwaCollectionItem*>(owner_))
        if (TGIS_ParamsSectionVector* s = WybierzSekcjeStylu(owner_))
            s->GetLabel()->SetField(v);
}

// ---------------------------------------------------------------- item

TPodWarstwaCollectionItem::TPodWarstwaCollectionItem(TObjectCollection* collection)
    : TObjectCollectionItem(collection), etykiety_(std::make_unique<TEtykiety>(this)),
      ksztalty_(std::make_unique<TKsztalty>(this))
{
    // Runs in the body because it needs the collection set by the base class to reach the layer. A
    // sub-layer without a kernel layer leaves here with index -1, and SekcjaStylu then reports no
    // section.
    UtworzSekcje();
    forma_ = std::make_unique<TFormaWizualizacjiPodwarstwy>(this);
}

TPodWarstwaCollectionItem::~TPodWarstwaCollectionItem() = default;

TWarstwaCollectionItem* TPodWarstwaCollectionItem::PobierzWarstwe() const
{
    TObjectCollection* c = GetCollection();
    return c ? dynamic_cast<TWarstwaCollectionItem*>(c->GetOwner()) : nullptr;
}

TGIS_LayerVector* TPodWarstwaCollectionItem::WarstwaGISStylu() const
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    return layer ? layer->PobierzWarstweGIS() : nullptr;
}

int TPodWarstwaCollectionItem::SekcjaStylu() const
{
    // Never section 0: that is the layer's own style.
    return indeks_ >= 1 ? indeks_ : -1;
}

void TPodWarstwaCollectionItem::UtworzSekcje()
{
    TGIS_LayerVector* layer = WarstwaGISStylu();
    if (!layer || !layer->ParamsList())
        return;
    TGIS_ParamsList* list = layer->ParamsList();
    list->Add();
    // Add appends, so the new section is the last one: with section 0 and two sub-layers present,
    // Count() becomes 4 and the index is 3. The second copy is what SetIndeksWWarstwieGIS falls
    // back to.
    indeks_ = indeksZKonstrukcji_ = list->Count() - 1;
    list->SetSelected(0);
}

void TPodWarstwaCollectionItem::ZastosujUstawienia()
{
    // Passing each stored value back through its own setter looks idle, but the setters are what
    // write to the section; the fields themselves do not change.
    SetAktywna(aktywna_);
    SetKryteriaPrzynaleznosci(kryteria_);
    ksztalty_->ZastosujUstawienia();
    etykiety_->ZastosujUstawienia();
    forma_->SetPoleOpisu(forma_->GetPoleOpisu());
    if (TGIS_LayerVector* layer = WarstwaGISStylu())
        layer->ParamsList()->SetSelected(0);
}

void TPodWarstwaCollectionItem::SetIndeksWWarstwieGIS(int32_t v)
{
    TGIS_LayerVector* layer = WarstwaGISStylu();
    bool valid = layer && layer->ParamsList() && v >= 1 && v < layer->ParamsList()->Count();
    if (valid) {
        // Two sub-layers sharing a section would overwrite each other's style and query, so an
        // index held by a sibling is refused. With four sections, 1 to 3 are in range; if 2 is
        // asked for while a sibling holds it, this sub-layer goes back to the section it got at
        // construction.
        if (TObjectCollection* c = GetCollection())
            for (int i = 0; i < c->Count() && valid; ++i) {
                const auto* other = c->Item<TPodWarstwaCollectionItem>(i);
                valid = other == this || other->indeks_ != v;
            }
    }
    if (!layer) {
        indeks_ = v; // a free-standing sub-layer only stores
        return;
    }
    indeks_ = valid ? v : indeksZKonstrukcji_;
}

void TPodWarstwaCollectionItem::SetAktywna(bool v)
{
    aktywna_ = v;
    if (TGIS_ParamsSectionVector* s = WybierzSekcjeStylu(this))
        s->SetVisible(v);
}

void TPodWarstwaCollectionItem::SetKryteriaPrzynaleznosci(const std::string& v)
{
    // Stored before the section is looked up, so the criteria survive without a kernel layer. The
    // grouping code compares this stored text and does not read the section's query.
    kryteria_ = v;
    if (TGIS_ParamsSectionVector* s = WybierzSekcjeStylu(this))
        s->SetQuery(v);
}

void TPodWarstwaCollectionItem::ZamienNazwyPol(const std::vector<TNazwaPola>& pary)
{
    kryteria_ = ZamienNazwyPolWTekscie(kryteria_, pary, true);
}

// ---------------------------------------------------------------- collection

TWarstwaCollectionItem* TPodWarstwaCollection::PobierzWarstwe() const
{
    return dynamic_cast<TWarstwaCollectionItem*>(GetOwner());
}

void TPodWarstwaCollection::Wyczysc(bool czyscElementy)
{
    if (czyscElementy)
        Clear();
    // With czyscElementy false the items stay but their sections go, so their indices no longer
    // name the sections they had.
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    TGIS_LayerVector* gis = layer ? layer->PobierzWarstweGIS() : nullptr;
    if (gis && gis->ParamsList()) {
        TGIS_ParamsList* list = gis->ParamsList();
        // Goes from the last section down, because deleting one shifts those after it; section 0
        // is left out as the layer's own style.
        for (int i = list->Count() - 1; i >= 1; --i) {
            list->SetSelected(i);
            list->DeleteSelected();
        }
        list->SetSelected(0);
    }
    polaGrupujace_.clear();
    polaOpisu_.clear();
}

namespace {

// The layer's records as the automatic sub-layers read them: a dataset view
// over the main kernel layer, whole extent, filtered by the criteria when
// there are any, walked forward with values read by name. A field the view
// lacks reads as Null.
class TRekordyWarstwy {
public:
    TRekordyWarstwy(TGIS_LayerVector* layer, const std::string& kryteria)
    {
        view_.OpenLayer(layer, GisMaxExtent(), kryteria);
        view_.First();
    }
    bool MaPole(const std::string& pole) const { return view_.FindField(pole) >= 0; }
    bool Koniec() const { return view_.Eof(); }
    void Nastepny() { view_.Next(); }
    Variant Wartosc(const std::string& pole) { return MaPole(pole) ? view_.GetFieldValue(pole) : Variant::Null(); }

private:
    TGIS_DataSet view_;
};

// Null, an unset value and an empty text all become one blank, so they fall into the same group
// and show alike in descriptions.
std::string TekstWartosci(const Variant& v)
{
    if (v.IsNull() || v.IsEmpty())
        return " ";
    std::string text = VarToStr(v);
    return text.empty() ? std::string(" ") : text;
}

// Makes a text literal for a query. An apostrophe inside the value is doubled, or it would end the
// literal early: O'Hara becomes 'O''Hara'.
std::string Cytuj(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

Variant Wartosc(TGIS_Shape* shape, const std::string& field)
{
    // A field that cannot be read counts as Null, which puts the object into the blank group
    // instead of stopping the build of the remaining objects.
    try {
        return shape->GetFieldEx(field);
    } catch (const std::exception&) {
        return Variant::Null();
    }
}

} // namespace

// The layer must exist: it is used without a check, and the callers test it first. Both lists are
// rebuilt from the layer's settings, so fields that a caller struck out as unknown come back here
// and have to be struck out again.
bool TPodWarstwaCollection::PrzygotujListy()
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    polaGrupujace_.clear();
    polaOpisu_.clear();
    TWarstwaCollectionItem::RozbijListePol(layer->GetFormaWizualizacji()->PolaGrupujace, &polaGrupujace_);
    TWarstwaCollectionItem::RozbijListePol(layer->GetFormaWizualizacji()->PolaOpisuGrup, &polaOpisu_);
    return true;
}

template <class Read>
std::string TPodWarstwaCollection::OpisGrupy(Read&& read) const
{
    std::string description;
    // The fallback is decided at the time of the call, so it also applies when every description
    // field was removed as unknown. Values "A" and "B" give "A; B".
    for (const std::string& f : polaOpisu_.empty() ? polaGrupujace_ : polaOpisu_) {
        if (!description.empty())
            description += "; ";
        description += TekstWartosci(read(f));
    }
    return description;
}

template <class Read>
void TPodWarstwaCollection::DodajGrupe(Read&& read)
{
    // The criteria follow the order of the grouping fields, so the same values in another field
    // order make a different key. For Typ = A and Kod = 5 the text is "Typ" = 'A' and "Kod" = '5'.
    std::string criteria;
    // The same group as report files of earlier versions name it: a blank
    // compared with ' ' only, which neither Null nor an empty text matches.
    std::string stored;
    for (const std::string& f : polaGrupujace_) {
        if (!criteria.empty()) {
            criteria += " and ";
            stored += " and ";
        }
        const std::string field = "\"" + f + "\"";
        const std::string value = TekstWartosci(read(f));
        const std::string part = field + " = " + Cytuj(value);
        stored += part;
        // A blank group holds Null, empty texts and blanks alike, and the
        // kernel's query tells them apart.
        criteria += value == " " ? "(" + part + " or " + field + " = '' or " + field + " = NULL)" : part;
    }
    // Applies just to groups with a blank value, as otherwise both texts are equal. The set is
    // updated along with the sub-layer, so the test below finds the group and no second sub-layer
    // is made for it.
    if (!istniejaceKryteria_.count(criteria) && istniejaceKryteria_.count(stored) &&
        PrzyjmijKryteria(stored, criteria)) {
        istniejaceKryteria_.erase(stored);
        istniejaceKryteria_.insert(criteria);
    }
    if (!istniejaceKryteria_.count(criteria)) {
        istniejaceKryteria_.insert(criteria);
        // The sub-layer is added before its colour is chosen, since NastepnyKolor works from a
        // Count() that already includes it. The first group thus gets entry 0; if that is the
        // layer's own colour, Count() is 1 and entry 1 is taken.
        TPodWarstwaCollectionItem* sub =
            DodajPodwarstwe(criteria, OpisGrupy(read), tpwPodwarstwyAutomatyczne, "PodwarstwaAutomatyczna");
        TColor colour = NastepnyKolor();
        if (colour == PobierzWarstwe()->GetKsztalty()->GetKolor()) {
            // Up to 23 sub-layers the table gives the same colour again:
            // such a group takes the next entry of the table instead.
            if (Count() <= 23)
                colour = kKoloryPodwarstw[size_t(Count()) % 23];
            else
                colour = NastepnyKolor();
        }
        sub->GetKsztalty()->SetKolor(colour);
    }
    // Marked for known and new groups alike: UsunNieaktualnePodwarstwy deletes whatever is missing
    // from this set.
    aktualneKryteria_.insert(criteria);
}

bool TPodWarstwaCollection::PrzyjmijKryteria(const std::string& dawne, const std::string& nowe)
{
    for (int i = 0; i < Count(); ++i)
        if (TPodWarstwaCollectionItem* sub = PobierzPodwarstwe(i); sub->GetKryteriaPrzynaleznosci() == dawne) {
            // The setter also rewrites the section's query, so drawing follows the new text while
            // the section and its style stay.
            sub->SetKryteriaPrzynaleznosci(nowe);
            return true;
        }
    return false;
}

TPodWarstwaCollectionItem* TPodWarstwaCollection::DodajPodwarstwe(const std::string& kryteria, const std::string& opis,
                                                                  t_TypPodWarstwy rodzaj, const char* nazwa)
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    TPodWarstwaCollectionItem* sub = DodajPodwarstwe();
    // The new sub-layer starts with the layer's look. The copy has to come before the caller sets
    // the colour, or it would overwrite it.
    KopiujWlasciwosci(layer->GetKsztalty(), sub->GetKsztalty());
    KopiujWlasciwosci(layer->GetEtykiety(), sub->GetEtykiety());
    sub->SetKryteriaPrzynaleznosci(kryteria);
    sub->Rodzaj = rodzaj;
    sub->Opis = opis;
    // The new sub-layer is already counted, so the third one gets the suffix 3.
    sub->Nazwa = layer->NazwaRaportu() + "_" + layer->GetNazwa() + "_" + nazwa + std::to_string(Count());
    return sub;
}

void TPodWarstwaCollection::UtworzPodwarstwyAutomatyczne()
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    TGIS_LayerVector* gis = layer ? layer->PobierzWarstweGIS() : nullptr;
    if (!gis || layer->GetFormaWizualizacji()->PolaGrupujace.empty())
        return;
    // Both colour counters restart on each run, so the shifted colours past the table's end begin
    // from the same point every time. The two criteria sets are not reset here;
    // OdswiezPodwarstwyAutomatyczne prepares them before calling.
    przesuniecieKoloru_ = 50;
    licznikKoloru_ = 0;
    PrzygotujListy();
    TRekordyWarstwy records(gis, {});
    // An unknown description field is just dropped, whereas an unknown grouping field stops the
    // work below, as the groups cannot be formed without it. After that early return no group is
    // marked, so a partial refresh goes on to remove all sub-layers.
    std::erase_if(polaOpisu_, [&](const std::string& f) { return !records.MaPole(f); });
    for (const std::string& f : polaGrupujace_) {
        if (!records.MaPole(f)) {
            PokazBlad("W źródle danych warstwy brakuje pola grupujacego " + f +
                      ". Obiekty nie mogą być pogrupowane według tego pola.\n\rProszę zmienić kryteria grupowania");
            return;
        }
    }
    // Every record is visited, but only the first one of a group creates a sub-layer and supplies
    // its description; later ones find the criteria in the set.
    for (; !records.Koniec(); records.Nastepny())
        DodajGrupe([&](const std::string& f) { return records.Wartosc(f); });
    if (gis->ParamsList())
        gis->ParamsList()->SetSelected(0);
}

void TPodWarstwaCollection::OdswiezPodwarstwyAutomatyczne(bool pelnaPrzebudowa)
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    if (!layer)
        return;
    TZmianaKursora hourglass;
    istniejaceKryteria_.clear();
    aktualneKryteria_.clear();
    if (layer->GetFormaWizualizacji()->PolaGrupujace.empty()) {
        Wyczysc(true);
        return;
    }
    if (pelnaPrzebudowa) {
        Wyczysc(true);
        UtworzPodwarstwyAutomatyczne();
        return;
    }
    // The criteria must be collected before the groups are built. Known groups then keep their
    // sub-layers with any style set on them, which a full rebuild discards.
    for (int i = 0; i < Count(); ++i)
        istniejaceKryteria_.insert(PobierzPodwarstwe(i)->GetKryteriaPrzynaleznosci());
    UtworzPodwarstwyAutomatyczne();
    UsunNieaktualnePodwarstwy();
}

bool TPodWarstwaCollection::PrzygotujGrupowanie()
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    if (!layer)
        return false;
    przesuniecieKoloru_ = 50;
    licznikKoloru_ = 0;
    istniejaceKryteria_.clear();
    aktualneKryteria_.clear();
    // The existing sub-layers are noted here once, before the objects come one by one through
    // DodajPodwarstweObiektu. The sets must last between those calls, as they carry which groups
    // exist and which were met.
    for (int i = 0; i < Count(); ++i)
        istniejaceKryteria_.insert(PobierzPodwarstwe(i)->GetKryteriaPrzynaleznosci());
    PrzygotujListy();
    TZrodloDanych* source = layer->GetZrodloDanych();
    // Fields are checked against the data source's definitions, not against the kernel layer's
    // records as in UtworzPodwarstwyAutomatyczne. Without a source every field counts as unknown.
    auto known = [&](const std::string& f) { return source && source->GetPola()->ZnajdzPole(f); };
    std::erase_if(polaOpisu_, [&](const std::string& f) { return !known(f); });
    for (const std::string& f : polaGrupujace_) {
        if (!known(f)) {
            PokazBlad("W źródle danych warstwy brakuje pola grupujacego " + f +
                      ". Obiekty nie mogą być pogrupowane według tego pola.\n\rProszę zmienić kryteria grupowania");
            return false;
        }
    }
    return true;
}

void TPodWarstwaCollection::DodajPodwarstweObiektu(TGIS_Shape* ksztalt)
{
    DodajGrupe([&](const std::string& f) { return Wartosc(ksztalt, f); });
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    if (TGIS_LayerVector* gis = layer ? layer->PobierzWarstweGIS() : nullptr)
        gis->ParamsList()->SetSelected(0);
}

TPodWarstwaCollectionItem* TPodWarstwaCollection::DodajPodwarstweMapyTematycznej(const std::string& kryteria,
                                                                                 const std::string& opis,
                                                                                 t_TypPodWarstwy rodzaj, TColor kolor)
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    if (!layer || !layer->PobierzWarstweGIS())
        return nullptr;
    // The criteria sets are neither consulted nor filled on this path, so the same criteria given
    // twice make two sub-layers.
    TPodWarstwaCollectionItem* sub = DodajPodwarstwe(kryteria, opis, rodzaj, "PodwarstwaMapyTematycznej");
    sub->GetKsztalty()->SetKolor(kolor);
    layer->PobierzWarstweGIS()->ParamsList()->SetSelected(0);
    return sub;
}

void TPodWarstwaCollection::UsunNieaktualnePodwarstwy()
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    TGIS_LayerVector* gis = layer ? layer->PobierzWarstweGIS() : nullptr;
    bool deleted = false;
    // Going backwards keeps the positions still to be visited valid after Delete(i), and with
    // sections in the order of the items, also the section numbers of the earlier sub-layers.
    for (int i = Count() - 1; i >= 0; --i) {
        TPodWarstwaCollectionItem* sub = PobierzPodwarstwe(i);
        // The criteria alone decide; Rodzaj plays no part, so a sub-layer of another kind goes too
        // when its criteria were not marked.
        if (aktualneKryteria_.count(sub->GetKryteriaPrzynaleznosci()))
            continue;
        if (gis && sub->SekcjaStylu() >= 1 && sub->SekcjaStylu() < gis->ParamsList()->Count()) {
            gis->ParamsList()->SetSelected(sub->SekcjaStylu());
            gis->ParamsList()->DeleteSelected();
        }
        Delete(i);
        deleted = true;
    }
    if (gis)
        gis->ParamsList()->SetSelected(0);
    // Deleting a section moves the later ones down. With sections 1, 2, 3 and the middle sub-layer
    // removed, old section 3 is now 2, and the second remaining item gets 1 + 1 = 2. This relies
    // on sections standing in the same order as the items.
    if (deleted)
        for (int i = 0; i < Count(); ++i)
            PobierzPodwarstwe(i)->UstawIndeksBezSprawdzenia(i + 1);
}

void TPodWarstwaCollection::OdswiezOpisyPodwarstw()
{
    TWarstwaCollectionItem* layer = PobierzWarstwe();
    TGIS_LayerVector* gis = layer ? layer->PobierzWarstweGIS() : nullptr;
    if (!gis || layer->GetFormaWizualizacji()->PolaGrupujace.empty())
        return;
    PrzygotujListy();
    for (int i = 0; i < Count(); ++i) {
        TPodWarstwaCollectionItem* sub = PobierzPodwarstwe(i);
        // Opens a view for each sub-layer, filtered by its criteria, and takes the description
        // from the first matching record.
        TRekordyWarstwy records(gis, sub->GetKryteriaPrzynaleznosci());
        // The list of description fields is shared by all sub-layers and the views read the same
        // layer, so striking out unknown fields once is enough.
        if (i == 0)
            std::erase_if(polaOpisu_, [&](const std::string& f) { return !records.MaPole(f); });
        // A sub-layer that no object matches keeps its description.
        if (!records.Koniec())
            sub->Opis = OpisGrupy([&](const std::string& f) { return records.Wartosc(f); });
    }
}

TColor TPodWarstwaCollection::NastepnyKolor()
{
    const int n = Count();
    // The count includes the sub-layer being coloured, so 1 to 23 map to entries 0 to 22; max
    // keeps an empty collection at entry 0.
    if (n <= 23)
        return kKoloryPodwarstw[size_t(std::max(n, 1) - 1)];
    // Past the table its entries are reused with an offset added. After a pass of 23 the offset
    // doubles, from 50 to 100 and so on, so the next pass does not simply repeat the last one.
    if (licznikKoloru_ > 22) {
        licznikKoloru_ = 0;
        przesuniecieKoloru_ *= 2;
    }
    // The first colour of the first pass is 0xFF + 50, that is 255 + 50 = 305 or 0x131. The sum is
    // taken in 64 bits and the remainder keeps it below 0xFFFFFF.
    const TColor colour = TColor((int64_t(kKoloryPodwarstw[size_t(licznikKoloru_)]) + przesuniecieKoloru_) % 0xFFFFFF);
    ++licznikKoloru_;
    return colour;
}
