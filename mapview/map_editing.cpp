// The editing commands of the map manager: inserting the object a tool
// drew, editing the vertices of one object, deleting, the overlay commands
// on the selected objects, undo and the revert of every unsaved edit.
// Geometry lives in the kernel layer's in-memory edits until the layer is
// saved; what concerns attributes goes to the data source as record
// operations at once.
#include "mapview/map_manager.h"

#include <exception>

#include "layer/walk_step.h"
#include "mapview/attribute_editor.h"
#include "mapview/editor_settings.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_wrappers.h"
#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/report/topology_operations.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"

namespace {

constexpr const char* kPytanie = "Pytanie";
constexpr const char* kBrakZaznaczenia =
    "Wybierz obiekt do edycji. Edycję warstwy można przeprowadzić tylko dla pojedyńczego obiektu.";
constexpr const char* kZaDuzoZaznaczonych =
    "Zbyt duża liczba zaznaczonych obiektów. Edycję warstwy można przeprowadzić tylko dla pojedyńczego obiektu.";
constexpr const char* kBrakGeometrii = "Wybrany obiekt nie ma położenia na mapie: nie ma czego edytować.";
constexpr const char* kPytanieUsunEdytowany = "Czy na pewno chcesz usunąć zaznaczony obiekt?";
constexpr const char* kPytanieUsunZaznaczone = "Czy na pewno chcesz usunąć zaznaczone obiekty?";
constexpr const char* kPytaniePolacz = "Czy na pewno chcesz połączyć zaznaczone obiekty?";
constexpr const char* kPytaniePrzytnij = "Czy na pewno chcesz przyciąć zaznaczony obiekt?";
constexpr const char* kPytanieCzescWspolna = "Czy na pewno chcesz utworzyć część wspólną z zaznaczonych obiektów?";
constexpr const char* kPytanieRoznica = "Czy na pewno chcesz utworzyć różnicę symetryczną z zaznaczonych obiektów?";

TGIS_LayerVector* WarstwaGIS(TWarstwaCollectionItem* warstwa)
{
    return warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
}

// The data source of a layer that keeps its records apart from the map
// file's table; nil for a map-attribute source.
TZrodloDanych* ZrodloZewnetrzne(TWarstwaCollectionItem* warstwa)
{
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    return zrodlo && zrodlo->GetTypZrodlaDanych() != tzMapa ? zrodlo : nullptr;
}

// The record operation on the record of a shape's uid; false without a
// source.
bool OperacjaRekordu(TWarstwaCollectionItem* warstwa, std::int32_t uid, std::uint8_t rodzaj)
{
    TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
    return zrodlo && zrodlo->WykonajOperacjeRekordu(zrodlo->PobierzIdentyfikator(uid, false), rodzaj);
}

} // namespace

// ---- Editing one object -----------------------------------------------------------------------------------

void TManagerMapy::RozpocznijEdycjeObiektu(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis)
        return;
    if (LiczbaZaznaczonych() == 0) {
        PokazInformacje(kBrakZaznaczenia);
        UstawTryb(gisSelect, 2, true, 1);
        return;
    }
    if (LiczbaZaznaczonych() > 1) {
        PokazInformacje(kZaDuzoZaznaczonych);
        return;
    }
    if (EdycjaAktywna()) {
        UstawTryb(gisEdit, 2, true, 2);
        return;
    }
    const TZmianaKursora klepsydra;
    TGIS_Shape* ksztalt = gis->GetShape(Zaznaczenie.Get(0));
    if (!ksztalt)
        return;
    // A record without coordinates keeps an object with no part, so that
    // the record keeps its object: it has no vertex to edit.
    if (ksztalt->GetNumParts() == 0) {
        PokazInformacje(kBrakGeometrii);
        return;
    }
    try {
        UstawTryb(gisEdit, 2, true, 2);
        duzaMapa_->OdznaczWszystko(gis);
        TGIS_Editor& edytor = glowna_->Editor();
        edytor.StartEdit(gis, ksztalt->Uid, ksztalt->GetNumParts() - 1);
        if (!ustawieniaEdytora_->Przyciaganie)
            edytor.SetSnapLayer(nullptr);
    } catch (const std::exception& e) {
        // The kernel would not edit the shape: the map goes back to
        // selecting, with the object still selected and marked.
        PokazBlad(e.what());
        try {
            if (glowna_->Editor().Editing())
                duzaMapa_->ZakonczEdycje();
        } catch (const std::exception&) {
            // Editing has ended either way; one message is enough.
        }
        UstawTryb(gisSelect, 2, true, 1);
        PokazZaznaczenie(warstwa);
    }
}

void TManagerMapy::ZapiszWspolrzedneWAtrybutach(TWarstwaCollectionItem* warstwa, TGIS_Shape* ksztalt)
{
    TZrodloDanych* zrodlo = ZrodloZewnetrzne(warstwa);
    const TFormaWizualizacji* forma = warstwa ? warstwa->GetFormaWizualizacji() : nullptr;
    if (!zrodlo || !forma || !ksztalt || ksztalt->GetNumPoints() == 0 || !zrodlo->GetPola())
        return;
    const TGIS_Point p = ksztalt->GetPoint(0, 0);
    for (const auto& [nazwa, wartosc] : {std::pair{forma->PoleWspolrzednejX, p.X}, {forma->PoleWspolrzednejY, p.Y}})
        if (!nazwa.empty())
            if (TPoleZrodlaDanychCollectionItem* pole = zrodlo->GetPola()->ZnajdzPole(nazwa))
                pole->ZapiszWartoscWObiekcie(ksztalt->Uid, Variant(wartosc));
}

bool TManagerMapy::WspolrzedneZAtrybutow(TWarstwaCollectionItem* warstwa, std::int32_t uid, TGIS_Point& punkt)
{
    TZrodloDanych* zrodlo = ZrodloZewnetrzne(warstwa);
    const TFormaWizualizacji* forma = warstwa ? warstwa->GetFormaWizualizacji() : nullptr;
    if (!zrodlo || !forma || forma->PoleWspolrzednejX.empty() || forma->PoleWspolrzednejY.empty())
        return false;
    const std::int32_t rekord = zrodlo->PobierzIdentyfikator(uid, false);
    if (rekord < 0)
        return false;
    Variant x, y;
    zrodlo->PobierzWartosc(forma->PoleWspolrzednejX, rekord, x);
    zrodlo->PobierzWartosc(forma->PoleWspolrzednejY, rekord, y);
    return !x.IsNull() && !y.IsNull() && WariantNaLiczbe(x, punkt.X) && WariantNaLiczbe(y, punkt.Y);
}

void TManagerMapy::ZakonczEdycjeObiektu(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis)
        return;
    TGIS_Editor& edytor = glowna_->Editor();
    const std::int32_t uid = edytor.Editing() ? edytor.GetUid() : -1;
    if (uid >= 0) {
        TGIS_Point zapisany{};
        const bool znane = WspolrzedneZAtrybutow(warstwa, uid, zapisany);
        ZapiszWspolrzedneWAtrybutach(warstwa, edytor.Shape());
        if (!OperacjaRekordu(warstwa, uid, 0) && znane)
            edytor.MovePoint(1, zapisany);
    }
    try {
        duzaMapa_->ZakonczEdycje();
    } catch (const std::exception& e) {
        // The repair failed; editing has ended and the layer stays usable.
        PokazBlad(e.what());
    }
    if (uid >= 0 && !ustawieniaEdytora_->ObiektyWieloczesciowe)
        TKsztalty::ZostawNajwiekszaCzesc(gis->GetShape(uid), false);
    PokazZaznaczenie(warstwa);
    UstawTryb(gisSelect, 2, true, 1);
}

// ---- Inserting ----------------------------------------------------------------------------------------------

bool TManagerMapy::WstawObiekt(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis)
        return false;
    // The tool may have been taken on another layer before this one was
    // chosen: a layer whose map could not be read takes no object.
    if (warstwa->MapaNieodczytana()) {
        PokazBlad(warstwa->KomunikatMapyNieodczytanej());
        UstawTryb(gisSelect, 2, true, 1);
        return false;
    }
    OdznaczObiekty(warstwa);
    TGIS_Shape* ksztalt = UtworzKsztaltWyboru(gis);
    if (!ksztalt)
        return false;
    const std::int32_t uid = ksztalt->Uid;
    ZapiszWspolrzedneWAtrybutach(warstwa, ksztalt);
    bool anulowane = false;
    if (ustawieniaEdytora_->EdycjaAtrybutowPoWstawieniu) {
        TFEdycjaDanych okno(glowna_->window());
        okno.Warstwa = warstwa;
        okno.Uid = uid;
        okno.NowyObiekt = true;
        anulowane = okno.exec() != mrOk;
    }
    TGIS_Editor& edytor = glowna_->Editor();
    edytor.StartEdit(gis, uid, std::max(0, ksztalt->GetNumParts() - 1));
    if (!ustawieniaEdytora_->Przyciaganie)
        edytor.SetSnapLayer(nullptr);
    if (anulowane) {
        // A record exists only when the dialog inserted one and then
        // failed; deleting none is no error.
        if (TZrodloDanych* zrodlo = warstwa->GetZrodloDanych(); zrodlo && zrodlo->PobierzIdentyfikator(uid, false) >= 0)
            zrodlo->WykonajOperacjeRekordu(zrodlo->PobierzIdentyfikator(uid, false), 2);
        duzaMapa_->UsunEdytowany(gis);
        return false;
    }
    return true;
}

// ---- Deleting ----------------------------------------------------------------------------------------------

void TManagerMapy::UsunEdytowanyObiekt(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis || !ZadajPytanieZTytulem(kPytanieUsunEdytowany, kPytanie))
        return;
    TGIS_Editor& edytor = glowna_->Editor();
    if (!edytor.Editing() || !OperacjaRekordu(warstwa, edytor.GetUid(), 2))
        return;
    duzaMapa_->UsunEdytowany(gis);
    Zaznaczenie.Clear();
    PokazLiczbeZaznaczonych(0);
    UstawTryb(gisSelect, 2, true, 1);
}

void TManagerMapy::UsunZaznaczoneObiekty(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis || !ZadajPytanieZTytulem(kPytanieUsunZaznaczone, kPytanie))
        return;
    {
        const TZmianaKursora klepsydra;
        while (LiczbaZaznaczonych() > 0) {
            const std::int32_t uid = Zaznaczenie.Get(0);
            if (!OperacjaRekordu(warstwa, uid, 2)) {
                // What is deleted is out of the selection already; the
                // rest stays selected for the user to see.
                PokazLiczbeZaznaczonych(LiczbaZaznaczonych());
                return;
            }
            gis->DeleteShape(uid);
            Zaznaczenie.Delete(0);
        }
    }
    PokazLiczbeZaznaczonych(0);
    UstawTryb(gisSelect, 2, true, 1);
}

// ---- Overlay commands ------------------------------------------------------------------------------------

void TManagerMapy::KomendaNakladki(TWarstwaCollectionItem* warstwa, bool anuluj, std::uint8_t operacja,
                                   const char* pytanie)
{
    if (!WarstwaGIS(warstwa))
        return;
    if (anuluj) {
        UstawTryb(gisSelect, 2, true, 1);
        return;
    }
    UstawTryb(gisSelect, 2, true, operacja);
    if (LiczbaZaznaczonych() > 1 && ZadajPytanieZTytulem(pytanie, kPytanie))
        WykonajOperacje(warstwa, operacja);
}

void TManagerMapy::PolaczObiekty(TWarstwaCollectionItem* warstwa, bool anuluj)
{
    KomendaNakladki(warstwa, anuluj, 5, kPytaniePolacz);
}

void TManagerMapy::PrzytnijObiekty(TWarstwaCollectionItem* warstwa, bool anuluj)
{
    KomendaNakladki(warstwa, anuluj, 6, kPytaniePrzytnij);
}

void TManagerMapy::CzescWspolnaObiektow(TWarstwaCollectionItem* warstwa, bool anuluj)
{
    KomendaNakladki(warstwa, anuluj, 7, kPytanieCzescWspolna);
}

void TManagerMapy::RoznicaSymetrycznaObiektow(TWarstwaCollectionItem* warstwa, bool anuluj)
{
    KomendaNakladki(warstwa, anuluj, 8, kPytanieRoznica);
}

void TManagerMapy::UtworzRekord(TWarstwaCollectionItem* warstwa, std::int32_t uid)
{
    // Without a record of its own an object of a database or text-file
    // layer could never have its attributes edited or saved. The rows of
    // removed objects stay: deleting business data as a side effect of a
    // geometry command could lose it.
    TZrodloDanych* zrodlo = ZrodloZewnetrzne(warstwa);
    if (!zrodlo)
        return;
    const std::int32_t rekord = zrodlo->PobierzIdentyfikator(uid, true);
    // A text file takes no rows: its refusal would be a message per piece.
    if (rekord < 0 || !zrodlo->JestBazaDanych())
        return;
    // As an inserted object's, its row holds where it lies, or the layer
    // read again would find it nowhere.
    if (TGIS_LayerVector* gis = WarstwaGIS(warstwa))
        ZapiszWspolrzedneWAtrybutach(warstwa, gis->GetShape(uid));
    zrodlo->WykonajOperacjeRekordu(rekord, 1);
}

void TManagerMapy::WykonajOperacje(TWarstwaCollectionItem* warstwa, int rodzaj)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis)
        return;
    TTopologia topologia;
    if (rodzaj == 4) {
        if (LiczbaZaznaczonych() > 0) {
            const std::int32_t uid = Zaznaczenie.Get(0);
            TIntList kawalki = topologia.Podziel(uid, gis, PunktyKlikniec, duzaMapa_->WarstwaTechniczna());
            duzaMapa_->WyczyscWarstweTechniczna();
            // A line that misses the object leaves it whole: no piece, and
            // the object stays selected.
            if (kawalki.GetCount() > 0) {
                Zaznaczenie.Clear();
                for (int i = 0; i < kawalki.GetCount(); ++i) {
                    Zaznaczenie.Add(kawalki.Get(i));
                    UtworzRekord(warstwa, kawalki.Get(i));
                }
            }
        }
    } else if (rodzaj >= 5 && rodzaj <= 8) {
        const TIntList przed = Zaznaczenie;
        TGIS_Shape* wynik = nullptr;
        switch (rodzaj) {
        case 5: wynik = topologia.Polacz(przed, gis); break;
        case 6: wynik = topologia.Przytnij(przed, gis); break;
        case 7: wynik = topologia.CzescWspolna(przed, gis); break;
        default: wynik = topologia.RoznicaSymetryczna(przed, gis); break;
        }
        const std::int32_t uid = wynik ? wynik->Uid : -1;
        OdznaczObiekty(warstwa);
        if (uid >= 0) {
            if (przed.IndexOf(uid) < 0)
                UtworzRekord(warstwa, uid);
            Zaznaczenie.Add(uid);
        }
    }
    PokazZaznaczenie(warstwa);
    UstawTryb(gisSelect, 2, true, 1);
}

// ---- Undo and revert -----------------------------------------------------------------------------------

void TManagerMapy::Cofnij() { duzaMapa_->Cofnij(); }

void TManagerMapy::Przywroc() { duzaMapa_->Przywroc(); }

bool TManagerMapy::MoznaCofnac() const { return duzaMapa_->MoznaCofnac(); }

bool TManagerMapy::MoznaPrzywrocic() const { return duzaMapa_->MoznaPrzywrocic(); }

void TManagerMapy::CofnijWszystko(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    if (!gis)
        return;
    const TZmianaKursora klepsydra;
    duzaMapa_->CofnijWszystko(gis);
    TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
    if (zrodlo)
        zrodlo->CofnijNiezapisaneZmiany();
    Zaznaczenie.Clear();
    PokazLiczbeZaznaczonych(0);
    UstawTryb(gisSelect, 2, true, 1);
    if (zrodlo && zrodlo->GetTypZrodlaDanych() != tzMapa)
        warstwa->Przeladuj();
}

bool TManagerMapy::WarstwaZajeta(TWarstwaCollectionItem* warstwa) const
{
    const TGIS_LayerVector* gis = WarstwaGIS(warstwa);
    return gis && TGIS_WalkStep::Running(*gis);
}

bool TManagerMapy::WarstwaZmodyfikowana(TWarstwaCollectionItem* warstwa) const
{
    TZrodloDanych* zrodlo = warstwa ? warstwa->GetZrodloDanych() : nullptr;
    return zrodlo && zrodlo->IstniejaNiezapisaneZmiany();
}
