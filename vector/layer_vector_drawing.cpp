// The vector layer's drawing passes (shapes, labels, charts), the thematic
// renderer and locating shapes at a point.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <thread>

#include "kernel/gdi.h"
#include "layer/walk_step.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/params.h"
#include "kernel/sql_query.h"
#include "layer/paint_context.h"
#include "platform/errors.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/shape_drawing.h"
#include "platform/scope_guard.h"

namespace {

constexpr double kFar = 1.7e308;

TGIS_PaintContext* viewerOf(const TGIS_LayerAbstract* layer)
{
    return layer && layer->Viewer ? layer->Viewer->GetPaintContext() : nullptr;
}

// The sender the paint events name: the viewer, or nil outside one.
TGIS_Viewer* senderOf(const TGIS_LayerAbstract* layer)
{
    TGIS_PaintContext* v = viewerOf(layer);
    return v ? v->EventSender() : nullptr;
}

// Whether a label has a text to draw: a field or a value, and shown.
bool hasLabelText(const TGIS_ParamsLabel& label)
{
    return label.GetVisible() && (!label.GetField().empty() || !label.GetValue().empty());
}

// Message 0084 for a failed pass, keeping what actually went wrong: the
// cause is appended, its percent signs doubled so that the message
// formatter leaves them alone.
[[noreturn]] void raisePassError(const std::string& layer, int pass, const std::exception& cause)
{
    std::string detail;
    for (const char c : std::string(cause.what())) {
        detail += c;
        if (c == '%')
            detail += '%';
    }
    throw EGIS_Exception(GIS_RS_ERR_LAYERBADFORMAT + ": " + detail, layer, pass);
}

// Section choice of one shape: the last prepared section without a query,
// or the last whose query holds for the shape.
enum class Choice { Draw, Skip, Stop };

int roundInt(double v) { return int(std::nearbyint(v)); }

TColor blend(TColor start, TColor end, double v, double t, double u)
{
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int((start >> shift) & 0xFF), b = int((end >> shift) & 0xFF);
        const int c = std::clamp(a + roundInt((v - t) * (b - a) / (u - t)), 0, 255);
        result |= TColor(c) << shift;
    }
    return result;
}

} // namespace

// --------------------------------------------------------------------------- viewer state

bool GisDrawStateOf(const TGIS_Shape& shape, TGIS_DrawState& st) { return GisDrawStateOf(shape.Layer, st); }

bool GisDrawStateOf(const TGIS_LayerVector* layer, TGIS_DrawState& st)
{
    TGIS_PaintContext* v = viewerOf(layer);
    if (!v)
        return false;
    st.Gdi = v->GetPaintGDI();
    st.Symbols = v;
    st.Labels = &v->LabelsArea();
    st.ScreenPoints = &v->ScreenPointsBuffer();
    st.Zoom = v->Zoom();
    st.Extent = v->Extent();
    st.Origin = v->Origin();
    st.PageOffset = QPoint(v->PageOffset().X, v->PageOffset().Y);
    st.IsPainting = v->IsPainting();
    st.FullPaint = v->FullPaint();
    st.IncrementalPainting = v->IncrementalPainting();
    st.ScreenTarget = v->PaintTarget() == gisPaintTargetScreen || v->PaintTarget() == gisPaintTargetCache;
    st.Locked = v->IsLocked();
    const TGIS_SelectionStyle selection = v->SelectionStyle();
    st.SelectionWidth = selection.Width;
    st.SelectionColor = selection.Color;
    st.SelectionOutlineOnly = selection.OutlineOnly;
    st.Editor = v->EditorView();
    st.Visible = st.Zoom > 0 && !GisIsEmptyExtent(st.Extent) ? v->GetVisibleExtent() : TGIS_Extent{};
    return true;
}

// --------------------------------------------------------------------------- the shape's own drawing

namespace {

// A shape drawing alone takes its viewer's state for just that call.
template <void (*Drawing)(TGIS_Shape&, TGIS_DrawState&)>
void drawAlone(TGIS_Shape& shape)
{
    TGIS_DrawState st;
    if (GisDrawStateOf(shape, st))
        Drawing(shape, st);
}

} // namespace

void TGIS_Shape::Draw() { drawAlone<GisDrawShape>(*this); }
void TGIS_Shape::DrawLabel() { drawAlone<GisDrawShapeLabel>(*this); }
void TGIS_Shape::DrawChart() { drawAlone<GisDrawShapeChart>(*this); }
void TGIS_Shape::DrawEditing() { drawAlone<GisDrawShapeEditing>(*this); }
void TGIS_Shape::DrawVertexMarkers() { drawAlone<GisDrawVertexMarkers>(*this); }

TGIS_Extent TGIS_Shape::GetExtentWithSymbols()
{
    TGIS_DrawState st;
    GisDrawStateOf(*this, st);
    return GisExtentWithSymbols(*this, st);
}

void TGIS_Shape::Invalidate(bool full)
{
    if (IsEmpty || !viewerOf(Layer))
        return;
    Layer->Viewer->InvalidateExtent(GetExtentWithSymbols(), full);
}

void TGIS_Shape::DrawOnBitmap(QImage& bitmap, int margin, TGIS_Point& scale) const
{
    GisDrawShapeOnBitmap(*this, bitmap, margin, scale);
}

void TGIS_Shape::Flash(int count, int delay)
{
    TGIS_PaintContext* v = viewerOf(Layer);
    if (!v || v->IsLocked())
        return;
    count = std::min(count, 20);
    delay = std::min(delay, 10000);
    std::unique_ptr<TGIS_Shape> copy = CreateCopy();
    auto style = [&](bool highlight) {
        TGIS_ParamsSectionVector* section = copy->GetParams();
        // The copy's own section, made from the one it draws with now.
        GisSetFlashStyle(*section, highlight, v);
    };
    TGIS_DrawState st;
    if (!GisDrawStateOf(*copy, st) || !st.Gdi)
        return;
    if (st.ScreenTarget) {
        for (int i = 0; i < count; ++i) {
            style(true);
            GisDrawShape(*copy, st);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            style(false);
            GisDrawShape(*copy, st);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        Layer->Viewer->InvalidateExtent(GisInvalidateExtent(*copy, st), false);
    } else {
        style(true);
        GisDrawShape(*copy, st);
    }
}

// --------------------------------------------------------------------------- passes

bool TGIS_LayerVector::AnyPreparedVisible() const
{
    for (TGIS_ParamsSection* s : PreparedParams)
        if (s->GetVisible())
            return true;
    return false;
}

int TGIS_LayerVector::ChooseSection(TGIS_Shape* shape)
{
    const int n = int(PreparedParams.size());
    // The sections' queries mostly read the same field (a thematic map's
    // ranges all read one): the field read last is kept for the shape.
    struct LastRead {
        TGIS_LayerVector* layer;
        TGIS_Shape* shape;
        int code = -1;
        Variant value{};
    } last{this, shape};
    const TGIS_SqlQuery::ValueCallback values = [&last](TGIS_Shape* s, int code) {
        if (s != last.shape)
            return last.layer->GetFieldValue(s, code);
        if (code != last.code) {
            last.value = last.layer->GetFieldValue(s, code);
            last.code = code;
        }
        return last.value;
    };
    const TGIS_SqlQuery::PositionCallback positions = [this](const std::string& name) { return GetFieldIndex(name); };
    for (int i = n - 1; i >= 0; --i) {
        auto* section = static_cast<TGIS_ParamsSectionVector*>(PreparedParams[std::size_t(i)]);
        TGIS_SqlQuery* query = section->Query();
        const bool plain = !query || query->Expression().empty();
        if (!plain && !query->EvaluateBoolean(shape, false, values, positions))
            continue;
        // A shape takes the last section, in list order, whose query it
        // matches, so the matched section keeps its place: moved to the end,
        // it would be tried first for the next shape, and where queries
        // overlap (thematic ranges share their bounds) a shape would take
        // whichever section the shape before it matched.
        SelectPreparedParams(i, false);
        if (section->GetVisible())
            return 0;
        return plain && n == 1 ? 2 : 1;
    }
    return 1;
}

namespace {

// The pass flags of the layer for the duration of a pass, cleared on every
// way out.
struct PassScope {
    TGIS_LayerVector& layer;
    explicit PassScope(TGIS_LayerVector& l) : layer(l)
    {
        layer.IsPainting = true;
        layer.PaintIgnoreShapeParams = layer.IgnoreShapeParams;
    }
    ~PassScope()
    {
        layer.IsPainting = false;
        layer.PaintIgnoreShapeParams = false;
        // The shapes linked the section to themselves while drawing; a
        // change made through it after the pass is the layer's again, not
        // the last shape's.
        layer.GetParams();
    }
};

} // namespace

bool TGIS_LayerVector::WalkPass(int number, bool shakeEachShape, const std::function<bool(TGIS_Shape*)>& body)
{
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || !(v->Zoom() > 0))
        return false;
    if (!passState_)
        passState_ = std::make_shared<TGIS_DrawState>();
    TGIS_DrawState& st = *passState_;
    if (!GisDrawStateOf(this, st) || !st.Gdi)
        return false;
    PrepareParams(std::string());
    if (!AnyPreparedVisible())
        return false;
    bool drawn = false;
    PassScope scope(*this);
    try {
        int counter = 0;
        for (TGIS_Shape* shape = FindFirst(GetDrawExtent()); shape; shape = FindNext()) {
            if (shakeEachShape && HourglassShake())
                break;
            if (number == 1 && st.IncrementalPainting && !IncrementalPaint)
                break;
            const int choice = ChooseSection(shape);
            if (choice == 2)
                break;
            if (choice == 0 && body(shape))
                drawn = true;
            ++counter;
            if (counter % 1000 == 1 && HourglassShake())
                break;
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        raisePassError(Name(), number, e);
    }
    return drawn;
}

void TGIS_LayerVector::DrawShape(TGIS_Shape* shape)
{
    TGIS_DrawState& st = *passState_;
    TGIS_ParamsSectionVector* section = shape->GetParams();
    if (!section->GetChart()->Values().empty())
        ChartsPending = true;
    if (OnPaintShape)
        OnPaintShape(senderOf(this), shape);
    else
        GisDrawShape(*shape, st);

    // Where the viewer prepared bitmaps for the labels and charts on top, they
    // are drawn into them right away: the viewer runs no later pass then.
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || v->IncrementalPainting() || !LabelsOnTop || !v->LabelsPrepared())
        return;
    const auto drawInto = [&](bool labels) {
        const TGIS_PaintTarget previous = labels ? v->SetLabelsPaintTarget() : v->SetChartsPaintTarget();
        TGIS_GDI* gdi = st.Gdi;
        st.Gdi = v->GetPaintGDI();
        const ScopeExit restore([&] {
            st.Gdi = gdi;
            v->RestorePaintTarget(previous);
        });
        if (labels && OnPaintShapeLabel)
            OnPaintShapeLabel(v->EventSender(), shape);
        else if (labels)
            GisDrawShapeLabel(*shape, st);
        else if (OnPaintShapeChart)
            OnPaintShapeChart(v->EventSender(), shape);
        else
            GisDrawShapeChart(*shape, st);
    };
    if (ChartsPending && (OnPaintShapeChart || !section->GetChart()->Values().empty()))
        drawInto(false);
    if (LabelsPending && (OnPaintShapeLabel || hasLabelText(*section->GetLabel())))
        drawInto(true);
}

bool TGIS_LayerVector::Draw()
{
    LabelsPending = bool(OnPaintShapeLabel);
    ChartsPending = bool(OnPaintShapeChart);
    const bool keep = LaterPassesWalk();
    PassRecords(keep ? PassRecordsStep::Keep : PassRecordsStep::Forget);
    // What was read before a failure is still the file's: the later passes
    // may have it.
    struct KeptForLaterPasses {
        TGIS_LayerVector& layer;
        bool keep;
        ~KeptForLaterPasses()
        {
            if (keep)
                layer.PassRecords(PassRecordsStep::Use);
        }
    } kept{*this, keep};
    return WalkPass(1, true, [this](TGIS_Shape* shape) {
        TGIS_ParamsSectionVector* section = GetParams();
        if (hasLabelText(*section->GetLabel()))
            LabelsPending = true;
        bool drawn = false;
        TGIS_ParamsRender* render = section->HasRender() ? section->GetRender() : nullptr;
        if (render && (render->ExpressionQuery() || render->ChartQueries())) {
            if (RenderShape(shape, 0)) {
                const ScopeExit rendered([this] { RestoreRenderedParams(); });
                DrawShape(shape);
                drawn = true;
            }
        } else {
            DrawShape(shape);
            drawn = true;
        }
        const TGIS_EditView& editor = passState_->Editor;
        if (drawn && editor.Tracking && editor.Shape && editor.Shape->Layer == this && editor.Shape->Uid != shape->Uid)
            GisDrawVertexMarkers(*shape, *passState_);
        return drawn;
    });
}

namespace {

// Whether a visible section of those prepared for this paint meets the
// test: a pass whose every shape would be turned away by its section need
// not read the layer at all, which an export or a print forces it to.
template <class Test>
bool anyVisibleSection(TGIS_LayerVector& layer, Test test)
{
    layer.PrepareParams(std::string());
    for (TGIS_ParamsSection* s : layer.PreparedParams)
        if (s->GetVisible() && test(*static_cast<TGIS_ParamsSectionVector*>(s)))
            return true;
    return false;
}

// Whether the section gives the label pass a text or a chart to draw: a
// visible label draws the section's chart with it, when there is one.
bool labelOrChart(TGIS_ParamsSectionVector& section)
{
    const TGIS_ParamsLabel& label = *section.GetLabel();
    return hasLabelText(label) || (label.GetVisible() && !section.GetChart()->Values().empty());
}

bool chartsWanted(TGIS_ParamsSectionVector& section) { return !section.GetChart()->Values().empty(); }

} // namespace

bool TGIS_LayerVector::OuterTargetForcesPasses() const
{
    TGIS_PaintContext* v = viewerOf(this);
    return v && (v->IsPrinting() || v->OuterTarget() == gisPaintTargetExport);
}

bool TGIS_LayerVector::LaterPassesWalk()
{
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || (!v->IncrementalPainting() && LabelsOnTop && v->LabelsPrepared()))
        return false;
    return OnPaintShapeLabel || OnPaintShapeChart || anyVisibleSection(*this, labelOrChart) ||
           anyVisibleSection(*this, chartsWanted);
}

bool TGIS_LayerVector::DrawLabels()
{
    // The label pass is the last of a paint.
    struct ForgetPassRecords {
        TGIS_LayerVector& layer;
        ~ForgetPassRecords() { layer.PassRecords(PassRecordsStep::Forget); }
    } forget{*this};
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || !(v->Zoom() > 0))
        return false;
    if (OuterTargetForcesPasses())
        LabelsPending = true;
    if (!LabelsPending)
        return false;
    if (!OnPaintShapeLabel && !anyVisibleSection(*this, labelOrChart)) {
        LabelsPending = false;
        return false;
    }
    const bool drawn = WalkPass(2, false, [this](TGIS_Shape* shape) {
        const TGIS_EditView& editor = passState_->Editor;
        if (editor.Shape && editor.Shape->Layer == this && editor.Shape->Uid == shape->Uid)
            return false;
        TGIS_ParamsSectionVector* section = GetParams();
        if (!labelOrChart(*section) && !(OnPaintShapeLabel && section->GetLabel()->GetVisible()))
            return false;
        if (OnPaintShapeLabel)
            OnPaintShapeLabel(senderOf(this), shape);
        else
            GisDrawShapeLabel(*shape, *passState_);
        return true;
    });
    LabelsPending = false;
    return drawn;
}

bool TGIS_LayerVector::DrawCharts()
{
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || !(v->Zoom() > 0))
        return false;
    if (OuterTargetForcesPasses())
        ChartsPending = true;
    if (!ChartsPending)
        return false;
    if (!OnPaintShapeChart && !anyVisibleSection(*this, chartsWanted)) {
        ChartsPending = false;
        return false;
    }
    const bool drawn = WalkPass(3, false, [this](TGIS_Shape* shape) {
        TGIS_ParamsSectionVector* section = GetParams();
        if (section->GetChart()->Values().empty() && !OnPaintShapeChart)
            return false;
        if (OnPaintShapeChart)
            OnPaintShapeChart(senderOf(this), shape);
        else
            GisDrawShapeChart(*shape, *passState_);
        return true;
    });
    ChartsPending = false;
    return drawn;
}

void TGIS_LayerVector::PaintWith(const TGIS_LayerPaintEvent& event, bool (TGIS_LayerVector::*draw)())
{
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || v->Zoom() == 0)
        return;
    // A walk of the layer lets events run: it keeps the cursor, the map
    // gets the layer once the step is over.
    if (TGIS_WalkStep::Running(*this)) {
        TGIS_WalkStep::NotePaintLeftOut(*this);
        return;
    }
    if (event)
        event(v->EventSender(), this);
    else
        (this->*draw)();
}

void TGIS_LayerVector::Paint() { PaintWith(OnPaint, &TGIS_LayerVector::Draw); }

void TGIS_LayerVector::PaintLabels() { PaintWith(OnPaintLabels, &TGIS_LayerVector::DrawLabels); }

void TGIS_LayerVector::PaintCharts() { PaintWith(OnPaintCharts, &TGIS_LayerVector::DrawCharts); }

void TGIS_LayerVector::DrawEditing(const TGIS_EditView& editor)
{
    TGIS_PaintContext* v = viewerOf(this);
    if (!v || !(v->Zoom() > 0) || !editor.Shape || editor.Shape->Layer != this)
        return;
    TGIS_DrawState st;
    TGIS_Shape* shape = const_cast<TGIS_Shape*>(editor.Shape);
    if (!GisDrawStateOf(*shape, st) || !st.Gdi)
        return;
    st.Editor = editor;
    try {
        GisDrawShapeEditing(*shape, st);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        raisePassError(Name(), 1, e);
    }
}

// --------------------------------------------------------------------------- renderer

bool TGIS_LayerVector::RenderShape(TGIS_Shape* shape, double value)
{
    // At layer level: the rendered values go into the section itself, not
    // into a copy made for the shape.
    TGIS_ParamsSectionVector* section = GetParams();
    TGIS_ParamsRender* r = section->GetRender();
    std::int32_t size = r->GetSizeDefault();
    TColor color = r->GetColorDefault();
    const double lower = std::min(r->GetMinVal(), r->GetMaxVal()), upper = std::max(r->GetMinVal(), r->GetMaxVal());
    const double lowerEx = std::min(r->GetMinValEx(), r->GetMaxValEx());
    const double upperEx = std::max(r->GetMinValEx(), r->GetMaxValEx());
    const double eps = std::max((upper - lower) / 1e12, (upperEx - lowerEx) / 1e15);
    auto values = [this](TGIS_Shape* s, int code) { return GetFieldValue(s, code); };
    auto positions = [this](const std::string& name) { return GetFieldIndex(name); };
    if (TGIS_SqlQuery* expression = r->ExpressionQuery()) {
        try {
            double t = r->GetZones() != 0 ? lower : lowerEx;
            double u = r->GetZones() != 0 ? upper : upperEx;
            if (r->GetZonesEx() != 0) {
                t = std::min(lowerEx, t);
                u = std::max(upperEx, u);
            }
            double v = shape ? expression->EvaluateFloat(shape, t - 1e7, values, positions) : value;
            if (v >= t && t - eps < v && v < u + eps) {
                const bool main = lower - eps < v && v < upper + eps;
                const std::int32_t zones = main ? r->GetZones() : r->GetZonesEx();
                const double a = main ? lower : lowerEx, b = main ? upper : upperEx;
                const double s = a > 0 && b > 0 ? 1 : -1;
                if (zones >= 0) {
                    t = a;
                    u = b;
                } else if (a * s > 0 && b * s > 0) {
                    t = std::log10(a * s);
                    u = std::log10(b * s);
                } else {
                    t = u = kFar;
                }
                if (zones != 0) {
                    if (zones < 0)
                        v = v * s > 0 ? std::log10(v * s) : -307;
                    if (t != u) {
                        const TColor c0 = main ? r->GetStartColor() : r->GetStartColorEx();
                        const TColor c1 = main ? r->GetEndColor() : r->GetEndColorEx();
                        const std::int32_t s0 = main ? r->GetStartSize() : r->GetStartSizeEx();
                        const std::int32_t s1 = main ? r->GetEndSize() : r->GetEndSizeEx();
                        color = blend(c0, c1, v, t, u);
                        size = s0 + roundInt((v - t) * (s1 - s0) / (u - t));
                    }
                }
            }
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            if (r->GetSizeDefault() == GIS_RENDER_SIZE || r->GetColorDefault() == GIS_RENDER_COLOR)
                return false;
            size = r->GetSizeDefault();
            color = r->GetColorDefault();
        }
    }

    renderCounter_ = section->ChangeCounter();
    saved_ = 0;
    EnsureRenderDefaults();
    // Before its first change a style is kept in the layer's default object
    // of its kind, from which RestoreRenderedParams takes it back.
    auto save = [&](int bit, TGIS_ParamsVector* style) {
        if (saved_ & bit)
            return;
        defaults_[std::size_t(std::countr_zero(unsigned(bit)))]->CopyFrom(*style);
        saved_ |= bit;
    };

    if (shape && r->ChartQueries()) {
        std::string text;
        bool first = true;
        for (const auto& query : *r->ChartQueries()) {
            double v = kFar;
            if (query)
                v = query->EvaluateFloat(shape, 0, values, positions);
            if (!first)
                text += ':';
            text += GisFloatToStr(v);
            first = false;
        }
        TGIS_ParamsChart* chart = section->GetChart();
        save(16, chart);
        chart->SetValues(text);
    }

    TGIS_ParamsLine* line = section->GetLine();
    auto sizeOf = [&](auto* style, auto get, auto set, int bit) {
        if ((style->*get)() == GIS_RENDER_SIZE) {
            save(bit, style);
            (style->*set)(size);
        }
    };
    auto colorOf = [&](auto* style, auto get, auto set, int bit) {
        if ((style->*get)() == GIS_RENDER_COLOR) {
            save(bit, style);
            (style->*set)(color);
        }
    };
    sizeOf(line, &TGIS_ParamsLine::GetWidth, &TGIS_ParamsLine::SetWidth, 1);
    sizeOf(line, &TGIS_ParamsLine::GetOutlineWidth, &TGIS_ParamsLine::SetOutlineWidth, 1);
    colorOf(line, &TGIS_ParamsLine::GetColor, &TGIS_ParamsLine::SetColor, 1);
    colorOf(line, &TGIS_ParamsLine::GetOutlineColor, &TGIS_ParamsLine::SetOutlineColor, 1);
    TGIS_ParamsArea* area = section->GetArea();
    sizeOf(area, &TGIS_ParamsArea::GetOutlineWidth, &TGIS_ParamsArea::SetOutlineWidth, 2);
    colorOf(area, &TGIS_ParamsArea::GetColor, &TGIS_ParamsArea::SetColor, 2);
    colorOf(area, &TGIS_ParamsArea::GetOutlineColor, &TGIS_ParamsArea::SetOutlineColor, 2);
    TGIS_ParamsMarker* marker = section->GetMarker();
    sizeOf(marker, &TGIS_ParamsMarker::GetSize, &TGIS_ParamsMarker::SetSize, 4);
    sizeOf(marker, &TGIS_ParamsMarker::GetOutlineWidth, &TGIS_ParamsMarker::SetOutlineWidth, 4);
    colorOf(marker, &TGIS_ParamsMarker::GetColor, &TGIS_ParamsMarker::SetColor, 4);
    colorOf(marker, &TGIS_ParamsMarker::GetOutlineColor, &TGIS_ParamsMarker::SetOutlineColor, 4);
    TGIS_ParamsLabel* label = section->GetLabel();
    sizeOf(label, &TGIS_ParamsLabel::GetOutlineWidth, &TGIS_ParamsLabel::SetOutlineWidth, 8);
    colorOf(label, &TGIS_ParamsLabel::GetColor, &TGIS_ParamsLabel::SetColor, 8);
    colorOf(label, &TGIS_ParamsLabel::GetOutlineColor, &TGIS_ParamsLabel::SetOutlineColor, 8);
    if (label->Font.Size == GIS_RENDER_SIZE) {
        save(8, label);
        label->Font.Size = size;
    }
    if (label->Font.Color == GIS_RENDER_COLOR) {
        save(8, label);
        label->Font.Color = color;
    }
    TGIS_ParamsChart* chart = section->GetChart();
    sizeOf(chart, &TGIS_ParamsChart::GetSize, &TGIS_ParamsChart::SetSize, 16);
    return true;
}

void TGIS_LayerVector::RestoreRenderedParams()
{
    TGIS_ParamsSectionVector* section = GetParams();
    if (saved_ & 1)
        section->GetLine()->CopyFrom(*defaults_[0]);
    if (saved_ & 2)
        section->GetArea()->CopyFrom(*defaults_[1]);
    if (saved_ & 4)
        section->GetMarker()->CopyFrom(*defaults_[2]);
    if (saved_ & 8)
        section->GetLabel()->CopyFrom(*defaults_[3]);
    if (saved_ & 16)
        section->GetChart()->CopyFrom(*defaults_[4]);
    saved_ = 0;
    section->RestoreChangeCounter(renderCounter_);
}

void TGIS_LayerVector::EnsureRenderDefaults()
{
    if (defaults_[0])
        return;
    defaults_[0] = std::make_shared<TGIS_ParamsLine>();
    defaults_[1] = std::make_shared<TGIS_ParamsArea>();
    defaults_[2] = std::make_shared<TGIS_ParamsMarker>();
    defaults_[3] = std::make_shared<TGIS_ParamsLabel>();
    defaults_[4] = std::make_shared<TGIS_ParamsChart>();
}

// --------------------------------------------------------------------------- locating

TGIS_Shape* TGIS_LayerVector::LocateEx(const TGIS_Point& point, std::int32_t excludedUid, bool visibleOnly,
                                       double distance, TGIS_Point& nearest, std::int32_t& part, double& outDistance)
{
    outDistance = kFar;
    nearest = point;
    part = -1;
    // The nearest shape overall, and the nearest polygon that holds the
    // point: a polygon is found wherever the point lies inside it, not only
    // near its outline.
    struct Best {
        double rank = kFar, distance = kFar;
        std::int32_t uid = -1, part = -1;
        TGIS_Point nearest;
    } best, holding;
    if (visibleOnly) {
        PrepareParams(std::string());
        if (!AnyPreparedVisible())
            return nullptr;
    }
    // Three pixels in map units; a viewer whose zoom is not set yet gives
    // no tolerance rather than a division by zero.
    TGIS_PaintContext* v = viewerOf(this);
    const double tolerance = v && v->Zoom() > 0 ? 3 / v->Zoom() : 0;
    const TGIS_Extent area = GisExtent(point.X - distance, point.Y - distance, point.X + distance, point.Y + distance);
    for (TGIS_Shape* shape = FindFirst(area); shape; shape = FindNext()) {
        if (visibleOnly && (shape->IsHidden || ChooseSection(shape) != 0))
            continue;
        if (shape->Uid == excludedUid)
            continue;
        const bool pointLike = shape->ShapeType == gisShapeTypePoint || shape->ShapeType == gisShapeTypeMultiPoint;
        const bool polygon = shape->ShapeType == gisShapeTypePolygon;
        const bool holds = polygon && GisPointInPolygon(point, shape, -1);
        // A point in a polygon's hole is outside it: measured to its rings
        // without counting as inside the ring around the hole.
        const double limit = holds ? kFar : polygon ? -1 : distance;
        for (std::int32_t p = 0; p < shape->GetNumParts(); ++p) {
            TGIS_Point near;
            const double d = shape->DistanceToPart(point, p, limit, near);
            const double rank = !pointLike ? d : tolerance == 0 ? d * 0.9 : d - tolerance;
            for (Best* b : {&best, holds ? &holding : nullptr})
                if (b && rank <= b->rank)
                    *b = Best{rank, d, shape->Uid, p, near};
        }
    }
    const bool near = best.uid >= 0 && std::abs(distance) >= best.distance;
    // Beyond the distance the out values still tell the nearest shape's.
    const Best& found = near || holding.uid < 0 ? best : holding;
    if (found.uid < 0)
        return nullptr;
    outDistance = found.distance;
    part = found.part;
    nearest = found.nearest;
    return near || holding.uid >= 0 ? GetShape(found.uid) : nullptr;
}

TGIS_Shape* TGIS_LayerVector::Locate(const TGIS_Point& point, double distance, bool visibleOnly)
{
    TGIS_Point nearest;
    std::int32_t part;
    double d;
    return LocateEx(point, -1, visibleOnly, distance, nearest, part, d);
}
