#pragma once
// Where a position of an SQL text stands as a database reads it: in code,
// in a comment, inside a quoted text or a quoted name. The rules are each
// database's own: PostgreSQL ends a "--" comment at a carriage return as at
// a line feed, nests "/* */" comments and has E'...' and $tag$ quotes;
// SQLite ends a "--" comment at a line feed only and does not nest.
// PostgreSQL also counts '$' as a letter of a name after its first letter,
// and joins quoted texts that only blanks with a line break part. Where
// the database is not known, a question that the readings answer apart is
// answered the way that refuses more.
//
// Two uses: counting the statements of a text, and putting a value into a
// text where a marker stands so that the value can only ever be data.
#include "kernel/odbc/odbc_dialect.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct SqlSyntax {
    enum class Backslash : std::uint8_t { Literal, Escape, Unknown };
    enum class Nesting : std::uint8_t { No, Yes, Unknown };

    // A "--" comment ends at a carriage return too, not only at a line feed.
    bool LineCommentEndsAtCr = true;
    Nesting NestedComments = Nesting::Unknown;
    // E'...' texts escape with backslashes; $tag$ ... $tag$ quotes.
    bool PostgresQuotes = false;
    // What a backslash does in a plain '...' text.
    Backslash BackslashInTexts = Backslash::Unknown;
    // [name] and `name`.
    bool BracketNames = false;
    bool BacktickNames = false;
    // "]]" inside [name] stands for one ']' (SQL Server); elsewhere the
    // first ']' ends the name.
    bool BracketDoubling = false;
    // [name] reads as "name" does (SQLite): a name that must hold a ']' is
    // written in double quotes.
    bool BracketAsQuotedName = false;

    // The syntax of a database; PostgreSQL's as with
    // standard_conforming_strings on, its default.
    static SqlSyntax Of(OdbcDbms dbms);
};

// Where a position stands.
enum class SqlRegion : std::uint8_t {
    Code,
    LineComment,
    BlockComment,
    Text,         // '...', a backslash quoting nothing
    EscapedText,  // '...' where a backslash quotes the next character
    DollarText,   // $tag$ ... $tag$
    QuotedName,   // "..."
    BracketName,  // [...]
    BacktickName, // `...`
    BitText       // PostgreSQL's B'...' and X'...': ends at the next quote
};

// Walks a text as the database reads it, one piece at a time: a character,
// an opening or closing quote or comment mark, an escaped pair.
class SqlScanner {
public:
    // The syntax must be definite (no Unknown): callers that do not know
    // it ask each reading.
    SqlScanner(std::string_view sql, const SqlSyntax& syntax);

    bool AtEnd() const { return at_ >= sql_.size(); }
    std::size_t Position() const { return at_; }
    // The region of the next piece's first character.
    SqlRegion Region() const { return region_; }
    // The tag of the dollar quote the position stands in ("$x$").
    std::string_view DollarTag() const { return tag_; }
    // The next piece; a statement ends at a ';' in code.
    void Step();
    // Leaves `length` characters at the position out of the reading, the
    // region unchanged (a marker that is being replaced).
    void Skip(std::size_t length) { at_ += length; }

private:
    std::string_view sql_;
    SqlSyntax syntax_;
    std::size_t at_ = 0;
    SqlRegion region_ = SqlRegion::Code;
    int depth_ = 0;
    std::string_view tag_;
    // The token of code the position stands in, as PostgreSQL splits
    // code: a prefix letter before a quote (E'...', B'...', U&'...') or a
    // '$' counts only at the start of a token.
    enum class Token : std::uint8_t { None, Name, Number };
    Token token_ = Token::None;
    std::size_t tokenStart_ = 0;
    // The '&' at the position follows a name "U" of its own.
    bool unicodePrefix_ = false;
};

// How many statements a text holds: the parts between semicolons in code
// that hold more than blanks and comments. A quote or comment that is not
// closed takes the rest of the text.
int SqlStatementCount(std::string_view sql, const SqlSyntax& syntax);

// The first word of the text's code in capital letters ("SELECT"), past
// blanks, comments and opening parentheses; empty when the code starts
// otherwise, or when the readings of an unknown database disagree.
std::string SqlLeadingWord(std::string_view sql, const SqlSyntax& syntax);

// Whether the text ends inside a "--" comment: what is appended to it
// without a line break first would be part of the comment.
bool SqlEndsInLineComment(std::string_view sql, const SqlSyntax& syntax);

// A value cannot stand where its marker stands without becoming SQL.
class ESqlValuePlacement : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text with every occurrence of `marker` (case-sensitive, inside words
// too) replaced by `value` as data, decided by where the marker stands:
// - in a quoted text, the value escaped for that text (quotes doubled,
//   backslashes too where they escape; a dollar quote takes any value that
//   does not hold its tag);
// - in a quoted name, the value with the closing character doubled; a ']'
//   in a [name] by the database's own rule: doubled where "]]" stands for
//   it, else the name is written in double quotes where the database reads
//   them alike, else the value is refused;
// - in code, a number or a (dotted) name as it stands, any other value as a
//   quoted text; inside a longer word only a value of letters, digits and
//   '_' (part of a name);
// - in a comment, the marker stays: it means nothing there.
// Raises ESqlValuePlacement, naming the marker, where no form is safe.
std::string SqlWithValue(std::string_view sql, std::string_view marker, std::string_view value,
                         const SqlSyntax& syntax);
