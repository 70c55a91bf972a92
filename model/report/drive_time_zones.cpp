#include "model/report/drive_time_zones.h"

#include "model/base/ui_services.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "vector/shape.h"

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

// The field's value as text; empty for none, null or empty.
std::string TekstPola(TGIS_Shape* droga, const std::string& pole)
{
    if (pole.empty())
        return {};
    const Variant v = droga->GetField(pole);
    return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
}

constexpr double kPredkoscDomyslna = 40;

} // namespace

std::string TStrefaDojazduItems::Kierunek(TGIS_Shape* droga) const
{
    return TekstPola(droga, kierunkowosc_->PoleKierunkowosci);
}

double TStrefaDojazduItems::Predkosc(TGIS_Shape* droga)
{
    const TParametryDrogCollection& p = *parametryDrog_;
    if (p.UzywajPoleTypuDrogi) {
        const std::string typ = TekstPola(droga, p.PoleTypuDrogi);
        if (typ.empty())
            return kPredkoscDomyslna;
        const TParametryDrogCollectionItem* item = p.ZnajdzTypDrogi(typ);
        return item ? item->Predkosc : kPredkoscDomyslna;
    }
    if (p.PoleSredniejPredkosciDrogi.empty())
        return kPredkoscDomyslna;
    const Variant v = droga->GetField(p.PoleSredniejPredkosciDrogi);
    if (v.IsNull() || v.IsEmpty())
        return kPredkoscDomyslna;
    if (v.IsNumeric())
        return v.AsDouble();
    double predkosc = 0;
    if (TryParseFloat(Trim(v.AsString()), '.', predkosc))
        return predkosc;
    if (!zglosilTekstPredkosci_) {
        zglosilTekstPredkosci_ = true;
        ZapiszWLogu("Strefa dojazdu \"" + Nazwa + "\": pole prędkości \"" + p.PoleSredniejPredkosciDrogi +
                    "\" zawiera tekst \"" + v.AsString() + "\"; przyjęto " + "40 km/h.");
    }
    return kPredkoscDomyslna;
}

void TStrefaDojazduItems::KosztOdcinka(TGIS_Shape* droga, double& wPrzod, double& wTyl)
{
    if (!droga)
        return;
    if (!StrefaWyznaczanaWgOdleglosci && !UwzgledniajSkrzyzowania) {
        const double v = Predkosc(droga) * 0.27777777777777777778;
        if (v > 0) {
            wPrzod /= v;
            wTyl /= v;
        } else {
            wPrzod = -1;
            wTyl = -1;
        }
    }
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

void TStrefaDojazduItems::AkceptujOdcinek(TGIS_Shape* droga, bool& akceptuj) const
{
    akceptuj = true;
    const std::string& zamknieta = kierunkowosc_->DrogaZamknietaWartosc;
    if (droga && !zamknieta.empty() && Kierunek(droga) == zamknieta)
        akceptuj = false;
}
