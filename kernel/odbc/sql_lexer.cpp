/*
 * Reads SQL just closely enough to know whether a position stands in code, a comment, a quoted
 * text or a quoted name, and uses that to count statements, find the leading word and write a
 * value in place of a parameter's marker. A syntax record says how the database quotes and
 * comments. Where it leaves a question open, the text is scanned once for each possible answer,
 * and the results are combined toward caution or the request is refused. The scanner only moves
 * forward, and its region is that of the position it stands at.
 */
#include "kernel/odbc/sql_lexer.h"

#include "platform/text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Bytes from 0x80 up count as letters, so each byte of a multi-byte UTF-8 letter stays inside its
// word.
bool WordChar(unsigned char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// PostgreSQL counts '$' as a letter of a name after its first letter
// ("x$e" is one name), so what follows it starts no token.
bool NameChar(unsigned char c, bool postgres) { return WordChar(c) || (postgres && c == '$'); }

// Where a PostgreSQL text that closed at `at` goes on, as the server joins
// two quoted texts separated by blanks and line comments that hold a line
// break ('a'<newline>'b' is the one text 'ab'): the position after the
// opening quote of the next part; npos when the text ends at `at`.
size_t PostgresTextContinues(std::string_view sql, size_t at)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f'; };
    auto newline = [](char c) { return c == '\n' || c == '\r'; };
    auto commentEnd = [&](size_t p) {
        while (p < sql.size() && !newline(sql[p]))
            ++p;
        return p;
    };
    // p stays at or below sql.size() throughout, as compare throws for a start past the end. This
    // first loop stops at a line break: without one between the quotes, as in 'a' 'b', the texts
    // are not joined.
    size_t p = at;
    for (;;) {
        if (p < sql.size() && blank(sql[p]))
            ++p;
        else if (sql.compare(p, 2, "--") == 0)
            p = commentEnd(p + 2);
        else
            break;
    }
    if (p >= sql.size() || !newline(sql[p]))
        return std::string_view::npos;
    ++p;
    for (;;) {
        if (p < sql.size() && (blank(sql[p]) || newline(sql[p]))) {
            ++p;
        } else if (sql.compare(p, 2, "--") == 0) {
            const size_t end = commentEnd(p + 2);
            if (end >= sql.size())
                return std::string_view::npos;
            p = end + 1;
        } else {
            break;
        }
    }
    return p < sql.size() && sql[p] == '\'' ? p + 1 : std::string_view::npos;
}

// The definite readings a syntax stands for: one, or one for each answer
// to a question it leaves open.
std::vector<SqlSyntax> Readings(const SqlSyntax& syntax)
{
    std::vector<SqlSyntax> out{syntax};
    // Replaces each entry that leaves the member open by two copies, one per answer. With both
    // questions open there are four readings, in the order No with Literal, No with Escape, Yes
    // with Literal, Yes with Escape; SqlWithValue takes the first as its base.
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
    // Digits on both sides of the point count together, so "5." and ".5" pass and "." fails. An
    // exponent needs digits of its own. Anything left over fails the last test, as in
    // "2024-01-05", where reading stops at the first '-'.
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

// With b left at NUL only a is doubled: O'Neil with the single quote as a gives O''Neil.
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
        // Compared before stepping, so the region recorded is the one the marker itself stands in,
        // which later decides how the value is written there.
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
    // Everything before this offset is already settled in out. Names without the marker do not
    // move it, so they are copied later with the text around them.
    size_t from = 0;
    size_t open = std::string_view::npos;
    auto quote = [&](size_t end) {
        const std::string_view inner = sql.substr(open + 1, end - open - 1);
        if (inner.find(marker) == std::string_view::npos)
            return;
        out.append(sql.substr(from, open - from));
        // A name the SQL leaves unclosed ends at sql.size() and gets no closing quote here either,
        // so it stays unclosed.
        out += '"' + Doubled(inner, '"') + (end < sql.size() ? "\"" : "");
        from = std::min(end + 1, sql.size());
    };
    SqlScanner scanner(sql, syntax);
    while (!scanner.AtEnd()) {
        const size_t at = scanner.Position();
        const SqlRegion before = scanner.Region();
        // The region is compared before and after the step: a change from code to a bracket name
        // means that at is the '[', the reverse that it is the closing ']'.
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
    const bool postgres = syntax_.PostgresQuotes;
    auto close = [this](size_t length) {
        region_ = SqlRegion::Code;
        token_ = Token::None;
        at_ += length;
    };
    // A quoted text ends at `length` characters on, unless PostgreSQL
    // joins the next one to it.
    auto closeText = [&](size_t length) {
        // When a next part follows, the region stays as it is, so an E'...' goes on escaping with
        // backslashes in the part joined to it.
        if (postgres)
            if (const size_t more = PostgresTextContinues(sql_, at_ + length); more != std::string_view::npos) {
                at_ = more;
                return;
            }
        close(length);
    };
    switch (region_) {
    case SqlRegion::Code: {
        // What came before this character is kept aside and both fields are cleared, so a branch
        // that does not set them again ends the token. A blank between E and a quote thus makes
        // the E no prefix.
        const Token before = token_;
        const bool unicodePrefix = unicodePrefix_;
        const unsigned char u = static_cast<unsigned char>(c);
        token_ = Token::None;
        unicodePrefix_ = false;
        if (c == '-' && next == '-') {
            region_ = SqlRegion::LineComment;
            at_ += 2;
        } else if (c == '/' && next == '*') {
            region_ = SqlRegion::BlockComment;
            depth_ = 1;
            at_ += 2;
        } else if (c == '\'') {
            // E'...' escapes with backslashes; B'...' and X'...' end at the
            // next quote; U&'...' is a plain text. A prefix is a name of
            // one letter of its own.
            const char prefix = before == Token::Name && at_ - tokenStart_ == 1 ? sql_[tokenStart_] : '\0';
            if (postgres && (prefix == 'E' || prefix == 'e'))
                region_ = SqlRegion::EscapedText;
            else if (postgres && (prefix == 'B' || prefix == 'b' || prefix == 'X' || prefix == 'x'))
                region_ = SqlRegion::BitText;
            else if (postgres && unicodePrefix && at_ > 0 && sql_[at_ - 1] == '&')
                region_ = SqlRegion::Text;
            else
                region_ =
                    syntax_.BackslashInTexts == SqlSyntax::Backslash::Escape ? SqlRegion::EscapedText : SqlRegion::Text;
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
        } else if (before == Token::Name && NameChar(u, postgres)) {
            // This branch has to come before those for '$' and digits: the 1 of "x1" and, for
            // PostgreSQL, the dollars of "a$b$" go on with the name.
            token_ = Token::Name;
            ++at_;
        } else if (c == '$' && postgres) {
            // $tag$ at the start of a token, the tag a name without '$' or
            // nothing; "$1" is a parameter.
            size_t end = at_ + 1;
            while (end < sql_.size() && WordChar(static_cast<unsigned char>(sql_[end])))
                ++end;
            if (end < sql_.size() && sql_[end] == '$' && (end == at_ + 1 || !Digit(sql_[at_ + 1]))) {
                // The tag keeps both dollar signs, as in $body$, and the text ends only where that
                // exact sequence comes again.
                tag_ = sql_.substr(at_, end + 1 - at_);
                region_ = SqlRegion::DollarText;
                at_ = end + 1;
            } else {
                ++at_;
            }
        } else if (Digit(c) || (c == '.' && before == Token::Number)) {
            if (before != Token::Number)
                tokenStart_ = at_;
            token_ = Token::Number;
            ++at_;
        } else if (WordChar(u)) {
            // A letter after a number starts a name of its own.
            token_ = Token::Name;
            tokenStart_ = at_;
            ++at_;
        } else {
            // Remembers the '&' for just one step, so the quote has to follow at once: U&'a'
            // qualifies, U& 'a' does not.
            unicodePrefix_ = c == '&' && before == Token::Name && at_ - tokenStart_ == 1 &&
                             (sql_[tokenStart_] == 'U' || sql_[tokenStart_] == 'u');
            ++at_;
        }
        break;
    }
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
        // The backslash is tested before the quote, so \' does not end the text. After a backslash
        // that is the last character, min keeps the position at the end of the SQL.
        if (c == '\\' && region_ == SqlRegion::EscapedText)
            at_ = std::min(at_ + 2, sql_.size());
        else if (c == '\'' && next == '\'')
            at_ += 2;
        else if (c == '\'')
            closeText(1);
        else
            ++at_;
        break;
    case SqlRegion::BitText:
        if (c == '\'')
            closeText(1);
        else
            ++at_;
        break;
    case SqlRegion::QuotedName:
    case SqlRegion::BracketName:
    case SqlRegion::BacktickName: {
        const char closing = region_ == SqlRegion::QuotedName ? '"' : region_ == SqlRegion::BracketName ? ']' : '`';
        // With doubling, ]] stands for one ] inside the name; without it, the first ] ends the
        // name.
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

namespace {

// Calls `code` with each position of the text that stands in code outside
// comments, as the reading reads it, until it answers false.
template <class Code>
void ForEachCode(std::string_view sql, const SqlSyntax& reading, Code code)
{
    SqlScanner scanner(sql, reading);
    while (!scanner.AtEnd()) {
        const size_t at = scanner.Position();
        const SqlRegion region = scanner.Region();
        scanner.Step();
        const bool comment = scanner.Region() == SqlRegion::LineComment || scanner.Region() == SqlRegion::BlockComment;
        // Both regions are needed: the opening of a comment still counts as code before the step
        // and is left out here by the one after it, while the opening quote of a text or name is
        // passed on.
        if (region == SqlRegion::Code && !comment && !code(at))
            return;
    }
}

} // namespace

int SqlStatementCount(std::string_view sql, const SqlSyntax& syntax)
{
    int most = 0;
    for (const SqlSyntax& reading : Readings(syntax)) {
        int count = 0;
        bool content = false; // the current statement holds something
        ForEachCode(sql, reading, [&](size_t at) {
            if (sql[at] == ';') {
                // A statement counts only if something stood in it: "SELECT 1; ; -- end" adds 1 at
                // the first ';', 0 at the second and nothing for the comment, so 1 in all. A
                // quoted text counts through its opening quote.
                count += content;
                content = false;
            } else if (static_cast<unsigned char>(sql[at]) > ' ') {
                content = true;
            }
            return true;
        });
        // The last statement needs no ';', and the reading that finds the most statements decides.
        most = std::max(most, count + content);
    }
    return most;
}

std::string SqlLeadingWord(std::string_view sql, const SqlSyntax& syntax)
{
    std::string first;
    bool firstReading = true;
    for (const SqlSyntax& reading : Readings(syntax)) {
        std::string word;
        ForEachCode(sql, reading, [&](size_t at) {
            const unsigned char c = static_cast<unsigned char>(sql[at]);
            // Skips blanks and opening parentheses, so "(select 1)" gives SELECT. Other
            // punctuation in first place leaves the word empty and ends the scan.
            if (c <= ' ' || c == '(')
                return true;
            size_t end = at;
            while (end < sql.size() && WordChar(static_cast<unsigned char>(sql[end])))
                ++end;
            word = AsciiUpper(sql.substr(at, end - at));
            return false;
        });
        if (!firstReading && word != first)
            return {};
        first = std::move(word);
        firstReading = false;
    }
    return first;
}

bool SqlEndsInLineComment(std::string_view sql, const SqlSyntax& syntax)
{
    for (const SqlSyntax& reading : Readings(syntax)) {
        SqlScanner scanner(sql, reading);
        while (!scanner.AtEnd())
            scanner.Step();
        // A line comment closed by its line break has gone back to code by now, so this holds only
        // when text added at the end would fall into the comment.
        if (scanner.Region() == SqlRegion::LineComment)
            return true;
    }
    return false;
}

std::string SqlWithValue(std::string_view sql, std::string_view marker, std::string_view value,
                         const SqlSyntax& syntax)
{
    // An empty marker would match at every position, so it leaves the SQL as it is.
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
        // The rewriting follows a single reading, so there must be just one. A double quote in the
        // marker would be doubled along with the name and the marker no longer found, and a
        // bracket in it would disturb the scan for the name's end.
        if (!syntax.BracketAsQuotedName || readings.size() > 1 || marker.find_first_of("[]\"") != std::string_view::npos)
            refuse(why);
        // This goes one level deep: the markers now stand in names in double quotes, so inBrackets
        // is false the second time.
        return SqlWithValue(BracketNamesQuoted(sql, marker, readings.front()), marker, value, syntax);
    }
    const bool backslashUnknown = syntax.BackslashInTexts == SqlSyntax::Backslash::Unknown;
    auto text = [&](bool escapes) {
        // One reading keeps a backslash as it stands and the other takes it as an escape, so no
        // spelling suits both.
        if (backslashUnknown && !escapes && value.find('\\') != std::string_view::npos)
            refuse("baza danych nie jest znana, a wartość zawiera znak \\.");
        return escapes || backslashUnknown ? Doubled(value, '\'', '\\') : Doubled(value, '\'');
    };
    std::string out;
    size_t from = 0;
    for (const Marker& m : markers) {
        out.append(sql.substr(from, m.at - from));
        // Moved past the marker before the switch, as the code branch looks at sql[from], the
        // character after the marker.
        from = m.at + marker.size();
        switch (m.region) {
        case SqlRegion::LineComment:
        // The marker stays, since a value with a line break or a closing mark could end the
        // comment and put its rest into code.
        case SqlRegion::BlockComment: out.append(marker); break;
        case SqlRegion::Text: out += text(false); break;
        case SqlRegion::EscapedText: out += text(true); break;
        case SqlRegion::DollarText:
            // Such a text has no escapes, so a value holding its tag would end it. A single '$' is
            // enough to refuse, as it could complete the tag with the characters around it.
            if (value.find('$') != std::string_view::npos)
                refuse("wartość zawiera znak $, a parametr stoi w tekście ujętym w " + std::string(m.tag) + ".");
            out.append(value);
            break;
        case SqlRegion::BitText:
            if (value.find('\'') != std::string_view::npos)
                refuse("wartość zawiera znak ', a parametr stoi w tekście bitowym.");
            out.append(value);
            break;
        case SqlRegion::QuotedName: out += Doubled(value, '"'); break;
        case SqlRegion::BracketName: out += Doubled(value, ']'); break;
        case SqlRegion::BacktickName: out += Doubled(value, '`'); break;
        case SqlRegion::Code: {
            // A word character on either side makes the marker part of a name: right after
            // "layer_", the value 12 gives layer_12 and "a b" is refused.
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
                // Empty values, unsigned numbers and names such as public.gminy go in as they are.
                // 2024-01-05 is neither number nor name, so it falls to the branch below and
                // becomes '2024-01-05' in quotes.
                out.append(value);
            } else {
                // A text of the code's own: quoted as the server reads a
                // plain text, backslashes doubled where they escape.
                out += "'" + text(syntax.BackslashInTexts == SqlSyntax::Backslash::Escape) + "'";
            }
            break;
        }
        }
    }
    out.append(sql.substr(from));
    return out;
}
