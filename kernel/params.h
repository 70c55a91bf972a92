#pragma once
// Rendering parameters: how a layer, or one shape of it, is drawn.
//
// A section (TGIS_ParamsSectionVector) says when it applies (style name,
// visibility, zoom and scale range, attribute query) and holds the renderer
// and the line, area, marker, label and chart styles, each created on first
// access. Every object counts its changes: a setter that really changes a
// value bumps the object's counter and its section's, so that layers and
// shapes notice a new style by comparing counters, never values.
//
// Copy on write: while a section is used for one shape (its shape link is
// set), a setter called through it does not change the layer's section but
// the shape's own section, which is made as a copy of the layer's on the
// first change and handed to the shape.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/params_converters.h"
#include "platform/object.h"

class TGIS_Ini;
class TGIS_SqlQuery;
class TGIS_ParamsSectionVector;

// What a shape offers its rendering parameters: its own section, which it
// owns once the parameters hand it over.
class TGIS_ParamsShapeLink {
public:
    virtual ~TGIS_ParamsShapeLink() = default;
    virtual bool HasOwnParams() const = 0;
    virtual TGIS_ParamsSectionVector* OwnParams() const = 0;
    virtual void SetOwnParams(std::unique_ptr<TGIS_ParamsSectionVector> section) = 0;
};

// The no-data value of chart values.
constexpr double GIS_CHART_NO_DATA = 1.7e308;

class TGIS_ParamsAbstract : public TObject {
public:
    TGIS_ParamsAbstract() = default;
    ~TGIS_ParamsAbstract() override;
    TGIS_ParamsAbstract(const TGIS_ParamsAbstract&) = delete;
    TGIS_ParamsAbstract& operator=(const TGIS_ParamsAbstract&) = delete;

    // Marks the object assigned and touches it; subclasses copy the values.
    virtual void Assign(const TGIS_ParamsAbstract& source);
    // A fresh object of the same class with its defaults.
    virtual std::unique_ptr<TGIS_ParamsAbstract> Create() const = 0;
    virtual void LoadFromIni(TGIS_Ini& ini) = 0;
    virtual void SaveToIni(TGIS_Ini& ini) = 0;
    virtual void Touch();

    std::unique_ptr<TGIS_ParamsAbstract> CreateCopy() const;

    bool IsAssigned() const { return assigned_; }
    std::int32_t ChangeCounter() const { return changeCounter_; }
    // Puts the counter back after changes that must not count: values a
    // renderer wrote for one shape and took back.
    void RestoreChangeCounter(std::int32_t value) { changeCounter_ = value; }

protected:
    void MarkAssigned();

private:
    bool assigned_ = false;
    std::int32_t changeCounter_ = 1;
};

class TGIS_ParamsSpecific : public TGIS_ParamsAbstract {
public:
    // The key=value lines of one section, as exchanged in texts.
    void LoadFromStrings(const std::vector<std::string>& lines);
    void SaveToStrings(std::vector<std::string>& lines);
};

class TGIS_ParamsVector : public TGIS_ParamsSpecific {
public:
    // Also touches the section that owns the object.
    void Touch() override;
    // Copies the source into the object that setters write to.
    void Assign(const TGIS_ParamsAbstract& source) override;
    // The object a setter must change: this one, or for a section used for
    // one shape, the same kind of object in the shape's own section.
    virtual TGIS_ParamsVector* GetWritable() = 0;
    // Copies what the source has of this class's fields; a source of another
    // class copies nothing but still marks and touches this object.
    virtual void CopyFrom(const TGIS_ParamsAbstract& source);

    TGIS_ParamsSectionVector* Owner() const { return owner_; }
    void SetOwner(TGIS_ParamsSectionVector* owner) { owner_ = owner; }

protected:
    // The shape's own section (made on first need), or none when the owner
    // section is not used for a shape.
    TGIS_ParamsSectionVector* GetShapeSection();
    bool WritesToShape() const;

private:
    TGIS_ParamsSectionVector* owner_ = nullptr;
};

class TGIS_ParamsRender : public TGIS_ParamsVector {
public:
    TGIS_ParamsRender();
    ~TGIS_ParamsRender() override;

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;
    TGIS_ParamsVector* GetWritable() override;
    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    std::string GetExpression() const;
    void SetExpression(const std::string& text);
    TGIS_SqlQuery* ExpressionQuery() const { return expression_.get(); }
    const std::string& GetChart() const { return chart_; }
    void SetChart(const std::string& text);
    // One compiled query per ':'-separated expression; entries may be null.
    const std::vector<std::unique_ptr<TGIS_SqlQuery>>* ChartQueries() const { return chartQueries_.get(); }

    double GetMinVal() const { return minVal_; }
    void SetMinVal(double value);
    double GetMaxVal() const { return maxVal_; }
    void SetMaxVal(double value);
    std::int32_t GetZones() const { return zones_; }
    void SetZones(std::int32_t value);
    double GetMinValEx() const { return minValEx_; }
    void SetMinValEx(double value);
    double GetMaxValEx() const { return maxValEx_; }
    void SetMaxValEx(double value);
    std::int32_t GetZonesEx() const { return zonesEx_; }
    void SetZonesEx(std::int32_t value);
    std::int32_t GetSizeDefault() const { return sizeDefault_; }
    void SetSizeDefault(std::int32_t value);
    TColor GetColorDefault() const { return colorDefault_; }
    void SetColorDefault(TColor value);
    std::int32_t GetStartSize() const { return startSize_; }
    void SetStartSize(std::int32_t value);
    std::int32_t GetEndSize() const { return endSize_; }
    void SetEndSize(std::int32_t value);
    TColor GetStartColor() const { return startColor_; }
    void SetStartColor(TColor value);
    TColor GetEndColor() const { return endColor_; }
    void SetEndColor(TColor value);
    std::int32_t GetStartSizeEx() const { return startSizeEx_; }
    void SetStartSizeEx(std::int32_t value);
    std::int32_t GetEndSizeEx() const { return endSizeEx_; }
    void SetEndSizeEx(std::int32_t value);
    TColor GetStartColorEx() const { return startColorEx_; }
    void SetStartColorEx(TColor value);
    TColor GetEndColorEx() const { return endColorEx_; }
    void SetEndColorEx(TColor value);
    std::int32_t GetRound() const { return round_; }
    void SetRound(std::int32_t value);

private:
    bool applyExpression(const std::string& text);
    bool applyChart(const std::string& text);

    std::unique_ptr<TGIS_SqlQuery> expression_;
    std::string chart_;
    std::unique_ptr<std::vector<std::unique_ptr<TGIS_SqlQuery>>> chartQueries_;
    double minVal_ = 0;
    double maxVal_ = 0;
    std::int32_t zones_ = 0;
    double minValEx_ = 0;
    double maxValEx_ = 0;
    std::int32_t zonesEx_ = 0;
    std::int32_t sizeDefault_ = 120;
    TColor colorDefault_ = 0x800000;
    std::int32_t startSize_ = 1;
    std::int32_t endSize_ = 480;
    TColor startColor_ = 0xFFFFFF;
    TColor endColor_ = 0x008000;
    std::int32_t startSizeEx_ = 1;
    std::int32_t endSizeEx_ = 480;
    TColor startColorEx_ = 0x0000FF;
    TColor endColorEx_ = 0xFFFFFF;
    std::int32_t round_ = 0;
};

class TGIS_ParamsFeature : public TGIS_ParamsVector {
public:
    TGIS_ParamsFeature();
    ~TGIS_ParamsFeature() override;

    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    bool GetShowLegend() const { return showLegend_; }
    void SetShowLegend(bool value);
    std::int32_t GetSmartSize() const { return smartSize_; }
    void SetSmartSize(std::int32_t value);
    const std::string& GetSmartSizeField() const { return smartSizeField_; }
    void SetSmartSizeField(const std::string& value);
    // Black is stored as $010101.
    TColor GetColor() const { return color_; }
    void SetColor(TColor value);
    // The caller keeps its bitmap: the parameters store a copy.
    TGIS_Bitmap* GetBitmap() const { return bitmap_.get(); }
    void SetBitmap(const TGIS_Bitmap* value);
    TBrushStyle GetPattern() const { return pattern_; }
    void SetPattern(TBrushStyle value);
    TPenStyle GetOutlineStyle() const { return outlineStyle_; }
    void SetOutlineStyle(TPenStyle value);
    std::int32_t GetOutlineWidth() const { return outlineWidth_; }
    void SetOutlineWidth(std::int32_t value);
    TColor GetOutlineColor() const { return outlineColor_; }
    void SetOutlineColor(TColor value);
    TGIS_Bitmap* GetOutlineBitmap() const { return outlineBitmap_.get(); }
    void SetOutlineBitmap(const TGIS_Bitmap* value);
    TBrushStyle GetOutlinePattern() const { return outlinePattern_; }
    void SetOutlinePattern(TBrushStyle value);

protected:
    bool showLegend_ = false;
    std::int32_t smartSize_ = -1;
    std::string smartSizeField_;
    TColor color_ = 0;
    std::unique_ptr<TGIS_Bitmap> bitmap_;
    TBrushStyle pattern_;
    TPenStyle outlineStyle_;
    std::int32_t outlineWidth_ = 0;
    TColor outlineColor_ = 0;
    std::unique_ptr<TGIS_Bitmap> outlineBitmap_;
    TBrushStyle outlinePattern_;

private:
    void setBitmap(std::unique_ptr<TGIS_Bitmap> TGIS_ParamsFeature::*field, const TGIS_Bitmap* value);
};

class TGIS_ParamsLine : public TGIS_ParamsFeature {
public:
    TGIS_ParamsLine();

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;
    TGIS_ParamsVector* GetWritable() override;
    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    TPenStyle GetStyle() const { return style_; }
    void SetStyle(TPenStyle value);
    std::int32_t GetWidth() const { return width_; }
    void SetWidth(std::int32_t value);
    const std::shared_ptr<TGIS_SymbolAbstract>& GetSymbol() const { return symbol_; }
    void SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value);
    std::int32_t GetSymbolGap() const { return symbolGap_; }
    void SetSymbolGap(std::int32_t value);
    double GetSymbolRotate() const { return symbolRotate_; }
    void SetSymbolRotate(double value);

private:
    TPenStyle style_;
    std::int32_t width_ = 1;
    std::shared_ptr<TGIS_SymbolAbstract> symbol_;
    std::int32_t symbolGap_ = 0;
    double symbolRotate_ = 0;
};

class TGIS_ParamsArea : public TGIS_ParamsFeature {
public:
    TGIS_ParamsArea();

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;
    TGIS_ParamsVector* GetWritable() override;
    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    const std::shared_ptr<TGIS_SymbolAbstract>& GetSymbol() const { return symbol_; }
    void SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value);
    std::int32_t GetSymbolSize() const { return symbolSize_; }
    void SetSymbolSize(std::int32_t value);
    std::int32_t GetSymbolGap() const { return symbolGap_; }
    void SetSymbolGap(std::int32_t value);
    double GetSymbolRotate() const { return symbolRotate_; }
    void SetSymbolRotate(double value);
    const std::shared_ptr<TGIS_SymbolAbstract>& GetOutlineSymbol() const { return outlineSymbol_; }
    void SetOutlineSymbol(std::shared_ptr<TGIS_SymbolAbstract> value);
    std::int32_t GetOutlineGap() const { return outlineGap_; }
    void SetOutlineGap(std::int32_t value);
    double GetOutlineRotate() const { return outlineRotate_; }
    void SetOutlineRotate(double value);

private:
    std::shared_ptr<TGIS_SymbolAbstract> symbol_;
    std::int32_t symbolSize_ = 120;
    std::int32_t symbolGap_ = 120;
    double symbolRotate_ = 0;
    std::shared_ptr<TGIS_SymbolAbstract> outlineSymbol_;
    std::int32_t outlineGap_ = 0;
    double outlineRotate_ = 0;
};

class TGIS_ParamsMarker : public TGIS_ParamsFeature {
public:
    TGIS_ParamsMarker();

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;
    TGIS_ParamsVector* GetWritable() override;
    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    TGIS_MarkerStyle GetStyle() const { return style_; }
    void SetStyle(TGIS_MarkerStyle value);
    std::int32_t GetSize() const { return size_; }
    void SetSize(std::int32_t value);
    const std::shared_ptr<TGIS_SymbolAbstract>& GetSymbol() const { return symbol_; }
    void SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value);
    double GetSymbolRotate() const { return symbolRotate_; }
    void SetSymbolRotate(double value);

private:
    TGIS_MarkerStyle style_ = gisMarkerStyleBox;
    std::int32_t size_ = 100;
    std::shared_ptr<TGIS_SymbolAbstract> symbol_;
    double symbolRotate_ = 0;
};

// The label font as configurations hold it; set directly, without counting.
struct TGIS_LabelFont {
    std::string Name = "Arial";
    std::int32_t Size = 8; // points
    TFontStyles Style = 0;
    TColor Color = 0x010101;
};

class TGIS_ParamsLabel : public TGIS_ParamsFeature {
public:
    TGIS_ParamsLabel();

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;
    TGIS_ParamsVector* GetWritable() override;
    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    bool GetAllocator() const { return allocator_; }
    void SetAllocator(bool value);
    bool GetDuplicates() const { return duplicates_; }
    void SetDuplicates(bool value);
    const std::string& GetField() const { return field_; }
    void SetField(const std::string& value);
    const std::string& GetValue() const { return value_; }
    void SetValue(const std::string& value);
    std::int32_t GetWidth() const { return width_; }
    void SetWidth(std::int32_t value);
    std::int32_t GetHeight() const { return height_; }
    void SetHeight(std::int32_t value);
    TGIS_LabelPositions GetPosition() const { return position_; }
    void SetPosition(TGIS_LabelPositions value);
    TGIS_LabelAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TGIS_LabelAlignment value);

    TGIS_LabelFont Font;
    // Radians; a plain field that changes no counter.
    double Rotate = 0;

private:
    bool visible_ = true;
    bool allocator_ = true;
    bool duplicates_ = true;
    std::string field_;
    std::string value_;
    std::int32_t width_ = 1500;
    std::int32_t height_ = 1500;
    TGIS_LabelPositions position_{gisLabelPositionUpRight};
    TGIS_LabelAlignment alignment_ = gisLabelAlignmentSingle;
};

class TGIS_ParamsChart : public TGIS_ParamsFeature {
public:
    TGIS_ParamsChart();

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;
    TGIS_ParamsVector* GetWritable() override;
    void CopyFrom(const TGIS_ParamsAbstract& source) override;

    TGIS_ChartStyle GetStyle() const { return style_; }
    void SetStyle(TGIS_ChartStyle value);
    std::int32_t GetSize() const { return size_; }
    void SetSize(std::int32_t value);
    // Scale minimum and maximum of a bar chart, then the charted values.
    const std::vector<double>& Values() const { return values_; }
    // The values joined by ':' with '.' as decimal separator.
    std::string GetValues() const;
    void SetValues(const std::string& text);
    const std::string& GetLegend() const { return legend_; }
    void SetLegend(const std::string& text);

private:
    TGIS_ChartStyle style_ = gisChartStylePie;
    std::int32_t size_ = 250;
    std::vector<double> values_;
    std::string legend_;
};

class TGIS_ParamsSection : public TGIS_ParamsAbstract {
public:
    TGIS_ParamsSection() = default;

    void Assign(const TGIS_ParamsAbstract& source) override;
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;

    // The shape the section is being used for, or none at layer level.
    TGIS_ParamsShapeLink* GetShape() const { return shape_; }
    void SetShape(TGIS_ParamsShapeLink* shape) { shape_ = shape; }

    const std::string& GetStyle() const { return style_; }
    void SetStyle(const std::string& value);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    double GetMinZoom() const { return minZoom_; }
    void SetMinZoom(double value);
    double GetMaxZoom() const { return maxZoom_; }
    void SetMaxZoom(double value);
    double GetMinScale() const { return minScale_; }
    void SetMinScale(double value);
    double GetMaxScale() const { return maxScale_; }
    void SetMaxScale(double value);
    const std::string& GetLegend() const { return legend_; }
    void SetLegend(const std::string& value);

private:
    template <class T>
    void change(T TGIS_ParamsSection::*field, T value);

    TGIS_ParamsShapeLink* shape_ = nullptr;
    std::string style_;
    bool visible_ = true;
    double minZoom_ = 0;
    double maxZoom_ = 1.7e308;
    double minScale_ = 0;
    double maxScale_ = 1.7e308;
    std::string legend_;
};

class TGIS_ParamsSectionVector : public TGIS_ParamsSection {
public:
    TGIS_ParamsSectionVector();
    ~TGIS_ParamsSectionVector() override;

    std::unique_ptr<TGIS_ParamsAbstract> Create() const override;
    // Into the shape's own section when the section is used for a shape.
    void Assign(const TGIS_ParamsAbstract& source) override;
    void CopyFrom(const TGIS_ParamsAbstract& source);
    void LoadFromIni(TGIS_Ini& ini) override;
    void SaveToIni(TGIS_Ini& ini) override;

    std::string GetQuery() const;
    void SetQuery(const std::string& text);
    TGIS_SqlQuery* Query() const { return query_.get(); }

    // Each created with its defaults on first access.
    TGIS_ParamsRender* GetRender();
    TGIS_ParamsLine* GetLine();
    TGIS_ParamsArea* GetArea();
    TGIS_ParamsMarker* GetMarker();
    TGIS_ParamsLabel* GetLabel();
    TGIS_ParamsChart* GetChart();
    bool HasRender() const { return render_ != nullptr; }

    // The shape's own section, made from this one on first need; none at
    // layer level.
    TGIS_ParamsSectionVector* ShapeSection();

private:
    std::unique_ptr<TGIS_SqlQuery> query_;
    std::unique_ptr<TGIS_ParamsRender> render_;
    std::unique_ptr<TGIS_ParamsLine> line_;
    std::unique_ptr<TGIS_ParamsArea> area_;
    std::unique_ptr<TGIS_ParamsMarker> marker_;
    std::unique_ptr<TGIS_ParamsLabel> label_;
    std::unique_ptr<TGIS_ParamsChart> chart_;
};
