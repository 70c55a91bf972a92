/*
 * Exercises the parameter tree of a layer: a section with its renderer, line, area, marker, label
 * and chart parts, and the list that holds such sections. A setter compares, stores and raises
 * counters that tell others of a change; while a shape is linked, the change goes to a section of
 * the shape instead. The later tests carry whole lists through ini text and back, filling a
 * section by FillSection and comparing key names by SectionKeys. A list needs its first section
 * from AddFirst before sections are added or loaded.
 */
#include "kernel/params.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QImage>

#include <algorithm>
#include <filesystem>

#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/gis_ini.h"
#include "kernel/ini_file.h"
#include "kernel/params_list.h"
#include "kernel/sql_query.h"
#include "platform/errors.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A shape as the parameters see it: it keeps the section handed to it.
class FakeShape : public TGIS_ParamsShapeLink {
public:
    // The pointer alone tells whether the shape has parameters of its own; there is no second flag
    // to keep in step.
    bool HasOwnParams() const override { return own != nullptr; }
    // Lends the section without giving it away. The pointer is good until SetOwnParams replaces
    // the section or the shape goes.
    TGIS_ParamsSectionVector* OwnParams() const override { return own.get(); }
    // Takes ownership and destroys a section held before, so pointers handed out by OwnParams must
    // not be kept across this call.
    void SetOwnParams(std::unique_ptr<TGIS_ParamsSectionVector> section) override { own = std::move(section); }
    // Null until the first change made through a linked layer section.
    std::unique_ptr<TGIS_ParamsSectionVector> own;
};

// Files may leave keys out, so these defaults decide how such a layer looks; changing one changes
// the expected values here. The counter of a new section starts at 1, not 0.
TEST(Params, Defaults)
{
    TGIS_ParamsSectionVector s;
    EXPECT_FALSE(s.IsAssigned());
    EXPECT_EQ(s.ChangeCounter(), 1);
    EXPECT_TRUE(s.GetVisible());
    EXPECT_EQ(s.GetMaxZoom(), 1.7e308);
    EXPECT_EQ(s.GetQuery(), "");

    TGIS_ParamsRender* r = s.GetRender();
    // The back pointer lets a part report its changes to the section that holds it.
    EXPECT_EQ(r->Owner(), &s);
    EXPECT_EQ(r->GetSizeDefault(), 120);
    EXPECT_EQ(r->GetColorDefault(), 0x800000u);
    EXPECT_EQ(r->GetEndSize(), 480);
    EXPECT_EQ(r->GetStartColorEx(), 0x0000FFu);

    // colour, outline width, smart size, pattern, outline style per class
    struct Row {
        // Borrowed from the section s, which has to outlive the rows.
        TGIS_ParamsFeature* feature;
        TColor color;
        std::int32_t outlineWidth;
        std::int32_t smartSize;
        TBrushStyle pattern;
        TPenStyle outlineStyle;
        TColor outlineColor;
    };
    // Black defaults are held as 0x010101 in the first four parts, while the chart keeps a plain
    // 0. The label differs from the others in its clear pattern and clear outline, and both label
    // and chart have smart size 0 where the rest have -1.
    const Row rows[] = {
        {s.GetLine(), 0x010101, 0, -1, bsSolid, psSolid, 0x010101},
        {s.GetArea(), 0x808080, 1, -1, bsSolid, psSolid, 0x010101},
        {s.GetMarker(), 0x0000FF, 0, -1, bsSolid, psSolid, 0x010101},
        {s.GetLabel(), 0x00FFFF, 1, 0, bsClear, psClear, 0x010101},
        {s.GetChart(), 0, 0, 0, bsSolid, psSolid, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.feature->GetColor(), row.color);
        EXPECT_EQ(row.feature->GetOutlineWidth(), row.outlineWidth);
        EXPECT_EQ(row.feature->GetSmartSize(), row.smartSize);
        EXPECT_EQ(row.feature->GetPattern(), row.pattern);
        EXPECT_EQ(row.feature->GetOutlineStyle(), row.outlineStyle);
        EXPECT_EQ(row.feature->GetOutlineColor(), row.outlineColor);
        EXPECT_FALSE(row.feature->GetShowLegend());
        EXPECT_EQ(row.feature->GetBitmap(), nullptr);
    }
    EXPECT_EQ(s.GetLine()->GetWidth(), 1);
    EXPECT_EQ(s.GetArea()->GetSymbolGap(), 120);
    EXPECT_EQ(s.GetMarker()->GetSize(), 100);
    EXPECT_EQ(s.GetLabel()->Font.Name, "Arial");
    // Positions are held as bits, so the single default position is 1 shifted by its enumerator.
    EXPECT_EQ(s.GetLabel()->GetPosition().ToBits(), 1u << gisLabelPositionUpRight);
    EXPECT_EQ(s.GetLabel()->GetWidth(), 1500);
    EXPECT_EQ(s.GetChart()->GetSize(), 250);
}

// Whoever watches the counters takes a new number for a change, so setting a value that is already
// there must not count. Starting numbers are kept in section0 and line0, and the test follows the
// exact steps from there.
TEST(Params, CountersChangeOnlyOnRealChanges)
{
    TGIS_ParamsSectionVector s;
    TGIS_ParamsLine* line = s.GetLine();
    const std::int32_t section0 = s.ChangeCounter();
    const std::int32_t line0 = line->ChangeCounter();

    line->SetColor(0); // black is stored as $010101 already
    line->SetWidth(1);
    line->SetStyle(psSolid);
    EXPECT_EQ(line->ChangeCounter(), line0);
    EXPECT_EQ(s.ChangeCounter(), section0);

    line->SetWidth(3);
    // One real change raises the part's counter and that of its section, each by one.
    EXPECT_EQ(line->ChangeCounter(), line0 + 1);
    EXPECT_EQ(s.ChangeCounter(), section0 + 1);

    // Renderer colours are stored as given.
    s.GetRender()->SetColorDefault(0);
    // Unlike the line colour above, a 0 here does not become 0x010101.
    EXPECT_EQ(s.GetRender()->GetColorDefault(), 0u);
    EXPECT_EQ(s.ChangeCounter(), section0 + 2);

    // Section setters count on the section alone.
    s.SetMinZoom(0);
    s.SetStyle("");
    EXPECT_EQ(s.ChangeCounter(), section0 + 2);
    s.SetStyle("night");
    EXPECT_EQ(s.ChangeCounter(), section0 + 3);

    // Label rotation and font are plain fields.
    s.GetLabel()->Rotate = 1;
    s.GetLabel()->Font.Size = 20;
    EXPECT_EQ(s.ChangeCounter(), section0 + 3);

    // An empty query leaves no query and counts nothing.
    s.SetQuery("");
    EXPECT_EQ(s.ChangeCounter(), section0 + 3);
    s.SetQuery("POP > 10");
    EXPECT_EQ(s.GetQuery(), "POP > 10");
    ASSERT_NE(s.Query(), nullptr);
    // Setting a query counts once, but taking it away below does not: the counter stays at
    // section0 + 4. The renderer's expression behaves differently and counts when it is cleared.
    EXPECT_EQ(s.ChangeCounter(), section0 + 4);
    s.SetQuery("");
    EXPECT_EQ(s.Query(), nullptr);
    EXPECT_EQ(s.ChangeCounter(), section0 + 4);
}

// Assign accepts a part of another class and copies what the two have in common. These parts are
// made without a section, so they have no owner.
TEST(Params, AssignAcrossClasses)
{
    TGIS_ParamsRender render;
    TGIS_ParamsLine line;
    line.SetWidth(9);
    const std::int32_t before = line.ChangeCounter();
    // A renderer and a line share no drawing values, so the width stays 9. The call still marks
    // the line as assigned and counts as a change.
    line.Assign(render);
    EXPECT_TRUE(line.IsAssigned());
    EXPECT_EQ(line.ChangeCounter(), before + 1);
    EXPECT_EQ(line.GetWidth(), 9);

    // An area copies the feature part into a line, not its own fields.
    TGIS_ParamsArea area;
    area.SetColor(0x123456);
    area.SetSymbolGap(7);
    line.Assign(area);
    EXPECT_EQ(line.GetColor(), 0x123456u);
    // The gap of 7 belongs to the area class itself, so the line keeps its own 0 even though both
    // classes have a property of that name.
    EXPECT_EQ(line.GetSymbolGap(), 0);

    // The copy is handed over as the base type but is a line underneath. It has no owner, so
    // changing it cannot raise the counter of a section.
    std::unique_ptr<TGIS_ParamsAbstract> copy = line.CreateCopy();
    auto* lineCopy = dynamic_cast<TGIS_ParamsLine*>(copy.get());
    ASSERT_NE(lineCopy, nullptr);
    EXPECT_EQ(lineCopy->GetWidth(), 9);
    EXPECT_EQ(lineCopy->Owner(), nullptr);
}

// Linking a shape to the layer's section redirects setters but not getters. The first change
// copies the section into the shape and applies the new value there; until then the shape has
// nothing of its own.
TEST(Params, CopyOnWriteForShapes)
{
    TGIS_ParamsSectionVector layer;
    layer.SetQuery("A = 1");
    layer.GetRender()->SetExpression("POP");
    layer.GetLine()->SetWidth(4);
    // Kept to prove that a change made for a shape leaves the layer's counters alone.
    const std::int32_t layerCounter = layer.ChangeCounter();
    const std::int32_t lineCounter = layer.GetLine()->ChangeCounter();

    FakeShape shape;
    layer.SetShape(&shape);
    EXPECT_FALSE(shape.HasOwnParams());

    // Called on the layer's line, yet it is the shape's new section that gets 8. The layer's line
    // still answers 4.
    layer.GetLine()->SetWidth(8);
    ASSERT_TRUE(shape.HasOwnParams());
    // Stays valid through the test because later changes reuse this section and do not replace it.
    TGIS_ParamsSectionVector* own = shape.OwnParams();
    EXPECT_EQ(own->GetShape(), &shape);
    EXPECT_EQ(own->GetLine()->GetWidth(), 8);
    EXPECT_EQ(own->Query(), nullptr); // layer-only parts stay behind
    EXPECT_FALSE(own->HasRender());
    EXPECT_EQ(layer.GetLine()->GetWidth(), 4);
    EXPECT_EQ(layer.ChangeCounter(), layerCounter);
    EXPECT_EQ(layer.GetLine()->ChangeCounter(), lineCounter);

    // Further changes go to the same own section.
    layer.GetArea()->SetColor(0x00FF00);
    // The same pointer means no second copy was made, so the width of 8 set before is still there.
    EXPECT_EQ(shape.OwnParams(), own);
    EXPECT_EQ(own->GetArea()->GetColor(), 0x00FF00u);
    EXPECT_EQ(layer.GetArea()->GetColor(), 0x808080u);

    // A renderer change is kept in the shape's section, made from the
    // layer's renderer; the layer's stays as it was.
    layer.GetRender()->SetMaxVal(99);
    // The renderer is copied at its own first change, not with the section: the expression POP
    // arrives together with the new maximum 99.
    ASSERT_TRUE(own->HasRender());
    EXPECT_EQ(own->GetRender()->GetMaxVal(), 99);
    EXPECT_EQ(own->GetRender()->GetExpression(), "POP");
    EXPECT_EQ(layer.GetRender()->GetMaxVal(), 0);
    // The shape has its renderer by now. Copying again from the layer would set the maximum back
    // to 0, so the check for 99 guards against it.
    layer.GetRender()->SetMinVal(-1);
    EXPECT_EQ(own->GetRender()->GetMinVal(), -1);
    EXPECT_EQ(own->GetRender()->GetMaxVal(), 99);

    // Assigning through a shape-linked section fills the shape's section.
    TGIS_ParamsSectionVector source;
    source.GetMarker()->SetSize(333);
    // The shape already has width 8. Giving the source the same width keeps the last check of this
    // test valid after Assign.
    source.GetLine()->SetWidth(8);
    layer.Assign(source);
    EXPECT_EQ(own->GetMarker()->GetSize(), 333);
    EXPECT_EQ(layer.GetMarker()->GetSize(), 100);

    // Back at layer level, setters change the layer's section again.
    layer.SetShape(nullptr);
    // Once unlinked, the layer takes the 5 itself. The shape keeps its section with 8.
    layer.GetLine()->SetWidth(5);
    EXPECT_EQ(layer.GetLine()->GetWidth(), 5);
    EXPECT_EQ(own->GetLine()->GetWidth(), 8);
}

// Parts of a chart text are expressions divided by colons. An empty part becomes the expression 0
// in the first two places and a nil entry in a later one, and an empty last part makes no entry:
// A:B::D gives A, B, nil, D, while a: gives just A's counterpart a.
TEST(Params, RendererExpressionAndChart)
{
    TGIS_ParamsRender r;
    std::int32_t c = r.ChangeCounter();
    r.SetExpression("");
    EXPECT_EQ(r.ChangeCounter(), c);
    r.SetExpression("POP / AREA");
    EXPECT_EQ(r.GetExpression(), "POP / AREA");
    ASSERT_NE(r.ExpressionQuery(), nullptr);
    EXPECT_EQ(r.ChangeCounter(), ++c);
    r.SetExpression("POP / AREA");
    EXPECT_EQ(r.ChangeCounter(), c);
    r.SetExpression("");
    // Clearing drops the query object and, unlike clearing the section's query, counts as a
    // change.
    EXPECT_EQ(r.ExpressionQuery(), nullptr);
    EXPECT_EQ(r.ChangeCounter(), ++c);

    const struct {
        const char* text;
        const char* stored;
        std::vector<const char*> entries; // null for a nil entry
    } cases[] = {
        {"A:B:C", "A:B:C", {"A", "B", "C"}},
        {":", "", {"0"}}, // one entry, the expression 0
        {"a:", "a:", {"a"}},
        {"::X", "::X", {"0", "0", "X"}},
        {"A:B::D", "A:B::D", {"A", "B", nullptr, "D"}},
    };
    for (const auto& k : cases) {
        TGIS_ParamsRender chart;
        chart.SetChart(k.text);
        EXPECT_EQ(chart.GetChart(), k.stored) << k.text;
        ASSERT_NE(chart.ChartQueries(), nullptr) << k.text;
        const auto& list = *chart.ChartQueries();
        ASSERT_EQ(list.size(), k.entries.size()) << k.text;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Nil entries are legal, so anyone walking the list has to test for them before asking
            // for the expression.
            if (k.entries[i] == nullptr)
                EXPECT_EQ(list[i], nullptr) << k.text << " #" << i;
            else
                EXPECT_EQ(list[i]->Expression(), k.entries[i]) << k.text << " #" << i;
        }
    }
}

// The first two numbers are the scale and the charted values follow. An empty value between others
// is held as 1.7e308, so 0:100::7 becomes 0, 100, 1.7e308, 7 and the 7 keeps its place.
TEST(Params, ChartValuesAndLegend)
{
    const struct {
        const char* text;
        std::vector<double> values;
    } values[] = {
        {"0:100", {}}, // only the scale: nothing to chart
        {"0:100:", {}},       {"0:100:5", {0, 100, 5}},       {"0:100::7", {0, 100, 1.7e308, 7}},
        {"0:x:5", {0, 0, 5}}, // unreadable numbers become 0
        {"0:100:x", {}},      {"1,5:2:3.25", {1.5, 2, 3.25}}, {"", {}},
    };
    for (const auto& v : values) {
        TGIS_ParamsChart chart;
        chart.SetValues(v.text);
        EXPECT_EQ(chart.Values(), v.values) << v.text;
    }
    TGIS_ParamsChart chart;
    chart.SetValues("0:100::7");
    // The text is built from the stored numbers, so the gap comes back as 1.7E308. Setting that
    // text again leaves the numbers as they are and does not count.
    EXPECT_EQ(chart.GetValues(), "0:100:1.7E308:7");
    const std::int32_t c = chart.ChangeCounter();
    chart.SetValues("0:100:1.7E308:7");
    EXPECT_EQ(chart.ChangeCounter(), c);

    // A legend is kept only when something follows its first two parts: a:b and a:b: are dropped,
    // while ::c stays. Empty parts and a final colon of a kept legend are preserved.
    const struct {
        const char* text;
        const char* legend;
    } legends[] = {
        {"a:b:c", "a:b:c"}, {"a:b", ""}, {"a::c:", "a::c:"}, {"a:b:", ""}, {"::c", "::c"}, {"", ""},
    };
    for (const auto& l : legends) {
        TGIS_ParamsChart legend;
        legend.SetLegend(l.text);
        EXPECT_EQ(legend.GetLegend(), l.legend) << l.text;
    }
}

// The list owns its sections and keeps the caller's pointer, given by address, on the selected
// one. Section 0 is the base: it enters once through AddFirst, serves as the pattern for Add and
// cannot be deleted.
TEST(Params, ListOperations)
{
    TGIS_ParamsSection* current = nullptr;
    TGIS_ParamsList list(&current);
    EXPECT_THROW(list.Add(), EAssertionFailed);
    // On an empty list a selection throws, while further down, with sections present, an index out
    // of range is ignored.
    EXPECT_THROW(list.SetSelected(0), EAssertionFailed);

    list.AddFirst(std::make_unique<TGIS_ParamsSectionVector>());
    EXPECT_EQ(current, list.GetItem(0));
    EXPECT_THROW(list.AddFirst(std::make_unique<TGIS_ParamsSectionVector>()), EAssertionFailed);
    auto* first = static_cast<TGIS_ParamsSectionVector*>(list.GetItem(0));
    first->GetLine()->SetWidth(6);

    list.Add();
    EXPECT_EQ(list.Selected(), 1);
    // Width 9 on the selected section and 6 on section 0 tell which of the two the next Add
    // copies.
    static_cast<TGIS_ParamsSectionVector*>(list.GetItem(1))->GetLine()->SetWidth(9);
    list.Add(); // copies section 0, not the selected one
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(current, list.GetItem(2));
    EXPECT_EQ(static_cast<TGIS_ParamsSectionVector*>(list.GetItem(2))->GetLine()->GetWidth(), 6);

    // -1 and 3 both lie outside 0 to 2, so the selection stays at 2 and current does not move.
    list.SetSelected(-1);
    list.SetSelected(3);
    EXPECT_EQ(list.Selected(), 2);
    EXPECT_EQ(current, list.GetItem(2));

    list.SetSelected(0);
    list.DeleteSelected(); // section 0 stays
    EXPECT_EQ(list.Count(), 3);
    list.SetSelected(1);
    // Deleting section 1 moves the one behind it down to index 1 and sends the selection to 0.
    // Without the update, current would point to a destroyed section.
    list.DeleteSelected();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Selected(), 0);
    EXPECT_EQ(current, list.GetItem(0));

    FakeShape shape;
    list.GetItem(1)->SetShape(&shape);
    // Section 1 does not accept the shape, so its setters would go on changing the list's own
    // section.
    EXPECT_EQ(list.GetItem(1)->GetShape(), nullptr);
    EXPECT_THAT([&] { list.GetItem(2); },
                testing::ThrowsMessage<Exception>(testing::StrEq("List index out of bounds (2)")));

    TGIS_ParamsList other;
    other.Assign(list);
    EXPECT_EQ(other.Count(), 2);
    // Assign copies the sections themselves. Different addresses mean that neither list can change
    // or free what the other holds.
    EXPECT_NE(other.GetItem(0), list.GetItem(0));
    EXPECT_EQ(static_cast<TGIS_ParamsSectionVector*>(other.GetItem(0))->GetLine()->GetWidth(), 6);

    list.ClearExceptFirst();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(current, list.GetItem(0));
}

// A range stored the wrong way round is swapped on loading. The comparison uses absolute values
// but the numbers keep their signs: for -50 and 10, 50 is larger than 10, so the result runs from
// 10 to -50. Scales are swapped in the same way, 0.5 and 0.1 becoming 0.1 and 0.5.
TEST(Params, SectionReadSwapsReversedRanges)
{
    const struct {
        const char* minZoom;
        const char* maxZoom;
        double expectedMin;
        double expectedMax;
    } cases[] = {
        {"50", "10", 10, 50},
        {"-50", "10", 10, -50}, // absolute values are compared
        {"10", "50", 10, 50},
    };
    for (const auto& c : cases) {
        TGIS_Ini ini(nullptr, "");
        ini.File().SetStrings({"[Orvemark Layer]", std::string("MinZoom=") + c.minZoom,
                               std::string("MaxZoom=") + c.maxZoom, "MinScale=0.5", "MaxScale=0.1"});
        ini.SetLayer(nullptr);
        TGIS_ParamsSectionVector s;
        s.LoadFromIni(ini);
        EXPECT_EQ(s.GetMinZoom(), c.expectedMin) << c.minZoom;
        EXPECT_EQ(s.GetMaxZoom(), c.expectedMax) << c.minZoom;
        EXPECT_EQ(s.GetMinScale(), 0.1);
        EXPECT_EQ(s.GetMaxScale(), 0.5);
    }
}

// Sections 0, 1 and 3 in the file: two load; keys missing from section 1
// take section 0's values; saving rewrites 0 and 1 and leaves 3 alone.
TEST(Params, ListLoadsAndSavesConsecutiveSections)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("roads.shp.ini");
    testsupport::WriteFile(path, "[Orvemark Layer]\r\nCaption=Roads\r\nLine.Width=5\r\nLine.Color=RED\r\n\r\n"
                                 "[Orvemark Layer 1]\r\nStyle=night\r\nLine.Color=BLUE\r\n\r\n"
                                 "[Orvemark Layer 3]\r\nStyle=orphan\r\n\r\n");
    TGIS_Ini ini(nullptr, path);
    TGIS_ParamsList list;
    list.AddFirst(std::make_unique<TGIS_ParamsSectionVector>());
    // Fills the section that is already there from section 0 and appends one for section 1. The
    // gap at 2 ends the search, so section 3 is not loaded.
    list.LoadFromIni(ini);
    ASSERT_EQ(list.Count(), 2);
    auto* s0 = static_cast<TGIS_ParamsSectionVector*>(list.GetItem(0));
    auto* s1 = static_cast<TGIS_ParamsSectionVector*>(list.GetItem(1));
    EXPECT_EQ(s0->GetLine()->GetWidth(), 5);
    EXPECT_EQ(s0->GetLine()->GetColor(), 0x0000FFu);
    EXPECT_EQ(s1->GetStyle(), "night");
    // Section 1 has no Line.Width key, so the 5 comes from section 0. Its own BLUE wins over the
    // inherited RED.
    EXPECT_EQ(s1->GetLine()->GetWidth(), 5);
    EXPECT_EQ(s1->GetLine()->GetColor(), 0xFF0000u);

    s1->GetLine()->SetWidth(2);
    list.SaveToIni(ini);
    ini.Save();

    // A second TGIS_Ini reads the path afresh, so the checks see what reached the file and not
    // what the first one holds in memory.
    TGIS_Ini again(nullptr, path);
    // Two, though the file has three sections: counting stops at the missing number 2.
    EXPECT_EQ(again.SectionCount(), 2);
    again.SelectSection(1);
    EXPECT_EQ(again.ReadInteger("Line.Width", 0), 2);
    EXPECT_EQ(again.ReadString("Style", ""), "night");
    again.SelectSection(3);
    EXPECT_EQ(again.ReadString("Style", ""), "orphan");
    again.SelectSection(0);
    // Caption is not among the keys a section writes, and saving must leave such keys as they
    // were.
    EXPECT_EQ(again.ReadString("Caption", ""), "Roads");

    // A file without section 1 leaves extra sections of the list in place.
    TGIS_Ini single(nullptr, "");
    single.File().SetStrings({"[Orvemark Layer]", "Line.Width=3"});
    single.SetLayer(nullptr);
    list.LoadFromIni(single);
    // Loading never shrinks this list: section 1 has no counterpart in the text and stays as it
    // was, while section 0 takes the new width 3.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(static_cast<TGIS_ParamsSectionVector*>(list.GetItem(0))->GetLine()->GetWidth(), 3);
}

// Every key that a section writes, in the order it is written.
const char* const kSectionKeys[] = {
    "Style",
    "Visible",
    "MinZoom",
    "MaxZoom",
    "MinScale",
    "MaxScale",
    "Legend",
    "Query",
    "Render.Expression",
    "Render.Chart",
    "Render.MinVal",
    "Render.MaxVal",
    "Render.Zones",
    "Render.MinValEx",
    "Render.MaxValEx",
    "Render.ZonesEx",
    "Render.SizeDefault",
    "Render.ColorDefault",
    "Render.StartSize",
    "Render.EndSize",
    "Render.StartColor",
    "Render.EndColor",
    "Render.StartSizeEx",
    "Render.EndSizeEx",
    "Render.StartColorEx",
    "Render.EndColorEx",
    "Render.Round",
    "Line.Style",
    "Line.Width",
    "Line.Color",
    "Line.Bitmap",
    "Line.Pattern",
    "Line.Symbol",
    "Line.SymbolGap",
    "Line.SymbolRotate",
    "Line.OutlineStyle",
    "Line.OutlineWidth",
    "Line.OutlineColor",
    "Line.OutlineBitmap",
    "Line.OutlinePattern",
    "Line.SmartSize",
    "Line.SmartSizeField",
    "Line.ShowLegend",
    "Area.Color",
    "Area.Bitmap",
    "Area.Pattern",
    "Area.Symbol",
    "Area.SymbolSize",
    "Area.SymbolGap",
    "Area.SymbolRotate",
    "Area.OutlineStyle",
    "Area.OutlineWidth",
    "Area.OutlineColor",
    "Area.OutlineBitmap",
    "Area.OutlinePattern",
    "Area.OutlineSymbol",
    "Area.OutlineGap",
    "Area.OutlineRotate",
    "Area.SmartSize",
    "Area.SmartSizeField",
    "Area.ShowLegend",
    "Marker.Style",
    "Marker.Size",
    "Marker.Color",
    "Marker.Bitmap",
    "Marker.Pattern",
    "Marker.Symbol",
    "Marker.SymbolRotate",
    "Marker.OutlineWidth",
    "Marker.OutlineColor",
    "Marker.OutlineBitmap",
    "Marker.OutlinePattern",
    "Marker.SmartSize",
    "Marker.SmartSizeField",
    "Marker.ShowLegend",
    "Label.Visible",
    "Label.Allocator",
    "Label.Duplicates",
    "Label.Field",
    "Label.Value",
    "Label.Font.Name",
    "Label.Font.Size",
    "Label.Font.Style",
    "Label.Font.Color",
    "Label.Width",
    "Label.Height",
    "Label.Position",
    "Label.Alignment",
    "Label.Rotate",
    "Label.Color",
    "Label.Bitmap",
    "Label.Pattern",
    "Label.OutlineStyle",
    "Label.OutlineWidth",
    "Label.OutlineColor",
    "Label.OutlineBitmap",
    "Label.OutlinePattern",
    "Label.SmartSize",
    "Label.SmartSizeField",
    "Label.ShowLegend",
    "Chart.Style",
    "Chart.Size",
    "Chart.Values",
    "Chart.Legend",
    "Chart.ShowLegend",
};

// Every property away from its default.
void FillSection(TGIS_ParamsSectionVector& s, const TGIS_Bitmap& picture)
{
    s.SetStyle("night");
    s.SetVisible(false);
    // The minimum stays below the maximum here and for the scales. A reversed pair would be
    // swapped on loading and spoil the comparison.
    s.SetMinZoom(0.25);
    s.SetMaxZoom(4000);
    s.SetMinScale(1e-6);
    s.SetMaxScale(0.5);
    // The line break here and the backslash in the query below have to be escaped, or the value
    // would not stay on one line or read back alike.
    s.SetLegend("Roads\nmain");
    s.SetQuery("TYPE = 'A\\B'");
    TGIS_ParamsRender* r = s.GetRender();
    r->SetExpression("POP / AREA");
    r->SetChart("A:B:C");
    r->SetMinVal(-1.5);
    r->SetMaxVal(1e9);
    r->SetZones(7);
    r->SetMinValEx(2);
    r->SetMaxValEx(3);
    r->SetZonesEx(4);
    // The size goes to the file as the decimal -268435455, and the colour below as the word
    // RENDER, so the round trip covers both forms.
    r->SetSizeDefault(GIS_RENDER_SIZE);
    r->SetColorDefault(GIS_RENDER_COLOR);
    r->SetStartSize(5);
    r->SetEndSize(600);
    r->SetStartColor(0x112233);
    r->SetEndColor(0x445566);
    r->SetStartSizeEx(6);
    r->SetEndSizeEx(700);
    r->SetStartColorEx(0x778899);
    r->SetEndColorEx(0xAABBCC);
    r->SetRound(2);
    TGIS_ParamsLine* l = s.GetLine();
    l->SetStyle(psDashDot);
    // Negative sizes are ordinary values here; the sign has to survive the file, as it does for
    // the marker size and the label width.
    l->SetWidth(-3);
    l->SetColor(0x00FF00);
    // The picture is written as a path, so the caller must pass a bitmap that was loaded from a
    // file.
    l->SetBitmap(&picture);
    l->SetPattern(bsCross);
    l->SetSymbolGap(11);
    l->SetSymbolRotate(0.5);
    l->SetOutlineStyle(psDot);
    l->SetOutlineWidth(2);
    l->SetOutlineColor(0x0000FF);
    l->SetOutlineBitmap(&picture);
    l->SetOutlinePattern(bsVertical);
    l->SetSmartSize(3);
    l->SetSmartSizeField("WIDTH");
    l->SetShowLegend(true);
    TGIS_ParamsArea* a = s.GetArea();
    a->SetColor(0x102030);
    a->SetBitmap(&picture);
    a->SetPattern(bsFDiagonal);
    a->SetSymbolSize(200);
    a->SetSymbolGap(10);
    a->SetSymbolRotate(1.25);
    a->SetOutlineStyle(psDash);
    a->SetOutlineWidth(GIS_RENDER_SIZE);
    a->SetOutlineColor(GIS_RENDER_COLOR);
    a->SetOutlinePattern(bsHorizontal);
    a->SetOutlineGap(12);
    a->SetOutlineRotate(2.5);
    a->SetSmartSize(9);
    a->SetSmartSizeField("AREA");
    a->SetShowLegend(true);
    TGIS_ParamsMarker* m = s.GetMarker();
    m->SetStyle(gisMarkerStyleTriangleLeft);
    m->SetSize(-8);
    m->SetColor(0x808000);
    m->SetPattern(bsDiagCross);
    m->SetSymbolRotate(3);
    m->SetOutlineWidth(4);
    m->SetOutlineColor(0x800080);
    m->SetOutlineBitmap(&picture);
    m->SetOutlinePattern(bsBDiagonal);
    m->SetSmartSize(1);
    m->SetSmartSizeField("SIZE");
    m->SetShowLegend(true);
    TGIS_ParamsLabel* b = s.GetLabel();
    b->SetVisible(false);
    b->SetAllocator(false);
    b->SetDuplicates(false);
    b->SetField("NAME");
    b->SetValue("{NAME}\n{POP}");
    // Font and Rotate are plain fields without a setter, so writing them raises no counter; saving
    // picks them up all the same.
    b->Font.Name = "DejaVu Sans";
    b->Font.Size = 11;
    b->Font.Style = fsBold | fsItalic;
    b->Font.Color = 0x0000FF;
    b->SetWidth(-200);
    b->SetHeight(300);
    b->SetPosition(TGIS_LabelPositions{gisLabelPositionUpLeft, gisLabelPositionFlow});
    b->SetAlignment(gisLabelAlignmentFollow);
    b->Rotate = 0.75;
    b->SetColor(0xFFFFFF);
    // Solid pattern and solid outline differ from the defaults for a label, which start out clear.
    b->SetPattern(bsSolid);
    b->SetOutlineStyle(psSolid);
    b->SetOutlineWidth(3);
    b->SetOutlineColor(0x00FFFF);
    b->SetOutlinePattern(bsClear);
    b->SetSmartSize(2);
    b->SetSmartSizeField("L");
    b->SetShowLegend(true);
    TGIS_ParamsChart* c = s.GetChart();
    c->SetStyle(gisChartStyleBar);
    c->SetSize(300);
    c->SetValues("0:100:5:1.5");
    // Something must follow the first two parts, or the setter would store an empty legend.
    c->SetLegend("min:max:a:b");
    c->SetShowLegend(true);
}

// Gives the key names of one section in sorted order, so that sections can be compared whatever
// order their lines have. Repeated keys are kept and would show up as a difference.
std::vector<std::string> SectionKeys(TGIS_Ini& ini, const std::string& section)
{
    std::vector<std::string> lines;
    ini.File().ReadSection(section, lines);
    std::vector<std::string> keys;
    // Cuts at the first equals sign, so one inside a value, as in the query TYPE = 'A\B', does no
    // harm. A line without any is taken whole.
    for (const std::string& line : lines)
        keys.push_back(line.substr(0, line.find('=')));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Saves two filled sections and checks them three ways: key names against kSectionKeys, values
// after loading into a new list, and the file as another parser reads it. A key added to a section
// must be added to kSectionKeys too.
TEST(Params, EveryKeyRoundTrips)
{
    testsupport::TempDir dir;
    const std::string picture = dir.file("pics/hatch.png");
    // The folder has to exist before the picture is saved, because QImage does not create it.
    fs::create_directories(dir.path() / "pics");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    TGIS_Bitmap bitmap;
    bitmap.LoadFromFile(picture);

    const std::string path = dir.file("layer.shp.ini");
    TGIS_ParamsList list;
    list.AddFirst(std::make_unique<TGIS_ParamsSectionVector>());
    FillSection(*static_cast<TGIS_ParamsSectionVector*>(list.GetItem(0)), bitmap);
    // Copies the filled section 0, so section 1 differs from it in the style alone.
    list.Add();
    static_cast<TGIS_ParamsSectionVector*>(list.GetItem(1))->SetStyle("day");
    {
        TGIS_Ini ini(nullptr, path);
        list.SaveToIni(ini);
        ini.Save();
    }

    TGIS_Ini ini(nullptr, path);
    std::vector<std::string> expected(std::begin(kSectionKeys), std::end(kSectionKeys));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SectionKeys(ini, "Orvemark Layer"), expected);
    EXPECT_EQ(SectionKeys(ini, "Orvemark Layer 1"), expected);
    ini.SelectSection(0);
    // A picture in a folder below the ini file is stored relative to it with a forward slash,
    // which lets the layer move together with its pictures.
    EXPECT_EQ(ini.ReadValue("Line.Bitmap"), "pics/hatch.png");
    EXPECT_EQ(ini.ReadValue("Render.ColorDefault"), "RENDER");
    EXPECT_EQ(ini.ReadValue("Area.OutlineWidth"), "-268435455");

    TGIS_ParamsList loaded;
    loaded.AddFirst(std::make_unique<TGIS_ParamsSectionVector>());
    loaded.LoadFromIni(ini);
    ASSERT_EQ(loaded.Count(), 2);
    auto* s = static_cast<TGIS_ParamsSectionVector*>(loaded.GetItem(0));
    ASSERT_NE(s->GetLine()->GetBitmap(), nullptr);
    // Loading turns the relative path back into the full one.
    EXPECT_EQ(s->GetLine()->GetBitmap()->FileName(), picture);
    EXPECT_EQ(s->GetLine()->GetOutlineBitmap()->Width(), 4);
    // FillSection set a lone LF; it was stored as an escape and comes back as CR LF.
    EXPECT_EQ(s->GetLabel()->GetValue(), "{NAME}\r\n{POP}");
    EXPECT_EQ(s->GetLabel()->Rotate, 0.75);
    EXPECT_EQ(s->GetRender()->GetSizeDefault(), GIS_RENDER_SIZE);
    EXPECT_EQ(s->GetChart()->Values(), (std::vector<double>{0, 100, 5, 1.5}));
    EXPECT_EQ(static_cast<TGIS_ParamsSectionVector*>(loaded.GetItem(1))->GetStyle(), "day");

    // Everything written reads back to the same text.
    std::vector<std::string> before, after;
    // The label's line break now differs in memory, LF in one list and CR LF in the other, but
    // both are written as the same escape, so the texts can still be equal.
    list.SaveToStrings(before);
    loaded.SaveToStrings(after);
    EXPECT_EQ(before, after);

    // An independent INI reader sees the same sections and keys.
    const std::string script = "import configparser, sys\n"
                               "p = configparser.RawConfigParser(strict=True, interpolation=None)\n"
                               "p.optionxform = str\n"
                               "p.read(sys.argv[1], encoding='cp1250')\n"
                               "for s in p.sections():\n"
                               "    print('[' + s + ']')\n"
                               "    for k in sorted(p[s]): print(k)\n";
    // The script's strict mode makes Python fail on a repeated section or key, and setting
    // optionxform to str keeps the case of the keys, which configparser would otherwise lower.
    const std::string scriptPath = dir.file("keys.py");
    testsupport::WriteFile(scriptPath, script);
    std::string out;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(scriptPath) + " " +
                                   testsupport::ShellQuote(path),
                               &out),
              0);
    std::string mine;
    // Built in the order in which the script prints: sections as they stand in the file, keys
    // sorted within each.
    for (const char* section : {"Orvemark Layer", "Orvemark Layer 1"}) {
        mine += std::string("[") + section + "]\n";
        for (const std::string& key : SectionKeys(ini, section))
            mine += key + "\n";
    }
    EXPECT_EQ(out, mine);
}

// Parameters also travel as plain lines. A single part writes its keys without a section header
// and can read them back that way; a list writes headers, since it must tell its sections apart.
TEST(Params, StringsExchange)
{
    TGIS_ParamsLine line;
    line.SetWidth(7);
    line.SetSmartSizeField("W");
    std::vector<std::string> lines;
    line.SaveToStrings(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Line.Width=7"), lines.end());
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("[Orvemark Layer]"), std::string::npos);

    // A fresh line starts with width 1, so 7 can only come from the text.
    TGIS_ParamsLine read;
    read.LoadFromStrings(lines);
    EXPECT_EQ(read.GetWidth(), 7);
    EXPECT_EQ(read.GetSmartSizeField(), "W");

    TGIS_ParamsList list;
    list.AddFirst(std::make_unique<TGIS_ParamsSectionVector>());
    list.Add();
    std::vector<std::string> all;
    list.SaveToStrings(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "[Orvemark Layer]"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "[Orvemark Layer 1]"), all.end());
}

} // namespace
