#pragma once
// Shows the open reports on the two maps: loads a report's kernel layers
// into the main map and the navigator, shows the current report's layers
// for the present zoom and hides the other reports', takes a closed
// report's layers off again (offering to save unsaved layer changes first),
// and keeps the navigator's frame on what the main map shows. The main
// window reaches it through its map operations (TMapyOkna).
#include "maps/map_wrappers.h"
#include "shell/main_window.h"

class TGEVRA_ViewerWnd;

class TMapyRaportow {
public:
    // Neither viewer is owned; both outlive this object.
    TMapyRaportow(TGEVRA_ViewerWnd& glowny, TGEVRA_ViewerWnd& nawigator);
    ~TMapyRaportow();
    TMapyRaportow(const TMapyRaportow&) = delete;
    TMapyRaportow& operator=(const TMapyRaportow&) = delete;

    // The main window's map operations bound to this object.
    TMapyOkna Operacje();

    void ZaladujRaport(TRaportCollectionItem* raport);
    void WyladujRaport(TRaportCollectionItem* raport);
    void PokazRaport(TRaportCollectionItem* raport, TRaportyCollection* raporty);
    // The main viewer's zoom divided by its full-extent zoom; 1 when the
    // whole map is in view.
    double WspolczynnikPowiekszenia() const;
    // The navigator shows its full extent and the frame what the main map
    // shows (all of it with `pelnyZasieg`).
    void OdswiezMalaMape(bool pelnyZasieg);

    TDuzaMapa& DuzaMapa() { return duza_; }
    TMalaMapa& MalaMapa() { return mala_; }

private:
    void AktualizujRamke();

    TGEVRA_ViewerWnd& glowny_;
    TGEVRA_ViewerWnd& nawigator_;
    TDuzaMapa duza_;
    TMalaMapa mala_;
};
