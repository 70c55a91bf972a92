/*
 * Records printed pages into metafiles measured in screen pixels, so that the printing code can
 * draw a preview as it would draw on paper. With a device attached, page geometry is scaled from
 * it and title, copies and orientation pass to the base class; without one, an 8.5 by 11 inch
 * sheet and local fields stand in. BeginDoc resets the state and calls NewPage, which replaces the
 * recorded page. GetGDI makes the drawing context for that page on demand, so the context has to
 * be dropped before its page is.
 */
#include "viewer/printer_preview.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "kernel/gdi.h"

namespace {

int ScreenPixelsPerInch()
{
    if (QGuiApplication::instance())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
    return 96;
}

} // namespace

TGIS_PrinterPreview::TGIS_PrinterPreview(QPagedPaintDevice* printer)
    : TGIS_Printer(printer), pixelsPerInch_(ScreenPixelsPerInch())
{
    IsPreview = true;
}

TGIS_PrinterPreview::~TGIS_PrinterPreview()
{
    // The context draws into the page: it goes first.
    gdi_.reset();
}

int TGIS_PrinterPreview::ToScreen(int pixels, int printerPixelsPerInch) const
{
    // The product is formed in double, so large device sizes cannot overflow int. A width of 4960
    // pixels at 600 per inch becomes 794 on a 96 per inch screen.
    return static_cast<int>(std::lround(static_cast<double>(pixels) * pixelsPerInch_ / printerPixelsPerInch));
}

QPainter* TGIS_PrinterPreview::GetCanvas()
{
    TGIS_GDI* gdi = GetGDI();
    return gdi ? gdi->GetCanvas() : nullptr;
}

TGIS_GDI* TGIS_PrinterPreview::GetGDI()
{
    // A canvas asked for before BeginDoc makes a page first, which also advances the page number.
    if (!page_)
        NewPage();
    if (!gdi_) {
        gdi_ = std::make_unique<TGIS_GDI>(static_cast<QPaintDevice*>(nullptr), pixelsPerInch_);
        gdi_->SetMetafile(page_.get());
    }
    return gdi_.get();
}

int TGIS_PrinterPreview::GetPageWidth()
{
    if (HasPrinter())
        return ToScreen(Device()->width(), Device()->logicalDpiX());
    const double inches = GetOrientation() == poLandscape ? 11 : 8.5;
    // At 96 pixels per inch a portrait page is 816 - 20 = 796 pixels wide.
    return static_cast<int>(std::lround(pixelsPerInch_ * inches - 20));
}

int TGIS_PrinterPreview::GetPageHeight()
{
    if (HasPrinter())
        return ToScreen(Device()->height(), Device()->logicalDpiY());
    const double inches = GetOrientation() == poLandscape ? 8.5 : 11;
    return static_cast<int>(std::lround(pixelsPerInch_ * inches - 20));
}

QSize TGIS_PrinterPreview::GetPageSize()
{
    if (HasPrinter()) {
        const QSize size = TGIS_Printer::GetPageSize();
        return QSize(ToScreen(size.width(), Device()->logicalDpiX()), ToScreen(size.height(), Device()->logicalDpiY()));
    }
    const int shortSide = static_cast<int>(std::lround(pixelsPerInch_ * 8.5));
    const int longSide = pixelsPerInch_ * 11;
    return GetOrientation() == poLandscape ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
}

QRect TGIS_PrinterPreview::GetPrintArea()
{
    if (HasPrinter()) {
        const QRect area = TGIS_Printer::GetPrintArea();
        const int dpiX = Device()->logicalDpiX();
        const int dpiY = Device()->logicalDpiY();
        const int left = ToScreen(area.left(), dpiX);
        const int top = ToScreen(area.top(), dpiY);
        // Both edges are converted and then subtracted, so the far edge is rounded only once. At
        // half the resolution, left 3 and width 3 give edges 2 and 3, hence width 1.
        return QRect(left, top, ToScreen(area.left() + area.width(), dpiX) - left,
                     ToScreen(area.top() + area.height(), dpiY) - top);
    }
    // The sheet's corner 10 pixels in, its far edges 20 pixels in.
    const QSize size = GetPageSize();
    return QRect(10, 10, size.width() - 30, size.height() - 30);
}

TPrinterCapabilities TGIS_PrinterPreview::GetCapabilities()
{
    return HasPrinter() ? TGIS_Printer::GetCapabilities() : TPrinterCapabilities{pcOrientation};
}

int TGIS_PrinterPreview::GetCopies() { return HasPrinter() ? TGIS_Printer::GetCopies() : 1; }

void TGIS_PrinterPreview::SetCopies(int copies)
{
    if (HasPrinter())
        TGIS_Printer::SetCopies(copies);
}

TPrinterOrientation TGIS_PrinterPreview::GetOrientation()
{
    return HasPrinter() ? TGIS_Printer::GetOrientation() : orientation_;
}

void TGIS_PrinterPreview::SetOrientation(TPrinterOrientation orientation)
{
    if (HasPrinter())
        TGIS_Printer::SetOrientation(orientation);
    else
        orientation_ = orientation;
}

void TGIS_PrinterPreview::SetPageNumber(int number) { pageNumber_ = std::clamp(number, 1, 9999); }

int TGIS_PrinterPreview::GetPrinterIndex() { return HasPrinter() ? TGIS_Printer::GetPrinterIndex() : -1; }

std::string TGIS_PrinterPreview::GetTitle() { return HasPrinter() ? TGIS_Printer::GetTitle() : title_; }

void TGIS_PrinterPreview::SetTitle(const std::string& title)
{
    if (HasPrinter())
        TGIS_Printer::SetTitle(title);
    else
        title_ = title;
}

void TGIS_PrinterPreview::Abort()
{
    aborted_ = true;
    EndDoc();
}

void TGIS_PrinterPreview::BeginDoc()
{
    // NewPage counts up before it records, so starting from zero makes the first page number 1.
    pageNumber_ = 0;
    aborted_ = false;
    printing_ = true;
    gdi_.reset();
    page_.reset();
    NewPage();
}

void TGIS_PrinterPreview::EndDoc()
{
    printing_ = false;
    // Only the canvas is closed; the page stays, so Metafile() still returns it after the document
    // has ended or was aborted.
    if (page_)
        page_->CloseCanvas();
}

void TGIS_PrinterPreview::NewPage()
{
    ++pageNumber_;
    // The old context draws into the old page and must go before the assignment below frees that
    // page.
    gdi_.reset();
    page_ = std::make_unique<TGIS_Metafile>();
    page_->SetWidth(GetPageWidth());
    page_->SetHeight(GetPageHeight());
}
