/*
 * Keeps a stack of layers and the view onto them: their joint extent, the zoom in pixels per map
 * unit, and an origin counted from the extent's upper left corner, with Y growing downwards.
 * Conversions between map and screen combine these three and need a positive zoom and a non-empty
 * extent. The zoom and centre methods therefore end by correcting the origin, and RecalcExtent
 * does so after the layers change. Repaint requests go to the window, or are gathered while the
 * viewer is locked and sent by the last Unlock. Busy calls nest and must come in Prepare and
 * Release pairs.
 */
#include "viewer/viewer.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <numbers>

#include "kernel/bitmap.h"
#include "kernel/gis_codepage.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/gis_paths.h"
#include "kernel/gis_storage.h"
#include "kernel/odbc/password_list.h"
#include "platform/errors.h"
#include "platform/scope_guard.h"
#include "platform/text.h"
#include "projections/projection_abstract.h"
#include "projections/projection_list.h"
#include "vector/layer_vector.h"
#include "viewer/editor.h"

namespace {

constexpr double MaxZoom = 1e10;

// Round half to even into the device's integer range.
std::int32_t NearestPixel(double v)
{
    // NaN would pass both range tests below, and converting it to an integer is undefined, so it
    // is turned into 0 first.
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (r >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// Keeps a widened rectangle's arithmetic inside int.
int InvalidationCoordinate(std::int32_t v)
{
    // The limit is a quarter of the int range: even a rectangle from -limit to limit, widened by a
    // few pixels, has a width that fits in int.
    constexpr std::int32_t limit = 1 << 29;
    return std::clamp(v, -limit, limit);
}

std::unique_ptr<TGIS_Font> MakeFont(const char* name, int points, TFontStyles style)
{
    auto font = std::make_unique<TGIS_Font>();
    font->SetName(name);
    font->SetSize(points);
    font->SetStyle(style);
    return font;
}

// The hatch selected shapes are painted with when no selection colour is
// set: a diagonal line on black, which blending treats as transparent.
TGIS_Bitmap SelectedFillPattern()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int i = 0; i < 8; ++i)
        image.setPixel(i, 7 - i, qRgb(0, 0, 255));
    TGIS_Bitmap pattern(image);
    pattern.SetTransparent(true);
    return pattern;
}

// A name for a layer that has none: its file's name, the name a storage
// descriptor gives it, or the default.
std::string DefaultLayerName(const std::string& path)
{
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing, so descriptors that are no file paths simply go on to the next source of a name.
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec))
        return GisNameFromPath(path);
    TGIS_StorageLines lines;
    GisStorageType(path, &lines);
    const std::string stored = Trim(GisStorageValue(lines, "Layer"));
    if (!stored.empty())
        return stored;
    const std::string fromPath = GisNameFromPath(path);
    // A name equal to the whole path is not accepted, and the default name is used instead.
    if (!fromPath.empty() && fromPath != path)
        return fromPath;
    return GIS_RS_GENERAL_DEFAULT_LAYERNAME;
}

} // namespace

TGIS_Viewer::TGIS_Viewer()
    : tilePicture_(std::make_unique<TGIS_Bitmap>()),
      selectionPattern_(std::make_unique<TGIS_Bitmap>(SelectedFillPattern())),
      printTitleFont_(MakeFont("Arial", 18, fsBold)), printSubtitleFont_(MakeFont("Arial", 14, fsBold)),
      printFooterFont_(MakeFont("Arial", 10, 0)), labelsArea_(std::make_unique<TGIS_LabelsArea>(this)),
      editor_(std::make_unique<TGIS_Editor>(this))
{
    charset_ = GisCharsetFromCodePage(outCodePage_);
}

TGIS_Viewer::~TGIS_Viewer()
{
    // Set first, because SetColor and Close test it to keep from invalidating a window while the
    // viewer goes away.
    destroying_ = true;
    // The list is emptied before anyone is told, so a subscriber that unsubscribes in its handler
    // changes an empty list and not the one being walked.
    const std::vector<TGIS_Subscriber*> subscribers = std::move(subscribers_);
    subscribers_.clear();
    for (TGIS_Subscriber* s : subscribers)
        s->SubscribedDestroy();
    try {
        Close();
    } catch (...) {
        // A layer event that fails cannot stop the viewer from going away.
    }
    // Close stops early when a handler throws, which can leave layers in the list. These and the
    // owned ones lose their link to the viewer before the owned ones are freed.
    ClearLayers();
    for (auto& owned : ownedLayers_)
        owned->Viewer = nullptr;
    ownedLayers_.clear();
}

// ---- Properties -------------------------------------------------------------

void TGIS_Viewer::SetBigExtentMargin(int value) { bigExtentMargin_ = std::clamp(value, -50, 50); }

bool TGIS_Viewer::RestrictedDrag() const
{
    // The two targets can differ, as in the cache paint for the screen that HourglassShake tests,
    // so printing is recognised by either of them.
    return restrictedDrag_ && paintTarget_ != gisPaintTargetPrinter && outerTarget_ != gisPaintTargetPrinter;
}

bool TGIS_Viewer::IsNotPrinting()
{
    return paintTarget_ != gisPaintTargetPrinter && outerTarget_ != gisPaintTargetPrinter;
}

// Incremental painting implies full painting. This setter and SetFullPaint keep that rule from
// both sides: turning the first on turns the second on, and turning the second off turns the first
// off.
void TGIS_Viewer::SetIncrementalPaint(bool value)
{
    incrementalPaint_ = value;
    if (value)
        fullPaint_ = true;
}

void TGIS_Viewer::SetFullPaint(bool value)
{
    fullPaint_ = value;
    if (!value)
        incrementalPaint_ = false;
}

void TGIS_Viewer::SetColor(TColor value)
{
    if (destroying_)
        return;
    const bool changed = value != color_;
    color_ = value;
    if (changed)
        Invalidate();
}

void TGIS_Viewer::SetTilePicture(const TGIS_Bitmap& picture) { tilePicture_->Assign(picture); }

void TGIS_Viewer::SetSelectionPattern(const TGIS_Bitmap& pattern) { selectionPattern_->Assign(pattern); }

void TGIS_Viewer::SetSelectionTransparency(int value) { selectionTransparency_ = std::clamp(value, 0, 100); }

void TGIS_Viewer::SetOutCodePage(int value)
{
    outCodePage_ = value;
    charset_ = GisCharsetFromCodePage(value);
}

void TGIS_Viewer::SetPrinterTileSize(int value) { printerTileSize_ = std::clamp(value, 128, 8192); }

void TGIS_Viewer::SetPrintTitleFont(const TGIS_Font& font) { *printTitleFont_ = font; }

void TGIS_Viewer::SetPrintSubtitleFont(const TGIS_Font& font) { *printSubtitleFont_ = font; }

void TGIS_Viewer::SetPrintFooterFont(const TGIS_Font& font) { *printFooterFont_ = font; }

void TGIS_Viewer::SetEditor(const TGIS_Editor& editor) { editor_->Assign(editor); }

void TGIS_Viewer::SetClientSize(int width, int height)
{
    clientWidth_ = std::max(0, width);
    clientHeight_ = std::max(0, height);
}

// ---- Layer stack ------------------------------------------------------------

void TGIS_Viewer::AddLayer(TGIS_LayerAbstract* layer) { AddLayerLinked(layer); }

void TGIS_Viewer::AddLayer(std::unique_ptr<TGIS_LayerAbstract> layer)
{
    // Room is made before linking, so the push_back below cannot fail for lack of memory. A
    // failure there would free the layer while layers_ still pointed to it.
    ownedLayers_.reserve(ownedLayers_.size() + 1);
    AddLayerLinked(layer.get());
    ownedLayers_.push_back(std::move(layer));
}

void TGIS_Viewer::AddLayerLinked(TGIS_LayerAbstract* layer)
{
    GisAssert(layer != nullptr);
    TGIS_ViewerLink* previous = layer->Viewer;
    // The link is set before naming and opening, so the OnLayerAdd handler and Open already find
    // the layer tied to this viewer.
    layer->Viewer = this;
    bool appended = false;
    // Runs only when an exception leaves the method: the layer gets its former viewer back and
    // leaves the list if it had entered it. A name or caption given meanwhile stays.
    const ScopeFail undo([&] {
        if (appended)
            std::erase(layers_, layer);
        layer->Viewer = previous;
    });
    if (layer->Name().empty()) {
        const std::string base = DefaultLayerName(layer->Path);
        std::string candidate = base;
        // The plain name is tried first and then numbered ones: with "roads" and "roads [1]"
        // taken, the layer becomes "roads [2]".
        for (int n = 1; FindLayer(candidate); ++n)
            candidate = base + " [" + std::to_string(n) + "]";
        layer->SetName(candidate);
    }
    if (OnLayerAdd)
        OnLayerAdd(this, layer);
    if (!layer->IsOpened)
        layer->Open();
    if (layer->Caption.empty())
        layer->Caption = layer->Name();
    // Tested this late because the handler above may rename the layer or add others. The layer is
    // not in the list yet, so any match is a conflict; adding a layer a second time is refused
    // here by its own name.
    if (FindLayer(layer->Name()))
        throw EGIS_Exception(GIS_RS_ERR_LAYEREXIST, layer->Name(), 0);
    layers_.push_back(layer);
    // From here on a failure, for instance in RecalcExtent, must also take the layer out of the
    // list again.
    appended = true;
    RecalcExtent();
    if (auto* vector = dynamic_cast<TGIS_LayerVector*>(layer))
        vector->SetUseRTree(vector->IsRTreeUsed());
}

TGIS_LayerAbstract* TGIS_Viewer::FindLayer(const std::string& name) const
{
    for (TGIS_LayerAbstract* layer : layers_)
        if (Utf8SameText(layer->Name(), name))
            return layer;
    return nullptr;
}

void TGIS_Viewer::DeleteLayer(const std::string& name)
{
    // The name must be identical here, whereas FindLayer compares with Utf8SameText.
    const auto it =
        std::find_if(layers_.begin(), layers_.end(), [&](const TGIS_LayerAbstract* l) { return l->Name() == name; });
    if (it == layers_.end())
        throw EGIS_Exception(GIS_RS_ERR_LAYERNOEXIST, name, 0);
    TGIS_LayerAbstract* layer = *it;
    if (OnLayerDelete)
        OnLayerDelete(this, layer);
    FreeOrUnlink(layer);
}

void TGIS_Viewer::MoveLayer(int from, int to)
{
    const int count = LayersCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        throw std::out_of_range("TGIS_Viewer::MoveLayer");
    TGIS_LayerAbstract* layer = layers_[from];
    layers_.erase(layers_.begin() + from);
    // The target index counts in the list without the moved layer, which makes it the layer's
    // final position: moving 0 to 2 in A, B, C gives B, C, A. The last index inserts at the end.
    layers_.insert(layers_.begin() + to, layer);
}

void TGIS_Viewer::ClearLayers()
{
    // Layers are only unlinked: no events are raised, and owned layers stay alive in ownedLayers_.
    for (TGIS_LayerAbstract* layer : layers_)
        layer->Viewer = nullptr;
    layers_.clear();
}

void TGIS_Viewer::RemoveLayer(TGIS_LayerAbstract* layer)
{
    // Unlike UnlinkLayer, this does not write to the layer, whose Viewer link stays as it is.
    editor_->ForgetLayer(layer, false);
    std::erase(layers_, layer);
}

void TGIS_Viewer::UnlinkLayer(TGIS_LayerAbstract* layer)
{
    std::erase(layers_, layer);
    layer->Viewer = nullptr;
}

void TGIS_Viewer::FreeOrUnlink(TGIS_LayerAbstract* layer)
{
    // A layer event handler may have freed the layer already; then it left
    // the list by itself and the pointer must not be followed.
    if (std::find(layers_.begin(), layers_.end(), layer) == layers_.end())
        return;
    // The editor lets go while the layer is still alive and linked. An owned layer is freed by the
    // erase at the end, so callers must not use the pointer after this method; a layer of the
    // application is only unlinked.
    editor_->ForgetLayer(layer, true);
    UnlinkLayer(layer);
    const auto owned = std::find_if(ownedLayers_.begin(), ownedLayers_.end(),
                                    [&](const std::unique_ptr<TGIS_LayerAbstract>& p) { return p.get() == layer; });
    if (owned != ownedLayers_.end())
        ownedLayers_.erase(owned);
}

void TGIS_Viewer::Close()
{
    // The layers close even when the repair at the end of an edit fails;
    // its error comes after them.
    std::exception_ptr editFailure;
    try {
        editor_->EndEdit();
    } catch (const std::exception&) {
        editFailure = std::current_exception();
    }
    if (!layers_.empty())
        GisPasswordList().Clear();
    // The list is read anew in each round, because a handler may remove layers itself. A handler
    // that throws ends the loop and leaves the remaining layers in place.
    while (!layers_.empty()) {
        TGIS_LayerAbstract* layer = layers_.back();
        if (OnLayerDelete)
            OnLayerDelete(this, layer);
        FreeOrUnlink(layer);
    }
    zoom_ = InitialZoom;
    if (!destroying_)
        Invalidate();
    if (editFailure)
        std::rethrow_exception(editFailure);
}

// ---- Extent, zoom and view --------------------------------------------------

bool TGIS_Viewer::IsEmpty() const { return layers_.empty() || GisIsEmptyExtent(extent_); }

void TGIS_Viewer::SetRestrictedExtent(const TGIS_Extent& extent)
{
    // One pixel covers 1 / zoom_ map units, so the limit is widened by a pixel on each side at the
    // zoom in force now. At zoom 2 that is 0.5 units.
    const double d = 1 / zoom_;
    restrictedExtent_ = GisExtent(extent.XMin - d, extent.YMin - d, extent.XMax + d, extent.YMax + d);
    RecalcExtent();
}

void TGIS_Viewer::SetZoom(double value)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(value > 0))
        throw EGIS_Exception(6, "SetZoom", 0);
    value = std::min(value, MaxZoom);
    if (layers_.empty()) {
        zoom_ = value;
        return;
    }
    if (RestrictedDrag()) {
        const double full = GetFullExtentZoom();
        // With restricted dragging the map may not get smaller than its full view, apart from a
        // tolerance of one percent. With a full zoom of 2, a request for 1.99 is kept, while 1.9
        // is raised to 2.
        if (full > value * 1.01)
            value = full;
    }
    // The old origin belongs to the old zoom. It is cleared, and ApplyCenter works out a new one
    // from center_, so the centre survives the change of zoom.
    origin_ = TGIS_Point{};
    zoom_ = value;
    labelsArea_->Reset();
    ApplyCenter();
}

void TGIS_Viewer::RestoreView(const TGIS_ViewerView& view, bool withOrigin)
{
    // A view without a positive zoom, NaN included, is ignored as a whole.
    if (!(view.Zoom > 0))
        return;
    zoom_ = std::min(view.Zoom, MaxZoom);
    center_ = view.Center;
    if (layers_.empty())
        return;
    labelsArea_->Reset();
    if (!withOrigin) {
        origin_ = TGIS_Point{};
        ApplyCenter();
        return;
    }
    origin_ = view.Origin;
    if (!GisIsEmptyExtent(extent_)) {
        // Applying the centre the view shows moves nothing, and a window
        // takes the view as its own again (the one a resize keeps) rather
        // than the last one applied; the centre stays as it was kept.
        center_ = ScreenToMapF(GisPoint(GetPageWidth() / 2.0, GetPageHeight() / 2.0));
        ApplyCenter();
        center_ = view.Center;
    }
    // ApplyCenter returns without a repaint when nothing moves, so the repaint is requested here
    // in any case.
    Update();
}

// Pixels per map unit become twips per map unit: zoom 2 at 96 pixels per inch gives 30.
double TGIS_Viewer::GetZoomInTwips() const { return zoom_ / CurrentPixelsPerInch() * 1440; }

void TGIS_Viewer::SetZoomInTwips(double value) { SetZoom(value * CurrentPixelsPerInch() / 1440); }

void TGIS_Viewer::SetCenter(const TGIS_Point& point)
{
    center_ = point;
    ApplyCenter();
}

void TGIS_Viewer::ApplyCenter()
{
    if (!(zoom_ > 0) || GisIsEmptyExtent(extent_))
        return;
    const TGIS_Point m = ScreenToMapF(GisPoint(GetPageWidth() / 2.0, GetPageHeight() / 2.0));
    const double dx = center_.X - m.X;
    // The origin's Y grows downwards and the map's Y upwards, hence the sign. With restricted
    // dragging the shift may be cut short, and then the view is not centred on center_.
    const double dy = -(center_.Y - m.Y);
    if (dx == 0 && dy == 0)
        return;
    MoveOriginBy(dx, dy);
    Update();
}

void TGIS_Viewer::Update()
{
    labelsArea_->Reset();
    InvalidateExtent(GetVisibleExtent(), true);
    RepaintNow();
}

void TGIS_Viewer::RecalcExtent()
{
    const bool hadExtent = !GisIsEmptyExtent(extent_);
    // Notes the map point under pixel (0, 0). The origin is relative to the extent's corner, so a
    // new extent alone would make the picture jump.
    const TGIS_Point remembered = hadExtent ? ScreenToMapF(GisPoint(0, 0)) : GisPoint(0, 0);
    const TGIS_Extent old = extent_;

    TGIS_Extent e = GisEmptyExtent(), all = GisEmptyExtent();
    for (TGIS_LayerAbstract* layer : layers_) {
        layer->RecalcProjectedExtent();
        if (GisIsEmptyExtent(layer->ProjectedExtent))
            continue;
        all = GisExtentUnion(all, layer->ProjectedExtent);
        if (CountsInExtent(*layer))
            e = GisExtentUnion(e, layer->ProjectedExtent);
    }
    // Layers that CountsInExtent leaves out still define the extent when no counted layer has one.
    if (GisIsEmptyExtent(e))
        e = all;
    if (!GisIsEmptyExtent(e))
        e = GisExtentIntersection(e, restrictedExtent_);

    if (!GisIsSameExtent(old, e)) {
        extent_ = e;
        if (!hadExtent)
            origin_ = GisPoint(e.XMin, -e.YMax);
        else
            origin_ = GisPoint(origin_.X + (e.XMin - old.XMin), origin_.Y + (old.YMax - e.YMax));
        if (OnExtentChange)
            OnExtentChange(this);
    }
    if (!GisIsEmptyExtent(extent_)) {
        // Moves the origin so that pixel (0, 0) shows the remembered point again. For a first
        // extent with XMin 10 and YMax 40 and no page offset, the origin is (10, -40) and the
        // pixel shows (20, 80); SetOrigin(-10, 40) then brings the map point (0, 0) there.
        const TGIS_Point current = ScreenToMapF(GisPoint(0, 0));
        SetOrigin(origin_.X + remembered.X - current.X, origin_.Y + current.Y - remembered.Y);
    }
}

bool TGIS_Viewer::CountsInExtent(const TGIS_LayerAbstract& /*layer*/) const { return true; }

void TGIS_Viewer::FullExtent()
{
    if (layers_.empty())
        return;
    origin_ = TGIS_Point{};
    center_ = GisExtentCenter(extent_);
    SetZoom(GetFullExtentZoom());
}

double TGIS_Viewer::GetFullExtentZoom()
{
    if (GisIsEmptyExtent(extent_))
        return 1;
    double w = std::fabs(extent_.XMax - extent_.XMin);
    double h = std::fabs(extent_.YMax - extent_.YMin);
    double pw = GetPageWidth();
    double ph = GetPageHeight();
    const int m = bigExtentMargin_;
    // A positive margin enlarges the map and a negative one shrinks the page. For an extent of 200
    // by 100 on a page of 800 by 600, margin 0 gives min(4, 6) = 4, margin 25 gives 800 / 250 =
    // 3.2, and margin -25 gives 600 / 200 = 3.
    if (m > 0) {
        w += w * m / 100.0;
        h += h * m / 100.0;
    } else if (m < 0) {
        pw = std::nearbyint(pw - pw * -m / 100.0);
        ph = std::nearbyint(ph - ph * -m / 100.0);
    }
    // The smaller ratio lets both directions fit. An extent without width or height, such as a
    // single point, has no ratio and falls back to 1.
    if (!layers_.empty() && pw > 0 && ph > 0 && w > 0 && h > 0)
        return std::min(pw / w, ph / h);
    return 1;
}

TGIS_Extent TGIS_Viewer::GetMarginExtent(double zoom)
{
    TGIS_Extent r = extent_;
    const int m = bigExtentMargin_;
    double dx = 0;
    double dy = 0;
    // Half of the margin goes to each side. A negative margin is a share of the page, converted to
    // map units by the zoom: -25 at zoom 3 on an 800 pixel page adds 33.3 units left and right. A
    // positive one is a share of the extent.
    if (m < 0 && zoom > 0) {
        dx = -m / 100.0 / 2 / zoom * GetPageWidth();
        dy = -m / 100.0 / 2 / zoom * GetPageHeight();
    } else if (m > 0) {
        dx = m / 100.0 / 2 * (extent_.XMax - extent_.XMin);
        dy = m / 100.0 / 2 * (extent_.YMax - extent_.YMin);
    }
    r.XMin -= dx;
    r.XMax += dx;
    r.YMin -= dy;
    r.YMax += dy;
    return r;
}

namespace {

// QRect::right() is the last column inside, one less than the exclusive edge used here, so the
// edge is computed from the width.
TRect ToTRect(const QRect& r) { return GisIntRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

} // namespace

TGIS_Extent TGIS_Viewer::PaintedExtent(bool withOffset)
{
    // ScreenToMapRect asserts a non-empty extent, so that case is answered before any conversion.
    if (GisIsEmptyExtent(extent_))
        return GisExtent(0, 0, 0, 0);
    switch (paintTarget_) {
    case gisPaintTargetPrinter:
    case gisPaintTargetLabels:
    case gisPaintTargetCharts:
    case gisPaintTargetExport: return ScreenToMapRect(ToTRect(GetPaintRect(withOffset)));
    default: return ScreenToMapRect(GisIntRect(0, 0, GetPageWidth(), GetPageHeight()));
    }
}

TGIS_Extent TGIS_Viewer::ComputeVisibleExtent() { return PaintedExtent(true); }

TGIS_Extent TGIS_Viewer::ComputePageExtent() { return PaintedExtent(false); }

// During a paint the stored paintExtent_ is returned and nothing is computed from the current
// view.
TGIS_Extent TGIS_Viewer::GetVisibleExtent() { return IsPainting() ? paintExtent_ : ComputeVisibleExtent(); }

void TGIS_Viewer::SetVisibleExtent(const TGIS_Extent& extent)
{
    if (IsEmpty() || !GisExtentsIntersect(extent, extent_))
        return;
    center_ = GisExtentCenter(extent);
    const double w = std::fabs(extent.XMax - extent.XMin);
    const double h = std::fabs(extent.YMax - extent.YMin);
    const double zx = w != 0 ? GetPageWidth() / w : 0;
    const double zy = h != 0 ? GetPageHeight() / h : 0;
    // Takes the smaller usable ratio so that the whole extent fits: 100 by 100 on a page of 800 by
    // 600 gives 6, not 8. A direction without size is left out, and a single point keeps the zoom
    // and only moves the centre.
    const double z = (zy != 0 && (zx == 0 || zx >= zy)) ? zy : zx;
    if (z > 0)
        zoom_ = z;
    ApplyCenter();
}

void TGIS_Viewer::ShiftOrigin(double dx, double dy)
{
    if (RestrictedDrag() && !GisIsEmptyExtent(extent_)) {
        const TGIS_Extent m = GetMarginExtent(zoom_);
        const double pw = GetPageWidth() / zoom_;
        const double ph = GetPageHeight() / zoom_;
        // When the map with its margin is wider than the page, the origin is held between the two
        // margin edges: an extent of 100 without margin and a page showing 40 units allow 0 to 60.
        // Otherwise the map is centred: a page showing 140 units puts the origin at -20.
        if (m.XMax - m.XMin > pw) {
            const double x = std::max(m.XMin - extent_.XMin, std::min(origin_.X + dx, m.XMax - extent_.XMin - pw));
            dx = x - origin_.X;
        } else {
            dx = -(pw - (extent_.XMax - extent_.XMin)) / 2 - origin_.X;
        }
        if (m.YMax - m.YMin > ph) {
            // The origin counts from the top although YMin is used here. The margins above and
            // below are equal, so the limits are the same from either edge.
            const double y = std::max(m.YMin - extent_.YMin, std::min(origin_.Y + dy, m.YMax - extent_.YMin - ph));
            dy = y - origin_.Y;
        } else {
            dy = -(ph - (extent_.YMax - extent_.YMin)) / 2 - origin_.Y;
        }
    }
    origin_.X += dx;
    origin_.Y += dy;
    // The cached picture was drawn for the old origin and has to be marked stale.
    if (paintTarget_ == gisPaintTargetScreen && CachedPaint)
        InvalidateAll();
}

void TGIS_Viewer::ScrollByPixels(int dx, int dy)
{
    GisAssert(zoom_ > 0, "Zoom must be > 0");
    ShiftOrigin(dx / zoom_, dy / zoom_);
}

void TGIS_Viewer::MoveOriginBy(double dx, double dy)
{
    GisAssert(zoom_ > 0, "Zoom must be > 0");
    ShiftOrigin(dx, dy);
}

void TGIS_Viewer::SetOrigin(double x, double y)
{
    // Unlike ShiftOrigin, this sets the origin without the limits of restricted dragging. An
    // unchanged origin causes no repaint.
    if (origin_.X == x && origin_.Y == y)
        return;
    origin_ = GisPoint(x, y);
    InvalidateAll();
}

// ---- Conversions --------------------------------------------------------------

TGIS_Point TGIS_Viewer::MapToScreenF(const TGIS_Point& point) const
{
    if (!(zoom_ > 0))
        throw EAbort();
    GisAssert(!GisIsEmptyExtent(extent_));
    // With XMin 100, origin 5 and zoom 2, X 110 lands on pixel 10 before the page offset. Y is
    // measured down from YMax, because screen rows grow downwards.
    return GisPoint((point.X - extent_.XMin - origin_.X) * zoom_ + pageOffset_.X,
                    (extent_.YMax - point.Y - origin_.Y) * zoom_ + pageOffset_.Y);
}

TGIS_Point TGIS_Viewer::ScreenToMapF(const TGIS_Point& pixel) const
{
    if (!(zoom_ > 0))
        throw EAbort();
    GisAssert(!GisIsEmptyExtent(extent_));
    return GisPoint((pixel.X - pageOffset_.X) / zoom_ + origin_.X + extent_.XMin,
                    extent_.YMax - ((pixel.Y - pageOffset_.Y) / zoom_ + origin_.Y));
}

TPoint TGIS_Viewer::MapToScreen(const TGIS_Point& point)
{
    if (!(zoom_ > 0))
        throw EAbort();
    GisAssert(!GisIsEmptyExtent(extent_));
    // Rounding comes before the page offset is added, so a whole offset cannot alter how a half is
    // rounded: 2.5 with offset 1 gives 2 + 1 = 3, while rounding the sum 3.5 would give 4. The
    // second rounding handles fractional offsets and keeps the sum in range.
    const double x = NearestPixel((point.X - extent_.XMin - origin_.X) * zoom_);
    const double y = NearestPixel((extent_.YMax - point.Y - origin_.Y) * zoom_);
    return GisIntPoint(NearestPixel(x + pageOffset_.X), NearestPixel(y + pageOffset_.Y));
}

TGIS_Point TGIS_Viewer::ScreenToMap(const TPoint& pixel) { return ScreenToMapF(GisPoint(pixel.X, pixel.Y)); }

TRect TGIS_Viewer::MapToScreenRect(const TGIS_Extent& extent)
{
    if (!(zoom_ > 0))
        throw EAbort();
    GisAssert(!GisIsEmptyExtent(extent_), "Empty viewer");
    const TPoint tl = MapToScreen(GisPoint(extent.XMin, extent.YMax));
    const TPoint br = MapToScreen(GisPoint(extent.XMax, extent.YMin));
    return GisIntRect(tl.X, tl.Y, br.X, br.Y);
}

TGIS_Extent TGIS_Viewer::ScreenToMapRect(const TRect& rect)
{
    if (!(zoom_ > 0))
        throw EAbort();
    GisAssert(!GisIsEmptyExtent(extent_), "Empty viewer");
    const TGIS_Point tl = ScreenToMap(GisIntPoint(rect.Left, rect.Top));
    const TGIS_Point br = ScreenToMap(GisIntPoint(rect.Right, rect.Bottom));
    return GisExtent(tl.X, br.Y, br.X, tl.Y);
}

TGIS_EditView TGIS_Viewer::EditorView() const { return editor_->View(); }

int TGIS_Viewer::TwipsToPixels(int size)
{
    // A negative size is already in pixels and only loses its sign. The smallest int has no
    // positive counterpart and becomes the largest int.
    if (size < 0)
        return size == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -size;
    if (size == 0)
        return 0;
    const double product = static_cast<double>(size) * CurrentPixelsPerInch();
    // A positive size never vanishes: at 96 pixels per inch 720 twips give 48 pixels, and 10
    // twips, less than one pixel, still give 1.
    if (product > 1440)
        return NearestPixel(product / 1440);
    return 1;
}

int TGIS_Viewer::PixelsToTwips(int pixels)
{
    return NearestPixel(static_cast<double>(pixels) * 1440 / CurrentPixelsPerInch());
}

// ---- Scale ----------------------------------------------------------------------

double TGIS_Viewer::GetScale() const
{
    try {
        if (IsEmpty())
            return 1;
        const double cx = clientWidth_ / 2.0;
        const double cy = clientHeight_ / 2.0;
        // The scale is measured at the middle of the window, over the ground distance between the
        // centre and a point 10 pixels to its right. For angular units it thus depends on where
        // the view is.
        TGIS_Point a = ScreenToMapF(GisPoint(cx, cy));
        TGIS_Point b = ScreenToMapF(GisPoint(cx + 10, cy));
        const double factor = static_cast<double>(Units.Factor());
        a = GisPoint(a.X * factor, a.Y * factor);
        b = GisPoint(b.X * factor, b.Y * factor);
        constexpr double TwoPi = 2 * std::numbers::pi;
        if (GisUnitsIsAngular(Units.UnitsType()) && a.X < TwoPi && a.Y < TwoPi) {
            // Angles: measure on the ground through geocentric metres.
            TGIS_ProjectionPoint pa;
            bool firstProjected = false;
            TGIS_ProjectionAbstract* gec = nullptr;
            try {
                gec = ProjectionList().FindByCode("GEC");
                if (gec) {
                    gec->Project(TGIS_ProjectionPoint{a.X, a.Y, 0}, pa);
                    firstProjected = true;
                }
            } catch (const std::exception&) {
                firstProjected = false;
            }
            if (firstProjected) {
                try {
                    TGIS_ProjectionPoint pb;
                    gec->Project(TGIS_ProjectionPoint{b.X, b.Y, 0}, pb);
                    b = GisPoint(pb.X, pb.Y);
                } catch (const std::exception&) {
                    // The second point stays unprojected.
                }
                a = GisPoint(pa.X, pa.Y);
            }
        }
        const double d = GisPointDistance(a, b);
        if (d == 0)
            return 1;
        const double twipsOf10Pixels = std::nearbyint(10.0 * 1440 / CurrentPixelsPerInch());
        // Ten pixels on the screen, in metres, divided by the same stretch on the ground. At 96
        // per inch they are 150 twips or 0.0026458 m; if they cover 26.458 m, the scale is 0.0001,
        // that is 1:10000.
        return twipsOf10Pixels / 1440.0 * 2.54 / 100 / d;
    } catch (...) {
        return 1;
    }
}

void TGIS_Viewer::SetScale(double value)
{
    if (!(value > 0))
        throw EGIS_Exception(6, "SetScale", 0);
    // The zoom is corrected by the ratio of wanted to measured scale: going from 1:20000 to
    // 1:10000 doubles it. In angular units the scale need not follow the zoom exactly, so the step
    // is repeated. The fixed number of passes also ends the loop when SetZoom limits the zoom and
    // the scale cannot be reached.
    for (int pass = 0; pass < 10; ++pass) {
        const double current = GetScale();
        if (std::fabs(current - value) / current <= 1e-7)
            break;
        SetZoom(value * zoom_ / current);
    }
}

std::string TGIS_Viewer::GetScaleAsText()
{
    const double scale = GetScale();
    if (scale == 0 || scale > 1e300)
        return {};
    // Numbers up to 1e300 print with 301 digits in this format, so the buffer has to be this long.
    char buffer[400];
    // The ratio is rounded to a whole number, so the text can lose precision: 0.0001 gives
    // 1:10000, and 0.3 gives 1:3.
    if (scale >= 1)
        std::snprintf(buffer, sizeof buffer, "%.0f:1", scale);
    else
        std::snprintf(buffer, sizeof buffer, "1:%.0f", 1 / scale);
    return buffer;
}

void TGIS_Viewer::SetScaleAsText(const std::string& text)
{
    std::size_t separator = text.find(':');
    if (separator == std::string::npos)
        separator = text.find('/');
    // Text without a separator is the scale itself, so "0.002", "1:500" and "1/500" all mean the
    // same.
    if (separator == std::string::npos) {
        SetScale(GisStrToFloat(Trim(text)));
        return;
    }
    const double numerator = GisStrToFloat(Trim(text.substr(0, separator)));
    const double divisor = GisStrToFloat(Trim(text.substr(separator + 1, 1024)));
    if (divisor == 0)
        throw EZeroDivide();
    SetScale(numerator / divisor);
}

// ---- Rotation and coordinate system ------------------------------------------

void TGIS_Viewer::SetRotationAngle(double angle)
{
    rotationAngle_ = angle;
    // Sine and cosine are kept for RotatePoint and UnrotatePoint and must change together with the
    // angle.
    rotationSin_ = std::sin(angle);
    rotationCos_ = std::cos(angle);
    RecalcExtent();
}

TGIS_Point TGIS_Viewer::RotatePoint(const TGIS_Point& point) const
{
    const double x = point.X - rotationPoint_.X;
    const double y = point.Y - rotationPoint_.Y;
    // A positive angle turns clockwise on a map whose Y points up: a quarter turn about (0, 0)
    // takes (1, 0) to (0, -1). UnrotatePoint is the exact inverse and takes it back.
    return GisPoint(rotationPoint_.X + x * rotationCos_ + y * rotationSin_,
                    rotationPoint_.Y - x * rotationSin_ + y * rotationCos_);
}

TGIS_Point TGIS_Viewer::UnrotatePoint(const TGIS_Point& point) const
{
    const double x = point.X - rotationPoint_.X;
    const double y = point.Y - rotationPoint_.Y;
    return GisPoint(rotationPoint_.X + x * rotationCos_ - y * rotationSin_,
                    rotationPoint_.Y + x * rotationSin_ + y * rotationCos_);
}

void TGIS_Viewer::SetRotationPoint(const TGIS_Point& point)
{
    // The point is given as it appears in the rotated map, so it is turned back about the old
    // rotation point, which must still be in place.
    const TGIS_Point newPoint = UnrotatePoint(point);
    const TGIS_Point before = RotatePoint(center_);
    rotationPoint_ = newPoint;
    const TGIS_Point after = RotatePoint(center_);
    // Rotating about another point moves the whole map by a constant amount. The origin follows by
    // the shift of the centre, so the picture stays where it was; Y is subtracted because the
    // origin counts downwards.
    origin_.X += after.X - before.X;
    origin_.Y -= after.Y - before.Y;
    SetRotationAngle(rotationAngle_);
}

void TGIS_Viewer::SetProjection(const TGIS_ProjectionAbstract* projection)
{
    // The viewer keeps a copy, so the caller's object may change or go away; null removes the
    // projection.
    projection_ = projection ? projection->CreateCopy() : nullptr;
}

// ---- Locking and invalidation ------------------------------------------------

void TGIS_Viewer::Lock() { ++lockCount_; }

void TGIS_Viewer::Unlock()
{
    // An Unlock without a matching Lock is ignored, so the counter cannot fall below zero.
    if (lockCount_ == 0)
        return;
    if (--lockCount_ > 0 || !pendingInvalidation_)
        return;
    // The gathered request is copied and cleared before it is sent, so whatever is recorded from
    // then on starts afresh.
    const TGIS_Extent extent = pendingExtent_;
    const bool full = pendingFull_;
    DropPendingInvalidation();
    InvalidateExtent(extent, full);
}

void TGIS_Viewer::DropPendingInvalidation()
{
    pendingInvalidation_ = false;
    pendingExtent_ = GisEmptyExtent();
    pendingFull_ = false;
}

void TGIS_Viewer::RecordInvalidation(const TGIS_Extent& extent, bool full)
{
    pendingInvalidation_ = true;
    pendingExtent_ = GisExtentUnion(pendingExtent_, extent);
    pendingFull_ = pendingFull_ || full;
}

void TGIS_Viewer::Invalidate()
{
    if (IsPainting() || paintTarget_ == gisPaintTargetBitmap || paintTarget_ == gisPaintTargetMetafile)
        return;
    if (lockCount_ > 0) {
        if (!IsEmpty())
            RecordInvalidation(GisEmptyExtent(), false);
        return;
    }
    if (Window)
        Window->InvalidateRect(nullptr, !fullPaint_ && !incrementalPainting_);
}

void TGIS_Viewer::InvalidateExtent(const TGIS_Extent& extent, bool full)
{
    if (paintTarget_ == gisPaintTargetPrinter || paintTarget_ == gisPaintTargetBitmap ||
        paintTarget_ == gisPaintTargetMetafile)
        return;
    if (lockCount_ > 0) {
        // The cache is marked stale at once, even though the window is told only after the last
        // Unlock.
        if (full)
            cacheStale_ = true;
        RecordInvalidation(extent, full);
        return;
    }
    if (full) {
        InvalidateAll();
        return;
    }
    if (paintTarget_ != gisPaintTargetScreen || !Window)
        return;
    if (IsEmpty() || GisIsEmptyExtent(extent)) {
        Window->InvalidateRect(nullptr, true);
        return;
    }
    const TRect r = MapToScreenRect(extent);
    // QRect takes both corners as inside, so the uneven offsets add the same two pixels on each
    // side: an extent covering columns 10 up to but not including 20 repaints columns 8 to 21.
    const QRect pixels(QPoint(InvalidationCoordinate(r.Left) - 2, InvalidationCoordinate(r.Top) - 2),
                       QPoint(InvalidationCoordinate(r.Right) + 1, InvalidationCoordinate(r.Bottom) + 1));
    Window->InvalidateRect(&pixels, true);
}

void TGIS_Viewer::InvalidateAll()
{
    // Marked before the lock test, so that a locked viewer does not go on using an outdated cache.
    cacheStale_ = true;
    if (lockCount_ > 0) {
        RecordInvalidation(GisEmptyExtent(), true);
        return;
    }
    Invalidate();
}

// ---- Subscribers ----------------------------------------------------------------

void TGIS_Viewer::Subscribe(TGIS_Subscriber* subscriber)
{
    // Null and repeated subscribers are ignored, so each one is told once per update.
    if (!subscriber || std::find(subscribers_.begin(), subscribers_.end(), subscriber) != subscribers_.end())
        return;
    subscribers_.push_back(subscriber);
}

void TGIS_Viewer::Unsubscribe(TGIS_Subscriber* subscriber) { std::erase(subscribers_, subscriber); }

void TGIS_Viewer::NotifySubscribers()
{
    // A subscriber may unsubscribe while it is told.
    const std::vector<TGIS_Subscriber*> subscribers = subscribers_;
    // The copy can hold a subscriber that an earlier one has just removed, so each is looked up in
    // the live list before it is called.
    for (TGIS_Subscriber* s : subscribers)
        if (std::find(subscribers_.begin(), subscribers_.end(), s) != subscribers_.end())
            s->SubscribedUpdate();
}

// ---- Busy protocol ----------------------------------------------------------------

std::uint32_t TGIS_Viewer::TickCount() { return GisTickCount(); }

void TGIS_Viewer::HourglassPrepare()
{
    // Only the outermost call starts the clocks and clears an old interrupt. Inner calls leave the
    // flag alone, so an interrupt raised in nested work also stops the work around it.
    if (hourglassCount_ == 0) {
        lastCursorTick_ = TickCount();
        lastRefreshTick_ = lastCursorTick_;
        interrupted_ = false;
    }
    ++hourglassCount_;
}

void TGIS_Viewer::HourglassRelease()
{
    GisAssert(hourglassCount_ > 0);
    if (--hourglassCount_ == 0) {
        SetBusyCursor(false);
        interrupted_ = false;
    }
}

bool TGIS_Viewer::HourglassShake()
{
    if (hourglassCount_ > 0) {
        const std::uint32_t now = TickCount();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 is 512 ticks, which is more than 500.
        if (now - lastCursorTick_ > 500) {
            SetBusyCursor(true);
            lastCursorTick_ = now;
        }
        // Refreshing the screen from a half-filled cache and asking for Escape share this slower
        // clock. Once set, the interrupt is reported by every later call until the outermost
        // release.
        if (now - lastRefreshTick_ > 2500) {
            if (paintTarget_ == gisPaintTargetCache && outerTarget_ == gisPaintTargetScreen && CachedPaint &&
                !OldCachedPaint)
                RefreshScreenFromCache();
            lastRefreshTick_ = now;
            if (InterruptByEsc && PollEscape())
                interrupted_ = true;
        }
    }
    return interrupted_;
}

void TGIS_Viewer::BusyPrepare(TObject* sender, const std::string& text)
{
    HourglassPrepare();
    // Texts form a stack, so the innermost operation's text is shown and the outer one returns
    // after its release.
    busyTexts_.push_back(text.empty() ? GIS_RS_BUSY_DEFAULT : text);
    if (OnBusy) {
        bool abort = false;
        // The start is reported as 0 of 100. An abort asked for here is not kept; BusyShake is
        // where an operation learns of one.
        OnBusy(sender, 0, 100, abort);
    }
}

void TGIS_Viewer::BusyShake(TObject* sender, int pos, int end, bool& abort)
{
    GisAssert(!busyTexts_.empty());
    // The handler sees an interrupt already asked for and has the last word.
    abort = HourglassShake() || abort;
    if (OnBusy)
        OnBusy(sender, pos, end, abort);
}

void TGIS_Viewer::BusyRelease(TObject* sender)
{
    (void)sender;
    GisAssert(!busyTexts_.empty());
    HourglassRelease();
    busyTexts_.pop_back();
    if (OnBusy) {
        bool abort = false;
        // The pair -1, -1 tells the handler that an operation has ended. Its text is already off
        // the stack, so GetBusyText gives the outer one, or an empty string when none is left.
        OnBusy(this, -1, -1, abort);
    }
}

std::string TGIS_Viewer::GetBusyText() { return busyTexts_.empty() ? std::string() : busyTexts_.back(); }
