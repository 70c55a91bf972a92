#pragma once
// A small reader of SQL text that finds the tables a query names after
// FROM and JOIN, at any depth (subqueries included). It understands
// quoted texts, quoted and bracketed names and comments, and nothing of
// the rest of the grammar, which is all it needs to tell whether a table
// belongs to a query.
#include <string>
#include <string_view>
#include <vector>

// The tables in order of appearance, each as its qualified name with quotes
// removed ("dbo.Gminy"). False when the text does not read as
// a query: unbalanced quotes, brackets or parentheses, or a FROM or JOIN
// with no table after it. `texts`, when given, receives each name exactly
// as it stands in the SQL (quotes kept), to be written into other SQL.
bool SqlTablesOf(std::string_view sql, std::vector<std::string>& tables, std::vector<std::string>* texts = nullptr);

// Whether two names from SqlTablesOf name the same table: equal without
// regard to case, or so in their last part when one of them has no schema.
bool SqlSameTable(std::string_view a, std::string_view b);
