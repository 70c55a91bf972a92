#include "kernel/odbc/odbc_connection.h"

#include "kernel/odbc/odbc_calls.h"
#include "kernel/odbc/odbc_link.h"
#include "kernel/odbc/odbc_statement.h"
#include "kernel/odbc/odbc_wait.h"
#include "kernel/odbc/sqlite_schema_judge.h"
#include "kernel/odbc/sqlite_opened_connections.h"
#include "kernel/odbc/sqlite_write_locks.h"
#include "platform/codec.h"
#include "platform/scope_guard.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the ODBC layer expects 16-bit SQLWCHAR");

namespace {

// How often a cancellable call asks whether to give up.
constexpr auto kAbortPoll = std::chrono::milliseconds(100);
// How long a cancelled call may take to return before it is given up.
constexpr int kCancelGraceMilliseconds = 3000;
// SQLite's own codes, which its driver gives as the native error.
constexpr int kSqliteFull = 13;
constexpr int kSqliteBusy = 5;
// The pauses between the attempts of a statement at a file that another
// process holds locked: each attempt already waits a moment in the driver.
constexpr auto kSqliteBusyPause = std::chrono::milliseconds(20);
// Rows PostgreSQL's driver fetches at its execute through its cursor.
// Each fetch after brings as many as the statement's row array holds
// (OdbcRowReader sizes it by the bytes of the rows), so that neither a
// result of 10^6 rows nor a few rows of huge values stand whole in the
// driver's memory: with 4096 here, four values of 250 MB came in one
// fetch, 2.95 GB at its peak.
// SQLite answers a write in microseconds, in this process: the user's
// thread waits that long for it awake (a sleeping caller's wake-up cost a
// save of 100,000 single-row updates twenty times its work).
constexpr auto kSqliteAnswerSpin = std::chrono::microseconds(200);
constexpr int kPostgresFetchRows = 1;

// The one environment handle of the process, made on first use and kept
// to the end: connections may live in static objects.
SQLHENV Environment()
{
    static SQLHENV env = [] {
        SQLHENV handle = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            throw EOdbcFault("The ODBC driver manager cannot be initialised.", "", EOdbcFault::Kind::NoDriverManager);
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return handle;
    }();
    return env;
}

// Braces only where the grammar needs them: some drivers (SQLite's) take
// a braced value literally, so a plain path must stay plain.
bool NeedsQuoting(std::string_view value)
{
    if (value.empty())
        return false;
    return value.front() == '{' || value.front() == ' ' || value.back() == ' ' ||
           value.find(';') != std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return AsciiUpper(text).find(AsciiUpper(part)) != std::string::npos;
}

bool PlainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A table name as the catalog functions take it: "schema.table" split at
// its last dot outside quotes and brackets, the quotes removed.
struct CatalogName {
    explicit CatalogName(std::string_view table)
    {
        size_t dot = std::string_view::npos;
        char closing = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            if (closing)
                closing = table[i] == closing ? 0 : closing;
            else if (table[i] == '"' || table[i] == '[')
                closing = table[i] == '"' ? '"' : ']';
            else if (table[i] == '.')
                dot = i;
        }
        if (dot != std::string_view::npos)
            Schema = Unquote(table.substr(0, dot));
        Name = Unquote(dot == std::string_view::npos ? table : table.substr(dot + 1));
    }
    std::string Schema; // empty: any schema
    std::string Name;

private:
    static std::string Unquote(std::string_view part)
    {
        if (part.size() >= 2 &&
            ((part.front() == '"' && part.back() == '"') || (part.front() == '[' && part.back() == ']')))
            part = part.substr(1, part.size() - 2);
        return std::string(part);
    }
};

// Reads one text column of every row of a catalog result.
std::vector<std::string> CatalogColumn(OdbcStatement& statement, int column)
{
    std::vector<std::string> out;
    std::vector<Variant> row;
    while (statement.Fetch(row))
        if (column < static_cast<int>(row.size()) && !row[column].IsNull())
            out.push_back(row[column].AsString());
    return out;
}

// A login on a helper thread, while the caller asks whether to give up.
// The driver's connect cannot be interrupted: a login given up finishes
// on its own thread (within its login timeout), which then frees the
// handle.
struct PendingLogin {
    SQLHDBC dbc = SQL_NULL_HDBC;
    std::string text;
    bool unicode = true;
    bool findLink = false;
    int link = -1;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    SQLRETURN rc = SQL_ERROR;
};

// The driver's connect; with `link`, the socket it opened to the server
// (OdbcNewLink) goes there.
SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& text, bool unicode, int* link)
{
    if (!link)
        return odbc_calls::DriverConnect(unicode, dbc, text);
    const std::vector<OdbcOpenSocket> before = OdbcOpenSockets();
    const SQLRETURN rc = odbc_calls::DriverConnect(unicode, dbc, text);
    if (SQL_SUCCEEDED(rc))
        *link = OdbcNewLink(before, OdbcOpenSockets());
    return rc;
}

// SQL_ERROR or the driver's answer; false when the caller gave up, the
// handle then belonging to the helper thread. `link`: as DriverConnect.
bool LogIn(SQLHDBC dbc, const std::string& text, bool unicode, const std::function<bool()>& abort, SQLRETURN& rc,
           int* link)
{
    if (!abort) {
        rc = DriverConnect(dbc, text, unicode, link);
        return true;
    }
    auto pending = std::make_shared<PendingLogin>();
    pending->dbc = dbc;
    pending->text = text;
    pending->unicode = unicode;
    pending->findLink = link != nullptr;
    std::thread([pending] {
        int found = -1;
        const SQLRETURN answer =
            DriverConnect(pending->dbc, pending->text, pending->unicode, pending->findLink ? &found : nullptr);
        std::lock_guard guard(pending->lock);
        pending->rc = answer;
        pending->link = found;
        pending->done = true;
        if (pending->abandoned) {
            if (SQL_SUCCEEDED(answer))
                SQLDisconnect(pending->dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, pending->dbc);
            if (found >= 0)
                close(found);
        }
        pending->finished.notify_all();
    }).detach();
    std::unique_lock guard(pending->lock);
    for (;;) {
        if (pending->finished.wait_for(guard, kAbortPoll, [&] { return pending->done; })) {
            rc = pending->rc;
            if (link)
                *link = pending->link;
            return true;
        }
        guard.unlock();
        const bool giveUp = abort();
        guard.lock();
        if (giveUp && !pending->done) {
            pending->abandoned = true;
            return false;
        }
    }
}

} // namespace

EOdbcFault OdbcQueryCancelled()
{
    return EOdbcFault("The query was cancelled.", "HY008", EOdbcFault::Kind::QueryCancelled);
}

namespace {

EOdbcFault CommitInDoubtFault()
{
    return EOdbcFault("The commit was sent and no answer came; whether it was carried out is not known.", "08007",
                      EOdbcFault::Kind::CommitInDoubt);
}

EOdbcFault TransactionLostFault()
{
    return EOdbcFault("The transaction ended without the program; its edits are lost.", "25000",
                      EOdbcFault::Kind::TransactionLost);
}

EOdbcFault CommitGivenUpFault(bool sessionEnded)
{
    if (!sessionEnded)
        return EOdbcFault("The user stopped waiting for the commit; the link was dropped, but the session was not "
                          "seen ended nor the server heard on what became of the commit: not known, and the server "
                          "may hold the transaction's rows until it sees the link gone.",
                          "08007", EOdbcFault::Kind::CommitGivenUpUnended);
    return EOdbcFault("The user stopped waiting for the commit; the session was ended, and whether the server had "
                      "carried the commit out before is not known yet.",
                      "08007", EOdbcFault::Kind::CommitGivenUp);
}

// The rescue of a given-up connection (ending its session and asking what
// became of its commit) keeps the user waiting for the program to come
// back: each of its steps has a short bound of its own, so that a slow
// login leaves the others their time. Its login:
constexpr int kRescueLoginSeconds = 3;
// How soon a process asked to end must be seen gone: one that runs rolls
// its transaction back and goes in moments; one busy where it does not
// look at the request (a call into a library, a stopped process) keeps
// its locks.
constexpr auto kProcessGoneWithin = std::chrono::milliseconds(1000);
// How long a commit's status may be asked again while it is "in
// progress": after the user's stop, and when the link went down by itself
// (the old session may still be carrying the COMMIT out).
constexpr auto kRescueInProgressFor = std::chrono::milliseconds(1000);
constexpr auto kCommitInProgressFor = std::chrono::milliseconds(5000);
// Each statement of the rescue (a process's state, a commit's status, on
// a server that answers takes milliseconds), and what the statements and
// the rescue's thread may add to the bounds of the steps.
constexpr int kRescueStatementSeconds = 2;
constexpr auto kRescueSlack = std::chrono::milliseconds(500);
// A moment of a PostgreSQL server process, to the microsecond, as digits
// that read alike in every session (pg_stat_activity).
std::string Moment(std::string_view timestamp)
{
    return "to_char(" + std::string(timestamp) + " AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISSUS')";
}

} // namespace

// ------------------------------------------------------------------ errors

bool EOdbcError::LoginRefused() const
{
    if (sqlState_ == "28000" || sqlState_ == "28P01")
        return true;
    // Drivers that report a refused login under a connection state say so
    // in their words: libpq's, SQL Server's, MySQL's.
    const std::string_view text = what();
    for (std::string_view words : {"password authentication failed", "authentication failed", "Login failed",
                                   "Access denied", "no password supplied", "password is wrong"})
        if (ContainsNoCase(text, words))
            return true;
    return false;
}

bool EOdbcError::LinkFailed() const
{
    return !LoginRefused() && !TimedOut() &&
           (sqlState_.rfind("08", 0) == 0 || sqlState_.rfind("57P0", 0) == 0 ||
            ContainsNoCase(what(), "server closed the connection"));
}

bool EOdbcError::TimedOut() const
{
    return sqlState_ == "HYT00" || sqlState_ == "HYT01" || ContainsNoCase(what(), "timeout expired");
}

bool EOdbcError::Cancelled() const { return sqlState_ == "HY008"; }

bool EOdbcError::LockWaitExceeded() const
{
    // PostgreSQL: lock_not_available; SQLite: SQLITE_BUSY.
    return sqlState_ == "55P03" || ContainsNoCase(what(), "lock timeout") ||
           ContainsNoCase(what(), "database is locked");
}

// ------------------------------------------------------------------ texts

std::string OdbcQuoteValue(std::string_view value)
{
    if (!NeedsQuoting(value))
        return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
    return out;
}

std::string OdbcAttribute(std::string_view key, std::string_view value)
{
    return std::string(key) + "=" + OdbcQuoteValue(value) + ";";
}

std::string OdbcTunedConnectionString(std::string_view connectionString, OdbcDriverKind kind, const OdbcLimits&)
{
    std::string text(OdbcUpToNul(connectionString));
    auto add = [&](std::string_view key, std::string_view value) {
        if (OdbcAttributeValue(text, key))
            return;
        if (!text.empty() && text.back() != ';')
            text += ';';
        text += OdbcAttribute(key, value);
    };
    // What bounds the memory of a read is the program's, whatever the
    // text says.
    auto set = [&](std::string_view key, std::string_view value) {
        text = OdbcWithoutAttribute(text, key, nullptr);
        add(key, value);
    };
    switch (kind) {
    case OdbcDriverKind::SQLite:
        add("StepAPI", "1");
        // The driver puts its own busy handler on SQLite's connection at
        // each statement, and no cancel ends its wait: it waits a moment
        // only, and the program waits for a locked file itself, between
        // calls, where Esc ends the wait (OdbcConnection::Wait). The
        // program's, whatever the text says (0 is the driver's long wait).
        set("Timeout", "1");
        break;
    case OdbcDriverKind::PostgreSQL:
        // No savepoints of the driver's own around each statement, and no
        // ROLLBACK of the whole transaction on a driver's error (a catalog
        // call on a table it does not find): the connection keeps its own
        // (OdbcConnection::Guarded).
        add("Protocol", "7.4-0");
        set("UseDeclareFetch", "1");
        set("Fetch", std::to_string(kPostgresFetchRows));
        add("BoolsAsChar", "0");
        break;
    default: break;
    }
    return text;
}

void OdbcCheck(short rc, short type, void* handle, const char* what, bool unicode)
{
    if (rc != SQL_ERROR && rc != SQL_INVALID_HANDLE)
        return;
    std::string message;
    std::string firstState;
    int firstNative = 0;
    if (rc == SQL_ERROR && handle) {
        for (SQLSMALLINT record = 1; record <= 20; ++record) {
            odbc_calls::DiagRecord diag;
            if (!odbc_calls::Diagnostic(unicode, type, handle, record, diag))
                break;
            if (record == 1) {
                firstState = diag.State;
                firstNative = diag.Native;
            } else {
                message += '\n';
            }
            message += "[" + diag.State + "] " + diag.Text;
        }
    }
    if (message.empty())
        throw EOdbcFault(std::string(what) + " failed", std::move(firstState), EOdbcFault::Kind::CallFailed, {}, what);
    throw EOdbcError(std::move(message), std::move(firstState), firstNative);
}

namespace {

// The names are asked for in the driver manager's own bytes, which are
// those of its files: its wide call widens each byte by itself, so a name
// with letters beyond Latin-1 would come out garbled.
std::vector<OdbcDataSource> DataSourcesFrom(SQLUSMALLINT first)
{
    std::vector<OdbcDataSource> out;
    SQLHENV env = Environment();
    SQLUSMALLINT direction = first;
    for (int guard = 0; guard < 10000; ++guard) {
        SQLCHAR name[4 * SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[1024] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN rc =
            SQLDataSources(env, direction, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, description,
                           static_cast<SQLSMALLINT>(std::size(description)), &descriptionLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        auto text = [](const SQLCHAR* s) { return DecodeTolerant(reinterpret_cast<const char*>(s), kCodePageSystem); };
        out.push_back({text(name), text(description)});
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

} // namespace

std::vector<OdbcDataSource> OdbcDataSources() { return DataSourcesFrom(SQL_FETCH_FIRST); }

std::vector<OdbcDataSource> OdbcUserDataSources() { return DataSourcesFrom(SQL_FETCH_FIRST_USER); }

std::vector<std::string> OdbcDrivers()
{
    std::vector<std::string> out;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (int guard = 0; guard < 10000; ++guard) {
        SQLWCHAR name[256] = {};
        SQLWCHAR attributes[1024] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc =
            SQLDriversW(Environment(), direction, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                        attributes, static_cast<SQLSMALLINT>(std::size(attributes)), &attributesLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        const auto* p = reinterpret_cast<const char16_t*>(name);
        out.push_back(Utf16ToUtf8(std::u16string_view(p, std::char_traits<char16_t>::length(p))));
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

// ------------------------------------------------------------------ connection

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { Close(); }

void OdbcConnection::SetLimits(const OdbcLimits& limits)
{
    const bool lockWaitChanged = limits.LockWaitMilliseconds != limits_.LockWaitMilliseconds;
    limits_ = limits;
    if (open_ && lockWaitChanged)
        ApplyLockWait();
    LimitValueLength(0);
}

bool OdbcConnection::LimitValueLength(std::int64_t bytes)
{
    if (!sqlite_)
        return false;
    if (bytes <= 0)
        bytes = limits_.ValueBytes > 0 ? limits_.ValueBytes : INT64_MAX;
    SqliteSetLengthLimit(sqlite_, bytes);
    return true;
}

void OdbcConnection::Open(const std::string& connectionString)
{
    Close();
    const std::string text(OdbcUpToNul(connectionString));
    const OdbcDriverFacts driver = OdbcDriverOf(text);
    const std::string tuned = OdbcTunedConnectionString(text, driver.Kind, limits_);
    // Any driver reads plain ASCII alike; other letters go as the driver
    // takes them.
    const bool unicode = PlainAscii(tuned) || driver.Unicode.value_or(true);

    SQLHDBC dbc = SQL_NULL_HDBC;
    OdbcCheck(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc), SQL_HANDLE_ENV, Environment(), "SQLAllocHandle");
    // Frees the handle unless the connection takes it.
    std::unique_ptr<void, void (*)(void*)> owned(dbc, [](void* h) { SQLFreeHandle(SQL_HANDLE_DBC, h); });
    if (limits_.LoginSeconds > 0)
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(limits_.LoginSeconds)), 0);
    SQLRETURN rc = SQL_ERROR;
    // SQLite makes a value whole before its driver hands it over, and the
    // driver spells a blob out in hexadecimal digits beyond the reach of a
    // cancel: only SQLite's own length limit refuses a long one before it
    // is made, on the connection the driver opens now.
    std::optional<SqliteOpenedConnections> opened;
    if (driver.Kind == OdbcDriverKind::SQLite)
        opened.emplace();
    // A server's link is let go of at a given-up wait (GiveUp).
    int link = -1;
    if (!LogIn(dbc, tuned, unicode, abortCheck_, rc, driver.Kind == OdbcDriverKind::SQLite ? nullptr : &link)) {
        owned.release(); // the login's own thread frees it
        throw EOdbcFault("The connection was cancelled.", "HY008", EOdbcFault::Kind::LoginCancelled);
    }
    OdbcCheck(SQL_SUCCEEDED(rc) ? SQL_SUCCESS : SQL_ERROR, SQL_HANDLE_DBC, dbc, "SQLDriverConnect",
              driver.Unicode.value_or(true));
    dbc_ = owned.release();
    link_ = link;
    open_ = true;
    sqlite_ = opened ? opened->Single() : nullptr;
    SqliteNoteOpened(this, sqlite_);
    LimitValueLength(0);
    unicode_ = driver.Unicode.value_or(true);
    connectionString_ = text;
    ProbeUnicode();
    dbmsName_ = odbc_calls::InfoText(unicode_, dbc_, SQL_DBMS_NAME);
    dialect_ = OdbcDialect::ForDbmsName(dbmsName_);
    utf8Values_ = !unicode_;
    if (unicode_ && driver.Kind == OdbcDriverKind::PostgreSQL)
        ProbeUtf8Values();
    SQLUINTEGER catalogUsage = 0;
    catalogsInStatements_ =
        SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_CATALOG_USAGE, &catalogUsage, sizeof(catalogUsage), nullptr)) &&
        (catalogUsage & SQL_CU_DML_STATEMENTS) != 0;
    SQLUINTEGER extensions = 0;
    getDataExtensions_ =
        SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_GETDATA_EXTENSIONS, &extensions, sizeof(extensions), nullptr)) ? extensions
                                                                                                           : 0;
    try {
        ApplyLockWait();
        DistrustSchema();
    } catch (...) {
        Close();
        throw;
    }
    NoteServerIdentity();
}

void OdbcConnection::NoteServerIdentity() noexcept
{
    serverIdentity_.clear();
    if (dialect_.Kind() != OdbcDbms::PostgreSQL)
        return;
    try {
        // The administrator may withhold pg_control_system from a role (and
        // servers before 9.6 have none): then the moment the server
        // started, to the microsecond, identifies it alone.
        const bool system = RunBare("SELECT coalesce(has_function_privilege(to_regprocedure("
                                    "'pg_catalog.pg_control_system()'), 'EXECUTE'), false)::text") == "true";
        serverIdentity_ =
            RunBare(std::string("SELECT ") +
                    (system ? "(SELECT system_identifier FROM pg_catalog.pg_control_system())::text" : "''") +
                    " || '/' || " + Moment("pg_catalog.pg_postmaster_start_time()"));
    } catch (...) {
        // Not known: no rescue counts a transaction of this link as ended.
        serverIdentity_.clear();
    }
}

void OdbcConnection::ProbeUnicode()
{
    if (!unicode_)
        return;
    const std::string letter = "\xC5\x81"; // Ł
    std::string answer;
    if (SQL_SUCCEEDED(odbc_calls::NativeSql(true, dbc_, "SELECT '" + letter + "'", answer)) &&
        answer.find(letter) == std::string::npos)
        unicode_ = false;
}

void OdbcConnection::ProbeUtf8Values()
{
    // Text read as UTF-16 is converted twice, by the driver and back here:
    // a seventh of the time of a 10^6-row read from PostgreSQL.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
        return;
    const std::string letter = "\xC5\x81"; // Ł
    unsigned char value[16] = {};
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(odbc_calls::ExecDirect(unicode_, stmt, "SELECT '" + letter + "'")) &&
        SQL_SUCCEEDED(SQLFetch(stmt)) && SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof(value), &length)))
        utf8Values_ = length == 2 && std::string_view(reinterpret_cast<char*>(value), 2) == letter;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void OdbcConnection::ApplyLockWait()
{
    const int ms = std::max(limits_.LockWaitMilliseconds, 0);
    switch (dialect_.Kind()) {
    case OdbcDbms::PostgreSQL: Execute("SET lock_timeout = " + std::to_string(ms)); break;
    default: break;
    }
}

void OdbcConnection::DistrustSchema()
{
    if (dialect_.Kind() != OdbcDbms::SQLite)
        return;
    // SQLite 2 knows neither the setting nor functions that touch files.
    if (odbc_calls::InfoText(unicode_, dbc_, SQL_DBMS_VER).rfind("2.", 0) == 0)
        return;
    // Triggers and views of a file someone else made run on this
    // connection when the program writes or reads; off, they may call only
    // the functions SQLite marks harmless, not the driver's blob_import
    // and blob_export, which read and write any file.
    RunBare("PRAGMA trusted_schema = OFF");
    if (RunBare("PRAGMA trusted_schema") != "0")
        throw EOdbcFault("SQLite kept trusting the database's schema.", "HY000", EOdbcFault::Kind::SchemaTrusted);
    // The driver read the schema before it registered its functions: what
    // SQLite resolved then escaped the setting. So does what another
    // process writes into the schema later, which SQLite reads again
    // before the next statement: judged again whenever it changed.
    schemaWatch_ = std::make_unique<SqliteSchemaWatch>();
    schemaWatch_->Start(*this);
    JudgeSqliteSchema();
}

void OdbcConnection::JudgeSqliteSchema()
{
    if (schemaWatch_ && schemaWatch_->Watching())
        schemaWatch_->JudgeIfChanged(RunBare("PRAGMA schema_version"), limits_.LockWaitMilliseconds);
}

void OdbcConnection::Close() noexcept
{
    SqliteNoteClosed(this);
    ForgetPrepared();
    UnboundFileGrowth();
    if (dbc_ && abandoned_) {
        // The call given up still holds the handle: it goes when that
        // call returns (the server then ends the session and rolls back
        // what the session had not committed).
        abandoned_->AfterCall([dbc = dbc_] {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        });
        dbc_ = nullptr;
    }
    abandoned_.reset();
    worker_.reset();
    schemaWatch_.reset();
    ClearFate();
    sessionEnded_ = false;
    rescueStatus_.reset();
    serverIdentity_.clear();
    givenUpBackend_.clear();
    if (!dbc_) {
        CloseLink();
        open_ = false;
        inTransaction_ = false;
        transactionMark_.clear();
        transactionBackend_.clear();
        lost_ = false;
        return;
    }
    if (open_) {
        if (inTransaction_)
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    // After the driver's own goodbye: the socket ends with the last of
    // its descriptors.
    CloseLink();
    dbc_ = nullptr;
    sqlite_ = nullptr;
    open_ = false;
    inTransaction_ = false;
    transactionMark_.clear();
    transactionBackend_.clear();
    lost_ = false;
    getDataExtensions_ = 0;
    catalogsInStatements_ = false;
}

void OdbcConnection::Check(short rc, short type, void* handle, const char* what)
{
    try {
        OdbcCheck(rc, type, handle, what, unicode_);
    } catch (const EOdbcError& e) {
        // 57P0x: the server shut down or crashed under the session; 25P03:
        // it ended a session left idle amid a transaction.
        if (e.SqlState().rfind("08", 0) == 0 || e.SqlState().rfind("57P0", 0) == 0 || e.SqlState() == "25P03") {
            lost_ = true;
            // Whatever the driver keeps of it, the server is to see it gone.
            OdbcLetGoOfLink(link_);
            // The server drops a session's transaction with its link.
            if (inTransaction_)
                MarkLost();
        }
        EndFailedStatement();
        if (dialect_.Kind() == OdbcDbms::SQLite && inTransaction_ && !checkingSqlite_) {
            CheckSqliteTransaction();
            // The bound of the save, or the disk itself, is full: the
            // write is undone, and said so in the program's words.
            if (e.NativeError() == kSqliteFull && boundMaxPages_ > 0)
                throw EOdbcFault(e.what(), e.SqlState(), EOdbcFault::Kind::GrowthBound, {},
                                 std::to_string(limits_.WriteGrowthBytes));
        }
        throw;
    }
}

bool OdbcConnection::Connected() const
{
    if (!open_ || lost_)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    // A driver that cannot tell is taken at its word that it is open.
    if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return dead != SQL_CD_TRUE;
    return true;
}

void OdbcConnection::SetAutocommit(bool on)
{
    CheckNotAbandoned();
    Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
}

void OdbcConnection::BeginTransaction()
{
    CheckNotAbandoned();
    if (!open_)
        throw EOdbcFault("The connection is not open.", "08003", EOdbcFault::Kind::NotConnected);
    if (inTransaction_)
        return;
    // New writes would be saved by a commit the lost ones may not pass.
    if (fate_ != Fate::Held)
        throw LostFault();
    SetAutocommit(false);
    inTransaction_ = true;
    if (dialect_.Kind() == OdbcDbms::SQLite) {
        const ScopeFail undo([this] { Rollback(); });
        BeginSqliteWrite();
        // Read inside the transaction, the schema's version holds until it
        // ends: no other process changes the schema under its writes.
        JudgeSqliteSchema();
        BoundFileGrowth();
        return;
    }
    if (dialect_.Kind() != OdbcDbms::PostgreSQL)
        return;
    // A setting local to the transaction ends with it, however it ends.
    static unsigned counter = 0;
    const std::string mark = std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" + std::to_string(++counter);
    // Read inside the transaction, in the same round trip: the server
    // process that serves it and when it began it. Through a pooler the
    // process serves the program only while the transaction lasts, so a
    // given-up wait ends the process only while it still runs this very
    // transaction (EndSession).
    std::string answer;
    try {
        answer = RunBare("SELECT set_config('gevra.transakcja', '" + mark +
                         "', true) || ' ' || pg_backend_pid() || ':' || " + Moment("now()"));
    } catch (...) {
        Rollback();
        throw;
    }
    transactionMark_ = mark;
    if (const size_t space = answer.find(' '); space != std::string::npos && answer.compare(0, space, mark) == 0 &&
                                               answer.find_first_not_of("0123456789:", space + 1) == std::string::npos)
        transactionBackend_ = answer.substr(space + 1);
}

void OdbcConnection::CheckTransactionHeld()
{
    if (fate_ != Fate::Held)
        throw LostFault();
    if (!inTransaction_ || transactionMark_.empty())
        return;
    if (RunBare("SELECT current_setting('gevra.transakcja', true)") != transactionMark_) {
        MarkLost();
        throw TransactionLostFault();
    }
}

void OdbcConnection::Commit()
{
    // What the rescue could not learn is asked again: the box says what
    // holds now, not the doubt of that moment.
    AskAgainAfterGiveUp();
    // A commit whose outcome was not learnt is asked about again, never
    // sent a second time.
    if (fate_ == Fate::CommitInDoubt) {
        switch (ResolveCommit(commitXid_)) {
        case OdbcCommitOutcome::Committed: return;
        case OdbcCommitOutcome::Aborted: throw LostFault();
        case OdbcCommitOutcome::Unknown: throw DoubtFault();
        }
    }
    // Until the caller gives the lost writes up, no commit passes for
    // their save.
    if (fate_ != Fate::Held)
        throw LostFault();
    if (!inTransaction_)
        return;
    std::string xid;
    if (!transactionMark_.empty()) {
        // A transaction that cannot answer (one a failed statement left
        // aborted) would only be rolled back by the commit.
        bool held = false;
        try {
            held = RunBare("SELECT current_setting('gevra.transakcja', true)") == transactionMark_;
            if (held)
                xid = RunBare("SELECT txid_current_if_assigned()");
        } catch (const EOdbcError&) {
            held = false;
        }
        if (!held) {
            // What stands in the lost one's place is no edit of the user's.
            try {
                Rollback();
            } catch (const EOdbcError&) {
                // The loss is what the caller must hear of.
            }
            MarkLost();
            throw LostFault();
        }
    }
    SQLRETURN rc = SQL_ERROR;
    try {
        // A commit given up is asked about by the rescue that ends its
        // session, on the same connection of its own (GiveUp).
        commitInFlight_ = xid;
        const ScopeExit landed([this] { commitInFlight_.reset(); });
        rc = Wait(nullptr, [dbc = dbc_] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); });
        Check(rc, SQL_HANDLE_DBC, dbc_, "SQLEndTran");
    } catch (const EOdbcError& e) {
        // The COMMIT went out and no answer came: the link went down, or
        // the user gave the wait up. What the server made of it is asked
        // before anything is said, never guessed.
        const auto* fault = dynamic_cast<const EOdbcFault*>(&e);
        if (fault && fault->Fault() == EOdbcFault::Kind::LockWaitStopped) {
            // SQLite's COMMIT met the other process's lock and did nothing;
            // SQLite keeps the transaction, and with it a lock of the
            // commit's that keeps every new reader of the file out. The
            // user's stop ends both: the edits are not saved, and the file
            // says so.
            try {
                Rollback();
            } catch (const EOdbcError&) {
                // The stop is what the caller must hear of.
            }
            if (!SqliteInTransaction(sqlite_))
                throw EOdbcFault("The commit's wait for a locked database file was stopped; nothing was saved.",
                                 "HY008", EOdbcFault::Kind::CommitStopped);
            throw;
        }
        const bool abandoned = fault && fault->Fault() == EOdbcFault::Kind::WaitAbandoned;
        if (abandoned || ((lost_ || e.LinkFailed()) && dialect_.Kind() == OdbcDbms::PostgreSQL)) {
            switch (ResolveCommit(xid)) {
            case OdbcCommitOutcome::Committed: return;
            case OdbcCommitOutcome::Aborted: throw LostFault();
            case OdbcCommitOutcome::Unknown: throw DoubtFault();
            }
        }
        // The server's own refusal: the transaction is left as the
        // database left it.
        throw;
    }
    EndTransaction();
    SetAutocommit(true);
    UnboundFileGrowth();
    // The server's own word that what the transaction wrote is kept.
    if (!xid.empty() && RunBare("SELECT txid_status(" + xid + ")") != "committed")
        throw EOdbcFault("The server does not report the transaction committed.", "25000",
                         EOdbcFault::Kind::TransactionLost);
}

void OdbcConnection::EndTransaction() noexcept
{
    ForgetPrepared();
    inTransaction_ = false;
    transactionMark_.clear();
    transactionBackend_.clear();
    ClearFate();
}

void OdbcConnection::MarkLost() noexcept
{
    if (fate_ == Fate::Held)
        fate_ = Fate::Lost;
}

void OdbcConnection::ClearFate() noexcept
{
    fate_ = Fate::Held;
    commitXid_.clear();
}

OdbcCommitOutcome OdbcConnection::ResolveCommitInDoubt()
{
    if (fate_ != Fate::CommitInDoubt)
        return inTransaction_ || fate_ == Fate::Lost ? OdbcCommitOutcome::Unknown : OdbcCommitOutcome::Committed;
    return ResolveCommit(commitXid_);
}

OdbcCommitOutcome OdbcConnection::ResolveCommit(std::string xid)
{
    // Until an answer says otherwise the edits are not the session's to
    // add to or to commit again.
    MarkLost();
    if (dialect_.Kind() != OdbcDbms::PostgreSQL) {
        fate_ = Fate::CommitInDoubt;
        commitXid_ = std::move(xid);
        return OdbcCommitOutcome::Unknown;
    }
    if (xid.empty()) {
        // It wrote nothing: whatever became of it, nothing is lost.
        EndTransaction();
        return OdbcCommitOutcome::Committed;
    }
    std::string status;
    if (rescueStatus_) {
        // Asked by the rescue of the commit given up a moment ago.
        status = *rescueStatus_;
        rescueStatus_.reset();
    } else {
        // The old session may still be carrying the COMMIT out, or not yet
        // know that its link is gone; it ends either way within moments.
        // One the program ended ends as soon as its process runs: still in
        // progress a moment later, it does not run.
        status = AskServer({}, xid, abandoned_ ? kRescueInProgressFor : kCommitInProgressFor).Status;
    }
    if (status == "committed") {
        EndTransaction();
        return OdbcCommitOutcome::Committed;
    }
    if (status == "aborted") {
        fate_ = Fate::Lost;
        commitXid_.clear();
        // The server ended it: it holds nothing of it any more.
        sessionEnded_ = true;
        return OdbcCommitOutcome::Aborted;
    }
    fate_ = Fate::CommitInDoubt;
    commitXid_ = std::move(xid);
    return OdbcCommitOutcome::Unknown;
}

void OdbcConnection::EndFailedStatement() noexcept
{
    // Outside a transaction PostgreSQL's driver still begins one of its
    // own for a statement it reads through a cursor, and without its
    // statement rollback (Protocol=7.4-0) it leaves that one aborted after
    // an error: every later statement would fail.
    if (inTransaction_ || lost_ || !open_ || endingFailed_ || dialect_.Kind() != OdbcDbms::PostgreSQL)
        return;
    endingFailed_ = true;
    try {
        RunBare("ROLLBACK");
    } catch (...) {
        // The first error is the one to report.
    }
    endingFailed_ = false;
}

void OdbcConnection::Guarded(const std::function<void()>& run)
{
    if (bare_ > 0 || !inTransaction_ || transactionMark_.empty()) {
        run();
        return;
    }
    // The last statement's savepoint, left standing when it succeeded, is
    // released with this one's set: one round trip in place of two, as a
    // save sends statement after statement. Until then it only nests what
    // runs bare, which undoes to savepoints of its own, and a commit or
    // rollback ends it with the transaction.
    const std::string mark = transactionMark_;
    if (savepointLeftIn_ == mark) {
        savepointLeftIn_.clear();
        RunBare("RELEASE SAVEPOINT gevra_polecenie; SAVEPOINT gevra_polecenie", true);
    } else {
        savepointLeftIn_.clear();
        RunBare("SAVEPOINT gevra_polecenie");
    }
    {
        OwnSavepoint inner(*this);
        try {
            run();
        } catch (...) {
            try {
                RunBare("ROLLBACK TO SAVEPOINT gevra_polecenie");
                RunBare("RELEASE SAVEPOINT gevra_polecenie");
            } catch (const EOdbcError&) {
                // The statement's own error says what went wrong.
            }
            throw;
        }
    }
    // Not when the statement ended the transaction (or began another).
    if (transactionMark_ == mark)
        savepointLeftIn_ = mark;
}

std::string OdbcConnection::RunBare(std::string_view sql, bool several)
{
    CheckNotAbandoned();
    if (!open_)
        throw EOdbcFault("The connection is not open.", "08003", EOdbcFault::Kind::NotConnected);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    struct Owned {
        OdbcConnection& c;
        SQLHSTMT h;
        ~Owned()
        {
            c.AfterAbandonedCall([h = h] { SQLFreeHandle(SQL_HANDLE_STMT, h); });
        }
    } owned{*this, stmt};
    const SQLRETURN rc = Wait(stmt, [u = unicode_, stmt, text = std::string(sql)] {
        return odbc_calls::ExecDirect(u, stmt, text);
    });
    if (several) {
        // The answers of all came with the first; a later statement's
        // error is told by its own result.
        for (SQLRETURN next = rc; next != SQL_NO_DATA; next = SQLMoreResults(stmt))
            Check(next, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        return {};
    }
    if (rc != SQL_NO_DATA)
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    SQLSMALLINT columns = 0;
    std::string value;
    if (SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) && columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
        char text[256] = {};
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof(text), &length)) && length != SQL_NULL_DATA)
            value.assign(text, static_cast<size_t>(std::clamp<SQLLEN>(length, 0, sizeof(text) - 1)));
    }
    return value;
}

void OdbcConnection::Rollback()
{
    ClearFate();
    if (!inTransaction_)
        return;
    transactionMark_.clear();
    transactionBackend_.clear();
    if (abandoned_) {
        // The session goes with its link, and its transaction with it.
        ForgetPrepared();
        inTransaction_ = false;
        return;
    }
    UnboundFileGrowth();
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    // Whatever the outcome, the database has ended the transaction or lost
    // it with the link; nothing is left to roll back a second time.
    ForgetPrepared();
    inTransaction_ = false;
    Check(rc, SQL_HANDLE_DBC, dbc_, "SQLEndTran");
    SetAutocommit(true);
}

OdbcStatement& OdbcConnection::Prepared(std::string_view sql, std::span<const Variant> params,
                                        std::span<const short> sqlTypes)
{
    // Kept by the text and the kinds of its values: a driver may fix the
    // parameters' types when it first runs a plan (PostgreSQL's does), and
    // a value of another kind must not meet a plan made for the first.
    std::string key(sql);
    key += '\0';
    for (size_t i = 0; i < params.size(); ++i) {
        key += char('A' + int(params[i].Type()));
        if (i < sqlTypes.size())
            key += std::to_string(sqlTypes[i]) + ',';
    }
    constexpr size_t kKept = 8;
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
        if (it->first == key) {
            std::rotate(it, it + 1, prepared_.end());
            return *prepared_.back().second;
        }
    auto statement = std::make_unique<OdbcStatement>(*this);
    statement->Prepare(sql);
    if (prepared_.size() >= kKept)
        prepared_.erase(prepared_.begin());
    prepared_.emplace_back(std::move(key), std::move(statement));
    return *prepared_.back().second;
}

void OdbcConnection::ForgetPrepared() noexcept { prepared_.clear(); }

std::int64_t OdbcConnection::Execute(std::string_view sql, std::span<const Variant> params,
                                     std::span<const short> sqlTypes)
{
    if (params.empty()) {
        OdbcStatement statement(*this);
        statement.ExecuteDirect(sql, params);
        return statement.RowCount();
    }
    OdbcStatement& statement = Prepared(sql, params, sqlTypes);
    statement.Execute(params, sqlTypes);
    const std::int64_t affected = statement.RowCount();
    statement.CloseCursor();
    return affected;
}

OdbcResult OdbcConnection::Query(std::string_view sql, std::span<const Variant> params, std::span<const short> sqlTypes)
{
    // The rows are fetched inside the statement's savepoint too.
    OdbcResult result;
    Guarded([&] {
        if (params.empty()) {
            OdbcStatement statement(*this);
            statement.ExecuteDirect(sql, params, sqlTypes);
            result = statement.FetchAll();
            return;
        }
        // Kept like the statements of Execute: a row set reads each row
        // again before it writes it.
        OdbcStatement& statement = Prepared(sql, params, sqlTypes);
        statement.Execute(params, sqlTypes);
        result = statement.FetchAll();
        statement.CloseCursor();
    });
    return result;
}

OdbcResult OdbcConnection::Query(std::string_view sql, std::initializer_list<Variant> params)
{
    return Query(sql, std::span<const Variant>(params.begin(), params.size()));
}

std::vector<std::string> OdbcConnection::PrimaryKey(std::string_view table)
{
    const CatalogName name(table);
    return PrimaryKey(OdbcTableName{{}, name.Schema, name.Name});
}

std::vector<std::string> OdbcConnection::PrimaryKey(const OdbcTableName& table)
{
    OdbcStatement statement(*this);
    void* stmt = statement.Handle();
    Guarded([&] {
        Check(Wait(stmt, [u = unicode_, stmt, table] { return odbc_calls::PrimaryKeys(u, stmt, table.Schema, table.Name); }),
              SQL_HANDLE_STMT, stmt, "SQLPrimaryKeys");
    });
    // Rows: ..., COLUMN_NAME (4), KEY_SEQ (5); ordered by KEY_SEQ is not
    // promised by every driver.
    std::vector<std::pair<int, std::string>> keys;
    std::vector<Variant> row;
    while (statement.Fetch(row))
        if (row.size() >= 5 && !row[3].IsNull())
            keys.emplace_back(row[4].IsNull() ? 0 : row[4].AsInteger(), row[3].AsString());
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& key : keys)
        out.push_back(std::move(key.second));
    return out;
}

std::vector<std::string> OdbcConnection::RowIdentifier(std::string_view table)
{
    const CatalogName name(table);
    return RowIdentifier(OdbcTableName{{}, name.Schema, name.Name});
}

std::vector<std::string> OdbcConnection::RowIdentifier(const OdbcTableName& table)
{
    OdbcStatement statement(*this);
    void* stmt = statement.Handle();
    Guarded([&] {
        Check(Wait(stmt, [u = unicode_, stmt, table] { return odbc_calls::SpecialColumns(u, stmt, table.Schema, table.Name); }),
              SQL_HANDLE_STMT, stmt, "SQLSpecialColumns");
    });
    // Row: SCOPE, COLUMN_NAME (2), ..., PSEUDO_COLUMN (8).
    return CatalogColumn(statement, 1);
}

std::vector<std::string> OdbcConnection::TableColumns(std::string_view table)
{
    const CatalogName name(table);
    return TableColumns(OdbcTableName{{}, name.Schema, name.Name});
}

std::vector<std::string> OdbcConnection::TableColumns(const OdbcTableName& table)
{
    OdbcStatement statement(*this);
    void* stmt = statement.Handle();
    Guarded([&] {
        Check(Wait(stmt, [u = unicode_, stmt, table] { return odbc_calls::Columns(u, stmt, table.Schema, table.Name); }),
              SQL_HANDLE_STMT, stmt, "SQLColumns");
    });
    // Row: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME (4), ...
    return CatalogColumn(statement, 3);
}

std::string OdbcConnection::TableType(const OdbcTableName& table)
{
    OdbcStatement statement(*this);
    void* stmt = statement.Handle();
    Check(Wait(stmt, [u = unicode_, stmt, table] { return odbc_calls::Tables(u, stmt, table.Schema, table.Name); }),
          SQL_HANDLE_STMT, stmt, "SQLTables");
    // Row: TABLE_CAT, TABLE_SCHEM (2), TABLE_NAME (3), TABLE_TYPE (4); the
    // names were patterns ("_" any character), so the answer is compared.
    std::vector<Variant> row;
    std::string type;
    while (statement.Fetch(row))
        if (row.size() >= 4 && !row[2].IsNull() && row[2].AsString() == table.Name &&
            (table.Schema.empty() || (!row[1].IsNull() && row[1].AsString() == table.Schema)) && !row[3].IsNull())
            type = row[3].AsString();
    return type;
}

std::vector<std::string> OdbcConnection::Catalogs()
{
    OdbcStatement statement(*this);
    void* stmt = statement.Handle();
    Guarded([&] {
        Check(Wait(stmt, [u = unicode_, stmt] { return odbc_calls::Catalogs(u, stmt); }), SQL_HANDLE_STMT, stmt,
              "SQLTables");
    });
    return CatalogColumn(statement, 0);
}

// ------------------------------------------------------------------ waits

void OdbcConnection::CheckNotAbandoned() const
{
    if (!abandoned_ && !lost_)
        return;
    // Not the reason of that moment again (nor the driver's words for a
    // dead link): what stands now, and the way back.
    if (fate_ != Fate::Held || inTransaction_)
        throw LostFault();
    throw EOdbcFault("The connection was dropped earlier; it is opened anew when the layer is read again.", "08003",
                     EOdbcFault::Kind::ConnectionClosed);
}

EOdbcFault OdbcConnection::DoubtFault() const
{
    return abandoned_ ? CommitGivenUpFault(sessionEnded_) : CommitInDoubtFault();
}

EOdbcFault OdbcConnection::LostFault() const
{
    if (!abandoned_)
        return TransactionLostFault();
    if (fate_ == Fate::CommitInDoubt)
        return DoubtFault();
    if (!sessionEnded_)
        return EOdbcFault("The user stopped the wait; the link was dropped and the edits not saved, but the "
                          "link's server was not seen ending the transaction: it may hold the transaction's rows "
                          "until it sees the link gone.",
                          "25000", EOdbcFault::Kind::TransactionGivenUpUnended);
    return EOdbcFault("The user stopped the wait; the connection was dropped and its transaction ended, its edits "
                      "not saved.",
                      "25000", EOdbcFault::Kind::TransactionGivenUp);
}

bool OdbcConnection::AbortRequested(std::chrono::steady_clock::time_point& asked) const
{
    if (!abortCheck_)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - asked < kAbortPoll)
        return false;
    asked = now;
    return abortCheck_();
}

short OdbcConnection::Wait(void* stmt, std::function<short()> call)
{
    CheckNotAbandoned();
    if (dialect_.Kind() != OdbcDbms::SQLite)
        return WaitOnce(stmt, std::move(call));
    // SQLite's driver gives up on a file that another process holds locked
    // at once (Timeout): the wait is here, call after call, and Esc ends it
    // between them. A call that met a lock did nothing, and SQLite keeps
    // the transaction around it.
    const auto start = std::chrono::steady_clock::now();
    auto asked = start;
    for (;;) {
        bool stopped = false;
        const short rc = WaitOnce(stmt, call, &stopped);
        if (rc != SQL_ERROR || !SqliteBusy(stmt))
            return rc;
        if (stopped || AbortRequested(asked))
            throw EOdbcFault("The wait for a database file that another process holds locked was stopped.", "HY008",
                             EOdbcFault::Kind::LockWaitStopped);
        if (SqliteLockHolderHere())
            throw EOdbcFault("Another connection of this process holds the database file's write lock for its "
                             "unsaved edits.",
                             "HY000", EOdbcFault::Kind::LockHeldHere);
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limits_.LockWaitMilliseconds))
            return rc;
        std::this_thread::sleep_for(kSqliteBusyPause);
    }
}

const OdbcConnection* OdbcConnection::SqliteLockHolderHere() const
{
    return static_cast<const OdbcConnection*>(SqliteWriteLockHolder(sqlite_, this));
}

SqliteFileAtPath OdbcConnection::SqliteFileNow() const { return SqliteFileUnderItsName(sqlite_); }

bool OdbcConnection::SqliteBusy(void* stmt) const
{
    odbc_calls::DiagRecord diag;
    return odbc_calls::Diagnostic(unicode_, stmt ? SQL_HANDLE_STMT : SQL_HANDLE_DBC, stmt ? stmt : dbc_, 1, diag) &&
           (diag.Native & 0xFF) == kSqliteBusy;
}

short OdbcConnection::WaitOnce(void* stmt, std::function<short()> call, bool* stopped)
{
    if (!abortCheck_)
        return call();
    const bool sqlite = dialect_.Kind() == OdbcDbms::SQLite;
    if (sqlite && sqlite_) {
        // SQLite works in this process and, now that a locked file is
        // waited for between calls, never waits inside one: the call runs
        // here, and SQLite asks between the steps of its program whether
        // the user stopped it, which interrupts it. A hop to the waiting
        // thread for each call made a save of 10^5 updates several times
        // slower.
        std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
        bool stop = false;
        short rc = SQL_ERROR;
        {
            const SqliteProgressCheck check(sqlite_, [&] {
                stop = stop || AbortRequested(asked);
                return stop;
            });
            rc = call();
        }
        if (stopped)
            *stopped = stop;
        if (!stop || !stmt || SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA || SqliteBusy(stmt))
            return rc;
        if (inTransaction_)
            CheckSqliteTransaction();
        throw OdbcQueryCancelled();
    }
    if (!worker_)
        worker_ = std::make_unique<OdbcWorker>(OdbcWorker::kPoll,
                                               sqlite ? kSqliteAnswerSpin : std::chrono::microseconds(0));
    short rc = SQL_ERROR;
    bool stop = false;
    const OdbcWorker::Outcome outcome = worker_->Run(
        std::move(call),
        [&] {
            stop = stop || abortCheck_();
            return stop;
        },
        [stmt] {
            // The one call the driver takes while another runs on the
            // statement.
            if (stmt)
                SQLCancel(stmt);
        },
        // SQLite's commit runs in this process and ends on its own: what
        // became of it is read from the file once it has, never guessed.
        rc, sqlite && !stmt ? INT_MAX : kCancelGraceMilliseconds);
    if (stopped)
        *stopped = stop;
    switch (outcome) {
    case OdbcWorker::Outcome::Done: return rc;
    case OdbcWorker::Outcome::Cancelled:
        // A call that ended well before the cancel reached it stands, and
        // so does the answer of one that no cancel was sent to; a wait for
        // a locked file is the caller's to end.
        if (!stmt || SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA || (sqlite && SqliteBusy(stmt)))
            return rc;
        if (sqlite && inTransaction_)
            CheckSqliteTransaction();
        throw OdbcQueryCancelled();
    case OdbcWorker::Outcome::Abandoned: break;
    }
    GiveUp();
    throw EOdbcFault("The database did not answer after the wait was stopped; the connection was dropped.", "08S01",
                     EOdbcFault::Kind::WaitAbandoned);
}

void OdbcConnection::GiveUp()
{
    abandoned_ = std::shared_ptr<OdbcWorker>(std::move(worker_));
    lost_ = true;
    if (inTransaction_)
        MarkLost();
    // Their handles go when the call given up returns.
    ForgetPrepared();
    // The sure way, a pooler's too: the server, or the pooler between,
    // ends the session's transaction as soon as it reads the link's end,
    // whichever process serves the session by then. The call given up
    // returns with it.
    OdbcLetGoOfLink(link_);
    // Kept for asking again later: the caller of the call given up may
    // still end the transaction's bookkeeping (a commit's own rollback).
    givenUpBackend_ = inTransaction_ ? transactionBackend_ : std::string();
    EndSession(commitInFlight_.value_or(std::string()));
}

void OdbcConnection::AskAgainAfterGiveUp() noexcept
{
    if (!abandoned_ || sessionEnded_ || fate_ == Fate::Held)
        return;
    EndSession(fate_ == Fate::CommitInDoubt ? commitXid_ : std::string());
}

void OdbcConnection::EndSession(const std::string& xid) noexcept
{
    if (dialect_.Kind() != OdbcDbms::PostgreSQL)
        return;
    // A stopped process reads nothing, and one amid a long statement
    // reads only after it. Only while it is certainly the program's: the
    // process that served the transaction when it began, and still serves
    // that very transaction (a pooler hands processes from client to
    // client between transactions), on the link's own server.
    const size_t colon = givenUpBackend_.find(':');
    const std::string backend = colon != std::string::npos && colon > 0 ? givenUpBackend_ : std::string();
    if (backend.empty() && xid.empty())
        return;
    try {
        const ServerAnswers answers = AskServer(backend, xid, kRescueInProgressFor);
        sessionEnded_ = answers.Ended;
        if (!xid.empty())
            rescueStatus_ = answers.Status;
    } catch (...) {
        // Then the server may hold the session until it sees the link gone,
        // and the user is told so.
    }
}

OdbcConnection::ServerAnswers OdbcConnection::AskServer(const std::string& backend, const std::string& xid,
                                                        std::chrono::milliseconds inProgressFor) const
{
    // Filled in step by step: what was learnt before the bound counts.
    struct Shared {
        std::mutex lock;
        ServerAnswers answers;
    };
    auto shared = std::make_shared<Shared>();
    OdbcLimits limits = limits_;
    limits.LoginSeconds =
        limits.LoginSeconds <= 0 ? kRescueLoginSeconds : std::min(limits.LoginSeconds, kRescueLoginSeconds);
    limits.QuerySeconds = kRescueStatementSeconds;
    // Where the process stands: gone, serving another transaction than
    // the program's ('over': the program's ended), still serving it
    // ('asked' when just asked to end, else 'there'), or not readable (a
    // session of another role, one that reports no activity).
    std::string ask;
    std::string look;
    if (const size_t colon = backend.find(':'); colon != std::string::npos) {
        const std::string head = "SELECT coalesce((SELECT CASE WHEN state IS NULL OR state = 'disabled' THEN "
                                 "'unknown' WHEN " +
                                 Moment("xact_start") + " = '" + backend.substr(colon + 1) + "' THEN ";
        const std::string tail =
            " ELSE 'over' END FROM pg_stat_activity WHERE pid = " + backend.substr(0, colon) + "), 'gone')";
        ask = head + "CASE WHEN pg_terminate_backend(pid) THEN 'asked' ELSE 'gone' END" + tail;
        look = head + "'there'" + tail;
    }
    const auto bound = std::chrono::seconds(limits.LoginSeconds) +
                       (ask.empty() ? std::chrono::milliseconds(0) : kProcessGoneWithin) +
                       (xid.empty() ? std::chrono::milliseconds(0) : inProgressFor) + kRescueSlack;
    // Nothing of this connection's: it goes on alone past the bound.
    OdbcRunBounded(
        [shared, limits, text = connectionString_, identity = serverIdentity_, ask, look, xid, inProgressFor] {
            try {
                OdbcConnection asker;
                asker.SetLimits(limits);
                asker.Open(text);
                // A process id, a transaction id and their moments say
                // nothing on a server other than the link's.
                if (identity.empty() || asker.serverIdentity_ != identity)
                    return;
                if (!ask.empty()) {
                    // A terminate is a request: it counts once the process
                    // is seen gone.
                    const auto until = std::chrono::steady_clock::now() + kProcessGoneWithin;
                    std::string where = asker.RunBare(ask);
                    while ((where == "asked" || where == "there") && std::chrono::steady_clock::now() < until) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        where = asker.RunBare(look);
                    }
                    std::lock_guard guard(shared->lock);
                    shared->answers.Ended = where == "gone" || where == "over";
                }
                if (xid.empty())
                    return;
                const auto until = std::chrono::steady_clock::now() + inProgressFor;
                for (;;) {
                    const std::string status = asker.RunBare("SELECT txid_status(" + xid + ")");
                    {
                        std::lock_guard guard(shared->lock);
                        shared->answers.Status = status;
                    }
                    if (status != "in progress" || std::chrono::steady_clock::now() >= until)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            } catch (const std::exception&) {
                // What was learnt stands; the rest is not known.
            }
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(bound), [this] { AbortRequested(); });
    std::lock_guard guard(shared->lock);
    return shared->answers;
}

void OdbcConnection::CloseLink() noexcept
{
    if (link_ >= 0)
        close(link_);
    link_ = -1;
}

void OdbcConnection::AfterAbandonedCall(std::function<void()> release)
{
    if (abandoned_)
        abandoned_->AfterCall(std::move(release));
    else
        release();
}

void OdbcConnection::CheckSqliteTransaction() noexcept
{
    if (abandoned_ || !open_ || (sqlite_ && SqliteInTransaction(sqlite_)))
        return;
    checkingSqlite_ = true;
    try {
        // Refused inside a transaction; taken, it stands where the lost
        // one stood, so that the driver's ROLLBACK or COMMIT finds one.
        RunBare("BEGIN");
        MarkLost();
    } catch (const EOdbcError&) {
        // The transaction holds.
    }
    checkingSqlite_ = false;
}

void OdbcConnection::BeginSqliteWrite()
{
    // The driver begins a deferred transaction, whose first read takes a
    // shared lock and keeps it while a write waits for another program's
    // write lock: that program's COMMIT then waits for it in turn (and in
    // WAL the read's snapshot, made stale by that commit, keeps the write
    // refused to the end of the wait). So the driver's transaction, begun
    // by a statement that reads nothing, gives way to BEGIN IMMEDIATE,
    // which takes the write lock before anything is read and holds no lock
    // while it waits (Wait tries it again until the lock comes). SQLite 2
    // knows no BEGIN IMMEDIATE.
    if (odbc_calls::InfoText(unicode_, dbc_, SQL_DBMS_VER).rfind("2.", 0) == 0)
        return;
    RunBare("SELECT 1");
    RunBare("ROLLBACK");
    // The driver's own ROLLBACK must find a transaction to end; a deferred
    // one takes no lock. Its failure is dropped: the first one is what the
    // caller must hear of.
    const ScopeFail keepATransaction([this] {
        if (!SqliteInTransaction(sqlite_))
            RunBare("BEGIN");
    });
    RunBare("BEGIN IMMEDIATE");
}

void OdbcConnection::BoundFileGrowth()
{
    if (limits_.WriteGrowthBytes <= 0 || boundMaxPages_ > 0)
        return;
    const std::int64_t pageSize = std::max<std::int64_t>(std::atoll(RunBare("PRAGMA page_size").c_str()), 512);
    const std::int64_t pages = std::atoll(RunBare("PRAGMA page_count").c_str());
    const std::int64_t former = std::atoll(RunBare("PRAGMA max_page_count").c_str());
    const std::int64_t bound = pages + std::max<std::int64_t>(limits_.WriteGrowthBytes / pageSize, 1);
    if (former <= 0 || bound >= former)
        return;
    formerMaxPages_ = former;
    boundMaxPages_ = std::atoll(RunBare("PRAGMA max_page_count = " + std::to_string(bound)).c_str());
    if (boundMaxPages_ <= 0)
        boundMaxPages_ = bound;
}

void OdbcConnection::UnboundFileGrowth() noexcept
{
    if (boundMaxPages_ <= 0)
        return;
    boundMaxPages_ = 0;
    try {
        if (open_ && !abandoned_ && !lost_)
            RunBare("PRAGMA max_page_count = " + std::to_string(formerMaxPages_));
    } catch (const EOdbcError&) {
        // The setting ends with the connection.
    }
}
