#include "kernel/odbc/sql_lexer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool WordChar(unsigned char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The definite readings a syntax stands for: one, or one for each answer
// to a question it leaves open.
std::vector<SqlSyntax> Readings(const SqlSyntax& syntax)
{
    std::vector<SqlSyntax> out{syntax};
    auto split = [&out](auto member, auto unknown, auto first, auto second) {
        std::vector<SqlSyntax> next;
        for (SqlSyntax s : out) {
            if (s.*member != unknown) {
                next.push_back(s);
                continue;
            }
            s.*member = first;
            next.push_back(s);
            s.*member = second;
            next.push_back(s);
        }
        out = std::move(next);
    };
    split(&SqlSyntax::NestedComments, SqlSyntax::Nesting::Unknown, SqlSyntax::Nesting::No, SqlSyntax::Nesting::Yes);
    split(&SqlSyntax::BackslashInTexts, SqlSyntax::Backslash::Unknown, SqlSyntax::Backslash::Literal,
          SqlSyntax::Backslash::Escape);
    return out;
}

// "12", "-3.5", ".5e-3": a number literal any SQL reads alike.
bool IsNumber(std::string_view v)
{
    size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        ++i;
    const size_t start = i;
    while (i < v.size() && Digit(v[i]))
        ++i;
    size_t digits = i - start;
    if (i < v.size() && v[i] == '.') {
        ++i;
        const size_t fraction = i;
        while (i < v.size() && Digit(v[i]))
            ++i;
        digits += i - fraction;
    }
    if (digits == 0)
        return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-'))
            ++i;
        const size_t exponent = i;
        while (i < v.size() && Digit(v[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == v.size();
}

bool IsWord(std::string_view v)
{
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return WordChar(static_cast<unsigned char>(c)); });
}

// "gminy", "public.gminy": a name with nothing of SQL's punctuation in it.
bool IsDottedName(std::string_view v)
{
    for (size_t start = 0;;) {
        const size_t dot = v.find('.', start);
        if (!IsWord(v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

std::string Doubled(std::string_view value, char a, char b = '\0')
{
    std::string out;
    for (char c : value) {
        out += c;
        if (c == a || (b && c == b))
            out += c;
    }
    return out;
}

struct Marker {
    size_t at;
    SqlRegion region;
    std::string_view tag;
};

std::vector<Marker> MarkersOf(std::string_view sql, std::string_view marker, const SqlSyntax& syntax)
{
    std::vector<Marker> out;
    SqlScanner scanner(sql, syntax);
    while (!scanner.AtEnd()) {
        if (sql.compare(scanner.Position(), marker.size(), marker) == 0) {
            out.push_back({scanner.Position(), scanner.Region(), scanner.DollarTag()});
            scanner.Skip(marker.size());
        } else {
            scanner.Step();
        }
    }
    return out;
}

// The text with every [name] that holds the marker written as "name", its
// double quotes doubled: the same name where the database reads both alike.
std::string BracketNamesQuoted(std::string_view sql, std::string_view marker, const SqlSyntax& syntax)
{
    std::string out;
    size_t from = 0;
    size_t open = std::string_view::npos;
    auto quote = [&](size_t end) {
        const std::string_view inner = sql.substr(open + 1, end - open - 1);
        if (inner.find(marker) == std::string_view::npos)
            return;
        out.append(sql.substr(from, open - from));
        out += '"' + Doubled(inner, '"') + (end < sql.size() ? "\"" : "");
        from = std::min(end + 1, sql.size());
    };
    SqlScanner scanner(sql, syntax);
    while (!scanner.AtEnd()) {
        const size_t at = scanner.Position();
        const SqlRegion before = scanner.Region();
        scanner.Step();
        if (before == SqlRegion::Code && scanner.Region() == SqlRegion::BracketName)
            open = at;
        else if (before == SqlRegion::BracketName && scanner.Region() == SqlRegion::Code)
            quote(at);
    }
    if (scanner.Region() == SqlRegion::BracketName)
        quote(sql.size());
    out.append(sql.substr(from));
    return out;
}

} // namespace

SqlSyntax SqlSyntax::Of(OdbcDbms dbms)
{
    SqlSyntax s;
    switch (dbms) {
    case OdbcDbms::PostgreSQL:
        s.NestedComments = Nesting::Yes;
        s.PostgresQuotes = true;
        s.BackslashInTexts = Backslash::Literal;
        break;
    case OdbcDbms::SQLite:
        s.LineCommentEndsAtCr = false;
        s.NestedComments = Nesting::No;
        s.BackslashInTexts = Backslash::Literal;
        s.BracketNames = true;
        s.BacktickNames = true;
        s.BracketAsQuotedName = true;
        break;
    case OdbcDbms::SQLServer:
        s.NestedComments = Nesting::Yes;
        s.BackslashInTexts = Backslash::Literal;
        s.BracketNames = true;
        s.BracketDoubling = true;
        break;
    case OdbcDbms::Access:
        s.BackslashInTexts = Backslash::Literal;
        s.BracketNames = true;
        break;
    case OdbcDbms::Generic: s.BacktickNames = true; break;
    }
    return s;
}

SqlScanner::SqlScanner(std::string_view sql, const SqlSyntax& syntax) : sql_(sql), syntax_(syntax) {}

void SqlScanner::Step()
{
    if (AtEnd())
        return;
    const char c = sql_[at_];
    const char next = at_ + 1 < sql_.size() ? sql_[at_ + 1] : '\0';
    auto close = [this](size_t length) {
        region_ = SqlRegion::Code;
        at_ += length;
    };
    switch (region_) {
    case SqlRegion::Code:
        if (c == '-' && next == '-') {
            region_ = SqlRegion::LineComment;
            at_ += 2;
        } else if (c == '/' && next == '*') {
            region_ = SqlRegion::BlockComment;
            depth_ = 1;
            at_ += 2;
        } else if (c == '\'') {
            // E'...' (a word of its own before the quote) escapes with
            // backslashes.
            const bool e = syntax_.PostgresQuotes && at_ > 0 && (sql_[at_ - 1] == 'E' || sql_[at_ - 1] == 'e') &&
                           (at_ < 2 || !WordChar(static_cast<unsigned char>(sql_[at_ - 2])));
            region_ = e || syntax_.BackslashInTexts == SqlSyntax::Backslash::Escape ? SqlRegion::EscapedText
                                                                                     : SqlRegion::Text;
            ++at_;
        } else if (c == '"') {
            region_ = SqlRegion::QuotedName;
            ++at_;
        } else if (c == '[' && syntax_.BracketNames) {
            region_ = SqlRegion::BracketName;
            ++at_;
        } else if (c == '`' && syntax_.BacktickNames) {
            region_ = SqlRegion::BacktickName;
            ++at_;
        } else if (c == '$' && syntax_.PostgresQuotes &&
                   (at_ == 0 || !(WordChar(static_cast<unsigned char>(sql_[at_ - 1])) || sql_[at_ - 1] == '$'))) {
            // $tag$ where '$' starts a token (inside a name it is a letter
            // of the name), the tag a name or nothing; "$1" is a parameter.
            size_t end = at_ + 1;
            while (end < sql_.size() && WordChar(static_cast<unsigned char>(sql_[end])))
                ++end;
            if (end < sql_.size() && sql_[end] == '$' && (end == at_ + 1 || !Digit(sql_[at_ + 1]))) {
                tag_ = sql_.substr(at_, end + 1 - at_);
                region_ = SqlRegion::DollarText;
                at_ = end + 1;
            } else {
                ++at_;
            }
        } else {
            ++at_;
        }
        break;
    case SqlRegion::LineComment:
        if (c == '\n' || (c == '\r' && syntax_.LineCommentEndsAtCr))
            region_ = SqlRegion::Code;
        ++at_;
        break;
    case SqlRegion::BlockComment:
        if (c == '*' && next == '/') {
            if (--depth_ == 0)
                region_ = SqlRegion::Code;
            at_ += 2;
        } else if (c == '/' && next == '*' && syntax_.NestedComments == SqlSyntax::Nesting::Yes) {
            ++depth_;
            at_ += 2;
        } else {
            ++at_;
        }
        break;
    case SqlRegion::Text:
    case SqlRegion::EscapedText:
        if (c == '\\' && region_ == SqlRegion::EscapedText)
            at_ = std::min(at_ + 2, sql_.size());
        else if (c == '\'' && next == '\'')
            at_ += 2;
        else if (c == '\'')
            close(1);
        else
            ++at_;
        break;
    case SqlRegion::QuotedName:
    case SqlRegion::BracketName:
    case SqlRegion::BacktickName: {
        const char closing = region_ == SqlRegion::QuotedName ? '"' : region_ == SqlRegion::BracketName ? ']' : '`';
        const bool doubles = region_ != SqlRegion::BracketName || syntax_.BracketDoubling;
        if (c == closing && next == closing && doubles)
            at_ += 2;
        else if (c == closing)
            close(1);
        else
            ++at_;
        break;
    }
    case SqlRegion::DollarText:
        if (sql_.compare(at_, tag_.size(), tag_) == 0) {
            close(tag_.size());
            tag_ = {};
        } else {
            ++at_;
        }
        break;
    }
}

int SqlStatementCount(std::string_view sql, const SqlSyntax& syntax)
{
    int most = 0;
    for (const SqlSyntax& reading : Readings(syntax)) {
        int count = 0;
        bool content = false; // the current statement holds something
        SqlScanner scanner(sql, reading);
        while (!scanner.AtEnd()) {
            const size_t at = scanner.Position();
            const SqlRegion region = scanner.Region();
            scanner.Step();
            const bool comment =
                scanner.Region() == SqlRegion::LineComment || scanner.Region() == SqlRegion::BlockComment;
            if (region != SqlRegion::Code || comment)
                continue;
            if (sql[at] == ';') {
                count += content;
                content = false;
            } else if (static_cast<unsigned char>(sql[at]) > ' ') {
                content = true;
            }
        }
        most = std::max(most, count + content);
    }
    return most;
}

bool SqlEndsInLineComment(std::string_view sql, const SqlSyntax& syntax)
{
    for (const SqlSyntax& reading : Readings(syntax)) {
        SqlScanner scanner(sql, reading);
        while (!scanner.AtEnd())
            scanner.Step();
        if (scanner.Region() == SqlRegion::LineComment)
            return true;
    }
    return false;
}

std::string SqlWithValue(std::string_view sql, std::string_view marker, std::string_view value,
                         const SqlSyntax& syntax)
{
    if (marker.empty() || sql.find(marker) == std::string_view::npos)
        return std::string(sql);
    auto refuse = [&](const std::string& why) {
        throw ESqlValuePlacement("Wartość parametru " + std::string(marker) + " nie może zostać wstawiona do "
                                 "zapytania: " + why);
    };
    const std::vector<SqlSyntax> readings = Readings(syntax);
    const std::vector<Marker> markers = MarkersOf(sql, marker, readings.front());
    for (size_t r = 1; r < readings.size(); ++r) {
        const std::vector<Marker> other = MarkersOf(sql, marker, readings[r]);
        const bool same = other.size() == markers.size() &&
                          std::equal(other.begin(), other.end(), markers.begin(), [](const Marker& a, const Marker& b) {
                              return a.at == b.at && a.region == b.region;
                          });
        if (!same)
            refuse("baza danych nie jest znana, a jej możliwe odczytania zapytania różnią się w miejscu parametru.");
    }
    if (value.find('\0') != std::string_view::npos)
        refuse("wartość zawiera znak NUL.");
    const bool inBrackets = std::any_of(markers.begin(), markers.end(),
                                        [](const Marker& m) { return m.region == SqlRegion::BracketName; });
    if (inBrackets && !syntax.BracketDoubling && value.find(']') != std::string_view::npos) {
        const std::string why = "wartość zawiera znak ], a parametr stoi w nazwie ujętej w [ ].";
        if (!syntax.BracketAsQuotedName || readings.size() > 1 || marker.find_first_of("[]\"") != std::string_view::npos)
            refuse(why);
        return SqlWithValue(BracketNamesQuoted(sql, marker, readings.front()), marker, value, syntax);
    }
    const bool backslashUnknown = syntax.BackslashInTexts == SqlSyntax::Backslash::Unknown;
    auto text = [&](bool escapes) {
        if (backslashUnknown && !escapes && value.find('\\') != std::string_view::npos)
            refuse("baza danych nie jest znana, a wartość zawiera znak \\.");
        return escapes || backslashUnknown ? Doubled(value, '\'', '\\') : Doubled(value, '\'');
    };
    std::string out;
    size_t from = 0;
    for (const Marker& m : markers) {
        out.append(sql.substr(from, m.at - from));
        from = m.at + marker.size();
        switch (m.region) {
        case SqlRegion::LineComment:
        case SqlRegion::BlockComment: out.append(marker); break;
        case SqlRegion::Text: out += text(false); break;
        case SqlRegion::EscapedText: out += text(true); break;
        case SqlRegion::DollarText:
            if (value.find('$') != std::string_view::npos)
                refuse("wartość zawiera znak $, a parametr stoi w tekście ujętym w " + std::string(m.tag) + ".");
            out.append(value);
            break;
        case SqlRegion::QuotedName: out += Doubled(value, '"'); break;
        case SqlRegion::BracketName: out += Doubled(value, ']'); break;
        case SqlRegion::BacktickName: out += Doubled(value, '`'); break;
        case SqlRegion::Code: {
            const bool inWord = (m.at > 0 && WordChar(static_cast<unsigned char>(sql[m.at - 1]))) ||
                                (from < sql.size() && WordChar(static_cast<unsigned char>(sql[from])));
            if (inWord) {
                if (!value.empty() && !IsWord(value))
                    refuse("parametr stoi wewnątrz nazwy, a wartość zawiera znaki inne niż litery, cyfry i _.");
                out.append(value);
            } else if (IsNumber(value) && (value[0] == '-' || value[0] == '+')) {
                // In parentheses: after a '-' of the query a sign would
                // start a comment.
                out += "(" + std::string(value) + ")";
            } else if (value.empty() || IsNumber(value) || IsDottedName(value)) {
                out.append(value);
            } else {
                out += "'" + text(false) + "'";
            }
            break;
        }
        }
    }
    out.append(sql.substr(from));
    return out;
}
