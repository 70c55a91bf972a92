#include "kernel/odbc/odbc_connection.h"

#include "kernel/odbc/odbc_statement.h"
#include "platform/codec.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the ODBC layer expects 16-bit SQLWCHAR");

namespace {

const SQLWCHAR* W(const std::u16string& text) { return reinterpret_cast<const SQLWCHAR*>(text.c_str()); }

// The one environment handle of the process, made on first use and kept
// to the end: connections may live in static objects.
SQLHENV Environment()
{
    static SQLHENV env = [] {
        SQLHENV handle = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            throw EOdbcError("The ODBC driver manager cannot be initialised.", "", 0);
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

std::string InfoText(SQLHDBC dbc, SQLUSMALLINT info)
{
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, info, buffer, sizeof(buffer), &length)))
        return {};
    return Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(buffer),
                            std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(buffer))));
}

// A table name as the catalog functions take it: "schema.table" split at
// its last dot outside quotes and brackets, the quotes removed.
class CatalogName {
public:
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
            schema_ = Utf8ToUtf16(Unquote(table.substr(0, dot)));
        name_ = Utf8ToUtf16(Unquote(dot == std::string_view::npos ? table : table.substr(dot + 1)));
    }
    // No schema means any schema.
    SQLWCHAR* Schema() { return schema_.empty() ? nullptr : reinterpret_cast<SQLWCHAR*>(schema_.data()); }
    SQLSMALLINT SchemaLength() const { return static_cast<SQLSMALLINT>(schema_.size()); }
    SQLWCHAR* Name() { return reinterpret_cast<SQLWCHAR*>(name_.data()); }
    SQLSMALLINT NameLength() const { return static_cast<SQLSMALLINT>(name_.size()); }

private:
    static std::string_view Unquote(std::string_view part)
    {
        if (part.size() >= 2 &&
            ((part.front() == '"' && part.back() == '"') || (part.front() == '[' && part.back() == ']')))
            part = part.substr(1, part.size() - 2);
        return part;
    }
    std::u16string schema_;
    std::u16string name_;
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

} // namespace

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

void OdbcCheck(short rc, short type, void* handle, const char* what)
{
    if (rc != SQL_ERROR && rc != SQL_INVALID_HANDLE)
        return;
    std::string message;
    std::string firstState;
    int firstNative = 0;
    if (rc == SQL_ERROR && handle) {
        for (SQLSMALLINT record = 1; record <= 20; ++record) {
            SQLWCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLWCHAR text[1024] = {};
            SQLSMALLINT length = 0;
            const SQLRETURN got = SQLGetDiagRecW(type, handle, record, state, &native, text,
                                                 static_cast<SQLSMALLINT>(std::size(text)), &length);
            if (!SQL_SUCCEEDED(got))
                break;
            const std::string stateText = Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(state), 5));
            const size_t len =
                std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), std::size(text) - 1);
            if (record == 1) {
                firstState = stateText;
                firstNative = native;
            } else {
                message += '\n';
            }
            message +=
                "[" + stateText + "] " + Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(text), len));
        }
    }
    if (message.empty())
        message = std::string(what) + " failed";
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

void OdbcConnection::Open(const std::string& connectionString)
{
    Close();
    SQLHDBC dbc = SQL_NULL_HDBC;
    OdbcCheck(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc), SQL_HANDLE_ENV, Environment(), "SQLAllocHandle");
    // Frees the handle unless the connection takes it.
    std::unique_ptr<void, void (*)(void*)> owned(dbc, [](void* h) { SQLFreeHandle(SQL_HANDLE_DBC, h); });
    const std::u16string wide = Utf8ToUtf16(connectionString);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(W(wide)), static_cast<SQLSMALLINT>(wide.size()), out,
                          static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
    OdbcCheck(SQL_SUCCEEDED(rc) ? SQL_SUCCESS : SQL_ERROR, SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    dbc_ = owned.release();
    open_ = true;
    connectionString_ = connectionString;
    dbmsName_ = InfoText(dbc, SQL_DBMS_NAME);
    dialect_ = OdbcDialect::ForDbmsName(dbmsName_);
    SQLUINTEGER extensions = 0;
    getDataExtensions_ =
        SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof(extensions), nullptr)) ? extensions
                                                                                                          : 0;
}

void OdbcConnection::Close() noexcept
{
    ForgetPrepared();
    if (!dbc_)
        return;
    if (open_) {
        if (inTransaction_)
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
    open_ = false;
    inTransaction_ = false;
    lost_ = false;
    getDataExtensions_ = 0;
}

void OdbcConnection::Check(short rc, short type, void* handle, const char* what)
{
    try {
        OdbcCheck(rc, type, handle, what);
    } catch (const EOdbcError& e) {
        // 57P0x: the server shut down or crashed under the session.
        if (e.SqlState().rfind("08", 0) == 0 || e.SqlState().rfind("57P0", 0) == 0)
            lost_ = true;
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
    Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
}

void OdbcConnection::BeginTransaction()
{
    if (!open_)
        throw EOdbcError("The connection is not open.", "08003", 0);
    if (inTransaction_)
        return;
    SetAutocommit(false);
    inTransaction_ = true;
}

void OdbcConnection::Commit()
{
    if (!inTransaction_)
        return;
    // A failed commit leaves the transaction open, as the database left it.
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "SQLEndTran");
    ForgetPrepared();
    inTransaction_ = false;
    SetAutocommit(true);
}

void OdbcConnection::Rollback()
{
    if (!inTransaction_)
        return;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    // Whatever the outcome, the database has ended the transaction or lost
    // it with the link; nothing is left to roll back a second time.
    ForgetPrepared();
    inTransaction_ = false;
    Check(rc, SQL_HANDLE_DBC, dbc_, "SQLEndTran");
    SetAutocommit(true);
}

OdbcStatement& OdbcConnection::Prepared(std::string_view sql, std::span<const Variant> params)
{
    // Kept by the text and the kinds of its values: a driver may fix the
    // parameters' types when it first runs a plan (PostgreSQL's does), and
    // a value of another kind must not meet a plan made for the first.
    std::string key(sql);
    key += '\0';
    for (const Variant& v : params)
        key += char('A' + int(v.Type()));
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

std::int64_t OdbcConnection::Execute(std::string_view sql, std::span<const Variant> params)
{
    if (params.empty()) {
        OdbcStatement statement(*this);
        statement.ExecuteDirect(sql, params);
        return statement.RowCount();
    }
    OdbcStatement& statement = Prepared(sql, params);
    statement.Execute(params);
    const std::int64_t affected = statement.RowCount();
    statement.CloseCursor();
    return affected;
}

OdbcResult OdbcConnection::Query(std::string_view sql, std::span<const Variant> params)
{
    OdbcStatement statement(*this);
    statement.ExecuteDirect(sql, params);
    return statement.FetchAll();
}

OdbcResult OdbcConnection::Query(std::string_view sql, std::initializer_list<Variant> params)
{
    return Query(sql, std::span<const Variant>(params.begin(), params.size()));
}

std::vector<std::string> OdbcConnection::PrimaryKey(std::string_view table)
{
    CatalogName name(table);
    OdbcStatement statement(*this);
    SQLHSTMT stmt = statement.Handle();
    Check(SQLPrimaryKeysW(stmt, nullptr, 0, name.Schema(), name.SchemaLength(), name.Name(), name.NameLength()),
          SQL_HANDLE_STMT, stmt, "SQLPrimaryKeys");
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
    CatalogName name(table);
    OdbcStatement statement(*this);
    SQLHSTMT stmt = statement.Handle();
    Check(SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, name.Schema(), name.SchemaLength(), name.Name(),
                             name.NameLength(), SQL_SCOPE_TRANSACTION, SQL_NULLABLE),
          SQL_HANDLE_STMT, stmt, "SQLSpecialColumns");
    // Row: SCOPE, COLUMN_NAME (2), ..., PSEUDO_COLUMN (8).
    return CatalogColumn(statement, 1);
}

std::vector<std::string> OdbcConnection::TableColumns(std::string_view table)
{
    CatalogName name(table);
    OdbcStatement statement(*this);
    SQLHSTMT stmt = statement.Handle();
    Check(SQLColumnsW(stmt, nullptr, 0, name.Schema(), name.SchemaLength(), name.Name(), name.NameLength(), nullptr, 0),
          SQL_HANDLE_STMT, stmt, "SQLColumns");
    // Row: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME (4), ...
    return CatalogColumn(statement, 3);
}

std::vector<std::string> OdbcConnection::Catalogs()
{
    OdbcStatement statement(*this);
    SQLHSTMT stmt = statement.Handle();
    std::u16string all = Utf8ToUtf16(SQL_ALL_CATALOGS);
    std::u16string none;
    Check(SQLTablesW(stmt, const_cast<SQLWCHAR*>(W(all)), SQL_NTS, const_cast<SQLWCHAR*>(W(none)), 0,
                     const_cast<SQLWCHAR*>(W(none)), 0, nullptr, 0),
          SQL_HANDLE_STMT, stmt, "SQLTables");
    return CatalogColumn(statement, 0);
}
