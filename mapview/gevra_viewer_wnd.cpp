#include "mapview/gevra_viewer_wnd.h"

TGEVRA_ViewerWnd::TGEVRA_ViewerWnd(QWidget* parent) : TGIS_ViewerWnd(parent) {}

void TGEVRA_ViewerWnd::MouseLeave() { DoMouseLeave(); }

void TGEVRA_ViewerWnd::DoMouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}
