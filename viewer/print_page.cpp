/*
 * Prints maps through a Qt paged paint device, either one the caller lends or a PDF writer of its
 * own. BeginDoc opens a drawing surface on the device, NewPage advances it, and EndDoc or Abort
 * drops it; an active painter on that surface is what counts as printing. Without a device the
 * page measures are zero or empty. GisCreateSystemPrinter uses a registered factory, or else a PDF
 * in the user's documents folder.
 */
#include "viewer/print_page.h"

#include "kernel/gdi.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <mutex>

bool GisPrinterInstalled() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

QPrinter& GisApplicationPrinter()
{
    // Built at the first call, not at program start, because a QPrinter needs the application
    // object to exist.
    static QPrinter printer;
    return printer;
}

namespace {

// A system printer that would reach a device which is not there: one that
// prints to the native device while the system lists no printer.
bool MissingPrinter(QPagedPaintDevice* device)
{
    auto* printer = dynamic_cast<QPrinter*>(device);
    if (!printer)
        return false;
    // PDF output needs no installed printer, but it does need a file name.
    if (printer->outputFormat() == QPrinter::PdfFormat)
        return printer->outputFileName().isEmpty();
    return !GisPrinterInstalled();
}

} // namespace

// The caller keeps ownership of the device. A missing printer is stored as null, which the other
// methods test for.
TGIS_Printer::TGIS_Printer(QPagedPaintDevice* device) : device_(MissingPrinter(device) ? nullptr : device) {}

TGIS_Printer::TGIS_Printer(const std::string& pdfPath, int pixelsPerInch) : pdfPath_(pdfPath)
{
    auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(pdfPath));
    writer->setResolution(pixelsPerInch);
    writer->setCreator(QStringLiteral("GEVRA"));
    device_ = writer.get();
    // Moving the pointer does not move the writer, so device_ stays valid for as long as
    // ownDevice_ holds it.
    ownDevice_ = std::move(writer);
}

TGIS_Printer::~TGIS_Printer() = default;

// The common test for a usable document: null before BeginDoc, after EndDoc, or when the painter
// could not start.
QPainter* TGIS_Printer::GetCanvas()
{
    if (!gdi_)
        return nullptr;
    QPainter* canvas = gdi_->GetCanvas();
    return canvas && canvas->isActive() ? canvas : nullptr;
}

TGIS_GDI* TGIS_Printer::GetGDI() { return GetCanvas() ? gdi_.get() : nullptr; }

int TGIS_Printer::GetPageWidth() { return device_ ? device_->width() : 0; }

int TGIS_Printer::GetPageHeight() { return device_ ? device_->height() : 0; }

QSize TGIS_Printer::GetPageSize()
{
    if (!device_)
        return {};
    return device_->pageLayout().fullRectPixels(device_->logicalDpiX()).size();
}

QSize TGIS_Printer::GetPageSizeTwips()
{
    const QSize size = GetPageSize();
    return QSize(TwipsOf(size.width()), TwipsOf(size.height()));
}

QRect TGIS_Printer::GetPrintArea()
{
    if (!device_)
        return {};
    return device_->pageLayout().paintRectPixels(device_->logicalDpiX());
}

QRect TGIS_Printer::GetPrintAreaTwips()
{
    const QRect area = GetPrintArea();
    const int left = TwipsOf(area.left());
    const int top = TwipsOf(area.top());
    // The far edges are converted and then subtracted, so that the rounded edges stay in place.
    // left + width is used because QRect::right() is one pixel less.
    return QRect(left, top, TwipsOf(area.left() + area.width()) - left, TwipsOf(area.top() + area.height()) - top);
}

QPrinter* TGIS_Printer::SystemPrinter() const { return dynamic_cast<QPrinter*>(device_); }

TPrinterCapabilities TGIS_Printer::GetCapabilities()
{
    TPrinterCapabilities capabilities{pcOrientation};
    if (QPrinter* printer = SystemPrinter(); printer && printer->supportsMultipleCopies())
        capabilities.Include(pcCopies).Include(pcCollation);
    return capabilities;
}

int TGIS_Printer::GetCopies()
{
    if (QPrinter* printer = SystemPrinter())
        return printer->copyCount();
    return copies_;
}

void TGIS_Printer::SetCopies(int copies)
{
    if (QPrinter* printer = SystemPrinter())
        printer->setCopyCount(copies);
    else
        copies_ = std::max(1, copies);
}

TPrinterOrientation TGIS_Printer::GetOrientation()
{
    if (device_ && device_->pageLayout().orientation() == QPageLayout::Landscape)
        return poLandscape;
    return poPortrait;
}

void TGIS_Printer::SetOrientation(TPrinterOrientation orientation)
{
    if (device_)
        device_->setPageOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TGIS_Printer::GetPrinterIndex()
{
    QPrinter* printer = SystemPrinter();
    // Printing to a file has no place in the printer list. A name not in the list gives -1 as
    // well.
    if (!printer || printer->outputFormat() != QPrinter::NativeFormat)
        return -1;
    return static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(printer->printerName()));
}

int TGIS_Printer::PixelsPerInch() { return device_ ? device_->logicalDpiY() : 96; }

bool TGIS_Printer::GetAborted() { return aborted_; }

int TGIS_Printer::GetPageNumber() { return pageNumber_; }

bool TGIS_Printer::GetPrinting()
{
    // This can only turn Printing off, when the canvas is gone; BeginDoc alone turns it on.
    Printing = Printing && GetCanvas() != nullptr;
    return Printing;
}

std::string TGIS_Printer::GetTitle() { return title_; }

void TGIS_Printer::SetTitle(const std::string& title)
{
    title_ = title;
    if (auto* pdf = dynamic_cast<QPdfWriter*>(device_))
        pdf->setTitle(QString::fromStdString(title));
    else if (QPrinter* printer = SystemPrinter())
        printer->setDocName(QString::fromStdString(title));
}

void TGIS_Printer::BeginDoc()
{
    aborted_ = false;
    pageNumber_ = 1;
    // The old surface must go before the new one is made, because Qt allows one active painter on
    // a device at a time.
    gdi_.reset();
    // A device that cannot be opened (no printer, a folder that cannot take
    // the file) leaves Printing off, and the viewer prints nothing.
    if (device_)
        gdi_ = std::make_unique<TGIS_GDI>(static_cast<QPaintDevice*>(device_), device_->logicalDpiY());
    Printing = GetCanvas() != nullptr;
}

void TGIS_Printer::EndDoc()
{
    gdi_.reset();
    Printing = false;
}

void TGIS_Printer::NewPage()
{
    // A canvas exists only where there is a device, so the first test also guards device_. A page
    // that fails to start is not counted.
    if (!GetCanvas() || !device_->newPage())
        return;
    ++pageNumber_;
}

void TGIS_Printer::Abort()
{
    aborted_ = true;
    // Ends the document before its file is removed. aborted_ stays set until the next BeginDoc.
    EndDoc();
    // An aborted print of our own leaves no half document behind.
    if (!pdfPath_.empty())
        QFile::remove(QString::fromStdString(pdfPath_));
}

// A negative size is already in pixels, so -5 gives 5. A positive one never vanishes: at 96 pixels
// per inch, 1 twip gives 96, which is below 1441, hence 1 pixel, while 720 twips give 69120 / 1440
// = 48.
int TGIS_Printer::TwipsToPixelsX(int twips)
{
    if (twips < 0)
        return -twips;
    if (twips == 0)
        return 0;
    // Widened first, since large sizes at printer resolutions would overflow an int.
    const long long product = static_cast<long long>(twips) * PixelsPerInch();
    if (product < 1441)
        return 1;
    return static_cast<int>(std::nearbyint(product / 1440.0));
}

namespace {

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

TGIS_PrinterFactory& Factory()
{
    static TGIS_PrinterFactory factory;
    return factory;
}

} // namespace

void GisSetSystemPrinterFactory(TGIS_PrinterFactory factory)
{
    std::lock_guard guard(FactoryLock());
    // Setting an empty factory brings the PDF fallback back.
    Factory() = std::move(factory);
}

std::string GisSafeDocumentName(const std::string& title)
{
    std::string name;
    // Read as unsigned, so that the bytes of UTF-8 letters are not taken for control characters.
    // "a/b:c" becomes "a_b_c".
    for (unsigned char c : title) {
        if (c < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|')
            name += '_';
        else
            name += static_cast<char>(c);
    }
    // An empty title, or one of dots and spaces such as "..", would not make a usable file name.
    if (name.find_first_not_of(". ") == std::string::npos)
        name = "Map";
    return name;
}

std::unique_ptr<TGIS_Printer> GisCreateSystemPrinter(const std::string& title)
{
    TGIS_PrinterFactory factory;
    {
        std::lock_guard guard(FactoryLock());
        // Copied under the lock but called outside it, so a factory may itself set another one
        // without deadlock.
        factory = Factory();
    }
    if (factory)
        return factory(title);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Equal titles lead to the same file, so a later print replaces the earlier one.
    const QString file = QDir(folder).filePath(QString::fromStdString(GisSafeDocumentName(title)) + ".pdf");
    return std::make_unique<TGIS_Printer>(file.toStdString());
}
