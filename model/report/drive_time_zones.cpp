#include "model/report/drive_time_zones.h"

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
