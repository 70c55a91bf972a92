/*
 * Translates between the operators offered for a column and the nodes of the filter tree, in both
 * directions, and puts one column's conditions into the whole filter or takes them out.
 * ColumnFilterNode builds a node and ColumnFilterFromNode recognises it by its shape, so a change
 * in what the first builds needs the matching change in the second. ColumnFilterParts finds what a
 * column contributes, and WithColumnFilter swaps that for a new part and leaves the other columns'
 * conditions in place. Date operators become fixed days counted from the day the caller passes.
 */
#include "shell/column_filter.h"

#include <QDate>

#include <cmath>
#include <utility>

#include "platform/text.h"

namespace {

using O = TColumnFilterOperator;

struct OperatorText {
    O op;
    const char* id;
};

// An operator missing from this table gets the text of Equals, so a new one needs a row here.
constexpr OperatorText kTexts[] = {
    {O::Equals, "FilterEquals"},
    {O::NotEquals, "FilterNotEquals"},
    {O::Less, "FilterLess"},
    {O::LessEqual, "FilterLessEqual"},
    {O::Greater, "FilterGreater"},
    {O::GreaterEqual, "FilterGreaterEqual"},
    {O::Blank, "FilterBlank"},
    {O::NotBlank, "FilterNotBlank"},
    {O::BeginsWith, "FilterBeginsWith"},
    {O::NotBeginsWith, "FilterNotBeginsWith"},
    {O::EndsWith, "FilterEndsWith"},
    {O::NotEndsWith, "FilterNotEndsWith"},
    {O::Contains, "FilterContains"},
    {O::NotContains, "FilterNotContains"},
    {O::Yesterday, "FilterYesterday"},
    {O::Today, "FilterToday"},
    {O::Tomorrow, "FilterTomorrow"},
    {O::Last7Days, "FilterLast7Days"},
    {O::LastWeek, "FilterLastWeek"},
    {O::Last14Days, "FilterLast14Days"},
    {O::LastTwoWeeks, "FilterLastTwoWeeks"},
    {O::Last30Days, "FilterLast30Days"},
    {O::LastMonth, "FilterLastMonth"},
    {O::LastYear, "FilterLastYear"},
    {O::Past, "FilterPast"},
    {O::ThisWeek, "FilterThisWeek"},
    {O::ThisMonth, "FilterThisMonth"},
    {O::ThisYear, "FilterThisYear"},
    {O::Next7Days, "FilterNext7Days"},
    {O::NextWeek, "FilterNextWeek"},
    {O::Next14Days, "FilterNext14Days"},
    {O::NextTwoWeeks, "FilterNextTwoWeeks"},
    {O::Next30Days, "FilterNext30Days"},
    {O::NextMonth, "FilterNextMonth"},
    {O::NextYear, "FilterNextYear"},
    {O::Future, "FilterFuture"},
};

// The wildcard operators: the pattern's text before and after the value,
// and whether rows that match are left out.
struct Pattern {
    O op;
    const char* before;
    const char* after;
    bool negated;
};

// The order here is also the order in which a text column offers these operators. Each combination
// of wildcards and negation occurs once, which lets a pattern be traced back to one operator.
constexpr Pattern kPatterns[] = {
    {O::BeginsWith, "", "%", false}, {O::NotBeginsWith, "", "%", true}, {O::EndsWith, "%", "", false},
    {O::NotEndsWith, "%", "", true}, {O::Contains, "%", "%", false},    {O::NotContains, "%", "%", true},
};

// Day 0 of the date values: 1 January 2024 is day 45292.
const QDate kDayZero(1899, 12, 30);

double DayNumber(const QDate& d) { return static_cast<double>(kDayZero.daysTo(d)); }

// The days of a date operator as [from, to), counted from today.
bool DayRange(O op, double today, double& from, double& to)
{
    // The time of day is dropped: 45294.6 counts as day 45294.
    const double t = std::floor(today);
    const QDate d = kDayZero.addDays(static_cast<qint64>(t));
    // Qt numbers the days from Monday as 1, so Wednesday 45294 goes back 2 days to Monday 45292.
    const double monday = t - (d.dayOfWeek() - 1);
    const QDate month(d.year(), d.month(), 1);
    const QDate year(d.year(), 1, 1);
    const auto days = [&](double a, double b) {
        from = a;
        to = b;
        return true;
    };
    // Months and years go through the calendar because their lengths differ: on 15 January 2024
    // LastMonth is [45261, 45292), the 31 days of December.
    const auto months = [&](const QDate& a, const QDate& b) { return days(DayNumber(a), DayNumber(b)); };
    switch (op) {
    case O::Yesterday: return days(t - 1, t);
    case O::Today: return days(t, t + 1);
    case O::Tomorrow: return days(t + 1, t + 2);
    // The last and next days leave today out.
    case O::Last7Days: return days(t - 7, t);
    case O::Last14Days: return days(t - 14, t);
    case O::Last30Days: return days(t - 30, t);
    case O::Next7Days: return days(t + 1, t + 8);
    case O::Next14Days: return days(t + 1, t + 15);
    case O::Next30Days: return days(t + 1, t + 31);
    case O::ThisWeek: return days(monday, monday + 7);
    case O::LastWeek: return days(monday - 7, monday);
    case O::LastTwoWeeks: return days(monday - 14, monday);
    case O::NextWeek: return days(monday + 7, monday + 14);
    case O::NextTwoWeeks: return days(monday + 7, monday + 21);
    case O::ThisMonth: return months(month, month.addMonths(1));
    case O::LastMonth: return months(month.addMonths(-1), month);
    case O::NextMonth: return months(month.addMonths(1), month.addMonths(2));
    case O::ThisYear: return months(year, year.addYears(1));
    case O::LastYear: return months(year.addYears(-1), year);
    case O::NextYear: return months(year.addYears(1), year.addYears(2));
    // Past and Future end up here as well, having only one bound; from and to are left untouched.
    default: return false;
    }
}

bool IsText(const TGridColumnInfo& column) { return column.Type == TGIS_DataSetFieldType::String; }

// A blank as the column holds it: a layer keeps an empty text as none, and
// the filter takes the empty text as none too.
Variant BlankValue(const TGridColumnInfo& column) { return IsText(column) ? Variant(std::string()) : Variant::Null(); }

// Null, empty and the empty text all count as blank, whatever the column's type.
bool IsBlankValue(const Variant& v) { return v.IsNull() || v.IsEmpty() || (v.IsString() && v.StringRef().empty()); }

// A group counts only if a condition lies somewhere inside it; empty groups, nested ones too,
// amount to no filter.
bool HasConditions(const TFilterNode& node)
{
    if (!node.IsGroup)
        return true;
    for (const TFilterNode& c : node.Children)
        if (HasConditions(c))
            return true;
    return false;
}

// Every condition names the column (and there is one).
bool OnlyOnColumn(const TFilterNode& node, const std::string& column)
{
    if (!node.IsGroup)
        return Utf8SameText(node.Column, column);
    bool any = false;
    for (const TFilterNode& c : node.Children) {
        // An empty group must be skipped: the recursive call would return false for it and spoil
        // the answer for the whole group.
        if (!HasConditions(c))
            continue;
        if (!OnlyOnColumn(c, column))
            return false;
        any = true;
    }
    return any;
}

// Exact comparison works because both sides are whole days; a value with a time of day, or of
// another type, does not match.
bool SameDay(const Variant& v, double day) { return v.Type() == VariantType::Date && v.AsDate() == day; }

} // namespace

std::vector<TColumnFilterOperator> ColumnFilterOperators(TGIS_DataSetFieldType type)
{
    std::vector<O> ops = {O::Equals,  O::NotEquals,    O::Less,  O::LessEqual,
                          O::Greater, O::GreaterEqual, O::Blank, O::NotBlank};
    if (type == TGIS_DataSetFieldType::String)
        for (const Pattern& p : kPatterns)
            ops.push_back(p.op);
    // Relies on the date operators standing together in the enum, from Yesterday to Future.
    if (type == TGIS_DataSetFieldType::DateTime)
        for (int o = static_cast<int>(O::Yesterday); o <= static_cast<int>(O::Future); ++o)
            ops.push_back(static_cast<O>(o));
    return ops;
}

const char* ColumnFilterOperatorTextId(TColumnFilterOperator op)
{
    for (const OperatorText& t : kTexts)
        if (t.op == op)
            return t.id;
    return "FilterEquals";
}

bool ColumnFilterNeedsValue(TColumnFilterOperator op)
{
    // Also tied to the enum's order: operators that take a value must come before Yesterday.
    return op != O::Blank && op != O::NotBlank && static_cast<int>(op) < static_cast<int>(O::Yesterday);
}

TFilterNode ColumnFilterNode(const TGridColumnInfo& column, TColumnFilterOperator op, const Variant& value,
                             double today)
{
    using F = TFilterOperator;
    const auto cond = [&](F f, Variant v) { return FilterCondition(column.Name, f, {std::move(v)}); };
    switch (op) {
    case O::Equals: return cond(F::Eq, value);
    case O::NotEquals: return cond(F::Ne, value);
    case O::Less: return cond(F::Lt, value);
    case O::LessEqual: return cond(F::Le, value);
    case O::Greater: return cond(F::Gt, value);
    case O::GreaterEqual: return cond(F::Ge, value);
    case O::Blank: return cond(F::Eq, BlankValue(column));
    case O::NotBlank: return cond(F::Ne, BlankValue(column));
    // Today belongs to neither: at 45294.6 Past is before 45294 and Future is from 45295 on.
    case O::Past: return cond(F::Lt, Variant::FromDate(std::floor(today)));
    case O::Future: return cond(F::Ge, Variant::FromDate(std::floor(today) + 1));
    default: break;
    }
    // The value is put between the operator's wildcards: Contains with "war" gives the pattern
    // "%war%".
    for (const Pattern& p : kPatterns)
        if (p.op == op)
            return cond(p.negated ? F::NotLike : F::Like, Variant(p.before + VarToStr(value) + p.after));
    double from = 0, to = 0;
    DayRange(op, today, from, to);
    // The upper bound is excluded, so any time during the last day still matches: Today on 45294
    // accepts 45294.9 but not 45295.
    return FilterGroup(false, {cond(F::Ge, Variant::FromDate(from)), cond(F::Lt, Variant::FromDate(to))});
}

// Returns false for a node that no single operator can show, and then leaves op and value
// untouched. Past and Future do not come back as themselves: they were built as single comparisons
// and return as Less and GreaterEqual with a date.
bool ColumnFilterFromNode(const TFilterNode& node, const TGridColumnInfo& column, double today,
                          TColumnFilterOperator& op, Variant& value)
{
    using F = TFilterOperator;
    if (node.IsGroup) {
        // The days of a date operator: from <= value < to.
        if (node.Or || node.Children.size() != 2)
            return false;
        const TFilterNode& a = node.Children[0];
        const TFilterNode& b = node.Children[1];
        if (a.IsGroup || b.IsGroup || a.Operator != F::Ge || b.Operator != F::Lt || a.Values.size() != 1 ||
            b.Values.size() != 1 || !Utf8SameText(a.Column, column.Name) || !Utf8SameText(b.Column, column.Name))
            return false;
        // The stored days are compared with those each operator gives today, so the name can
        // change with time: a filter made as Today is recognised as Yesterday a day later. Some
        // ranges coincide, such as Last7Days and LastWeek on a Monday; the one that comes first in
        // the enum is then reported.
        for (int o = static_cast<int>(O::Yesterday); o <= static_cast<int>(O::Future); ++o) {
            double from = 0, to = 0;
            if (DayRange(static_cast<O>(o), today, from, to) && SameDay(a.Values[0], from) &&
                SameDay(b.Values[0], to)) {
                op = static_cast<O>(o);
                value = Variant();
                return true;
            }
        }
        return false;
    }
    if (!Utf8SameText(node.Column, column.Name) || node.Values.size() != 1)
        return false;
    const Variant& v = node.Values[0];
    switch (node.Operator) {
    case F::Eq:
    case F::Ne:
        // A comparison with a blank is shown as Blank or NotBlank, which take no value.
        if (IsBlankValue(v)) {
            op = node.Operator == F::Eq ? O::Blank : O::NotBlank;
            value = Variant();
        } else {
            op = node.Operator == F::Eq ? O::Equals : O::NotEquals;
            value = v;
        }
        return true;
    case F::Lt: op = O::Less; break;
    case F::Le: op = O::LessEqual; break;
    case F::Gt: op = O::Greater; break;
    case F::Ge: op = O::GreaterEqual; break;
    case F::Like:
    case F::NotLike: {
        // The value between the wildcards the operator puts around it.
        const std::string p = VarToStr(v);
        const bool before = p.starts_with('%');
        // A lone "%" must not count twice: it is taken as the leading wildcard only, so it reads
        // as ending with an empty text.
        const bool after = p.size() > (before ? 1u : 0u) && p.ends_with('%');
        // A pattern without a wildcard at either end matches none of the operators.
        if (!before && !after)
            return false;
        for (const Pattern& pat : kPatterns)
            if (pat.negated == (node.Operator == F::NotLike) && (*pat.before != 0) == before &&
                (*pat.after != 0) == after) {
                op = pat.op;
                // Cuts off only the wildcards found: "%war%" has 5 characters, and skipping 1 and
                // taking 5 - 1 - 1 leaves "war".
                value = Variant(p.substr(before ? 1 : 0, p.size() - (before ? 1 : 0) - (after ? 1 : 0)));
                return true;
            }
        return false;
    }
    default: return false;
    }
    value = v;
    return true;
}

std::vector<TFilterNode> ColumnFilterParts(const TFilterNode& root, const std::string& column)
{
    // The whole filter concerns this column, so it is returned as one part, whether its conditions
    // are joined by AND or OR.
    if (OnlyOnColumn(root, column)) {
        // The window keeps a group at the top: a group of one is its child.
        const TFilterNode* part = &root;
        while (part->IsGroup && part->Children.size() == 1)
            part = &part->Children.front();
        return {*part};
    }
    std::vector<TFilterNode> parts;
    // Only children of a top AND group can be taken out on their own. Under an OR with other
    // columns a condition has no separate meaning, so the result is empty; a child that mixes
    // columns is passed over too.
    if (root.IsGroup && !root.Or)
        for (const TFilterNode& c : root.Children)
            if (OnlyOnColumn(c, column))
                parts.push_back(c);
    return parts;
}

// Replaces the column's conditions by `part`, or just removes them when it is null or holds no
// condition. The result is an AND group, even with one child or none.
TFilterNode WithColumnFilter(const TFilterNode& root, const std::string& column, const TFilterNode* part)
{
    std::vector<TFilterNode> kept;
    if (!HasConditions(root) || OnlyOnColumn(root, column)) {
        // Nothing of the other columns to keep.
    } else if (root.IsGroup && !root.Or) {
        for (const TFilterNode& c : root.Children)
            if (HasConditions(c) && !OnlyOnColumn(c, column))
                kept.push_back(c);
    } else {
        // A single condition on another column, or an OR that mixes columns, is kept whole and the
        // new part is added beside it: "A = 1 or B = 2" with the part "A > 5" becomes "(A = 1 or B
        // = 2) and A > 5".
        kept.push_back(root);
    }
    if (part && HasConditions(*part))
        kept.push_back(*part);
    return FilterGroup(false, std::move(kept));
}

// Looks at every depth and also inside OR groups, so it can be true for a column for which
// ColumnFilterParts finds nothing to show.
bool FilterNamesColumn(const TFilterNode& root, const std::string& column)
{
    if (!root.IsGroup)
        return Utf8SameText(root.Column, column);
    for (const TFilterNode& c : root.Children)
        if (FilterNamesColumn(c, column))
            return true;
    return false;
}
