// Where sheets end, over a family of pages: generated pages of the widened
// family (harness/generated_page.h, harness::WidenedSweepPrint) printed
// through the print window's page printer on A3, A4, A5 and Letter, upright
// and turned, between margins of 10 to 30 mm, equal and unequal, in type of
// 8 to 16 points and every face the gallery's templates name, and judged by
// pdftotext, pdftoppm and the PDF's own drawing commands
// (harness/print_check.h). Prints each print with its time and what failed,
// then the sums: sheets without ink but the last, glyphs crossing a sheet's
// printable area, pictures drawn other than once or outside their sheet's
// area, words lost or twice, letters of narrow columns wrong, sheets almost
// blank but the last, sheets of the footer alone, pictures cut or with
// strips, words over words, words covered, words cut off, the slowest
// print with its seed and time (the print alone, not its judging), and how
// many prints hold each shape of the widened family.
//
// Usage: bench_print_sheet_ends [prints [first]]: 600 prints from the
// first (0). Prints from..from+k of one run are those of any other, so a
// sweep splits over processes by giving each its own first. With
// GEVRA_SWEEP_KEEP naming a folder, each failed print's PDF and page are
// kept there (print-N.pdf, print-N.html): a fault is judged by looking.
#include <QApplication>
#include <QMarginsF>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "harness/commands.h"
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"
#include "printing/print_layout.h"

namespace {

using Clock = std::chrono::steady_clock;

void Keep(const std::string& pdf, const harness::GeneratedPage& page, int n)
{
    const char* folder = std::getenv("GEVRA_SWEEP_KEEP");
    if (!folder || !*folder)
        return;
    const std::filesystem::path to = std::filesystem::path(folder) / ("print-" + std::to_string(n));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::copy_file(pdf, to.string() + ".pdf", std::filesystem::copy_options::overwrite_existing, error);
    std::ofstream(to.string() + ".html") << page.html;
    if (error)
        std::printf("print %d not kept: %s\n", n, error.message().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int prints = argc > 1 ? std::atoi(argv[1]) : 600;
    const int first = argc > 2 ? std::atoi(argv[2]) : 0;
    long lost = 0, twice = 0, letters = 0, blank = 0, footer = 0, pictures = 0, overlapping = 0, covered = 0,
         cutOff = 0, sheets = 0, withoutInk = 0, glyphs = 0, drawn = 0;
    int failed = 0;
    double slowestSeconds = 0, total = 0;
    std::string slowestName;
    std::map<harness::Shape, int> shapes, shapesFailed;
    harness::TempDir dir;
    const std::string pdf = dir.file("page.pdf");
    for (int n = first; n < first + prints; ++n) {
        const harness::SweepPrint print = harness::WidenedSweepPrint(n);
        const std::string name = "print " + std::to_string(n) + ", seed " + std::to_string(print.seed) + ", " +
                                 print.paper.name + ", " + print.marginsName + ", " + print.family + " " +
                                 std::to_string(print.pointSize) + " pt";
        const harness::GeneratedPage page =
            harness::GeneratePage(print.seed, print.family, print.pointSize, kStopkaSzablonu, print.widened);
        std::string held;
        for (const harness::Shape s : page.shapes) {
            ++shapes[s];
            held += std::string(held.empty() ? "" : ", ") + harness::ShapeName(s);
        }
        const auto start = Clock::now();
        const bool printed = harness::PrintGeneratedPage(page, pdf, print.paper, print.margins);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        if (seconds > slowestSeconds) {
            slowestSeconds = seconds;
            slowestName = name;
        }
        if (!printed) {
            ++failed;
            std::printf("%s [%s]: not printed\n", name.c_str(), held.c_str());
            continue;
        }
        const harness::PrintCheck c = harness::CheckPrint(pdf, page, print.margins);
        sheets += c.sheets;
        lost += static_cast<long>(c.lost.size());
        twice += static_cast<long>(c.twice.size());
        letters += c.lettersWrong;
        blank += static_cast<long>(c.almostBlank.size());
        footer += static_cast<long>(c.footerAlone.size());
        pictures += static_cast<long>(c.picturesCut.size());
        overlapping += static_cast<long>(c.overlapping.size());
        covered += static_cast<long>(c.covered.size());
        cutOff += static_cast<long>(c.cutOff.size());
        withoutInk += static_cast<long>(c.withoutInk.size());
        glyphs += static_cast<long>(c.glyphsCrossing.size());
        drawn += static_cast<long>(c.picturesDrawn.size());
        if (!c.Passed()) {
            ++failed;
            Keep(pdf, page, n);
            for (const harness::Shape s : page.shapes)
                ++shapesFailed[s];
        }
        std::printf("%s [%s] (%.2f s): %s\n", name.c_str(), held.c_str(), seconds,
                    c.Passed() ? "passes" : c.Summary().c_str());
    }
    std::printf("\n%d prints from %d, %d failed, %ld sheets, %.1f s printing\n", prints, first, failed, sheets, total);
    std::printf("sheets without ink but the last %ld; glyphs crossing a sheet's printable area %ld\n", withoutInk,
                glyphs);
    std::printf("pictures drawn other than once or past their sheet's area %ld\n", drawn);
    std::printf("words lost %ld, twice %ld; narrow-column letters wrong %ld\n", lost, twice, letters);
    std::printf("sheets almost blank but the last %ld; sheets of the footer alone %ld\n", blank, footer);
    std::printf("pictures cut or with strips %ld\n", pictures);
    std::printf("words over words %ld, words covered by a line or picture %ld, words cut off %ld\n", overlapping,
                covered, cutOff);
    std::printf("slowest print: %s, %.2f s\n", slowestName.c_str(), slowestSeconds);
    for (int s = 0; s < harness::kShapes; ++s)
        std::printf("prints holding %s: %d (%d failed)\n", harness::ShapeName(static_cast<harness::Shape>(s)),
                    shapes[static_cast<harness::Shape>(s)], shapesFailed[static_cast<harness::Shape>(s)]);
    return failed == 0 ? 0 : 1;
}
