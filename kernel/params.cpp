/*
 * Holds the drawing parameters of a section and of its renderer, line, area, marker, label and
 * chart parts, counts their changes, and reads and writes them as keys of a configuration. A
 * part's setter asks GetWritable which object to change: the part itself, or the like part of the
 * shape's own section when the section is linked to a shape. Change stores a value that differs
 * and calls Touch, which steps the counters of the part and its section. Assign takes the same
 * redirection, whereas CopyFrom fills the object itself. Load and save walk one key table per
 * class.
 */
#include "kernel/params.h"

#include <cmath>
#include <functional>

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
    // A part on its own, or in a section without a shape, is changed in place.
    TGIS_ParamsSectionVector* owner = self->Owner();
    if (owner == nullptr || owner->GetShape() == nullptr)
        return self;
    // ShapeSection makes the shape's section when there is none, so merely asking for a writable
    // object can create it, even if the value then proves equal.
    TGIS_ParamsSectionVector* shapeSection = owner->ShapeSection();
    // The part already lies in the shape's own section, so the redirection ends here.
    if (shapeSection == nullptr || shapeSection == owner)
        return self;
    // Without the copy the new object would hold defaults, and setting one value, say Zones, would
    // lose the layer's expression and its other values for this shape. Kinds passed without has
    // are reached through get alone, which makes them on first access.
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
    // The cast holds because each GetWritable returns an object of its own class. T is deduced
    // from both field and value, so a value of another type than the field does not compile.
    // Equality is that of T: two shared pointers are equal when they point to the same symbol,
    // whatever has changed inside it.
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
    // The source's part is read as it stands, so copying never creates parts in the source.
    // Defaults are copied over the target because it may hold values from before, which would
    // otherwise outlive the copy.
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

// The holder gets a bitmap object of its own and the caller keeps the source. Null gives null,
// which is how a setter clears a bitmap.
std::unique_ptr<TGIS_Bitmap> CopyOfBitmap(const TGIS_Bitmap* source)
{
    if (source == nullptr)
        return nullptr;
    auto copy = std::make_unique<TGIS_Bitmap>();
    copy->Assign(*source);
    return copy;
}

} // namespace

namespace {

// One key of a parameters object in a configuration file, read through the
// object's setter and written from its getter. Each class lists its keys
// once, in the order they are read and written.
template <class P>
struct IniKey {
    // Load and Save are plain function pointers, which works because the lambdas that fill them
    // capture nothing and get the key as an argument. Name is kept as a pointer, so the text must
    // outlive the table, as a string literal does.
    const char* Name;
    void (*Load)(P& params, TGIS_Ini& ini, const std::string& key);
    void (*Save)(P& params, TGIS_Ini& ini, const std::string& key);
};

// Values as the writers take them: objects held by a pointer by the pointer.
template <class T>
const T& written(const T& value)
{
    return value;
}
// For a shared_ptr this overload is the more specialised of the two and wins. The pointer stays
// good for the write because the getter's result lives until the call has returned.
template <class T>
const T* written(const std::shared_ptr<T>& value)
{
    return value.get();
}

// The reader and writer of one kind of value. Get and Set are member
// functions or free functions of the parameters object.
template <auto Read, auto Write>
struct IniKind {
    // Get and Set are template arguments, so each key gets a pair of functions of its own.
    // std::invoke takes a member function and a free function alike, which lets the label's font
    // use the same tables, and a getter inherited from TGIS_ParamsFeature works on any part
    // derived from it.
    template <class P, auto Get, auto Set>
    static constexpr IniKey<P> Key(const char* name)
    {
        return {name,
                [](P& p, TGIS_Ini& ini, const std::string& key) {
                    // The present value goes to the reader along with the key. Where the reader
                    // hands it back, a setter built on Change sees no difference and leaves the
                    // counters alone.
                    auto value = (ini.*Read)(key, std::invoke(Get, p));
                    // Only unique_ptr has release(), so the test picks out the bitmaps. Nothing is
                    // released: value still owns the bitmap and frees it when the lambda returns.
                    // A symbol comes as a shared_ptr and takes the other branch, which moves it
                    // into the setter.
                    if constexpr (requires { value.release(); })
                        std::invoke(Set, p, value.get()); // a bitmap: the setter copies it
                    else
                        std::invoke(Set, p, std::move(value));
                },
                [](P& p, TGIS_Ini& ini, const std::string& key) { (ini.*Write)(key, written(std::invoke(Get, p))); }};
    }
};

using IniBoolean = IniKind<&TGIS_Ini::ReadBoolean, &TGIS_Ini::WriteBoolean>;
using IniInteger = IniKind<&TGIS_Ini::ReadInteger, &TGIS_Ini::WriteInteger>;
using IniFloat = IniKind<&TGIS_Ini::ReadFloat, &TGIS_Ini::WriteFloat>;
using IniString = IniKind<&TGIS_Ini::ReadString, &TGIS_Ini::WriteString>;
using IniColor = IniKind<&TGIS_Ini::ReadColor, &TGIS_Ini::WriteColor>;
using IniPenStyle = IniKind<&TGIS_Ini::ReadPenStyle, &TGIS_Ini::WritePenStyle>;
using IniPattern = IniKind<&TGIS_Ini::ReadPattern, &TGIS_Ini::WritePattern>;
using IniMarkerStyle = IniKind<&TGIS_Ini::ReadMarkerStyle, &TGIS_Ini::WriteMarkerStyle>;
using IniLabelAlignment = IniKind<&TGIS_Ini::ReadLabelAlignment, &TGIS_Ini::WriteLabelAlignment>;
using IniLabelPosition = IniKind<&TGIS_Ini::ReadLabelPosition, &TGIS_Ini::WriteLabelPosition>;
using IniChartStyle = IniKind<&TGIS_Ini::ReadChartStyle, &TGIS_Ini::WriteChartStyle>;
using IniFontStyle = IniKind<&TGIS_Ini::ReadFontStyle, &TGIS_Ini::WriteFontStyle>;
using IniBitmap = IniKind<&TGIS_Ini::ReadBitmap, &TGIS_Ini::WriteBitmap>;
using IniSymbol = IniKind<&TGIS_Ini::ReadSymbol, &TGIS_Ini::WriteSymbol>;

// Goes through each key's setter, so a value whose setter redirects lands in the shape's own
// section. N comes from the array itself, so a new key needs only a new line in its table.
template <class P, std::size_t N>
void LoadKeys(P& params, TGIS_Ini& ini, const IniKey<P> (&keys)[N])
{
    for (const IniKey<P>& key : keys)
        key.Load(params, ini, key.Name);
}

// Calls the writer for every key in the table, also for values that are still defaults.
template <class P, std::size_t N>
void SaveKeys(P& params, TGIS_Ini& ini, const IniKey<P> (&keys)[N])
{
    for (const IniKey<P>& key : keys)
        key.Save(params, ini, key.Name);
}

} // namespace

// ---------------------------------------------------------------------------
// TGIS_ParamsAbstract

TGIS_ParamsAbstract::~TGIS_ParamsAbstract() = default;

// The base has no values to copy, so source goes unused; a derived Assign copies its own fields
// first and then calls this. An assignment counts as a change even if all the values were equal
// already.
void TGIS_ParamsAbstract::Assign(const TGIS_ParamsAbstract& /*source*/)
{
    MarkAssigned();
    Touch();
}

// The sum is made in unsigned, where overflow is defined: after 2147483647 comes -2147483648. An
// observer must therefore test whether the counter differs from the one it remembers, not whether
// it is greater.
void TGIS_ParamsAbstract::Touch()
{
    // The counter only grows; it wraps instead of overflowing.
    changeCounter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(changeCounter_) + 1u);
}

void TGIS_ParamsAbstract::MarkAssigned() { assigned_ = true; }

// Create gives a new object of the same class and Assign fills it. The new object belongs to no
// section and no shape yet, so Assign changes it alone, and a section's copy includes the query
// and the renderer.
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
    // The lines hold bare keys. The header puts them under the section name that the ini object
    // itself gives, and must come first, for keys belong to the header above them.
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
    // Leaves the bare keys that LoadFromStrings expects, since that puts a header back. The rest
    // is appended: what lines held before stays.
    if (!text.empty())
        text.erase(text.begin()); // the section header
    lines.insert(lines.end(), text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// TGIS_ParamsVector

void TGIS_ParamsVector::Touch()
{
    // A section shows the changes of its parts in its own counter, so one comparison covers them
    // all. The qualified call runs the base version for the owner, not an override.
    TGIS_ParamsAbstract::Touch();
    if (owner_ != nullptr)
        owner_->TGIS_ParamsAbstract::Touch();
}

// Only the choice of the object differs from CopyFrom: a part of a section linked to a shape
// leaves itself as it is and fills the shape's part.
void TGIS_ParamsVector::Assign(const TGIS_ParamsAbstract& source) { GetWritable()->CopyFrom(source); }

// The end of the chain of CopyFrom: each class copies its own fields and passes on to its base, so
// a whole copy marks and touches once, here. As each class tests the source by dynamic_cast, a
// line copied from an area keeps its own style and width and takes only the feature fields.
void TGIS_ParamsVector::CopyFrom(const TGIS_ParamsAbstract& /*source*/)
{
    MarkAssigned();
    Touch();
}

// Not a plain query: ShapeSection makes and fills the shape's section if it has none.
// WritesToShape below asks without that effect.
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

// Changes this object without redirecting or touching and tells whether anything changed, so that
// SetExpression can touch once and CopyFrom can use it in place.
bool TGIS_ParamsRender::applyExpression(const std::string& text)
{
    if (expression_ ? expression_->Expression() == text : text.empty())
        return false;
    // The old query goes before the new one is prepared, so if Prepare throws the expression is
    // left empty.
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

// Turns the chart text into one query per entry, so that a query's index is the entry's place in
// the text. With a colon between entries, ::POP::AREA gives the queries 0, 0, POP, null and AREA.
bool TGIS_ParamsRender::applyChart(const std::string& text)
{
    if (text == chart_)
        return false;
    chartQueries_.reset();
    bool real = false;
    if (!text.empty()) {
        chartQueries_ = std::make_unique<std::vector<std::unique_ptr<TGIS_SqlQuery>>>();
        std::vector<std::string_view> parts = ParamSplit(text);
        // An empty last part comes from a closing separator and is no entry. Only one is dropped,
        // and back() relies on ParamSplit giving at least one part.
        if (parts.back().empty())
            parts.pop_back();
        for (std::string_view part : parts) {
            if (!part.empty()) {
                real = true;
                chartQueries_->push_back(PreparedQuery(std::string(part)));
            } else if (chartQueries_->size() >= 2) {
                // An empty entry after the first two keeps its place as null, so code that uses
                // chartQueries_ must test each pointer from the third on.
                chartQueries_->push_back(nullptr);
            } else {
                // The scale bounds of a bar chart must exist.
                chartQueries_->push_back(PreparedQuery("0"));
            }
        }
    }
    // A text of separators alone holds nothing to chart and is kept as empty.
    chart_ = real ? text : std::string();
    return true;
}

void TGIS_ParamsRender::SetChart(const std::string& text)
{
    auto* w = static_cast<TGIS_ParamsRender*>(GetWritable());
    if (w->applyChart(text))
        w->Touch();
}

// The plain setters up to SetRound leave everything to Change. Setting Zones to the value it has
// already leaves both counters as they were; another value steps the renderer's counter and its
// section's by one each.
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
    // Renderer colours are stored as given, zero included; color_ and outlineColor_ of a feature
    // pass through GisNonZeroColor first.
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

// Writes the fields directly: the setters would redirect to the shape and touch once for each
// value. A new field must be added here and to kRenderKeys as well, or it is lost on a copy or a
// save.
void TGIS_ParamsRender::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsRender*>(&source)) {
        // Queries are not shared between objects: these two rebuild them from the text, and do
        // nothing when it is the same, as on a copy to itself.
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

namespace {

using Render = TGIS_ParamsRender;

// The prefix keeps the parts apart, for all of them and the section's own keys go to the same ini
// object, where Line.Width and Label.Width stand side by side. The names are the stored format, so
// renaming one cuts off the values saved under it.
const IniKey<Render> kRenderKeys[] = {
    IniString::Key<Render, &Render::GetExpression, &Render::SetExpression>("Render.Expression"),
    IniString::Key<Render, &Render::GetChart, &Render::SetChart>("Render.Chart"),
    IniFloat::Key<Render, &Render::GetMinVal, &Render::SetMinVal>("Render.MinVal"),
    IniFloat::Key<Render, &Render::GetMaxVal, &Render::SetMaxVal>("Render.MaxVal"),
    IniInteger::Key<Render, &Render::GetZones, &Render::SetZones>("Render.Zones"),
    IniFloat::Key<Render, &Render::GetMinValEx, &Render::SetMinValEx>("Render.MinValEx"),
    IniFloat::Key<Render, &Render::GetMaxValEx, &Render::SetMaxValEx>("Render.MaxValEx"),
    IniInteger::Key<Render, &Render::GetZonesEx, &Render::SetZonesEx>("Render.ZonesEx"),
    IniInteger::Key<Render, &Render::GetSizeDefault, &Render::SetSizeDefault>("Render.SizeDefault"),
    IniColor::Key<Render, &Render::GetColorDefault, &Render::SetColorDefault>("Render.ColorDefault"),
    IniInteger::Key<Render, &Render::GetStartSize, &Render::SetStartSize>("Render.StartSize"),
    IniInteger::Key<Render, &Render::GetEndSize, &Render::SetEndSize>("Render.EndSize"),
    IniColor::Key<Render, &Render::GetStartColor, &Render::SetStartColor>("Render.StartColor"),
    IniColor::Key<Render, &Render::GetEndColor, &Render::SetEndColor>("Render.EndColor"),
    IniInteger::Key<Render, &Render::GetStartSizeEx, &Render::SetStartSizeEx>("Render.StartSizeEx"),
    IniInteger::Key<Render, &Render::GetEndSizeEx, &Render::SetEndSizeEx>("Render.EndSizeEx"),
    IniColor::Key<Render, &Render::GetStartColorEx, &Render::SetStartColorEx>("Render.StartColorEx"),
    IniColor::Key<Render, &Render::GetEndColorEx, &Render::SetEndColorEx>("Render.EndColorEx"),
    IniInteger::Key<Render, &Render::GetRound, &Render::SetRound>("Render.Round"),
};

} // namespace

void TGIS_ParamsRender::LoadFromIni(TGIS_Ini& ini) { LoadKeys(*this, ini, kRenderKeys); }

void TGIS_ParamsRender::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kRenderKeys); }

// ---------------------------------------------------------------------------
// TGIS_ParamsFeature

TGIS_ParamsFeature::TGIS_ParamsFeature() : pattern_(bsSolid), outlineStyle_(psSolid), outlinePattern_(bsSolid) {}

TGIS_ParamsFeature::~TGIS_ParamsFeature() = default;

// The feature setters serve every kind of part: GetWritable returns an object of the same derived
// class, which Change then uses as its TGIS_ParamsFeature base.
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
    // Adjusted before Change compares it, so setting the same colour twice counts once even where
    // GisNonZeroColor alters it.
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

// Shared by the two bitmap setters, which pass the field. Only the same object counts as equal;
// another bitmap with the same pixels is copied and counts as a change.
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
        // On a copy to itself the bitmaps stay the same objects, so pointers to them remain good;
        // new copies would free the ones in use.
        if (src != this) {
            bitmap_ = CopyOfBitmap(src->bitmap_.get());
            outlineBitmap_ = CopyOfBitmap(src->outlineBitmap_.get());
        }
    }
    TGIS_ParamsVector::CopyFrom(source);
}

// ---------------------------------------------------------------------------
// TGIS_ParamsLine

TGIS_ParamsLine::TGIS_ParamsLine() : style_(psSolid)
{
    // These fields are the base's, so they are assigned after its constructor has run and replace
    // its defaults. Nothing is touched: a new line starts with an unchanged counter.
    smartSize_ = -1;
    color_ = GisNonZeroColor(0);
    outlineWidth_ = 0;
    outlineColor_ = GisNonZeroColor(0);
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsLine::Create() const { return std::make_unique<TGIS_ParamsLine>(); }

// No has test is needed: ShapeSection copies every part but the renderer into a new shape section,
// so the line found there already has the layer's values.
TGIS_ParamsVector* TGIS_ParamsLine::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetLine); }

void TGIS_ParamsLine::SetStyle(TPenStyle value) { Change(GetWritable(), &TGIS_ParamsLine::style_, value); }
void TGIS_ParamsLine::SetWidth(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsLine::width_, value); }
void TGIS_ParamsLine::SetSymbol(std::shared_ptr<TGIS_SymbolAbstract> value)
{
    // Symbols are shared, not copied, and compared by pointer. Moving value only hands the
    // reference over.
    Change(GetWritable(), &TGIS_ParamsLine::symbol_, std::move(value));
}
void TGIS_ParamsLine::SetSymbolGap(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsLine::symbolGap_, value); }
void TGIS_ParamsLine::SetSymbolRotate(double value) { Change(GetWritable(), &TGIS_ParamsLine::symbolRotate_, value); }

// Copies what only a line has and leaves the rest to TGIS_ParamsFeature. The symbol is shared with
// the source afterwards, while the base makes new bitmaps.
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

namespace {

using Line = TGIS_ParamsLine;

// Base-class values such as the colour are listed here too: the table is the whole of what a line
// reads and writes, and nothing is inherited from another table.
const IniKey<Line> kLineKeys[] = {
    IniPenStyle::Key<Line, &Line::GetStyle, &Line::SetStyle>("Line.Style"),
    IniInteger::Key<Line, &Line::GetWidth, &Line::SetWidth>("Line.Width"),
    IniColor::Key<Line, &Line::GetColor, &Line::SetColor>("Line.Color"),
    IniBitmap::Key<Line, &Line::GetBitmap, &Line::SetBitmap>("Line.Bitmap"),
    IniPattern::Key<Line, &Line::GetPattern, &Line::SetPattern>("Line.Pattern"),
    IniSymbol::Key<Line, &Line::GetSymbol, &Line::SetSymbol>("Line.Symbol"),
    IniInteger::Key<Line, &Line::GetSymbolGap, &Line::SetSymbolGap>("Line.SymbolGap"),
    IniFloat::Key<Line, &Line::GetSymbolRotate, &Line::SetSymbolRotate>("Line.SymbolRotate"),
    IniPenStyle::Key<Line, &Line::GetOutlineStyle, &Line::SetOutlineStyle>("Line.OutlineStyle"),
    IniInteger::Key<Line, &Line::GetOutlineWidth, &Line::SetOutlineWidth>("Line.OutlineWidth"),
    IniColor::Key<Line, &Line::GetOutlineColor, &Line::SetOutlineColor>("Line.OutlineColor"),
    IniBitmap::Key<Line, &Line::GetOutlineBitmap, &Line::SetOutlineBitmap>("Line.OutlineBitmap"),
    IniPattern::Key<Line, &Line::GetOutlinePattern, &Line::SetOutlinePattern>("Line.OutlinePattern"),
    IniInteger::Key<Line, &Line::GetSmartSize, &Line::SetSmartSize>("Line.SmartSize"),
    IniString::Key<Line, &Line::GetSmartSizeField, &Line::SetSmartSizeField>("Line.SmartSizeField"),
    IniBoolean::Key<Line, &Line::GetShowLegend, &Line::SetShowLegend>("Line.ShowLegend"),
};

} // namespace

void TGIS_ParamsLine::LoadFromIni(TGIS_Ini& ini) { LoadKeys(*this, ini, kLineKeys); }

// Both bitmaps are written, so that a line picture survives a save.
void TGIS_ParamsLine::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kLineKeys); }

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

// Both symbols are shared with the source. The outline's symbol, gap and rotation are fields apart
// from the area's own, so each set is copied by itself.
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

namespace {

using Area = TGIS_ParamsArea;

const IniKey<Area> kAreaKeys[] = {
    IniColor::Key<Area, &Area::GetColor, &Area::SetColor>("Area.Color"),
    IniBitmap::Key<Area, &Area::GetBitmap, &Area::SetBitmap>("Area.Bitmap"),
    IniPattern::Key<Area, &Area::GetPattern, &Area::SetPattern>("Area.Pattern"),
    IniSymbol::Key<Area, &Area::GetSymbol, &Area::SetSymbol>("Area.Symbol"),
    IniInteger::Key<Area, &Area::GetSymbolSize, &Area::SetSymbolSize>("Area.SymbolSize"),
    IniInteger::Key<Area, &Area::GetSymbolGap, &Area::SetSymbolGap>("Area.SymbolGap"),
    IniFloat::Key<Area, &Area::GetSymbolRotate, &Area::SetSymbolRotate>("Area.SymbolRotate"),
    IniPenStyle::Key<Area, &Area::GetOutlineStyle, &Area::SetOutlineStyle>("Area.OutlineStyle"),
    IniInteger::Key<Area, &Area::GetOutlineWidth, &Area::SetOutlineWidth>("Area.OutlineWidth"),
    IniColor::Key<Area, &Area::GetOutlineColor, &Area::SetOutlineColor>("Area.OutlineColor"),
    IniBitmap::Key<Area, &Area::GetOutlineBitmap, &Area::SetOutlineBitmap>("Area.OutlineBitmap"),
    IniPattern::Key<Area, &Area::GetOutlinePattern, &Area::SetOutlinePattern>("Area.OutlinePattern"),
    IniSymbol::Key<Area, &Area::GetOutlineSymbol, &Area::SetOutlineSymbol>("Area.OutlineSymbol"),
    IniInteger::Key<Area, &Area::GetOutlineGap, &Area::SetOutlineGap>("Area.OutlineGap"),
    IniFloat::Key<Area, &Area::GetOutlineRotate, &Area::SetOutlineRotate>("Area.OutlineRotate"),
    IniInteger::Key<Area, &Area::GetSmartSize, &Area::SetSmartSize>("Area.SmartSize"),
    IniString::Key<Area, &Area::GetSmartSizeField, &Area::SetSmartSizeField>("Area.SmartSizeField"),
    IniBoolean::Key<Area, &Area::GetShowLegend, &Area::SetShowLegend>("Area.ShowLegend"),
};

} // namespace

void TGIS_ParamsArea::LoadFromIni(TGIS_Ini& ini) { LoadKeys(*this, ini, kAreaKeys); }

void TGIS_ParamsArea::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kAreaKeys); }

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

// As in the other parts the fields are written straight, with no redirection: WritableIn and
// ShapeSection call CopyFrom on objects that are just being set up.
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

namespace {

using Marker = TGIS_ParamsMarker;

// Each of these setters writes only its own field, so the order of the lines affects the order of
// writing and not the values loaded.
const IniKey<Marker> kMarkerKeys[] = {
    IniMarkerStyle::Key<Marker, &Marker::GetStyle, &Marker::SetStyle>("Marker.Style"),
    IniInteger::Key<Marker, &Marker::GetSize, &Marker::SetSize>("Marker.Size"),
    IniColor::Key<Marker, &Marker::GetColor, &Marker::SetColor>("Marker.Color"),
    IniBitmap::Key<Marker, &Marker::GetBitmap, &Marker::SetBitmap>("Marker.Bitmap"),
    IniPattern::Key<Marker, &Marker::GetPattern, &Marker::SetPattern>("Marker.Pattern"),
    IniSymbol::Key<Marker, &Marker::GetSymbol, &Marker::SetSymbol>("Marker.Symbol"),
    IniFloat::Key<Marker, &Marker::GetSymbolRotate, &Marker::SetSymbolRotate>("Marker.SymbolRotate"),
    IniInteger::Key<Marker, &Marker::GetOutlineWidth, &Marker::SetOutlineWidth>("Marker.OutlineWidth"),
    IniColor::Key<Marker, &Marker::GetOutlineColor, &Marker::SetOutlineColor>("Marker.OutlineColor"),
    IniBitmap::Key<Marker, &Marker::GetOutlineBitmap, &Marker::SetOutlineBitmap>("Marker.OutlineBitmap"),
    IniPattern::Key<Marker, &Marker::GetOutlinePattern, &Marker::SetOutlinePattern>("Marker.OutlinePattern"),
    IniInteger::Key<Marker, &Marker::GetSmartSize, &Marker::SetSmartSize>("Marker.SmartSize"),
    IniString::Key<Marker, &Marker::GetSmartSizeField, &Marker::SetSmartSizeField>("Marker.SmartSizeField"),
    IniBoolean::Key<Marker, &Marker::GetShowLegend, &Marker::SetShowLegend>("Marker.ShowLegend"),
};

} // namespace

void TGIS_ParamsMarker::LoadFromIni(TGIS_Ini& ini) { LoadKeys(*this, ini, kMarkerKeys); }

void TGIS_ParamsMarker::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kMarkerKeys); }

// ---------------------------------------------------------------------------
// TGIS_ParamsLabel

TGIS_ParamsLabel::TGIS_ParamsLabel()
{
    smartSize_ = 0;
    color_ = 0x00FFFF;
    // The base's solid pattern and outline style are replaced by clear ones here; the outline's
    // width and colour are still set, ready for when the style changes.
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
        // Rotate and Font are plain fields that callers assign directly; the font is copied as a
        // whole, including anything in it that has no key in kLabelKeys.
        Rotate = src->Rotate;
        width_ = src->width_;
        height_ = src->height_;
        Font = src->Font;
    }
    TGIS_ParamsFeature::CopyFrom(source);
}

namespace {

// The label's font and turn are fields of its own, without setters.
const std::string& LabelFontName(const TGIS_ParamsLabel& l) { return l.Font.Name; }
// The form std::invoke needs: the object first, then the value. These functions assign the field
// itself, so no Change compares the value and no Touch follows.
void SetLabelFontName(TGIS_ParamsLabel& l, std::string value) { l.Font.Name = std::move(value); }
std::int32_t LabelFontSize(const TGIS_ParamsLabel& l) { return l.Font.Size; }
void SetLabelFontSize(TGIS_ParamsLabel& l, std::int32_t value) { l.Font.Size = value; }
TFontStyles LabelFontStyle(const TGIS_ParamsLabel& l) { return l.Font.Style; }
void SetLabelFontStyle(TGIS_ParamsLabel& l, TFontStyles value) { l.Font.Style = value; }
TColor LabelFontColor(const TGIS_ParamsLabel& l) { return l.Font.Color; }
void SetLabelFontColor(TGIS_ParamsLabel& l, TColor value) { l.Font.Color = value; }
double LabelRotate(const TGIS_ParamsLabel& l) { return l.Rotate; }
void SetLabelRotate(TGIS_ParamsLabel& l, double value) { l.Rotate = value; }

using Label = TGIS_ParamsLabel;

const IniKey<Label> kLabelKeys[] = {
    IniBoolean::Key<Label, &Label::GetVisible, &Label::SetVisible>("Label.Visible"),
    IniBoolean::Key<Label, &Label::GetAllocator, &Label::SetAllocator>("Label.Allocator"),
    IniBoolean::Key<Label, &Label::GetDuplicates, &Label::SetDuplicates>("Label.Duplicates"),
    IniString::Key<Label, &Label::GetField, &Label::SetField>("Label.Field"),
    IniString::Key<Label, &Label::GetValue, &Label::SetValue>("Label.Value"),
    IniString::Key<Label, &LabelFontName, &SetLabelFontName>("Label.Font.Name"),
    IniInteger::Key<Label, &LabelFontSize, &SetLabelFontSize>("Label.Font.Size"),
    IniFontStyle::Key<Label, &LabelFontStyle, &SetLabelFontStyle>("Label.Font.Style"),
    IniColor::Key<Label, &LabelFontColor, &SetLabelFontColor>("Label.Font.Color"),
    IniInteger::Key<Label, &Label::GetWidth, &Label::SetWidth>("Label.Width"),
    IniInteger::Key<Label, &Label::GetHeight, &Label::SetHeight>("Label.Height"),
    IniLabelPosition::Key<Label, &Label::GetPosition, &Label::SetPosition>("Label.Position"),
    IniLabelAlignment::Key<Label, &Label::GetAlignment, &Label::SetAlignment>("Label.Alignment"),
    IniFloat::Key<Label, &LabelRotate, &SetLabelRotate>("Label.Rotate"),
    IniColor::Key<Label, &Label::GetColor, &Label::SetColor>("Label.Color"),
    IniBitmap::Key<Label, &Label::GetBitmap, &Label::SetBitmap>("Label.Bitmap"),
    IniPattern::Key<Label, &Label::GetPattern, &Label::SetPattern>("Label.Pattern"),
    IniPenStyle::Key<Label, &Label::GetOutlineStyle, &Label::SetOutlineStyle>("Label.OutlineStyle"),
    IniInteger::Key<Label, &Label::GetOutlineWidth, &Label::SetOutlineWidth>("Label.OutlineWidth"),
    IniColor::Key<Label, &Label::GetOutlineColor, &Label::SetOutlineColor>("Label.OutlineColor"),
    IniBitmap::Key<Label, &Label::GetOutlineBitmap, &Label::SetOutlineBitmap>("Label.OutlineBitmap"),
    IniPattern::Key<Label, &Label::GetOutlinePattern, &Label::SetOutlinePattern>("Label.OutlinePattern"),
    IniInteger::Key<Label, &Label::GetSmartSize, &Label::SetSmartSize>("Label.SmartSize"),
    IniString::Key<Label, &Label::GetSmartSizeField, &Label::SetSmartSizeField>("Label.SmartSizeField"),
    IniBoolean::Key<Label, &Label::GetShowLegend, &Label::SetShowLegend>("Label.ShowLegend"),
};

} // namespace

void TGIS_ParamsLabel::LoadFromIni(TGIS_Ini& ini) { LoadKeys(*this, ini, kLabelKeys); }

void TGIS_ParamsLabel::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kLabelKeys); }

// ---------------------------------------------------------------------------
// TGIS_ParamsChart

// Only the chart's own fields are set: its feature fields keep the zero
// values of a fresh object.
TGIS_ParamsChart::TGIS_ParamsChart()
{
    // Plain zeros, where the other kinds pass an outline colour of 0 through GisNonZeroColor.
    smartSize_ = 0;
    color_ = 0;
    outlineColor_ = 0;
}

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsChart::Create() const { return std::make_unique<TGIS_ParamsChart>(); }

TGIS_ParamsVector* TGIS_ParamsChart::GetWritable() { return WritableIn(this, &TGIS_ParamsSectionVector::GetChart); }

void TGIS_ParamsChart::SetStyle(TGIS_ChartStyle value) { Change(GetWritable(), &TGIS_ParamsChart::style_, value); }
void TGIS_ParamsChart::SetSize(std::int32_t value) { Change(GetWritable(), &TGIS_ParamsChart::size_, value); }

// Joins the numbers with colons into a text such as 0:100:12.5, spelt as GisFloatToStr writes
// them. An entry that was left empty comes back as the number GIS_CHART_NO_DATA, not as a gap.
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

// Parses the text into numbers and keeps only these. 0:100:12.5::x becomes 0, 100, 12.5,
// GIS_CHART_NO_DATA and 0; 0:100 has no charted value and leaves the list empty.
void TGIS_ParamsChart::SetValues(const std::string& text)
{
    auto* w = static_cast<TGIS_ParamsChart*>(GetWritable());
    // The stored numbers are compared as text, so the same values in another spelling count as a
    // change.
    if (w->GetValues() == text)
        return;
    std::vector<std::string_view> parts = ParamSplit(text);
    if (parts.back().empty())
        parts.pop_back();
    std::vector<double> values;
    values.reserve(parts.size());
    bool charted = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Stands for a part left empty. A part that cannot be read becomes 0 instead, and neither
        // of them counts as charted.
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

// Keeps the texts of the legend by their places, as SetValues does the numbers. ::Men:Women is
// kept whole, for Men is the third entry; a:b fills only the first two places and is stored as
// empty.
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
        // A separator after every part but the last keeps empty entries in place, so the text
        // comes out as it went in, a closing colon included.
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

namespace {

using Chart = TGIS_ParamsChart;

// Values and legend are loaded through their parsing setters, so a text edited by hand is brought
// to the same form as one set by code. Of the base's values only ShowLegend is stored.
const IniKey<Chart> kChartKeys[] = {
    IniChartStyle::Key<Chart, &Chart::GetStyle, &Chart::SetStyle>("Chart.Style"),
    IniInteger::Key<Chart, &Chart::GetSize, &Chart::SetSize>("Chart.Size"),
    IniString::Key<Chart, &Chart::GetValues, &Chart::SetValues>("Chart.Values"),
    IniString::Key<Chart, &Chart::GetLegend, &Chart::SetLegend>("Chart.Legend"),
    IniBoolean::Key<Chart, &Chart::GetShowLegend, &Chart::SetShowLegend>("Chart.ShowLegend"),
};

} // namespace

void TGIS_ParamsChart::LoadFromIni(TGIS_Ini& ini) { LoadKeys(*this, ini, kChartKeys); }

void TGIS_ParamsChart::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kChartKeys); }

// ---------------------------------------------------------------------------
// TGIS_ParamsSection

template <class T>
void TGIS_ParamsSection::change(T TGIS_ParamsSection::*field, T value)
{
    // The section's counterpart of Change: no redirection to a shape, so a section changes itself
    // even when linked to one. Only its own counter moves.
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

// Copies only what a section itself holds; query and parts belong to TGIS_ParamsSectionVector,
// whose CopyFrom calls this last.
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

namespace {

using Section = TGIS_ParamsSection;

const IniKey<Section> kSectionKeys[] = {
    IniString::Key<Section, &Section::GetStyle, &Section::SetStyle>("Style"),
    IniBoolean::Key<Section, &Section::GetVisible, &Section::SetVisible>("Visible"),
    IniFloat::Key<Section, &Section::GetMinZoom, &Section::SetMinZoom>("MinZoom"),
    IniFloat::Key<Section, &Section::GetMaxZoom, &Section::SetMaxZoom>("MaxZoom"),
    IniFloat::Key<Section, &Section::GetMinScale, &Section::SetMinScale>("MinScale"),
    IniFloat::Key<Section, &Section::GetMaxScale, &Section::SetMaxScale>("MaxScale"),
    IniString::Key<Section, &Section::GetLegend, &Section::SetLegend>("Legend"),
};

} // namespace

void TGIS_ParamsSection::LoadFromIni(TGIS_Ini& ini)
{
    LoadKeys(*this, ini, kSectionKeys);
    // Puts limits given the wrong way round in order by size without sign, and keeps the signs:
    // MinZoom 5 and MaxZoom -2 become -2 and 5.
    if (std::fabs(minZoom_) > std::fabs(maxZoom_)) {
        // Both are read before either is set, for SetMinZoom overwrites minZoom_. The setters
        // count the swap as changes.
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

void TGIS_ParamsSection::SaveToIni(TGIS_Ini& ini) { SaveKeys(*this, ini, kSectionKeys); }

// ---------------------------------------------------------------------------
// TGIS_ParamsSectionVector

TGIS_ParamsSectionVector::TGIS_ParamsSectionVector() = default;
TGIS_ParamsSectionVector::~TGIS_ParamsSectionVector() = default;

std::unique_ptr<TGIS_ParamsAbstract> TGIS_ParamsSectionVector::Create() const
{
    return std::make_unique<TGIS_ParamsSectionVector>();
}

namespace {

// Creates the part on first access and ties it to its section by a plain pointer, without which
// its setters could neither redirect nor step the section's counter. Creation itself does not
// touch the section. The part stays at the same address for as long as the section holds it.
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

// These never return null, but asking creates: code that must leave a section as it is reads the
// pointer members, as CopyFrom does with its source.
TGIS_ParamsRender* TGIS_ParamsSectionVector::GetRender() { return PartOf(render_, this); }
TGIS_ParamsLine* TGIS_ParamsSectionVector::GetLine() { return PartOf(line_, this); }
TGIS_ParamsArea* TGIS_ParamsSectionVector::GetArea() { return PartOf(area_, this); }
TGIS_ParamsMarker* TGIS_ParamsSectionVector::GetMarker() { return PartOf(marker_, this); }
TGIS_ParamsLabel* TGIS_ParamsSectionVector::GetLabel() { return PartOf(label_, this); }
TGIS_ParamsChart* TGIS_ParamsSectionVector::GetChart() { return PartOf(chart_, this); }

std::string TGIS_ParamsSectionVector::GetQuery() const { return query_ ? query_->Expression() : std::string(); }

// Acts on this section itself, linked to a shape or not. The text is held only by the prepared
// query, and an empty text leaves no query.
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
    // HasOwnParams is still false here. A redirecting setter called during this copy would come
    // back to ShapeSection and start another section, and so on without end, so CopyFrom of the
    // section and of its parts must write fields directly.
    section->CopyFrom(*this);
    TGIS_ParamsSectionVector* result = section.get();
    shape->SetOwnParams(std::move(section));
    return result;
}

void TGIS_ParamsSectionVector::CopyFrom(const TGIS_ParamsAbstract& source)
{
    if (const auto* src = dynamic_cast<const TGIS_ParamsSectionVector*>(&source)) {
        // Only a section without a shape takes these two. In a shape's section even GetRender must
        // not be called here, for it would create a renderer of defaults that WritableIn could
        // take for one already copied.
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
    // Named explicitly: a plain Assign would be this class's own, which calls CopyFrom again and
    // would never end.
    TGIS_ParamsSection::Assign(source);
}

void TGIS_ParamsSectionVector::Assign(const TGIS_ParamsAbstract& source)
{
    // For a linked section the shape's own section is filled, created first if need be; called on
    // that section itself, this gives the same object back.
    TGIS_ParamsSectionVector* target = GetShape() != nullptr ? ShapeSection() : this;
    target->CopyFrom(source);
}

// Section values come first, then the query, then the parts, all from the same ini object. The
// getters create the parts that are missing, so each one exists after loading, whether or not the
// configuration has keys for it.
void TGIS_ParamsSectionVector::LoadFromIni(TGIS_Ini& ini)
{
    TGIS_ParamsSection::LoadFromIni(ini);
    // The query is read by itself because the table of section keys belongs to the base class,
    // which has no query.
    SetQuery(ini.ReadString("Query", GetQuery()));
    GetRender()->LoadFromIni(ini);
    GetLine()->LoadFromIni(ini);
    GetArea()->LoadFromIni(ini);
    GetMarker()->LoadFromIni(ini);
    GetLabel()->LoadFromIni(ini);
    GetChart()->LoadFromIni(ini);
}

// Mirrors LoadFromIni. Saving too creates missing parts through the getters, so the defaults of a
// part never used are handed to the writers like any other values.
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
