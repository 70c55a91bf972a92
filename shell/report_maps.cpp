/*
 * Moves layers between the report model and two map wrappers, duza_ for the main map and mala_ for
 * the navigator. The main window calls in through the callbacks of Operacje(): loading puts a
 * report's layers on the maps, showing picks the report whose layers are visible, and unloading
 * takes them off again. In the other direction the main viewer's extent event moves the
 * navigator's frame. The event and the callbacks hold a bare this, so none of them may be called
 * once the object is gone.
 */
#include "shell/report_maps.h"

#include "maps/gevra_viewer_wnd.h"
#include "model/report.h"
#include "model/ui_services.h"
#include "shell/shell_log.h"
#include "vector/layer_vector.h"

#include <filesystem>

namespace {

// A layer whose map file is gone is left off the map; the model has said so
// when it loaded the layer.
bool MapaIstnieje(const TWarstwaCollectionItem& warstwa, const TGIS_LayerVector& warstwaGIS)
{
    // A source of a type other than tzMapa passes with no look at the disk, while a layer with no
    // source at all falls through to the file check.
    const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    if (zrodlo && zrodlo->GetTypZrodlaDanych() != tzMapa)
        return true;
    // With an error_code a failed file query counts as a missing file instead of throwing.
    std::error_code blad;
    return !warstwaGIS.Path.empty() && std::filesystem::is_regular_file(warstwaGIS.Path, blad);
}

} // namespace

TMapyRaportow::TMapyRaportow(TGEVRA_ViewerWnd& glowny, TGEVRA_ViewerWnd& nawigator)
    : glowny_(glowny), nawigator_(nawigator), duza_(&glowny), mala_(&nawigator)
{
    glowny_.OnAfterVisibleExtentChanged = [this](TObject*) { AktualizujRamke(); };
}

TMapyRaportow::~TMapyRaportow()
{
    glowny_.OnAfterVisibleExtentChanged = nullptr;
}

TMapyOkna TMapyRaportow::Operacje()
{
    TMapyOkna operacje;
    operacje.PokazRaport = [this](TRaportCollectionItem* r, TRaportyCollection* rs) { PokazRaport(r, rs); };
    operacje.ZaladujRaport = [this](TRaportCollectionItem* r) { ZaladujRaport(r); };
    operacje.WyladujRaport = [this](TRaportCollectionItem* r) { WyladujRaport(r); };
    operacje.UstawWidocznoscMapy = [this](bool widoczna) { duza_.UstawWidocznosc(widoczna); };
    operacje.UstawAktualnaWarstwe = [](TWarstwaCollectionItem*) {};
    operacje.Powiekszenie = [this] { return WspolczynnikPowiekszenia(); };
    operacje.UstawTekstStatusu = [](const std::string&) {};
    operacje.OdbierzKomunikat = [this](std::uint8_t) {
        duza_.Odswiez();
        mala_.Odswiez();
    };
    return operacje;
}

void TMapyRaportow::ZaladujRaport(TRaportCollectionItem* raport)
{
    TWarstwaCollection* warstwy = raport->GetWarstwy();
    for (int i = 0; i < warstwy->Count(); ++i) {
        TWarstwaCollectionItem* warstwa = warstwy->PobierzWarstwe(i);
        try {
            TGIS_LayerVector* glowna = warstwa->PobierzWarstweGIS();
            if (warstwa->WidoczneNaDuzejMapie && glowna) {
                // The continue ends the whole turn of this layer: its navigator copy and
                // ZastosujIndeksyRTree are skipped too.
                if (!MapaIstnieje(*warstwa, *glowna))
                    continue;
                duza_.DodajWarstwe(glowna);
            }
            TGIS_LayerVector* nawigatora = warstwa->PobierzWarstweNawigatora();
            if (warstwa->WidoczneNaMalejMapie && nawigatora) {
                if (!MapaIstnieje(*warstwa, *nawigatora))
                    continue;
                mala_.DodajWarstwe(nawigatora);
            }
            warstwa->ZastosujIndeksyRTree();
        } catch (const std::exception& e) {
            // A map file that does not open leaves its layer off the map;
            // the others are shown.
            warstwa->BladLadowania = true;
            PokazBlad("Nie mozna załadowac warstwy \"" + warstwa->GetNazwa() + "\". " + e.what());
        }
    }
    duza_.DodajWarstwe(raport->GetWarstwaWlasna());
    OdswiezMalaMape(false);
}

void TMapyRaportow::WyladujRaport(TRaportCollectionItem* raport)
{
    duza_.UsunWarstwe(raport->GetWarstwaWlasna());
    TWarstwaCollection* warstwy = raport->GetWarstwy();
    for (int i = 0; i < warstwy->Count(); ++i) {
        TWarstwaCollectionItem* warstwa = warstwy->PobierzWarstwe(i);
        TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
        // The question comes while the layer is still on the maps. A refusal skips only the
        // saving; the layer is taken off either way.
        if (zrodlo && zrodlo->IstniejaNiezapisaneZmiany() &&
            ZadajPytanieZTytulem("Warstwa \"" + warstwa->GetNazwa() +
                                     "\" została zmodyfikowana. Czy chcesz zapisać zmiany?",
                                 "Pytanie"))
            zrodlo->ZapiszTrwaleZmiany(false);
        duza_.UsunWarstwe(warstwa->PobierzWarstweGIS());
        mala_.UsunWarstwe(warstwa->PobierzWarstweNawigatora());
    }
    duza_.Odswiez();
    mala_.Odswiez();
}

void TMapyRaportow::PokazRaport(TRaportCollectionItem* raport, TRaportyCollection* raporty)
{
    if (!raporty)
        return;
    // A null raport matches no report in the list, so all of them are hidden and the colours below
    // stay as they were.
    for (int i = 0; i < raporty->Count(); ++i) {
        TRaportCollectionItem* r = raporty->PobierzRaport(i);
        if (r == raport)
            r->PokazWarstwy(WspolczynnikPowiekszenia());
        else
            r->UkryjWarstwy();
    }
    if (raport) {
        duza_.UmiescNadAktywnymi(raport->GetWarstwaWlasna());
        duza_.UstawKolorTla(raport->KolorTla);
        duza_.UstawKolorZaznaczenia(raport->KolorZaznaczenia);
        duza_.UstawGruboscZaznaczenia(raport->GruboscZaznaczenia);
    }
    duza_.Odswiez();
    mala_.Odswiez();
}

double TMapyRaportow::WspolczynnikPowiekszenia() const
{
    // A zoom of 6 with a full-extent zoom of 2 gives 3. A full-extent zoom of 0 would divide by
    // zero, so it answers 1.0.
    const double pelne = glowny_.GetFullExtentZoom();
    return pelne > 0 ? glowny_.GetZoom() / pelne : 1.0;
}

void TMapyRaportow::OdswiezMalaMape(bool pelnyZasieg)
{
    glowny_.SetBigExtentMargin(-5);
    // The old frame goes before the navigator's extent is recomputed, so it is not among the
    // layers measured. The new one is made only after the navigator shows its full extent.
    mala_.UsunWarstwe(mala_.WarstwaRamki());
    nawigator_.RecalcExtent();
    nawigator_.FullExtent();
    mala_.UtworzRamke();
    glowny_.RecalcExtent();
    TGIS_Extent ramka = glowny_.GetVisibleExtent();
    // The factor is read after the main map's RecalcExtent. At exactly 1.0 the main map is fitted
    // again and the frame takes the navigator's extent; at any other factor the frame keeps the
    // extent read just above.
    if (pelnyZasieg || WspolczynnikPowiekszenia() == 1.0) {
        glowny_.FullExtent();
        ramka = nawigator_.GetVisibleExtent();
    }
    mala_.UstawRamke(ramka);
    mala_.Przeciaganie = false;
}

void TMapyRaportow::AktualizujRamke()
{
    // Extent events can come while no frame exists. During a drag they are ignored, so the main
    // map's changes do not move the frame being dragged.
    if (mala_.Ramka() && !mala_.Przeciaganie)
        mala_.UstawRamke(glowny_.GetVisibleExtent());
}
