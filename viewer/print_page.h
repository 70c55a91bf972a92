#pragma once
// The page a map is printed on: page sizes, page numbers, the document title
// and the document brackets, over any paged Qt device. The application hands
// in its system printer; without one the pages go to a PDF file.
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/enum_set.h"
#include "platform/object.h"

class QPrinter;
class TGIS_GDI;

enum TPrinterOrientation { poPortrait, poLandscape };
enum TPrinterCapability { pcCopies, pcOrientation, pcCollation };
using TPrinterCapabilities = EnumSet<TPrinterCapability, std::uint8_t>;

// Whether the system lists at least one installed printer.
bool GisPrinterInstalled();
// The application's printer, set up by the print dialogs and used by the
// preview; made on first use.
QPrinter& GisApplicationPrinter();

class TGIS_Printer : public TObject {
public:
    // Prints on the given device, not owned. A system printer is taken only
    // when one is installed (or it prints into a file); otherwise the printer
    // has no device and a print fails cleanly instead of reaching a missing one.
    explicit TGIS_Printer(QPagedPaintDevice* device);
    // Prints into a PDF file at the given resolution.
    explicit TGIS_Printer(const std::string& pdfPath, int pixelsPerInch = 300);
    ~TGIS_Printer() override;
    TGIS_Printer(const TGIS_Printer&) = delete;
    TGIS_Printer& operator=(const TGIS_Printer&) = delete;

    // The document was begun and the device test passed.
    bool Printing = false;
    bool IsPreview = false;
    bool ForceBitmap = false;

    // The wrapped device; null when there is none.
    QPagedPaintDevice* Device() const { return device_; }
    // The canvas of the open document; null before BeginDoc and after EndDoc.
    virtual QPainter* GetCanvas();
    // The drawing context on that canvas: a device takes one painter only, so
    // the viewer draws the map through this one.
    virtual TGIS_GDI* GetGDI();
    // The printable area, in the device's pixels.
    virtual int GetPageWidth();
    virtual int GetPageHeight();
    // The physical sheet, in the device's pixels.
    virtual QSize GetPageSize();
    QSize GetPageSizeTwips();
    // The printable area on the sheet; right and bottom are exclusive.
    virtual QRect GetPrintArea();
    QRect GetPrintAreaTwips();
    virtual int PixelsPerInch();
    virtual bool GetAborted();
    virtual TPrinterCapabilities GetCapabilities();
    virtual int GetCopies();
    virtual void SetCopies(int copies);
    virtual TPrinterOrientation GetOrientation();
    virtual void SetOrientation(TPrinterOrientation orientation);
    virtual int GetPageNumber();
    // A real printer numbers its pages itself.
    virtual void SetPageNumber(int) {}
    // The index of the printer among the installed ones, -1 for none.
    virtual int GetPrinterIndex();
    virtual bool GetPrinting();
    virtual std::string GetTitle();
    virtual void SetTitle(const std::string& title);
    virtual void Abort();
    virtual void BeginDoc();
    virtual void EndDoc();
    virtual void NewPage();
    int TwipsToPixelsX(int twips);
    int TwipsToPixelsY(int twips) { return TwipsToPixelsX(twips); }

    // The PDF file written, empty for a device of the application.
    const std::string& PdfPath() const { return pdfPath_; }

protected:
    // The system printer behind the device, when it is one.
    QPrinter* SystemPrinter() const;
    int TwipsOf(int pixels) { return static_cast<int>(std::lround(pixels * 1440.0 / PixelsPerInch())); }

private:
    QPagedPaintDevice* device_ = nullptr;
    std::unique_ptr<QPagedPaintDevice> ownDevice_;
    std::unique_ptr<TGIS_GDI> gdi_;
    std::string pdfPath_;
    std::string title_;
    bool aborted_ = false;
    int pageNumber_ = 0;
    int copies_ = 1;
};

// How Print makes a printer when it is given none. The application sets one
// that opens the system printer; by default the page goes to a PDF file
// named after the document title in the user's documents folder.
using TGIS_PrinterFactory = std::function<std::unique_ptr<TGIS_Printer>(const std::string& title)>;
void GisSetSystemPrinterFactory(TGIS_PrinterFactory factory);
std::unique_ptr<TGIS_Printer> GisCreateSystemPrinter(const std::string& title);
// A file name made of a document title: no folder separators, no control
// characters, never empty and never a dot name.
std::string GisSafeDocumentName(const std::string& title);
