#pragma once
// The modal print preview window: one page at a time of what the viewer
// prints, with printing, printer setup, paging and help on its tool bar.
#include <QDialog>

#include "kernel/gis_types.h"
#include "platform/object.h"
#include "viewer/control_print_preview.h"

class QAction;
class QLabel;
class QStatusBar;
class QToolBar;

class TGIS_ControlPrintPreviewFrm : public QDialog, public TObject {
public:
    explicit TGIS_ControlPrintPreviewFrm(QWidget* parent = nullptr);
    ~TGIS_ControlPrintPreviewFrm() override;

    // Shows page 1 and runs the window modally; nothing without a viewer.
    void Execute();
    TGIS_Viewer* GetGIS_Viewer() const { return preview_->GIS_Viewer(); }
    void SetGIS_Viewer(TGIS_Viewer* viewer);
    // The Help button shows only with a handler.
    void SetOnHelp(TGIS_HelpEvent handler);

    int PageNumber() const { return page_; }
    TGIS_ControlPrintPreview& PreviewPanel() const { return *preview_; }
    QAction* actPrint = nullptr;
    QAction* actPrinterSetup = nullptr;
    QAction* actPrevPage = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actHelp = nullptr;
    QToolBar* tlbBar = nullptr;
    QLabel* pnlPageNumber = nullptr;
    QStatusBar* stsBar = nullptr;

    // Sets what the actions may do now: paging by the page shown, printing
    // by the printers installed.
    void actListUpdate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The printing dialogs, asked before printing and after setting up; true
    // when the user confirmed.
    virtual bool RunPrintDialog();
    virtual bool RunPrinterSetupDialog();

private:
    void ShowPage();
    void actPrintExecute();
    void actPrinterSetupExecute();
    void actPrevPageExecute();
    void actNextPageExecute();
    void actHelpExecute();

    TGIS_ControlPrintPreview* preview_ = nullptr;
    TGIS_HelpEvent onHelp_;
    int page_ = 1;
};
