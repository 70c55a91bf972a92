#include "kernel/params.h"

#include <cmath>

#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/gis_ini.h"
#include "kernel/gis_numbers.h"
#include "kernel/ini_file.h"
#include "kernel/sql_query.h"
#include "kernel/symbols.h"

namespace {

// The object of kind T that a setter of `self` must change. A section used
// for a shape redirects to the shape's own section; the object is created
// there when that section lacks it (a shape section is made without a
// renderer), as a copy of `self`, and the section keeps it.
template <class T>
TGIS_ParamsVector* WritableIn(T* self, T* (TGIS_ParamsSectionVector::*get)(),
                              bool (TGIS_ParamsSectionVector::*has)() const = nullptr)
{
    TGIS_ParamsSectionVector* owner = self->Owner();
    if (owner == nullptr || owner->GetShape() == nullptr)
        return self;
    TGIS_ParamsSectionVector* shapeSection = owner->ShapeSection();
    if (shapeSection == nullptr || shapeSection == owner)
        return self;
    if (has != nullptr && !(shapeSection->*has)()) {
        T* created = (shapeSection->*get)();
        created->CopyFrom(*self);
        return created;
    }
    return (shapeSection->*get)();
}

// The setter rule: the value goes to the object a setter must change, and
// only a real change counts.
template <class Self, class T>
void Change(TGIS_ParamsVector* writable, T Self::*field, T value)
{
    auto* w = static_cast<Self*>(writable);
    if (w->*field == value)
        return;
    w->*field = std::move(value);
    w->Touch();
}

// Copies the source's object of kind T, or the defaults when the source has
// none yet (as if it had been created on access).
template <class T>
void CopyPart(T* target, const T* source)
{
    if (source != nullptr) {
        target->CopyFrom(*source);
    } else {
        T fresh;
        target->CopyFrom(fresh);
    }
}

std::unique_ptr<TGIS_SqlQuery> PreparedQuery(const std::string& text)
{
    auto query = std::make_unique<TGIS_SqlQuery>();
    query->Prepare(text);
    return query;
}

std::unique_ptr<TGIS_Bitmap> CopyOfBitmap(const TGIS_Bitmap* source)
{
    if (source == nullptr)
        return nullptr;
    auto copy = std::make_unique<TGIS_Bitmap>();
    copy->Assign(*source);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------
// TGIS_ParamsAbstract

TGIS_ParamsAbstract::~TGIS_ParamsAbstract() = default;

void TGIS_ParamsAbstract::Assign(const TGIS_ParamsAbstract& /*source*/)
{
    MarkAssigned();
    Touch();
}

void TGIS_ParamsAbstract::Touch()
{
    // The counter only grows; it wraps instead of overflowing.
    changeCounter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(changeCounter_) + 1u);
}

void TGIS_ParamsAbstract::MarkAssigned() { assigned_ = true; }

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsAbstract::CreateCopy() const
{
    std::unique_ptr<TGIS_ParamsAbstract> copy = Create();
    copy->Assign(*this);
    return copy;
}

// ---------------------------------------------------------------------------
// TGIS_ParamsSpecific

void TGIS_ParamsSpecific::LoadFromStrings(const std::vector<std::string>& lines)
{
    TGIS_Ini ini(nullptr, std::string());
    std::vector<std::string> text;
    text.reserve(lines.size() + 1);
    text.push_back("[" + ini.GetLayerSection(0, 0) + "]");
    text.insert(text.end(), lines.begin(), lines.end());
    ini.File().SetStrings(text);
    ini.SetLayer(nullptr);
    LoadFromIni(ini);
}

void TGIS_ParamsSpecific::SaveToStrings(std::vector<std::string>& lines)
{
    TGIS_Ini ini(nullptr, std::string());
    SaveToIni(ini);
    std::vector<std::string> text;
    ini.GetStrings(text);
    if (!text.empty())
        text.erase(text.begin()); // the section header
    lines.insert(lines.end(), text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// TGIS_ParamsVector

void TGIS_ParamsVector::Touch()
{
    TGIS_ParamsAbstract::Touch();
    if (owner_ != nullptr)
        owner_->TGIS_ParamsAbstract::Touch();
}

void TGIS_ParamsVector::Assign(const TGIS_ParamsAbstract& source) { GetWritable()->CopyFrom(source); }

void TGIS_ParamsVector::CopyFrom(const TGIS_ParamsAbstract& /*source*/)
{
    MarkAssigned();
    Touch();
}

TGIS_ParamsSectionVector* TGIS_ParamsVector::GetShapeSection()
{
    return owner_ == nullptr ? nullptr : owner_->ShapeSection();
}

bool TGIS_ParamsVector::WritesToShape() const { return owner_ != nullptr && owner_->GetShape() != nullptr; }

// ---------------------------------------------------------------------------
// TGIS_ParamsRender

TGIS_ParamsRender::TGIS_ParamsRender() = default;
TGIS_ParamsRender::~TGIS_ParamsRender() = default;

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsRender::Create() const { return std::make_unique<TGIS_ParamsRender>(); }

TGIS_ParamsVector* TGIS_ParamsRender::GetWritable()
{
    return WritableIn(this, &TGIS_ParamsSectionVector::GetRender, &TGIS_ParamsSectionVector::HasRender);
}

std::string TGIS_ParamsRender::GetExpression() const { return expression_ ? expression_->Expression() : std::string(); }

bool TGIS_ParamsRender::applyExpression(const std::string& text)
{
    if (expression_ ? expression_->Expression() == text : text.empty())
        return false;
    expression_.reset();
    if (!text.empty())
        expression_ = PreparedQuery(text);
    return true;
}

void TGIS_ParamsRender::SetExpression(const std::string& text)
{
    auto* w = static_cast<TGIS_ParamsRender*>(GetWritable());
    if (w->applyExpression(text))
        w->Touch();
}

bool TGIS_ParamsRender::applyChart(const std::string& text)
{
    if (text == chart_)
        return false;
    chartQueries_.reset();
    bool real = false;
    if (!text.empty()) {
        chartQueries_ = std::make_unique<std::vector<std::unique_ptr<TGIS_SqlQuery>>>();
        std::vector<std::string_view> parts = ParamSplit(text);
        if (parts.back().empty())
            parts.pop_back();
        for (std::string_view part : parts) {
            if (!part.empty()) {
                real = true;
                chartQueries_->push_back(PreparedQuery(std::string(part)));
            } else if (chartQueries_->size() >= 2) {
                chartQueries_->push_back(nullptr);
            } else {
                // The scale bounds of a bar chart must exist.
                chartQueries_->push_back(PreparedQuery("0"));
            }
        }
    }
    chart_ = real ? text : std::string();
    return true;
}

void TGIS_ParamsRender::SetChart(const std::string& text)
{
    auto* w = static_cast<TGIS_ParamsRender*>(GetWritable());
    if (w->applyChart(text))
        w->Touch();
}

void TGIS_ParamsRender::SetMinVal(double value) { Change(GetWritable(), &TGIS_ParamsRender::minVal_, value); }
void TGIS_ParamsRender::SetMaxVal(double value) { Change(GetWritable(), &TGIS_ParamsRender::maxVal_, value); }
void TGIS_ParamsRender::SetZones(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsRender::zones_, value); }
void TGIS_ParamsRender::SetMinValEx(double value) { Change(GetWritable(), &TGIS_ParamsRender::minValEx_, value); }
void TGIS_ParamsRender::SetMaxValEx(double value) { Change(GetWritable(), &TGIS_ParamsRender::maxValEx_, value); }
void TGIS_ParamsRender::SetZonesEx(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsRender::zonesEx_, value); }
void TGIS_ParamsRender::SetSizeDefault(std::int32_t value)
{
    Change(GetWritable(), &TGIS_ParamsRender::sizeDefault_, value);
}
void TGIS_ParamsRender::SetColorDefault(TColor value)
{
    Change(GetWritable(), &TGIS_ParamsRender::colorDefault_, value);
}
void TGIS_ParamsRender::SetStartSize(std::int32_t value)
{
    Change(GetWritable(), &TGIS_ParamsRender::startSize_, value);
}
void TGIS_ParamsRender::SetEndSize(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsRender::endSize_, value); }
void TGIS_ParamsRender::SetStartColor(TColor value) { Change(GetWritable(), &TGIS_ParamsRender::startColor_, value); }
void TGIS_ParamsRender::SetEndColor(TColor value) { Change(GetWritable(), &TGIS_ParamsRender::endColor_, value); }
void TGIS_ParamsRender::SetStartSizeEx(std::int32_t value)
{
    Change(GetWritable(), &TGIS_ParamsRender::startSizeEx_, value);
}
void TGIS_ParamsRender::SetEndSizeEx(std::int32_t value)
{
    Change(GetWritable(), &TGIS_ParamsRender::endSizeEx_, value);
}
void TGIS_ParamsRender::SetStartColorEx(TColor value)
{
    Change(GetWritable(), &TGIS_ParamsRender::startColorEx_, value);
}
void TGIS_ParamsRender::SetEndColorEx(TColor value) { Change(GetWritable(), &TGIS_ParamsRender::endColorEx_, value); }
void TGIS_ParamsRender::SetRound(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsRender::round_, value); }

void TGIS_ParamsRender::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsRender*>(&source)) {
        applyExpression(src->GetExpression());
        applyChart(src->chart_);
        minVal_ = src->minVal_;
        maxVal_ = src->maxVal_;
        zones_ = src->zones_;
        minValEx_ = src->minValEx_;
        maxValEx_ = src->maxValEx_;
        zonesEx_ = src->zonesEx_;
        sizeDefault_ = src->sizeDefault_;
        colorDefault_ = src->colorDefault_;
        startSize_ = src->startSize_;
        endSize_ = src->endSize_;
        startColor_ = src->startColor_;
        endColor_ = src->endColor_;
        startSizeEx_ = src->startSizeEx_;
        endSizeEx_ = src->endSizeEx_;
        startColorEx_ = src->startColorEx_;
        endColorEx_ = src->endColorEx_;
        round_ = src->round_;
    }
    TGIS_ParamsVector::CopyFrom(source);
}

void TGIS_ParamsRender::LoadFromIni(TGIS_Ini& ini)
{
    SetExpression(ini.ReadString("Render.Expression", GetExpression()));
    SetChart(ini.ReadString("Render.Chart", chart_));
    SetMinVal(ini.ReadFloat("Render.MinVal", minVal_));
    SetMaxVal(ini.ReadFloat("Render.MaxVal", maxVal_));
    SetZones(ini.ReadInteger("Render.Zones", zones_));
    SetMinValEx(ini.ReadFloat("Render.MinValEx", minValEx_));
    SetMaxValEx(ini.ReadFloat("Render.MaxValEx", maxValEx_));
    SetZonesEx(ini.ReadInteger("Render.ZonesEx", zonesEx_));
    SetSizeDefault(ini.ReadInteger("Render.SizeDefault", sizeDefault_));
    SetColorDefault(ini.ReadColor("Render.ColorDefault", colorDefault_));
    SetStartSize(ini.ReadInteger("Render.StartSize", startSize_));
    SetEndSize(ini.ReadInteger("Render.EndSize", endSize_));
    SetStartColor(ini.ReadColor("Render.StartColor", startColor_));
    SetEndColor(ini.ReadColor("Render.EndColor", endColor_));
    SetStartSizeEx(ini.ReadInteger("Render.StartSizeEx", startSizeEx_));
    SetEndSizeEx(ini.ReadInteger("Render.EndSizeEx", endSizeEx_));
    SetStartColorEx(ini.ReadColor("Render.StartColorEx", startColorEx_));
    SetEndColorEx(ini.ReadColor("Render.EndColorEx", endColorEx_));
    SetRound(ini.ReadInteger("Render.Round", round_));
}

void TGIS_ParamsRender::SaveToIni(TGIS_Ini& ini)
{
    ini.WriteString("Render.Expression", GetExpression());
    ini.WriteString("Render.Chart", chart_);
    ini.WriteFloat("Render.MinVal", minVal_);
    ini.WriteFloat("Render.MaxVal", maxVal_);
    ini.WriteInteger("Render.Zones", zones_);
    ini.WriteFloat("Render.MinValEx", minValEx_);
    ini.WriteFloat("Render.MaxValEx", maxValEx_);
    ini.WriteInteger("Render.ZonesEx", zonesEx_);
    ini.WriteInteger("Render.SizeDefault", sizeDefault_);
    ini.WriteColor("Render.ColorDefault", colorDefault_);
    ini.WriteInteger("Render.StartSize", startSize_);
    ini.WriteInteger("Render.EndSize", endSize_);
    ini.WriteColor("Render.StartColor", startColor_);
    ini.WriteColor("Render.EndColor", endColor_);
    ini.WriteInteger("Render.StartSizeEx", startSizeEx_);
    ini.WriteInteger("Render.EndSizeEx", endSizeEx_);
    ini.WriteColor("Render.StartColorEx", startColorEx_);
    ini.WriteColor("Render.EndColorEx", endColorEx_);
    ini.WriteInteger("Render.Round", round_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsFeature

TGIS_ParamsFeature::TGIS_ParamsFeature() : pattern_(bsSolid), outlineStyle_(psSolid), outlinePattern_(bsSolid) {}

TGIS_ParamsFeature::~TGIS_ParamsFeature() = default;

void TGIS_ParamsFeature::SetShowLegend(bool value) { Change(GetWritable(), &TGIS_ParamsFeature::showLegend_, value); }
void TGIS_ParamsFeature::SetSmartSize(std::int32_t value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::smartSize_, value);
}
void TGIS_ParamsFeature::SetSmartSizeField(const std::string& value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::smartSizeField_, value);
}
void TGIS_ParamsFeature::SetColor(TColor value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::color_, GisNonZeroColor(value));
}
void TGIS_ParamsFeature::SetPattern(TBrushStyle value) { Change(GetWritable(), &TGIS_ParamsFeature::pattern_, value); }
void TGIS_ParamsFeature::SetOutlineStyle(TPenStyle value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::outlineStyle_, value);
}
void TGIS_ParamsFeature::SetOutlineWidth(std::int32_t value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::outlineWidth_, value);
}
void TGIS_ParamsFeature::SetOutlineColor(TColor value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::outlineColor_, GisNonZeroColor(value));
}
void TGIS_ParamsFeature::SetOutlinePattern(TBrushStyle value)
{
    Change(GetWritable(), &TGIS_ParamsFeature::outlinePattern_, value);
}

void TGIS_ParamsFeature::setBitmap(std::unique_ptr<TGIS_Bitmap> TGIS_ParamsFeature::*field, const TGIS_Bitmap* value)
{
    auto* w = static_cast<TGIS_ParamsFeature*>(GetWritable());
    if ((w->*field).get() == value)
        return;
    w->*field = CopyOfBitmap(value);
    w->Touch();
}

void TGIS_ParamsFeature::SetBitmap(const TGIS_Bitmap* value) { setBitmap(&TGIS_ParamsFeature::bitmap_, value); }

void TGIS_ParamsFeature::SetOutlineBitmap(const TGIS_Bitmap* value)
{
    setBitmap(&TGIS_ParamsFeature::outlineBitmap_, value);
}

void TGIS_ParamsFeature::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsFeature*>(&source)) {
        showLegend_ = src->showLegend_;
        smartSize_ = src->smartSize_;
        smartSizeField_ = src->smartSizeField_;
        color_ = src->color_;
        pattern_ = src->pattern_;
        outlineStyle_ = src->outlineStyle_;
        outlineWidth_ = src->outlineWidth_;
        outlineColor_ = src->outlineColor_;
        outlinePattern_ = src->outlinePattern_;
        if (src != this) {
            bitmap_ = CopyOfBitmap(src->bitmap_.get());
            outlineBitmap_ = CopyOfBitmap(src->outlineBitmap_.get());
        }
    }
    TGIS_ParamsVector::CopyFrom(source);
}

void TGIS_ParamsFeature::loadColor(TGIS_Ini& ini, const std::string& prefix)
{
    SetColor(ini.ReadColor(prefix + "Color", color_));
}

void TGIS_ParamsFeature::loadBitmap(TGIS_Ini& ini, const std::string& key, bool outline)
{
    const TGIS_Bitmap* current = outline ? outlineBitmap_.get() : bitmap_.get();
    std::unique_ptr<TGIS_Bitmap> read = ini.ReadBitmap(key, current);
    if (outline)
        SetOutlineBitmap(read.get());
    else
        SetBitmap(read.get());
}

// ---------------------------------------------------------------------------
// TGIS_ParamsLine

TGIS_ParamsLine::TGIS_ParamsLine() : style_(psSolid)
{
    smartSize_ = -1;
    color_ = GisNonZeroColor(0);
    outlineWidth_ = 0;
    outlineColor_ = GisNonZeroColor(0);
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsLine::Create() const { return std::make_unique<TGIS_ParamsLine>(); }

TGIS_ParamsVector* TGIS_ParamsLine::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetLine); }

void TGIS_ParamsLine::SetStyle(TPenStyle value) { Change(GetWritable(), &TGIS_ParamsLine::style_, value); }
void TGIS_ParamsLine::SetWidth(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsLine::width_, value); }
void TGIS_ParamsLine::SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value)
{
    Change(GetWritable(), &TGIS_ParamsLine::symbol_, std::move(value));
}
void TGIS_ParamsLine::SetSymbolGap(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsLine::symbolGap_, value); }
void TGIS_ParamsLine::SetSymbolRotate(double value) { Change(GetWritable(), &TGIS_ParamsLine::symbolRotate_, value); }

void TGIS_ParamsLine::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsLine*>(&source)) {
        style_ = src->style_;
        width_ = src->width_;
        symbol_ = src->symbol_;
        symbolGap_ = src->symbolGap_;
        symbolRotate_ = src->symbolRotate_;
    }
    TGIS_ParamsFeature::CopyFrom(source);
}

void TGIS_ParamsLine::LoadFromIni(TGIS_Ini& ini)
{
    SetStyle(ini.ReadPenStyle("Line.Style", style_));
    SetWidth(ini.ReadInteger("Line.Width", width_));
    loadColor(ini, "Line.");
    loadBitmap(ini, "Line.Bitmap", false);
    SetPattern(ini.ReadPattern("Line.Pattern", pattern_));
    SetSymbol(ini.ReadSymbol("Line.Symbol", symbol_));
    SetSymbolGap(ini.ReadInteger("Line.SymbolGap", symbolGap_));
    SetSymbolRotate(ini.ReadFloat("Line.SymbolRotate", symbolRotate_));
    SetOutlineStyle(ini.ReadPenStyle("Line.OutlineStyle", outlineStyle_));
    SetOutlineWidth(ini.ReadInteger("Line.OutlineWidth", outlineWidth_));
    SetOutlineColor(ini.ReadColor("Line.OutlineColor", outlineColor_));
    loadBitmap(ini, "Line.OutlineBitmap", true);
    SetOutlinePattern(ini.ReadPattern("Line.OutlinePattern", outlinePattern_));
    SetSmartSize(ini.ReadInteger("Line.SmartSize", smartSize_));
    SetSmartSizeField(ini.ReadString("Line.SmartSizeField", smartSizeField_));
    SetShowLegend(ini.ReadBoolean("Line.ShowLegend", showLegend_));
}

// Both bitmaps are written, so that a line picture survives a save.
void TGIS_ParamsLine::SaveToIni(TGIS_Ini& ini)
{
    ini.WritePenStyle("Line.Style", style_);
    ini.WriteInteger("Line.Width", width_);
    ini.WriteColor("Line.Color", color_);
    ini.WriteBitmap("Line.Bitmap", bitmap_.get());
    ini.WritePattern("Line.Pattern", pattern_);
    ini.WriteSymbol("Line.Symbol", symbol_.get());
    ini.WriteInteger("Line.SymbolGap", symbolGap_);
    ini.WriteFloat("Line.SymbolRotate", symbolRotate_);
    ini.WritePenStyle("Line.OutlineStyle", outlineStyle_);
    ini.WriteInteger("Line.OutlineWidth", outlineWidth_);
    ini.WriteColor("Line.OutlineColor", outlineColor_);
    ini.WriteBitmap("Line.OutlineBitmap", outlineBitmap_.get());
    ini.WritePattern("Line.OutlinePattern", outlinePattern_);
    ini.WriteInteger("Line.SmartSize", smartSize_);
    ini.WriteString("Line.SmartSizeField", smartSizeField_);
    ini.WriteBoolean("Line.ShowLegend", showLegend_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsArea

TGIS_ParamsArea::TGIS_ParamsArea()
{
    smartSize_ = -1;
    color_ = 0x808080;
    outlineWidth_ = 1;
    outlineColor_ = GisNonZeroColor(0);
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsArea::Create() const { return std::make_unique<TGIS_ParamsArea>(); }

TGIS_ParamsVector* TGIS_ParamsArea::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetArea); }

void TGIS_ParamsArea::SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value)
{
    Change(GetWritable(), &TGIS_ParamsArea::symbol_, std::move(value));
}
void TGIS_ParamsArea::SetSymbolSize(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsArea::symbolSize_, value); }
void TGIS_ParamsArea::SetSymbolGap(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsArea::symbolGap_, value); }
void TGIS_ParamsArea::SetSymbolRotate(double value) { Change(GetWritable(), &TGIS_ParamsArea::symbolRotate_, value); }
void TGIS_ParamsArea::SetOutlineSymbol(std::shared_ptr<TGIS_SymbolAbstract> value)
{
    Change(GetWritable(), &TGIS_ParamsArea::outlineSymbol_, std::move(value));
}
void TGIS_ParamsArea::SetOutlineGap(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsArea::outlineGap_, value); }
void TGIS_ParamsArea::SetOutlineRotate(double value) { Change(GetWritable(), &TGIS_ParamsArea::outlineRotate_, value); }

void TGIS_ParamsArea::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsArea*>(&source)) {
        symbol_ = src->symbol_;
        symbolSize_ = src->symbolSize_;
        symbolGap_ = src->symbolGap_;
        symbolRotate_ = src->symbolRotate_;
        outlineSymbol_ = src->outlineSymbol_;
        outlineGap_ = src->outlineGap_;
        outlineRotate_ = src->outlineRotate_;
    }
    TGIS_ParamsFeature::CopyFrom(source);
}

void TGIS_ParamsArea::LoadFromIni(TGIS_Ini& ini)
{
    loadColor(ini, "Area.");
    loadBitmap(ini, "Area.Bitmap", false);
    SetPattern(ini.ReadPattern("Area.Pattern", pattern_));
    SetSymbol(ini.ReadSymbol("Area.Symbol", symbol_));
    SetSymbolSize(ini.ReadInteger("Area.SymbolSize", symbolSize_));
    SetSymbolGap(ini.ReadInteger("Area.SymbolGap", symbolGap_));
    SetSymbolRotate(ini.ReadFloat("Area.SymbolRotate", symbolRotate_));
    SetOutlineStyle(ini.ReadPenStyle("Area.OutlineStyle", outlineStyle_));
    SetOutlineWidth(ini.ReadInteger("Area.OutlineWidth", outlineWidth_));
    SetOutlineColor(ini.ReadColor("Area.OutlineColor", outlineColor_));
    loadBitmap(ini, "Area.OutlineBitmap", true);
    SetOutlinePattern(ini.ReadPattern("Area.OutlinePattern", outlinePattern_));
    SetOutlineSymbol(ini.ReadSymbol("Area.OutlineSymbol", outlineSymbol_));
    SetOutlineGap(ini.ReadInteger("Area.OutlineGap", outlineGap_));
    SetOutlineRotate(ini.ReadFloat("Area.OutlineRotate", outlineRotate_));
    SetSmartSize(ini.ReadInteger("Area.SmartSize", smartSize_));
    SetSmartSizeField(ini.ReadString("Area.SmartSizeField", smartSizeField_));
    SetShowLegend(ini.ReadBoolean("Area.ShowLegend", showLegend_));
}

void TGIS_ParamsArea::SaveToIni(TGIS_Ini& ini)
{
    ini.WriteColor("Area.Color", color_);
    ini.WriteBitmap("Area.Bitmap", bitmap_.get());
    ini.WritePattern("Area.Pattern", pattern_);
    ini.WriteSymbol("Area.Symbol", symbol_.get());
    ini.WriteInteger("Area.SymbolSize", symbolSize_);
    ini.WriteInteger("Area.SymbolGap", symbolGap_);
    ini.WriteFloat("Area.SymbolRotate", symbolRotate_);
    ini.WritePenStyle("Area.OutlineStyle", outlineStyle_);
    ini.WriteInteger("Area.OutlineWidth", outlineWidth_);
    ini.WriteColor("Area.OutlineColor", outlineColor_);
    ini.WriteBitmap("Area.OutlineBitmap", outlineBitmap_.get());
    ini.WritePattern("Area.OutlinePattern", outlinePattern_);
    ini.WriteSymbol("Area.OutlineSymbol", outlineSymbol_.get());
    ini.WriteInteger("Area.OutlineGap", outlineGap_);
    ini.WriteFloat("Area.OutlineRotate", outlineRotate_);
    ini.WriteInteger("Area.SmartSize", smartSize_);
    ini.WriteString("Area.SmartSizeField", smartSizeField_);
    ini.WriteBoolean("Area.ShowLegend", showLegend_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsMarker

TGIS_ParamsMarker::TGIS_ParamsMarker()
{
    smartSize_ = -1;
    color_ = 0x0000FF;
    outlineWidth_ = 0;
    outlineColor_ = GisNonZeroColor(0);
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsMarker::Create() const { return std::make_unique<TGIS_ParamsMarker>(); }

TGIS_ParamsVector* TGIS_ParamsMarker::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetMarker); }

void TGIS_ParamsMarker::SetStyle(TGIS_MarkerStyle value) { Change(GetWritable(), &TGIS_ParamsMarker::style_, value); }
void TGIS_ParamsMarker::SetSize(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsMarker::size_, value); }
void TGIS_ParamsMarker::SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value)
{
    Change(GetWritable(), &TGIS_ParamsMarker::symbol_, std::move(value));
}
void TGIS_ParamsMarker::SetSymbolRotate(double value)
{
    Change(GetWritable(), &TGIS_ParamsMarker::symbolRotate_, value);
}

void TGIS_ParamsMarker::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsMarker*>(&source)) {
        style_ = src->style_;
        size_ = src->size_;
        symbol_ = src->symbol_;
        symbolRotate_ = src->symbolRotate_;
    }
    TGIS_ParamsFeature::CopyFrom(source);
}

void TGIS_ParamsMarker::LoadFromIni(TGIS_Ini& ini)
{
    SetStyle(ini.ReadMarkerStyle("Marker.Style", style_));
    SetSize(ini.ReadInteger("Marker.Size", size_));
    loadColor(ini, "Marker.");
    loadBitmap(ini, "Marker.Bitmap", false);
    SetPattern(ini.ReadPattern("Marker.Pattern", pattern_));
    SetSymbol(ini.ReadSymbol("Marker.Symbol", symbol_));
    SetSymbolRotate(ini.ReadFloat("Marker.SymbolRotate", symbolRotate_));
    SetOutlineWidth(ini.ReadInteger("Marker.OutlineWidth", outlineWidth_));
    SetOutlineColor(ini.ReadColor("Marker.OutlineColor", outlineColor_));
    loadBitmap(ini, "Marker.OutlineBitmap", true);
    SetOutlinePattern(ini.ReadPattern("Marker.OutlinePattern", outlinePattern_));
    SetSmartSize(ini.ReadInteger("Marker.SmartSize", smartSize_));
    SetSmartSizeField(ini.ReadString("Marker.SmartSizeField", smartSizeField_));
    SetShowLegend(ini.ReadBoolean("Marker.ShowLegend", showLegend_));
}

void TGIS_ParamsMarker::SaveToIni(TGIS_Ini& ini)
{
    ini.WriteMarkerStyle("Marker.Style", style_);
    ini.WriteInteger("Marker.Size", size_);
    ini.WriteColor("Marker.Color", color_);
    ini.WriteBitmap("Marker.Bitmap", bitmap_.get());
    ini.WritePattern("Marker.Pattern", pattern_);
    ini.WriteSymbol("Marker.Symbol", symbol_.get());
    ini.WriteFloat("Marker.SymbolRotate", symbolRotate_);
    ini.WriteInteger("Marker.OutlineWidth", outlineWidth_);
    ini.WriteColor("Marker.OutlineColor", outlineColor_);
    ini.WriteBitmap("Marker.OutlineBitmap", outlineBitmap_.get());
    ini.WritePattern("Marker.OutlinePattern", outlinePattern_);
    ini.WriteInteger("Marker.SmartSize", smartSize_);
    ini.WriteString("Marker.SmartSizeField", smartSizeField_);
    ini.WriteBoolean("Marker.ShowLegend", showLegend_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsLabel

TGIS_ParamsLabel::TGIS_ParamsLabel()
{
    smartSize_ = 0;
    color_ = 0x00FFFF;
    pattern_ = bsClear;
    outlineStyle_ = psClear;
    outlineWidth_ = 1;
    outlineColor_ = GisNonZeroColor(0);
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsLabel::Create() const { return std::make_unique<TGIS_ParamsLabel>(); }

TGIS_ParamsVector* TGIS_ParamsLabel::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetLabel); }

void TGIS_ParamsLabel::SetVisible(bool value) { Change(GetWritable(), &TGIS_ParamsLabel::visible_, value); }
void TGIS_ParamsLabel::SetAllocator(bool value) { Change(GetWritable(), &TGIS_ParamsLabel::allocator_, value); }
void TGIS_ParamsLabel::SetDuplicates(bool value) { Change(GetWritable(), &TGIS_ParamsLabel::duplicates_, value); }
void TGIS_ParamsLabel::SetField(const std::string& value) { Change(GetWritable(), &TGIS_ParamsLabel::field_, value); }
void TGIS_ParamsLabel::SetValue(const std::string& value) { Change(GetWritable(), &TGIS_ParamsLabel::value_, value); }
void TGIS_ParamsLabel::SetWidth(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsLabel::width_, value); }
void TGIS_ParamsLabel::SetHeight(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsLabel::height_, value); }
void TGIS_ParamsLabel::SetPosition(TGIS_LabelPositions value)
{
    Change(GetWritable(), &TGIS_ParamsLabel::position_, value);
}
void TGIS_ParamsLabel::SetAlignment(TGIS_LabelAlignment value)
{
    Change(GetWritable(), &TGIS_ParamsLabel::alignment_, value);
}

void TGIS_ParamsLabel::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsLabel*>(&source)) {
        visible_ = src->visible_;
        allocator_ = src->allocator_;
        duplicates_ = src->duplicates_;
        field_ = src->field_;
        value_ = src->value_;
        alignment_ = src->alignment_;
        position_ = src->position_;
        Rotate = src->Rotate;
        width_ = src->width_;
        height_ = src->height_;
        Font = src->Font;
    }
    TGIS_ParamsFeature::CopyFrom(source);
}

void TGIS_ParamsLabel::LoadFromIni(TGIS_Ini& ini)
{
    SetVisible(ini.ReadBoolean("Label.Visible", visible_));
    SetAllocator(ini.ReadBoolean("Label.Allocator", allocator_));
    SetDuplicates(ini.ReadBoolean("Label.Duplicates", duplicates_));
    SetField(ini.ReadString("Label.Field", field_));
    SetValue(ini.ReadString("Label.Value", value_));
    Font.Name = ini.ReadString("Label.Font.Name", Font.Name);
    Font.Size = ini.ReadInteger("Label.Font.Size", Font.Size);
    Font.Style = ini.ReadFontStyle("Label.Font.Style", Font.Style);
    Font.Color = ini.ReadColor("Label.Font.Color", Font.Color);
    SetWidth(ini.ReadInteger("Label.Width", width_));
    SetHeight(ini.ReadInteger("Label.Height", height_));
    SetPosition(ini.ReadLabelPosition("Label.Position", position_));
    SetAlignment(ini.ReadLabelAlignment("Label.Alignment", alignment_));
    Rotate = ini.ReadFloat("Label.Rotate", Rotate);
    loadColor(ini, "Label.");
    loadBitmap(ini, "Label.Bitmap", false);
    SetPattern(ini.ReadPattern("Label.Pattern", pattern_));
    SetOutlineStyle(ini.ReadPenStyle("Label.OutlineStyle", outlineStyle_));
    SetOutlineWidth(ini.ReadInteger("Label.OutlineWidth", outlineWidth_));
    SetOutlineColor(ini.ReadColor("Label.OutlineColor", outlineColor_));
    loadBitmap(ini, "Label.OutlineBitmap", true);
    SetOutlinePattern(ini.ReadPattern("Label.OutlinePattern", outlinePattern_));
    SetSmartSize(ini.ReadInteger("Label.SmartSize", smartSize_));
    SetSmartSizeField(ini.ReadString("Label.SmartSizeField", smartSizeField_));
    SetShowLegend(ini.ReadBoolean("Label.ShowLegend", showLegend_));
}

void TGIS_ParamsLabel::SaveToIni(TGIS_Ini& ini)
{
    ini.WriteBoolean("Label.Visible", visible_);
    ini.WriteBoolean("Label.Allocator", allocator_);
    ini.WriteBoolean("Label.Duplicates", duplicates_);
    ini.WriteString("Label.Field", field_);
    ini.WriteString("Label.Value", value_);
    ini.WriteString("Label.Font.Name", Font.Name);
    ini.WriteInteger("Label.Font.Size", Font.Size);
    ini.WriteFontStyle("Label.Font.Style", Font.Style);
    ini.WriteColor("Label.Font.Color", Font.Color);
    ini.WriteInteger("Label.Width", width_);
    ini.WriteInteger("Label.Height", height_);
    ini.WriteLabelPosition("Label.Position", position_);
    ini.WriteLabelAlignment("Label.Alignment", alignment_);
    ini.WriteFloat("Label.Rotate", Rotate);
    ini.WriteColor("Label.Color", color_);
    ini.WriteBitmap("Label.Bitmap", bitmap_.get());
    ini.WritePattern("Label.Pattern", pattern_);
    ini.WritePenStyle("Label.OutlineStyle", outlineStyle_);
    ini.WriteInteger("Label.OutlineWidth", outlineWidth_);
    ini.WriteColor("Label.OutlineColor", outlineColor_);
    ini.WriteBitmap("Label.OutlineBitmap", outlineBitmap_.get());
    ini.WritePattern("Label.OutlinePattern", outlinePattern_);
    ini.WriteInteger("Label.SmartSize", smartSize_);
    ini.WriteString("Label.SmartSizeField", smartSizeField_);
    ini.WriteBoolean("Label.ShowLegend", showLegend_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsChart

// Only the chart's own fields are set: its feature fields keep the zero
// values of a fresh object.
TGIS_ParamsChart::TGIS_ParamsChart()
{
    smartSize_ = 0;
    color_ = 0;
    outlineColor_ = 0;
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsChart::Create() const { return std::make_unique<TGIS_ParamsChart>(); }

TGIS_ParamsVector* TGIS_ParamsChart::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetChart); }

void TGIS_ParamsChart::SetStyle(TGIS_ChartStyle value) { Change(GetWritable(), &TGIS_ParamsChart::style_, value); }
void TGIS_ParamsChart::SetSize(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsChart::size_, value); }

std::string TGIS_ParamsChart::GetValues() const
{
    std::string text;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i > 0)
            text += ':';
        text += GisFloatToStr(values_[i]);
    }
    return text;
}

void TGIS_ParamsChart::SetValues(const std::string& text)
{
    auto* w = static_cast<TGIS_ParamsChart*>(GetWritable());
    if (w->GetValues() == text)
        return;
    std::vector<std::string_view> parts = ParamSplit(text);
    if (parts.back().empty())
        parts.pop_back();
    std::vector<double> values;
    values.reserve(parts.size());
    bool charted = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        double value = GIS_CHART_NO_DATA;
        if (!parts[k].empty()) {
            if (GisTryStrToFloat(parts[k], value)) {
                if (k >= 2)
                    charted = true;
            } else {
                value = 0;
            }
        }
        values.push_back(value);
    }
    // The first two entries are the scale; without a charted value there is
    // nothing to draw.
    if (!charted)
        values.clear();
    w->values_ = std::move(values);
    w->Touch();
}

void TGIS_ParamsChart::SetLegend(const std::string& text)
{
    auto* w = static_cast<TGIS_ParamsChart*>(GetWritable());
    if (w->legend_ == text)
        return;
    const std::vector<std::string_view> parts = ParamSplit(text);
    std::string legend;
    bool charted = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!parts[k].empty()) {
            legend += parts[k];
            if (k >= 2)
                charted = true;
        }
        if (k + 1 < parts.size())
            legend += ':';
    }
    if (!charted)
        legend.clear();
    w->legend_ = std::move(legend);
    w->Touch();
}

void TGIS_ParamsChart::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsChart*>(&source)) {
        style_ = src->style_;
        size_ = src->size_;
        values_ = src->values_;
        legend_ = src->legend_;
    }
    TGIS_ParamsFeature::CopyFrom(source);
}

void TGIS_ParamsChart::LoadFromIni(TGIS_Ini& ini)
{
    SetStyle(ini.ReadChartStyle("Chart.Style", style_));
    SetSize(ini.ReadInteger("Chart.Size", size_));
    SetValues(ini.ReadString("Chart.Values", GetValues()));
    SetLegend(ini.ReadString("Chart.Legend", legend_));
    SetShowLegend(ini.ReadBoolean("Chart.ShowLegend", showLegend_));
}

void TGIS_ParamsChart::SaveToIni(TGIS_Ini& ini)
{
    ini.WriteChartStyle("Chart.Style", style_);
    ini.WriteInteger("Chart.Size", size_);
    ini.WriteString("Chart.Values", GetValues());
    ini.WriteString("Chart.Legend", legend_);
    ini.WriteBoolean("Chart.ShowLegend", showLegend_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsSection

template <class T>
void TGIS_ParamsSection::change(T TGIS_ParamsSection::*field, T value)
{
    if (this->*field == value)
        return;
    this->*field = std::move(value);
    TGIS_ParamsAbstract::Touch();
}

void TGIS_ParamsSection::SetStyle(const std::string& value) { change(&TGIS_ParamsSection::style_, value); }
void TGIS_ParamsSection::SetVisible(bool value) { change(&TGIS_ParamsSection::visible_, value); }
void TGIS_ParamsSection::SetMinZoom(double value) { change(&TGIS_ParamsSection::minZoom_, value); }
void TGIS_ParamsSection::SetMaxZoom(double value) { change(&TGIS_ParamsSection::maxZoom_, value); }
void TGIS_ParamsSection::SetMinScale(double value) { change(&TGIS_ParamsSection::minScale_, value); }
void TGIS_ParamsSection::SetMaxScale(double value) { change(&TGIS_ParamsSection::maxScale_, value); }
void TGIS_ParamsSection::SetLegend(const std::string& value) { change(&TGIS_ParamsSection::legend_, value); }

void TGIS_ParamsSection::Assign(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsSection*>(&source)) {
        style_ = src->style_;
        visible_ = src->visible_;
        minZoom_ = src->minZoom_;
        maxZoom_ = src->maxZoom_;
        minScale_ = src->minScale_;
        maxScale_ = src->maxScale_;
        legend_ = src->legend_;
    }
    TGIS_ParamsAbstract::Assign(source);
}

void TGIS_ParamsSection::LoadFromIni(TGIS_Ini& ini)
{
    SetStyle(ini.ReadString("Style", style_));
    SetVisible(ini.ReadBoolean("Visible", visible_));
    SetMinZoom(ini.ReadFloat("MinZoom", minZoom_));
    SetMaxZoom(ini.ReadFloat("MaxZoom", maxZoom_));
    SetMinScale(ini.ReadFloat("MinScale", minScale_));
    SetMaxScale(ini.ReadFloat("MaxScale", maxScale_));
    SetLegend(ini.ReadString("Legend", legend_));
    if (std::fabs(minZoom_) > std::fabs(maxZoom_)) {
        const double low = maxZoom_;
        const double high = minZoom_;
        SetMinZoom(low);
        SetMaxZoom(high);
    }
    if (std::fabs(minScale_) > std::fabs(maxScale_)) {
        const double low = maxScale_;
        const double high = minScale_;
        SetMinScale(low);
        SetMaxScale(high);
    }
}

void TGIS_ParamsSection::SaveToIni(TGIS_Ini& ini)
{
    ini.WriteString("Style", style_);
    ini.WriteBoolean("Visible", visible_);
    ini.WriteFloat("MinZoom", minZoom_);
    ini.WriteFloat("MaxZoom", maxZoom_);
    ini.WriteFloat("MinScale", minScale_);
    ini.WriteFloat("MaxScale", maxScale_);
    ini.WriteString("Legend", legend_);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsSectionVector

TGIS_ParamsSectionVector::TGIS_ParamsSectionVector() = default;
TGIS_ParamsSectionVector::~TGIS_ParamsSectionVector() = default;

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsSectionVector::Create() const
{
    return std::make_unique<TGIS_ParamsSectionVector>();
}

namespace {

template <class T>
T* PartOf(std::unique_ptr<T>& part, TGIS_ParamsSectionVector* owner)
{
    if (!part) {
        part = std::make_unique<T>();
        part->SetOwner(owner);
    }
    return part.get();
}

} // namespace

TGIS_ParamsRender* TGIS_ParamsSectionVector::GetRender() { return PartOf(render_, this); }
TGIS_ParamsLine* TGIS_ParamsSectionVector::GetLine() { return PartOf(line_, this); }
TGIS_ParamsArea* TGIS_ParamsSectionVector::GetArea() { return PartOf(area_, this); }
TGIS_ParamsMarker* TGIS_ParamsSectionVector::GetMarker() { return PartOf(marker_, this); }
TGIS_ParamsLabel* TGIS_ParamsSectionVector::GetLabel() { return PartOf(label_, this); }
TGIS_ParamsChart* TGIS_ParamsSectionVector::GetChart() { return PartOf(chart_, this); }

std::string TGIS_ParamsSectionVector::GetQuery() const { return query_ ? query_->Expression() : std::string(); }

void TGIS_ParamsSectionVector::SetQuery(const std::string& text)
{
    if (query_ && query_->Expression() == text)
        return;
    query_.reset();
    if (text.empty())
        return;
    query_ = PreparedQuery(text);
    TGIS_ParamsAbstract::Touch();
}

TGIS_ParamsSectionVector* TGIS_ParamsSectionVector::ShapeSection()
{
    TGIS_ParamsShapeLink* shape = GetShape();
    if (shape == nullptr)
        return nullptr;
    if (shape->HasOwnParams())
        return shape->OwnParams();
    // Linked while it is filled, so it takes the styles but neither the
    // query nor the renderer of the layer.
    auto section = std::make_unique<TGIS_ParamsSectionVector>();
    section->SetShape(shape);
    section->CopyFrom(*this);
    TGIS_ParamsSectionVector* result = section.get();
    shape->SetOwnParams(std::move(section));
    return result;
}

void TGIS_ParamsSectionVector::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsSectionVector*>(&source)) {
        if (GetShape() == nullptr) {
            SetQuery(src->GetQuery());
            CopyPart(GetRender(), src->render_.get());
        }
        CopyPart(GetLine(), src->line_.get());
        CopyPart(GetArea(), src->area_.get());
        CopyPart(GetMarker(), src->marker_.get());
        CopyPart(GetLabel(), src->label_.get());
        CopyPart(GetChart(), src->chart_.get());
    }
    TGIS_ParamsSection::Assign(source);
}

void TGIS_ParamsSectionVector::Assign(const TGIS_ParamsAbstract& source)
{
    TGIS_ParamsSectionVector* target = GetShape() != nullptr ? ShapeSection() : this;
    target->CopyFrom(source);
}

void TGIS_ParamsSectionVector::LoadFromIni(TGIS_Ini& ini)
{
    TGIS_ParamsSection::LoadFromIni(ini);
    SetQuery(ini.ReadString("Query", GetQuery()));
    GetRender()->LoadFromIni(ini);
    GetLine()->LoadFromIni(ini);
    GetArea()->LoadFromIni(ini);
    GetMarker()->LoadFromIni(ini);
    GetLabel()->LoadFromIni(ini);
    GetChart()->LoadFromIni(ini);
}

void TGIS_ParamsSectionVector::SaveToIni(TGIS_Ini& ini)
{
    TGIS_ParamsSection::SaveToIni(ini);
    ini.WriteString("Query", GetQuery());
    GetRender()->SaveToIni(ini);
    GetLine()->SaveToIni(ini);
    GetArea()->SaveToIni(ini);
    GetMarker()->SaveToIni(ini);
    GetLabel()->SaveToIni(ini);
    GetChart()->SaveToIni(ini);
}
