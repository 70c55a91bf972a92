// Cost of the kernel's drawing wrappers over plain QPainter: 100,000
// polylines of 50 points and 100,000 font-symbol markers into a 2000x2000
// image, once through TGIS_GDI and the symbols, once with QPainter calls.
#include "kernel/gdi.h"
#include "kernel/symbol_viewer.h"
#include "kernel/symbols.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 2000;
constexpr int kLines = 100000;
constexpr int kPoints = 50;
constexpr int kMarkers = 100000;
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Answers a symbol's questions with fixed values: 96 pixels per inch, no rotation, not printing.
// It only borrows the TGIS_GDI, which must outlive it.
class BenchViewer : public TGIS_SymbolViewer {
public:
    explicit BenchViewer(TGIS_GDI* gdi) : gdi_(gdi) {}
    // A negative size already counts pixels, so -12 gives 12. A positive one is in twips, 1440 to
    // the inch: 300 * 96 / 1440 = 20, and the integer division drops any fraction.
    int TwipsToPixels(int size) override { return size < 0 ? -size : size * 96 / 1440; }
    int PixelsToTwips(int pixels) override { return pixels * 1440 / 96; }
    double RotationAngle() override { return 0; }
    TColor Color() override { return 0xFFFFFF; }
    bool IsPrinting() override { return false; }
    TGIS_GDI* GetPaintGDI() override { return gdi_; }
    const std::vector<QPoint>& ScreenPoints() override { return points_; }

private:
    TGIS_GDI* gdi_;
    std::vector<QPoint> points_;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Timing {
    double lines = 0, markers = 0;
};

// Draws on a fresh white image, so no run depends on what an earlier one left. The image is
// declared before gdi and viewer, which keep pointers to what precedes them, and is therefore
// destroyed last.
Timing throughGdi(const std::vector<QPoint>& points, const std::vector<QPoint>& anchors)
{
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    Timing t;
    TGIS_GDI gdi(&image);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
        // The pen is prepared for every line, so its cost is part of the lines' time;
        // plainQPainter sets its pen once. The colour's low byte is red, matching QColor(255, 0,
        // 0) there.
        gdi.PrepareLinePen(0x0000FF, psSolid, nullptr, bsSolid, 1, false);
        gdi.Polyline(points.data() + std::size_t(i) * kPoints, kPoints);
    }
    t.lines = seconds(start);

    BenchViewer viewer(&gdi);
    // 65 is the character code of the "A" that plainQPainter draws.
    TGIS_SymbolFont marker("DejaVu Sans:65");
    // Prepared before the clock starts, so the markers' time holds only the Draw calls.
    marker.Prepare(&viewer, 200, 0xFF0000, 0xFF0000, 0, 0, 4);
    start = std::chrono::steady_clock::now();
    for (const QPoint& p : anchors)
        marker.Draw(p.x(), p.y());
    t.markers = seconds(start);
    marker.Unprepare();
    return t;
}

// The baseline: the same points, anchors and colours as throughGdi, so the two times can be
// divided.
Timing plainQPainter(const std::vector<QPoint>& points, const std::vector<QPoint>& anchors)
{
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    Timing t;
    QPainter painter(&image);
    auto start = std::chrono::steady_clock::now();
    // Width 0 makes a cosmetic pen, one pixel wide under any transform.
    painter.setPen(QPen(QColor(255, 0, 0), 0));
    for (int i = 0; i < kLines; ++i)
        painter.drawPolyline(points.data() + std::size_t(i) * kPoints, kPoints);
    t.lines = seconds(start);

    QFont font("DejaVu Sans");
    font.setPixelSize(12); // what the marker of 200 twips gets at 96 pixels per inch
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 255));
    const QString text = QStringLiteral("A");
    // drawText takes the left end of the baseline, not the centre. The offsets bring the glyph
    // roughly over its anchor: for (100, 100) the text starts at (95, 106).
    start = std::chrono::steady_clock::now();
    for (const QPoint& p : anchors)
        painter.drawText(p.x() - 5, p.y() + 6, text);
    t.markers = seconds(start);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication is constructed, since that picks the platform plugin. A
    // value already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QFontDatabase::addApplicationFont(kFontFile);

    // The fixed seed gives the same points and anchors on every start.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, kSize - 1);
    std::uniform_int_distribution<int> step(-20, 20);
    std::vector<QPoint> points;
    points.reserve(std::size_t(kLines) * kPoints);
    for (int i = 0; i < kLines; ++i) {
        QPoint p(coordinate(random), coordinate(random));
        // A random walk of at most 20 pixels per axis and step. After 49 steps a line can be 980
        // pixels from its start, so some run off the image and clipping is measured too.
        for (int j = 0; j < kPoints; ++j) {
            points.push_back(p);
            p += QPoint(step(random), step(random));
        }
    }
    std::vector<QPoint> anchors;
    for (int i = 0; i < kMarkers; ++i)
        anchors.emplace_back(coordinate(random), coordinate(random));

    // Warm up the font caches, then take the better of three runs of each.
    plainQPainter(points, anchors);
    // Starts above any real time, so the first run replaces it. Lines and markers keep their
    // minimum separately, so the total may combine two different runs.
    Timing gdi{1e9, 1e9}, plain{1e9, 1e9};
    for (int run = 0; run < 3; ++run) {
        const Timing a = throughGdi(points, anchors);
        const Timing b = plainQPainter(points, anchors);
        gdi.lines = std::min(gdi.lines, a.lines);
        gdi.markers = std::min(gdi.markers, a.markers);
        plain.lines = std::min(plain.lines, b.lines);
        plain.markers = std::min(plain.markers, b.markers);
    }
    std::printf("%-28s %10s %10s %8s\n", "", "TGIS_GDI", "QPainter", "ratio");
    std::printf("%-28s %9.3fs %9.3fs %7.2fx\n", "100000 polylines x 50 points", gdi.lines, plain.lines,
                gdi.lines / plain.lines);
    std::printf("%-28s %9.3fs %9.3fs %7.2fx\n", "100000 font-symbol markers", gdi.markers, plain.markers,
                gdi.markers / plain.markers);
    const double g = gdi.lines + gdi.markers, p = plain.lines + plain.markers;
    std::printf("%-28s %9.3fs %9.3fs %7.2fx  (target: at most 1.20x)\n", "total", g, p, g / p);
    return 0;
}
