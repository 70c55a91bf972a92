/*
 * Lets a replaceable rule decide which layers count in the extent, and passes the mouse leaving on
 * to a handler.
 */
#include "mapview/gevra_viewer_wnd.h"

TGEVRA_ViewerWnd::TGEVRA_ViewerWnd(QWidget* parent) : TGIS_ViewerWnd(parent) {}

bool TGEVRA_ViewerWnd::CountsInExtent(const TGIS_LayerAbstract& layer) const
{
    return WZasiegu ? WZasiegu(layer) : TGIS_ViewerWnd::CountsInExtent(layer);
}

void TGEVRA_ViewerWnd::MouseLeave() { DoMouseLeave(); }

void TGEVRA_ViewerWnd::DoMouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}
