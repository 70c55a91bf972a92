#pragma once
// The map viewer as a plain object: the stack of layers, the full extent,
// zoom and position of the view, conversions between map coordinates and
// device pixels, rotation, scale, locking, and the busy protocol of long
// operations. It needs no window: the same object paints into bitmaps,
// printers and image files; a windowed control derives from it and fills in
// the window seams (cursor, Esc polling, repaint) declared below.
//
// Drawing code reaches what it reads of the viewer from a layer through its
// link: `layer->Viewer->GetPaintContext()` (nil for a layer outside a viewer,
// or inside a stand-in viewer of a test).
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gdi.h"
#include "kernel/gis_types.h"
#include "kernel/gis_units.h"
#include "kernel/labels_area.h"
#include "kernel/symbol_viewer.h"
#include "layer/busy_event.h"
#include "layer/layer_abstract.h"
#include "layer/paint_context.h"
#include "platform/object.h"

class TGIS_Bitmap;
class TGIS_Editor;
class TGIS_FilePixel;
class TGIS_Metafile;
class TGIS_Printer;
class QImage;
class QPaintDevice;
class TGIS_ProjectionAbstract;

using TGIS_NotifyEvent = std::function<void(TObject* sender)>;
using TGIS_LayerEvent = std::function<void(TObject* sender, TGIS_LayerAbstract* layer)>;

// Told after every paint and when the viewer goes away; the viewer only
// refers to its subscribers.
class TGIS_Subscriber {
public:
    virtual ~TGIS_Subscriber() = default;
    virtual void SubscribedUpdate() = 0;
    virtual void SubscribedDestroy() = 0;
};

// What the user sees of the map: zoom, origin and centre, as a window that
// moves the view for a while gives it back.
struct TGIS_ViewerView {
    double Zoom = 0;
    TGIS_Point Origin;
    TGIS_Point Center;
};

class TGIS_Viewer : public TObject, public TGIS_ViewerLink, public TGIS_PaintContext {
public:
    // Zoom at creation and after Close.
    static constexpr double InitialZoom = 1.0031415926535898;

    TGIS_Viewer();
    ~TGIS_Viewer() override;
    TGIS_Viewer(const TGIS_Viewer&) = delete;
    TGIS_Viewer& operator=(const TGIS_Viewer&) = delete;

    // ---- Properties -------------------------------------------------------
    bool InterruptByEsc = true;
    bool CachedPaint = true;
    bool OldCachedPaint = false;
    int SelectionWidth = 100;
    bool SelectionOutlineOnly = false;
    TColor SelectionColor = 0xFFFFFF; // $FFFFFF: paint with SelectionPattern
    int CodePage = 0;
    bool PrinterModeDraft = false;
    bool PrinterModeForceBitmap = false;
    std::string PrintTitle;
    std::string PrintSubtitle;
    std::string PrintFooter;
    // Pixels per inch of the screen target; the kernel never asks a screen.
    int PixelsPerInch = 96;
    // Map coordinate units (undefined, factor 1 at creation).
    TGIS_Units Units;
    // Where invalidated pixels are reported; the windowed control sets it.
    TGIS_InvalidateTarget* Window = nullptr;

    int BigExtentMargin() const { return bigExtentMargin_; }
    virtual void SetBigExtentMargin(int value); // clamped to -50..50
    // False while printing.
    virtual bool RestrictedDrag() const;
    void SetRestrictedDrag(bool value) { restrictedDrag_ = value; }
    bool IncrementalPaint() const { return incrementalPaint_; }
    virtual void SetIncrementalPaint(bool value); // True also turns FullPaint on
    bool FullPaint() override { return fullPaint_; }
    virtual void SetFullPaint(bool value); // False also turns IncrementalPaint off
    TColor Color() override { return color_; }
    virtual void SetColor(TColor value);
    const TGIS_Bitmap& TilePicture() const { return *tilePicture_; }
    virtual void SetTilePicture(const TGIS_Bitmap& picture);
    const TGIS_Bitmap& SelectionPattern() const { return *selectionPattern_; }
    virtual void SetSelectionPattern(const TGIS_Bitmap& pattern);
    int SelectionTransparency() const { return selectionTransparency_; }
    virtual void SetSelectionTransparency(int value); // clamped to 0..100
    int OutCodePage() const { return outCodePage_; }
    void SetOutCodePage(int value);
    int Charset() const { return charset_; }
    // Default spatial-index use of vector layers.
    bool UseRTree() const override { return useRTree_; }
    void SetUseRTree(bool value) { useRTree_ = value; }
    int PrinterTileSize() const { return printerTileSize_; }
    virtual void SetPrinterTileSize(int value); // clamped to 128..8192
    const TGIS_Font& PrintTitleFont() const { return *printTitleFont_; }
    virtual void SetPrintTitleFont(const TGIS_Font& font);
    const TGIS_Font& PrintSubtitleFont() const { return *printSubtitleFont_; }
    virtual void SetPrintSubtitleFont(const TGIS_Font& font);
    const TGIS_Font& PrintFooterFont() const { return *printFooterFont_; }
    virtual void SetPrintFooterFont(const TGIS_Font& font);
    // The shape editor, owned; the setter copies its properties.
    TGIS_Editor& Editor() const { return *editor_; }
    virtual void SetEditor(const TGIS_Editor& editor);
    // A release of the editor's mouse centres the map (a window's setting).
    virtual bool GetAutoCenter() const { return false; }

    // Size of the control in pixels: the screen target's page.
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);

    // ---- Events ------------------------------------------------------------
    TGIS_NotifyEvent OnExtentChange;
    TGIS_NotifyEvent OnZoomChange;
    TGIS_NotifyEvent OnVisibleExtentChange;
    TGIS_NotifyEvent OnBeforePaint;
    TGIS_NotifyEvent OnAfterPaint;
    TGIS_NotifyEvent OnPaint;
    TGIS_BusyEvent OnBusy;
    TGIS_LayerEvent OnLayerAdd;
    TGIS_LayerEvent OnLayerDelete;

    // ---- Layer stack -------------------------------------------------------
    // Index 0 is drawn first (bottom). A layer added by pointer stays with its
    // owner: deleting or closing unlinks it and tells OnLayerDelete, and its
    // owner frees it. A layer handed over whole is freed by the viewer when
    // deleted, at Close or with the viewer. Either way a layer that is freed
    // leaves the list by itself.
    const std::vector<TGIS_LayerAbstract*>& Layers() const override { return layers_; }
    int LayersCount() const { return static_cast<int>(layers_.size()); }
    // Raises 0080 for a duplicate name; a layer that is not added keeps no
    // link to the viewer (a handed-over one is freed).
    void AddLayer(TGIS_LayerAbstract* layer);
    void AddLayer(std::unique_ptr<TGIS_LayerAbstract> layer);
    // First layer whose name equals `name` without regard to case.
    TGIS_LayerAbstract* FindLayer(const std::string& name) const override;
    // The layer named exactly `name`; raises 0081 when there is none.
    void DeleteLayer(const std::string& name);
    // Moves the layer at `from` to position `to` in the drawing order.
    void MoveLayer(int from, int to);
    // Empties the list and unlinks its layers; frees none of them.
    void ClearLayers();
    void RemoveLayer(TGIS_LayerAbstract* layer) override;
    void Close();

    // ---- Extent, zoom and view -----------------------------------------------
    const TGIS_Extent& Extent() const override { return extent_; }
    const TGIS_Extent& RestrictedExtent() const { return restrictedExtent_; }
    virtual void SetRestrictedExtent(const TGIS_Extent& extent);
    double Zoom() override { return zoom_; }
    double GetZoom() const override { return zoom_; }
    // Raises 0006 for a zoom that is not above 0 (NaN included); the view
    // stays as it was.
    virtual void SetZoom(double value);
    double GetZoomInTwips() const override;
    virtual void SetZoomInTwips(double value);
    const TGIS_Point& Origin() const override { return origin_; }
    const TGIS_Point& Center() const { return center_; }
    virtual void SetCenter(const TGIS_Point& point);
    void MoveCenterTo(const TGIS_Point& point) { SetCenter(point); }
    TGIS_ViewerView View() const { return {zoom_, origin_, center_}; }
    // The view as it was, exactly: neither a restricted drag nor the full
    // extent's zoom moves it. Without `withOrigin` the origin follows the
    // centre, as after SetZoom. A zoom not above 0 is ignored.
    void RestoreView(const TGIS_ViewerView& view, bool withOrigin = true);
    const TPoint& PageOffset() const override { return pageOffset_; }
    virtual bool IsEmpty() const;
    // The full extent is the union of the extents of the layers that count
    // in it (every layer, unless a subclass says otherwise); when none of
    // them has an extent, of every layer's, so that a viewer holding layers
    // with extents never has an empty one.
    void RecalcExtent() override;
    void FullExtent();
    double GetFullExtentZoom();
    virtual TGIS_Extent GetMarginExtent(double zoom);
    virtual TGIS_Extent ComputeVisibleExtent();
    TGIS_Extent GetVisibleExtent() override;
    virtual void SetVisibleExtent(const TGIS_Extent& extent);
    virtual TGIS_Extent ComputePageExtent();
    void ScrollByPixels(int dx, int dy);
    void MoveOriginBy(double dx, double dy);
    void SetOrigin(double x, double y);
    virtual void ApplyCenter();
    // Resets the labels, invalidates the visible extent as a full repaint
    // and lets the window repaint at once.
    virtual void Update();

    // Conversions between map coordinates and device pixels. A zoom of 0 or
    // less ends the operation silently (EAbort); an empty extent is a broken
    // contract (EAssertionFailed). "Nearest" rounds half to even.
    TPoint MapToScreen(const TGIS_Point& point);
    TGIS_Point ScreenToMap(const TPoint& pixel);
    TGIS_Point MapToScreenF(const TGIS_Point& point) const;
    TGIS_Point ScreenToMapF(const TGIS_Point& pixel) const;
    TRect MapToScreenRect(const TGIS_Extent& extent);
    TGIS_Extent ScreenToMapRect(const TRect& rect) override;

    int TwipsToPixels(int size) override;
    int PixelsToTwips(int pixels) override;

    // ---- Scale -------------------------------------------------------------
    // Length of 10 device pixels in metres over their ground distance; 1 when
    // it cannot be told. Never raises.
    double GetScale() const override;
    // Raises 0006 for a scale that is not above 0; the view stays as it was.
    virtual void SetScale(double value);
    virtual std::string GetScaleAsText();
    // "1:5000", "1/5000" or a plain number ("0.0002"), with '.' or ','. A
    // divisor of 0 raises EZeroDivide, a text that is no number
    // EConvertError.
    virtual void SetScaleAsText(const std::string& text);

    // ---- Rotation and coordinate system ---------------------------------------
    double RotationAngle() override { return rotationAngle_; }
    double GetRotationAngle() const override { return rotationAngle_; }
    virtual void SetRotationAngle(double angle);
    const TGIS_Point& RotationPoint() const { return rotationPoint_; }
    virtual void SetRotationPoint(const TGIS_Point& point);
    TGIS_Point RotatePoint(const TGIS_Point& point) const override;
    TGIS_Point UnrotatePoint(const TGIS_Point& point) const override;
    TGIS_ProjectionAbstract* GetProjection() const override { return projection_.get(); }
    // Keeps a copy; nil drops the viewer's coordinate system.
    virtual void SetProjection(const TGIS_ProjectionAbstract* projection);
    const TGIS_Units& GetUnits() const override { return Units; }
    int GetCodePage() const override { return CodePage; }
    int GetOutCodePage() const override { return outCodePage_; }
    TGIS_PaintContext* GetPaintContext() override { return this; }
    TGIS_Viewer* EventSender() override { return this; }

    // ---- Locking and invalidation ------------------------------------------
    void Lock();
    // Never below 0; the last one applies the invalidation collected meanwhile.
    void Unlock();
    bool IsLocked() override { return lockCount_ > 0; }
    virtual void Invalidate();
    void InvalidateExtent(const TGIS_Extent& extent, bool full) override;
    virtual void InvalidateAll();

    // ---- Subscribers ---------------------------------------------------------
    void Subscribe(TGIS_Subscriber* subscriber);
    void Unsubscribe(TGIS_Subscriber* subscriber);

    // ---- Busy protocol ---------------------------------------------------------
    void HourglassPrepare();
    // EAssertionFailed without a matching HourglassPrepare.
    void HourglassRelease();
    // True once the operation was interrupted (Interrupt, or Esc in a window).
    bool HourglassShake() override;
    void Interrupt() { interrupted_ = true; }
    void BusyPrepare(TObject* sender, const std::string& text) override;
    void BusyShake(TObject* sender, int pos, int end, bool& abort) override;
    void BusyRelease(TObject* sender) override;
    bool IsBusy() const override { return !busyTexts_.empty(); }
    virtual std::string GetBusyText();

    // ---- What symbols, labels and layers read -----------------------------------
    TGIS_SelectionStyle SelectionStyle() const override
    {
        return {SelectionWidth, SelectionColor, SelectionOutlineOnly};
    }
    TGIS_EditView EditorView() const override;
    bool PaintsCached() const override { return CachedPaint; }
    const std::vector<QPoint>& ScreenPoints() override { return screenPoints_; }
    // The buffer shapes fill with their pixels before drawing.
    std::vector<QPoint>& ScreenPointsBuffer() override { return screenPoints_; }
    TGIS_LabelsArea& LabelsArea() override { return *labelsArea_; }
    bool IncrementalPainting() override { return incrementalPainting_; }
    bool IsPrinting() override { return !IsNotPrinting(); }
    virtual bool IsNotPrinting();
    bool IsPainting() override { return paintCount_ > 0; }
    TGIS_PaintTarget PaintTarget() const override { return paintTarget_; }
    // The image size of the running export, and the visible extent fixed at
    // the start of the running paint (what layers read to choose their
    // drawing extent).
    QSize ExportSize() const override { return exportSize_; }
    const TGIS_Extent& PaintExtent() const override { return paintExtent_; }

    // Painting, printing and export
    // (the painting code, viewer_painting.cpp and viewer_targets.cpp, adds
    // its declarations here and in the painting state below)
    // The context of the current target.
    TGIS_GDI* GetPaintGDI() override;
    // Pixel size of the current target.
    virtual int GetPageWidth();
    virtual int GetPageHeight();
    // The pixel rectangle to paint now.
    QRect GetPaintRect(bool withOffset) override;
    using TGIS_PrintEvent = std::function<void(TObject* sender, TGIS_Printer* printer)>;
    using TGIS_PrintPageEvent = std::function<void(TObject* sender, TGIS_Printer* printer, bool& lastpage)>;
    TGIS_PrintEvent OnBeforePrint;
    TGIS_PrintEvent OnAfterPrint;
    // Prints one page a call; the page printed last sets lastpage.
    TGIS_PrintPageEvent OnPrintPage;

    // The paint driver: paints the current target. Does nothing while a
    // paint runs. An error of a layer switches the layer off and reaches the
    // caller as it was raised.
    void PaintNow();
    // A fast repaint of the layers that ask for it, after scrolling; refused
    // while a paint or a busy phase runs.
    void IncrementalPaintNow();
    // The default drawing of the layers; OnPaint, when set, replaces it and
    // may call it itself.
    virtual void DrawLayers();
    // Which layers the drawing of the running paint takes: all of them, the
    // cached ones only (into the cache), or only the uncached overlays on
    // top of the cache.
    enum class TGIS_PaintPhase { AllLayers, CachedLayers, Overlays };
    TGIS_PaintPhase PaintPhase() const { return paintPhase_; }
    TGIS_PaintTarget OuterTarget() const override { return outerTarget_; }
    // The labels and charts bitmaps of the running paint are in use: layers
    // draw the labels of LabelsOnTop into them while drawing their shapes.
    bool LabelsPrepared() const override { return labelsPrepared_; }
    // What the screen target shows after a paint (a window copies it out);
    // null before the first paint of a sized viewer.
    const QImage* ScreenImage() const;
    // The 24-bit cached map.
    QImage* GetCacheBitmap();
    TGIS_Bitmap* GetTargetBitmap() const { return targetBitmap_; }
    // Paints into the bitmap (not owned) from now on; nil ends that.
    void SetTargetBitmap(TGIS_Bitmap* bitmap);
    // Switch drawing to the labels or charts bitmap (marking it used) and
    // return the target to put back with RestorePaintTarget.
    TGIS_PaintTarget SetLabelsPaintTarget() override;
    TGIS_PaintTarget SetChartsPaintTarget() override;
    void RestorePaintTarget(TGIS_PaintTarget target) override;
    // Draws a layer of the given transparency and addition (percent) on a
    // black scratch bitmap until EndLayerBlend combines it into the target.
    int BeginLayerBlend(int transparency, int addition);
    void EndLayerBlend(int token);

    // Prints the map on the printer, or on the system printer when nil.
    void Print(TGIS_Printer* printer = nullptr);
    // Draws the extent into the rectangle of the printer's page; a scale
    // above 0 is kept, and the scale drawn at comes back.
    void DrawOnPrinter(TGIS_Printer& printer, const QRect& rect, const TGIS_Extent& extent, double& scale);
    void DrawOnDC(QPaintDevice* device, int pixelsPerInch, const QRect& rect, const TGIS_Extent& extent, double& scale);
    // The visible extent into the bitmap or metafile; a zero side follows
    // the other in the extent's proportions, both zero take the page height.
    void PaintToBitmap(TGIS_Bitmap* bitmap);
    void PaintToMetafile(TGIS_Metafile* metafile);
    void CopyToClipboard();
    // Renders the extent into an image file chosen by the file's extension.
    // Returns True when the file is complete, False when nothing was written
    // (a paint running, an empty extent) or the export was interrupted; an
    // interrupted file holds the tiles painted before, the rest black.
    bool ExportToImage(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                       int subFormat, int pixelsPerInch);
    // End of painting, printing and export

protected:
    // ---- Window seams: no-ops for the plain viewer ------------------------
    // Shows or restores the busy cursor.
    virtual void SetBusyCursor(bool busy) { (void)busy; }
    // Takes the Esc key from the window's queued keyboard input.
    virtual bool PollEscape() { return false; }
    // Copies the cache bitmap to the screen during a long paint.
    virtual void RefreshScreenFromCache() {}
    // Repaints the window at once.
    virtual void RepaintNow() {}
    // Milliseconds of a monotonic clock.
    virtual std::uint32_t TickCount();

    // Sets the centre without moving the view (it already shows it there).
    void StoreCenter(const TGIS_Point& point) { center_ = point; }
    // Runs after every paint: tells every subscriber.
    void NotifySubscribers();
    bool IsDestroying() const { return destroying_; }
    // Forgets the invalidation collected while locked.
    void DropPendingInvalidation();

    // Painting state
    // (what the view reads is kept by the painting code)
    // Page size of a target; the cache, labels and charts take their outer
    // target's, a blend that of the target it blends into.
    int PageSizeOf(TGIS_PaintTarget target, bool width);
    int paintCount_ = 0;
    TGIS_PaintTarget paintTarget_ = gisPaintTargetScreen;
    // The target a paint was asked for while drawing goes into the cache.
    TGIS_PaintTarget outerTarget_ = gisPaintTargetNone;
    // The target a layer blend draws for.
    TGIS_PaintTarget blendTarget_ = gisPaintTargetNone;
    // The visible extent fixed at the start of the running paint.
    TGIS_Extent paintExtent_{0, 0, 0, 0};
    TPoint pageOffset_;
    // Pixels per inch of the current context; 0 for PixelsPerInch.
    int fontResolution_ = 0;
    bool incrementalPainting_ = false;
    // The cache no longer matches the view and must be drawn again.
    bool cacheStale_ = true;
    QSize printerPageSize_;
    QSize exportSize_;
    std::unique_ptr<TGIS_GDI> screenGDI_;
    std::unique_ptr<TGIS_GDI> printerGDI_;
    std::unique_ptr<TGIS_GDI> targetGDI_;
    std::unique_ptr<TGIS_GDI> cacheGDI_;
    std::unique_ptr<TGIS_GDI> labelsGDI_;
    std::unique_ptr<TGIS_GDI> chartsGDI_;
    std::unique_ptr<TGIS_GDI> blendGDI_;
    std::unique_ptr<TGIS_GDI> metafileGDI_;
    TGIS_Bitmap* targetBitmap_ = nullptr;
    TGIS_Metafile* metafile_ = nullptr;
    // What a nested paint (print, export, bitmap) changes and puts back.
    struct T_paintState;
    std::unique_ptr<T_paintState> SavePaintState();
    void RestorePaintState(std::unique_ptr<T_paintState>& state);
    void PaintBackgroundAndLayers();
    void DrawSelection();
    void DormantStep(TGIS_LayerAbstract* layer);
    // Whether the layer's extent makes part of the full extent; a program
    // keeping layers loaded that it does not show leaves them out.
    virtual bool CountsInExtent(const TGIS_LayerAbstract& layer) const;
    bool IsLayerVisibleForPaint(TGIS_LayerAbstract* layer);
    bool NeedsBitmapPrinting();
    // Paints the page in tiles of the cache's size, handing each to deliver;
    // False when the busy protocol asked to stop.
    bool PaintTiles(const QRect& page, const std::function<void(const QRect& tile)>& deliver);
    // The paint of each target that paints through a bitmap of its own.
    void PaintScreenCache(int ppi);
    void PaintBitmapPrinting(int ppi, const TGIS_Point& startOrigin);
    void PaintExportTiles(int ppi);
    struct PaintFieldsGuard {
        explicit PaintFieldsGuard(TGIS_Viewer& viewer);
        ~PaintFieldsGuard();
        PaintFieldsGuard(const PaintFieldsGuard&) = delete;
        PaintFieldsGuard& operator=(const PaintFieldsGuard&) = delete;
        TGIS_Viewer& Viewer;
        const TGIS_PaintTarget Target;
        const TGIS_Point Origin;
        const TPoint PageOffset;
    };
    void DrawOnContext(TGIS_GDI& gdi, int pixelsPerInch, const QRect& rect, const TGIS_Extent& extent, double& scale);
    void PrintPageBands(TGIS_Printer& printer, const TGIS_Extent& visible);
    void EnsureScreenContext();
    TGIS_PaintPhase paintPhase_ = TGIS_PaintPhase::AllLayers;
    bool layersNeeded_ = false;
    bool labelsPrepared_ = false;
    bool labelsUsed_ = false;
    bool chartsUsed_ = false;
    TGIS_Point cacheOrigin_;
    double lastZoom_ = 0;
    TGIS_Extent lastVisible_{0, 0, 0, 0};
    // The printer's own context while printing through it (not owned).
    TGIS_GDI* printerContext_ = nullptr;
    TGIS_FilePixel* exportWriter_ = nullptr;
    bool exportInterrupted_ = false;
    // The page pixel of the tile being painted: tiles are placed by the page
    // offset, so that every tile has the pixels of an untiled paint.
    QPoint tileOffset_;
    // End of painting state

private:
    void AddLayerLinked(TGIS_LayerAbstract* layer);
    void UnlinkLayer(TGIS_LayerAbstract* layer);
    void FreeOrUnlink(TGIS_LayerAbstract* layer);
    int CurrentPixelsPerInch() const { return fontResolution_ > 0 ? fontResolution_ : PixelsPerInch; }
    void ShiftOrigin(double dx, double dy);
    // The map extent of the page or of the paint rectangle of the target.
    TGIS_Extent PaintedExtent(bool withOffset);
    void RecordInvalidation(const TGIS_Extent& extent, bool full);

    std::vector<TGIS_LayerAbstract*> layers_;
    std::vector<std::unique_ptr<TGIS_LayerAbstract>> ownedLayers_;
    TGIS_Extent extent_ = GisEmptyExtent();
    TGIS_Extent restrictedExtent_ = GisMaxExtent();
    double zoom_ = InitialZoom;
    TGIS_Point origin_;
    TGIS_Point center_;
    double rotationAngle_ = 0;
    TGIS_Point rotationPoint_;
    double rotationSin_ = 0;
    double rotationCos_ = 1;
    std::unique_ptr<TGIS_ProjectionAbstract> projection_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;

    int bigExtentMargin_ = -10;
    bool restrictedDrag_ = true;
    bool incrementalPaint_ = true;
    bool fullPaint_ = false;
    TColor color_ = 0xFFFFFF;
    std::unique_ptr<TGIS_Bitmap> tilePicture_;
    std::unique_ptr<TGIS_Bitmap> selectionPattern_;
    int selectionTransparency_ = 100;
    int outCodePage_ = 0;
    int charset_ = 1;
    bool useRTree_ = false;
    int printerTileSize_ = 512;
    std::unique_ptr<TGIS_Font> printTitleFont_;
    std::unique_ptr<TGIS_Font> printSubtitleFont_;
    std::unique_ptr<TGIS_Font> printFooterFont_;

    std::unique_ptr<TGIS_LabelsArea> labelsArea_;
    std::unique_ptr<TGIS_Editor> editor_;
    std::vector<QPoint> screenPoints_;
    std::vector<TGIS_Subscriber*> subscribers_;
    bool destroying_ = false;

    int lockCount_ = 0;
    bool pendingInvalidation_ = false;
    TGIS_Extent pendingExtent_ = GisEmptyExtent();
    bool pendingFull_ = false;

    std::vector<std::string> busyTexts_;
    int hourglassCount_ = 0;
    std::uint32_t lastCursorTick_ = 0;
    std::uint32_t lastRefreshTick_ = 0;
    bool interrupted_ = false;
};
