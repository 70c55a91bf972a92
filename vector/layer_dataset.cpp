/*
 * Shows a vector layer as a table of rows with a cursor. Open keeps its arguments, builds the
 * field list and then collects the uids of the shapes that pass the search into rows_; the cursor
 * is an index into that list. Values are fetched from the layer by uid when asked for, for one row
 * through a cached copy of its shape, for many through ReadColumns or ReadRows. Code that moves to
 * another row or edits must drop the cached copy first. Edits go straight to the layer's shapes,
 * with a buffer shape holding the values that Cancel puts back. A change of an active filter runs
 * Open again with the kept arguments.
 */
#include "vector/layer_dataset.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "kernel/gis_codepage.h"
#include "layer/walk_step.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/sql_query.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "layer/layer_abstract.h"

namespace {

// Names of a key list: ',' and ';' both separate, blanks around are cut.
std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::string name;
    // A piece of nothing but blanks adds no name: "A, ;B" gives "A" and "B", and an empty list
    // gives no names at all.
    auto flush = [&] {
        const std::size_t b = name.find_first_not_of(' ');
        const std::size_t e = name.find_last_not_of(' ');
        if (b != std::string::npos)
            names.push_back(name.substr(b, e - b + 1));
        name.clear();
    };
    for (char c : list) {
        if (c == ',' || c == ';')
            flush();
        else
            name += c;
    }
    // The last name has no separator after it, so it is taken here.
    flush();
    return names;
}

// The first `count` characters of UTF-8 text.
std::string Utf8Prefix(const std::string& text, std::size_t count)
{
    // Steps over one lead byte and then its continuation bytes (10xxxxxx), so the cut never falls
    // inside a character. A count past the end gives the whole text.
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

// Counts the bytes that are not continuation bytes: "aé" is three bytes and gives 2. Matches uses
// it with Utf8Prefix, so both must count characters alike.
std::size_t Utf8Length(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool VariantsEqual(const Variant& a, const Variant& b)
{
    try {
        return a == b;
    } catch (const Exception&) {
        return false; // values that cannot be compared are not equal
    }
}

// Both integer kinds become Integer, and a kind not listed is shown as text. DefineFields drops
// gisDbFieldUnknown before it calls this.
TGIS_DataSetFieldType DbKindType(int kind)
{
    switch (kind) {
    case gisDbFieldSmallInt:
    case gisDbFieldInteger: return TGIS_DataSetFieldType::Integer;
    case gisDbFieldBoolean: return TGIS_DataSetFieldType::Boolean;
    case gisDbFieldFloat: return TGIS_DataSetFieldType::Float;
    case gisDbFieldDateTime: return TGIS_DataSetFieldType::DateTime;
    default: return TGIS_DataSetFieldType::String;
    }
}

// Opens and ends the busy phase of an open: the dataset's own callback when
// it has one, else the layer's viewer; ended also when the open fails.
class OpenProgress {
public:
    OpenProgress(TGIS_DataSet& dataset, TGIS_LayerVector* layer) : dataset_(dataset)
    {
        // The answer in abort is not used at the start; a stop is taken from Shake while the rows
        // are read.
        if (dataset_.OnBusy) {
            bool abort = false;
            dataset_.OnBusy(&dataset_, 0, 100, abort);
        } else if (layer->Viewer)
            phase_.emplace(&dataset_, layer->Viewer, GIS_RS_BUSY_DATA_LOAD);
    }
    ~OpenProgress()
    {
        if (!dataset_.OnBusy)
            return;
        // Position -1 of -1 marks the end for the callback, and its abort answer has no effect.
        // Exceptions are held back because this may run while another one is unwinding, where a
        // second would terminate the program.
        bool abort = false;
        try {
            dataset_.OnBusy(&dataset_, -1, -1, abort);
        } catch (const std::exception&) {
            // Ending the progress display must not hide the open's result.
        }
    }
    OpenProgress(const OpenProgress&) = delete;
    OpenProgress& operator=(const OpenProgress&) = delete;

private:
    TGIS_DataSet& dataset_;
    // Holds a phase only when the dataset has no callback and the layer has a viewer; its own
    // destructor then ends it.
    std::optional<TGIS_BusyPhase> phase_;
};

} // namespace

TGIS_DataSet::TGIS_DataSet() = default;

TGIS_DataSet::~TGIS_DataSet() = default;

// With a null layer the dataset stays closed, though the arguments are kept. An open that succeeds
// puts the cursor on the first row, or at -1 with both end flags set when there are no rows.
void TGIS_DataSet::Open(TGIS_LayerVector* layer, const TGIS_Extent& extent, int limit, bool skipDeleted,
                        const std::string& relationPattern, const TGIS_Shape* relationShape, const std::string& query)
{
    Close();
    extent_ = extent;
    limit_ = limit;
    skipDeleted_ = skipDeleted;
    relationPattern_ = relationPattern;
    relationShape_ = relationShape;
    query_ = query;
    if (!layer)
        return;
    // Must be set before DefineFields and ReadRows, which both read the layer from here.
    layer_ = layer;
    // A failed open leaves the dataset closed, never half open.
    struct CloseOnFailure {
        // Declared before the progress object's block, so on an exception the progress ends first
        // and Close runs after it.
        TGIS_DataSet* Set;
        ~CloseOnFailure()
        {
            if (Set)
                Set->Close();
        }
    } guard{this};
    {
        OpenProgress progress(*this, layer);
        DefineFields();
        ReadRows();
        // A private layer with the same fields, holding one point shape. Only that shape's fields
        // and selection serve, as the place where Edit keeps a row's values for Cancel.
        editLayer_ = std::make_unique<TGIS_LayerVector>();
        editLayer_->SupportedShapeTypes = 1u << gisShapeTypePoint;
        editLayer_->ImportStructure(layer);
        editBuffer_ = editLayer_->CreateShape(gisShapeTypePoint);
    }
    current_ = -1;
    bof_ = true;
    eof_ = rows_.empty();
    if (!rows_.empty()) {
        current_ = 0;
        bof_ = true;
    }
    // Everything succeeded, so the guard is disarmed and the dataset stays open.
    guard.Set = nullptr;
}

// Leaves the arguments of Open, the filter text and the filtered flag alone, so that Reopen and
// the next Open still find them.
void TGIS_DataSet::Close()
{
    layer_ = nullptr;
    fields_.clear();
    rows_.clear();
    cached_.reset();
    // The buffer shape was made by editLayer_, so its pointer goes before that layer does.
    editBuffer_ = nullptr;
    editLayer_.reset();
    editUid_ = 0;
    current_ = -1;
    eof_ = bof_ = true;
}

// Does nothing on a closed dataset. As a failed Open closes the dataset, a new call of Open with
// the layer is then needed.
void TGIS_DataSet::Reopen()
{
    // The layer is held in a local because Close clears layer_. The extent and texts are passed as
    // references to the members themselves, which works because Close does not touch them and Open
    // merely assigns each to itself.
    if (TGIS_LayerVector* layer = layer_)
        Open(layer, extent_, limit_, skipDeleted_, relationPattern_, relationShape_, query_);
}

void TGIS_DataSet::DefineFields()
{
    // GIS_UID must stay at index 0: GetFieldValue, LayerIndexes and ReadShapeValues know the uid
    // by that index and not by its name.
    fields_ = {
        {"GIS_UID", TGIS_DataSetFieldType::Integer, 0, false},
        {"GIS_LENGTH", TGIS_DataSetFieldType::Float, 0, true},
        {"GIS_AREA", TGIS_DataSetFieldType::Float, 0, true},
        {"GIS_SELECTED", TGIS_DataSetFieldType::Boolean, 0, true},
        {"GIS_HIDDEN", TGIS_DataSetFieldType::Boolean, 0, true},
    };
    // Skipped fields leave no gap, so a field's index here differs from its index in the layer;
    // LayerIndexes translates between them.
    for (int i = 0; i < layer_->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = layer_->FieldInfo(i);
        if (f->Deleted || f->Computed || f->Hidden)
            continue;
        TGIS_DataSetField field{f->NewName, TGIS_DataSetFieldType::String, 0, true};
        switch (f->FieldType) {
        case gisFieldTypeString: field.Size = f->NewWidth; break;
        case gisFieldTypeNumber:
            // A number with decimals, say 2, is shown as Float; one with 0 decimals as LargeInt,
            // to hold more than 32 bits.
            field.Type = f->Decimal != 0 ? TGIS_DataSetFieldType::Float : TGIS_DataSetFieldType::LargeInt;
            break;
        case gisFieldTypeFloat: field.Type = TGIS_DataSetFieldType::Float; break;
        case gisFieldTypeBoolean: field.Type = TGIS_DataSetFieldType::Boolean; break;
        case gisFieldTypeDate: field.Type = TGIS_DataSetFieldType::DateTime; break;
        }
        fields_.push_back(std::move(field));
    }
    if (const TGIS_JoinTable* join = layer_->JoinTable)
        for (int i = 0; i < join->FieldCount(); ++i) {
            int kind = 0, size = 0;
            GisDbFieldType(join->FieldColumn(i), kind, size);
            if (kind == gisDbFieldUnknown)
                continue;
            // The "db." prefix keeps a joined column apart from a layer field of the same name.
            fields_.push_back({"db." + join->FieldName(i), DbKindType(kind), size, true});
        }
}

std::string TGIS_DataSet::SearchText() const
{
    if (!filtered_ || filter_.empty())
        return query_;
    if (query_.empty())
        return filter_;
    // The brackets keep each side whole: "A=1 or B=2" with the filter "C=3" gives "(A=1 or B=2)
    // and (C=3)", where without them the "and" would bind to B=2 alone.
    return "(" + query_ + ") and (" + filter_ + ")";
}

namespace {

// The identifiers of a filter of the one form "GIS_UID in ( 1,2,3 )" (blanks
// anywhere between the parts, the name in any case); false for any other
// text, which the query engine evaluates.
bool UidsOfFilter(const std::string& text, std::vector<std::int32_t>& uids)
{
    size_t i = 0;
    const auto blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    // Only the text is raised to upper case, so w must be given in upper case. On a match the
    // position moves past the word.
    const auto word = [&](std::string_view w) {
        blanks();
        // The position never passes the end of the text, so this subtraction cannot wrap around.
        if (text.size() - i < w.size())
            return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(text[i + k])) != w[k])
                return false;
        i += w.size();
        return true;
    };
    if (!word("GIS_UID") || !word("IN") || !word("("))
        return false;
    uids.clear();
    // Each turn reads one number and then needs a comma or the closing bracket. In "GIS_UID in (3,
    // -1)" the first turn takes 3 and goes on at the comma, the second takes -1 and ends at the
    // bracket.
    for (;;) {
        blanks();
        const size_t start = i;
        if (i < text.size() && text[i] == '-')
            ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        std::int64_t value = 0;
        // An empty place, as in "()" or "(1,)", and a value outside 32 bits make the whole filter
        // one for the query engine.
        if (i == start || !TryParseInt64(std::string_view(text).substr(start, i - start), value) || value < INT32_MIN ||
            value > INT32_MAX)
            return false;
        uids.push_back(static_cast<std::int32_t>(value));
        blanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == ')') {
            ++i;
            blanks();
            // Only blanks may follow the bracket: "GIS_UID in (1) and A=2" has a further condition
            // and is refused.
            return i == text.size();
        }
        return false;
    }
}

} // namespace

// Returns false before any row is added, so ReadRows can go on to another way; true means that
// rows_ is complete, even when it is empty.
bool TGIS_DataSet::ReadRowsByUid()
{
    // Only a walk of the whole layer with nothing else to evaluate is the
    // same as reading the listed shapes.
    std::vector<std::int32_t> uids;
    // The filter must be on, and the query, relation and extent must all be without effect, since
    // none of them is tested below.
    if (!filtered_ || !query_.empty() || relationShape_ || !relationPattern_.empty() || !GisIsHugeExtent(extent_) ||
        !UidsOfFilter(filter_, uids))
        return false;
    // The walk meets shapes in identifier order, each once.
    std::sort(uids.begin(), uids.end());
    // The filter "GIS_UID in (3,1,3)" becomes 1, 3. unique drops only neighbours, hence the sort
    // before it.
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    for (const std::int32_t uid : uids) {
        // A negative limit means no limit, and 0 gives no rows. Shapes that are missing or passed
        // over as deleted do not count towards it.
        if (limit_ >= 0 && static_cast<int>(rows_.size()) >= limit_)
            break;
        TGIS_Shape* shape = layer_->GetShape(uid);
        if (!shape || (skipDeleted_ && shape->IsDeleted))
            continue;
        rows_.push_back(shape->Uid);
    }
    return true;
}

// Like ReadRowsByUid, it returns false only while rows_ is untouched, and true when the rows are
// settled.
bool TGIS_DataSet::ReadRowsByRecord()
{
    const std::string text = SearchText();
    // Without a search text there is nothing to evaluate here, and the ordinary walk is used.
    if (text.empty() || relationShape_ || !relationPattern_.empty() || !GisIsHugeExtent(extent_))
        return false;
    const std::int32_t recordCount = layer_->PlainWalkRecordCount();
    if (recordCount < 0)
        return false;
    // The walk's own query on the values its shapes would give: stored
    // fields by record number, each record read once and only the fields
    // the query names, the uid as it is, and what only a shape knows (its
    // area, selection, joined row) from the shape read alone. The fields
    // are resolved once, as the walk resolves them at its first shape.
    TGIS_SqlQuery query;
    query.Prepare(text);
    const std::vector<std::string> names = query.FieldNames();
    std::vector<int> codes(names.size());
    // Holds the code of each stored field, from 0 up to below GIS_FIELD_JOINED, and -1 for every
    // other name; it keeps the query's order of names, as codes does.
    std::vector<int> indexes(names.size(), -1);
    for (std::size_t k = 0; k < names.size(); ++k) {
        codes[k] = layer_->GetFieldIndex(names[k]);
        if (codes[k] >= 0 && codes[k] < GIS_FIELD_JOINED)
            indexes[k] = codes[k];
    }
    // Only a shapefile layer knows its plain walk; any other reads its
    // stored values one by one.
    TGIS_LayerSHP::StoredFieldsReader stored;
    if (auto* shp = dynamic_cast<TGIS_LayerSHP*>(layer_))
        stored = shp->ReadStoredFields(indexes);
    else
        stored = [&](std::int32_t record, std::size_t k, Variant& value) {
            value = layer_->GetRecordFieldAt(record, indexes[k]);
        };
    // A field no layer has reads as unassigned: no row is kept.
    for (const int code : codes)
        if (code < 0)
            return true;
    // These three live outside the loop because the reader below captures them by reference: it
    // reads whichever record the loop has reached.
    std::int32_t uid = 0;
    TGIS_Shape* shape = nullptr;
    bool shapeRead = false;
    const TGIS_SqlQuery::FieldReader read = [&](std::size_t k, Variant& value) {
        const int code = codes[k];
        if (code == GIS_FIELD_UID) {
            value = Variant(static_cast<int>(uid));
        } else if (code >= GIS_FIELD_JOINED) {
            // The shape is fetched at most once per record, and only if the query asks for
            // something that needs it. The flag is kept apart from the pointer, so a look-up that
            // gave null is not repeated.
            if (!shapeRead) {
                shape = layer_->GetShape(uid);
                shapeRead = true;
            }
            value = layer_->GetFieldValue(shape, code);
        } else {
            stored(uid, k, value);
        }
    };
    // In a plain walk the record number is the uid, counted from 1 to recordCount inclusive.
    for (uid = 1; uid <= recordCount; ++uid) {
        if (limit_ >= 0 && static_cast<int>(rows_.size()) >= limit_)
            break;
        // An abort keeps the rows read so far.
        if (uid % 1000 == 0 && Shake(50, 100))
            break;
        // Without this the next record would be tested with the values of the shape before it.
        shapeRead = false;
        if (query.MatchesFields(read))
            rows_.push_back(uid);
    }
    return true;
}

void TGIS_DataSet::ReadRows()
{
    // The two shortcuts come first and the layer's own walk last. Each shortcut adds rows only
    // once it is sure to handle the search, so falling through starts with an empty list.
    rows_.clear();
    if (UseUidFilter && ReadRowsByUid())
        return;
    if (UseRecordFilter && ReadRowsByRecord())
        return;
    for (TGIS_Shape* shape = layer_->FindFirst(extent_, SearchText(), skipDeleted_, relationPattern_, relationShape_);
         shape; shape = layer_->FindNext()) {
        if (limit_ >= 0 && static_cast<int>(rows_.size()) >= limit_)
            break;
        // An abort keeps the rows read so far.
        if (shape->Uid % 1000 == 0 && Shake(50, 100))
            break;
        rows_.push_back(shape->Uid);
    }
}

// Reports progress and returns true when the work should stop. The dataset's callback goes before
// the viewer, and the viewer is told only while it is already busy.
bool TGIS_DataSet::Shake(int pos, int end)
{
    // Called inside walks of the layer: it keeps their cursor.
    std::optional<TGIS_WalkStep> step;
    if (layer_)
        step.emplace(*layer_);
    bool abort = false;
    if (OnBusy)
        OnBusy(this, pos, end, abort);
    else if (layer_ && layer_->Viewer && layer_->Viewer->IsBusy())
        layer_->Viewer->BusyShake(this, pos, end, abort);
    return abort;
}

void TGIS_DataSet::First()
{
    cached_.reset();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
}

void TGIS_DataSet::Last()
{
    cached_.reset();
    // With no rows this gives -1, as the size is made signed before the subtraction.
    current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

// Moving past the last row leaves the cursor there and only sets eof_. With 3 rows, three calls
// from row 0 end with current_ at 2 and eof_ set.
void TGIS_DataSet::Next()
{
    if (!Active())
        return;
    // Long scrolls report and may be stopped, at every 500th row.
    if (current_ >= 0 && current_ % 500 == 0 && Shake(current_, RecordCount() - 1)) {
        // A stop looks like the end of the data, so a loop that runs until eof_ ends; the cursor
        // keeps its row.
        eof_ = true;
        return;
    }
    if (current_ < RecordCount() - 1) {
        ++current_;
        cached_.reset();
        bof_ = false;
        eof_ = false;
    } else
        eof_ = true;
}

// The mirror of Next: on the first row the cursor stays and only bof_ is set.
void TGIS_DataSet::Prior()
{
    if (!Active())
        return;
    if (current_ >= 1) {
        --current_;
        cached_.reset();
        eof_ = false;
        bof_ = false;
    } else
        bof_ = true;
}

// Record numbers count from 1 and are clamped: with 10 rows, 0 goes to index 0 and 25 to index 9.
void TGIS_DataSet::SetRecNo(int value)
{
    if (rows_.empty())
        return;
    value = std::max(value, 1);
    GotoBookmark(std::min(value, RecordCount()) - 1);
}

// A bookmark is an index into rows_, so it holds only until the rows are read again. One that is
// not valid leaves the cursor as it was.
void TGIS_DataSet::GotoBookmark(int bookmark)
{
    if (!BookmarkValid(bookmark))
        return;
    if (bookmark != current_)
        cached_.reset();
    current_ = bookmark;
    // Both flags are cleared even on the first or last row; they tell of a step past an end or a
    // call of First or Last, not of the position.
    eof_ = bof_ = false;
}

// The first match wins, so a built-in field goes before a layer field of the same name.
int TGIS_DataSet::FindField(const std::string& name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (Utf8SameText(fields_[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

// Returns 0 when there is no current row, which CurrentShape takes to mean no shape.
std::int32_t TGIS_DataSet::CurrentUid() const
{
    if (!layer_ || current_ < 0 || current_ >= RecordCount())
        return 0;
    return rows_[static_cast<std::size_t>(current_)];
}

// The returned copy belongs to the dataset and lasts only until cached_ is next reset, by a move
// to another row, an edit, a search or Refresh. It is null when the layer no longer gives a shape
// for the uid.
TGIS_Shape* TGIS_DataSet::CurrentShape()
{
    const std::int32_t uid = CurrentUid();
    if (!layer_ || uid == 0)
        return nullptr;
    if (cached_ && cached_->Uid == uid)
        return cached_.get();
    cached_.reset();
    if (TGIS_Shape* shape = layer_->GetShape(uid)) {
        cached_ = shape->CreateCopy();
        // The copy is tied to this layer and uid by hand, so that its fields are read as those of
        // the row's shape.
        cached_->Layer = layer_;
        cached_->Uid = uid;
    }
    return cached_.get();
}

// A name not in the list throws, and on a closed dataset that is any name, as the list is empty. A
// known field gives null when there are no rows.
Variant TGIS_DataSet::GetFieldValue(const std::string& name)
{
    const int index = FindField(name);
    if (index < 0)
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name, 0);
    if (!layer_ || rows_.empty())
        return Variant::Null();
    // The uid comes from the row list, with no shape read.
    if (index == 0)
        return Variant(static_cast<int>(CurrentUid()));
    TGIS_Shape* shape = CurrentShape();
    if (!shape)
        return Variant::Null();
    return ValueOf(*shape, fields_[static_cast<std::size_t>(index)]);
}

namespace {

// The Variant type a field's values are shown in.
VariantType NativeType(TGIS_DataSetFieldType type)
{
    switch (type) {
    case TGIS_DataSetFieldType::Integer: return VariantType::Integer;
    case TGIS_DataSetFieldType::LargeInt: return VariantType::Int64;
    case TGIS_DataSetFieldType::Float: return VariantType::Double;
    case TGIS_DataSetFieldType::Boolean: return VariantType::Boolean;
    case TGIS_DataSetFieldType::DateTime: return VariantType::Date;
    case TGIS_DataSetFieldType::String: break;
    }
    return VariantType::String;
}

} // namespace

Variant TGIS_DataSet::ValueOf(TGIS_Shape& shape, const TGIS_DataSetField& field)
{
    return Typed(shape.GetFieldEx(field.Name), field.Type);
}

// Turns a value into its column's type. When the conversion throws, the value comes back in its
// own type, so callers must not count on the result's type matching the column.
Variant TGIS_DataSet::Typed(Variant v, TGIS_DataSetFieldType type)
{
    if (v.IsEmpty() || v.IsNull())
        return Variant::Null();
    // A value already of the field's type stands as it is, without a copy.
    if (v.Type() == NativeType(type))
        return v;
    try {
        switch (type) {
        case TGIS_DataSetFieldType::Integer: return Variant(static_cast<int>(v.AsInteger()));
        case TGIS_DataSetFieldType::LargeInt: return Variant(static_cast<long long>(v.AsInt64()));
        case TGIS_DataSetFieldType::Float: return Variant(v.AsDouble());
        case TGIS_DataSetFieldType::Boolean: return Variant(v.AsBoolean());
        case TGIS_DataSetFieldType::DateTime: return Variant::FromDate(v.AsDate());
        case TGIS_DataSetFieldType::String: return Variant(v.AsString());
        }
    } catch (const Exception&) {
        // A stored value its column cannot hold shows as it is.
    }
    return v;
}

// Translates dataset field numbers into layer field indexes once per bulk read, and throws if any
// number is out of range. If the layer's field 0 is the first one shown and it has no field
// GIS_LENGTH, then 0, 1, 5 gives -1, -2, 0.
std::vector<int> TGIS_DataSet::LayerIndexes(const std::vector<int>& fields) const
{
    for (const int f : fields)
        if (f < 0 || f >= static_cast<int>(fields_.size()))
            throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, std::to_string(f), 0);
    // -1 for the uid, -2 for the virtual and joined fields, which go by
    // name as GetFieldEx takes them.
    std::vector<int> indexes(fields.size(), -1);
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (fields[k] != 0) {
            const int i = layer_->FindField(fields_[static_cast<std::size_t>(fields[k])].Name);
            indexes[k] = i >= 0 ? i : -2;
        }
    return indexes;
}

std::int32_t TGIS_DataSet::StoredRecordCount(const std::vector<int>& indexes) const
{
    // One field that must go through a shape rules out reading by record for the whole request; -1
    // says so.
    if (std::find(indexes.begin(), indexes.end(), -2) != indexes.end())
        return -1;
    return layer_->PlainWalkRecordCount();
}

// Gives all the requested values of one row to put, with k as the position in the request. Without
// a shape the uid is still given and the other values are null.
void TGIS_DataSet::ReadShapeValues(TGIS_Shape* shape, std::int32_t uid, const std::vector<int>& fields,
                                   const std::vector<int>& indexes,
                                   const std::function<void(std::size_t, Variant&&)>& put)
{
    // Declared at function level because shape may point to it until the last value is read.
    std::unique_ptr<TGIS_Shape> copy;
    if (shape && (shape->Layer != layer_ || shape->Uid != uid)) {
        // Values as the cursor's copy reads them: by this layer's fields
        // and records.
        copy = shape->CreateCopy();
        copy->Layer = layer_;
        copy->Uid = uid;
        shape = copy.get();
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const TGIS_DataSetField& field = fields_[static_cast<std::size_t>(fields[k])];
        if (fields[k] == 0)
            put(k, Variant(static_cast<int>(uid)));
        else if (!shape)
            put(k, Variant::Null());
        else
            put(k,
                Typed(indexes[k] >= 0 ? shape->GetFieldExAt(indexes[k]) : shape->GetFieldEx(field.Name), field.Type));
    }
}

// Hands each value to put with its row, its position in `fields` and the value to move from. Rows
// may come out of order, so put must go by the row it is given.
void TGIS_DataSet::ReadColumns(const std::vector<int>& fields,
                               const std::function<void(int, std::size_t, Variant&&)>& put)
{
    if (!layer_ || rows_.empty() || fields.empty())
        return;
    const std::vector<int> indexes = LayerIndexes(fields);
    if (const std::int32_t stored = StoredRecordCount(indexes); stored >= 0) {
        // A plain walk would give each record as the files hold it: the
        // values are read by record number, without reading the shapes.
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const std::int32_t uid = rows_[r];
            // A uid outside the records of the plain walk has no record to read, so its values
            // come from the shape.
            if (uid < 1 || uid > stored) {
                ReadShapeValues(layer_->GetShape(uid), uid, fields, indexes,
                                [&](std::size_t k, Variant&& v) { put(static_cast<int>(r), k, std::move(v)); });
                continue;
            }
            // A negative index can only be the uid here, as StoredRecordCount has turned away
            // requests with -2.
            for (std::size_t k = 0; k < fields.size(); ++k)
                put(static_cast<int>(r), k,
                    indexes[k] < 0 ? Variant(static_cast<int>(uid))
                                   : Typed(layer_->GetRecordFieldAt(uid, indexes[k]),
                                           fields_[static_cast<std::size_t>(fields[k])].Type));
        }
        return;
    }
    // Each row by its uid; a layer walk hands the shapes out by uid, most
    // often in the rows' own order.
    std::vector<std::pair<std::int32_t, int>> byUid(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r)
        byUid[r] = {rows_[r], static_cast<int>(r)};
    // Sorted by uid and then by row, so that each shape of the walk finds its rows by binary
    // search.
    std::sort(byUid.begin(), byUid.end());
    std::vector<bool> read(rows_.size(), false);
    auto give = [&](int row, TGIS_Shape* shape) {
        ReadShapeValues(shape, rows_[static_cast<std::size_t>(row)], fields, indexes,
                        [&](std::size_t k, Variant&& v) { put(row, k, std::move(v)); });
        read[static_cast<std::size_t>(row)] = true;
    };
    for (TGIS_Shape* shape = layer_->FindFirst(GisMaxExtent()); shape; shape = layer_->FindNext()) {
        // Row numbers start at 0, so a pair with -1 sorts before every row of that uid. With rows
        // 7, 3, 7 the list is (3,1), (7,0), (7,2), and shape 7 fills rows 0 and 2.
        const auto at = std::lower_bound(byUid.begin(), byUid.end(), std::make_pair(shape->Uid, -1));
        for (auto it = at; it != byUid.end() && it->first == shape->Uid; ++it)
            give(it->second, shape);
    }
    // Rows the walk did not reach (a shape outside every extent) the plain
    // way, one look-up each.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (!read[r])
            give(static_cast<int>(r), layer_->GetShape(rows_[r]));
}

// Reads chosen rows only. Fields and rows are all checked before the first value is given, so a
// bad number throws with nothing handed out.
void TGIS_DataSet::ReadRows(const std::vector<int>& rows, const std::vector<int>& fields,
                            const std::function<void(std::size_t, std::size_t, Variant&&)>& put)
{
    if (!layer_ || rows.empty() || fields.empty())
        return;
    const std::vector<int> indexes = LayerIndexes(fields);
    for (const int r : rows)
        if (r < 0 || r >= RecordCount())
            throw EGIS_Exception(GIS_RS_ERR_BADPARAM, std::to_string(r), 0);
    const std::int32_t stored = StoredRecordCount(indexes);
    std::vector<std::pair<std::int32_t, std::size_t>> byUid(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        byUid[i] = {rows_[static_cast<std::size_t>(rows[i])], i};
    // The layer is read in uid order, while i keeps the place in `rows`: put gets that place, not
    // the row number.
    std::sort(byUid.begin(), byUid.end());
    for (const auto& [uid, i] : byUid) {
        // When stored is -1 no uid passes this test, and every row goes through its shape.
        if (uid >= 1 && uid <= stored) {
            for (std::size_t k = 0; k < fields.size(); ++k)
                put(i, k,
                    indexes[k] < 0 ? Variant(static_cast<int>(uid))
                                   : Typed(layer_->GetRecordFieldAt(uid, indexes[k]),
                                           fields_[static_cast<std::size_t>(fields[k])].Type));
            continue;
        }
        // The copy i = i is needed because a C++17 lambda cannot capture a structured binding.
        ReadShapeValues(layer_->GetShape(uid), uid, fields, indexes,
                        [&, i = i](std::size_t k, Variant&& v) { put(i, k, std::move(v)); });
    }
}

// Callers must write to the shape returned here, since MakeEditable may give another object than
// GetShape did.
TGIS_Shape* TGIS_DataSet::EditableShape(std::int32_t uid)
{
    TGIS_Shape* shape = layer_ ? layer_->GetShape(uid) : nullptr;
    return shape ? shape->MakeEditable() : nullptr;
}

// Writes one value of the current row to the layer at once. A refusal, or an Exception from the
// layer, gives false and its text in `reason` when the caller passed one.
bool TGIS_DataSet::SetFieldValue(const std::string& name, const Variant& value, std::string* reason)
{
    auto refuse = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const int index = FindField(name);
    if (index < 0)
        return refuse(GisFormatMessage(GIS_RS_ERR_FIELDNOEXIST, name, 0));
    if (!layer_ || rows_.empty())
        return refuse("No current record");
    // Dropped before the write, so the next read copies the shape with its new value.
    cached_.reset();
    try {
        TGIS_Shape* shape = EditableShape(CurrentUid());
        if (!shape)
            return refuse("No current record");
        shape->SetField(fields_[static_cast<std::size_t>(index)].Name, value.IsEmpty() ? Variant::Null() : value);
    } catch (const Exception& e) {
        return refuse(e.Message());
    }
    return true;
}

// Saves the current row's fields and selection for Cancel. There is one buffer, so a later Edit
// replaces what an earlier one saved.
void TGIS_DataSet::Edit()
{
    if (!layer_ || rows_.empty() || !editBuffer_)
        return;
    cached_.reset();
    TGIS_Shape* shape = EditableShape(CurrentUid());
    if (!shape)
        return;
    editUid_ = shape->Uid;
    editBuffer_->CopyFields(shape);
    editBuffer_->IsSelected = shape->IsSelected;
}

// Works only while the cursor is on the row that Edit saved; on any other row the buffer's values
// would overwrite the wrong shape.
void TGIS_DataSet::Cancel()
{
    if (!layer_ || rows_.empty() || !editBuffer_ || editUid_ != CurrentUid())
        return;
    cached_.reset();
    TGIS_Shape* shape = EditableShape(editUid_);
    if (!shape)
        return;
    shape->CopyFields(editBuffer_);
    shape->IsSelected = editBuffer_->IsSelected;
    // Marks the buffer as used, so a second Cancel does not write the old values again.
    editUid_ = 0;
}

// Searches the rows one by one. A uid that is not among them leaves the cursor where it is.
bool TGIS_DataSet::GotoUid(std::int32_t uid)
{
    const auto at = std::find(rows_.begin(), rows_.end(), uid);
    if (at == rows_.end())
        return false;
    GotoBookmark(static_cast<int>(at - rows_.begin()));
    return true;
}

// Every key must match. Needs at least one value, which FindShape checks: when there are fewer
// values than keys the last one is reused, so keys "A;B" with the value 5 test both fields against
// 5.
bool TGIS_DataSet::Matches(TGIS_Shape* shape, const std::vector<std::string>& keys, const std::vector<Variant>& values,
                           unsigned options) const
{
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Variant& key = k < values.size() ? values[k] : values.back();
        Variant value;
        try {
            value = shape->GetField(keys[k]);
        } catch (const Exception&) {
            return false;
        }
        // The options apply to text only; numbers, dates and the like must be equal.
        if (!value.IsString()) {
            if (!VariantsEqual(value, key))
                return false;
            continue;
        }
        std::string text = value.StringRef();
        std::string wanted;
        try {
            wanted = key.AsString();
        } catch (const Exception&) {
            return false;
        }
        // Cuts the stored text to the key's length in characters, so "Warsaw" becomes "War" for
        // the key "War" and the comparison below then finds them equal.
        if (options & gisLocatePartialKey)
            text = Utf8Prefix(text, Utf8Length(wanted));
        if (options & gisLocateCaseInsensitive) {
            if (Utf8Lower(text) != Utf8Lower(wanted))
                return false;
        } else if (!VariantsEqual(Variant(text), key))
            return false;
    }
    return true;
}

// Returns the layer's own shape, not a copy, or null when nothing matches or there are no keys or
// values. Without a uid key the first match in row order wins.
TGIS_Shape* TGIS_DataSet::FindShape(const std::string& keyFields, const std::vector<Variant>& keyValues,
                                    unsigned options)
{
    if (!layer_ || keyValues.empty())
        return nullptr;
    const std::vector<std::string> keys = SplitNames(keyFields);
    if (keys.empty())
        return nullptr;
    cached_.reset();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!Utf8SameText(keys[k], "GIS_UID"))
            continue;
        // The uid names the one shape to test.
        std::int32_t uid = 0;
        try {
            uid = (k < keyValues.size() ? keyValues[k] : keyValues.back()).AsInteger();
        } catch (const Exception&) {
            return nullptr;
        }
        // The other keys must still match this shape. It is not looked up in rows_, so Locate
        // makes sure of that itself through GotoUid.
        TGIS_Shape* shape = layer_->GetShape(uid);
        return shape && Matches(shape, keys, keyValues, options) ? shape : nullptr;
    }
    for (std::int32_t uid : rows_) {
        TGIS_Shape* shape = layer_->GetShape(uid);
        if (shape && Matches(shape, keys, keyValues, options))
            return shape;
    }
    return nullptr;
}

bool TGIS_DataSet::Locate(const std::string& keyFields, const std::vector<Variant>& keyValues, unsigned options)
{
    TGIS_Shape* shape = FindShape(keyFields, keyValues, options);
    // The cursor moves only when the shape found is one of the rows.
    return shape && GotoUid(shape->Uid);
}

// Gives one value per result name, in the order of the names, without moving the cursor. An empty
// result means that no shape was found.
std::vector<Variant> TGIS_DataSet::Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                                          const std::string& resultFields)
{
    std::vector<Variant> result;
    TGIS_Shape* shape = FindShape(keyFields, keyValues, 0);
    if (!shape)
        return result;
    for (const std::string& name : SplitNames(resultFields))
        result.push_back(shape->GetField(name));
    return result;
}

// While filtering is off the text is only kept, and takes effect once SetFiltered turns it on.
// When it is on, the rows are read again and the cursor returns to the first.
void TGIS_DataSet::SetFilter(const std::string& text)
{
    if (text == filter_)
        return;
    filter_ = text;
    if (filtered_)
        Reopen();
}

// On a closed dataset only the flag changes, and the next Open applies it.
void TGIS_DataSet::SetFiltered(bool value)
{
    if (value == filtered_)
        return;
    filtered_ = value;
    Reopen();
}

// Makes the next read fetch the current shape anew; the list of rows stays as Open found it.
void TGIS_DataSet::Refresh() { cached_.reset(); }
