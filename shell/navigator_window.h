#pragma once
// The navigator: a small always-on-top tool window with an overview map of
// the open report and, under it, the scale of the main map. The map manager
// wraps its viewer as the navigator map and draws the frame of the main
// map's visible extent on it. It fades while another window is active, and
// hiding it unchecks the command that shows it.
#include "ui_base/tool_window.h"

class QAction;
class TGIS_ControlScale;
class TGEVRA_ViewerWnd;
class TMagazynUstawien;

class TF_Minimapa : public TOknoNarzedziowe {
    Q_OBJECT
public:
    // The scale shown is the main viewer's; `akcjaPokaz` (A_PokazMinimape)
    // is unchecked when the window hides; its placement is kept in the
    // store. None of them is owned; all outlive the window.
    TF_Minimapa(TGEVRA_ViewerWnd& glownyViewer, QAction* akcjaPokaz, TMagazynUstawien* ustawienia,
                QWidget* parent = nullptr);
    ~TF_Minimapa() override;

    TGEVRA_ViewerWnd* MiniGISViewer() const { return viewer_; }
    TGIS_ControlScale* GIS_ControlScale() const { return skala_; }

    static constexpr const char* kSciezkaPolozenia = "F_Minimapa";

private:
    TGEVRA_ViewerWnd* viewer_;
    TGIS_ControlScale* skala_;
};
