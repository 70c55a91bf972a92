/*
 * Exercises the in-memory vector layer from its field list to its searches, copies and change
 * counter. Each test builds its own layer and shares no state with the others. A typical test
 * opens the layer, adds fields, creates shapes, gives them a part and then points, and reads the
 * result back by field name, by uid or through the cursor of FindFirst and FindNext. The larger
 * search tests use random shapes from fixed seeds and compare the cursor with a plain walk over
 * the shapes in memory.
 */
#include "vector/layer_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "kernel/gis_exception.h"
#include "vector/shape_arc.h"
#include "vector/shape_point.h"
#include "vector/shape_polygon.h"

namespace {

// A layer that also serves "file" shapes by uid, the way a file layer
// reads records into one reusable shape.
class FileBackedLayer : public TGIS_LayerVector {
public:
    // Record i holds the point (i, i), so uid 2, which reads the second record, gives (1, 1).
    FileBackedLayer()
    {
        for (int i = 0; i < 3; ++i) {
            record_[i] = {double(i), double(i)};
        }
    }
    // Points the one reusable shape at the record's bytes. Uids count from 1 and must be 1 to 3
    // here. Each call sets up the same object again, so a pointer from an earlier call shows the
    // record read last.
    TGIS_Shape* ReadRecord(std::int32_t uid)
    {
        // 16 bytes are one record: two doubles, X and Y.
        reusable_.Initialize(nullptr, reinterpret_cast<const std::uint8_t*>(&record_[uid - 1]), 16, true, uid, this);
        currentShape_ = &reusable_;
        return &reusable_;
    }

private:
    // The reusable shape is given addresses into this array, so the two live and die together in
    // the layer.
    TGIS_Point record_[3];
    TGIS_ShapePoint reusable_;
};

TGIS_Shape* AddPointShape(TGIS_LayerVector& layer, double x, double y)
{
    TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
    s->AddPart();
    s->AddPoint(GisPoint(x, y));
    return s;
}

} // namespace

TEST(LayerVectorFields, AddChangeDeleteAndVirtualNames)
{
    TGIS_LayerVector layer;
    layer.AddField("NAME", gisFieldTypeString, 10, 0);
    layer.AddField("Pop", gisFieldTypeNumber, 10, 0);
    // Field names are compared without regard to case, so "name" clashes with "NAME".
    EXPECT_THROW(layer.AddField("name", gisFieldTypeString, 5, 0), EGIS_Exception);
    EXPECT_EQ(layer.FindField("pop"), 1);
    // Virtual names resolve to their own constants instead of a position in the field list, again
    // in either case.
    EXPECT_EQ(layer.GetFieldIndex("gis_uid"), GIS_FIELD_UID);
    EXPECT_EQ(layer.GetFieldIndex("GIS_Length"), GIS_FIELD_LENGTH);

    // A renamed field keeps its position 1. The old name no longer finds it, but the lookup by
    // original name still does.
    layer.ChangeField("Pop", "POPULATION", 12, 2);
    EXPECT_EQ(layer.FindField("POPULATION"), 1);
    EXPECT_EQ(layer.FindField("Pop"), -1);
    EXPECT_EQ(layer.FindFieldByOriginalName("Pop"), 1);
    EXPECT_THROW(layer.ChangeField("POPULATION", "name", 1, 0), EGIS_Exception);
    layer.FieldInfo(0)->ReadOnly = true;
    EXPECT_THROW(layer.DeleteField("NAME"), EGIS_Exception);
    EXPECT_THROW(layer.ChangeField("missing", "x", 1, 0), EGIS_Exception);
    // An index past the last field gives null, where a missing name in ChangeField throws.
    EXPECT_EQ(layer.FieldInfo(5), nullptr);
}

TEST(LayerVectorFields, ExportNamesAreShortAndUnique)
{
    TGIS_LayerVector layer;
    layer.AddField("1st street", gisFieldTypeString, 10, 0);
    layer.AddField("1st_street", gisFieldTypeString, 10, 0);
    // Both names turn into "Fst_street": the leading digit becomes F and the space an underscore.
    // The second must differ, and "Fst_street01" would be 12 characters, so its base is cut to 9
    // before the two digits, which makes 11.
    layer.PrepareExportNames(11, false);
    EXPECT_EQ(layer.FieldInfo(0)->ExportName, "Fst_street");
    EXPECT_EQ(layer.FieldInfo(1)->ExportName, "Fst_stree01");
}

TEST(LayerVectorShapes, UidsCreationAndSupportedTypes)
{
    TGIS_LayerVector layer;
    layer.Open();
    TGIS_Shape* a = AddPointShape(layer, 1, 1);
    TGIS_Shape* b = AddPointShape(layer, 2, 2);
    EXPECT_EQ(a->Uid, 1);
    EXPECT_EQ(b->Uid, 2);
    EXPECT_TRUE(b->IsNew);
    EXPECT_EQ(layer.GetShape(2), b);
    EXPECT_EQ(layer.GetShape(7), nullptr);
    EXPECT_TRUE(layer.DataModified);

    // The mask has one bit for each shape type, at the position of the type's number.
    layer.SupportedShapeTypes = 1u << gisShapeTypePoint;
    // A refused type gives null and uses up no uid: the next shape still gets 3.
    EXPECT_EQ(layer.CreateShape(gisShapeTypeArc), nullptr);
    // Type 0 leaves the choice to the layer, which here supports only points.
    TGIS_Shape* c = layer.CreateShape(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ShapeType, gisShapeTypePoint);
    EXPECT_EQ(c->Uid, 3);

    TGIS_ShapeArc outside;
    outside.AddPart();
    outside.AddPoint(GisPoint(-10, 5));
    outside.AddPoint(GisPoint(50, 5));
    // The mask still names only points, yet AddShape takes an arc. The layer's extent must grow to
    // span its points, from -10 to 50.
    TGIS_Shape* added = layer.AddShape(&outside);
    EXPECT_EQ(added->Uid, 4);
    EXPECT_EQ(added->Layer, &layer);
    EXPECT_EQ(layer.Extent.XMin, -10);
    EXPECT_EQ(layer.Extent.XMax, 50);

    TGIS_LayerVector fresh;
    fresh.Open();
    EXPECT_EQ(fresh.ShapeTypeSet(), 4 | 8 | 16 | 32);
    fresh.SetShapeTypeSet(32);
    EXPECT_EQ(fresh.GetDefaultShapeType(), gisShapeTypePolygon);

    // The test reads a shape through its old pointer afterwards, so the shapes have to be marked
    // as deleted and not freed at once.
    layer.DeleteInMemoryShapes();
    EXPECT_EQ(layer.FindFirst(GisMaxExtent()), nullptr);
    EXPECT_TRUE(a->IsDeleted);
}

TEST(LayerVectorShapes, MakeEditableCopiesFileShapesOnceAndDuplicateGetsNewUid)
{
    FileBackedLayer layer;
    layer.Open();
    layer.AddField("A", gisFieldTypeNumber, 5, 0);
    TGIS_Shape* file = layer.ReadRecord(2);
    EXPECT_TRUE(file->IsMapped);
    // The file shape is reused for other records, so an edit needs a shape of its own: one in
    // memory under the same uid.
    TGIS_Shape* editable = file->MakeEditable();
    EXPECT_NE(editable, file);
    EXPECT_FALSE(editable->IsMapped);
    EXPECT_TRUE(editable->IsInMemory);
    EXPECT_EQ(editable->Uid, 2);
    EXPECT_EQ(layer.MemoryCount(), 1);
    // Reading the record again gives the mapped shape, but the layer already has uid 2 in memory
    // and must return that one. A second copy would split the edits between two shapes.
    EXPECT_EQ(layer.ReadRecord(2)->MakeEditable(), editable);
    EXPECT_EQ(layer.MemoryCount(), 1);
    EXPECT_EQ(editable->MakeEditable(), editable);

    editable->SetField("A", 5);
    TGIS_Shape* copy = editable->Duplicate();
    // The new uid is one past the highest in use, 2, although only one shape is in memory.
    EXPECT_EQ(copy->Uid, 3);
    EXPECT_TRUE(copy->IsNew);
    EXPECT_EQ(copy->GetField("A").AsInteger(), 5);

    // A refused field leaves the layer without the copy.
    layer.FieldInfo(0)->ReadOnly = true;
    EXPECT_THROW(editable->Duplicate(), EGIS_Exception);
    // The two are the editable shape and its first copy.
    EXPECT_EQ(layer.MemoryCount(), 2);
}

// A copy of a shape's values (a split's pieces, an import) takes what is
// stored: a number left blank stays blank, where reading it shows 0.
TEST(LayerVectorAttributes, CopyFieldsKeepsABlankNumberBlank)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("N", gisFieldTypeNumber, 10, 0);
    layer.AddField("F", gisFieldTypeFloat, 12, 3);
    layer.AddField("S", gisFieldTypeString, 10, 0);
    TGIS_Shape* blank = layer.CreateShape(gisShapeTypePoint);
    // A value in S shows that the copy took place, so that blank numbers in the target mean
    // something.
    blank->SetField("S", Variant(std::string("x")));
    TGIS_Shape* filled = layer.CreateShape(gisShapeTypePoint);
    filled->SetField("N", 7);
    filled->SetField("F", 2.5);

    TGIS_Shape* a = layer.CreateShape(gisShapeTypePoint);
    a->CopyFields(blank);
    EXPECT_EQ(blank->GetField("N").AsInteger(), 0) << "a blank number reads as 0";
    // Either null or empty counts as blank. GetFieldEx gives the stored value, where GetField
    // would turn the blank into 0.
    EXPECT_TRUE(a->GetFieldEx("N").IsNull() || a->GetFieldEx("N").IsEmpty());
    EXPECT_TRUE(a->GetFieldEx("F").IsNull() || a->GetFieldEx("F").IsEmpty());
    EXPECT_EQ(a->GetField("S").AsString(), "x");
    TGIS_Shape* b = layer.CreateShape(gisShapeTypePoint);
    b->CopyFields(filled);
    EXPECT_EQ(b->GetFieldEx("N").AsInteger(), 7);
    EXPECT_EQ(b->GetFieldEx("F").AsDouble(), 2.5);
}

TEST(LayerVectorAttributes, VirtualFieldsAndConversions)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("TXT", gisFieldTypeString, 254, 0);
    layer.AddField("NUM", gisFieldTypeNumber, 10, 0);
    layer.AddField("FLT", gisFieldTypeFloat, 10, 3);
    layer.AddField("BOOL", gisFieldTypeBoolean, 1, 0);
    TGIS_Shape* s = layer.CreateShape(gisShapeTypePolygon);
    s->AddPart();
    for (TGIS_Point p : {GisPoint(0, 0), GisPoint(0, 2), GisPoint(3, 2), GisPoint(3, 0)})
        s->AddPoint(p);

    EXPECT_EQ(s->GetField("NUM").AsInteger(), 0);
    EXPECT_TRUE(s->GetFieldEx("NUM").IsEmpty());
    // An unknown name reads as empty and does not throw, as long as the shape belongs to a layer.
    EXPECT_TRUE(s->GetField("nothing").IsEmpty());
    EXPECT_EQ(s->GetField("gis_uid").AsInteger(), 1);
    EXPECT_DOUBLE_EQ(s->GetField("GIS_AREA").AsDouble(), 6);
    // The ring counts as closed: 2 + 3 + 2 and the closing side of 3 make 10.
    EXPECT_DOUBLE_EQ(s->GetField("GIS_LENGTH").AsDouble(), 10);

    // Cleared so that the check below shows whether selecting a shape counts as an edit. It must
    // not.
    s->IsModified = false;
    s->SetField("gis_selected", true);
    EXPECT_TRUE(s->IsSelected);
    EXPECT_FALSE(s->IsModified);
    s->SetField("GIS_HIDDEN", true);
    EXPECT_TRUE(s->GetField("GIS_HIDDEN").AsBoolean());
    EXPECT_TRUE(layer.GetFieldValue(s, GIS_FIELD_HIDDEN).AsBoolean());
    EXPECT_THROW(s->SetField("GIS_UID", 5), EGIS_Exception);

    // An empty text is stored as null.
    s->SetField("TXT", "");
    EXPECT_TRUE(s->GetFieldEx("TXT").IsNull());
    // The field was declared 254 wide. A longer text is accepted, and the width it needs is kept
    // in NewWidth.
    s->SetField("TXT", std::string(300, 'x'));
    EXPECT_EQ(layer.FieldInfo(0)->NewWidth, 300);

    // 3000000000 is above 2147483647, the largest 32-bit integer, so it is held as Int64. The type
    // follows the value and not the field: 12 goes back to Integer.
    s->SetField("NUM", "3000000000");
    EXPECT_EQ(s->GetFieldEx("NUM").Type(), VariantType::Int64);
    s->SetField("NUM", "12");
    EXPECT_EQ(s->GetFieldEx("NUM").Type(), VariantType::Integer);
    // A decimal comma is read like a decimal point.
    s->SetField("FLT", "2,5");
    EXPECT_DOUBLE_EQ(s->GetField("FLT").AsDouble(), 2.5);
    // NaN and the infinities as words, as a database gives them; a store
    // that cannot keep them refuses them when it writes. An integer field
    // never holds them.
    s->SetField("FLT", " NaN");
    EXPECT_TRUE(std::isnan(s->GetField("FLT").AsDouble()));
    s->SetField("FLT", "-Infinity");
    EXPECT_EQ(s->GetField("FLT").AsDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_THROW(s->SetField("NUM", "NaN"), EGIS_Exception);
    // The refused text leaves the earlier value in place.
    EXPECT_EQ(s->GetField("NUM").AsInteger(), 12);

    struct BoolCase {
        const char* text;
        int expected; // 1 True, 0 False, -1 refused
    };
    // Words and digits are taken in either case. A lone space is refused, not read as False.
    for (const BoolCase& c : {BoolCase{"yes", 1}, {"0", 0}, {"False", 0}, {"t", 1}, {"maybe", -1}, {" ", -1}}) {
        if (c.expected < 0)
            EXPECT_THROW(s->SetField("BOOL", c.text), EGIS_Exception) << c.text;
        else {
            s->SetField("BOOL", c.text);
            EXPECT_EQ(s->GetField("BOOL").AsBoolean(), c.expected == 1) << c.text;
        }
    }
    // Caught by hand because the message matters too: it must carry the error number and the text
    // that was refused.
    try {
        s->SetField("NUM", "abc");
        FAIL();
    } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.what()).find("0070"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos);
    }

    // Without a layer there is no field list to look in, so even a read throws.
    TGIS_ShapePoint loose;
    EXPECT_THROW(loose.GetField("A"), EGIS_Exception);
}

TEST(LayerVectorAttributes, LabelTemplates)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("NAME", gisFieldTypeString, 20, 0);
    layer.AddField("AREA", gisFieldTypeFloat, 10, 2);
    layer.AddField("N", gisFieldTypeNumber, 10, 0);
    TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
    s->SetField("NAME", "Lodz");
    s->SetField("AREA", 293.25);
    s->SetField("N", 7);

    // The leading colon makes the text a template. The backslash and n in it become a carriage
    // return, and the space before .1f is dropped. 293.25 is exact in binary and lies halfway, so
    // it rounds to the even digit, 293.2.
    EXPECT_EQ(s->GetLabelText(":City <NAME:s>\\n<AREA: .1f> km", {}), "City Lodz\r293.2 km");
    // With no template the named field is the label. A text without the colon, as in the next
    // check, is used as it stands and wins over the field.
    EXPECT_EQ(s->GetLabelText({}, "NAME"), "Lodz");
    EXPECT_EQ(s->GetLabelText("plain", "NAME"), "plain");
    // Width 3 pads on the left, -3 pads on the right, and .3 fills with zeros.
    EXPECT_EQ(s->GetLabelText(":<N:3d>|<N:-3d>|<N:.3d>", {}), "  7|7  |007");
    // Formats that do not fit the value leave the text unchanged.
    EXPECT_EQ(s->GetLabelText(":[<NAME:d>][<N:s>][<N:n%n%n>][<AREA:%s%s%s%s>]", {}), "[][][][]");
    // A backslash before the angle bracket keeps it as text instead of opening a field.
    EXPECT_EQ(s->GetLabelText(":a\\<b", {}), "a<b");

    // Dates take the format as a date-time pattern; spaces in formats are
    // dropped, so a pattern separates its parts by other characters.
    layer.AddField("BUILT", gisFieldTypeDate, 8, 0);
    // The fraction .75 of a day is 18:00.
    s->SetField("BUILT", Variant::FromDate(45000.75));
    // In the pattern mm is the month and nn the minutes. An empty format gives the year-first form
    // with the time.
    EXPECT_EQ(s->GetLabelText(":<BUILT:dd.mm.yyyy>, <BUILT: hh:nn>|<BUILT:>", {}),
              "15.03.2023, 18:00|2023-03-15 18:00:00");
}

TEST(LayerVectorCursor, ExtentMarginsScopeAndDisjointScope)
{
    TGIS_LayerVector layer;
    // The cursor searches a slightly wider extent than it is given. The margin grows with the
    // extent: 1e-10 for a single point, 1e-8 for one 100 wide.
    layer.MoveFirst(GisExtent(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(layer.CursorExtent().XMin, -1e-10);
    EXPECT_DOUBLE_EQ(layer.CursorExtent().YMax, 1e-10);
    layer.MoveFirst(GisExtent(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(layer.CursorExtent().XMin, -1e-8);
    EXPECT_DOUBLE_EQ(layer.CursorExtent().XMax, 100.00000001);

    layer.Scope = "A > 1";
    layer.MoveFirst(GisExtent(0, 0, 1, 1), "B = 2");
    // The brackets keep an OR inside either condition from joining up with the other one.
    EXPECT_EQ(layer.CursorQuery(), "(A > 1) AND (B = 2)");
    // The layer has no field A, so the scope must be gone before the searches below.
    layer.Scope.clear();

    layer.Open();
    AddPointShape(layer, 0, 0);
    layer.ScopeExtent = GisExtent(10, 10, 20, 20);
    // The searched extent and the scope do not meet, so nothing can be found.
    EXPECT_EQ(layer.FindFirst(GisExtent(-5, -5, 5, 5)), nullptr);
    // Now the two overlap, but the point at (0, 0) is still outside the scope. A shape has to
    // satisfy both.
    EXPECT_EQ(layer.FindFirst(GisExtent(-5, -5, 15, 15)), nullptr);
    // An empty extent lifts the restriction.
    layer.ScopeExtent = GisEmptyExtent();
    EXPECT_NE(layer.FindFirst(GisExtent(-5, -5, 5, 5)), nullptr);
}

TEST(LayerVectorCursor, ExtentWalkMatchesBruteForceAndQueriesFilter)
{
    TGIS_LayerVector layer;
    layer.Open();
    layer.AddField("V", gisFieldTypeNumber, 10, 0);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> coord(0, 1000);
    for (int i = 0; i < 300; ++i) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypeArc);
        s->AddPart();
        const double x = coord(rng), y = coord(rng);
        s->AddPoint(GisPoint(x, y));
        s->AddPoint(GisPoint(x + coord(rng) / 20, y + coord(rng) / 20));
        // V runs through 0 to 9, so "V >= 7" keeps about three shapes in ten.
        s->SetField("V", i % 10);
    }
    // A deleted shape stays in memory with its flag set, and the cursor has to skip it.
    layer.GetShape(5)->Delete();
    for (int round = 0; round < 20; ++round) {
        const double x = coord(rng), y = coord(rng);
        const TGIS_Extent e = GisExtent(x, y, x + coord(rng) / 4, y + coord(rng) / 4);
        std::set<int> expected, actual, queried;
        for (int i = 0; i < layer.MemoryCount(); ++i) {
            TGIS_Shape* s = layer.MemoryShape(i);
            const TGIS_Extent b = s->GetExtent();
            // Boxes that only touch count as meeting, hence the inclusive comparisons.
            if (!s->IsDeleted && b.XMin <= e.XMax && b.XMax >= e.XMin && b.YMin <= e.YMax && b.YMax >= e.YMin)
                expected.insert(s->Uid);
        }
        for (TGIS_Shape* s = layer.FindFirst(e); s; s = layer.FindNext())
            actual.insert(s->Uid);
        EXPECT_EQ(actual, expected);
        for (TGIS_Shape* s = layer.FindFirst(e, "V >= 7"); s; s = layer.FindNext())
            queried.insert(s->Uid);
        for (int uid : queried)
            EXPECT_GE(layer.GetShape(uid)->GetField("V").AsInteger(), 7);
        std::set<int> expectedQueried;
        for (int uid : expected)
            if (layer.GetShape(uid)->GetField("V").AsInteger() >= 7)
                expectedQueried.insert(uid);
        EXPECT_EQ(queried, expectedQueried);
    }
}

TEST(LayerVectorCursor, RelationFilterKeepsTheShapesInTheRelation)
{
    TGIS_LayerVector layer;
    layer.Open();
    TGIS_Shape* inside = AddPointShape(layer, 0, 0);
    AddPointShape(layer, 5, 5);
    TGIS_ShapePolygon box;
    box.AddPart();
    for (TGIS_Point p : {GisPoint(-1, -1), GisPoint(-1, 1), GisPoint(1, 1), GisPoint(1, -1)})
        box.AddPoint(p);
    // The extent takes in everything, so it is the relation that decides. "T" asks for interiors
    // that meet: (0, 0) lies inside the box, (5, 5) does not.
    TGIS_Shape* found = layer.FindFirst(GisMaxExtent(), {}, true, "T", &box);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Uid, inside->Uid);
    EXPECT_FALSE(layer.FindNext());
}

TEST(LayerVectorCopy, ImportLayerAndSaveDataCompact)
{
    TGIS_LayerVector source;
    source.Open();
    source.AddField("NAME", gisFieldTypeString, 10, 0);
    for (int i = 0; i < 5; ++i) {
        TGIS_Shape* s = source.CreateShape(gisShapeTypePolygon);
        s->AddPart();
        for (TGIS_Point p :
             {GisPoint(i * 10, 0), GisPoint(i * 10, 5), GisPoint(i * 10 + 5, 5), GisPoint(i * 10 + 5, 0)})
            s->AddPoint(p);
        s->SetField("NAME", "n" + std::to_string(i));
    }
    TGIS_LayerVector target;
    // The squares start at x = 0, 10, 20, 30 and 40 and are 5 wide, so three of them reach into 0
    // to 22. The third keeps 20 to 22 by 5, an area of 10.
    target.ImportLayer(&source, GisExtent(0, 0, 22, 5), true, {}, 0);
    EXPECT_EQ(target.MemoryCount(), 3);
    EXPECT_EQ(target.MemoryShape(2)->GetField("NAME").AsString(), "n2");
    EXPECT_NEAR(target.MemoryShape(2)->GetArea(), 10, 1e-9); // clipped at x = 22
    // Imported shapes do not count as edits of the target.
    EXPECT_FALSE(target.DataModified);

    source.GetShape(2)->Delete();
    // Saving drops the deleted shape and closes the gap: n2 moves from uid 3 to 2 and n4 from 5 to
    // 4. Uids noted before a save may name other shapes after it.
    source.SaveData();
    EXPECT_EQ(source.MemoryCount(), 4);
    // Uids are numbered again from 1 without the deleted shape.
    EXPECT_EQ(source.GetShape(2)->GetField("NAME").AsString(), "n2");
    EXPECT_EQ(source.GetShape(4)->GetField("NAME").AsString(), "n4");
}

TEST(LayerVectorCursor, SmallSearchesUseTheRTreeAndFindTheSameShapes)
{
    TGIS_LayerVector layer;
    layer.Open();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(0, 1000);
    for (int i = 0; i < 200; ++i)
        AddPointShape(layer, coord(rng), coord(rng));
    // Switched on after the shapes were added, so the tree must also take in the 200 that already
    // exist.
    layer.SetUseRTree(true);
    ASSERT_TRUE(layer.IsRTreeUsed());
    ASSERT_NE(layer.RTree(), nullptr);
    // Shapes added and moved later keep their entries current.
    TGIS_Shape* late = AddPointShape(layer, 500, 500);
    TGIS_Shape* moved = layer.GetShape(1);
    // Uid 1 must now be found near (501, 501) and not by its old entry.
    moved->AddPoint(GisPoint(501, 501));
    layer.GetShape(2)->Delete();
    // The extents cover from 1% to 81% of the area, so small and large searches alike must agree
    // with the plain walk.
    for (const TGIS_Extent& e : {GisExtent(450, 450, 550, 550), GisExtent(0, 0, 100, 100), GisExtent(0, 0, 900, 900)}) {
        std::set<int> expected, actual;
        for (int i = 0; i < layer.MemoryCount(); ++i) {
            TGIS_Shape* s = layer.MemoryShape(i);
            if (!s->IsDeleted && GisPointInExtent(s->GetFirstPoint(), e))
                expected.insert(s->Uid);
        }
        for (TGIS_Shape* s = layer.FindFirst(e); s; s = layer.FindNext())
            actual.insert(s->Uid);
        EXPECT_EQ(actual, expected);
    }
    std::set<int> near;
    for (TGIS_Shape* s = layer.FindFirst(GisExtent(499, 499, 502, 502)); s; s = layer.FindNext())
        near.insert(s->Uid);
    EXPECT_TRUE(near.count(late->Uid));
    EXPECT_TRUE(near.count(1));

    // A shape without geometry has no entry (no search could give it); once
    // it has a point, searches find it there.
    TGIS_Shape* bare = layer.CreateShape(gisShapeTypePoint);
    const TGIS_Extent origin = GisExtent(-1, -1, 1, 1);
    std::vector<TGIS_LayerVector::TIndexedCandidate> candidates;
    // True with an empty list means that the index answered and found nothing. This relies on the
    // seed: none of the random points may fall in the corner within 1 of the origin.
    ASSERT_TRUE(layer.IndexedCandidates(origin, candidates));
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(layer.FindFirst(origin), nullptr);
    bare->AddPart();
    bare->AddPoint(GisPoint(0.5, 0.5));
    ASSERT_TRUE(layer.IndexedCandidates(origin, candidates));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].Uid, bare->Uid);
    TGIS_Shape* found = layer.FindFirst(origin);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Uid, bare->Uid);
}

// A cache keyed by a layer's identity and change counter sees every edit
// and reload, and never takes a new layer at a freed one's address for it.
TEST(LayerVectorChanges, CounterFollowsEditsAndIdentityIsNeverReused)
{
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->Open();
    layer->SupportedShapeTypes = 0xFF;
    std::uint64_t seen = layer->ChangeCounter();
    // Reports whether the counter moved since the last call and takes the present value as the new
    // mark, so a second call without an edit between gives false. Only the difference matters, not
    // its size.
    const auto changed = [&] {
        const bool c = layer->ChangeCounter() != seen;
        seen = layer->ChangeCounter();
        return c;
    };
    layer->AddField("DIR", gisFieldTypeString, 2, 0);
    EXPECT_TRUE(changed());
    TGIS_Shape* road = layer->CreateShape(gisShapeTypeArc);
    road->AddPart();
    road->AddPoint(GisPoint(0, 0));
    road->AddPoint(GisPoint(10, 0));
    EXPECT_TRUE(changed());
    EXPECT_FALSE(changed());
    road->SetField("DIR", Variant("1"));
    EXPECT_TRUE(changed());
    // Reading changes nothing.
    (void)layer->GetShape(road->Uid)->GetField("DIR");
    EXPECT_FALSE(changed());
    layer->GetShape(road->Uid)->MakeEditable()->SetPoint(0, 1, GisPoint(20, 0));
    EXPECT_TRUE(changed());
    layer->DeleteShape(road->Uid);
    EXPECT_TRUE(changed());

    std::vector<std::uint64_t> identities{layer->Identity()};
    for (int i = 0; i < 20; ++i) {
        // The freed memory of one layer may be given to a later one, so an identity taken from the
        // address could repeat here.
        layer = std::make_unique<TGIS_LayerVector>();
        identities.push_back(layer->Identity());
    }
    // std::unique only finds equal neighbours, so the identities are sorted first. It returns the
    // end when there are no repeats.
    std::sort(identities.begin(), identities.end());
    EXPECT_EQ(std::unique(identities.begin(), identities.end()), identities.end());
}
