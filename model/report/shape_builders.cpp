// The shape builders of the shape style: points, rectangles, polygons and
// lines made in a kernel layer, a typed attribute write and the reduction of
// a shape to its largest part.
#include "model/report/layer_styles.h"

#include "model/report/layer_lock.h"

#include "platform/errors.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/shape_point.h"
#include "vector/topology.h"

#include <cmath>
#include <cstdint>

namespace {

// One mask bit per shape type: type 3 gives 1u << 3 = 8. Type numbers must stay below 32, the
// width of the mask.
constexpr uint32_t Bit(uint8_t type) { return 1u << type; }

// The bit is OR-ed in, so types the layer already takes are kept and a repeated call changes
// nothing.
void Przyjmuj(TGIS_LayerVector* layer, uint8_t type) { layer->SupportedShapeTypes |= Bit(type); }

// Common last step of the point, rectangle, polygon and line builders. The layer must not be null,
// and null comes back when CreateShape gives no shape. The shape comes from the layer and is not
// freed here.
TGIS_Shape* Utworz(TGIS_LayerVector* layer, uint8_t type, const std::vector<TGIS_Point>& points)
{
    TBlokadaWarstwy lock(layer);
    TGIS_Shape* shape = layer->CreateShape(type);
    if (!shape)
        return nullptr;
    shape->AddPart();
    // Points go into the part opened just above, in the order given. An empty list leaves one part
    // without points.
    for (const TGIS_Point& p : points)
        shape->AddPoint(p);
    return shape;
}

// Multipoint wins whenever the layer takes it. The point type is added only when the layer takes
// neither, so a multipoint-only layer keeps its mask and gets a multipoint.
uint8_t TypPunktu(TGIS_LayerVector* layer)
{
    if (!(layer->SupportedShapeTypes & (Bit(gisShapeTypePoint) | Bit(gisShapeTypeMultiPoint))))
        Przyjmuj(layer, gisShapeTypePoint);
    return layer->SupportedShapeTypes & Bit(gisShapeTypeMultiPoint) ? gisShapeTypeMultiPoint : gisShapeTypePoint;
}

} // namespace

TGIS_Shape* TKsztalty::UtworzPunkt(const TGIS_Point& punkt, TGIS_LayerVector* warstwa)
{
    return Utworz(warstwa, TypPunktu(warstwa), {punkt});
}

TGIS_Shape* TKsztalty::UtworzPunktXY(TGIS_LayerVector* warstwa, const Variant& x, const Variant& y)
{
    return Utworz(warstwa, TypPunktu(warstwa), {GisPoint(x.AsDouble(), y.AsDouble())});
}

// The corners may be any two opposite ones. For a = (0,0) and b = (4,2) the ring runs (0,0),
// (4,0), (4,2), (0,2) and back to (0,0) to close it.
TGIS_Shape* TKsztalty::UtworzProstokat(const TGIS_Point& a, const TGIS_Point& b, TGIS_LayerVector* warstwa)
{
    Przyjmuj(warstwa, gisShapeTypePolygon);
    return Utworz(warstwa, gisShapeTypePolygon,
                  {GisPoint(a.X, a.Y), GisPoint(b.X, a.Y), GisPoint(b.X, b.Y), GisPoint(a.X, b.Y), GisPoint(a.X, a.Y)});
}

// The circle is the buffer of a temporary one-point shape. That buffer is freed on return, so
// callers get what AddShape returns, not the buffer itself.
TGIS_Shape* TKsztalty::UtworzKolo(const TGIS_Point& srodek, TGIS_LayerVector* warstwa, double promien)
{
    Przyjmuj(warstwa, gisShapeTypePolygon);
    TBlokadaWarstwy lock(warstwa);
    TGIS_ShapePoint centre;
    centre.AddPart();
    centre.AddPoint(srodek);
    TGIS_Topology topology;
    // The sign of the radius is dropped, so -250 works as 250, and a radius of 0 becomes 1.0.
    const std::unique_ptr<TGIS_Shape> circle =
        topology.BufferShape(&centre, 9, promien == 0 ? 1.0 : std::fabs(promien), false);
    return warstwa->AddShape(circle.get());
}

// The radius is the distance between the points: centre (0,0) and point (3,4) give 5. Two equal
// points give 0, which UtworzKolo turns into 1.0.
TGIS_Shape* TKsztalty::UtworzKoloPrzezPunkt(const TGIS_Point& srodek, const TGIS_Point& punkt,
                                            TGIS_LayerVector* warstwa)
{
    return UtworzKolo(srodek, warstwa, std::hypot(punkt.X - srodek.X, punkt.Y - srodek.Y));
}

// The points go in unchanged: no closing point is added here, whereas UtworzProstokat repeats its
// first corner.
TGIS_Shape* TKsztalty::UtworzWielokat(const std::vector<TGIS_Point>& punkty, TGIS_LayerVector* warstwa)
{
    Przyjmuj(warstwa, gisShapeTypePolygon);
    return Utworz(warstwa, gisShapeTypePolygon, punkty);
}

TGIS_Shape* TKsztalty::UtworzLinie(const std::vector<TGIS_Point>& punkty, TGIS_LayerVector* warstwa)
{
    return Utworz(warstwa, gisShapeTypeArc, punkty);
}

// A null value leaves the field as it was; it does not clear it.
void TKsztalty::UstawWartoscAtrybutu(TGIS_Shape* ksztalt, TGIS_FieldType typ, const Variant& wartosc,
                                     const std::string& pole)
{
    if (!ksztalt || wartosc.IsNull())
        return;
    ksztalt->SetField(pole, WartoscAtrybutu(typ, wartosc));
}

Variant TKsztalty::WartoscAtrybutu(TGIS_FieldType typ, const Variant& wartosc)
{
    switch (typ) {
    case gisFieldTypeNumber: {
        // A number field holds up to 18 digits: values past 32 bits (sums
        // of populations, identifiers) are kept whole, the rest stay 32-bit.
        const int64_t n = wartosc.AsInt64();
        // 2147483647 still fits and stays 32-bit, while 2147483648 becomes a long long.
        return n >= INT32_MIN && n <= INT32_MAX ? Variant(int32_t(n)) : Variant(static_cast<long long>(n));
    }
    case gisFieldTypeFloat: return Variant(wartosc.AsDouble());
    case gisFieldTypeBoolean: return Variant(wartosc.AsBoolean());
    case gisFieldTypeDate: return Variant::FromDate(wartosc.AsDate());
    case gisFieldTypeString: {
        std::string text = VarToStr(wartosc);
        // An empty text is stored as a single blank.
        return Variant(text.empty() ? std::string(" ") : std::move(text));
    }
    }
    // A field type without a case above yields a null Variant.
    return Variant();
}

// Rebuilds the shape from the points of one part. With zawsze set, a shape of one part or none is
// rebuilt too.
void TKsztalty::ZostawNajwiekszaCzesc(TGIS_Shape* ksztalt, bool zawsze)
{
    if (!ksztalt || (ksztalt->GetNumParts() <= 1 && !zawsze))
        return;
    TGIS_Shape* shape = ksztalt->MakeEditable();
    if (!shape)
        return;
    int32_t chosen = 0;
    if (shape->GetNumParts() > 1) {
        // The first of equal parts wins: only a strictly greater area moves on.
        double best = -1;
        // Areas 3, 7, 7 choose part 1.
        for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
            const double area = shape->GetPartArea(part);
            if (area > best) {
                best = area;
                chosen = part;
            }
        }
    }
    // The points are copied out before Reset, because the shape is then refilled from them. A
    // shape without parts ends up with one empty part.
    std::vector<TGIS_Point> points;
    if (shape->GetNumParts() > 0)
        for (int32_t i = 0; i < shape->GetPartSize(chosen); ++i)
            points.push_back(shape->GetPoint(chosen, i));
    shape->Reset();
    shape->AddPart();
    for (const TGIS_Point& p : points)
        shape->AddPoint(p);
}

// The target layer comes from the style's owner; an owner of another kind, or one without a layer,
// gives null.
TGIS_Shape* TKsztalty::DodajPunkt(double x, double y)
{
    const auto* owner = dynamic_cast<const TWlascicielStylu*>(owner_);
    TGIS_LayerVector* layer = owner ? owner->WarstwaGISStylu() : nullptr;
    return layer ? UtworzPunktXY(layer, Variant(x), Variant(y)) : nullptr;
}
