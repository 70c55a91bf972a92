#pragma once
// The owner of what is drawn over the main map without being a map layer:
// the route overlay and the line overlay, which plug-in modules fill and
// empty, and the painter they share; and the hover labels the map manager
// puts up, with a painter of their own. The main window makes it at start and
// gives it the main viewer once that exists; the map manager's paint hook
// has it draw after the layers of every paint, to the screen, a printer or
// an image file.
//
// In a window a picture can only be painted from the window's paint: asked
// to draw outside one, the manager asks the viewer for a repaint, whose
// paint then draws; asked from inside one, it draws and never asks again.
#include <memory>

#include "mapview/hover_labels.h"
#include "mapview/line_overlay.h"
#include "mapview/overlay_picture.h"
#include "mapview/overlay_painter.h"
#include "mapview/route_overlay.h"

class TGIS_Viewer;

class TManagerWizualizacji {
public:
    TManagerWizualizacji();
    ~TManagerWizualizacji();
    TManagerWizualizacji(const TManagerWizualizacji&) = delete;
    TManagerWizualizacji& operator=(const TManagerWizualizacji&) = delete;

    // The viewer drawn on (not owned); nil until set.
    void UstawKontrolke(TGIS_Viewer* kontrolka);
    TGIS_Viewer* Kontrolka() const { return kontrolka_; }

    TWizualizacjaTrasy& WizualizacjaTras() { return *trasy_; }
    TWizualizacjaLini& WizualizacjaLini() { return *linie_; }
    TWizualizacjaEtykiet& WizualizacjaEtykiet() { return *etykiety_; }
    // Nil until the first route or line painting.
    TRysowanieGDIPlus* Malarz() const { return malarz_.get(); }

    void RysujTrasy();
    void RysujLinie();
    void RysujEtykiety();
    // Each frees what it names; with Odswiez the control paints again when
    // the overlay has a painter with a control.
    void UsunTrasy(bool odswiez);
    void UsunTrasyZOpisem(bool odswiez);
    void UsunLinie(bool odswiez);
    // Answers whether there were labels.
    bool UsunEtykiety(bool odswiez);
    void UstawLegendeTras(bool pokaz);

    // The paint hook: the routes, the lines, then the hover labels, over the layers of the
    // control's paint; a paint of another viewer gets nothing. A failure is
    // written to the log and the paint goes on. The routes and the lines
    // come from their kept picture while neither they nor the view change.
    void RysujNakladki(TGIS_Viewer& viewer);
    // Draws the routes and the lines afresh on every paint, as the plain
    // version of the kept picture: the same pixels, kept to check it
    // against.
    void UstawProsteRysowanie(bool proste);
    // Whether the last paint laid the routes and the lines from the kept
    // picture.
    bool OstatnioZObrazu() const { return obraz_.OstatnioZPamieci(); }

private:
    TRysowanieGDIPlus& UtworzMalarza();
    // Outside a paint of the control: the control paints again.
    void PoprosOMalowanie() const;
    // The routes and the lines of a paint of the control, through the kept
    // picture where it serves.
    void RysujTrasyILinie(TGIS_Viewer& viewer);

    std::unique_ptr<TWizualizacjaTrasy> trasy_;
    std::unique_ptr<TWizualizacjaLini> linie_;
    std::unique_ptr<TWizualizacjaEtykiet> etykiety_;
    TGIS_Viewer* kontrolka_ = nullptr;
    std::unique_ptr<TRysowanieGDIPlus> malarz_;
    TObrazNakladek obraz_;
    bool prosteRysowanie_ = false;
};
