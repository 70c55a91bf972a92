// The geometry readers (WKT, WKB, GDO blob), the blob writers and the record
// bytes, checked against shapely where it can judge and against hand-made
// blobs laid out byte by byte where no tool reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "kernel/gis_exception.h"
#include "kernel/params.h"
#include "support/test_support.h"
#include "tests/vector/hex_bytes.h"
#include "vector/geometry_reader.h"
#include "vector/geometry_writer.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape_arc.h"
#include "vector/shape_multipoint.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

namespace {

using hexbytes::Bytes;
using hexbytes::Hex;
using hexbytes::Unhex;

// The parts of a shape as "x y,x y;x y,..." in stored coordinates.
std::string Geometry(const TGIS_Shape& s)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so equal strings mean
    // equal coordinates. The default float format drops trailing zeros, so 10.0 still prints as
    // "10" and the expected strings stay short.
    out.precision(17);
    // A shape without parts gives an empty string, which the callers use as the expected text of
    // an empty geometry.
    for (std::int32_t part = 0; part < s.GetNumParts(); ++part) {
        if (part)
            out << ';';
        for (std::int32_t i = 0; i < s.GetPartSize(part); ++i) {
            const TGIS_Point p = s.GetStoredPoint(part, i);
            out << (i ? "," : "") << p.X << ' ' << p.Y;
        }
    }
    return out.str();
}

// The same parts and points, each coordinate to a relative 10^-15.
void ExpectNearlyEqual(const TGIS_Shape& a, const TGIS_Shape& b)
{
    // The counts are asserted before the points are read, so the loops below never index a part or
    // point that the other shape lacks. ASSERT_EQ leaves only this helper; the calling test runs
    // on.
    ASSERT_EQ(a.GetNumParts(), b.GetNumParts());
    for (std::int32_t part = 0; part < a.GetNumParts(); ++part) {
        ASSERT_EQ(a.GetPartSize(part), b.GetPartSize(part));
        for (std::int32_t i = 0; i < a.GetPartSize(part); ++i) {
            const TGIS_Point p = a.GetStoredPoint(part, i), q = b.GetStoredPoint(part, i);
            // The tolerance scales with the expected value, here the second shape's: for 100 it is
            // 1e-13, and for a coordinate of exactly 0 it is 0, so only 0 passes.
            EXPECT_NEAR(p.X, q.X, 1e-15 * std::fabs(q.X));
            EXPECT_NEAR(p.Y, q.Y, 1e-15 * std::fabs(q.Y));
        }
    }
}

// Builders of GDO blobs, written from the byte tables rather than through
// the writers under test.
struct Blob {
    Bytes b;
    // Low byte first whatever the host's byte order: 0xFFC2 is appended as C2 FF 00 00. Each
    // builder returns the blob itself so that calls can be chained in layout order.
    Blob& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The bytes are copied in host order, which gives the little-endian layout of u32 only on a
    // little-endian host.
    Blob& f64(double v)
    {
        std::uint8_t x[8];
        std::memcpy(x, &v, 8);
        b.insert(b.end(), x, x + 8);
        return *this;
    }
    // The type code sits in the low half of the first number of a 16-byte identifier; the other 14
    // bytes are the same for each type. 0xFFC6 begins C6 FF D2 0F.
    Blob& id(std::uint16_t code)
    {
        u32(0x0FD20000u | code).u32(0x11CF8CBC).u32(0x0008DEAB).u32(0x69B70136);
        return *this;
    }
    // A point takes 24 bytes: x, y and a third number that no expected geometry shows. The 7
    // differs from 0 so that a reader stepping 16 bytes instead of 24 would take it for a
    // coordinate and fail the comparison.
    Blob& pt(double x, double y) { return f64(x).f64(y).f64(7); }
    // The prefix counts the whole element, its 16-byte identifier included, but not the four bytes
    // of the prefix itself.
    Blob& element(const Blob& e)
    {
        u32(static_cast<std::uint32_t>(e.b.size()));
        b.insert(b.end(), e.b.begin(), e.b.end());
        return *this;
    }
    // Appends bytes without a length in front, for padding and for sizes that are wrong on
    // purpose.
    Blob& raw(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The result is 20 + 24n bytes: identifier, point count, points. Two points make 68.
Blob Polyline(std::initializer_list<TGIS_Point> pts)
{
    Blob e;
    e.id(0xFFC2).u32(static_cast<std::uint32_t>(pts.size()));
    for (const TGIS_Point& p : pts)
        e.pt(p.X, p.Y);
    return e;
}

// Laid out as a polyline but under the ring code. The points go in as given, so a caller that
// wants a closed ring repeats its first point.
Blob Ring(std::initializer_list<TGIS_Point> pts)
{
    Blob e;
    e.id(0xFFC3).u32(static_cast<std::uint32_t>(pts.size()));
    for (const TGIS_Point& p : pts)
        e.pt(p.X, p.Y);
    return e;
}

// Turns a throw into its message so that a test can search it. When nothing is thrown the result
// holds none of the expected error texts, so those searches fail. An exception not derived from
// std::exception passes through to the test framework.
template <class F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Each damaged input is refused with an error that holds the text given.
struct BadInput {
    const char* Name;
    Bytes Input;
    // A piece of the message, not all of it: the check searches for it, so a bare "0140" accepts
    // any wording with that code.
    const char* Error;
};
// The reader is a parameter so that the WKB and the blob tests share one loop. The trace names the
// case, and the loop goes on after a failure, so one run shows each case that is wrong.
template <class Reader>
void ExpectRefused(const std::vector<BadInput>& cases, Reader read)
{
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string error = ErrorOf([&] { read(c.Input); });
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }
}

} // namespace

// One table holds both accepted and refused texts. Accepted ones are compared by kind,
// coordinates, emptiness and lock level, refused ones by a piece of the error.
TEST(GeometryReader, WktCases)
{
    struct Case {
        std::string Text;
        std::uint8_t Type; // 0: an error
        const char* Geometry;
        const char* Error;
    } cases[] = {
        {"point(10 20)", gisShapeTypePoint, "10 20", ""},
        {"  POINT ( 10\t20 )\n", gisShapeTypePoint, "10 20", ""},
        {"MULTIPOINT(1 2, 3 4)", gisShapeTypeMultiPoint, "1 2,3 4", ""},
        // The OGC form with each point in parentheses, also mixed, and
        // empty members, which add nothing.
        {"MULTIPOINT ((10 40), (40 30))", gisShapeTypeMultiPoint, "10 40,40 30", ""},
        {"MULTIPOINT((10 40), 40 30, EMPTY)", gisShapeTypeMultiPoint, "10 40,40 30", ""},
        {"LINESTRING(0 0, 1 1, 2 0)", gisShapeTypeArc, "0 0,1 1,2 0", ""},
        {"LinearRing(0 0, 1 0, 1 1, 0 0)", gisShapeTypeArc, "0 0,1 0,1 1,0 0", ""},
        {"MULTILINESTRING((0 0, 1 1), (2 2, 3 3))", gisShapeTypeArc, "0 0,1 1;2 2,3 3", ""},
        {"MULTILINESTRING(EMPTY, (0 0, 1 1), empty)", gisShapeTypeArc, "0 0,1 1", ""},
        {"POLYGON((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 3 4, 2 2))", gisShapeTypePolygon,
         "0 0,0 10,10 10,10 0,0 0;2 2,4 2,3 4,2 2", ""},
        {"MULTIPOLYGON(EMPTY, ((0 0, 0 1, 1 1, 0 0)))", gisShapeTypePolygon, "0 0,0 1,1 1,0 0", ""},
        // Empty geometries are empty shapes of their kind.
        {"POINT EMPTY", gisShapeTypePoint, "", ""},
        {"multipoint empty", gisShapeTypeMultiPoint, "", ""},
        {"LINESTRING EMPTY", gisShapeTypeArc, "", ""},
        {"MULTILINESTRING EMPTY", gisShapeTypeArc, "", ""},
        {"POLYGON EMPTY", gisShapeTypePolygon, "", ""},
        {"MULTIPOLYGON EMPTY", gisShapeTypePolygon, "", ""},
        {"POINT(1.5 -2.25)", gisShapeTypePoint, "1.5 -2.25", ""},
        {"CIRCLE(1 2, 3)", 0, "", "0141 Unsupported WKT type \"CIRCLE\""},
        {"EMPTY", 0, "", "0141 Unsupported WKT type \"EMPTY\""},
        {"POINT EMPTYISH", 0, "", "0141 Unsupported WKT type \"POINT EMPTYISH\""},
        {"LINESTRING 0 0, 1 1", 0, "", "0141"},
        {"LINESTRING(0 0, 1 1", 0, "", "0141 Unsupported WKT type \"end of text\""},
        {"POLYGON((0 0, 1 1, 1 0, 0 0)", 0, "", "0141"},
        {"MULTIPOINT((1 2 , 3 4))", 0, "", "0141"},
        // Numbers that are no coordinates are named by the conversion's
        // error; a missing number is the text's fault, shown around it.
        {"POINT(nan 1)", 0, "", "'nan' is not a valid floating point value"},
        {"POINT(1 inf)", 0, "", "'inf' is not a valid floating point value"},
        {"POINT(1e309 1)", 0, "", "'1e309' is not a valid floating point value"},
        {"LINESTRING(0 0, 1.5.2 3)", 0, "", "'1.5.2' is not a valid floating point value"},
        {"POLYGON((0 0, 0 1, 1 O, 0 0))", 0, "", "'O' is not a valid floating point value"},
        {"POINT()", 0, "", "0141 Unsupported WKT type \"POINT()\""},
        // A NUL ends the text, inside a number too.
        {std::string("POINT(1\0 2)", 12), 0, "", "0141 Unsupported WKT type \"end of text\""},
        {std::string("POINT(1 2)\0garbage", 19), gisShapeTypePoint, "1 2", ""},
        {"", 0, "", "0141 Unsupported WKT type \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        if (c.Type == 0) {
            // The text is parsed again only when the check fails, because gtest evaluates the
            // streamed message only then.
            EXPECT_NE(ErrorOf([&] { GisShapeFromWKT(c.Text); }).find(c.Error), std::string::npos)
                << ErrorOf([&] { GisShapeFromWKT(c.Text); });
            continue;
        }
        std::unique_ptr<TGIS_Shape> s = GisShapeFromWKT(c.Text);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ShapeType, c.Type);
        EXPECT_EQ(Geometry(*s), c.Geometry);
        // Emptiness is derived from the expected geometry: "POINT EMPTY" expects "" and so an
        // empty shape, while any coordinates expect a filled one.
        EXPECT_EQ(s->IsEmpty, std::string(c.Geometry).empty());
        // Whatever locking happens while the shape is built must be undone before the caller gets
        // it.
        EXPECT_EQ(s->LockLevel, 0);
    }

    // A number of 100,000 digits, or a keyword as long, is refused in about
    // 80 characters.
    for (const std::string& huge : {"POINT(" + std::string(100000, '1') + " 2)", "POINT" + std::string(100000, 'X')}) {
        const std::string error = ErrorOf([&] { GisShapeFromWKT(huge); });
        // Either complaint will do: the text as a whole, or the conversion quoting the digits of
        // the long number.
        EXPECT_TRUE(error.rfind("0141 Unsupported WKT type \"", 0) == 0 || error.rfind("'111", 0) == 0)
            << error.substr(0, 100);
        // About 80 characters of input plus the fixed words of either message stay below 130; a
        // message that quoted its input whole would run past 100,000.
        EXPECT_LT(error.size(), 130u);
    }
}

// Valid records come first, then copies of one good record with single fields spoiled, so that
// each refusal can be traced to the field changed.
TEST(GeometryReader, WkbCasesAndDamagedRecords)
{
    // A big-endian point, written by hand.
    Bytes be = {0, 0, 0, 0, 1};
    // The header above says big-endian (0) and type 1, high byte first. The inner loop walks each
    // double from byte 7 down to 0, which turns a little-endian host's order around.
    for (double v : {10.0, 20.0}) {
        std::uint8_t x[8];
        std::memcpy(x, &v, 8);
        for (int i = 7; i >= 0; --i)
            be.push_back(x[i]);
    }
    std::unique_ptr<TGIS_Shape> p = GisShapeFromWKB(be);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ShapeType, gisShapeTypePoint);
    EXPECT_EQ(Geometry(*p), "10 20");

    // Two parts, of four and two points, export as a multi-line record: a 9-byte header (byte
    // order, type, count), then one full line record per part. The first nested record therefore
    // starts at byte 9, which the damaged copies below rely on.
    TGIS_ShapeArc line;
    line.AddPart();
    for (int i = 0; i < 4; ++i)
        line.AddPoint(GisPoint(i, i * i));
    line.AddPart();
    line.AddPoint(GisPoint(5, 5));
    line.AddPoint(GisPoint(6, 7));
    const Bytes good = line.ExportToWKB();
    EXPECT_EQ(Geometry(*GisShapeFromWKB(good)), Geometry(line));

    Bytes type7 = good;
    // Byte 1 is the low byte of the outer type, after the byte-order mark.
    type7[1] = 7;
    Bytes nestedPolygon = good; // the first nested line claims to be a polygon
    nestedPolygon[9 + 1] = 3;
    Bytes hugeCount = good;
    // In the nested record bytes 5 to 8 hold the point count, low byte first, so 4 becomes
    // 0x7F0000FF. The reader has to compare that with the bytes left before it reserves room for
    // the points.
    hugeCount[9 + 5] = 0xFF;
    hugeCount[9 + 8] = 0x7F;
    Bytes nan = good;
    // The first coordinate follows the nested 9-byte header. Eight bytes of 0xFF form a NaN, so
    // the structure stays valid and only the value can be refused.
    std::memset(nan.data() + 9 + 9, 0xFF, 8);
    // The cut record loses 3 bytes, leaving 29 of the 32 that its last two points need, so the
    // count check refuses it. A point has no count, so the one with 4 of its 16 coordinate bytes
    // is refused as a truncated record instead.
    ExpectRefused(
        {
            {"type 7", type7, "0140 Unsupported WKB type 7"},
            {"nested type", nestedPolygon, "0140 Unsupported WKB type nested record of another type: 3"},
            {"count beyond the bytes", hugeCount, "0140 Unsupported WKB type count beyond the record, type 2"},
            {"truncated", Bytes(good.begin(), good.end() - 3),
             "0140 Unsupported WKB type count beyond the record, type 2"},
            {"point cut inside a number", Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0},
             "0140 Unsupported WKB type truncated record, type 1"},
            {"empty", {}, "0140"},
            {"NaN", nan, "0140 Unsupported WKB type non-finite coordinate"},
        },
        [](const Bytes& b) { GisShapeFromWKB(b); });
}

// Hand-made blobs cover each kind of container, then damaged ones. A code without a reader gives
// no shape or is passed over inside a collection, while broken structure raises an error.
TEST(GeometryReader, GdoBlobsFromTheByteTables)
{
    TGIS_LayerVector arcs;
    arcs.DefaultShapeType = gisShapeTypeArc;
    // Supported kinds are a bit mask with one bit for each shape type number, hence the shift.
    arcs.SupportedShapeTypes = 1u << gisShapeTypeArc;
    TGIS_ShapeCreateArgs inArcLayer;
    inArcLayer.Layer = &arcs;

    const Blob square = Ring({{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}});
    Blob one;
    // A collection of a single ring still gives a polygon, here without any layer to say which
    // kind is wanted.
    one.id(0xFFC6).u32(1).element(square);
    Blob three;
    three.id(0xFFC6)
        .u32(3)
        .element(Polyline({{0, 0}, {1, 1}}))
        .element(Polyline({{2, 2}, {3, 3}, {4, 2}}))
        .element(Polyline({{5, 5}, {6, 6}}));
    Blob rectangle;
    // A corner, then width and height: from (1, 2) with 3 and 4 the far corner is (1 + 3, 2 + 4) =
    // (4, 6), and the ring is closed at (1, 2).
    rectangle.id(0xFFC7).pt(1, 2).f64(3).f64(4);
    // Pieces of one ring: a polyline and a line that closes it.
    Blob composite;
    // The pieces are joined end to end without dropping the shared point, so the expected ring
    // holds 5 5 twice.
    composite.id(0xFFCC)
        .u32(2)
        .element(Polyline({{0, 0}, {0, 5}, {5, 5}}))
        .element(Blob().id(0xFFC1).pt(5, 5).pt(0, 0));
    Blob compositeLine;
    compositeLine.id(0xFFCB).u32(2).element(Polyline({{0, 0}, {1, 0}})).element(Polyline({{1, 1}, {2, 2}}));
    // An element whose size counts bytes its reader does not take: the
    // reader goes on after the whole element.
    Blob padded = Polyline({{9, 9}, {8, 8}});
    // The polyline takes 68 bytes and the element's size will say 71. A reader that went on from
    // where the points end would take AA BB CC as the start of the next size.
    padded.raw({0xAA, 0xBB, 0xCC});
    Blob withPadding;
    withPadding.id(0xFFCB).u32(2).element(padded).element(Polyline({{1, 2}, {3, 4}}));
    // An element of a code without a reader is passed over.
    Blob unknownElement;
    // The unknown element is a bare identifier. Its size is enough to step over it, and the
    // polyline after it must still arrive.
    unknownElement.id(0xFFC6).u32(2).element(Blob().id(0xFFCA)).element(Polyline({{0, 0}, {1, 1}}));
    Blob emptyRing;
    emptyRing.id(0xFFC3).u32(0);
    Blob boundary;
    // The outer ring comes first as one element, then the holes together as a second element that
    // is itself a collection.
    boundary.id(0xFFC5).element(square).element(
        Blob().id(0xFFC6).u32(1).element(Ring({{1, 1}, {2, 1}, {1, 2}, {1, 1}})));

    const struct {
        const char* Name;
        Blob Input;
        const TGIS_ShapeCreateArgs* Args;
        std::uint8_t Type; // 0: nil
        const char* Geometry;
    } cases[] = {
        {"collection of one polygon", one, nullptr, gisShapeTypePolygon, "0 0,0 4,4 4,4 0,0 0"},
        {"three polylines in an arc layer", three, &inArcLayer, gisShapeTypeArc, "0 0,1 1;2 2,3 3,4 2;5 5,6 6"},
        {"rectangle", rectangle, nullptr, gisShapeTypePolygon, "1 2,4 2,4 6,1 6,1 2"},
        {"composite polygon", composite, nullptr, gisShapeTypePolygon, "0 0,0 5,5 5,5 5,0 0"},
        {"composite polyline", compositeLine, nullptr, gisShapeTypeArc, "0 0,1 0;1 1,2 2"},
        {"element with padding", withPadding, nullptr, gisShapeTypeArc, "9 9,8 8;1 2,3 4"},
        {"element without reader", unknownElement, &inArcLayer, gisShapeTypeArc, "0 0,1 1"},
        {"point", Blob().id(0xFFC0).pt(3, 4), nullptr, gisShapeTypePoint, "3 4"},
        {"line", Blob().id(0xFFC1).pt(3, 4).pt(5, 6), nullptr, gisShapeTypeArc, "3 4,5 6"},
        {"polygon with holes", boundary, nullptr, gisShapeTypePolygon, "0 0,0 4,4 4,4 0,0 0;1 1,2 1,1 2,1 1"},
        {"nothing", Blob().id(0xFFCA), nullptr, 0, ""},
        {"ring of no points", emptyRing, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A null Args stands for default arguments, so those cases are read without the arc layer.
        std::unique_ptr<TGIS_Shape> s = GisShapeFromBlob(c.Input.b, c.Args ? *c.Args : TGIS_ShapeCreateArgs{});
        // Unlike in the WKT table, 0 here means that the reader returns null without raising an
        // error.
        if (c.Type == 0) {
            EXPECT_FALSE(s);
            continue;
        }
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ShapeType, c.Type);
        EXPECT_EQ(Geometry(*s), c.Geometry);
    }

    // Damaged blobs name the code they met.
    Blob deep;
    // Each round wraps the blob so far in one more collection; the first wraps the square. The
    // sizes are right at each level, so the depth of 70 is the only thing left to refuse.
    for (int i = 0; i < 70; ++i) {
        Blob outer;
        outer.id(0xFFC6).u32(1).element(deep.b.empty() ? square : deep);
        deep = outer;
    }
    Blob oversized;
    // The size is written by hand because element() would write the true one: it claims 1000 bytes
    // where the ring has 140. The error names the container, 65478 being 0xFFC6, since the
    // container's own bytes run out.
    oversized.id(0xFFC6).u32(1).u32(1000).raw(square.b);
    Blob countBeyond;
    // The count claims 268,435,456 points where one follows. It has to be checked against the
    // remaining bytes before any memory is sized by it.
    countBeyond.id(0xFFC2).u32(0x10000000).pt(1, 1);
    // Codes appear in the messages in decimal: 0xFFB0 is 65456 and 0xFFC2 is 65474. The cut ring
    // has 115 bytes left for five points that need 120. The cut rectangle keeps its corner and 6
    // of the 8 bytes of its width.
    ExpectRefused(
        {
            {"unknown code", Blob().id(0xFFB0).b, "0142 Unsupported GDO type 65456"},
            {"nested too deep", deep.b, "0142 Unsupported GDO type collections nested too deep"},
            {"element larger than its container", oversized.b,
             "0142 Unsupported GDO type truncated record, type 65478"},
            {"count beyond the bytes", countBeyond.b, "0142 Unsupported GDO type count beyond the record, type 65474"},
            {"truncated ring", Bytes(square.b.begin(), square.b.end() - 5), "0142 Unsupported GDO type count beyond"},
            {"rectangle cut inside a number", Bytes(rectangle.b.begin(), rectangle.b.begin() + 16 + 30),
             "0142 Unsupported GDO type truncated record, type 65479"},
            {"shorter than an identifier", Bytes{0xC0, 0xFF}, "0142"},
        },
        [](const Bytes& b) { GisShapeFromBlob(b); });
}

// A text blob becomes a point whose label carries the text. The label belongs to the shape's own
// section, and is made only while the layer has no label value of its own.
TEST(GeometryReader, TextPointLabelGoesToTheShapeOwnSection)
{
    TGIS_LayerVector layer;
    layer.SupportedShapeTypes = 1u << gisShapeTypePoint;
    layer.DefaultShapeType = gisShapeTypePoint;
    const std::string text = "Kraków";
    Blob b;
    b.id(0xFFC9).pt(10, 20).f64(90);
    b.raw(Bytes(26, 0));
    // The length counts bytes, not letters: the six letters of the text take 7 bytes in UTF-8,
    // where the accented one takes two.
    b.raw({1, 9}).u32(static_cast<std::uint32_t>(text.size())).raw(Bytes(text.begin(), text.end()));
    TGIS_ShapeCreateArgs args;
    args.Layer = &layer;
    std::unique_ptr<TGIS_Shape> s = GisShapeFromBlob(b.b, args);
    ASSERT_TRUE(s);
    EXPECT_EQ(Geometry(*s), "10 20");
    // Asserted first because the label read next is reached through the own section.
    ASSERT_TRUE(s->HasOwnParams());
    const TGIS_ParamsLabel* own = s->OwnParams()->GetLabel();
    EXPECT_EQ(own->GetValue(), text);
    EXPECT_EQ(own->GetWidth(), -1000);
    EXPECT_TRUE(own->GetPosition().Contains(gisLabelPositionDownLeft));
    // The blob's 90 degrees arrive as radians with the sign turned: -pi/2.
    EXPECT_NEAR(own->Rotate, -3.14159265358979323846 / 2, 1e-12);
    // The layer's own label style is untouched.
    EXPECT_EQ(layer.GetParams()->GetLabel()->Rotate, 0);
    EXPECT_EQ(layer.GetParams()->GetLabel()->GetValue(), "");

    // A layer that labels by its own value keeps the shapes plain.
    layer.GetParams()->GetLabel()->SetValue("{NAME}");
    // The blob and arguments are the same as before, so the layer's label value alone makes the
    // difference.
    std::unique_ptr<TGIS_Shape> plain = GisShapeFromBlob(b.b, args);
    EXPECT_FALSE(plain->HasOwnParams());
}

// Each shape is exported, its size and leading identifier are checked against the layout, and the
// blob is read back. The shapes are chosen so that the writer has to pick a different container
// for each arrangement of parts.
TEST(GeometryReader, BlobWritersRoundTrip)
{
    TGIS_ShapePoint point;
    point.AddPart();
    point.AddPoint(GisPoint(1.5, -2));
    TGIS_ShapeMultiPoint multi;
    multi.AddPart();
    multi.AddPoint(GisPoint(1, 2));
    multi.AddPoint(GisPoint(3, 4));
    multi.AddPoint(GisPoint(5, 6));
    TGIS_ShapeArc line;
    line.AddPart();
    line.AddPoint(GisPoint(0, 0));
    line.AddPoint(GisPoint(1, 1));
    line.AddPoint(GisPoint(2, 0));
    TGIS_ShapeArc lines;
    lines.AddPart();
    lines.AddPoint(GisPoint(0, 0));
    lines.AddPoint(GisPoint(1, 1));
    lines.AddPart();
    lines.AddPoint(GisPoint(5, 5));
    lines.AddPoint(GisPoint(6, 6));
    lines.AddPoint(GisPoint(7, 5));
    // Outer rings run clockwise (negative signed area), holes the other way.
    auto ring = [](TGIS_ShapePolygon& p, double x0, double y0, double x1, double y1, bool outer) {
        // Only the four corners are added. The polygon holds the closing point as well, which is
        // why the sizes below count five points a ring.
        p.AddPart();
        // From (x0, y0) an outer ring goes up first and a hole goes right first. That order alone
        // sets the orientation, and the export tells a hole from a separate polygon by it and by
        // its place.
        if (outer) {
            p.AddPoint(GisPoint(x0, y0));
            p.AddPoint(GisPoint(x0, y1));
            p.AddPoint(GisPoint(x1, y1));
            p.AddPoint(GisPoint(x1, y0));
        } else {
            p.AddPoint(GisPoint(x0, y0));
            p.AddPoint(GisPoint(x1, y0));
            p.AddPoint(GisPoint(x1, y1));
            p.AddPoint(GisPoint(x0, y1));
        }
    };
    TGIS_ShapePolygon single;
    ring(single, 0, 0, 10, 10, true);
    TGIS_ShapePolygon holed;
    ring(holed, 0, 0, 10, 10, true);
    ring(holed, 2, 2, 4, 4, false);
    TGIS_ShapePolygon apart;
    ring(apart, 0, 0, 1, 1, true);
    ring(apart, 5, 5, 6, 6, true);
    TGIS_ShapePolygon two;
    // The order is an outer ring, its hole, a second outer ring and its two holes, so the writer
    // has to give each hole to the right polygon.
    ring(two, 0, 0, 10, 10, true);
    ring(two, 2, 2, 4, 4, false);
    ring(two, 20, 0, 30, 10, true);
    ring(two, 22, 2, 24, 4, false);
    ring(two, 26, 2, 28, 4, false);

    const struct {
        const char* Name;
        const TGIS_Shape* Shape;
        // The expected byte count, 0 where it is not checked. A point is 40 bytes and a nested one
        // 44 with its size, so three make 20 + 132 = 152. The ring with a hole has two rings of
        // 140 and comes to 328.
        std::size_t Size;
        std::uint16_t Code;
    } cases[] = {
        {"point", &point, 40, 0xFFC0},
        {"multipoint", &multi, 20 + 44 * 3, 0xFFC6},
        {"line", &line, 20 + 24 * 3, 0xFFC2},
        {"lines", &lines, 20 + (24 + 24 * 2) + (24 + 24 * 3), 0xFFCB},
        {"single ring", &single, 20 + 24 * 5, 0xFFC3},
        {"ring with hole", &holed, 16 + 4 + (20 + 24 * 5) + 4 + 16 + 4 + 4 + (20 + 24 * 5), 0xFFC5},
        {"rings apart", &apart, 20 + 2 * (4 + 20 + 24 * 5), 0xFFC6},
        {"two polygons with holes", &two, 0, 0xFFC6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = Geometry(*c.Shape);
        const Bytes blob = c.Shape->ExportToBlob();
        if (c.Size) {
            EXPECT_EQ(blob.size(), c.Size);
        }
        // Guards the reads of the 16 identifier bytes below.
        ASSERT_GE(blob.size(), 16u);
        EXPECT_EQ(blob[0] | blob[1] << 8, c.Code);
        EXPECT_EQ(Hex(Bytes(blob.begin() + 2, blob.begin() + 16)), "d20fbc8ccf11abde08003601b769");
        EXPECT_EQ(Geometry(*c.Shape), before) << "the export changed the shape";
        // The multipoint and the ring collections share the code 0xFFC6, so the reader is given a
        // layer that accepts just the kind under test.
        TGIS_LayerVector layer;
        layer.DefaultShapeType = c.Shape->ShapeType;
        layer.SupportedShapeTypes = 1u << c.Shape->ShapeType;
        TGIS_ShapeCreateArgs args;
        args.Layer = &layer;
        std::unique_ptr<TGIS_Shape> back = GisShapeFromBlob(blob, args);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->ShapeType, c.Shape->ShapeType);
        // Collections of rings come back as the same rings in the blob's
        // order: outer rings each followed by their holes.
        if (c.Shape == &two)
            EXPECT_EQ(Geometry(*back), "0 0,0 10,10 10,10 0,0 0;2 2,4 2,4 4,2 4,2 2;20 0,20 10,30 10,30 0,20 0;"
                                       "22 2,24 2,24 4,22 4,22 2;26 2,28 2,28 4,26 4,26 2");
        else
            EXPECT_EQ(Geometry(*back), before);
    }
}

// Covers the record bytes of a shape and the imports that replace a shape's content, with what
// each leaves behind on success, on a mismatch of kinds and on failure.
TEST(GeometryReader, RecordBytesAndImports)
{
    TGIS_ShapeArc arc;
    arc.AddPart();
    arc.AddPoint(GisPoint(0, 0));
    arc.AddPoint(GisPoint(3, 4));
    arc.AddPoint(GisPoint(6, 0));
    // The lone byte shows two things: an empty shape writes nothing over it, and a filled one
    // replaces it instead of appending.
    Bytes bytes = {42};
    TGIS_ShapeArc empty;
    empty.ExportPoints(bytes);
    EXPECT_EQ(bytes, Bytes{42}) << "an empty shape leaves the bytes";
    arc.ExportPoints(bytes);
    EXPECT_EQ(bytes.size(), 92u);

    TGIS_LayerVector layer;
    layer.SupportedShapeTypes = 1u << gisShapeTypeArc;
    layer.AddField("NAME", gisFieldTypeString, 10, 0);
    TGIS_Shape* other = layer.CreateShape(gisShapeTypeArc);
    other->AddPart();
    other->AddPoint(GisPoint(9, 9));
    other->AddPoint(GisPoint(8, 8));
    // The field and the own section are filled so that the import has something to clear; it
    // replaces more than the points.
    other->SetField("NAME", Variant("x"));
    other->GetParams()->GetLabel()->SetValue("own");
    ASSERT_TRUE(other->HasOwnParams());
    other->ImportPoints(bytes);
    EXPECT_EQ(Geometry(*other), Geometry(arc));
    EXPECT_FALSE(other->HasOwnParams());
    // A cleared field may read as null or as an empty string, and both are accepted.
    EXPECT_TRUE(other->GetField("NAME").IsNull() || other->GetField("NAME").AsString().empty());
    Bytes again;
    other->ExportPoints(again);
    // The second buffer began empty, so equality also proves that the 42 did not survive the first
    // export.
    EXPECT_EQ(again, bytes);

    // Bytes that do not fit the layout are refused and change nothing.
    const std::string before = Geometry(*other);
    // 60 of the 92 bytes break off within the layout, so the import has to find the mismatch
    // before it clears the shape.
    Bytes cut(bytes.begin(), bytes.begin() + 60);
    EXPECT_EQ(ErrorOf([&] { other->ImportPoints(cut); }).substr(0, 4), "0040");
    EXPECT_EQ(Geometry(*other), before);

    // Imports: another kind leaves the shape empty; a failed reading leaves
    // it as it was.
    TGIS_ShapePolygon polygon;
    polygon.AddPart();
    polygon.AddPoint(GisPoint(0, 0));
    polygon.AddPoint(GisPoint(0, 1));
    polygon.AddPoint(GisPoint(1, 1));
    const std::string square = Geometry(polygon);
    EXPECT_NE(ErrorOf([&] { polygon.ImportWKT("POLYGON((0 0, 1 1"); }).find("0141"), std::string::npos);
    EXPECT_EQ(Geometry(polygon), square);
    // The record ends inside its type number: a byte-order mark and two of the four type bytes.
    EXPECT_NE(ErrorOf([&] { polygon.ImportWKB({1, 3, 0}); }).find("0140"), std::string::npos);
    EXPECT_EQ(Geometry(polygon), square);
    // The text is valid, only of another kind, so no error is raised and the old ring is gone.
    polygon.ImportWKT("LINESTRING(0 0, 1 1)");
    EXPECT_TRUE(polygon.IsEmpty);
    polygon.ImportWKB(GisShapeFromWKT("POLYGON((5 5, 5 6, 6 6, 5 5))")->ExportToWKB());
    EXPECT_EQ(Geometry(polygon), "5 5,5 6,6 6,5 5");
    // The argument is a finished copy before the import starts, so a shape can be loaded from its
    // own blob although the import clears it.
    polygon.ImportBlob(polygon.ExportToBlob());
    EXPECT_EQ(Geometry(polygon), "5 5,5 6,6 6,5 5");
    EXPECT_EQ(polygon.LockLevel, 0);
    // Four points and not eight: an import replaces the ring that was there.
    polygon.ImportWKT("POLYGON((1 1, 1 2, 2 2, 1 1))");
    EXPECT_EQ(Geometry(polygon), "1 1,1 2,2 2,1 1");
}

// With Is3D off the 3D members work as their 2D counterparts: z and m are dropped going in and
// come back as 0. With Is3D on they raise an error.
TEST(GeometryReader, ThreeDimensionalMembers)
{
    TGIS_ShapePolygon p;
    p.AddPart();
    p.AddRingPoint3D({1, 2, 3, 4});
    p.AddRingPoint3D({5, 2, 3, 4});
    p.AddRingPoint3D({5, 6, 3, 4});
    // Three points were added; the closing fourth comes from the polygon.
    EXPECT_EQ(Geometry(p), "1 2,5 2,5 6,1 2");
    // Left unset on purpose: the call below has to fill all four, z and m included.
    double x, y, z, m;
    p.GetPointXY3D(0, 2, x, y, z, m);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(m, 0);
    double d = 0;
    TGIS_Point3D nearest;
    EXPECT_EQ(ErrorOf([&] { p.FindNearestVertex3D({0, 0, 0, 0}, d, 10, nearest); }), "Feature not implemented");
    TGIS_ShapePolygon none;
    // A polygon without points does not reach the error. The distance becomes the size of the
    // limit, so -3 gives 3, and the nearest point takes the query's X.
    none.FindNearestVertex3D({7, 8, 0, 0}, d, -3, nearest);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(nearest.X, 7);
    p.Is3D = true;
    EXPECT_EQ(ErrorOf([&] { p.AddRingPoint3D({0, 0, 0, 0}); }), "Feature not implemented");
    EXPECT_EQ(ErrorOf([&] { p.GetPointXY3D(0, 0, x, y, z, m); }), "Feature not implemented");
}

// A ring that passes through its own first vertex on the way keeps that
// vertex, from text and from shapely's binary alike: the figure of two
// triangles joined at the start has the area and even-odd region shapely
// gives it, as the same ring started elsewhere always had.
TEST(GeometryReader, RingThroughItsStartKeepsEveryVertex)
{
    const char* rings[] = {
        "0 0, 10 0, 10 10, 0 0, -10 0, -10 -10, 0 0",
        "10 0, 10 10, 0 0, -10 0, -10 -10, 0 0, 10 0",
        // Through the start twice.
        "0 0, 4 0, 4 4, 0 0, -4 0, -4 -4, 0 0, 0 8, -2 8, 0 0",
    };
    std::string cases;
    for (const char* ring : rings)
        cases += std::string("POLYGON((") + ring + "))\n";
    // For each ring the script prints shapely's binary, its area and the area of the even-odd
    // region, one line a ring in input order, so the loop below can pair lines with rings.
    const std::string out = testsupport::RunPythonOnCases(R"PY(
from even_odd import even_odd, read_rings
from shapely import wkb, wkt
for line in open(sys.argv[1]):
    text = line.rstrip('\n')
    g = wkt.loads(text)
    ring = ','.join(f'{x!r} {y!r}' for x, y in g.exterior.coords)
    print(wkb.dumps(g, hex=True).lower(), repr(g.area), repr(even_odd(read_rings(ring)).area), sep='|')
)PY",
                                                          cases);
    std::istringstream lines(out);
    for (const char* ring : rings) {
        std::string row;
        ASSERT_TRUE(std::getline(lines, row));
        SCOPED_TRACE(ring);
        std::vector<std::string> f;
        std::istringstream cells(row);
        for (std::string cell; std::getline(cells, cell, '|');)
            f.push_back(cell);
        ASSERT_EQ(f.size(), 3u) << row;
        std::unique_ptr<TGIS_Shape> fromText = GisShapeFromWKT(std::string("POLYGON((") + ring + "))");
        std::unique_ptr<TGIS_Shape> fromBinary = GisShapeFromWKB(Unhex(f[0]));
        for (const TGIS_Shape* s : {fromText.get(), fromBinary.get()}) {
            ASSERT_TRUE(s);
            EXPECT_EQ(s->GetPartSize(0), fromBinary->GetPartSize(0));
            // The plain area and the even-odd area agree for these rings because their triangles
            // touch only at the start and turn the same way. Losing the middle vertex would change
            // the figure and its area.
            EXPECT_DOUBLE_EQ(s->GetArea(), std::stod(f[1]));
            EXPECT_DOUBLE_EQ(s->GetArea(), std::stod(f[2]));
        }
        EXPECT_EQ(Geometry(*fromText), Geometry(*fromBinary));
        // Imported into a polygon (point by point through AddPoint) too.
        TGIS_ShapePolygon imported;
        imported.ImportWKT(std::string("POLYGON((") + ring + "))");
        EXPECT_EQ(Geometry(imported), Geometry(*fromText));
    }
    EXPECT_EQ(Geometry(*GisShapeFromWKT(std::string("POLYGON((") + rings[0] + "))")),
              "0 0,10 0,10 10,0 0,-10 0,-10 -10,0 0");
    // A ring left open after passing its start is closed once at its end.
    EXPECT_EQ(Geometry(*GisShapeFromWKT("POLYGON((0 0, 10 0, 10 10, 0 0, -10 0, -10 -10))")),
              "0 0,10 0,10 10,0 0,-10 0,-10 -10,0 0");
    // Two triangles with legs of 10, 50 each.
    EXPECT_DOUBLE_EQ(GisShapeFromWKT(std::string("POLYGON((") + rings[0] + "))")->GetArea(), 100);

    // Adding the first point again still closes a ring without a second
    // closing point; a copy clipped to a window around it keeps the vertex.
    TGIS_ShapePolygon square;
    square.AddPart();
    for (const TGIS_Point& p : {GisPoint(0, 0), GisPoint(0, 1), GisPoint(1, 1), GisPoint(1, 0), GisPoint(0, 0)})
        square.AddPoint(p);
    EXPECT_EQ(Geometry(square), "0 0,0 1,1 1,1 0,0 0");
    std::unique_ptr<TGIS_Shape> figure = GisShapeFromWKT(std::string("POLYGON((") + rings[0] + "))");
    // The window reaches 100 on each side and the figure only 10, so nothing is cut and any change
    // would come from the copying.
    std::unique_ptr<TGIS_Shape> clipped = figure->ClipToExtent(GisExtent(-100, -100, 100, 100));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(Geometry(*clipped), Geometry(*figure));
}

// Our WKB equals shapely's, byte for byte; shapely's WKB in either byte
// order and its WKT read back to the same geometry; our WKT parsed by
// shapely is the geometry exactly.
TEST(GeometryReader, AgreesWithShapely)
{
    // The fixed seed repeats the same shapes on each run, so a failure can be reproduced with the
    // same build.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1000, 1000);
    std::vector<std::unique_ptr<TGIS_Shape>> shapes;
    for (int k = 0; k < 40; ++k) {
        const int kind = k % 4;
        std::unique_ptr<TGIS_Shape> s;
        if (kind == 0)
            s = std::make_unique<TGIS_ShapePoint>();
        else if (kind == 1)
            s = std::make_unique<TGIS_ShapeMultiPoint>();
        else if (kind == 2)
            s = std::make_unique<TGIS_ShapeArc>();
        else
            s = std::make_unique<TGIS_ShapePolygon>();
        // Lines get one to three parts. Polygons come at odd k, so 1 + k % 2 gives each of them
        // two rings.
        const int parts = kind == 2 ? 1 + k % 3 : kind == 3 ? 1 + k % 2 : 1;
        // A polygon's second ring is a hole (counter-clockwise, inside) or
        // an island (clockwise, apart): a POLYGON or a MULTIPOLYGON.
        const bool hole = k % 8 == 3;
        // The radius is at least 1, so no ring collapses to a point.
        double cx = unit(rng), cy = unit(rng), r = 1 + std::fabs(unit(rng));
        for (int part = 0; part < parts; ++part) {
            s->AddPart();
            if (part > 0) {
                // An island moves three radii to the right and shrinks to a third: the gap is 3r -
                // r - r/3, well above 0. A hole stays centred, and its r/3 fits inside even a
                // triangle, whose inner circle has radius r/2.
                cx += hole ? 0 : 3 * r;
                r /= 3;
            }
            // Three to eight points, so a ring has at least the three corners it needs.
            const int n = kind == 0 ? 1 : 3 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i) {
                // The sign of the angle sets the orientation: negative runs clockwise for outer
                // rings, positive counter-clockwise for a hole.
                const double a = (kind == 3 && part > 0 && hole ? 1 : -1) * 6.283185307179586 * i / n;
                // Dividing by 7 and 3 gives coordinates with long fractions, which test whether
                // the text keeps all digits.
                s->AddPoint(kind == 3 ? GisPoint(cx + r * std::cos(a), cy + r * std::sin(a))
                                      : GisPoint(unit(rng) / 7, unit(rng) / 3));
            }
        }
        shapes.push_back(std::move(s));
    }
    std::ostringstream cases;
    for (const auto& s : shapes)
        cases << Hex(s->ExportToWKB()) << '|' << s->ExportToWKT() << '\n';
    // Four columns come back for each shape: shapely's little-endian and big-endian WKB, its WKT,
    // and 1 when our text equals our binary with a tolerance of 0.
    const std::string out = testsupport::RunPythonOnCases(R"PY(
from shapely import wkb, wkt
from shapely.geometry import MultiPoint
for line in open(sys.argv[1]):
    h, t = line.rstrip('\n').split('|')
    g = wkb.loads(bytes.fromhex(h))
    # our MULTIPOINT text is the flat form, which shapely also reads
    ours_text = wkt.loads(t)
    ok_text = ours_text.equals_exact(g, 0)
    print(wkb.dumps(g, hex=True, big_endian=False).lower(), wkb.dumps(g, hex=True, big_endian=True).lower(),
          wkt.dumps(g, rounding_precision=-1), int(ok_text), sep='|')
)PY",
                                                          cases.str());
    std::istringstream lines(out);
    std::string row;
    std::size_t i = 0;
    while (std::getline(lines, row)) {
        // Stops on a surplus line before the index passes the end; the check after the loop
        // catches missing lines.
        ASSERT_LT(i, shapes.size());
        const TGIS_Shape& s = *shapes[i++];
        std::vector<std::string> f;
        std::istringstream cells(row);
        for (std::string cell; std::getline(cells, cell, '|');)
            f.push_back(cell);
        ASSERT_EQ(f.size(), 4u) << row;
        SCOPED_TRACE(s.ExportToWKT());
        EXPECT_EQ(Hex(s.ExportToWKB()), f[0]);
        EXPECT_EQ(Geometry(*GisShapeFromWKB(Unhex(f[0]))), Geometry(s));
        EXPECT_EQ(Geometry(*GisShapeFromWKB(Unhex(f[1]))), Geometry(s));
        // shapely writes each point of a multipoint in parentheses, and
        // numbers to 16 digits, not always the 17 that a double needs.
        ExpectNearlyEqual(*GisShapeFromWKT(f[2]), s);
        EXPECT_EQ(f[3], "1");
    }
    EXPECT_EQ(i, shapes.size());
}

// Random, cut and mutated inputs: the readers either build a shape or raise
// an error, never read outside their input (the sanitizer watches) and never
// allocate by a count they have not checked.
TEST(GeometryReader, DamagedInputsNeverCrash)
{
    // A fixed seed keeps the damage the same from run to run, so a crash can be repeated.
    std::mt19937 rng(5);
    TGIS_ShapePolygon holed;
    holed.AddPart();
    for (const TGIS_Point& p : {GisPoint(0, 0), GisPoint(0, 9), GisPoint(9, 9), GisPoint(9, 0)})
        holed.AddPoint(p);
    holed.AddPart();
    for (const TGIS_Point& p : {GisPoint(2, 2), GisPoint(3, 2), GisPoint(3, 3)})
        holed.AddPoint(p);
    TGIS_ShapeMultiPoint multi;
    multi.AddPart();
    multi.AddPoint(GisPoint(1, 1));
    multi.AddPoint(GisPoint(2, 2));
    const std::vector<Bytes> seeds = {holed.ExportToWKB(), holed.ExportToBlob(), multi.ExportToWKB(),
                                      multi.ExportToBlob()};
    const std::string texts[] = {holed.ExportToWKT(), "MULTIPOLYGON(((0 0, 0 1, 1 1, 0 0)), ((5 5, 5 6, 6 6, 5 5)))",
                                 "MULTILINESTRING((0 0, 1 1), (2 2, 3 3))"};
    int built = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        // Four seeds and three kinds of damage share no factor, so the 3000 rounds meet each of
        // the 12 pairs 250 times.
        Bytes b = seeds[static_cast<std::size_t>(round) % seeds.size()];
        // 0 cuts the record short, possibly to nothing; 1 overwrites one to four bytes, which
        // leaves most of the structure believable; 2 keeps only the length and fills it with
        // noise.
        const int mode = round % 3;
        if (mode == 0 && !b.empty())
            b.resize(rng() % b.size());
        else if (mode == 1)
            for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
                b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        else
            for (std::uint8_t& c : b)
                c = static_cast<std::uint8_t>(rng());
        // Texts are damaged by edits drawn from the characters WKT is made of, so that many reach
        // the number and parenthesis handling instead of failing at the keyword.
        std::string t = texts[static_cast<std::size_t>(round) % 3];
        for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
            const std::size_t at = rng() % t.size();
            if (rng() % 2)
                t.erase(at, 1 + rng() % 5);
            else
                t[at] = "()(), 0123456789.eE-+xX"[rng() % 23];
            // Without this the next round would take a remainder by a length of 0.
            if (t.empty())
                break;
        }
        for (int reader = 0; reader < 3; ++reader) {
            // The try block is inside the loop, so an input that one reader refuses still goes to
            // the other two.
            try {
                std::unique_ptr<TGIS_Shape> s = reader == 0   ? GisShapeFromWKB(b)
                                                : reader == 1 ? GisShapeFromBlob(b)
                                                              : GisShapeFromWKT(t);
                // Counts any return without an error, a null result included.
                ++built;
                if (s) {
                    // A shape of more than 1,048,576 points could only come from a damaged count
                    // that was believed, as the inputs are far smaller.
                    EXPECT_LE(s->GetNumPoints(), 1 << 20);
                }
            } catch (const Exception&) {
                // Only the library's own exception counts as a refusal. A std::bad_alloc from an
                // unchecked count would leave the loop and fail the test.
                ++refused;
            }
        }
    }
    // Both outcomes must occur, or the loop would have tested only one path of the readers.
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, 0);
}

// Shapefiles written by pyshp, converted by GDAL to SQLite with WKB
// geometry: our WKB of the same records equals GDAL's bytes, a polygon with
// two outer rings included (a MultiPolygon of an island with its hole and
// a second island).
TEST(GeometryReader, WkbEqualsGdalBytes)
{
    testsupport::TempDir dir;
    // One file for each shape kind. The polygon records grow from a ring, to a ring with a hole,
    // to the same with a second island, which turns the last into a MultiPolygon.
    testsupport::WriteFile(dir.file("make.py"), R"PY(
import sys, shapefile
d = sys.argv[1]
w = shapefile.Writer(d + '/pt', shapeType=shapefile.POINT); w.field('ID', 'N')
for i, p in enumerate([(1.5, -2.25), (3e5, 4e-3), (-7.125, 8)]): w.point(*p); w.record(i)
w.close()
w = shapefile.Writer(d + '/mpt', shapeType=shapefile.MULTIPOINT); w.field('ID', 'N')
w.multipoint([(1, 2), (3, 4), (5.5, 6.25)]); w.record(0)
w.close()
w = shapefile.Writer(d + '/ln', shapeType=shapefile.POLYLINE); w.field('ID', 'N')
w.line([[(0.5, 1.25), (3.75, -2.5), (1e7, 1e-7)]]); w.record(0)
w.line([[(0, 0), (1, 1)], [(2, 2), (3, 3), (4, 2)]]); w.record(1)
w.close()
w = shapefile.Writer(d + '/pg', shapeType=shapefile.POLYGON); w.field('ID', 'N')
outer = [(0, 0), (0, 10), (10, 10), (10, 0), (0, 0)]
hole = [(2, 2), (4, 2), (4, 4), (2, 4), (2, 2)]
far = [(20, 0), (20, 5), (25, 5), (25, 0), (20, 0)]
w.poly([outer]); w.record(0)
w.poly([outer, hole]); w.record(1)
w.poly([outer, hole, far]); w.record(2)
w.close()
)PY");
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("make.py") + " " + dir.path().string(), &out, &err), 0)
        << err;
    // Each name serves as the shapefile, the database and the table in the query, since ogr2ogr
    // names the table after the source layer.
    for (const char* name : {"pt", "mpt", "ln", "pg"}) {
        SCOPED_TRACE(name);
        const std::string shp = dir.file(std::string(name) + ".shp");
        const std::string db = dir.file(std::string(name) + ".sqlite");
        // FORMAT=WKB stores the geometry as plain WKB, so the column can be compared byte for
        // byte.
        ASSERT_EQ(testsupport::Run("ogr2ogr -f SQLite -lco FORMAT=WKB " + testsupport::ShellQuote(db) + " " +
                                       testsupport::ShellQuote(shp),
                                   nullptr, &err),
                  0)
            << err;
        // Sorting by ogc_fid puts the rows in record order, which lets the loop below count uid up
        // from 1 alongside them.
        ASSERT_EQ(testsupport::Run("sqlite3 " + testsupport::ShellQuote(db) + " \"SELECT lower(hex(GEOMETRY)) FROM " +
                                       name + " ORDER BY ogc_fid\"",
                                   &out, &err),
                  0)
            << err;
        std::istringstream rows(out);
        TGIS_LayerSHP layer;
        layer.Path = shp;
        layer.Open();
        std::int32_t uid = 1;
        for (std::string gdal; std::getline(rows, gdal); ++uid) {
            TGIS_Shape* s = layer.GetShape(uid);
            ASSERT_NE(s, nullptr);
            const std::string ours = Hex(s->ExportToWKB());
            // A record read from the file exports its blob without being
            // made editable, and stays as it was.
            if (s->ShapeType == gisShapeTypePolygon) {
                EXPECT_TRUE(s->IsMapped);
                EXPECT_FALSE(s->ExportToBlob().empty());
                EXPECT_EQ(Hex(s->ExportToWKB()), ours);
            }
            EXPECT_EQ(ours, gdal) << "record " << uid;
        }
        // uid moves on once per row, so this fails when the query returned nothing and no record
        // was compared.
        EXPECT_GT(uid, 1);
    }
}

// Multi-polygons are repaired as they are read: rings come out oriented by
// their nesting, so the area is the one shapely gives, where the rings as
// written (outer rings of both orientations) would cancel. A POLYGON is
// taken as it stands. The blob export of a self-crossing polygon writes
// sound rings and leaves the polygon as it was.
TEST(GeometryReader, MultiPolygonsAreRepairedAndExportsLeaveShapesAlone)
{
    // As written, the first outer ring runs counter-clockwise, its hole clockwise and the second
    // outer ring clockwise, so the two outer rings have opposite signs. The true area is 16 - 1 +
    // 9 = 24.
    const std::string rings =
        "((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1)), ((10 0, 10 3, 13 3, 13 0, 10 0))";
    const std::string multi = "MULTIPOLYGON(" + rings + ")";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("area.py"),
                           "import sys\nfrom shapely import wkt\nprint(wkt.loads(sys.argv[1]).area)\n");
    std::string out, err;
    // The text holds spaces and parentheses, so it is quoted to reach the script as one argument.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + dir.file("area.py") + " " + testsupport::ShellQuote(multi),
                               &out, &err),
              0)
        << err;
    const double shapelyArea = std::stod(out);
    EXPECT_EQ(shapelyArea, 24);
    std::unique_ptr<TGIS_Shape> fromText = GisShapeFromWKT(multi);
    EXPECT_DOUBLE_EQ(fromText->GetArea(), shapelyArea);
    // The repair turns rings around but neither merges nor drops any of the three.
    EXPECT_EQ(fromText->GetNumParts(), 3);
    std::unique_ptr<TGIS_Shape> unrepaired = GisShapeFromWKT(
        "POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1), (10 0, 10 3, 13 3, 13 0, 10 0))");
    // The signed areas add up as written: 16 for the square, -1 for its hole and -9 for the ring
    // that runs the other way make 6.
    EXPECT_DOUBLE_EQ(unrepaired->GetArea(), 6) << "rings as written, not repaired";

    // The same rings as a WKB MultiPolygon.
    Bytes wkb = {1, 6, 0, 0, 0, 2, 0, 0, 0};
    // The header above announces two polygons. Each nested WKB record carries its own byte order
    // and type, so complete exports can be appended unchanged.
    for (const char* part :
         {"POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1))", "POLYGON((10 0, 10 3, 13 3, 13 0, 10 0))"}) {
        const Bytes b = unrepaired->CreateFromWKT(part)->ExportToWKB();
        wkb.insert(wkb.end(), b.begin(), b.end());
    }
    EXPECT_DOUBLE_EQ(GisShapeFromWKB(wkb)->GetArea(), shapelyArea);

    // A bow tie: the export repairs a copy.
    TGIS_ShapePolygon bowTie;
    bowTie.AddPart();
    // The edges cross at (1, 1), and the signed area of the ring as drawn is 0. Split at the
    // crossing it becomes two triangles of area 1, which are the two parts and the area of 2
    // expected from the blob.
    for (const TGIS_Point& p : {GisPoint(0, 0), GisPoint(2, 2), GisPoint(2, 0), GisPoint(0, 2)})
        bowTie.AddPoint(p);
    const std::string before = Geometry(bowTie);
    const Bytes blob = bowTie.ExportToBlob();
    EXPECT_EQ(Geometry(bowTie), before);
    std::unique_ptr<TGIS_Shape> back = GisShapeFromBlob(blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetNumParts(), 2) << Geometry(*back);
    EXPECT_DOUBLE_EQ(back->GetArea(), 2);
}
