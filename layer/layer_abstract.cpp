/*
 * Takes a layer from its configuration to an opened state, picks the parameter sections for a
 * paint, and converts coordinates between layer and viewer. Open drives the sequence: bind the
 * configuration, read coordinate system and units, apply settings and sections, run Setup, then
 * check or compute the extent. Settings live in the fields and pass to and from the Ini object
 * through ReadConfig and WriteConfig; SaveConfig fills that object and SaveAll has it saved.
 * Conversions go through WGS84 and depend on the Viewer pointer; without one, coordinates pass
 * unchanged.
 */
#include "layer/layer_abstract.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "kernel/gis_codepage.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_ini.h"
#include "kernel/gis_messages.h"
#include "layer/walk_step.h"
#include "kernel/gis_paths.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "kernel/sql_query.h"
#include "layer/paint_context.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "projections/datum.h"
#include "projections/projection_abstract.h"
#include "projections/projection_ini_config.h"
#include "projections/projection_services.h"

namespace {

// Days since 1899-12-30, the kernel's date-time form.
double NowAsDateTime()
{
    using namespace std::chrono;
    // The clock counts from 1970-01-01 UTC, day 25569 of this form, so noon of that day (43200 s)
    // gives 25569.5. The result is UTC, not local time.
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return 25569.0 + seconds / 86400.0;
}

// NaN and both infinities fail; exactly 1e100 or -1e100 still passes.
bool CoordinateIsSane(double v) { return std::isfinite(v) && std::fabs(v) <= 1e100; }

} // namespace

TGIS_BusyPhase::TGIS_BusyPhase(TObject* sender, TGIS_ViewerLink* viewer, const std::string& text)
    : sender_(sender), viewer_(viewer)
{
    if (viewer_)
        viewer_->BusyPrepare(sender_, text);
}

TGIS_BusyPhase::~TGIS_BusyPhase()
{
    if (!viewer_)
        return;
    // Destructors are noexcept by default, so an exception leaving this one would end the program,
    // even during the unwinding of another error.
    try {
        viewer_->BusyRelease(sender_);
    } catch (const std::exception&) {
        // Releasing the progress display must not hide the operation's result.
    }
}

bool TGIS_BusyPhase::Shake(int pos, int end)
{
    // Starts false on each call, so a handler has to touch it only to stop the operation, and a
    // phase without a viewer reports no abort.
    bool abort = false;
    if (viewer_)
        viewer_->BusyShake(sender_, pos, end, abort);
    return abort;
}

// The list keeps the address of this object's Params and writes selections through it. A copied
// layer would share the address of the first one's field, which is why copying is deleted.
TGIS_LayerAbstract::TGIS_LayerAbstract() : paramsList_(std::make_unique<TGIS_ParamsList>(&Params)) {}

TGIS_LayerAbstract::~TGIS_LayerAbstract()
{
    // The viewer must drop its pointer before the object is gone. Descendant parts are already
    // destroyed here, so virtual calls made back on the layer reach the versions of this class.
    if (Viewer)
        Viewer->RemoveLayer(this);
}

void TGIS_LayerAbstract::SetName(const std::string& name)
{
    // This test has to come before the search: a layer already in the viewer would otherwise find
    // itself and be refused its own name.
    if (name == name_)
        return;
    // The check precedes the assignment, so a refused layer keeps its old name.
    if (Viewer && Viewer->FindLayer(name))
        throw EGIS_Exception(GIS_RS_ERR_LAYEREXIST, name, 0);
    name_ = name;
}

// Values from the configuration file come through here as well: 130 becomes 100 and -5 becomes 0.
void TGIS_LayerAbstract::SetTransparency(int value) { transparency_ = std::clamp(value, 0, 100); }

void TGIS_LayerAbstract::SetAddition(int value) { addition_ = std::clamp(value, 0, 100); }

void TGIS_LayerAbstract::SetOutCodePage(int value)
{
    if (value == outCodePage_)
        return;
    outCodePage_ = value;
    // The charset is derived from the page and must change with it; this is the one place that
    // sets either.
    outCharset_ = GisCharsetFromCodePage(value);
}

int TGIS_LayerAbstract::GetCodePage() const
{
    // The first positive page wins: with FileCodePage 0, CodePage 1250 and DataCodePage 852 the
    // answer is 1250. The viewer's page is asked next, where 0 means unset, and the system's page
    // comes last.
    if (FileCodePage > 0)
        return FileCodePage;
    if (CodePage > 0)
        return CodePage;
    if (DataCodePage > 0)
        return DataCodePage;
    if (Viewer && Viewer->GetCodePage() != 0)
        return Viewer->GetCodePage();
    return GisSystemCodePage();
}

int TGIS_LayerAbstract::GetOutCodePage() const
{
    if (outCodePage_ > 0)
        return outCodePage_;
    if (Viewer && Viewer->GetOutCodePage() != 0)
        return Viewer->GetOutCodePage();
    return GisSystemCodePage();
}

void TGIS_LayerAbstract::SetProjection(const TGIS_ProjectionAbstract* projection)
{
    // The copy is complete before the old projection is released, so passing the layer's own
    // Projection() works. ProjectedExtent is not recomputed here; RecalcProjectedExtent does that.
    projection_ = projection ? projection->CreateCopy() : nullptr;
}

void TGIS_LayerAbstract::SetExtent(const TGIS_Extent& extent)
{
    // An equal extent leaves ProjectedExtent alone, since that may already hold a projected
    // result.
    if (!(extent.XMin == Extent.XMin && extent.YMin == Extent.YMin && extent.XMax == Extent.XMax &&
          extent.YMax == Extent.YMax)) {
        Extent = extent;
        // A provisional value in layer coordinates, until RecalcProjectedExtent replaces it.
        ProjectedExtent = extent;
    }
    if (Viewer && !IsLocked)
        Viewer->RecalcExtent();
}

void TGIS_LayerAbstract::Setup()
{
    DataAge = NowAsDateTime();
    // During Open the configuration is already bound to this path, so OpenConfig returns at once
    // and the settings read so far stay in place.
    if (UseConfig)
        OpenConfig(ConfigPath);
}

void TGIS_LayerAbstract::SaveAll()
{
    // An empty ConfigPath means the configuration exists in memory only and has no file to go to.
    // IsModified applies the same test, so such changes do not count as unsaved.
    if (config_ && !ConfigPath.empty() && config_->Modified())
        config_->Save();
    if (DataModified)
        SaveData();
}

bool TGIS_LayerAbstract::IsModified() const
{
    return DataModified || (config_ && !ConfigPath.empty() && config_->Modified());
}

// --- configuration

void TGIS_LayerAbstract::OpenConfig(const std::string& path)
{
    // Callers pass ConfigPath itself by reference, so the trimmed copy must be taken before that
    // field is assigned below.
    const std::string trimmed = Trim(path);
    // The same path in another letter case counts as already open, which keeps values changed in
    // memory but not yet saved.
    if (config_ && Utf8SameText(trimmed, Trim(ConfigPath)))
        return;
    config_.reset();
    ConfigPath = trimmed;
    // A file-based layer (bit 0) without a path gets a placeholder name, and with it "_DUMMY.ini"
    // instead of a configuration in memory.
    if (ConfigPath.empty() && (Capabilities & 1u))
        ConfigPath = "_DUMMY";
    // The extension is appended, not substituted: "roads.shp" gives "roads.shp.ini".
    config_ = std::make_unique<TGIS_Ini>(this, ConfigPath.empty() ? std::string() : ConfigPath + ".ini");
}

void TGIS_LayerAbstract::ReadProjectionConfig(TGIS_Ini& config)
{
    if (TGIS_ProjectionServices* services = GisProjectionServices()) {
        TGIS_ProjectionIniConfig projectionConfig(config);
        std::unique_ptr<TGIS_ProjectionAbstract> projection;
        try {
            projection = services->ReadProjection(projectionConfig);
        } catch (const EGIS_Exception& e) {
            // The projection's message alone does not say which of the
            // opened layers carries it.
            std::string reason;
            // The reason becomes part of a format string, so each percent sign is doubled: "5%
            // off" turns into "5%% off" and prints as it was.
            for (const char c : std::string_view(e.what())) {
                reason += c;
                if (c == '%')
                    reason += '%'; // the text is a message's format
            }
            throw EGIS_Exception(GIS_RS_ERR_LAYERBADFORMAT + ": " + reason, name_, 0);
        }
        // A null result clears the layer's projection. When no projection services exist this is
        // skipped and the current projection stays.
        SetProjection(projection.get());
    }
    config.ReadUnits("Units", Units);
}

void TGIS_LayerAbstract::ReadConfig(TGIS_Ini& config)
{
    // The present value serves as the default for each of these keys, so a key missing from the
    // file changes nothing.
    Caption = config.ReadString("Caption", Caption);
    Comments = config.ReadString("Comments", Comments);
    Active = config.ReadBoolean("Active", Active);
    LabelsOnTop = config.ReadBoolean("LabelsOnTop", LabelsOnTop);
    HideFromLegend = config.ReadBoolean("HideFromLegend", HideFromLegend);
    CachedPaint = config.ReadBoolean("CachedPaint", CachedPaint);
    IncrementalPaint = config.ReadBoolean("IncrementalPaint", IncrementalPaint);
    SetTransparency(config.ReadInteger("Transparency", Transparency()));
    SetAddition(config.ReadInteger("Addition", Addition()));
    DormantMode = config.ReadDormantMode("DormantMode", DormantMode);
    // Only a page the file names is the layer's own: a default taken here
    // would hide the one its data declares.
    if (const std::int32_t page = config.ReadInteger("CodePage", 0); page > 0)
        CodePage = page;
    // The default is the page in effect, not the stored field: without the key, the viewer's or
    // the system's page becomes the layer's own.
    SetOutCodePage(config.ReadInteger("OutCodePage", GetOutCodePage()));
}

void TGIS_LayerAbstract::WriteConfig(TGIS_Ini& config)
{
    config.WriteString("Caption", Caption);
    config.WriteString("Comments", Comments);
    config.WriteBoolean("Active", Active);
    config.WriteBoolean("LabelsOnTop", LabelsOnTop);
    config.WriteBoolean("HideFromLegend", HideFromLegend);
    config.WriteBoolean("CachedPaint", CachedPaint);
    config.WriteBoolean("IncrementalPaint", IncrementalPaint);
    config.WriteInteger("Transparency", Transparency());
    config.WriteInteger("Addition", Addition());
    config.WriteDormantMode("DormantMode", DormantMode);
    // Both pages are written as resolved, not as stored in the fields, so the file names the page
    // actually used even if it came from the data or the viewer.
    config.WriteInteger("CodePage", GetCodePage());
    config.WriteInteger("OutCodePage", GetOutCodePage());
    config.WriteUnits("Units", Units);
    if (TGIS_ProjectionServices* services = GisProjectionServices()) {
        TGIS_ProjectionIniConfig projectionConfig(config);
        // The pointer is null for a layer without a coordinate system and is passed on as such.
        services->WriteProjection(projectionConfig, projection_.get());
    }
}

void TGIS_LayerAbstract::ApplyConfig()
{
    if (!config_)
        return;
    // Sections of an earlier load go first, otherwise applying the configuration twice would add
    // them again.
    paramsList_->ClearExceptFirst();
    config_->SetLayer(this);
    // The layer's own settings are in section 0, so it must be selected before ReadConfig. Units
    // and projection are not read on this path; Open does that through ReadProjectionConfig.
    config_->SelectSection(0);
    ReadConfig(*config_);
    if (paramsList_->Count() > 0)
        paramsList_->LoadFromIni(*config_);
}

void TGIS_LayerAbstract::ReloadConfig()
{
    if (!config_)
        return;
    config_->Reload();
    ApplyConfig();
}

void TGIS_LayerAbstract::SaveConfig()
{
    // ConfigReadOnly is true by default, so nothing is written until the program clears it.
    if (ConfigReadOnly || !config_)
        return;
    config_->SetLayer(this);
    // Old extra sections are erased before the list writes its own, so a section removed from the
    // list does not survive in the configuration.
    config_->EraseExtraSections();
    config_->SelectSection(0);
    WriteConfig(*config_);
    if (paramsList_->Count() > 0)
        paramsList_->SaveToIni(*config_);
}

// --- parameter sections

TGIS_ParamsSection* TGIS_LayerAbstract::GetParams()
{
    if (Params)
        Params->SetShape(nullptr);
    return Params;
}

void TGIS_LayerAbstract::PrepareParams(const std::string& style)
{
    if (!Viewer)
        return;
    // Cleared before the count is tested, so a layer without sections does not keep the choice of
    // an earlier paint.
    PreparedParams.clear();
    const int count = paramsList_->Count();
    if (count == 0)
        return;
    const double scale = Viewer->GetScale();
    const double zoom = Viewer->GetZoom();
    const double zoomTwips = Viewer->GetZoomInTwips();
    for (int i = 0; i < count; ++i) {
        TGIS_ParamsSection* section = paramsList_->GetItem(i);
        if (!Utf8SameText(section->GetStyle(), style))
            continue;
        // A section that sets either scale limit is judged by scale alone; its zoom limits are
        // read only when the minimum is 0 and the maximum is above 8.5e307, that is, unlimited.
        if (section->GetMinScale() != 0 || section->GetMaxScale() <= 8.5e307) {
            if (!(section->GetMinScale() <= scale && scale <= section->GetMaxScale()))
                continue;
        } else {
            const double minZoom = section->GetMinZoom();
            const double maxZoom = section->GetMaxZoom();
            // The sign selects the unit: limits from 0 up are compared with the zoom in twips,
            // negative ones by magnitude with the zoom in pixels. A minimum of -2 rejects zoom
            // 1.5, and a maximum of -5 rejects zoom 6.
            if (minZoom >= 0 ? zoomTwips < minZoom : -minZoom > zoom)
                continue;
            if (maxZoom >= 0 ? zoomTwips > maxZoom : zoom > -maxZoom)
                continue;
        }
        // Queries of a chosen section are reset once per preparation, before the paint evaluates
        // them: the section's own query, the renderer's expression and each chart query that
        // exists.
        if (auto* vector = dynamic_cast<TGIS_ParamsSectionVector*>(section)) {
            if (TGIS_SqlQuery* query = vector->Query())
                query->ResetFieldCache();
            if (vector->HasRender()) {
                TGIS_ParamsRender* render = vector->GetRender();
                if (TGIS_SqlQuery* expression = render->ExpressionQuery())
                    expression->ResetFieldCache();
                if (const auto* charts = render->ChartQueries())
                    for (const auto& chart : *charts)
                        if (chart)
                            chart->ResetFieldCache();
            }
        }
        PreparedParams.push_back(section);
    }
    // Selection restarts at the first list section, whether or not it was chosen, and the list
    // updates Params to match.
    paramsList_->SetSelected(0);
}

void TGIS_LayerAbstract::SelectPreparedParams(int index, bool moveToEnd)
{
    if (index < 0)
        return;
    GisAssert(index < static_cast<int>(PreparedParams.size()), "Unexpected case");
    TGIS_ParamsSection* section = PreparedParams[static_cast<std::size_t>(index)];
    // With sections A, B, C, index 1 gives A, C, B. Later positions shift down, so indexes taken
    // before the call are stale. Index 0 keeps its place.
    if (moveToEnd && index > 0) {
        PreparedParams.erase(PreparedParams.begin() + index);
        PreparedParams.push_back(section);
    }
    if (section == Params)
        return;
    // A prepared index is not a list index, because sections were filtered and possibly moved, so
    // the section is looked up by its address.
    for (int i = 0; i < paramsList_->Count(); ++i) {
        if (paramsList_->GetItem(i) == section) {
            paramsList_->SetSelected(i);
            return;
        }
    }
    GisAssert(false, "Unexpected case");
}

void TGIS_LayerAbstract::Lock() { IsLocked = true; }

void TGIS_LayerAbstract::Unlock()
{
    // SetExtent does not notify the viewer while the layer is locked; this one call makes up for
    // all the changes held back.
    if (Viewer)
        Viewer->RecalcExtent();
    IsLocked = false;
}

bool TGIS_LayerAbstract::HourglassShake()
{
    if (!Viewer)
        return false;
    // Lives until the function returns, so it spans the viewer's call.
    const TGIS_WalkStep step(*this);
    return Viewer->HourglassShake();
}

void TGIS_LayerAbstract::Open()
{
    if (IsOpened)
        return;
    // Set before any work, so a nested Open reached from Setup or another override returns at
    // once.
    IsOpened = true;
    if (!Path.empty())
        Path = GisPathAbsolute(std::filesystem::current_path().string() + "/", Path);
    // Without a path of its own the configuration sits beside the data, under the data's name plus
    // ".ini".
    if (ConfigPath.empty())
        ConfigPath = Path;
    if (UseConfig)
        OpenConfig(ConfigPath);
    // Units and projection are in place before ApplyConfig and Setup run, so overrides of those
    // can already convert coordinates.
    if (config_) {
        config_->SetLayer(this);
        config_->SelectSection(0);
        ReadProjectionConfig(*config_);
    }
    ApplyConfig();
    Setup();
    AfterSetup();
    // NaN makes these comparisons false, so such an extent does not count as empty and fails the
    // check below. An empty extent skips the check and is left to RecalcExtent.
    const bool empty = Extent.XMin > Extent.XMax || Extent.YMin > Extent.YMax;
    if (!empty && !(CoordinateIsSane(Extent.XMin) && CoordinateIsSane(Extent.YMin) && CoordinateIsSane(Extent.XMax) &&
                    CoordinateIsSane(Extent.YMax)))
        throw EGIS_Exception(GIS_RS_ERR_LAYERBADEXTENT, name_, 0);
    if (empty)
        RecalcExtent();
    AfterOpen();
}

TGIS_Extent TGIS_LayerAbstract::GetDrawExtent() const
{
    TGIS_PaintContext* viewer = Viewer ? Viewer->GetPaintContext() : nullptr;
    if (!viewer)
        return GisEmptyExtent();
    GisAssert(Viewer->GetZoom() > 0, "Zoom must be > 0");
    const TGIS_PaintTarget outer = viewer->OuterTarget();
    const TGIS_PaintTarget target = viewer->PaintTarget();
    // Printing through bitmaps draws band by band what was visible when the
    // paint began.
    if (outer == gisPaintTargetPrinter && (target == gisPaintTargetCache || target == gisPaintTargetBlend))
        return viewer->PaintExtent();
    const QRect paint = viewer->GetPaintRect(false);
    // The edges are built from width and height because QRect::right() is one less than left plus
    // width: 99, not 100, for a width of 100 at 0.
    TRect r = GisIntRect(paint.left(), paint.top(), paint.left() + paint.width(), paint.top() + paint.height());
    const bool fullPaint = viewer->FullPaint();
    // A partial paint takes in 512 pixels around its rectangle, so 0..100 becomes -512..612 and
    // shapes lying just outside are included.
    if (!fullPaint) {
        r.Left -= 512;
        r.Top -= 512;
        r.Right += 512;
        r.Bottom += 512;
    }
    // An export widens the area by a whole image on each side, in addition to any margin above.
    if (outer == gisPaintTargetExport || target == gisPaintTargetExport) {
        const QSize image = viewer->ExportSize();
        r.Left -= image.width();
        r.Right += image.width();
        r.Top -= image.height();
        r.Bottom += image.height();
    }
    TGIS_Extent e = viewer->ScreenToMapRect(r);
    // Only a full paint is cut to the viewer's extent; a partial one keeps its margin even beyond
    // it.
    if (fullPaint)
        e = GisExtentIntersection(e, viewer->Extent());
    return e;
}

bool TGIS_LayerAbstract::IsTopmostUncached() const
{
    TGIS_PaintContext* viewer = Viewer ? Viewer->GetPaintContext() : nullptr;
    // The list must be known to be non-empty before back() is called, so the order of these tests
    // matters.
    return Active && viewer && viewer->PaintsCached() && !CachedPaint && !viewer->Layers().empty() &&
           viewer->Layers().back() == this;
}

int TGIS_LayerAbstract::GetIndexFromTop() const
{
    TGIS_PaintContext* viewer = Viewer ? Viewer->GetPaintContext() : nullptr;
    if (!viewer)
        return -1;
    const auto& layers = viewer->Layers();
    const auto it = std::find(layers.begin(), layers.end(), this);
    if (it == layers.end())
        return -1;
    // Of five layers, the one at position 4 gives 5 - 4 - 1 = 0 and the one at position 1 gives 3.
    return static_cast<int>(layers.end() - it) - 1;
}

bool TGIS_LayerAbstract::ViewerNeedsTransform() const
{
    // Reads Viewer unchecked, so call it through NeedsTransform. A projection or units count only
    // when both sides define them; one such pair, or a rotation, is enough to need the transform.
    const bool noProjection = !Viewer->GetProjection() || !projection_;
    const bool noUnits =
        Units.UnitsType() == gisUnitsTypeUndefined || Viewer->GetUnits().UnitsType() == gisUnitsTypeUndefined;
    return !(noProjection && Viewer->GetRotationAngle() == 0 && noUnits);
}

TGIS_Point TGIS_LayerAbstract::ProjectPoint(const TGIS_Point& point) const
{
    if (!NeedsTransform())
        return point;
    const double layerFactor = static_cast<double>(Units.Factor());
    const double viewerFactor = static_cast<double>(Viewer->GetUnits().Factor());
    // Factors bring both sides to a common unit: with a layer factor of 1000 and a viewer factor
    // of 1, X = 2 enters as 2000 and, without projections, comes out as 2000.
    TGIS_ProjectionPoint v{point.X * layerFactor, point.Y * layerFactor, 0};
    TGIS_Point result = point;
    bool converted = true;
    TGIS_ProjectionAbstract* target = Viewer->GetProjection();
    if (projection_ && target) {
        try {
            TGIS_ProjectionPoint geo, wgs, local, out;
            projection_->Unproject(v, geo);
            // WGS84 is the meeting point of the two datums. A projection without a datum is taken
            // to be in WGS84 already.
            if (projection_->Datum)
                projection_->Datum->ToWGS84(geo, wgs);
            else
                wgs = geo;
            if (target->Datum)
                target->Datum->FromWGS84(wgs, local);
            else
                local = wgs;
            target->Project(local, out);
            v = out;
        } catch (const std::exception&) {
            converted = false;
        }
    }
    if (converted)
        result = GisPoint(v.X / viewerFactor, v.Y / viewerFactor);
    // Rotation applies to finished map coordinates, so it comes last here and is undone first in
    // UnprojectPoint.
    if (Viewer->GetRotationAngle() != 0)
        result = Viewer->RotatePoint(result);
    return result;
}

TGIS_Point TGIS_LayerAbstract::UnprojectPoint(const TGIS_Point& point) const
{
    if (!NeedsTransform())
        return point;
    TGIS_Point p = point;
    if (Viewer->GetRotationAngle() != 0)
        p = Viewer->UnrotatePoint(p);
    const double layerFactor = static_cast<double>(Units.Factor());
    const double viewerFactor = static_cast<double>(Viewer->GetUnits().Factor());
    TGIS_ProjectionPoint v{p.X * viewerFactor, p.Y * viewerFactor, 0};
    TGIS_ProjectionAbstract* source = Viewer->GetProjection();
    if (projection_ && source) {
        try {
            TGIS_ProjectionPoint geo, wgs, local, out;
            source->Unproject(v, geo);
            if (source->Datum)
                source->Datum->ToWGS84(geo, wgs);
            else
                wgs = geo;
            if (projection_->Datum)
                projection_->Datum->FromWGS84(wgs, local);
            else
                local = wgs;
            projection_->Project(local, out);
            v = out;
        } catch (const std::exception&) {
            // Returns the caller's point, not p, which may already have been unrotated.
            return point;
        }
    }
    return GisPoint(v.X / layerFactor, v.Y / layerFactor);
}

namespace {

// Bounds the images of the four corners and the four side midpoints. A projection can bend a
// straight side outward, so corners alone could give too small a box.
template <class Transform>
TGIS_Extent TransformExtent(const TGIS_Extent& e, Transform transform)
{
    const double xm = (e.XMin + e.XMax) / 2;
    const double ym = (e.YMin + e.YMax) / 2;
    const TGIS_Point points[8] = {GisPoint(e.XMin, e.YMin), GisPoint(e.XMax, e.YMin), GisPoint(e.XMax, e.YMax),
                                  GisPoint(e.XMin, e.YMax), GisPoint(xm, e.YMin),     GisPoint(e.XMax, ym),
                                  GisPoint(xm, e.YMax),     GisPoint(e.XMin, ym)};
    TGIS_Extent r = GisEmptyExtent();
    bool first = true;
    for (const TGIS_Point& p : points) {
        const TGIS_Point q = transform(p);
        // The first image replaces the empty extent outright, so the result does not depend on how
        // an empty extent is represented.
        if (first) {
            r = GisExtent(q.X, q.Y, q.X, q.Y);
            first = false;
            continue;
        }
        r.XMin = std::min(r.XMin, q.X);
        r.YMin = std::min(r.YMin, q.Y);
        r.XMax = std::max(r.XMax, q.X);
        r.YMax = std::max(r.YMax, q.Y);
    }
    return r;
}

} // namespace

TGIS_Extent TGIS_LayerAbstract::ProjectExtent(const TGIS_Extent& extent) const
{
    if (!NeedsTransform())
        return extent;
    return TransformExtent(extent, [this](const TGIS_Point& p) { return ProjectPoint(p); });
}

TGIS_Extent TGIS_LayerAbstract::UnprojectExtent(const TGIS_Extent& extent) const
{
    // An empty extent has its minimum above its maximum; taking the smallest and largest of its
    // transformed points would turn it into a real area.
    if (!NeedsTransform() || GisIsEmptyExtent(extent) || GisIsHugeExtent(extent))
        return extent;
    return TransformExtent(extent, [this](const TGIS_Point& p) { return UnprojectPoint(p); });
}

void TGIS_LayerAbstract::RecalcProjectedExtent()
{
    if (!Viewer || GisIsEmptyExtent(Extent)) {
        ProjectedExtent = Extent;
        return;
    }
    TGIS_Extent r = ProjectExtent(Extent);
    const double w = Extent.XMax - Extent.XMin;
    const double h = Extent.YMax - Extent.YMin;
    // A flat extent, such as a single point or a horizontal line, makes do with the eight points
    // of ProjectExtent.
    if (w > 0 && h > 0) {
        auto widen = [&r](const TGIS_Point& q) {
            r.XMin = std::min(r.XMin, q.X);
            r.YMin = std::min(r.YMin, q.Y);
            r.XMax = std::max(r.XMax, q.X);
            r.YMax = std::max(r.YMax, q.Y);
        };
        const double sx = w / 72;
        const double sy = h / 72;
        // Each side is sampled at 72 evenly spaced points, since a curved side may reach farthest
        // between corner and midpoint. For a width of 720 the samples run from 0 to 710; the end
        // at 720 is covered by the corners ProjectExtent took.
        for (int i = 0; i < 72; ++i) {
            widen(ProjectPoint(GisPoint(Extent.XMin + i * sx, Extent.YMin)));
            widen(ProjectPoint(GisPoint(Extent.XMin + i * sx, Extent.YMax)));
            widen(ProjectPoint(GisPoint(Extent.XMin, Extent.YMin + i * sy)));
            widen(ProjectPoint(GisPoint(Extent.XMax, Extent.YMin + i * sy)));
        }
    }
    ProjectedExtent = r;
}
