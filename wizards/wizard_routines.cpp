/*
 * Fills the wizards' drop-down lists with the layers of the current report or the fields of one
 * layer, and sets and reads the choice in them. The report comes from a supplier that
 * UstawAktualnyRaport must register first and that is asked again at each fill. Layer lists share
 * one filtered loop and field lists another; the public functions differ mainly in the filter they
 * pass. Entries point at the report's own objects, so a list has to be filled again once those are
 * replaced. Fields are shown by alias but chosen and read back by name.
 */
#include "wizards/wizard_routines.h"

#include "model/report/report.h"
#include "model/sources/file_data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "wizards/wizard_controls.h"

namespace {

// Returned by reference because UstawAktualnyRaport assigns through it; being a local static, it
// is built at first use, whatever the order of initialisation.
std::function<TRaportCollectionItem*()>& DostawcaRaportu()
{
    static std::function<TRaportCollectionItem*()> dostawca;
    return dostawca;
}

// Clears the list and adds the empty entry and every layer of the current
// report that `bierz` keeps.
template <class Filtr>
void WypelnijWarstwyGdy(TListaObiektow* lista, Filtr&& bierz)
{
    lista->Wyczysc();
    // Added before the report is asked for, so a list without a report still has its empty entry.
    lista->Dodaj({});
    const TRaportCollectionItem* raport = AktualnyRaportKreatora();
    if (!raport)
        return;
    const TWarstwaCollection* warstwy = raport->GetWarstwy();
    for (int i = 0; i < warstwy->Count(); ++i) {
        TWarstwaCollectionItem* warstwa = warstwy->PobierzWarstwe(i);
        if (bierz(*warstwa))
            lista->Dodaj(warstwa->GetNazwa(), warstwa);
    }
}

bool Obsluguje(const TWarstwaCollectionItem& warstwa, TGIS_ShapeType typ)
{
    const TGIS_LayerVector* gis = warstwa.PobierzWarstweGIS();
    // The set holds one bit per shape type: a type numbered 2 is tested with 1 << 2, that is 4. A
    // layer without a GIS layer supports none.
    return gis && (gis->ShapeTypeSet() & (1u << typ));
}

bool Pusta(const TWarstwaCollectionItem& warstwa)
{
    TGIS_LayerVector* gis = warstwa.PobierzWarstweGIS();
    return !gis || !gis->FindFirst(GisMaxExtent());
}

// The current report's layer named by the chosen entry of the layer list.
TWarstwaCollectionItem* WybranaWarstwa(const TListaObiektow* warstwy)
{
    const TRaportCollectionItem* raport = AktualnyRaportKreatora();
    if (!raport || !warstwy || warstwy->currentIndex() < 0)
        return nullptr;
    // The layer is looked up by name in the report as it is now, so the pointer stored with the
    // entry, perhaps from an earlier fill, is not followed.
    return raport->GetWarstwy()->ZnajdzWarstwe(warstwy->currentText().toStdString());
}

// Adds the layer's fields that `bierz` keeps.
template <class Filtr>
void DodajPola(TListaObiektow* lista, const TWarstwaCollectionItem* warstwa, Filtr&& bierz)
{
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    if (!zrodlo)
        return;
    // A text file may have lost columns since the layer read it: only what
    // it has now is offered.
    auto* plik = dynamic_cast<TPlikZrodloDanych*>(zrodlo);
    const TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    for (int i = 0; i < pola->Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
        if (bierz(*pole) && !(plik && plik->KolumnaZniknela(pole->GetNazwa())))
            lista->Dodaj(pole->GetAlias(), pole);
    }
}

// Null for the empty entry and for an object that is not a field; callers then go by the entry's
// text.
const TPoleZrodlaDanychCollectionItem* Pole(const TListaObiektow* lista, int indeks)
{
    return dynamic_cast<const TPoleZrodlaDanychCollectionItem*>(lista->Obiekt(indeks));
}

} // namespace

void UstawAktualnyRaport(std::function<TRaportCollectionItem*()> aktualny) { DostawcaRaportu() = std::move(aktualny); }

// Null both when no supplier is registered and when the supplier has no report, so callers test
// once.
TRaportCollectionItem* AktualnyRaportKreatora() { return DostawcaRaportu() ? DostawcaRaportu()() : nullptr; }

void WypelnijWarstwy(TListaObiektow* lista)
{
    WypelnijWarstwyGdy(lista, [](const TWarstwaCollectionItem&) { return true; });
}

void WypelnijWarstwyBezWarstwy(TListaObiektow* lista, const std::string& nazwa)
{
    WypelnijWarstwyGdy(lista, [&](const TWarstwaCollectionItem& w) { return w.GetNazwa() != nazwa; });
}

void WypelnijWarstwyLiniowe(TListaObiektow* lista)
{
    WypelnijWarstwyGdy(lista, [](const TWarstwaCollectionItem& w) { return Obsluguje(w, gisShapeTypeArc); });
}

void WypelnijWarstwyPoligonowe(TListaObiektow* lista)
{
    // A layer without shapes is offered whatever its type set says, as it holds no shape of
    // another kind.
    WypelnijWarstwyGdy(lista,
                       [](const TWarstwaCollectionItem& w) { return Obsluguje(w, gisShapeTypePolygon) || Pusta(w); });
}

void WypelnijPolaWarstwy(TListaObiektow* lista, const TWarstwaCollectionItem* warstwa)
{
    WypelnijPolaWarstwyGdy(lista, warstwa, [](const TPoleZrodlaDanychCollectionItem&) { return true; });
}

void WypelnijPolaWarstwyGdy(TListaObiektow* lista, const TWarstwaCollectionItem* warstwa,
                            const std::function<bool(const TPoleZrodlaDanychCollectionItem&)>& bierz)
{
    lista->Wyczysc();
    lista->Dodaj({});
    DodajPola(lista, warstwa, bierz);
}

void WypelnijPolaWarstwyZListy(TListaObiektow* pola, const TListaObiektow* warstwy)
{
    pola->Wyczysc();
    // Without a chosen layer the field list stays wholly empty, lacking even the empty entry that
    // WypelnijPolaWarstwy leaves.
    if (!warstwy || warstwy->currentIndex() < 0 || warstwy->currentText().isEmpty())
        return;
    pola->Dodaj({});
    DodajPola(pola, WybranaWarstwa(warstwy), [](const TPoleZrodlaDanychCollectionItem&) { return true; });
}

void WypelnijPolaWarstwyWgTypu(TListaObiektow* pola, const TListaObiektow* warstwy, std::uint8_t typy,
                               bool bezWyznaczanych)
{
    pola->Wyczysc();
    // The empty layer entry is not turned away here, unlike in WypelnijPolaWarstwyZListy, so the
    // field list then gets at least its empty entry.
    if (!warstwy || warstwy->currentIndex() < 0)
        return;
    pola->Dodaj({});
    DodajPola(pola, WybranaWarstwa(warstwy), [&](const TPoleZrodlaDanychCollectionItem& pole) {
        // A field stays when its type's bit is in the mask: two bits joined keep both types, and 0
        // keeps none.
        if (!(typy & BitTypuPola(pole.GetTypGIS())))
            return false;
        return !bezWyznaczanych || !dynamic_cast<const TPoleWyznaczaneCollectionItem*>(&pole);
    });
}

void UstawPozycjeListy(QComboBox* lista, const std::string& tekst)
{
    const int indeks = lista->findText(QString::fromStdString(tekst), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that is not in the list leaves the earlier choice in place.
    if (indeks >= 0)
        lista->setCurrentIndex(indeks);
}

void UstawPoleListy(TListaObiektow* lista, const std::string& nazwa)
{
    for (int i = 0; i < lista->count(); ++i) {
        const TPoleZrodlaDanychCollectionItem* pole = Pole(lista, i);
        // A field KOD shown under the alias "Kod miasta" is found by KOD, not by its alias.
        // Entries without a field compare by their text, so an empty name chooses the empty entry.
        const std::string klucz = pole ? pole->GetNazwa() : lista->itemText(i).toStdString();
        if (klucz == nazwa) {
            lista->setCurrentIndex(i);
            return;
        }
    }
}

// Gives the key by which UstawPoleListy finds the entry again. No choice and the empty entry both
// give an empty text.
std::string PobierzPoleListy(const TListaObiektow* lista)
{
    const int indeks = lista->currentIndex();
    if (indeks < 0)
        return {};
    const TPoleZrodlaDanychCollectionItem* pole = Pole(lista, indeks);
    return pole ? pole->GetNazwa() : lista->itemText(indeks).toStdString();
}

std::string PobierzPozycjeListy(const QComboBox* lista)
{
    // An editable box can hold typed text with no entry chosen; that counts as no choice here.
    return lista->currentIndex() < 0 ? std::string() : lista->currentText().toStdString();
}
