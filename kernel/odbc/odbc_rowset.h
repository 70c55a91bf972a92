#pragma once
// A query's rows held in memory, numbered from 1, that can be edited and
// written back: a change, an insertion or a deletion of a row becomes an
// UPDATE, INSERT or DELETE on the query's table, the row found by its key.
//
// The table written to is the base table the driver reports for the
// query's columns, else the first table after FROM. The key is the table's
// primary key, else the driver's best row identifier, when the query
// answers those columns; failing both, a row is found by all its text,
// integer and date values and is written only when they match exactly one
// row. A column is writable when it is a column of that table (a computed
// column of the query is not); a value set into any other column is refused.
//
// A changed row is written only when the values it changes are still the
// ones read: compared in the UPDATE's condition where the database compares
// them exactly, else read again first under a row lock where the database
// has one. When another user changed or deleted the row since it was read,
// the write is refused with EOdbcRowChanged instead of overwriting the
// newer values.
//
//   OdbcRowSet rows(&connection);
//   rows.SetSql("SELECT id, name FROM t");
//   rows.Open();
//   rows.MoveTo(2);
//   rows.Edit();
//   rows.SetValue(rows.FieldIndex("name"), Variant("new"));
//   rows.Post();          // UPDATE t SET name = ? WHERE id = ?
#include "kernel/odbc/odbc_row_store.h"
#include "kernel/odbc/odbc_statement.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

// The row to be written was changed or deleted by someone else after it
// was read; nothing was written. What was found, for a message in the
// user's own words: the table, and the column whose value differs (empty
// when the row was not found at all).
class EOdbcRowChanged : public EOdbcError {
public:
    enum class Found { Deleted, ColumnChanged, NotFound };
    EOdbcRowChanged(std::string message, Found found, std::string table, std::string column = {})
        : EOdbcError(std::move(message), "40001", 0), found_(found), table_(std::move(table)),
          column_(std::move(column))
    {
    }
    Found What() const noexcept { return found_; }
    const std::string& Table() const noexcept { return table_; }
    const std::string& Column() const noexcept { return column_; }

private:
    Found found_;
    std::string table_;
    std::string column_;
};

// A value that its column cannot hold as it is; nothing was written. Why,
// and the column, for a message in the user's own words.
class EOdbcValueRefused : public EOdbcError {
public:
    enum class Reason {
        TooLong,      // Length characters where the column holds Limit
        NotFinite,    // NaN or an infinity (Value) where the column keeps none
        NulCharacter, // a text holding a NUL character, which the database cuts
        NotOfType,    // a value (Value) that is no value of DeclaredType
    };
    EOdbcValueRefused(std::string message, std::string sqlState, std::string column, Reason reason)
        : EOdbcError(std::move(message), std::move(sqlState), 0), column_(std::move(column)), reason_(reason)
    {
    }
    const std::string& Column() const noexcept { return column_; }
    Reason Why() const noexcept { return reason_; }

    std::int64_t Length = 0;
    std::int64_t Limit = 0;
    std::string Value;
    std::string DeclaredType;

private:
    std::string column_;
    Reason reason_;
};

class OdbcRowSet {
public:
    enum class State { Browse, Edit, Insert };

    explicit OdbcRowSet(OdbcConnection* connection = nullptr) : connection_(connection) {}

    // The connection the next Open and every write use; the rows stay.
    void SetConnection(OdbcConnection* connection) { connection_ = connection; }
    OdbcConnection* Connection() const { return connection_; }
    void SetSql(std::string sql) { sql_ = std::move(sql); }
    const std::string& Sql() const { return sql_; }
    // The next Open can be stopped through the connection's abort check.
    void SetCancellable(bool cancellable) { cancellable_ = cancellable; }

    // Runs the SQL and holds every row; the first row becomes current.
    void Open();
    // Drops the rows; an edit in progress is cancelled.
    void Close();
    bool Active() const { return active_; }

    int RecordCount() const { return static_cast<int>(rows_.Count()); }
    // The current row, 0 when there is none.
    int RecNo() const { return recNo_; }
    // Makes a row current; false (and nothing moves) outside 1..RecordCount.
    bool MoveTo(int recNo);
    const std::vector<OdbcColumn>& Columns() const { return columns_; }
    // The column of that name: the one spelt so, else the first that the
    // field-name rule reads as it; -1 when there is none.
    int FieldIndex(std::string_view name) const;
    // The current row's value (the edited one while editing); Null when
    // there is no current row.
    Variant Value(int column) const;
    // The bytes the rows take in memory.
    std::size_t MemoryBytes() const { return rows_.MemoryBytes(); }

    // The first row, from the first, whose columns hold the values (strings
    // compared exactly); it becomes current. 0 when none does.
    int Locate(const std::vector<int>& columns, const std::vector<Variant>& values);

    State GetState() const { return state_; }
    void Edit();
    // A new row after the last; its values start as Null.
    void Append();
    // Raises EOdbcError naming the column when it cannot be written.
    void SetValue(int column, const Variant& value);
    // Writes the edited or new row; on failure the row stays in edit and
    // the exception goes on.
    void Post();
    void Cancel() { state_ = State::Browse; }
    // Deletes the current row from the table and from the rows; the next
    // row becomes current.
    void Delete();
    // Reads the current row again from the database (the query limited to
    // the row's key); false when the row is gone or the query cannot be
    // limited to it (no key).
    bool Reload();

    // What writes use, known after Open: the table as the query names it,
    // quotes removed; empty when the query names none or when which one
    // cannot be told (TableDoubt).
    const std::string& UpdateTable() const { return table_; }
    // Why no row is written though the query reads a table: its columns
    // come from several tables, from a view, or from a table that the
    // driver names and the query does not. The fault that every write then
    // raises; none when the table is known or the query reads none.
    std::optional<EOdbcFault> TableDoubt() const;
    // The key columns (indexes into Columns); empty when rows are found by
    // their whole values.
    const std::vector<int>& KeyColumns() const { return key_; }
    // Whether a value set into the column can be written to the table.
    bool Writable(int column) const
    {
        return static_cast<size_t>(column) < writable_.size() && writable_[static_cast<size_t>(column)];
    }

private:
    void FindTableAndKey();
    // No table is written to, for that reason.
    void Doubt(EOdbcFault::Kind kind, std::string tables);
    void RefuseDoubtfulTable() const;
    // The texts of the table's columns that hold a NUL character read
    // again whole, as bytes: of row `only` (from 0), or of every row (-1).
    // Without a key, through the query itself; when that cannot be done,
    // the rows are not to be changed (textsCut_).
    void ReadTextsWhole(int only);
    // The rows of a query without a key read again, their texts whole:
    // false when the query cannot be read again or gives other rows.
    bool ReadTextsWholeByQuery(const std::vector<int>& texts);
    // Throws when the texts were read cut (textsCut_).
    void RefuseCutTexts() const;
    // What SQLite's declared types say beyond the driver's column types:
    // the lengths of text columns ("VARCHAR(10)") and the values of the
    // other types (a SMALLINT's range, a BOOLEAN's, a UUID's form), which
    // SQLite itself does not hold to, so that a value out of them is
    // refused before it is written as the other databases refuse it; and
    // the columns that do not compare exactly with the value read (REAL or
    // NUMERIC affinity).
    void ReadDeclaredTypes();
    enum class Declared : std::uint8_t { Any, SmallInt, Integer, Number, Boolean, Uuid };
    // What a declared type (in capitals) admits.
    static Declared DeclaredKind(std::string_view type);
    // What PostgreSQL's catalog says beyond the driver: the declared
    // lengths of text columns, and the columns whose values the server
    // cannot compare with '=' as the program does.
    void ReadPostgresTypes();
    // The name of a column in the table.
    std::string BaseName(int column) const;
    bool BelongsToTable(int column) const;
    // The columns of the write table whose base name is the catalog's
    // `name`: spelt so, else alike by the field-name rule.
    std::vector<int> ColumnsNamed(std::string_view name) const;
    bool IsWritable(int column) const;
    // "a = ? AND b IS NULL ..." over the key (or the whole row) with the
    // values of `row`; the values of '?' go to `params`, their columns'
    // types to `types`.
    std::string Where(const std::vector<Variant>& row, std::vector<Variant>& params, std::vector<short>& types) const;
    std::vector<int> CriteriaColumns() const;
    // The row as the database holds it now is the row read (one row, and
    // the `columns` hold what was read); else EOdbcRowChanged. Locks the
    // row until the transaction ends where the database can.
    void CheckUnchanged(const std::vector<Variant>& row, const std::vector<int>& columns) const;
    // " AND a = ? ..." that holds only while the `columns` keep the values
    // of `row`: those the database compares exactly stand in the condition
    // (their values to `params`), the others are checked by reading the row
    // again first (CheckUnchanged), as is a row without a key.
    std::string StillAsRead(const std::vector<Variant>& row, const std::vector<int>& columns,
                            std::vector<Variant>& params, std::vector<short>& types) const;
    // Raises EOdbcValueRefused when the column cannot hold the value as it
    // is; answers the value as it is written (a Boolean word as a Boolean).
    Variant Admitted(size_t column, const Variant& value) const;
    OdbcConnection& Require() const;
    // Runs a statement that writes one row, in the connection's savepoint
    // of a statement: one that met no row raises EOdbcRowChanged, one that
    // met several (a parent table's row and its child table's with the
    // same key) is undone to the savepoint and raises RowsSeveral.
    void WriteOneRow(OdbcConnection& connection, const std::string& sql, const std::vector<Variant>& params,
                     const std::vector<short>& types, const char* what) const;
    // The same within the savepoint WriteOneRow keeps on SQLite.
    void WriteCounted(OdbcConnection& connection, const std::string& sql, const std::vector<Variant>& params,
                      const std::vector<short>& types, const char* what) const;
    // Dates as the database keeps them: to the millisecond.
    static void AsWritten(std::vector<Variant>& row);

    OdbcConnection* connection_;
    std::string sql_;
    bool cancellable_ = false;
    bool active_ = false;
    std::vector<OdbcColumn> columns_;
    OdbcRowStore rows_;
    int recNo_ = 0;
    State state_ = State::Browse;
    std::vector<Variant> buffer_;
    std::vector<bool> changed_;
    std::string table_;    // its name, quotes removed
    std::string tableSql_; // as statements write it
    OdbcTableName tableName_; // in parts, for the catalog
    std::optional<EOdbcFault::Kind> doubt_;
    std::string doubtTables_;
    std::vector<std::string> tableColumns_;
    std::vector<bool> writable_; // by column, known after Open
    std::vector<std::int64_t> maxChars_; // by column; 0: no limit known
    std::vector<bool> inexact_;          // by column: compared by reading again
    // By column: what SQLite's declared type admits, which SQLite itself
    // does not hold to.
    std::vector<Declared> declared_;
    std::vector<std::string> declaredNames_; // by column, as the table declares it
    std::vector<int> key_;
    // Texts of the table hold a NUL that the rows hold cut: a change or a
    // delete would write the cut text back, or miss its row.
    bool textsCut_ = false;
    // FieldIndex's look-ups: by the name as spelt, and by the field rule's
    // key of it; the first column of each.
    std::unordered_map<std::string, int> exactIndex_;
    std::unordered_map<std::string, int> nameIndex_;
};
