/*
 * Stores and edits the geometry and attribute values of map shapes, reading point records in place
 * and copying them into owned memory before the first write. A shape holds a header buffer (box,
 * counts, part starts) and a points buffer, either borrowed or owned as IsMapped tells; both are
 * laid out and checked once, and the readers index them on that basis. Edits pass through Unmap,
 * AddPart and SetPoint, while Lock postpones the box and Unlock brings box, layer extent and
 * spatial index up to date. Attribute reads prefer the shape's own values, then the layer's
 * record, then virtual and joined fields. Distances, label texts and overlays are built on these
 * readers.
 */
#include "vector/shape.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/field_names.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/non_finite_words.h"
#include "kernel/params.h"
#include "platform/date_time_format.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "vector/layer_vector.h"
#include "vector/ring_clip.h"
#include "vector/ring_sums.h"
#include "vector/topology.h"
#include "platform/scope_guard.h"

// Counts and coordinates are moved between the record and variables with memcpy and no byte
// swapping, so a big-endian build would read wrong counts from every record.
static_assert(std::endian::native == std::endian::little, "shape records are read in place as little-endian");

namespace {

// Parts and points asked for that the shape does not have. Shapes come from
// files, where an empty part or a record without points is data, not a
// programming error: the answer is the kernel's geometry error.
inline void RequireGeometry(bool ok)
{
    if (!ok) [[unlikely]]
        throw EGIS_Exception(GIS_RS_ERR_GEOMETRY, "", 0);
}

// Record layout by byte offset: four doubles of box at 0, the first count at 32, and for arcs and
// polygons the point count at 36 and the part starts from 40. Points follow the starts, so with
// two parts they begin at 40 + 2 * 4 = 48. A multipoint has its point count at 32 and no starts,
// so its points begin at 36.
constexpr std::size_t kBoxSize = 32;
constexpr std::size_t kCountOffset = 32;
constexpr std::size_t kPointsCountOffset = 36;
constexpr std::size_t kPartsOffset = 40;
constexpr std::size_t kPointSize = 16;

// First capacity for a copied header: whole steps of 64 with more than 4 bytes left over. 44 bytes
// get 64, but 60 bytes would leave just 4 free and get 128, so the next part start does not force
// a reallocation at once.
std::size_t HeaderCapacityFor(std::size_t s)
{
    std::size_t cap = (s / 64 + 1) * 64;
    if (cap - s <= 4)
        cap += 64;
    return cap;
}

// The same rule for points in steps of 256, keeping more than one 16-byte point free. Five points
// (80 bytes) get 256; fifteen (240 bytes) would leave exactly 16 free and get 512.
std::size_t PointsCapacityFor(std::size_t s)
{
    std::size_t cap = (s / 256 + 1) * 256;
    if (cap - s <= 16)
        cap += 256;
    return cap;
}

// The capacity a buffer of `used` bytes needs before the next write: the
// next whole step once the step it ends in leaves `spare` bytes or fewer
// free, or when fewer than `need` bytes are left; and then at least half
// again the present capacity. In whole steps alone, a result of 2,000
// points written point by point was copied 125 times over.
std::size_t GrownCapacity(std::size_t used, std::size_t capacity, std::size_t step, std::size_t spare, std::size_t need)
{
    // Both tests are needed: the first looks at the step that `used` ends in, the second at the
    // real capacity, which may have been set elsewhere to a size that is no multiple of the step.
    if ((used / step + 1) * step - used > spare && capacity >= used + need)
        return capacity;
    const std::size_t next = (used / step + 2) * step;
    if (next <= capacity)
        return capacity;
    // With 752 bytes used of 768 and a step of 256, the next whole step is 1024, but half again
    // 768 rounded up to a step is 1280, and the larger one wins. At 1008 used bytes the step is
    // nearly full again, yet `next` is 1280, which the buffer already has, so nothing is copied.
    return std::max(next, (capacity + capacity / 2 + step - 1) / step * step);
}

// With a null `old` this allocates. When it fails the old block stays valid, because realloc
// leaves it alone and callers assign the result only after the return. When it succeeds the block
// may have moved, so pointers into it must be fetched again.
std::uint8_t* Reallocate(std::uint8_t* old, std::size_t size)
{
    void* p = std::realloc(old, size);
    if (!p)
        throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
}

} // namespace

// The type is set before Initialize because the buffer is laid out according to it. A source shape
// replaces the type with its own.
TGIS_Shape::TGIS_Shape(std::uint8_t type, const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size,
                       bool mapped, std::int32_t uid, TGIS_LayerVector* layer)
{
    ShapeType = type;
    Initialize(source, buffer, size, mapped, uid, layer);
}

namespace {

// The section of shapes that have neither own parameters nor a layer. Its
// values never change: every change made through it goes, by the shape link,
// into the asking shape's own section.
TGIS_ParamsSectionVector& SharedDefaultParams()
{
    static TGIS_ParamsSectionVector section;
    return section;
}

} // namespace

TGIS_Shape::~TGIS_Shape()
{
    FreeBuffers();
    // No section may keep a link to a shape that is gone: the next change
    // made through it would land in freed memory. The layer outlives the
    // shapes it owns (its in-memory list), so its sections can be reached.
    auto forget = [this](TGIS_ParamsSection* section) {
        if (section && section->GetShape() == this)
            section->SetShape(nullptr);
    };
    forget(&SharedDefaultParams());
    if (IsInMemory && Layer) {
        forget(Layer->Params);
        for (TGIS_ParamsSection* section : Layer->PreparedParams)
            forget(section);
    }
}

// Picks the shape's own section, else the layer's, else the shared default; while the layer paints
// with PaintIgnoreShapeParams set, own parameters are passed over. The section is linked to this
// shape on each call, and a shared one keeps only the latest link. Ask again before changing a
// section if another shape may have asked in between, or the change goes to that shape.
TGIS_ParamsSectionVector* TGIS_Shape::GetParams()
{
    TGIS_ParamsSectionVector* section = nullptr;
    if (ownParams_ && !(Layer && Layer->IsPainting && Layer->PaintIgnoreShapeParams))
        section = ownParams_.get();
    else if (Layer)
        section = Layer->GetParams();
    else
        section = &SharedDefaultParams();
    section->SetShape(this);
    return section;
}

void TGIS_Shape::SetOwnParams(std::unique_ptr<TGIS_ParamsSectionVector> section) { ownParams_ = std::move(section); }

void TGIS_Shape::ClearParams() { ownParams_.reset(); }

// `plain` is the answer only when the style names no size field. Once a field is named, a blank
// value, text that is no integer, a number outside 32 bits such as 3000000000, or a failed read
// all give 0, not `plain`.
std::int32_t TGIS_Shape::SmartSizeFrom(const TGIS_ParamsFeature& style, std::int32_t plain) const
{
    if (style.GetSmartSizeField().empty())
        return plain;
    try {
        const Variant v = GetField(style.GetSmartSizeField());
        std::int64_t n = 0;
        if (v.IsEmpty() || v.IsNull() || !TryParseInt64(v.AsString(), n) || n < INT32_MIN || n > INT32_MAX)
            return 0;
        return static_cast<std::int32_t>(n);
    } catch (const std::exception&) {
        return 0;
    }
}

// Frees memory only when the shape owns it; borrowed buffers are just let go. IsMapped must
// therefore still describe the present pointers when this runs. IsMapped and IsEmpty are left as
// they were, so the caller has to set them to match.
void TGIS_Shape::FreeBuffers()
{
    if (!IsMapped) {
        std::free(header_);
        std::free(points_);
    }
    header_ = nullptr;
    points_ = nullptr;
    headerCapacity_ = 0;
    pointsCapacity_ = 0;
}

void TGIS_Shape::SetHeaderInt(std::size_t offset, std::int32_t value) { std::memcpy(header_ + offset, &value, 4); }

// Copied byte by byte with memcpy because a record read in place need not start at an address
// aligned for doubles. The box is XMin at 0, YMin at 8, XMax at 16 and YMax at 24.
double TGIS_Shape::HeaderDouble(std::size_t offset) const
{
    double v;
    std::memcpy(&v, header_ + offset, 8);
    return v;
}

void TGIS_Shape::SetHeaderDouble(std::size_t offset, double value) { std::memcpy(header_ + offset, &value, 8); }

void TGIS_Shape::StorePoint(std::int32_t absoluteIndex, const TGIS_Point& point)
{
    // The index is widened before the multiplication: from point 134217728 on, the byte offset no
    // longer fits in 32 signed bits. There is no range check, so the caller must have made room
    // first.
    std::memcpy(points_ + static_cast<std::size_t>(absoluteIndex) * kPointSize, &point, kPointSize);
}

// The header size as the buffers stand, whatever IsEmpty says. Initialize and AddPart work at
// moments when a header exists but IsEmpty is still true or not yet set, and GetHeaderSize would
// answer 0 there. Three parts give 40 + 12 = 52 bytes; a negative count is taken as 0.
std::size_t TGIS_Shape::RawHeaderSize() const
{
    switch (ShapeType) {
    case gisShapeTypePoint: return 0;
    case gisShapeTypeMultiPoint: return header_ ? 36 : 0;
    case gisShapeTypeArc:
    case gisShapeTypePolygon:
        return header_ ? kPartsOffset + 4 * static_cast<std::size_t>(std::max(0, HeaderInt(kCountOffset))) : 0;
    default: return 0;
    }
}

std::size_t TGIS_Shape::RawPointsCount() const
{
    if (!points_)
        return 0;
    return static_cast<std::size_t>(std::max(0, GetNumPoints()));
}

// The size of the header in a written record, so an empty shape has none, and a type without a
// known layout is an error here where RawHeaderSize answers 0.
std::size_t TGIS_Shape::GetHeaderSize() const
{
    if (IsEmpty)
        return 0;
    switch (ShapeType) {
    case gisShapeTypePoint: return 0;
    case gisShapeTypeMultiPoint: return 36;
    case gisShapeTypeArc:
    case gisShapeTypePolygon: return kPartsOffset + 4 * static_cast<std::size_t>(GetNumParts());
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

std::size_t TGIS_Shape::GetPointsSize() const
{
    return IsEmpty ? 0 : kPointSize * static_cast<std::size_t>(GetNumPoints());
}

// Points the shape at the parts of a record without copying, so the buffer has to outlive the
// shape or be copied by CopyIntoOwned next. The pointers are set only after all checks of a case
// have passed.
void TGIS_Shape::SetGeometryBuffer(const std::uint8_t* buffer, std::size_t size)
{
    // Every count of a record is checked here, where the buffer is laid out,
    // so that readers below may index it freely.
    auto bad = [] { return EGIS_Exception(GIS_RS_ERR_GEOMETRY, "", 0); };
    auto* data = const_cast<std::uint8_t*>(buffer);
    switch (ShapeType) {
    case gisShapeTypePoint:
        if (size < kPointSize)
            throw bad();
        header_ = nullptr;
        points_ = data;
        break;
    case gisShapeTypeMultiPoint: {
        if (size < 36)
            throw bad();
        std::int32_t n;
        std::memcpy(&n, data + kCountOffset, 4);
        // The room is divided rather than the count multiplied, so a huge count cannot wrap round
        // and pass. A record of 68 bytes has (68 - 36) / 16 = 2 points of room, and a count of 3
        // is refused.
        if (n < 0 || static_cast<std::size_t>(n) > (size - 36) / kPointSize)
            throw bad();
        header_ = data;
        points_ = data + 36;
        break;
    }
    case gisShapeTypeArc:
    case gisShapeTypePolygon: {
        if (size < kPartsOffset)
            throw bad();
        std::int32_t parts, count;
        std::memcpy(&parts, data + kCountOffset, 4);
        std::memcpy(&count, data + kPointsCountOffset, 4);
        if (parts < 0 || count < 0 || static_cast<std::size_t>(parts) > (size - kPartsOffset) / 4)
            throw bad();
        const std::size_t pointsAt = kPartsOffset + 4 * static_cast<std::size_t>(parts);
        if (static_cast<std::size_t>(count) > (size - pointsAt) / kPointSize)
            throw bad();
        std::int32_t previous = 0;
        for (std::int32_t i = 0; i < parts; ++i) {
            std::int32_t start;
            std::memcpy(&start, data + kPartsOffset + 4 * static_cast<std::size_t>(i), 4);
            // Starts must begin at 0, never fall and never pass the point count, since GetPartSize
            // takes the difference of neighbours. With 10 points, starts 0, 4, 4 are accepted as
            // parts of 4, 0 and 6 points, while 0, 5, 3 would give a negative size and is refused.
            if (start < previous || start > count || (i == 0 && start != 0))
                throw bad();
            previous = start;
        }
        header_ = data;
        points_ = data + pointsAt;
        break;
    }
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

// Turns borrowed buffers into owned ones with spare room. The old buffers are not freed, so call
// this only while the pointers belong to someone else. A polygon of one part and five points takes
// 44 header bytes into a block of 64 and 80 point bytes into a block of 256.
void TGIS_Shape::CopyIntoOwned()
{
    const std::uint8_t* h = header_;
    const std::uint8_t* p = points_;
    // Both sizes are worked out through header_ and points_, so they must be taken before the
    // pointers are cleared.
    const std::size_t hs = RawHeaderSize();
    const std::size_t ps = RawPointsCount() * kPointSize;
    // The borrowed pointers go before IsMapped turns false; otherwise a failed allocation would
    // leave FreeBuffers believing that it owns them.
    header_ = nullptr;
    points_ = nullptr;
    headerCapacity_ = pointsCapacity_ = 0;
    IsMapped = false;
    if (hs > 0) {
        headerCapacity_ = HeaderCapacityFor(hs);
        header_ = Reallocate(nullptr, headerCapacity_);
        std::memcpy(header_, h, hs);
    }
    if (ps > 0) {
        pointsCapacity_ = PointsCapacityFor(ps);
        points_ = Reallocate(nullptr, pointsCapacity_);
        std::memcpy(points_, p, ps);
    } else if (p && ShapeType == gisShapeTypePoint) {
        pointsCapacity_ = PointsCapacityFor(kPointSize);
        points_ = Reallocate(nullptr, pointsCapacity_);
        std::memcpy(points_, p, kPointSize);
    }
}

// Sets the shape up afresh from a source shape, a buffer, or both, where the buffer's geometry
// replaces the source's. The old buffers are released first, while IsMapped still tells who owns
// them. A uid of 0 and a null layer are filled in from the source. With the shape itself as
// source, type, flags and parameters stay, but geometry must come from the buffer and the field
// values are dropped.
void TGIS_Shape::Initialize(const TGIS_Shape* source, const std::uint8_t* buffer, std::size_t size, bool mapped,
                            std::int32_t uid, TGIS_LayerVector* layer)
{
    IsIndexed = false;
    FreeBuffers();
    FieldValues.reset();
    // A source that is this shape keeps its own section.
    std::unique_ptr<TGIS_ParamsSectionVector> previousParams = std::move(ownParams_);

    bool mappedValue = mapped;
    std::int32_t uidValue = uid;
    TGIS_LayerVector* layerValue = layer;
    if (source) {
        // Only the pointers are taken over here. Two shapes may go on sharing them if the memory
        // is mapped; memory the source owns is copied further down, or both would free it.
        header_ = source->header_;
        points_ = source->points_;
        ShapeType = source->ShapeType;
        IsObsolete = source->IsObsolete;
        IsDeleted = source->IsDeleted;
        IsTopologyClean = source->IsTopologyClean;
        IsHidden = source->IsHidden;
        IsSelected = source->IsSelected;
        mappedValue = source->IsMapped;
        if (uid == 0)
            uidValue = source->Uid;
        if (!layer)
            layerValue = source->Layer;
    } else {
        IsObsolete = IsDeleted = IsTopologyClean = IsHidden = IsSelected = false;
    }
    // Until the buffers are laid out they belong to someone else.
    IsMapped = true;
    if (buffer)
        SetGeometryBuffer(buffer, size);
    Uid = uidValue;
    Layer = layerValue;
    // A record may hold parts without points or points without parts, and either counts as empty.
    // This is worked out before the copying decision, which depends on it, and once more after it,
    // since the pointers may have changed.
    IsEmpty = !points_ || GetNumParts() == 0 || GetNumPoints() == 0;
    // A buffer handed over unmapped, and any source that owns its memory,
    // is copied at once so that the two never share.
    if ((buffer && !mapped) || (source && !source->IsMapped) || (!mappedValue && !IsEmpty))
        CopyIntoOwned();
    else if (IsEmpty && !mappedValue) {
        header_ = nullptr;
        points_ = nullptr;
        IsMapped = false;
    } else
        IsMapped = mappedValue;
    IsEmpty = !points_ || GetNumParts() == 0 || GetNumPoints() == 0;

    // The values are copied into a new vector, so later edits of either shape's attributes do not
    // show in the other.
    if (source && source->FieldValues)
        FieldValues = std::make_unique<std::vector<Variant>>(*source->FieldValues);
    const TGIS_ParamsSectionVector* sourceParams = source == this ? previousParams.get()
                                                   : source       ? source->ownParams_.get()
                                                                  : nullptr;
    if (sourceParams) {
        ownParams_ = std::make_unique<TGIS_ParamsSectionVector>();
        ownParams_->Assign(*sourceParams);
    }
}

// Copy on first write: call it before changing geometry that may still be borrowed. An owned shape
// is left alone, and an empty borrowed one just drops its pointers, after which EnsureCapacity can
// allocate its own.
void TGIS_Shape::Unmap()
{
    if (IsMapped && !IsEmpty)
        CopyIntoOwned();
    else if (IsMapped) {
        header_ = nullptr;
        points_ = nullptr;
        IsMapped = false;
    }
}

// ChangedWhileLocked is what tells Unlock that the box has to be worked out again. At lock levels
// 3 and 4 the layer still hears of the change, but its data is not marked as modified.
void TGIS_Shape::MarkModified()
{
    IsModified = true;
    ChangedWhileLocked = true;
    if (Layer) {
        Layer->NoteChange();
        if (LockLevel < 3)
            Layer->DataModified = true;
    }
}

// Makes room for one more part start and one more point, so call it before each write that adds
// either. With five parts the header uses 60 of 64 bytes, so it grows to 128 before the sixth
// start is written. Growing may move the buffers and ends the life of pointers from
// DirectPartPoints.
void TGIS_Shape::EnsureCapacity()
{
    if (ShapeType != gisShapeTypePoint) {
        if (!header_) {
            headerCapacity_ = 64;
            header_ = Reallocate(nullptr, headerCapacity_);
            // A new header is zeroed so that its counts read as 0 until AddPart fills them.
            std::memset(header_, 0, headerCapacity_);
        } else if (const std::size_t cap = GrownCapacity(RawHeaderSize(), headerCapacity_, 64, 4, 8);
                   cap > headerCapacity_) {
            header_ = Reallocate(header_, cap);
            headerCapacity_ = cap;
        }
    }
    if (!points_) {
        pointsCapacity_ = 256;
        points_ = Reallocate(nullptr, pointsCapacity_);
    } else if (const std::size_t cap =
                   GrownCapacity(RawPointsCount() * kPointSize, pointsCapacity_, 256, 16, kPointSize);
               cap > pointsCapacity_) {
        points_ = Reallocate(points_, cap);
        pointsCapacity_ = cap;
    }
}

// Gives the stored box, in stored coordinates, without reading the points. Under a lock SetPoint
// does not touch the box, so the answer can lag behind the points until Unlock. A point shape has
// no header and its box is the point itself; a box whose XMin is NaN counts as empty.
void TGIS_Shape::GetExtent(TGIS_Extent& extent) const
{
    if (IsEmpty) {
        extent = GisEmptyExtent();
        return;
    }
    if (ShapeType == gisShapeTypePoint) {
        const TGIS_Point p = StoredAt(0);
        extent = GisExtent(p.X, p.Y, p.X, p.Y);
        return;
    }
    if (!header_) {
        extent = GisEmptyExtent();
        return;
    }
    extent = GetExtentRaw();
    if (std::isnan(extent.XMin))
        extent = GisEmptyExtent();
}

TGIS_Extent TGIS_Shape::GetProjectedExtent() const
{
    if (!Layer || !Layer->NeedsTransform())
        return GetExtent();
    TGIS_Extent e = GisEmptyExtent();
    bool first = true;
    // Each vertex is projected, since the projected corners of the stored box need not enclose a
    // projected outline. GetPoint gives stored coordinates from lock level 2 on, and the box is
    // then in those as well.
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        for (std::int32_t i = 0; i < GetPartSize(part); ++i) {
            const TGIS_Point p = GetPoint(part, i);
            if (first) {
                e = GisExtent(p.X, p.Y, p.X, p.Y);
                first = false;
            } else {
                e.XMin = std::min(e.XMin, p.X);
                e.YMin = std::min(e.YMin, p.Y);
                e.XMax = std::max(e.XMax, p.X);
                e.YMax = std::max(e.YMax, p.Y);
            }
        }
    return e;
}

// Point and multipoint shapes count as one part as soon as they have a points buffer. The answer
// does not depend on IsEmpty: after AddPart on an empty shape there is one part although the shape
// is still empty.
std::int32_t TGIS_Shape::GetNumParts() const
{
    switch (ShapeType) {
    case gisShapeTypePoint:
    case gisShapeTypeMultiPoint: return points_ ? 1 : 0;
    default: return header_ ? HeaderInt(kCountOffset) : 0;
    }
}

std::int32_t TGIS_Shape::GetNumPoints() const
{
    switch (ShapeType) {
    case gisShapeTypePoint: return points_ ? 1 : 0;
    case gisShapeTypeMultiPoint: return header_ && points_ ? HeaderInt(kCountOffset) : 0;
    default: return header_ && points_ ? HeaderInt(kPointsCountOffset) : 0;
    }
}

std::int32_t TGIS_Shape::GetPartStart(std::int32_t part) const
{
    if (ShapeType == gisShapeTypePoint || ShapeType == gisShapeTypeMultiPoint)
        throw EAssertionFailed("Method should not be called");
    RequireGeometry(part >= 0 && part < GetNumParts());
    return HeaderInt(kPartsOffset + 4 * static_cast<std::size_t>(part));
}

// Sizes are not stored but taken from neighbouring starts, with the point count closing the last
// part: starts 0 and 5 with 9 points give 5 and 4. An empty shape answers 0 for any part number,
// while arcs and polygons with points raise the geometry error for a part out of range.
std::int32_t TGIS_Shape::GetPartSize(std::int32_t part) const
{
    if (IsEmpty)
        return 0;
    if (ShapeType == gisShapeTypePoint)
        return 1;
    if (ShapeType == gisShapeTypeMultiPoint)
        return GetNumPoints();
    const std::int32_t parts = GetNumParts();
    if (parts == 0)
        return 0;
    RequireGeometry(part >= 0 && part < parts);
    if (parts == 1)
        return GetNumPoints();
    const std::int32_t next = part == parts - 1 ? GetNumPoints() : GetPartStart(part + 1);
    return next - GetPartStart(part);
}

TGIS_Point TGIS_Shape::GetStoredPoint(std::int32_t part, std::int32_t index) const
{
    switch (ShapeType) {
    case gisShapeTypePoint: RequireGeometry(points_ != nullptr); return StoredAt(0);
    case gisShapeTypeMultiPoint: RequireGeometry(index >= 0 && index < GetNumPoints()); return StoredAt(index);
    default: {
        // The index is checked against the points of the whole shape and not of the part, so
        // callers keep it below GetPartSize. With parts of 5 and 4 points, index 5 of part 0 is
        // the first point of part 1.
        const std::int32_t at = GetPartStart(part) + index;
        RequireGeometry(index >= 0 && at < GetNumPoints());
        return StoredAt(at);
    }
    }
}

// Points come out projected through the layer below lock level 2, and as stored from level 2 on.
// Code that copies or measures stored geometry must raise the level first.
TGIS_Point TGIS_Shape::GetPoint(std::int32_t part, std::int32_t index) const
{
    TGIS_Point p;
    if ((ShapeType == gisShapeTypeArc || ShapeType == gisShapeTypePolygon) && header_ && points_ && part >= 0 &&
        part < HeaderInt(kCountOffset) && index >= 0) {
        // The common case, read without the general checks: the counts were
        // checked when the record was laid out.
        const std::int32_t at = HeaderInt(kPartsOffset + 4 * static_cast<std::size_t>(part)) + index;
        RequireGeometry(at < HeaderInt(kPointsCountOffset));
        p = StoredAt(at);
    } else
        p = GetStoredPoint(part, index);
    if (LockLevel < 2 && Layer && Layer->NeedsTransform())
        return Layer->ProjectPoint(p);
    return p;
}

// Gives the part's stored bytes for fast reading, but only when GetPoint would return the same
// coordinates. When a projection applies, or for other shape types and parts out of range, the
// result is null with a count of 0, and the caller falls back to GetPoint. The pointer holds only
// until the geometry changes.
const std::uint8_t* TGIS_Shape::DirectPartPoints(std::int32_t part, std::int32_t& count) const
{
    count = 0;
    if ((ShapeType != gisShapeTypeArc && ShapeType != gisShapeTypePolygon) || !header_ || !points_ || part < 0 ||
        part >= HeaderInt(kCountOffset) || (LockLevel < 2 && Layer && Layer->NeedsTransform()))
        return nullptr;
    const std::int32_t start = HeaderInt(kPartsOffset + 4 * static_cast<std::size_t>(part));
    count = GetPartSize(part);
    GisAssert(start >= 0 && count >= 0 && start + count <= HeaderInt(kPointsCountOffset));
    return points_ + static_cast<std::size_t>(start) * kPointSize;
}

void TGIS_Shape::GetPointXY(std::int32_t part, std::int32_t index, double& x, double& y) const
{
    const TGIS_Point p = GetPoint(part, index);
    x = p.X;
    y = p.Y;
}

TGIS_Point3D TGIS_Shape::GetPoint3D(std::int32_t part, std::int32_t index) const
{
    return GisPoint3DFrom2D(GetPoint(part, index));
}

void TGIS_Shape::GetPointXY3D(std::int32_t part, std::int32_t index, double& x, double& y, double& z, double& m) const
{
    if (Is3D)
        throw EAssertionFailed(GIS_RS_NOT_IMPLEMENTED);
    const TGIS_Point3D p = GetPoint3D(part, index);
    x = p.X;
    y = p.Y;
    z = p.Z;
    m = p.M;
}

TGIS_Point TGIS_Shape::GetLastPoint() const
{
    const std::int32_t last = GetNumParts() - 1;
    const std::int32_t size = last >= 0 ? GetPartSize(last) : 0;
    // An empty last part raises the geometry error even if earlier parts have points.
    RequireGeometry(size > 0);
    return GetPoint(last, size - 1);
}

namespace {

// The vertex nearest to `point` closer than |tolerance|, in 2D or 3D: ties
// keep the earlier vertex, and with none close enough the point itself
// stands at the tolerance.
template <class P, class Read, class Distance>
void NearestVertex(const TGIS_Shape& shape, const P& point, double& distance, double tolerance, P& nearest, Read read,
                   Distance measure)
{
    // `nearest` is written while `point` is still being measured against, so the caller must not
    // pass the same variable for both.
    nearest = point;
    double best = std::fabs(tolerance);
    for (std::int32_t part = 0; part < shape.GetNumParts(); ++part)
        for (std::int32_t i = 0; i < shape.GetPartSize(part); ++i) {
            const P p = read(part, i);
            const double d = measure(p, point);
            // The comparison is strict: with a tolerance of 10, a vertex at exactly 10 is not
            // taken, and of two vertices at 4 the first one stays.
            if (d < best) {
                best = d;
                nearest = p;
            }
        }
    distance = best;
}

} // namespace

void TGIS_Shape::FindNearestVertex(const TGIS_Point& point, double& distance, double tolerance,
                                   TGIS_Point& nearest) const
{
    NearestVertex(
        *this, point, distance, tolerance, nearest,
        [this](std::int32_t part, std::int32_t i) { return GetPoint(part, i); }, GisPointDistance);
}

void TGIS_Shape::FindNearestVertex3D(const TGIS_Point3D& point, double& distance, double tolerance,
                                     TGIS_Point3D& nearest) const
{
    NearestVertex(
        *this, point, distance, tolerance, nearest,
        [this](std::int32_t part, std::int32_t i) { return GetPoint3D(part, i); }, GisPoint3DDistance);
}

// The way back from GetPoint: below lock level 2 a given point is in projected coordinates and has
// to be turned into stored ones before it is written.
TGIS_Point TGIS_Shape::ToLayer(const TGIS_Point& point) const
{
    if (LockLevel < 2 && Layer)
        return Layer->UnprojectPoint(point);
    return point;
}

// Prepares an append to the last part. True means the part was empty and the point is already in;
// false means the caller has to place `stored` in part `last` itself. With no part at all,
// SetPoint raises the bad call error.
bool TGIS_Shape::StartAppendToLastPart(const TGIS_Point& point, TGIS_Point& stored, std::int32_t& last)
{
    Unmap();
    MarkModified();
    stored = ToLayer(point);
    last = GetNumParts() - 1;
    if (last >= 0 && GetPartSize(last) != 0)
        return false;
    // Written twice, so the part starts with equal first and last points.
    SetPoint(last, -1, stored);
    SetPoint(last, -1, stored);
    return true;
}

void TGIS_Shape::AppendClosedRing(const std::vector<TGIS_Point>& points)
{
    AppendClosedRing(reinterpret_cast<const std::uint8_t*>(points.data()), static_cast<std::int32_t>(points.size()));
}

// Adds a whole ring with one block copy and repeats its first point at the end. From start 10 with
// 4 points, they go to 10 to 13, the first again to 14, and the count becomes 15. The points must
// be in stored coordinates, hence the lock level; the box is left to Unlock. They must not lie in
// this shape's own buffer, which may move before the copy.
void TGIS_Shape::AppendClosedRing(const std::uint8_t* points, std::int32_t count)
{
    GisAssert(LockLevel >= 2 && count > 0);
    AddPart();
    MarkModified();
    IsTopologyClean = false;
    const std::int32_t start = GetNumPoints();
    const std::size_t bytes = (static_cast<std::size_t>(start) + static_cast<std::size_t>(count) + 1) * kPointSize;
    // One point more than the ring needs is kept free, and growing by half again keeps a shape of
    // many rings from being copied for each ring.
    if (pointsCapacity_ < bytes + kPointSize) {
        const std::size_t capacity = std::max(bytes + bytes / 2, bytes + kPointSize);
        points_ = Reallocate(points_, capacity);
        pointsCapacity_ = capacity;
    }
    std::memcpy(points_ + static_cast<std::size_t>(start) * kPointSize, points,
                static_cast<std::size_t>(count) * kPointSize);
    StorePoint(start + count, StoredPointAt(points, 0));
    SetHeaderInt(kPointsCountOffset, start + count + 1);
    IsEmpty = false;
}

// Opens a new part that starts at the present point count. An empty last part is used again, so
// repeated calls do not pile up parts. IsEmpty stays true for a first part until a point is
// stored.
void TGIS_Shape::AddPart()
{
    Unmap();
    MarkModified();
    IsTopologyClean = false;
    if (IsEmpty) {
        EnsureCapacity();
        std::memset(header_, 0, kBoxSize);
        SetHeaderInt(kCountOffset, 1);
        SetHeaderInt(kPointsCountOffset, 0);
        SetHeaderInt(kPartsOffset, 0);
        return;
    }
    const std::int32_t parts = GetNumParts();
    if (parts > 0 && GetPartSize(parts - 1) == 0)
        return;
    EnsureCapacity();
    // The start is written before the part count rises, so a counted part has a valid start. With
    // one part of 5 points, the value 5 goes to offset 44 and the count becomes 2.
    SetHeaderInt(kPartsOffset + 4 * static_cast<std::size_t>(parts), GetNumPoints());
    SetHeaderInt(kCountOffset, parts + 1);
}

void TGIS_Shape::AddPoint3D(const TGIS_Point3D& point)
{
    if (Is3D)
        throw EAssertionFailed("Feature not implemented");
    AddPoint(GisPoint2DFrom3D(point));
}

// Writes one point, in stored coordinates, to an arc or polygon that owns its memory. A negative
// index appends; an index below the part's size overwrites that point. Other indexes raise the bad
// call error.
void TGIS_Shape::SetPoint(std::int32_t part, std::int32_t index, const TGIS_Point& point)
{
    if (ShapeType == gisShapeTypePoint || ShapeType == gisShapeTypeMultiPoint)
        throw EAssertionFailed("Method should not be called");
    GisAssert(!IsMapped, "Shape is mapped");
    const std::int32_t parts = GetNumParts();
    if (part < 0 || part >= parts)
        throw EGIS_Exception(GIS_RS_ERR_BAD_CALL, "", part);
    const std::int32_t size = IsEmpty && parts == 1 ? 0 : GetPartSize(part);
    const std::int32_t position = index < 0 ? size : index;
    // Only the last part can grow: a write beyond a part's end would land on
    // the next part's points, and beyond the last one past the buffer.
    if (position > size || (position == size && part != parts - 1))
        throw EGIS_Exception(GIS_RS_ERR_BAD_CALL, "", position);
    // Every change of the geometry is an edit to save, whether or not an
    // index follows the shape.
    MarkModified();
    IsTopologyClean = false;
    EnsureCapacity();
    // The box is extended before the point is stored and counted, because ExtendExtent takes an
    // empty shape as the sign to start a new box rather than widen the old one. Overwriting a
    // point here can widen the box but not shrink it; Unlock works it out from all points.
    if (LockLevel == 0)
        ExtendExtent(point);
    StorePoint(GetPartStart(part) + position, point);
    if (position >= size)
        SetHeaderInt(kPointsCountOffset, GetNumPoints() + 1);
    IsEmpty = false;
}

void TGIS_Shape::SetPoint3D(std::int32_t, std::int32_t, const TGIS_Point3D&)
{
    throw EAssertionFailed("Feature not implemented");
}

// Only widens the layer's extent, and an empty one is replaced rather than joined with the box. At
// lock levels 3 and 4 the layer is left alone.
void TGIS_Shape::GrowLayerExtent(const TGIS_Extent& box)
{
    if (!Layer || LockLevel >= 3)
        return;
    const TGIS_Extent current = Layer->Extent;
    Layer->SetExtent(GisIsEmptyExtent(current) ? box : GisExtentUnion(current, box));
}

// The first point sets all four sides, since the zeros of a new header would pull the origin into
// the box. After that the lower side is at most the upper one, so a coordinate can pass only one
// of them and `else if` is enough.
void TGIS_Shape::ExtendExtent(const TGIS_Point& point)
{
    if (!IsEmpty && GetNumPoints() > 0) {
        if (point.X < HeaderDouble(0))
            SetHeaderDouble(0, point.X);
        else if (point.X > HeaderDouble(16))
            SetHeaderDouble(16, point.X);
        if (point.Y < HeaderDouble(8))
            SetHeaderDouble(8, point.Y);
        else if (point.Y > HeaderDouble(24))
            SetHeaderDouble(24, point.Y);
    } else {
        SetHeaderDouble(0, point.X);
        SetHeaderDouble(8, point.Y);
        SetHeaderDouble(16, point.X);
        SetHeaderDouble(24, point.Y);
    }
    if (Layer) {
        GrowLayerExtent(GetExtentRaw());
        UpdateRTree();
    }
}

TGIS_Extent TGIS_Shape::GetExtentRaw() const
{
    return GisExtent(HeaderDouble(0), HeaderDouble(8), HeaderDouble(16), HeaderDouble(24));
}

void TGIS_Shape::Reset()
{
    MarkModified();
    IsTopologyClean = false;
    if (!IsMapped && !IsEmpty) {
        FreeBuffers();
        IsEmpty = true;
    }
}

// Levels build on each other: at 0 each SetPoint updates box, layer extent and index; 1 postpones
// that to Unlock; 2 also makes GetPoint give stored coordinates; 3 also keeps the layer from being
// marked modified or widened by the shape; 4 also survives Unlock. Locks do not nest: a second
// call replaces the level.
void TGIS_Shape::Lock(std::uint8_t level)
{
    LockLevel = level;
    ChangedWhileLocked = false;
}

// Rebuilds the box from all points. It must run at lock level 2 or more, since below that GetPoint
// projects while the box is kept in stored coordinates. Leading empty parts are skipped because
// the finder needs a first point, and with no points the old box stays.
void TGIS_Shape::RecomputeBox()
{
    if (!header_ || IsEmpty)
        return;
    const std::int32_t parts = GetNumParts();
    std::int32_t part = 0;
    while (part < parts && GetPartSize(part) == 0)
        ++part;
    if (part == parts)
        return;
    // Read in place: through GetPoint, the box of a clipped polygon of half
    // a million points cost as much as its clip.
    TGIS_RingBoxFinder finder(GetPoint(part, 0));
    for (; part < parts; ++part)
        ForEachPartPoint(part, [&finder](double x, double y) { finder.Add(TGIS_Point{x, y}); });
    const TGIS_RingBox box = finder.Box();
    SetHeaderDouble(0, box.XMin);
    SetHeaderDouble(8, box.YMin);
    SetHeaderDouble(16, box.XMax);
    SetHeaderDouble(24, box.YMax);
}

void TGIS_Shape::Unlock()
{
    if (LockLevel == 0)
        return;
    // Level 4 is not lifted here: the box is brought up to date and the lock goes on, until Lock
    // sets another level.
    if (LockLevel == 4) {
        if (ChangedWhileLocked)
            RecomputeBox();
        ChangedWhileLocked = false;
        return;
    }
    const std::uint8_t level = LockLevel;
    // The lock is lifted on every way out from here, including an exception. The change flag is
    // cleared last because UpdateRTree can set it again through MarkModified.
    const ScopeExit unlocked([this] {
        LockLevel = 0;
        ChangedWhileLocked = false;
    });
    if (ChangedWhileLocked && !IsMapped && !IsEmpty) {
        const TGIS_Extent old = GetExtent();
        // Level 2 makes RecomputeBox read stored coordinates. The level asked for is kept in
        // `level`, because GrowLayerExtent looks at LockLevel and would otherwise widen the layer
        // for a shape locked at 3. Layer and index are touched only if the box really changed.
        LockLevel = 2;
        RecomputeBox();
        const TGIS_Extent now = GetExtent();
        if (Layer && !GisIsSameExtent(old, now)) {
            if (level < 3) {
                LockLevel = 0;
                GrowLayerExtent(now);
            }
            UpdateRTree();
        }
    }
}

// Replaces this geometry point by point, with the source's points as GetPoint3D gives them. A null
// source changes nothing. The source must not be this shape, whose points Reset drops first.
void TGIS_Shape::CopyGeometryFrom(const TGIS_Shape* source)
{
    if (!source)
        return;
    Reset();
    for (std::int32_t part = 0; part < source->GetNumParts(); ++part) {
        AddPart();
        for (std::int32_t i = 0; i < source->GetPartSize(part); ++i)
            AddPoint3D(source->GetPoint3D(part, i));
    }
}

// The angle in radians from the positive Y axis, growing clockwise, in the range above -pi up to
// pi. (1, 0) gives pi/2, (1, -1) gives pi - pi/4 = 3pi/4, and (-1, -1) gives pi/4 - pi = -3pi/4. A
// zero vector gives pi/2.
double GisAzimuth(double dx, double dy)
{
    constexpr double pi = 3.14159265358979323846;
    double r;
    if (dy == 0)
        r = dx >= 0 ? pi / 2 : -pi / 2;
    else {
        const double a = std::atan(std::fabs(dx / dy));
        if (dx > 0 && dy > 0)
            r = a;
        else if (dx <= 0 && dy > 0)
            r = -a;
        else if (dx > 0)
            r = pi - a;
        else
            r = a - pi;
    }
    // Straight down, (0, -1), comes out of the branches as -pi and is turned into +pi here, so
    // each direction has a single value.
    while (r <= -pi)
        r += 2 * pi;
    while (r > pi)
        r -= 2 * pi;
    return r;
}

// Adds a point at a distance and direction from the last one. A relative azimuth is added to the
// direction of the last edge and so needs two points; an absolute one needs one. With too few
// points nothing is added and the result is false.
bool TGIS_Shape::AddPointAzimuth(bool absolute, double azimuth, double distance)
{
    const std::int32_t parts = GetNumParts();
    if (parts == 0)
        return false;
    const std::int32_t n = GetPartSize(parts - 1);
    double angle;
    if (absolute) {
        if (n < 1)
            return false;
        angle = azimuth;
    } else {
        if (n < 2)
            return false;
        const TGIS_Point a = GetPoint(parts - 1, n - 2);
        const TGIS_Point b = GetPoint(parts - 1, n - 1);
        angle = GisAzimuth(b.X - a.X, b.Y - a.Y) + azimuth;
    }
    const TGIS_Point last = GetPoint(parts - 1, n - 1);
    // Sine goes with X and cosine with Y because the angle is measured from the Y axis: from (10,
    // 10), angle pi/2 and distance 5 lead to (15, 10).
    AddPoint(GisPoint(last.X + distance * std::sin(angle), last.Y + distance * std::cos(angle)));
    return true;
}

// --- layer-facing operations

TGIS_Shape* TGIS_Shape::MakeEditable()
{
    if (IsEditable())
        return this;
    std::int32_t index = 0;
    if (Layer->FindMemoryShape(Uid, index)) {
        TGIS_Shape* found = Layer->MemoryShape(index);
        found->IsInMemory = true;
        return found;
    }
    std::unique_ptr<TGIS_Shape> copy = CreateCopy();
    copy->IsIndexed = true;
    copy->IsInMemory = true;
    // Remembers the box the shape is indexed under, so that UpdateRTree can remove that entry
    // after the first edit.
    copy->IndexedExtent = copy->GetExtent();
    return Layer->InsertMemoryShape(std::move(copy), index, this);
}

TGIS_Shape* TGIS_Shape::Duplicate()
{
    GisAssert(Layer != nullptr);
    // Owned until the layer takes it, so a refused field frees the copy.
    std::unique_ptr<TGIS_Shape> copy = CreateCopy();
    copy->Uid = Layer->GetNewUid();
    copy->IsNew = true;
    for (int i = 0; i < Layer->FieldsCount(); ++i) {
        const TGIS_FieldInfo* field = Layer->FieldInfo(i);
        // The values are copied one by one because a value not set on a shape is read from the
        // layer's record under its Uid, and the copy has a new Uid.
        copy->SetField(field->NewName, GetField(field->NewName));
    }
    copy->IsInMemory = true;
    TGIS_Shape* added = Layer->AppendMemoryShape(std::move(copy));
    added->AddToRTree();
    added->MarkModified();
    return added;
}

void TGIS_Shape::Delete()
{
    // The flag comes first: UpdateRTree removes the index entry and, seeing the flag, does not
    // insert a new one.
    IsDeleted = true;
    UpdateRTree();
    MarkModified();
}

// Copies values between layers by matching NewName. Computed fields on either side and fields the
// target layer lacks are passed over.
void TGIS_Shape::CopyFields(const TGIS_Shape* source)
{
    if (!source || !source->Layer || !Layer)
        return;
    for (int i = 0; i < source->Layer->FieldsCount(); ++i) {
        const TGIS_FieldInfo* f = source->Layer->FieldInfo(i);
        if (f->Computed)
            continue;
        const int target = Layer->FindField(f->NewName);
        if (target < 0)
            continue;
        TGIS_FieldInfo* t = Layer->FieldInfo(target);
        if (t->Computed)
            continue;
        const bool readOnly = t->ReadOnly;
        // SetField refuses read-only fields, so the flag is lifted for the copy. It belongs to the
        // layer's field and not to this shape, so it is put back even if the value is refused.
        t->ReadOnly = false;
        const ScopeExit writable([t, readOnly] { t->ReadOnly = readOnly; });
        // The stored value, not the one shown: a blank number shows as 0,
        // and the copy would write a 0 where the user left the field blank.
        SetField(f->NewName, source->GetFieldEx(f->NewName));
    }
}

void TGIS_Shape::MoveToPoint(const TGIS_Point& point, TGIS_LayerVector*, double)
{
    // Snapping to another layer needs the layer's locating, which comes with
    // the layer's drawing; the plain move does not.
    const TGIS_Point target = point;
    if (IsEmpty) {
        Lock(1);
        Reset();
        AddPart();
        AddPoint(target);
        Unlock();
        return;
    }
    const TGIS_Point c = GetCentroid();
    if (c.X == target.X && c.Y == target.Y)
        return;
    const TGIS_Point delta = GisPointSubtract(target, c);
    // The copy keeps the old points to read from, since Reset drops this shape's own. Each point
    // moves by the same difference: a centroid at (3, 4) and a target of (10, 10) give (7, 6). The
    // lock defers the box until all points are in.
    std::unique_ptr<TGIS_Shape> copy = CreateCopy();
    Reset();
    Lock(1);
    for (std::int32_t part = 0; part < copy->GetNumParts(); ++part) {
        AddPart();
        for (std::int32_t i = 0; i < copy->GetPartSize(part); ++i)
            AddPoint(GisPointAdd(copy->GetPoint(part, i), delta));
    }
    Unlock();
}

bool TGIS_Shape::IsIndexedNow() const { return Layer && Layer->IsRTreeUsed() && (IsMapped || IsIndexed); }

// Enters the shape in the layer's index and keeps the box used in IndexedExtent, since removing
// the entry later takes the same box.
void TGIS_Shape::AddToRTree()
{
    if (!Layer || !Layer->IsRTreeUsed())
        return;
    // A read-only index cannot take the change and would then give outdated answers, so the layer
    // stops using it.
    if (Layer->RTreeIsReadOnly()) {
        Layer->SetUseRTree(false);
        return;
    }
    IsIndexed = true;
    // A shape without geometry has no place to be found at: it stays out
    // of the index (no search can give it, as no extent is visible in it)
    // until it has points. A layer of a million records without geometry
    // spent a fifth of its building time inserting them all at the origin.
    if (IsEmpty) {
        IndexedExtent = GisEmptyExtent();
        return;
    }
    const TGIS_Extent e = GetExtent();
    Layer->RTreeInsert(e, Uid);
    MarkModified();
    IndexedExtent = e;
}

void TGIS_Shape::UpdateRTree()
{
    if (!IsIndexedNow())
        return;
    if (Layer->RTreeIsReadOnly()) {
        Layer->SetUseRTree(false);
        return;
    }
    // The old entry is removed by the box it was inserted with, not by the present one. An empty
    // IndexedExtent means the shape is not in the index. This comes before the test for deleted
    // shapes, which only need the removal.
    if (!GisIsEmptyExtent(IndexedExtent) && Layer->RTreeDelete(IndexedExtent, Uid))
        MarkModified();
    if (IsDeleted)
        return;
    TGIS_Extent e = GetExtent();
    if (IsEmpty || GisIsEmptyExtent(e)) {
        IndexedExtent = GisEmptyExtent();
        return;
    }
    Layer->RTreeInsert(e, Uid);
    IndexedExtent = e;
    MarkModified();
}

// --- measures and tests

double TGIS_Shape::GetLength() const
{
    double length = 0;
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        length += GetPartLength(part);
    return length;
}

// The length along the part's vertices as GetPoint gives them: (0, 0), (3, 4), (3, 10) make 5 + 6
// = 11. A ring's closing edge counts only if its closing point is stored. Fewer than two points,
// or a part out of range, give 0.
double TGIS_Shape::VertexPathLength(std::int32_t part) const
{
    if (part < 0 || part >= GetNumParts())
        return 0;
    const std::int32_t n = GetPartSize(part);
    double length = 0;
    if (n < 2)
        return 0;
    TGIS_Point a = GetPoint(part, 0);
    for (std::int32_t i = 1; i < n; ++i) {
        const TGIS_Point b = GetPoint(part, i);
        length += GisPointDistance(a, b);
        a = b;
    }
    return length;
}

// The smallest distance over all parts. A shape without parts gives 1.7e308, so a caller looking
// for the nearest shape passes over it.
double TGIS_Shape::Distance(const TGIS_Point& point, double tolerance) const
{
    double best = 1.7e308;
    TGIS_Point nearest;
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        best = std::min(best, DistanceToPart(point, part, tolerance, nearest));
    return best;
}

namespace {

// The smallest distance between two parts, each taken as its segments or,
// with fewer than two points, as its single point.
double PartToPartDistance(const TGIS_Shape& a, std::int32_t pa, const TGIS_Shape& b, std::int32_t pb)
{
    const std::int32_t na = a.GetPartSize(pa);
    const std::int32_t nb = b.GetPartSize(pb);
    // An empty part answers with a huge number so that the minimum over all part pairs ignores it.
    if (na == 0 || nb == 0)
        return 1e308;
    double best = 1e308;
    if (na < 2 && nb < 2)
        return GisPointDistance(a.GetPoint(pa, 0), b.GetPoint(pb, 0));
    if (na < 2 || nb < 2) {
        const TGIS_Shape& single = na < 2 ? a : b;
        const TGIS_Shape& line = na < 2 ? b : a;
        const std::int32_t sp = na < 2 ? pa : pb;
        const std::int32_t lp = na < 2 ? pb : pa;
        const TGIS_Point p = single.GetPoint(sp, 0);
        for (std::int32_t i = 1; i < line.GetPartSize(lp) && best > 0; ++i)
            best = std::min(best, GisPointToSegmentDistance(line.GetPoint(lp, i - 1), line.GetPoint(lp, i), p));
        return best;
    }
    for (std::int32_t i = 1; i < na && best > 0; ++i) {
        const TGIS_Point a0 = a.GetPoint(pa, i - 1), a1 = a.GetPoint(pa, i);
        for (std::int32_t j = 1; j < nb && best > 0; ++j) {
            const TGIS_Point b0 = b.GetPoint(pb, j - 1), b1 = b.GetPoint(pb, j);
            double d;
            // Segments that do not cross are nearest at an end of one of them, so four
            // end-to-segment distances are enough. Parallel segments are reported as not crossing
            // even when they overlap, and the same four cover them: (0, 0)-(4, 0) and (2, 0)-(6,
            // 0) get 0 from the end (2, 0).
            if (GisSegmentsIntersect(a0, a1, b0, b1))
                d = 0;
            else
                d = std::min({GisPointToSegmentDistance(b0, b1, a0), GisPointToSegmentDistance(b0, b1, a1),
                              GisPointToSegmentDistance(a0, a1, b0), GisPointToSegmentDistance(a0, a1, b1)});
            best = std::min(best, d);
        }
    }
    return best;
}

} // namespace

// Gives -1 if either shape is empty or missing, so callers must tell that from a real distance.
// The relation is tested first because the part distances measure outlines only: a polygon inside
// another would get the gap between the rings instead of 0.
double TGIS_Shape::DistanceToShape(const TGIS_Shape* shape) const
{
    if (IsEmpty || !shape || shape->IsEmpty)
        return -1;
    std::unique_ptr<TGIS_SpatialRelation> relation = GisCreateSpatialRelation();
    if (!relation->Relate(this, shape, "FF*FF"))
        return 0;
    double best = 1e308;
    for (std::int32_t i = 0; i < GetNumParts() && best > 0; ++i)
        for (std::int32_t j = 0; j < shape->GetNumParts() && best > 0; ++j)
            best = std::min(best, PartToPartDistance(*this, i, *shape, j));
    return std::max(best, 0.0);
}

// Mode 0 asks for the whole box inside the extent, mode 1 for the centroid, mode 2 for any
// overlap; other modes throw, though only once the boxes meet. Boxes that merely touch pass this
// first test: for an extent ending at X 10 and a shape starting there, mode 2 then answers false
// by its strict comparison.
bool TGIS_Shape::IsInsideExtent(const TGIS_Extent& extent, int mode) const
{
    if (IsEmpty)
        return false;
    const TGIS_Extent b = GetProjectedExtent();
    if (b.XMin > extent.XMax || b.YMin > extent.YMax || b.XMax < extent.XMin || b.YMax < extent.YMin)
        return false;
    switch (mode) {
    case 0: return b.XMin >= extent.XMin && b.XMax <= extent.XMax && b.YMin >= extent.YMin && b.YMax <= extent.YMax;
    case 1: return GisPointInExtent(GetCentroid(), extent);
    case 2: {
        if (!(b.XMin < extent.XMax && b.YMin < extent.YMax && b.XMax > extent.XMin && b.YMax > extent.YMin))
            return false;
        // A vertex inside settles it cheaply. Without one, an edge may still cross the extent or a
        // polygon may surround it, which needs the full relation.
        for (std::int32_t part = 0; part < GetNumParts(); ++part)
            for (std::int32_t i = 0; i < GetPartSize(part); ++i)
                if (GisPointInExtent(GetPoint(part, i), extent))
                    return true;
        if (ShapeType != gisShapeTypeArc && ShapeType != gisShapeTypePolygon)
            return false;
        return ExtentRelate(extent);
    }
    default: throw EAssertionFailed(GIS_RS_ERR_UNTESTED);
    }
}

// A shape without vertices gives true here and false in AnyVertexWithin. A distance equal to the
// tolerance counts as within in both.
bool TGIS_Shape::AllVerticesWithin(const TGIS_Point& point, double tolerance) const
{
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        for (std::int32_t i = 0; i < GetPartSize(part); ++i)
            if (GisPointDistance(point, GetPoint(part, i)) > tolerance)
                return false;
    return true;
}

bool TGIS_Shape::AnyVertexWithin(const TGIS_Point& point, double tolerance) const
{
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        for (std::int32_t i = 0; i < GetPartSize(part); ++i)
            if (GisPointDistance(point, GetPoint(part, i)) <= tolerance)
                return true;
    return false;
}

// Parts of a single point have no edge and are not found here.
bool TGIS_Shape::AnyEdgeWithin(const TGIS_Point& point, double tolerance) const
{
    for (std::int32_t part = 0; part < GetNumParts(); ++part)
        for (std::int32_t i = 1; i < GetPartSize(part); ++i)
            if (GisPointToSegmentDistance(GetPoint(part, i - 1), GetPoint(part, i), point) <= tolerance)
                return true;
    return false;
}

// --- helpers

bool GisPointInExtent(const TGIS_Point& p, const TGIS_Extent& e)
{
    return e.XMin <= p.X && p.X <= e.XMax && e.YMin <= p.Y && p.Y <= e.YMax;
}

// A negative part tests the whole polygon, otherwise just that ring, where a point in a hole's
// ring counts as inside.
bool GisPointInPolygon(const TGIS_Point& p, const TGIS_Shape* shape, std::int32_t part)
{
    if (!shape || shape->ShapeType != gisShapeTypePolygon || shape->IsEmpty)
        return false;
    const TGIS_Extent e = shape->GetProjectedExtent();
    if (e.XMax == e.XMin && e.YMax == e.YMin)
        return true;
    std::int32_t first = 0, last = shape->GetNumParts() - 1;
    if (part >= 0) {
        if (part > last)
            return false;
        first = last = part;
    }
    // The state runs on from ring to ring instead of starting anew, which is what makes holes
    // work: a point in the outer ring turns it to true, and a hole around the same point turns it
    // back to false.
    bool inside = false;
    for (std::int32_t r = first; r <= last; ++r) {
        const std::int32_t n = shape->GetPartSize(r);
        if (n == 0)
            continue;
        std::int32_t count = 0;
        const std::uint8_t* direct = shape->DirectPartPoints(r, count);
        if (direct)
            inside = GisCrossingsFlip(
                p, n, [direct](std::int32_t i) { return TGIS_Shape::StoredPointAt(direct, i); }, inside);
        else
            inside = GisCrossingsFlip(
                p, n, [&](std::int32_t i) { return shape->GetPoint(r, i); }, inside);
    }
    return inside;
}

bool GisSegmentsIntersection(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& d,
                             TGIS_Point& point)
{
    // The cross product of the two directions; 0 means parallel, which gives false even for
    // overlapping segments. Otherwise t and u are the positions along a-b and c-d, and ends that
    // just touch count. (0, 0)-(4, 4) with (0, 4)-(4, 0) gives -32, t = u = 0.5 and the point (2,
    // 2). `point` is left as it was when the result is false.
    const double den = (b.X - a.X) * (d.Y - c.Y) - (b.Y - a.Y) * (d.X - c.X);
    if (den == 0)
        return false;
    const double t = ((a.Y - c.Y) * (d.X - c.X) - (a.X - c.X) * (d.Y - c.Y)) / den;
    const double u = ((a.Y - c.Y) * (b.X - a.X) - (a.X - c.X) * (b.Y - a.Y)) / den;
    if (t < 0 || t > 1 || u < 0 || u > 1)
        return false;
    point = GisPoint(a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y));
    return true;
}

bool GisSegmentsIntersect(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& c, const TGIS_Point& d)
{
    TGIS_Point unused;
    return GisSegmentsIntersection(a, b, c, d, unused);
}

// --- attribute values

namespace {

// GetFieldEx and SetField switch on the position in this list, so the order is fixed, and
// VirtualField's loop has to follow its length.
const char* const kVirtualFields[] = {"GIS_UID", "GIS_SELECTED", "GIS_HIDDEN", "GIS_AREA", "GIS_LENGTH"};

int VirtualField(const std::string& name)
{
    for (int i = 0; i < 5; ++i)
        if (GisSameFieldName(name, kVirtualFields[i]))
            return i;
    return -1;
}

// One "%" directive of a label template applied to one value: flags,
// width, precision and a type letter. A directive that does not fit the
// value gives nothing, and the caller leaves its text unchanged; the format
// text never reaches printf.
bool FormatDirective(const std::string& format, const Variant& v, std::string& out)
{
    std::size_t i = 0;
    bool left = false;
    if (i < format.size() && format[i] == '-') {
        left = true;
        ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 1000)
        width = width * 10 + (format[i++] - '0');
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
        ++i;
        precision = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && precision < 100)
            precision = precision * 10 + (format[i++] - '0');
    }
    // Exactly one character, the type letter, must be left. This refuses an empty format, a format
    // without a letter and trailing text, and makes the read of format[i] below valid.
    if (i + 1 != format.size())
        return false;
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    const VariantType vt = v.Type();
    const bool integral = vt == VariantType::Integer || vt == VariantType::Int64;
    const bool floating = vt == VariantType::Double || vt == VariantType::Currency;
    std::string body;
    switch (type) {
    case 'd':
    case 'u': {
        if (!integral)
            return false;
        const std::int64_t n = v.AsInt64();
        body = std::to_string(n < 0 ? -n : n);
        if (precision > 0 && static_cast<int>(body.size()) < precision)
            body.insert(0, static_cast<std::size_t>(precision) - body.size(), '0');
        if (n < 0)
            body.insert(0, 1, '-');
        break;
    }
    case 'x': {
        if (!integral)
            return false;
        char buf[32];
        // A negative number shows as its 64-bit two's complement, so -1 becomes sixteen F digits.
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v.AsInt64()));
        body = buf;
        if (precision > 0 && static_cast<int>(body.size()) < precision)
            body.insert(0, static_cast<std::size_t>(precision) - body.size(), '0');
        break;
    }
    case 'f':
    case 'n':
    case 'm':
        if (!floating)
            return false;
        body = FormatFloatFixed(v.AsDouble(), precision < 0 ? 2 : precision);
        break;
    case 'g':
        if (!floating)
            return false;
        body = FormatFloatGeneral(v.AsDouble(), precision <= 0 ? 15 : precision);
        break;
    case 'e': {
        if (!floating)
            return false;
        char buf[64];
        // The precision counts all digits, hence one less after the point: 3 gives two decimals.
        // The limit of 30 keeps the longest result well within the buffer.
        std::snprintf(buf, sizeof buf, "%.*E", precision < 0 ? 14 : std::min(precision - 1, 30), v.AsDouble());
        body = buf;
        break;
    }
    case 's':
        if (vt != VariantType::String)
            return false;
        body = v.StringRef();
        if (precision >= 0 && static_cast<int>(body.size()) > precision)
            body.resize(static_cast<std::size_t>(precision));
        break;
    default: return false;
    }
    if (static_cast<int>(body.size()) < width)
        body.insert(left ? body.size() : 0, static_cast<std::size_t>(width) - body.size(), ' ');
    out = body;
    return true;
}

} // namespace

// Gives the value as stored, with blanks left blank. The layer's own fields come first, so one
// named like a virtual field hides it; then come the virtual fields, then the joined table. A name
// found nowhere and a join that fails both give an empty value, not an error.
Variant TGIS_Shape::GetFieldEx(const std::string& name) const
{
    if (!Layer)
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name, 0);
    const int i = Layer->FindField(name);
    if (i < 0) {
        switch (VirtualField(name)) {
        case 0: return Variant(static_cast<int>(Uid));
        case 1: return Variant(IsSelected);
        case 2: return Variant(IsHidden);
        case 3: return Variant(GetArea());
        case 4: return Variant(GetLength());
        default: break;
        }
        try {
            if (!name.empty() && Layer->JoinTable && LocateJoinedRow()) {
                std::string bare = name;
                // A "db." prefix only marks a joined field and is no part of its name: "db.NAME"
                // is looked up as NAME.
                if (AsciiStartsWithNoCase(bare, "db."))
                    bare = bare.substr(3);
                const int k = Layer->JoinTable->FieldIndex(bare);
                if (k >= 0)
                    return Layer->JoinTable->FieldValue(k);
            }
        } catch (const std::exception&) {
        }
        return Variant();
    }
    return GetFieldExAt(i);
}

Variant TGIS_Shape::GetFieldExAt(int index) const
{
    const auto at = static_cast<std::size_t>(index);
    // An Empty entry means the field was not set on this shape, so the layer's record answers. A
    // field set to blank holds Null instead, which is returned and hides the record's old value.
    if (FieldValues && at < FieldValues->size() && !(*FieldValues)[at].IsEmpty())
        return (*FieldValues)[at];
    return Layer->GetRecordFieldAt(Uid, index);
}

Variant TGIS_Shape::GetFieldAt(int index) const
{
    Variant v = GetFieldExAt(index);
    // Here a blank shows as the default of its field type; code that must tell a blank from a real
    // value uses GetFieldExAt.
    if (v.IsNull() || v.IsEmpty())
        GisDefaultFieldValue(Layer->FieldInfo(index)->FieldType, v);
    return v;
}

Variant TGIS_Shape::GetField(const std::string& name) const
{
    if (Layer) {
        if (const int i = Layer->FindField(name); i >= 0)
            return GetFieldAt(i);
    }
    // A virtual or joined field, or an unknown one: no default value.
    Variant v = GetFieldEx(name);
    return v.IsNull() || v.IsEmpty() ? Variant() : v;
}

void TGIS_Shape::SetField(const std::string& name, const Variant& value)
{
    if (!Layer)
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name, 0);
    const int i = Layer->FindField(name);
    if (i < 0) {
        const int virtualField = VirtualField(name);
        // Only the selected and hidden flags can be set by name. The other virtual fields come
        // from the shape itself and are refused as if they did not exist. Setting a flag does not
        // mark the shape as modified.
        if (virtualField == 1)
            IsSelected = value.AsBoolean();
        else if (virtualField == 2)
            IsHidden = value.AsBoolean();
        else
            throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, name, 0);
        return;
    }
    SetFieldAt(i, value, name);
}

void TGIS_Shape::SetFieldAt(int i, const Variant& value) { SetFieldAt(i, value, Layer->FieldInfo(i)->Name); }

// Converts the value to the field's type and keeps it on the shape. It is stored only after the
// conversion has succeeded, so a refused value leaves the old one in place.
void TGIS_Shape::SetFieldAt(int i, const Variant& value, const std::string& name)
{
    TGIS_FieldInfo* f = Layer->FieldInfo(i);
    if (f->ReadOnly || f->Computed)
        throw EGIS_Exception(GIS_RS_ERR_FIELDREADONLY, name, 0);
    Variant v = value;
    // Empty and empty text both become Null, because an Empty entry would make GetFieldExAt go
    // back to the layer's record and bring the old value up again.
    if (v.IsEmpty() || (v.IsString() && v.StringRef().empty()))
        v = Variant::Null();
    // Used only for error messages. A value that cannot be shown as text must not replace the
    // error being reported, so it gives an empty string.
    auto valueText = [&value] {
        try {
            return value.AsString();
        } catch (const std::exception&) {
            return std::string();
        }
    };
    Variant stored = Variant::Null();
    if (!v.IsNull()) {
        switch (f->FieldType) {
        case gisFieldTypeString:
            // Text longer than the field widens the field for the whole layer rather than being
            // cut; the length is counted in bytes.
            stored = v;
            if (v.IsString() && static_cast<int>(v.StringRef().size()) > f->NewWidth)
                f->NewWidth = static_cast<int>(v.StringRef().size());
            break;
        case gisFieldTypeNumber:
        case gisFieldTypeFloat: {
            // An integer goes into an integer field whole: through a double
            // a 64-bit value loses its last digits, and one at +-9.2e18
            // cannot be stored at all.
            if (f->FieldType == gisFieldTypeNumber && f->NewDecimal == 0) {
                std::int64_t n = 0;
                bool whole = v.IsOrdinal();
                if (whole) {
                    n = v.AsInt64();
                } else if (v.IsString()) {
                    const std::string_view text = TrimView(v.StringRef());
                    const char* end = text.data() + text.size();
                    // from_chars does not accept a leading plus sign, so it is stepped over. The
                    // text must be used up to its end: "+7" is taken as 7, while "12.5" stops at
                    // the point and goes on to the conversion through a double, where it is
                    // rounded.
                    const auto [at, error] = std::from_chars(text.data() + (!text.empty() && text[0] == '+'), end, n);
                    whole = !text.empty() && error == std::errc() && at == end;
                }
                if (whole) {
                    stored = n >= INT32_MIN && n <= INT32_MAX ? Variant(static_cast<int>(n))
                                                              : Variant(static_cast<long long>(n));
                    break;
                }
            }
            double d = 0;
            try {
                // NaN and the infinities as words: a database that keeps
                // them gives them so; a store that cannot keep them says so
                // when it writes.
                if (!v.IsString() || !GisTryNonFiniteWord(v.StringRef(), d))
                    d = v.IsString() ? GisStrToFloat(v.StringRef()) : v.AsDouble();
            } catch (const std::exception&) {
                throw EGIS_Exception(GIS_RS_ERR_WRONGFLOAT, valueText(), 0);
            }
            if (f->FieldType == gisFieldTypeFloat || f->NewDecimal != 0)
                stored = Variant(d);
            else {
                // Beyond this limit the conversion to a 64-bit integer could overflow, which has
                // no defined result. NaN and the infinities have no integer form either.
                if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                    throw EGIS_Exception(GIS_RS_ERR_WRONGFLOAT, valueText(), 0);
                // In the default rounding mode halves go to the even neighbour: 12.5 becomes 12
                // and 13.5 becomes 14. Results that fit 32 bits are kept as int, larger ones such
                // as 3000000000 as 64-bit.
                const double r = std::nearbyint(d);
                if (std::fabs(r) <= 2147483647.0)
                    stored = Variant(static_cast<int>(r));
                else
                    stored = Variant(static_cast<long long>(r));
            }
            break;
        }
        case gisFieldTypeBoolean:
            if (v.IsString()) {
                const std::string& s = v.StringRef();
                // Only the first letter counts, in either case, so "yes", "True" and "1" all set
                // the field.
                const char c = s.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
                if (c == 'T' || c == 'Y' || c == '1')
                    stored = Variant(true);
                else if (c == 'N' || c == 'F' || c == '0')
                    stored = Variant(false);
                else
                    throw EGIS_Exception(GIS_RS_ERR_WRONGBOOLEAN, valueText(), 0);
            } else {
                try {
                    stored = Variant(v.AsBoolean());
                } catch (const std::exception&) {
                    throw EGIS_Exception(GIS_RS_ERR_WRONGBOOLEAN, valueText(), 0);
                }
            }
            break;
        case gisFieldTypeDate: try { stored = v.IsString() ? v.ConvertTo(VariantType::Date) : v;
            } catch (const std::exception&) {
                throw EGIS_Exception(GIS_RS_ERR_WRONGDATE, valueText(), 0);
            }
            break;
        }
    }
    if (!FieldValues)
        FieldValues = std::make_unique<std::vector<Variant>>();
    // The list grows only as far as the field being set. The entries added in between are Empty
    // and so still read from the layer's record.
    if (static_cast<int>(FieldValues->size()) <= i)
        FieldValues->resize(static_cast<std::size_t>(i) + 1);
    (*FieldValues)[static_cast<std::size_t>(i)] = stored;
    MarkModified();
}

// Moves the joined table to the row whose foreign key equals this shape's primary key. It works as
// a merge: the table must be sorted upwards by that key, and the cursor stays where the last
// lookup left it, so shapes asked in key order need one pass. Any error switches the join off and
// gives false.
bool TGIS_Shape::LocateJoinedRow() const
{
    TGIS_LayerVector::JoinCursor& j = Layer->Join();
    if (j.LastUid == Uid)
        return true;
    j.LastUid = Uid;
    TGIS_JoinTable* table = Layer->JoinTable;
    if (!j.Active || !table) {
        j.LastUid = -1;
        if (!table)
            j.Active = false;
        return false;
    }
    try {
        // -2 means not looked up yet, so the names are resolved once per join. A field still not
        // found ends in the error below, caught at the end of this method.
        if (j.ForeignIndex == -2)
            j.ForeignIndex = table->FieldIndex(Layer->JoinForeign());
        if (j.PrimaryIndex == -2)
            j.PrimaryIndex = Layer->GetFieldIndex(Layer->JoinPrimary());
        if (j.ForeignIndex < 0 || j.PrimaryIndex < 0)
            throw EGIS_Exception(GIS_RS_ERR_ADOJOIN, Layer->JoinForeign(), 0);
        const Variant pk = Layer->GetFieldValue(const_cast<TGIS_Shape*>(this), j.PrimaryIndex);
        bool rewound = false;
        // A rewind runs at most once per lookup; the first one reports True.
        auto rewind = [&](bool conditional) {
            if (rewound)
                return false;
            rewound = true;
            j.Changed = true;
            // A conditional rewind is dropped if the table stands on a row whose key is not above
            // the one sought, since that row can still be reached going forward.
            if (conditional && !table->Eof()) {
                const Variant fk = table->FieldValue(j.ForeignIndex);
                if (!(fk > pk))
                    j.Changed = false;
            }
            if (j.Changed) {
                table->MoveFirst();
                j.Changed = false;
                j.LastPrimary = Variant();
                j.LastForeign = Variant();
            }
            return true;
        };
        if (j.Changed)
            rewind(true);
        bool examined = false;
        bool moved = false;
        Variant fk;
        while (!table->Eof()) {
            moved = false;
            fk = table->FieldValue(j.ForeignIndex);
            examined = true;
            const bool wentBack = !j.LastPrimary.IsEmpty() && j.LastPrimary > pk;
            // The key sought is lower than last time and the table is already past it. With keys
            // 1, 3, 5, standing on 5 and asked for 1, the table goes back to the first row and
            // finds it. `rewound` stops a second return, which could otherwise go on without end.
            if (wentBack && fk > pk) {
                if (rewind(false))
                    continue;
            }
            // The last lookup already stopped on a key above this one, so the key is not in the
            // table and no row needs to be read.
            if (!wentBack && !j.LastForeign.IsEmpty() && j.LastForeign > pk)
                break;
            if (fk >= pk)
                break;
            table->MoveNext();
            moved = true;
        }
        j.LastPrimary = pk;
        j.LastForeign = fk;
        if (!examined || moved || table->Eof() || fk != pk) {
            // A miss is not remembered, so the next call for the same shape searches again instead
            // of taking the present row for a match.
            j.LastUid = -1;
            return false;
        }
        return true;
    } catch (const std::exception&) {
        j.LastUid = -1;
        j.Active = false;
        return false;
    }
}

// Text starting with a colon is a template: "<name:format>" inserts a field, a backslash takes the
// next character literally, and other text is copied. ":No. <GIS_UID:5d>" for Uid 42 gives "No. "
// followed by "   42". Other text is returned as it is, and with no text the field's value is
// shown, blank if it has none.
std::string TGIS_Shape::GetLabelText(const std::string& value, const std::string& field) const
{
    const std::string& source = value.empty() ? field : value;
    if (source.empty() || source[0] != ':') {
        if (!value.empty())
            return value;
        if (field.empty())
            return {};
        const Variant v = GetField(field);
        try {
            return v.IsEmpty() || v.IsNull() ? std::string() : v.AsString();
        } catch (const std::exception&) {
            return {};
        }
    }
    enum { Copy, Escape, Name, Format } state = Copy;
    std::string text, name, format;
    for (std::size_t i = 1; i < source.size(); ++i) {
        const char c = source[i];
        switch (state) {
        case Copy:
            if (c == '\\')
                state = Escape;
            else if (c == '<')
                state = Name;
            else
                text += c;
            break;
        case Escape:
            // "\n" in a template becomes a carriage return. Any other escaped character stands for
            // itself, which is how a literal "<" or backslash gets into a label.
            text += c == 'n' ? '\r' : c;
            state = Copy;
            break;
        case Name:
            if (c == ':')
                state = Format;
            else if (c == '>') {
                // A reference without a format reads as one with an empty
                // format: the plain text of the value.
                FormatFieldValue(name, {}, text);
                name.clear();
                state = Copy;
            } else
                name += c;
            break;
        case Format:
            if (c == '>') {
                FormatFieldValue(name, format, text);
                name.clear();
                format.clear();
                // Spaces in a format are dropped, in date formats too. A reference that is never
                // closed adds nothing to the text.
                state = Copy;
            } else if (c != ' ')
                format += c;
            break;
        }
    }
    return text;
}

// Appends one value to the label. Booleans ignore the format, and dates take it as a date pattern.
// A value that cannot be read, or a directive that does not suit its type, adds nothing, so one
// bad reference does not cost the rest of the label.
void TGIS_Shape::FormatFieldValue(const std::string& name, const std::string& format, std::string& text) const
{
    try {
        const Variant v = GetField(name);
        if (format.empty()) {
            if (!v.IsEmpty() && !v.IsNull())
                text += v.AsString();
            return;
        }
        if (v.Type() == VariantType::Boolean) {
            text += v.AsString();
            return;
        }
        if (v.Type() == VariantType::Date) {
            text += FormatDateTime(format, v.AsDate());
            return;
        }
        std::string formatted;
        if (FormatDirective(format, v, formatted))
            text += formatted;
    } catch (const std::exception&) {
    }
}

// --------------------------------------------------------------------------- overlays

std::unique_ptr<TGIS_Shape> TGIS_Shape::Overlay(TGIS_Shape* shape, std::uint8_t operation, bool returnNew)
{
    TGIS_Topology topology;
    std::unique_ptr<TGIS_Shape> r = topology.Combine(this, shape, operation, false);
    if (returnNew)
        return r;
    if (r)
        CopyGeometryFrom(r.get());
    else
        Reset();
    return nullptr;
}

// The four public overlays differ only in the number handed to Combine: 0 to 3 in the order they
// stand here, which must agree with what Combine expects.
std::unique_ptr<TGIS_Shape> TGIS_Shape::Union(TGIS_Shape* shape, bool returnNew)
{
    return Overlay(shape, 0, returnNew);
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::Intersection(TGIS_Shape* shape, bool returnNew)
{
    return Overlay(shape, 1, returnNew);
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::Difference(TGIS_Shape* shape, bool returnNew)
{
    return Overlay(shape, 2, returnNew);
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::SymmetricDifference(TGIS_Shape* shape, bool returnNew)
{
    return Overlay(shape, 3, returnNew);
}

// A topology object is made for each call, so no state is carried from one test to the next.
bool TGIS_Shape::Relate(const TGIS_Shape* shape, const std::string& pattern) const
{
    TGIS_Topology topology;
    return topology.Relate(this, shape, pattern);
}

bool TGIS_Shape::Intersects(const TGIS_Shape* shape) const
{
    TGIS_Topology topology;
    return topology.Intersects(this, shape);
}
