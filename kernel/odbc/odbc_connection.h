#pragma once
// The project's small layer over the ODBC C API (unixODBC): a connection
// opened from an ODBC connection string, its transactions, statements run
// with bound parameters, and the driver's catalog. Every failure raises
// EOdbcError with the driver's own diagnostic text. Text reaches a Unicode
// driver as UTF-16 and any other driver as UTF-8 (odbc_driver.h), so every
// driver sees the user's letters intact.
//
//   OdbcConnection db;
//   db.Open("Driver=SQLite3;Database=" + OdbcQuoteValue(path));
//   db.BeginTransaction();
//   db.Execute("UPDATE t SET a = ? WHERE id = ?", {Variant(1.5), Variant(7)});
//   db.Commit();
//   OdbcResult rows = db.Query("SELECT * FROM t");
#include "kernel/odbc/odbc_dialect.h"
#include "kernel/odbc/odbc_driver.h"
#include "kernel/odbc/sqlite_write_locks.h"
#include "platform/errors.h"
#include "platform/variant.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OdbcResult;
class OdbcStatement;
class OdbcWorker;
class SqliteSchemaWatch;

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

    // The server refused the login (a wrong user or password): trying again
    // only counts another failed login against the account.
    bool LoginRefused() const;
    // The link to the server failed or went down; trying again may help.
    bool LinkFailed() const;
    // A limit ran out: the login or query timeout (HYT00, HYT01).
    bool TimedOut() const;
    // The user cancelled the call (HY008).
    bool Cancelled() const;
    // A row or table stayed locked by another session for longer than the
    // lock wait limit.
    bool LockWaitExceeded() const;

private:
    std::string sqlState_;
    int nativeError_;
};

// A refusal or failure of this layer itself, not of the driver or the
// database: its kind and what it names (a table, a column, the ODBC call
// that failed), from which a message in the user's own language is made.
// The message is this layer's English, for logs.
class EOdbcFault : public EOdbcError {
public:
    enum class Kind {
        NoDriverManager,    // the driver manager gave no environment
        NotConnected,       // the connection is not open
        LoginCancelled,     // the user stopped the login
        QueryCancelled,     // the user stopped the statement
        CallFailed,         // Name: the ODBC call that failed with no diagnostic
        NoRowToEdit,        // no current row
        NoRowToDelete,      // no current row
        NotOpen,            // the query is not open
        NotEditing,         // a value set while no row is edited
        NoSuchColumn,       // a value set into a column the query lacks
        ColumnWithoutTable, // Name: a column of a query that names no table
        ColumnComputed,     // Name: a column that Table lacks
        NoTableToWrite,     // the query names no table to write a row to
        NoTableToDelete,    // the query names no table to delete a row from
        RowNotDistinct,     // Table: no column tells the row apart
        RowsAlike,          // Table: no key, and other rows hold the same values
        TextsCut,           // Table: texts holding a NUL that could not be read whole
        // The query reads a table, but which one its rows are written to
        // cannot be told for certain:
        TablesSeveral,   // Table: its columns come from these tables
        TableIsView,     // Table: the view its columns come from
        TableNotInQuery, // Table: the driver's table for its columns, which the query does not name
        TransactionLost, // the open transaction ended without the program (its edits are gone)
        SchemaTrusted,   // SQLite would not stop trusting the functions the file's schema calls
        RowsSeveral,     // Table, Name: how many rows a write of one row met (it was undone)
        WaitAbandoned,   // the database did not answer after the user stopped waiting: the link was dropped
        // Later uses of a connection whose link was dropped (the user's stop
        // given up, or the link lost): it is read again on a new one.
        ConnectionClosed,
        // The open transaction ended with the link the program dropped at
        // the user's stop: its edits were not saved.
        TransactionGivenUp,
        // The commit the user stopped waiting for: the program dropped its
        // link and asked the server to end the session, which undoes it
        // unless the server had already carried it out; not known yet.
        CommitGivenUp,
        // The same, but the session was not seen ended nor the server
        // heard on what became of the commit (a login refused, a server or
        // link that does not answer, another server reached, a process
        // that did not end): not known, and the server may hold the
        // transaction's rows until it sees the link gone.
        CommitGivenUpUnended,
        // As TransactionGivenUp, but the link's server was not seen
        // holding the transaction no more (not reached, another server
        // reached, its process still there after the request to end): the
        // edits are not saved, and the server may hold their rows until it
        // sees the link gone.
        TransactionGivenUpUnended,
        CommitInDoubt, // the commit was sent and its answer never came: its outcome is not known
        GrowthBound,   // Name: the bytes a save may add to an SQLite file; a write would pass them (undone)
        KeyNull,       // Table, Name: the key column whose value is NULL, which tells no row apart
        // The user stopped the wait for an SQLite file that another process
        // held locked: the statement did nothing, the transaction stands.
        LockWaitStopped,
        // The user stopped a commit's wait for an SQLite file that another
        // process held locked: the transaction was rolled back, nothing saved.
        CommitStopped,
        // Another connection of this very process holds the SQLite file's
        // write lock for its unsaved edits: no wait could end it, so the
        // statement was refused at once and did nothing.
        LockHeldHere,
    };
    EOdbcFault(std::string message, std::string sqlState, Kind kind, std::string table = {}, std::string name = {})
        : EOdbcError(std::move(message), std::move(sqlState), 0), kind_(kind), table_(std::move(table)),
          name_(std::move(name))
    {
    }
    Kind Fault() const noexcept { return kind_; }
    const std::string& Table() const noexcept { return table_; }
    const std::string& Name() const noexcept { return name_; }

private:
    Kind kind_;
    std::string table_;
    std::string name_;
};

// What a call or a read that the user stopped raises.
EOdbcFault OdbcQueryCancelled();

// A value as it may stand in a connection string: unchanged when it needs
// no quoting, else (a ';', a leading '{', a leading or trailing blank) in
// braces with every '}' doubled, so that no password ends its value or
// adds an attribute. '=' and '}' need no braces: the key ends at the first
// '=' and only a braced value ends at '}'.
std::string OdbcQuoteValue(std::string_view value);
// "key=value;" with the value quoted as above.
std::string OdbcAttribute(std::string_view key, std::string_view value);

struct OdbcLimits;
// The connection string as the program opens it for a driver it tunes, the
// attributes the text already sets left alone: SQLite's driver steps
// through a result instead of reading it whole first (StepAPI) and waits
// for a locked database only a moment, whatever the text says (Timeout:
// the connection waits itself, as long as the limits say); PostgreSQL's
// fetches a result in blocks through a cursor (UseDeclareFetch, Fetch) and
// reports booleans as booleans, not as the texts '1' and '0' (BoolsAsChar).
std::string OdbcTunedConnectionString(std::string_view connectionString, OdbcDriverKind kind, const OdbcLimits& limits);

// What became of a commit whose answer never came.
enum class OdbcCommitOutcome {
    Committed, // the server kept the transaction: nothing is pending
    Aborted,   // the server undid it: its edits are lost (TransactionLost)
    Unknown,   // the server could not be asked: the commit stays in doubt
};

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

// A table named in parts, as the driver gives them for a result column
// (SQL_DESC_CATALOG_NAME, SQL_DESC_SCHEMA_NAME, SQL_DESC_BASE_TABLE_NAME):
// no quotes, an empty part not known.
struct OdbcTableName {
    std::string Catalog;
    std::string Schema;
    std::string Name;
    bool operator==(const OdbcTableName&) const = default;
};

// How long a connection waits. 0 means no limit.
struct OdbcLimits {
    // For the server to accept a login.
    int LoginSeconds = 15;
    // For a statement to finish.
    int QuerySeconds = 0;
    // For a row or table that another session has locked (PostgreSQL's
    // lock_timeout, SQLite's busy timeout).
    int LockWaitMilliseconds = 10000;
    // For one value read (bytes of a binary value, of a text as the
    // driver gives it); a longer one is refused (EOdbcValueTooLarge)
    // before it is copied. 0 means no limit.
    std::int64_t ValueBytes = std::int64_t(256) << 20;
    // For what the writes of one transaction may add to an SQLite file
    // (PRAGMA max_page_count while it lasts): a trigger of the file cannot
    // fill the disk. 0 means no limit.
    std::int64_t WriteGrowthBytes = std::int64_t(256) << 20;
    // For the values of one result read whole, counted alike: the value
    // that would take it past the limit is refused (EOdbcReadTooLarge)
    // before it is copied. 0 means no limit. A layer of 10^6 rows of five
    // columns holds some 50 MB.
    std::int64_t ReadBytes = std::int64_t(256) << 20;
};

class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Taken by the next Open and by every statement made after; the lock
    // wait limit also at once when the connection is open (SQLite's only
    // at the next Open).
    void SetLimits(const OdbcLimits& limits);
    const OdbcLimits& Limits() const { return limits_; }
    // SQLite: the driver's connection refuses to make a text or blob
    // longer than `bytes` (0: than the limits' ValueBytes) before it
    // allocates it, in place of making it whole; false where the database
    // cannot be told so (any other driver).
    bool LimitValueLength(std::int64_t bytes);
    // Asked about every tenth of a second while a connection opens or a
    // cancellable statement runs (OdbcStatement::SetCancellable); true
    // cancels it with an EOdbcError whose Cancelled() is true. None: the
    // calls run to their end or their limit.
    void SetAbortCheck(std::function<bool()> check) { abortCheck_ = std::move(check); }
    bool AbortRequested() const { return abortCheck_ && abortCheck_(); }
    // The same, asked at most every tenth of a second by a caller that
    // polls between calls of its own (`asked`: when it last asked).
    bool AbortRequested(std::chrono::steady_clock::time_point& asked) const;
    bool HasAbortCheck() const { return static_cast<bool>(abortCheck_); }

    // Connects without prompting; a connection that is open is closed
    // first. The text ends at a NUL; a driver the program tunes gets its
    // options (OdbcTunedConnectionString).
    void Open(const std::string& connectionString);
    // Rolls back an open transaction and disconnects; never raises.
    void Close() noexcept;
    // Open, and the driver does not report the link as dead.
    bool Connected() const;
    const std::string& ConnectionString() const { return connectionString_; }

    // Autocommit is off from BeginTransaction to Commit or Rollback.
    // On PostgreSQL the transaction is marked when it begins, and Commit
    // raises TransactionLost, after rolling back what stands in its place,
    // when the session no longer holds that transaction or the server does
    // not report it committed: a transaction ended behind the program's
    // back (a ROLLBACK of the driver's own) is never saved as success.
    // When the link goes down after COMMIT was sent, Commit learns the
    // outcome (ResolveCommitInDoubt) before it answers: it returns when the
    // server kept the transaction, and raises TransactionLost when it
    // undid it, CommitInDoubt when it cannot be asked.
    void BeginTransaction();
    void Commit();
    void Rollback();
    // The commit's outcome is in doubt (COMMIT was sent and its answer
    // never came: the link dropped, or the wait for it was given up):
    // asks the server on a new connection what became of the transaction
    // whose id Commit took before sending it (PostgreSQL's txid_status),
    // and leaves the connection's state as the answer says. Committed:
    // no transaction is open any more. Aborted: its edits are lost, as
    // TransactionLost says, until Rollback. Unknown: the same, but the
    // next Commit asks the server again instead of committing anything,
    // so the edits are never sent a second time; Rollback (the user
    // gives them up) ends the doubt. A transaction that wrote nothing
    // has nothing to lose: Committed. Other databases cannot be asked:
    // Unknown.
    OdbcCommitOutcome ResolveCommitInDoubt();
    bool CommitInDoubt() const { return fate_ == Fate::CommitInDoubt; }
    bool InTransaction() const { return inTransaction_; }
    // Raises TransactionLost when the transaction begun is no longer the
    // session's (PostgreSQL); nothing elsewhere or outside a transaction.
    void CheckTransactionHeld();
    // SQLite: the file's schema is judged again (sqlite_schema_judge.h)
    // when any process changed it since it was last judged; raises
    // ESqliteSchemaRefused. Asked before every read of a layer's query;
    // a transaction asks it as it begins, before its first write. Nothing
    // for any other database.
    void JudgeSqliteSchema();
    // The open transaction ended without the program: the link went down
    // amid it (found by a statement, or reported by the driver), or it was
    // found no longer held. Its writes are gone, and it stays so until
    // Rollback (the caller's word that they are given up) or Close;
    // meanwhile Commit and BeginTransaction raise TransactionLost.
    bool TransactionLost() const { return fate_ != Fate::Held || (inTransaction_ && !Connected()); }
    // What a use of those writes raises: TransactionLost, or after a call
    // given up TransactionGivenUp where the link's own server was seen
    // holding the transaction no more, else TransactionGivenUpUnended
    // (DoubtFault while their commit is in doubt).
    EOdbcFault LostFault() const;
    // What a commit whose outcome is not known raises: CommitInDoubt, or
    // after a call given up CommitGivenUp where the link's own server was
    // seen holding the transaction no more, else CommitGivenUpUnended.
    EOdbcFault DoubtFault() const;

    // Runs a call of the driver that may wait on the database, on this
    // connection's statement `stmt` (null for a call on the connection):
    // with an abort check, on the connection's own thread, so that the
    // check is asked while it waits. At the user's word the statement is
    // cancelled (SQLite's driver interrupts SQLite, PostgreSQL's asks the
    // server); a call that has not returned a few seconds later is given
    // up, and the connection with it (Abandoned): its link is let go of
    // (shut down), so that the server, or a pooler between, ends the
    // session's transaction as soon as it reads the link's end; on
    // PostgreSQL the server is also asked on a new connection to end the
    // process that serves the open transaction (pg_terminate_backend).
    // The transaction counts as ended only when that connection reached
    // the very server of the link (ServerIdentity) and saw the process
    // gone, or serving another transaction, within a moment: a terminate
    // is only a request that a process busy where it does not look at it
    // leaves waiting, with its locks. Every step after the user's stop has
    // a bound of its own: the cancel runs on a thread of its own, and so
    // does the server's rescue (its login, the terminate and the question
    // what became of a commit), which is waited for a few seconds. Raises
    // QueryCancelled when the user stopped a call that returned,
    // WaitAbandoned when it was given up. Without an abort check the call
    // runs here. On SQLite a call that meets a file another process holds
    // locked is made again until the lock wait limit, and the user's stop
    // ends that wait (LockWaitStopped); a lock that another connection of
    // this process holds is not waited for (LockHeldHere): the program
    // waits on one thread, so that lock would outlast any wait. The call
    // itself runs here too, SQLite asking for the user's stop between the
    // steps of its statement (where SQLite's own connection was not caught
    // at the open: on the connection's thread, its commit never given up).
    short Wait(void* stmt, std::function<short()> call);
    // SQLite: another open connection of this process that holds the
    // write lock of this connection's file (its transaction has written or
    // begun to write), which only that connection's commit or rollback
    // frees; null when none does, or elsewhere.
    const OdbcConnection* SqliteLockHolderHere() const;
    // SQLite: what stands now under the name of the file the connection
    // opened (the file itself, another put in its place, or nothing);
    // Unknown elsewhere.
    SqliteFileAtPath SqliteFileNow() const;
    // A call was given up: the link counts as lost, and nothing touches
    // the connection's handles until that call returns.
    bool Abandoned() const { return static_cast<bool>(abandoned_); }
    // After a call given up whose rescue could not learn that the server
    // ended the transaction (the server not reached, another server
    // reached, the process still there): asks the server again, as the
    // rescue did, within a few seconds, so that what is said next holds
    // now. Commit does it first; never raises.
    void AskAgainAfterGiveUp() noexcept;
    // What identifies the PostgreSQL server that a login reached: its
    // system identifier (where the login may read it: pg_control_system)
    // and the moment it started, read at the login; empty elsewhere, or
    // where the server did not say. Two servers behind one address (a
    // balancer, a second host of the connection text, a moved service)
    // differ in it, so a process id is known to be the link's only on a
    // server of the same identity.
    const std::string& ServerIdentity() const { return serverIdentity_; }
    // After a call given up, or the link lost: every later use of the
    // connection hears that it is gone and how to read the layer again
    // (ConnectionClosed; TransactionGivenUp or TransactionLost while the
    // edits of a transaction went with it), until it is closed or opened
    // anew.
    void CheckNotAbandoned() const;
    // `release` runs once no call given up holds the connection's handles:
    // at once when none does.
    void AfterAbandonedCall(std::function<void()> release);

    // Inside a transaction on PostgreSQL every statement runs in a
    // savepoint of the program's own, so that a failed one undoes itself
    // alone and leaves the transaction's earlier edits usable. The
    // driver's own per-statement savepoints are off (Protocol=7.4-0): it
    // released them before the next statement, and with them anything
    // the statement had set for its transaction (SET LOCAL
    // transaction_read_only), and on an error of its own it rolled back
    // the whole transaction.
    // `run` in such a savepoint, or as it is where none is needed.
    void Guarded(const std::function<void()>& run);
    // After a statement failed or was cancelled outside a transaction:
    // ends the transaction PostgreSQL's driver began for it itself.
    void EndFailedStatement() noexcept;
    // While one lives, statements run without the program's savepoints:
    // its owner keeps a savepoint of its own around them.
    class OwnSavepoint {
    public:
        explicit OwnSavepoint(OdbcConnection& c) : c_(c) { ++c_.bare_; }
        ~OwnSavepoint() { --c_.bare_; }
        OwnSavepoint(const OwnSavepoint&) = delete;
        OwnSavepoint& operator=(const OwnSavepoint&) = delete;

    private:
        OdbcConnection& c_;
    };

    // Runs a statement; answers the rows it affected (-1 when the driver
    // does not say). A statement with parameters stays prepared for the
    // next run of the same text until the transaction ends. `sqlTypes`,
    // when given, names the SQL type of the column each parameter goes to
    // (SQL_TYPE_DATE ...), so that a value is written as that column keeps
    // it.
    std::int64_t Execute(std::string_view sql, std::span<const Variant> params = {},
                         std::span<const short> sqlTypes = {});
    std::int64_t Execute(std::string_view sql, std::initializer_list<Variant> params)
    {
        return Execute(sql, std::span<const Variant>(params.begin(), params.size()));
    }
    // Runs a query and fetches every row.
    OdbcResult Query(std::string_view sql, std::span<const Variant> params = {}, std::span<const short> sqlTypes = {});
    OdbcResult Query(std::string_view sql, std::initializer_list<Variant> params);

    // The database's own name for itself (SQL_DBMS_NAME), and the dialect
    // chosen by it.
    const std::string& DbmsName() const { return dbmsName_; }
    const OdbcDialect& Dialect() const { return dialect_; }
    // What SQLGetData allows beyond the minimum (SQL_GD_... bits).
    unsigned GetDataExtensions() const { return getDataExtensions_; }
    // Whether text crosses to the driver as UTF-16; else as UTF-8.
    bool Unicode() const { return unicode_; }
    // Whether the driver gives text values as UTF-8 when asked for narrow
    // text (all narrow drivers; PostgreSQL's Unicode one too): read so,
    // they need no conversion through UTF-16 on either side.
    bool Utf8Values() const { return utf8Values_; }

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
    // The same for a table named in parts; the catalog part is not asked
    // for (the connection's own).
    std::vector<std::string> PrimaryKey(const OdbcTableName& table);
    std::vector<std::string> RowIdentifier(const OdbcTableName& table);
    std::vector<std::string> TableColumns(const OdbcTableName& table);
    // The table's type as the driver's catalog names it ("TABLE", "VIEW",
    // "MATERIALIZED VIEW" ...); empty when the catalog does not know it.
    std::string TableType(const OdbcTableName& table);
    // Whether statements may name a table with its catalog
    // (SQL_CATALOG_USAGE holds SQL_CU_DML_STATEMENTS).
    bool CatalogsInStatements() const { return catalogsInStatements_; }

    // The raw handle (SQLHDBC) for the statement layer.
    void* Handle() const { return dbc_; }
    // OdbcCheck for calls on this connection or its statements: an error
    // of the connection class (SQLSTATE 08..., or 57P0x: the server went
    // down, or 25P03: it ended a session idle amid a transaction) marks
    // the link as lost, and an open transaction with it, as not every
    // driver reports a dead link when asked.
    void Check(short rc, short type, void* handle, const char* what);

private:
    void SetAutocommit(bool on);
    void ApplyLockWait();
    // One call, on the connection's thread when there is an abort check;
    // `stopped`, when given, is set when the user asked to stop amid it.
    short WaitOnce(void* stmt, std::function<short()> call, bool* stopped = nullptr);
    // SQLite: the last call on the statement (null: on the connection)
    // met a file that another process holds locked.
    bool SqliteBusy(void* stmt) const;
    // The call given up: the link goes as lost, with the open transaction,
    // and the server ends the session (EndSession).
    void GiveUp();
    // PostgreSQL: asks the server, on a connection of its own, to end the
    // server process of the open transaction while it still serves that
    // transaction (a stopped process ends when it runs again), or learns
    // that the transaction has already ended (its process gone, or serving
    // none of it), and asks what became of a commit in flight; bounded,
    // off the user's thread.
    // Never raises: a server that cannot be asked ends the session when
    // it sees the link gone, and the faults say so.
    // `xid`: the transaction whose COMMIT is in doubt (empty: none).
    void EndSession(const std::string& xid) noexcept;
    // What a connection of its own learnt of the server, off the user's
    // thread, each step within a bound of its own (the login, the end of
    // the process, the commit's status): whether the process `backend`
    // ("pid:start", when not empty) no longer serves the transaction, once
    // asked to end it, and txid_status of `xid` (when not empty), asked
    // again while it is "in progress" for at most `inProgressFor`; nothing
    // is learnt from a server of another identity than the link's.
    struct ServerAnswers {
        bool Ended = false;
        std::string Status;
    };
    ServerAnswers AskServer(const std::string& backend, const std::string& xid,
                            std::chrono::milliseconds inProgressFor) const;
    // PostgreSQL: notes ServerIdentity at the login; never raises.
    void NoteServerIdentity() noexcept;
    // Closes the program's own descriptor of the link.
    void CloseLink() noexcept;
    // SQLite undoes the whole transaction, not only the statement, after
    // an interrupted write and after some failed ones: marks it lost when
    // SQLite no longer holds it, and begins one in its place that the
    // driver believes is open.
    void CheckSqliteTransaction() noexcept;
    // SQLite: the transaction begun holding the file's write lock before
    // it reads anything; a wait for another process's lock holds none.
    void BeginSqliteWrite();
    // SQLite: the bound on what the transaction may add to the file, set
    // as it begins and lifted when it ends.
    void BoundFileGrowth();
    void UnboundFileGrowth() noexcept;
    // SQLite: the file's triggers and views call no function that is not
    // marked harmless (PRAGMA trusted_schema); raises SchemaTrusted when
    // the setting does not hold.
    void DistrustSchema();
    // A statement of the program's own on a handle of its own, outside
    // every savepoint; its one value as text when it answers one.
    // `several`: statements sent at once, each checked, no value read.
    std::string RunBare(std::string_view sql, bool several = false);
    // Asks the driver with a letter beyond Latin-1 whether UTF-16 text
    // reaches it intact; a driver that cannot say keeps the first answer.
    void ProbeUnicode();
    // Reads a letter beyond Latin-1 as narrow text and checks for UTF-8.
    void ProbeUtf8Values();
    // The statement of that text and kinds of values, prepared once: a row
    // set writes row after row with one UPDATE text. A new statement and plan for each row made
    // 10^5 updates through the SQLite driver 4.1-5.0 times SQLite's C API,
    // one kept statement 2.6-4.5 times (the driver itself parses the text
    // at each run; the machine was loaded).
    OdbcStatement& Prepared(std::string_view sql, std::span<const Variant> params, std::span<const short> sqlTypes);
    // Drivers may drop prepared plans when a transaction ends
    // (SQL_CURSOR_COMMIT_BEHAVIOR), and every plan goes with the link.
    void ForgetPrepared() noexcept;

    void* dbc_ = nullptr;
    bool open_ = false;
    bool inTransaction_ = false;
    bool lost_ = false;
    // What became of the transaction's writes, apart from the link itself.
    enum class Fate {
        Held, // the session holds them (or no transaction is open)
        // The transaction ended without the program (the link went down
        // amid it, it was found no longer held, SQLite undid it, the
        // server aborted its commit): until Rollback or Close no commit
        // passes for them and no new transaction begins.
        Lost,
        // As Lost, but its COMMIT was sent and no answer told what became
        // of it (commitXid_ names it): the next Commit asks the server
        // again instead of committing anything.
        CommitInDoubt,
    };
    Fate fate_ = Fate::Held;
    // The id of the transaction whose commit is in doubt ("" when it
    // wrote nothing); empty otherwise.
    std::string commitXid_;
    // The transaction's writes are lost, unless their commit is already in
    // doubt.
    void MarkLost() noexcept;
    // They are the session's again, or no transaction is open.
    void ClearFate() noexcept;
    // What became of the COMMIT of the transaction `xid` whose answer
    // never came (ResolveCommitInDoubt).
    OdbcCommitOutcome ResolveCommit(std::string xid);
    // The pages SQLite's file may have before and while the transaction
    // is bounded; 0 while none is.
    std::int64_t formerMaxPages_ = 0;
    std::int64_t boundMaxPages_ = 0;
    // Checking SQLite's transaction after a failed statement.
    bool checkingSqlite_ = false;
    // The thread of the calls that may wait, and the one of a call given up.
    std::unique_ptr<OdbcWorker> worker_;
    std::shared_ptr<OdbcWorker> abandoned_;
    // Statements run without the program's savepoints while above 0.
    int bare_ = 0;
    // The mark of the transaction in which the last statement's savepoint
    // was left standing after it succeeded: the next statement's release
    // of it goes in one round trip with its own savepoint. A mark of
    // another (or no) transaction than the open one means none stands.
    std::string savepointLeftIn_;
    // The driver's own transaction of a failed statement is being ended.
    bool endingFailed_ = false;
    // The program's own descriptor of the socket of its link to a server
    // (odbc_link.h); -1 when none was found (SQLite, a driver that opens
    // none, a login that was not alone in opening one).
    int link_ = -1;
    // PostgreSQL's process serving the open transaction and when the
    // transaction began, read inside it, as "pid:start"; empty elsewhere.
    std::string transactionBackend_;
    // After a call given up: the link's own server was seen holding the
    // transaction no more (its process gone, or serving another one).
    bool sessionEnded_ = false;
    // ServerIdentity.
    std::string serverIdentity_;
    // transactionBackend_ as the call was given up: the process the
    // rescue, and every later question, asks about.
    std::string givenUpBackend_;
    // The id of the transaction whose COMMIT is being waited for (empty
    // when it wrote nothing); none outside that wait.
    std::optional<std::string> commitInFlight_;
    // What the rescue of a commit given up learnt of it, until the commit
    // takes it (ResolveCommit).
    std::optional<std::string> rescueStatus_;
    // The mark of the open PostgreSQL transaction; empty when none.
    std::string transactionMark_;
    // The connection no longer holds a transaction: the server ended it.
    void EndTransaction() noexcept;
    bool unicode_ = true;
    bool utf8Values_ = false;
    std::string connectionString_;
    std::string dbmsName_;
    OdbcDialect dialect_;
    unsigned getDataExtensions_ = 0;
    bool catalogsInStatements_ = false;
    OdbcLimits limits_;
    // SQLite's own connection (sqlite3*) that its driver opened for this
    // one; null for any other driver.
    void* sqlite_ = nullptr;
    // SQLite: the file and the schema version last judged.
    std::unique_ptr<SqliteSchemaWatch> schemaWatch_;
    std::function<bool()> abortCheck_;
    // By text and kinds of values, the most recently used last.
    std::vector<std::pair<std::string, std::unique_ptr<OdbcStatement>>> prepared_;
};

// Raises EOdbcError with the handle's diagnostics when `rc` is an error
// (SQL_ERROR or SQL_INVALID_HANDLE); `what` names the call when the driver
// says nothing. `type` is the SQL_HANDLE_* of `handle`; `unicode` says how
// the driver gives its texts.
void OdbcCheck(short rc, short type, void* handle, const char* what, bool unicode = true);
