/*
 * Computes drive-time zones around map objects and keeps their outlines on the report.
 * WyznaczStrefe runs over the objects of one layer: it clears the earlier results, collects uids
 * and calls WyznaczStrefeObiektu for each, which asks the registered TObrysyStref for an outline;
 * ZapiszKsztaltStrefy stores it and PowiazStrefeZObiektem ties it to the object through strefy_.
 * The cost of a road segment comes from KosztOdcinka, and KluczKosztow spells out the settings
 * that cost depends on. During a run errors are collected through bledyPrzebiegu_ and summed up in
 * one message at the end; outside one they are reported at once.
 */
#include "model/report/drive_time_zones.h"

#include "kernel/params.h"
#include "model/base/computation_errors.h"
#include "model/base/ui_services.h"
#include "model/report/layer_lock.h"
#include "model/report/report.h"
#include "model/sources/map_manager_link.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "vector/shape.h"

#include <cmath>
#include <cstdio>

GEVRA_PUBLISH(TParametryDrogCollectionItem, TObjectCollectionItem, "TParametryDrogCollectionItem", p)
{
    using C = TParametryDrogCollectionItem;
    p.String("TypDrogi", &C::TypDrogi);
    p.Float("Predkosc", &C::Predkosc);
    p.Boolean("DrogaWMiescie", &C::DrogaWMiescie);
}

GEVRA_PUBLISH(TParametryDrogCollection, TObjectCollection, "TParametryDrogCollection", p)
{
    using C = TParametryDrogCollection;
    p.String("PoleTypuDrogi", &C::PoleTypuDrogi);
    p.String("PoleSredniejPredkosciDrogi", &C::PoleSredniejPredkosciDrogi);
    p.Boolean("UzywajPoleTypuDrogi", &C::UzywajPoleTypuDrogi);
}

TParametryDrogCollectionItem* TParametryDrogCollection::ZnajdzTypDrogi(const std::string& typ) const
{
    for (int i = 0; i < Count(); ++i)
        if (PobierzTypDrogi(i)->TypDrogi == typ)
            return PobierzTypDrogi(i);
    return nullptr;
}

GEVRA_PUBLISH(TKierunkowosc, TPersistent, "TKierunkowosc", p)
{
    using C = TKierunkowosc;
    p.String("PoleKierunkowosci", &C::PoleKierunkowosci);
    p.String("DrogaDwukierunkowaWartosc", &C::DrogaDwukierunkowaWartosc);
    p.String("DrogaJednokierunkowaZgodnaWartosc", &C::DrogaJednokierunkowaZgodnaWartosc);
    p.String("DrogaJednokierunkowaOdwrotnaWartosc", &C::DrogaJednokierunkowaOdwrotnaWartosc);
    p.String("DrogaZamknietaWartosc", &C::DrogaZamknietaWartosc);
}

GEVRA_PUBLISH(TStrefaDojazduItems, TObjectCollectionItem, "TStrefaDojazduItems", p)
{
    using C = TStrefaDojazduItems;
    p.String("Nazwa", &C::Nazwa);
    p.String("Opis", &C::Opis);
    p.String("NazwaWarstwy", &C::NazwaWarstwy);
    p.String("NazwaWarstwyDrog", &C::NazwaWarstwyDrog);
    p.Owned("ParametryDrog", &C::GetParametryDrog);
    p.Owned("Kierunkowosc", &C::GetKierunkowosc);
    p.Boolean("StrefaWyznaczanaWgOdleglosci", &C::StrefaWyznaczanaWgOdleglosci);
    p.Boolean("UwzgledniajSkrzyzowania", &C::UwzgledniajSkrzyzowania);
    p.Color("KolorObramowania", &C::KolorObramowania);
    p.Color("KolorWypelnienia", &C::KolorWypelnienia);
    p.Boolean("ZapiszStrefe", &C::ZapiszStrefe);
    p.Boolean("RysujStrefe", &C::RysujStrefe);
    p.String("NazwaWarstwyZZapisanymiStrefami", &C::NazwaWarstwyZZapisanymiStrefami);
    p.Float("Rozmiar", &C::Rozmiar);
    p.Boolean("OdswiezPodczasLadowaniaRaportu", &C::OdswiezPodczasLadowaniaRaportu);
    p.Boolean("OdswiezPoZakonczeniuKreatora", &C::OdswiezPoZakonczeniuKreatora);
    p.Boolean("StrefaDokladna", &C::StrefaDokladna);
}

GEVRA_PUBLISH(TStrefaDojazduCollection, TObjectCollection, "TStrefaDojazduCollection", p) {}

// ---------------------------------------------------------------- zones

std::unique_ptr<TStrefaDojazduItems> TStrefaDojazduItems::CreateDlaWlasciciela(TPersistent* wlasciciel)
{
    auto strefa = std::make_unique<TStrefaDojazduItems>();
    // The owner is what Raport and WarstwaObiektow start from; a zone without one finds no report.
    strefa->wlasciciel_ = wlasciciel;
    return strefa;
}

void TStrefaDojazduCollection::WypelnijMenu(TMenuPodreczne& menu, const std::string& nazwaWarstwy,
                                            const TMenuPodreczne::TKlikniecie& klikniecie) const
{
    menu.Wyczysc();
    for (int i = 0; i < Count(); ++i) {
        TStrefaDojazduItems* strefa = PobierzStrefe(i);
        if (nazwaWarstwy.empty() || strefa->NazwaWarstwy == nazwaWarstwy)
            menu.DodajPozycje(strefa->Nazwa, strefa->Opis, strefa, klikniecie);
    }
}

namespace {

// The road's value as stored: a missing number stays missing here, where
// the shape's plain reading would give the field type's default (0, which
// closes a road).
Variant WartoscPola(TGIS_Shape* droga, const std::string& pole) { return droga->GetFieldEx(pole); }

// The field's value as text; empty for none, null or empty.
std::string TekstPola(TGIS_Shape* droga, const std::string& pole)
{
    if (pole.empty())
        return {};
    const Variant v = WartoscPola(droga, pole);
    return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
}

// In km/h, for roads that give no usable speed. The log text in Predkosc spells the 40 out and has
// to be changed with it.
constexpr double kPredkoscDomyslna = 40;

} // namespace

std::string TStrefaDojazduItems::Kierunek(TGIS_Shape* droga) const
{
    return TekstPola(droga, kierunkowosc_->PoleKierunkowosci);
}

// The road's speed in km/h, from the table of road types or from a field of the road, as
// UzywajPoleTypuDrogi chooses. Missing, unreadable or non-finite values become the default, but a
// stored zero or negative number is returned as it is, and KosztOdcinka then closes the road.
double TStrefaDojazduItems::Predkosc(TGIS_Shape* droga)
{
    const TParametryDrogCollection& p = *parametryDrog_;
    if (p.UzywajPoleTypuDrogi) {
        const std::string typ = TekstPola(droga, p.PoleTypuDrogi);
        if (typ.empty())
            return kPredkoscDomyslna;
        const TParametryDrogCollectionItem* item = p.ZnajdzTypDrogi(typ);
        return item && std::isfinite(item->Predkosc) ? item->Predkosc : kPredkoscDomyslna;
    }
    if (p.PoleSredniejPredkosciDrogi.empty())
        return kPredkoscDomyslna;
    const Variant v = WartoscPola(droga, p.PoleSredniejPredkosciDrogi);
    if (v.IsNull() || v.IsEmpty())
        return kPredkoscDomyslna;
    // Not a number (NaN, an infinity) is no speed either: it would neither
    // close the road nor give it a time.
    if (v.IsNumeric()) {
        const double predkosc = v.AsDouble();
        return std::isfinite(predkosc) ? predkosc : kPredkoscDomyslna;
    }
    const std::string tekst = Trim(v.AsString());
    if (tekst.empty())
        return kPredkoscDomyslna;
    double predkosc = 0;
    if (TryParseFloat(tekst, '.', predkosc) && std::isfinite(predkosc))
        return predkosc;
    // One entry is enough: without the flag each road with such a text would write its own.
    if (!zglosilTekstPredkosci_) {
        zglosilTekstPredkosci_ = true;
        ZapiszWLogu("Strefa dojazdu \"" + Nazwa + "\": pole prędkości \"" + p.PoleSredniejPredkosciDrogi +
                    "\" zawiera tekst \"" + v.AsString() + "\"; przyjęto " + "40 km/h.");
    }
    return kPredkoscDomyslna;
}

// On entry wPrzod and wTyl hold the segment's length in the two directions; on return they hold
// its cost, with -1 for a direction that is closed. Lengths stay as they are unless both
// StrefaWyznaczanaWgOdleglosci and UwzgledniajSkrzyzowania are off, when they become times. A null
// road changes nothing.
void TStrefaDojazduItems::KosztOdcinka(TGIS_Shape* droga, double& wPrzod, double& wTyl)
{
    if (!droga)
        return;
    if (!StrefaWyznaczanaWgOdleglosci && !UwzgledniajSkrzyzowania) {
        // Km/h to metres per second, the factor being 1/3.6. At 72 km/h v is 20, so a length of
        // 1000 becomes 50.
        const double v = Predkosc(droga) * 0.27777777777777777778;
        if (v > 0) {
            wPrzod /= v;
            wTyl /= v;
        } else {
            wPrzod = -1;
            wTyl = -1;
        }
    }
    // Direction goes after speed, so that -1 replaces a time already computed. A road without a
    // direction value leaves here, before it could match a setting that is empty too.
    const std::string kierunek = Kierunek(droga);
    if (kierunek.empty())
        return;
    const TKierunkowosc& k = *kierunkowosc_;
    if (kierunek == k.DrogaJednokierunkowaZgodnaWartosc)
        wTyl = -1;
    if (kierunek == k.DrogaJednokierunkowaOdwrotnaWartosc)
        wPrzod = -1;
    if (!k.DrogaZamknietaWartosc.empty() && kierunek == k.DrogaZamknietaWartosc) {
        wPrzod = -1;
        wTyl = -1;
    }
}

// Lets costs computed under one set of settings be told from those of another. Whatever new
// setting KosztOdcinka comes to read has to be added here.
std::string TStrefaDojazduItems::KluczKosztow() const
{
    // Every value KosztOdcinka reads besides the road's own, each with its
    // length so that no two settings spell alike.
    std::string klucz;
    // The parts ab and c give 2:ab;1:c; while a and bc give 1:a;2:bc; although both pairs join to
    // abc.
    auto dodaj = [&klucz](const std::string& tekst) { klucz += std::to_string(tekst.size()) + ":" + tekst + ";"; };
    // The same condition as in KosztOdcinka; the two must change together. When costs are lengths
    // the speed settings stay out, so editing them leaves the key unchanged.
    const bool predkosci = !StrefaWyznaczanaWgOdleglosci && !UwzgledniajSkrzyzowania;
    dodaj(predkosci ? "czas" : "dlugosc");
    if (predkosci) {
        const TParametryDrogCollection& p = *parametryDrog_;
        dodaj(p.UzywajPoleTypuDrogi ? "typ" : "pole");
        dodaj(p.UzywajPoleTypuDrogi ? p.PoleTypuDrogi : p.PoleSredniejPredkosciDrogi);
        if (p.UzywajPoleTypuDrogi)
            for (int i = 0; i < p.Count(); ++i) {
                const TParametryDrogCollectionItem* item = p.PobierzTypDrogi(i);
                char predkosc[40];
                // Seventeen significant digits tell any two different finite doubles apart, so
                // even a tiny change of speed changes the key.
                std::snprintf(predkosc, sizeof predkosc, "%.17g", item->Predkosc);
                dodaj(item->TypDrogi);
                dodaj(predkosc);
            }
    }
    const TKierunkowosc& k = *kierunkowosc_;
    // DrogaDwukierunkowaWartosc is left out because KosztOdcinka never compares a road with it.
    dodaj(k.PoleKierunkowosci);
    dodaj(k.DrogaJednokierunkowaZgodnaWartosc);
    dodaj(k.DrogaJednokierunkowaOdwrotnaWartosc);
    dodaj(k.DrogaZamknietaWartosc);
    return klucz;
}

// Refuses only roads marked closed; a null road is accepted, and so is every road while
// DrogaZamknietaWartosc is empty. One-way roads pass, their closed direction being left to
// KosztOdcinka.
void TStrefaDojazduItems::AkceptujOdcinek(TGIS_Shape* droga, bool& akceptuj) const
{
    akceptuj = true;
    const std::string& zamknieta = kierunkowosc_->DrogaZamknietaWartosc;
    if (droga && !zamknieta.empty() && Kierunek(droga) == zamknieta)
        akceptuj = false;
}

// ---------------------------------------------------------------- outlines

namespace {

// Not owned: whoever sets it must keep it alive for as long as it is set here. While it is null no
// zone is computed, and no error is shown for that.
TObrysyStref* obrysyStref = nullptr;

} // namespace

void UstawObrysyStref(TObrysyStref* obrysy) { obrysyStref = obrysy; }
TObrysyStref* PobierzObrysyStref() { return obrysyStref; }

void ZapomnijWarstweDrog(const TGIS_LayerVector* warstwa)
{
    if (obrysyStref && warstwa)
        obrysyStref->ZapomnijWarstwe(warstwa);
}

// Within a run the text goes to the log and to the list that WyznaczStrefe sums up, so that
// hundreds of failing objects do not each open a message.
void TStrefaDojazduItems::ZglosBlad(const std::string& tekst)
{
    if (!bledyPrzebiegu_) {
        PokazBlad(tekst);
        return;
    }
    ZapiszWLogu(tekst);
    bledyPrzebiegu_->push_back(tekst);
}

TRaportCollectionItem* TStrefaDojazduItems::Raport() const
{
    // A zone of the report's collection, or of a field of one of its layers.
    if (auto* strefy = dynamic_cast<TStrefaDojazduCollection*>(wlasciciel_))
        return dynamic_cast<TRaportCollectionItem*>(strefy->GetOwner());
    auto* pole = dynamic_cast<TPoleZrodlaDanychCollectionItem*>(wlasciciel_);
    auto* warstwa = pole ? dynamic_cast<TWarstwaCollectionItem*>(pole->PobierzWarstwe()) : nullptr;
    TObjectCollection* warstwy = warstwa ? warstwa->GetCollection() : nullptr;
    return warstwy ? dynamic_cast<TRaportCollectionItem*>(warstwy->GetOwner()) : nullptr;
}

// Computes one object's zone and returns its outline on the report's own layer, or null when there
// is none. The shape is not yet tied to the object; the caller does that with
// PowiazStrefeZObiektem. Failures have been reported by then, except a missing report, object,
// outline service or outline, which give null silently.
TGIS_Shape* TStrefaDojazduItems::WyznaczStrefeObiektu(TGIS_Shape* obiekt)
{
    TRaportCollectionItem* raport = Raport();
    if (!raport || !obiekt)
        return nullptr;
    TKursor kursor = crDefault;
    ZmienKursor(kursor, crHourGlass);
    // The destructor puts the cursor back on each of the returns below.
    struct TPrzywroc {
        TKursor k;
        ~TPrzywroc() { PrzywrocKursor(k); }
    } przywroc{kursor};

    TWarstwaCollection* warstwy = raport->GetWarstwy();
    TWarstwaCollectionItem* drogi = warstwy->ZnajdzWarstwe(NazwaWarstwyDrog);
    if (!drogi || !drogi->PobierzWarstweGIS()) {
        ZglosBlad("W raporcie nie istnieje warstwa dróg o nazwie " + NazwaWarstwyDrog);
        return nullptr;
    }
    if (!warstwy->ZnajdzWarstwe(NazwaWarstwy)) {
        ZglosBlad("W aktywnym raporcie nie istnieje warstwa o nazwie \"" + NazwaWarstwy + "\"");
        return nullptr;
    }
    TWarstwaCollectionItem* zapisane = warstwy->ZnajdzWarstwe(NazwaWarstwyZZapisanymiStrefami);
    if (ZapiszStrefe && (!zapisane || !zapisane->PobierzWarstweGIS())) {
        ZglosBlad("W aktywnym raporcie nie istnieje warstwa o nazwie \"" + NazwaWarstwyZZapisanymiStrefami + "\"");
        return nullptr;
    }
    TObrysyStref* obrysy = PobierzObrysyStref();
    if (!obrysy)
        return nullptr;
    std::unique_ptr<TGIS_Shape> obrys;
    try {
        // Written as a negation so that NaN is refused too.
        if (!(Rozmiar > 0))
            throw Exception("Strefa dojazdu \"" + Nazwa + "\" ma rozmiar, który nie jest liczbą dodatnią");
        // An empty object gets a NaN centre without a call to GetCentroid, and the finite test
        // below rejects it with the same message.
        const bool pusty = obiekt->GetNumParts() == 0 || obiekt->GetPartSize(0) == 0;
        const TGIS_Point srodek = pusty ? TGIS_Point{NAN, NAN} : obiekt->GetCentroid();
        if (!std::isfinite(srodek.X) || !std::isfinite(srodek.Y))
            throw Exception("Obiekt o identyfikatorze " + std::to_string(obiekt->Uid) +
                            " nie ma położenia, od którego można wyznaczyć strefę dojazdu");
        obrys = obrysy->Obrys(*this, drogi->PobierzWarstweGIS(), srodek);
    } catch (const std::exception& e) {
        // A run over many objects shows the first failure once; each is in
        // the log.
        if (bledyPrzebiegu_) {
            ZglosBlad(e.what());
        } else {
            ZapiszWLogu(e.what());
            TBledyObliczen::Zglos(e.what());
        }
        return nullptr;
    }
    if (!obrys)
        return nullptr;
    TGIS_Shape* dodany = ZapiszKsztaltStrefy(obrys.get(), obiekt);
    if (dodany) {
        // Outline only, so the map under the zone stays visible. The copy on the layer of saved
        // zones is not given this style.
        TGIS_ParamsArea* obszar = dodany->GetParams()->GetArea();
        obszar->SetOutlineColor(TColor(KolorObramowania));
        obszar->SetPattern(bsClear);
    }
    return dodany;
}

// Adds the outline to the report's own layer and, with ZapiszStrefe, also to the layer of saved
// zones, there with the attributes of the object it was computed for. The shape on the own layer
// is the one returned.
TGIS_Shape* TStrefaDojazduItems::ZapiszKsztaltStrefy(const TGIS_Shape* obrys, TGIS_Shape* obiekt)
{
    TRaportCollectionItem* raport = Raport();
    TGIS_LayerVector* wlasna = raport ? raport->GetWarstwaWlasna() : nullptr;
    if (!wlasna || !obrys)
        return nullptr;
    TBlokadaWarstwy blokada(wlasna);
    TWarstwaCollection* warstwy = raport->GetWarstwy();
    TWarstwaCollectionItem* zapisane = ZapiszStrefe ? warstwy->ZnajdzWarstwe(NazwaWarstwyZZapisanymiStrefami) : nullptr;
    TGIS_LayerVector* cel = zapisane ? zapisane->PobierzWarstweGIS() : nullptr;
    if (cel) {
        cel->SetShapeTypeSet(static_cast<std::uint8_t>(1u << gisShapeTypePolygon));
        TGIS_Shape* kopia = cel->AddShape(obrys);
        TWarstwaCollectionItem* warstwaObiektow = warstwy->ZnajdzWarstwe(NazwaWarstwy);
        TZrodloDanych* zrodlo = warstwaObiektow ? warstwaObiektow->GetZrodloDanych() : nullptr;
        TGIS_LayerVector* obiekty = warstwaObiektow ? warstwaObiektow->PobierzWarstweGIS() : nullptr;
        if (kopia && zrodlo && obiekty) {
            TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
            for (int i = 0; i < pola->Count(); ++i) {
                TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
                // Computed fields are not copied; PrzygotujWarstweStref removes them from the
                // saved layer's source as well.
                if (dynamic_cast<TPoleWyznaczaneCollectionItem*>(pole))
                    continue;
                const std::string& nazwa = pole->GetNazwa();
                if (obiekty->FindField(nazwa) >= 0 && cel->FindField(nazwa) >= 0)
                    kopia->SetField(nazwa, obiekt->GetField(nazwa));
            }
        }
    }
    // Polygons are added to the types the own layer already takes, whereas the saved layer above
    // has its set replaced.
    wlasna->SupportedShapeTypes |= 1u << gisShapeTypePolygon;
    return wlasna->AddShape(obrys);
}

// Keeps at most one outline per object in strefy_. With RysujStrefe off the outline is deleted
// again; a copy already saved by ZapiszKsztaltStrefy is not touched.
void TStrefaDojazduItems::PowiazStrefeZObiektem(TGIS_Shape* obiekt, TGIS_Shape* obrys)
{
    TRaportCollectionItem* raport = Raport();
    TGIS_LayerVector* wlasna = raport ? raport->GetWarstwaWlasna() : nullptr;
    if (!wlasna || !obiekt || !obrys)
        return;
    const int32_t uidObrysu = obrys->Uid;
    if (!RysujStrefe) {
        wlasna->DeleteShape(uidObrysu);
        return;
    }
    auto it = strefy_.find(obiekt->Uid);
    if (it == strefy_.end()) {
        strefy_.emplace(obiekt->Uid, TPowiazanieObiekt_KoloStrefa{obiekt->Uid, uidObrysu});
        return;
    }
    // Object 7 tied to outline 12 and now given 15: shape 12 is deleted and the entry becomes 7 to
    // 15.
    wlasna->DeleteShape(it->second.UidKola);
    it->second.UidKola = uidObrysu;
}

void TStrefaDojazduItems::UsunWyznaczoneStrefy()
{
    TRaportCollectionItem* raport = Raport();
    TGIS_LayerVector* wlasna = raport ? raport->GetWarstwaWlasna() : nullptr;
    if (wlasna) {
        TBlokadaWarstwy blokada(wlasna);
        for (const auto& [uid, powiazanie] : strefy_)
            if (wlasna->GetShape(powiazanie.UidKola))
                wlasna->DeleteShape(powiazanie.UidKola);
    }
    strefy_.clear();
}

// ---------------------------------------------------------------- runs

TWarstwaCollectionItem* TStrefaDojazduItems::WarstwaObiektow() const
{
    // A field's zone takes the layer the field is on; a zone of the report finds its layer by
    // NazwaWarstwy and gets null if no layer has that name any more.
    if (auto* pole = dynamic_cast<TPoleZrodlaDanychCollectionItem*>(wlasciciel_))
        return dynamic_cast<TWarstwaCollectionItem*>(pole->PobierzWarstwe());
    TRaportCollectionItem* raport = Raport();
    return raport ? raport->GetWarstwy()->ZnajdzWarstwe(NazwaWarstwy) : nullptr;
}

// Empties the layer of saved zones and gives its source the fields of the objects' layer, so that
// ZapiszKsztaltStrefy finds matching names to copy. Does nothing unless ZapiszStrefe is on.
void TStrefaDojazduItems::PrzygotujWarstweStref()
{
    TRaportCollectionItem* raport = Raport();
    if (!ZapiszStrefe || !raport)
        return;
    TWarstwaCollectionItem* zapisane = raport->GetWarstwy()->ZnajdzWarstwe(NazwaWarstwyZZapisanymiStrefami);
    if (!zapisane)
        return;
    if (TGIS_LayerVector* gis = zapisane->PobierzWarstweGIS()) {
        // Uids first: deleting while walking would move the walk.
        std::vector<int32_t> uidy;
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            uidy.push_back(s->Uid);
        TBlokadaWarstwy blokada(gis);
        for (const int32_t uid : uidy)
            gis->DeleteShape(uid);
    }
    TWarstwaCollectionItem* obiekty = WarstwaObiektow();
    TZrodloDanych* zrodloObiektow = obiekty ? obiekty->GetZrodloDanych() : nullptr;
    TZrodloDanych* zrodlo = zapisane->GetZrodloDanych();
    // With one source for both layers, the loop below would strip the objects' own computed
    // fields.
    if (!zrodloObiektow || !zrodlo || zrodlo == zrodloObiektow)
        return;
    TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    KopiujWlasciwosci(zrodloObiektow->GetPola(), pola);
    // Backwards, since Delete moves the later items down: with computed fields at 1 and 2, going
    // forward would remove the first and then step over the other.
    for (int i = pola->Count() - 1; i >= 0; --i)
        if (dynamic_cast<TPoleWyznaczaneCollectionItem*>(pola->PobierzPole(i)))
            pola->Delete(i);
    zrodlo->SynchronizujPolaWarstwy();
}

// Recomputes the zone for all objects of its layer or for the selected ones. The old results are
// removed before any check, so a run that then finds nothing to draw or save still clears the map.
void TStrefaDojazduItems::WyznaczStrefe(bool tylkoZaznaczone)
{
    TZmianaKursora kursor;
    PrzygotujWarstweStref();
    UsunWyznaczoneStrefy();
    const bool zPola = dynamic_cast<TPoleZrodlaDanychCollectionItem*>(wlasciciel_) != nullptr;
    TRaportCollectionItem* raport = Raport();
    if ((!RysujStrefe && !ZapiszStrefe && !zPola) || !raport)
        return;
    TWarstwaCollection* warstwy = raport->GetWarstwy();
    TWarstwaCollectionItem* warstwa = WarstwaObiektow();
    TGIS_LayerVector* obiekty = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!obiekty) {
        PokazBlad("Strefa dojazdu nie może być wyznaczona, ponieważ w aktualnym raporcie nie występuje już warstwa o "
                  "nazwie \"" +
                  NazwaWarstwy + "\".\rProszę zmienić definicję strefy.");
        return;
    }
    if (ZapiszStrefe && !warstwy->ZnajdzWarstwe(NazwaWarstwyZZapisanymiStrefami)) {
        PokazBlad("W aktywnym raporcie nie istnieje warstwa o nazwie \"" + NazwaWarstwyZZapisanymiStrefami + "\"");
        return;
    }
    if (TManagerMapyModelu* manager = PobierzManagerMapy())
        manager->UsunPodpowiedzi();
    // Uids are gathered first, because the run adds shapes to layers and no walk of FindFirst and
    // FindNext should be under way then. A selection without a map manager gives an empty list.
    std::vector<int32_t> uidy;
    if (tylkoZaznaczone) {
        if (TManagerMapyModelu* manager = PobierzManagerMapy())
            uidy = manager->ZaznaczoneObiekty();
    } else {
        for (TGIS_Shape* s = obiekty->FindFirst(GisMaxExtent()); s; s = obiekty->FindNext())
            uidy.push_back(s->Uid);
    }

    std::vector<std::string> bledy;
    {
        // The report's layers stay locked until the end of this block; the closing message comes
        // after the locks are gone.
        std::vector<std::unique_ptr<TBlokadaWarstwy>> blokady;
        for (int i = 0; i < warstwy->Count(); ++i)
            blokady.push_back(std::make_unique<TBlokadaWarstwy>(warstwy->PobierzWarstwe(i)->PobierzWarstweGIS()));
        // Clears bledyPrzebiegu_ on an exception too; otherwise it would still point at the local
        // bledy after that is destroyed, and ZglosBlad would write into it.
        struct TPrzebieg {
            std::vector<std::string>*& cel;
            ~TPrzebieg() { cel = nullptr; }
        } przebieg{bledyPrzebiegu_};
        bledyPrzebiegu_ = &bledy;
        TPostep postep(5, int(uidy.size()));
        for (size_t i = 0; i < uidy.size(); ++i) {
            UstawPostep(int(i));
            TGIS_Shape* obiekt = obiekty->GetShape(uidy[i]);
            if (!obiekt)
                continue;
            if (TGIS_Shape* obrys = WyznaczStrefeObiektu(obiekt))
                PowiazStrefeZObiektem(obiekt, obrys);
        }
    }
    // Each object adds at most one error, so the size of the list is the number of objects that
    // failed.
    if (!bledy.empty())
        PokazBlad("Strefa dojazdu \"" + Nazwa + "\" nie została wyznaczona dla " + std::to_string(bledy.size()) +
                  " z " + std::to_string(uidy.size()) + " obiektów.\rPierwszy błąd: " + bledy.front());
}

// With tylkoOznaczone only the zones marked OdswiezPodczasLadowaniaRaportu run; either way each
// takes all its objects, not the selection.
void TStrefaDojazduCollection::PrzeliczStrefy(bool tylkoOznaczone)
{
    TZmianaKursora kursor;
    for (int i = 0; i < Count(); ++i) {
        TStrefaDojazduItems* strefa = PobierzStrefe(i);
        if (!tylkoOznaczone || strefa->OdswiezPodczasLadowaniaRaportu)
            strefa->WyznaczStrefe(false);
    }
}

void TStrefaDojazduCollection::UsunObrysyWarstwy(const std::string& nazwaWarstwy)
{
    for (int i = 0; i < Count(); ++i) {
        TStrefaDojazduItems* strefa = PobierzStrefe(i);
        // The name of the saved layer counts only while ZapiszStrefe is on, since a zone that does
        // not save may still carry one.
        if (strefa->NazwaWarstwy == nazwaWarstwy ||
            (strefa->ZapiszStrefe && strefa->NazwaWarstwyZZapisanymiStrefami == nazwaWarstwy))
            strefa->UsunWyznaczoneStrefy();
    }
}
