#pragma once
// The launcher of the print preview: bound to a viewer, it keeps the preview
// window's caption, placement and help handler and opens the window on
// demand. It has no face of its own.
#include <QWidget>

#include <memory>
#include <string>

#include "kernel/gis_types.h"
#include "platform/object.h"
#include "viewer/control_print_preview.h"

class TGIS_ControlPrintPreviewFrm;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

class TGIS_ControlPrintPreviewSimple : public QWidget, public TObject {
public:
    explicit TGIS_ControlPrintPreviewSimple(QWidget* parent = nullptr);
    ~TGIS_ControlPrintPreviewSimple() override;

    std::string Caption;
    TWindowState WindowState = wsMaximized;
    TPosition WindowPosition = poDesigned;
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 640;
    int WindowHeight = 480;
    TGIS_HelpEvent OnHelp;

    TGIS_Viewer* GIS_Viewer() const { return viewer_.Get(); }
    void SetGIS_Viewer(TGIS_Viewer* viewer) { viewer_.Set(viewer); }

    // Opens the preview window modally and frees it when it closes.
    void Preview();
    // The window as Preview opens it, placed and bound but not yet shown.
    std::unique_ptr<TGIS_ControlPrintPreviewFrm> CreateWindow();

private:
    TGIS_ViewerReference viewer_;
};
