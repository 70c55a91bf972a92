/*
 * Builds the navigator window, a small map viewer of fixed height above a scale bar. The scale is
 * attached to the main viewer passed in, not to the small one, so the destructor has to detach it
 * again. Here the small viewer is only created and set up; its map comes from whoever takes it
 * through MiniGISViewer().
 */
#include "shell/navigator_window.h"

#include "ui_base/settings_store.h"
#include "viewer/control_scale.h"
#include "mapview/gevra_viewer_wnd.h"

#include <QVBoxLayout>

TF_Minimapa::TF_Minimapa(TGEVRA_ViewerWnd& glownyViewer, QAction* akcjaPokaz, TMagazynUstawien* ustawienia,
                         QWidget* parent)
    : TOknoNarzedziowe(akcjaPokaz, ustawienia, kSciezkaPolozenia, parent)
{
    setObjectName("F_Minimapa");
    // The caption as the program has always spelt it.
    setWindowTitle(QString::fromUtf8("Nawigaror"));

    viewer_ = new TGEVRA_ViewerWnd(this);
    viewer_->setObjectName("MiniGISViewer");
    viewer_->setFixedHeight(200);
    viewer_->SetMode(gisSelect);
    viewer_->ModeMouseButton = mbLeft;
    viewer_->SetRestrictedDrag(true);
    viewer_->SetBigExtentMargin(-1);
    viewer_->AutoCenter = false;
    viewer_->InterruptByEsc = true;
    viewer_->CachedPaint = true;
    viewer_->SetIncrementalPaint(true);
    viewer_->SetFullPaint(true);
    viewer_->SelectionWidth = 100;
    viewer_->SetSelectionTransparency(100);

    skala_ = new TGIS_ControlScale(this);
    skala_->setObjectName("GIS_ControlScale");
    skala_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    skala_->setBackgroundRole(QPalette::Button);
    skala_->setAutoFillBackground(true);
    skala_->SetGIS_Viewer(&glownyViewer);

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    uklad->addWidget(viewer_);
    // Only the scale stretches: at the default height of 225 it gets the 25 pixels the viewer
    // leaves.
    uklad->addWidget(skala_, 1);

    // The defaults come first, so that a stored placement can replace them.
    resize(200, 225);
    move(46, 266);
    PrzywrocPolozenie();
}

TF_Minimapa::~TF_Minimapa()
{
    // The scale follows the main viewer, which may outlive this window.
    skala_->SetGIS_Viewer(nullptr);
}
