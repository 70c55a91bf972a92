#include "kernel/odbc/sql_tables.h"

#include "platform/text.h"

#include <array>
#include <cctype>

namespace {

enum class Kind { Word, Dot, Comma, Open, Close, Other };

struct Token {
    Kind kind;
    std::string text; // as written, quotes removed
    bool quoted = false;
    size_t begin = 0; // where it stands in the SQL
    size_t end = 0;
};

bool WordChar(unsigned char c)
{
    return c == '_' || c == '$' || c == '#' || c == '@' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c >= 0x80;
}

// The text up to the closing character, a doubled closing character
// standing for itself; false when it never closes.
bool ReadQuoted(std::string_view sql, size_t& i, char close, std::string& out)
{
    for (++i; i < sql.size(); ++i) {
        if (sql[i] == close) {
            if (i + 1 < sql.size() && sql[i + 1] == close) {
                out += close;
                ++i;
                continue;
            }
            ++i;
            return true;
        }
        out += sql[i];
    }
    return false;
}

bool Tokenize(std::string_view sql, std::vector<Token>& tokens)
{
    int depth = 0;
    for (size_t i = 0; i < sql.size();) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        const size_t count = tokens.size();
        const size_t begin = i;
        if (c <= ' ') {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos)
                return false;
            i = end + 2;
        } else if (c == '\'') {
            std::string ignored;
            if (!ReadQuoted(sql, i, '\'', ignored))
                return false;
            tokens.push_back({Kind::Other, {}});
        } else if (c == '"' || c == '[' || c == '`') {
            std::string name;
            if (!ReadQuoted(sql, i, c == '[' ? ']' : static_cast<char>(c), name))
                return false;
            tokens.push_back({Kind::Word, std::move(name), true});
        } else if (WordChar(c)) {
            const size_t start = i;
            while (i < sql.size() && WordChar(static_cast<unsigned char>(sql[i])))
                ++i;
            tokens.push_back({Kind::Word, std::string(sql.substr(start, i - start))});
        } else {
            Kind kind = Kind::Other;
            if (c == '.')
                kind = Kind::Dot;
            else if (c == ',')
                kind = Kind::Comma;
            else if (c == '(')
                kind = Kind::Open, ++depth;
            else if (c == ')')
                kind = Kind::Close, --depth;
            else if (c == ']')
                return false;
            if (depth < 0)
                return false;
            tokens.push_back({kind, {}});
            ++i;
        }
        if (tokens.size() > count) {
            tokens.back().begin = begin;
            tokens.back().end = i;
        }
    }
    return depth == 0;
}

// Words after a table that end its reference instead of naming an alias.
bool EndsReference(const Token& t)
{
    static constexpr std::array<std::string_view, 24> words = {
        "WHERE", "GROUP",  "ORDER", "HAVING", "JOIN",  "INNER",   "LEFT",   "RIGHT",
        "FULL",  "CROSS",  "OUTER", "ON",     "USING", "UNION",   "EXCEPT", "INTERSECT",
        "LIMIT", "OFFSET", "FOR",   "WINDOW", "FETCH", "NATURAL", "WITH",   "SET"};
    if (t.kind != Kind::Word || t.quoted)
        return t.kind != Kind::Word;
    for (std::string_view w : words)
        if (AsciiSameText(t.text, w))
            return true;
    return false;
}

bool IsKeyword(const Token& t, std::string_view word)
{
    return t.kind == Kind::Word && !t.quoted && AsciiSameText(t.text, word);
}

} // namespace

bool SqlTablesOf(std::string_view sql, std::vector<std::string>& tables, std::vector<std::string>* texts)
{
    tables.clear();
    if (texts)
        texts->clear();
    std::vector<Token> tokens;
    if (!Tokenize(sql, tokens))
        return false;
    const size_t n = tokens.size();
    for (size_t i = 0; i < n; ++i) {
        const bool from = IsKeyword(tokens[i], "FROM");
        if (!from && !IsKeyword(tokens[i], "JOIN"))
            continue;
        size_t k = i + 1;
        for (;;) {
            if (k >= n)
                return false;
            if (tokens[k].kind == Kind::Open) {
                // A subquery: its own FROM is met as the scan goes on.
                break;
            }
            if (tokens[k].kind != Kind::Word)
                return false;
            std::string name = tokens[k].text;
            const size_t begin = tokens[k].begin;
            ++k;
            while (k + 1 < n && tokens[k].kind == Kind::Dot && tokens[k + 1].kind == Kind::Word) {
                name += "." + tokens[k + 1].text;
                k += 2;
            }
            tables.push_back(std::move(name));
            if (texts)
                texts->emplace_back(sql.substr(begin, tokens[k - 1].end - begin));
            if (k < n && IsKeyword(tokens[k], "AS"))
                ++k;
            if (k < n && tokens[k].kind == Kind::Word && !EndsReference(tokens[k]))
                ++k; // alias
            if (!from || k >= n || tokens[k].kind != Kind::Comma)
                break;
            ++k;
        }
    }
    return true;
}

bool SqlSameTable(std::string_view a, std::string_view b)
{
    if (Utf8SameText(a, b))
        return true;
    const size_t da = a.rfind('.');
    const size_t db = b.rfind('.');
    if (da != std::string_view::npos && db != std::string_view::npos)
        return false;
    const std::string_view la = da == std::string_view::npos ? a : a.substr(da + 1);
    const std::string_view lb = db == std::string_view::npos ? b : b.substr(db + 1);
    return Utf8SameText(la, lb);
}
