// Grid layouts as the settings keep them: the round trip, the keys of
// names with slashes, and stored texts that cannot be used in whole or in
// part.
#include <gtest/gtest.h>

#include "shell/grid_layout.h"
#include "support/ui/settings_fixture.h"
#include "ui_base/settings_store.h"

namespace {

// Sample() leaves GIS_UID out, so the round trip also shows that a known column absent from the
// layout is neither added nor reported.
const std::vector<std::string> kColumns = {"GIS_UID", "NAZWA", "WOJ", "LUD"};

TGridLayout Sample()
{
    TGridLayout l;
    // List order and positions differ: WOJ is second in the list but has position 0, so a reader
    // that sorted by position or renumbered would fail the comparison by index.
    l.Columns = {{"NAZWA", true, 1, 120, 0}, {"WOJ", false, 0, 80, 0}, {"LUD", true, 2, 60, 1}};
    l.SortColumn = "LUD";
    l.SortDescending = true;
    l.Grouping = {"WOJ"};
    TFilterNode c;
    c.IsGroup = false;
    c.Column = "NAZWA";
    c.Operator = TFilterOperator::Like;
    c.Values = {Variant("O'B%")};
    l.Filter.Or = true;
    l.Filter.Children = {c};
    l.FilterActive = true;
    return l;
}

TEST(GridLayout, RoundTripKeepsEveryPart)
{
    std::vector<std::string> problems;
    const TGridLayout back = GridLayoutFromJson(GridLayoutToJson(Sample()), kColumns, problems);
    EXPECT_TRUE(problems.empty());
    const TGridLayout s = Sample();
    ASSERT_EQ(back.Columns.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Columns[i].Name, s.Columns[i].Name);
        EXPECT_EQ(back.Columns[i].Visible, s.Columns[i].Visible);
        EXPECT_EQ(back.Columns[i].Position, s.Columns[i].Position);
        EXPECT_EQ(back.Columns[i].Width, s.Columns[i].Width);
        EXPECT_EQ(back.Columns[i].Summary, s.Columns[i].Summary);
    }
    EXPECT_EQ(back.SortColumn, "LUD");
    EXPECT_TRUE(back.SortDescending);
    EXPECT_EQ(back.Grouping, s.Grouping);
    EXPECT_TRUE(back.Filter == s.Filter);
    EXPECT_TRUE(back.FilterActive);
}

TEST(GridLayout, UnusablePartsAreLeftOutWithTheirReason)
{
    // Each text comes with the exact number of reasons and of columns left. In the third, NAZWA
    // stays although its width of -5 is refused, and BRAK is dropped: two problems, one column. In
    // the last, X, Y and the filter on Z give one reason each, while WOJ is known and adds none.
    const struct {
        std::string name;
        std::string json;
        std::size_t problems;
        std::size_t columns;
    } cases[] = {
        {"garbage", "}{ not json", 1, 0},
        {"unknown version", R"({"version":9,"columns":[{"name":"NAZWA"}]})", 1, 0},
        {"negative width and an unknown column",
         R"({"version":1,"columns":[{"name":"NAZWA","width":-5},{"name":"BRAK","width":10}]})", 2, 1},
        {"sort, grouping and filter on missing columns",
         R"({"version":1,"columns":[],"sort":{"column":"X"},"grouping":["Y","WOJ"],)"
         R"("filter":{"active":true,"tree":"<GevraFilter version=\"1\"><Group><Condition column=\"Z\" operator=\"=\"><Value>1</Value></Condition></Group></GevraFilter>"}})",
         3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const TGridLayout l = GridLayoutFromJson(c.json, kColumns, problems);
        EXPECT_EQ(problems.size(), c.problems);
        EXPECT_EQ(l.Columns.size(), c.columns);
        for (const auto& col : l.Columns)
            EXPECT_GE(col.Width, 0);
        // This holds even for the text that says "active":true, as its condition's column Z is not
        // in kColumns.
        EXPECT_FALSE(l.FilterActive);
        EXPECT_TRUE(l.SortColumn.empty());
    }
}

// Layers "a/b" and "a\b" keep apart in the real settings store.
TEST(GridLayout, NamesWithSlashesKeepApart)
{
    uitest::UstawieniaTestowe settings;
    TMagazynUstawien store;
    const std::string names[] = {"a/b", "a\\b", "a%2Fb", "a"};
    // All four are written before any is read, so two names sharing a key would show as an
    // overwritten text. The name a%2Fb is what a/b becomes when its slash is percent-escaped.
    for (const auto& n : names)
        store.ZapiszTekst(GridLayoutKey("Raport/1", n), "layout of " + n);
    for (const auto& n : names)
        EXPECT_EQ(store.CzytajTekst(GridLayoutKey("Raport/1", n)), "layout of " + n);
    // Joined by a slash, these parts would read almost like Raport/1 with layer a, which was
    // written above; the border between report and layer must still count.
    EXPECT_EQ(store.CzytajTekst(GridLayoutKey("Raport", "1\\a")), "");
}

} // namespace
