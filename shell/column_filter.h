#pragma once
// The filter of one column as its header's list and the "Autofiltr" dialog
// make it: conditions on the column, joined to the window's filter tree as
// one more part of its top AND group. Choosing anew for the column replaces
// its part and keeps the conditions on the other columns.
#include <string>
#include <vector>

#include "shell/grid_filter.h"
#include "shell/grid_values.h"

enum class TColumnFilterOperator {
    Equals,
    NotEquals,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Blank,
    NotBlank,
    BeginsWith,
    NotBeginsWith,
    EndsWith,
    NotEndsWith,
    Contains,
    NotContains,
    Yesterday,
    Today,
    Tomorrow,
    Last7Days,
    LastWeek,
    Last14Days,
    LastTwoWeeks,
    Last30Days,
    LastMonth,
    LastYear,
    Past,
    ThisWeek,
    ThisMonth,
    ThisYear,
    Next7Days,
    NextWeek,
    Next14Days,
    NextTwoWeeks,
    Next30Days,
    NextMonth,
    NextYear,
    Future,
};

// The operators a column offers, in the dialog's order: every column the
// comparisons and blanks, a text column the wildcard ones, a date column
// the days counted from today.
std::vector<TColumnFilterOperator> ColumnFilterOperators(TGIS_DataSetFieldType type);
// The identifier of the operator's resource text ("FilterEquals" ...).
const char* ColumnFilterOperatorTextId(TColumnFilterOperator op);
// Blanks and the days counted from today take no value.
bool ColumnFilterNeedsValue(TColumnFilterOperator op);

// The condition as a node of the filter tree. `value` is typed for the
// column; the wildcard operators take it as text in which "_" and "%" stay
// wildcards. `today` is the day number (days since 1899-12-30) the days of
// the date operators are counted from; weeks begin on Monday. A blank text
// is the empty text or none; a blank of any other column is none.
TFilterNode ColumnFilterNode(const TGridColumnInfo& column, TColumnFilterOperator op, const Variant& value,
                             double today);
// The operator and value that make the node (as above, for the same today);
// false when no single operator does.
bool ColumnFilterFromNode(const TFilterNode& node, const TGridColumnInfo& column, double today,
                          TColumnFilterOperator& op, Variant& value);

// The parts of the filter that are the column's own: the whole filter when
// every condition of it names the column, else the children of its top AND
// group that name only the column.
std::vector<TFilterNode> ColumnFilterParts(const TFilterNode& root, const std::string& column);
// The filter with the column's own parts replaced by `part` (nil, or a node
// without conditions: removed), as an AND group.
TFilterNode WithColumnFilter(const TFilterNode& root, const std::string& column, const TFilterNode* part);
// Whether some condition of the filter names the column.
bool FilterNamesColumn(const TFilterNode& root, const std::string& column);
