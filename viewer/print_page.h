#pragma once
// The page a map is printed on: page sizes, page numbers, the document title
// and the document brackets, over any paged Qt device. The application hands
// in its system printer; without one the pages go to a PDF file.
#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>

#include "platform/object.h"

class TGIS_GDI;

class TGIS_Printer : public TObject {
public:
    // Prints on the given device (a QPrinter of the application); not owned.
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

    QPagedPaintDevice* Device() const { return device_; }
    // The canvas of the open document; null before BeginDoc and after EndDoc.
    virtual QPainter* GetCanvas();
    // The drawing context on that canvas: a device takes one painter only, so
    // the viewer draws the map through this one.
    TGIS_GDI* GetGDI();
    virtual int GetPageWidth();
    virtual int GetPageHeight();
    virtual int PixelsPerInch();
    virtual bool GetAborted();
    virtual int GetPageNumber();
    // A real printer numbers its pages itself.
    virtual void SetPageNumber(int) {}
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

private:
    QPagedPaintDevice* device_ = nullptr;
    std::unique_ptr<QPagedPaintDevice> ownDevice_;
    std::unique_ptr<TGIS_GDI> gdi_;
    std::string pdfPath_;
    std::string title_;
    bool aborted_ = false;
    int pageNumber_ = 0;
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
