#pragma once
// A printer without paper: every page the viewer prints is recorded into a
// metafile at screen resolution, so that the printing code itself produces
// the pages of the print preview. With a system printer the pages have its
// proportions; without one they are Letter sheets with a 10-pixel margin.
#include <memory>

#include "kernel/metafile.h"
#include "viewer/print_page.h"

class TGIS_PrinterPreview : public TGIS_Printer {
public:
    // The application's printer, or none; its sizes shape the pages.
    explicit TGIS_PrinterPreview(QPagedPaintDevice* printer);
    ~TGIS_PrinterPreview() override;

    // The page recorded last; null before the document was begun.
    TGIS_Metafile* Metafile() const { return page_.get(); }

    QPainter* GetCanvas() override;
    TGIS_GDI* GetGDI() override;
    int GetPageWidth() override;
    int GetPageHeight() override;
    QSize GetPageSize() override;
    QRect GetPrintArea() override;
    int PixelsPerInch() override { return pixelsPerInch_; }
    bool GetAborted() override { return aborted_; }
    TPrinterCapabilities GetCapabilities() override;
    int GetCopies() override;
    void SetCopies(int copies) override;
    TPrinterOrientation GetOrientation() override;
    void SetOrientation(TPrinterOrientation orientation) override;
    int GetPageNumber() override { return pageNumber_; }
    // Clamped to 1 … 9999; the viewer marks the last page with 9999.
    void SetPageNumber(int number) override;
    int GetPrinterIndex() override;
    bool GetPrinting() override { return printing_; }
    std::string GetTitle() override;
    void SetTitle(const std::string& title) override;
    void Abort() override;
    void BeginDoc() override;
    void EndDoc() override;
    void NewPage() override;

private:
    // A printer's pixels in screen pixels, along the given printer resolution.
    int ToScreen(int pixels, int printerPixelsPerInch) const;
    bool HasPrinter() const { return Device() != nullptr; }

    std::unique_ptr<TGIS_Metafile> page_;
    std::unique_ptr<TGIS_GDI> gdi_;
    int pixelsPerInch_ = 96;
    TPrinterOrientation orientation_ = poPortrait;
    int pageNumber_ = 1;
    bool aborted_ = false;
    bool printing_ = false;
    std::string title_;
};
