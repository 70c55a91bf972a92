#pragma once
// The project's small layer over the ODBC C API (unixODBC): a connection
// opened from an ODBC connection string, its transactions, statements run
// with bound parameters, and the driver's catalog. Every failure raises
// EOdbcError with the driver's own diagnostic text. Text crosses the API as
// UTF-16 (the "W" functions), so any driver sees the user's letters intact.
//
//   OdbcConnection db;
//   db.Open("Driver=SQLite3;Database=" + OdbcQuoteValue(path));
//   db.BeginTransaction();
//   db.Execute("UPDATE t SET a = ? WHERE id = ?", {Variant(1.5), Variant(7)});
//   db.Commit();
//   OdbcResult rows = db.Query("SELECT * FROM t");
#include "kernel/odbc/odbc_dialect.h"
#include "platform/errors.h"
#include "platform/variant.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OdbcResult;
class OdbcStatement;

// An ODBC call failed. The message holds the driver's diagnostic records,
// one per line ("[SQLSTATE] text"); SqlState is that of the first record.
class EOdbcError : public Exception {
public:
    EOdbcError(std::string message, std::string sqlState, int nativeError)
        : Exception(std::move(message)), sqlState_(std::move(sqlState)), nativeError_(nativeError)
    {
    }
    const std::string& SqlState() const noexcept { return sqlState_; }
    int NativeError() const noexcept { return nativeError_; }

private:
    std::string sqlState_;
    int nativeError_;
};

// A value as it may stand in a connection string: unchanged when it needs
// no quoting, else (a ';', a leading '{', a leading or trailing blank) in
// braces with every '}' doubled, so that no password ends its value or
// adds an attribute. '=' and '}' need no braces: the key ends at the first
// '=' and only a braced value ends at '}'.
std::string OdbcQuoteValue(std::string_view value);
// "key=value;" with the value quoted as above.
std::string OdbcAttribute(std::string_view key, std::string_view value);

struct OdbcDataSource {
    std::string Name;
    std::string Description; // the driver's name
};
// The data source names configured for the user and the system
// (odbc.ini), in the driver manager's order.
std::vector<OdbcDataSource> OdbcDataSources();
// Those of the user only. Both walks end at the first answer that is not a
// name: asking on after the end would start the list again.
std::vector<OdbcDataSource> OdbcUserDataSources();
// The names of the installed drivers (odbcinst.ini).
std::vector<std::string> OdbcDrivers();

class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects without prompting; a connection that is open is closed first.
    void Open(const std::string& connectionString);
    // Rolls back an open transaction and disconnects; never raises.
    void Close() noexcept;
    // Open, and the driver does not report the link as dead.
    bool Connected() const;
    const std::string& ConnectionString() const { return connectionString_; }

    // Autocommit is off from BeginTransaction to Commit or Rollback.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // Runs a statement; answers the rows it affected (-1 when the driver
    // does not say). A statement with parameters stays prepared for the
    // next run of the same text until the transaction ends.
    std::int64_t Execute(std::string_view sql, std::span<const Variant> params = {});
    std::int64_t Execute(std::string_view sql, std::initializer_list<Variant> params)
    {
        return Execute(sql, std::span<const Variant>(params.begin(), params.size()));
    }
    // Runs a query and fetches every row.
    OdbcResult Query(std::string_view sql, std::span<const Variant> params = {});
    OdbcResult Query(std::string_view sql, std::initializer_list<Variant> params);

    // The database's own name for itself (SQL_DBMS_NAME), and the dialect
    // chosen by it.
    const std::string& DbmsName() const { return dbmsName_; }
    const OdbcDialect& Dialect() const { return dialect_; }
    // What SQLGetData allows beyond the minimum (SQL_GD_... bits).
    unsigned GetDataExtensions() const { return getDataExtensions_; }

    // Catalog. A table name may be qualified ("schema.table").
    // The primary key columns in key order; empty when there is none.
    std::vector<std::string> PrimaryKey(std::string_view table);
    // The columns that best identify a row (SQLSpecialColumns).
    std::vector<std::string> RowIdentifier(std::string_view table);
    // The column names of a table in their order; empty when there is no
    // such table.
    std::vector<std::string> TableColumns(std::string_view table);
    // The catalogs (databases) of the server.
    std::vector<std::string> Catalogs();

    // The raw handle (SQLHDBC) for the statement layer.
    void* Handle() const { return dbc_; }
    // OdbcCheck for calls on this connection or its statements: an error
    // of the connection class (SQLSTATE 08..., or 57P0x: the server went
    // down) marks the link as lost, as
    // not every driver reports a dead link when asked.
    void Check(short rc, short type, void* handle, const char* what);

private:
    void SetAutocommit(bool on);
    // The statement of that text and kinds of values, prepared once: a row
    // set writes row after row with one UPDATE text. A new statement and plan for each row made
    // 10^5 updates through the SQLite driver 4.1-5.0 times SQLite's C API,
    // one kept statement 2.6-4.5 times (the driver itself parses the text
    // at each run; the machine was loaded).
    OdbcStatement& Prepared(std::string_view sql, std::span<const Variant> params);
    // Drivers may drop prepared plans when a transaction ends
    // (SQL_CURSOR_COMMIT_BEHAVIOR), and every plan goes with the link.
    void ForgetPrepared() noexcept;

    void* dbc_ = nullptr;
    bool open_ = false;
    bool inTransaction_ = false;
    bool lost_ = false;
    std::string connectionString_;
    std::string dbmsName_;
    OdbcDialect dialect_;
    unsigned getDataExtensions_ = 0;
    // By text and kinds of values, the most recently used last.
    std::vector<std::pair<std::string, std::unique_ptr<OdbcStatement>>> prepared_;
};

// Raises EOdbcError with the handle's diagnostics when `rc` is an error
// (SQL_ERROR or SQL_INVALID_HANDLE); `what` names the call when the driver
// says nothing. `type` is the SQL_HANDLE_* of `handle`.
void OdbcCheck(short rc, short type, void* handle, const char* what);
