#pragma once
// The data window's filter: a tree of AND/OR groups of conditions on the
// grid's columns, turned into one text of the kernel's query language, and
// kept in a small UTF-8 XML file (".flt") that reopens as it was built:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <GevraFilter version="1">
//     <Group operator="AND|OR">
//       <Condition column="FIELD" operator="=|<>|<|<=|>|>=|LIKE|NOT LIKE|BETWEEN|IN">
//         <Value type="String|Integer|Float|Boolean|Date">text</Value> ...
//       </Condition>
//       <Group ...> ... </Group>
//     </Group>
//   </GevraFilter>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/variant.h"

enum class TFilterOperator { Eq, Ne, Lt, Le, Gt, Ge, Like, NotLike, Between, In };

struct TFilterNode {
    bool IsGroup = true;
    // Groups: OR between the children, else AND.
    bool Or = false;
    std::vector<TFilterNode> Children;
    // Conditions: the column, the operator and its values (two for
    // BETWEEN, any number for IN, one otherwise).
    std::string Column;
    TFilterOperator Operator = TFilterOperator::Eq;
    std::vector<Variant> Values;

    bool operator==(const TFilterNode& other) const;
};

// A condition on a column, and a group of nodes (OR between them when
// `orGroup`, else AND).
TFilterNode FilterCondition(std::string column, TFilterOperator op, std::vector<Variant> values = {});
TFilterNode FilterGroup(bool orGroup, std::vector<TFilterNode> children);

class EFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operator's text in the query language ("=", "NOT LIKE" ...), and back
// (without regard to case); false for an unknown text.
std::string FilterOperatorText(TFilterOperator op);
bool FilterOperatorFromText(const std::string& text, TFilterOperator& op);

// The query text: each group and each condition in parentheses (the
// kernel's OR binds tighter than AND), names in brackets, texts as literals
// with their apostrophes doubled, numbers with a "." and dates as day
// numbers. Empty for a tree without conditions. Raises EFilterError for a
// condition with the wrong number of values.
std::string FilterQueryText(const TFilterNode& root);

// The tree as the filter file's bytes, and back. Reading raises
// EFilterError, with the reason, for a file that is not such XML or that
// names an operator the language lacks or a column not in `columns`
// (compared without regard to case; an empty list takes every name).
std::string FilterToXml(const TFilterNode& root);
TFilterNode FilterFromXml(const std::string& bytes, const std::vector<std::string>& columns);
