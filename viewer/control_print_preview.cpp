/*
 * Prints one page of the viewer onto a preview printer, keeps the resulting metafile and shows it
 * scaled on a white sheet. Preview replaces the page and its measurements and then calls Layout;
 * resize and show events call Layout alone, so they refit the page without printing again. The
 * image widget refers to page_ itself, so assigning to it and calling update is enough to show a
 * new page.
 */
#include "viewer/control_print_preview.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

#include "viewer/printer_preview.h"

namespace {

// The page picture stretched over the widget.
class PageImage : public QWidget {
public:
    PageImage(TGIS_Metafile& page, QWidget* parent) : QWidget(parent), page_(page) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        page_.Play(painter, rect());
    }

private:
    TGIS_Metafile& page_;
};

// Without autoFillBackground a child widget would not paint its Window colour and the parent's
// grey would show through.
QWidget* Plain(QWidget* parent, Qt::GlobalColor color)
{
    auto* widget = new QWidget(parent);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// Puts the viewer's printing tile size back however the print ends.
class TileSizeGuard {
public:
    TileSizeGuard(TGIS_Viewer& viewer, int size) : viewer_(viewer), saved_(viewer.PrinterTileSize())
    {
        viewer_.SetPrinterTileSize(size);
    }
    ~TileSizeGuard() { viewer_.SetPrinterTileSize(saved_); }
    TileSizeGuard(const TileSizeGuard&) = delete;
    TileSizeGuard& operator=(const TileSizeGuard&) = delete;

private:
    TGIS_Viewer& viewer_;
    int saved_;
};

} // namespace

TGIS_ControlPrintPreview::TGIS_ControlPrintPreview(QWidget* parent) : QWidget(parent)
{
    QPalette grey = palette();
    grey.setColor(QPalette::Window, Qt::gray);
    setPalette(grey);
    setAutoFillBackground(true);
    // Later siblings lie on top, so the shadow has to be created before the sheet. The image is a
    // child of the sheet and moves with it.
    shadow_ = Plain(this, Qt::black);
    sheet_ = Plain(this, Qt::white);
    image_ = new PageImage(page_, sheet_);
}

TGIS_ControlPrintPreview::~TGIS_ControlPrintPreview() = default;

void TGIS_ControlPrintPreview::Preview(int pageNumber, std::string& status)
{
    TGIS_Viewer* viewer = viewer_.Get();
    // Without a viewer, status and the page shown before stay unchanged.
    if (!viewer)
        return;
    TGIS_PrinterPreview printer(&GisApplicationPrinter());
    pageSize_ = QSize(printer.GetPageWidth(), printer.GetPageHeight());
    paperSize_ = printer.GetPageSize();
    printArea_ = printer.GetPrintArea();
    printer.SetPageNumber(pageNumber);
    {
        // The longer side is used so that neither side of the page exceeds a tile: 850 by 1100
        // gives 1100. The block ends right after Print to restore the size at once.
        TileSizeGuard tileSize(*viewer, std::max(pageSize_.width(), pageSize_.height()));
        viewer->Print(&printer);
    }
    status = printer.GetTitle();
    lastPage_ = printer.GetPageNumber() == 9999 || viewer->IsEmpty();
    // An empty viewer prints nothing: its page is a blank sheet.
    TGIS_Metafile blank;
    page_.Assign(printer.Metafile() ? *printer.Metafile() : blank);
    Layout();
    image_->update();
}

QRect TGIS_ControlPrintPreview::SheetRect() const { return sheet_->geometry(); }

QRect TGIS_ControlPrintPreview::ShadowRect() const { return shadow_->geometry(); }

QRect TGIS_ControlPrintPreview::ImageRect() const { return image_->geometry(); }

void TGIS_ControlPrintPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TGIS_ControlPrintPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Layout();
}

void TGIS_ControlPrintPreview::Layout()
{
    // Guards the divisions below. The default paper size lets the empty sheet be laid out before
    // the first Preview.
    if (paperSize_.width() <= 0 || paperSize_.height() <= 0)
        return;
    // The smaller ratio makes the sheet fit both ways, with at least about 13 pixels free on each
    // side, enough for the shadow's offset of 5. A 451 by 576 widget with 850 by 1100 paper gives
    // 0.5, hence a 425 by 550 sheet at (13, 13).
    const double x = std::min((height() - 26.0) / paperSize_.height(), (width() - 26.0) / paperSize_.width());
    const int sheetWidth = Round(paperSize_.width() * x);
    const int sheetHeight = Round(paperSize_.height() * x);
    const QRect sheet((width() - sheetWidth) / 2, (height() - sheetHeight) / 2, sheetWidth, sheetHeight);
    sheet_->setGeometry(sheet);
    shadow_->setGeometry(sheet.translated(5, 5));
    // Coordinates are relative to the sheet, so its own offset is not added. At a scale of 0.5 a
    // print area starting at 50 puts the image at 25.
    image_->setGeometry(Round(x * printArea_.left()), Round(x * printArea_.top()), Round(x * pageSize_.width()),
                        Round(x * pageSize_.height()));
}
