// A column's filter as its header list and the "Autofiltr" dialog make it:
// every operator's condition reads back as the operator and value that
// made it, the date operators take the days a calendar gives for a fixed
// today (weeks from Monday, months and leap years), and choosing for a
// column replaces its own conditions and keeps the other columns'.
#include <gtest/gtest.h>

#include <QDate>

#include "shell/column_filter.h"

namespace {

using O = TColumnFilterOperator;
using F = TFilterOperator;

// Dates travel as day numbers counted from 30 December 1899, so 1 January 1900 is 2 and 1 March
// 2024 is 45352. A whole number is midnight; a fraction is the time of day.
double Day(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// Caption and Name get the same text and the other members keep their defaults. The name is what
// the built conditions carry, so the tests compare against these literals.
TGridColumnInfo Column(const char* name, TGIS_DataSetFieldType type)
{
    TGridColumnInfo c;
    c.Name = c.Caption = name;
    c.Type = type;
    return c;
}

// A round trip: ColumnFilterNode turns the operator and value into a filter node, and
// ColumnFilterFromNode has to find both again from that node, the column and the same today.
TEST(ColumnFilter, EveryOperatorReadsBackAsItWasChosen)
{
    const TGridColumnInfo text = Column("NAZWA", TGIS_DataSetFieldType::String);
    const TGridColumnInfo number = Column("LUD", TGIS_DataSetFieldType::Integer);
    const TGridColumnInfo date = Column("DATA", TGIS_DataSetFieldType::DateTime);
    const double today = Day(2024, 3, 1);
    for (const TGridColumnInfo& c : {text, number, date}) {
        const std::vector<O> ops = ColumnFilterOperators(c.Type);
        // Wildcards for texts only, days from today for dates only.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), O::Contains), c.Type == TGIS_DataSetFieldType::String ? 1 : 0);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), O::Today), c.Type == TGIS_DataSetFieldType::DateTime ? 1 : 0);
        for (O op : ops) {
            SCOPED_TRACE(ColumnFilterOperatorTextId(op));
            // The text holds both wildcard characters, so a pattern operator must hand back what
            // was typed and not an escaped or cut form. The number is negative, and the date is 27
            // February 2024, three days before today.
            const Variant value = c.Type == TGIS_DataSetFieldType::String     ? Variant("a%b_")
                                  : c.Type == TGIS_DataSetFieldType::DateTime ? Variant::FromDate(today - 3)
                                                                              : Variant(-5);
            // Operators that take no value get an empty Variant, the same as a caller without an
            // input would pass. Today goes in for number and text columns as well, because the
            // signature is shared.
            const TFilterNode node = ColumnFilterNode(c, op, ColumnFilterNeedsValue(op) ? value : Variant(), today);
            // This proves just that the node can be written as query text; the text itself is not
            // compared here.
            EXPECT_NO_THROW(FilterQueryText(node));
            // Declared inside the loop, so a result left by the previous operator cannot make this
            // one pass.
            O back{};
            Variant v;
            ASSERT_TRUE(ColumnFilterFromNode(node, c, today, back, v));
            // "Past" and "Future" are one comparison with today, which reads
            // back as that comparison.
            const O expected = op == O::Past ? O::Less : op == O::Future ? O::GreaterEqual : op;
            EXPECT_EQ(back, expected);
            if (ColumnFilterNeedsValue(op)) {
                EXPECT_TRUE(v.Identical(value)) << VarToStr(v);
            }
            // Another day's ranges are other conditions.
            if (node.IsGroup) {
                // 400 days on is 5 April 2025, far enough that even a whole-year range has moved.
                // The node may still be read, but as something else: the 2024 range made by
                // ThisYear fits LastYear there. That is why the check is on the pair of success
                // and the same operator.
                EXPECT_FALSE(ColumnFilterFromNode(node, c, today + 400, back, v) && back == op);
            }
        }
    }
    // A blank text is the empty text (which takes none too); a blank number
    // is none.
    EXPECT_TRUE(ColumnFilterNode(text, O::Blank, {}, 0) == FilterCondition("NAZWA", F::Eq, {Variant("")}));
    EXPECT_TRUE(ColumnFilterNode(number, O::NotBlank, {}, 0) == FilterCondition("LUD", F::Ne, {Variant::Null()}));
    // The wildcard stands before the value, because the text may begin with anything: "x" gives
    // "%x".
    EXPECT_TRUE(ColumnFilterNode(text, O::NotEndsWith, Variant("x"), 0) ==
                FilterCondition("NAZWA", F::NotLike, {Variant("%x")}));
    // A pattern no operator makes, and a condition on another column.
    O op{};
    Variant v;
    EXPECT_FALSE(ColumnFilterFromNode(FilterCondition("NAZWA", F::Like, {Variant("a_b")}), text, 0, op, v));
    EXPECT_FALSE(ColumnFilterFromNode(FilterCondition("WOJ", F::Eq, {Variant("a")}), text, 0, op, v));
    // The column and its type match here, but a Between has no entry in the column's list, so
    // reading must fail instead of returning one of its two bounds.
    EXPECT_FALSE(ColumnFilterFromNode(FilterCondition("LUD", F::Between, {Variant(1), Variant(2)}), number, 0, op, v));
}

TEST(ColumnFilter, DateOperatorsTakeTheCalendarsDays)
{
    const TGridColumnInfo date = Column("DATA", TGIS_DataSetFieldType::DateTime);
    // Friday 1 March 2024, after a leap February; weeks begin on Monday.
    const double today = Day(2024, 3, 1);
    // Ranges are half open. Last7Days runs from 23 to 29 February and leaves today out, and
    // Next7Days runs from 2 to 8 March, so neither overlaps Today.
    const struct {
        O op;
        QDate from, to; // [from, to)
    } cases[] = {
        {O::Yesterday, {2024, 2, 29}, {2024, 3, 1}},  {O::Today, {2024, 3, 1}, {2024, 3, 2}},
        {O::Tomorrow, {2024, 3, 2}, {2024, 3, 3}},    {O::Last7Days, {2024, 2, 23}, {2024, 3, 1}},
        {O::Last14Days, {2024, 2, 16}, {2024, 3, 1}}, {O::Last30Days, {2024, 1, 31}, {2024, 3, 1}},
        {O::Next7Days, {2024, 3, 2}, {2024, 3, 9}},   {O::Next14Days, {2024, 3, 2}, {2024, 3, 16}},
        {O::Next30Days, {2024, 3, 2}, {2024, 4, 1}},  {O::ThisWeek, {2024, 2, 26}, {2024, 3, 4}},
        {O::LastWeek, {2024, 2, 19}, {2024, 2, 26}},  {O::LastTwoWeeks, {2024, 2, 12}, {2024, 2, 26}},
        {O::NextWeek, {2024, 3, 4}, {2024, 3, 11}},   {O::NextTwoWeeks, {2024, 3, 4}, {2024, 3, 18}},
        {O::ThisMonth, {2024, 3, 1}, {2024, 4, 1}},   {O::LastMonth, {2024, 2, 1}, {2024, 3, 1}},
        {O::NextMonth, {2024, 4, 1}, {2024, 5, 1}},   {O::ThisYear, {2024, 1, 1}, {2025, 1, 1}},
        {O::LastYear, {2023, 1, 1}, {2024, 1, 1}},    {O::NextYear, {2025, 1, 1}, {2026, 1, 1}},
    };
    // The same day count as Day, wrapped as a date Variant so that it can equal the values inside
    // a node.
    const auto day = [](const QDate& d) {
        return Variant::FromDate(static_cast<double>(QDate(1899, 12, 30).daysTo(d)));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ColumnFilterOperatorTextId(c.op));
        EXPECT_FALSE(ColumnFilterNeedsValue(c.op));
        // The first argument false joins the children with AND. The order matters to the
        // comparison: lower bound first, then the upper one. The upper bound is "less than the
        // next day", so a row stamped late on the last day is still kept.
        const TFilterNode expected = FilterGroup(
            false, {FilterCondition("DATA", F::Ge, {day(c.from)}), FilterCondition("DATA", F::Lt, {day(c.to)})});
        EXPECT_TRUE(ColumnFilterNode(date, c.op, {}, today) == expected)
            << FilterQueryText(ColumnFilterNode(date, c.op, {}, today));
        // A time of day in today's number counts as that day.
        EXPECT_TRUE(ColumnFilterNode(date, c.op, {}, today + 0.75) == expected);
    }
    // Past and Future are single conditions, not ranges, so they stay out of the table. Today
    // belongs to neither: Past ends before 1 March and Future starts with 2 March.
    EXPECT_TRUE(ColumnFilterNode(date, O::Past, {}, today) == FilterCondition("DATA", F::Lt, {day({2024, 3, 1})}));
    EXPECT_TRUE(ColumnFilterNode(date, O::Future, {}, today) == FilterCondition("DATA", F::Ge, {day({2024, 3, 2})}));
    // This week of a Sunday began six days before.
    const TFilterNode week = ColumnFilterNode(date, O::ThisWeek, {}, Day(2024, 3, 3));
    // Children[0] is the lower bound. Weeks starting on Sunday would give 3 March here instead of
    // Monday 26 February.
    EXPECT_TRUE(week.Children[0].Values[0].Identical(day({2024, 2, 26})));
}

TEST(ColumnFilter, ChoosingForAColumnReplacesOnlyItsOwnConditions)
{
    const auto a = [](int v) { return FilterCondition("A", F::Eq, {Variant(v)}); };
    const auto b = [](int v) { return FilterCondition("B", F::Gt, {Variant(v)}); };
    // An OR group that names one column counts as a single part of that column: it is listed,
    // replaced or removed as a unit.
    const TFilterNode twoOnA = FilterGroup(true, {a(1), a(2)});
    // For each root: the parts ColumnFilterParts must list for A, the tree after A = 3 is chosen,
    // and the tree after A's filter is taken away. A new condition goes behind the kept ones, and
    // the result is an AND group even when the root was a lone condition or an OR.
    const struct {
        const char* name;
        TFilterNode root;
        std::vector<TFilterNode> partsOfA;
        TFilterNode withA3;
        TFilterNode withoutA;
    } cases[] = {
        {"empty", FilterGroup(false, {}), {}, FilterGroup(false, {a(3)}), FilterGroup(false, {})},
        {"and of both columns",
         FilterGroup(false, {a(1), b(5), twoOnA}),
         {a(1), twoOnA},
         FilterGroup(false, {b(5), a(3)}),
         FilterGroup(false, {b(5)})},
        {"only on A, as an OR group", twoOnA, {twoOnA}, FilterGroup(false, {a(3)}), FilterGroup(false, {})},
        {"a group of one is its child",
         FilterGroup(false, {twoOnA}),
         {twoOnA},
         FilterGroup(false, {a(3)}),
         FilterGroup(false, {})},
        {"a lone condition, names without case",
         FilterCondition("a", F::Eq, {Variant(1)}),
         {FilterCondition("a", F::Eq, {Variant(1)})},
         FilterGroup(false, {a(3)}),
         FilterGroup(false, {})},
        {"an OR of both columns stays whole",
         FilterGroup(true, {a(1), b(5)}),
         {},
         FilterGroup(false, {FilterGroup(true, {a(1), b(5)}), a(3)}),
         FilterGroup(false, {FilterGroup(true, {a(1), b(5)})})},
        {"empty groups go",
         FilterGroup(false, {FilterGroup(true, {}), b(5)}),
         {},
         FilterGroup(false, {b(5), a(3)}),
         FilterGroup(false, {b(5)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vectors are compared in order, so the parts must come as they stand in the root.
        EXPECT_TRUE(ColumnFilterParts(c.root, "A") == c.partsOfA);
        const TFilterNode a3 = a(3);
        EXPECT_TRUE(WithColumnFilter(c.root, "A", &a3) == c.withA3)
            << FilterQueryText(WithColumnFilter(c.root, "A", &a3));
        EXPECT_TRUE(WithColumnFilter(c.root, "A", nullptr) == c.withoutA);
        const TFilterNode none = FilterGroup(false, {});
        // An empty group means the same as a null pointer: no condition is left for the column.
        EXPECT_TRUE(WithColumnFilter(c.root, "A", &none) == c.withoutA);
    }
    // The name sits two groups deep and in the other case, so the search has to descend and ignore
    // case.
    EXPECT_TRUE(FilterNamesColumn(FilterGroup(true, {b(1), FilterGroup(false, {a(1)})}), "a"));
    EXPECT_FALSE(FilterNamesColumn(FilterGroup(true, {b(1)}), "A"));
}

} // namespace
