#pragma once
// The program's map control: the kernel's viewer window with one event
// more, told when the mouse leaves the control (the hover hints of the main
// map go away then). Both maps of the program, the main one and the
// navigator, are of this class.
#include "viewer/viewer_wnd.h"

#include <functional>

class TGEVRA_ViewerWnd : public TGIS_ViewerWnd {
    Q_OBJECT

public:
    explicit TGEVRA_ViewerWnd(QWidget* parent = nullptr);

    // Fired with the control as sender.
    TGIS_NotifyEvent OnMouseLeave;
    // Which layers make up the full extent (every one while unset): the map
    // holds the layers of every open report, and shows one report.
    std::function<bool(const TGIS_LayerAbstract& layer)> WZasiegu;

protected:
    bool CountsInExtent(const TGIS_LayerAbstract& layer) const override;
    void MouseLeave() override;
    virtual void DoMouseLeave();
};
