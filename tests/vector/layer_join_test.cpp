// Fields of a table joined to a vector layer by key, read through the
// layer's forward-moving join cursor.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text.h"
#include "vector/layer_vector.h"
#include "vector/shape_point.h"

namespace {

// A joined table in memory that counts how it is moved.
class MemoryJoinTable : public TGIS_JoinTable {
public:
    std::vector<std::string> names;
    // Each inner vector is one record, its cells in the order of `names`: rows[r][i] is the value
    // of field names[i].
    std::vector<std::vector<Variant>> rows;
    std::size_t row = 0;
    int rewinds = 0;
    int steps = 0;
    bool failReads = false;

    bool Eof() const override { return row >= rows.size(); }
    void MoveFirst() override
    {
        row = 0;
        ++rewinds;
    }
    void MoveNext() override
    {
        ++row;
        ++steps;
    }
    // Matches without regard to case, so "nazwa" finds "NAZWA"; the first match wins, and -1 means
    // no such field.
    int FieldIndex(const std::string& name) const override
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (Utf8SameText(names[i], name))
                return static_cast<int>(i);
        return -1;
    }
    Variant FieldValue(int index) const override
    {
        // Only value reads fail; moves, Eof and FieldIndex go on working, so a join can break
        // after its fields were found.
        if (failReads)
            throw std::runtime_error("table closed");
        // Both at() calls check their range: reading at Eof, or with the index -1 cast to a huge
        // size, throws std::out_of_range.
        return rows.at(row).at(static_cast<std::size_t>(index));
    }
};

// Shapes with ID 1..5 (uids 1..5) and a table keyed by KOD with rows for
// the even and the odd keys 1, 2, 3, 5 (no row for 4).
struct JoinFixture {
    TGIS_LayerVector layer;
    MemoryJoinTable table;
    std::vector<TGIS_Shape*> shapes;

    JoinFixture()
    {
        layer.Open();
        layer.AddField("ID", gisFieldTypeNumber, 5, 0);
        for (int id = 1; id <= 5; ++id) {
            TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
            s->AddPart();
            s->AddPoint(GisPoint(id, id));
            s->SetField("ID", Variant(id));
            shapes.push_back(s);
        }
        // Rows stand in ascending key order, which lets rising IDs be served by moving forward
        // only.
        table.names = {"KOD", "NAZWA"};
        table.rows = {{Variant(1), Variant("jeden")},
                      {Variant(2), Variant("dwa")},
                      {Variant(3), Variant("trzy")},
                      {Variant(5), Variant("pięć")}};
        // The layer is given the address of this fixture's own member, so a JoinFixture must not
        // be copied or moved.
        layer.JoinTable = &table;
        layer.SetJoinPrimary("ID");
        layer.SetJoinForeign("KOD");
    }
};

} // namespace

TEST(LayerJoin, JoinedFieldsByNameCodeAndQuery)
{
    JoinFixture f;
    const char* expected[] = {"jeden", "dwa", "trzy", nullptr, "pięć"};
    for (int i = 0; i < 5; ++i) {
        const Variant v = f.shapes[static_cast<std::size_t>(i)]->GetField("nazwa");
        if (expected[i])
            EXPECT_EQ(v.AsString(), expected[i]) << "ID " << i + 1;
        else
            EXPECT_TRUE(v.IsEmpty()) << "no row for ID 4";
    }
    EXPECT_EQ(f.shapes[1]->GetField("db.NAZWA").AsString(), "dwa");

    const int code = f.layer.GetFieldIndex("DB.nazwa");
    // NAZWA is column 1 of the table, and joined codes are that column number offset by
    // GIS_FIELD_JOINED.
    EXPECT_EQ(code, GIS_FIELD_JOINED + 1);
    EXPECT_EQ(f.layer.GetFieldValue(f.shapes[2], code).AsString(), "trzy");
    EXPECT_EQ(f.layer.GetFieldIndex("NOSUCH"), -1);

    std::vector<std::int32_t> found;
    // Both conditions name joined fields only: the first picks ID 3 through its row, the second ID
    // 5 through its key.
    for (TGIS_Shape* s = f.layer.FindFirst(GisMaxExtent(), "NAZWA = 'trzy' OR KOD = 5"); s; s = f.layer.FindNext())
        found.push_back(s->Uid);
    EXPECT_EQ(found, (std::vector<std::int32_t>{3, 5}));
    // The layer's own fields take precedence over the joined ones.
    f.table.names[0] = "ID";
    // With both sides now naming a field "ID", 0 is the layer's own first field; the table's would
    // be offset by GIS_FIELD_JOINED.
    f.layer.SetJoinForeign("ID");
    EXPECT_EQ(f.layer.GetFieldIndex("ID"), 0);
}

TEST(LayerJoin, AscendingKeysReadTheTableInOnePassAndGoingBackRewindsOnce)
{
    JoinFixture f;
    for (TGIS_Shape* s : f.shapes)
        s->GetField("NAZWA");
    EXPECT_EQ(f.table.rewinds, 0);
    // From key 1, three steps reach key 5, which also shows that 4 has no row; a fourth would
    // reach Eof.
    EXPECT_LE(f.table.steps, 4);

    const int steps = f.table.steps;
    EXPECT_EQ(f.shapes[0]->GetField("NAZWA").AsString(), "jeden");
    EXPECT_EQ(f.table.rewinds, 1);
    // The rewind lands on row 0, whose key 1 is the one sought, so no step follows.
    EXPECT_EQ(f.table.steps, steps);
    // The same shape again needs no move at all.
    EXPECT_EQ(f.shapes[0]->GetField("NAZWA").AsString(), "jeden");
    EXPECT_EQ(f.table.rewinds, 1);
}

TEST(LayerJoin, FailingOrMisnamedJoinIsSwitchedOffUntilKeysAreSetAgain)
{
    JoinFixture f;
    f.table.failReads = true;
    // The table's exception must not leave GetField: the value comes back empty and the join goes
    // inactive.
    EXPECT_TRUE(f.shapes[0]->GetField("NAZWA").IsEmpty());
    EXPECT_FALSE(f.layer.Join().Active);
    f.table.failReads = false;
    // The table can be read again, yet only setting a key revives the join.
    EXPECT_TRUE(f.shapes[1]->GetField("NAZWA").IsEmpty()) << "stays off";
    f.layer.SetJoinForeign("KOD");
    EXPECT_EQ(f.shapes[1]->GetField("NAZWA").AsString(), "dwa");

    f.layer.SetJoinForeign("NOSUCH");
    EXPECT_TRUE(f.shapes[2]->GetField("NAZWA").IsEmpty());
    EXPECT_FALSE(f.layer.Join().Active);

    // Setting a key with no table attached must not throw, and joined fields then read as empty.
    f.layer.JoinTable = nullptr;
    f.layer.SetJoinForeign("KOD");
    EXPECT_TRUE(f.shapes[2]->GetField("NAZWA").IsEmpty());
}
