/*
 * Turns the values of a road layer's type field into a zone's list of road types, each with a
 * speed. TypyDrog collects the types and PamietanaPredkosc looks up each one's speed, while
 * ZapamietajPredkosc stores a speed for later zones. Reading and writing both go through
 * KluczPredkosci, so a change to its escaping would orphan the speeds already stored.
 */
#include "wizards/road_speeds.h"

#include "kernel/text_collation.h"
#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

std::vector<std::string> TypyDrog(TZrodloDanych& zrodlo, const std::string& pole)
{
    std::unordered_set<std::string> widziane;
    std::vector<std::string> typy;
    zrodlo.PrzejdzWartosci(pole, [&](int32_t, const Variant& wartosc) {
        if (wartosc.IsNull() || wartosc.IsEmpty())
            return true;
        std::string tekst = VarToStr(wartosc);
        if (widziane.insert(tekst).second)
            typy.push_back(std::move(tekst));
        return true;
    });
    // Types equal but for case compare as equal, so the stable sort keeps them in the order they
    // were first met.
    std::stable_sort(typy.begin(), typy.end(),
                     [](const std::string& a, const std::string& b) { return GisCompareText(a, b) < 0; });
    return typy;
}

std::string KluczPredkosci(const std::string& typ)
{
    std::string klucz = "\\WizardOpracPola\\TypDrogi";
    for (size_t i = 0; i < typ.size(); ++i) {
        // As a signed char, a byte of 0x80 or more could be negative and pass for a control
        // character.
        const auto c = static_cast<unsigned char>(typ[i]);
        const bool brzeg = (i == 0 || i + 1 == typ.size()) && c == ' ';
        // Escaping "%" too keeps keys distinct: "a/b" gives "a%2Fb", while a type spelled "a%2Fb"
        // gives "a%252Fb".
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '=' || c == '%' || brzeg) {
            char kod[4];
            std::snprintf(kod, sizeof kod, "%%%02X", c);
            klucz += kod;
        } else {
            klucz += static_cast<char>(c);
        }
    }
    return klucz;
}

double PamietanaPredkosc(const std::string& typ)
{
    const std::string tekst = OdczytajUstawienie(KluczPredkosci(typ));
    double predkosc = 0;
    if (tekst.empty() || !WariantNaLiczbe(Variant(tekst), predkosc) || !std::isfinite(predkosc))
        return kDomyslnaPredkosc;
    return predkosc;
}

void ZapamietajPredkosc(const std::string& typ, double predkosc)
{
    ZapiszUstawienie(KluczPredkosci(typ), FormatFloatShortest(predkosc, '.'));
}

void ZbudujTypyDrog(TStrefaDojazduItems& strefa, const TRaportCollectionItem& raport)
{
    TParametryDrogCollection* parametry = strefa.GetParametryDrog();
    // Types already in the zone stay untouched, with their speeds.
    if (parametry->Count() > 0)
        return;
    const TWarstwaCollectionItem* drogi = raport.GetWarstwy()->ZnajdzWarstwe(strefa.NazwaWarstwyDrog);
    TZrodloDanych* zrodlo = drogi ? drogi->GetZrodloDanych() : nullptr;
    if (!zrodlo)
        return;
    for (const std::string& typ : TypyDrog(*zrodlo, parametry->PoleTypuDrogi)) {
        TParametryDrogCollectionItem* item = parametry->DodajTypDrogi();
        item->TypDrogi = typ;
        item->Predkosc = PamietanaPredkosc(typ);
    }
}
