// Walks of a shapefile layer that make the shapes they visit editable, as a
// computed field does when it leaves its value on each record's shape.
#include "vector/layer_shp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vector/shape.h"

namespace {

using testsupport::ShellQuote;
using testsupport::TempDir;

// Six records written by pyshp: five points, record 4 a null record, and
// record 6 far from the others so that a small extent holding the first
// points sends a walk through the R-tree.
std::string MakePoints(const TempDir& dir)
{
    const std::string base = dir.file("walk");
    testsupport::WriteFile(dir.file("w.py"), R"(import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POINT)
w.field('NAME', 'C', 10)
w.field('VAL', 'N', 6, 0)
for i, xy in enumerate([(1, 1), (1.1, 1.1), (1.2, 1.2), None, (1.3, 1.3), (100, 100)]):
    if xy is None:
        w.null()
    else:
        w.point(*xy)
    w.record('p%d' % (i + 1), i + 1)
w.close()
)");
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + ShellQuote(dir.file("w.py")) + " " + ShellQuote(base)), 0);
    return base + ".shp";
}

// How a walk is started and continued.
struct WalkKind {
    const char* name;
    std::function<TGIS_Shape*(TGIS_LayerSHP&)> first;
    bool rtree = false;
};

const TGIS_Extent kNearExtent = GisExtent(0, 0, 2, 2);

const std::vector<WalkKind>& WalkKinds()
{
    static const std::vector<WalkKind> kinds = {
        {"MoveFirst",
         [](TGIS_LayerSHP& l) -> TGIS_Shape* {
             l.MoveFirst(GisMaxExtent());
             return l.Eof() ? nullptr : l.GetCurrentShape();
         }},
        {"FindFirst", [](TGIS_LayerSHP& l) { return l.FindFirst(GisMaxExtent()); }},
        {"a query", [](TGIS_LayerSHP& l) { return l.FindFirst(GisMaxExtent(), "NAME <> 'p5'"); }},
        {"a scope",
         [](TGIS_LayerSHP& l) {
             l.Scope = "NAME <> 'p3'";
             return l.FindFirst(GisMaxExtent());
         }},
        {"an extent", [](TGIS_LayerSHP& l) { return l.FindFirst(kNearExtent); }},
        {"the R-tree", [](TGIS_LayerSHP& l) { return l.FindFirst(kNearExtent); }, true},
    };
    return kinds;
}

// What a walk of each kind yields on the unedited layer (the R-tree's in
// uid order), with the shape added before the walk.
std::vector<std::int32_t> Expected(const WalkKind& kind)
{
    const std::string name = kind.name;
    if (name == "a query")
        return {1, 2, 3, 6, 7};
    if (name == "a scope")
        return {1, 2, 5, 6, 7};
    if (name == "an extent" || name == "the R-tree")
        return {1, 2, 3, 5, 7};
    return {1, 2, 3, 5, 6, 7};
}

struct Visit {
    std::int32_t Uid;
    std::string Name;
    int Val;
    bool operator==(const Visit&) const = default;
    friend void PrintTo(const Visit& v, std::ostream* os) { *os << v.Uid << " " << v.Name << " " << v.Val; }
};

// Walks the layer, letting `edit` work on each shape found.
std::vector<Visit> Walk(TGIS_LayerSHP& layer, const WalkKind& kind,
                        const std::function<void(TGIS_LayerSHP&, TGIS_Shape*)>& edit)
{
    std::vector<Visit> out;
    for (TGIS_Shape* s = kind.first(layer); s; s = layer.FindNext()) {
        if (out.size() > 20)
            break; // a walk that does not end
        edit(layer, s);
        TGIS_Shape* current = layer.GetCurrentShape();
        out.push_back({current->Uid, current->GetField("NAME").AsString(), current->GetField("VAL").AsInteger()});
    }
    return out;
}

std::vector<std::int32_t> Uids(std::vector<Visit> visits, bool sorted)
{
    std::vector<std::int32_t> out;
    for (const Visit& v : visits)
        out.push_back(v.Uid);
    if (sorted)
        std::sort(out.begin(), out.end());
    return out;
}

struct Edit {
    const char* name;
    std::function<void(TGIS_LayerSHP&, TGIS_Shape*)> apply;
};

// Each found shape is taken editable the way a computed field takes it, by
// its uid, and given a value; or the found shape itself is made editable.
const std::vector<Edit>& Edits()
{
    static const std::vector<Edit> edits = {
        {"a value set on the shape of the uid",
         [](TGIS_LayerSHP& l, TGIS_Shape* s) { l.GetShape(s->Uid)->MakeEditable()->SetField("VAL", -s->Uid); }},
        {"the found shape made editable",
         [](TGIS_LayerSHP&, TGIS_Shape* s) {
             TGIS_Shape* copy = s->MakeEditable();
             copy->SetField("VAL", -copy->Uid);
         }},
    };
    return edits;
}

// Record 2 is edited and a point added before the walk: the walk meets an
// in-memory copy it did not make and a new shape after the records.
TGIS_LayerSHP& Prepare(TGIS_LayerSHP& layer, const std::string& shp, bool rtree)
{
    layer.Path = shp;
    layer.Open();
    if (rtree) {
        layer.SetUseRTree(true);
        EXPECT_TRUE(layer.IsRTreeUsed());
    }
    layer.GetShape(2)->MakeEditable()->SetField("NAME", std::string("p2e"));
    TGIS_Shape* added = layer.CreateShape(gisShapeTypePoint);
    added->AddPart();
    added->AddPoint(GisPoint(1.5, 1.5));
    added->SetField("NAME", std::string("new"));
    added->SetField("VAL", 70);
    return layer;
}

} // namespace

// Every shape is visited once, in record order, whatever edits the walk
// makes; the value set during the walk is what the cursor's shape holds,
// and a later walk sees the same shapes with the values left.
TEST(LayerShpWalk, ShapesMadeEditableDuringTheWalkAreVisitedOnce)
{
    TempDir dir;
    const std::string shp = MakePoints(dir);
    for (const bool withIndex : {true, false}) {
        if (!withIndex)
            std::filesystem::remove(dir.file("walk.shx"));
        for (const WalkKind& kind : WalkKinds()) {
            if (kind.rtree && !withIndex)
                continue;
            for (const Edit& edit : Edits()) {
                SCOPED_TRACE(std::string(kind.name) + ", " + edit.name + (withIndex ? "" : ", without an index"));
                TGIS_LayerSHP layer;
                Prepare(layer, shp, kind.rtree);
                const std::vector<Visit> walked = Walk(layer, kind, edit.apply);
                EXPECT_EQ(Uids(walked, kind.rtree), Expected(kind));
                for (const Visit& v : walked) {
                    EXPECT_EQ(v.Val, -v.Uid) << v.Uid;
                    EXPECT_EQ(v.Name, v.Uid == 2 ? "p2e" : v.Uid == 7 ? "new" : "p" + std::to_string(v.Uid));
                }
                // Twice more: a walk after one by the same extent reads only
                // what it found, and the shapes are all in memory now.
                for (int again = 0; again < 2; ++again)
                    EXPECT_EQ(Walk(layer, kind, [](TGIS_LayerSHP&, TGIS_Shape*) {}), walked) << again;
                EXPECT_EQ(Walk(layer, kind, edit.apply), walked);
                layer.Scope.clear();
            }
        }
    }
}

// A filter that makes the shape it judges editable: the shape found is the
// copy, visited once.
TEST(LayerShpWalk, AShapeMadeEditableWhileTheFilterJudgesItIsVisitedOnce)
{
    class EditingLayer : public TGIS_LayerSHP {
    public:
        Variant GetFieldValue(TGIS_Shape* shape, int code) override
        {
            // The value is computed and left on the shape, as a computed
            // field leaves it.
            if (shape && !shape->IsInMemory && code == FindField("VAL")) {
                shape = shape->MakeEditable();
                shape->SetField("VAL", -shape->Uid);
            }
            return TGIS_LayerSHP::GetFieldValue(shape, code);
        }
    };
    TempDir dir;
    const std::string shp = MakePoints(dir);
    EditingLayer layer;
    layer.Path = shp;
    layer.Open();
    std::vector<Visit> walked;
    for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent(), "VAL < -1"); s && walked.size() < 20; s = layer.FindNext()) {
        EXPECT_TRUE(s->IsInMemory) << s->Uid;
        walked.push_back({s->Uid, s->GetField("NAME").AsString(), s->GetField("VAL").AsInteger()});
    }
    EXPECT_EQ(walked, (std::vector<Visit>{{2, "p2", -2}, {3, "p3", -3}, {5, "p5", -5}, {6, "p6", -6}}));
}

// The edits of a walk are saved as made: every record, the null one too, in
// its place, as pyshp reads the files.
TEST(LayerShpWalk, EditsMadeDuringAWalkAreSavedOnce)
{
    TempDir dir;
    const std::string shp = MakePoints(dir);
    {
        TGIS_LayerSHP layer;
        Prepare(layer, shp, false);
        Walk(layer, WalkKinds()[0], Edits()[0].apply);
        layer.SaveData();
    }
    testsupport::WriteFile(dir.file("r.py"), R"(import shapefile, sys
r = shapefile.Reader(sys.argv[1])
for s, rec in zip(r.shapes(), r.records()):
    print(s.shapeType, s.points, list(rec))
)");
    std::string out;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + ShellQuote(dir.file("r.py")) + " " + ShellQuote(shp), &out), 0);
    EXPECT_EQ(out, "1 [[1.0, 1.0]] ['p1', -1]\n"
                   "1 [[1.1, 1.1]] ['p2e', -2]\n"
                   "1 [[1.2, 1.2]] ['p3', -3]\n"
                   "0 [] ['p4', 4]\n"
                   "1 [[1.3, 1.3]] ['p5', -5]\n"
                   "1 [[100.0, 100.0]] ['p6', -6]\n"
                   "1 [[1.5, 1.5]] ['new', -7]\n");
}
