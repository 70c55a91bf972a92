/*
 * Builds the modal print preview window from the settings a hidden widget keeps, and runs it.
 * CreateWindow copies the caption, viewer and help handler into a new window, then applies the
 * position and, last, the window state. Preview shows that window through Execute and destroys it
 * on return, so a changed setting takes effect with the next window.
 */
#include "viewer/control_print_preview_simple.h"

#include <QGuiApplication>
#include <QScreen>

#include "kernel/gis_messages.h"
#include "viewer/control_print_preview_frm.h"

TGIS_ControlPrintPreviewSimple::TGIS_ControlPrintPreviewSimple(QWidget* parent)
    : QWidget(parent), Caption(GIS_RS_PREVIEW_DLG)
{
    setVisible(false);
}

TGIS_ControlPrintPreviewSimple::~TGIS_ControlPrintPreviewSimple() = default;

std::unique_ptr<TGIS_ControlPrintPreviewFrm> TGIS_ControlPrintPreviewSimple::CreateWindow()
{
    // Without a parent, window() returns this hidden widget itself; the preview then gets no
    // owner, and centring on a form falls through to the screen.
    QWidget* owner = window() == this ? nullptr : window();
    auto frm = std::make_unique<TGIS_ControlPrintPreviewFrm>(owner);
    frm->setWindowTitle(QString::fromStdString(Caption));
    frm->SetGIS_Viewer(GIS_Viewer());
    frm->SetOnHelp(OnHelp);
    QRect placement(WindowLeft, WindowTop, WindowWidth, WindowHeight);
    const auto centreOn = [&](const QRect& area) {
        // Only the corner moves: 640 by 480 on a 1920 by 1080 screen at 0,0 opens at 640,300.
        placement.moveTopLeft(
            QPoint(area.left() + (area.width() - WindowWidth) / 2, area.top() + (area.height() - WindowHeight) / 2));
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    switch (WindowPosition) {
    case poMainFormCenter:
    case poOwnerFormCenter:
        if (owner) {
            centreOn(owner->frameGeometry());
            frm->setGeometry(placement);
            break;
        }
        [[fallthrough]];
    case poDesigned:
    case poScreenCenter:
    case poDesktopCenter:
        // A window placed as designed opens in the middle of the screen.
        if (screen)
            centreOn(screen->geometry());
        frm->setGeometry(placement);
        break;
    case poDefault: break;
    case poDefaultPosOnly: frm->resize(placement.size()); break;
    case poDefaultSizeOnly: frm->move(placement.topLeft()); break;
    }
    switch (WindowState) {
    case wsNormal: break;
    case wsMinimized: frm->setWindowState(Qt::WindowMinimized); break;
    case wsMaximized: frm->setWindowState(Qt::WindowMaximized); break;
    }
    return frm;
}

void TGIS_ControlPrintPreviewSimple::Preview()
{
    std::unique_ptr<TGIS_ControlPrintPreviewFrm> window = CreateWindow();
    window->Execute();
    window->SetOnHelp(nullptr);
}
