// The viewer window on the map-rendering benchmark's data (200,000 polygons
// of 64 points) in a 1920 x 1080 offscreen window: its full repaint against
// the headless viewer's PaintNow of the same view, and the frames a gesture
// draws from the cache, each timed from the input event to the end of the
// paint event: a 40-pixel drag step, a continuous-zoom preview and a ZoomBy
// animation step. Prints the peak memory.
#include <QApplication>
#include <QMouseEvent>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/shapefile_records.h"
#include "kernel/params.h"
#include "vector/layer_shp.h"
#include "viewer/viewer_wnd.h"

namespace {

// 200,000 polygons of 64 points make 12.8 million points, written once and drawn by both viewers.
constexpr std::int32_t Polygons = 200000, PointsPerPolygon = 64;
constexpr int Width = 1920, Height = 1080;
// Runs repeats the full paints, of which the fastest counts. FrameCount is the number of frames
// timed for each gesture.
constexpr int Runs = 5, FrameCount = 50;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it does not drop when memory is
// freed.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Both viewers are set up through here, so they draw the same file in the same style and their
// times compare. The layer stays the caller's object; the viewer is given its address.
void Open(TGIS_Viewer& viewer, TGIS_LayerSHP& layer, const std::string& path)
{
    layer.Path = path;
    viewer.AddLayer(&layer);
    TGIS_ParamsSectionVector& section = *layer.GetParams();
    section.GetArea()->SetColor(0x3080C0);
    section.GetArea()->SetOutlineColor(0x202020);
    section.GetArea()->SetOutlineWidth(-1);
}

// sendEvent runs the handler before it returns, so the event can live on the stack and the
// handler's work falls inside the caller's timing. A move carries no button of its own, while
// `buttons` tells which are held; a release therefore passes NoButton there.
void Send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Both values are in seconds; Print turns them into milliseconds.
struct FrameTimes {
    double median = 0, worst = 0;
};

// Times `frame` Frames times: the input event and the paint it causes.
FrameTimes Time(const std::function<void(int)>& frame)
{
    std::vector<double> t;
    for (int i = 0; i < FrameCount; ++i) {
        const auto start = Clock::now();
        frame(i);
        t.push_back(Seconds(start));
    }
    std::sort(t.begin(), t.end());
    // With 50 sorted times the median is t[25], the upper of the two middle ones.
    return FrameTimes{t[t.size() / 2], t.back()};
}

// `full` is in seconds, like the frame times. The 16 ms mark looks at the worst frame: with a
// worst of 0.020 and a full paint of 0.5 it prints 20.00 ms, 4.0% and the warning.
void Print(const char* what, const FrameTimes& f, double full)
{
    std::printf("%s: median %.2f ms, worst %.2f ms (%.1f%% and %.1f%% of the full paint)%s\n", what, f.median * 1e3,
                f.worst * 1e3, 100 * f.median / full, 100 * f.worst / full, f.worst < 0.016 ? "" : "  ABOVE 16 ms");
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gevra-window-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/big";
    bench::WriteRingShapefile(base, Polygons, PointsPerPolygon);
    bench::WriteIdTable(base + ".dbf", Polygons);
    std::printf("viewer window: %d polygons of %d points in a %d x %d window\n", Polygons, PointsPerPolygon, Width,
                Height);
    const TGIS_Extent view = GisExtent(0, 0, 1000, 1000);

    // Far above any real time in seconds, so the first run replaces it.
    double anchor = 1e9;
    {
        TGIS_Viewer viewer;
        viewer.SetClientSize(Width, Height);
        viewer.SetRestrictedDrag(false);
        viewer.SetIncrementalPaint(true);
        TGIS_LayerSHP layer;
        Open(viewer, layer, base + ".shp");
        viewer.SetVisibleExtent(view);
        for (int run = 0; run < Runs; ++run) {
            // Done before the clock starts, so each run has to draw the whole view again and only
            // the painting is timed.
            viewer.InvalidateAll();
            const auto start = Clock::now();
            viewer.PaintNow();
            anchor = std::min(anchor, Seconds(start));
        }
        // The layer is declared after the viewer and is destroyed first, so the list is emptied
        // while the layer still exists.
        viewer.ClearLayers();
    }
    // This peak already includes writing the files and the headless paints; the final figure
    // exceeds it only if the window phase needs more.
    const long beforeWindow = PeakKilobytes();

    TGIS_ViewerWnd wnd;
    wnd.SetBorderStyle(bsNone);
    wnd.resize(Width, Height);
    wnd.show();
    // Handles the events that showing the window queued, so they do not fall into the first timed
    // repaint.
    QApplication::processEvents();
    TGIS_LayerSHP layer;
    Open(wnd, layer, base + ".shp");
    wnd.SetRestrictedDrag(false);
    wnd.SetVisibleExtent(view);
    QWidget* port = wnd.viewport();
    double full = 1e9;
    for (int run = 0; run < Runs; ++run) {
        wnd.InvalidateAll();
        const auto start = Clock::now();
        // repaint() paints before it returns, where update() would only queue a paint that the
        // clock misses.
        port->repaint();
        full = std::min(full, Seconds(start));
    }
    std::printf("full repaint (stale cache): window %.3f s, headless PaintNow %.3f s, ratio %.3f\n", full, anchor,
                full / anchor);

    // A drag, 40 pixels a step there and back, each step painted at once.
    wnd.SetMode(gisDrag);
    Send(port, QEvent::MouseButtonPress, QPoint(900, 500), Qt::LeftButton);
    int x = 900;
    const FrameTimes drag = Time([&](int i) {
        // Ten steps right, then ten left: x runs from 900 to 1300 and back, inside the window. The
        // 50 steps end on a rightward group, at 1300, where the release is sent.
        x += (i / 10) % 2 == 0 ? 40 : -40;
        Send(port, QEvent::MouseMove, QPoint(x, 500), Qt::LeftButton);
        port->repaint();
    });
    Send(port, QEvent::MouseButtonRelease, QPoint(x, 500), Qt::NoButton);
    // No event loop runs here to fire a timer, so its step is called directly, outside the timing,
    // before the next gesture begins.
    wnd.RepaintTimerStep();
    port->repaint();
    Print("40-pixel drag step", drag, full);

    wnd.SetMode(gisZoomEx);
    Send(port, QEvent::MouseButtonPress, QPoint(900, 300), Qt::LeftButton);
    const FrameTimes preview = Time([&](int i) {
        // y climbs from 200 to 590 in steps of 10, then jumps back to 200 at frame 40, so the
        // previews cover both sides of the press at 300.
        Send(port, QEvent::MouseMove, QPoint(900, 300 + 10 * (i % 40) - 100), Qt::LeftButton);
        port->repaint();
    });
    Send(port, QEvent::MouseButtonRelease, QPoint(900, 300), Qt::NoButton);
    port->repaint();
    Print("continuous-zoom preview frame", preview, full);

    // The two factors cancel in pairs, so 25 pairs end at the starting scale; 1.05 applied 50
    // times would enlarge the view more than elevenfold.
    const FrameTimes zoomBy = Time([&](int i) { wnd.ZoomBy(900, 500, i % 2 == 0 ? 1.05 : 1 / 1.05, 1); });
    wnd.ZoomTimerStep();
    port->repaint();
    Print("ZoomBy animation step", zoomBy, full);

    // Kilobytes of 1024 bytes become megabytes of a million: 500,000 KB prints as 512.0 MB.
    std::printf("peak memory: %.1f MB (%.1f MB before the window; its frame is %.1f MB)\n",
                PeakKilobytes() * 1024 / 1e6, beforeWindow * 1024 / 1e6, double(wnd.Frame().sizeInBytes()) / 1e6);
    wnd.ClearLayers();
    std::filesystem::remove_all(folder);
    return 0;
}
