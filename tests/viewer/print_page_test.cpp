/*
 * Exercises the PDF-backed printer through a whole document: begin, draw, new page, then end or
 * abort. Output is checked from outside, by running pdfinfo on the finished file or looking for it
 * on disk. The remaining tests cover unit conversion, turning titles into file names, and the
 * replaceable factory for system printers. Files go into a per-test temporary directory, and tests
 * that build a printer directly or through the factory call EnsureGui first.
 */
#include "viewer/print_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/drawing_fixture.h"
#include "support/test_support.h"

namespace {

using testsupport::Run;
using testsupport::ShellQuote;

std::string PdfInfo(const std::string& path)
{
    std::string out;
    // A non-zero exit status becomes an empty string, which the caller asserts on before parsing.
    if (Run("pdfinfo " + ShellQuote(path), &out) != 0)
        return {};
    return out;
}

TEST(PrintPage, PdfPrinterWritesTitledPages)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    const std::string path = dir.file("map.pdf");
    TGIS_Printer printer(path, 150);
    printer.SetTitle("Mapa [Łódź]");
    // The canvas exists only while a document is open, so it is null until BeginDoc succeeds.
    EXPECT_EQ(printer.GetCanvas(), nullptr);
    printer.BeginDoc();
    ASSERT_TRUE(printer.GetPrinting());
    EXPECT_EQ(printer.PixelsPerInch(), 150);
    EXPECT_GT(printer.GetPageWidth(), 1000);
    EXPECT_GT(printer.GetPageHeight(), printer.GetPageWidth());
    EXPECT_EQ(printer.GetPageNumber(), 1);
    printer.GetCanvas()->fillRect(10, 10, 100, 100, Qt::red);
    printer.NewPage();
    EXPECT_EQ(printer.GetPageNumber(), 2);
    printer.SetPageNumber(9999); // a printer numbers its own pages
    EXPECT_EQ(printer.GetPageNumber(), 2);
    printer.EndDoc();
    EXPECT_FALSE(printer.GetPrinting());

    const std::string info = PdfInfo(path);
    ASSERT_FALSE(info.empty()) << "pdfinfo could not read " << path;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    // The offset 6 is the length of "Pages:"; stoi then skips the padding and stops after the
    // digits.
    EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 2) << info;
    EXPECT_NE(info.find("Mapa [Łódź]"), std::string::npos) << info;
}

TEST(PrintPage, AbortedPdfLeavesNoFileAndUnopenableDeviceDoesNotPrint)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    const std::string path = dir.file("aborted.pdf");
    {
        // The inner scope destroys the printer before the disk check, so a file written by its
        // destructor would be caught too.
        TGIS_Printer printer(path);
        printer.BeginDoc();
        ASSERT_TRUE(printer.GetPrinting());
        printer.Abort();
        EXPECT_TRUE(printer.GetAborted());
        EXPECT_FALSE(printer.GetPrinting());
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    TGIS_Printer nowhere(dir.file("missing/folder/x.pdf"));
    nowhere.BeginDoc();
    EXPECT_FALSE(nowhere.GetPrinting());
    EXPECT_EQ(nowhere.GetCanvas(), nullptr);
}

TEST(PrintPage, TwipsToPixels)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    TGIS_Printer printer(dir.file("t.pdf"), 300);
    // At 300 pixels per inch a twip is 300/1440 pixel, so 7 gives 1.46 and rounds to 1. A non-zero
    // size never vanishes: 1 twip is 0.21 but still yields 1. A negative value is already in
    // pixels, so -5 gives 5.
    const std::pair<int, int> cases[] = {{-5, 5}, {0, 0}, {1, 1}, {4, 1}, {5, 1}, {1440, 300}, {720, 150}, {7, 1}};
    for (auto [twips, pixels] : cases)
        EXPECT_EQ(printer.TwipsToPixelsX(twips), pixels) << twips;
    EXPECT_EQ(printer.TwipsToPixelsY(2880), 600);
}

TEST(PrintPage, DocumentNamesCannotLeaveTheFolder)
{
    // Separators, colons and control characters become underscores, while dots inside a longer
    // name survive. Titles with nothing but dots and spaces fall back to "Map".
    const std::pair<const char*, const char*> cases[] = {{"Raport", "Raport"},
                                                         {"../../etc/passwd", ".._.._etc_passwd"},
                                                         {"a\\b:c", "a_b_c"},
                                                         {"", "Map"},
                                                         {"..", "Map"},
                                                         {" . ", "Map"},
                                                         {"tab\there", "tab_here"}};
    for (auto [title, name] : cases)
        EXPECT_EQ(GisSafeDocumentName(title), name) << title;
}

TEST(PrintPage, SystemPrinterComesFromTheApplicationsFactory)
{
    drawingtest::EnsureGui();
    testsupport::TempDir dir;
    std::string asked;
    GisSetSystemPrinterFactory([&](const std::string& title) {
        asked = title;
        return std::make_unique<TGIS_Printer>(dir.file("factory.pdf"));
    });
    auto printer = GisCreateSystemPrinter("Tytuł");
    // The lambda holds references to locals of this test, so it must be unregistered before they
    // go; this also enables the fallback below.
    GisSetSystemPrinterFactory(nullptr);
    EXPECT_EQ(asked, "Tytuł");
    EXPECT_EQ(printer->PdfPath(), dir.file("factory.pdf"));
    // Without one the page goes to a PDF named after the title.
    auto fallback = GisCreateSystemPrinter("a/b");
    EXPECT_EQ(std::filesystem::path(fallback->PdfPath()).filename().string(), "a_b.pdf");
}

} // namespace
