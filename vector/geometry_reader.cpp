#include "vector/geometry_reader.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/params.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"
#include "vector/topology.h"

std::unique_ptr<TGIS_Shape> GisCreateShapeOfType(std::uint8_t type, const TGIS_ShapeCreateArgs& a)
{
    switch (type) {
    case gisShapeTypePoint:
        return std::make_unique<TGIS_ShapePoint>(a.Source, a.Buffer, a.Size, a.Mapped, a.Uid, a.Layer);
    case gisShapeTypeMultiPoint:
        return std::make_unique<TGIS_ShapeMultiPoint>(a.Source, a.Buffer, a.Size, a.Mapped, a.Uid, a.Layer);
    case gisShapeTypeArc: return std::make_unique<TGIS_ShapeArc>(a.Source, a.Buffer, a.Size, a.Mapped, a.Uid, a.Layer);
    case gisShapeTypePolygon:
        return std::make_unique<TGIS_ShapePolygon>(a.Source, a.Buffer, a.Size, a.Mapped, a.Uid, a.Layer);
    default: return nullptr;
    }
}

namespace {

// Keeps a shape at a lock level while a reader fills it; the level is taken
// back also when the reading fails.
class FillLock {
public:
    FillLock(TGIS_Shape& shape, std::uint8_t level) : shape_(shape) { shape_.Lock(level); }
    ~FillLock()
    {
        if (!released_)
            shape_.LockLevel = 0;
    }
    FillLock(const FillLock&) = delete;
    FillLock& operator=(const FillLock&) = delete;
    void Release()
    {
        released_ = true;
        shape_.Unlock();
    }

private:
    TGIS_Shape& shape_;
    bool released_ = false;
};

// A multi-polygon's rings come from several polygons and may overlap or
// touch; the shape is made topologically sound before anyone sees it.
void RepairWhenMultiPart(TGIS_Shape& shape)
{
    // Coordinates beyond the engine's arithmetic stay as read: refusing the
    // geometry would lose what the writer wrote.
    if (shape.GetNumParts() < 2 || !GisTopologyCoordinatesInRange(&shape))
        return;
    TGIS_Topology topology;
    topology.FixShape(&shape, false);
}

// ---------------------------------------------------------------- binary

// Reads bytes of a record within [begin, end) and refuses every read that
// would pass the end. `fail` raises the reader's own error.
class ByteCursor {
public:
    using Fail = void (*)(const char* what, int value);

    ByteCursor(const std::uint8_t* data, std::size_t size, Fail fail) : data_(data), end_(size), fail_(fail) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return end_ - pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }
    // The cursor now ends `size` bytes on; the old end is handed back.
    std::size_t Narrow(std::size_t size)
    {
        Need(size);
        const std::size_t old = end_;
        end_ = pos_ + size;
        return old;
    }
    void Widen(std::size_t end) { end_ = end; }

    void Need(std::size_t n)
    {
        if (n > Remaining())
            fail_("truncated record, type ", type_);
    }
    void Skip(std::size_t n)
    {
        Need(n);
        pos_ += n;
    }
    std::uint8_t Byte()
    {
        Need(1);
        return data_[pos_++];
    }
    std::uint32_t UInt32(bool little)
    {
        Need(4);
        const std::uint8_t* b = data_ + pos_;
        pos_ += 4;
        if (little)
            return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                   std::uint32_t(b[3]) << 24;
        return std::uint32_t(b[3]) | std::uint32_t(b[2]) << 8 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[0]) << 24;
    }
    double Double(bool little)
    {
        const double v = RawDouble(little);
        if (!std::isfinite(v))
            fail_("non-finite coordinate, type ", type_);
        return v;
    }
    // As read, NaN and infinities included.
    double RawDouble(bool little)
    {
        Need(8);
        std::uint8_t b[8];
        std::memcpy(b, data_ + pos_, 8);
        pos_ += 8;
        if (!little)
            for (int i = 0; i < 4; ++i)
                std::swap(b[i], b[7 - i]);
        double v;
        std::memcpy(&v, b, 8);
        return v;
    }
    // A count of items of `itemSize` bytes each that must all be there.
    std::uint32_t Count(bool little, std::size_t itemSize)
    {
        const std::uint32_t n = UInt32(little);
        if (itemSize > 0 && n > Remaining() / itemSize)
            fail_("count beyond the record, type ", type_);
        return n;
    }
    const std::uint8_t* Bytes(std::size_t n)
    {
        Need(n);
        const std::uint8_t* b = data_ + pos_;
        pos_ += n;
        return b;
    }
    // The type named in errors raised while it is read.
    int type_ = 0;

private:
    const std::uint8_t* data_;
    std::size_t end_;
    std::size_t pos_ = 0;
    Fail fail_;
};

// ---------------------------------------------------------------- WKB

[[noreturn]] void FailWkb(const char* what, int type) { throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDWKB, what, type); }

constexpr std::size_t kWkbPointBytes = 16;
constexpr std::size_t kWkbHeaderBytes = 5;

// Extended WKB (spatial databases): the type may carry a flag that an SRID
// follows it. The SRID is read past; the kernel keeps no reference system
// per shape.
constexpr std::uint32_t kEwkbSrid = 0x20000000u;

class WkbReader {
public:
    WkbReader(ByteCursor& cursor, TGIS_Shape& shape) : in_(cursor), shape_(shape) {}

    // One record; `expected` 0 takes any type the shape can hold.
    void Record(std::uint32_t expected)
    {
        const bool little = in_.Byte() == 1;
        std::uint32_t type = in_.UInt32(little);
        if (type & kEwkbSrid) {
            type &= ~kEwkbSrid;
            in_.UInt32(little);
        }
        in_.type_ = static_cast<int>(type);
        if (expected != 0 && type != expected)
            FailWkb("nested record of another type: ", static_cast<int>(type));
        switch (type) {
        case 1: Point(little); break;
        case 2: Points(little); break;
        case 3: {
            const std::uint32_t rings = in_.Count(little, 4);
            for (std::uint32_t r = 0; r < rings; ++r)
                Points(little);
            break;
        }
        case 4:
        case 5:
        case 6: {
            const std::uint32_t n = in_.Count(little, kWkbHeaderBytes);
            for (std::uint32_t i = 0; i < n; ++i)
                Record(type - 3);
            break;
        }
        default: FailWkb("", static_cast<int>(type));
        }
    }

private:
    // A point record adds a part only to an empty shape; NaN for both
    // coordinates is the empty point, which adds nothing.
    void Point(bool little)
    {
        const double x = in_.RawDouble(little);
        const double y = in_.RawDouble(little);
        if (std::isnan(x) && std::isnan(y))
            return;
        if (!std::isfinite(x) || !std::isfinite(y))
            FailWkb("non-finite coordinate, type ", in_.type_);
        if (shape_.IsEmpty)
            shape_.AddPart();
        shape_.AddPoint(GisPoint(x, y));
    }
    // A line or ring: a part of its own, none when it has no point.
    void Points(bool little)
    {
        const std::uint32_t n = in_.Count(little, kWkbPointBytes);
        if (n > 0)
            shape_.AddPart();
        for (std::uint32_t i = 0; i < n; ++i) {
            const double x = in_.Double(little);
            const double y = in_.Double(little);
            shape_.AddPoint(GisPoint(x, y));
        }
    }

    ByteCursor& in_;
    TGIS_Shape& shape_;
};

std::uint8_t WkbShapeType(std::uint32_t type)
{
    switch (type) {
    case 1: return gisShapeTypePoint;
    case 2:
    case 5: return gisShapeTypeArc;
    case 3:
    case 6: return gisShapeTypePolygon;
    case 4: return gisShapeTypeMultiPoint;
    default: return gisShapeTypeNone;
    }
}

// ---------------------------------------------------------------- GDO

[[noreturn]] void FailGdo(const char* what, int code) { throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDGDO, what, code); }

constexpr std::size_t kGdoIdBytes = 16;
constexpr std::size_t kGdoPointBytes = 24;
// Collections inside collections: deeper than any real geometry goes, and
// shallow enough that a hostile blob cannot exhaust the stack.
constexpr int kGdoMaxDepth = 64;

enum : std::uint16_t {
    kGdoPoint = 0xFFC0,
    kGdoLine = 0xFFC1,
    kGdoPolyline = 0xFFC2,
    kGdoPolygon = 0xFFC3,
    kGdoBoundary = 0xFFC5,
    kGdoCollection = 0xFFC6,
    kGdoRectangle = 0xFFC7,
    kGdoOrientedPoint = 0xFFC8,
    kGdoTextPoint = 0xFFC9,
    kGdoNone = 0xFFCA,
    kGdoCompositePolyline = 0xFFCB,
    kGdoCompositePolygon = 0xFFCC,
};

bool GdoCodeKnown(std::uint16_t code)
{
    return code >= kGdoPoint && code <= kGdoCompositePolygon && code != 0xFFC4 && code != kGdoNone;
}

// The label a text point carries becomes the shape's own label, when the
// layer labels its shapes by their own texts.
void ApplyTextPointLabel(TGIS_Shape& shape, double rotation, std::uint8_t alignment, const std::string& text)
{
    TGIS_LayerVector* layer = shape.Layer;
    if (!layer || layer->IgnoreShapeParams || !layer->GetParams()->GetLabel()->GetValue().empty())
        return;
    try {
        TGIS_ParamsLabel* label = shape.GetParams()->GetLabel();
        static constexpr struct {
            std::uint8_t Alignment;
            TGIS_LabelPosition Position;
        } positions[] = {
            {0, gisLabelPositionMiddleCenter}, {1, gisLabelPositionMiddleLeft}, {2, gisLabelPositionMiddleRight},
            {4, gisLabelPositionUpCenter},     {5, gisLabelPositionUpLeft},     {6, gisLabelPositionUpRight},
            {8, gisLabelPositionDownCenter},   {9, gisLabelPositionDownLeft},   {10, gisLabelPositionDownRight},
        };
        for (const auto& p : positions)
            if (p.Alignment == alignment)
                label->SetPosition(TGIS_LabelPositions{p.Position});
        label->SetWidth(-1000);
        label->SetValue(text);
        // The rotation has no setter; it goes into the shape's own section,
        // which the setters above made, never into the layer's.
        if (TGIS_ParamsSectionVector* own = shape.OwnParams())
            own->GetLabel()->Rotate = -(rotation * 3.14159265358979323846 / 180.0);
    } catch (const Exception&) {
        // A label the layer cannot take leaves the point as it is.
    }
}

class GdoReader {
public:
    GdoReader(ByteCursor& cursor, TGIS_Shape& shape) : in_(cursor), shape_(shape) {}

    // One geometry at the cursor, its identifier included.
    void Geometry(int depth)
    {
        if (depth > kGdoMaxDepth)
            FailGdo("collections nested too deep, type ", in_.type_);
        const std::uint16_t code = Identifier();
        switch (code) {
        case kGdoPoint:
        case kGdoOrientedPoint:
            StartPart(false);
            Point();
            break;
        case kGdoTextPoint: TextPoint(); break;
        case kGdoLine:
            StartPart(false);
            Point();
            Point();
            break;
        case kGdoPolyline:
            StartPart(false);
            Points();
            break;
        case kGdoPolygon:
            StartPart(true);
            Points();
            break;
        case kGdoBoundary:
            Element(depth);
            Element(depth);
            break;
        case kGdoCollection: {
            const std::uint32_t n = in_.Count(true, 4);
            PartPerElement scope(*this, n > 1);
            for (std::uint32_t i = 0; i < n; ++i)
                Element(depth);
            break;
        }
        case kGdoRectangle: Rectangle(); break;
        case kGdoCompositePolyline: {
            const std::uint32_t n = in_.Count(true, 4);
            PartPerElement scope(*this, true);
            for (std::uint32_t i = 0; i < n; ++i)
                Element(depth);
            break;
        }
        case kGdoCompositePolygon: {
            const std::uint32_t n = in_.Count(true, 4);
            shape_.AddPart();
            // The pieces of the ring continue the one part.
            PartPerElement scope(*this, false);
            for (std::uint32_t i = 0; i < n; ++i)
                Element(depth);
            break;
        }
        default: FailGdo("", code);
        }
    }

    static std::uint16_t PeekCode(ByteCursor& in)
    {
        const std::size_t at = in.Position();
        const std::uint16_t code = static_cast<std::uint16_t>(in.UInt32(true) & 0xFFFF);
        in.Seek(at);
        return code;
    }

private:
    // Turns part-per-element reading on or off for a collection's elements
    // and back to what it was after them.
    class PartPerElement {
    public:
        PartPerElement(GdoReader& reader, bool on) : reader_(reader), was_(reader.partPerElement_)
        {
            reader_.partPerElement_ = on;
        }
        ~PartPerElement() { reader_.partPerElement_ = was_; }
        PartPerElement(const PartPerElement&) = delete;
        PartPerElement& operator=(const PartPerElement&) = delete;

    private:
        GdoReader& reader_;
        bool was_;
    };

    std::uint16_t Identifier()
    {
        const std::uint16_t code = static_cast<std::uint16_t>(in_.UInt32(true) & 0xFFFF);
        in_.type_ = code;
        in_.Skip(kGdoIdBytes - 4);
        return code;
    }
    // An element: its byte count, then exactly that many bytes, whatever the
    // element's own reader takes of them.
    void Element(int depth)
    {
        const std::uint32_t size = in_.UInt32(true);
        const std::size_t start = in_.Position();
        const std::size_t outer = in_.Narrow(size);
        if (size >= 4) {
            const std::uint16_t code = PeekCode(in_);
            if (GdoCodeKnown(code))
                Geometry(depth + 1);
        }
        in_.Widen(outer);
        in_.Seek(start + size);
    }
    void StartPart(bool always)
    {
        if (always || shape_.IsEmpty || partPerElement_)
            shape_.AddPart();
    }
    TGIS_Point Point()
    {
        const double x = in_.Double(true);
        const double y = in_.Double(true);
        in_.Skip(8); // Z
        const TGIS_Point p = GisPoint(x, y);
        shape_.AddPoint(p);
        return p;
    }
    void Points()
    {
        const std::uint32_t n = in_.Count(true, kGdoPointBytes);
        for (std::uint32_t i = 0; i < n; ++i)
            Point();
    }
    void TextPoint()
    {
        StartPart(false);
        Point();
        const double rotation = in_.Double(true);
        in_.Skip(26);
        if (in_.Byte() != 1)
            return;
        const std::uint8_t alignment = in_.Byte();
        const std::uint32_t length = in_.Count(true, 1);
        const std::uint8_t* text = in_.Bytes(length);
        ApplyTextPointLabel(shape_, rotation, alignment, std::string(reinterpret_cast<const char*>(text), length));
    }
    void Rectangle()
    {
        const double x = in_.Double(true);
        const double y = in_.Double(true);
        in_.Skip(8);
        const double w = in_.Double(true);
        const double h = in_.Double(true);
        if (shape_.IsEmpty)
            shape_.AddPart();
        shape_.AddPoint(GisPoint(x, y));
        shape_.AddPoint(GisPoint(x + w, y));
        shape_.AddPoint(GisPoint(x + w, y + h));
        shape_.AddPoint(GisPoint(x, y + h));
    }

    ByteCursor& in_;
    TGIS_Shape& shape_;
    bool partPerElement_ = false;
};

std::uint8_t GdoShapeType(std::uint16_t code, const TGIS_LayerVector* layer)
{
    switch (code) {
    case kGdoPoint:
    case kGdoOrientedPoint:
    case kGdoTextPoint: return gisShapeTypePoint;
    case kGdoLine:
    case kGdoPolyline:
    case kGdoCompositePolyline: return gisShapeTypeArc;
    case kGdoPolygon:
    case kGdoBoundary:
    case kGdoRectangle:
    case kGdoCompositePolygon: return gisShapeTypePolygon;
    case kGdoCollection:
        switch (layer ? layer->GetDefaultShapeType() : std::uint8_t{gisShapeTypePolygon}) {
        case gisShapeTypePoint:
        case gisShapeTypeMultiPoint: return gisShapeTypeMultiPoint;
        case gisShapeTypeArc: return gisShapeTypeArc;
        default: return gisShapeTypePolygon;
        }
    default: return gisShapeTypeNone;
    }
}

// ---------------------------------------------------------------- WKT

// The text around a fault, so that a huge input is not echoed whole.
constexpr std::size_t kWktContextBefore = 30;
constexpr std::size_t kWktContext = 80;

[[noreturn]] void FailWkt(std::string_view met)
{
    throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDWKT, std::string(met.substr(0, kWktContext)), 0);
}

class WktReader {
public:
    // The text ends at a NUL, as it does for every other reader of it.
    explicit WktReader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    std::string Keyword()
    {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '(')
            ++pos_;
        std::string word(text_.substr(start, pos_ - start));
        for (char& c : word)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        SkipBlanks();
        return word;
    }
    // "EMPTY" at the cursor (read past when there).
    bool Empty()
    {
        SkipBlanks();
        static constexpr std::string_view word = "EMPTY";
        if (text_.size() - pos_ < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((text_[pos_ + i] & ~0x20) != word[i])
                return false;
        const std::size_t end = pos_ + word.size();
        if (end < text_.size() && text_[end] != ')' && text_[end] != ',' && !IsBlank(text_[end]))
            return false;
        pos_ = end;
        return true;
    }

    // depth 0: a point list; 1: a list of point lists; 2: one level deeper.
    // Any list may stand as EMPTY, which adds nothing. `pointsInParentheses`
    // (a multipoint) takes each point also in parentheses of its own.
    void List(TGIS_Shape& shape, int depth, bool pointsInParentheses)
    {
        if (Empty())
            return;
        if (depth == 0) {
            PointList(shape, pointsInParentheses);
            return;
        }
        Open();
        for (;;) {
            List(shape, depth - 1, pointsInParentheses);
            if (Separator())
                break;
        }
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipBlanks()
    {
        while (pos_ < text_.size() && IsBlank(text_[pos_]))
            ++pos_;
    }
    [[noreturn]] void Fail(std::size_t at) const
    {
        if (at >= text_.size())
            FailWkt("end of text");
        const std::size_t start = at > kWktContextBefore ? at - kWktContextBefore : 0;
        FailWkt(text_.substr(start, kWktContext));
    }
    void Open()
    {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '(')
            Fail(pos_);
        ++pos_;
    }
    // After an item: true at the list's closing parenthesis; any other single
    // character separates items.
    bool Separator()
    {
        SkipBlanks();
        if (pos_ >= text_.size())
            Fail(pos_);
        return text_[pos_++] == ')';
    }
    double Number()
    {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != ')' && text_[pos_] != ',')
            ++pos_;
        if (pos_ >= text_.size())
            Fail(pos_);
        const std::string_view number = text_.substr(start, pos_ - start);
        // No number at all is the text's fault, shown around the place.
        if (number.empty())
            Fail(start);
        // Else the conversion's own error, which names the number (cut
        // short when the text is huge); no NaN, infinity or number beyond a
        // double reads.
        double v = 0;
        if (!GisTryStrToFloat(number, v) || !std::isfinite(v))
            GisRaiseNotANumber(number.size() > kWktContext ? number.substr(0, kWktContext) : number);
        return v;
    }
    void PointList(TGIS_Shape& shape, bool pointsInParentheses)
    {
        Open();
        bool started = false;
        for (;;) {
            if (!Empty()) {
                const bool own = pointsInParentheses && Peek() == '(';
                if (own)
                    ++pos_;
                const double x = Number();
                const double y = Number();
                if (own) {
                    SkipBlanks();
                    if (pos_ >= text_.size() || text_[pos_] != ')')
                        Fail(pos_);
                    ++pos_;
                }
                if (!started)
                    shape.AddPart();
                started = true;
                shape.AddPoint(GisPoint(x, y));
            }
            if (Separator())
                break;
        }
    }
    char Peek()
    {
        SkipBlanks();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::unique_ptr<TGIS_Shape> GisShapeFromWKT(const std::string& text, const TGIS_ShapeCreateArgs& args)
{
    static constexpr struct {
        const char* Keyword;
        std::uint8_t Type;
        int Depth;
    } kinds[] = {
        {"POINT", gisShapeTypePoint, 0},          {"MULTIPOINT", gisShapeTypeMultiPoint, 0},
        {"LINESTRING", gisShapeTypeArc, 0},       {"LINEARRING", gisShapeTypeArc, 0},
        {"MULTILINESTRING", gisShapeTypeArc, 1},  {"POLYGON", gisShapeTypePolygon, 1},
        {"MULTIPOLYGON", gisShapeTypePolygon, 2},
    };
    WktReader reader(text);
    const std::string keyword = reader.Keyword();
    for (const auto& kind : kinds) {
        if (keyword != kind.Keyword)
            continue;
        std::unique_ptr<TGIS_Shape> shape = GisCreateShapeOfType(kind.Type, args);
        {
            FillLock lock(*shape, 3);
            reader.List(*shape, kind.Depth, kind.Type == gisShapeTypeMultiPoint);
            lock.Release();
        }
        if (kind.Depth == 2)
            RepairWhenMultiPart(*shape);
        return shape;
    }
    FailWkt(keyword);
}

std::unique_ptr<TGIS_Shape> GisShapeFromWKB(const std::vector<std::uint8_t>& bytes, const TGIS_ShapeCreateArgs& args)
{
    ByteCursor in(bytes.data(), bytes.size(), FailWkb);
    const bool little = in.Byte() == 1;
    const std::uint32_t type = in.UInt32(little) & ~kEwkbSrid;
    const std::uint8_t shapeType = WkbShapeType(type);
    if (shapeType == gisShapeTypeNone)
        FailWkb("", static_cast<int>(type));
    in.Seek(0);
    std::unique_ptr<TGIS_Shape> shape = GisCreateShapeOfType(shapeType, args);
    {
        FillLock lock(*shape, 3);
        WkbReader(in, *shape).Record(0);
        lock.Release();
    }
    if (type == 6)
        RepairWhenMultiPart(*shape);
    return shape;
}

std::unique_ptr<TGIS_Shape> GisShapeFromBlob(const std::vector<std::uint8_t>& bytes, const TGIS_ShapeCreateArgs& args)
{
    ByteCursor in(bytes.data(), bytes.size(), FailGdo);
    const std::uint16_t code = GdoReader::PeekCode(in);
    if (code == kGdoNone)
        return nullptr;
    const std::uint8_t shapeType = GdoShapeType(code, args.Layer);
    if (shapeType == gisShapeTypeNone)
        FailGdo("", code);
    std::unique_ptr<TGIS_Shape> shape = GisCreateShapeOfType(shapeType, args);
    {
        FillLock lock(*shape, 3);
        GdoReader(in, *shape).Geometry(0);
        lock.Release();
    }
    if (code == kGdoBoundary || code == kGdoCollection || code == kGdoRectangle || code == kGdoCompositePolygon)
        if (shapeType == gisShapeTypePolygon)
            RepairWhenMultiPart(*shape);
    if (shape->IsEmpty)
        return nullptr;
    return shape;
}

// ---------------------------------------------------------------- shape operations on the readers

namespace {

TGIS_ShapeCreateArgs DetachedArgs(const TGIS_Shape& shape)
{
    TGIS_ShapeCreateArgs args;
    args.Layer = shape.Layer;
    return args;
}

// Replaces the geometry of `target` with that of `read`; a shape of another
// kind leaves `target` empty. `read` is locked so that its stored values are
// copied; `lockTarget` keeps the target at the same level, so that the
// values are stored as read rather than as viewer coordinates.
void TakeGeometry(TGIS_Shape& target, std::unique_ptr<TGIS_Shape> read, bool lockTarget)
{
    std::optional<FillLock> targetLock;
    if (lockTarget)
        targetLock.emplace(target, 2);
    if (read)
        read->Lock(2);
    target.Reset();
    if (read && read->ShapeType == target.ShapeType)
        for (std::int32_t part = 0; part < read->GetNumParts(); ++part) {
            target.AddPart();
            for (std::int32_t i = 0; i < read->GetPartSize(part); ++i)
                target.AddPoint(read->GetPoint(part, i));
        }
    if (targetLock)
        targetLock->Release();
}

} // namespace

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromWKT(const std::string& text) const
{
    return GisShapeFromWKT(text, DetachedArgs(*this));
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromWKB(const std::vector<std::uint8_t>& bytes) const
{
    return GisShapeFromWKB(bytes, DetachedArgs(*this));
}

std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromBlob(const std::vector<std::uint8_t>& bytes) const
{
    return GisShapeFromBlob(bytes, DetachedArgs(*this));
}

void TGIS_Shape::ImportWKT(const std::string& text) { TakeGeometry(*this, CreateFromWKT(text), false); }

void TGIS_Shape::ImportWKB(const std::vector<std::uint8_t>& bytes) { TakeGeometry(*this, CreateFromWKB(bytes), true); }

void TGIS_Shape::ImportBlob(const std::vector<std::uint8_t>& bytes)
{
    TakeGeometry(*this, CreateFromBlob(bytes), true);
}

void TGIS_Shape::ExportPoints(std::vector<std::uint8_t>& bytes) const
{
    if (IsEmpty)
        return;
    const std::size_t header = GetHeaderSize();
    const std::size_t points = GetPointsSize();
    bytes.assign(header + points, 0);
    if (header)
        std::memcpy(bytes.data(), header_, header);
    if (points)
        std::memcpy(bytes.data() + header, points_, points);
}

void TGIS_Shape::ImportPoints(const std::vector<std::uint8_t>& bytes)
{
    // Bytes that do not fit the layout are refused before anything of this
    // shape is given up.
    TGIS_ShapeCreateArgs probe;
    probe.Buffer = bytes.data();
    probe.Size = bytes.size();
    probe.Mapped = true;
    GisCreateShapeOfType(ShapeType, probe);
    Initialize(nullptr, bytes.data(), bytes.size(), false, Uid, Layer);
}
