/*
 * Shows the viewer's map in a Qt scroll area and turns mouse, key, wheel and scroll bar input into
 * changes of the view. What is seen is kept in frame_, and a paint event copies it to the viewport
 * after PaintFrame has renewed it if dirty_ holds a region. A pan shifts frame_ and paints the
 * uncovered strip at once, while repaintTimer_ brings the full paint once deadline_ has passed. A
 * zoom is first previewed by stretching the cached map and applied later by ZoomTimerStep. Rubber
 * bands and XOR figures lie in frame_ itself, so each must be drawn a second time, unchanged, to
 * vanish.
 */
#include "viewer/viewer_wnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "kernel/bitmap.h"
#include "viewer/editor.h"

namespace {

// The system colour of a window's background.
constexpr TColor clWindow = 0xFF000005;
// A thumb this near to either end of a scroll bar goes to that end.
constexpr int ThumbSnap = 630; // 4.2 % of the range

// Rounds as the current rounding mode says, by default halves to the even number: 2.5 gives 2 and
// 3.5 gives 4. The limits keep the cast to int defined for large values, and the result can always
// be negated.
int Nearest(double v) { return static_cast<int>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0)); }

// The built-in cursor of each mode: 16 select, 15 drag, 18 the zooms and
// the user's mode, 19 edit.
constexpr TCursor BuiltInCursors[] = {16, 15, 18, 19, 18, 18};

// Several numbers share one shape, and a number without a case gives the arrow.
QCursor CursorOf(TCursor cursor)
{
    switch (cursor) {
    case 15: // HANDGRAB
        return QCursor(Qt::ClosedHandCursor);
    case 16: // HANDPNT
        return QCursor(Qt::PointingHandCursor);
    case 18: // HANDZOOM
        return QCursor(Qt::CrossCursor);
    case 19: // HANDEDIT
        return QCursor(Qt::CrossCursor);
    case -1: return QCursor(Qt::BlankCursor);
    case -3: return QCursor(Qt::CrossCursor);
    case -4: return QCursor(Qt::IBeamCursor);
    case -6: return QCursor(Qt::SizeBDiagCursor);
    case -7: return QCursor(Qt::SizeVerCursor);
    case -8: return QCursor(Qt::SizeFDiagCursor);
    case -9: return QCursor(Qt::SizeHorCursor);
    case -10: return QCursor(Qt::UpArrowCursor);
    case -11: return QCursor(Qt::WaitCursor);
    case -12: return QCursor(Qt::DragMoveCursor);
    case -13:
    case -18: return QCursor(Qt::ForbiddenCursor);
    case -19: return QCursor(Qt::BusyCursor);
    case -20: return QCursor(Qt::WhatsThisCursor);
    case -21: return QCursor(Qt::PointingHandCursor);
    case -22: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

// Key events pass Qt::NoButton. For a button event Qt has already updated the held buttons, so a
// released button is no longer in the result.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Gives false for other buttons and leaves the result unset; the callers then drop the event
// before reading it.
bool ButtonOf(Qt::MouseButton qt, TMouseButton& button)
{
    switch (qt) {
    case Qt::LeftButton: button = mbLeft; return true;
    case Qt::RightButton: button = mbRight; return true;
    case Qt::MiddleButton: button = mbMiddle; return true;
    default: return false;
    }
}

// Copies the region of source into target; images of another size or
// format are taken whole.
void CopyInto(QImage& target, const QImage& source, const QRegion& region)
{
    // The rows below are copied as raw bytes, which needs the same pixel layout and size on both
    // sides.
    if (target.size() != source.size() || target.format() != source.format()) {
        target = source.copy();
        return;
    }
    const int bytes = source.depth() / 8;
    for (const QRect& r : region) {
        // The clip keeps the copy inside both images, as they are equally large here. A rectangle
        // wholly outside becomes empty, and its loop does not run.
        const QRect area = r & source.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memcpy(target.scanLine(y) + area.left() * bytes, source.constScanLine(y) + area.left() * bytes,
                        static_cast<std::size_t>(area.width()) * bytes);
    }
}

// Moves the image's pixels by (dx, dy) in place; gives the part that no
// pixel moved into.
QRegion ShiftImage(QImage& image, int dx, int dy)
{
    const QRect all = image.rect();
    const int w = image.width(), h = image.height();
    // Nothing of the picture stays in view, and the run length below would be zero or negative.
    if (std::abs(dx) >= w || std::abs(dy) >= h)
        return QRegion(all);
    const int bytes = image.depth() / 8;
    const std::size_t run = static_cast<std::size_t>(w - std::abs(dx)) * bytes;
    const auto moveRow = [&](int y) {
        // With dy = 0 the source and the target lie in the same row and overlap, which memmove
        // allows and memcpy does not.
        std::memmove(image.scanLine(y) + std::max(dx, 0) * bytes,
                     image.constScanLine(y - dy) + std::max(-dx, 0) * bytes, run);
    };
    // Rows must be read before they are overwritten. With dy = 2 and 10 rows, row 9 takes row 7
    // first and row 2 takes row 0 last; moving up runs the other way.
    if (dy > 0)
        for (int y = h - 1; y >= dy; --y)
            moveRow(y);
    else
        for (int y = 0; y < h + dy; ++y)
            moveRow(y);
    // For an image 100 wide and dx = 10, dy = 0, the moved picture covers columns 10 to 99, so
    // columns 0 to 9 are given back.
    return QRegion(all).subtracted(QRegion(all.translated(dx, dy) & all));
}

// Keeps a flag set for a scope.
struct FlagGuard {
    // The destructor writes false, not the earlier value, so a nested guard on the same flag would
    // end the outer mark too soon. PaintFrame and ZoomTimerStep test their flags before they set
    // them.
    bool& Flag;
    explicit FlagGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~FlagGuard() { Flag = false; }
};

// Holds the viewer locked for a scope; the last unlock applies what was
// invalidated meanwhile.
struct LockGuard {
    TGIS_Viewer& Viewer;
    // The unlock also runs when an exception leaves the scope, so the viewer cannot stay locked by
    // a failed step.
    explicit LockGuard(TGIS_Viewer& viewer) : Viewer(viewer) { Viewer.Lock(); }
    ~LockGuard() { Viewer.Unlock(); }
};

// Holds the busy cursor's nesting open for a scope.
struct HourglassGuard {
    TGIS_Viewer& Viewer;
    explicit HourglassGuard(TGIS_Viewer& viewer) : Viewer(viewer) { Viewer.HourglassPrepare(); }
    ~HourglassGuard() { Viewer.HourglassRelease(); }
};

// Drops input and timer events while the busy viewer looks for Esc: a
// press of a mouse button interrupts, every other keyboard event goes on
// to its window, and nothing else the user does may start work of its
// own in the middle of a long operation.
class EscapeFilter : public QObject {
public:
    explicit EscapeFilter(TGIS_Viewer& viewer) : viewer_(viewer) {}
    // Stays true once Esc was seen, whatever other events the same poll delivers after it.
    bool Escape = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // Esc is kept from the focused window, so it does not also act there as an ordinary
            // key.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Escape = true;
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: viewer_.Interrupt(); return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        // This also holds back the window's own repaint and zoom timers during the poll. Both
        // repeat, so a dropped tick is followed by another.
        case QEvent::Timer: return true;
        // Paint events and the rest pass through, so windows can still redraw while the viewer is
        // busy.
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    TGIS_Viewer& viewer_;
};

} // namespace

TGIS_ViewerWnd::TGIS_ViewerWnd(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The viewer part reaches the window through this pointer; the destructor clears it again.
    Window = this;
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt then does not clear the viewport before a paint, which avoids flicker but obliges
    // paintEvent to fill every pixel of the area it is given.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // The qualified name is needed: the window has an OnExtentChange event of its own, which
    // ExtentChanged calls after it has updated the bars.
    TGIS_Viewer::OnExtentChange = [this](TObject*) { ExtentChanged(); };
    Editor().OnChange = [this](TObject*) { EditorChanged(); };
    CachedPaint = true;
    SetIncrementalPaint(true);
    SetColor(0x7FFFFFFF);
    SetColor(clWindow);
    ApplyFramePolicy();
    SetMode(gisSelect);

    repaintTimer_.setInterval(TimerInterval);
    // A coarse timer may come up to 5 % early, before the step's own
    // deadline has passed, and the full repaint then waits a whole interval
    // more.
    repaintTimer_.setTimerType(Qt::PreciseTimer);
    zoomTimer_.setInterval(TimerInterval);
    // The timers repeat until stopped. ZoomTimerStep stops its timer as it begins its work,
    // RepaintTimerStep only once the full paint is due.
    connect(&repaintTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { RepaintTimerStep(); }); });
    connect(&zoomTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { ZoomTimerStep(); }); });
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        const Qt::Orientation o = bar->orientation();
        bar->setSingleStep(1);
        // Qt sends this signal when sliderPosition has moved but value has not followed yet.
        // HandleScroll relies on that: it compares the wanted position with the old value to see
        // whether there is anything to scroll.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, o](int action) {
            TGIS_ScrollCode code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
            case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
            case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
            case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
            case QAbstractSlider::SliderToMinimum: code = scTop; break;
            case QAbstractSlider::SliderToMaximum: code = scBottom; break;
            case QAbstractSlider::SliderMove: code = scThumbTrack; break;
            default: return;
            }
            RunGuarded([&] { HandleScroll(o, code, bar->sliderPosition()); });
        });
        // Letting go of the thumb ends the tracking: this code brings the full paint and the event
        // about the changed view, which the tracking steps hold back.
        connect(bar, &QAbstractSlider::sliderReleased, this,
                [this, bar, o] { RunGuarded([&] { HandleScroll(o, scThumbPosition, bar->sliderPosition()); }); });
    }
    resize(100, 100);
}

TGIS_ViewerWnd::~TGIS_ViewerWnd()
{
    // The timers and handlers capture this window, so they are cut off before any of its members
    // go.
    repaintTimer_.stop();
    zoomTimer_.stop();
    repaintTimer_.disconnect();
    zoomTimer_.disconnect();
    Editor().OnChange = nullptr;
    TGIS_Viewer::OnExtentChange = nullptr;
    // What the viewer still does on its way out must not reach this window.
    Window = nullptr;
    // The override cursor belongs to the whole application and would outlive the window.
    SetBusyCursor(false);
}

// ---- Properties ----------------------------------------------------------------

void TGIS_ViewerWnd::SetMode(TGIS_ViewerMode mode)
{
    mode_ = mode;
    // A cursor of 0 means that the mode has none of its own and takes the built-in one. The mode
    // is the index into both arrays.
    const TCursor own = cursors_[mode];
    viewport()->setCursor(CursorOf(own != 0 ? own : BuiltInCursors[mode]));
}

// A cursor set for another mode is only stored; it shows when SetMode switches to that mode.
void TGIS_ViewerWnd::SetModeCursor(TGIS_ViewerMode mode, TCursor cursor)
{
    cursors_[mode] = cursor;
    if (mode == mode_)
        SetMode(mode);
}

void TGIS_ViewerWnd::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    ApplyFramePolicy();
}

void TGIS_ViewerWnd::SetScrollBars(TScrollStyle style)
{
    scrollBars_ = style;
    ApplyFramePolicy();
}

// The bars are always on or always off, never shown as needed. The viewport thus keeps its size
// when the map begins or ceases to need scrolling; UpdateScrollBar disables a bar that has no
// range.
void TGIS_ViewerWnd::ApplyFramePolicy()
{
    setFrameStyle(borderStyle_ == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
    const bool horizontal = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    const bool vertical = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    UpdateScrollBars();
}

void TGIS_ViewerWnd::SetTilePicture(const TGIS_Bitmap& picture)
{
    TGIS_Viewer::SetTilePicture(picture);
    Update();
}

// ---- Window seams ------------------------------------------------------------------

void TGIS_ViewerWnd::SetBusyCursor(bool busy)
{
    // Qt stacks override cursors, and each one set needs one restore. Passing only real changes
    // keeps the stack at one entry for this window, however often the same state is asked for.
    if (busy == busyCursor_ || !qApp)
        return;
    busyCursor_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

// Handles the events that are waiting and returns, so a long operation can call it again and
// again. Paint events may come back into this window meanwhile; PaintFrame declines them while a
// paint is running.
bool TGIS_ViewerWnd::PollEscape()
{
    if (!qApp)
        return false;
    EscapeFilter filter(*this);
    qApp->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&filter);
    return filter.Escape;
}

void TGIS_ViewerWnd::RefreshScreenFromCache()
{
    // A cache of another size belongs to an earlier window size, and the frame is then left as it
    // is.
    if (const QImage* cache = GetCacheBitmap(); cache && cache->size() == frame_.size()) {
        CopyInto(frame_, *cache, QRegion(frame_.rect()));
        // The copy has overwritten the figures along with the old map, so one drawing puts them
        // back.
        ApplyXorFigures(nullptr);
        RepaintViewport();
    }
}

void TGIS_ViewerWnd::RepaintNow() { RepaintViewport(); }

// repaint() paints before it returns. ZoomBy needs this to show each step of its preview, as it
// handles no events between them.
void TGIS_ViewerWnd::RepaintViewport()
{
    // Inside its paint event the viewport can only be asked to paint again
    // later.
    if (inPaintEvent_)
        viewport()->update();
    else
        viewport()->repaint();
}

// The count wraps to 0 after 2^32 ms, about 49.7 days. Times from it are therefore compared by the
// sign of their difference and not by their size.
std::uint32_t TGIS_ViewerWnd::TickCount()
{
    QElapsedTimer clock;
    clock.start();
    return static_cast<std::uint32_t>(clock.msecsSinceReference());
}

// Without a rectangle the whole client area becomes dirty and cacheStale_ keeps its value. A
// rectangle is clipped to the client area and added to what is already dirty.
bool TGIS_ViewerWnd::InvalidateRect(const QRect* rect, bool erase)
{
    (void)erase;
    // A scroll shifts what is shown and marks only the strip it uncovers.
    if (scrolling_)
        return true;
    const QRect all(0, 0, ClientWidth(), ClientHeight());
    if (!rect) {
        dirty_ = QRegion(all);
        viewport()->update();
        return true;
    }
    // Something changed under this rectangle (an edited shape): the cached
    // map no longer holds it.
    cacheStale_ = true;
    dirty_ += *rect & all;
    viewport()->update(*rect & all);
    return true;
}

// ---- Painting ------------------------------------------------------------------------

void TGIS_ViewerWnd::PaintFrame()
{
    // The viewer's events (OnBeforePaint among them) run before it counts
    // itself painting: the window keeps its own mark for the whole paint.
    if (framePainting_ || IsPainting())
        return;
    // Returning here leaves dirty_ as it is, so the next paint event tries again.
    if (IsLocked() || IsPrinting() || !GestureRoom())
        return;
    const FlagGuard painting(framePainting_);
    UpdateScrollBars();
    const TGIS_Extent visible = GetVisibleExtent();
    // A partial paint is right only for a pan: the extent moved and the zoom did not. If the
    // extent is the same as last time, something other than the view has changed, and all of it
    // must be drawn.
    const bool full = !incrementalPending_ || GisIsSameExtent(visible, paintedVisible_) || Zoom() != paintedZoom_;
    if (full) {
        const HourglassGuard hourglass(*this);
        PaintNow();
        if (const QImage* screen = ScreenImage()) {
            CopyInto(frame_, *screen, QRegion(frame_.rect()));
            // The whole frame was replaced, so the figures are drawn whole. After a partial paint
            // they are drawn only within dirty_, since outside it they are still there and a
            // second drawing would erase them.
            ApplyXorFigures(nullptr);
        }
    } else {
        IncrementalPaintNow();
        if (const QImage* screen = ScreenImage()) {
            CopyInto(frame_, *screen, dirty_);
            ApplyXorFigures(&dirty_);
        }
        // A deadline already past is raised to now, so the full paint waits at least one interval
        // after this partial one. A later deadline, as set by a mouse drag, is kept.
        const std::uint32_t now = TickCount();
        if (static_cast<std::int32_t>(deadline_ - now) < 0)
            deadline_ = now;
        repaintTimer_.start();
    }
    incrementalPending_ = false;
    dirty_ = QRegion();
    // paintedVisible_ must still hold the previous extent here, because the event compares against
    // it. During a drag of the map or the thumb the event is disarmed and comes on release.
    if (afterVisibleArmed_ && !GisIsSameExtent(visible, paintedVisible_)) {
        // The repaint timer waits while the handler runs.
        const bool timing = repaintTimer_.isActive();
        repaintTimer_.stop();
        FireAfterVisibleExtentChanged(paintedVisible_);
        if (timing)
            repaintTimer_.start();
    }
    paintedVisible_ = visible;
    paintedZoom_ = Zoom();
    // A resize that came during the paint was only noted by resizeEvent and is carried out now.
    if (resizePending_) {
        resizePending_ = false;
        HandleResize();
    }
}

void TGIS_ViewerWnd::paintEvent(QPaintEvent* event)
{
    const FlagGuard inPaint(inPaintEvent_);
    // An uncovered window has nothing dirty and is served by copying frame_ alone.
    if (!dirty_.isEmpty())
        RunGuarded([this] { PaintFrame(); });
    QPainter painter(viewport());
    const QRect area = event->rect();
    if (frame_.isNull()) {
        painter.fillRect(area, GisQColor(Color()));
        return;
    }
    // The pixels replace what is there and are not blended with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), frame_, area);
    // The viewport may be larger than the frame, and Qt clears nothing behind this paint.
    const QRegion beyond = QRegion(area).subtracted(QRegion(frame_.rect()));
    for (const QRect& r : beyond)
        painter.fillRect(r, GisQColor(Color()));
}

void TGIS_ViewerWnd::RepaintTimerStep()
{
    if (!FullPaint() || IsPrinting())
        return;
    const std::uint32_t now = TickCount();
    // The signed difference works across the wrap of the clock. A deadline 200 ms ahead gives
    // -200, which is below the interval, so the timer runs on and asks again.
    if (static_cast<std::int32_t>(now - deadline_) < TimerInterval)
        return;
    repaintTimer_.stop();
    deadline_ = now;
    LabelsArea().Reset();
    // Without this mark PaintFrame would see a pan and paint only in part.
    incrementalPending_ = false;
    dirty_ = QRegion(0, 0, ClientWidth(), ClientHeight());
    PaintFrame();
    // After a completed PaintFrame nothing is dirty, and the paint event only copies the frame. If
    // PaintFrame declined, dirty_ is still whole and the paint event makes the full paint.
    viewport()->update();
}

// ---- Size ---------------------------------------------------------------------------

void TGIS_ViewerWnd::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QSize size = viewport()->size();
    if (frame_.size() != size) {
        // At least one pixel each way keeps the image from being null, so it can be filled and
        // painted on even when the viewport has no area.
        QImage frame(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        frame.fill(GisQColor(Color()));
        if (!frame_.isNull()) {
            // The old picture stays at the top left until the new paint is ready.
            QPainter p(&frame);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, frame_);
        }
        frame_ = std::move(frame);
    }
    dirty_ = QRegion(frame_.rect());
    // The client size must not change under a running paint. Several resizes in that time come to
    // one, as HandleResize reads the viewport's size afresh.
    if (IsPainting()) {
        resizePending_ = true;
        return;
    }
    SetClientSize(size.width(), size.height());
    RunGuarded([this] { HandleResize(); });
}

void TGIS_ViewerWnd::HandleResize()
{
    const QSize size = viewport()->size();
    SetClientSize(size.width(), size.height());
    incrementalPending_ = IncrementalPaint();
    if (OnResize)
        OnResize(this);
    const LockGuard lock(*this);
    // A copy is needed, because RememberVisible may write windowVisible_ while the extent is being
    // set below.
    const TGIS_Extent keep = windowVisible_;
    // The zoom the resize itself brings is not a change of view: a view
    // shown before it is repainted quickly, in part. A view that was never
    // painted (a report just opened, whose window settles its size after
    // the full extent was set) has nothing to show in part: its zoom change
    // stays pending, so that its first paint is a full one rather than one
    // of only the incremental layers, with the map a repaint timer later.
    const bool viewPainted = paintedZoom_ == Zoom();
    // Taken with the new client size but before the extent is fitted. If the fit then changes
    // nothing, PaintFrame finds the same extent and paints in full.
    paintedVisible_ = GetVisibleExtent();
    if (!GisIsEmptyExtent(keep) && Zoom() > 0)
        SetVisibleExtent(keep);
    // Puts back the extent that was asked for. The next resize then fits that one again and not
    // what this window's shape made of it, so a series of resizes does not let the view drift.
    windowVisible_ = keep;
    if (viewPainted)
        paintedZoom_ = Zoom();
}

// ---- View ------------------------------------------------------------------------------

void TGIS_ViewerWnd::RememberVisible()
{
    // This is the extent HandleResize fits into a new window size. FullExtent, SetRotationAngle,
    // ApplyCenter and ScrollBy renew it; without a zoom or a map the last one is kept.
    if (Zoom() > 0 && !IsEmpty())
        windowVisible_ = GetVisibleExtent();
}

void TGIS_ViewerWnd::FullExtent()
{
    TGIS_Viewer::FullExtent();
    RememberVisible();
}

void TGIS_ViewerWnd::SetRotationAngle(double angle)
{
    TGIS_Viewer::SetRotationAngle(angle);
    RememberVisible();
}

void TGIS_ViewerWnd::ApplyCenter()
{
    TGIS_Viewer::ApplyCenter();
    RememberVisible();
}

// Two intervals back is enough for RepaintTimerStep, called right after, to find its waiting time
// over and paint at once.
std::uint32_t TGIS_ViewerWnd::LongPast()
{
    // A deadline of 0 would read as the future on a clock past 2^31 ms.
    return TickCount() - 2 * TimerInterval;
}

// Smaller windows neither paint nor take gestures, which also keeps the divisions by the client
// size in the zoom formulas away from 0.
bool TGIS_ViewerWnd::GestureRoom() { return ClientWidth() >= 4 && ClientHeight() >= 4; }

void TGIS_ViewerWnd::ScrollBy(int dx, int dy)
{
    if (IsEmpty() || !(Zoom() > 0))
        return;
    const TGIS_Point before = Origin();
    {
        // While the flag is set, InvalidateRect ignores what the scroll reports; otherwise the
        // whole window would become dirty and the shift below would gain nothing.
        FlagGuard scrolling(scrolling_);
        ScrollByPixels(dx, dy);
    }
    // The origin did not move, so there is nothing to shift or to remember.
    if (GisIsSamePoint(before, Origin()))
        return;
    // The shift is taken from the way the origin really went, which may differ from dx and dy. At
    // a zoom of 0.5, an origin going from 100 to 120 gives 10 pixels.
    const int sx = Nearest((Origin().X - before.X) * Zoom());
    const int sy = Nearest((Origin().Y - before.Y) * Zoom());
    incrementalPending_ = IncrementalPaint();
    // Under a lock, or when a full paint follows anyway, shifting the old picture is no use.
    if (IsLocked() || (FullPaint() && !incrementalPending_)) {
        Update();
    } else {
        // The figures stay where they are on the screen, not with the map.
        ApplyXorFigures(nullptr);
        // The picture moves against the origin: with sx = 10 it goes 10 pixels left, and the strip
        // of 10 at the right edge becomes dirty.
        dirty_ += ShiftImage(frame_, -sx, -sy);
        // The drawing before the shift took the figures out of the picture, and this one puts them
        // back in the same place.
        ApplyXorFigures(nullptr);
        viewport()->update();
    }
    StoreCenter(GisExtentCenter(GetVisibleExtent()));
    RememberVisible();
}

void TGIS_ViewerWnd::ExtentChanged()
{
    UpdateScrollBars();
    if (OnExtentChange)
        OnExtentChange(this);
}

void TGIS_ViewerWnd::EditorChanged()
{
    if (OnEditorChange)
        OnEditorChange(&Editor());
}

// Reports a view only if it differs both from the one given and from the last one reported. A pan
// reported on release is thus not reported again by the paint that follows.
void TGIS_ViewerWnd::FireAfterVisibleExtentChanged(const TGIS_Extent& before)
{
    const TGIS_Extent now = GetVisibleExtent();
    if (GisIsSameExtent(now, before) || GisIsSameExtent(now, reportedVisible_))
        return;
    // Stored before the call, so a handler that leads back here with the same view does not call
    // itself again.
    reportedVisible_ = now;
    if (OnAfterVisibleExtentChanged)
        OnAfterVisibleExtentChanged(this);
}

// The action ends where it threw. The guards on the way here still clear their flags and release
// their locks, so the next event finds the window usable.
void TGIS_ViewerWnd::RunGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        // An event handler is no place for an exception to leave Qt by.
        qWarning("GEVRA viewer: %s", e.what());
    }
}

// ---- Zooming ------------------------------------------------------------------------------

TColor TGIS_ViewerWnd::RandomColor() { return std::uniform_int_distribution<std::uint32_t>(0, 0xFFFFFE)(random_); }

void TGIS_ViewerWnd::DrawZoomPreview(double factor, const QPoint& around)
{
    const QImage* cache = GetCacheBitmap();
    const int w = ClientWidth(), h = ClientHeight();
    if (!cache || !GestureRoom() || !std::isfinite(factor))
        return;
    const double dx = (w * factor - w) / 2;
    const double dy = (h * factor - h) / 2;
    // Shifts the stretched picture so that the point under the mouse stays put. With w = 200,
    // factor 2 and x = 50: dx = 100, sx = -50, left = -50 and right = 350, so column 50 of the
    // cache lands at -50 + 2 * 50 = 50 again.
    const int sx = 2 * Nearest((around.x() - w / 2.0) * dx / w);
    const int sy = 2 * Nearest((around.y() - h / 2.0) * dy / h);
    const int left = Nearest(-dx - sx), top = Nearest(-dy - sy);
    const int right = Nearest(w + dx - sx), bottom = Nearest(h + dy - sy);
    // A factor below 1 leaves a border around the picture, which must not show the previous step.
    frame_.fill(GisQColor(Color()));
    QPainter p(&frame_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Each step stretches the untouched cache and not the last preview, so blur does not add up
    // over a gesture.
    p.drawImage(QRect(left, top, right - left, bottom - top), *cache);
    // The figures are drawn on the same image with another context, and Qt allows an image only
    // one active painter.
    p.end();
    ApplyXorFigures(nullptr);
}

void TGIS_ViewerWnd::ZoomBy(int x, int y, double factor, int steps)
{
    const HourglassGuard hourglass(*this);
    zoomTimer_.stop();
    // A value of exactly 1 means that no zoom is waiting. The first step fixes the centre, and the
    // slightly larger value marks the gesture as open, so later steps keep that centre and
    // multiply their factors.
    if (pendingZoom_ == 1.0) {
        zoomStart_ = QPoint(x, y);
        pendingZoom_ = 1.00001;
    }
    factor = std::max(0.0, factor);
    // There is no cached map to stretch, so the zoom is applied at once.
    if (!CachedPaint) {
        pendingZoom_ *= factor;
        ZoomTimerStep();
        return;
    }
    const double p0 = pendingZoom_;
    const int n = std::max(1, steps);
    for (int i = 1; i <= n; ++i) {
        // Goes to the new factor in even steps: with p0 = 1, factor 2 and 4 steps the values are
        // 1.25, 1.5, 1.75 and 2.
        pendingZoom_ = p0 * ((factor - 1) / n * i + 1);
        // The limits hold for the preview only; the factor goes on adding up outside them.
        if (pendingZoom_ > 0.001 && pendingZoom_ < 100) {
            DrawZoomPreview(pendingZoom_, zoomStart_);
            RepaintViewport();
        }
    }
    // Each call stops and restarts the timer, so the costly real zoom comes only after the steps
    // have paused for an interval.
    zoomTimer_.start();
}

void TGIS_ViewerWnd::ZoomTimerStep()
{
    if (zoomStepRunning_)
        return;
    FlagGuard running(zoomStepRunning_);
    zoomTimer_.stop();
    const double pending = pendingZoom_;
    // Cleared before the work, so a zoom asked for meanwhile starts as a new gesture, and a second
    // tick finds nothing to do.
    pendingZoom_ = 1;
    if (pending == 1 || IsEmpty() || !GestureRoom())
        return;
    const double angle = RotationAngle();
    // The pixel formulas below count along the unrotated axes. The base method is called so that
    // this passing state is not stored as windowVisible_.
    if (angle != 0)
        TGIS_Viewer::SetRotationAngle(0);
    const TRect r = MapToScreenRect(GetVisibleExtent());
    const double w = r.Right, h = r.Bottom;
    const double dx = (w * pending - w) / 2;
    const double dy = (h * pending - h) / 2;
    // The same shift as in DrawZoomPreview, so the real map lands where the preview showed it.
    const int sx = w > 0 ? 2 * Nearest((zoomStart_.x() - w / 2) * dx / w) : 0;
    const int sy = h > 0 ? 2 * Nearest((zoomStart_.y() - h / 2) * dy / h) : 0;
    const double zoom = Zoom() * pending;
    {
        // Zoom and scroll are two changes of the view; the lock joins them into one repaint.
        const LockGuard lock(*this);
        // A factor of 0 or beyond the numbers leaves the view as it is.
        if (zoom > 0 && std::isfinite(zoom)) {
            SetZoom(zoom);
            ScrollBy(sx, sy);
            StoreCenter(GisExtentCenter(GetVisibleExtent()));
        }
    }
    if (angle != 0)
        SetRotationAngle(angle);
}

// ---- Scroll bars ------------------------------------------------------------------------------

void TGIS_ViewerWnd::UpdateScrollBars()
{
    UpdateScrollBar(Qt::Horizontal);
    UpdateScrollBar(Qt::Vertical);
}

void TGIS_ViewerWnd::UpdateScrollBar(Qt::Orientation orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const bool wanted = horizontal ? (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
                                   : (scrollBars_ == ssVertical || scrollBars_ == ssBoth);
    if (!wanted)
        return;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    // Setting the range and value here must not look like a scroll by the user.
    const QSignalBlocker block(bar);
    double b = -1;
    if (LayersCount() > 0 && Zoom() != 0 && RestrictedDrag() && !IsEmpty()) {
        const double size = horizontal ? Extent().XMax - Extent().XMin : Extent().YMax - Extent().YMin;
        const double page = horizontal ? ClientWidth() : ClientHeight();
        // The part of the map outside the page, in pixels. An extent of 1000 at zoom 2 with a page
        // of 500 gives 2 * (1000 - 250) = 1500. A map smaller than the page gives a negative
        // length and a disabled bar.
        const double length = Zoom() * (size - page / Zoom());
        if (length >= 0 && length < 1073741824.0)
            b = std::trunc(length);
    }
    if (b > 0) {
        const double origin = horizontal ? Origin().X : Origin().Y;
        // Scales the origin from pixels to the bar's range: with b = 1500, origin 375 and zoom 2,
        // 750 of 1500 is half of ScrollRange.
        const double position = std::max(-1.0, origin * Zoom() / (b / ScrollRange));
        if (position <= 2.0 * ScrollRange) {
            // The thumb's last place is the range less its page, as the
            // bars of the original system count it.
            bar->setRange(0, ScrollRange - ScrollPage + 1);
            bar->setPageStep(ScrollPage);
            bar->setValue(Nearest(position));
            bar->setEnabled(true);
            return;
        }
    }
    bar->setRange(0, 0);
    bar->setPageStep(1);
    bar->setValue(0);
    bar->setEnabled(false);
}

void TGIS_ViewerWnd::HandleScroll(Qt::Orientation orientation, TGIS_ScrollCode code, int position)
{
    if (IsEmpty() || !(Zoom() > 0))
        return;
    const bool horizontal = orientation == Qt::Horizontal;
    const double page = horizontal ? ClientWidth() : ClientHeight();
    const auto scroll = [&](int amount) {
        if (amount != 0)
            horizontal ? ScrollBy(amount, 0) : ScrollBy(0, amount);
    };
    const auto scrollTo = [&](int thumb) {
        const QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
        // The thumb is already there; going on would move the view by the rounding of the bar's
        // steps.
        if (std::abs(thumb - bar->value()) <= 0.5)
            return;
        const double size = horizontal ? Extent().XMax - Extent().XMin : Extent().YMax - Extent().YMin;
        const double origin = horizontal ? Origin().X : Origin().Y;
        // The reverse of UpdateScrollBar: half of ScrollRange over a length of 1500 gives offset
        // 750. The present origin in pixels is taken off, as ScrollBy wants a distance and not a
        // place.
        const double offset = thumb * std::fabs(Zoom() * (size - page / Zoom())) / ScrollRange;
        scroll(Nearest(offset - origin * Zoom()));
    };
    // Makes the true edges of the map reachable, although the thumb's steps are coarse. Only the
    // two thumb codes use the position.
    if (position <= ThumbSnap)
        position = 0;
    else if (position >= ScrollRange - ThumbSnap)
        position = ScrollRange;
    switch (code) {
    case scLineUp:
    case scLineDown:
    case scPageUp:
    case scPageDown: {
        // A page step keeps a tenth of the old view for orientation: with a page of 500, a line is
        // 50 pixels and a page 450.
        const double step = page * (code == scLineUp || code == scLineDown ? 0.1 : 0.9);
        const double move = (code == scLineUp || code == scPageUp) ? -step : step;
        if (std::fabs(move) > 0.5)
            scroll(Nearest(move));
        break;
    }
    case scTop: scrollTo(0); break;
    case scBottom: scrollTo(ScrollRange); break;
    case scThumbTrack:
    case scThumbPosition: {
        // Only the first step of a thumb drag stores the extent, so the event on release compares
        // with the view from before the whole drag.
        if (afterVisibleArmed_) {
            afterVisibleSaved_ = GetVisibleExtent();
            afterVisibleArmed_ = false;
        }
        scrollTo(position);
        if (code == scThumbTrack)
            break;
        // On release the full paint does not wait for the timer: the old deadline lets the step
        // run now.
        if (IncrementalPaint()) {
            incrementalPending_ = false;
            deadline_ = LongPast();
            RepaintTimerStep();
        }
        // Armed only after the paint above, so PaintFrame does not report the view against the
        // last drag step.
        afterVisibleArmed_ = true;
        FireAfterVisibleExtentChanged(afterVisibleSaved_);
        break;
    }
    case scEndScroll: break;
    }
}

void TGIS_ViewerWnd::scrollContentsBy(int dx, int dy)
{
    // The bars' own moves are taken from their actions (HandleScroll).
    (void)dx;
    (void)dy;
}

// ---- Mouse modes ----------------------------------------------------------------------------------

void TGIS_ViewerWnd::DrawBand(const QPoint& corner)
{
    TGIS_GDI gdi(&frame_, PixelsPerInch);
    // The band vanishes only if it is drawn again in the same colour and place. bandColor_ may
    // therefore change only while no band is shown.
    gdi.RubberBandColor = bandColor_;
    gdi.PrepareRubberBand();
    gdi.DrawRubberBandRect(start_.x(), start_.y(), corner.x(), corner.y());
    viewport()->update();
}

// Follows the rule of DrawBand with a colour of its own: the same end point and lineColor_ erase
// the line.
void TGIS_ViewerWnd::DrawEditLine(const QPoint& to)
{
    TGIS_GDI gdi(&frame_, PixelsPerInch);
    gdi.RubberBandColor = lineColor_;
    gdi.DrawRubberBandLine(start_.x(), start_.y(), to.x(), to.y());
    viewport()->update();
}

void TGIS_ViewerWnd::DrawXorFigure(const TGIS_XorFigure& figure, const QRegion* region)
{
    if (frame_.isNull() || figure.Points.empty())
        return;
    TGIS_GDI gdi(&frame_, PixelsPerInch);
    // Limits the drawing to the part of the frame that was renewed; elsewhere the figure is still
    // present.
    if (region)
        gdi.GetCanvas()->setClipRegion(*region);
    gdi.RubberBandColor = figure.Color;
    gdi.Pen.SetWidth(1);
    gdi.Pen.SetStyle(psSolid);
    const std::vector<QPoint>& p = figure.Points;
    QRect bounds = QPolygon(QList<QPoint>(p.begin(), p.end())).boundingRect();
    switch (figure.Kind) {
    case TGIS_XorFigure::Rectangle:
        if (p.size() < 2)
            return;
        gdi.DrawRubberBandRect(p[0].x(), p[0].y(), p[1].x(), p[1].y());
        break;
    case TGIS_XorFigure::Ellipse:
        if (p.size() < 2)
            return;
        gdi.DrawRubberBandEllipse(p[0].x(), p[0].y(), p[1].x(), p[1].y());
        break;
    case TGIS_XorFigure::Polyline: gdi.DrawRubberBandPolyline(p.data(), static_cast<int>(p.size())); break;
    }
    gdi.End();
    // The margin of 2 pixels covers the pen's width and the edges that lie just outside the
    // points.
    viewport()->update(bounds.adjusted(-2, -2, 2, 2));
}

void TGIS_ViewerWnd::ApplyXorFigures(const QRegion* region)
{
    for (const TGIS_XorFigure& figure : xorFigures_)
        DrawXorFigure(figure, region);
}

// Works as a switch: a figure equal to one shown is erased and forgotten, any other appears and is
// remembered, so that PaintFrame can restore it.
void TGIS_ViewerWnd::XorFigure(const TGIS_XorFigure& figure)
{
    DrawXorFigure(figure, nullptr);
    const auto shown = std::find(xorFigures_.begin(), xorFigures_.end(), figure);
    if (shown != xorFigures_.end())
        xorFigures_.erase(shown);
    else
        xorFigures_.push_back(figure);
}

void TGIS_ViewerWnd::ClearXorFigures()
{
    // Must come before the list is emptied, since it is what takes the figures off the frame.
    ApplyXorFigures(nullptr);
    xorFigures_.clear();
}

void TGIS_ViewerWnd::ModeMouseDown(const QPoint& point, TShiftState shift)
{
    if (IsEmpty() || !GestureRoom())
        return;
    // A press first asks running work to stop. If the viewer is still busy after that, no gesture
    // begins.
    Interrupt();
    if (IsBusy())
        return;
    start_ = point;
    hasLast_ = false;
    switch (mode_) {
    case gisDrag:
        dragging_ = true;
        if (afterVisibleArmed_) {
            afterVisibleSaved_ = GetVisibleExtent();
            afterVisibleArmed_ = false;
        }
        // Lets the release tell a real drag from a mere click.
        dragOrigin_ = Origin();
        break;
    case gisZoom:
    case gisZoomEx: zooming_ = true; break;
    case gisEdit:
        editing_ = true;
        // The second argument is true when Ctrl is not held.
        Editor().MouseDown(GisIntPoint(point.x(), point.y()), (shift & ssCtrl) == 0);
        break;
    default: break;
    }
}

void TGIS_ViewerWnd::ModeMouseMove(const QPoint& point, Qt::MouseButtons buttons)
{
    // Mouse tracking delivers moves without a button too. One of these during a gesture means that
    // its release never arrived, so the gesture is dropped.
    if (buttons == Qt::NoButton) {
        dragging_ = false;
        zooming_ = false;
        editing_ = false;
        return;
    }
    if (!GestureRoom())
        return;
    const int w = ClientWidth(), h = ClientHeight();
    if (dragging_) {
        // Moves outside the window are passed over and start_ stays, so on return the map catches
        // up in one scroll.
        if (point.x() >= 0 && point.x() <= w && point.y() >= 0 && point.y() <= h) {
            ScrollBy(start_.x() - point.x(), start_.y() - point.y());
            // Each move scrolls only by the distance since the last one.
            start_ = point;
            hasLast_ = false;
            incrementalPending_ = IncrementalPaint();
            // Every move puts the full paint off again, so it comes once the drag pauses; until
            // then only uncovered strips are painted.
            deadline_ = TickCount() + IncrementalDeadline;
        }
        return;
    }
    if (zooming_ && (mode_ == gisZoom || (mode_ == gisZoomEx && !CachedPaint))) {
        const QPoint p(std::clamp(point.x(), 0, w - 1), std::clamp(point.y(), 0, h - 1));
        // The old band goes first, while last_ and bandColor_ still describe it.
        if (hasLast_) {
            DrawBand(last_);
            hasLast_ = false;
        }
        const int least = TwipsToPixels(MinZoomSize);
        // Both sides must reach the least size. Below it no band is shown and hasLast_ stays
        // false, so the release does nothing.
        if (std::abs(start_.x() - p.x()) >= least && std::abs(start_.y() - p.y()) >= least) {
            bandColor_ = RandomColor();
            DrawBand(p);
            last_ = p;
            hasLast_ = true;
        }
        return;
    }
    if (editing_ && mode_ == gisEdit) {
        if (hasLast_)
            DrawEditLine(last_);
        lineColor_ = RandomColor();
        DrawEditLine(point);
        last_ = point;
        hasLast_ = true;
        Editor().MouseMove(GisIntPoint(point.x(), point.y()));
        return;
    }
    if (zooming_ && mode_ == gisZoomEx && CachedPaint) {
        last_ = point;
        hasLast_ = true;
        // The way up or down counts by the window's height: 40 pixels of 400 give 1.1^10, about
        // 2.59. Upwards the inverse is used, about 0.39, so equal ways cancel out.
        double f = std::pow(1 + std::abs(point.y() - start_.y()) / double(h), 10);
        if (point.y() < start_.y())
            f = 1 / f;
        if (f != 1) {
            DrawZoomPreview(f, start_);
            viewport()->update();
        }
    }
}

void TGIS_ViewerWnd::ModeMouseUp(const QPoint& point)
{
    if (IsEmpty() || IsBusy() || !GestureRoom())
        return;
    const int w = ClientWidth(), h = ClientHeight();
    switch (mode_) {
    case gisSelect:
        if (AutoCenter)
            MoveCenterTo(ScreenToMap(GisIntPoint(point.x(), point.y())));
        break;
    case gisDrag: {
        if (!dragging_)
            break;
        dragging_ = false;
        if (!GisIsSamePoint(Origin(), dragOrigin_)) {
            {
                // The step below meets the lock, so PaintFrame declines. It leaves the whole area
                // marked for a full paint, which the paint event makes after the unlock.
                const LockGuard lock(*this);
                MoveCenterTo(ScreenToMap(GisIntPoint(w / 2, h / 2)));
                if (FullPaint())
                    Update();
                if (IncrementalPaint()) {
                    incrementalPending_ = false;
                    deadline_ = LongPast();
                    RepaintTimerStep();
                }
            }
            dragOrigin_ = Origin();
        }
        afterVisibleArmed_ = true;
        FireAfterVisibleExtentChanged(afterVisibleSaved_);
        break;
    }
    case gisZoom:
    case gisZoomEx:
        if (!zooming_)
            break;
        zooming_ = false;
        if (mode_ == gisZoom || !CachedPaint) {
            if (!hasLast_)
                break;
            DrawBand(last_);
            hasLast_ = false;
            const int rw = std::abs(last_.x() - start_.x()), rh = std::abs(last_.y() - start_.y());
            // A band drawn right and down zooms in on what it encloses; any other direction zooms
            // out.
            if (last_.x() - start_.x() >= 0 && last_.y() - start_.y() >= 0) {
                SetVisibleExtent(ScreenToMapRect(GisIntRect(start_.x(), start_.y(), last_.x(), last_.y())));
            } else {
                // Zoom out: the rectangle mirrored through the page centre.
                const int left = w - std::max(start_.x(), last_.x());
                // In a window of 800 by 600, a band from (500, 400) to (400, 300) becomes the
                // square at (300, 200). Its centre (350, 250) faces the band's centre (450, 350)
                // across (400, 300).
                const int top = h - std::max(start_.y(), last_.y());
                const double diagonal = std::hypot(rw, rh);
                if (diagonal <= 0)
                    break;
                StoreCenter(GisExtentCenter(ScreenToMapRect(GisIntRect(left, top, left + rw, top + rh))));
                // The smaller the band, the further out: in an 800 by 600 window the diagonal is
                // 1000, so a band of 80 by 60 with diagonal 100 divides the zoom by 10.
                SetZoom(Zoom() * diagonal / std::hypot(w, h));
            }
        } else {
            if (!hasLast_)
                break;
            hasLast_ = false;
            // Computed from the last move and not from the release point, so the result matches
            // the preview on the screen. A factor of 1 makes ZoomTimerStep return without a
            // change.
            double f = std::pow(1 + std::abs(last_.y() - start_.y()) / double(h), 10);
            if (last_.y() < start_.y())
                f = 1 / f;
            pendingZoom_ = f;
            zoomStart_ = start_;
            ZoomTimerStep();
        }
        break;
    case gisEdit:
        if (!editing_)
            break;
        if (hasLast_) {
            // The line must be off the frame before the editor acts on the release.
            DrawEditLine(last_);
            hasLast_ = false;
        }
        editing_ = false;
        Editor().MouseUp(GisIntPoint(point.x(), point.y()));
        break;
    default: break;
    }
}

// ---- Qt input ----------------------------------------------------------------------------------------

bool TGIS_ViewerWnd::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        MouseLeave();
    return QAbstractScrollArea::viewportEvent(event);
}

void TGIS_ViewerWnd::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // While the viewer is busy a click only interrupts it; neither the handlers nor the mode see
    // it.
    if (IsBusy()) {
        Interrupt();
        return;
    }
    TMouseButton button;
    if (!ButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
    RunGuarded([&] {
        // The handler runs before the mode acts, so a change of mode made in it already holds for
        // this press.
        if (OnMouseDown)
            OnMouseDown(this, button, shift, p.x(), p.y());
        if (button == ModeMouseButton) {
            suppressContextMenu_ = button == mbRight;
            ModeMouseDown(p, shift);
        }
    });
}

void TGIS_ViewerWnd::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (IsBusy()) {
        Interrupt();
        return;
    }
    TMouseButton button;
    if (!ButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
    RunGuarded([&] {
        // Here the order is the reverse of a press: OnMouseUp and OnClick see the view as the
        // finished gesture left it.
        if (button == ModeMouseButton)
            ModeMouseUp(p);
        if (OnMouseUp)
            OnMouseUp(this, button, shift, p.x(), p.y());
        // Releasing outside the viewport is no click.
        if (button == mbLeft && OnClick && viewport()->rect().contains(p))
            OnClick(this);
    });
}

// Qt sends the second press of a double click here and not to mousePressEvent, so it starts no
// gesture and brings no OnMouseDown.
void TGIS_ViewerWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (IsBusy()) {
        Interrupt();
        return;
    }
    RunGuarded([&] {
        if (OnDblClick)
            OnDblClick(this);
    });
}

void TGIS_ViewerWnd::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (IsBusy())
        return;
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
    RunGuarded([&] {
        // The mode acts first, so the handler can read coordinates from the view already scrolled.
        ModeMouseMove(p, event->buttons());
        if (OnMouseMove)
            OnMouseMove(this, shift, p.x(), p.y());
    });
}

void TGIS_ViewerWnd::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (IsBusy())
        return;
    // Qt counts in eighths of a degree; a usual wheel notch is 120, positive when turned away from
    // the user.
    const int delta = event->angleDelta().y();
    const QPoint p = event->position().toPoint();
    const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
    RunGuarded([&] {
        bool handled = false;
        if (OnMouseWheel)
            OnMouseWheel(this, shift, delta, p, handled);
        // A general handler that sets handled keeps the up and down events from firing. A purely
        // sideways turn has a delta of 0 and ends here too.
        if (handled || delta == 0)
            return;
        const TMouseWheelUpDownEvent& handler = delta > 0 ? OnMouseWheelUp : OnMouseWheelDown;
        if (handler)
            handler(this, shift, p, handled);
    });
}

void TGIS_ViewerWnd::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const TShiftState shift = ShiftOf(event->modifiers(), Qt::NoButton);
    RunGuarded([&] {
        int key = event->key();
        if (OnKeyDown)
            OnKeyDown(this, key, shift);
        const QString text = event->text();
        if (OnKeyPress && !text.isEmpty()) {
            // Only the first character of the text is passed on, as a whole code point. Keys
            // without text, such as the arrows, bring OnKeyDown alone.
            char32_t c = text.toStdU32String().front();
            OnKeyPress(this, c);
        }
    });
}

void TGIS_ViewerWnd::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    const TShiftState shift = ShiftOf(event->modifiers(), Qt::NoButton);
    RunGuarded([&] {
        int key = event->key();
        if (OnKeyUp)
            OnKeyUp(this, key, shift);
    });
}

void TGIS_ViewerWnd::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The right button drives the mode: its release is no menu request.
    if (event->reason() == QContextMenuEvent::Mouse && (suppressContextMenu_ || ModeMouseButton == mbRight)) {
        // The mark counts for one request. A menu asked for by the keyboard does not pass here and
        // still opens.
        suppressContextMenu_ = false;
        return;
    }
    // popup() returns at once and does not wait for a choice. Without a menu the request is simply
    // consumed.
    if (PopupMenu)
        PopupMenu->popup(event->globalPos());
}
