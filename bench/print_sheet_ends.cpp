// Where sheets end, over a family of pages: generated pages
// (harness/generated_page.h) printed through the print window's page
// printer on A3, A4, A5 and Letter, upright and turned, margins of 10 mm,
// 25 mm and 10/30/20/15 mm, type of 8, 12 and 16 points, and judged by
// pdftotext and pdftoppm (harness/print_check.h). Prints each print with
// its time and what failed, then the sums: words lost or twice, letters of
// narrow columns wrong, sheets almost blank but the last, sheets of the
// footer alone, pictures cut or with strips, words over words, words
// covered, words cut off, and the slowest print with its time (the print
// alone, not its judging).
//
// Usage: bench_print_sheet_ends [prints [first]]: 300 prints from the
// first (0), the print number giving the seed and going round the papers,
// margins, sizes and families.
#include <QApplication>
#include <QMarginsF>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/commands.h"
#include "harness/generated_page.h"
#include "harness/generated_page_print.h"
#include "harness/print_check.h"
#include "printing/print_layout.h"

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int prints = argc > 1 ? std::atoi(argv[1]) : 300;
    const int first = argc > 2 ? std::atoi(argv[2]) : 0;
    long lost = 0, twice = 0, letters = 0, blank = 0, footer = 0, pictures = 0, overlapping = 0, covered = 0,
         cutOff = 0, sheets = 0;
    int failed = 0, slowest = -1;
    double slowestSeconds = 0, total = 0;
    std::string slowestName;
    harness::TempDir dir;
    const std::string pdf = dir.file("page.pdf");
    for (int n = first; n < first + prints; ++n) {
        const harness::SweepPrint print = harness::SweepPrintNumber(n);
        const std::string name = "seed " + std::to_string(print.seed) + ", " + print.paper.name + ", " +
                                 print.marginsName + ", " + print.family + " " + std::to_string(print.pointSize) +
                                 " pt";
        const harness::GeneratedPage page =
            harness::GeneratePage(print.seed, print.family, print.pointSize, kStopkaSzablonu);
        const auto start = Clock::now();
        const bool printed = harness::PrintGeneratedPage(page, pdf, print.paper, print.margins);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        if (seconds > slowestSeconds) {
            slowestSeconds = seconds;
            slowest = n;
            slowestName = name;
        }
        if (!printed) {
            ++failed;
            std::printf("%s: not printed\n", name.c_str());
            continue;
        }
        const harness::PrintCheck c = harness::CheckPrint(pdf, page, print.margins.top(), print.margins.bottom());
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
        if (!c.Passed())
            ++failed;
        std::printf("%s (%.2f s): %s\n", name.c_str(), seconds, c.Passed() ? "passes" : c.Summary().c_str());
    }
    std::printf("\n%d prints from %d, %d failed, %ld sheets, %.1f s printing\n", prints, first, failed, sheets, total);
    std::printf("words lost %ld, twice %ld; narrow-column letters wrong %ld\n", lost, twice, letters);
    std::printf("sheets almost blank but the last %ld; sheets of the footer alone %ld\n", blank, footer);
    std::printf("pictures cut or with strips %ld\n", pictures);
    std::printf("words over words %ld, words covered by a line or picture %ld, words cut off %ld\n", overlapping,
                covered, cutOff);
    std::printf("slowest print: %s (print %d), %.2f s\n", slowestName.c_str(), slowest, slowestSeconds);
    return failed == 0 ? 0 : 1;
}
