#pragma once
// The program's map control: the kernel's viewer window with one event
// more, told when the mouse leaves the control (the hover hints of the main
// map go away then). Both maps of the program, the main one and the
// navigator, are of this class.
#include "viewer/viewer_wnd.h"

class TGEVRA_ViewerWnd : public TGIS_ViewerWnd {
    Q_OBJECT

public:
    explicit TGEVRA_ViewerWnd(QWidget* parent = nullptr);

    // Fired with the control as sender.
    TGIS_NotifyEvent OnMouseLeave;

protected:
    void MouseLeave() override;
    virtual void DoMouseLeave();
};
