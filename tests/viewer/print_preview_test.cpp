// Printing a viewer's page onto a PDF printer, judged by poppler and GDAL,
// and the print preview: its paper-less printer, its page panel, its window
// and the launcher that opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

#include "kernel/drawing_fixture.h"
#include "kernel/gdi.h"
#include "kernel/params.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "viewer/control_print_preview.h"
#include "viewer/control_print_preview_frm.h"
#include "viewer/control_print_preview_simple.h"
#include "viewer/print_page.h"
#include "viewer/printer_preview.h"
#include "viewer/viewer.h"

namespace {

using testsupport::ShellQuote;

// The three channels differ (red 0xE0, green 0x80, blue 0x20), so a swap of red and blue anywhere
// between layer and page fails the pixel comparisons.
constexpr TColor kFill = 0x2080E0; // $00BBGGRR

// Irregular polygons, one with a hole, over (0, 0)-(300, 200).
const char* const kWriter = R"(
import math, sys, shapefile
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)
w.field("ID", "N", 6, 0)
def star(cx, cy, r1, r2, n):
    pts = []
    for k in range(2 * n):
        a = -math.pi * k / n
        r = r1 if k % 2 == 0 else r2
        pts.append([cx + r * math.cos(a), cy + r * math.sin(a)])
    pts.append(pts[0])
    return pts
def box(x0, y0, x1, y1, cw=True):
    ring = [[x0, y0], [x0, y1], [x1, y1], [x1, y0], [x0, y0]]
    return ring if cw else ring[::-1]
w.poly([star(70, 100, 65, 25, 7)]); w.record(1)
w.poly([box(150, 10, 290, 190), box(180, 40, 260, 160, False)]); w.record(2)
w.poly([box(0, 0, 300, 4)]); w.record(3)
w.close()
)";

// Returns what follows the key on its line, without leading spaces: "Pages:     1" gives "1". A
// missing key gives an empty string. On a last line without a newline, end is npos and substr cuts
// the oversized count at the end of the text.
std::string Field(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    const size_t end = text.find('\n', at);
    std::string value = text.substr(at + key.size(), end - at - key.size());
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// A viewer on one shapefile of filled polygons.
struct MapFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the directory outlives the viewer whose layer
    // reads a shapefile in it.
    testsupport::TempDir dir;
    TGIS_Viewer viewer;
    std::string shp;

    void SetUp() override
    {
        drawingtest::EnsureGui();
        const std::string script = dir.file("write.py");
        shp = dir.file("areas.shp");
        testsupport::WriteFile(script, kWriter);
        std::string err;
        // The script gets the name without an extension because pyshp writes areas.shp, areas.shx
        // and areas.dbf from it. A failure ends the set-up here, with the script's error output,
        // before a layer is made on a missing file.
        ASSERT_EQ(testsupport::Run(ShellQuote(testsupport::Python()) + " " + ShellQuote(script) + " " +
                                       ShellQuote(dir.file("areas")),
                                   nullptr, &err),
                  0)
            << err;
        // The window has the same 3:2 proportions as the extent set at the end, so the map fits it
        // in both directions at one map unit per pixel.
        viewer.SetClientSize(300, 200);
        viewer.SetBigExtentMargin(0);
        viewer.SetRestrictedDrag(false);
        auto layer = std::make_unique<TGIS_LayerSHP>();
        layer->Path = shp;
        TGIS_ParamsArea& area = *layer->GetParams()->GetArea();
        area.SetColor(kFill);
        area.SetOutlineWidth(0);
        // Ownership moves to the viewer here and the local pointer becomes null, so the path and
        // the fill are set before this line.
        viewer.AddLayer(std::move(layer));
        viewer.SetVisibleExtent(GisExtent(0, 0, 300, 200));
    }
};

// Works in two halves. Poppler's tools first read the page count, sheet size and band texts back
// from the PDF. Then the map rectangle is worked out independently, GDAL burns the same shapefile
// into a grid of exactly that size, and the rasterised page is compared with it at sample points.
TEST_F(MapFixture, PrintedPageHasItsSizeBandsAndTheMapWhereGdalPutsIt)
{
    // The texts hold letters outside ASCII, so finding them again with pdftotext also shows that
    // the characters survive the way into the PDF.
    viewer.PrintTitle = "Sprzedaż roczna";
    viewer.PrintSubtitle = "Województwa";
    viewer.PrintFooter = "Stopka raportu";
    // At 72 ppi one printer pixel is one PDF point. Page sizes can then be read as points, and the
    // page rasterised at 72 dpi lines up with the printer's pixels without scaling.
    const int ppi = 72;
    struct Case {
        QPageSize::PageSizeId size;
        TPrinterOrientation orientation;
        const char* expected;
    } cases[] = {{QPageSize::Letter, poPortrait, "612 x 792 pts"},
                 {QPageSize::A4, poPortrait, "595 x 842 pts"},
                 {QPageSize::Letter, poLandscape, "792 x 612 pts"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string pdf = dir.file("page.pdf");
        TGIS_Printer printer(pdf, ppi);
        printer.Device()->setPageSize(QPageSize(c.size));
        printer.SetOrientation(c.orientation);
        EXPECT_EQ(printer.GetOrientation(), c.orientation);
        // The extent and the page measures are read before Print, so the expected layout rests on
        // the state the caller set up and not on what printing may leave behind.
        const TGIS_Extent visible = viewer.GetVisibleExtent();
        const QRect area = printer.GetPrintArea();
        const int width = printer.GetPageWidth(), height = printer.GetPageHeight();
        viewer.Print(&printer);

        std::string info, text;
        ASSERT_EQ(testsupport::Run("pdfinfo " + ShellQuote(pdf), &info), 0);
        EXPECT_EQ(Field(info, "Pages:"), "1");
        // Only the prefix is compared, because pdfinfo can add the paper's name after the size, as
        // in "612 x 792 pts (letter)".
        EXPECT_EQ(Field(info, "Page size:").substr(0, std::string(c.expected).size()), c.expected) << info;
        ASSERT_EQ(testsupport::Run("pdftotext " + ShellQuote(pdf) + " -", &text), 0);
        for (const std::string& band : {viewer.PrintTitle, viewer.PrintSubtitle, viewer.PrintFooter})
            EXPECT_NE(text.find(band), std::string::npos) << band << " in " << text;

        // The map fills what the bands leave, at the visible extent's centre
        // and at the zoom that fits the whole extent in.
        QImage measure = drawingtest::WhiteImage(10, 10);
        // The small image is never drawn on; it just gives the GDI a surface at the printer's
        // resolution on which text can be measured.
        TGIS_GDI gdi(&measure, ppi);
        const auto band = [&](const std::string& s, const TGIS_Font& font) {
            // The resolution is set after the assignment, which replaces the whole font. A band is
            // 110 % of the text height in integer arithmetic, so a height of 15 gives 16 and one
            // of 20 gives 22.
            gdi.Font = font;
            gdi.Font.SetPixelsPerInch(ppi);
            return gdi.TextHeight(s) * 110 / 100;
        };
        const int top =
            band(viewer.PrintTitle, viewer.PrintTitleFont()) + band(viewer.PrintSubtitle, viewer.PrintSubtitleFont());
        const int bottom = band(viewer.PrintFooter, viewer.PrintFooterFont());
        // Title and subtitle are taken off the top and the footer off the bottom of the print
        // area. The left edge and full width stay, so the margins are included in the position but
        // not in the size.
        const QRect map(area.left(), area.top() + top, width, height - top - bottom);
        const double cx = (visible.XMin + visible.XMax) / 2, cy = (visible.YMin + visible.YMax) / 2;
        // The smaller ratio wins, so the whole extent fits. For a map area of 600 × 700 and the
        // extent 300 × 200 it is min(2, 3.5) = 2; the area then spans 300 × 350 map units, from 0
        // to 300 across and from -75 to 275 upwards.
        const double zoom =
            std::min(map.width() / (visible.XMax - visible.XMin), map.height() / (visible.YMax - visible.YMin));
        char extent[200];
        // Seventeen significant digits carry a double through text unchanged, so GDAL works with
        // exactly the extent computed here.
        std::snprintf(extent, sizeof extent, "%.17g %.17g %.17g %.17g", cx - map.width() / 2.0 / zoom,
                      cy - map.height() / 2.0 / zoom, cx + map.width() / 2.0 / zoom, cy + map.height() / 2.0 / zoom);
        const std::string bmp = dir.file("gdal.bmp");
        std::string err;
        // Both the pixel size and the extent are given, so GDAL has no freedom in placing the
        // grid. Polygons become 255 on a background of 0, which is what burnt tells apart.
        ASSERT_EQ(testsupport::Run("gdal_rasterize -q -burn 255 -init 0 -ot Byte -of BMP -ts " +
                                       std::to_string(map.width()) + " " + std::to_string(map.height()) + " -te " +
                                       extent + " " + ShellQuote(shp) + " " + ShellQuote(bmp),
                                   nullptr, &err),
                  0)
            << err;
        // Anti-aliasing is off because the comparison asks for exactly kFill; blended edge pixels
        // would match neither side.
        ASSERT_EQ(testsupport::Run("pdftoppm -r 72 -aa no -aaVector no -png -singlefile " + ShellQuote(pdf) + " " +
                                   ShellQuote(dir.file("page"))),
                  0);
        const QImage gdal(QString::fromStdString(bmp));
        const QImage page = QImage(QString::fromStdString(dir.file("page.png"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(gdal.size(), map.size());
        const auto burnt = [&](int x, int y) { return qGray(gdal.pixel(x, y)) > 127; };
        int probes = 0, agree = 0, filled = 0;
        // Samples lie on a grid of 5 pixels that stays 2 away from each border, so the 5 × 5 block
        // around a sample is always inside GDAL's image.
        for (int y = 2; y < map.height() - 2; y += 5)
            for (int x = 2; x < map.width() - 2; x += 5) {
                bool uniform = true;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        uniform = uniform && burnt(x + dx, y + dy) == burnt(x, y);
                // A sample next to a polygon's edge is left out, since two rasterisers may round
                // an edge to different pixels. What remains tests position and scale, not
                // rounding.
                if (!uniform)
                    continue;
                ++probes;
                filled += burnt(x, y);
                // The page raster holds the whole sheet while GDAL's image holds just the map,
                // hence the shift by the map's corner.
                const bool ours = drawingtest::Pixel(page, map.left() + x, map.top() + y) == kFill;
                agree += ours == burnt(x, y);
            }
        // Without this, two empty images would agree perfectly and the next check would pass.
        EXPECT_GT(filled, probes / 10) << "the polygons cover a good part of the map";
        EXPECT_GE(agree, probes * 98 / 100) << agree << " of " << probes;
    }
}

// With a null printer the preview must invent its page. The expected numbers are therefore derived
// from the screen's resolution and the Letter size, 8.5 × 11 inches, with a margin of 10 pixels on
// each side.
TEST(PrinterPreview, PagesWithoutAPrinterAreLetterSheetsAtScreenResolution)
{
    drawingtest::EnsureGui();
    TGIS_PrinterPreview preview(nullptr);
    const int ppi = preview.PixelsPerInch();
    EXPECT_TRUE(preview.IsPreview);
    EXPECT_EQ(ppi, static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY())));
    EXPECT_EQ(preview.Device(), nullptr);
    EXPECT_EQ(preview.GetPrinterIndex(), -1);
    EXPECT_EQ(preview.GetCopies(), 1);
    // Without a device there is nothing to hold the number of copies, so the call is accepted and
    // has no effect.
    preview.SetCopies(3);
    EXPECT_EQ(preview.GetCopies(), 1);
    EXPECT_EQ(preview.GetCapabilities(), TPrinterCapabilities{pcOrientation});
    EXPECT_EQ(preview.GetPageNumber(), 1);

    // At 96 ppi this is 816 × 1056 pixels, and the printable page inside the margins is 796 ×
    // 1036.
    const int shortSide = static_cast<int>(std::lround(ppi * 8.5)), longSide = ppi * 11;
    EXPECT_EQ(preview.GetOrientation(), poPortrait);
    EXPECT_EQ(preview.GetPageSize(), QSize(shortSide, longSide));
    EXPECT_EQ(preview.GetPageWidth(), shortSide - 20);
    EXPECT_EQ(preview.GetPageHeight(), longSide - 20);
    // A QRect built from two points includes the second one. With a short side of 816 the right
    // edge is 795, and 795 - 10 + 1 gives the page width of 796.
    EXPECT_EQ(preview.GetPrintArea(), QRect(QPoint(10, 10), QPoint(shortSide - 21, longSide - 21)));
    // A twip is 1/1440 inch, so the size is independent of the screen: 8.5 × 1440 = 12240 and 11 ×
    // 1440 = 15840.
    EXPECT_EQ(preview.GetPageSizeTwips(), QSize(12240, 15840));
    preview.SetOrientation(poLandscape);
    EXPECT_EQ(preview.GetPageSize(), QSize(longSide, shortSide));
    EXPECT_EQ(preview.GetPageWidth(), longSide - 20);
    EXPECT_EQ(preview.GetPageHeight(), shortSide - 20);

    // Page numbers stay within 1 … 9999; twips convert at screen resolution.
    const std::pair<int, int> numbers[] = {{0, 1}, {-7, 1}, {5, 5}, {9999, 9999}, {10000, 9999}};
    for (auto [asked, kept] : numbers) {
        preview.SetPageNumber(asked);
        EXPECT_EQ(preview.GetPageNumber(), kept) << asked;
    }
    // 1440 twips are one inch and give ppi pixels. The small values are the edge cases: 1 twip
    // still gives a whole pixel, though at 96 ppi it is 1/15 of one, and -5 gives 5.
    const std::pair<int, int> twips[] = {{-5, 5}, {0, 0}, {1, 1}, {1440, ppi}, {14400, 10 * ppi}};
    for (auto [t, pixels] : twips)
        EXPECT_EQ(preview.TwipsToPixelsX(t), pixels) << t;

    // Each page is recorded into a metafile of the page's size.
    preview.SetOrientation(poPortrait);
    preview.BeginDoc();
    EXPECT_TRUE(preview.GetPrinting());
    // The loop above left the page number at 9999, so this shows that BeginDoc starts counting
    // again at 1.
    EXPECT_EQ(preview.GetPageNumber(), 1);
    ASSERT_NE(preview.GetCanvas(), nullptr);
    preview.GetCanvas()->fillRect(0, 0, 50, 50, Qt::red);
    ASSERT_NE(preview.Metafile(), nullptr);
    EXPECT_EQ(preview.Metafile()->Width(), shortSide - 20);
    preview.NewPage();
    EXPECT_EQ(preview.GetPageNumber(), 2);
    preview.Abort();
    EXPECT_TRUE(preview.GetAborted());
    EXPECT_FALSE(preview.GetPrinting());
}

// Two wrappers share one QPrinter: the plain one reports its 300 ppi pixels, and the preview must
// report the same measures converted to screen pixels.
TEST(PrinterPreview, PagesOfAPrinterAreItsPagesInScreenPixels)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("p.pdf")));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 20, 10, 20), QPageLayout::Millimeter);
    TGIS_Printer real(&printer);
    TGIS_PrinterPreview preview(&printer);
    const int ppi = preview.PixelsPerInch();
    ASSERT_EQ(preview.Device(), &printer);
    // A width of 2480 printer pixels at 300 ppi becomes 2480 × 96 / 300 = 793.6, so 794 on a 96
    // ppi screen.
    const auto screen = [&](int v) { return static_cast<int>(std::lround(v * double(ppi) / 300)); };
    EXPECT_EQ(preview.GetPageWidth(), screen(real.GetPageWidth()));
    EXPECT_EQ(preview.GetPageHeight(), screen(real.GetPageHeight()));
    EXPECT_EQ(preview.GetPageSize(), QSize(screen(real.GetPageSize().width()), screen(real.GetPageSize().height())));
    // 10 mm and 20 mm at 300 ppi, as Qt rounds points into pixels.
    const QRect area = real.GetPrintArea();
    // 10 / 25.4 × 300 = 118.1 and 20 / 25.4 × 300 = 236.2. The unequal margins would also reveal a
    // swap of left and top.
    EXPECT_NEAR(area.left(), 118, 2);
    EXPECT_NEAR(area.top(), 236, 2);
    EXPECT_EQ(preview.GetPrintArea().topLeft(), QPoint(screen(area.left()), screen(area.top())));
    EXPECT_NEAR(real.GetPageSizeTwips().width(), 11906, 10); // 210 × 297 mm
    EXPECT_NEAR(real.GetPageSizeTwips().height(), 16838, 10);
    // A printer that prints to a file has no place among the installed ones.
    EXPECT_EQ(real.GetPrinterIndex(), -1);
    preview.SetTitle("Tytuł");
    EXPECT_EQ(preview.GetTitle(), "Tytuł");
    EXPECT_EQ(printer.docName(), "Tytuł");
}

TEST(PrinterPreview, ASystemPrinterWithoutAnInstalledOneIsNoDevice)
{
    drawingtest::EnsureGui();
    if (GisPrinterInstalled())
        GTEST_SKIP() << "this machine has a printer installed";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::NativeFormat);
    TGIS_Printer real(&printer);
    EXPECT_EQ(real.Device(), nullptr);
    // Starting a document without a device must leave the printer idle and without a GDI, and the
    // EndDoc that a caller pairs with it must still be possible.
    real.BeginDoc();
    EXPECT_FALSE(real.GetPrinting());
    EXPECT_EQ(real.GetGDI(), nullptr);
    real.EndDoc();
}

TEST_F(MapFixture, PreviewPanelShowsThePageOnItsSheet)
{
    viewer.PrintTitle = "Mapa";
    // Remembered because a preview has to leave the viewer's tile size as it found it, which is
    // compared after the page is drawn.
    const int tileSize = viewer.PrinterTileSize();
    TGIS_ControlPrintPreview panel;
    panel.resize(426, 576);
    panel.show();
    std::string status = "unchanged";
    panel.Preview(1, status); // no viewer: nothing
    EXPECT_EQ(status, "unchanged");
    EXPECT_EQ(panel.PaperSize(), QSize(850, 1100));

    // Without an installed printer the page is a Letter sheet.
    GisApplicationPrinter().setOutputFormat(QPrinter::NativeFormat);
    // The skip stands after the checks without a viewer, so those run even where a printer is
    // installed. The rest needs the Letter sheet at screen resolution.
    if (GisPrinterInstalled())
        GTEST_SKIP() << "this machine has a printer installed";
    panel.SetGIS_Viewer(&viewer);
    panel.Preview(1, status);
    EXPECT_EQ(status, "Mapa");
    EXPECT_TRUE(panel.LastPage());
    EXPECT_EQ(viewer.PrinterTileSize(), tileSize);
    const int ppi = TGIS_PrinterPreview(nullptr).PixelsPerInch();
    ASSERT_EQ(ppi, 96) << "the layout below is worked out for 96 ppi";
    // The panel of 426 × 576 leaves 400 × 550 for the sheet. The width decides, as 400 / 816 =
    // 0.490 is below 550 / 1056 = 0.521. The sheet is then 400 × 518 (517.6 rounded), centred at
    // (426 - 400) / 2 = 13 and (576 - 518) / 2 = 29.
    EXPECT_EQ(panel.PaperSize(), QSize(816, 1056));
    // x = min(550 / 1056, 400 / 816) = 400 / 816
    EXPECT_EQ(panel.SheetRect(), QRect(13, 29, 400, 518));
    // The shadow is the sheet's rectangle moved by 5 pixels right and down.
    EXPECT_EQ(panel.ShadowRect(), QRect(18, 34, 400, 518));
    // The position is counted from the sheet's corner: the margin of 10 pixels scales to 4.9, so
    // 5, and the page of 796 × 1036 to 390 × 508.
    EXPECT_EQ(panel.ImageRect(), QRect(5, 5, 390, 508));
    panel.resize(1026, 576); // now the height decides: x = 550 / 1056
    // The sheet is now 816 × 550 / 1056 = 425 wide, which leaves 601 pixels beside it; half of
    // that, cut to 300, is the left edge.
    EXPECT_EQ(panel.SheetRect(), QRect(300, 13, 425, 550));

    // The recorded page holds the map.
    QImage shown = drawingtest::WhiteImage(panel.PageSize().width(), panel.PageSize().height());
    {
        // The surrounding block ends the painter before the image's pixels are counted.
        QPainter painter(&shown);
        const_cast<TGIS_Metafile&>(panel.Page()).Play(painter, shown.rect());
    }
    EXPECT_GT(drawingtest::CountColor(shown, kFill), 1000);

    // A viewer that goes away is forgotten.
    auto other = std::make_unique<TGIS_Viewer>();
    // The panel gets a plain pointer and does not own the viewer. Once the viewer is destroyed the
    // panel has to report null, or its next preview would use a dead object.
    panel.SetGIS_Viewer(other.get());
    other.reset();
    EXPECT_EQ(panel.GIS_Viewer(), nullptr);
}

// The window, driven while it runs modally.
void WhileModal(std::function<void(TGIS_ControlPrintPreviewFrm&)> step)
{
    // The timer fires when an event loop runs, which is the one the modal window starts, so
    // WhileModal is called before the window is opened. The step is captured by value because this
    // function has returned by then.
    QTimer::singleShot(0, [step] {
        auto* frm = dynamic_cast<TGIS_ControlPrintPreviewFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(frm, nullptr);
        step(*frm);
        // A step that leaves the window open would keep the modal loop running and hang the test,
        // so the window is closed here.
        if (frm->isVisible())
            frm->reject();
    });
}

TEST_F(MapFixture, PreviewWindowPagesAndCloses)
{
    GisApplicationPrinter().setOutputFormat(QPrinter::NativeFormat);
    if (GisPrinterInstalled())
        GTEST_SKIP() << "this machine has a printer installed";
    int pages = 0;
    // The last page is decided by the printer's page number and not by the counter, so that page 2
    // gets the same answer when it is drawn a second time on the way back.
    viewer.OnPrintPage = [&](TObject*, TGIS_Printer* printer, bool& last) {
        ++pages;
        printer->SetTitle("Strona " + std::to_string(printer->GetPageNumber()));
        last = printer->GetPageNumber() >= 3;
    };
    TGIS_ControlPrintPreviewFrm frm;
    EXPECT_EQ(frm.actPrint->text().toStdString(), "Print");
    EXPECT_EQ(frm.actNextPage->text().toStdString(), "Next Page");
    EXPECT_FALSE(frm.actHelp->isVisible());
    // Returning at once is part of the check: no step is queued here that could close a window.
    frm.Execute(); // no viewer: it does not open
    EXPECT_EQ(pages, 0);

    frm.SetGIS_Viewer(&viewer);
    std::string helped;
    frm.SetOnHelp([&](TObject* sender, const std::string& name) {
        EXPECT_EQ(sender, static_cast<TObject*>(&frm));
        helped = name;
    });
    EXPECT_TRUE(frm.actHelp->isVisible());
    // This is just queued here; it runs inside the Execute call below, and the checks after that
    // call see what it did.
    WhileModal([&](TGIS_ControlPrintPreviewFrm& f) {
        EXPECT_EQ(f.PageNumber(), 1);
        EXPECT_FALSE(f.actPrevPage->isEnabled());
        EXPECT_TRUE(f.actNextPage->isEnabled());
        // No printer: neither printing nor setting one up.
        EXPECT_FALSE(f.actPrint->isEnabled());
        EXPECT_FALSE(f.actPrinterSetup->isEnabled());
        f.actNextPage->trigger();
        f.actNextPage->trigger();
        EXPECT_EQ(f.PageNumber(), 3);
        EXPECT_EQ(f.pnlPageNumber->text(), "3");
        EXPECT_FALSE(f.actNextPage->isEnabled());
        EXPECT_TRUE(f.PreviewPanel().LastPage());
        f.actPrevPage->trigger();
        EXPECT_EQ(f.PageNumber(), 2);
        EXPECT_TRUE(f.actNextPage->isEnabled());
        EXPECT_EQ(f.stsBar->currentMessage(), "Strona 2");
        // The keys are sent straight to the window, so the test does not depend on keyboard focus.
        // F1 has to reach the help handler with the window's name, and Escape has to close the
        // window before WhileModal would.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(&f, &f1);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&f, &esc);
        EXPECT_FALSE(f.isVisible());
    });
    frm.Execute();
    EXPECT_EQ(helped, "TGIS_ControlPrintPreviewFrm");
    EXPECT_EQ(frm.result(), QDialog::Rejected);
    EXPECT_EQ(pages, 4); // pages 1, 2, 3 and 2 again
}

// CreateWindow lets the placement be checked without running a modal loop; Preview then opens the
// window for real with the same settings.
TEST(PrintPreviewSimple, AnEmptyViewerHasOnePageAndTheWindowIsPlacedAsAsked)
{
    drawingtest::EnsureGui();
    TGIS_Viewer viewer;
    TGIS_ControlPrintPreviewSimple simple;
    EXPECT_EQ(simple.Caption, "Print Preview");
    EXPECT_EQ(simple.WindowState, wsMaximized);
    EXPECT_EQ(simple.WindowPosition, poDesigned);
    EXPECT_FALSE(simple.isVisible());
    simple.SetGIS_Viewer(&viewer);
    simple.Caption = "Podgląd";
    simple.WindowState = wsNormal;
    simple.WindowWidth = 300;
    simple.WindowHeight = 200;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        auto window = simple.CreateWindow();
        EXPECT_EQ(window->windowTitle(), "Podgląd");
        EXPECT_EQ(window->GetGIS_Viewer(), &viewer);
        EXPECT_EQ(window->geometry().size(), QSize(300, 200));
        // With the position left at poDesigned the window is centred on the screen. On 1920 × 1080
        // a window of 300 × 200 starts at (810, 440).
        EXPECT_EQ(window->geometry().topLeft(),
                  QPoint(screen.left() + (screen.width() - 300) / 2, screen.top() + (screen.height() - 200) / 2));
    }
    simple.WindowPosition = poDefaultSizeOnly;
    simple.WindowLeft = 17;
    simple.WindowTop = 23;
    // Under poDefaultSizeOnly the given left and top are used as they are instead of being
    // centred.
    EXPECT_EQ(simple.CreateWindow()->pos(), QPoint(17, 23));

    // Shows that the step really ran; without it, a Preview that returned without opening a window
    // would go unnoticed.
    bool opened = false;
    WhileModal([&](TGIS_ControlPrintPreviewFrm& f) {
        opened = true;
        EXPECT_EQ(f.windowTitle(), "Podgląd");
        EXPECT_TRUE(f.PreviewPanel().LastPage());
        EXPECT_FALSE(f.actNextPage->isEnabled());
        EXPECT_FALSE(f.actPrevPage->isEnabled());
    });
    simple.Preview();
    EXPECT_TRUE(opened);
}

} // namespace
