// Painting of the viewer: the paint driver with its cached map, layers drawn
// bottom to top with blending, labels and charts on top, the selection
// overlay, printing, painting into bitmaps and metafiles, and the export of
// an extent into an image file in tiles.
#include "viewer/viewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <exception>
#include <filesystem>
#include <typeinfo>
#include <utility>

#include "kernel/bitmap.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/metafile.h"
#include "platform/errors.h"
#include "platform/scope_guard.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"
#include "viewer/file_pixel.h"
#include "viewer/image_export.h"
#include "viewer/layer_blend.h"
#include "viewer/print_page.h"

// Snapshot of the paint fields and the cached map, taken by SavePaintState before a print, a
// bitmap paint or an export redirects them, and used up by RestorePaintState. It takes over the
// printer context and holds a deep copy of the cache pixels; PrinterContext and ExportWriter are
// plain pointers that it does not own.
struct TGIS_Viewer::T_paintState {
    TGIS_PaintTarget Target = gisPaintTargetScreen;
    TGIS_PaintTarget Outer = gisPaintTargetNone;
    std::unique_ptr<TGIS_GDI> PrinterGDI;
    TGIS_GDI* PrinterContext = nullptr;
    QSize PrinterPageSize;
    QSize ExportSize;
    TGIS_FilePixel* ExportWriter = nullptr;
    TGIS_Extent Visible{0, 0, 0, 0};
    int FontResolution = 0;
    TPoint PageOffset;
    TGIS_Point Center;
    double Zoom = 0;
    TGIS_Point Origin;
    bool HasCache = false;
    QImage Cache;
};

namespace {

// A 24-bit colour bitmap of its own, filled with one colour.
std::unique_ptr<TGIS_GDI> BitmapContext(QSize size, int pixelsPerInch, Qt::GlobalColor fill)
{
    // A zero or negative side becomes 1, so a size of 0 x 300 still gives a 1 x 300 bitmap that
    // can be filled and drawn on.
    auto gdi = TGIS_GDI::CreateWithBitmap(std::max(1, size.width()), std::max(1, size.height()), pixelsPerInch);
    gdi->Bitmap()->fill(fill);
    return gdi;
}

// Pure black marks a pixel that nobody drew, so all three bytes must be zero; a colour such as
// 0x010101 already counts as drawn.
bool IsBlack(const std::uint8_t* pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

// Every pixel of source within area that is not black goes into target.
void CopyNonBlack(QImage& target, const QImage& source, const QRect& area)
{
    // Images of different depths, or of a depth other than 24 or 32, are left alone, because the
    // loops below step through both with one pixel size.
    if (target.depth() != source.depth() || (target.depth() != 24 && target.depth() != 32))
        return;
    // Clipping to both images keeps the raw pointers inside their rows. An empty intersection has
    // its bottom above its top, so no row is visited.
    const QRect r = area & target.rect() & source.rect();
    if (target.depth() == 32) {
        // A whole frame of mostly black pixels: whole words compare and copy
        // far faster than their bytes.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)) + r.left();
            auto* dst = reinterpret_cast<std::uint32_t*>(target.scanLine(y)) + r.left();
            // The mask ignores the top byte: 0xFF000000 gives 0 and is skipped, while 0xFF102030
            // gives 0x102030 and is copied. The target keeps its own top byte.
            for (int x = 0; x < r.width(); ++x)
                if (const std::uint32_t colour = src[x] & 0xFFFFFFu)
                    dst[x] = (dst[x] & 0xFF000000u) | colour;
        }
        return;
    }
    const int bytes = 3;
    // The row pointers are fetched again for each y, because rows may be padded and one does not
    // simply follow the other at width times three bytes.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const std::uint8_t* src = source.constScanLine(y) + r.left() * bytes;
        std::uint8_t* dst = target.scanLine(y) + r.left() * bytes;
        for (int x = r.left(); x <= r.right(); ++x, src += bytes, dst += bytes)
            if (!IsBlack(src))
                std::copy(src, src + 3, dst);
    }
}

// Draws an image onto a context exactly, whatever its clip and transform.
void PutImage(TGIS_GDI& gdi, const QPoint& at, const QImage& image, const QRect& part)
{
    QPainter* p = gdi.GetCanvas();
    p->save();
    p->resetTransform();
    p->setClipping(false);
    // Source mode replaces the pixels instead of mixing them. PaintScreenCache relies on this when
    // it puts the saved cache back over the overlays.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(at, image, part);
    p->restore();
}

// Rounds to the nearest whole number, with halves going to the even one under the default rounding
// mode: 2.5 gives 2 and 3.5 gives 4. The clamp comes before the cast, since casting a double
// beyond the int range is undefined.
int Nearest(double v) { return static_cast<int>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0)); }

// Keeps the paint counter balanced on every way out of a paint.
struct PaintCounter {
    int& Count;
    explicit PaintCounter(int& count) : Count(count) { ++Count; }
    ~PaintCounter() { --Count; }
};

} // namespace

// ---- Targets ---------------------------------------------------------------

const QImage* TGIS_Viewer::ScreenImage() const { return screenGDI_ ? screenGDI_->Bitmap() : nullptr; }

// Null while there is no cache. The bitmap belongs to cacheGDI_, which is replaced whenever the
// cache is rebuilt, so the pointer must not be kept from one paint to the next.
QImage* TGIS_Viewer::GetCacheBitmap() { return cacheGDI_ ? cacheGDI_->Bitmap() : nullptr; }

void TGIS_Viewer::SetTargetBitmap(TGIS_Bitmap* bitmap)
{
    // The old context goes first, as it draws on the previous bitmap. A null bitmap only detaches
    // the target and leaves no context behind.
    targetGDI_.reset();
    targetBitmap_ = bitmap;
    if (bitmap)
        targetGDI_ = std::make_unique<TGIS_GDI>(&bitmap->Raw(), CurrentPixelsPerInch());
}

void TGIS_Viewer::EnsureScreenContext()
{
    const QSize size(ClientWidth(), ClientHeight());
    // A context that still fits the window is kept along with its pixels; any change of size
    // starts again from a white bitmap.
    if (screenGDI_ && screenGDI_->Bitmap() && screenGDI_->Bitmap()->size() == size)
        return;
    screenGDI_ = BitmapContext(size, PixelsPerInch, Qt::white);
}

// Sends drawing to the labels bitmap until the returned target is handed to RestorePaintTarget.
// Raising labelsUsed_ makes DrawLayers merge that bitmap into the map and clear it before its next
// use.
TGIS_PaintTarget TGIS_Viewer::SetLabelsPaintTarget()
{
    const TGIS_PaintTarget previous = paintTarget_;
    paintTarget_ = gisPaintTargetLabels;
    labelsUsed_ = true;
    return previous;
}

// Works as SetLabelsPaintTarget does, but for the charts bitmap, which DrawLayers merges before
// the labels so that labels end up above charts.
TGIS_PaintTarget TGIS_Viewer::SetChartsPaintTarget()
{
    const TGIS_PaintTarget previous = paintTarget_;
    paintTarget_ = gisPaintTargetCharts;
    chartsUsed_ = true;
    return previous;
}

void TGIS_Viewer::RestorePaintTarget(TGIS_PaintTarget target)
{
    // A target that has become none in the meantime stays none instead of being revived by the
    // value saved earlier.
    if (paintTarget_ != gisPaintTargetNone)
        paintTarget_ = target;
}

// ---- Blending ----------------------------------------------------------------

int TGIS_Viewer::BeginLayerBlend(int transparency, int addition)
{
    // Between this call and EndLayerBlend the layer draws into a black bitmap of its own, which is
    // then mixed into the real target. With GIS_BLEND_NONE the target stays as it is and
    // EndLayerBlend does nothing.
    const int token = GisBlendToken(transparency, addition);
    if (token == GIS_BLEND_NONE)
        return token;
    if (paintTarget_ == gisPaintTargetBitmap && targetBitmap_ &&
        targetBitmap_->Raw().format() != QImage::Format_RGB32) {
        // Blending walks 24-bit colour pixels.
        targetGDI_.reset();
        targetBitmap_->Raw().convertTo(QImage::Format_RGB32);
        // The context is built anew around the converted image, having been released beforehand so
        // that no painter was still at work on it while its format changed.
        targetGDI_ = std::make_unique<TGIS_GDI>(&targetBitmap_->Raw(), CurrentPixelsPerInch());
    }
    // Only the cache and a caller's bitmap offer pixels to blend with. For any other target the
    // layer draws directly, which is why NeedsBitmapPrinting looks for blended layers before a
    // cached print.
    TGIS_GDI* base =
        (paintTarget_ == gisPaintTargetCache || paintTarget_ == gisPaintTargetBitmap) ? GetPaintGDI() : nullptr;
    if (!base || !base->Bitmap())
        return GIS_BLEND_NONE;
    const QSize size = base->Bitmap()->size();
    // The blend bitmap is kept between layers when size and resolution match, and only blackened
    // again, which saves an allocation for each blended layer.
    if (blendGDI_ && blendGDI_->Bitmap()->size() == size &&
        blendGDI_->Font.PixelsPerInch() == base->Font.PixelsPerInch())
        blendGDI_->Bitmap()->fill(Qt::black);
    else
        blendGDI_ = BitmapContext(size, base->Font.PixelsPerInch(), Qt::black);
    // The selection regions gathered so far move along with the drawing, so that the layer adds to
    // them in the blend context. EndLayerBlend moves them back.
    blendGDI_->SelectionRegion = std::move(base->SelectionRegion);
    blendGDI_->SelectionInnerRegion = std::move(base->SelectionInnerRegion);
    // Moving from a region need not leave it empty, so the base is emptied explicitly; otherwise
    // it could go on reporting a selection that now belongs to the blend context.
    base->SelectionRegion.reset();
    base->SelectionInnerRegion.reset();
    // Remembers where to return to and also marks a blend as open; EndLayerBlend and the failure
    // path in DrawLayers both test it.
    blendTarget_ = paintTarget_;
    paintTarget_ = gisPaintTargetBlend;
    return token;
}

void TGIS_Viewer::EndLayerBlend(int token)
{
    if (token == GIS_BLEND_NONE || blendTarget_ == gisPaintTargetNone)
        return;
    // The target is switched back before the rectangle and the context are asked for, since both
    // have to describe the base and not the blend bitmap.
    paintTarget_ = blendTarget_;
    blendTarget_ = gisPaintTargetNone;
    const QRect area = GetPaintRect(false);
    TGIS_GDI* base = GetPaintGDI();
    {
        const GdiLock lock(*base);
        GisBlendLayer(*base->Bitmap(), *blendGDI_->Bitmap(), area, token);
    }
    // DrawSelection looks for the regions on the base context, so they must return there before
    // the blend context is emptied for its next layer.
    base->SelectionRegion = std::move(blendGDI_->SelectionRegion);
    base->SelectionInnerRegion = std::move(blendGDI_->SelectionInnerRegion);
    blendGDI_->FreeSelectionRegions();
}

// ---- Paint state ---------------------------------------------------------------

std::unique_ptr<TGIS_Viewer::T_paintState> TGIS_Viewer::SavePaintState()
{
    auto state = std::make_unique<T_paintState>();
    state->Target = paintTarget_;
    state->Outer = outerTarget_;
    // The context is moved and not copied: until the state is restored the viewer has no printer
    // context of its own, and the caller may install another.
    state->PrinterGDI = std::move(printerGDI_);
    state->PrinterContext = printerContext_;
    state->PrinterPageSize = printerPageSize_;
    state->ExportSize = exportSize_;
    state->ExportWriter = exportWriter_;
    state->Visible = GetVisibleExtent();
    state->FontResolution = fontResolution_;
    state->PageOffset = pageOffset_;
    state->Center = Center();
    state->Zoom = zoom_;
    state->Origin = origin_;
    if (cacheGDI_ && cacheGDI_->Bitmap()) {
        state->HasCache = true;
        // A deep copy is needed because printing through bitmaps and exporting both replace
        // cacheGDI_ with a bitmap of tile size.
        state->Cache = cacheGDI_->Bitmap()->copy();
    }
    return state;
}

void TGIS_Viewer::RestorePaintState(std::unique_ptr<T_paintState>& state)
{
    // A state that is already used up is null, so restoring a second time does nothing.
    if (!state)
        return;
    Lock();
    paintTarget_ = state->Target;
    outerTarget_ = state->Outer;
    printerGDI_ = std::move(state->PrinterGDI);
    printerContext_ = state->PrinterContext;
    printerPageSize_ = state->PrinterPageSize;
    exportSize_ = state->ExportSize;
    exportWriter_ = state->ExportWriter;
    fontResolution_ = state->FontResolution;
    pageOffset_ = state->PageOffset;
    // The target, page size and resolution are back by now, and they have to be, since the extent
    // is fitted to the page they describe.
    SetVisibleExtent(state->Visible);
    // The extent fitted to the page again need not give back the very same
    // numbers; the view the user had is what counts.
    zoom_ = state->Zoom;
    origin_ = state->Origin;
    center_ = state->Center;
    labelsArea_->Reset();
    if (state->HasCache) {
        // The current cache may be tile-sized or absent, so a new context is made in the saved
        // size and the pixels are put into it unchanged.
        cacheGDI_ = BitmapContext(state->Cache.size(), CurrentPixelsPerInch(), Qt::white);
        PutImage(*cacheGDI_, QPoint(0, 0), state->Cache, state->Cache.rect());
    } else {
        cacheGDI_.reset();
    }
    state.reset();
    // Setting the extent can ask for a repaint. That request is dropped while the viewer is still
    // locked, because the restored cache already shows this view.
    DropPendingInvalidation();
    Unlock();
}

// ---- The paint driver -------------------------------------------------------------

bool TGIS_Viewer::IsLayerVisibleForPaint(TGIS_LayerAbstract* layer)
{
    // Depends on paintExtent_, which PaintNow sets once for the whole page. In a tiled paint a
    // layer lying on another tile therefore still counts as visible.
    return layer->Active && !GisIsEmptyExtent(layer->ProjectedExtent) &&
           GisExtentsIntersect(layer->ProjectedExtent, paintExtent_);
}

// Tells whether a print has to go through the tile bitmaps: blending needs pixels to mix with, and
// BeginLayerBlend does not offer it for a printer target. It is needed for a layer whose
// transparency is not 100 or whose addition is not 0, and for selected shapes under a selection
// that is not opaque.
bool TGIS_Viewer::NeedsBitmapPrinting()
{
    if (PrinterModeForceBitmap)
        return true;
    for (TGIS_LayerAbstract* layer : layers_) {
        if (layer->Active && (layer->Transparency() != 100 || layer->Addition() != 0))
            return true;
        // An opaque selection needs no blending, so the shapes need not be searched.
        if (SelectionTransparency() == 100)
            continue;
        if (auto* vector = dynamic_cast<TGIS_LayerVector*>(layer)) {
            // Only shapes held in memory are examined, and empty places in that list are skipped;
            // the first selected one settles the answer.
            for (std::int32_t i = 0; i < vector->MemoryCount(); ++i)
                if (vector->MemoryShape(i) && vector->MemoryShape(i)->IsSelected)
                    return true;
        }
    }
    return false;
}

// Paints the view once into the current paintTarget_. It fixes the extent, raises the events, then
// hands over to the cached screen paint, printing by tiles, export by tiles, or one direct pass. A
// call made while a paint is running returns at once.
void TGIS_Viewer::PaintNow()
{
    if (IsPainting())
        return;
    if (paintTarget_ == gisPaintTargetScreen)
        EnsureScreenContext();
    paintExtent_ = GetVisibleExtent();
    // An incremental paint keeps labelsArea_ as the earlier pass left it; only a full one starts
    // with it empty.
    if (fullPaint_ && !incrementalPainting_)
        labelsArea_->Reset();
    if (GetPageWidth() <= 0 || GetPageHeight() <= 0)
        return;

    // At most one of the two events fires per paint, and zoom comes first: going from zoom 2 to 4
    // also changes the extent, yet only OnZoomChange is considered.
    if (zoom_ != lastZoom_) {
        if (OnZoomChange)
            OnZoomChange(this);
    } else if (!GisIsSameExtent(paintExtent_, lastVisible_) && OnVisibleExtentChange) {
        OnVisibleExtentChange(this);
    }
    if (OnBeforePaint)
        OnBeforePaint(this);
    lastZoom_ = zoom_;
    lastVisible_ = paintExtent_;

    bool finished = false;
    {
        // The counter and the field guard live only in this block. OnAfterPaint and the
        // subscribers therefore run with the target and offsets restored and this paint no longer
        // counted.
        PaintCounter counter(paintCount_);
        const PaintFieldsGuard restore(*this);
        const TGIS_PaintTarget asked = paintTarget_;
        const int ppi = CurrentPixelsPerInch();
        layersNeeded_ = false;
        // Each special route needs its condition: the cache for the screen, blending or a forced
        // bitmap for the printer, a writer for the export. Everything else, such as a caller's
        // bitmap or an uncached screen, is painted directly in one pass.
        if (asked == gisPaintTargetScreen && CachedPaint)
            PaintScreenCache(ppi);
        else if (asked == gisPaintTargetPrinter && CachedPaint && NeedsBitmapPrinting())
            PaintBitmapPrinting(ppi, restore.Origin);
        else if (asked == gisPaintTargetExport && exportWriter_)
            PaintExportTiles(ppi);
        else {
            layersNeeded_ = true;
            PaintBackgroundAndLayers();
        }
        finished = true;
    }
    if (finished) {
        if (OnAfterPaint)
            OnAfterPaint(this);
        NotifySubscribers();
    }
}

// The paint fields as a paint found them, put back however it ends.
TGIS_Viewer::PaintFieldsGuard::PaintFieldsGuard(TGIS_Viewer& viewer)
    : Viewer(viewer), Target(viewer.paintTarget_), Origin(viewer.origin_), PageOffset(viewer.pageOffset_)
{
}

// Target, origin and page offset return to the values found at the start, while the other fields
// go to their resting values. As a destructor it also runs when a layer throws.
TGIS_Viewer::PaintFieldsGuard::~PaintFieldsGuard()
{
    Viewer.paintPhase_ = TGIS_PaintPhase::AllLayers;
    Viewer.paintTarget_ = Target;
    Viewer.outerTarget_ = gisPaintTargetNone;
    Viewer.blendTarget_ = gisPaintTargetNone;
    // Cleared here as well as in IncrementalPaintNow, so that a paint ended by an exception does
    // not leave the next one incremental.
    Viewer.incrementalPainting_ = false;
    Viewer.layersNeeded_ = false;
    Viewer.origin_ = Origin;
    Viewer.pageOffset_ = PageOffset;
    Viewer.tileOffset_ = QPoint();
}

void TGIS_Viewer::PaintScreenCache(int ppi)
{
    // The cached layers go into the cache bitmap, painted again only when
    // it no longer shows this view; the overlay layers are drawn over a
    // copy of it each time, and the result goes to the screen.
    const QSize size(ClientWidth(), ClientHeight());
    // Size, origin and the stale mark decide about reuse. The zoom is not compared, so a zoom
    // change that keeps the same origin relies on cacheStale_ being set.
    const bool reuse =
        cacheGDI_ && cacheGDI_->Bitmap()->size() == size && !cacheStale_ && GisIsSamePoint(cacheOrigin_, origin_);
    if (!reuse) {
        layersNeeded_ = true;
        cacheGDI_ = BitmapContext(size, ppi, Qt::white);
    }
    cacheGDI_->Font.SetPixelsPerInch(ppi);
    // The outer target names the final destination while drawing goes to the cache.
    // PaintBackgroundAndLayers reads it to restrict itself to the cached layers.
    outerTarget_ = gisPaintTargetScreen;
    paintTarget_ = gisPaintTargetCache;
    // An incremental paint draws only some of the layers, so it must not declare the cache up to
    // date.
    if (!incrementalPainting_) {
        cacheOrigin_ = origin_;
        cacheStale_ = false;
    }
    if (layersNeeded_)
        PaintBackgroundAndLayers();
    paintPhase_ = TGIS_PaintPhase::Overlays;
    // The overlays are drawn straight into the cache, so its clean pixels are kept aside and put
    // back once the screen has its picture. Without that, each paint would add its overlays to the
    // cached map.
    const QImage before = cacheGDI_->Bitmap()->copy();
    // A handler takes the place of DrawLayers here and in PaintBackgroundAndLayers, so when the
    // cache is rebuilt it runs twice in one paint, with a different paintPhase_ each time.
    if (OnPaint)
        OnPaint(this);
    else
        DrawLayers();
    paintPhase_ = TGIS_PaintPhase::AllLayers;
    paintTarget_ = gisPaintTargetScreen;
    const QRect rect = QRect(0, 0, ClientWidth(), ClientHeight());
    PutImage(*screenGDI_, rect.topLeft(), *cacheGDI_->Bitmap(), rect);
    PutImage(*cacheGDI_, QPoint(0, 0), before, before.rect());
}

void TGIS_Viewer::PaintBitmapPrinting(int ppi, const TGIS_Point& startOrigin)
{
    // The page is painted in tiles into a bitmap and each tile drawn on the
    // printer; a draft print paints at 100 pixels per inch and scales up.
    const QRect page = GetPaintRect(true);
    cacheGDI_ = BitmapContext(QSize(PrinterTileSize(), PrinterTileSize()), ppi, Qt::white);
    outerTarget_ = gisPaintTargetPrinter;
    paintTarget_ = gisPaintTargetCache;
    layersNeeded_ = true;
    // Tiles are painted as if the page began at 0, 0. The position of the page on the paper is
    // added again when each tile is drawn on the printer.
    pageOffset_ = TPoint{0, 0};
    // Puts the page size, resolution, zoom and centre back after a scaled draft, and the origin in
    // either case. The member initialisers read the viewer when the guard is made, so it has to be
    // made before anything is scaled.
    struct DraftGuard {
        TGIS_Viewer& v;
        int ppi;
        TGIS_Point origin;
        QSize page = v.printerPageSize_;
        double zoom = v.zoom_;
        TGIS_Point center = v.Center();
        bool scaled = false;
        ~DraftGuard()
        {
            if (scaled) {
                v.printerPageSize_ = page;
                v.fontResolution_ = ppi;
                v.zoom_ = zoom;
                v.center_ = center;
            }
            v.origin_ = origin;
        }
    } draft{*this, ppi, startOrigin};
    double f = 1;
    QRect scaled = page;
    if (ppi > 100 && PrinterModeDraft) {
        // At 600 pixels per inch f is 1/6: a page of 4800 x 6600 is painted as 800 x 1100 with a
        // sixth of the zoom, so it shows the same piece of map.
        f = 100.0 / ppi;
        // Set before the first field changes, so that a failure halfway through the scaling is
        // undone too.
        draft.scaled = true;
        printerPageSize_ = QSize(Nearest(draft.page.width() * f), Nearest(draft.page.height() * f));
        SetZoom(zoom_ * f);
        fontResolution_ = 100;
        cacheGDI_->Font.SetPixelsPerInch(100);
        scaled = QRect(0, 0, Nearest(page.width() * f), Nearest(page.height() * f));
    }
    TGIS_GDI* printer = printerContext_ ? printerContext_ : printerGDI_.get();
    PaintTiles(QRect(0, 0, scaled.width(), scaled.height()), [&](const QRect& tile) {
        // Dividing by f takes tile pixels back to printer pixels: with f at 1/6, a tile at 512
        // with a width of 512 lands 3072 from the left of the page and is 3072 wide.
        const QRect onPage(page.left() + Nearest(tile.left() / f), page.top() + Nearest(tile.top() / f),
                           Nearest(tile.width() / f), Nearest(tile.height() / f));
        QPainter* canvas = printer->GetCanvas();
        canvas->save();
        // Only the transform is reset. Unlike in PutImage, the clip of the context stays in force.
        canvas->resetTransform();
        canvas->drawImage(onPage, *cacheGDI_->Bitmap());
        canvas->restore();
    });
}

void TGIS_Viewer::PaintExportTiles(int ppi)
{
    const QRect page = GetPaintRect(true);
    // The writer dictates the tile size, and each finished tile is passed to it with its position
    // on the page. A cancelled run is kept in exportInterrupted_, from which ExportToImage takes
    // its result.
    cacheGDI_ = BitmapContext(QSize(exportWriter_->TileWidth, exportWriter_->TileHeight), ppi, Qt::white);
    outerTarget_ = gisPaintTargetExport;
    paintTarget_ = gisPaintTargetCache;
    layersNeeded_ = true;
    exportInterrupted_ = !PaintTiles(
        page, [&](const QRect& tile) { exportWriter_->WriteTile(tile.left(), tile.top(), *cacheGDI_->Bitmap()); });
}

// Runs an ordinary paint in which DrawLayers passes over layers without IncrementalPaint and
// leaves out the edit marks and the labels on top. It is refused while a paint or another long
// task is going on.
void TGIS_Viewer::IncrementalPaintNow()
{
    if (IsPainting() || IsBusy())
        return;
    incrementalPainting_ = true;
    PaintNow();
    incrementalPainting_ = false;
}

// Paints the page piece by piece into the cache bitmap, whose size is the tile size, and calls
// deliver after each piece. The caller must have created that bitmap and made it the target.
// Returns false when the user stopped the run.
bool TGIS_Viewer::PaintTiles(const QRect& page, const std::function<void(const QRect& tile)>& deliver)
{
    const QSize tile = cacheGDI_->Bitmap()->size();
    const std::vector<QRect> tiles = GisPaintTiles(page, tile.width(), tile.height());
    const TPoint baseOffset = pageOffset_;
    const int total = static_cast<int>(tiles.size());
    bool abort = false;
    BusyPrepare(this, GIS_RS_BUSY_PAINT);
    // The busy phase ends however the tiles end; a failure of its end
    // reports itself only when no other failure is on its way out.
    const ScopeExit release([&] {
        tileOffset_ = QPoint();
        pageOffset_ = baseOffset;
        BusyRelease(this);
    });
    for (int i = 0; i < total && !abort; ++i) {
        // Shifting the page by the tile's position brings that part into the bitmap. With a base
        // offset of 0 and a tile at 512, 256, the page pixel 600, 300 is drawn at 88, 44.
        tileOffset_ = tiles[i].topLeft() - page.topLeft();
        pageOffset_ = TPoint{baseOffset.X - tileOffset_.x(), baseOffset.Y - tileOffset_.y()};
        labelsArea_->Reset();
        PaintBackgroundAndLayers();
        deliver(tiles[i]);
        // The stop request is looked at only after the tile was delivered, so no half-painted tile
        // goes out; a stop at the last tile still gives false.
        BusyShake(this, i + 1, total, abort);
    }
    return !abort;
}

void TGIS_Viewer::PaintBackgroundAndLayers()
{
    TGIS_GDI* gdi = GetPaintGDI();
    const QRect rect = GetPaintRect(false);
    if (TilePicture().Empty()) {
        gdi->Brush.SetStyle(bsSolid);
        gdi->Brush.SetColor(Color());
        gdi->FillRect(rect);
    } else {
        const int w = TilePicture().Width();
        const int h = TilePicture().Height();
        // The picture stays put on the map as the view scrolls, tiles included.
        // Taken into 0 .. size − 1, so that a map left or above of the
        // window (a negative origin) leaves no untiled strip at the edge.
        const auto phase = [](double offset, int tile, int size) {
            // With a picture 64 wide and an offset of -10 the remainder is -10, which becomes 54.
            // An offset that is not finite counts as 0.
            double r = std::fmod(std::trunc(std::isfinite(offset) ? offset : 0) + tile, size);
            if (r < 0)
                r += size;
            return static_cast<int>(r);
        };
        const int px = phase(origin_.X * zoom_, tileOffset_.x(), w);
        const int py = phase(origin_.Y * zoom_, tileOffset_.y(), h);
        // The first copy starts at or before the edge of the rectangle: with its top at 0, a
        // height of 64 and py at 54, copies begin at -54, 10, 74 and so on.
        for (int y = rect.top() / h * h - py; y < rect.top() + rect.height(); y += h)
            for (int x = rect.left() / w * w - px; x < rect.left() + rect.width(); x += w)
                gdi->DrawGraphic(x, y, TilePicture());
    }
    // Only a cached screen paint leaves the uncached layers for a second round; every other
    // destination gets all layers in this one.
    paintPhase_ = CachedPaint && outerTarget_ == gisPaintTargetScreen ? TGIS_PaintPhase::CachedLayers
                                                                      : TGIS_PaintPhase::AllLayers;
    if (OnPaint)
        OnPaint(this);
    else
        DrawLayers();
}

void TGIS_Viewer::DormantStep(TGIS_LayerAbstract* layer)
{
    for (TGIS_LayerAbstract* other : layers_) {
        if (other->DormantMode == gisDormantOff)
            break;
        // The exact classes are compared, so a layer of a derived class does not count as the same
        // kind.
        if (other != layer && typeid(*other) == typeid(*layer))
            other->Dormant();
    }
    // In the aggressive mode the layer does not wait for another one of its kind to be drawn but
    // goes dormant right after its own turn.
    if (layer->DormantMode == gisDormantAggressive)
        layer->Dormant();
}

// Draws the range of layers that paintPhase_ calls for, then the selection, merges the charts and
// labels bitmaps where they are in use, and finishes with the edit marks and the labels on top.
// Each stage lies over the one before, so their order decides what covers what.
void TGIS_Viewer::DrawLayers()
{
    if (zoom_ <= 0 || IsEmpty())
        return;
    const int count = LayersCount();
    // Finds where the unbroken run of uncached layers at the top begins. With CachedPaint set to
    // yes, no, yes, no, no the result is 3: layers 0 to 2 go into the cache, the uncached layer 1
    // among them because a cached one lies above it, and layers 3 and 4 are overlays.
    int uncached = count;
    while (uncached > 0 && !layers_[uncached - 1]->CachedPaint)
        --uncached;
    int from = 0;
    int to = count;
    bool overlays = true;
    if (paintPhase_ == TGIS_PaintPhase::CachedLayers) {
        to = uncached;
        // The edit marks wait for the overlay round, so that they do not become part of the cached
        // map.
        overlays = false;
    } else if (paintPhase_ == TGIS_PaintPhase::Overlays) {
        from = uncached;
    }

    labelsPrepared_ = false;
    if ((paintTarget_ == gisPaintTargetCache || paintTarget_ == gisPaintTargetBitmap) && IsNotPrinting() &&
        outerTarget_ != gisPaintTargetExport) {
        TGIS_GDI* base = GetPaintGDI();
        if (base && base->Bitmap()) {
            const QSize size = base->Bitmap()->size();
            const int ppi = base->Font.PixelsPerInch();
            // Only a target that was drawn into since it was last cleared
            // needs clearing again; a map without charts never draws into
            // theirs.
            const std::pair<std::unique_ptr<TGIS_GDI>*, bool> targets[] = {{&labelsGDI_, labelsUsed_},
                                                                           {&chartsGDI_, chartsUsed_}};
            for (auto [gdi, used] : targets) {
                // A bitmap that fits is kept, and blackened only if it was drawn into. Another
                // size or resolution calls for a new one, which starts black.
                if (*gdi && (*gdi)->Bitmap()->size() == size && (*gdi)->Font.PixelsPerInch() == ppi) {
                    if (used)
                        (*gdi)->Bitmap()->fill(Qt::black);
                } else {
                    *gdi = BitmapContext(size, ppi, Qt::black);
                }
            }
            // From here on a lowered flag means that its bitmap is entirely black;
            // SetLabelsPaintTarget and SetChartsPaintTarget raise the flags again.
            labelsUsed_ = chartsUsed_ = false;
            labelsPrepared_ = true;
        }
    }

    bool interrupted = false;
    {
        // The selection is drawn over whatever the layers drew, also when
        // one of them failed.
        const ScopeExit selection([this] { DrawSelection(); });
        for (int i = from; i < to; ++i) {
            TGIS_LayerAbstract* layer = layers_[i];
            if (!IsLayerVisibleForPaint(layer)) {
                // A layer out of view goes dormant at once, unless its mode is off.
                if (layer->DormantMode != gisDormantOff)
                    layer->Dormant();
            } else if (!incrementalPainting_ || layer->IncrementalPaint) {
                // Noted before a blend can redirect it, so that the failure path can return to it
                // even if the layer changed the target several times.
                const TGIS_PaintTarget target = paintTarget_;
                // The layer that failed is not drawn again until it is
                // switched on; what it raised goes on as it was.
                const ScopeFail disable([&] {
                    layer->Active = false;
                    // A blend left open by the failure is abandoned without being mixed in, so the
                    // half-drawn layer does not reach the map.
                    if (blendTarget_ != gisPaintTargetNone) {
                        blendTarget_ = gisPaintTargetNone;
                        if (blendGDI_)
                            blendGDI_->FreeSelectionRegions();
                    }
                    paintTarget_ = target;
                });
                const int token = BeginLayerBlend(layer->Transparency(), layer->Addition());
                layer->Paint();
                // Charts and labels that do not go on top are painted while the layer's blend is
                // still open.
                if (!layer->LabelsOnTop) {
                    layer->PaintCharts();
                    layer->PaintLabels();
                }
                EndLayerBlend(token);
                DormantStep(layer);
            }
            // The user can stop between layers, never inside one. Leaving the loop this way still
            // draws the selection and merges the bitmaps, so what is finished can be shown, but
            // the edit marks are left out.
            if (HourglassShake()) {
                interrupted = true;
                break;
            }
        }
    }

    if (labelsPrepared_) {
        TGIS_GDI* base = GetPaintGDI();
        const QRect area = GetPaintRect(false);
        {
            const GdiLock lock(*base);
            // Charts are copied before labels, so a label wins where both drew. Black pixels count
            // as untouched and let the map show through.
            if (chartsUsed_)
                CopyNonBlack(*base->Bitmap(), *chartsGDI_->Bitmap(), area);
            if (labelsUsed_)
                CopyNonBlack(*base->Bitmap(), *labelsGDI_->Bitmap(), area);
        }
        if (paintPhase_ != TGIS_PaintPhase::Overlays)
            return;
    }
    if (incrementalPainting_ || interrupted)
        return;
    if (overlays)
        editor_->DrawMarks();
    if (labelsPrepared_)
        return;

    // All charts are painted in the first pass and all labels in the second, so the chart of an
    // upper layer cannot cover the label of a lower one.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = from; i < to; ++i) {
            TGIS_LayerAbstract* layer = layers_[i];
            if (!layer->LabelsOnTop || !IsLayerVisibleForPaint(layer))
                continue;
            {
                const ScopeFail disable([layer] { layer->Active = false; });
                if (pass == 0) {
                    layer->PaintCharts();
                } else {
                    layer->PaintLabels();
                    // Waits for the second pass, because the layer is still needed for its labels
                    // after its charts.
                    DormantStep(layer);
                }
            }
            if (HourglassShake())
                return;
        }
    }
}

// Paints the regions that the layers collected on the context, then frees them so that the next
// paint starts without a selection. Without a region it does nothing.
void TGIS_Viewer::DrawSelection()
{
    TGIS_GDI* gdi = GetPaintGDI();
    if (!gdi || !gdi->SelectionRegion)
        return;
    const int token = BeginLayerBlend(SelectionTransparency(), 0);
    // Beginning a blend may have changed the target and moved the regions with it, so the context
    // is asked for again.
    gdi = GetPaintGDI();
    QRect clip;
    // The clip is read before the region replaces it and is intersected again below; otherwise the
    // selection could spill over the area being painted.
    gdi->GetClipRect(clip);
    TGIS_Region region = gdi->SelectionRegion;
    // Where the inner region lies within the outer one, the exclusive combination takes it out and
    // leaves only the rim.
    if (gdi->SelectionInnerRegion)
        TGIS_GDI::CombineRegion(region, region, gdi->SelectionInnerRegion, RGN_XOR);
    gdi->SelectClipRegion(region);
    gdi->IntersectClipRect(clip.left(), clip.top(), clip.left() + clip.width(), clip.top() + clip.height());
    // White is not used as a fill but stands for the pattern, which also serves when cached
    // painting is off.
    if (SelectionColor != 0xFFFFFF && CachedPaint) {
        gdi->Brush.SetStyle(bsSolid);
        // The blend bitmap starts out pure black, so a black selection is drawn as 0x010101 to
        // remain distinct from it.
        gdi->Brush.SetColor(SelectionColor == 0 ? 0x010101 : SelectionColor);
        gdi->FillRect(clip);
    } else if (SelectionPattern().Width() >= 2 && SelectionPattern().Height() >= 2) {
        const int w = SelectionPattern().Width();
        const int h = SelectionPattern().Height();
        const TGIS_Extent visible = GetVisibleExtent();
        const TGIS_Point corner = MapToScreenF(GisPoint(visible.XMin, visible.YMax));
        // Ties the pattern to the corner of the visible extent, so that it runs on from tile to
        // tile: a corner at -130 with a width of 32 gives -2, and the next copy starts at 30.
        const int px = static_cast<int>(corner.X - std::trunc(corner.X / w) * w);
        const int py = Nearest(corner.Y - std::trunc(corner.Y / h) * h);
        const int width = GetPageWidth();
        const int height = GetPageHeight();
        for (int y = py; y <= height; y += h)
            for (int x = px; x <= width; x += w)
                gdi->DrawGraphic(x, y, SelectionPattern());
    }
    // The clip is lifted first, then the blend ends and hands the regions back to the base, and
    // only then can they be freed there.
    gdi->SelectClipRegion(std::nullopt);
    EndLayerBlend(token);
    GetPaintGDI()->FreeSelectionRegions();
}

// ---- Printing -------------------------------------------------------------------

void TGIS_Viewer::DrawOnContext(TGIS_GDI& gdi, int pixelsPerInch, const QRect& rect, const TGIS_Extent& extent,
                                double& scale)
{
    // Nothing changed here is put back apart from the clip, so callers have to hold a saved paint
    // state around this call.
    printerContext_ = &gdi;
    paintTarget_ = gisPaintTargetPrinter;
    fontResolution_ = pixelsPerInch;
    gdi.Font.SetPixelsPerInch(pixelsPerInch);
    printerPageSize_ = rect.size();
    SetVisibleExtent(extent);
    // The scale works both ways: a value above 1e-10 is imposed on the fitted extent, while 0
    // keeps the fit. Either way the caller gets back the scale in use.
    if (scale > 1e-10)
        SetScale(scale);
    scale = GetScale();
    labelsArea_->Reset();
    // Moves the map to the place of the rectangle on the device; the clip below keeps layers from
    // drawing outside it.
    pageOffset_ = TPoint{rect.left(), rect.top()};
    gdi.IntersectClipRect(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
    const ScopeExit unclip([&gdi] { gdi.SelectClipRegion(std::nullopt); });
    PaintNow();
}

void TGIS_Viewer::DrawOnDC(QPaintDevice* device, int pixelsPerInch, const QRect& rect, const TGIS_Extent& extent,
                           double& scale)
{
    if (!device)
        return;
    auto state = SavePaintState();
    const ScopeExit restore([&] {
        // The context made for this call is destroyed first, which ends drawing on the device
        // before the saved context returns.
        printerGDI_.reset();
        RestorePaintState(state);
    });
    printerGDI_ = std::make_unique<TGIS_GDI>(device, pixelsPerInch);
    DrawOnContext(*printerGDI_, pixelsPerInch, rect, extent, scale);
}

void TGIS_Viewer::DrawOnPrinter(TGIS_Printer& printer, const QRect& rect, const TGIS_Extent& extent, double& scale)
{
    TGIS_GDI* gdi = printer.GetGDI();
    if (!gdi)
        return;
    auto state = SavePaintState();
    // Inside Print this is a second, nested snapshot: after each map the viewer returns to the
    // fields Print had set up for the page.
    const ScopeExit restore([&] { RestorePaintState(state); });
    DrawOnContext(*gdi, printer.PixelsPerInch(), rect, extent, scale);
}

// Lays out one page with title and subtitle at the top, the footer at the bottom and the map in
// what remains. An empty text has height 0 and leaves its room to the map.
void TGIS_Viewer::PrintPageBands(TGIS_Printer& printer, const TGIS_Extent& visible)
{
    TGIS_GDI& gdi = *printer.GetGDI();
    const int ppi = printer.PixelsPerInch();
    const int width = printer.GetPageWidth();
    const int height = printer.GetPageHeight();
    struct Band {
        const std::string* Text;
        const TGIS_Font* Font;
        int Height = 0;
    };
    Band bands[3] = {
        {&PrintTitle, &PrintTitleFont()}, {&PrintSubtitle, &PrintSubtitleFont()}, {&PrintFooter, &PrintFooterFont()}};
    gdi.SetBkMode(TRANSPARENT);
    gdi.SetTextAlign(TA_LEFT | TA_TOP);
    const auto useFont = [&](const Band& band) {
        gdi.Font = *band.Font;
        // Copying the font also brings its own resolution along, so the printer's has to be set
        // again before measuring or drawing.
        gdi.Font.SetPixelsPerInch(ppi);
    };
    for (Band& band : bands) {
        if (band.Text->empty())
            continue;
        useFont(band);
        // A tenth is added as spacing: text 40 pixels high gets a band of 44 and is drawn 2 pixels
        // below its top.
        band.Height = gdi.TextHeight(*band.Text) * 110 / 100;
    }
    const int tops[3] = {0, bands[0].Height, height - bands[2].Height};
    for (int i = 0; i < 3; ++i) {
        if (bands[i].Text->empty())
            continue;
        useFont(bands[i]);
        const int textWidth = gdi.TextWidth(*bands[i].Text);
        const int textHeight = gdi.TextHeight(*bands[i].Text);
        gdi.TextOut((width - textWidth) / 2, tops[i] + (bands[i].Height - textHeight) / 2, *bands[i].Text);
    }
    // On a page 3000 high with bands of 44, 30 and 22 the map starts at 74 and is 2904 high.
    const QRect map(0, bands[0].Height + bands[1].Height, width,
                    height - bands[0].Height - bands[1].Height - bands[2].Height);
    double scale = 0;
    DrawOnPrinter(printer, map, visible, scale);
}

void TGIS_Viewer::Print(TGIS_Printer* printer)
{
    if (IsPainting())
        return;
    // The document name is the title followed by the subtitle in brackets. Only when both are
    // empty does the application's display name step in, and after it the name of its executable.
    std::string title = PrintTitle;
    if (!PrintSubtitle.empty())
        title += " [" + PrintSubtitle + "]";
    if (title.empty() && QCoreApplication::instance())
        title = QGuiApplication::applicationDisplayName().toStdString();
    if (title.empty() && QCoreApplication::instance())
        title = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();

    // Holds the system printer made when the caller passes none. It is declared before the
    // finishing guard, which still uses the printer and is destroyed earlier.
    std::unique_ptr<TGIS_Printer> own;
    if (!printer) {
        own = GisCreateSystemPrinter(title);
        printer = own.get();
    }
    if (OnBeforePrint)
        OnBeforePrint(this, printer);
    printer->SetTitle(title);
    printerPageSize_ = QSize(printer->GetPageWidth(), printer->GetPageHeight());
    const int pageNumber = printer->GetPageNumber();

    bool begun = false;
    const bool forceBitmap = PrinterModeForceBitmap;
    std::unique_ptr<T_paintState> state;
    // Closes the document unless it was aborted, then restores the viewer, and calls OnAfterPrint
    // last. That event also comes when the map is empty and no document was begun.
    const ScopeExit finish([&] {
        if (begun) {
            if (!printer->GetAborted())
                printer->EndDoc();
            RestorePaintState(state);
        }
        PrinterModeForceBitmap = forceBitmap;
        if (OnAfterPrint)
            OnAfterPrint(this, printer);
    });
    if (!GisIsEmptyExtent(extent_)) {
        const TGIS_Extent visible = GetVisibleExtent();
        state = SavePaintState();
        if (printer->ForceBitmap)
            PrinterModeForceBitmap = true;
        printer->BeginDoc();
        begun = true;
        if (printer->GetPrinting()) {
            printer->SetPageNumber(pageNumber);
            printerContext_ = printer->GetGDI();
            paintTarget_ = gisPaintTargetPrinter;
            printerContext_->Brush.SetColor(0xFFFFFF);
            printerContext_->Brush.SetStyle(bsSolid);
            printerContext_->PrepareSolidPen(0x010101, 1, true);
            if (OnPrintPage) {
                for (;;) {
                    // A handler that leaves this alone prints a single page; it has to clear the
                    // flag to be called for another one.
                    bool last = true;
                    OnPrintPage(this, printer, last);
                    if (printer->IsPreview) {
                        if (last)
                            printer->SetPageNumber(9999);
                        break;
                    }
                    if (last || printer->GetAborted())
                        break;
                    // Asked for only when another page follows, so the document does not end with
                    // a blank sheet.
                    printer->NewPage();
                }
            } else {
                PrintPageBands(*printer, visible);
                printer->SetPageNumber(9999);
            }
        }
    }
}

// ---- Bitmaps, metafiles, clipboard ------------------------------------------------

namespace {

// A zero side follows the other in the extent's proportions.
QSize SizeFor(const TGIS_Extent& e, int width, int height, int pageHeight)
{
    // With both sides open the page height is the starting point: an extent twice as wide as high
    // and a page height of 300 give 600 x 300.
    if (width == 0 && height == 0)
        height = pageHeight;
    GisExportImageSize(e, width, height);
    return QSize(width, height);
}

} // namespace

void TGIS_Viewer::PaintToBitmap(TGIS_Bitmap* bitmap)
{
    if (!bitmap)
        return;
    const TGIS_Extent e = GetVisibleExtent();
    const QSize size = SizeFor(e, bitmap->Width(), bitmap->Height(), GetPageHeight());
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // A bitmap of the right size and format is painted in place; otherwise it gets a new white
    // image before a context is made for it.
    if (bitmap->Raw().size() != size || bitmap->Raw().format() != QImage::Format_RGB32) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        bitmap->Assign(image);
    }
    double scale = 0;
    DrawOnDC(&bitmap->Raw(), PixelsPerInch, QRect(QPoint(0, 0), size), e, scale);
}

void TGIS_Viewer::PaintToMetafile(TGIS_Metafile* metafile)
{
    if (!metafile)
        return;
    const TGIS_Extent e = GetVisibleExtent();
    const QSize size = SizeFor(e, metafile->Width(), metafile->Height(), GetPageHeight());
    if (size.width() <= 0 || size.height() <= 0)
        return;
    metafile->SetWidth(size.width());
    metafile->SetHeight(size.height());
    auto state = SavePaintState();
    const ScopeExit restore([&] { RestorePaintState(state); });
    {
        // The context has to be gone before the recording is closed, and both must happen before
        // the outer guard restores the viewer. The inner block ensures this order, also after a
        // failure.
        const ScopeExit close([&] {
            printerGDI_.reset();
            metafile->CloseCanvas();
        });
        // The context only forwards to the metafile's recording canvas.
        printerGDI_ = std::make_unique<TGIS_GDI>(static_cast<QImage*>(nullptr), PixelsPerInch);
        printerGDI_->SetMetafile(metafile);
        double scale = 0;
        DrawOnContext(*printerGDI_, PixelsPerInch, QRect(QPoint(0, 0), size), e, scale);
    }
}

void TGIS_Viewer::CopyToClipboard()
{
    TGIS_Metafile metafile;
    PaintToMetafile(&metafile);
    metafile.SaveToClipboardFormat();
}

// ---- Export ------------------------------------------------------------------------

bool TGIS_Viewer::ExportToImage(const std::string& path, const TGIS_Extent& extent, int width, int height,
                                int compression, int subFormat, int pixelsPerInch)
{
    GisAssert(GetPageWidth() > 0, "Page width must be > 0");
    GisAssert(GetPageHeight() > 0, "Page height must be > 0");
    GisAssert(compression >= 0, "_compression must be >= 0");
    // A running paint or an empty extent is answered with false and not with an exception, and no
    // file is created.
    if (IsPainting() || GisIsEmptyExtent(extent))
        return false;

    // Everything that can be refused is refused before a file is touched.
    GisExportImageSize(extent, width, height);
    std::unique_ptr<TGIS_FilePixel> writer = GisCreateImageWriter(path);
    GisValidateExport(extent, width, height, GisWriterHoldsImage(*writer));
    TGIS_Extent fitted;
    GisExportFitExtent(extent, width, height, fitted);

    labelsArea_->Reset();
    auto state = SavePaintState();
    bool complete = false;
    bool busy = false;
    const ScopeExit restore([&] {
        // The flag is still set only if something threw between the start of the busy phase and
        // its regular end, so the phase is ended exactly once.
        if (busy)
            BusyRelease(this);
        // The writer goes before the state is restored, and restoring then replaces the
        // exportWriter_ pointer that referred to it.
        writer.reset();
        RestorePaintState(state);
    });
    writer->Create(path, fitted, width, height, compression, subFormat, pixelsPerInch);
    BusyPrepare(this, GisFormatMessage(GIS_RS_BUSY_EXPORT, std::filesystem::path(path).filename().string(), 0));
    busy = true;
    paintTarget_ = gisPaintTargetExport;
    // Target, writer and size are set before the extent, which is fitted to the page they
    // describe. PaintNow needs the first two to choose the route by tiles.
    exportWriter_ = writer.get();
    exportSize_ = QSize(width, height);
    fontResolution_ = std::max(10, pixelsPerInch);
    // The extent changes under the lock and the repaint it may ask for is dropped, so the window
    // does not show the exported view.
    Lock();
    SetVisibleExtent(fitted);
    DropPendingInvalidation();
    Unlock();
    exportInterrupted_ = false;
    PaintNow();
    {
        // Finishing the file counts as painting, like the tiles before it.
        PaintCounter counter(paintCount_);
        writer->Finish();
    }
    // A cancelled export is still finished and closed like any other; only this result tells the
    // caller that tiles are missing.
    complete = !exportInterrupted_;
    // Lowered before the release, so that a failure inside it does not make the guard release a
    // second time.
    busy = false;
    BusyRelease(this);
    // Closing completes the file; its failure must reach the caller.
    writer->Close();
    writer.reset();
    return complete;
}
