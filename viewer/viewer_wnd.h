#pragma once
// The map viewer as a window: a Qt scroll area whose viewport shows what the
// viewer paints, with mouse modes (select, drag, zoom by rectangle,
// continuous zoom, edit, user defined), scroll bars, animated zooming and
// the incremental-paint timer. The map itself is still painted by the
// headless viewer; the window keeps one frame of its own, the image it
// shows, so that a drag can shift what is shown and paint only the strip it
// uncovers, and so that the rubber band and the edit line can be drawn in
// XOR over it and taken off again.
#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "kernel/gdi.h"
#include "viewer/viewer.h"

class QMenu;

// A figure turned over in exclusive-or on what a viewer window shows: the
// rubber bands of the program's own tools.
struct TGIS_XorFigure {
    enum TKind : std::uint8_t { Rectangle, Ellipse, Polyline };
    TKind Kind = Rectangle;
    // Rectangle: two opposite corners, both on the outline. Ellipse: the
    // box, its right and bottom edges outside. Polyline: the vertices.
    std::vector<QPoint> Points;
    TColor Color = 0;
    bool operator==(const TGIS_XorFigure&) const = default;
};

enum TGIS_ViewerMode : std::uint8_t { gisSelect, gisDrag, gisZoom, gisEdit, gisZoomEx, gisUserDefined };
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };
enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
// The keys and buttons held during an input event, as a set of bits.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
// A cursor number: 0 the mode's built-in cursor, 15 16 18 19 the built-in
// hand cursors, negative numbers the standard cursors (-2 arrow, -3 cross,
// -4 text, -11 hourglass, -21 pointing hand ...).
using TCursor = int;
// The commands of a scroll bar.
enum TGIS_ScrollCode : std::uint8_t {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scThumbPosition,
    scThumbTrack,
    scTop,
    scBottom,
    scEndScroll,
};

class TGIS_ViewerWnd : public QAbstractScrollArea, public TGIS_Viewer, private TGIS_InvalidateTarget {
    Q_OBJECT

public:
    // Scroll bars run over 0 .. ScrollRange with a page of ScrollPage.
    static constexpr int ScrollRange = 15000;
    static constexpr int ScrollPage = 600;
    // The interval of both timers, and how long an incremental repaint may
    // stand before the full one follows.
    static constexpr int TimerInterval = 600;
    static constexpr int IncrementalDeadline = 5000;

    explicit TGIS_ViewerWnd(QWidget* parent = nullptr);
    ~TGIS_ViewerWnd() override;

    // ---- Properties ---------------------------------------------------------
    TGIS_ViewerMode Mode() const { return mode_; }
    void SetMode(TGIS_ViewerMode mode);
    TMouseButton ModeMouseButton = mbLeft;
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    TCursor CursorForSelect() const { return cursors_[gisSelect]; }
    TCursor CursorForDrag() const { return cursors_[gisDrag]; }
    TCursor CursorForZoom() const { return cursors_[gisZoom]; }
    TCursor CursorForEdit() const { return cursors_[gisEdit]; }
    TCursor CursorForZoomEx() const { return cursors_[gisZoomEx]; }
    TCursor CursorForUserDefined() const { return cursors_[gisUserDefined]; }
    void SetCursorForSelect(TCursor cursor) { SetModeCursor(gisSelect, cursor); }
    void SetCursorForDrag(TCursor cursor) { SetModeCursor(gisDrag, cursor); }
    void SetCursorForZoom(TCursor cursor) { SetModeCursor(gisZoom, cursor); }
    void SetCursorForEdit(TCursor cursor) { SetModeCursor(gisEdit, cursor); }
    void SetCursorForZoomEx(TCursor cursor) { SetModeCursor(gisZoomEx, cursor); }
    void SetCursorForUserDefined(TCursor cursor) { SetModeCursor(gisUserDefined, cursor); }
    // Smallest rubber-band side that counts (twips; negative = pixels).
    int MinZoomSize = -5;
    // A click in gisSelect mode (and an edit) centres the map there.
    bool AutoCenter = false;
    bool GetAutoCenter() const override { return AutoCenter; }
    // Shown on a right click unless the right button drives the mode; not
    // owned.
    QMenu* PopupMenu = nullptr;
    void SetTilePicture(const TGIS_Bitmap& picture) override;

    // ---- Events --------------------------------------------------------------
    using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
    using TMouseWheelEvent =
        std::function<void(TObject* sender, TShiftState shift, int delta, QPoint position, bool& handled)>;
    using TMouseWheelUpDownEvent =
        std::function<void(TObject* sender, TShiftState shift, QPoint position, bool& handled)>;
    using TKeyEvent = std::function<void(TObject* sender, int& key, TShiftState shift)>;
    using TKeyPressEvent = std::function<void(TObject* sender, char32_t& key)>;
    TGIS_NotifyEvent OnResize;
    // The window's own: the viewer's OnExtentChange is taken by the window,
    // which updates its scroll bars first.
    TGIS_NotifyEvent OnExtentChange;
    TGIS_NotifyEvent OnEditorChange;
    TGIS_NotifyEvent OnAfterVisibleExtentChanged;
    TGIS_NotifyEvent OnClick;
    TGIS_NotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // ---- Operations ------------------------------------------------------------
    // Shows the full extent and remembers it as the window's view.
    void FullExtent();
    // Zooms by the factor about the pixel, animated in `steps` previews; the
    // zoom itself follows TimerInterval after the last call.
    void ZoomBy(int x, int y, double factor, int steps);
    // The callers' order.
    void ZoomBy(double factor, const QPoint& point, int steps) { ZoomBy(point.x(), point.y(), factor, steps); }
    // Scrolls the view by pixels, shifting what is shown.
    void ScrollBy(int dx, int dy);
    // A scroll bar's command with its thumb position.
    void HandleScroll(Qt::Orientation bar, TGIS_ScrollCode code, int position);
    void SetRotationAngle(double angle) override;
    void ApplyCenter() override;

    // The steps the two timers run; also run directly after gestures.
    void RepaintTimerStep();
    void ZoomTimerStep();
    const QTimer& RepaintTimer() const { return repaintTimer_; }
    const QTimer& ZoomTimer() const { return zoomTimer_; }
    // The zoom factor waiting for the zoom timer (1 when none).
    double PendingZoom() const { return pendingZoom_; }
    // What the window shows.
    const QImage& Frame() const { return frame_; }
    // The rubber band and the edit line take random colours (0 ..
    // $FFFFFE); a fixed seed makes them repeatable.
    void SetRandomSeed(std::uint32_t seed) { random_.seed(seed); }
    TColor RandomColor();
    TColor RubberBandColor() const { return bandColor_; }
    // Turns the figure over, one pixel wide, in what the window shows, at
    // once: a figure that is not shown is drawn, the same figure shown is
    // taken off again. A shown figure stays over what is shown across
    // repaints and scrolls, until it is taken off.
    void XorFigure(const TGIS_XorFigure& figure);
    // Takes every shown figure off.
    void ClearXorFigures();
    const std::vector<TGIS_XorFigure>& XorFigures() const { return xorFigures_; }

protected:
    // ---- Window seams of the viewer ---------------------------------------------
    void SetBusyCursor(bool busy) override;
    bool PollEscape() override;
    void RefreshScreenFromCache() override;
    void RepaintNow() override;
    std::uint32_t TickCount() override;
    bool InvalidateRect(const QRect* rect, bool erase) override;

    // The mouse left the window; the program's own window hooks it.
    virtual void MouseLeave() {}

    // ---- Qt events ---------------------------------------------------------------
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetModeCursor(TGIS_ViewerMode mode, TCursor cursor);
    void ApplyFramePolicy();
    // The paint message: a full or an incremental paint of the dirty part.
    void PaintFrame();
    // Paints the viewport now, or later when a paint runs.
    void RepaintViewport();
    void UpdateScrollBars();
    void UpdateScrollBar(Qt::Orientation bar);
    void HandleResize();
    void ModeMouseDown(const QPoint& point, TShiftState shift);
    void ModeMouseMove(const QPoint& point, Qt::MouseButtons buttons);
    void ModeMouseUp(const QPoint& point);
    void DrawBand(const QPoint& corner);
    void DrawEditLine(const QPoint& to);
    // The cache stretched by the factor about the pixel, in place of the frame.
    void DrawZoomPreview(double factor, const QPoint& around);
    // Turns the figures over inside the region (everywhere without one);
    // a frame drawn anew over the region gets them back so.
    void ApplyXorFigures(const QRegion* region);
    void DrawXorFigure(const TGIS_XorFigure& figure, const QRegion* region);
    bool GestureRoom();
    // A deadline that has passed, whatever the clock reads.
    std::uint32_t LongPast();
    void RememberVisible();
    void FireAfterVisibleExtentChanged(const TGIS_Extent& before);
    void ExtentChanged();
    void EditorChanged();
    void RunGuarded(const std::function<void()>& action);

    TGIS_ViewerMode mode_ = gisSelect;
    TBorderStyle borderStyle_ = bsSingle;
    TScrollStyle scrollBars_ = ssNone;
    TCursor cursors_[6] = {};

    // The shown image, the part of it the map must be painted into again,
    // and a context on it for the XOR drawing.
    QImage frame_;
    QRegion dirty_;
    std::unique_ptr<TGIS_GDI> frameGDI_;
    bool scrolling_ = false;
    bool framePainting_ = false;
    bool inPaintEvent_ = false;
    bool resizePending_ = false;

    // The program's figures shown now, in the order they were drawn.
    std::vector<TGIS_XorFigure> xorFigures_;

    QPoint start_;
    QPoint last_;
    bool hasLast_ = false;
    TGIS_Point dragOrigin_{};
    bool dragging_ = false;
    bool zooming_ = false;
    bool editing_ = false;
    bool suppressContextMenu_ = false;
    TColor bandColor_ = 0;
    TColor lineColor_ = 0;
    std::mt19937 random_{0x6A09E667u};

    double pendingZoom_ = 1.0;
    QPoint zoomStart_;
    bool zoomStepRunning_ = false;
    // The window's own view, kept across resizes.
    TGIS_Extent windowVisible_ = GisEmptyExtent();
    TGIS_Extent paintedVisible_ = GisEmptyExtent();
    double paintedZoom_ = 0;
    bool incrementalPending_ = false;
    std::uint32_t deadline_ = 0;
    TGIS_Extent afterVisibleSaved_ = GisEmptyExtent();
    // The extent OnAfterVisibleExtentChanged told last, so that a gesture
    // tells it once, however its paints fall.
    TGIS_Extent reportedVisible_ = GisEmptyExtent();
    bool afterVisibleArmed_ = true;
    bool busyCursor_ = false;

    QTimer repaintTimer_;
    QTimer zoomTimer_;
};
