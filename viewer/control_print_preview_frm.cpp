/*
 * Wraps the preview panel in a modal dialog with a toolbar, a page number and a status line. The
 * handlers change page_ or the printer's settings and then call ShowPage, which prints that page
 * into the panel and refreshes the actions. That order matters, because the next-page action
 * depends on LastPage, which Preview has just set.
 */
#include "viewer/control_print_preview_frm.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "kernel/gis_messages.h"
#include "viewer/print_page.h"

namespace {

QAction* NewAction(QToolBar* bar, const std::string& text)
{
    QAction* action = bar->addAction(QString::fromStdString(text));
    action->setToolTip(QString::fromStdString(text));
    return action;
}

} // namespace

TGIS_ControlPrintPreviewFrm::TGIS_ControlPrintPreviewFrm(QWidget* parent) : QDialog(parent)
{
    // This name is also what actHelpExecute passes to the help handler.
    setObjectName(QStringLiteral("TGIS_ControlPrintPreviewFrm"));
    setWindowTitle(QString::fromStdString(GIS_RS_PREVIEW_DLG));
    tlbBar = new QToolBar(this);
    actPrint = NewAction(tlbBar, GIS_RS_PREVIEW_PRINT);
    actPrinterSetup = NewAction(tlbBar, GIS_RS_PREVIEW_PRINTERSETUP);
    tlbBar->addSeparator();
    actPrevPage = NewAction(tlbBar, GIS_RS_PREVIEW_PREVPAGE);
    pnlPageNumber = new QLabel(this);
    pnlPageNumber->setAlignment(Qt::AlignCenter);
    pnlPageNumber->setMinimumWidth(40);
    tlbBar->addWidget(pnlPageNumber);
    actNextPage = NewAction(tlbBar, GIS_RS_PREVIEW_NEXTPAGE);
    tlbBar->addSeparator();
    actHelp = NewAction(tlbBar, GIS_RS_PREVIEW_HELP);
    actHelp->setVisible(false);

    preview_ = new TGIS_ControlPrintPreview(this);
    stsBar = new QStatusBar(this);
    stsBar->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tlbBar);
    layout->addWidget(preview_, 1);
    layout->addWidget(stsBar);

    connect(actPrint, &QAction::triggered, this, [this] { actPrintExecute(); });
    connect(actPrinterSetup, &QAction::triggered, this, [this] { actPrinterSetupExecute(); });
    connect(actPrevPage, &QAction::triggered, this, [this] { actPrevPageExecute(); });
    connect(actNextPage, &QAction::triggered, this, [this] { actNextPageExecute(); });
    connect(actHelp, &QAction::triggered, this, [this] { actHelpExecute(); });
    // Comes last because it uses the label, the actions and preview_, which must all exist by
    // then.
    actListUpdate();
}

TGIS_ControlPrintPreviewFrm::~TGIS_ControlPrintPreviewFrm() = default;

void TGIS_ControlPrintPreviewFrm::SetGIS_Viewer(TGIS_Viewer* viewer)
{
    preview_->SetGIS_Viewer(viewer);
    actListUpdate();
}

// Passing an empty handler hides the help action again.
void TGIS_ControlPrintPreviewFrm::SetOnHelp(TGIS_HelpEvent handler)
{
    onHelp_ = std::move(handler);
    actHelp->setVisible(static_cast<bool>(onHelp_));
}

// Does nothing without a viewer. The first page is rendered before exec, which blocks until the
// dialog closes.
void TGIS_ControlPrintPreviewFrm::Execute()
{
    if (!GetGIS_Viewer())
        return;
    page_ = 1;
    ShowPage();
    exec();
}

void TGIS_ControlPrintPreviewFrm::ShowPage()
{
    std::string status;
    preview_->Preview(page_, status);
    stsBar->showMessage(QString::fromStdString(status));
    actListUpdate();
}

void TGIS_ControlPrintPreviewFrm::actListUpdate()
{
    pnlPageNumber->setText(QString::number(page_));
    const bool installed = GisPrinterInstalled();
    // A printer object is built only if one is installed, as && stops at the first false operand.
    actPrint->setEnabled(installed && TGIS_Printer(&GisApplicationPrinter()).GetPrinterIndex() >= 0);
    actPrinterSetup->setEnabled(installed);
    actPrevPage->setEnabled(page_ > 1);
    actNextPage->setEnabled(!preview_->LastPage());
}

// F1 goes through the action, so it takes the same path as the toolbar button.
void TGIS_ControlPrintPreviewFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        actHelp->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The dialog edits the shared application printer, so accepted settings also apply to later
// previews and prints.
bool TGIS_ControlPrintPreviewFrm::RunPrintDialog()
{
    QPrintDialog dialog(&GisApplicationPrinter(), this);
    return dialog.exec() == QDialog::Accepted;
}

bool TGIS_ControlPrintPreviewFrm::RunPrinterSetupDialog()
{
    QPageSetupDialog dialog(&GisApplicationPrinter(), this);
    return dialog.exec() == QDialog::Accepted;
}

void TGIS_ControlPrintPreviewFrm::actPrintExecute()
{
    if (!RunPrintDialog())
        return;
    // Fetched only after the dialog has closed: the viewer may be destroyed while it is open, and
    // the reference then returns null.
    if (TGIS_Viewer* viewer = GetGIS_Viewer()) {
        TGIS_Printer printer(&GisApplicationPrinter());
        viewer->Print(&printer);
    }
    // The dialog may have changed the paper or its orientation.
    ShowPage();
}

void TGIS_ControlPrintPreviewFrm::actPrinterSetupExecute()
{
    // A cancelled dialog leaves the page shown as it is, with no new print.
    if (RunPrinterSetupDialog())
        ShowPage();
}

void TGIS_ControlPrintPreviewFrm::actPrevPageExecute()
{
    // Page 1 stays 1, even if this is called while the action is disabled.
    page_ = std::max(1, page_ - 1);
    ShowPage();
}

void TGIS_ControlPrintPreviewFrm::actNextPageExecute()
{
    // Only the upper limit is enforced here; stopping at the document's last page relies on
    // actListUpdate disabling the action.
    page_ = std::min(9999, page_ + 1);
    ShowPage();
}

void TGIS_ControlPrintPreviewFrm::actHelpExecute()
{
    // F1 can arrive with no handler set, so it is checked before the call.
    if (onHelp_)
        onHelp_(this, objectName().toStdString());
}
