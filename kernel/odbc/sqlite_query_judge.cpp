#include "kernel/odbc/sqlite_query_judge.h"

#include "kernel/odbc/odbc_row_reader.h"
#include "kernel/odbc/odbc_statement.h"
#include "platform/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// The functions a read needs: SQLite's own scalar, aggregate, window, date,
// mathematical and JSON functions, and the full-text search's MATCH and
// its ranking and excerpt functions. Left out, among others: what loads a
// library (load_extension), what registers or hands out a pointer
// (fts3_tokenizer, fts5), what writes (optimize), what reads the
// connection rather than the data (changes, last_insert_rowid, sqlite_*)
// and the R*Tree's debugging functions.
constexpr std::string_view kReadingFunctions[] = {
    // core scalar
    "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr", "length",
    "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length", "printf", "quote",
    "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex", "substr", "substring", "trim", "typeof",
    "unhex", "unicode", "unlikely", "upper", "zeroblob",
    // aggregate
    "avg", "count", "group_concat", "string_agg", "sum", "total",
    // window
    "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value",
    "last_value", "nth_value",
    // date and time
    "date", "time", "datetime", "julianday", "strftime", "unixepoch", "timediff", "current_date", "current_time",
    "current_timestamp",
    // mathematical
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
    "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan", "tanh",
    "trunc",
    // JSON
    "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object", "json_patch", "json_quote",
    "json_remove", "json_replace", "json_set", "json_type", "json_valid", "json_group_array", "json_group_object", "->",
    "->>",
    // full-text search
    "match", "snippet", "offsets", "matchinfo", "highlight", "bm25"};

bool ReadingFunction(std::string_view name)
{
    return std::any_of(std::begin(kReadingFunctions), std::end(kReadingFunctions),
                       [name](std::string_view f) { return AsciiSameText(f, name); });
}

using Kind = ESqliteQueryRefused::Kind;

// The first action the authorizer refused.
struct Refusal {
    bool Set = false;
    Kind What = Kind::OtherAction;
    std::string Detail;
};

int Authorize(void* data, int action, const char* first, const char* second, const char*, const char*)
{
    auto refuse = [data](Kind kind, const char* detail) {
        auto& refusal = *static_cast<Refusal*>(data);
        if (!refusal.Set)
            refusal = {true, kind, detail ? detail : ""};
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION: return second && ReadingFunction(second) ? SQLITE_OK : refuse(Kind::Function, second);
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // CREATE and DROP write the schema table first.
        if (first && (AsciiSameText(first, "sqlite_master") || AsciiSameText(first, "sqlite_temp_master")))
            return refuse(Kind::ChangesSchema, nullptr);
        return refuse(Kind::Writes, first);
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT: return refuse(Kind::Transaction, nullptr);
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return refuse(Kind::Attach, nullptr);
    case SQLITE_PRAGMA: return refuse(Kind::Pragma, first);
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE: return refuse(Kind::ChangesSchema, nullptr);
    default: return refuse(Kind::OtherAction, std::to_string(action).c_str());
    }
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Compiles the text's first statement; `length` is where it ends as SQLite
// read it. A null statement: blanks and comments up to `length`.
Statement Compile(sqlite3* db, std::string_view sql, size_t& length)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK)
        throw ESqliteQueryRefused(Kind::Unreadable, sqlite3_errmsg(db));
    length = tail ? static_cast<size_t>(tail - sql.data()) : sql.size();
    return stmt;
}

// The statement the text holds, judged; its text up to where SQLite ended
// it.
SqliteJudgedQuery Judge(sqlite3* db, std::string_view sql)
{
    if (sql.find('\0') != std::string_view::npos)
        throw ESqliteQueryRefused(Kind::NulCharacter);
    if (sql.find('{') != std::string_view::npos)
        throw ESqliteQueryRefused(Kind::Brace);
    // Compiled once without the authorizer: a virtual table (full-text
    // search, json_each, pragma_table_info) runs statements of its own when
    // the connection first meets it, which are not the text's.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    size_t end = 0;
    Statement first = Compile(db, sql, end);
    if (!first)
        throw ESqliteQueryRefused(Kind::NoStatement);
    for (size_t at = end; at < sql.size();) {
        size_t length = 0;
        Statement next;
        try {
            next = Compile(db, sql.substr(at), length);
        } catch (const ESqliteQueryRefused&) {
            throw ESqliteQueryRefused(Kind::SecondStatement);
        }
        if (next)
            throw ESqliteQueryRefused(Kind::SecondStatement);
        // Nothing read: no further blank or comment either.
        if (length == 0)
            throw ESqliteQueryRefused(Kind::SecondStatement);
        at += length;
    }
    first.reset();

    const std::string_view statement = sql.substr(0, end);
    Refusal refusal;
    sqlite3_set_authorizer(db, Authorize, &refusal);
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, statement.data(), static_cast<int>(statement.size()), &raw, nullptr);
    Statement stmt(raw);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (refusal.Set)
        throw ESqliteQueryRefused(refusal.What, refusal.Detail);
    if (rc != SQLITE_OK)
        throw ESqliteQueryRefused(Kind::Unreadable, sqlite3_errmsg(db));
    if (!stmt)
        throw ESqliteQueryRefused(Kind::NoStatement);
    if (sqlite3_stmt_isexplain(stmt.get()) != 0)
        throw ESqliteQueryRefused(Kind::Explain);
    if (!sqlite3_stmt_readonly(stmt.get()))
        throw ESqliteQueryRefused(Kind::Writes);
    SqliteJudgedQuery judged;
    judged.Columns = sqlite3_column_count(stmt.get());
    if (judged.Columns <= 0)
        throw ESqliteQueryRefused(Kind::NoColumns);
    judged.Text = std::string(statement);
    return judged;
}

Database OpenForCheck(const std::string& file, int lockWaitMilliseconds)
{
    // SQLite reads a name that starts with "file:" as a URI with options;
    // the name of a database file on disk is a full path.
    if (!file.empty() && file.front() != '/')
        throw ESqliteQueryRefused(Kind::CannotCheck, "not a full path: " + file);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        throw ESqliteQueryRefused(Kind::CannotCheck, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db.get(), std::max(0, lockWaitMilliseconds));
    // As the driver's connection runs: the schema's views call only the
    // functions SQLite marks harmless.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

std::string RefusalMessage(Kind kind, const std::string& detail)
{
    switch (kind) {
    case Kind::Unreadable: return detail;
    case Kind::NoStatement: return "The query holds no statement.";
    case Kind::SecondStatement: return "The query holds a second statement.";
    case Kind::Function: return "The query calls the function " + detail + ", which is not for reading.";
    case Kind::Writes: return "The query writes" + (detail.empty() ? std::string() : " to " + detail) + ".";
    case Kind::ChangesSchema: return "The query changes the database's schema.";
    case Kind::Transaction: return "The query controls a transaction.";
    case Kind::Attach: return "The query attaches or detaches a database.";
    case Kind::Pragma: return "The query runs the pragma " + detail + ".";
    case Kind::OtherAction: return "The query does what reading does not (SQLite action " + detail + ").";
    case Kind::Explain: return "The query is an EXPLAIN.";
    case Kind::NoColumns: return "The query gives no columns.";
    case Kind::Brace: return "The query holds a '{', which SQLite's ODBC driver rewrites.";
    case Kind::NulCharacter: return "The query holds a NUL character.";
    case Kind::CannotCheck: return "The query could not be checked: " + detail;
    case Kind::QuestionMark: return "The query holds a '?' that SQLite's ODBC driver reads as a parameter.";
    case Kind::Semicolon: return "The query holds a ';' that SQLite's ODBC driver reads as the end of a statement.";
    }
    return "The query was refused.";
}

// SQLite's driver reads the text for parameters and a second statement
// knowing quotes ('...', "...") only: a '?' or ';' in a comment or a
// [name] is one to it, and it refuses the text in words of its own.
void RefuseWhatTheDriverMisreads(std::string_view text)
{
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            throw ESqliteQueryRefused(Kind::QuestionMark);
        } else if (c == ';') {
            throw ESqliteQueryRefused(Kind::Semicolon);
        }
    }
}

} // namespace

ESqliteQueryRefused::ESqliteQueryRefused(Kind kind, std::string detail)
    : EOdbcError(RefusalMessage(kind, detail), "42000", 0), kind_(kind), detail_(std::move(detail))
{
}

std::string SqliteMainFile(OdbcConnection& connection)
{
    const OdbcResult list = connection.Query("PRAGMA database_list");
    const int name = list.ColumnIndex("name");
    const int file = list.ColumnIndex("file");
    if (name >= 0 && file >= 0)
        for (const auto& row : list.Rows)
            if (row.size() > static_cast<size_t>(std::max(name, file)) && row[name].AsString() == "main")
                return row[file].IsNull() ? std::string() : row[file].AsString();
    throw ESqliteQueryRefused(Kind::CannotCheck, "the connection names no main database");
}

SqliteJudgedQuery SqliteJudgeQuery(const std::string& file, std::string_view sql, int lockWaitMilliseconds)
{
    const Database db = OpenForCheck(file, lockWaitMilliseconds);
    SqliteJudgedQuery judged = Judge(db.get(), sql);
    // The ';' that ended the statement goes; any other last character is
    // in the statement's own trailing comment.
    if (!judged.Text.empty() && judged.Text.back() == ';')
        judged.Text.pop_back();
    judged.Text += '\n';
    RefuseWhatTheDriverMisreads(judged.Text);
    // What the driver gets is judged as it stands.
    const SqliteJudgedQuery again = Judge(db.get(), judged.Text);
    judged.Columns = again.Columns;
    return judged;
}

SqliteJudgedQuery SqliteJudgeQuery(OdbcConnection& connection, std::string_view sql)
{
    return SqliteJudgeQuery(SqliteMainFile(connection), sql, connection.Limits().LockWaitMilliseconds);
}

SqliteJudgedQuery SqliteQueryAsSelect(OdbcConnection& connection, const SqliteJudgedQuery& judged)
{
    return SqliteJudgeQuery(connection, "SELECT * FROM (" + judged.Text + ")");
}

namespace {

// Runs the statement to its end: SQLITE_TOOBIG when it makes a value past
// the connection's length limit; SQLITE_INTERRUPT, SQLITE_DONE or an error
// otherwise. With a `whole` limit, the values are counted as the reader
// counts them (a number as 8 bytes, a text or blob by its bytes, which
// SQLite tells without making a zeroblob whole; the driver spells some
// blobs out twice as long, so this count is never more than the reader's):
// `within` is then the number of rows read before they add up to more, and
// the run ends there (SQLITE_DONE); -1 when they never do.
int RunToTheEnd(sqlite3* db, const std::string& sql, std::int64_t whole = 0, std::int64_t* within = nullptr)
{
    if (within)
        *within = -1;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return sqlite3_errcode(db);
    const Statement stmt(raw);
    const int columns = sqlite3_column_count(stmt.get());
    std::int64_t bytes = 0;
    int rc = SQLITE_ROW;
    for (std::int64_t rows = 0; (rc = sqlite3_step(stmt.get())) == SQLITE_ROW; ++rows) {
        if (whole <= 0 || !within)
            continue;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt.get(), c)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: bytes += 8; break;
            default: bytes += sqlite3_column_bytes(stmt.get(), c); break;
            }
            if (bytes > whole) {
                *within = rows;
                return SQLITE_DONE;
            }
        }
    }
    return rc;
}

} // namespace

void SqliteRefuseLongValues(OdbcConnection& connection, const SqliteJudgedQuery& judged)
{
    const std::int64_t limit = connection.Limits().ValueBytes;
    if (limit <= 0)
        return;
    const Database db = OpenForCheck(SqliteMainFile(connection), connection.Limits().LockWaitMilliseconds);
    // SQLite refuses to make a longer value at once, before it allocates
    // it; a value it made would be made whole first (a 10^9-byte one took
    // it half a minute).
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<std::int64_t>(limit, INT32_MAX)));
    struct Abort {
        OdbcConnection& connection;
        std::chrono::steady_clock::time_point asked;
        bool requested = false;
    } abort{connection, std::chrono::steady_clock::now()};
    if (connection.HasAbortCheck())
        sqlite3_progress_handler(
            db.get(), 10000,
            [](void* data) {
                auto& a = *static_cast<Abort*>(data);
                a.requested = a.requested || a.connection.AbortRequested(a.asked);
                return a.requested ? 1 : 0;
            },
            &abort);
    std::int64_t within = -1;
    auto run = [&](const std::string& sql, std::int64_t whole) {
        const int rc = RunToTheEnd(db.get(), sql, whole, &within);
        if (abort.requested)
            throw OdbcQueryCancelled();
        return rc == SQLITE_TOOBIG;
    };
    if (!run(judged.Text, connection.Limits().ReadBytes)) {
        // Each value within its bound; all of them past the bound of the
        // whole read are refused before the driver makes them.
        if (within >= 0)
            throw EOdbcReadTooLarge(connection.Limits().ReadBytes, static_cast<std::uint64_t>(within));
        return; // the driver's own run reports any other failure
    }
    // The column whose value, or what it is made from, is too long: each
    // read alone, under a name of its own. SQLite makes a constant once
    // for the whole statement, whichever column is read: when more than
    // one column fails, none is named.
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db.get(), judged.Text.data(), static_cast<int>(judged.Text.size()), &raw, nullptr);
    const Statement stmt(raw);
    const int columns = stmt ? sqlite3_column_count(stmt.get()) : 0;
    std::string names;
    for (int c = 0; c < columns; ++c)
        names += (c ? ",gevra_k" : "gevra_k") + std::to_string(c);
    std::string named;
    int failed = 0;
    for (int c = 0; c < columns && failed < 2; ++c)
        if (run("WITH gevra_q(" + names + ") AS (" + judged.Text + ") SELECT gevra_k" + std::to_string(c) +
                    " FROM gevra_q",
                0)) {
            const char* name = sqlite3_column_name(stmt.get(), c);
            named = name ? name : "";
            ++failed;
        }
    throw EOdbcValueTooLarge(failed == 1 ? named : std::string(), -1, limit);
}
